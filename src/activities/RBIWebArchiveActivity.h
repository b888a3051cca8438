#pragma once

#include "RBActivity.h"

// Shows a web archive, link file or HTML page in the in-app browser. Looks at the sheet's own list only, and always reports the end as not completed.
class RBIWebArchiveActivity : public RBActivity {
    Q_OBJECT
public:
    using RBActivity::RBActivity;

    QString activityTitle() const override;
    QPixmap activityImage() const override;
    bool canPerformWithActivityItems(const QVariantList &items) const override;
    void prepareWithActivityItems(const QVariantList &items) override;
    void performActivity() override;
};
