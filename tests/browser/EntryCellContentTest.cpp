/*
 * Checks how EntryCellContent turns one FileInfo plus a Context into the text, tones and glyphs of
 * a list row or a grid cell, and how countItems counts a folder on disk. The builders nest: entry
 * makes a local file one hour old, cloud adds a metadata item and download state, uploading adds
 * upload state on top of that, and folder makes a directory. `with` applies a single change to a
 * copy, and context fixes the clock and the folder's item count. Every case passes kNow as the
 * current time, so a file changed an hour earlier always reads "2:00 PM".
 */
#include "browser/EntryCellContent.h"

#include "support/TestHome.h"

namespace {

// A fixed current time, so the relative date texts come out the same on every run.
const QDateTime kNow(QDate(2026, 6, 10), QTime(15, 0));

// Cloud entries carry a metadata item; its content does not matter here.
std::shared_ptr<const platform::MetadataItem> someMetadata()
{
    // The aliasing constructor shares ownership of one function-local static int and returns a
    // non-null pointer to it, so every call yields the same address and nothing is ever freed.
    static const auto owner = std::make_shared<int>(0);
    return std::shared_ptr<const platform::MetadataItem>(owner,
                                                         reinterpret_cast<const platform::MetadataItem *>(owner.get()));
}

// The default size is 1048576 bytes, which the cases show as "1.00 MB". The file was changed one
// hour before kNow and created three days before it, and the cases that show a creation date read
// it from there.
FileInfo entry(const QString &name, quint64 bytes = 1048576)
{
    FileInfo e;
    e.URL = QUrl::fromLocalFile(QStringLiteral("/docs/") + name);
    e.displayName = name;
    e.bytes = bytes;
    e.fileModified = kNow.addSecs(-3600);
    e.fileCreated = kNow.addDays(-3);
    return e;
}

// Sets the cloud fields from the arguments and keeps entry's size and dates, so every cloud case
// shows "1.00 MB".
FileInfo cloud(const QString &name, qint64 downstate, double percentDown = 0)
{
    FileInfo e = entry(name);
    e.metadataItem = someMetadata();
    e.ubique = true;
    e.downstate = downstate;
    e.percentageDown = percentDown;
    return e;
}

// Always builds "Up.pdf" with upstate 1. Only the percentage and whether it is a folder vary
// between cases.
FileInfo uploading(double percent, bool folder = false)
{
    FileInfo e = cloud("Up.pdf", 0);
    e.upstate = 1;
    e.percentageUp = percent;
    e.isDirectory = folder;
    return e;
}

FileInfo folder(const QString &name)
{
    FileInfo e = entry(name, 4096);
    e.isDirectory = true;
    return e;
}

// Takes the entry by value and changes that copy, so a shared base such as `report` can feed
// several cases unchanged.
FileInfo with(FileInfo e, const std::function<void(FileInfo &)> &change)
{
    change(e);
    return e;
}

// Only the clock, the folder item count and the document state are set. Every other Context field
// keeps its default.
EntryCellContent::Context context(quint64 items = 0, const QString &state = {})
{
    EntryCellContent::Context c;
    c.now = kNow;
    c.itemCount = items;
    c.documentState = state;
    return c;
}

} // namespace

TEST(EntryCellContentTest, ListDetailTextsTonesAndGlyphs)
{
    // Built with the same formatter and clock as the code under test, so the "not downloaded" case
    // does not depend on how a three-day-old date is worded.
    const QString threeDaysAgo = FileInfo::dateText(kNow.addDays(-3), kNow);
    const struct {
        const char *what;
        FileInfo e;
        EntryCellContent::Context c;
        QString detail;
        CellTone tone;
        char32_t glyph;
    } cases[] = {
        {"local file", entry("a.pdf", 1500), context(), "1.46 KB, updated 2:00 PM", CellTone::Normal, 0},
        {"no date", with(entry("a.pdf"), [](FileInfo &e) { e.fileModified = {}; }), context(), "", CellTone::Normal, 0},
        {"download pending", cloud("d.pdf", 3, 0.6), context(), "Pending, 0% of 1.00 MB", CellTone::Orange,
         EntryCellContent::DownloadingGlyph},
        {"downloading", cloud("d.pdf", 3, 1.2), context(), "1% of 1.00 MB", CellTone::Orange,
         EntryCellContent::DownloadingGlyph},
        {"not downloaded", cloud("d.pdf", 2), context(), "1.00 MB, created " + threeDaysAgo, CellTone::Orange,
         EntryCellContent::NotDownloadedGlyph},
        {"current cloud file", cloud("d.pdf", 0), context(), "1.00 MB, updated 2:00 PM", CellTone::Normal, 0},
        {"uploading", uploading(37.9), context(), "37% of 1.00 MB, 2:00 PM", CellTone::Orange,
         EntryCellContent::UploadingListGlyph},
        {"upload complete", uploading(100), context(), "1.00 MB, updated 2:00 PM", CellTone::Normal, 0},
        {"uploading folder", uploading(50, true), context(2), "2 Items, updated 2:00 PM", CellTone::Normal, 0},
        {"folder", folder("Projects"), context(3), "3 Items, updated 2:00 PM", CellTone::Normal, 0},
        {"empty folder", folder("Empty"), context(0), "0 Items, updated 2:00 PM", CellTone::Normal, 0},
        {"folder with state", folder("Shared"), context(1, "Uploading"), "1 Items, updated 2:00 PM\nUploading",
         CellTone::Normal, 0},
        {"conflict", cloud("c.pdf", 0), context(0, "Document is in conflict"), "1.00 MB, updated 2:00 PM",
         CellTone::Red, 0},
    };
    // Besides each case's own values, every row here expects a disclosure indicator only on
    // directories, a normal title tone and long press accepted.
    for (const auto &c : cases) {
        const ListCellContent cell = EntryCellContent::list(c.e, c.c);
        EXPECT_EQ(cell.detail, c.detail) << c.what;
        EXPECT_EQ(cell.detailTone, c.tone) << c.what;
        EXPECT_EQ(cell.accessoryGlyph, c.glyph) << c.what;
        EXPECT_EQ(cell.disclosureIndicator, c.e.isDirectory) << c.what;
        EXPECT_EQ(cell.titleTone, CellTone::Normal) << c.what;
        EXPECT_TRUE(cell.acceptsLongPress) << c.what;
    }
}

