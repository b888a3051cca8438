// The program behind bench/rtf and bench/textpdf. Modes:
//   markdown FILE MB   writes about MB megabytes of paragraphs of words, some
//                      bold or italic, as Markdown (the source pandoc turns
//                      into RTF)
//   text FILE MB       the same words as plain text
//   rich-rtf FILE MB   writes about MB megabytes of RTF as office programs
//                      write it: paragraphs of formatted words, bordered
//                      tables, lists and pictures (PNG with a metafile
//                      alternative)
//   roundtrip-rtf IN OUT  reads an RTF file and writes it back as RTF; prints
//                      the seconds and what was kept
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
#include <QBuffer>
#include <QImage>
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

// RTF text of `utf8`: ASCII as is, the rest as \uN?.
QByteArray rtfText(const char *utf8)
{
    QByteArray out;
    for (const QChar c : QString::fromUtf8(utf8)) {
        if (c.unicode() < 0x80)
            out += char(c.unicode());
        else
            out += "\\u" + QByteArray::number(qint16(c.unicode())) + '?';
    }
    return out;
}

QByteArray pictureHex()
{
    QImage image(160, 100, QImage::Format_RGB32);
    QRandomGenerator random(9);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x + int(random.bounded(40)), y * 2, 120 + int(random.bounded(60))));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QByteArray hex = png.toHex();
    QByteArray lines;
    for (qsizetype i = 0; i < hex.size(); i += 128)
        lines += hex.mid(i, 128) + '\n';
    return lines;
}

// An RTF document shaped like an office suite's: font, colour, list and
// style tables, then sections of paragraphs, a table, a list and a picture.
QByteArray richRtf(qint64 bytes)
{
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}"
                     "{\\f1\\fswiss\\fprq2\\fcharset0 Arial;}{\\f2\\fnil\\fprq2\\fcharset2 OpenSymbol;}}\n"
                     "{\\colortbl;\\red0\\green0\\blue0;\\red128\\green128\\blue128;\\red200\\green30\\blue30;}\n"
                     "{\\stylesheet{\\s0\\snext0\\f0\\fs24 Normal;}{\\s1\\sbasedon0\\snext1\\sb0\\sa140 Text Body;}}\n"
                     "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23\\leveljc0\\levelstartat1"
                     "\\levelfollow0{\\leveltext \\'01\\u8226 ?;}{\\levelnumbers;}\\f2\\fi-283\\li709}\\listid1}"
                     "{\\list\\listtemplateid2{\\listlevel\\levelnfc0\\leveljc0\\levelstartat1\\levelfollow0"
                     "{\\leveltext \\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-283\\li709}\\listid2}}\n"
                     "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}"
                     "{\\listoverride\\listid2\\listoverridecount0\\ls2}}\n"
                     "\\paperw11906\\paperh16838\\margl1134\\margr1134\n";
    const QByteArray picture = pictureHex();
    QRandomGenerator random(5);
    const auto word = [&random] { return rtfText(kWords[random.bounded(int(std::size(kWords)))]); };
    int section = 0;
    while (out.size() < bytes) {
        ++section;
        for (int p = 0; p < 20; ++p) {
            out += "\\pard\\plain\\s1\\sb0\\sa140\\ql\\f0\\fs24 ";
            const int count = 60 + int(random.bounded(60));
            for (int w = 0; w < count; ++w) {
                const int style = int(random.bounded(20));
                if (style == 0)
                    out += "{\\b " + word() + "}";
                else if (style == 1)
                    out += "{\\i " + word() + "}";
                else if (style == 2)
                    out += "{\\super " + word() + "}";
                else
                    out += word();
                out += ' ';
            }
            out += "\\par\n";
        }
        for (int r = 0; r < 4; ++r) {
            out += "\\trowd\\trgaph108\\trleft0";
            for (int c = 1; c <= 3; ++c)
                out += "\\clbrdrt\\brdrs\\brdrw10\\brdrcf2\\clbrdrl\\brdrs\\brdrw10\\brdrcf2\\clbrdrb\\brdrs\\brdrw10"
                       "\\brdrcf2\\clbrdrr\\brdrs\\brdrw10\\brdrcf2\\cellx" + QByteArray::number(c * 3000);
            out += '\n';
            for (int c = 0; c < 3; ++c)
                out += "\\pard\\plain\\intbl\\ql\\f1\\fs20 " + word() + ' ' + word() + "\\cell";
            out += "\\row\n";
        }
        for (int i = 0; i < 3; ++i) {
            const bool numbered = section % 2;
            out += "\\pard\\plain\\s1" + QByteArray(numbered ? "{\\listtext\\pard\\plain " + QByteArray::number(i + 1) +
                                                                   ".\\tab}\\ilvl0\\ls2"
                                                             : "{\\listtext\\pard\\plain\\f2 \\u8226\\'95\\tab}\\ilvl0\\ls1") +
                   "\\li709\\fi-283\\tx709 " + word() + ' ' + word() + ' ' + word() + "\\par\n";
        }
        out += "\\pard\\plain\\s1\\qc{\\*\\shppict{\\pict\\picscalex100\\picscaley100\\picw160\\pich100"
               "\\picwgoal2400\\pichgoal1500\\pngblip\n" + picture + "}}{\\nonshppict{\\pict\\picw160\\pich100"
               "\\picwgoal2400\\pichgoal1500\\wmetafile8\n0100090000035000000000002700000000000400000003010800"
               "\n}}\\par\n";
    }
    out += "\\pard\\plain\\s1 The end.\\par}\n";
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
    if (mode == QLatin1String("rich-rtf") && args.size() == 4)
        return writeFile(args[2], richRtf(qint64(args[3].toDouble() * 1024 * 1024)));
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
    std::fprintf(stderr, "usage: %s markdown|text|rich-rtf FILE MB | read-rtf|write-rtf FILE | roundtrip-rtf IN OUT | "
                 "pdf FILE OUT | typing MB\n",
                 argv[0]);
    return 2;
}
