#pragma once

#include "ShellFixture.h"

#include "vocabulary/BVTableSender.h"
#include "vocabulary/PreferenceKeys.h"
#include "platform/foundation/FileCoordinator.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ubiquity/CloudDrive.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <map>
#include <thread>

// A folder browser over a real folder, as the coordinator sees one: it keeps
// one entry per item it was asked about and, like the real browsers, answers
// its own "batchActionFinished" by clearing the batch flag and hiding the
// overlay.
class StandInBrowser : public BVTableSender {
public:
    explicit StandInBrowser(const QString &folder) : m_folder(folder)
    {
        platform::NotificationCenter::defaultCenter().addObserver(
            &screen, Notify::BatchActionFinished, notificationObject(), [this](const platform::Notification &n) {
                BVDelegate *bv = BVDelegate::sharedBrevane();
                finished << n.userInfo;
                bv->setBatchActionActive(false);
                bv->hideHUD(nullptr);
            });
        platform::NotificationCenter::defaultCenter().addObserver(
            &screen, Notify::ScrollTableToFile, {},
            [this](const platform::Notification &n) { scrolledTo << n.object.toString(); });
    }
    ~StandInBrowser() override
    {
        platform::NotificationCenter::defaultCenter().removeObserver(&screen);
    }

    QUrl path() const override { return QUrl::fromLocalFile(m_folder); }
    FileInfoPtr infoOfEntryWithFileURL(const QUrl &url) const override
    {
        const QString p = QDir::cleanPath(url.toLocalFile());
        if (!knowsEverything && !m_entries.count(p))
            return nullptr;
        FileInfoPtr &e = m_entries[p];
        if (!e) {
            e = FileInfo::create();
            e->URL = QUrl::fromLocalFile(p);
            e->isDirectory = platform::FileManager::isDirectory(p);
        }
        return e;
    }
    bool editFile(const QUrl &url, int row, bool preview) override
    {
        edited << std::make_tuple(url, row, preview);
        return editAnswer;
    }
    void deleteDocuments(const QList<QUrl> &urls) override { deleted << urls; }
    platform::ViewController *senderScreen() override { return &screen; }

    // The "files" of a notification as paths.
    static QStringList filePaths(const QVariantMap &info)
    {
        QStringList out;
        for (const QVariant &v : info.value(QStringLiteral("files")).toList())
            out << v.value<FileInfoPtr>()->path();
        return out;
    }

    platform::ViewController screen;
    bool knowsEverything = true;
    bool editAnswer = true;
    QList<std::tuple<QUrl, int, bool>> edited;
    QList<QList<QUrl>> deleted;
    QList<QVariantMap> finished;
    // The batch flag as the notification found it (recorded by the fixture
    // before any of the shell's own browsers answer and clear it).
    QList<bool> batchActiveWhenFinished;
    QStringList scrolledTo;
    mutable std::map<QString, FileInfoPtr> m_entries;

private:
    QString m_folder;
};

// Holds a writing intent on a path from another thread until released.
class IntentHold {
public:
    explicit IntentHold(const QString &path)
    {
        m_thread = std::thread([this, path] {
            platform::FileCoordinator().coordinateWriting(path, [&](const QString &) {
                m_holding = true;
                while (!m_release)
                    QThread::msleep(1);
            });
        });
        while (!m_holding)
            QThread::msleep(1);
    }
    ~IntentHold() { release(); }
    void release()
    {
        m_release = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_holding{false};
    std::atomic<bool> m_release{false};
};

// The launched shell with a stand-in browser over Documents as tableSender.
class CoordinatorTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // Registered before the shell's browsers, which clear the flag on
        // every "batchActionFinished".
        platform::NotificationCenter::defaultCenter().addObserver(
            static_cast<const void *>(this), Notify::BatchActionFinished, {}, [this](const platform::Notification &n) {
                if (browser && n.object == browser->notificationObject())
                    browser->batchActiveWhenFinished << BVDelegate::sharedBrevane()->batchActionActive();
            });
        launch();
        browser = std::make_unique<StandInBrowser>(documents());
        bv->setTableSender(browser.get());
        bv->setBatchActionActive(false);
        bv->setUbiqueAction(false);
    }
    void TearDown() override
    {
        platform::NotificationCenter::defaultCenter().removeObserver(static_cast<const void *>(this));
        QCoreApplication::processEvents();
        if (browser && browser->screen.presentedViewController())
            browser->screen.dismiss(false);
        browser.reset();
        platform::CloudDrive::shutdownShared();
        ShellTest::TearDown();
    }
    bool waitFinished(int count = 1)
    {
        return waitUntil([&] { return browser->finished.size() >= count; }, 10000);
    }
    platform::AlertController *waitAlert()
    {
        waitUntil([&] { return topAlert() != nullptr; }, 5000);
        return topAlert();
    }
    // Turns the event loop for `ms` (to show that something does not happen).
    static void idle(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        waitUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
    }
    static QList<QUrl> fileURLs(const QStringList &paths)
    {
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls << QUrl::fromLocalFile(p);
        return urls;
    }
    static int action(const QVariantMap &info) { return info.value(QStringLiteral("action")).toInt(); }

    std::unique_ptr<StandInBrowser> browser;
};
