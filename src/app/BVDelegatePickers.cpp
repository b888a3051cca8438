// The coordinator: the document browser, the add and import menus and the system pickers.

#include "BVDelegate.h"

#include "BVTabViewBaseController.h"
#include "browser/BVTableViewController.h"
#include "icloud/RBiCloud.h"
#include "viewers/VoiceMemoRecording.h"
#include "vocabulary/PreferenceKeys.h"

#include "platform/foundation/Device.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/DocumentBrowserViewController.h"
#include "platform/ui/DocumentMenu.h"
#include "platform/ui/DocumentPicker.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/Pasteboard.h"

#include <QFileInfo>

using platform::Dispatch;
using platform::DocumentMenu;
using platform::DocumentPicker;
using platform::L;
using platform::ViewController;

namespace {
QPointer<platform::DocumentBrowserViewController> g_browser; // the one last made

QPixmap optionImage(char32_t glyph) { return platform::IconFont::image(glyph, 34, Qt::black, QSize(42, 42)); }
} // namespace

platform::DocumentBrowserViewController *BVDelegate::documentBrowser() { return g_browser; }

// Returns null when the root controller is not a BVTabViewBaseController or when the view
// controller at that tab is not a BVTableSender. Picks that come back from the system are routed
// to tab 1 through this lookup.
BVTableSender *BVDelegate::browserAtTab(int index) const
{
    auto *tabs = qobject_cast<BVTabViewBaseController *>(m_controller.data());
    return tabs ? dynamic_cast<BVTableSender *>(tabs->getViewControllerAtIndex(index)) : nullptr;
}

// On iPad the menu is a popover anchored to m_activityItem; on every other idiom it is a form
// sheet. The result is false when there is no root controller or when it refuses to present.
// Callers then still own the menu and delete it.
bool BVDelegate::presentMenu(ViewController *menu)
{
    if (!m_controller)
        return false;
    if (platform::Device::idiom() == platform::Device::Idiom::Pad) {
        menu->setModalPresentationStyle(ViewController::PresentationStyle::Popover);
        menu->setPopoverSource(m_activityItem);
    } else {
        menu->setModalPresentationStyle(ViewController::PresentationStyle::FormSheet);
    }
    return m_controller->present(menu, true);
}

// ---- The system document browser

void BVDelegate::openDocumentPicker(QObject *)
{
    // The browser offers every supported type and cannot create documents, so only existing files
    // can be chosen. Its added Done button is the way out.
    auto *browser = new platform::DocumentBrowserViewController(fp_supportedDocumentTypesAll());
    g_browser = browser;
    auto *done = new platform::BarButtonItem(L("Done"), [this](platform::BarButtonItem *) { cancelBrowserButtonAction(); });
    browser->setAdditionalTrailingNavigationBarButtonItems({done});
    browser->setAllowsDocumentCreation(false);
    browser->didPickDocumentURLs = [this](platform::DocumentBrowserViewController *, const QList<QUrl> &urls) {
        documentBrowserDidPickDocumentURLs(urls);
    };
    browser->setModalPresentationStyle(ViewController::PresentationStyle::FormSheet);
    // A browser that could not be presented is deleted here. Because g_browser is a QPointer, it
    // becomes null as a result.
    if (!m_controller || !m_controller->present(browser, true))
        delete browser;
}

void BVDelegate::cancelBrowserButtonAction()
{
    // Nothing happens once the browser is gone. This keeps a late Done tap from dismissing some
    // other presented screen.
    if (g_browser && m_controller)
        m_controller->dismiss(true);
}

void BVDelegate::documentBrowserDidPickDocumentURLs(const QList<QUrl> &urls)
{
    // Only the first URL is used; any further picked URLs are dropped.
    if (!g_browser || urls.isEmpty() || !m_controller)
        return;
    const QUrl url = urls.first();
    // The state is set in the dismissal's completion, so the activity sheet below is not presented
    // while the browser is still on screen.
    m_controller->dismiss(true, [this, url] {
        setTableSender(browserAtTab(1));
        m_fileChosen = true;
        m_theUrl = url;
        postBatchActionFinished(BatchAction::DocumentPicked);
        // This runs one more turn of the main queue later. It reads m_theUrl when it runs, not the
        // captured url.
        Dispatch::main([this] {
            BVTableSender *sender = tableSender();
            showActivityViewController(sender ? sender->senderScreen() : nullptr, m_theUrl);
        });
    });
}

// ---- The add and import menus

namespace {

// A menu option's action: runs `run` on the browser on the main queue, if the
// browser is still there then.
using BrowserRun = std::function<void(BVTableViewController *)>;
// The result is curried. It takes the work to do and returns a no-argument action for a menu
// option. The browser is held by QPointer, and the work is posted with Dispatch::main, so it runs
// after the menu callback returns. It is skipped if the browser has been destroyed by then.
std::function<std::function<void()>(BrowserRun)> onBrowserLater(BVTableViewController *browser)
{
    QPointer<BVTableViewController> target(browser);
    return [target](BrowserRun run) {
        return [target, run] {
            Dispatch::main([target, run] {
                if (target)
                    run(target);
            });
        };
    };
}

} // namespace

