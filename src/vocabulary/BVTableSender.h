#pragma once

#include "vocabulary/FileInfo.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <memory>

/*
 * What the coordinator needs from the folder browser that started a file
 * action (its `tableSender`). The folder browsers implement it; tests use a
 * stand-in. The browser's screen is the object of the "batchActionFinished"
 * notification, so a browser recognises its own actions by comparing
 * notificationObject() with the notification's object.
 */
class BVTableSender {
public:
    BVTableSender() = default;
    // A copy is another browser: it has a life of its own.
    BVTableSender(const BVTableSender &) {}
    BVTableSender &operator=(const BVTableSender &) { return *this; }
    virtual ~BVTableSender() { *m_alive = false; }

    // A reference to a browser that reads null once the browser is destroyed;
    // what anything that keeps a browser beyond one call holds.
    class Weak {
    public:
        Weak() = default;
        Weak(BVTableSender *sender) : m_sender(sender), m_alive(sender ? sender->m_alive : nullptr) {}
        BVTableSender *get() const { return m_alive && *m_alive ? m_sender : nullptr; }

    private:
        BVTableSender *m_sender = nullptr;
        std::shared_ptr<const std::atomic<bool>> m_alive;
    };

    // The folder the browser shows.
    virtual QUrl path() const = 0;
    // The browser's entry for a file URL, or null when it holds none.
    virtual FileInfoPtr infoOfEntryWithFileURL(const QUrl &url) const = 0;
    // Opens a file for viewing or editing; row -1 when the file has no row.
    // False when it cannot be opened.
    virtual bool editFile(const QUrl &url, int row, bool preview) = 0;
    // Asks about and deletes the given items (the browser's own batch delete).
    virtual void deleteDocuments(const QList<QUrl> &urls) = 0;
    // The browser's screen: messages shown "on the browser" are presented on it.
    virtual platform::ViewController *senderScreen() = 0;
    // A browser that lists search results.
    virtual bool isSearchController() const { return false; }
    // Opens a PDF in the browser's PDF viewer; false when it cannot.
    virtual bool openEasyPDF(const QUrl &url) { return editFile(url, -1, false); }

    // The notification object that names this browser.
    QVariant notificationObject() { return QVariant::fromValue(static_cast<QObject *>(senderScreen())); }

private:
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};
