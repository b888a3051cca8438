#pragma once

#include "platform/ui/Activity.h"

#include <QPointer>
#include <QUrl>

namespace platform {
class ViewController;
}

// "Open in": the desktop's applications registered for the file's type, in
// a menu anchored at `anchor`; the chosen one is started on the file.
// Offered for one file that some application opens.
class OpenInActivity : public platform::Activity {
    Q_OBJECT
public:
    OpenInActivity(platform::ViewController *presenter, QWidget *anchor, QObject *parent = nullptr);

    QString activityTitle() const override;
    QPixmap activityImage() const override;
    bool canPerformWithActivityItems(const QVariantList &items) const override;
    void prepareWithActivityItems(const QVariantList &items) override;
    void performActivity() override;

    QUrl url() const { return m_url; }

private:
    QPointer<platform::ViewController> m_presenter;
    QPointer<QWidget> m_anchor;
    QUrl m_url;
};
