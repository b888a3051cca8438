#pragma once

#include "Theme.h"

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
//
// Every row of a kind is as high as any other: the height follows from the
// fonts, the image box and detailLineCount(), never from the texts. Texts
// that do not fit are elided: a title in the middle (so the end of a name,
// its extension, stays in sight; a tile gives it two lines), a detail line
// at its end. title() and detail() answer the full texts, the labels show
// what fits.
//
// A cell is highlighted only while a press on it lasts (released, cancelled,
// or turned into a long press ends it); selection is a separate state and
// looks different.
class Cell : public QFrame {
    Q_OBJECT
public:
    enum class Layout {
        Row,
        Tile
    };
    enum class Accessory {
        None,
        DisclosureIndicator,
        Checkmark,
        DetailButton
    };

    explicit Cell(Layout layout, QWidget *parent = nullptr);

    Layout cellLayout() const { return m_layout; }
    void setImage(const QPixmap &image);
    QPixmap image() const { return m_image; }
    void setTitle(const QString &title);
    QString title() const { return m_titleText; }
    // A tail after the title in a smaller, fainter type (e.g. " in Folder");
    // it stays whole while the title is elided.
    void setTitleTail(const QString &tail);
    QString titleTail() const { return m_tailText; }
    void setDetail(const QString &detail);
    QString detail() const { return m_detailText; }
    // Lines the detail may take (its own line breaks; each elided); rows
    // keep room for this many whether or not a detail is shown. Default 1.
    int detailLineCount() const { return m_detailLines; }
    void setDetailLineCount(int lines);
    // Text colours by theme role (defaults: primary text, secondary text).
    void setTitleColorRole(Theme::Color role);
    void setDetailColorRole(Theme::Color role);
    Theme::Color detailColorRole() const { return m_detailRole; }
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
    // Pressed look, only while a touch is down on the cell.
    bool isHighlighted() const { return m_pressed; }
    void setHighlighted(bool highlighted);
    // Shows a selection circle in front of the content (editing mode).
    void setShowsSelectionMark(bool on);
    // The keyboard's place in the list: a ring drawn round the cell while
    // its view has the focus.
    bool isCurrent() const { return m_current; }
    void setCurrent(bool current);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A press and release on the cell; `mouse`: from a real mouse (not a
    // touch screen's synthesised one).
    void tapped(bool mouse);
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refreshAccessory();
    void applyTheme();
    // Fits the title and detail into the labels' widths.
    void elideTexts();

    Layout m_layout;
    QPixmap m_image;
    QLabel *m_imageView = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_detail = nullptr;
    QLabel *m_accessoryView = nullptr;
    QBoxLayout *m_extras = nullptr;
    QHash<int, QWidget *> m_tagged;
    QString m_titleText;
    QString m_tailText;
    QString m_detailText;
    int m_detailLines = 1;
    Theme::Color m_titleRole = Theme::Color::PrimaryText;
    Theme::Color m_detailRole = Theme::Color::SecondaryText;
    Accessory m_accessory = Accessory::None;
    IndexPath m_indexPath;
    bool m_selected = false;
    bool m_selectionMark = false;
    bool m_pressed = false;
    bool m_current = false;
};

} // namespace platform
