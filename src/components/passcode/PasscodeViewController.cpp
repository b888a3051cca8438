/*
 * Runs the keypad screen used in three modes: Unlock checks the stored passcode, Set takes a new
 * one twice, and Disable checks it and then removes it. Digits from the on-screen keys and the
 * keyboard all pass through enterDigit. When four digits are collected, complete() either updates
 * the prompt and failure text or calls finish(). finish() dismisses the screen and reports to
 * PasscodeLock. refresh() redraws the labels from m_prompt, m_entry and m_failure, and does
 * nothing until loadView() has built them.
 */
#include "PasscodeViewController.h"

#include "PasscodeLock.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/Application.h"
#include "platform/ui/Theme.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

using platform::L;
using platform::Theme;

namespace {

// The screen's background: the lock's image when it has one, else a gradient.
class LockBackground : public QWidget {
public:
    // Strong focus lets the background receive key presses. The owner pointer is not owned.
    LockBackground(PasscodeViewController *owner) : m_owner(owner) { setFocusPolicy(Qt::StrongFocus); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const Theme &theme = Theme::current();
        const QPixmap image = PasscodeLock::shared().backgroundImage();
        if (!image.isNull()) {
            // The lock's image is stretched over the whole screen and then covered with the
            // theme's dimming colour.
            p.drawPixmap(rect(), image);
            p.fillRect(rect(), theme.color(Theme::Color::Dimming));
            return;
        }
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, theme.color(Theme::Color::LockBackground));
        g.setColorAt(1, theme.color(Theme::Color::LockBackgroundEnd));
        p.fillRect(rect(), g);
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        // Backspace deletes, Escape asks to cancel (which Unlock mode ignores), and a digit is
        // entered. Any other key goes to the default handling.
        if (e->key() == Qt::Key_Backspace)
            m_owner->deleteBackward();
        else if (e->key() == Qt::Key_Escape)
            m_owner->cancel();
        else if (!e->text().isEmpty() && e->text().at(0).isDigit())
            m_owner->enterDigit(e->text().at(0));
        else
            QWidget::keyPressEvent(e);
    }

private:
    PasscodeViewController *m_owner;
};

} // namespace

PasscodeViewController::PasscodeViewController(Mode mode, QObject *parent) : ViewController(parent), m_mode(mode)
{
    setModalPresentationStyle(PresentationStyle::OverFullScreen);
    setModalTransitionStyle(TransitionStyle::CrossDissolve);
    // Esc cancels through the screen's own key handling, never by dismissal.
    setModalInPresentation(true);
    m_prompt = mode == Mode::Set ? L("Enter a passcode") : L("Enter your passcode");
}

QString PasscodeViewController::titleText() const { return m_prompt; }
QString PasscodeViewController::failureText() const { return m_failure; }

