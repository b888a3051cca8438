/*
 * Shows one entry of a list (Row) or a grid (Tile): an image, a title with an optional tail, a
 * detail, an accessory and extra tagged widgets. Its text labels are FittingLabels, which re-elide
 * their full text whenever their width or font changes, so the layout decides widths and the text
 * fits into them. The cell paints its own selection, press shade, separator, selection circle and
 * focus ring. It turns left presses released inside it into tapped. A row's height comes from its
 * fonts and the detail line count, so rows with and without a detail are equally tall.
 */
#include "Cell.h"

#include "Application.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace platform {

namespace {

// A label that shows as much of its text as its width takes. Title rows
// elide in the middle; a tile's title takes a second line before it elides;
// a detail shows up to a number of its lines, each elided at its end.
class FittingLabel : public QLabel {
public:
    enum class Mode {
        Middle,
        TwoLinesMiddle,
        LinesEnd
    };

    FittingLabel(Mode mode, QWidget *parent) : QLabel(parent), m_mode(mode)
    {
        // The width comes from the cell's layout, never from the text.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // With the Ignored policy and a one-pixel minimum, a long title never widens the cell, and
        // the layout can shrink the label to any width.
        setMinimumWidth(1);
        // Names are never markup.
        setTextFormat(Qt::PlainText);
    }

    void setFullText(const QString &text, const QString &tail = {})
    {
        m_text = text;
        m_tail = tail;
        fit();
    }
    void setMaxLines(int lines)
    {
        // At least one line is always shown.
        m_maxLines = qMax(1, lines);
        fit();
    }

    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // The width is the full text's, but the Ignored policy makes the layout disregard it; the
        // height follows shownLines.
        return {fm.horizontalAdvance(m_text), shownLines() * fm.height()};
    }
    QSize minimumSizeHint() const override { return {1, sizeHint().height()}; }

    void fit()
    {
        const QFontMetrics fm(font());
        // Before the first layout the width can be zero, so at least one pixel is passed to the
        // eliding calls.
        const int width = qMax(1, contentsRect().width());
        QString shown;
        switch (m_mode) {
        case Mode::Middle:
            if (m_tail.isEmpty()) {
                // The format is reset because an earlier fit with a tail switched it to rich text.
                setTextFormat(Qt::PlainText);
                shown = fm.elidedText(m_text, Qt::ElideMiddle, width);
            } else {
                shown = withTail(fm, width);
            }
            break;
        case Mode::TwoLinesMiddle: shown = twoLines(fm, width); break;
        case Mode::LinesEnd: {
            const QStringList lines = m_text.split(QLatin1Char('\n'));
            QStringList out;
            // Lines past m_maxLines are dropped rather than elided, and each kept line is cut on
            // the right; for example, "a\nb\nc" with two lines shows "a\nb".
            for (int i = 0; i < lines.size() && i < m_maxLines; ++i)
                out << fm.elidedText(lines.at(i), Qt::ElideRight, width);
            shown = out.join(QLatin1Char('\n'));
            break;
        }
        }
        // setText is called only on a change, so a resize that keeps the same elision leaves the
        // label alone.
        if (shown != text())
            setText(shown);
        // updateGeometry always runs, because the line count, and so the height, may have changed.
        updateGeometry();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // A new width changes what fits.
        fit();
    }
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            fit();
    }

