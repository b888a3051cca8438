// Acting on several entries: editing mode and its bar buttons, selection and
// select all, the long press and its swap with the tap, swipe to delete and
// the keys that stand for these on the desktop.
#include "BVTableViewController.h"

#include "vocabulary/BVCoordinator.h"
#include "vocabulary/PreferenceKeys.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GridView.h"
#include "platform/ui/ListView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

#include <QAction>

using platform::UserDefaults;

namespace {
// A swipe this far to the left (and mostly sideways) on a list row deletes it.
constexpr int SwipeDeleteDistance = 80;
} // namespace

void BVTableViewController::installEditingInput()
{
    // Ctrl+A: select all (entering editing mode first; again, all stays
    // selected); Delete: delete the selection, or outside editing mode the
    // entry of the current row.
    auto *selectAll = new QAction(m_container);
    selectAll->setShortcut(QKeySequence::SelectAll);
    // With this context the shortcut fires only while the focus is in m_container or one of its
    // children, so it stays tied to this browser's container.
    selectAll->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(selectAll, &QAction::triggered, this, [this] {
        if (!isEditingMode())
            setEditingMode(true);
        // If setEditingMode returned early (still initializing or the view not loaded), editing
        // mode stays off and nothing is selected; when everything is already selected a repeated
        // Ctrl+A does nothing, unlike selectAllRows, which would clear the selection.
        if (isEditingMode() && selectedEntries().size() < m_listing.count())
            selectEveryRow();
    });
    m_container->addAction(selectAll);
    auto *remove = new QAction(m_container);
    // Delete and Shift+Backspace both go to the same action.
    remove->setShortcuts({QKeySequence(QKeySequence::Delete), QKeySequence(Qt::Key_Backspace | Qt::ShiftModifier)});
    remove->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(remove, &QAction::triggered, this, [this] {
        QList<QUrl> urls;
        for (const FileInfoPtr &entry : keyboardTargets())
            urls << entry->URL;
        // An empty target list does nothing, and a search controller never deletes from the
        // keyboard.
        if (!urls.isEmpty() && !isSearchController())
            deleteDocuments(urls);
    });
    m_container->addAction(remove);

    // Swipe to delete in the list: a drag to the left along a row.
    // On the desktop a drag to the right carries the row's file out to
    // other applications (the grid's pick-up does so once it leaves the window).
    auto *swipe = new platform::PanGestureRecognizer(m_list->viewport(), [this](platform::GestureRecognizer *g) {
        auto *pan = static_cast<platform::PanGestureRecognizer *>(g);
        const QPoint t = pan->translation();
        // Maps where the gesture began (current location minus translation) into the list's
        // content and scans the rows for it; gives -1 when the start fell on no row.
        const auto rowAtStart = [this, pan, t] {
            const QPoint start = m_list->widget()->mapFrom(m_list->viewport(), pan->location() - t);
            for (int row = 0; row < m_list->numberOfRows(0); ++row)
                if (m_list->rectForRow({0, row}).contains(start))
                    return row;
            return -1;
        };
        // Reset at each new gesture, so one gesture carries a row out at most once.
        if (g->state() == platform::GestureRecognizer::State::Began)
            m_listDraggedOut = false;
        // Carry out only on the desktop, outside editing mode, when the drag goes right by more
        // than twice DragStartX and its vertical part is under a third of it: with t = (60, 15),
        // 45 < 60 passes if 60 exceeds 2 * DragStartX.
        if (g->state() == platform::GestureRecognizer::State::Changed && !m_listDraggedOut &&
            !platform::Application::isPhone() && !isEditingMode() && t.x() > 2 * DragStartX &&
            std::abs(t.y()) * 3 < t.x()) {
            const int row = rowAtStart();
            if (row < 0)
                return;
            m_listDraggedOut = true;
            // The list stops scrolling with this gesture once it has become a carry-out.
            m_list->cancelDragging();
            FileInfoPtr entry;
            {
                std::lock_guard guard(m_listing.lock());
                entry = m_listing.at(row);
            }
            dragOut(entry);
            return;
        }
        // Swipe to delete acts only when the gesture ends, and never in editing mode.
        if (g->state() != platform::GestureRecognizer::State::Ended || isEditingMode())
            return;
        // The drag must reach at least 80 to the left with its vertical part at most a third of
        // it: t = (-90, 25) gives 75 <= 90 and deletes, t = (-90, 40) gives 120 > 90 and does not.
        if (t.x() > -SwipeDeleteDistance || std::abs(t.y()) * 3 > std::abs(t.x()))
            return;
        // Same start-row lookup as rowAtStart; a swipe that began on no row deletes nothing.
        const QPoint start = m_list->widget()->mapFrom(m_list->viewport(), pan->location() - t);
        for (int row = 0; row < m_list->numberOfRows(0); ++row)
            if (m_list->rectForRow({0, row}).contains(start)) {
                commitDeleteRow(row);
                return;
            }
    });
    Q_UNUSED(swipe);
}