TEST(EntryCellContentTest, ListTitles)
{
    // With extensions hidden only the last suffix goes, so "Report.final.pdf" shows as
    // "Report.final".
    const FileInfo report = entry("Report.final.pdf");
    EXPECT_EQ(EntryCellContent::list(report, context()).title, "Report.final.pdf");
    auto hidden = context();
    hidden.showExtensions = false;
    EXPECT_EQ(EntryCellContent::list(report, hidden).title, "Report.final");

    FileInfo external = cloud("Letter.pages", 0);
    external.external = true;
    external.containerName = "Pages";
    auto inCloud = context();
    inCloud.cloudBrowser = true;
    const ListCellContent cell = EntryCellContent::list(external, inCloud);
    EXPECT_EQ(cell.title, "Letter.pages in Pages");
    // The tail starts right after "Letter.pages", which is 12 characters long, so the part from "
    // in Pages" onward can be styled apart from the name.
    EXPECT_EQ(cell.titleTailStart, 12);
    EXPECT_EQ(EntryCellContent::list(external, context()).titleTailStart, -1); // only the cloud browser says where

    // The unary plus turns each captureless lambda into a plain function pointer, which gives the
    // braced list a single element type.
    for (auto change : {+[](FileInfo &e) { e.deleted = true; }, +[](FileInfo &e) { e.renamed = true; },
                        +[](FileInfo &e) { e.moved = true; }}) {
        // A deleted, renamed or moved entry gets a grey title and refuses long press.
        const ListCellContent gone = EntryCellContent::list(with(report, change), context());
        EXPECT_EQ(gone.titleTone, CellTone::Grey);
        EXPECT_FALSE(gone.acceptsLongPress);
    }
}

TEST(EntryCellContentTest, GridLabels)
{
    // 45.5% is shown as "45%", so the percentage is truncated and not rounded.
    FileInfo external = cloud("Letter.pages", 3, 45.5);
    external.external = true;
    external.containerName = "Pages";
    const struct {
        const char *what;
        FileInfo e;
        EntryCellContent::Context c;
        QString label101, label102;
        CellTone tone101, tone102;
        char32_t glyph;
    } cases[] = {
        {"local file", entry("a.pdf", 1023), context(), "1023 bytes", "", CellTone::LightGrey, CellTone::LightGrey, 0},
        {"external downloading", external, context(), "in Pages", "45% of 1.00 MB", CellTone::LightGrey,
         CellTone::Orange, EntryCellContent::DownloadingGlyph},
        {"pending", cloud("d.pdf", 3, 0.2), context(), "Pending, 0% of 1.00 MB", "", CellTone::Orange,
         CellTone::LightGrey, EntryCellContent::DownloadingGlyph},
        {"not downloaded", cloud("d.pdf", 2), context(), "1.00 MB", "", CellTone::Orange, CellTone::LightGrey,
         EntryCellContent::NotDownloadedGlyph},
        {"uploading", uploading(99.9), context(), "99% of 1.00 MB", "", CellTone::Orange, CellTone::LightGrey,
         EntryCellContent::UploadingGridGlyph},
        {"uploaded", uploading(100), context(), "1.00 MB", "", CellTone::LightGrey, CellTone::LightGrey, 0},
        {"folder", folder("Projects"), context(4), "4 Items", "", CellTone::LightGrey, CellTone::LightGrey, 0},
        {"conflict", cloud("c.pdf", 0), context(0, "Document is in conflict"), "1.00 MB", "", CellTone::Red,
         CellTone::Red, 0},
        {"renamed", with(entry("r.pdf"), [](FileInfo &e) { e.renamed = true; }), context(), "1.00 MB", "",
         CellTone::Grey, CellTone::Grey, 0},
    };
    // The last check ties the grey name tone to long press being refused, so a renamed entry must
    // have both and no other case may have either.
    for (const auto &c : cases) {
        const GridCellContent cell = EntryCellContent::grid(c.e, c.c);
        EXPECT_EQ(cell.label101, c.label101) << c.what;
        EXPECT_EQ(cell.label102, c.label102) << c.what;
        EXPECT_EQ(cell.label101Tone, c.tone101) << c.what;
        EXPECT_EQ(cell.label102Tone, c.tone102) << c.what;
        EXPECT_EQ(cell.stateGlyph, c.glyph) << c.what;
        EXPECT_EQ(cell.nameTone == CellTone::Grey, !cell.acceptsLongPress) << c.what;
    }
}

class FolderCountTest : public TestHome {};

TEST_F(FolderCountTest, CountsEveryItemOfTheFolder)
{
    makeFolder("Empty");
    makeFile("Full/a.txt");
    makeFile("Full/.hidden");
    makeFolder("Full/Sub");
    // "Full" counts as 3 because the hidden file and the sub-folder count along with a.txt. A
    // folder that does not exist counts as 0 and does not fail.
    EXPECT_EQ(EntryCellContent::countItems(docPath("Empty")), 0u);
    EXPECT_EQ(EntryCellContent::countItems(docPath("Full")), 3u);
    EXPECT_EQ(EntryCellContent::countItems(docPath("Missing")), 0u);
}
