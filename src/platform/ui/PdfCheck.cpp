/*
 * Runs a helper process on a file and turns its exit status and report lines into a Result, given
 * to a callback on the main thread. check first looks in a cache keyed by path, size and
 * modification time, then starts the helper with a timer. Whichever comes first of exit, failure
 * to start or timeout calls the shared finish. finish stops the helper, may store the verdict, and
 * calls done if context is still alive.
 */
#include "PdfCheck.h"

#include "platform/foundation/AppIdentity.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <memory>

namespace platform {

namespace {

// A verdict is kept for the file as it was: a changed file is another file.
struct Key {
    // The canonical path where one exists, so two paths to one file share an entry.
    QString path;
    qint64 size = -1;
    qint64 modifiedMs = 0;
    bool operator==(const Key &other) const = default;
};
size_t qHash(const Key &key, size_t seed = 0) { return qHashMulti(seed, key.path, key.size, key.modifiedMs); }

// Reaching this many entries empties the whole cache before the next insert.
constexpr int kMaxCached = 512;
// setTimeLimitMs turns zero or a negative value back into this default.
int g_timeLimitMs = 5000;
QString g_program;

QHash<Key, PdfCheck::Result> &cache()
{
    static QHash<Key, PdfCheck::Result> verdicts;
    return verdicts;
}

Key keyOf(const QString &path)
{
    const QFileInfo info(path);
    Key key;
    key.path = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    key.size = info.size();
    key.modifiedMs = info.lastModified().toMSecsSinceEpoch();
    return key;
}

PdfCheck::Verdict verdictOf(int exitCode)
{
    // The helper's exit codes: 0 opens, 1 damaged, 2 needs a password, 3 unsupported; any other
    // code counts as the helper not working.
    switch (exitCode) {
    case 0: return PdfCheck::Verdict::Opens;
    case 2: return PdfCheck::Verdict::NeedsPassword;
    case 3: return PdfCheck::Verdict::Unsupported;
    case 1: return PdfCheck::Verdict::Damaged;
    default: return PdfCheck::Verdict::Unavailable;
    }
}

// What the helper said: "pages N" once the pages passed, "outline N" once
// the outline did.
void readReport(const QByteArray &out, PdfCheck::Result &result, bool &pagesPassed)
{
    pagesPassed = false;
    for (const QByteArray &line : out.split('\n')) {
        if (line.startsWith("pages ")) {
            pagesPassed = true;
            // "pages 12" gives 12; text that is not a number gives 0.
            result.pageCount = line.mid(6).trimmed().toInt();
        } else if (line.startsWith("outline ")) {
            result.outlineReadable = true;
        }
    }
}

// Answers on the main thread after this call has returned.
void answerLater(QObject *context, PdfCheck::Done done, PdfCheck::Result result)
{
    const QPointer<QObject> guard(context);
    // The timer's context is the application, so it fires even if context is gone; the guard then
    // skips done.
    QTimer::singleShot(0, QCoreApplication::instance(), [guard, done = std::move(done), result] {
        if (guard && done)
            done(result);
    });
}

} // namespace

QString PdfCheck::program()
{
    if (!g_program.isEmpty())
        return g_program;
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + AppIdentity::current().shortName +
        QStringLiteral("-pdfcheck");
}

void PdfCheck::setProgram(const QString &path) { g_program = path; }
int PdfCheck::timeLimitMs() { return g_timeLimitMs; }
void PdfCheck::setTimeLimitMs(int ms) { g_timeLimitMs = ms > 0 ? ms : 5000; }
void PdfCheck::clearCache() { cache().clear(); }

void PdfCheck::check(const QString &path, QObject *context, Done done, const QString &password)
{
    const Key key = keyOf(path);
    // A password always starts the helper, even for a file already in the cache.
    if (password.isEmpty()) {
        const auto known = cache().constFind(key);
        if (known != cache().constEnd()) {
            answerLater(context, std::move(done), *known);
            return;
        }
    }
    // A missing file or a directory is answered Damaged at once, with no helper run and nothing
    // cached.
    if (!QFileInfo(path).isFile()) {
        // Nothing for the engine to look at; the caller says why.
        answerLater(context, std::move(done), Result{Verdict::Damaged, 0});
        return;
    }
    // The process belongs to the application, not to context, so it lives until finish deletes it.
    auto *process = new QProcess(QCoreApplication::instance());
    auto *timer = new QTimer(process);
    timer->setSingleShot(true);
    const QPointer<QObject> guard(context);
    // Ends the check once, whichever comes first: the helper's exit, its
    // failure to start, or the time limit. The handlers below hold it; they
    // go with the process.
    auto ended = std::make_shared<bool>(false);
    auto finish = std::make_shared<std::function<void(Result, bool)>>(
        [process, guard, done, key, ended](Result result, bool keep) {
            if (*ended)
                return;
            *ended = true;
            // Disconnecting first keeps the finished and error handlers from running again for
            // this process.
            QObject::disconnect(process, nullptr, nullptr, nullptr);
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                // Reaped when it is gone; nothing waits for it here.
                QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
            } else {
                process->deleteLater();
            }
            if (keep) {
                if (cache().size() >= kMaxCached)
                    cache().clear();
                cache().insert(key, result);
            }
            if (guard && done)
                done(result);
        });
    QObject::connect(process, &QProcess::finished, process,
                     [process, finish, password](int code, QProcess::ExitStatus status) {
                         Result result;
                         bool pagesPassed = false;
                         readReport(process->readAllStandardOutput(), result, pagesPassed);
                         // A normal exit's code decides the verdict; the report still supplies the
                         // page count and outline flag.
                         if (status == QProcess::NormalExit)
                             result.verdict = verdictOf(code);
                         else // a crash after the pages passed was the outline's
                             result.verdict = pagesPassed ? Verdict::Opens : Verdict::Damaged;
                         // Only Opens keeps a page count or a readable outline.
                         if (result.verdict != Verdict::Opens) {
                             result.pageCount = 0;
                             result.outlineReadable = false;
                         }
                         // A crash of the engine on this file is a verdict on the file too.
                         const bool keep = password.isEmpty() && result.verdict != Verdict::Unavailable;
                         (*finish)(result, keep);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [finish](QProcess::ProcessError error) {
        // Only a failed start ends the check here; a crash arrives through finished instead.
        if (error == QProcess::FailedToStart)
            (*finish)(Result{Verdict::Unavailable, 0}, false);
    });
    // This handler passes keep as true, so the timeout result goes into the cache.
    QObject::connect(timer, &QTimer::timeout, process, [process, finish] {
        // Out of time in the outline: the pages passed, the outline did not.
        Result result{Verdict::TimedOut, 0};
        bool pagesPassed = false;
        readReport(process->readAllStandardOutput(), result, pagesPassed);
        // Example: output "pages 3" with no outline line means the pages passed, so the answer is
        // Opens with 3 pages and outlineReadable false.
        result.verdict = pagesPassed ? Verdict::Opens : Verdict::TimedOut;
        result.outlineReadable = false;
        if (!pagesPassed)
            result.pageCount = 0;
        (*finish)(result, true);
    });
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // Only standard output is read; the helper's error output is thrown away.
    process->setStandardErrorFile(QProcess::nullDevice());
    QStringList args{path};
    if (!password.isEmpty())
        args << QStringLiteral("--password-stdin");
    // The timer starts before the process, so a slow start counts against the limit.
    timer->start(g_timeLimitMs);
    process->start(program(), args);
    if (!password.isEmpty()) {
        // The password goes on standard input with a newline, and closing the channel tells the
        // helper no more is coming.
        process->write(password.toUtf8() + '\n');
        process->closeWriteChannel();
    }
}

QString PdfCheck::describe(const QString &path, Verdict verdict)
{
    // The file name is wrapped in curly quotes and put into each translated message.
    const QString name = QStringLiteral("\u201c%1\u201d").arg(QFileInfo(path).fileName());
    const auto tr = [](const char *text) { return QCoreApplication::translate("PdfCheck", text); };
    switch (verdict) {
    case Verdict::Opens: return {};
    case Verdict::NeedsPassword: return tr("%1 is protected by a password.").arg(name);
    case Verdict::Damaged: return tr("%1 could not be opened: it is damaged or is not a PDF document.").arg(name);
    case Verdict::Unsupported: return tr("%1 is protected in a way this viewer cannot open.").arg(name);
    case Verdict::TimedOut:
        return tr("%1 cannot be opened: the PDF engine did not finish reading it (the document may be damaged "
                  "or built to hang readers).")
            .arg(name);
    case Verdict::Unavailable:
        return tr("%1 cannot be opened: the PDF checker (%2) could not be run.")
            .arg(name, QFileInfo(program()).fileName());
    }
    return {};
}

} // namespace platform
