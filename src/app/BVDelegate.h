#pragma once

#include <QObject>

#include <memory>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include "activities/BrowseDestinationTableViewTableViewController.h"
#include "components/progresshud/ProgressHUD.h"
#include "vocabulary/BVCoordinator.h"
#include "vocabulary/BVTableSender.h"
#include "vocabulary/Notifications.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/DocumentMenu.h"
#include "platform/ui/DocumentPicker.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

class BVActivityBridge;
class BVTableViewController;
class QLineEdit;
namespace platform {
class DocumentBrowserViewController;
} // namespace platform
class TimedFileAccess;
class TransferServers;

/*
 * The coordinator: one per process, reached through sharedBrevane(). It owns
 * the conventions by which files are named and placed (this file), and runs
 * every file action, prompt, picker, share and server switch of the app.
 * The naming and folder operations touch only the file system and their
 * arguments, so they are safe on any thread.
 */
class BVDelegate : public QObject,
                   public BVCoordinator,
                   public BrowseDestinationTableViewTableViewControllerDelegate,
                   public platform::ActivityItemSource {
    Q_OBJECT
public:
    // Created on first use, thread-safely; lives as long as the process. The
    // first call that passes a screen (the tab screen, at load) also runs
    // initBVDelegate() with it, even when a call without one made the
    // coordinator; later calls ignore their argument.
    static BVDelegate *sharedBrevane();
    static BVDelegate *sharedBrevane(platform::ViewController *screen);
    // Start-up: the presenting screen, cleared fields, the window, the
    // network state and its watcher (BVDelegateCoordination.cpp).
    void initBVDelegate(platform::ViewController *screen);
    ~BVDelegate() override;

    // Folders
    QString applicationDocumentsDirectory() const override;
    bool addSkipBackupAttributeToItemAtPath(const QString &path) const override;
    QString inboxDirectory() const;
    // The app's temporary folder; ends with "/".
    QString temporaryDirectory() const;
    // Empties the temporary folder except names containing "pasteboard.jpg".
    void clearTmpDirectory() const;
    // Empties `tmp` of everything no running action holds (any thread).
    static void clearTemporaryFolder(const QString &tmp);
    // Empties Documents/Inbox; the folder itself stays.
    void clearInboxDirectory() const;

    // Free names
    QUrl getUniqueName(const QUrl &fileURL) const;
    QString copyName(const QString &sourcePath) const;
    QString archiveName(const QString &destinationFolder, const QStringList &items) const;

    // Types and texts
    QString UTIForURL(const QUrl &url) const;
    // The percent-escaped web address a link file (.url, .webloc, .html) holds;
    // empty when there is none.
    QString getWebURL(const QString &path) const;
    // Shows a web address, or a web archive, HTML or link file (by the
    // address it holds), in the in-app browser over controller(); with no
    // URL the browser shows its last page. False for other files and while
    // the program has no in-app browser (BVWebBrowser).
    bool openInAppBrowser(const QUrl &url);
    static QString cleanString(const QString &string);
    static bool Contains(const QString &needle, const QString &haystack);
    static QStringList fp_supportedDocumentTypesAll();

    // Hand-over of documents from other applications
    QUrl sendURL() const { return m_sendURL; }
    void setSendURL(const QUrl &url) { m_sendURL = url; }
    // Called when start-up is complete: hands on a pending document, else runs
    // the start-from-home-screen actions; clears sendURL.
    void continueStart(QObject *sender);
    // BVDelegateStart.cpp. Opens a handed-in document over what is on screen;
    // while the lock screen is up the document waits for the next continueStart().
    void sendFromApp(platform::ViewController *screen, const QUrl &url);
    // Opens the document in the tab "sendtoicloud" names: the share sheet with
    // "swapLongpress" on, else the viewer of the current browser.
    void doStartActivity(QObject *sender, const QUrl &url);
    // With "showPicker" on and no task running: back to the tab screen and the add menu.
    void activateFromSpringboard(QObject *sender);
    platform::ViewController *getTabviewController() const { return m_controller; }

    // ---- Pickers and menus (BVDelegatePickers.cpp). Every answer arrives on
    // the main thread.
    // The system document browser (Done closes it; a pick opens the share sheet).
    void openDocumentPicker(QObject *sender);
    void cancelBrowserButtonAction();
    void documentBrowserDidPickDocumentURLs(const QList<QUrl> &urls);
    // The add menu and the import menu for a browser.
    void openOpenDocumentPicker(QObject *sender) override;
    void openImportDocumentPicker(QObject *sender) override;
    void openExportDocumentMenuPicker(QObject *sender, const QUrl &url);
    // Moves an item to a place outside the app through the picker, under a coordinated write.
    void openMoveDocumentPicker(QObject *sender, const QUrl &url);
    void documentMenuDidPickDocumentPicker(platform::DocumentPicker *picker);
    void documentMenuWasCancelled();
    void documentPickerDidPickDocumentAtURL(platform::DocumentPicker *picker, const QUrl &url);
    void documentPickerWasCancelled(platform::DocumentPicker *picker);
    platform::DocumentPicker *documentPicker() const { return m_documentPicker; }
    platform::DocumentMenu *documentMenu() const { return m_documentMenu; }
    static platform::DocumentBrowserViewController *documentBrowser();

    // The screen prompts are presented over (the tab screen) and the window
    // that window overlays cover.
    platform::ViewController *controller() const override { return m_controller; }
    void setController(platform::ViewController *controller) { m_controller = controller; }
    QWidget *mainWindow() const;
    void setMainWindow(QWidget *window) { m_mainWindow = window; }
    // The control menus are anchored at on a pad (the tab screen's centre button).
    QWidget *activityItem() const override { return m_activityItem; }
    void setActivityItem(QWidget *item) { m_activityItem = item; }

    // Progress overlay (BVDelegatePrompts.cpp). Callable from any thread; the
    // overlay itself is built, changed and hidden on the main thread.
    void showHUD(QWidget *view, const QString &title, const QString &detail, bool cancel, double graceTime) override;
    void setHUDTitle(const QString &title, const QString &detail, bool cancel);
    void hideHUD(QWidget *view) override;
    void showHUDWithBlock(QWidget *view, const QString &title, const QString &detail, double graceTime,
                          std::function<void()> cancelBlock);
    void setHUDTitleWithBlock(const QString &title, const QString &detail, std::function<void()> cancelBlock) override;
    bool hudShown() const { return m_hudActive; }
    ProgressHUD *hud() const { return m_hud; }
    // The overlay's tap: marks the work cancelled and hides the overlay a second later.
    void hudWasCancelled();
    bool hudCanceled() const { return m_hudCanceled; }
    bool coordinationCanceled() const { return m_coordinationCanceled; }
    void setCoordinationCanceled(bool on) { m_coordinationCanceled = on; }
    static QString getMagicWord();
    // The waiting word for a value of rand().
    static QString magicWordFor(int randomValue);

    // Alerts, presented on the main thread.
    void showMessage(platform::ViewController *screen, const QString &title, const QString &msg) override;
    void showMessageCompletion(platform::ViewController *screen, const QString &title, const QString &msg,
                               std::function<void()> completion) override;
    // An alert on a pad, an action sheet elsewhere; the block gets true for the confirm button.
    void askAction(platform::ViewController *screen, const QString &msg, const QString &title, const QString &yesKey,
                   bool destructive, std::function<void(bool)> completion) override;
    // Asks for a file name in the folder of `url`; the block gets the chosen
    // file URL, or an empty URL when cancelled. The confirm button is enabled
    // only while the name is free.
    void getDocumentName(const QString &titleKey, const QString &msg, const QUrl &url, const QString &buttonTitle,
                         QObject *sender, std::function<void(const QUrl &)> completion) override;
    void renameTextFieldDidChange(const platform::Notification &notification);
    void alertTextFieldDidChange(const platform::Notification &notification);
    // Blocks (keeping the main loop turning) until answered: 0 cancel, 1 don't zip, 2 zip.
    int askForZip(platform::ViewController *screen, const QUrl &url, qint64 size);
    // The zip decision for a mail attachment: above 5 MiB the question
    // (unless "compressAttachments" answers it), else 1 (don't zip).
    int zipDecisionForAttachment(platform::ViewController *screen, const QUrl &url, qint64 size);
    static constexpr qint64 zipQuestionThreshold = 5242880;

    // Wi-Fi transfer: starts or stops the upload page and WebDAV servers over
    // the folder stored under "webServerDirectory"; answers the address text
    // ("" when switched off).
    QString enableWebserver(bool on);
    TransferServers *transferServers() const { return m_transfer.get(); }

    // Network warning, once per network state.
    void reachabilityChanged();
    void startWatchingReachability();

    // Screen lookups.
    platform::ViewController *getTopMostViewController() const;
    platform::ViewController *topViewController() const;

    // ---- Coordinated file actions (BVDelegateCoordination.cpp, BVDelegateActions.cpp,
    // BVDelegateRename.cpp, BVDelegateMove.cpp). Every action tells the browsers
    // what changed with "batchActionFinished" (object: tableSender's
    // notificationObject(); Renamed and Moved with files), always posted on
    // the main thread.

    // Coordination option bits (reading / writing intents).
    static constexpr int ReadingWithoutChanges = 1;
    static constexpr int ReadingResolvesSymbolicLink = 2;
    static constexpr int WritingForMoving = 2;
    static constexpr int WritingForReplacing = 8;
    using CoordMethod = std::function<void(const QUrl &)>;
    using CoordMethod2 = std::function<void(const QUrl &, const QUrl &)>;
    using CoordCompletion = std::function<void(const platform::Error &)>;
    // Coordinated access under security scope, without time limit. Return at
    // once; the blocks run later off the main thread. A failed coordination
    // skips the method, shows "Error!" (not for a user cancel or while
    // coordinationCanceled) and hands the error to the completion. The option
    // bits name the intent; this platform's coordinator needs no more.
    void coordReadFileAction(QObject *sender, const QUrl &url, int options, CoordMethod method,
                             CoordCompletion completion);
    void coordWriteFileAction(QObject *sender, const QUrl &url, int options, CoordMethod method,
                              CoordCompletion completion) override;
    void coordReadWriteFileAction(QObject *sender, const QUrl &fromUrl, int fromOptions, const QUrl &toUrl,
                                  int toOptions, CoordMethod2 method, CoordCompletion completion);
    // The "Error!" rule of the coordinated accesses; answers whether a message was shown.
    bool reportCoordinationError(const platform::Error &error);

    // The download code of the store; above 1 the overlay says "Downloading"
    // (and code 2 starts the download).
    int checkDownload(const QUrl &url, const QString &detail, bool cancel);
    void editDocument(const QUrl &url, QObject *sender);
    void deleteDocuments(QObject *sender, const QList<QUrl> &items);
    // A public link to an iCloud document, offered as share text.
    void shareDocument(const QUrl &url, QObject *sender);
    // ---- Share sheet (BVDelegateShare.cpp)
    // Opens the sheet for `item` 0.1 s later, behind an untitled overlay; the
    // activities offered follow from what the item is and where it lives.
    void showActivityViewController(QObject *sender, const QVariant &item) override;
    // What decides the activities offered.
    struct ShareRouting {
        bool files = false;    // the item holds file URLs
        bool own = false;      // every entry lives in the app's own drive container
        bool ubique = false;   // the item comes from the drive
        bool provider = false; // a document of another provider
        bool search = false;   // opened from a search result list
        int count = 0;         // the number of file URLs
    };
    // The activities offered, by short name (Crop, Music, Video, PDF, OpenIn,
    // Preview, WebArch, Browser, Photo, Edit, Export, Move, LMove, Rename,
    // Dup, Share, Zip, UnZip, Delete), in the sheet's order.
    static QStringList activityNamesFor(const ShareRouting &routing);
    // From this many files on, the sheet offers no mail or message targets.
    static constexpr int manyFilesForMail = 11;
    static QStringList excludedTypesForManyFiles();
    // The sheet being shown or prepared; cleared when a target's items are ready.
    platform::ActivityViewController *activityController() const { return m_activityController; }
    // The items a chosen target receives: file URLs after a coordinated
    // read, web addresses out of link files, zip archives for mail, copies
    // of other providers' documents; nothing after an error or a cancel.
    std::optional<QVariantList> itemsForActivityType(platform::ActivityViewController *sheet,
                                                     const QString &type) override;
    QString subjectForActivityType(platform::ActivityViewController *sheet, const QString &type) override;
    // Shows a web page, a link file's page, a web archive or an HTML file
    // (drive files read through the store first) in the in-app browser, or
    // in the desktop's browser in a build without one; false for any other file.
    bool openBrowser(const QUrl &url) override;
    // The page itself, once it is on the device.
    bool showPage(const QUrl &url);
    void duplicateDocument(const QList<QUrl> &urls, QObject *sender);
    void zipDocument(QObject *sender, const QList<QUrl> &files);
    void unZipDocument(QObject *sender, const QUrl &url);
    void renameDocument(const QUrl &url, QObject *sender);
    // Selects a range of the field's text; length 0 places the caret.
    static void selectTextForInput(QLineEdit *input, int location, int length);
    // Moves one item into a folder (drag and drop); `browser` becomes tableSender.
    void moveDocument(BVTableSender *browser, const QUrl &from, const QUrl &to) override;
    // Moves the files picked for a batch move into the destination folder.
    void directorySelected(const QUrl &destinationPath, const QList<QUrl> &files);
    // The destination browser for moving `files` inside the app's stores,
    // presented on controller(); the chosen folder starts the batch move.
    void openLocalMoveDocumentPicker(QObject *sender, const QList<QUrl> &files);
    void directorySelected(BrowseDestinationTableViewTableViewController *level) override;
    // The format with each "%@" replaced by the next argument, in order.
    static QString stringWithFormat(const QString &format, const QStringList &args);
    // Posts ScrollTableToFile with the path; nothing for an empty path.
    void scrollTableToFile(const QString &path) override;

    // Fields of the file actions.
    bool showExtensions() const { return m_showExtensions; }
    QUrl theUrl() const { return m_theUrl; }
    void setTheUrl(const QUrl &url) { m_theUrl = url; }
    bool fileChosen() const { return m_fileChosen; }
    void setFileChosen(bool on) { m_fileChosen = on; }
    bool compressAttachments() const { return m_compressAttachments; }
    void setCompressAttachments(bool on) { m_compressAttachments = on; }
    // Set while a batch file action runs; the browsers skip change-driven
    // reloads meanwhile. Any thread.
    bool batchActionActive() const override { return m_batchActionActive; }
    void setBatchActionActive(bool on) override { m_batchActionActive = on; }
    // The long file action that runs now (a zip or an unzip), if any: what
    // the question before quitting names, and how it is stopped. Any thread.
    bool hasRunningAction() const;
    QString runningActionName() const;
    // Asks the running action to stop; it removes what it made and ends.
    void cancelRunningAction();
    // Keeps the main loop turning until no action runs, at most `seconds`;
    // answers whether none runs.
    bool waitForRunningAction(double seconds);
    // Quits through `quit` at once when nothing runs; else asks first, and on
    // a yes stops the action, lets it clean up, then quits. Main thread.
    void requestQuit(std::function<void()> quit);
    bool ubiqueAction() const { return m_ubiqueAction; }
    void setUbiqueAction(bool on) { m_ubiqueAction = on; }
    // The browser that asked for the current action; null once that browser
    // is gone (work queued for later may outlive it). Any thread.
    BVTableSender *tableSender() const
    {
        std::lock_guard lock(m_fieldsMutex);
        return m_tableSender.get();
    }
    void setTableSender(BVTableSender *browser)
    {
        std::lock_guard lock(m_fieldsMutex);
        m_tableSender = browser;
    }
    // The object running the current coordination; replaced by every access.
    std::shared_ptr<TimedFileAccess> cloudAccess() const;
    void setCloudAccess(std::shared_ptr<TimedFileAccess> access);
    QString scrollToFile() const;

Q_SIGNALS:
    // A handed-in document is ready to be opened by the browsers.
    void documentHandedIn(const QUrl &url);
    void activatedFromHome();
    // The share sheet was asked for `item` (before it shows).
    void activitySheetRequested(QObject *sender, const QVariant &item);

private:
    BVDelegate();
    void presentAlert(platform::ViewController *screen, platform::ViewController *alert);
    // The name alert of rename and of the name prompt: one field with the
    // item's name (the base name while extensions are hidden), validated live
    // by renameTextFieldDidChange. `confirmed` gets the new full path (the
    // hidden extension put back), empty when the text is not a name.
    void presentNameAlert(const QString &title, const QString &msg, const QString &path, const QString &buttonTitle,
                          bool confirmEnabled, std::function<void(const QString &)> confirmed,
                          std::function<void()> cancelled = {});
    void attachHudGesture(bool cancel);
    void postBatchActionFinished(BatchAction action);
    void postBatchActionFinished(BatchAction action, const QList<FileInfoPtr> &files);
    struct MoveBatch;
    void startMove(const QList<QUrl> &items, const QUrl &destination, bool single);
    void moveStep(std::shared_ptr<MoveBatch> batch);
    void moveItem(std::shared_ptr<MoveBatch> batch, const QString &target);
    void moveNext(std::shared_ptr<MoveBatch> batch);
    void duplicateStep(QList<QUrl> urls, int index);
    struct ZipRun;
    void zipStep(std::shared_ptr<ZipRun> run);
    void zipFinish(std::shared_ptr<ZipRun> run);
    void extractArchive(const QString &archivePath, const QString &target);

    bool presentMenu(platform::ViewController *menu);
    // Presents the add or import menu; when it cannot be shown, the browser's
    // own "Add Item" sheet (through `later`) unless the drive is there.
    void showDocumentMenu(platform::DocumentMenu *menu, BVTableViewController *browser);
    void takePicker(platform::DocumentPicker *picker);
    BVTableSender *browserAtTab(int index) const;
    void pressCenterButton();

    QUrl m_sendURL;
    QPointer<platform::DocumentPicker> m_documentPicker;
    QPointer<platform::DocumentMenu> m_documentMenu;
    struct SharePreparation;
    bool prepareShareItem(SharePreparation &run, const QUrl &url, QVariant *out);
    platform::Activity *makeActivity(const QString &shortName);

    QPointer<platform::ActivityViewController> m_activityController;
    std::unique_ptr<BVActivityBridge> m_activityBridge;
    std::unique_ptr<TransferServers> m_transfer;
    QPointer<platform::ViewController> m_controller;
    QPointer<QWidget> m_mainWindow;
    QPointer<QWidget> m_activityItem;
    QPointer<ProgressHUD> m_hud;
    QPointer<platform::GestureRecognizer> m_hudGesture;
    std::atomic<bool> m_hudActive{false}; // from showHUD until the next hideHUD
    std::atomic<bool> m_hudCanceled{false};
    std::atomic<bool> m_coordinationCanceled{false};
    std::function<void()> m_hudCancelBlock;
    QUrl m_theUrl;
    bool m_fileChosen = false;
    bool m_compressAttachments = false;
    std::atomic<bool> m_batchActionActive{false};
    std::atomic<bool> m_ubiqueAction{false};
    mutable std::mutex m_fieldsMutex; // guards m_tableSender, m_cloudAccess and m_scrollToFile
    BVTableSender::Weak m_tableSender;
    std::shared_ptr<TimedFileAccess> m_cloudAccess;
    QString m_scrollToFile;
    bool m_showExtensions = false;
    bool m_netWarningShown = false;
    bool m_prevNet = false;
    bool m_prevWifi = false;

    // A running action: its name, its stop flag and its last shown progress.
    struct ActionRun {
        QString name;
        std::atomic<bool> cancel{false};
        std::atomic<int> shownPercent{-1};
    };
    // Starts an action: the overlay turns to progress with a Cancel button.
    std::shared_ptr<ActionRun> beginAction(const QString &name);
    void reportActionProgress(const std::shared_ptr<ActionRun> &run, uint64_t done, uint64_t total);
    void endAction(const std::shared_ptr<ActionRun> &run);
    mutable std::mutex m_actionMutex; // guards m_action
    std::shared_ptr<ActionRun> m_action;
};
