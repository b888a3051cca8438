// The coordinator's prompts, messages, network warning and screen lookups.
#include "BVDelegate.h"

#include "FileNaming.h"
#include "vocabulary/PreferenceKeys.h"

#include "platform/foundation/Device.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/PathName.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QThread>

using platform::AlertAction;
using platform::AlertController;
using platform::Dispatch;
using platform::L;
using platform::RunLoop;
using platform::ViewController;

namespace {

bool padIdiom() { return platform::Device::idiom() == platform::Device::Idiom::Pad; }

} // namespace

// A window set on the delegate wins; otherwise the application's key window is used.
QWidget *BVDelegate::mainWindow() const
{
    if (m_mainWindow)
        return m_mainWindow;
    return platform::Application::shared().keyWindow();
}

// ---- Alerts

void BVDelegate::presentAlert(ViewController *screen, ViewController *alert)
{
    // A null screen falls back to the root controller. If neither can present, the alert is
    // deleted and its handlers never run.
    ViewController *on = screen ? screen : m_controller.data();
    if (!on || !on->present(alert, true))
        delete alert; // the presenter is busy: like the phone, the alert is not shown
}

void BVDelegate::showMessage(ViewController *screen, const QString &title, const QString &msg)
{
    // The empty completion means the Ok button only closes the alert.
    showMessageCompletion(screen, title, msg, {});
}

void BVDelegate::showMessageCompletion(ViewController *screen, const QString &title, const QString &msg,
                                       std::function<void()> completion)
{
    // Held by QPointer, so a screen destroyed before the main-thread block runs becomes null. The
    // alert then goes to the root controller.
    QPointer<ViewController> on(screen);
    Dispatch::runOnMain([this, on, title, msg, completion] {
        auto *alert = new AlertController(title, msg, AlertController::Style::Alert);
        alert->addAction(L("Ok"), AlertAction::Style::Default, [completion](AlertAction *) {
            if (completion)
                completion();
        });
        presentAlert(on, alert);
    });
}

void BVDelegate::askAction(ViewController *screen, const QString &msg, const QString &title, const QString &yesKey,
                           bool destructive, std::function<void(bool)> completion)
{
    QPointer<ViewController> on(screen);
    Dispatch::runOnMain([this, on, msg, title, yesKey, destructive, completion] {
        auto *alert = new AlertController(
            title, msg, padIdiom() ? AlertController::Style::Alert : AlertController::Style::ActionSheet);
        alert->setPopoverSource(m_activityItem);
        // The answer is posted to the main queue, so completion runs after the alert's action
        // handler has returned. It gets true for the yes button and false for Cancel. If the alert
        // is never presented, completion is never called.
        auto answer = [completion](bool yes) {
            Dispatch::main([completion, yes] {
                if (completion)
                    completion(yes);
            });
        };
        // yesKey is a localization key, not display text.
        alert->addAction(L(yesKey.toUtf8().constData()),
                         destructive ? AlertAction::Style::Destructive : AlertAction::Style::Default,
                         [answer](AlertAction *) { answer(true); });
        alert->addAction(L("Cancel"), AlertAction::Style::Cancel, [answer](AlertAction *) { answer(false); });
        presentAlert(on, alert);
    });
}