bool BVTableViewController::isEditingMode() const { return m_list && m_list->isEditing(); }

// Does nothing while initializing or before the view is loaded; list and grid are switched
// together, and each switch clears the selection.
void BVTableViewController::setEditingMode(bool editing)
{
    if (initializing() || !isViewLoaded())
        return;
    // A picked-up item is put back, with no drop, before the grid enters editing mode.
    if (editing && m_dragging)
        endDrag(false);
    m_list->setEditing(editing);
    m_grid->setEditing(editing);
    deselectAllRows();
    if (editing) {
        navigationItem()->setLeftBarButtonItem(m_actionButton);
        navigationItem()->setRightBarButtonItems({m_cancelButton});
        // The action button stays disabled until something is selected.
        m_actionButton->setEnabled(false);
    } else {
        navigationItem()->setLeftBarButtonItem(m_leftItem);
        navigationItem()->setRightBarButtonItems({m_editButton, m_searchButton});
        // Search controllers show the Edit button but keep it disabled.
        m_editButton->setEnabled(!isSearchController());
    }
}

// Reads the selected flags under the listing lock and returns the entries in listing order.
QList<FileInfoPtr> BVTableViewController::selectedEntries() const
{
    std::lock_guard guard(m_listing.lock());
    QList<FileInfoPtr> out;
    for (const FileInfoPtr &entry : m_listing.getFileList())
        if (entry->selected)
            out << entry;
    return out;
}

void BVTableViewController::updateActionButton()
{
    if (m_actionButton && isEditingMode())
        m_actionButton->setEnabled(!selectedEntries().isEmpty());
}

// With nothing selected it does nothing; otherwise the whole selection goes to the coordinator in
// one QVariant.
void BVTableViewController::doneButtonAction()
{
    const QList<FileInfoPtr> selected = selectedEntries();
    if (selected.isEmpty())
        return;
    BVCoordinator::shared()->showActivityViewController(this, QVariant::fromValue(selected));
}

// The selected flags are cleared even when the view is not loaded; only the views' own selection
// needs the view.
void BVTableViewController::deselectAllRows()
{
    {
        std::lock_guard guard(m_listing.lock());
        for (const FileInfoPtr &entry : m_listing.getFileList())
            entry->selected = false;
    }
    if (!isViewLoaded())
        return;
    m_list->deselectAll();
    m_grid->deselectAll();
}

// A toggle: if the current view has any selection, everything is deselected, otherwise every row
// is selected, so a second call undoes the first.
void BVTableViewController::selectAllRows()
{
    if (!isViewLoaded())
        return;
    if (!currentView()->selectedIndexPaths().isEmpty())
        deselectAllRows();
    else
        selectEveryRow();
    if (m_actionButton && isEditingMode())
        m_actionButton->setEnabled(!currentView()->selectedIndexPaths().isEmpty());
}

// Every row is selected in both the list and the grid, so switching views keeps the selection; the
// views are updated while the listing lock is still held.
void BVTableViewController::selectEveryRow()
{
    {
        std::lock_guard guard(m_listing.lock());
        const QList<FileInfoPtr> files = m_listing.getFileList();
        for (int row = 0; row < files.size(); ++row) {
            files.at(row)->selected = true;
            m_list->selectRow({0, row});
            m_grid->selectRow({0, row});
        }
    }
    if (m_actionButton && isEditingMode())
        m_actionButton->setEnabled(!currentView()->selectedIndexPaths().isEmpty());
}

