#pragma once

#include <QString>

// Whether a window can be shown: a Wayland compositor or an X server that
// accepts a connection. Usable before any application object exists.
class DisplayProbe {
public:
    // Empty when a display is reachable; otherwise what is missing, as a
    // phrase for a message ("DISPLAY and WAYLAND_DISPLAY are not set").
    static QString missingDisplay();
    static bool reachable() { return missingDisplay().isEmpty(); }
};
