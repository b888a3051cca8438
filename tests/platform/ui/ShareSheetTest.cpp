// The share sheet: what it shows, how it asks for a target's items, and the
// desktop's own targets reached for real (a stub mail program behind
// xdg-email, printing into a PDF file, the clipboard read back).
#include "PdfFixtures.h"
#include "UiTestSupport.h"
#include "support/MainLoopWatchdog.h"

#include "platform/ui/Activity.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/PdfCheck.h"
#include "platform/ui/ShareTargets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPdfDocument>

#include <optional>

using platform::ActivityViewController;

namespace {

// An item source that answers from a table and counts its questions.
struct TableSource : platform::ActivityItemSource {
    // Answers are kept per activity type. A type with no entry yields nullopt, the same as an
    // entry set to nullopt.
    std::map<QString, std::optional<QVariantList>> answers;
    // Every question is logged in order, so a test can tell whether the sheet reused an earlier
    // answer.
    QStringList asked;
    std::optional<QVariantList> itemsForActivityType(ActivityViewController *, const QString &type) override
    {
        asked << type;
        const auto it = answers.find(type);
        return it == answers.end() ? std::nullopt : it->second;
    }
    QString subjectForActivityType(ActivityViewController *, const QString &type) override
    {
        // Only mail gets a subject; every other type gets an empty string.
        return type == ActivityViewController::TypeMail ? QStringLiteral("the subject") : QString();
    }
};

// Accepts lists that hold a URL; records what it was prepared with.
class ProbeActivity : public platform::Activity {
    Q_OBJECT
public:
    using platform::Activity::Activity;
    QString activityTitle() const override { return QStringLiteral("Probe"); }
    QPixmap activityImage() const override { return {}; }
    // Accepts a list only if at least one entry is a QUrl, so a sheet holding only plain text has
    // no place for this activity.
    bool canPerformWithActivityItems(const QVariantList &items) const override
    {
        for (const QVariant &v : items)
            if (v.typeId() == QMetaType::QUrl)
                return true;
        return false;
    }
    void prepareWithActivityItems(const QVariantList &items) override { prepared = items; }
    // Reports success only when prepare received a non-empty list.
    void performActivity() override { activityDidFinish(!prepared.isEmpty()); }
    QVariantList prepared;
};

class ShareSheetTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // The root is shown before each test so that present() has a window to work in.
        showRoot(&root);
    }
    void TearDown() override
    {
        // Dismisses anything still presented so the next test starts clean. This happens while
        // source, which each sheet holds a pointer to, still exists.
        if (root.presentedViewController())
            root.dismiss(false);
        ScreenTest::TearDown();
    }
    // A presented sheet over `items`, with a completion recorder.
    ActivityViewController *present(const QVariantList &items, QList<platform::Activity *> activities = {},
                                    int maximum = 0)
    {
        // The second argument caps how many items a target receives; a maximum of 0 means one slot
        // per item.
        auto *sheet = new ActivityViewController(&source, maximum ? maximum : int(items.size()), activities, items);
        // Each completion is stored as a pair of activity type and completed flag in done.
        sheet->setCompletionHandler([this](const QString &type, bool completed) { done << qMakePair(type, completed); });
        // EXPECT rather than ASSERT, because this helper returns a value; a failure is recorded
        // and the test goes on.
        EXPECT_TRUE(root.present(sheet, false));
        return sheet;
    }
    QVariant file(const QString &name, const QByteArray &content = "text")
    {
        // Wraps the path from makeFile in a file URL; the content defaults to "text".
        return QUrl::fromLocalFile(makeFile(name, content));
    }

    platform::ViewController root;
    TableSource source;
    QList<QPair<QString, bool>> done;
};

TEST_F(ShareSheetTest, ShowsTargetsThatTakeTheItemsAndAsksOncePerType)
{
    const QVariant a = file("a.txt");
    const QVariant b = file("b.txt");
    auto *probe = new ProbeActivity;
    ActivityViewController *sheet = present({a, b}, {probe}, 2);
    // The preview is the first item.
    EXPECT_EQ(sheet->previewItem(), a);
    // Application activities come first, then the system types in this order.
    EXPECT_EQ(sheet->visibleActivityTypes(),
              (QStringList{"ProbeActivity", ActivityViewController::TypeMail,
                           ActivityViewController::TypeCopyToPasteboard, ActivityViewController::TypePrint}));
    ASSERT_NE(sheet->buttonForActivityType(ActivityViewController::TypeMail), nullptr);

    // Three answers for two slots: the third is dropped. A second choice of
    // the same type reuses the first answer.
    source.answers["ProbeActivity"] = QVariantList{b, a, file("c.txt")};
    // With two slots, the third answer is dropped.
    EXPECT_EQ(sheet->itemsForActivityType("ProbeActivity"), (QVariantList{b, a}));
    EXPECT_EQ(sheet->itemsForActivityType("ProbeActivity"), (QVariantList{b, a}));
    // The second request is answered from the sheet's cache, so the source was asked only once.
    EXPECT_EQ(source.asked, QStringList{"ProbeActivity"});
}