void BVDelegate::presentNameAlert(const QString &title, const QString &msg, const QString &path,
                                  const QString &buttonTitle, bool confirmEnabled,
                                  std::function<void(const QString &)> confirmed, std::function<void()> cancelled)
{
    const QFileInfo info(path);
    // The setting is stored on the delegate so that renameTextFieldDidChange judges names under
    // the same setting the alert was built with.
    m_showExtensions = platform::UserDefaults::standard().boolForKey(Pref::ShowFileExtensions);
    const bool showExtensions = m_showExtensions;
    // With extensions shown the person edits the whole name; else the
    // extension is kept. The split is the cells' (".profile" is all base name).
    const QString extension = showExtensions ? QString() : platform::PathName::extension(info.fileName());
    const QString base = platform::PathName::baseName(info.fileName());
    const QString folder = info.absolutePath();

    auto *alert = new AlertController(title, msg, AlertController::Style::Alert);
    QLineEdit *field = alert->addTextField([&](QLineEdit *f) {
        f->setPlaceholderText(L("New Filename"));
        f->setEchoMode(QLineEdit::Normal);
        // The original path is kept on the field, so the change handler can recover the folder and
        // extension from the field alone.
        f->setProperty(AlertController::restorationIdentifierProperty, path);
        f->setText(showExtensions ? info.fileName() : base);
    });
    auto &center = platform::NotificationCenter::defaultCenter();
    // The observer is keyed by the alert and listens to this field only. It is removed on Cancel,
    // on confirm, or when the alert cannot be presented.
    const auto token = center.addObserver(
        static_cast<const void *>(alert), AlertController::textFieldDidChangeNotification,
        platform::notificationObject(field), [this](const platform::Notification &n) { renameTextFieldDidChange(n); });
    alert->addAction(L("Cancel"), AlertAction::Style::Cancel, [token, cancelled](AlertAction *) {
        platform::NotificationCenter::defaultCenter().removeObserver(token);
        if (cancelled)
            cancelled();
    });
    // The confirm handler reads the field through a guard and treats a destroyed field as an empty
    // name.
    QPointer<QLineEdit> fieldGuard(field);
    AlertAction *confirm = alert->addAction(
        buttonTitle, AlertAction::Style::Default, [token, confirmed, fieldGuard, folder, extension](AlertAction *) {
            platform::NotificationCenter::defaultCenter().removeObserver(token);
            QString name = fieldGuard ? fieldGuard->text() : QString();
            if (!extension.isEmpty())
                name += QLatin1Char('.') + extension;
            // The button stays disabled for names that are not one path component;
            // should it be pressed anyway, the answer is an empty path.
            if (confirmed)
                confirmed(FileNaming::isSingleComponentName(name) ? folder + QLatin1Char('/') + name : QString());
        });
    // This is only the starting state. Each edit re-evaluates it through renameTextFieldDidChange.
    confirm->setEnabled(confirmEnabled);
    ViewController *on = m_controller;
    // The name is selected without its extension, so typing replaces the
    // name and keeps the type (a folder's whole name is its name).
    const int nameLength = info.isDir() || !showExtensions ? int(field->text().size()) : int(base.size());
    // The selection is made in the presentation's completion, once the field is on screen.
    if (!on || !on->present(alert, true, [fieldGuard, nameLength] {
            if (fieldGuard)
                selectTextForInput(fieldGuard, 0, nameLength);
        })) {
        // A refused presentation removes the observer and deletes the alert, so neither callback
        // is called.
        center.removeObserver(token);
        delete alert;
    }
}

void BVDelegate::getDocumentName(const QString &titleKey, const QString &msg, const QUrl &url,
                                 const QString &buttonTitle, QObject *, std::function<void(const QUrl &)> completion)
{
    Dispatch::runOnMain([this, titleKey, msg, url, buttonTitle, completion] {
        const QString path = url.toLocalFile();
        // Confirm starts enabled only when the proposed path does not exist yet. Both an empty
        // answer and Cancel reach completion as an empty QUrl.
        presentNameAlert(
            L(titleKey.toUtf8().constData()), msg, path, buttonTitle, !QFileInfo::exists(path),
            [completion](const QString &newPath) {
                if (completion)
                    completion(newPath.isEmpty() ? QUrl() : QUrl::fromLocalFile(newPath));
            },
            [completion] {
                if (completion)
                    completion(QUrl());
            });
    });
}

void BVDelegate::renameTextFieldDidChange(const platform::Notification &notification)
{
    auto *field = qobject_cast<QLineEdit *>(notification.object.value<QObject *>());
    if (!field)
        return;
    // The handler acts only when the top-most screen is an alert that owns this field. The last
    // action is assumed to be the confirm button, since it is added after Cancel.
    auto *alert = qobject_cast<AlertController *>(getTopMostViewController());
    if (!alert || alert->actions().isEmpty() || !alert->textFields().contains(field))
        return;
    const QFileInfo original(AlertController::restorationIdentifier(field));
    const QString extension = platform::PathName::extension(original.fileName());
    QString name = field->text();
    if (!m_showExtensions && !extension.isEmpty())
        name += QLatin1Char('.') + extension;
    // Both the typed text and the full name must be one path component, so typing "a/b" disables
    // the button.
    const bool valid = FileNaming::isSingleComponentName(field->text()) && FileNaming::isSingleComponentName(name);
    // For example, renaming "/docs/notes.txt" with extensions hidden and typing "draft" checks
    // "/docs/draft.txt". If that file exists, the button is disabled.
    const bool free = !QFileInfo::exists(original.absolutePath() + QLatin1Char('/') + name);
    alert->actions().last()->setEnabled(valid && free);
}

void BVDelegate::alertTextFieldDidChange(const platform::Notification &)
{
    auto *alert = qobject_cast<AlertController *>(getTopMostViewController());
    if (!alert || alert->textFields().isEmpty() || alert->actions().isEmpty())
        return;
    // The last action is enabled only while the first text field is non-empty.
    alert->actions().last()->setEnabled(!alert->textFields().first()->text().isEmpty());
}

