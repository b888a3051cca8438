// The coordinator's rename: the prompt, its caret and the store's rename.
#include "BVDelegate.h"

#include "BVTableSender.h"
#include "FileNaming.h"
#include "PreferenceKeys.h"

#include "icloud/RBiCloud.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"

#include <QFileInfo>
#include <QLineEdit>

using platform::AlertAction;
using platform::AlertController;
using platform::Dispatch;
using platform::Error;
using platform::L;

void BVDelegate::selectTextForInput(QLineEdit *input, int location, int length)
{
    if (!input)
        return;
    if (length == 0)
        input->setCursorPosition(location);
    else
        input->setSelection(location, length);
}

void BVDelegate::renameDocument(const QUrl &url, QObject *)
{
    Dispatch::runOnMain([this, url] {
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        m_showExtensions = platform::UserDefaults::standard().boolForKey(Pref::ShowFileExtensions);
        const bool showExtensions = m_showExtensions;
        // With extensions shown the person edits the whole name.
        const QString extension = showExtensions ? QString() : info.suffix();
        const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
        const QString folder = info.absolutePath();

        auto *alert = new AlertController(L("Rename"), QString(), AlertController::Style::Alert);
        QLineEdit *field = alert->addTextField([&](QLineEdit *f) {
            f->setPlaceholderText(L("New Filename"));
            f->setEchoMode(QLineEdit::Normal);
            f->setProperty(AlertController::restorationIdentifierProperty, path);
            f->setText(showExtensions ? info.fileName() : base);
        });
        auto &center = platform::NotificationCenter::defaultCenter();
        const auto token = center.addObserver(static_cast<const void *>(alert), AlertController::textFieldDidChangeNotification,
                                              platform::notificationObject(field),
                                              [this](const platform::Notification &n) { renameTextFieldDidChange(n); });
        alert->addAction(L("Cancel"), AlertAction::Style::Cancel,
                         [token](AlertAction *) { platform::NotificationCenter::defaultCenter().removeObserver(token); });
        QPointer<QLineEdit> fieldGuard(field);
        AlertAction *confirm = alert->addAction(L("Rename"), AlertAction::Style::Default, [=, this](AlertAction *) {
            platform::NotificationCenter::defaultCenter().removeObserver(token);
            QString name = fieldGuard ? fieldGuard->text() : QString();
            if (!extension.isEmpty())
                name += QLatin1Char('.') + extension;
            const QString newPath = folder + QLatin1Char('/') + name;
            if (!FileNaming::isSingleComponentName(name) || QFileInfo::exists(newPath))
                return;
            QVariantList files;
            if (BVTableSender *browser = tableSender())
                if (FileInfoPtr entry = browser->infoOfEntryWithFileURL(url))
                    files << QVariant::fromValue(entry);
            const Error e = RBiCloud::sharedCloud()->renameItem(path, newPath);
            if (e) {
                hideHUD(nullptr);
                showMessageCompletion(m_controller, e.description, e.recoverySuggestion, {});
                return;
            }
            postBatchActionFinished(1, files, true);
        });
        confirm->setEnabled(false);
        platform::ViewController *on = m_controller;
        if (!on || !on->present(alert, true, [fieldGuard, showExtensions, base] {
                if (fieldGuard && showExtensions)
                    selectTextForInput(fieldGuard, int(base.size()), 0);
            })) {
            center.removeObserver(token);
            delete alert;
        }
    });
}