TEST_F(ShareSheetTest, ExcludedTypesAndTextsShapeTheRows)
{
    // The only item is text, which ProbeActivity refuses, so no application activity is shown.
    ActivityViewController sheet(&source, 1, {new ProbeActivity}, {QStringLiteral("just text")});
    EXPECT_EQ(sheet.visibleApplicationActivities().size(), 0);
    EXPECT_EQ(sheet.visibleSystemActivityTypes(),
              (QStringList{ActivityViewController::TypeMail, ActivityViewController::TypeCopyToPasteboard,
                           ActivityViewController::TypePrint}));
    sheet.setExcludedActivityTypes({ActivityViewController::TypeMessage, ActivityViewController::TypeMail});
    EXPECT_FALSE(sheet.visibleActivityTypes().contains(ActivityViewController::TypeMail));
    // A file nothing here prints is not offered to the printer.
    ActivityViewController binary(&source, 1, {}, {file("data.bin", QByteArray("\x00\x01\x02\xff", 4))});
    EXPECT_FALSE(binary.visibleSystemActivityTypes().contains(ActivityViewController::TypePrint));
}

TEST_F(ShareSheetTest, ChosenActivityIsPreparedWithItsItemsOrNothing)
{
    const QVariant a = file("a.txt");
    auto *probe = new ProbeActivity;
    // Watches for probe's deletion, which is checked at the end.
    QPointer<ProbeActivity> watch(probe);
    ActivityViewController *sheet = present({a}, {probe});
    source.answers["ProbeActivity"] = std::nullopt; // the source had nothing for it
    // chooseActivity returns true even when the activity then reports failure.
    ASSERT_TRUE(sheet->chooseActivity("ProbeActivity"));
    EXPECT_EQ(root.presentedViewController(), nullptr) << "the sheet goes away";
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done.first(), qMakePair(QStringLiteral("ProbeActivity"), false));

    auto *second = new ProbeActivity;
    QPointer<ProbeActivity> kept(second);
    sheet = present({a}, {second});
    source.answers["ProbeActivity"] = QVariantList{a};
    QVariantList seen;
    // The prepared items are captured when the activity finishes, because the activity is deleted
    // once it has finished.
    QObject::connect(second, &platform::Activity::finished, [&] { seen = second->prepared; });
    ASSERT_TRUE(sheet->chooseActivity("ProbeActivity"));
    EXPECT_EQ(seen, QVariantList{a});
    EXPECT_EQ(done.last(), qMakePair(QStringLiteral("ProbeActivity"), true));
    EXPECT_TRUE(waitUntil([&] { return !kept && !watch; })) << "activities go when they have finished";
}

TEST_F(ShareSheetTest, MailGoesToTheMailProgramThroughXdgEmail)
{
    const QString log = home() + "/mailer.log";
    // The stub writes its first argument, the mailto URL, into the log with no trailing newline;
    // %1 is replaced by the log's path.
    const QString stub = makeFile("mailer.sh", QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(log).toUtf8());
    QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // MAILER names the stub as the mail program to run.
    qputenv("MAILER", stub.toUtf8());
    // The space in the name is percent-encoded in the mailto URL, which is why the log is decoded
    // before comparing.
    const QVariant attachment = file("report one.txt");
    ActivityViewController *sheet = present({attachment}, {}, 2);
    // The file becomes the attachment and the URL ends up in the mail body.
    source.answers[ActivityViewController::TypeMail] = QVariantList{attachment, QUrl("https://example.org/a")};
    ASSERT_TRUE(sheet->chooseActivity(ActivityViewController::TypeMail));
    // The mail program starts asynchronously, so the test waits up to 20 s for completion.
    ASSERT_TRUE(waitUntil([&] { return done.size() == 1; }, 20000));
    // Unset so later tests do not see it; a failed ASSERT above skips this line.
    qunsetenv("MAILER");
    EXPECT_TRUE(done.first().second);
    const QString mailto = QUrl::fromPercentEncoding(readFile(log));
    EXPECT_TRUE(mailto.startsWith("mailto:")) << qPrintable(mailto);
    EXPECT_TRUE(mailto.contains("subject=the subject")) << qPrintable(mailto);
    // The attachment is given as a local path, not as a file URL.
    EXPECT_TRUE(mailto.contains("attach=" + attachment.toUrl().toLocalFile())) << qPrintable(mailto);
    EXPECT_TRUE(mailto.contains("body=https://example.org/a")) << qPrintable(mailto);
}

