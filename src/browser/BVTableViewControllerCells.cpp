// Filling the cells of the folder browser, and the icons and thumbnails of
// the entries in sight.

#include "BVTableViewController.h"

#include "BVTableViewCell.h"
#include "EntryCellContent.h"

#include "platform/ui/GridView.h"
#include "platform/ui/ListView.h"

#include <QScrollBar>
#include <QTimer>

void BVTableViewController::configureCell(platform::CollectionView *view, platform::Cell *cell,
                                          const platform::IndexPath &path)
{
    std::lock_guard guard(m_listing.lock());
    const FileInfoPtr entry = m_listing.at(path.row);
    if (!entry)
        return;
    // Every cell shows at least the type icon at once; thumbnails are made
    // only for the cells in sight (loadVisibleImages()).
    if (entry->image.isNull() && entry->tempImage.isNull())
        m_images->setInfoImage(entry, true, true);
    EntryCellContent::Context context;
    context.showExtensions = m_showFileExtensions;
    context.cloudBrowser = m_ubique;
    if (entry->metadataItem)
        context.documentState = documentState(entry);
    if (entry->isDirectory) {
        entry->numberOfItems = folderItemCount(entry);
        context.itemCount = entry->numberOfItems;
    }
    const QImage image = entry->image.isNull() ? entry->tempImage : entry->image;
    if (view == m_grid)
        BVCollectionViewCell::configure(cell, EntryCellContent::grid(*entry, context), image, m_smallDevice);
    else
        BVTableViewCell::configure(cell, EntryCellContent::list(*entry, context), image);
    // A deleted entry stays listed, greyed and inert, until the next refresh.
    cell->setAttribute(Qt::WA_TransparentForMouseEvents, entry->deleted);
}

quint64 BVTableViewController::folderItemCount(const FileInfoPtr &entry) const
{
    return EntryCellContent::countItems(entry->path());
}

platform::Cell *BVTableViewController::visibleCellForEntry(const FileInfoPtr &entry) const
{
    if (!isViewLoaded() || !entry)
        return nullptr;
    const qsizetype row = m_listing.getFileInfoIndex(entry);
    if (row < 0)
        return nullptr;
    platform::CollectionView *view = currentView();
    platform::Cell *cell = view->cellForRow({0, int(row)});
    if (!cell)
        return nullptr;
    const QRect inView(cell->mapTo(view->viewport(), QPoint(0, 0)), cell->size());
    return inView.intersects(view->viewport()->rect()) ? cell : nullptr;
}

void BVTableViewController::setinfoImage(const FileInfoPtr &entry, bool async, bool temp)
{
    m_images->setInfoImage(entry, async, temp);
}

void BVTableViewController::scheduleVisibleImages()
{
    if (m_visibleImages)
        m_visibleImages->start();
}

void BVTableViewController::loadVisibleImages()
{
    if (!isViewLoaded())
        return;
    platform::CollectionView *view = currentView();
    if (!view->isVisible())
        return; // asked again when the screen appears
    // Cells made by the last reload are placed before their place is judged.
    settleLayout(view);
    const QList<FileInfoPtr> files = getFileList();
    const QList<platform::IndexPath> visible = view->indexPathsForVisibleRows();
    for (const platform::IndexPath &path : visible) {
        if (path.section != 0 || path.row >= files.size())
            continue;
        const FileInfoPtr &entry = files.at(path.row);
        if (entry->image.isNull() && !entry->imageDownloading)
            m_images->setInfoImage(entry, true, false);
    }
}

void BVTableViewController::imageUpdated(const FileInfoPtr &entry)
{
    if (!isViewLoaded())
        return;
    const qsizetype row = m_listing.getFileInfoIndex(entry);
    if (row < 0)
        return;
    // The visible view's cell takes the new image; the other view fills its
    // cells afresh when it is shown.
    currentView()->reloadRows({{0, int(row)}});
}

QString BVTableViewController::titleForRow(platform::CollectionView *view, const platform::IndexPath &path)
{
    Q_UNUSED(view);
    std::lock_guard guard(m_listing.lock());
    const FileInfoPtr entry = m_listing.at(path.row);
    return entry ? entry->title() : QString();
}
