#pragma once

#include "RBActivity.h"

// Opens web pages in the desktop's web browser. Offered for web addresses
// and for link files and HTML pages (whose addresses the sheet's source
// prepares); prepared items without an address are left out.
class OpenInBrowserActivity : public RBActivity {
    Q_OBJECT
public:
    using RBActivity::RBActivity;

    // Carries the routing word the coordinator prepares web addresses for.
    QString activityType() const override { return QStringLiteral("activity.OpenInSafari"); }
    QString activityTitle() const override;
    QPixmap activityImage() const override;
    bool canPerformWithActivityItems(const QVariantList &items) const override;
    void prepareWithActivityItems(const QVariantList &items) override;
    void performActivity() override;

    // The address handed to the browser for a prepared item (empty: none):
    // web addresses as they are, a path without scheme as a file URL.
    static QUrl pageFor(const QUrl &item);
};
