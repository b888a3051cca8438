/*
 * A backdrop covering its window with one presented screen's view on it. The style is read from
 * the controller once, at construction. fillsWindow picks full-window content; otherwise
 * contentRect computes a panel from the style, preferred content size, popover source and size
 * hints, inside a 16-point margin. Resizes re-place the content, painting draws an opaque ground
 * or a dimming, and presses are swallowed or close a popover.
 */
#include "PresentationLayer.h"

#include "platform/ui/Application.h"
#include "platform/ui/Theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace platform {

using Style = ViewController::PresentationStyle;

PresentationLayer::PresentationLayer(QWidget *window, ViewController *controller, QWidget *content)
    : QWidget(window), m_controller(controller), m_content(content), m_style(controller->modalPresentationStyle())
{
    // The name Window::layoutLayers looks for when stretching layers over the window.
    setObjectName(QStringLiteral("presentationLayer"));
    // Without the automatic background erase, the translucent dimming lets the presenter show
    // through.
    setAttribute(Qt::WA_NoSystemBackground, true);
    content->setParent(this);
    // Sized and laid out before the content is shown, so the content first appears where it
    // belongs.
    setGeometry(window->rect());
    layoutContent();
    content->show();
}

bool PresentationLayer::fillsWindow() const
{
    const bool phone = Application::isPhone();
    // On a phone, form sheets and popovers fill the window; alerts and action sheets never do.
    switch (m_style) {
    case Style::FullScreen:
    case Style::OverFullScreen: return true;
    case Style::FormSheet:
    case Style::Popover: return phone;
    case Style::Alert:
    case Style::ActionSheet: return false;
    }
    // Values outside the enum fill the window.
    return true;
}

bool PresentationLayer::dims() const { return !fillsWindow(); }

QRect PresentationLayer::contentRect() const
{
    const QRect area = rect();
    // A deleted content widget (guard now null) gets the whole area.
    if (fillsWindow() || !m_content)
        return area;
    const bool phone = Application::isPhone();
    QSize preferred = m_controller ? m_controller->preferredContentSize() : QSize();
    const int margin = 16;
    const QRect inner = area.adjusted(margin, margin, -margin, -margin);
    auto fit = [&](QSize s) { return s.boundedTo(inner.size()); };
    switch (m_style) {
    case Style::FormSheet: {
        const QSize s = fit(preferred.isValid() ? preferred : QSize(540, 620));
        // Example: a layer of 800x600 with no preferred size gives inner 768x568, so s is 540x568
        // at (130,16).
        return QRect(QPoint((area.width() - s.width()) / 2, (area.height() - s.height()) / 2), s);
    }
    case Style::Popover: {
        const QSize s = fit(preferred.isValid() ? preferred : QSize(320, 420));
        // Centred when there is no popover source.
        QPoint origin((area.width() - s.width()) / 2, (area.height() - s.height()) / 2);
        if (QWidget *source = m_controller ? m_controller->popoverSource() : nullptr) {
            const QRect anchor(source->mapTo(window(), QPoint(0, 0)), source->size());
            // Horizontally centred on the source, 8 points below it.
            origin = QPoint(anchor.center().x() - s.width() / 2, anchor.bottom() + 8);
            if (origin.y() + s.height() > inner.bottom()) // no room below: above the control
                origin.setY(anchor.top() - 8 - s.height());
        }
        // Clamped into the margin, so a source near an edge still gets a panel wholly inside the
        // window.
        origin.setX(qBound(inner.left(), origin.x(), inner.right() - s.width()));
        origin.setY(qBound(inner.top(), origin.y(), inner.bottom() - s.height()));
        return QRect(origin, s);
    }
    case Style::Alert: {
        const int w = qMin(300, inner.width());
        // Content that answers heightForWidth is sized at the 300-point width; otherwise its size
        // hint gives the height.
        const int h =
            qMin(m_content->heightForWidth(w) > 0 ? m_content->heightForWidth(w) : m_content->sizeHint().height(),
                 inner.height());
        return QRect((area.width() - w) / 2, (area.height() - h) / 2, w, h);
    }
    case Style::ActionSheet: {
        if (!phone) {
            const int w = qMin(320, inner.width());
            const int h = qMin(m_content->sizeHint().height(), inner.height());
            if (QWidget *source = m_controller ? m_controller->popoverSource() : nullptr) {
                const QRect anchor(source->mapTo(window(), QPoint(0, 0)), source->size());
                int x = qBound(inner.left(), anchor.center().x() - w / 2, inner.right() - w);
                // On a pad the sheet goes 8 points above its source, or below it (kept off the
                // bottom margin) when there is no room above.
                int y = anchor.top() - 8 - h;
                if (y < inner.top())
                    y = qMin(anchor.bottom() + 8, inner.bottom() - h);
                return QRect(x, y, w, h);
            }
            return QRect((area.width() - w) / 2, (area.height() - h) / 2, w, h);
        }
        // On a phone the sheet is at most 420 wide, centred and resting on the bottom margin.
        const int w = qMin(inner.width(), 420);
        const int h = qMin(m_content->sizeHint().height(), inner.height());
        return QRect((area.width() - w) / 2, inner.bottom() - h, w, h);
    }
    default: return area;
    }
}

void PresentationLayer::layoutContent()
{
    // Runs on every resize of the layer.
    if (m_content)
        m_content->setGeometry(contentRect());
}

void PresentationLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

void PresentationLayer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!dims()) {
        // A screen that covers the window hides its presenter even where its
        // own widgets leave the ground bare; one shown over full screen lets
        // it through on purpose.
        if (m_style != Style::OverFullScreen)
            p.fillRect(rect(), Theme::current().color(Theme::Color::Background));
        return;
    }
    // Only non-filling styles reach here; popovers use their own, distinct dimming colour.
    p.fillRect(
        rect(),
        Theme::current().color(m_style == Style::Popover ? Theme::Color::PopoverDimming : Theme::Color::Dimming));
}

void PresentationLayer::mousePressEvent(QMouseEvent *event)
{
    // A tap outside a popover closes it, as on a pad; elsewhere the backdrop
    // only swallows the touch.
    if (m_style == Style::Popover && m_controller && !contentRect().contains(event->pos())) {
        m_controller->dismiss(true);
        return;
    }
    // Accepted, so the press does not propagate to the window behind.
    event->accept();
}

} // namespace platform
