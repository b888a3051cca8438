/*
 * Builds and runs a modal alert or action sheet: a card with a title, a message, text fields and a
 * box of buttons, plus a second card for the Cancel buttons of a phone action sheet. Actions and
 * fields can be added before or after the view loads. rebuildButtons remakes every button from
 * m_actions each time it runs, and m_buttons pairs each action with its current button. A click,
 * Return in a field and Enter on the view all end in pressAction, which accepts one press,
 * dismisses the controller and runs the handler in the dismissal's completion.
 */
#include "AlertController.h"

#include "Application.h"
#include "Theme.h"
#include "platform/foundation/NotificationCenter.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform {

AlertAction::AlertAction(const QString &title, Style style, Handler handler, QObject *parent)
    : QObject(parent), m_title(title), m_style(style), m_handler(std::move(handler))
{}

void AlertAction::setEnabled(bool enabled)
{
    // An unchanged value emits nothing, so a connected button is touched only on a real change.
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Q_EMIT enabledChanged(enabled);
}

AlertController::AlertController(const QString &title, const QString &message, Style style, QObject *parent)
    : ViewController(parent), m_alertTitle(title), m_message(message), m_style(style)
{
    // An Alert presents as an alert and an ActionSheet as an action sheet; both always
    // cross-dissolve.
    setModalPresentationStyle(style == Style::Alert ? PresentationStyle::Alert : PresentationStyle::ActionSheet);
    setModalTransitionStyle(TransitionStyle::CrossDissolve);
}

void AlertController::setMessage(const QString &message)
{
    m_message = message;
    // Before the view is loaded only the text is kept; loadView reads m_message when it builds the
    // label.
    if (m_messageLabel) {
        m_messageLabel->setText(message);
        // An empty message hides the label so that it takes no room in the card.
        m_messageLabel->setVisible(!message.isEmpty());
    }
}

QString AlertController::restorationIdentifier(QLineEdit *field)
{
    // A null field, or one without the property, gives an empty string.
    return field ? field->property(restorationIdentifierProperty).toString() : QString();
}

namespace {

const QString &cardStyle()
{
    // Built once and shared by the main card and the cancel card; both frames are named alertCard,
    // so the selector matches each.
    static const QString sheet = QStringLiteral("QFrame#alertCard{background:@cardBackground;border-radius:14px;}"
                                                "QLabel{color:@primaryText;}");
    return sheet;
}

QString buttonStyle(AlertAction::Style style, bool sheet, bool separated)
{
    // Destructive wins over the sheet tint: a Destructive button uses @destructive even in a
    // sheet, other sheet buttons use @actionSheetTint, and alert buttons use @tint.
    QString colour = style == AlertAction::Style::Destructive ? QStringLiteral("@destructive")
        : sheet                                               ? QStringLiteral("@actionSheetTint")
                                                              : QStringLiteral("@tint");
    // Cancel buttons get weight 600 and others 400. separated adds a one-pixel top border, which
    // draws the line between stacked buttons. Focus shares the pressed background so that keyboard
    // focus shows.
    return QStringLiteral("QPushButton{color:%1;font-weight:%2;border:none;%3background:transparent;}"
                          "QPushButton:disabled{color:@tertiaryText;}"
                          "QPushButton:pressed{background:@highlight;}"
                          "QPushButton:focus{background:@highlight;}")
        .arg(colour, style == AlertAction::Style::Cancel ? QStringLiteral("600") : QStringLiteral("400"),
             separated ? QStringLiteral("border-top:1px solid @separator;") : QString());
}

} // namespace

QWidget *AlertController::loadView()
{
    const Theme &theme = Theme::current();
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("alertView"));
    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *card = new QFrame(root);
    card->setObjectName(QStringLiteral("alertCard"));
    Theme::applyStyleSheet(card, cardStyle());
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(16, 18, 16, 8);
    cardColumn->setSpacing(6);
    if (!m_alertTitle.isEmpty()) {
        auto *title = new QLabel(m_alertTitle, card);
        title->setObjectName(QStringLiteral("alertTitle"));
        title->setWordWrap(true);
        title->setAlignment(Qt::AlignCenter);
        title->setFont(theme.font(m_style == Style::Alert ? Theme::Font::AlertTitle : Theme::Font::SheetTitle));
        cardColumn->addWidget(title);
    }
    m_messageLabel = new QLabel(m_message, card);
    m_messageLabel->setObjectName(QStringLiteral("alertMessage"));
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setFont(theme.font(Theme::Font::AlertMessage));
    m_messageLabel->setVisible(!m_message.isEmpty());
    cardColumn->addWidget(m_messageLabel);
    // The fields' layout sits between the message and the buttons, so every field from
    // addTextField lands above the buttons, in the order added.
    m_fieldsLayout = new QVBoxLayout;
    m_fieldsLayout->setSpacing(6);
    cardColumn->addLayout(m_fieldsLayout);
    m_buttonsBox = new QWidget(card);
    cardColumn->addWidget(m_buttonsBox);
    column->addWidget(card);
    // The cancel card is made even for alerts; rebuildButtons hides it when no button goes into
    // it.
    m_cancelBox = new QFrame(root);
    m_cancelBox->setObjectName(QStringLiteral("alertCard"));
    Theme::applyStyleSheet(m_cancelBox, cardStyle());
    column->addWidget(m_cancelBox);
    // Actions added before the view existed get their buttons here, because rebuildButtons returns
    // early until m_buttonsBox is set.
    rebuildButtons();
    // The root filters its own key events, so eventFilter sees the Return and Enter presses that
    // no child took.
    root->installEventFilter(this);
    return root;
}

