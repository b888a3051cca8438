// The header (sort control and view toggle), the footer and the header's
// reveal of the folder browser.

#include "BVTableViewController.h"

#include "FileSorter.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/Application.h"
#include "platform/ui/GridView.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/ListView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

using platform::L;

// Builds a new header each call and stores its control, toggle and widget in the grid's or the
// list's members, so sort and header-state changes later reach both headers; the toggle shows the
// icon of the other view type.
QWidget *BVTableViewController::makeHeader(bool grid)
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("headerView"));
    header->setFixedHeight(HeaderHeight);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 6, 12, 6);
    auto *control = new platform::SegmentedControl({L("Name"), L("Date")}, header);
    control->setProperty("tag", 1000);
    control->setFixedSize(200, 30);
    auto *toggle = new QPushButton(header);
    toggle->setProperty("tag", 1001);
    toggle->setFlat(true);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setIcon(platform::IconFont::image(grid ? ListToggleGlyph : GridToggleGlyph, 24,
                                              platform::Application::shared().tintColor(), QSize(28, 28)));
    toggle->setIconSize(QSize(28, 28));
    toggle->setAccessibleName(grid ? L("List") : L("Grid"));
    connect(toggle, &QPushButton::clicked, this, [this] { changeViewType(); });
    // Every tap counts, also one on the selected segment (it reverses the order).
    connect(control, &platform::SegmentedControl::valueChanged, this, [this](int segment) {
        // Both controls are given the tapped segment, so the list and grid headers always show the
        // same sort.
        if (m_sortControl)
            m_sortControl->setSelectedSegmentIndex(segment);
        if (m_collSortControl)
            m_collSortControl->setSelectedSegmentIndex(segment);
        swapSortTap(segment, true);
    });
    row->addStretch(1);
    row->addWidget(control);
    row->addStretch(1);
    row->addWidget(toggle);
    if (grid) {
        m_collSortControl = control;
        m_listButton = toggle;
        m_gridHeader = header;
    } else {
        m_sortControl = control;
        m_collectionButton = toggle;
        m_listHeader = header;
    }
    // A new header starts in the current hidden state.
    header->setVisible(!m_headerHidden);
    setSortIcons();
    return header;
}

QWidget *BVTableViewController::makeFooter(bool grid)
{
    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("footerView"));
    footer->setFixedHeight(FooterHeight);
    auto *row = new QHBoxLayout(footer);
    auto *label = new QLabel(footer);
    label->setProperty("tag", 1000);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(platform::Theme::current().font(platform::Theme::Font::Footer));
    platform::Theme::applyTextColor(label, platform::Theme::Color::TertiaryText);
    // The count replaces "%ld" in the localized text, e.g. 12 entries give "12 Items" in English.
    label->setText(L("%ld Items").replace(QLatin1String("%ld"), QString::number(m_listing.count())));
    row->addWidget(label);
    (grid ? m_collectionFooterLabel : m_footerLabel) = label;
    return footer;
}

QWidget *BVTableViewController::headerView(platform::CollectionView *view, int section)
{
    Q_UNUSED(section);
    // Only the list of a search controller goes without a header; its grid still gets one.
    if (isSearchController() && view == m_list)
        return nullptr; // result lists have no header
    return makeHeader(view == m_grid);
}

QWidget *BVTableViewController::footerView(platform::CollectionView *view, int section)
{
    Q_UNUSED(section);
    return makeFooter(view == m_grid);
}

int BVTableViewController::numberOfRows(platform::CollectionView *view, int section)
{
    Q_UNUSED(section);
    // Each time a view asks for its row count, that view's footer label is refreshed with the same
    // count.
    const int count = int(m_listing.count());
    const QString text = L("%ld Items").replace(QLatin1String("%ld"), QString::number(count));
    QLabel *label = view == m_grid ? m_collectionFooterLabel : m_footerLabel;
    if (label)
        label->setText(text);
    return count;
}

