#pragma once

#include "browser/BVTableViewController.h"
#include "platform/ui/Cell.h"
#include "platform/ui/CollectionView.h"

#include <QStringList>

// What a browser screen shows, read the way the screen tests compare it.
namespace BrowserReadings {

// The titles of the browser's entries, in listing order.
inline QStringList names(BVTableViewController *browser)
{
    QStringList out;
    for (const FileInfoPtr &entry : browser->getFileList())
        out << entry->title();
    return out;
}

// The titles of the view's cells. Only rows in sight have cells; the folders
// the tests list fit on screen.
inline QStringList cellTitles(platform::CollectionView *view)
{
    QStringList out;
    for (int row = 0; row < view->numberOfRows(0); ++row)
        if (platform::Cell *cell = view->cellForRow({0, row}))
            out << cell->title();
    return out;
}

} // namespace BrowserReadings