QAbstractButton *AlertController::makeButton(AlertAction *action, QWidget *parent)
{
    auto *button = new QPushButton(action->title(), parent);
    button->setObjectName(QStringLiteral("alertButton"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(44);
    button->setFont(Theme::current().font(Theme::Font::AlertButton));
    // Every button starts with a top border; rebuildButtons restyles without one the buttons it
    // puts in the cancel card.
    Theme::applyStyleSheet(button, buttonStyle(action->style(), m_style == Style::ActionSheet, true));
    button->setEnabled(action->isEnabled());
    if (!action->image().isNull()) {
        button->setIcon(QIcon(action->image()));
        button->setIconSize(action->image().deviceIndependentSize().toSize());
    }
    // The button follows later enable changes of its action; the connection ends when either one
    // is deleted.
    connect(action, &AlertAction::enabledChanged, button, &QWidget::setEnabled);
    // A click goes through pressAction, so disabled and already-pressed states apply to clicks
    // just as they do to keys.
    connect(button, &QPushButton::clicked, this, [this, action] { pressAction(action); });
    return button;
}

void AlertController::rebuildButtons()
{
    // Before loadView there is nothing to build into; loadView calls this again.
    if (!m_buttonsBox)
        return;
    // Old layouts and buttons go first, so a rebuild leaves no stale button. m_buttons is emptied
    // with them because its button pointers would dangle.
    delete m_buttonsBox->layout();
    qDeleteAll(m_buttonsBox->findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly));
    qDeleteAll(m_cancelBox->findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly));
    delete m_cancelBox->layout();
    m_buttons.clear();
    // The separate cancel card is used only for an action sheet on a phone; on a pad, Cancel stays
    // in the main card.
    const bool sheet = m_style == Style::ActionSheet && Application::isPhone();
    // An alert with exactly two actions, such as Cancel and OK, puts them side by side; one
    // action, or three or more, stack vertically.
    const bool sideBySide = m_style == Style::Alert && m_actions.size() == 2;
    QBoxLayout *box = sideBySide ? static_cast<QBoxLayout *>(new QHBoxLayout(m_buttonsBox))
                                 : static_cast<QBoxLayout *>(new QVBoxLayout(m_buttonsBox));
    box->setContentsMargins(0, 8, 0, 0);
    box->setSpacing(0);
    auto *cancelColumn = new QVBoxLayout(m_cancelBox);
    cancelColumn->setContentsMargins(8, 0, 8, 0);
    bool anyCancel = false;
    for (AlertAction *action : m_actions) {
        // Only Cancel-style actions move out: a phone sheet with [Delete, Cancel] puts Delete in
        // the card and Cancel in the cancel card below it.
        const bool toCancelBox = sheet && action->style() == AlertAction::Style::Cancel;
        QAbstractButton *b = makeButton(action, toCancelBox ? m_cancelBox : m_buttonsBox);
        if (toCancelBox) {
            Theme::applyStyleSheet(b, buttonStyle(action->style(), true, false));
            cancelColumn->addWidget(b);
            anyCancel = true;
        } else {
            box->addWidget(b);
        }
        m_buttons.append({action, b});
    }
    m_cancelBox->setVisible(anyCancel);
}

void AlertController::addAction(AlertAction *action)
{
    action->setParent(this);
    m_actions.append(action);
    rebuildButtons();
}

AlertAction *AlertController::addAction(const QString &title, AlertAction::Style style, AlertAction::Handler handler)
{
    auto *action = new AlertAction(title, style, std::move(handler));
    addAction(action);
    return action;
}

