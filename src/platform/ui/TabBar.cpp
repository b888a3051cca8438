#include "TabBar.h"

#include "Application.h"
#include "TabBarItem.h"

#include <QPainter>

namespace platform {

TabBarButton::TabBarButton(TabBarItem *item, QWidget *parent) : QAbstractButton(parent), m_item(item)
{
    setCheckable(true);
    setAutoExclusive(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    auto refresh = [this] {
        if (!m_item)
            return;
        setText(m_item->title());
        setAccessibleName(m_item->accessibilityLabel().isEmpty() ? m_item->title() : m_item->accessibilityLabel());
        setAccessibleDescription(m_item->accessibilityHint());
        setToolTip(m_item->accessibilityHint());
        update();
    };
    refresh();
    connect(item, &TabBarItem::changed, this, refresh);
}

void TabBarButton::paintEvent(QPaintEvent *)
{
    if (!m_item)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor tint = Application::shared().tintColor();
    const QColor idle = Application::shared().isDark() ? QColor(152, 152, 157) : QColor(142, 142, 147);
    const QColor colour = isChecked() ? tint : idle;
    const QPixmap image = isChecked() ? m_item->selectedImage() : m_item->image();
    const bool hasTitle = !m_item->title().isEmpty();
    const int iconSide = hasTitle ? qMin(36, height() - 18) : qMin(40, height() - 8);
    const QRect iconRect(width() / 2 - iconSide / 2, hasTitle ? 2 : (height() - iconSide) / 2, iconSide, iconSide);
    if (!image.isNull()) {
        // Glyph images are drawn in the bar's state colour, like template images.
        QPixmap tinted(image.size());
        tinted.setDevicePixelRatio(image.devicePixelRatio());
        tinted.fill(Qt::transparent);
        QPainter tp(&tinted);
        tp.drawPixmap(0, 0, image);
        tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tp.fillRect(tinted.rect(), colour);
        tp.end();
        p.drawPixmap(iconRect, tinted);
    }
    if (hasTitle) {
        QFont f = font();
        f.setPixelSize(11);
        f.setWeight(QFont::Medium);
        p.setFont(f);
        p.setPen(colour);
        const QRect textRect(m_item->titleOffset(), iconRect.bottom(), width(), height() - iconRect.bottom() - 4);
        p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, m_item->title());
    }
}

TabBar::TabBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tabBar"));
    setFixedHeight(barHeight());
    connect(&Application::shared(), &Application::appearanceChanged, this, [this] {
        update();
        for (auto *b : m_buttons)
            b->update();
    });
}

void TabBar::setItems(const QList<TabBarItem *> &items)
{
    qDeleteAll(m_buttons);
    m_buttons.clear();
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new TabBarButton(items.at(i), this);
        connect(button, &QAbstractButton::clicked, this, [this, i] { Q_EMIT itemTapped(i); });
        button->show();
        m_buttons.append(button);
    }
    resizeEvent(nullptr);
}

void TabBar::setSelectedIndex(int index)
{
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setChecked(i == index);
}

void TabBar::resizeEvent(QResizeEvent *)
{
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
    const bool dark = Application::shared().isDark();
    QColor bg = dark ? QColor(28, 28, 30) : QColor(249, 249, 251);
    if (m_translucent)
        bg.setAlpha(240);
    p.fillRect(rect(), bg);
    p.fillRect(QRect(0, 0, width(), 1), dark ? QColor(58, 58, 60) : QColor(216, 216, 220));
}

} // namespace platform
