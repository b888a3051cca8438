#pragma once

#include "vocabulary/BVTabContent.h"
#include "vocabulary/BVTableSender.h"
#include "browser/EntryImageLoader.h"
#include "browser/FileListing.h"
#include "platform/foundation/Trash.h"
#include "platform/media/PhotoLibrary.h"
#include "components/search/SearchViewController.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/DocumentInteraction.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QPointer>
#include <QImage>
#include <QPushButton>
#include <QUrl>

#include <atomic>
#include <functional>

struct CameraCapture;
class QMimeData;
class QStackedLayout;
class QTimer;
namespace platform {
class BarButtonItem;
class GestureRecognizer;
class GridView;
class ListView;
class LongPressGestureRecognizer;
class PanGestureRecognizer;
struct Error;
struct Notification;
} // namespace platform

/*
 * The folder browser screen: the entries of one folder as a list or a grid,
 * sorted by name or date, with a header (sort control and view toggle) and a
 * footer that counts the entries. It owns the listing and its lock, the
 * lookups, sorting, both views, icons and thumbnails and the scroll to a named
 * file; filling the listing is the subclasses' work (reloadLocalFiles()).
 *
 * On a phone the header starts hidden above the first row (the phone's
 * negative top inset): it is simply not shown until the user pulls down at the
 * top of a non-empty listing; scrolling more than half its height down hides
 * it again. On a pad (the desktop) it is always shown.
 *
 * Lock order: the listing lock is the only lock of the screen; cell filling and
 * thumbnail updates take it on the main thread, readings on their own thread.
 */