QWidget *PasscodeViewController::loadView()
{
    auto *view = new LockBackground(this);
    view->setObjectName(QStringLiteral("passcodeScreen"));
    auto *outer = new QVBoxLayout(view);
    outer->addStretch(1);
    m_card = new QWidget(view);
    auto *column = new QVBoxLayout(m_card);
    column->setSpacing(14);
    m_title = new QLabel(m_card);
    m_title->setAlignment(Qt::AlignCenter);
    const Theme &theme = Theme::current();
    m_title->setFont(theme.font(Theme::Font::LockTitle));
    Theme::applyTextColor(m_title, Theme::Color::OnTint);
    m_dots = new QLabel(m_card);
    m_dots->setAlignment(Qt::AlignCenter);
    QFont dotsFont = theme.font(Theme::Font::LockDigits);
    dotsFont.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    m_dots->setFont(dotsFont);
    Theme::applyTextColor(m_dots, Theme::Color::OnTint);
    m_failureLabel = new QLabel(m_card);
    m_failureLabel->setAlignment(Qt::AlignCenter);
    m_failureLabel->setMinimumHeight(24);
    m_failureLabel->setFont(theme.font(Theme::Font::AlertMessage));
    Theme::applyStyleSheet(
        m_failureLabel, QStringLiteral("color:@onTint;background:@destructive;border-radius:11px;padding:2px 10px;"));
    column->addWidget(m_title);
    column->addWidget(m_dots);
    column->addWidget(m_failureLabel, 0, Qt::AlignHCenter);
    auto *keypad = new QGridLayout;
    keypad->setSpacing(16);
    const QString keyStyle =
        QStringLiteral("QPushButton{color:@onTint;border:1px solid @lockKeyBorder;border-radius:32px;"
                       "background:@lockKey;}QPushButton:pressed{background:@lockKeyPressed;}");
    // Keys 1 to 9 fill rows 0 to 2 by (i - 1) / 3 and (i - 1) % 3, so 5 lands at row 1, column 1;
    // 0 sits at row 3 under 8. NoFocus keeps keyboard focus on the background after a click.
    for (int i = 0; i < 10; ++i) {
        const QChar digit = QChar('0' + i);
        auto *key = new QPushButton(QString(digit), m_card);
        key->setObjectName(QStringLiteral("passcodeKey") + digit);
        key->setFixedSize(64, 64);
        key->setFocusPolicy(Qt::NoFocus);
        key->setFont(theme.font(Theme::Font::LockKey));
        Theme::applyStyleSheet(key, keyStyle);
        connect(key, &QPushButton::clicked, this, [this, digit] { enterDigit(digit); });
        if (i == 0)
            keypad->addWidget(key, 3, 1);
        else
            keypad->addWidget(key, (i - 1) / 3, (i - 1) % 3);
    }
    auto *del = new QPushButton(L("Delete"), m_card);
    del->setFocusPolicy(Qt::NoFocus);
    del->setFlat(true);
    const QString buttonStyle = QStringLiteral("color:@onTint;border:none;");
    del->setFont(theme.font(Theme::Font::LockButton));
    Theme::applyStyleSheet(del, buttonStyle);
    connect(del, &QPushButton::clicked, this, &PasscodeViewController::deleteBackward);
    keypad->addWidget(del, 3, 2);
    // The unlock screen has no Cancel key, so it leaves only after a correct passcode.
    if (m_mode != Mode::Unlock) {
        auto *cancelKey = new QPushButton(L("Cancel"), m_card);
        cancelKey->setFocusPolicy(Qt::NoFocus);
        cancelKey->setFlat(true);
        cancelKey->setFont(theme.font(Theme::Font::LockButton));
        Theme::applyStyleSheet(cancelKey, buttonStyle);
        connect(cancelKey, &QPushButton::clicked, this, &PasscodeViewController::cancel);
        keypad->addWidget(cancelKey, 3, 0);
    }
    column->addLayout(keypad);
    outer->addWidget(m_card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    // Focus goes to the background so typing works as soon as the screen appears.
    view->setFocus();
    refresh();
    return view;
}

void PasscodeViewController::refresh()
{
    if (!m_title)
        return;
    m_title->setText(m_prompt);
    QString dots;
    // One filled circle for each digit entered and hollow ones for the rest: two digits show two
    // filled, then two hollow.
    for (int i = 0; i < PasscodeLock::passcodeLength; ++i)
        dots += i < m_entry.size() ? QStringLiteral("\u25CF") : QStringLiteral("\u25CB");
    m_dots->setText(dots);
    m_failureLabel->setText(m_failure);
    m_failureLabel->setVisible(!m_failure.isEmpty());
}

void PasscodeViewController::enterDigit(QChar digit)
{
    // Non-digits and digits past the fourth are ignored, and complete() runs exactly on the
    // fourth.
    if (!digit.isDigit() || m_entry.size() >= PasscodeLock::passcodeLength)
        return;
    m_entry += digit;
    refresh();
    if (m_entry.size() == PasscodeLock::passcodeLength)
        complete();
}

void PasscodeViewController::enterPasscode(const QString &digits)
{
    // Since complete() empties the entry, eight digits make two attempts. In Set mode "12341234"
    // enters and confirms 1234.
    for (QChar c : digits)
        enterDigit(c);
}

void PasscodeViewController::deleteBackward()
{
    // Deleting from an empty entry changes nothing.
    m_entry.chop(1);
    refresh();
}

void PasscodeViewController::complete()
{
    // The entry is emptied before acting so the next attempt starts blank when the screen stays
    // up.
    const QString entry = m_entry;
    m_entry.clear();
    PasscodeLock &lock = PasscodeLock::shared();
    switch (m_mode) {
    case Mode::Set:
        // The first entry is kept and the prompt asks again. A mismatch discards both and starts
        // over with a failure message.
        if (m_first.isEmpty()) {
            m_first = entry;
            m_failure.clear();
            m_prompt = L("Re-enter your passcode");
        } else if (entry == m_first) {
            lock.setPasscode(entry);
            finish(true);
            return;
        } else {
            m_first.clear();
            m_prompt = L("Enter a passcode");
            m_failure = L("Passcodes did not match. Try again.");
            shake();
        }
        break;
    case Mode::Unlock:
    case Mode::Disable:
        // Disable removes the hash only after the entered passcode verifies.
        if (lock.verifyPasscode(entry)) {
            if (m_mode == Mode::Disable)
                lock.removePasscode();
            finish(true);
            return;
        }
        // Failures are counted per screen and passed to the delegate. Example: the third wrong
        // entry shows "3 Passcode Failed Attempts".
        ++m_failures;
        m_failure = m_failures == 1 ? L("1 Passcode Failed Attempt") : L("%1 Passcode Failed Attempts").arg(m_failures);
        shake();
        lock.reportFailure(m_failures);
        break;
    }
    refresh();
}

void PasscodeViewController::cancel()
{
    // The unlock screen cannot be cancelled.
    if (m_mode == Mode::Unlock)
        return;
    finish(false);
}

void PasscodeViewController::finish(bool authenticated)
{
    const Mode mode = m_mode;
    // The callback captures the mode and the outcome by value and reaches the lock through
    // shared(), not through this screen. Authentication is reported only for Unlock, after the
    // dismissal has been reported.
    dismiss(true, [mode, authenticated] {
        PasscodeLock &lock = PasscodeLock::shared();
        lock.reportDismissed();
        if (authenticated && mode == Mode::Unlock)
            lock.reportAuthenticated();
    });
}

void PasscodeViewController::shake()
{
    // Skipped before the view exists or when animations are off.
    if (!m_card || !platform::Application::shared().animationsEnabled())
        return;
    // The animation is parented to the card and deleted when it stops.
    auto *anim = new QPropertyAnimation(m_card, "pos", m_card);
    const QPoint p = m_card->pos();
    anim->setDuration(300);
    anim->setKeyValueAt(0, p);
    // Offsets shrink from 14 to 4 px, alternating sides over 300 ms, and end back at the starting
    // position.
    anim->setKeyValueAt(0.2, p + QPoint(-14, 0));
    anim->setKeyValueAt(0.4, p + QPoint(12, 0));
    anim->setKeyValueAt(0.6, p + QPoint(-8, 0));
    anim->setKeyValueAt(0.8, p + QPoint(4, 0));
    anim->setKeyValueAt(1, p);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}
