#include "QuitSignals.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
int g_pipe[2] = {-1, -1}; // [0] written by the handler, [1] read by the watcher
std::atomic<int> g_graceMs{5000};
std::atomic<bool> g_received{false};
std::atomic<bool> g_loopQuitting{false}; // the main thread reached aboutToQuit

void onSignal(int signal)
{
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[0], &byte, 1);
    errno = saved;
}

// Waits up to `ms` for a byte; answers it, 0 on time-out, -1 on error.
int readSignal(int ms)
{
    pollfd fd{g_pipe[1], POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&fd, 1, ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return ready;
        char byte = 0;
        const ssize_t n = ::read(g_pipe[1], &byte, 1);
        if (n == 1)
            return int(static_cast<unsigned char>(byte));
        if (n < 0 && errno == EINTR)
            continue;
        return -1;
    }
}

void watch()
{
    for (;;) {
        const int signal = readSignal(-1);
        if (signal <= 0)
            return;
        g_received = true;
        if (g_loopQuitting)
            ::_exit(128 + signal); // asked again while the program was already closing
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
        // Give the main thread its grace period to start quitting; a second
        // signal, or a main thread that never turns its loop, ends it here.
        const int grace = g_graceMs.load();
        const int step = 50;
        int waited = 0;
        bool again = false;
        while (waited < grace && !g_loopQuitting) {
            if (readSignal(step) > 0) {
                again = true;
                break;
            }
            waited += step;
        }
        if (g_loopQuitting && !again)
            continue; // the program is on its way out by itself
        ::_exit(128 + signal);
    }
}

} // namespace

namespace platform {

void QuitSignals::install(int graceMs)
{
    g_graceMs = graceMs;
    if (g_pipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
            return;
        std::thread(watch).detach();
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { g_loopQuitting = true; });
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

void QuitSignals::uninstall()
{
    for (const int signal : kSignals)
        ::signal(signal, SIG_DFL);
}

bool QuitSignals::received() { return g_received; }

} // namespace platform