// In editing mode the navigation bar's long press toggles select all; outside it, it opens menu().
void BVTableViewController::handleSelectLongPress()
{
    if (isEditingMode())
        selectAllRows();
    else
        menu();
}

// An entry already marked deleted is skipped, so a second swipe on the same row asks for no second
// deletion.
void BVTableViewController::commitDeleteRow(int row)
{
    FileInfoPtr entry;
    {
        std::lock_guard guard(m_listing.lock());
        entry = m_listing.at(row);
    }
    if (entry && !entry->deleted)
        deleteDocuments({entry->URL});
}

// Only in editing mode does a deselection clear the entry's flag before checkSelections runs.
void BVTableViewController::didDeselectRow(platform::CollectionView *view, const platform::IndexPath &path)
{
    if (!view->isEditing())
        return;
    {
        std::lock_guard guard(m_listing.lock());
        if (const FileInfoPtr entry = m_listing.at(path.row))
            entry->selected = false;
    }
    checkSelections();
}

void BVTableViewController::didLongPressRow(platform::CollectionView *view, const platform::IndexPath &path,
                                            const QPoint &globalPos)
{
    Q_UNUSED(view);
    // A press that picked an item up is no long press.
    if (m_dragging)
        endDrag(false);
    // In editing mode a long press does nothing, except in a search controller.
    if (isEditingMode() && !isSearchController())
        return;
    FileInfoPtr entry;
    {
        std::lock_guard guard(m_listing.lock());
        entry = m_listing.at(path.row);
    }
    // An entry that is being deleted, renamed or moved gets no long-press action.
    if (!entry || entry->deleted || entry->renamed || entry->moved)
        return;
    // With the roles swapped a long press opens a file; a folder still gets
    // its action sheet.
    if (UserDefaults::standard().boolForKey(Pref::SwapLongpress) && !entry->isDirectory && !isSearchController()) {
        recordOpenedFile(*entry);
        editFile(entry->URL, path.row, true);
        return;
    }
    handleLongPress(entry, globalPos);
}

void BVTableViewController::handleLongPress(const FileInfoPtr &entry, const QPoint &globalPos)
{
    Q_UNUSED(globalPos);
    // The row is looked up again from the entry, so it matches the current listing; -1 (the entry
    // is gone) does nothing.
    const int row = int(getFileInfoIndex(entry));
    if (row >= 0)
        longPressAction(row);
}

void BVTableViewController::longPressAction(int row)
{
    FileInfoPtr entry;
    {
        std::lock_guard guard(m_listing.lock());
        entry = m_listing.at(row);
    }
    if (!entry)
        return;
    // The pressed row is deselected in whichever view is current.
    if (isViewLoaded())
        currentView()->deselectRow({0, row});
    // A result's action sheet shows over the browsers, not the search screen.
    if (isSearchController())
        if (platform::ViewController *top = BVCoordinator::shared()->controller();
            top && top->presentedViewController())
            top->dismiss(false);
    // The file is recorded as opened before its action sheet is shown.
    recordOpenedFile(*entry);
    BVCoordinator::shared()->showActivityViewController(this, QVariant::fromValue(entry));
}

void BVTableViewController::viewWillDisappear(bool animated)
{
    platform::ViewController::viewWillDisappear(animated);
    // A drag in progress ends without a drop, so its snapshot does not outlive the view.
    if (m_dragging)
        endDrag(false);
    delete m_selectLongPress;
}

void BVTableViewController::installSelectLongPress()
{
    platform::NavigationController *nav = navigationController();
    // Does nothing without a navigation controller or when a recognizer is already installed.
    if (!nav || m_selectLongPress)
        return;
    m_selectLongPress =
        new platform::LongPressGestureRecognizer(nav->navigationBar(), [this](platform::GestureRecognizer *g) {
            // Reacts only at the start of the press and only while this browser is on screen.
            if (g->state() == platform::GestureRecognizer::State::Began && isOnScreen())
                handleSelectLongPress();
        });
    m_selectLongPress->setMinimumPressDuration(0.4);
}
