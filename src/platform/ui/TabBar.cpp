/*
 * Lays out one TabBarButton per item across the bar in equal-width slices and paints the bar's
 * background and top separator. Button clicks are reported as itemTapped with the item's index,
 * and setSelectedIndex checks exactly the matching button.
 */
#include "TabBar.h"

#include "Application.h"
#include "TabBarItem.h"
#include "Theme.h"
#include "internal/TabBarButton.h"

#include <QPainter>

namespace platform {

TabBar::TabBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tabBar"));
    setFixedHeight(barHeight());
    // Appearance changes repaint both the bar and every button.
    connect(&Application::shared(), &Application::appearanceChanged, this, [this] {
        update();
        for (auto *b : m_buttons)
            b->update();
    });
}

void TabBar::setItems(const QList<TabBarItem *> &items)
{
    // Old buttons are deleted before new ones are made; each new button captures its own index for
    // itemTapped.
    qDeleteAll(m_buttons);
    m_buttons.clear();
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new TabBarButton(items.at(i), this);
        connect(button, &QAbstractButton::clicked, this, [this, i] { Q_EMIT itemTapped(i); });
        button->show();
        m_buttons.append(button);
    }
    // Places the new buttons at the current width right away; the event argument is not used.
    resizeEvent(nullptr);
}

int TabBar::barHeight() { return Theme::current().metric(Theme::Metric::TabBarHeight); }

QList<QAbstractButton *> TabBar::buttons() const { return {m_buttons.cbegin(), m_buttons.cend()}; }

void TabBar::setSelectedIndex(int index)
{
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setChecked(i == index);
}

void TabBar::resizeEvent(QResizeEvent *)
{
    // With no buttons the loop does not run, so n = 0 never divides.
    const int n = m_buttons.size();
    for (int i = 0; i < n; ++i) {
        const int x0 = width() * i / n;
        const int x1 = width() * (i + 1) / n;
        m_buttons.at(i)->setGeometry(x0, 0, x1 - x0, height());
    }
}

void TabBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const Theme &theme = Theme::current();
    QColor bg = theme.color(Theme::Color::BarBackground);
    // Alpha 240 of 255 lets content behind the bar show faintly.
    if (m_translucent)
        bg.setAlpha(240);
    p.fillRect(rect(), bg);
    p.fillRect(QRect(0, 0, width(), 1), theme.color(Theme::Color::BarSeparator));
}

} // namespace platform
