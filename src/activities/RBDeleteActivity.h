/*
 * Declares the delete action: its title, icon, offer check, list-form preparation and hand-off to
 * the coordinator.
 */
#pragma once

#include "RBActivity.h"

// Deletes the files, after the browser's question.
class RBDeleteActivity : public RBActivity {
    Q_OBJECT
public:
    using RBActivity::RBActivity;

    QString activityTitle() const override;
    QPixmap activityImage() const override;
    bool canPerformWithActivityItems(const QVariantList &items) const override;
    void prepareWithActivityItems(const QVariantList &items) override;
    void performActivity() override;
};
