/*
 * Draws and edits a trim selection over a track whose length is in seconds. Every setter clamps so
 * that 0 <= lower <= playhead <= upper <= length holds afterwards. A mouse press picks one handle,
 * emits dragStarted and moves that handle to the press point; moves keep moving it, and the
 * release emits dragEnded. dragHandle runs the same sequence without a mouse. Painting and
 * hit-testing share one seconds-to-pixels mapping, inset by Margin on each side.
 */
#include "TrimRangeSlider.h"

#include "platform/ui/Theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
// Horizontal inset in pixels on each side: 0 s maps to x = 10 and the full length to width() - 10.
constexpr int Margin = 10;
}

TrimRangeSlider::TrimRangeSlider(QWidget *parent) : QWidget(parent)
{
    setMinimumHeight(48);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Clamps upper first, then lower against the new upper, then the playhead, so ordering survives a
// shrink. Example: lower 10, upper 25, playhead 20, then setLength(15) gives upper 15, lower 10,
// playhead 15. Lengthening leaves the markers where they were.
void TrimRangeSlider::setLength(double seconds)
{
    m_length = std::max(0.0, seconds);
    m_upper = std::clamp(m_upper, 0.0, m_length);
    m_lower = std::clamp(m_lower, 0.0, m_upper);
    m_playhead = std::clamp(m_playhead, m_lower, m_upper);
    update();
}

// Lower stays within [0, upper], and the playhead is pushed up to it if it would fall behind.
void TrimRangeSlider::setLower(double s)
{
    m_lower = std::clamp(s, 0.0, m_upper);
    m_playhead = std::max(m_playhead, m_lower);
    update();
}

// Upper stays within [lower, length], and the playhead is pulled down to it if it would pass it.
void TrimRangeSlider::setUpper(double s)
{
    m_upper = std::clamp(s, m_lower, m_length);
    m_playhead = std::min(m_playhead, m_upper);
    update();
}

void TrimRangeSlider::setPlayhead(double s)
{
    m_playhead = std::clamp(s, m_lower, m_upper);
    update();
}

void TrimRangeSlider::setWaveform(const std::vector<float> &peaks)
{
    m_peaks = peaks;
    update();
}

double TrimRangeSlider::xToSeconds(double x) const
{
    // The width is at least 1 so a widget narrower than two margins cannot divide by zero.
    // Example: width 220, x 110 gives 100 / 200 = 0.5 of the length; points past either edge clamp
    // to 0 or length.
    const double w = std::max(1, width() - 2 * Margin);
    return std::clamp((x - Margin) / w, 0.0, 1.0) * m_length;
}

double TrimRangeSlider::secondsToX(double s) const
{
    // With a zero length, every value maps to the left margin.
    return Margin + (m_length > 0 ? s / m_length : 0) * (width() - 2 * Margin);
}

// The signals carry the clamped value, not the requested one. None moves nothing.
void TrimRangeSlider::moveHandle(Handle handle, double seconds)
{
    switch (handle) {
    case Handle::Lower:
        setLower(seconds);
        Q_EMIT lowerMoved(m_lower);
        break;
    case Handle::Upper:
        setUpper(seconds);
        Q_EMIT upperMoved(m_upper);
        break;
    case Handle::Playhead:
        setPlayhead(seconds);
        Q_EMIT playheadMoved(m_playhead);
        break;
    case Handle::None:
        break;
    }
}

void TrimRangeSlider::dragHandle(Handle handle, double seconds)
{
    Q_EMIT dragStarted();
    moveHandle(handle, seconds);
    Q_EMIT dragEnded();
}

void TrimRangeSlider::mousePressEvent(QMouseEvent *event)
{
    const double x = event->position().x();
    const double dl = std::abs(x - secondsToX(m_lower)), du = std::abs(x - secondsToX(m_upper)),
                 dp = std::abs(x - secondsToX(m_playhead));
    // The playhead wins when it is within 8 px of the press. Otherwise the nearer marker is taken,
    // with ties going to Lower. The handle then jumps straight to the press point.
    m_dragging = dp < 8 ? Handle::Playhead : (dl <= du ? Handle::Lower : Handle::Upper);
    Q_EMIT dragStarted();
    moveHandle(m_dragging, xToSeconds(x));
}

void TrimRangeSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging != Handle::None)
        moveHandle(m_dragging, xToSeconds(event->position().x()));
}

void TrimRangeSlider::mouseReleaseEvent(QMouseEvent *)
{
    // A release without a drag in progress emits nothing.
    if (m_dragging == Handle::None)
        return;
    m_dragging = Handle::None;
    Q_EMIT dragEnded();
}

void TrimRangeSlider::paintEvent(QPaintEvent *)
{
    const platform::Theme &theme = platform::Theme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(Margin, 4, width() - 2 * Margin, height() - 8);
    p.fillRect(track, theme.color(platform::Theme::Color::SecondaryBackground));
    // The waveform, mirrored around the middle line.
    if (!m_peaks.empty()) {
        p.setPen(QPen(theme.color(platform::Theme::Color::SecondaryText), 1));
        const double mid = track.center().y(), half = track.height() / 2;
        const int columns = int(track.width());
        for (int c = 0; c < columns; ++c) {
            // Resamples the peaks to one per pixel column, and the min keeps the index in range.
            // Example: 200 columns and 1000 peaks give column c the peak 5c.
            const size_t i = std::min(m_peaks.size() - 1, size_t(double(c) / columns * m_peaks.size()));
            // A peak of 1.0 fills half the height. The 0.5 px floor keeps silence visible as a
            // thin line.
            const double h = std::max(0.5, double(m_peaks[i]) * half);
            p.drawLine(QPointF(track.left() + c, mid - h), QPointF(track.left() + c, mid + h));
        }
    }
    QColor tint = theme.color(platform::Theme::Color::Tint);
    QColor selection = tint;
    selection.setAlpha(60);
    // The tinted selection spans the two markers. The markers are 3 px full-height lines, and the
    // playhead is a 2 px line inset 2 px top and bottom.
    const double xl = secondsToX(m_lower), xu = secondsToX(m_upper), xp = secondsToX(m_playhead);
    p.fillRect(QRectF(xl, track.top(), xu - xl, track.height()), selection);
    p.setPen(QPen(tint, 3));
    p.drawLine(QPointF(xl, 0), QPointF(xl, height()));
    p.drawLine(QPointF(xu, 0), QPointF(xu, height()));
    p.setPen(QPen(theme.color(platform::Theme::Color::PrimaryText), 2));
    p.drawLine(QPointF(xp, 2), QPointF(xp, height() - 2));
}
