#pragma once

#include <QObject>

#include <memory>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include "components/progresshud/ProgressHUD.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"

#include <atomic>
#include <functional>

class TransferServers;

/*
 * The coordinator: one per process, reached through sharedBrevane(). It owns
 * the conventions by which files are named and placed (this file), and runs
 * every file action, prompt, picker, share and server switch of the app.
 * The naming and folder operations touch only the file system and their
 * arguments, so they are safe on any thread.
 */
class BVDelegate : public QObject {
    Q_OBJECT
public:
    // Created on first use, thread-safely; lives as long as the process.
    static BVDelegate *sharedBrevane();
    ~BVDelegate() override;

    // Folders
    QString applicationDocumentsDirectory() const;
    bool addSkipBackupAttributeToItemAtPath(const QString &path) const;
    QString inboxDirectory() const;
    // The app's temporary folder; ends with "/".
    QString temporaryDirectory() const;
    // Empties the temporary folder except names containing "pasteboard.jpg".
    void clearTmpDirectory() const;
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
    static QString cleanString(const QString &string);
    static bool Contains(const QString &needle, const QString &haystack);
    static QStringList fp_supportedDocumentTypesAll();
    static bool smallPhone();

    // Hand-over of documents from other applications
    QUrl sendURL() const { return m_sendURL; }
    void setSendURL(const QUrl &url) { m_sendURL = url; }
    // Called when start-up is complete: hands on a pending document, else runs
    // the start-from-home-screen actions; clears sendURL.
    void continueStart(QObject *sender);

    // The screen prompts are presented over (the tab screen) and the window
    // that window overlays cover.
    platform::ViewController *controller() const { return m_controller; }
    void setController(platform::ViewController *controller) { m_controller = controller; }
    QWidget *mainWindow() const;
    void setMainWindow(QWidget *window) { m_mainWindow = window; }
    // The control menus are anchored at on a pad (the tab screen's centre button).
    QWidget *activityItem() const { return m_activityItem; }
    void setActivityItem(QWidget *item) { m_activityItem = item; }

    // Progress overlay (BVDelegatePrompts.cpp). Callable from any thread; the
    // overlay itself is built, changed and hidden on the main thread.
    void showHUD(QWidget *view, const QString &title, const QString &detail, bool cancel, double graceTime);
    void setHUDTitle(const QString &title, const QString &detail, bool cancel);
    void hideHUD(QWidget *view);
    void showHUDWithBlock(QWidget *view, const QString &title, const QString &detail, double graceTime,
                          std::function<void()> cancelBlock);
    void setHUDTitleWithBlock(const QString &title, const QString &detail, std::function<void()> cancelBlock);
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
    void showMessage(platform::ViewController *screen, const QString &title, const QString &msg);
    void showMessageCompletion(platform::ViewController *screen, const QString &title, const QString &msg,
                               std::function<void()> completion);
    // An alert on a pad, an action sheet elsewhere; the block gets true for the confirm button.
    void askAction(platform::ViewController *screen, const QString &msg, const QString &title, const QString &yesKey,
                   bool destructive, std::function<void(bool)> completion);
    // Asks for a file name in the folder of `url`; the block gets the chosen
    // file URL, or an empty URL when cancelled. The confirm button is enabled
    // only while the name is free.
    void getDocumentName(const QString &titleKey, const QString &msg, const QUrl &url, const QString &buttonTitle,
                         QObject *sender, std::function<void(const QUrl &)> completion);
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

    // Set while a batch file action runs; the browsers skip change-driven
    // reloads meanwhile. Any thread.
    bool batchActionActive() const { return m_batchActionActive; }
    void setBatchActionActive(bool active) { m_batchActionActive = active; }

    // Screen lookups.
    platform::ViewController *getTopMostViewController() const;
    platform::ViewController *topViewController() const;

Q_SIGNALS:
    // A handed-in document is ready to be opened by the browsers.
    void documentHandedIn(const QUrl &url);
    void activatedFromHome();

private:
    BVDelegate();
    void presentAlert(platform::ViewController *screen, platform::ViewController *alert);
    void attachHudGesture(bool cancel);

    QUrl m_sendURL;
    std::unique_ptr<TransferServers> m_transfer;
    QPointer<platform::ViewController> m_controller;
    QPointer<QWidget> m_mainWindow;
    QPointer<QWidget> m_activityItem;
    QPointer<ProgressHUD> m_hud;
    QPointer<platform::GestureRecognizer> m_hudGesture;
    std::atomic<bool> m_hudActive{false}; // from showHUD until the next hideHUD
    std::atomic<bool> m_hudCanceled{false};
    std::atomic<bool> m_coordinationCanceled{false};
    std::atomic<bool> m_batchActionActive{false};
    std::function<void()> m_hudCancelBlock;
    bool m_showExtensions = false;
    bool m_netWarningShown = false;
    bool m_prevNet = false;
    bool m_prevWifi = false;
};
