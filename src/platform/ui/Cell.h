#pragma once

#include <QFrame>
#include <QHash>
#include <QPixmap>

class QLabel;
class QBoxLayout;

namespace platform {

// Position of a row (or item) in a list or grid.
struct IndexPath {
    int section = 0;
    int row = 0;
    bool operator==(const IndexPath &o) const { return section == o.section && row == o.row; }
    bool operator!=(const IndexPath &o) const { return !(*this == o); }
    bool operator<(const IndexPath &o) const { return section != o.section ? section < o.section : row < o.row; }
};

// A row of a list or a tile of a grid: image, title, detail, accessory, and
// any number of extra subviews found again by their tag.
class Cell : public QFrame {
    Q_OBJECT
public:
    enum class Layout { Row, Tile };
    enum class Accessory { None, DisclosureIndicator, Checkmark, DetailButton };

    explicit Cell(Layout layout, QWidget *parent = nullptr);

    Layout cellLayout() const { return m_layout; }
    void setImage(const QPixmap &image);
    QPixmap image() const { return m_image; }
    void setTitle(const QString &title);
    QString title() const;
    void setDetail(const QString &detail);
    QString detail() const;
    void setAccessory(Accessory accessory);
    Accessory accessory() const { return m_accessory; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *detailLabel() const { return m_detail; }
    QLabel *imageView() const { return m_imageView; }

    // Adds `view` to the cell's content (right of the texts in a row, under
    // them in a tile) and files it under `tag`; the cell owns it.
    void addTaggedSubview(int tag, QWidget *view);
    QWidget *viewWithTag(int tag) const { return m_tagged.value(tag); }

    IndexPath indexPath() const { return m_indexPath; }
    void setIndexPath(const IndexPath &path) { m_indexPath = path; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // Shows a selection circle in front of the content (editing mode).
    void setShowsSelectionMark(bool on);

Q_SIGNALS:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshAccessory();

    Layout m_layout;
    QPixmap m_image;
    QLabel *m_imageView = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_detail = nullptr;
    QLabel *m_accessoryView = nullptr;
    QBoxLayout *m_extras = nullptr;
    QHash<int, QWidget *> m_tagged;
    Accessory m_accessory = Accessory::None;
    IndexPath m_indexPath;
    bool m_selected = false;
    bool m_selectionMark = false;
    bool m_pressed = false;
};

} // namespace platform
