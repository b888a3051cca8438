#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

/*
 * Measures how long the main thread goes without turning its event loop while
 * it is alive: a timer that fires every few milliseconds takes the time between
 * two of its turns, and waitUntil() reports each of its turns too (a condition
 * that itself blocks shows up there). The longest gap, and the phase the test
 * named when it happened, are kept.
 *
 * A screen that loads a large document must keep the longest gap under
 * LimitMs: past that a person sees a window that does not answer.
 */
class MainLoopWatchdog {
public:
    static constexpr qint64 LimitMs = 250;

    // Starts measuring at once.
    MainLoopWatchdog();
    ~MainLoopWatchdog();
    MainLoopWatchdog(const MainLoopWatchdog &) = delete;
    MainLoopWatchdog &operator=(const MainLoopWatchdog &) = delete;

    // Names what the test does from now on, for the report.
    void setPhase(const QString &phase);
    qint64 longestGapMs() const { return m_longest; }
    QString longestGapPhase() const { return m_longestPhase; }
    // "412 ms while opening the text" for a failure message.
    QString report() const;

    // One turn of the main loop; the running watchdog (if any) hears it.
    static void noteTurn();

private:
    void turn();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    QString m_phase;
    QString m_longestPhase;
    MainLoopWatchdog *m_outer = nullptr;
};

// Asserts inside a test that the main loop never stalled beyond the limit.
#define EXPECT_MAIN_LOOP_ANSWERED(watchdog)                                                                            \
    EXPECT_LE((watchdog).longestGapMs(), MainLoopWatchdog::LimitMs) << (watchdog).report().toStdString()
