#pragma once

#include "vocabulary/FileInfo.h"

#include <QDateTime>
#include <QString>

// How a text of a cell is coloured; the screens map tones to their palette.
enum class CellTone {
    Normal,    // the label colour (list detail: light text in dark mode, else dark text)
    LightGrey, // the grid cell's detail labels
    Grey,      // entries that were deleted, renamed or moved
    Orange,    // transfers: downloading, not downloaded, uploading
    Red,       // a document in conflict
};

// What the list cell shows for an entry.
struct ListCellContent {
    QString title;
    // Where the light-grey 12-point tail of the title begins (" in <container>"
    // of an external cloud entry); -1 when the title has none.
    int titleTailStart = -1;
    CellTone titleTone = CellTone::Normal;
    QString detail; // wraps by words
    CellTone detailTone = CellTone::Normal;
    char32_t accessoryGlyph = 0;      // icon-font glyph, 18 by 18 points; 0 for none
    bool disclosureIndicator = false; // folders
    bool acceptsLongPress = true;     // not for deleted, renamed or moved entries
};

// What the grid cell shows: its name label (tag 99), its two detail labels
// (tags 101 and 102) and its state glyph (tag 1001, hidden when 0).
struct GridCellContent {
    QString name;
    CellTone nameTone = CellTone::Normal;
    QString label101;
    CellTone label101Tone = CellTone::LightGrey;
    QString label102;
    CellTone label102Tone = CellTone::LightGrey;
    char32_t stateGlyph = 0;
    bool acceptsLongPress = true;
};

/*
 * The texts, tones and glyphs of the browser cells for one entry, from the
 * entry alone plus what the cell gathered: the document state text the cloud
 * store reported (empty when none), the item count of a folder, and whether
 * extensions are shown. Pure: the screens fill their widgets from it.
 */
class EntryCellContent {
public:
    static constexpr char32_t NotDownloadedGlyph = 0xF408;
    static constexpr char32_t DownloadingGlyph = 0xF407;
    static constexpr char32_t UploadingListGlyph = 0xF40A;
    static constexpr char32_t UploadingGridGlyph = 0xF40B;

    struct Context {
        bool showExtensions = true;
        bool cloudBrowser = false; // the list title names the container of external entries
        QString documentState;     // the cloud store's state text of the entry's path
        quint64 itemCount = 0;     // folders: entries counted for this cell
        QDateTime now = QDateTime::currentDateTime();
    };

    static ListCellContent list(const FileInfo &entry, const Context &context);
    static GridCellContent grid(const FileInfo &entry, const Context &context);

    // The number of items in a folder, hidden ones included (a plain listing).
    static quint64 countItems(const QString &folderPath);
    // The transfer text of a download in progress: "37% of 1.00 MB", or
    // "Pending, 0% of 1.00 MB" before the first whole percent.
    static QString downloadText(const FileInfo &entry);
    static bool isInConflict(const QString &documentState);
};
