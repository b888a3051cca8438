// RTF from office programs opens with its formatting, and ours opens in the
// office suite with the same look. Needs pandoc and the office suite's
// headless converter; each test says so and skips when its program is missing.
#include "RichTextReadings.h"

#include "components/richtext/RtfDocumentHead.h"
#include "components/richtext/RtfReader.h"
#include "components/richtext/RtfWriter.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTextTable>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>

#include <iostream>

#include <gtest/gtest.h>

using namespace RichTextReadings;

namespace {

bool run(const QString &program, const QStringList &args, const QString &workDir, QString *output = nullptr)
{
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.start(program, args);
    // Three minutes per run. If the program is still going after that, it is killed and the run
    // counts as failed, so one hung converter cannot stall the whole test.
    if (!process.waitForFinished(180000)) {
        process.kill();
        // Waiting after the kill makes sure the process has ended before the QProcess is destroyed
        // at the end of this function.
        process.waitForFinished();
        return false;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    // A crash or any non-zero exit code counts as failure, even if an output file was written.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A failed open is caught by ASSERT_TRUE, which here returns only from writeFile. The calling test
// keeps running and then fails later, when it reads the missing file.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array. Callers rely on that to notice a
    // conversion that produced nothing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets its own QTemporaryDir, which is removed when the test ends. All inputs, outputs
// and the office profile live there.
class RtfInteropTest : public ::testing::Test {
protected:
    // Converts `input` (in the temporary folder) with the office suite's
    // headless converter; answers the converted file's path.
    QString office(const QString &input, const QString &format, const QStringList &extra = {})
    {
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        // The profile lives inside the temporary folder, so each run starts from a fresh profile.
        // The converter then never touches or locks the user's own office profile.
        QStringList args{QStringLiteral("-env:UserInstallation=file://") + dir.path() + QStringLiteral("/profile"),
                         QStringLiteral("--headless")};
        // Extra options such as an input filter go before --convert-to. The input file comes last.
        args << extra << QStringLiteral("--convert-to") << format << QStringLiteral("--outdir")
             << dir.filePath(QStringLiteral("out")) << input;
        QString log;
        // EXPECT rather than ASSERT: a failed conversion is recorded, but a path is still
        // returned. The caller then reads it as an empty file.
        EXPECT_TRUE(run(soffice, args, dir.path(), &log)) << log.toStdString();
        // The format may carry a filter after a colon. For example, "txt:Text (encoded):UTF8"
        // gives the extension "txt".
        const QString ext = format.section(QLatin1Char(':'), 0, 0);
        // The converter names its output after the input. For example, ".../sample.html" converted
        // to "rtf" is expected at out/sample.rtf.
        return dir.filePath(QStringLiteral("out/") + QFileInfo(input).completeBaseName() + QLatin1Char('.') + ext);
    }
    static bool haveOffice() { return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty(); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(RtfInteropTest, PandocRtfOpensWithItsFormatting)
{
    const QString pandoc = QStandardPaths::findExecutable(QStringLiteral("pandoc"));
    if (pandoc.isEmpty())
        GTEST_SKIP() << "pandoc is not installed (scripts/setup installs it)";
    // The last line of the first paragraph holds non-ASCII characters written as UTF-8 bytes. The
    // text check below expects the same characters back.
    writeFile(dir.filePath(QStringLiteral("in.md")),
              "# Heading\n\nplain **bold** *italic* ~~struck~~ caf\xc3\xa9 \xe2\x82\xac \xe2\x80\x9cq\xe2\x80\x9d\n\n"
              "> quoted paragraph\n\nlast\n");
    // With -s pandoc writes a standalone document, header and font table included, rather than a
    // fragment.
    ASSERT_TRUE(run(pandoc, {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("markdown"),
                             QStringLiteral("-t"), QStringLiteral("rtf"), QStringLiteral("-o"),
                             QStringLiteral("out.rtf"), QStringLiteral("in.md")},
                    dir.path()));
    QTextDocument doc;
    const RtfReadResult result = RtfReader::read(readFile(dir.filePath(QStringLiteral("out.rtf"))), &doc);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // Only the start is compared, so the blockquote and the last paragraph can come out with any
    // spacing. Heading and paragraph must be separate blocks.
    EXPECT_TRUE(rawText(doc).startsWith(QStringLiteral("Heading\nplain bold italic struck caf\u00e9 \u20ac \u201cq\u201d\n")))
        << rawText(doc).toStdString();
    EXPECT_TRUE(formatOf(doc, "Heading").fontWeight() >= QFont::Bold);
    EXPECT_EQ(formatOf(doc, "Heading").fontPointSize(), 18);
    EXPECT_FALSE(formatOf(doc, "plain").fontWeight() >= QFont::Bold);
    EXPECT_TRUE(formatOf(doc, "bold").fontWeight() >= QFont::Bold);
    EXPECT_TRUE(formatOf(doc, "italic").fontItalic());
    EXPECT_TRUE(formatOf(doc, "struck").fontStrikeOut());
    EXPECT_EQ(family(formatOf(doc, "plain")), QStringLiteral("Helvetica"));
    // Only checks that the quotation is indented at all; the amount is whatever pandoc chose.
    EXPECT_GT(blockOf(doc, "quoted").leftMargin(), 0);
}

TEST_F(RtfInteropTest, OfficeRtfOpensWithItsFormatting)
{
    if (!haveOffice())
        GTEST_SKIP() << "soffice is not installed (scripts/setup installs libreoffice-writer-nogui)";
    const QString html = dir.filePath(QStringLiteral("sample.html"));
    writeFile(html, "<html><body>"
                    "<p>plain <b>bold</b> <i>italic</i> <u>under</u> <s>struck</s> "
                    "<span style=\"color:#ff0000\">red</span> <span style=\"background:#ffff00\">marked</span></p>"
                    "<p align=\"center\">centred</p>"
                    "<p style=\"margin-left:1in\">indented</p>"
                    "<p style=\"text-indent:0.5in\">first line</p>"
                    "<p align=\"right\">right side</p>"
                    "<p><span style=\"font-size:20pt\">big</span> "
                    "<span style=\"font-family:'DejaVu Serif'\">serif</span> caf&eacute; &#x20AC;</p>"
                    "</body></html>");
    // The named input filter tells the suite to read the HTML as a word-processor text, which it
    // then exports as RTF.
    const QString rtf = office(html, QStringLiteral("rtf"), {QStringLiteral("--infilter=HTML (StarWriter)")});
    QTextDocument doc;
    const RtfReadResult result = RtfReader::read(readFile(rtf), &doc);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_TRUE(rawText(doc).contains(QStringLiteral("plain bold italic under struck red marked\ncentred\n")))
        << rawText(doc).toStdString();
    EXPECT_TRUE(rawText(doc).contains(QStringLiteral("big serif caf\u00e9 \u20ac"))) << rawText(doc).toStdString();
    EXPECT_TRUE(formatOf(doc, "bold").fontWeight() >= QFont::Bold);
    EXPECT_FALSE(formatOf(doc, "plain").fontWeight() >= QFont::Bold);
    EXPECT_TRUE(formatOf(doc, "italic").fontItalic());
    EXPECT_TRUE(formatOf(doc, "under").fontUnderline());
    EXPECT_TRUE(formatOf(doc, "struck").fontStrikeOut());
    EXPECT_EQ(colorName(formatOf(doc, "red").foreground()), QStringLiteral("#ff0000"));
    EXPECT_EQ(colorName(formatOf(doc, "marked").background()), QStringLiteral("#ffff00"));
    // Alignment is masked to its horizontal bits so that vertical alignment flags cannot affect
    // the comparison.
    EXPECT_EQ(blockOf(doc, "centred").alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(blockOf(doc, "right side").alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // At 96 dpi a 1in margin is 96 px and a 0.5in first-line indent is 48 px.
    EXPECT_DOUBLE_EQ(blockOf(doc, "indented").leftMargin(), 96);
    EXPECT_DOUBLE_EQ(blockOf(doc, "first line").textIndent(), 48);
    EXPECT_EQ(formatOf(doc, "big").fontPointSize(), 20);
    EXPECT_EQ(family(formatOf(doc, "serif")), QStringLiteral("DejaVu Serif"));
}

TEST_F(RtfInteropTest, OurRtfOpensInTheOfficeSuiteWithTheSameFormatting)
{
    if (!haveOffice())
        GTEST_SKIP() << "soffice is not installed (scripts/setup installs libreoffice-writer-nogui)";
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("Helvetica"), 14));
    QTextCursor c(&doc);
    // Each styled word is its own run, followed by a space in an empty format. The HTML tags then
    // close right after the word (for example `<b>bold</b>`) and the patterns below can match them
    // exactly.
    const auto add = [&c](const QString &text, const std::function<void(QTextCharFormat &)> &style) {
        QTextCharFormat f;
        style(f);
        c.insertText(text, f);
        c.insertText(QStringLiteral(" "), QTextCharFormat());
    };
    add(QStringLiteral("bold"), [](QTextCharFormat &f) { f.setFontWeight(QFont::Bold); });
    add(QStringLiteral("italic"), [](QTextCharFormat &f) { f.setFontItalic(true); });
    add(QStringLiteral("under"), [](QTextCharFormat &f) { f.setFontUnderline(true); });
    add(QStringLiteral("struck"), [](QTextCharFormat &f) { f.setFontStrikeOut(true); });
    add(QStringLiteral("red"), [](QTextCharFormat &f) { f.setForeground(QColor(200, 10, 20)); });
    add(QStringLiteral("marked"), [](QTextCharFormat &f) { f.setBackground(QColor(255, 240, 0)); });
    add(QStringLiteral("big"), [](QTextCharFormat &f) { f.setFontPointSize(30); });
    add(QStringLiteral("serif"), [](QTextCharFormat &f) { f.setFontFamilies({QStringLiteral("DejaVu Serif")}); });
    c.insertText(QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac"));
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    c.insertBlock(centred);
    c.insertText(QStringLiteral("centred"));
    QTextBlockFormat indented;
    // 96 px and 48 px at 96 dpi are expected to come back from the suite as 1in and 0.5in.
    indented.setLeftMargin(96);
    indented.setTextIndent(48);
    c.insertBlock(indented);
    c.insertText(QStringLiteral("indented"));

    const QString ours = dir.filePath(QStringLiteral("ours.rtf"));
    writeFile(ours, RtfWriter::write(doc));
    // The output is out/ours.html. An empty string means the conversion or the read failed.
    const QString html = QString::fromUtf8(readFile(office(ours, QStringLiteral("html"))));
    ASSERT_FALSE(html.isEmpty());
    // DotMatchesEverything lets a pattern span the line breaks the HTML export puts inside
    // paragraphs.
    const auto has = [&html](const QString &pattern) {
        return QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption).match(html).hasMatch();
    };
    EXPECT_TRUE(has(QStringLiteral("<b>bold</b>"))) << html.toStdString();
    EXPECT_TRUE(has(QStringLiteral("<i>italic\\s*</i>")));
    EXPECT_TRUE(has(QStringLiteral("<u>under</u>")));
    // `(<[^>]*>\s*)*` skips any further tags the export nests between the styling tag and the
    // word.
    EXPECT_TRUE(has(QStringLiteral("<strike>\\s*(<[^>]*>\\s*)*struck")));
    // QColor(200, 10, 20) in hex is c8, 0a, 14, so the export must write #c80a14. Likewise (255,
    // 240, 0) is #fff000 in the next check.
    EXPECT_TRUE(has(QStringLiteral("color=\"#c80a14\">\\s*(<[^>]*>\\s*)*red")));
    EXPECT_TRUE(has(QStringLiteral("background: #fff000[^>]*>\\s*(<[^>]*>\\s*)*marked")));
    EXPECT_TRUE(has(QStringLiteral("font-size: 30pt\">\\s*big")));
    EXPECT_TRUE(has(QStringLiteral("face=\"DejaVu Serif[^\"]*\">\\s*(<[^>]*>\\s*)*\\s*serif")));
    EXPECT_TRUE(has(QStringLiteral("caf\u00e9 \u20ac")));
    EXPECT_TRUE(has(QStringLiteral("<p align=\"center\"[^>]*>\\s*(<[^>]*>\\s*)*centred")));
    EXPECT_TRUE(has(QStringLiteral("margin-left: 1in; text-indent: 0.5in[^>]*>\\s*(<[^>]*>\\s*)*\\s*indented")));
}

namespace {

// What a save must keep of a document: its pictures as read and its tables'
// cells.
struct Kept {
    QList<QByteArray> pictures; // the groups of pictures, objects and notes, as read
    QStringList cells;          // "row,column:text" of every cell of every table
};

// Walks every block and every fragment in it. A fragment whose format carries a non-empty RawGroup
// property adds its bytes to the pictures. A block inside a table adds one cell entry, so a cell
// holding two paragraphs is counted twice.
Kept keptOf(const QTextDocument &doc)
{
    Kept kept;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QByteArray raw = it.fragment().charFormat().property(RtfProperty::RawGroup).toByteArray();
            if (!raw.isEmpty())
                kept.pictures << raw;
        }
        if (QTextTable *table = QTextCursor(b).currentTable()) {
            // cellAt with the block's position gives the cell that contains this paragraph.
            const QTextTableCell cell = table->cellAt(b.position());
            // An entry reads like "0,1:Beta". Each entry takes the text of one paragraph, not of
            // the whole cell.
            kept.cells << QStringLiteral("%1,%2:%3").arg(cell.row()).arg(cell.column()).arg(b.text());
        }
    }
    return kept;
}

QByteArray pngOf(const QColor &color)
{
    // A 40 by 20 solid-colour image, encoded as PNG in memory through a QBuffer, so no image file
    // is needed in the sources.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

// Documents from the office suite (from HTML and from a word-processor file)
// and from pandoc: opened, one letter edited through the model, saved with
// our writer. The office suite then reads the same text from the original and
// the saved file, and our reader finds the same pictures and table cells.
TEST_F(RtfInteropTest, OfficeAndPandocDocumentsKeepTheirContentThroughAnEditAndSave)
{
    const QString pandoc = QStandardPaths::findExecutable(QStringLiteral("pandoc"));
    if (!haveOffice() || pandoc.isEmpty())
        GTEST_SKIP() << "needs soffice and pandoc (scripts/setup installs them)";
    // The HTML and the markdown both refer to pic.png by relative name. It resolves because every
    // converter runs with the temporary folder as its working directory.
    writeFile(dir.filePath(QStringLiteral("pic.png")), pngOf(QColor(200, 30, 30)));
    writeFile(dir.filePath(QStringLiteral("doc.html")),
              "<html><body><p>Intro Zebra with H<sub>2</sub>O and x<sup>2</sup> text.</p>"
              "<p><img src=\"pic.png\" width=\"80\" height=\"40\"></p>"
              "<table border=\"1\"><tr><td>Alpha</td><td>Beta</td></tr><tr><td>Gamma</td><td>Delta</td></tr></table>"
              "<ul><li>first bullet</li><li>second bullet</li></ul><ol><li>one</li><li>two</li></ol>"
              "<p>Last paragraph.</p></body></html>");
    // The same content as the HTML, plus a header row, a footnote, and sub- and superscript in
    // pandoc's markdown syntax. Every source contains "Zebra" once, which the edit below needs.
    const QByteArray markdown = "Intro Zebra with H~2~O and x^2^ text.[^1]\n\n![](pic.png)\n\n"
                                "| Head A | Head B |\n|--------|--------|\n| Alpha  | Beta   |\n| Gamma  | Delta  |\n\n"
                                "- first bullet\n- second bullet\n\n1. one\n2. two\n\nLast paragraph.\n\n"
                                "[^1]: A footnote.\n";
    writeFile(dir.filePath(QStringLiteral("doc.md")), markdown);
    ASSERT_TRUE(run(pandoc, {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("pandoc.rtf"),
                             QStringLiteral("doc.md")},
                    dir.path()));
    // Without -t pandoc picks the output format from the .docx extension.
    ASSERT_TRUE(run(pandoc, {QStringLiteral("-o"), QStringLiteral("word.docx"), QStringLiteral("doc.md")}, dir.path()));
    const QString fromHtml = office(dir.filePath(QStringLiteral("doc.html")), QStringLiteral("rtf"),
                                    {QStringLiteral("--infilter=HTML (StarWriter)")});
    // Tab stops of each kind, with a leader, from an ODF text.
    writeFile(dir.filePath(QStringLiteral("tabs.fodt")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
              "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
              "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\" "
              "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:automatic-styles>"
              "<style:style style:name=\"P1\" style:family=\"paragraph\"><style:paragraph-properties>"
              "<style:tab-stops><style:tab-stop style:position=\"3cm\" style:type=\"right\" "
              "style:leader-style=\"dotted\" style:leader-text=\".\"/><style:tab-stop style:position=\"8cm\" "
              "style:type=\"center\"/><style:tab-stop style:position=\"12cm\" style:type=\"char\" "
              "style:char=\".\"/></style:tab-stops></style:paragraph-properties></style:style>"
              "</office:automatic-styles><office:body><office:text>"
              "<text:p text:style-name=\"P1\">Zebra<text:tab/>right<text:tab/>centre<text:tab/>3.25</text:p>"
              "<text:p>H<text:span>2</text:span>O plain line</text:p></office:text></office:body></office:document>");
    // One start of the office suite for both.
    {
        QString log;
        // The converter writes out/word.rtf and out/tabs.rtf, named after each input's base name.
        // The two paths below depend on that naming.
        ASSERT_TRUE(run(QStandardPaths::findExecutable(QStringLiteral("soffice")),
                        {QStringLiteral("-env:UserInstallation=file://") + dir.path() + QStringLiteral("/profile"),
                         QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("rtf"),
                         QStringLiteral("--outdir"), dir.filePath(QStringLiteral("out")),
                         dir.filePath(QStringLiteral("word.docx")), dir.filePath(QStringLiteral("tabs.fodt"))},
                        dir.path(), &log))
            << log.toStdString();
    }
    const QString fromWord = dir.filePath(QStringLiteral("out/word.rtf"));
    const QString fromOdf = dir.filePath(QStringLiteral("out/tabs.rtf"));

    struct Case {
        const char *name;
        QString original;
        int pictures;
        int cells;
    };
    // Cell counts: the HTML table is 2 rows by 2 columns, giving 4. The markdown table adds a
    // header row, so it is 3 by 2, giving 6. Pandoc's two paragraphs per cell give 12. The ODF
    // text has no table and no picture.
    const Case cases[] = {
        {"office suite from HTML", fromHtml, 1, 4},
        {"office suite from a word-processor file", fromWord, 2, 6}, // the picture and the footnote
        {"pandoc", dir.filePath(QStringLiteral("pandoc.rtf")), 2, 12}, // each cell ends with an empty paragraph
        {"office suite from an ODF text with tab stops", fromOdf, 0, 0},
    };
    // Collects the copies for one batch conversion to text after the loop.
    QStringList toText;
    for (const Case &c : cases) {
        const QByteArray original = readFile(c.original);
        ASSERT_FALSE(original.isEmpty()) << c.name;
        QTextDocument doc;
        const RtfReadResult read = RtfReader::read(original, &doc);
        ASSERT_TRUE(read.ok) << c.name << ": " << read.error.toStdString();
        const Kept before = keptOf(doc);
        EXPECT_EQ(before.pictures.size(), c.pictures) << c.name;
        EXPECT_EQ(before.cells.size(), c.cells) << c.name;
        // Only checks that the reader's picture count and the expected count agree on whether
        // there is any picture; the exact number is checked through keptOf above.
        EXPECT_EQ(read.pictures >= 1, c.pictures >= 1) << c.name;
        EXPECT_FALSE(read.losses.any()) << c.name << ": " << read.losses.summary().toStdString();

        // find selects the first match, and insertText replaces that selection. Only one letter of
        // the first "Zebra" changes.
        QTextCursor edit = doc.find(QStringLiteral("Zebra"));
        ASSERT_FALSE(edit.isNull()) << c.name;
        edit.insertText(QStringLiteral("Zebro"));
        const QByteArray saved = RtfWriter::write(doc);
        // Printed sizes show how much a save grows or shrinks each file; nothing checks them.
        std::cout << c.name << ": " << original.size() << " bytes read, " << saved.size() << " bytes saved\n";

        QTextDocument back;
        ASSERT_TRUE(RtfReader::read(saved, &back).ok) << c.name;
        const Kept after = keptOf(back);
        // QList equality: the saved groups must come back byte for byte and in the same order.
        EXPECT_EQ(after.pictures, before.pictures) << c.name;
        EXPECT_EQ(after.cells, before.cells) << c.name;
        // Tables, lists, spacing, tabs, pictures, super- and subscript, as edited.
        EXPECT_EQ(structure(back), structure(doc)) << c.name;

        // The copies are named original-<base> and saved-<base>. The text files can then be found
        // by the same base after conversion. The bases (doc, word, pandoc, tabs) must stay
        // distinct or the copies overwrite each other.
        const QString base = QFileInfo(c.original).completeBaseName();
        const QString originalCopy = dir.filePath(QStringLiteral("check/original-") + base + QStringLiteral(".rtf"));
        const QString savedCopy = dir.filePath(QStringLiteral("check/saved-") + base + QStringLiteral(".rtf"));
        QDir().mkpath(dir.filePath(QStringLiteral("check")));
        writeFile(originalCopy, original);
        writeFile(savedCopy, saved);
        toText << originalCopy << savedCopy;
    }
    // One start of the office suite for all the text conversions.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    QString log;
    // Converting all eight copies in one call pays for the suite's start-up only once. The filter
    // option asks for UTF-8 text.
    ASSERT_TRUE(run(soffice,
                    QStringList{QStringLiteral("-env:UserInstallation=file://") + dir.path() + QStringLiteral("/profile"),
                                QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("--outdir"),
                                dir.filePath(QStringLiteral("text"))} +
                        toText,
                    dir.path(), &log))
        << log.toStdString();
    for (const Case &c : cases) {
        const QString base = QFileInfo(c.original).completeBaseName();
        QString original = QString::fromUtf8(readFile(dir.filePath(QStringLiteral("text/original-") + base + ".txt")));
        const QString saved = QString::fromUtf8(readFile(dir.filePath(QStringLiteral("text/saved-") + base + ".txt")));
        // The edit is applied to the original's text by hand. replace changes every "Zebra" while
        // the edit changed only the first, so this comparison holds only while each source
        // contains the word once.
        ASSERT_TRUE(original.contains(QStringLiteral("Zebra"))) << c.name << ": " << original.toStdString();
        original.replace(QStringLiteral("Zebra"), QStringLiteral("Zebro"));
        // The whole text must match exactly: paragraphs, list markers, table cells and tabs as the
        // suite renders them.
        EXPECT_EQ(saved, original) << c.name;
    }
}
