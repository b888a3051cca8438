#pragma once

#include <QPixmap>
#include <QStringList>
#include <QWidget>

namespace platform {

// A row of mutually exclusive segments with titles or images. A tap selects
// a segment and emits valueChanged.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList &titles = {}, QWidget *parent = nullptr);

    int numberOfSegments() const { return m_titles.size(); }
    void insertSegment(int index, const QString &title);
    void setImage(int index, const QPixmap &image);
    QString titleForSegment(int index) const { return m_titles.value(index); }
    int selectedSegmentIndex() const { return m_selected; }
    // Selecting from code does not emit valueChanged, as on the phone.
    void setSelectedSegmentIndex(int index);
    // What a tap on the segment does.
    void tapSegment(int index);
    QSize sizeHint() const override;

Q_SIGNALS:
    void valueChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRect segmentRect(int index) const;

    QStringList m_titles;
    QList<QPixmap> m_images;
    int m_selected = -1;
};

} // namespace platform