QPixmap BVTableViewController::sortSegmentImage(int segment, bool selected) const
{
    // The segment's title with the direction arrow: on the left of "Name"'s
    // arrow, on the right of "Date"'s; a faint arrow on the other segment.
    const QString title = segment == 0 ? L("Name") : L("Date");
    // The unselected segment always shows the up arrow, faint, whatever the sort direction.
    const char32_t arrow = selected ? FileSorter::arrowGlyph(segment, m_sortType) : FileSorter::ArrowUpGlyph;
    const platform::Theme &theme = platform::Theme::current();
    const QColor text = theme.color(platform::Theme::Color::PrimaryText);
    QColor arrowColour = theme.color(platform::Theme::Color::Tint);
    if (!selected)
        arrowColour.setAlpha(70);
    const qreal ratio = qApp->devicePixelRatio();
    QFont font = theme.font(platform::Theme::Font::Segment);
    font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    const int textWidth = QFontMetrics(font).horizontalAdvance(title);
    // The width is the title plus 22 for the 18-wide arrow and its gap: a 40-wide title gives 62
    // by 22, which at a pixel ratio of 2 is a 124 by 44 pixel image.
    const QSize size(textWidth + 22, 22);
    QPixmap image(size * ratio);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(text);
    const QPixmap glyph = platform::IconFont::image(arrow, 16, arrowColour, QSize(18, 18));
    if (segment == 0) {
        p.drawText(QRect(0, 0, textWidth, size.height()), Qt::AlignVCenter | Qt::AlignLeft, title);
        // The arrow goes 4 after the title; for "Date" the title starts at 22, after the arrow.
        p.drawPixmap(textWidth + 4, 2, glyph);
    } else {
        p.drawPixmap(0, 2, glyph);
        p.drawText(QRect(22, 0, textWidth, size.height()), Qt::AlignVCenter | Qt::AlignLeft, title);
    }
    return image;
}

void BVTableViewController::setSortIcons()
{
    // Both segments' images are redrawn, since the weight and the arrow change with which one is
    // selected.
    const int selected = FileSorter::segmentForSortType(m_sortType);
    for (platform::SegmentedControl *control : {m_sortControl.data(), m_collSortControl.data()}) {
        if (!control)
            continue;
        control->setSelectedSegmentIndex(selected);
        for (int segment = 0; segment < 2; ++segment)
            control->setImage(segment, sortSegmentImage(segment, segment == selected));
    }
}

void BVTableViewController::applyHeaderState()
{
    for (QWidget *header : {m_listHeader.data(), m_gridHeader.data()})
        if (header)
            header->setVisible(!m_headerHidden);
}

void BVTableViewController::scrollViewDidEndDragging(qreal contentOffsetY)
{
    // A pad's bar stays in sight: hiding it above the first row is the
    // phone's way to save room, and on a desktop it left the sort order and
    // the view switch out of reach of anyone who does not pull.
    const bool hide = platform::Application::isPhone() &&
        (m_listing.count() == 0 || contentOffsetY > HeaderHeight / 2.0);
    if (hide == m_headerHidden)
        return;
    platform::CollectionView *view = currentView();
    QScrollBar *bar = view->verticalScrollBar();
    // The scroll value is read before the header changes and the layout settles.
    const int value = bar->value();
    m_headerHidden = hide;
    applyHeaderState();
    settleLayout(view);
    // The rows stay where they were on screen.
    bar->setValue(hide ? qMax(0, value - HeaderHeight) : 0);
}

void BVTableViewController::scrollViewDidEndDraggingInView(int contentOffsetY)
{
    // The list's offset counts from its first row; the phone's offset counts
    // the hidden header above it too.
    const qreal offset = m_headerHidden ? HeaderHeight + contentOffsetY : contentOffsetY;
    scrollViewDidEndDragging(offset);
    // Visible images are loaded again, since the header change may have moved which rows are in
    // sight.
    loadVisibleImages();
}