void BVDelegate::showDocumentMenu(platform::DocumentMenu *menu, BVTableViewController *browser)
{
    const auto later = onBrowserLater(browser);
    menu->didPickDocumentPicker = [this](DocumentMenu *, DocumentPicker *picker) {
        documentMenuDidPickDocumentPicker(picker);
    };
    menu->wasCancelled = [this](DocumentMenu *) { documentMenuWasCancelled(); };
    m_documentMenu = menu;
    // When the menu is presented, it is owned by the presenter. Otherwise it is deleted below and
    // m_documentMenu is left naming it.
    if (presentMenu(menu))
        return;
    delete menu;
    // No menu could be shown: the browser's own sheet, unless the drive is there.
    if (!RBiCloud::sharedCloud()->checkCloudAvailability())
        later([this](BVTableViewController *b) { b->chooseNew(m_activityItem); })();
}

void BVDelegate::openOpenDocumentPicker(QObject *sender)
{
    auto *browser = qobject_cast<BVTableViewController *>(sender);
    // Only a BVTableViewController can open this menu; any other sender is ignored.
    if (!browser)
        return;
    setTableSender(browser);
    // The chosen flag is reset for the new pick. The compress preference is reread each time the
    // menu opens, so a changed setting takes effect here.
    m_fileChosen = false;
    m_compressAttachments = platform::UserDefaults::standard().boolForKey(Pref::CompressAttachments);
    const auto later = onBrowserLater(browser);
    auto *menu = new DocumentMenu(fp_supportedDocumentTypesAll(), DocumentPicker::Mode::Open);
    const auto first = DocumentMenu::Order::First;
    menu->addOption(L("Import"), optionImage(0xF41F), first,
                    later([this](BVTableViewController *b) { openImportDocumentPicker(b); }));
    menu->addOption(L("Voice Memo"), optionImage(0xF460), first,
                    later([](BVTableViewController *b) { VoiceMemoRecording::recordAction(b); }));
    // The camera option is listed only when a camera is available. All options use Order::First.
    if (platform::Camera::isAvailable())
        menu->addOption(L("Take Photo or Video"), optionImage(0xF3F5), first,
                        later([](BVTableViewController *b) { b->handleImagePicker(1, true); }));
    menu->addOption(L("New Image"), optionImage(0xF4A2), first, later([](BVTableViewController *b) { b->newImage(); }));
    menu->addOption(L("New Text"), optionImage(0xF417), first, later([](BVTableViewController *b) { b->newText(); }));
    menu->addOption(L("New Folder…"), optionImage(0xF434), first,
                    later([](BVTableViewController *b) { b->newFolder(); }));
    showDocumentMenu(menu, browser);
}

void BVDelegate::openImportDocumentPicker(QObject *sender)
{
    auto *browser = qobject_cast<BVTableViewController *>(sender);
    if (!browser)
        return;
    setTableSender(browser);
    {
        // m_scrollToFile is guarded by m_fieldsMutex, so it is cleared under that lock.
        std::lock_guard<std::mutex> guard(m_fieldsMutex);
        m_scrollToFile.clear();
    }
    const auto later = onBrowserLater(browser);
    auto *menu = new DocumentMenu(fp_supportedDocumentTypesAll(), DocumentPicker::Mode::Import);
    const auto first = DocumentMenu::Order::First;
    // The clipboard option appears only when the pasteboard holds at least one type that has a
    // file extension.
    if (!platform::Pasteboard::general().typesWithExtension().isEmpty())
        menu->addOption(L("From Clipboard"), optionImage(0xF20F), first,
                        later([this](BVTableViewController *b) { b->savePasteBoard(m_activityItem); }));
    menu->addOption(L("From iPod Library"), optionImage(0xF46C), first,
                    later([this](BVTableViewController *b) { b->chooseSongs(m_activityItem); }));
    if (platform::PhotoLibrary::isAvailable())
        menu->addOption(L("From Photo Library"), optionImage(0xF432), first,
                        later([](BVTableViewController *b) { b->handleImagePickerMulti(); }));
    showDocumentMenu(menu, browser);
}

void BVDelegate::openExportDocumentMenuPicker(QObject *sender, const QUrl &url)
{
    // A sender that is not a BVTableSender sets the table sender to null.
    setTableSender(dynamic_cast<BVTableSender *>(sender));
    // The export menu is built on the main queue, with the URL captured by value.
    Dispatch::main([this, url] {
        auto *menu = new DocumentMenu(url, DocumentPicker::Mode::ExportToService);
        menu->didPickDocumentPicker = [this](DocumentMenu *, DocumentPicker *picker) {
            documentMenuDidPickDocumentPicker(picker);
        };
        menu->wasCancelled = [this](DocumentMenu *) { documentMenuWasCancelled(); };
        m_documentMenu = menu;
        if (!presentMenu(menu))
            delete menu; // silently: nothing to export through
    });
}

