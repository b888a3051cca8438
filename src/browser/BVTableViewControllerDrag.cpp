// Moving an entry by dragging it in the grid: a sideways drag picks the item
// up (a mostly vertical one scrolls), a snapshot follows the finger, and the
// drop on a folder, on the left of the navigation bar (the parent folder) or
// on the other store's half of the tab bar moves the entry there.
#include "BVTableViewController.h"

#include "vocabulary/BVCoordinator.h"

#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GridView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"

#include <QDir>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

using platform::GestureRecognizer;

namespace {
constexpr qreal SnapshotAlpha = 0.8;
constexpr qreal SnapshotScale = 1.1;
constexpr qreal TargetScale = 0.75;

// The browser at the root of a tab's navigation stack.
BVTableViewController *tabRoot(platform::TabBarController *tabs, int index)
{
    auto *nav = qobject_cast<platform::NavigationController *>(tabs->viewControllers().value(index));
    if (!nav || nav->viewControllers().isEmpty())
        return nullptr;
    return qobject_cast<BVTableViewController *>(nav->viewControllers().first());
}
} // namespace

void BVTableViewController::installDrag()
{
    m_pan = new platform::PanGestureRecognizer(m_grid->viewport(), [this](GestureRecognizer *g) { handlePan(g); });
}

void BVTableViewController::handlePan(GestureRecognizer *gesture)
{
    auto *pan = static_cast<platform::PanGestureRecognizer *>(gesture);
    if (!m_gridShown || m_listing.count() == 0)
        return;
    const QPoint pos = pan->location(); // in the grid's viewport
    switch (pan->state()) {
    case GestureRecognizer::State::Began:
        clearDrag();
        m_dragStartPosition = pos - pan->translation();
        m_panCancelled = isEditingMode() || m_grid->isDragging();
        if (!m_panCancelled)
            moveDrag(pos);
        break;
    case GestureRecognizer::State::Changed:
        if (!m_panCancelled)
            moveDrag(pos);
        break;
    case GestureRecognizer::State::Ended:
        if (m_dragging)
            endDrag(true);
        clearDrag();
        break;
    default:
        if (m_dragging)
            endDrag(false);
        clearDrag();
        break;
    }
}

void BVTableViewController::beginDrag(const QPoint &gridPos)
{
    Q_UNUSED(gridPos);
    const QPoint contentStart = m_grid->widget()->mapFrom(m_grid->viewport(), m_dragStartPosition);
    int row = -1;
    for (int i = 0; i < m_grid->numberOfRows(0); ++i)
        if (m_grid->rectForRow({0, i}).contains(contentStart)) {
            row = i;
            break;
        }
    FileInfoPtr entry;
    {
        std::lock_guard guard(m_listing.lock());
        entry = m_listing.at(row);
    }
    // The grid stops scrolling: this gesture is a drag now.
    m_grid->cancelDragging();
    // Nothing to pick up, or an entry that is not on this device.
    if (!entry || entry->deleted || entry->downstate == 2 || entry->downstate == 3) {
        m_panCancelled = true;
        return;
    }
    m_dragInfo = entry;
    m_dragging = true;
    platform::Cell *cell = m_grid->cellForRow({0, row});
    QWidget *window = m_grid->window();
    delete m_movingCell;
    auto *snapshot = new QLabel(window);
    snapshot->setObjectName(QStringLiteral("movingCell"));
    snapshot->setAttribute(Qt::WA_TransparentForMouseEvents);
    snapshot->setAttribute(Qt::WA_TranslucentBackground);
    snapshot->setScaledContents(true);
    if (cell)
        snapshot->setPixmap(cell->grab());
    const QSize size = cell ? cell->size() : m_grid->itemSize();
    auto *alpha = new QGraphicsOpacityEffect(snapshot);
    alpha->setOpacity(SnapshotAlpha);
    snapshot->setGraphicsEffect(alpha);
    m_snapshotBase = size;
    m_snapshotScale = SnapshotScale;
    const QSize scaled = (QSizeF(size) * m_snapshotScale).toSize();
    const QPoint finger = m_grid->viewport()->mapTo(window, m_lastDragPos);
    snapshot->setGeometry(QRect(QPoint(), scaled).translated(finger - QPoint(scaled.width() / 2, scaled.height() / 2)));
    snapshot->show();
    snapshot->raise();
    m_movingCell = snapshot;
    // From now on the start point is the middle of the item.
    m_dragStartPosition = m_grid->widget()->mapTo(m_grid->viewport(), m_grid->rectForRow({0, row}).center());
    m_grid->deselectAll();
}

