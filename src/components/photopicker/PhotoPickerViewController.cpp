/*
 * Runs the photo picker screen. viewDidAppear() reads the library once on a global queue and
 * passes it to showAssets() on the main queue, which fills the grid with placeholder tiles.
 * requestThumbnails() makes each thumbnail at most once, off the main thread, and stores it in the
 * item's kPictureRole data and icon. toggleAsset() redraws a tile from that data, with or without
 * a check. m_selected keeps asset indexes in the order chosen; m_alive, shared with queued jobs,
 * turns false when the picker is destroyed.
 */
#include "PhotoPickerViewController.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

using platform::PhotoAsset;

namespace {
// Side of a tile's square in pixels; each grid cell is 8 pixels larger.
constexpr int kThumb = 96;
constexpr char32_t kVideoGlyph = 0xF4CD;
constexpr char32_t kImageGlyph = 0xF147;
constexpr char32_t kCheckGlyph = 0xF120; // a filled circle with a check
// Item data holding the tile's picture without the check, so the check can be added or removed
// without making the thumbnail again.
constexpr int kPictureRole = Qt::UserRole + 1;

// The thumbnail as shown, centred in its square (so that the check does not
// move it): with a check in its corner when it is chosen.
QIcon tileIcon(const QPixmap &picture, bool chosen)
{
    QPixmap out(QSize(kThumb, kThumb));
    out.fill(Qt::transparent);
    QPainter painter(&out);
    // Centres the picture; for example, a 96 by 64 thumbnail is drawn at (0, 16).
    painter.drawPixmap((kThumb - picture.width()) / 2, (kThumb - picture.height()) / 2, picture);
    if (!chosen)
        return QIcon(out);
    const int badge = 28;
    // The badge is a 28-pixel square 2 pixels in from the bottom-right corner, at (66, 66). Its
    // disc is inset 2 more pixels, under a check drawn in the tint colour.
    const QRect corner(kThumb - badge - 2, kThumb - badge - 2, badge, badge);
    painter.setPen(Qt::NoPen);
    painter.setBrush(platform::Theme::current().color(platform::Theme::Color::OnTint));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawEllipse(corner.adjusted(2, 2, -2, -2));
    painter.drawPixmap(corner.topLeft(),
                       platform::IconFont::image(kCheckGlyph, badge - 2,
                                                 platform::Theme::current().color(platform::Theme::Color::Tint),
                                                 QSize(badge, badge)));
    return QIcon(out);
}
} // namespace

// A maximum below 1 is raised to 1, so at least one asset can be chosen.
PhotoPickerViewController::PhotoPickerViewController(int maximumSelection, QObject *parent)
    : ViewController(parent), m_max(qMax(1, maximumSelection))
{
    setTitle(platform::L("Photos"));
}

// Tells thumbnail jobs still queued that the picker is gone. Each job holds its own share of the
// flag, so the flag outlives the picker.
PhotoPickerViewController::~PhotoPickerViewController() { *m_alive = false; }

QWidget *PhotoPickerViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("photoPicker"));
    view->setAttribute(Qt::WA_StyledBackground);
    platform::Theme::applyStyleSheet(view, QStringLiteral("QWidget#photoPicker{background:@background;}"
                                                          "QListWidget{background:@background;border:none;}"
                                                          "QListWidget::item:selected{background:@selection;}"
                                                          "QLabel{color:@primaryText;}"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    auto *cancelButton = new QPushButton(platform::L("Cancel"), view);
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    m_counter = new QLabel(view);
    m_counter->setAlignment(Qt::AlignCenter);
    m_done = new QPushButton(platform::L("Done"), view);
    connect(m_done, &QPushButton::clicked, this, [this] { done(); });
    bar->addWidget(cancelButton);
    bar->addWidget(m_counter, 1);
    bar->addWidget(m_done);
    layout->addLayout(bar);

    m_grid = new QListWidget(view);
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setIconSize(QSize(kThumb, kThumb));
    m_grid->setGridSize(QSize(kThumb + 8, kThumb + 8));
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setMovement(QListView::Static);
    m_grid->setUniformItemSizes(true);
    // The list's own selection is off: choices live in m_selected and are shown by the check
    // badge.
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    connect(m_grid, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { toggleAsset(m_grid->row(item)); });
    connect(m_grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // On scroll, thumbnails are requested for 61 rows starting at the item at the viewport's
        // top left, or at row 0 if there is none.
        const QListWidgetItem *top = m_grid->itemAt(4, 4);
        const int first = top ? m_grid->row(top) : 0;
        requestThumbnails(first, first + 60);
    });
    layout->addWidget(m_grid, 1);
    updateCounter();
    setPreferredContentSize(QSize(640, 560));
    return view;
}

void PhotoPickerViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // The library is read only once; a later appearance, or one during reading, does nothing.
    if (m_loaded || m_loading)
        return;
    m_loading = true;
    // The QPointer lets the main-queue step drop the result if the picker was destroyed during
    // reading.
    QPointer<PhotoPickerViewController> self(this);
    platform::Dispatch::global([self] {
        const QList<PhotoAsset> assets = platform::PhotoLibrary::assets();
        platform::Dispatch::main([self, assets] {
            if (self)
                self->showAssets(assets);
        });
    });
}

