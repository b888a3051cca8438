#pragma once

#include <QWidget>

#include <vector>

// A slider over a track's length with two markers (the start and end of a
// cut) and a playhead, drawn over the track's waveform. Dragging moves the
// nearest of the three; the markers never cross and the playhead stays
// between them. Values are seconds.
class TrimRangeSlider : public QWidget {
    Q_OBJECT
public:
    enum class Handle { None, Lower, Upper, Playhead };

    explicit TrimRangeSlider(QWidget *parent = nullptr);

    void setLength(double seconds);
    double length() const { return m_length; }
    double lower() const { return m_lower; }
    double upper() const { return m_upper; }
    double playhead() const { return m_playhead; }
    void setLower(double seconds);
    void setUpper(double seconds);
    void setPlayhead(double seconds);
    void setWaveform(const std::vector<float> &peaks);
    const std::vector<float> &waveform() const { return m_peaks; }

    // What a drag of `handle` to `seconds` does, as a mouse drag would.
    void dragHandle(Handle handle, double seconds);

    QSize sizeHint() const override { return {320, 64}; }

Q_SIGNALS:
    void lowerMoved(double seconds);
    void upperMoved(double seconds);
    void playheadMoved(double seconds);
    void dragStarted();
    void dragEnded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double xToSeconds(double x) const;
    double secondsToX(double seconds) const;
    void moveHandle(Handle handle, double seconds);

    double m_length = 0;
    double m_lower = 0;
    double m_upper = 0;
    double m_playhead = 0;
    std::vector<float> m_peaks;
    Handle m_dragging = Handle::None;
};