void BVTableViewController::moveDrag(const QPoint &gridPos)
{
    m_lastDragPos = gridPos;
    if (!m_dragging) {
        const QPoint moved = gridPos - m_dragStartPosition;
        if (std::abs(moved.x()) > DragStartX && std::abs(moved.y()) < DragMaxY)
            beginDrag(gridPos);
        return;
    }
    QWidget *window = m_grid->window();
    // Carried out of the window: the file goes on to another application.
    if (!platform::Application::isPhone() && !window->rect().contains(m_grid->viewport()->mapTo(window, gridPos))) {
        const FileInfoPtr entry = m_dragInfo;
        endDrag(false);
        clearDrag();
        m_panCancelled = true;
        dragOut(entry);
        return;
    }
    if (m_movingCell) {
        const QPoint finger = m_grid->viewport()->mapTo(window, gridPos);
        m_movingCell->move(finger - QPoint(m_movingCell->width() / 2, m_movingCell->height() / 2));
        m_movingCell->raise();
    }
    // Near the bottom or the top the grid scrolls a step further.
    QScrollBar *bar = m_grid->verticalScrollBar();
    if (gridPos.y() > m_grid->viewport()->height() - AutoScrollEdge)
        bar->setValue(qMin(bar->maximum(), bar->value() + AutoScrollStep));
    else if (gridPos.y() < AutoScrollEdge)
        bar->setValue(qMax(bar->minimum(), bar->value() - AutoScrollStep));

    FileInfoPtr folder;
    const QUrl target = dropTargetAt(m_grid->viewport()->mapTo(window, gridPos), m_dragInfo, &folder);
    m_grid->deselectAll();
    if (folder) {
        const qsizetype row = getFileInfoIndex(folder);
        if (row >= 0)
            m_grid->selectRow({0, int(row)});
    }
    const bool had = !m_dropURL.isEmpty();
    if (target.isEmpty()) {
        m_dropInfo.reset();
    } else if (target != m_dropURL) {
        if (folder) {
            m_dropInfo = folder;
        } else {
            m_dropInfo = FileInfo::create();
            m_dropInfo->URL = target;
            m_dropInfo->isDirectory = true;
        }
    }
    m_dropURL = target;
    // Over a target the snapshot shrinks; off it, it grows back.
    if (!had && !target.isEmpty())
        scaleSnapshot(TargetScale, 200);
    else if (had && target.isEmpty())
        scaleSnapshot(1 / TargetScale, 200);
}

QUrl BVTableViewController::dropTargetAt(const QPoint &windowPos, const FileInfoPtr &dragged, FileInfoPtr *folderItem)
{
    if (folderItem)
        folderItem->reset();
    if (!isViewLoaded() || !dragged)
        return {};
    QWidget *window = m_grid->window();
    // 1. An item of the grid: a folder other than the dragged entry.
    const QPoint inViewport = m_grid->viewport()->mapFrom(window, windowPos);
    if (m_grid->viewport()->rect().contains(inViewport)) {
        const QPoint inContent = m_grid->widget()->mapFrom(window, windowPos);
        for (int row = 0; row < m_grid->numberOfRows(0); ++row) {
            if (!m_grid->rectForRow({0, row}).contains(inContent))
                continue;
            FileInfoPtr entry;
            {
                std::lock_guard guard(m_listing.lock());
                entry = m_listing.at(row);
            }
            if (!entry || entry == dragged || !entry->isDirectory || entry->deleted)
                return {};
            if (folderItem)
                *folderItem = entry;
            return entry->URL;
        }
    }
    // 2. The left of the navigation bar, up to the title: the parent folder
    //    (not in the root of a tab).
    platform::NavigationController *nav = navigationController();
    const bool tabRootBrowser = !nav || nav->viewControllers().value(0) == this;
    if (nav && !tabRootBrowser) {
        platform::NavigationBar *bar = nav->navigationBar();
        const QPoint inBar = bar->mapFrom(window, windowPos);
        if (bar->rect().contains(inBar) && inBar.x() < bar->titleGeometry().left())
            return QUrl::fromLocalFile(QFileInfo(QDir::cleanPath(m_path.toLocalFile())).path());
    }
    // 3. The tab bar: the first tab's part (from the iCloud browser, not for
    //    an external entry) or the second tab's part (from the local
    //    browser); the centre button sits between them.
    if (platform::TabBarController *tabs = tabBarController()) {
        platform::TabBar *bar = tabs->tabBar();
        const QPoint inBar = bar->mapFrom(window, windowPos);
        if (bar->isVisible() && bar->rect().contains(inBar)) {
            const int w = bar->width();
            const int half = (w - TabCentreGap) / 2;
            const int secondStart = half + TabCentreGap / 2;
            if (inBar.x() < half && m_ubique && !dragged->external)
                if (BVTableViewController *first = tabRoot(tabs, 0))
                    return first->path();
            if (inBar.x() >= secondStart && inBar.x() < secondStart + half && !m_ubique)
                if (BVTableViewController *second = tabRoot(tabs, 1))
                    return second->path();
        }
    }
    return {};
}