QLineEdit *AlertController::addTextField(const std::function<void(QLineEdit *)> &configure)
{
    // view() loads the view when needed, so m_buttonsBox and m_fieldsLayout exist before the field
    // is placed; the field's parent is the card.
    view();
    auto *field = new QLineEdit(m_buttonsBox->parentWidget());
    field->setObjectName(QStringLiteral("alertTextField"));
    field->setMinimumHeight(30);
    field->setClearButtonEnabled(true);
    // configure runs before the signals are connected, so text it sets posts no change
    // notification.
    if (configure)
        configure(field);
    // Each edit posts the notification; the lambda captures only the field.
    connect(field, &QLineEdit::textChanged, this, [field] {
        NotificationCenter::defaultCenter().post(textFieldDidChangeNotification, notificationObject(field));
    });
    // Return confirms, as the preferred button, else the last button that
    // is not Cancel, does (when it may be pressed).
    connect(field, &QLineEdit::returnPressed, this, [this] {
        if (AlertAction *preferred = preferredAction()) {
            pressAction(preferred);
            return;
        }
        // Only the last non-Cancel action is tried; if it is disabled, Return does nothing and
        // does not fall back to an earlier action.
        for (auto it = m_actions.crbegin(); it != m_actions.crend(); ++it) {
            if ((*it)->style() != AlertAction::Style::Cancel) {
                pressAction(*it);
                return;
            }
        }
    });
    m_fieldsLayout->addWidget(field);
    m_fields.append(field);
    return field;
}

QList<QLineEdit *> AlertController::textFields() const
{
    QList<QLineEdit *> out;
    // m_fields holds QPointers, so a field deleted elsewhere drops out of the list and is never
    // returned dangling.
    for (const auto &f : m_fields)
        if (f)
            out.append(f);
    return out;
}

void AlertController::viewDidAppear(bool)
{
    // The first field takes focus only while it still exists; otherwise focus goes to the
    // preferred action's button, if any.
    if (!m_fields.isEmpty() && m_fields.first()) {
        m_fields.first()->setFocus();
        return;
    }
    // Without a field the keyboard rests on the button Enter presses.
    if (QAbstractButton *button = buttonForAction(preferredAction()))
        button->setFocus(Qt::TabFocusReason);
}

AlertAction *AlertController::preferredAction() const
{
    // A preferred action set explicitly counts only while it is still one of this alert's actions
    // and has not been deleted, which would clear the QPointer.
    if (m_preferred && m_actions.contains(m_preferred.data()))
        return m_preferred;
    AlertAction *only = nullptr;
    // For example, [Cancel, Delete] gives Delete, while [Cancel, Save, Discard] gives none, and
    // Enter then presses only a focused button.
    for (AlertAction *a : m_actions) {
        if (a->style() == AlertAction::Style::Cancel)
            continue;
        if (only)
            return nullptr;
        only = a;
    }
    return only;
}

bool AlertController::eventFilter(QObject *watched, QEvent *event)
{
    // Keys the focused widget left alone reach the alert's view.
    if (event->type() == QEvent::KeyPress && isViewLoaded() && watched == view()) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is masked out so that Enter on the numeric keypad counts; any other
        // modifier, such as Shift, lets the key pass on.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // A focused button wins over the preferred action, and the key is consumed whether or
            // not the press is accepted.
            for (const auto &pair : m_buttons)
                if (pair.second->hasFocus())
                    return pressAction(pair.first) || true;
            if (AlertAction *preferred = preferredAction())
                pressAction(preferred);
            // Return and Enter are consumed even when there is no preferred action, so they never
            // reach ViewController.
            return true;
        }
    }
    return ViewController::eventFilter(watched, event);
}

AlertAction *AlertController::action(const QString &title) const
{
    // Titles need not be unique; the first match wins.
    for (AlertAction *a : m_actions)
        if (a->title() == title)
            return a;
    return nullptr;
}

QAbstractButton *AlertController::buttonForAction(AlertAction *action) const
{
    for (const auto &pair : m_buttons)
        if (pair.first == action)
            return pair.second;
    return nullptr;
}

bool AlertController::pressAction(AlertAction *action)
{
    // m_pressed stays set after one accepted press, so a second click or key during the dismissal
    // runs no second handler; every later press answers false.
    if (!action || !m_actions.contains(action) || !action->isEnabled() || m_pressed)
        return false;
    m_pressed = true;
    // The handler is copied and the action is held by a QPointer, so the completion never touches
    // a deleted action; if the action is gone by then, the handler receives null.
    QPointer<AlertAction> guard(action);
    AlertAction::Handler handler = action->m_handler;
    // The handler runs only in the dismissal's completion, while pressAction itself returns true
    // at once.
    dismiss(true, [guard, handler] {
        if (handler)
            handler(guard.data());
    });
    return true;
}

bool AlertController::pressAction(int index)
{
    // An index out of range answers false without touching the alert.
    return index >= 0 && index < m_actions.size() && pressAction(m_actions.at(index));
}

// An unknown title finds no action, and pressAction(nullptr) answers false.
bool AlertController::pressAction(const QString &title) { return pressAction(action(title)); }

} // namespace platform
