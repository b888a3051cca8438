// The share sheet's activities: which items each accepts, what it keeps when
// prepared and what it hands the coordinator when performed.
#include "activities/RBActivity.h"
#include "activities/RBAudioCropActivity.h"
#include "activities/RBDeleteActivity.h"
#include "activities/RBDuplicateActivity.h"
#include "activities/RBEditActivity.h"
#include "activities/RBExportActivity.h"
#include "activities/RBIWebArchiveActivity.h"
#include "activities/RBLocalMoveActivity.h"
#include "activities/RBMoveActivity.h"
#include "activities/RBMusicActivity.h"
#include "activities/RBPDFActivity.h"
#include "activities/RBRenameActivity.h"
#include "activities/RBShareActivity.h"
#include "activities/RBUnZipActivity.h"
#include "activities/RBVideoActivity.h"
#include "activities/RBZipActivity.h"
#include "vocabulary/BVActivityCoordinator.h"

#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <functional>
#include <map>
#include <memory>

namespace {

// Records what the activities hand over.
struct RecordingCoordinator : BVActivityCoordinator {
    // calls keeps every coordinator method name in the order it was reached. lastUrls keeps only
    // the URLs of the latest call.
    QStringList calls;
    QList<QUrl> lastUrls;
    // Returned by iCloudAvailable, so a test can turn the drive off and watch Export disappear.
    bool cloudAvailable = true;
    void record(const QString &name, const QList<QUrl> &urls)
    {
        calls << name;
        lastUrls = urls;
    }
    void renameDocument(const QUrl &url, QObject *) override { record("rename", {url}); }
    void deleteDocuments(QObject *, const QList<QUrl> &items) override { record("delete", items); }
    void duplicateDocument(const QList<QUrl> &urls, QObject *) override { record("duplicate", urls); }
    void openLocalMoveDocumentPicker(QObject *, const QList<QUrl> &files) override { record("localMove", files); }
    void openMoveDocumentPicker(QObject *, const QUrl &url) override { record("move", {url}); }
    void openExportDocumentMenuPicker(QObject *, const QUrl &url) override { record("export", {url}); }
    void zipDocument(QObject *, const QList<QUrl> &files) override { record("zip", files); }
    void unZipDocument(QObject *, const QUrl &url) override { record("unzip", {url}); }
    void shareDocument(const QUrl &url, QObject *) override { record("share", {url}); }
    void editDocument(const QUrl &url, QObject *) override { record("edit", {url}); }
    void openEasyPDF(const QUrl &url) override { record("pdf", {url}); }
    bool openBrowser(const QUrl &url) override
    {
        record("browser", {url});
        return true;
    }
    bool iCloudAvailable() override { return cloudAvailable; }
    void playAudioFiles(const QList<QUrl> &playlist) override { record("music", playlist); }
    void playVideo(const QUrl &url) override { record("video", {url}); }
};

// Maps each sheet title to a factory that returns a new heap activity owned by the caller. The map
// is built once, on the first call.
const std::map<QString, std::function<RBActivity *()>> &members()
{
    static const std::map<QString, std::function<RBActivity *()>> all{
        {"Rename", [] { return new RBRenameActivity; }},     {"Delete", [] { return new RBDeleteActivity; }},
        {"Duplicate", [] { return new RBDuplicateActivity; }}, {"Move", [] { return new RBLocalMoveActivity; }},
        {"iCloud Move", [] { return new RBMoveActivity; }},  {"Zip", [] { return new RBZipActivity; }},
        {"UnZip", [] { return new RBUnZipActivity; }},       {"Share", [] { return new RBShareActivity; }},
        {"Export", [] { return new RBExportActivity; }},     {"Edit", [] { return new RBEditActivity; }},
        {"PDF", [] { return new RBPDFActivity; }},           {"Browser", [] { return new RBIWebArchiveActivity; }},
        {"Music", [] { return new RBMusicActivity; }},       {"Video Player", [] { return new RBVideoActivity; }},
        {"Audio Crop", [] { return new RBAudioCropActivity; }},
    };
    return all;
}

class ActivityRulesTest : public TestHome {
protected:
    std::unique_ptr<RBActivity> make(const QString &title)
    {
        // at throws std::out_of_range for an unknown title. The recorder is set as the view
        // controller, so a performed activity reaches the recorder.
        std::unique_ptr<RBActivity> activity(members().at(title)());
        activity->setViewController(&coordinator);
        return activity;
    }
    // The titles of the members that accept `items`.
    QStringList offered(const QVariantList &items)
    {
        QStringList titles;
        // Each check uses a fresh activity, so nothing prepared for one check carries into the
        // next. The activity is destroyed once the condition has been evaluated.
        for (const auto &[title, factory] : members())
            if (make(title)->canPerformWithActivityItems(items))
                titles << title;
        // QString's default sort is case-sensitive, so "iCloud Move" comes after "Zip": 'i' is 105
        // and 'Z' is 90.
        titles.sort();
        return titles;
    }
    // Creates the file in the test's Documents folder with content "x" and answers it as a
    // local-file URL inside a QVariant.
    QVariant file(const QString &name) { return QUrl::fromLocalFile(makeFile(name, "x")); }
    // Performs and answers the completed flag reported.
    static bool perform(RBActivity &activity, const QVariantList &items)
    {
        // The spy expects exactly one finished signal. The answer is the first argument of the
        // first emission, or false if nothing was emitted.
        QSignalSpy finished(&activity, &platform::Activity::finished);
        activity.prepareWithActivityItems(items);
        activity.performActivity();
        EXPECT_EQ(finished.size(), 1) << qPrintable(activity.activityType());
        return !finished.isEmpty() && finished.first().first().toBool();
    }

