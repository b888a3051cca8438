#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace platform {

/*
 * Tells whether the PDF engine can open a file before the app lets it near
 * its own threads: a helper program (the program's short name followed by
 * "-pdfcheck", beside the executable) opens the file, reads its page count
 * and renders its first page, under a time limit. A file on which the
 * engine never returns (a page tree that contains itself, say) costs a
 * killed helper, and the answer is TimedOut. The helper then reads the
 * outline: a file whose pages passed but whose outline crashed or stalled
 * the helper opens, without its outline (outlineReadable false).
 *
 * Verdicts without a password are kept per (path, size, modification time),
 * so a file opened again is answered at once; a changed file is checked
 * again. With a password nothing is kept.
 */
class PdfCheck {
public:
    enum class Verdict {
        Opens,
        NeedsPassword, // none or a wrong one
        Damaged,       // not a PDF, cut short, or no pages
        Unsupported,   // protected in a way the engine does not know
        TimedOut,      // the engine did not come back in time
        Unavailable    // the helper could not be run
    };
    struct Result {
        Verdict verdict = Verdict::Unavailable;
        int pageCount = 0;
        // The engine read the document's outline and came back: only then
        // may the app read it (an outline that loops crashes the engine).
        bool outlineReadable = false;
    };
    using Done = std::function<void(const Result &)>;

    // Checks `path`; `done` runs on the main thread, later (never inside this
    // call), unless `context` is gone by then.
    static void check(const QString &path, QObject *context, Done done, const QString &password = {});

    // "“name.pdf” cannot be opened: ..." for a verdict other than Opens.
    static QString describe(const QString &path, Verdict verdict);

    static int timeLimitMs();
    static void setTimeLimitMs(int ms);
    // The helper's path; empty returns to the one beside the executable.
    static QString program();
    static void setProgram(const QString &path);
    static void clearCache();
};

} // namespace platform
