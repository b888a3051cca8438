#pragma once

#include <QString>

namespace platform {

// The one folder the application owns: $BREVANE_HOME, else
// $XDG_DATA_HOME/brevane. Holds Documents/ (with Inbox/), tmp/ (the app's own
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
    static void ensureFolders();
};

} // namespace platform