void BVTableViewController::scaleSnapshot(qreal factor, int ms)
{
    if (!m_movingCell)
        return;
    const qreal from = m_snapshotScale;
    const qreal to = m_snapshotScale * factor;
    m_snapshotScale = to;
    const QPointer<QLabel> snapshot = m_movingCell;
    // Only the size is animated: the snapshot stays centred on the pointer,
    // which goes on moving meanwhile.
    const auto apply = [this, snapshot](qreal scale) {
        if (!snapshot)
            return;
        const QSize size = (QSizeF(m_snapshotBase) * scale).toSize();
        const QPoint centre = snapshot == m_movingCell
            ? m_grid->viewport()->mapTo(m_grid->window(), m_lastDragPos)
            : snapshot->geometry().center();
        snapshot->setGeometry(QRect(centre - QPoint(size.width() / 2, size.height() / 2), size));
    };
    if (!platform::Application::shared().animationsEnabled()) {
        apply(to);
        return;
    }
    auto *animation = new QVariantAnimation(snapshot.data());
    animation->setDuration(ms);
    animation->setStartValue(from);
    animation->setEndValue(to);
    connect(animation, &QVariantAnimation::valueChanged, snapshot.data(),
            [apply](const QVariant &value) { apply(value.toReal()); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void BVTableViewController::endDrag(bool drop)
{
    m_grid->deselectAll();
    const FileInfoPtr dragged = m_dragInfo;
    const QUrl target = m_dropURL;
    QPointer<QLabel> snapshot = m_movingCell;
    m_movingCell.clear();
    m_dragging = false;
    const bool animate = platform::Application::shared().animationsEnabled();
    if (drop && dragged && !target.isEmpty()) {
        // Into the target: the snapshot shrinks away, the coordinator moves.
        if (snapshot && animate) {
            m_movingCell = snapshot;
            scaleSnapshot(0.05, 300);
            m_movingCell.clear();
            QTimer::singleShot(310, snapshot, [snapshot] { delete snapshot; });
        } else {
            delete snapshot;
        }
        BVCoordinator::shared()->moveDocument(this, dragged->URL, target);
        return;
    }
    // Back to where it came from, fading, then gone.
    if (snapshot && animate && drop) {
        snapshot->setParent(m_grid->viewport());
        snapshot->show();
        const QSize size = (QSizeF(m_snapshotBase) * (m_snapshotScale / SnapshotScale)).toSize();
        auto *move = new QPropertyAnimation(snapshot.data(), "geometry", snapshot.data());
        move->setDuration(500);
        move->setEndValue(QRect(m_dragStartPosition - QPoint(size.width() / 2, size.height() / 2), size));
        move->start(QAbstractAnimation::DeleteWhenStopped);
        if (auto *alpha = qobject_cast<QGraphicsOpacityEffect *>(snapshot->graphicsEffect())) {
            auto *fade = new QPropertyAnimation(alpha, "opacity", alpha);
            fade->setDuration(500);
            fade->setEndValue(0.4);
            fade->start(QAbstractAnimation::DeleteWhenStopped);
        }
        QTimer::singleShot(510, snapshot, [snapshot] { delete snapshot; });
    } else {
        delete snapshot;
    }
}

void BVTableViewController::clearDrag()
{
    m_dragInfo.reset();
    m_dropInfo.reset();
    m_dropURL.clear();
    if (!m_dragging && m_movingCell)
        delete m_movingCell;
}
