#pragma once

#include "platform/ui/ViewController.h"

#include <QString>

class QLabel;
class QWidget;

// The passcode screen: a title, one dot per digit, a failure line and a
// keypad (the keyboard's digits and Backspace work too). In Set mode the
// passcode is entered twice; in Unlock mode a wrong entry is counted and
// reported and the screen stays; in Disable mode the right entry removes the
// passcode. The screen dismisses itself when it is done.
class PasscodeViewController : public platform::ViewController {
    Q_OBJECT
public:
    enum class Mode {
        Set,
        Unlock,
        Disable
    };

    explicit PasscodeViewController(Mode mode, QObject *parent = nullptr);

    Mode mode() const { return m_mode; }
    QString titleText() const;
    QString failureText() const;
    int failedAttempts() const { return m_failures; }
    int enteredDigits() const { return m_entry.size(); }

    // What a tap on a key does.
    void enterDigit(QChar digit);
    void deleteBackward();
    // Types all of `digits`.
    void enterPasscode(const QString &digits);
    // Set and Disable only.
    void cancel();

protected:
    QWidget *loadView() override;

private:
    void complete();
    void finish(bool authenticated);
    void refresh();
    void shake();

    Mode m_mode;
    QString m_entry;
    QString m_first; // Set mode: the first entry, waiting for its confirmation
    QString m_prompt;
    QString m_failure;
    int m_failures = 0;
    QLabel *m_title = nullptr;
    QLabel *m_dots = nullptr;
    QLabel *m_failureLabel = nullptr;
    QWidget *m_card = nullptr;
};
