/*
 * Shows a stack's top navigation item and rebuilds all its buttons whenever that item, the one
 * beneath it or the app's appearance changes. rebuild empties both rows and makes the back, item
 * and overflow buttons. fitButtons then hides what does not fit and keeps those items for
 * makeOverflowMenu. Resizes and shows run fitButtons again, since only then is the bar's width
 * known.
 */
#include "NavigationBar.h"

#include "Application.h"
#include "BarButtonItem.h"
#include "NavigationItem.h"
#include "Theme.h"
#include "platform/foundation/Localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPainter>
#include <QToolButton>

namespace platform {

NavigationBar::NavigationBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("navigationBar"));
    setFixedHeight(height());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(2);
    m_left = new QHBoxLayout;
    m_left->setSpacing(2);
    m_right = new QHBoxLayout;
    m_right->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("navigationTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(Theme::current().font(Theme::Font::NavigationTitle));
    Theme::applyTextColor(m_title, Theme::Color::PrimaryText);
    // Each side row takes one share of spare width and the title two, so the title stays centred
    // when the sides differ.
    row->addLayout(m_left, 1);
    row->addWidget(m_title, 2);
    row->addLayout(m_right, 1);
    connect(&Application::shared(), &Application::appearanceChanged, this, [this] { rebuild(); });
}

void NavigationBar::setItems(NavigationItem *top, NavigationItem *previous)
{
    // Only the current pair's changed signals may trigger a rebuild, so the old items are released
    // first.
    if (m_top)
        disconnect(m_top, nullptr, this, nullptr);
    if (m_previous)
        disconnect(m_previous, nullptr, this, nullptr);
    m_top = top;
    m_previous = previous;
    if (top)
        connect(top, &NavigationItem::changed, this, &NavigationBar::rebuild);
    if (previous)
        connect(previous, &NavigationItem::changed, this, &NavigationBar::rebuild);
    rebuild();
}

int NavigationBar::height() { return Theme::current().metric(Theme::Metric::NavigationBarHeight); }

QString NavigationBar::titleText() const { return m_title->text(); }
QRect NavigationBar::titleGeometry() const { return m_title->geometry(); }
QAbstractButton *NavigationBar::backButton() const { return m_back; }

void NavigationBar::rebuild()
{
    auto clear = [](QHBoxLayout *layout) {
        // deleteLater is used because rebuild can run inside a button's own click: back's clicked
        // leads through backRequested to a pop and a new setItems.
        while (QLayoutItem *item = layout->takeAt(0)) {
            if (QWidget *w = item->widget())
                w->deleteLater();
            delete item;
        }
    };
    clear(m_left);
    clear(m_right);
    m_back = nullptr;
    m_overflow = nullptr;
    m_leftButtons.clear();
    m_rightButtons.clear();
    m_leftItems.clear();
    m_rightItems.clear();
    m_overflowItems.clear();
    m_title->setText(m_top ? m_top->title() : QString());
    if (!m_top)
        return;
    // The back button shows only with an item beneath, and only when the top item neither hides it
    // nor has left items of its own.
    if (m_previous && !m_top->hidesBackButton() && m_top->leftBarButtonItems().isEmpty()) {
        auto *back = new QToolButton(this);
        back->setObjectName(QStringLiteral("backButton"));
        back->setAutoRaise(true);
        back->setFocusPolicy(Qt::NoFocus);
        back->setCursor(Qt::PointingHandCursor);
        QString text = m_previous->backButtonTitle();
        if (text.isEmpty())
            text = m_previous->title();
        // A long title is replaced rather than cut: "Notifications Center" has 20 characters, more
        // than 14, so the button reads Back.
        if (text.isEmpty() || text.size() > 14)
            text = L("Back");
        back->setText(QStringLiteral("\u2039 ") + text);
        back->setAccessibleName(L("Back"));
        back->setFont(Theme::current().font(Theme::Font::BackButton));
        Theme::applyStyleSheet(back,
                               QStringLiteral("QToolButton{color:@navigationBarTint;border:none;padding:4px 6px;}"));
        connect(back, &QToolButton::clicked, this, &NavigationBar::backRequested);
        m_left->addWidget(back);
        m_back = back;
    }
    for (BarButtonItem *item : m_top->leftBarButtonItems()) {
        QAbstractButton *b = item->makeButton(this);
        m_left->addWidget(b);
        m_leftButtons.append(b);
        m_leftItems.append(item);
    }
    // Stretch after the left buttons and before the right ones pushes each row to its end, so the
    // first right button sits nearest the title.
    m_left->addStretch(1);
    m_right->addStretch(1);
    for (BarButtonItem *item : m_top->rightBarButtonItems()) {
        if (item->systemItem() == BarButtonItem::SystemItem::FlexibleSpace)
            continue;
        QAbstractButton *b = item->makeButton(this);
        m_right->addWidget(b);
        m_rightButtons.append(b);
        m_rightItems.append(item);
    }
    // The overflow button is made on every rebuild, hidden, at the far right; fitButtons decides
    // whether it shows.
    auto *more = new QToolButton(this);
    more->setObjectName(QStringLiteral("overflowButton"));
    more->setAutoRaise(true);
    more->setCursor(Qt::PointingHandCursor);
    more->setText(QStringLiteral("\u22EF"));
    more->setAccessibleName(L("More"));
    more->setToolTip(L("More"));
    more->setFont(Theme::current().font(Theme::Font::BackButton));
    Theme::applyStyleSheet(more, QStringLiteral("QToolButton{color:@navigationBarTint;border:none;padding:4px 6px;}"));
    // Each click builds a fresh menu from the current overflow items and lets it delete itself on
    // close.
    connect(more, &QToolButton::clicked, this, [this, more] {
        QMenu *menu = makeOverflowMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(more->mapToGlobal(QPoint(0, more->height())));
    });
    more->hide();
    m_right->addWidget(more);
    m_overflow = more;
    fitButtons();
}

