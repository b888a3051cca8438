#pragma once

#include <QString>

namespace platform {

// The machine's idle timer: while it is disabled the desktop is asked, over
// the session bus's org.freedesktop.ScreenSaver, not to blank, lock or put
// itself to sleep for inactivity. Without a session bus or that service the
// switch is only remembered. The desktop drops the request by itself when the
// program ends. Main thread only.
class IdleInhibitor {
public:
    // `reason` is what the desktop shows beside the program's name.
    static void setIdleTimerDisabled(bool disabled, const QString &reason = {});
    static bool isIdleTimerDisabled();
};

} // namespace platform