private:
    int shownLines() const
    {
        if (m_mode == Mode::Middle)
            return 1;
        // A tile title counts as two lines only when twoLines actually broke it.
        if (m_mode == Mode::TwoLinesMiddle)
            return text().contains(QLatin1Char('\n')) ? 2 : 1;
        // For example, three text lines with m_maxLines 2 give 2, matching what fit keeps.
        return qBound(1, int(m_text.count(QLatin1Char('\n'))) + 1, m_maxLines);
    }

    // The title elided to leave room for the whole tail, as rich text.
    QString withTail(const QFontMetrics &fm, int width)
    {
        QFont tailFont = font();
        // The tail is 4 pixels smaller than the title, and at least 8.
        tailFont.setPixelSize(qMax(8, font().pixelSize() - 4));
        const int tailWidth = QFontMetrics(tailFont).horizontalAdvance(m_tail);
        const QString title =
            fm.elidedText(m_text, Qt::ElideMiddle, qMax(fm.averageCharWidth() * 4, width - tailWidth));
        // Rich text lets the tail have its own colour and size; both parts are HTML-escaped, so
        // names still show literally.
        setTextFormat(Qt::RichText);
        return title.toHtmlEscaped() +
            QStringLiteral("<span style=\"color:%1;font-size:%2px;\">%3</span>")
                .arg(Theme::cssColor(Theme::current().color(Theme::Color::PlaceholderText)))
                .arg(tailFont.pixelSize())
                .arg(m_tail.toHtmlEscaped());
    }

    // The name on one line when it fits; else as much as fits on the first
    // line (broken after a space, dash, underscore or dot when one is in its
    // second half) and the rest on the second, elided in the middle.
    QString twoLines(const QFontMetrics &fm, int width)
    {
        setTextFormat(Qt::PlainText);
        if (fm.horizontalAdvance(m_text) <= width)
            return m_text;
        int fits = 0;
        // Counts the characters of the longest prefix that fits. For example, if 20 characters of
        // "summer_photos_from_the_beach" fit, the scan below finds the '_' at index 18, the first
        // line becomes "summer_photos_from_", and "the_beach" goes to the second line.
        while (fits < m_text.size() && fm.horizontalAdvance(m_text.left(fits + 1)) <= width)
            ++fits;
        // At least one character, so a first glyph wider than the label still lands on the first
        // line.
        fits = qMax(1, fits);
        int breakAt = fits;
        // Only separators in the second half of the fitting part count, so the first line is never
        // cut to a short stub; without one, the break falls mid-word at fits.
        for (int i = fits - 1; i > fits / 2; --i) {
            const QChar c = m_text.at(i);
            if (c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.')) {
                breakAt = i + 1;
                break;
            }
        }
        const QString rest = m_text.mid(breakAt);
        // The first line is trimmed, so a break after a space leaves no trailing blank.
        return m_text.left(breakAt).trimmed() + QLatin1Char('\n') + fm.elidedText(rest, Qt::ElideMiddle, width);
    }

    Mode m_mode;
    QString m_text;
    QString m_tail;
    int m_maxLines = 1;
};

// The cast holds because m_title and m_detail are always made as FittingLabels in the constructor.
FittingLabel *fitting(QLabel *label) { return static_cast<FittingLabel *>(label); }

} // namespace

Cell::Cell(Layout layout, QWidget *parent) : QFrame(parent), m_layout(layout)
{
    const Theme &theme = Theme::current();
    setObjectName(QStringLiteral("cell"));
    setCursor(Qt::PointingHandCursor);
    m_imageView = new QLabel(this);
    m_imageView->setAlignment(Qt::AlignCenter);
    m_title =
        new FittingLabel(layout == Layout::Row ? FittingLabel::Mode::Middle : FittingLabel::Mode::TwoLinesMiddle, this);
    m_title->setObjectName(QStringLiteral("cellTitle"));
    m_detail = new FittingLabel(FittingLabel::Mode::LinesEnd, this);
    m_detail->setObjectName(QStringLiteral("cellDetail"));
    m_accessoryView = new QLabel(this);
    m_accessoryView->hide();
    m_title->setFont(theme.font(layout == Layout::Row ? Theme::Font::RowTitle : Theme::Font::TileTitle));
    m_detail->setFont(theme.font(layout == Layout::Row ? Theme::Font::RowDetail : Theme::Font::TileDetail));
    m_accessoryView->setFont(theme.font(Theme::Font::Accessory));
    m_detail->hide();
    // The labels let presses through, so the cell itself receives every press and release.
    for (QLabel *l : {m_imageView, m_title, m_detail, m_accessoryView})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);

    if (layout == Layout::Row) {
        const int margin = theme.metric(Theme::Metric::RowVerticalMargin);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(theme.metric(Theme::Metric::RowInset), margin, 12, margin);
        row->setSpacing(12);
        const int side = theme.metric(Theme::Metric::RowImageSide);
        m_imageView->setFixedSize(side, side);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // The stretches above and below centre the title and detail vertically beside the image.
        texts->addStretch(1);
        texts->addWidget(m_title);
        texts->addWidget(m_detail);
        texts->addStretch(1);
        // m_extras holds the widgets from addTaggedSubview, between the texts and the accessory.
        m_extras = new QHBoxLayout;
        row->addWidget(m_imageView);
        row->addLayout(texts, 1);
        row->addLayout(m_extras);
        row->addWidget(m_accessoryView);
        // A row shows its image box only once setImage receives an image; a tile's image box stays
        // visible even when empty.
        m_imageView->hide();
    } else {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(6, 8, 6, 6);
        column->setSpacing(3);
        const int side = theme.metric(Theme::Metric::TileImageSide);
        m_imageView->setFixedSize(side, side);
        m_title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_detail->setAlignment(Qt::AlignHCenter);
        m_extras = new QVBoxLayout;
        column->addWidget(m_imageView, 0, Qt::AlignHCenter);
        column->addWidget(m_title);
        column->addWidget(m_detail);
        column->addLayout(m_extras);
        column->addStretch(1);
    }
    applyTheme();
    // The cell is recoloured on every appearance change for as long as it lives.
    connect(&Application::shared(), &Application::appearanceChanged, this, &Cell::applyTheme);
}