QAbstractButton *NavigationBar::overflowButton() const
{
    return m_overflow && !m_overflowItems.isEmpty() ? m_overflow : nullptr;
}

QMenu *NavigationBar::makeOverflowMenu(QWidget *parent) const
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("overflowMenu"));
    for (BarButtonItem *item : m_overflowItems) {
        QString text = item->title();
        if (text.isEmpty())
            text = item->accessibilityLabel();
        QAction *action = menu->addAction(QIcon(item->image()), text);
        action->setEnabled(item->isEnabled());
        const QPointer<BarButtonItem> guard(item);
        // The item is the connection's context, so the link ends with it; the QPointer check is a
        // second guard before trigger.
        connect(action, &QAction::triggered, item, [guard] {
            if (guard)
                guard->trigger();
        });
    }
    return menu;
}

void NavigationBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitButtons();
}

void NavigationBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    fitButtons();
}

void NavigationBar::fitButtons()
{
    if (!m_overflow)
        return;
    const QList<QAbstractButton *> buttons = m_leftButtons + m_rightButtons;
    // Every button is shown and the list emptied first, so each pass measures from the full set
    // and not from what the last pass hid.
    for (QAbstractButton *b : buttons)
        b->setVisible(true);
    m_overflowItems.clear();
    // Not laid out yet: measured once the bar has its width.
    if (!isVisible()) {
        m_overflow->hide();
        return;
    }
    const int spacing = 2;
    const auto widthOf = [spacing](QWidget *w) { return w->sizeHint().width() + spacing; };
    // The title keeps room for a few letters at least.
    const int titleRoom = qMin(m_title->sizeHint().width(), 80);
    // Example: a title hinting 120 counts as 80; a back button hinting 50 and three buttons
    // hinting 40 give need 16 + 80 + 52 + 3 × 42 = 274, which a 300 wide bar holds.
    int need = 16 + titleRoom + (m_back ? widthOf(m_back) : 0);
    for (QAbstractButton *b : buttons)
        need += widthOf(b);
    if (need <= width()) {
        m_overflow->hide();
        return;
    }
    // Out go the right buttons nearest the title, then the left ones.
    QList<QPair<QAbstractButton *, BarButtonItem *>> order;
    for (int i = 0; i < m_rightButtons.size(); ++i)
        order.append({m_rightButtons.at(i), m_rightItems.at(i)});
    // Left buttons go from last to first, the last being nearest the title.
    for (int i = int(m_leftButtons.size()) - 1; i >= 0; --i)
        order.append({m_leftButtons.at(i), m_leftItems.at(i)});
    // Past that, the overflow button's width counts too: at width 250, with its hint 30, need is
    // 306, then 264 and 222 as the two right buttons hide, and the left button stays.
    need += widthOf(m_overflow);
    QList<BarButtonItem *> hidden;
    for (const auto &[button, item] : std::as_const(order)) {
        if (need <= width())
            break;
        button->setVisible(false);
        need -= widthOf(button);
        hidden.append(item);
    }
    // In the menu in the bar's order.
    for (BarButtonItem *item : m_leftItems + m_rightItems)
        if (hidden.contains(item))
            m_overflowItems.append(item);
    m_overflow->setVisible(!m_overflowItems.isEmpty());
}

void NavigationBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const Theme &theme = Theme::current();
    QColor bg = theme.color(Theme::Color::BarBackground);
    if (theme.barsTranslucent())
        bg.setAlpha(235);
    p.fillRect(rect(), bg);
    // height() here is the static theme metric, the one the constructor fixed the widget's height
    // to; the last pixel row becomes the separator.
    p.fillRect(QRect(0, height() - 1, width(), 1), theme.color(Theme::Color::BarSeparator));
}

} // namespace platform