void BVDelegate::openMoveDocumentPicker(QObject *sender, const QUrl &url)
{
    // The HUD shows the file's name while coordinated write access for moving is obtained.
    showHUD(nullptr, L("Accessing"), QFileInfo(url.toLocalFile()).fileName(), true, 0.2);
    if (auto *browser = dynamic_cast<BVTableSender *>(sender))
        setTableSender(browser); // the cancel's notification names it
    // The original URL is kept so that the MoveToService answer can find the entry under its old
    // location.
    m_theUrl = url;
    coordWriteFileAction(
        sender, url, WritingForMoving,
        [this](const QUrl &coordinated) {
            // The coordinated URL is what the move picker receives. The HUD is hidden and cloud
            // access is cleared on the main queue, after the picker has been handed off.
            Dispatch::main([this, coordinated] {
                hideHUD(nullptr);
                takePicker(new DocumentPicker(coordinated, DocumentPicker::Mode::MoveToService));
                setCloudAccess(nullptr);
            });
        },
        [](const platform::Error &) {});
}

// ---- Answers of the menus and pickers

void BVDelegate::takePicker(DocumentPicker *picker)
{
    // The picker is parented to the delegate and recorded before it is presented. If presenting
    // fails, the record is cleared and the picker is deleted later.
    m_documentPicker = picker;
    picker->setParent(this);
    picker->didPickDocumentAtURL = [this](DocumentPicker *p, const QUrl &url) { documentPickerDidPickDocumentAtURL(p, url); };
    picker->wasCancelled = [this](DocumentPicker *p) { documentPickerWasCancelled(p); };
    // A failure shows the error and then takes the cancel path, which resets the state and deletes
    // the picker.
    picker->didFail = [this](DocumentPicker *p, const platform::Error &error) {
        showMessage(nullptr, L("Error!"), error.description);
        documentPickerWasCancelled(p);
    };
    if (!picker->present(m_controller ? m_controller->view() : nullptr)) {
        m_documentPicker.clear();
        picker->deleteLater();
    }
}

void BVDelegate::documentMenuDidPickDocumentPicker(DocumentPicker *picker) { takePicker(picker); }

// The menu's cancel resets the pick state but deletes no picker; none was taken.
void BVDelegate::documentMenuWasCancelled()
{
    m_theUrl.clear();
    m_documentPicker.clear();
    m_fileChosen = false;
}

void BVDelegate::documentPickerWasCancelled(DocumentPicker *picker)
{
    // Only a cancelled move posts PickerCancelled and empties the inbox directory. Every mode
    // resets the URL and the chosen flag.
    if (picker && picker->documentPickerMode() == DocumentPicker::Mode::MoveToService) {
        postBatchActionFinished(BatchAction::PickerCancelled);
        clearInboxDirectory();
    }
    m_theUrl.clear();
    m_fileChosen = false;
    // deleteLater is used because this runs inside the picker's own callback.
    if (picker)
        picker->deleteLater();
    m_documentPicker.clear();
}

void BVDelegate::documentPickerDidPickDocumentAtURL(DocumentPicker *picker, const QUrl &url)
{
    switch (picker->documentPickerMode()) {
    // This does the same steps as the browser's pick, without a dismissal first.
    case DocumentPicker::Mode::Open:
        setTableSender(browserAtTab(1));
        m_fileChosen = true;
        m_theUrl = url;
        postBatchActionFinished(BatchAction::DocumentPicked);
        Dispatch::main([this] {
            BVTableSender *sender = tableSender();
            showActivityViewController(sender ? sender->senderScreen() : nullptr, m_theUrl);
        });
        break;
    case DocumentPicker::Mode::MoveToService:
        setTableSender(browserAtTab(1));
        if (BVTableSender *sender = tableSender()) {
            // The entry is found by m_theUrl, the pre-move location, and is marked moved. Its new
            // URL is the picked one and prevURL is the old one. When no sender or entry is found,
            // PickerMoved is still posted.
            if (FileInfoPtr entry = sender->infoOfEntryWithFileURL(m_theUrl)) {
                entry->moved = true;
                entry->URL = url;
                entry->prevURL = m_theUrl;
            }
        }
        postBatchActionFinished(BatchAction::PickerMoved);
        break;
    case DocumentPicker::Mode::Import:
        m_theUrl = url;
        // The import reaches the browser only when the table sender is a BVTableViewController.
        if (auto *browser = dynamic_cast<BVTableViewController *>(tableSender()))
            browser->didPickDocumentAtURL(url);
        break;
    case DocumentPicker::Mode::ExportToService:
        break;
    }
    // Every mode ends here. The picker is deleted later because its callback is still running.
    picker->deleteLater();
    m_documentPicker.clear();
}
