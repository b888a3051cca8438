#pragma once

#include "ViewController.h"

#include <QList>
#include <QPixmap>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace platform {

class AlertController;

// A button of an alert or action sheet.
class AlertAction : public QObject {
    Q_OBJECT
public:
    enum class Style {
        Default,
        Cancel,
        Destructive
    };
    using Handler = std::function<void(AlertAction *)>;

    AlertAction(const QString &title, Style style, Handler handler = {}, QObject *parent = nullptr);

    QString title() const { return m_title; }
    Style style() const { return m_style; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // An icon beside the title (set before the alert is shown).
    QPixmap image() const { return m_image; }
    void setImage(const QPixmap &image) { m_image = image; }

Q_SIGNALS:
    void enabledChanged(bool enabled);

private:
    friend class AlertController;
    QString m_title;
    Style m_style;
    bool m_enabled = true;
    QPixmap m_image;
    Handler m_handler;
};

// An alert (centred card) or action sheet (bottom card on a phone) with a
// title, a message, text fields and actions. On the keyboard, Enter presses
// the preferred action (or the button that has the focus), Esc the cancel
// action (see Window), Tab goes from button to button. Pressing an enabled action
// dismisses the controller and then runs the action's handler. Every text
// change of a field posts textFieldDidChangeNotification with the field
// (QLineEdit*) as object.
class AlertController : public ViewController {
    Q_OBJECT
public:
    enum class Style {
        Alert,
        ActionSheet
    };
    static inline const QString textFieldDidChangeNotification = QStringLiteral("TextFieldTextDidChange");
    // Property of a text field holding its restoration identifier.
    static inline const char *restorationIdentifierProperty = "restorationIdentifier";

    AlertController(const QString &title, const QString &message, Style style, QObject *parent = nullptr);

    QString alertTitle() const { return m_alertTitle; }
    QString message() const { return m_message; }
    void setMessage(const QString &message);
    Style preferredStyle() const { return m_style; }

    // Takes ownership of `action`.
    void addAction(AlertAction *action);
    AlertAction *addAction(const QString &title, AlertAction::Style style, AlertAction::Handler handler = {});
    QList<AlertAction *> actions() const { return m_actions; }
    // Adds a text field; `configure` sets it up (placeholder, text, echo mode).
    QLineEdit *addTextField(const std::function<void(QLineEdit *)> &configure = {});
    QList<QLineEdit *> textFields() const;

    // What a tap on the action's button does. Answers false (and does
    // nothing) for a disabled or unknown action.
    bool pressAction(AlertAction *action);
    bool pressAction(int index);
    bool pressAction(const QString &title);
    AlertAction *action(const QString &title) const;
    QAbstractButton *buttonForAction(AlertAction *action) const;
    // The action Enter presses: the preferred one when set, else the only
    // action that is not Cancel (a question's answer); none otherwise.
    AlertAction *preferredAction() const;
    void setPreferredAction(AlertAction *action) { m_preferred = action; }

    static QString restorationIdentifier(QLineEdit *field);

protected:
    QWidget *loadView() override;
    void viewDidAppear(bool animated) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractButton *makeButton(AlertAction *action, QWidget *parent);
    void rebuildButtons();

    QString m_alertTitle;
    QString m_message;
    Style m_style;
    QList<AlertAction *> m_actions;
    QList<QPointer<QLineEdit>> m_fields;
    QList<std::function<void(QLineEdit *)>> m_fieldSetups;
    QLabel *m_messageLabel = nullptr;
    QVBoxLayout *m_fieldsLayout = nullptr;
    QWidget *m_buttonsBox = nullptr;
    QWidget *m_cancelBox = nullptr;
    QList<QPair<AlertAction *, QAbstractButton *>> m_buttons;
    bool m_pressed = false;
    QPointer<AlertAction> m_preferred;
};

} // namespace platform