void Cell::applyTheme()
{
    Theme::applyTextColor(m_title, m_titleRole);
    Theme::applyTextColor(m_detail, m_detailRole);
    refreshAccessory();
    // Only a title with a tail is re-fitted, because the tail's colour is written into its rich
    // text at fit time.
    if (!m_tailText.isEmpty())
        fitting(m_title)->fit();
    update();
}

QSize Cell::sizeHint() const
{
    const QSize natural = QFrame::sizeHint();
    if (m_layout != Layout::Row)
        return natural;
    // Room for a title line and detailLineCount() detail lines beside the
    // image box, whatever this row's texts are.
    const Theme &theme = Theme::current();
    // m_detailLines counts even when the detail is hidden. For example, a 20-pixel title line and
    // two 16-pixel detail lines give 20 + 2 + 32 = 54, unless the image side or a tagged widget is
    // taller; the vertical margin is then added above and below.
    const int texts =
        QFontMetrics(m_title->font()).height() + 2 + m_detailLines * QFontMetrics(m_detail->font()).height();
    int content = qMax(theme.metric(Theme::Metric::RowImageSide), texts);
    for (QWidget *extra : m_tagged)
        content = qMax(content, extra->sizeHint().height());
    return {natural.width(), content + 2 * theme.metric(Theme::Metric::RowVerticalMargin)};
}

QSize Cell::minimumSizeHint() const
{
    if (m_layout != Layout::Row)
        return QFrame::minimumSizeHint();
    // A row cannot be squeezed below the height that sizeHint gives.
    return {QFrame::minimumSizeHint().width(), sizeHint().height()};
}

