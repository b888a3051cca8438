/*
 * Draws one tab bar item as a checkable button, with its image over its title. Texts and
 * accessibility come from the item and are refreshed on each changed signal. Painting picks the
 * selected or normal image and tints it, with the title, in the tint or tertiary colour. The item
 * is held by QPointer, so a deleted item leaves an empty button.
 */
#include "TabBarButton.h"
#include "TemplateImage.h"

#include "platform/ui/Application.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/Theme.h"

#include <QPainter>

namespace platform {

TabBarButton::TabBarButton(TabBarItem *item, QWidget *parent) : QAbstractButton(parent), m_item(item)
{
    setCheckable(true);
    // Auto-exclusive among sibling buttons, so checking one tab unchecks the rest.
    setAutoExclusive(true);
    setCursor(Qt::PointingHandCursor);
    // Clicking a tab leaves keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    auto refresh = [this] {
        if (!m_item)
            return;
        setText(m_item->title());
        // The title stands in when no accessibility label is set; the hint serves as both
        // description and tooltip.
        setAccessibleName(m_item->accessibilityLabel().isEmpty() ? m_item->title() : m_item->accessibilityLabel());
        setAccessibleDescription(m_item->accessibilityHint());
        setToolTip(m_item->accessibilityHint());
        update();
    };
    refresh();
    // Connected with this button as context, so the link ends when the button is destroyed.
    connect(item, &TabBarItem::changed, this, refresh);
}

void TabBarButton::paintEvent(QPaintEvent *)
{
    if (!m_item)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const Theme &theme = Theme::current();
    const QColor tint = theme.color(Theme::Color::Tint);
    const QColor idle = theme.color(Theme::Color::TertiaryText);
    const QColor colour = isChecked() ? tint : idle;
    const QPixmap image = isChecked() ? m_item->selectedImage() : m_item->image();
    const bool hasTitle = !m_item->title().isEmpty();
    // Example: at height 49 a titled icon is min(36, 31) = 31 points, an untitled one min(40, 41)
    // = 40.
    const int iconSide = hasTitle ? qMin(36, height() - 18) : qMin(40, height() - 8);
    const QRect iconRect(width() / 2 - iconSide / 2, hasTitle ? 2 : (height() - iconSide) / 2, iconSide, iconSide);
    if (!image.isNull()) {
        // Glyph images are drawn in the bar's state colour, like template images.
        p.drawPixmap(iconRect, internal::templateImage(image, colour));
    }
    if (hasTitle) {
        p.setFont(theme.font(Theme::Font::TabTitle));
        p.setPen(colour);
        // The title starts at the icon's bottom, with titleOffset as its left edge, and keeps 4
        // points free below.
        const QRect textRect(m_item->titleOffset(), iconRect.bottom(), width(), height() - iconRect.bottom() - 4);
        p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, m_item->title());
    }
}

} // namespace platform
