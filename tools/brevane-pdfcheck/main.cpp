// brevane-pdfcheck FILE [--password-stdin]
// Opens FILE with the PDF engine, reads its page count and renders its first
// page small; prints "pages N" and exits 0 when all of that worked. Then it
// reads the document's outline as the viewer does and prints "outline N" (N
// entries): an outline that loops makes the engine recurse until the stack
// ends or allocate without end, so a helper that says "pages" and then dies
// or runs out of time tells the viewer to leave the outline alone. The exit
// status says what failed otherwise:
//   1  damaged, not a PDF, or no pages      3  protected in an unsupported way
//   2  needs a password (or a wrong one)    64 wrong usage
// With --password-stdin the first line of standard input is the password (a
// command line would show it to every user of the machine).
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPdfBookmarkModel>
#include <QPdfDocument>
#include <QTextStream>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

enum Exit {
    Opens = 0,
    Damaged = 1,
    NeedsPassword = 2,
    Unsupported = 3,
    Usage = 64
};

// The entries of an outline (bounded: an outline this long is no outline).
int countEntries(const QAbstractItemModel &model, const QModelIndex &parent, int depth, int budget)
{
    if (depth > 64)
        return budget;
    int seen = 0;
    for (int row = 0, rows = model.rowCount(parent); row < rows && seen < budget; ++row)
        seen += 1 + countEntries(model, model.index(row, 0, parent), depth + 1, budget - seen - 1);
    return seen;
}

// Stops an outline that allocates without end well before it takes the
// machine's memory: what the engine holds now and half a gigabyte more.
void capMemory()
{
    long pages = 0;
    std::ifstream statm("/proc/self/statm");
    if (!(statm >> pages) || pages <= 0)
        return;
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(512) << 20);
    rlimit cap{limit, limit};
    setrlimit(RLIMIT_AS, &cap);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const bool passwordOnStdin = args.removeAll(QStringLiteral("--password-stdin")) > 0;
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: brevane-pdfcheck FILE [--password-stdin]\n");
        return Usage;
    }
    QPdfDocument document;
    if (passwordOnStdin) {
        QFile in;
        if (in.open(stdin, QIODevice::ReadOnly))
            document.setPassword(QString::fromUtf8(in.readLine(4096)).remove(QLatin1Char('\n')));
    }
    switch (document.load(args.first())) {
    case QPdfDocument::Error::None: break;
    case QPdfDocument::Error::IncorrectPassword: return NeedsPassword;
    case QPdfDocument::Error::UnsupportedSecurityScheme: return Unsupported;
    default: return Damaged;
    }
    const int pages = document.pageCount();
    if (pages <= 0)
        return Damaged;
    // The first page small: enough to run its content through the engine.
    const QSizeF points = document.pagePointSize(0);
    const QSize size = points.isEmpty() ? QSize(60, 80) : points.scaled(QSizeF(120, 120), Qt::KeepAspectRatio).toSize();
    if (document.render(0, size.expandedTo(QSize(1, 1))).isNull())
        return Damaged;
    QTextStream(stdout) << "pages " << pages << Qt::endl;
    capMemory();
    QPdfBookmarkModel outline;
    outline.setDocument(&document);
    QTextStream(stdout) << "outline " << countEntries(outline, {}, 0, 1 << 20) << Qt::endl;
    return Opens;
}