class BVTableViewController : public platform::ViewController,
                              public platform::CollectionDataSource,
                              public platform::CollectionDelegate,
                              public BVTableSender,
                              public BVTabContent {
    Q_OBJECT
public:
    static constexpr int HeaderHeight = 44;
    static constexpr int FooterHeight = 44;
    static constexpr char32_t GridToggleGlyph = 0xF454; // in the list header: switch to the grid
    static constexpr char32_t ListToggleGlyph = 0xF453; // in the grid header: switch to the list
    static constexpr char32_t MenuGlyph = 0xF20E;
    static constexpr char32_t ActionGlyph = 0xF469;
    static constexpr char32_t SearchGlyph = 0xF4A5;
    static constexpr char32_t DriveGlyph = 0xF409; // the drive root's way to other apps' documents

    explicit BVTableViewController(QObject *parent = nullptr);
    ~BVTableViewController() override;

    // The folder shown; set before the view loads. A root browser has none
    // until it loads (the local browser then takes the documents folder).
    QUrl path() const override { return m_path; }
    void setPath(const QUrl &path) { m_path = path; }
    bool isRoot() const { return m_root; }
    bool isUbique() const { return m_ubique; }
    bool isSearchController() const { return m_listing.isSearchController(); }
    void setSearchController(bool on) { m_listing.setSearchController(on); }
    qint64 sortType() const { return m_sortType; }
    bool showFileExtensions() const { return m_showFileExtensions; }
    bool isVisible() const { return m_visible; }
    bool shouldRefresh() const { return m_shouldRefresh; }
    void setShouldRefresh(bool on) { m_shouldRefresh = on; }
    bool smallDevice() const { return m_smallDevice; }

    // Listing, under the screen's lock.
    FileListing &listing() { return m_listing; }
    const FileListing &listing() const { return m_listing; }
    QList<FileInfoPtr> getFileList() const { return m_listing.getFileList(); }
    qsizetype getFileInfoIndex(const FileInfoPtr &entry) const { return m_listing.getFileInfoIndex(entry); }
    FileInfoPtr infoOfEntryWithFileURL(const QUrl &url) const override { return m_listing.infoOfEntryWithFileURL(url); }
    qsizetype indexOfEntryWithFileURL(const QUrl &url) const { return m_listing.indexOfEntryWithFileURL(url); }

    // Sorting: a sorted copy by the stored order (sortType() follows it). Any thread.
    QList<FileInfoPtr> sortFiles(const QList<FileInfoPtr> &files);
    // `files` (sorted) with `entries` put at their places by the stored order,
    // as sortFiles() of all would have them. Any thread.
    QList<FileInfoPtr> placeFiles(QList<FileInfoPtr> files, const QList<FileInfoPtr> &entries);
    // The sort order and view type stored under the browser's own keys (else
    // under "sortType" and "viewType").
    qint64 storedSortType();
    qint64 storedViewType() const;
    // The preference keys under which a browser keeps its own sort order and
    // view type; empty for one that keeps none and follows the shared keys.
    virtual QString sortTypeKey() const { return {}; }
    virtual QString viewTypeKey() const { return {}; }
    // A tap on a segment of a sort control (either header's).
    void swapSortTap(int segment, bool fromTap = true);
    // Re-sorts after the sort type changed; subclasses re-read.
    virtual void swapSort();
    // Stores a new sort type under the browser's own key, when it has one.
    void storeSortType(qint64 sortType);
    void setSortIcons();

    // Views.
    platform::ListView *mainTableView() const { return m_list; }
    platform::GridView *collectionView() const { return m_grid; }
    platform::CollectionView *currentView() const;
    bool isGridShown() const { return m_gridShown; }
    // Switches between list and grid, keeping the scroll position.
    virtual void changeViewType();
    void reloadData();
    platform::SegmentedControl *sortSegmentedControl() const { return m_sortControl; }
    platform::SegmentedControl *collSortSegmentedControl() const { return m_collSortControl; }
    QPushButton *collectionButton() const { return m_collectionButton; }
    QPushButton *listButton() const { return m_listButton; }
    QLabel *footerLabel() const { return m_footerLabel; }
    QLabel *collectionFooterLabel() const { return m_collectionFooterLabel; }
    // Header reveal: whether the header is out of sight, and the rule applied
    // when a pull or scroll gesture ends at `contentOffsetY` (the phone's
    // offset: the header's height while resting at the first row).
    bool isHeaderHidden() const { return m_headerHidden; }
    // Where a notice in place of the rows starts: below the sort bar (when it
    // shows) and the item count.
    int infoNoticeTop() const { return (m_headerHidden ? 0 : HeaderHeight) + FooterHeight; }
    void scrollViewDidEndDragging(qreal contentOffsetY);
    // The visible cell of an entry, or none.
    platform::Cell *visibleCellForEntry(const FileInfoPtr &entry) const;

    // What the menu button of a root browser does (the application opens its
    // side menu); process-wide.
    static void setMenuAction(std::function<void()> action);
    // What the drive root's left button does (the application's document
    // picker); process-wide.
    static void setDriveAction(std::function<void()> action);
    // The drive root's left button: the document picker.
    void icloudDrive();
    // What opening a file records (the application keeps the recent files);
    // process-wide.
    static void setOpenedFileAction(std::function<void(const FileInfo &)> action);

    // Bar buttons.
    platform::BarButtonItem *editButton() const { return m_editButton; }
    platform::BarButtonItem *menuButton() const { return m_menuButton; }
    // Enables the edit button (not in search results or while editing) and
    // the tab screen's centre button.
    void updateButtonState(bool enabled);

    // Settings and refreshes.
    void updateSettings() override;
    void pulledRefresh();
    void applicationWillEnterForeground();
    // Hooks the subclasses fill.
    virtual void reloadLocalFiles(bool inBackground) { Q_UNUSED(inBackground); }
    void reloadFiles() override {}
    virtual void setInfoHidden(bool hidden) { Q_UNUSED(hidden); }
    virtual bool initializing() const { return false; }
    // Brings the views' selection in line with the entries' `selected` flags.
    virtual void checkSelections();

    // A running search stops at its next item once this is set; the search
    // overlay's tap sets it. Any thread.
    bool stopSearching() const;
    void setStopSearching(bool on) { m_stopSearching = on; }
    void cancelSearch() { m_stopSearching = true; }

    // Scrolling to a file.
    QString scrollToFile() const { return m_scrollToFile; }
    void setScrollTableToFile(const QString &path) { m_scrollToFile = path; }
    void setSearchResult(bool on) { m_searchResult = on; }
    void doScrollTableToFile(bool open);

    // The base part of the "batchActionFinished" handling: clears the
    // coordinator's batch flag and hides the overlay.
    virtual void batchActionFinished(const platform::Notification &notification);

    // Icons and thumbnails.
    EntryImageLoader *imageLoader() const { return m_images; }
    void setinfoImage(const FileInfoPtr &entry, bool async, bool temp);
    // Asks for the images of the entries whose cells are in sight.
    void loadVisibleImages();

    // Opens a file by its type (a folder pushes its browser): the PDF viewer,
    // the image editor, the preview. Answers false when the preview was shown
    // or a picture could not be opened.
    bool editFile(const QUrl &url, int row, bool preview) override;
    // Shows the folder that holds `entry` in the current tab (one browser per
    // folder from the tab's root), selects it and, with `open`, opens it.
    void advanceToFolder(const FileInfoPtr &entry, bool open);
    // The PDF viewer over the tab screen, once the document is loaded in the
    // background (under the overlay); a message when it cannot be opened.
    bool openEasyPDF(const QUrl &url);
    void dismissReaderViewController(platform::ViewController *reader);
    // The type of the document being opened.
    const platform::DocumentInteraction &documentInteraction() const { return m_docInteraction; }
    platform::ViewController *senderScreen() override { return this; }

    // ---- Creating and importing into the folder shown
    // (BVTableViewControllerCreate.cpp, BVTableViewControllerImport.cpp).
    // Each import ends with "batchActionFinished" and marks the new file; a
    // failed write, move or export leaves no partial file and is told once.

    // A free path for a new file named `name` in the folder: the name, else
    // "base 1.ext", "base 2.ext", ...
    QString getFileName(const QString &name) const;
    // The centre button: the coordinator's add menu.
    void pushediCloudDriveBtn(QObject *sender) override;
    // The "Add Item" sheet, anchored at `anchor` on a pad.
    void chooseNew(QWidget *anchor);
    // Whether the sheet offers the drive's "Open" and "Import" instead of the
    // camera and the photo library.
    virtual bool offersDocumentPickers() const { return false; }
    void newFolder();
    void newText();
    void newImage();
    // The image picker for one picture or video: the photo library (0), the
    // camera (1). `editing` has no effect.
    void handleImagePicker(int sourceType, bool editing);
    // The camera screen; what it takes goes to processCapture.
    void openCamera();
    // The photo picker for up to 25 pictures and videos.
    void handleImagePickerMulti();
    static constexpr int MaxPickedAssets = 25;
    // Stores one picture or video the image picker returned.
    void processAsset(const platform::PhotoAsset &asset, int sourceType);
    // Stores what the camera screen took: a photo as "IMAGE.JPG" (JPEG at
    // quality 90), a recording moved in as "Movie.MOV".
    void processCapture(const CameraCapture &capture);
    // Imports the assets one after another off the main thread behind the
    // progress overlay, whose cancel stops before the next asset.
    void importAssets(const QList<platform::PhotoAsset> &assets);
    // Saves every type of the clipboard that has a file name extension as
    // "Clipboard.<ext>".
    void savePasteBoard(QWidget *anchor);
    // Brings a document picked in the system picker into the folder: moved
    // when it lies in the app's own stores, copied from anywhere else. A
    // taken name asks for another ("Exists").
    void didPickDocumentAtURL(const QUrl &url);
    void chooseSongs(QWidget *anchor);
    // How a picked picture is stored: its name, the format written ("JPG" or
    // "PNG") and the JPEG quality. `representation` is the asset's type.
    struct ImageStoring {
        QString name;
        QByteArray format;
        int quality = -1;
    };
    static ImageStoring imageStoring(const QString &representation, int sourceType, const QString &assetName);
    // ---- Selection and editing (BVTableViewControllerEditing.cpp)
    // The edit button: enters editing mode.
    void pushedNewBtn() { setEditingMode(true); }
    // Enters or leaves editing mode: the action button (disabled until
    // something is selected) on the left and "Done" on the right while
    // editing; every row is deselected both ways. Nothing while initializing.
    void setEditingMode(bool editing);
    bool isEditingMode() const;
    void cancelButtonAction() { setEditingMode(false); }
    // Hands the selected entries to the share sheet; nothing when none is.
    void doneButtonAction();
    // Deselects all when anything is selected, else selects every entry.
    void selectAllRows();
    // Selects every entry (Ctrl+A).
    void selectEveryRow();
    void deselectAllRows();
    // The selected entries, in listing order.
    QList<FileInfoPtr> selectedEntries() const;
    // The long press on the navigation bar: select all while editing, else
    // the menu.
    void handleSelectLongPress();
    // The share sheet for the entry of a row (recorded as opened).
    void longPressAction(int row);
    // Swipe to delete (and the Delete key) on a row: asks, then deletes.
    void commitDeleteRow(int row);
    platform::BarButtonItem *actionButton() const { return m_actionButton; }
    platform::BarButtonItem *cancelButton() const { return m_cancelButton; }

    // ---- Deletion (BVTableViewControllerDeletion.cpp)
    // Asks (one question for all) and deletes the entries of these URLs; does
    // nothing when one of them is not listed. Removals run off the main
    // thread; entries that could not be removed are named in one message and
    // shown again as they were.
    void deleteDocuments(const QList<QUrl> &urls) override;
    void deleteDocumentWithUrl(const QUrl &url) { deleteDocuments({url}); }
    // Takes the entry out of the listing (under the lock).
    virtual void deleteFileInfo(const FileInfoPtr &entry, bool update);
    // Holds back (and then lets through, as one) the reports of changes in
    // the browser's folder while the browser itself changes many of its
    // items. Main thread; calls nest.
    virtual void holdFolderReports(bool hold) { Q_UNUSED(hold); }
    // The question asked before deleting `entries` for good.
    static QString deletionQuestion(const QList<FileInfoPtr> &entries);
    // The question asked before moving local `entries` to the Trash
    // (BVTableViewControllerTrash.cpp).
    static QString trashQuestion(const QList<FileInfoPtr> &entries);
    // Puts the items of the last move to the Trash back (Ctrl+Z and the
    // notice's Undo); false when there is nothing to undo.
    bool undoLastDeletion();
    static bool canUndoDeletion();
    // The notice shown after a move to the Trash (with its Undo button)
    // while it is up; none otherwise.
    QWidget *trashNotice() const { return m_trashNotice; }

    // ---- The keyboard (BVTableViewControllerKeys.cpp)
    // What a key acts on: the selection in editing mode, else the entry of
    // the current row (the keyboard's, or the one last clicked).
    QList<FileInfoPtr> keyboardTargets() const;
    // F2: the coordinator's rename for the one target.
    void renameTarget();
    // Menu and Shift+F10: the share sheet for the targets.
    void shareTargets();
    // Ctrl+C / Ctrl+X: the targets on the clipboard as files (for other file
    // managers too); Ctrl+V: the files on the clipboard into this folder,
    // through the coordinator's copy or move (a cut), which asks on clashes.
    void copyTargets(bool cut);
    void pasteFiles();
    // What carries a file out to another application (tests record it);
    // by default a system drag. Process-wide.
    static void setExternalDragAction(std::function<void(QMimeData *)> action);

    // ---- Drag and drop in the grid (BVTableViewControllerDrag.cpp)
    static constexpr int DragStartX = 20;     // points sideways before an item is picked up
    static constexpr int DragMaxY = 8;        // at most this far up or down meanwhile
    static constexpr int AutoScrollEdge = 96; // the finger this close to an edge scrolls
    static constexpr int AutoScrollStep = 16;
    static constexpr int TabCentreGap = 44;   // the centre button's part of the tab bar
    FileInfoPtr dragInfo() const { return m_dragInfo; }
    FileInfoPtr dropInfo() const { return m_dropInfo; }
    // The snapshot of the dragged cell while a drag runs.
    QLabel *movingCell() const { return m_movingCell; }
    // The grid's drag recogniser.
    platform::PanGestureRecognizer *panGestureRecognizer() const { return m_pan; }
    // The drop target under a point of the window while dragging `dragged`:
    // a folder item, the parent folder (left of the bar) or a tab's root
    // folder; empty when there is none.
    QUrl dropTargetAt(const QPoint &windowPos, const FileInfoPtr &dragged, FileInfoPtr *folderItem = nullptr);

    // ---- Search (BVTableViewControllerSearch.cpp)
    // The search button: presents the search screen with a result browser
    // for this browser's folder (nothing while initializing).
    virtual void search();
    // The result browser and the search screen of a root browser (made by search()).
    BVTableViewController *resultsBrowser() const { return m_results; }
    SearchViewController *searchScreen() const { return m_searchScreen; }
    void setSearchScreen(SearchViewController *screen) { m_searchScreen = screen; }
    QString lastSearchText() const;
    // A text change of the search screen (result browser): stops the running
    // search and starts one for `text` off the main thread.
    void searchTextDidChange(const QString &text);
    // Fills searchFiles with the entries whose names contain `text`,
    // ignoring case and diacritics (of container `container` when given);
    // false, results unchanged, when stopped. Any thread. The local browser
    // searches its own folder; the iCloud browser the whole drive.
    virtual bool updateFilteredContentForProductName(const QString &text, const QString &container);
    // Stops the searches under way and waits until they have ended (a
    // browser going away does so before its parts go).
    void waitForSearches();
    // Whether a search runs (started and not yet ended).
    bool searchRunning() const { return m_searchesRunning > 0; }
    bool isSearching() const override;
    // The hidden file that keeps the search history.
    static QString searchHistoryPath();

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // Files dropped from other applications on the views.
    bool eventFilter(QObject *watched, QEvent *event) override;

    void setUbique(bool on) { m_ubique = on; }
    // The browser pushed for a sub-folder; subclasses make their own kind.
    virtual BVTableViewController *makeBrowser(const QUrl &folder);
    // Long press on an entry (the action menu of the selection features).
    virtual void handleLongPress(const FileInfoPtr &entry, const QPoint &globalPos);
    virtual void menu();
    // The cloud store's document state text of an entry (the cloud browser's);
    // none by default.
    virtual QString documentState(const FileInfoPtr &entry) const
    {
        Q_UNUSED(entry);
        return {};
    }
    // The result browser of this kind (the subclasses' storyboard screens).
    virtual BVTableViewController *makeResultsBrowser();
    // The number of items a folder entry's cell shows (called with the
    // listing lock held); by default what the folder holds on disk.
    virtual quint64 folderItemCount(const FileInfoPtr &entry) const;

    // Data source and delegate of both views.
    int numberOfRows(platform::CollectionView *view, int section) override;
    void configureCell(platform::CollectionView *view, platform::Cell *cell, const platform::IndexPath &path) override;
    QWidget *headerView(platform::CollectionView *view, int section) override;
    QWidget *footerView(platform::CollectionView *view, int section) override;
    QString titleForRow(platform::CollectionView *view, const platform::IndexPath &path) override;
    void didSelectRow(platform::CollectionView *view, const platform::IndexPath &path) override;
    void didDeselectRow(platform::CollectionView *view, const platform::IndexPath &path) override;
    void didLongPressRow(platform::CollectionView *view, const platform::IndexPath &path,
                         const QPoint &globalPos) override;

private:
    // processAsset and processCapture: `picture`, when set, stands in for
    // the asset's file.
    void storePicked(const platform::PhotoAsset &asset, int sourceType, const QImage &picture);
    // BVTableViewControllerOpening.cpp
    void setupDocumentControllerWithURL(const QUrl &url);
    // Reads a cloud drive document, then opens it in `viewer` (a
    // FileOpening::Viewer), or the conflict screen, or says why not.
    void retrieveAndOpen(const QUrl &url, int viewer);
    void showConflictScreen(const QString &path);
    void presentPreview(const QUrl &url);
    // The video player for a file (a drive file is read first); a file of a
    // video type that holds sound only goes to the music player instead, as
    // playAudio(url, row) would.
    void playVideo(const QUrl &url, int row);
    // Reads which streams a local file holds (on a worker, with a time
    // limit), then opens the player they call for.
    void playByStreams(const QUrl &url, int row);
    // The music player with the folder's songs from the tapped one when
    // "playAllAudio" is on (the tapped song alone otherwise, or when it was
    // not opened from this listing: `row` < 0).
    void playAudio(const QUrl &url, int row);
    // BVTableViewControllerHeader.cpp
    QWidget *makeHeader(bool grid);
    QWidget *makeFooter(bool grid);
    QPixmap sortSegmentImage(int segment, bool selected) const;
    void applyHeaderState();
    // A drag or wheel burst on a view ended (the toolkit's offset).
    void scrollViewDidEndDraggingInView(int contentOffsetY);
    // BVTableViewControllerCells.cpp
    void imageUpdated(const FileInfoPtr &entry);
    void scheduleVisibleImages();
    // BVTableViewController.cpp
    static void settleLayout(platform::CollectionView *view);
    // Scrolls the row to the middle of the view (as far as the content allows).
    static void centreRow(platform::CollectionView *view, const platform::IndexPath &path);
    void setupBarButtons();
    // BVTableViewControllerEditing.cpp
    void installEditingInput();
    // The long press on the navigation bar, while the browser is shown.
    void installSelectLongPress();
    void updateActionButton();
    // Records an entry as opened (the recent files).
    static void recordOpenedFile(const FileInfo &entry);
    // BVTableViewControllerDeletion.cpp
    struct DeletionRun;
    static void removeLocalEntry(DeletionRun &run, const FileInfoPtr &entry);
    // BVTableViewControllerTrash.cpp
    void rememberTrashed(const QList<platform::Trash::Item> &items);
    void askPermanentDeletion(const QList<FileInfoPtr> &entries);
    void showTrashNotice(int count);
    // BVTableViewControllerKeys.cpp
    void installKeys();
    // The folder a drop at a point of a view goes into: the folder entry
    // there, else the browser's folder.
    QUrl dropFolderAt(platform::CollectionView *view, const QPoint &viewportPos) const;
    // Hands the entry's file to another application (a drag out of the
    // window); false for an entry that is not on this device.
    bool dragOut(const FileInfoPtr &entry);
    void deleteNext(std::shared_ptr<DeletionRun> run);
    void finishDeletion(std::shared_ptr<DeletionRun> run);
    static void endDeletionWithoutBrowser(const std::shared_ptr<DeletionRun> &run);
    void refreshDeletedCells();
    // BVTableViewControllerDrag.cpp
    void installDrag();
    void handlePan(platform::GestureRecognizer *pan);
    void beginDrag(const QPoint &gridPos);
    void moveDrag(const QPoint &gridPos);
    void endDrag(bool drop);
    void scaleSnapshot(qreal factor, int ms);
    void clearDrag();

    FileListing m_listing;
    QUrl m_path;
    bool m_root = false;
    bool m_ubique = false;
    std::atomic<qint64> m_sortType{1};
    std::atomic<bool> m_stopSearching{false};
    bool m_showFileExtensions = true;
    bool m_visible = false;
    bool m_shouldRefresh = true;
    bool m_smallDevice = false;
    bool m_searchResult = false;
    QString m_scrollToFile;

    QWidget *m_container = nullptr;
    QStackedLayout *m_stack = nullptr;
    platform::ListView *m_list = nullptr;
    platform::GridView *m_grid = nullptr;
    bool m_gridShown = false;
    bool m_headerHidden = true;
    QTimer *m_visibleImages = nullptr;
    QPointer<platform::SegmentedControl> m_sortControl;
    QPointer<platform::SegmentedControl> m_collSortControl;
    QPointer<QPushButton> m_collectionButton;
    QPointer<QPushButton> m_listButton;
    QPointer<QLabel> m_footerLabel;
    QPointer<QLabel> m_collectionFooterLabel;
    QPointer<QWidget> m_listHeader;
    QPointer<QWidget> m_gridHeader;

    platform::BarButtonItem *m_editButton = nullptr;
    platform::BarButtonItem *m_cancelButton = nullptr;
    platform::BarButtonItem *m_actionButton = nullptr;
    platform::BarButtonItem *m_menuButton = nullptr;
    platform::BarButtonItem *m_searchButton = nullptr;

    platform::BarButtonItem *m_leftItem = nullptr; // the left item outside editing mode

    EntryImageLoader *m_images = nullptr;
    platform::DocumentInteraction m_docInteraction;

    QPointer<platform::LongPressGestureRecognizer> m_selectLongPress;
    QPointer<QWidget> m_trashNotice;

    // Drag state.
    platform::PanGestureRecognizer *m_pan = nullptr;
    FileInfoPtr m_dragInfo;
    FileInfoPtr m_dropInfo;
    QUrl m_dropURL;
    QPointer<QLabel> m_movingCell;
    QPoint m_dragStartPosition;
    bool m_dragging = false;
    bool m_panCancelled = false; // the rest of this pan is ignored
    bool m_listDraggedOut = false; // this drag in the list carried its file out
    qreal m_snapshotScale = 1.0;
    QSize m_snapshotBase;
    QPoint m_lastDragPos;

    // Search state.
    QPointer<BVTableViewController> m_results;
    QPointer<SearchViewController> m_searchScreen;
    QString m_lastSearchText;
    std::atomic<int> m_searchesRunning{0};
    // Every text change starts a new generation; a search of an older one stops.
    std::atomic<quint64> m_searchGeneration{0};
};
