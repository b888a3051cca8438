/*
 * Holds the table of every preference key, with its value type and, for the few keys that have
 * one, the default the code registers. allKeys hands out the whole table in its fixed order, and
 * find looks up one entry by name. An empty brace as the third field leaves codeDefault as an
 * invalid QVariant, which marks a key with no code default.
 */
#include "PreferenceKeys.h"

#include <array>

namespace Pref {

namespace {
using T = Type;
// The array's declared size is the count of keys; allKeys reports them in exactly this order.
const std::array<Key, 38> kKeys = {{
    {"bvversion", T::String, {}},
    {"orangeTheme", T::Bool, {}},
    {"webServerState", T::Bool, {}},
    {"webServerDirectory", T::URL, {}},
    {"serverMode", T::Integer, {}},
    {"serverType", T::Integer, 1}, // registered when the transfer controller is first used
    {"showfileextensions", T::Bool, {}},
    {"showexternalfiles", T::Bool, {}},
    {"autoDownload", T::Bool, {}},
    {"iCloudAvailable", T::Bool, {}},
    {"viewType", T::Integer, 0},
    {"viewTypeLocal", T::Integer, 0},
    {"viewTypeiCloud", T::Integer, 0},
    {"sortType", T::Integer, 0},
    {"sortTypeLocal", T::Integer, 0},
    {"sortTypeiCloud", T::Integer, 0},
    {"swapLongpress", T::Bool, {}},
    {"searchshowlocation", T::Bool, {}},
    {"deletePermanently", T::Bool, {}},
    {"advPDFReader", T::Bool, {}},
    {"iosVideoPlayer", T::Bool, {}},
    {"playAllAudio", T::Bool, {}},
    {"continuePlay", T::Bool, {}},
    {"compressAttachments", T::Bool, {}},
    {"showNetWarning", T::Bool, {}},
    {"showPicker", T::Bool, {}},
    {"sendtoicloud", T::Bool, {}},
    {"brevanebutton", T::Bool, {}},
    {"passcode", T::Bool, {}},
    {"HasLaunchedOnce", T::Bool, {}},
    {"recentFiles", T::Array, {}},
    {"webBrowserUrl", T::URL, {}},
    {"webBrowserDirectory", T::URL, {}},
    {"cloudServerURL", T::String, {}},
    {"cloudServerUser", T::String, {}},
    {"cloudServerPollSeconds", T::Integer, 5},
    {"transferUser", T::String, {}},
    {"transferPasswordHash", T::String, {}},
}};
} // namespace

// The span views the static array, so it stays valid for the whole run of the program.
std::span<const Key> allKeys() { return kKeys; }

const Key *find(const QString &name)
{
    // A linear, case-sensitive scan over every entry's Latin-1 name. For example, "sortType"
    // returns its entry, but "SortType" falls through to null.
    for (const Key &k : kKeys)
        if (name == QLatin1String(k.name))
            return &k;
    // An unknown name gives null rather than a placeholder entry, so callers must check before
    // reading type or codeDefault.
    return nullptr;
}

} // namespace Pref
