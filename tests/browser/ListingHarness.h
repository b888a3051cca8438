/*
 * Builds a test double of a local browser screen around a LocalFolderLoader and an
 * EntryImageLoader that share one recursive lock with the harness's file list. The loader reads
 * the folder, sorts through the sortFiles callback and reports by signals. The harness replaces
 * its list under the lock, counts listings, empty starts, folder changes and image updates, and
 * asks for an image for every listed entry that has none. named and names read the list under the
 * same lock.
 */
#pragma once

#include "browser/EntryImageLoader.h"
#include "browser/FileSorter.h"
#include "browser/LocalFolderLoader.h"

#include <QObject>

#include <mutex>

// Stands in for a local browser screen: owns a listing under its lock and
// wires the loader and the image loader the way the screen does.
class ListingHarness : public QObject {
public:
    // The sort code is captured by value, so each harness keeps its order for its whole life.
    explicit ListingHarness(const QString &folder, qint64 sortType = FileSorter::NameAscending)
        : loader(folder, lock, this), images(lock)
    {
        // Hands the loader a copy of the list shown now.
        loader.currentFiles = [this] { return files; };
        // A fixed English locale keeps the expected orders the same on any machine.
        loader.sortFiles = [sortType](QList<FileInfoPtr> &list) {
            FileSorter(QLocale(QLocale::English, QLocale::UnitedStates)).sort(list, sortType);
        };
        connect(&loader, &LocalFolderLoader::listingCleared, this, [this] {
            std::lock_guard guard(lock);
            files.clear();
        });
        // The list is replaced and counted under the lock, which is released before images are
        // asked for.
        connect(&loader, &LocalFolderLoader::listingReady, this, [this](const QList<FileInfoPtr> &list) {
            {
                std::lock_guard guard(lock);
                files = list;
                ++listings;
            }
            // Cells ask for the images of the entries they show.
            for (const auto &entry : list)
                if (entry->image.isNull())
                    images.setInfoImage(entry, true, false);
        });
        // An entry whose file changed gets its image asked for again, on the same record.
        connect(&loader, &LocalFolderLoader::imageOutdated, this,
                [this](const FileInfoPtr &entry) { images.setInfoImage(entry, true, false); });
        connect(&loader, &LocalFolderLoader::initialListingEmpty, this, [this] { ++emptyStarts; });
        connect(&loader, &LocalFolderLoader::folderChanged, this, [this] { ++changesSeen; });
        connect(&images, &EntryImageLoader::imageUpdated, this, [this] { ++imageUpdates; });
    }
    // Waits for any running read, so the loader does not report into members already destroyed.
    ~ListingHarness() override { loader.waitForReading(); }

    // Returns the first entry whose display name matches, or nullptr.
    FileInfoPtr named(const QString &name)
    {
        std::lock_guard guard(lock);
        for (const auto &f : files)
            if (f->displayName == name)
                return f;
        return nullptr;
    }
    QStringList names()
    {
        std::lock_guard guard(lock);
        QStringList out;
        for (const auto &f : files)
            out << f->displayName;
        return out;
    }

    // Declared before loader and images, which take it in their constructors; members are built in
    // declaration order, so moving it after them would hand them an unbuilt mutex.
    std::recursive_mutex lock;
    QList<FileInfoPtr> files;
    // Counters bumped by the signal handlers; tests poll them with waitUntil.
    int listings = 0;
    int emptyStarts = 0;
    int changesSeen = 0;
    int imageUpdates = 0;
    LocalFolderLoader loader;
    EntryImageLoader images;
};
