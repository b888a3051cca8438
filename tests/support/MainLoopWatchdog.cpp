/*
 * Keeps the watchdogs that are alive in a chain: a file-local pointer names the newest, and each
 * one holds the one it replaced. A 5 ms precise timer and the static noteTurn() both call turn(),
 * which measures the gap since the previous turn, keeps the longest gap with the phase it fell in,
 * and passes the turn to the outer watchdog. The destructor puts the outer one back as current, so
 * nested watchdogs must end in the reverse order of their creation.
 */
#include "MainLoopWatchdog.h"

namespace {
MainLoopWatchdog *g_current = nullptr;
} // namespace

MainLoopWatchdog::MainLoopWatchdog() : m_outer(g_current)
{
    g_current = this;
    m_clock.start();
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { turn(); });
    m_timer.start();
}

MainLoopWatchdog::~MainLoopWatchdog()
{
    g_current = m_outer;
    // For measuring: the longest gap of every watched stretch.
    if (qEnvironmentVariableIsSet("BREVANE_WATCHDOG_REPORT"))
        qInfo("watchdog: %s", qPrintable(report()));
}

void MainLoopWatchdog::setPhase(const QString &phase)
{
    turn(); // the time before belongs to the phase before
    m_phase = phase;
}

QString MainLoopWatchdog::report() const
{
    return QStringLiteral("the main loop stood still for %1 ms%2 (allowed: %3 ms)")
        .arg(m_longest)
        .arg(m_longestPhase.isEmpty() ? QString() : QStringLiteral(" while ") + m_longestPhase)
        .arg(LimitMs);
}

void MainLoopWatchdog::noteTurn()
{
    if (g_current)
        g_current->turn();
}

void MainLoopWatchdog::turn()
{
    const qint64 now = m_clock.elapsed();
    // m_last starts at 0, so the first gap is counted from construction, when m_clock started.
    const qint64 gap = now - m_last;
    m_last = now;
    if (gap > m_longest) {
        m_longest = gap;
        m_longestPhase = m_phase;
    }
    if (m_outer)
        m_outer->turn();
}
