#pragma once

#include <QColor>
#include <QObject>
#include <QPixmap>
#include <QPointer>

namespace platform {
class ViewController;
}
class PasscodeViewController;

// What the passcode lock reports to the screen that uses it.
class PasscodeLockDelegate {
public:
    virtual ~PasscodeLockDelegate() = default;
    virtual void passcodeViewControllerWasPresented() {}
    virtual void passcodeViewControllerWasDismissed() {}
    virtual void authenticatedByPasscode() {}
    // `failures` counts the wrong entries since the lock screen came up.
    virtual void passcodeWasEnteredWrongly(int failures) { Q_UNUSED(failures); }
};

/*
 * The passcode lock: keeps a four-digit passcode and puts a lock screen over
 * the application until it is entered. The passcode itself is never stored:
 * only its Argon2id hash (libsodium's crypto_pwhash_str, interactive limits)
 * is written, to a file readable by the owner alone. There is no fingerprint
 * reader on this platform, so every security mode unlocks with the passcode.
 * While a passcode is stored the lock screen comes up again whenever the
 * application becomes active after having been hidden or suspended.
 */
class PasscodeLock : public QObject {
    Q_OBJECT
public:
    static constexpr int passcodeLength = 4;

    static PasscodeLock &shared();

    // Where the hash lives; the default is "passcode.hash" in the app's
    // preferences folder, read at each call.
    QString storePath() const;
    void setStorePath(const QString &path) { m_storePath = path; }

    bool hasPasscode() const;
    // Stores the hash of `passcode` (digits only, passcodeLength long).
    bool setPasscode(const QString &passcode);
    bool verifyPasscode(const QString &passcode) const;
    void removePasscode();
    static bool fingerprintAvailable() { return false; }

    // Looks and modes, kept for the screens.
    QColor tintColor() const { return m_tint; }
    void setTintColor(const QColor &c) { m_tint = c; }
    QString fingerprintIconName() const { return m_iconName; }
    void setFingerprintIconName(const QString &name) { m_iconName = name; }
    bool navigationBarTranslucent() const { return m_translucent; }
    void setNavigationBarTranslucent(bool on) { m_translucent = on; }
    QPixmap backgroundImage() const { return m_background; }
    void setBackgroundImage(const QPixmap &image) { m_background = image; }
    // 3 stands for "fingerprint or passcode"; here always the passcode.
    int securityMode() const { return m_securityMode; }
    void setSecurityMode(int mode) { m_securityMode = mode; }

    PasscodeLockDelegate *delegate() const { return m_delegate; }
    void setDelegate(PasscodeLockDelegate *delegate) { m_delegate = delegate; }
    // The screen over which the lock screen is presented (usually the window's root).
    void setPresentingViewController(platform::ViewController *controller) { m_presenter = controller; }

    // Presents the lock screen over the top-most screen of the presenter;
    // nothing when it is up already or no passcode is stored.
    void showAuthentication(platform::ViewController *over = nullptr);
    // Presents the screen that sets a new passcode.
    void showSetPasscode(platform::ViewController *over = nullptr);
    // Presents the screen that turns the passcode off after entering it.
    void showDisablePasscode(platform::ViewController *over = nullptr);
    PasscodeViewController *currentScreen() const;
    bool isLocked() const;

    // Whether a dialog or another window of ours is up: the application
    // going out of sight with one of them is no trip elsewhere.
    static bool ownWindowInFront();

    // Used by the lock screen.
    void reportPresented();
    void reportDismissed();
    void reportAuthenticated();
    void reportFailure(int failures);

Q_SIGNALS:
    // The lock's screen went away (after its delegate heard of it), whatever
    // the person did on it; hasPasscode() tells the outcome.
    void screenDismissed();

private:
    PasscodeLock();
    void present(PasscodeViewController *screen, platform::ViewController *over);

    QString m_storePath;
    QColor m_tint;
    QString m_iconName;
    bool m_translucent = false;
    QPixmap m_background;
    int m_securityMode = 0;
    PasscodeLockDelegate *m_delegate = nullptr;
    QPointer<platform::ViewController> m_presenter;
    QPointer<PasscodeViewController> m_screen;
    bool m_wasInactive = false;
};
