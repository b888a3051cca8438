// The coordinator's share sheet: the activities offered for each kind of
// item, the exclusions for many files, and what each target receives
// (coordinated reads, mail zipping and its question, link files' addresses).
#include "CoordinatorFixture.h"

#include "components/zip/ZipArchive.h"
#include "platform/foundation/Plist.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/AlertController.h"

#include <QTimer>

using platform::ActivityViewController;

namespace {

// Adds helpers that open a share sheet, ask the coordinator for one activity's items while
// answering its alerts, and read back results. The results are a single path, an archive's sorted
// entry names, a large PDF, or a bare FileInfo entry.
class CoordinatorShareTest : public CoordinatorTest {
protected:
    // A sheet over `items`, presented on the coordinator's screen as the
    // coordinator presents its own.
    ActivityViewController *openSheet(const QVariantList &items)
    {
        // The sheet is given the item count and the items, with no extra activities.
        auto *sheet = new ActivityViewController(bv, int(items.size()), {}, items);
        EXPECT_TRUE(bv->controller()->present(sheet, false));
        return sheet;
    }
    // Prepares `type` for `items`, answering any question on the sheet with
    // `answer`; `asked` receives the questions' titles.
    std::optional<QVariantList> prepare(const QVariantList &items, const QString &type, const QString &answer = {},
                                        QStringList *asked = nullptr)
    {
        ActivityViewController *sheet = openSheet(items);
        // itemsForActivityType may stop on a question presented on the sheet. This timer fires
        // every 10 ms while that call turns the event loop, records the alert's title, and presses
        // answer.
        QTimer answering;
        QObject::connect(&answering, &QTimer::timeout, [&] {
            if (auto *alert = qobject_cast<platform::AlertController *>(sheet->presentedViewController())) {
                if (asked)
                    *asked << alert->alertTitle();
                alert->pressAction(answer);
            }
        });
        answering.start(10);
        const std::optional<QVariantList> result = bv->itemsForActivityType(sheet, type);
        answering.stop();
        // Dismissing the sheet leaves nothing presented for the next call or TearDown.
        sheet->dismiss(false);
        return result;
    }
    QString onlyPath(const std::optional<QVariantList> &items)
    {
        // Any result other than exactly one item yields a marker string, so a failing comparison
        // prints something readable.
        if (!items || items->size() != 1)
            return QStringLiteral("<no single item>");
        return items->first().toUrl().toLocalFile();
    }
    static QStringList entryNames(const QString &archive)
    {
        std::vector<brevane::zip::ZipEntry> entries;
        QStringList names;
        // list returns false on success, and on failure the names stay empty. Sorting makes
        // comparisons independent of archive order.
        if (!brevane::zip::ZipArchive::list(archive, entries))
            for (const auto &e : entries)
                names << QString::fromUtf8(e.rawName);
        names.sort();
        return names;
    }
    // Six megabytes of 'x' makes a PDF large enough that mail asks whether to zip it.
    QVariant bigPdf() { return QUrl::fromLocalFile(makeFile("report.pdf", QByteArray(6 * 1024 * 1024, 'x'))); }
    static FileInfoPtr entry(const QString &path, const QString &container = {}, bool ubique = false)
    {
        // Only the path, the container name and the ubique flag are set. Every other field keeps
        // FileInfo's defaults.
        FileInfoPtr e = FileInfo::create();
        e->URL = QUrl::fromLocalFile(path);
        e->containerName = container;
        e->ubique = ubique;
        return e;
    }
};

TEST_F(CoordinatorShareTest, ActivitySetsFollowTheItem)
{
    using R = BVDelegate::ShareRouting;
    const auto names = [](const char *list) { return QString::fromLatin1(list).split(' '); };
    // The six activities that lead every list with files. The no-files case lists them in a
    // different order.
    const QString head = "Crop Music Video PDF OpenIn Preview ";
    struct Case {
        const char *what;
        R routing;
        QString expected;
    };
    // files, own, ubique, provider, search, count
    const Case cases[] = {
        {"a text", {false, false, false, false, false, 0}, "Crop Music Video OpenIn PDF Preview WebArch Browser Photo"},
        {"local files", {true, false, false, false, false, 3},
         head + "WebArch Browser Photo Edit Export LMove Rename Dup Zip UnZip Delete"},
        {"a provider's document", {true, false, true, true, false, 1},
         head + "WebArch Browser Photo Edit Export Move"},
        {"one other drive file", {true, false, true, false, false, 1},
         head + "WebArch Browser Photo Edit Export LMove Move Rename Share Zip UnZip Delete"},
        {"other drive files", {true, false, true, false, false, 2},
         head + "WebArch Browser Photo Edit Rename Share Zip UnZip Delete"},
        {"own, found, one", {true, true, true, false, true, 1},
         head + "WebArch Browser Photo Edit Export Rename Dup Share Zip UnZip Delete"},
        {"own, found, 50", {true, true, true, false, true, 50},
         head + "Browser Edit Export Rename Dup Share Zip UnZip Delete"},
        {"own, found, 51", {true, true, true, false, true, 51}, head + "Browser Edit Rename Share Zip UnZip Delete"},
        {"own, one", {true, true, true, false, false, 1},
         head + "WebArch Browser Photo Edit Export Move LMove Rename Dup Share Zip UnZip Delete"},
        {"own, 2", {true, true, true, false, false, 2},
         head + "Browser Edit Export LMove Rename Dup Share Zip UnZip Delete"},
        {"own, 51", {true, true, true, false, false, 51}, head + "Browser Edit LMove Rename Share Zip UnZip Delete"},
    };
    // Worked rows: a provider's document gets Move but no LMove, Rename, Zip or Delete. Two
    // other-drive files lose Export, LMove and Move compared with one. Own files found by search
    // never get Move or LMove. WebArch and Photo appear only for one item. At 50 found items
    // Export and Dup remain, and at 51 both are gone. Outside search, two own files already drop
    // Move.
    for (const Case &c : cases)
        EXPECT_EQ(BVDelegate::activityNamesFor(c.routing), names(c.expected.toLatin1().constData())) << c.what;
}

// The sheet's work runs a moment after it is asked for; the browser that
// asked may be gone by then (a closed window, the end of a search).
TEST_F(CoordinatorShareTest, TheAskingBrowserIsForgottenWhenItGoes)
{
    // The sheet's work can run after the asking browser is gone, so destroying the browser that
    // was set as tableSender must leave the coordinator reading back null.
    auto asking = std::make_unique<StandInBrowser>(documents());
    bv->setTableSender(asking.get());
    ASSERT_EQ(bv->tableSender(), asking.get());
    asking.reset();
    EXPECT_EQ(bv->tableSender(), nullptr);
}

TEST_F(CoordinatorShareTest, ElevenFilesOfferNoMailOrMessage)
{
    // Ten files is the last count that keeps mail and messages. At eleven, mail is no longer
    // visible and messages are excluded.
    for (const int count : {10, 11}) {
        QList<FileInfoPtr> selection;
        for (int i = 0; i < count; ++i)
            selection << entry(makeFile(QStringLiteral("n%1/f%2.txt").arg(count).arg(i), "x"));
        // The selection is a list of FileInfo entries wrapped in one QVariant.
        bv->showActivityViewController(&browser->screen, QVariant::fromValue(selection));
        ASSERT_TRUE(waitUntil([&] { return bv->activityController() && !bv->hudShown(); }));
        ActivityViewController *sheet = bv->activityController();
        // The sheet holds one placeholder per file.
        EXPECT_EQ(sheet->maximumItems(), count);
        EXPECT_EQ(sheet->placeholderItems().size(), count);
        EXPECT_EQ(sheet->visibleSystemActivityTypes().contains(ActivityViewController::TypeMail), count < 11);
        EXPECT_EQ(sheet->excludedActivityTypes().contains(ActivityViewController::TypeMessage), count >= 11);
        // Several local files: the batch actions only.
        QStringList shown;
        for (auto *a : sheet->visibleApplicationActivities())
            shown << a->activityType();
        EXPECT_EQ(shown, (QStringList{"RBLocalMoveActivity", "RBDuplicateActivity", "RBZipActivity",
                                      "RBDeleteActivity"}));
        sheet->dismiss(false);
    }
}

TEST_F(CoordinatorShareTest, OneEntryOfTheOwnFolderOffersBothMoves)
{
    // A single file in the own container, with a container name and ubique true, is offered both
    // the drive move and the local move. The placeholder is its file URL.
    bv->showActivityViewController(&browser->screen,
                                   QVariant::fromValue(entry(makeFile("doc.txt", "x"), "Brevane", true)));
    ASSERT_TRUE(waitUntil([&] { return bv->activityController() && !bv->hudShown(); }));
    QStringList types;
    for (auto *a : bv->activityController()->applicationActivities())
        types << a->activityType();
    EXPECT_TRUE(types.contains("RBMoveActivity"));
    EXPECT_TRUE(types.contains("RBLocalMoveActivity"));
    EXPECT_EQ(bv->activityController()->placeholderItems(), QVariantList{QUrl::fromLocalFile(docPath("doc.txt"))});
}

TEST_F(CoordinatorShareTest, LargeMailAttachmentAsksWhetherToZip)
{
    const QVariant pdf = bigPdf();
    QStringList asked;
    // Answering "Zip" gives, in the temporary directory, the file name plus ".zip", holding the
    // file under its own name.
    const QString zipped = onlyPath(prepare({pdf}, ActivityViewController::TypeMail, "Zip", &asked));
    EXPECT_EQ(asked, QStringList{"Hold On!"});
    EXPECT_TRUE(zipped.startsWith(bv->temporaryDirectory())) << qPrintable(zipped);
    EXPECT_TRUE(zipped.endsWith("/report.pdf.zip")) << qPrintable(zipped);
    EXPECT_EQ(entryNames(zipped), QStringList{"report.pdf"});

    asked.clear();
    // "Don't Zip" hands over the original path.
    EXPECT_EQ(onlyPath(prepare({pdf}, ActivityViewController::TypeMail, "Don't Zip", &asked)), pdf.toUrl().toLocalFile());
    EXPECT_EQ(asked, QStringList{"Hold On!"});

    // Printing the same file asks nothing.
    asked.clear();
    EXPECT_EQ(onlyPath(prepare({pdf}, ActivityViewController::TypePrint, "Zip", &asked)), pdf.toUrl().toLocalFile());
    EXPECT_TRUE(asked.isEmpty());

    // With "compressAttachments" on, no question and a zip.
    setBool(Pref::CompressAttachments, true);
    asked.clear();
    EXPECT_TRUE(onlyPath(prepare({pdf}, ActivityViewController::TypeMail, "Don't Zip", &asked)).endsWith(".pdf.zip"));
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(CoordinatorShareTest, CancelAtTheZipQuestionEndsWithNothing)
{
    QStringList asked;
    // With two items, cancelling the question for the large one yields no items at all rather than
    // a partial list.
    const std::optional<QVariantList> items =
        prepare({bigPdf(), QUrl::fromLocalFile(makeFile("small.txt", "x"))}, ActivityViewController::TypeMail,
                "Cancel", &asked);
    EXPECT_EQ(asked, QStringList{"Hold On!"});
    EXPECT_FALSE(items.has_value());
    EXPECT_FALSE(bv->hudShown()) << "the overlay is hidden";
}

TEST_F(CoordinatorShareTest, FoldersAndPackagesAreZippedForMail)
{
    makeFile("Album/one.txt", "1");
    makeFile("Album/sub/two.txt", "2");
    // A home whose temporary folder is not there yet.
    ASSERT_TRUE(QDir(bv->temporaryDirectory()).removeRecursively());
    // A folder is zipped into <name>.zip, and its subfolders' paths are kept inside the archive.
    const QString album = onlyPath(prepare({QUrl::fromLocalFile(docPath("Album"))}, ActivityViewController::TypeMail));
    EXPECT_TRUE(album.endsWith("/Album.zip")) << qPrintable(album);
    EXPECT_TRUE(entryNames(album).contains("sub/two.txt")) << qPrintable(entryNames(album).join(' '));

    // A folder with the .pages extension is treated as a package. The archive takes the package's
    // own name and is a file, with entries relative to the package.
    makeFile("Letter.pages/index.xml", "<doc/>");
    const QString letter =
        onlyPath(prepare({QUrl::fromLocalFile(docPath("Letter.pages"))}, ActivityViewController::TypeMail));
    EXPECT_TRUE(letter.endsWith("/Letter.pages")) << qPrintable(letter);
    EXPECT_TRUE(QFileInfo(letter).isFile()) << "an archive under the package's name";
    EXPECT_EQ(entryNames(letter), QStringList{"index.xml"});
    EXPECT_FALSE(QFileInfo::exists(letter + ".tmp"));
    EXPECT_TRUE(QFileInfo(docPath("Letter.pages")).isDir()) << "the package itself stays";
}

TEST_F(CoordinatorShareTest, TwoAttachmentsOfOneNameDoNotMeet)
{
    makeFile("a/Album/one.txt", "from a");
    makeFile("b/Album/one.txt", "from b");
    // Two folders both named Album zip to two different files in the temporary directory, each
    // ending in /Album.zip, so one does not overwrite the other.
    const std::optional<QVariantList> items = prepare(
        {QUrl::fromLocalFile(docPath("a/Album")), QUrl::fromLocalFile(docPath("b/Album"))}, ActivityViewController::TypeMail);
    ASSERT_TRUE(items && items->size() == 2);
    const QString first = items->at(0).toUrl().toLocalFile();
    const QString second = items->at(1).toUrl().toLocalFile();
    EXPECT_NE(first, second);
    for (const QString &path : {first, second}) {
        EXPECT_TRUE(path.startsWith(bv->temporaryDirectory())) << qPrintable(path);
        EXPECT_TRUE(path.endsWith("/Album.zip")) << qPrintable(path);
        EXPECT_TRUE(QFileInfo(path).isFile()) << qPrintable(path);
    }
}

TEST_F(CoordinatorShareTest, AnotherProvidersDocumentIsCopiedThroughTheStore)
{
    // A file under Containers/Shared/AppGroup is handled as another provider's document. For print
    // and copy it is copied into the temporary directory under its own name with its content.
    const QString original = makeFile("Containers/Shared/AppGroup/shared doc.txt", "provider content");
    for (const QString &type : {ActivityViewController::TypePrint, ActivityViewController::TypeCopyToPasteboard}) {
        const QString copy = onlyPath(prepare({QUrl::fromLocalFile(original)}, type));
        EXPECT_NE(copy, original) << qPrintable(type);
        EXPECT_TRUE(copy.startsWith(bv->temporaryDirectory())) << qPrintable(copy);
        EXPECT_TRUE(copy.endsWith("/shared doc.txt")) << qPrintable(copy);
        EXPECT_EQ(readFile(copy), QByteArray("provider content")) << qPrintable(type);
    }
}

TEST_F(CoordinatorShareTest, WebTargetsGetAddresses)
{
    const QString webloc = docPath("site.webloc");
    // writeFile returns false on success. The link file is a property list whose URL key holds the
    // address.
    ASSERT_FALSE(platform::Plist::writeFile(webloc, QVariantMap{{"URL", "https://example.com/page"}}));
    const QVariant link = QUrl::fromLocalFile(webloc);
    // Mail, messages and the browser target all receive the address from the link file instead of
    // the file itself.
    for (const QString &type : {ActivityViewController::TypeMail, ActivityViewController::TypeMessage,
                                QStringLiteral("activity.OpenInSafari")}) {
        const std::optional<QVariantList> items = prepare({link}, type);
        ASSERT_TRUE(items && items->size() == 1) << qPrintable(type);
        EXPECT_EQ(items->first().toUrl(), QUrl("https://example.com/page")) << qPrintable(type);
    }
    // A text file has no address for the browser: nothing.
    const QVariant text = QUrl::fromLocalFile(makeFile("notes.txt", "x"));
    // A plain text file has no address, so the browser and web-archive targets get no items.
    EXPECT_FALSE(prepare({text}, QStringLiteral("activity.OpenInSafari")).has_value());
    EXPECT_FALSE(prepare({text}, QStringLiteral("RBIWebArchiveActivity")).has_value());
    // Mail sends the file itself; targets without a routing word get the placeholders.
    EXPECT_EQ(onlyPath(prepare({text}, ActivityViewController::TypeMail)), text.toUrl().toLocalFile());
    // Rename is not a routing target, so the sheet's placeholders come back unchanged, including a
    // plain string.
    EXPECT_EQ(prepare({text, QStringLiteral("words")}, QStringLiteral("RBRenameActivity")),
              (QVariantList{text, QStringLiteral("words")}));
}

TEST_F(CoordinatorShareTest, SubjectOnlyForMailAndMessages)
{
    const struct {
        // Mail, messages and the outside type listed get the subject with its two leading spaces.
        // Print, copy and the zip activity get an empty string.
        QString type;
        QString subject;
    } cases[] = {
        {ActivityViewController::TypeMail, "  Sent from Brevane"},
        {ActivityViewController::TypeMessage, "  Sent from Brevane"},
        {"com.example.MAILER", "  Sent from Brevane"},
        {ActivityViewController::TypePrint, ""},
        {ActivityViewController::TypeCopyToPasteboard, ""},
        {"RBZipActivity", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bv->subjectForActivityType(nullptr, c.type), c.subject) << qPrintable(c.type);
}

} // namespace

#include "browser/BVLocalTableViewController.h"
#include "platform/ui/CollectionView.h"

namespace {

TEST_F(CoordinatorShareTest, LongPressOnAnEntryOpensTheSheetForIt)
{
    const QString file = makeFile("pressed.txt", "x");
    // The shell's own local browsers live under the tab, and the first one is used.
    const QList<BVLocalTableViewController *> browsers = tab->findChildren<BVLocalTableViewController *>();
    ASSERT_FALSE(browsers.isEmpty());
    BVLocalTableViewController *local = browsers.first();
    // Documents holds only pressed.txt, so the listing settles at one entry after the reload.
    local->reloadLocalFiles(false);
    ASSERT_TRUE(waitUntil([&] { return local->listing().count() == 1; }, 10000));
    // A long press on row 0 opens the sheet for that entry and makes the pressing browser the
    // tableSender.
    local->currentView()->longPressRow(platform::IndexPath{0, 0});
    ASSERT_TRUE(waitUntil([&] { return bv->activityController() && !bv->hudShown(); }));
    EXPECT_EQ(bv->activityController()->placeholderItems(), QVariantList{QUrl::fromLocalFile(file)});
    EXPECT_EQ(bv->tableSender(), static_cast<BVTableSender *>(local));
    bv->activityController()->dismiss(false);
}

} // namespace
