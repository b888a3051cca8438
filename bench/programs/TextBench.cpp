// The program behind bench/rtf and bench/textpdf. Modes:
//   markdown FILE MB   writes about MB megabytes of paragraphs of words, some
//                      bold or italic, as Markdown (the source pandoc turns
//                      into RTF)
//   text FILE MB       the same words as plain text
//   read-rtf FILE      reads an RTF file into a document; prints the seconds
//                      (file read and parse) and the characters read
//   write-rtf FILE     reads it, then times writing it back as RTF; prints
//                      the seconds and bytes written
//   pdf FILE OUT       opens a plain-text file as the text editor does (UTF-8,
//                      the desktop's 24-point Helvetica) and writes the
//                      paginated PDF; prints the seconds and the pages
//   typing MB          shows a MB-megabyte text in the rich text view, waits
//                      until the view has laid it all out, and
//                      types 200 characters in its middle, one event at a
//                      time; prints the longest time one character kept the
//                      main thread busy (key handling, layout and painting)
#include "components/richtext/PlainTextDecoder.h"
#include "components/richtext/RichTextView.h"
#include "components/richtext/RtfReader.h"
#include "components/richtext/RtfWriter.h"
#include "platform/ui/TextPdfWriter.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QTextDocument>
#include <QTextEdit>

#include <cstdio>

namespace {

const char *const kWords[] = {"the",     "editor",  "reads",   "rich",     "text",    "from",   "files",
                              "written", "by",      "office",  "programs", "and",     "keeps",  "every",
                              "caf\xc3\xa9", "na\xc3\xafve", "r\xc3\xa9sum\xc3\xa9", "paragraph", "with",
                              "its",     "fonts",   "colours", "indents",  "while",   "pages",  "flow",
                              "\xe2\x80\x9cquoted\xe2\x80\x9d", "words",  "stay",    "in",     "order"};

QByteArray words(qint64 bytes, bool markdown)
{
    QByteArray out;
    out.reserve(bytes + 1024);
    QRandomGenerator random(5);
    int inParagraph = 0;
    while (out.size() < bytes) {
        const char *word = kWords[random.bounded(int(std::size(kWords)))];
        const int style = markdown ? int(random.bounded(20)) : 0;
        if (inParagraph)
            out += ' ';
        if (style == 0)
            out += QByteArray("**") + word + "**";
        else if (style == 1)
            out += QByteArray("*") + word + "*";
        else
            out += word;
        if (++inParagraph >= 90 + int(random.bounded(40))) {
            out += markdown ? "\n\n" : "\n";
            inParagraph = 0;
        }
    }
    out += '\n';
    return out;
}

int writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() ? 0 : 1;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int typing(double megabytes)
{
    const QByteArray text = words(qint64(megabytes * 1024 * 1024), false);
    RichTextView view;
    view.resize(1024, 768);
    view.setDefaultFont(QFont(QStringLiteral("Helvetica"), 24));
    view.textView()->setPlainText(QString::fromUtf8(text));
    view.show();
    QTextEdit *edit = view.textView();
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(view.document()->characterCount() / 2);
    edit->setTextCursor(cursor);
    edit->setFocus();
    QCoreApplication::processEvents();
    edit->viewport()->repaint();
    // The view lays a large text out in slices after it shows; let it finish
    // (no size change for half a second) so that what follows is the cost of
    // typing alone.
    QElapsedTimer settle;
    settle.start();
    QElapsedTimer quiet;
    quiet.start();
    QObject::connect(view.document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
                     [&quiet] { quiet.restart(); });
    while (settle.elapsed() < 120000 && quiet.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::fprintf(stderr, "laid out after %lld ms\n", static_cast<long long>(settle.elapsed()));
    QList<qint64> times;
    qint64 longest = 0;
    QElapsedTimer timer;
    for (int i = 0; i < 200; ++i) {
        const QChar c = QLatin1Char("typing in the middle "[i % 21]);
        timer.start();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
        QApplication::sendEvent(edit, &release);
        QCoreApplication::processEvents();
        edit->viewport()->repaint();
        longest = std::max(longest, timer.nsecsElapsed());
        times << timer.nsecsElapsed();
    }
    std::sort(times.begin(), times.end());
    std::fprintf(stderr, "median %.3f ms per character\n", times.at(times.size() / 2) / 1e6);
    std::printf("typing %.6f s longest per character, %lld characters in the document\n", longest / 1e9,
                static_cast<long long>(view.document()->characterCount()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    QElapsedTimer timer;
    if ((mode == QLatin1String("markdown") || mode == QLatin1String("text")) && args.size() == 4)
        return writeFile(args[2], words(qint64(args[3].toDouble() * 1024 * 1024), mode == QLatin1String("markdown")));
    if (mode == QLatin1String("read-rtf") && args.size() == 3) {
        timer.start();
        QTextDocument doc;
        const RtfReadResult result = RtfReader::read(readFile(args[2]), &doc);
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (!result.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(result.error));
            return 1;
        }
        std::printf("read-rtf %.6f s, %d characters, %d paragraphs\n", seconds, doc.characterCount(),
                    result.paragraphs);
        return 0;
    }
    if (mode == QLatin1String("write-rtf") && args.size() == 3) {
        QTextDocument doc;
        if (!RtfReader::read(readFile(args[2]), &doc).ok)
            return 1;
        timer.start();
        const QByteArray rtf = RtfWriter::write(doc);
        std::printf("write-rtf %.6f s, %lld bytes\n", timer.nsecsElapsed() / 1e9, static_cast<long long>(rtf.size()));
        return 0;
    }
    if (mode == QLatin1String("roundtrip-rtf") && args.size() == 4) {
        timer.start();
        QTextDocument doc;
        const RtfReadResult result = RtfReader::read(readFile(args[2]), &doc);
        if (!result.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(result.error));
            return 1;
        }
        const QByteArray rtf = RtfWriter::write(doc);
        if (writeFile(args[3], rtf) != 0)
            return 1;
        std::printf("roundtrip-rtf %.6f s, %d pictures shown, %d kept, %d tables, %lld bytes written%s%s\n",
                    timer.nsecsElapsed() / 1e9, result.pictures, result.keptObjects, result.tables,
                    static_cast<long long>(rtf.size()), result.losses.any() ? ", lost: " : "",
                    qPrintable(result.losses.summary()));
        return 0;
    }
    if (mode == QLatin1String("pdf") && args.size() == 4) {
        timer.start();
        const DecodedText text = PlainTextDecoder::decode(readFile(args[2]));
        QTextDocument doc;
        doc.setDefaultFont(QFont(QStringLiteral("Helvetica"), 24));
        doc.setPlainText(text.text);
        const int pages = platform::TextPdfWriter::writeFile(doc, args[3]);
        std::printf("pdf %.6f s, %d pages\n", timer.nsecsElapsed() / 1e9, pages);
        return pages > 0 ? 0 : 1;
    }
    if (mode == QLatin1String("typing") && args.size() == 3)
        return typing(args[2].toDouble());
    std::fprintf(stderr, "usage: %s markdown|text FILE MB | read-rtf|write-rtf FILE | pdf FILE OUT | typing MB\n",
                 argv[0]);
    return 2;
}