int BVDelegate::askForZip(ViewController *screen, const QUrl &url, qint64 size)
{
    // Integer division rounds down, so 5,000,000 bytes is reported as 4 Megabytes.
    const qint64 megabytes = size / 1048576;
    QString text = L("Are you sure you want to send %@ with a size of %llu Megabytes? However, you can zip it to make "
                     "it a bit smaller.");
    text.replace(QLatin1String("%@"), QFileInfo(url.toLocalFile()).fileName());
    text.replace(QLatin1String("%llu"), QString::number(megabytes));
    // The answer is shared through shared_ptr so the action handlers can still set it from the
    // main thread. The values are -1 while unanswered, 0 for Cancel, 1 for Don't Zip and 2 for
    // Zip.
    auto answer = std::make_shared<std::atomic<int>>(-1);
    auto shown = std::make_shared<std::atomic<bool>>(true);
    QPointer<ViewController> on(screen);
    auto ask = [this, on, text, answer, shown] {
        auto *alert = new AlertController(
            L("Hold On!"), text, padIdiom() ? AlertController::Style::Alert : AlertController::Style::ActionSheet);
        alert->setPopoverSource(m_activityItem);
        alert->addAction(L("Cancel"), AlertAction::Style::Cancel, [answer](AlertAction *) { *answer = 0; });
        alert->addAction(L("Zip"), AlertAction::Style::Default, [answer](AlertAction *) { *answer = 2; });
        alert->addAction(L("Don't Zip"), AlertAction::Style::Default, [answer](AlertAction *) { *answer = 1; });
        ViewController *presenter = on ? on.data() : m_controller.data();
        if (!presenter || !presenter->present(alert, true)) {
            delete alert;
            *shown = false;
        }
    };
    // The call blocks until a button is tapped. On the main thread the run loop turns in 0.1 s
    // slices so the alert can respond. On any other thread the alert is shown synchronously on
    // main and this thread sleeps in 100 ms steps.
    if (Dispatch::isMainThread()) {
        ask();
        // Wait for the answer while the main loop keeps turning.
        while (*answer < 0 && *shown)
            RunLoop::runMain(0.1);
    } else {
        Dispatch::mainSync(ask);
        while (*answer < 0 && *shown)
            QThread::msleep(100);
    }
    // An alert that could not be shown counts as Cancel.
    return *shown ? int(*answer) : 0;
}

int BVDelegate::zipDecisionForAttachment(ViewController *screen, const QUrl &url, qint64 size)
{
    // Files at or below the threshold are sent unzipped without asking. The compress preference
    // then means zip without asking.
    if (size <= zipQuestionThreshold)
        return 1;
    if (platform::UserDefaults::standard().boolForKey(Pref::CompressAttachments))
        return 2;
    return askForZip(screen, url, size);
}

// ---- Network warning

void BVDelegate::startWatchingReachability()
{
    auto &reach = platform::Reachability::shared();
    // UniqueConnection keeps repeated calls from connecting twice. The direct call below reports
    // the current state at once.
    connect(&reach, &platform::Reachability::changed, this, &BVDelegate::reachabilityChanged, Qt::UniqueConnection);
    reach.startWatching();
    reachabilityChanged();
}

void BVDelegate::reachabilityChanged()
{
    // With the preference off, nothing is tracked, including the remembered network state.
    if (!platform::UserDefaults::standard().boolForKey(Pref::ShowNetWarning))
        return;
    const auto status = platform::Reachability::shared().status();
    const bool available = status.networkAvailable;
    const bool wifi = status.wifi;
    const bool cellular = status.cellular;
    // A warning is shown at most once per pair of network availability and WiFi. Any change in
    // either resets the shown flag.
    if (available == m_prevNet && wifi == m_prevWifi) {
        if (m_netWarningShown)
            return;
    } else {
        m_netWarningShown = false;
    }
    m_prevNet = available;
    m_prevWifi = wifi;
    // With WiFi, or without cellular, only a lost network is reported. Cellular without WiFi
    // always gets the cellular warning. For example, leaving WiFi while on cellular warns once,
    // until availability or WiFi changes again.
    if (wifi || !cellular) {
        if (available)
            return;
        showMessage(m_controller, L("No Network"),
                    L("You are not connected to any network ('Use Cellular Data' in the iCloud Drive settings and/or "
                      "WiFi is turned off). You will not be able to use a file that is not already downloaded."));
    } else {
        showMessage(m_controller, L("On Cellular"),
                    L("If 'Use Cellular Data' in the iCloud Drive settings is turned off, you will not be able to use "
                      "a file from the browser that is not downloaded already."));
    }
    m_netWarningShown = true;
}

// ---- Screen lookups

ViewController *BVDelegate::getTopMostViewController() const
{
    return platform::Application::shared().topMostViewController();
}

ViewController *BVDelegate::topViewController() const { return platform::Application::shared().topViewController(); }
