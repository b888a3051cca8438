/*
 * Declares the edit action, offered for a single picture or text file and performed through the
 * coordinator.
 */
#pragma once

#include "RBActivity.h"

// Opens one picture or text in its editor.
class RBEditActivity : public RBActivity {
    Q_OBJECT
public:
    using RBActivity::RBActivity;

    QString activityTitle() const override;
    QPixmap activityImage() const override;
    bool canPerformWithActivityItems(const QVariantList &items) const override;
    void prepareWithActivityItems(const QVariantList &items) override;
    void performActivity() override;
};
