/*
 * Offers the desktop applications registered for one file's MIME type and starts the one the user
 * picks, with that file. The candidate list is computed once in canPerformWithActivityItems and
 * again in performActivity. The activity finishes only when a menu choice is made or when
 * presenting the menu fails.
 */
#include "OpenInActivity.h"

#include "RBActivity.h"

#include "components/preview/DesktopApplications.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/AlertController.h"

#include <QDebug>
#include <QFileInfo>
#include <QMimeDatabase>

using platform::AlertAction;
using platform::AlertController;
using platform::L;

namespace {

QList<DesktopApplication> applicationsFor(const QUrl &url)
{
    const QString path = url.toLocalFile();
    // QMimeDatabase's default matching uses the file name and, for an existing file, its content.
    return DesktopApplications::forMimeType(QMimeDatabase().mimeTypeForFile(path).name());
}

} // namespace

OpenInActivity::OpenInActivity(platform::ViewController *presenter, QWidget *anchor, QObject *parent)
    : platform::Activity(parent), m_presenter(presenter), m_anchor(anchor)
{
}

QString OpenInActivity::activityTitle() const
{
    return L("Open in...");
}

QPixmap OpenInActivity::activityImage() const
{
    return RBActivity::glyphImage(0xF39C);
}

bool OpenInActivity::canPerformWithActivityItems(const QVariantList &items) const
{
    const QList<QUrl> urls = RBActivity::urlsIn(RBActivity::examinedItems(items));
    // Offered only when exactly one plain file is given and at least one application claims its
    // type.
    return urls.size() == 1 && RBActivity::isPlainFile(urls.first()) && !applicationsFor(urls.first()).isEmpty();
}

void OpenInActivity::prepareWithActivityItems(const QVariantList &items)
{
    for (const QUrl &u : RBActivity::urlsIn(RBActivity::examinedItems(items)))
        m_url = u;
}

void OpenInActivity::performActivity()
{
    // A non-local URL, including the empty one left when preparation found none, yields no
    // applications and fails at once.
    const QList<DesktopApplication> apps = m_url.isLocalFile() ? applicationsFor(m_url) : QList<DesktopApplication>();
    if (apps.isEmpty() || !m_presenter) {
        activityDidFinish(false);
        return;
    }
    const QString path = m_url.toLocalFile();
    auto *menu = new AlertController(QFileInfo(path).fileName(), QString(), AlertController::Style::ActionSheet);
    menu->setObjectName(QStringLiteral("openInMenu"));
    menu->setPopoverSource(m_anchor);
    // The menu outlives this call, so the guarded pointer keeps a late choice from reaching a
    // destroyed activity.
    QPointer<OpenInActivity> self(this);
    for (const DesktopApplication &app : apps)
        menu->addAction(app.name, AlertAction::Style::Default, [self, app, path](AlertAction *) {
            // The activity reports whether the launch returned no error, and any error text goes
            // to the log.
            const platform::Error error = DesktopApplications::launch(app.id, path);
            if (error)
                qWarning().noquote() << error.description;
            if (self)
                self->activityDidFinish(!error);
        });
    // Cancel finishes the activity as failed, so every choice in the menu finishes it.
    menu->addAction(L("Cancel"), AlertAction::Style::Cancel, [self](AlertAction *) {
        if (self)
            self->activityDidFinish(false);
    });
    // If the menu cannot be shown, it is deleted and the activity finishes as failed, since none
    // of its actions will ever run.
    if (!m_presenter->present(menu, true)) {
        delete menu;
        activityDidFinish(false);
    }
}
