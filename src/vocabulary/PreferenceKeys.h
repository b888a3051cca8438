#pragma once

#include <QString>
#include <QVariant>

#include <span>

// Every preference key of the application, with its type. A key absent from
// both the user's values and the registered defaults reads false, 0 or empty.
namespace Pref {

enum class Type {
    Bool,
    Integer,
    String,
    URL,
    Array
};

struct Key {
    const char *name;
    Type type;
    QVariant codeDefault; // the default the code itself registers; invalid when none
};

inline const QString BVVersion = QStringLiteral("bvversion");
inline const QString OrangeTheme = QStringLiteral("orangeTheme");
inline const QString WebServerState = QStringLiteral("webServerState");
inline const QString WebServerDirectory = QStringLiteral("webServerDirectory");
inline const QString ServerMode = QStringLiteral("serverMode");
inline const QString ServerType = QStringLiteral("serverType");
inline const QString ShowFileExtensions = QStringLiteral("showfileextensions");
inline const QString ShowExternalFiles = QStringLiteral("showexternalfiles");
inline const QString AutoDownload = QStringLiteral("autoDownload");
inline const QString ICloudAvailable = QStringLiteral("iCloudAvailable");
inline const QString ViewType = QStringLiteral("viewType");
inline const QString ViewTypeLocal = QStringLiteral("viewTypeLocal");
inline const QString ViewTypeICloud = QStringLiteral("viewTypeiCloud");
inline const QString SortType = QStringLiteral("sortType");
inline const QString SortTypeLocal = QStringLiteral("sortTypeLocal");
inline const QString SortTypeICloud = QStringLiteral("sortTypeiCloud");
inline const QString SwapLongpress = QStringLiteral("swapLongpress");
inline const QString SearchShowLocation = QStringLiteral("searchshowlocation");
// Local deletions remove files for good instead of moving them to the Trash.
inline const QString DeletePermanently = QStringLiteral("deletePermanently");
inline const QString AdvPDFReader = QStringLiteral("advPDFReader");
inline const QString IosVideoPlayer = QStringLiteral("iosVideoPlayer");
inline const QString PlayAllAudio = QStringLiteral("playAllAudio");
inline const QString ContinuePlay = QStringLiteral("continuePlay");
inline const QString CompressAttachments = QStringLiteral("compressAttachments");
inline const QString ShowNetWarning = QStringLiteral("showNetWarning");
inline const QString ShowPicker = QStringLiteral("showPicker");
inline const QString SendToICloud = QStringLiteral("sendtoicloud");
inline const QString BrevaneButton = QStringLiteral("brevanebutton");
inline const QString Passcode = QStringLiteral("passcode");
inline const QString HasLaunchedOnce = QStringLiteral("HasLaunchedOnce");
inline const QString RecentFiles = QStringLiteral("recentFiles");
inline const QString WebBrowserUrl = QStringLiteral("webBrowserUrl");
inline const QString WebBrowserDirectory = QStringLiteral("webBrowserDirectory");
// The cloud drive's server: a WebDAV share's address (empty = the built-in
// server), its user name and how often it is looked at, in seconds. The
// password is never a preference: it lives in the secret store.
inline const QString CloudServerURL = QStringLiteral("cloudServerURL");
inline const QString CloudServerUser = QStringLiteral("cloudServerUser");
inline const QString CloudServerPollSeconds = QStringLiteral("cloudServerPollSeconds");

// The transfer servers' password: off while no hash is stored. Only the
// password's hash is ever stored; the user name may be empty (any name).
inline const QString TransferUser = QStringLiteral("transferUser");
inline const QString TransferPasswordHash = QStringLiteral("transferPasswordHash");

// The whole table, in a fixed order.
std::span<const Key> allKeys();
const Key *find(const QString &name);

} // namespace Pref
