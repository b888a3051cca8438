/*
 * Builds the texts, tones and glyphs of one entry's list cell and grid cell from the FileInfo and
 * the Context the caller gathered, sharing a few helpers for transfer state, upload progress and
 * download text. Each builder sets its fields in a fixed order, and later steps overwrite earlier
 * ones. The transfer or modified-date text comes first, then folder text. Then the red tone for a
 * conflict, and last the grey tone for deleted, renamed or moved entries. So when several cases
 * hold, the one set last is what shows.
 */
#include "EntryCellContent.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"

using platform::L;

namespace {

// Values fill the format's placeholders in order. For example, "%ld%@ of %@" with {"37", "%",
// "1.00 MB"} gives "37% of 1.00 MB"; the percent sign is passed as a value for the %@ that follows
// %ld.
QString fill(const QString &format, const QStringList &values) { return platform::stringWithFormat(format, values); }

QString number(qint64 n) { return QString::number(n); }

// Both builders treat downstate 2 and 3 alike for the orange tone. Only 3 gets the progress text
// and DownloadingGlyph.
bool isTransferState(qint64 downstate) { return downstate == 2 || downstate == 3; }

// Both callers pass 100, so an upload that reached 100% is shown as a plain entry. Folders never
// count as uploading.
bool isUploading(const FileInfo &e, qint64 belowPercent)
{
    return e.upstate == 1 && FileInfo::percentValue(e.percentageUp) < belowPercent && !e.isDirectory;
}

} // namespace

QString EntryCellContent::downloadText(const FileInfo &e)
{
    const qint64 percent = FileInfo::percentValue(e.percentageDown);
    const QString size = FileInfo::sizeText(e.bytes);
    // Only an exact 0 gets the "Pending" prefix, so 1% already reads "1% of …".
    if (percent == 0)
        return fill(L("Pending, %ld%@ of %@"), {number(percent), QStringLiteral("%"), size});
    return fill(L("%ld%@ of %@"), {number(percent), QStringLiteral("%"), size});
}

bool EntryCellContent::isInConflict(const QString &documentState)
{
    // An empty state is never a conflict. Otherwise the state must equal the localized conflict
    // text exactly.
    return !documentState.isEmpty() && documentState == L("Document is in conflict");
}

quint64 EntryCellContent::countItems(const QString &folderPath)
{
    return quint64(platform::FileManager::contentsOfDirectory(folderPath).size());
}

ListCellContent EntryCellContent::list(const FileInfo &e, const Context &c)
{
    ListCellContent cell;
    const QString size = FileInfo::sizeText(e.bytes);
    // The transfer branch needs a metadata item. Without one, the modified date is used if valid,
    // and otherwise the detail stays empty.
    if (e.metadataItem && isTransferState(e.downstate)) {
        cell.detailTone = CellTone::Orange;
        if (e.downstate == 3) {
            cell.detail = downloadText(e);
            cell.accessoryGlyph = DownloadingGlyph;
        } else {
            cell.detail = fill(L("%@, %@ %@"), {size, L("created"), FileInfo::dateText(e.fileCreated, c.now)});
            cell.accessoryGlyph = NotDownloadedGlyph;
        }
    } else if (e.fileModified.isValid()) {
        const QString modified = FileInfo::dateText(e.fileModified, c.now);
        // Example: an upload at 37% of 1.00 MB reads "37% of 1.00 MB, <modified date>" in orange
        // with UploadingListGlyph.
        if (isUploading(e, 100)) {
            cell.detailTone = CellTone::Orange;
            cell.detail = fill(L("%ld%@ of %@, %@"),
                               {number(FileInfo::percentValue(e.percentageUp)), QStringLiteral("%"), size, modified});
            cell.accessoryGlyph = UploadingListGlyph;
        } else {
            cell.detail = fill(L("%@, %@ %@"), {size, L("updated"), modified});
        }
    }

    cell.title = e.nameText(c.showExtensions);
    if (c.cloudBrowser && e.external) {
        // The tail starts at the plain title's length: "Notes.txt" gives 9, and " in <container>"
        // follows from there.
        cell.titleTailStart = int(cell.title.size());
        cell.title = fill(L("%@ %@ %@"), {cell.title, L("in"), e.containerName});
    }

    if (e.isDirectory) {
        // A folder replaces any detail and glyph set above with its item count, and adds the
        // document state on a second line.
        cell.detail = fill(L("%lu Items, %@ %@"),
                           {number(qint64(c.itemCount)), L("updated"), FileInfo::dateText(e.fileModified, c.now)});
        if (!c.documentState.isEmpty())
            cell.detail += QLatin1Char('\n') + c.documentState;
        cell.accessoryGlyph = 0;
        cell.disclosureIndicator = true;
    }
    // This runs after the transfer branches, so red replaces their orange.
    if (isInConflict(c.documentState))
        cell.detailTone = CellTone::Red;
    if (e.deleted || e.renamed || e.moved) {
        cell.titleTone = CellTone::Grey;
        cell.acceptsLongPress = false;
    }
    return cell;
}

GridCellContent EntryCellContent::grid(const FileInfo &e, const Context &c)
{
    GridCellContent cell;
    cell.name = e.nameText(c.showExtensions);
    const QString size = FileInfo::sizeText(e.bytes);
    if (e.external) {
        cell.label101 = fill(L("%@ %@"), {L("in"), e.containerName});
        cell.label102 = size;
    } else {
        cell.label101 = size;
    }
    // These references point at whichever label holds the size (label102 for external entries), so
    // the transfer and upload texts below replace the size and not the container text.
    QString &sizeLabel = e.external ? cell.label102 : cell.label101;
    CellTone &sizeTone = e.external ? cell.label102Tone : cell.label101Tone;

    if (e.metadataItem) {
        if (isTransferState(e.downstate)) {
            sizeTone = CellTone::Orange;
            sizeLabel = e.downstate == 3 ? downloadText(e) : size;
            cell.stateGlyph = e.downstate == 3 ? DownloadingGlyph : NotDownloadedGlyph;
        }
        // Checked after the transfer state, so an upload's text and UploadingGridGlyph win when
        // both hold.
        if (isUploading(e, 100)) {
            sizeTone = CellTone::Orange;
            sizeLabel =
                fill(L("%ld%@ of %@"), {number(FileInfo::percentValue(e.percentageUp)), QStringLiteral("%"), size});
            cell.stateGlyph = UploadingGridGlyph;
        }
    }
    if (e.isDirectory)
        cell.label101 = fill(L("%lu Items"), {number(qint64(c.itemCount))});

    if (isInConflict(c.documentState)) {
        cell.label101Tone = CellTone::Red;
        cell.label102Tone = CellTone::Red;
    }
    if (e.deleted || e.renamed || e.moved) {
        // Set last, so grey replaces both the orange and the red set above.
        cell.nameTone = cell.label101Tone = cell.label102Tone = CellTone::Grey;
        cell.acceptsLongPress = false;
    }
    return cell;
}
