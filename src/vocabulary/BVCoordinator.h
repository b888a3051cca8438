#pragma once

#include "platform/foundation/Error.h"

#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

class QObject;
class QWidget;
namespace platform {
class ViewController;
}
class BVTableSender;

/*
 * What the folder browsers and the cloud store may ask of the coordinator:
 * the few fields and prompts they share with it. The coordinator implements it
 * and registers itself when it is created; the browsers never see its class.
 */
class BVCoordinator {
public:
    virtual ~BVCoordinator() = default;

    // The process's coordinator; created on first use by the provider the
    // composition root installs.
    static BVCoordinator *shared();
    static void setProvider(std::function<BVCoordinator *()> provider);

    // A phone whose screen is at most 320 points wide (smaller grid tiles).
    static bool smallPhone();

    virtual QString applicationDocumentsDirectory() const = 0;
    virtual bool addSkipBackupAttributeToItemAtPath(const QString &path) const = 0;
    // The screen prompts are presented over, and the control menus' anchor.
    virtual platform::ViewController *controller() const = 0;
    virtual QWidget *activityItem() const = 0;
    // Set while a batch file action runs; browsers skip change-driven reloads.
    virtual bool batchActionActive() const = 0;
    virtual void setBatchActionActive(bool on) = 0;
    // The progress overlay: over `view` (the window when none), with a grace
    // time before it shows; one at a time. Any thread.
    virtual void showHUD(QWidget *view, const QString &title, const QString &detail, bool cancel,
                         double graceTime) = 0;
    // New texts for the overlay that is up; a tap on it runs `cancelBlock`.
    virtual void setHUDTitleWithBlock(const QString &title, const QString &detail,
                                      std::function<void()> cancelBlock) = 0;
    virtual void hideHUD(QWidget *view) = 0;
    // An alert with an OK button over `screen` (the coordinator's screen when
    // none), presented on the main thread (any thread may call).
    virtual void showMessage(platform::ViewController *screen, const QString &title, const QString &msg) = 0;
    virtual void showMessageCompletion(platform::ViewController *screen, const QString &title, const QString &msg,
                                       std::function<void()> completion) = 0;
    // Asks for a file name in the folder of `url` (suggested by its name);
    // the block gets the chosen file URL, or an empty URL when cancelled.
    virtual void getDocumentName(const QString &titleKey, const QString &msg, const QUrl &url,
                                 const QString &buttonTitle, QObject *sender,
                                 std::function<void(const QUrl &)> completion) = 0;
    // Marks a file for the browsers to select ("ScrollTableToFile").
    virtual void scrollTableToFile(const QString &path) = 0;
    // An alert on a pad, an action sheet elsewhere; the block gets true for the confirm button.
    virtual void askAction(platform::ViewController *screen, const QString &msg, const QString &title,
                           const QString &yesKey, bool destructive, std::function<void(bool)> completion) = 0;
    // The share sheet for `item`: a QList<FileInfoPtr> (a selection), one
    // FileInfoPtr, a file QUrl, or any other value (a text). `sender` is the
    // browser it was opened from (a BVTableSender), or nullptr.
    virtual void showActivityViewController(QObject *sender, const QVariant &item) = 0;
    // The add menu and the import menu for the browser `sender` (a BVTableSender).
    virtual void openOpenDocumentPicker(QObject *sender) { (void)sender; }
    virtual void openImportDocumentPicker(QObject *sender) { (void)sender; }
    // Shows a web address, or a web archive, HTML or link file, in the web
    // browser (a drive file is brought to the device first); false when the
    // URL is not one it shows.
    virtual bool openBrowser(const QUrl &url)
    {
        Q_UNUSED(url);
        return false;
    }
    // Moves one item into the folder `to` (a drop in the grid); `browser`
    // is the browser it was dragged from.
    virtual void moveDocument(BVTableSender *browser, const QUrl &from, const QUrl &to) = 0;
    // Copies (or, with `move`, moves) items, from the app's stores or from
    // anywhere on the desktop, into the folder `to` of `browser`; a name
    // that is taken there asks for another. Pasting and drops from other
    // applications come here.
    virtual void copyDocuments(BVTableSender *browser, const QList<QUrl> &items, const QUrl &to, bool move)
    {
        (void)browser;
        (void)items;
        (void)to;
        (void)move;
    }
    // The name prompt and then the store's rename of one item.
    virtual void renameDocument(const QUrl &url, QObject *sender)
    {
        (void)url;
        (void)sender;
    }
    // A coordinated write of `url`: returns at once; `method` runs off the
    // main thread with the coordinated URL, then `completion` with the
    // coordination's error (none when it was granted).
    virtual void coordWriteFileAction(QObject *sender, const QUrl &url, int options,
                                      std::function<void(const QUrl &)> method,
                                      std::function<void(const platform::Error &)> completion) = 0;
};
