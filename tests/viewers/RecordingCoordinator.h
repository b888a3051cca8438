/*
 * Test doubles for screen tests. RecordingCoordinator replaces the app's coordinator: it appends
 * every message, overlay change, question, scroll, share and move to public lists, and it answers
 * prompts at once from answerYes and documentName. StandInBrowser is the smallest folder browser a
 * media screen can work against, supplying only a folder URL and a screen. A test installs the
 * coordinator through BVCoordinator::setProvider, sets the answers before acting and reads the
 * lists afterwards. Every completion is called before its method returns, so the code under test
 * sees the answer synchronously.
 */
#pragma once

#include "platform/foundation/AppHome.h"
#include "vocabulary/BVCoordinator.h"
#include "vocabulary/BVTableSender.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QUrl>

#include <optional>

// A coordinator for screen tests: records what it is asked to show and
// answers prompts as a test sets them up.
class RecordingCoordinator : public BVCoordinator {
public:
    // Each entry joins the title and the text with "|", so a test can check either part with
    // startsWith.
    QStringList messages;     // "title|text"
    QStringList huds;         // "show title|detail", "hide", "set title|detail"
    QStringList scrolledTo;
    QStringList questions;    // askAction messages
    QVariantList shared;      // items handed to the share sheet
    QList<QPair<QUrl, QUrl>> moves; // moveDocument's from and to
    bool answerYes = true;
    // getDocumentName's answer: the suggested URL when unset, nothing when empty.
    std::optional<QUrl> documentName;
    QUrl suggested;
    // This is set through setBatchActionActive; tests check that it is false again once a batch
    // has ended.
    bool batchActive = false;
    // Holds the cancel closure of the latest setHUDTitleWithBlock call; it is empty until one
    // arrives.
    std::function<void()> cancelBlock;
    platform::ViewController *screen = nullptr;

    QString applicationDocumentsDirectory() const override { return platform::AppHome::documents(); }
    bool addSkipBackupAttributeToItemAtPath(const QString &) const override { return true; }
    platform::ViewController *controller() const override { return screen; }
    QWidget *activityItem() const override { return nullptr; }
    bool batchActionActive() const override { return batchActive; }
    void setBatchActionActive(bool on) override { batchActive = on; }
    void showHUD(QWidget *, const QString &title, const QString &detail, bool, double) override
    {
        huds << QStringLiteral("show %1|%2").arg(title, detail);
    }
    // Runs on every new overlay text (a test may press cancel there).
    std::function<void(const QString &detail)> onHUDTitle;
    // The block is stored before onHUDTitle runs, so the hook can call cancelBlock for the very
    // text being shown.
    void setHUDTitleWithBlock(const QString &title, const QString &detail, std::function<void()> block) override
    {
        huds << QStringLiteral("set %1|%2").arg(title, detail);
        cancelBlock = std::move(block);
        if (onHUDTitle)
            onHUDTitle(detail);
    }
    void hideHUD(QWidget *) override { huds << QStringLiteral("hide"); }
    void showMessage(platform::ViewController *, const QString &title, const QString &msg) override
    {
        messages << title + QLatin1Char('|') + msg;
    }
    // The completion runs right after the message is recorded, as if the alert had been dismissed
    // at once.
    void showMessageCompletion(platform::ViewController *s, const QString &title, const QString &msg,
                               std::function<void()> completion) override
    {
        showMessage(s, title, msg);
        if (completion)
            completion();
    }
    void getDocumentName(const QString &title, const QString &, const QUrl &url, const QString &, QObject *,
                         std::function<void(const QUrl &)> completion) override
    {
        // The prompt's title is recorded among the questions, like askAction's message, and the
        // URL it suggested is kept in `suggested`.
        questions << title;
        suggested = url;
        completion(documentName ? *documentName : url);
    }
    void scrollTableToFile(const QString &path) override { scrolledTo << path; }
    void askAction(platform::ViewController *, const QString &msg, const QString &, const QString &, bool,
                   std::function<void(bool)> completion) override
    {
        questions << msg;
        completion(answerYes);
    }
    void showActivityViewController(QObject *, const QVariant &item) override { shared << item; }
    void moveDocument(BVTableSender *, const QUrl &from, const QUrl &to) override { moves << qMakePair(from, to); }
    // Runs the writing method on the URL, then reports an empty error. The int argument and the
    // other arguments are ignored.
    void coordWriteFileAction(QObject *, const QUrl &url, int, std::function<void(const QUrl &)> method,
                              std::function<void(const platform::Error &)> completion) override
    {
        if (method)
            method(url);
        if (completion)
            completion({});
    }
};

// A folder browser as the media screens see it: a folder and a screen.
class StandInBrowser : public BVTableSender {
public:
    // An empty folder gives an empty URL from path(); the import fixture builds the browser this
    // way before its target exists.
    StandInBrowser(platform::ViewController *screen, const QString &folder) : m_screen(screen), m_folder(folder) {}
    QUrl path() const override { return QUrl::fromLocalFile(m_folder); }
    // There is no entry info and editing is refused; the media screens tested here only need the
    // folder and the screen.
    FileInfoPtr infoOfEntryWithFileURL(const QUrl &) const override { return nullptr; }
    bool editFile(const QUrl &, int, bool) override { return false; }
    void deleteDocuments(const QList<QUrl> &) override {}
    platform::ViewController *senderScreen() override { return m_screen; }

private:
    platform::ViewController *m_screen;
    QString m_folder;
};