TEST_F(ShareSheetTest, PrintWritesEveryItemIntoThePdf)
{
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString picturePath = docPath("red.png");
    ASSERT_TRUE(picture.save(picturePath));
    const QVariant text = file("notes.txt", "first line\nsecond line\n");
    const QString pdf = home() + "/printed.pdf";
    // Sends printing to this PDF. The test clears the setting before printing has finished.
    platform::ShareTargets::setPrintToFile(pdf);
    ActivityViewController *sheet = present({text, QUrl::fromLocalFile(picturePath)});
    source.answers[ActivityViewController::TypePrint] = QVariantList{text, QUrl::fromLocalFile(picturePath)};
    ASSERT_TRUE(sheet->chooseActivity(ActivityViewController::TypePrint));
    platform::ShareTargets::setPrintToFile({});
    // Drawn on a worker.
    ASSERT_TRUE(waitUntil([&] { return done.size() == 1; }, 20000));
    EXPECT_TRUE(done.first().second);
    QPdfDocument document;
    ASSERT_EQ(document.load(pdf), QPdfDocument::Error::None);
    EXPECT_EQ(document.pageCount(), 2) << "the text, then the picture on a page of its own";
    EXPECT_TRUE(document.getAllText(0).text().contains("second line"));
}

TEST_F(ShareSheetTest, PrintChecksPdfsFirstAndRefusesOneThePdfEngineHangsOn)
{
    // A short 1.5 s limit makes the looping file get refused quickly; the limit is put back to
    // 5000 at the end.
    platform::PdfCheck::setTimeLimitMs(1500);
    const QString good = docPath("two.pdf");
    ASSERT_TRUE(writeTestPdf(good, 2));
    const QString loop = makeFile("loop.pdf", selfContainingPageTree());
    struct Case {
        const char *name;
        QString pdf;
        bool printed;
    };
    for (const Case &c : {Case{"a good PDF", good, true}, Case{"a page tree that contains itself", loop, false}}) {
        SCOPED_TRACE(c.name);
        done.clear();
        const QString output = home() + "/printed.pdf";
        // Removes the previous case's output so a stale file cannot pass for this one.
        QFile::remove(output);
        // The watchdog checks that the main loop kept responding while the PDF was being checked.
        MainLoopWatchdog watchdog;
        platform::ShareTargets::setPrintToFile(output);
        const QVariant item = QUrl::fromLocalFile(c.pdf);
        ActivityViewController *sheet = present({item});
        source.answers[ActivityViewController::TypePrint] = QVariantList{item};
        ASSERT_TRUE(sheet->chooseActivity(ActivityViewController::TypePrint));
        platform::ShareTargets::setPrintToFile({});
        ASSERT_TRUE(waitUntil([&] { return done.size() == 1; }, 20000));
        EXPECT_EQ(done.first().second, c.printed);
        EXPECT_MAIN_LOOP_ANSWERED(watchdog);
        QPdfDocument printed;
        // For the refused file, only the completion flag is checked.
        if (c.printed) {
            ASSERT_EQ(printed.load(output), QPdfDocument::Error::None);
            EXPECT_EQ(printed.pageCount(), 2);
        }
    }
    platform::PdfCheck::setTimeLimitMs(5000);
    // Clears the cached check results so later tests check their files again.
    platform::PdfCheck::clearCache();
}

TEST_F(ShareSheetTest, CopyPutsUrlsAndContentOnTheClipboard)
{
    const QVariant text = file("notes.txt", "pasted words");
    ActivityViewController *sheet = present({text});
    source.answers[ActivityViewController::TypeCopyToPasteboard] = QVariantList{text};
    ASSERT_TRUE(sheet->chooseActivity(ActivityViewController::TypeCopyToPasteboard));
    // Copying runs at once, so the clipboard is already set when chooseActivity returns.
    const QMimeData *data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->urls(), QList<QUrl>{text.toUrl()});
    // The clipboard holds the file's URL together with its text content.
    EXPECT_EQ(data->text(), QStringLiteral("pasted words"));

    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(docPath("blue.png")));
    const QVariant a = QUrl::fromLocalFile(docPath("blue.png"));
    const QVariant b = file("other.txt");
    // With one image file, the picture itself goes on the clipboard.
    platform::ShareTargets::copyToPasteboard({a});
    EXPECT_EQ(qvariant_cast<QImage>(QApplication::clipboard()->mimeData()->imageData()).pixelColor(5, 5),
              QColor(Qt::blue));
    platform::ShareTargets::copyToPasteboard({a, b});
    // With two items, the URLs are listed in the order they were given.
    EXPECT_EQ(QApplication::clipboard()->mimeData()->urls(), (QList<QUrl>{a.toUrl(), b.toUrl()}));
}

} // namespace

#include "ShareSheetTest.moc"