void Cell::setImage(const QPixmap &image)
{
    m_image = image;
    const QSize box = m_imageView->size();
    // Scaled once, to the fixed box's size in device pixels, keeping the source's aspect ratio.
    m_imageView->setPixmap(
        image.isNull() ? QPixmap()
                       : image.scaled(box * image.devicePixelRatio(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    if (m_layout == Layout::Row)
        m_imageView->setVisible(!image.isNull());
}

void Cell::setTitle(const QString &title)
{
    // The same title keeps the label as it is.
    if (m_titleText == title)
        return;
    m_titleText = title;
    fitting(m_title)->setFullText(m_titleText, m_tailText);
}

void Cell::setTitleTail(const QString &tail)
{
    if (m_tailText == tail)
        return;
    m_tailText = tail;
    fitting(m_title)->setFullText(m_titleText, m_tailText);
}

void Cell::setDetail(const QString &detail)
{
    m_detailText = detail;
    fitting(m_detail)->setFullText(detail);
    // An empty detail is hidden, though sizeHint still counts its lines.
    m_detail->setVisible(!detail.isEmpty());
}

void Cell::setDetailLineCount(int lines)
{
    m_detailLines = qMax(1, lines);
    fitting(m_detail)->setMaxLines(m_detailLines);
    // The row height depends on the line count.
    updateGeometry();
}

void Cell::setTitleColorRole(Theme::Color role)
{
    m_titleRole = role;
    Theme::applyTextColor(m_title, role);
}

void Cell::setDetailColorRole(Theme::Color role)
{
    m_detailRole = role;
    Theme::applyTextColor(m_detail, role);
}

void Cell::setAccessory(Accessory accessory)
{
    m_accessory = accessory;
    refreshAccessory();
}

void Cell::refreshAccessory()
{
    static const QHash<int, QString> glyphs = {{int(Accessory::DisclosureIndicator), QStringLiteral("\u203A")},
                                               {int(Accessory::Checkmark), QStringLiteral("\u2713")},
                                               {int(Accessory::DetailButton), QStringLiteral("\u24D8")}};
    // Accessory::None has no entry and gets an empty text.
    m_accessoryView->setText(glyphs.value(int(m_accessory)));
    // Accessories are shown only in rows; tiles keep them hidden.
    m_accessoryView->setVisible(m_accessory != Accessory::None && m_layout == Layout::Row);
    Theme::applyTextColor(
        m_accessoryView, m_accessory == Accessory::DisclosureIndicator ? Theme::Color::Disclosure : Theme::Color::Tint);
}

void Cell::addTaggedSubview(int tag, QWidget *view)
{
    // A second view with the same tag replaces the first; the old one is deleted later, from the
    // event loop.
    if (QWidget *old = m_tagged.take(tag))
        old->deleteLater();
    view->setParent(this);
    // Stored as a "tag" property so the view itself carries its tag.
    view->setProperty("tag", tag);
    m_extras->addWidget(view);
    m_tagged.insert(tag, view);
}

void Cell::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void Cell::setHighlighted(bool highlighted)
{
    if (m_pressed == highlighted)
        return;
    m_pressed = highlighted;
    update();
}

void Cell::setShowsSelectionMark(bool on)
{
    if (m_selectionMark == on)
        return;
    m_selectionMark = on;
    const Theme &theme = Theme::current();
    // The cast matches only the Row layout; the editing inset makes room for the circle painted at
    // x 12.
    if (auto *l = qobject_cast<QHBoxLayout *>(layout())) {
        const int margin = theme.metric(Theme::Metric::RowVerticalMargin);
        l->setContentsMargins(theme.metric(on ? Theme::Metric::RowEditingInset : Theme::Metric::RowInset), margin, 12,
                              margin);
    }
    update();
}

// Only the left button highlights; a press with any other button clears the highlight.
void Cell::mousePressEvent(QMouseEvent *event) { setHighlighted(event->button() == Qt::LeftButton); }

void Cell::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap needs a left press that is still highlighted and a release inside the cell, so
    // dragging out before releasing gives none. The argument is true for a real mouse and false
    // for events synthesized from touch.
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    setHighlighted(false);
    if (tap)
        Q_EMIT tapped(event->source() == Qt::MouseEventNotSynthesized);
}

void Cell::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click is a press as any other (it
    // highlights, and its release taps); the view decides what the pair means.
    setHighlighted(event->button() == Qt::LeftButton);
    // A synthesized double click still yields two tapped signals but never doubleClicked.
    if (event->button() == Qt::LeftButton && event->source() == Qt::MouseEventNotSynthesized)
        Q_EMIT doubleClicked();
}

void Cell::setCurrent(bool current)
{
    if (m_current == current)
        return;
    m_current = current;
    update();
}

void Cell::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // The labels have their new widths now.
    fitting(m_title)->fit();
    fitting(m_detail)->fit();
}

void Cell::hideEvent(QHideEvent *event)
{
    // A cell that leaves the screen (scrolled out, view switched) keeps no press.
    setHighlighted(false);
    QFrame::hideEvent(event);
}

void Cell::paintEvent(QPaintEvent *event)
{
    const Theme &theme = Theme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Selected rows take the tint; a row under the finger only a neutral shade.
    if (m_selected || m_pressed) {
        // Selection wins over the press shade when both hold.
        const QColor c = theme.color(m_selected ? Theme::Color::Selection : Theme::Color::Highlight);
        if (m_layout == Layout::Tile) {
            p.setBrush(c);
            p.setPen(Qt::NoPen);
            // A tile gets an inset rounded background; a row is filled edge to edge.
            p.drawRoundedRect(rect().adjusted(2, 2, -2, -2), 10, 10);
        } else {
            p.fillRect(rect(), c);
        }
    }
    if (m_layout == Layout::Row) {
        const int inset = theme.metric(Theme::Metric::RowInset);
        // The separator runs along the bottom pixel, from the row inset to the right edge.
        p.fillRect(QRect(inset, height() - 1, width() - inset, 1), theme.color(Theme::Color::Separator));
    }
    if (m_selectionMark) {
        // The 22-pixel circle is centred vertically in a row and sits at the top-left corner of a
        // tile.
        const QRectF circle(m_layout == Layout::Row ? 12 : 8, m_layout == Layout::Row ? height() / 2.0 - 11 : 8, 22,
                            22);
        if (m_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme.color(Theme::Color::Tint));
            p.drawEllipse(circle);
            p.setPen(QPen(theme.color(Theme::Color::OnTint), 2));
            // The tick's three points are offsets inside the circle's box.
            p.drawPolyline(QPolygonF({circle.topLeft() + QPointF(6, 11), circle.topLeft() + QPointF(10, 15),
                                      circle.topLeft() + QPointF(16, 7)}));
        } else {
            p.setPen(QPen(theme.color(Theme::Color::Disclosure), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(circle);
        }
    }
    QFrame::paintEvent(event);
    if (m_current) {
        // The focus ring, inside the cell so that neighbours do not cover it.
        QPainter ring(this);
        ring.setRenderHint(QPainter::Antialiasing);
        ring.setPen(QPen(theme.color(Theme::Color::Tint), 2));
        ring.setBrush(Qt::NoBrush);
        // Inset by 1.5 so that the 2-pixel pen lies wholly inside the cell.
        ring.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
    }
}

} // namespace platform