void PhotoPickerViewController::showAssets(const QList<PhotoAsset> &assets)
{
    m_assets = assets;
    // One flag per asset, all false, so each thumbnail is requested at most once. Without a view,
    // the assets are kept but no tiles are made.
    m_thumbRequested = QList<bool>(assets.size(), false);
    m_loaded = true;
    if (m_grid) {
        const QColor faint = platform::Theme::current().color(platform::Theme::Color::PlaceholderText);
        const QPixmap image = platform::IconFont::image(kImageGlyph, 40, faint, QSize(kThumb, kThumb));
        const QPixmap video = platform::IconFont::image(kVideoGlyph, 40, faint, QSize(kThumb, kThumb));
        for (const PhotoAsset &a : assets) {
            // Each tile starts with a faint image or video glyph. That glyph is stored as the
            // tile's picture, so a check can be drawn on it before the thumbnail comes.
            const QPixmap &placeholder = a.type == PhotoAsset::Type::Video ? video : image;
            auto *item = new QListWidgetItem(QIcon(placeholder), QString());
            item->setData(kPictureRole, placeholder);
            item->setToolTip(a.fileName);
            m_grid->addItem(item);
        }
        // The first 61 tiles get thumbnails at once; the rest wait for scrolling.
        requestThumbnails(0, 60);
    }
    updateCounter();
    Q_EMIT loaded();
}

void PhotoPickerViewController::requestThumbnails(int first, int last)
{
    // Nothing is requested without a thumbnail function or a grid, and the flags stay false, so a
    // later call can still request them.
    if (!m_thumbnail || !m_grid)
        return;
    // The range is inclusive and clamped to the assets; for example, (0, 60) over 40 assets
    // requests indexes 0 to 39.
    for (int i = qMax(0, first); i <= last && i < m_assets.size(); ++i) {
        if (m_thumbRequested[i])
            continue;
        m_thumbRequested[i] = true;
        const QString path = m_assets[i].path;
        QPointer<PhotoPickerViewController> self(this);
        // The flag, the function and the path are copied into the job, because it runs on another
        // thread after this call returns.
        auto alive = m_alive;
        auto make = m_thumbnail;
        platform::Dispatch::global(
            [self, alive, make, path, i] {
                if (!*alive)
                    return; // the picker went away before this one's turn
                const QImage thumb = make(path, QSize(kThumb, kThumb));
                // A null image keeps the placeholder, and since the flag stays true it is not
                // requested again.
                if (thumb.isNull())
                    return;
                platform::Dispatch::main([self, thumb, i] {
                    // The row index is checked against the grid's size. The picture is drawn with
                    // a check if the asset has been chosen by then.
                    if (self && self->m_grid && i < self->m_grid->count()) {
                        QListWidgetItem *item = self->m_grid->item(i);
                        const QPixmap picture = QPixmap::fromImage(thumb);
                        item->setData(kPictureRole, picture);
                        item->setIcon(tileIcon(picture, self->m_selected.contains(i)));
                    }
                });
            },
            platform::QueuePriority::Low);
    }
}

bool PhotoPickerViewController::toggleAsset(int index)
{
    if (index < 0 || index >= m_assets.size())
        return false;
    // Un-choosing is always allowed. Choosing past m_max is refused with no change and no signal.
    if (m_selected.contains(index)) {
        m_selected.removeAll(index);
    } else {
        if (m_selected.size() >= m_max)
            return false;
        m_selected.append(index);
    }
    if (m_grid && index < m_grid->count()) {
        QListWidgetItem *item = m_grid->item(index);
        // Redrawn from the stored picture, which is the thumbnail or, before it arrives, the
        // placeholder.
        item->setIcon(tileIcon(item->data(kPictureRole).value<QPixmap>(), m_selected.contains(index)));
    }
    updateCounter();
    Q_EMIT selectionChanged();
    return true;
}

QList<PhotoAsset> PhotoPickerViewController::selectedAssets() const
{
    QList<PhotoAsset> out;
    // The order follows m_selected, which is the order in which the assets were chosen.
    for (int i : m_selected)
        out << m_assets.at(i);
    return out;
}

QString PhotoPickerViewController::counterText() const
{
    // For example, 2 chosen of a maximum of 5 gives "2 of 5 selected".
    return platform::stringWithFormat(platform::L("%@ of %@ selected"),
                                      {QString::number(m_selected.size()), QString::number(m_max)});
}

void PhotoPickerViewController::updateCounter()
{
    if (m_counter)
        m_counter->setText(counterText());
    if (m_done)
        m_done->setEnabled(!m_selected.isEmpty());
}

void PhotoPickerViewController::done()
{
    if (m_selected.isEmpty())
        return;
    if (didFinishPicking)
        didFinishPicking(this, selectedAssets());
}

void PhotoPickerViewController::cancel()
{
    if (didCancel)
        didCancel(this);
}
