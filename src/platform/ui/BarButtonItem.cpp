/*
 * Models a bar button as data plus an action, and makes QToolButtons that mirror it. Setters emit
 * changed, which makes every button from makeButton refresh its text, icon, font and enabled
 * state. A click goes through trigger, which checks the enabled state and refuses a flexible space
 * before running the action.
 */
#include "BarButtonItem.h"

#include "Application.h"
#include "Theme.h"
#include "internal/TemplateImage.h"
#include "platform/foundation/Localization.h"

#include <QPainter>
#include <QToolButton>

namespace platform {

BarButtonItem::BarButtonItem(const QString &title, Action action, QObject *parent)
    : QObject(parent), m_title(title), m_action(std::move(action))
{}

BarButtonItem::BarButtonItem(const QPixmap &image, Action action, QObject *parent)
    : QObject(parent), m_image(image), m_action(std::move(action))
{}

BarButtonItem::BarButtonItem(SystemItem item, Action action, QObject *parent)
    : QObject(parent), m_system(item), m_action(std::move(action))
{
    switch (item) {
    // System items get fixed titles, localised through L. Done is also prominent, and None and
    // FlexibleSpace get no title.
    case SystemItem::Add: m_title = QStringLiteral("+"); break;
    case SystemItem::Edit: m_title = L("Edit"); break;
    case SystemItem::Done:
        m_title = L("Done");
        m_prominent = true;
        break;
    case SystemItem::Cancel: m_title = L("Cancel"); break;
    case SystemItem::Action: m_title = L("Share"); break;
    case SystemItem::None:
    case SystemItem::FlexibleSpace: break;
    }
}

void BarButtonItem::setTitle(const QString &title)
{
    // Emits even when the title is unchanged, so buttons refresh every time.
    m_title = title;
    Q_EMIT changed();
}

void BarButtonItem::setImage(const QPixmap &image)
{
    m_image = image;
    Q_EMIT changed();
}

void BarButtonItem::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Q_EMIT changed();
}

bool BarButtonItem::trigger()
{
    // A flexible space is spacing and never counts as a tap.
    if (!m_enabled || m_system == SystemItem::FlexibleSpace)
        return false;
    // triggered is emitted before the action runs.
    Q_EMIT triggered();
    if (m_action)
        m_action(this);
    return true;
}

QAbstractButton *BarButtonItem::makeButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("barButton"));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // Tab reaches the bar's buttons (Space presses them); a click leaves the
    // keyboard where it was.
    button->setFocusPolicy(Qt::TabFocus);
    // The same lambda serves the first setup and both signals, so a theme change recolours the
    // template image and restyles the button too.
    auto refresh = [this, button] {
        button->setEnabled(m_enabled);
        // An image replaces the title and is shown at most 30 by 30. The title still names the
        // button for accessibility unless a label is set.
        if (!m_image.isNull()) {
            button->setIcon(
                QIcon(internal::templateImage(m_image, Theme::current().color(Theme::Color::NavigationBarTint))));
            button->setIconSize(m_image.deviceIndependentSize().toSize().boundedTo(QSize(30, 30)));
            button->setText(QString());
        } else {
            button->setText(m_title);
        }
        button->setAccessibleName(m_accessibility.isEmpty() ? m_title : m_accessibility);
        QFont f = Theme::current().font(Theme::Font::BarButton);
        f.setBold(m_prominent);
        button->setFont(f);
        Theme::applyStyleSheet(button,
                               QStringLiteral("QToolButton{color:@navigationBarTint;border:none;padding:4px 8px;}"
                                              "QToolButton:focus{border:2px solid @tint;border-radius:6px;"
                                              "padding:2px 6px;}"
                                              "QToolButton:disabled{color:@tertiaryText;}"));
    };
    refresh();
    // The button is the context, so both connections end when the button is deleted.
    connect(this, &BarButtonItem::changed, button, refresh);
    connect(&Application::shared(), &Application::appearanceChanged, button, refresh);
    connect(button, &QToolButton::clicked, this, [this] { trigger(); });
    return button;
}

} // namespace platform
