// The desktop's keys and its file exchange with other applications: what the
// shortcuts act on, rename, share, copy, cut and paste of files, files
// dropped in from a file manager and files dragged out to other programs.
#include "BVTableViewController.h"

#include "vocabulary/BVCoordinator.h"

#include "platform/ui/FileClipboard.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GridView.h"
#include "platform/ui/ListView.h"

#include <QAction>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>

namespace {

std::function<void(QMimeData *)> &externalDragSlot()
{
    static std::function<void(QMimeData *)> action;
    return action;
}

// A key of the browser, for the browser and everything in it (not the
// screens presented over it, whose keys are their own).
QAction *addKey(QWidget *on, const QList<QKeySequence> &keys, QObject *context, std::function<void()> run)
{
    auto *action = new QAction(on);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(action, &QAction::triggered, context, std::move(run));
    on->addAction(action);
    return action;
}

} // namespace

void BVTableViewController::setExternalDragAction(std::function<void(QMimeData *)> action)
{
    externalDragSlot() = std::move(action);
}

void BVTableViewController::installKeys()
{
    addKey(m_container, {QKeySequence(Qt::Key_F2)}, this, [this] { renameTarget(); });
    addKey(m_container, {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::ShiftModifier | Qt::Key_F10)}, this,
           [this] { shareTargets(); });
    addKey(m_container, {QKeySequence::Find, QKeySequence(Qt::Key_Slash)}, this, [this] {
        if (!isSearchController())
            search();
    });
    addKey(m_container, {QKeySequence::New, QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_N)}, this,
           [this] {
               if (!isSearchController() && !initializing())
                   newFolder();
           });
    addKey(m_container, {QKeySequence::Copy}, this, [this] { copyTargets(false); });
    addKey(m_container, {QKeySequence::Cut}, this, [this] { copyTargets(true); });
    addKey(m_container, {QKeySequence::Paste}, this, [this] { pasteFiles(); });
    addKey(m_container, {QKeySequence::Undo}, this, [this] { undoLastDeletion(); });
    for (platform::CollectionView *view : {static_cast<platform::CollectionView *>(m_list),
                                           static_cast<platform::CollectionView *>(m_grid)}) {
        // The desktop's clicks; a touch screen's and the phone's stay taps.
        view->setClickBehavior(platform::CollectionView::ClickBehavior::Desktop);
        view->viewport()->setAcceptDrops(!isSearchController());
        view->viewport()->installEventFilter(this);
    }
}

QList<FileInfoPtr> BVTableViewController::keyboardTargets() const
{
    if (!isViewLoaded())
        return {};
    if (isEditingMode())
        return selectedEntries();
    const platform::IndexPath current = currentView()->currentRow();
    if (current.row < 0)
        return {};
    std::lock_guard guard(m_listing.lock());
    const FileInfoPtr entry = m_listing.at(current.row);
    if (!entry || entry->deleted)
        return {};
    return {entry};
}

void BVTableViewController::renameTarget()
{
    const QList<FileInfoPtr> targets = keyboardTargets();
    if (targets.size() != 1 || isSearchController())
        return;
    BVCoordinator::shared()->renameDocument(targets.first()->URL, this);
}

void BVTableViewController::shareTargets()
{
    const QList<FileInfoPtr> targets = keyboardTargets();
    if (targets.isEmpty())
        return;
    if (isEditingMode()) {
        doneButtonAction();
        return;
    }
    const platform::IndexPath current = currentView()->currentRow();
    platform::Cell *cell = currentView()->cellForRow(current);
    didLongPressRow(currentView(), current, cell ? cell->mapToGlobal(cell->rect().center()) : QPoint());
}

void BVTableViewController::copyTargets(bool cut)
{
    QList<QUrl> files;
    for (const FileInfoPtr &entry : keyboardTargets()) {
        // Only what is on this device can be handed on as a file.
        if (entry->downstate == 2 || entry->downstate == 3)
            continue;
        files << QUrl::fromLocalFile(entry->path());
    }
    if (!files.isEmpty())
        platform::FileClipboard::copyToClipboard(files, cut);
}

void BVTableViewController::pasteFiles()
{
    if (isSearchController() || initializing() || m_path.isEmpty())
        return;
    bool cut = false;
    const QList<QUrl> files = platform::FileClipboard::filesOnClipboard(&cut);
    if (files.isEmpty())
        return;
    BVCoordinator::shared()->copyDocuments(this, files, m_path, cut);
    // The files of a cut are moved once: a second paste finds nothing.
    if (cut)
        platform::FileClipboard::clearCutFiles();
}

QUrl BVTableViewController::dropFolderAt(platform::CollectionView *view, const QPoint &viewportPos) const
{
    const QPoint inContent = view->widget()->mapFrom(view->viewport(), viewportPos);
    for (const platform::IndexPath &path : view->indexPathsForVisibleRows()) {
        if (!view->rectForRow(path).contains(inContent))
            continue;
        std::lock_guard guard(m_listing.lock());
        const FileInfoPtr entry = m_listing.at(path.row);
        if (entry && entry->isDirectory && !entry->deleted)
            return QUrl::fromLocalFile(entry->path());
        break;
    }
    return m_path;
}

bool BVTableViewController::eventFilter(QObject *watched, QEvent *event)
{
    platform::CollectionView *view = nullptr;
    if (m_list && watched == m_list->viewport())
        view = m_list;
    else if (m_grid && watched == m_grid->viewport())
        view = m_grid;
    if (!view)
        return platform::ViewController::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Files from a file manager (or another window of ours) are copied in.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        const bool files = !platform::FileClipboard::files(drag->mimeData(), nullptr, 1).isEmpty();
        if (files && !isSearchController() && !initializing()) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QList<QUrl> files = platform::FileClipboard::files(drop->mimeData());
        if (files.isEmpty() || isSearchController()) {
            drop->ignore();
            return true;
        }
        const QUrl folder = dropFolderAt(view, drop->position().toPoint());
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        BVCoordinator::shared()->copyDocuments(this, files, folder, false);
        return true;
    }
    default: break;
    }
    return platform::ViewController::eventFilter(watched, event);
}

bool BVTableViewController::dragOut(const FileInfoPtr &entry)
{
    // A drive file not on this device cannot leave as a file (the same rule
    // as for picking it up).
    if (!entry || entry->deleted || entry->downstate == 2 || entry->downstate == 3)
        return false;
    QMimeData *data = platform::FileClipboard::mimeData({QUrl::fromLocalFile(entry->path())}, false);
    // The system drag takes the pointer over: the gestures under way end.
    platform::GestureRecognizer::cancelAll();
    if (externalDragSlot()) {
        externalDragSlot()(data);
        return true;
    }
    auto *drag = new QDrag(m_container);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    return true;
}
