#pragma once

#include "platform/foundation/Error.h"

#include <QUrl>

#include <functional>
#include <memory>

/*
 * Asynchronous coordinated file access with an optional time limit. Each
 * operation returns at once; the work runs on a private one-operation queue
 * (never the main thread): it coordinates the intents, calls the method with
 * the coordinated URL(s) unless coordination failed, then the completion with
 * the error, if any. Every operation started ends with its completion (no
 * error, the coordination's error, the time-out or the user-cancelled code),
 * also when the access object is let go before or while it runs. A
 * process-wide slot holds the coordination in flight, so cancel() reaches only
 * the newest one. A time-out cancels the coordination it belongs to and
 * reports code 101 in ErrorDomain.
 */
class TimedFileAccess {
public:
    using Method = std::function<void(const QUrl &)>;
    using Method2 = std::function<void(const QUrl &source, const QUrl &destination)>;
    using Completion = std::function<void(const platform::Error &)>;

    static inline const QString ErrorDomain = QStringLiteral("FileAccessErrorDomain");
    static constexpr int TimeoutCode = 101;

    TimedFileAccess();
    ~TimedFileAccess();

    // A time-out <= 0 arms no timer.
    void coordinateRead(const QUrl &url, double timeOutSeconds, Method method, Completion completion);
    void coordinateWrite(const QUrl &url, double timeOutSeconds, Method method, Completion completion);
    void coordinateReadWrite(const QUrl &source, const QUrl &destination, double timeOutSeconds, Method2 method,
                             Completion completion);
    // Cancels the coordination in flight, if any and not yet granted.
    static void cancel();
    // Whether a coordination holds the slot and has not been granted yet.
    static bool hasPendingCoordination();

    static platform::Error timeoutError();

private:
    struct Run;
    void start(std::shared_ptr<Run> run, double timeOutSeconds);
    struct Impl;
    std::shared_ptr<Impl> d;
};
