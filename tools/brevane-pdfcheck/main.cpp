// brevane-pdfcheck FILE [--password-stdin]
// Opens FILE with the PDF engine, reads its page count and renders its first
// page small; prints "pages N" and exits 0 when all of that worked. The exit
// status says what failed otherwise:
//   1  damaged, not a PDF, or no pages      3  protected in an unsupported way
//   2  needs a password (or a wrong one)    64 wrong usage
// With --password-stdin the first line of standard input is the password (a
// command line would show it to every user of the machine).
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPdfDocument>
#include <QTextStream>

#include <cstdio>

namespace {

enum Exit {
    Opens = 0,
    Damaged = 1,
    NeedsPassword = 2,
    Unsupported = 3,
    Usage = 64
};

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
    return Opens;
}
