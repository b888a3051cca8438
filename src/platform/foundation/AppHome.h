#pragma once

#include <QString>

namespace platform {

// The one folder the application owns: $<prefix>_HOME, else
// $XDG_DATA_HOME/<short name> (see AppIdentity). Holds Documents/ (with Inbox/), tmp/ (the app's own
// temporary folder, never the system's), Library/Preferences, Library/Caches
// and "Library/Mobile Documents". Folder paths carry no trailing slash, except
// temporaryDirectory(), which ends with "/".
class AppHome {
public:
    // Chooses the home folder; an empty path means the environment default.
    // Creates the standard folders. Call before anything reads a path.
    static void setRoot(const QString &path = {});
    static QString root();
    static QString documents();
    static QString inbox();
    static QString temporaryDirectory();
    static QString library();
    static QString preferences();
    static QString caches();
    static QString mobileDocuments();
    // Creates any missing standard folder (e.g. after a test removed one).
    // Folders it creates are the owner's only (0700) whatever the umask, and
    // the home itself, Library with its Preferences and Caches and the cloud
    // drive's state are made so again if they were not.
    static void ensureFolders();
    // Makes every file and folder this process creates from now on the
    // owner's only (umask 077): the home holds the user's documents, the
    // drive's state and the address of its server. Each program calls it first.
    static void restrictNewFilesToOwner();
    // Creates `path` and the missing folders above it, each the owner's only
    // (0700) whatever the umask, and closes `path` to others if it was open;
    // answers whether `path` is a folder now.
    static bool makePrivateFolder(const QString &path);
};

} // namespace platform
