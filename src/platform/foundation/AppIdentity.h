#pragma once

#include <QString>

namespace platform {

/*
 * Who the running program is. The platform names no program of its own: each
 * program states its identity once at start-up, before anything reads a path,
 * a setting or a translation, and the platform takes from it the names that
 * reach the disk and the desktop (the app-home folder, the defaults file, the
 * translation files, the environment variables it reads, the name it gives
 * the screen saver). Those names find stored files again: a program keeps
 * them once released.
 */
struct AppIdentity {
    QString name;              // shown to people and the desktop
    QString shortName;         // lower case: the app-home folder, translation files, bus names
    QString bundleIdentifier;  // reverse DNS: names the defaults file
    QString environmentPrefix; // upper case: <prefix>_HOME, <prefix>_RESOURCES, ...
    QString version;           // the fallback short version string

    static void set(const AppIdentity &identity);
    // The identity set; a program that set none gets one made from its
    // executable's name, with a warning.
    static AppIdentity current();
    // The value of the environment variable <prefix>_<suffix>; empty when unset.
    static QString environment(const char *suffix);
};

} // namespace platform
