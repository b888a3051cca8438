/*
 * Declares the zip activity's overrides of the RBActivity hooks: title, image, applicability test,
 * preparation and perform.
 */
#pragma once

#include "RBActivity.h"

// Zips the files into one archive beside them.
class RBZipActivity : public RBActivity {
    Q_OBJECT
public:
    using RBActivity::RBActivity;

    QString activityTitle() const override;
    QPixmap activityImage() const override;
    bool canPerformWithActivityItems(const QVariantList &items) const override;
    void prepareWithActivityItems(const QVariantList &items) override;
    void performActivity() override;
};
