/*
 * Keeps the passcode as an Argon2id hash string in a file and presents the lock screens. The
 * constructor of the shared instance sets m_wasInactive when the application is hidden or
 * suspended with no window of its own in front, and presents the unlock screen at the next
 * activation. All three show methods go through present(), which records m_screen. Each returns
 * early while a screen is recorded, so only one is up at a time. The screen calls the report
 * methods back, and reportDismissed clears m_screen so a new screen can appear.
 */
#include "PasscodeLock.h"

#include "PasscodeViewController.h"

#include "platform/foundation/AppHome.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QSaveFile>

#include <sodium.h>

PasscodeLock &PasscodeLock::shared()
{
    // Created on first call and never deleted.
    static PasscodeLock *instance = new PasscodeLock;
    return *instance;
}

PasscodeLock::PasscodeLock()
{
    if (sodium_init() < 0)
        qWarning("passcode: libsodium could not start; passcodes cannot be set");
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Only a real trip to the background locks again; a desktop window
        // merely losing the focus does not, nor does one of our own dialogs
        // (printing, choosing a file) or windows taking the front.
        if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) {
            // Hidden or suspended marks the lock for the next activation unless one of our own
            // windows is in front. The return keeps these states away from the activation check.
            if (!ownWindowInFront())
                m_wasInactive = true;
            return;
        }
        if (state != Qt::ApplicationActive)
            return;
        // Example: hidden, then active with a hash stored, brings up the unlock screen. The flag
        // is cleared either way so a later plain activation does not lock.
        if (m_wasInactive && hasPasscode())
            showAuthentication();
        m_wasInactive = false;
    });
}

bool PasscodeLock::ownWindowInFront()
{
    // A modal dialog of ours (the print and file dialogs are) keeps the
    // person in the application, and so does any other window of ours
    // that is shown while the state changes.
    if (QApplication::activeModalWidget())
        return true;
    // Counts visible, non-minimized top-level windows other than tooltips and popups. The main
    // window alone is 1, so a second one, such as a settings window, makes 2 and returns true.
    int shown = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->isMinimized() && w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup)
            ++shown;
    return shown > 1;
}

QString PasscodeLock::storePath() const
{
    // An empty override means the default path, rebuilt on each call.
    return m_storePath.isEmpty() ? platform::AppHome::preferences() + QStringLiteral("/passcode.hash") : m_storePath;
}

bool PasscodeLock::hasPasscode() const
{
    QFile f(storePath());
    // A missing file, an unreadable file, or content without the Argon2id prefix that
    // crypto_pwhash_str_alg writes all count as no passcode.
    return f.open(QIODevice::ReadOnly) && f.readAll().startsWith("$argon2id$");
}

bool PasscodeLock::setPasscode(const QString &passcode)
{
    // Only exactly four characters that QChar counts as digits are accepted; anything else returns
    // false before any hashing.
    if (passcode.size() != passcodeLength)
        return false;
    for (QChar c : passcode)
        if (!c.isDigit())
            return false;
    const QByteArray secret = passcode.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    // Writes a NUL-terminated hash string with a fresh random salt, so the same passcode gives a
    // different string each time.
    if (crypto_pwhash_str_alg(hash, secret.constData(), secret.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return false;
    // QSaveFile replaces the old file only on commit(), so a failed write leaves the previous hash
    // in place.
    QSaveFile out(storePath());
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(hash);
    return out.commit();
}

bool PasscodeLock::verifyPasscode(const QString &passcode) const
{
    QFile f(storePath());
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Trailing whitespace is trimmed before verifying. A missing file fails the same way as a
    // wrong passcode.
    const QByteArray stored = f.readAll().trimmed();
    const QByteArray secret = passcode.toUtf8();
    return crypto_pwhash_str_verify(stored.constData(), secret.constData(), secret.size()) == 0;
}

// Once the file is gone, hasPasscode() is false and the unlock and disable screens no longer
// appear.
void PasscodeLock::removePasscode() { QFile::remove(storePath()); }

PasscodeViewController *PasscodeLock::currentScreen() const { return m_screen; }

bool PasscodeLock::isLocked() const
{
    // A lock screen that has been dismissed no longer locks, even before it is deleted.
    return m_screen && m_screen->mode() == PasscodeViewController::Mode::Unlock && m_screen->presentingViewController();
}

void PasscodeLock::present(PasscodeViewController *screen, platform::ViewController *over)
{
    // The base is picked in order: the explicit controller, then the stored presenter (which
    // QPointer nulls once deleted), then the key window's root.
    platform::ViewController *base = over ? over : m_presenter.data();
    if (!base) {
        if (platform::Window *w = platform::Application::shared().keyWindow())
            base = w->rootViewController();
    }
    if (!base) {
        delete screen;
        return;
    }
    m_screen = screen;
    // Presents over the top-most presented controller so the lock covers any screen already up. If
    // nothing can present or presentation is refused, the screen is deleted and m_screen is
    // cleared so later calls are not blocked.
    if (!base->topPresentedViewController()->present(screen, false, [this] { reportPresented(); })) {
        delete screen;
        m_screen = nullptr;
    }
}

void PasscodeLock::showAuthentication(platform::ViewController *over)
{
    // Unlock and disable need a stored hash; setting a passcode does not.
    if (m_screen || !hasPasscode())
        return;
    present(new PasscodeViewController(PasscodeViewController::Mode::Unlock), over);
}

void PasscodeLock::showSetPasscode(platform::ViewController *over)
{
    if (m_screen)
        return;
    present(new PasscodeViewController(PasscodeViewController::Mode::Set), over);
}

void PasscodeLock::showDisablePasscode(platform::ViewController *over)
{
    if (m_screen || !hasPasscode())
        return;
    present(new PasscodeViewController(PasscodeViewController::Mode::Disable), over);
}

void PasscodeLock::reportPresented()
{
    if (m_delegate)
        m_delegate->passcodeViewControllerWasPresented();
}

void PasscodeLock::reportDismissed()
{
    // m_screen is cleared before the delegate hears of the dismissal, so its callback can present
    // another screen.
    m_screen = nullptr;
    if (m_delegate)
        m_delegate->passcodeViewControllerWasDismissed();
    Q_EMIT screenDismissed();
}

void PasscodeLock::reportAuthenticated()
{
    if (m_delegate)
        m_delegate->authenticatedByPasscode();
}

void PasscodeLock::reportFailure(int failures)
{
    if (m_delegate)
        m_delegate->passcodeWasEnteredWrongly(failures);
}