    RecordingCoordinator coordinator;
};

TEST_F(ActivityRulesTest, SingleFilesAreOfferedByName)
{
    struct Case {
        const char *name;
        QStringList includes;
        QStringList excludes;
    };
    // Each case gives a file name, the titles that must be offered for it and the titles that must
    // not. For example, "Archive.ZIP" must offer UnZip but not Browser, Edit or PDF.
    const Case cases[] = {
        {"Archive.ZIP", {"UnZip"}, {"Browser", "Edit", "PDF"}},
        {"tool.Jar", {"UnZip"}, {}},
        {"zip.txt", {"Edit"}, {"UnZip"}},
        {"page.HTML", {}, {"Browser"}}, // only "webarchive" ignores case
        {"page.html", {"Browser"}, {}},
        {"Saved.WEBARCHIVE", {"Browser"}, {}},
        {"link.webloc", {"Browser"}, {}},
        {"report.pdf", {"PDF"}, {"Edit"}},
        {"photo.JPEG", {"Edit"}, {"PDF"}},
        {"song.mp3", {"Music", "Video Player", "Audio Crop"}, {}},
        {"clip.mkv", {"Video Player"}, {"Music", "Audio Crop"}},
        {"memo.m4a", {"Music", "Video Player", "Audio Crop"}, {}},
    };
    for (const Case &c : cases) {
        // A list holding only that one file, made fresh in the home.
        const QStringList got = offered({file(QString::fromLatin1(c.name))});
        for (const QString &title : c.includes)
            EXPECT_TRUE(got.contains(title)) << c.name << " should offer " << qPrintable(title);
        for (const QString &title : c.excludes)
            EXPECT_FALSE(got.contains(title)) << c.name << " should not offer " << qPrintable(title);
    }
}

TEST_F(ActivityRulesTest, SeveralFilesOfferOnlyTheBatchActions)
{
    // Two songs are accepted by the six batch titles and by Music, which takes only audio.
    const QVariantList songs{file("a.mp3"), file("b.mp3")};
    const QStringList expected{"Delete", "Duplicate", "Move", "Music", "Zip", "iCloud Move"};
    EXPECT_EQ(offered(songs), expected);
    // The coordinator's single placeholder standing for the selection.
    EXPECT_EQ(offered({QVariant(songs)}), expected);
    // A text among the files turns Music away.
    EXPECT_FALSE(offered({file("c.mp3"), QStringLiteral("text")}).contains("Music"));
}

TEST_F(ActivityRulesTest, DeletableFilesDecide)
{
    // A file no one may remove, not even root: its folder takes no new names.
    const QVariant inside = QUrl::fromLocalFile(QStringLiteral("/proc/self/status"));
    const QVariant free = file("free.txt");
    // Delete looks at every file, Duplicate, Move and Zip at the first.
    const QStringList lockedSecond = offered({free, inside});
    EXPECT_FALSE(lockedSecond.contains("Delete"));
    EXPECT_TRUE(lockedSecond.contains("Duplicate"));
    EXPECT_TRUE(lockedSecond.contains("Zip"));
    // Reversing the order puts the locked file first, which turns away Duplicate, Move and Zip.
    const QStringList lockedFirst = offered({inside, free});
    EXPECT_FALSE(lockedFirst.contains("Duplicate"));
    EXPECT_FALSE(lockedFirst.contains("Move"));
    EXPECT_FALSE(lockedFirst.contains("Zip"));
    EXPECT_FALSE(offered({inside}).contains("Rename"));
    EXPECT_TRUE(offered({free}).contains("Rename"));
}

TEST_F(ActivityRulesTest, ShareAndExportNeedAFileAndExportTheDrive)
{
    const QVariant folder = QUrl::fromLocalFile(makeFolder("Folder"));
    const QVariant doc = file("doc.txt");
    EXPECT_FALSE(offered({folder}).contains("Share"));
    EXPECT_FALSE(offered({folder}).contains("Export"));
    EXPECT_TRUE(offered({doc}).contains("Share"));
    EXPECT_TRUE(offered({doc}).contains("Export"));
    // Turning the coordinator's drive flag off removes Export and leaves Share.
    coordinator.cloudAvailable = false;
    EXPECT_FALSE(offered({doc}).contains("Export"));
    EXPECT_TRUE(offered({doc}).contains("Share"));
}

TEST_F(ActivityRulesTest, EmptyListsAndTexts)
{
    // An empty item list is accepted by the first group of titles and refused by the second.
    const QStringList empty = offered({});
    for (const char *title : {"Rename", "PDF", "Music", "Video Player", "Audio Crop", "Delete"})
        EXPECT_TRUE(empty.contains(title)) << title;
    for (const char *title : {"UnZip", "Share", "Edit", "Browser", "Duplicate", "Zip", "iCloud Move"})
        EXPECT_FALSE(empty.contains(title)) << title;
    // Unprepared (or prepared with nothing), they only report "not completed".
    for (const char *title : {"Rename", "PDF"}) {
        auto activity = make(title);
        EXPECT_FALSE(perform(*activity, {})) << title;
    }
    // Neither Rename nor PDF reached the coordinator when performed with nothing.
    EXPECT_TRUE(coordinator.calls.isEmpty());
    // The base: at least one file.
    RBActivity base;
    EXPECT_FALSE(base.canPerformWithActivityItems({QStringLiteral("text")}));
    EXPECT_TRUE(base.canPerformWithActivityItems({QStringLiteral("text"), file("x.txt")}));
}

TEST_F(ActivityRulesTest, PerformHandsTheFilesToTheCoordinator)
{
    const QVariant a = file("a.txt");
    const QVariant b = file("b.txt");
    const QVariant song = file("one.mp3");
    const QVariant song2 = file("two.m4a");
    struct Case {
        const char *title;
        QVariantList items;
        const char *call;
        QList<QUrl> urls;
        bool completed;
    };
    // Each case gives a title, the items, the coordinator method that must be the only call, the
    // URLs that must reach it, and the completion flag. Zip receives the selection as one nested
    // list.
    const Case cases[] = {
        {"Delete", {a, b}, "delete", {a.toUrl(), b.toUrl()}, true},
        {"Duplicate", {a, b}, "duplicate", {a.toUrl(), b.toUrl()}, true},
        {"Move", {a, b}, "localMove", {a.toUrl(), b.toUrl()}, true},
        {"Zip", {QVariant(QVariantList{a, b})}, "zip", {a.toUrl(), b.toUrl()}, true},
        {"iCloud Move", {a, b}, "move", {b.toUrl()}, true}, // the last file only
        {"Rename", {a}, "rename", {a.toUrl()}, true},
        {"Share", {a}, "share", {a.toUrl()}, true},
        {"Edit", {a}, "edit", {a.toUrl()}, true},
        {"PDF", {a}, "pdf", {a.toUrl()}, true},
        {"Browser", {a}, "browser", {a.toUrl()}, false}, // never completed
        {"Music", {song, song2}, "music", {song.toUrl(), song2.toUrl()}, true},
    };
    for (const Case &c : cases) {
        // The call list is cleared, so each case sees only its own call. lastUrls needs no
        // clearing because record overwrites it.
        coordinator.calls.clear();
        auto activity = make(c.title);
        EXPECT_EQ(perform(*activity, c.items), c.completed) << c.title;
        EXPECT_EQ(coordinator.calls, QStringList{c.call}) << c.title;
        EXPECT_EQ(coordinator.lastUrls, c.urls) << c.title;
    }
}

TEST_F(ActivityRulesTest, DeferredPerformsReportFirst)
{
    const QVariant zip = file("a.zip");
    // These three report completion inside perform but reach the coordinator only later. The calls
    // list is therefore still empty right after perform, and waitUntil then polls for the call.
    // The same a.zip item is handed to all three.
    for (const char *title : {"UnZip", "Export", "Video Player"}) {
        coordinator.calls.clear();
        auto activity = make(title);
        EXPECT_TRUE(perform(*activity, {zip})) << title;
        EXPECT_TRUE(coordinator.calls.isEmpty()) << title << " ran before the sheet heard of the end";
        EXPECT_TRUE(waitUntil([&] { return !coordinator.calls.isEmpty(); })) << title;
        EXPECT_EQ(coordinator.lastUrls, QList<QUrl>{zip.toUrl()}) << title;
    }
}

TEST_F(ActivityRulesTest, TypesCarryOnlyTheirRoutingWord)
{
    // Each type is lowercased and searched for every word. A title in expected must contain
    // exactly its own word, and any other title must contain none of them. For example, the
    // Browser type must contain "webarchive" and no other word from the list.
    const QStringList words{"mail", "print",      "message", "fullscreen", "copytopasteboard", "safari",
                            "webarchive", "music", "pdf",     "edit",       "video"};
    const std::map<QString, QString> expected{{"Browser", "webarchive"}, {"Music", "music"}, {"PDF", "pdf"},
                                              {"Edit", "edit"},           {"Video Player", "video"}};
    for (const auto &[title, factory] : members()) {
        const QString type = make(title)->activityType();
        EXPECT_TRUE(type.startsWith("RB")) << qPrintable(type);
        QStringList found;
        for (const QString &w : words)
            if (type.toLower().contains(w))
                found << w;
        const auto it = expected.find(title);
        EXPECT_EQ(found, it == expected.end() ? QStringList() : QStringList{it->second}) << qPrintable(type);
    }
    EXPECT_EQ(RBRenameActivity().activityType(), QStringLiteral("RBRenameActivity"));
}

TEST_F(ActivityRulesTest, AudioCropReplacesTheFileInPlace)
{
    // The target starts with "old" and the cropped file with "new audio".
    const QString target = makeFile("memo.m4a", "old");
    const QString cropped = makeFile("cropped.m4a", "new audio");
    QString error;
    // On success, the target holds the cropped content and the cropped file is gone.
    ASSERT_TRUE(RBAudioCropActivity::replaceFile(target, cropped, &error)) << qPrintable(error);
    EXPECT_EQ(readFile(target), QByteArray("new audio"));
    EXPECT_FALSE(QFile::exists(cropped));
    // A missing cropped file leaves the old content.
    EXPECT_FALSE(RBAudioCropActivity::replaceFile(target, docPath("gone.m4a"), &error));
    EXPECT_EQ(readFile(target), QByteArray("new audio"));
}

} // namespace
