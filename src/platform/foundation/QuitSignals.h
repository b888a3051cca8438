#pragma once

/*
 * SIGINT, SIGTERM and SIGHUP end the program the way quitting does: the
 * handler only writes the signal's number into a pipe; a watcher thread reads
 * it and asks the application's event loop to quit, so the code after exec()
 * (saving the defaults, stopping the cloud drive) runs as usual.
 *
 * A main thread that does not come back to its event loop (stuck in a library
 * that never returns) cannot quit by itself: when the loop has not begun to
 * quit `graceMs` after the signal, or when a second signal comes, the watcher
 * ends the process with the conventional status 128 + signal number.
 */
namespace platform {

class QuitSignals {
public:
    // Call once the application object exists. Installing again only changes
    // the grace period.
    static void install(int graceMs = 5000);
    // The signals' default actions again; the watcher thread stays, idle.
    static void uninstall();
    // Whether a quit signal came since install().
    static bool received();
};

} // namespace platform
