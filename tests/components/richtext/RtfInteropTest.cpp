// RTF from office programs opens with its formatting, and ours opens in the
// office suite with the same look. Needs pandoc and the office suite's
// headless converter; each test says so and skips when its program is missing.
#include "RichTextReadings.h"

#include "components/richtext/RtfReader.h"
#include "components/richtext/RtfWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>

#include <gtest/gtest.h>

using namespace RichTextReadings;

namespace {

bool run(const QString &program, const QStringList &args, const QString &workDir, QString *output = nullptr)
{
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.start(program, args);
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class RtfInteropTest : public ::testing::Test {
protected:
    // Converts `input` (in the temporary folder) with the office suite's
    // headless converter; answers the converted file's path.
    QString office(const QString &input, const QString &format, const QStringList &extra = {})
    {
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        QStringList args{QStringLiteral("-env:UserInstallation=file://") + dir.path() + QStringLiteral("/profile"),
                         QStringLiteral("--headless")};
        args << extra << QStringLiteral("--convert-to") << format << QStringLiteral("--outdir")
             << dir.filePath(QStringLiteral("out")) << input;
        QString log;
        EXPECT_TRUE(run(soffice, args, dir.path(), &log)) << log.toStdString();
        const QString ext = format.section(QLatin1Char(':'), 0, 0);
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
    writeFile(dir.filePath(QStringLiteral("in.md")),
              "# Heading\n\nplain **bold** *italic* ~~struck~~ caf\xc3\xa9 \xe2\x82\xac \xe2\x80\x9cq\xe2\x80\x9d\n\n"
              "> quoted paragraph\n\nlast\n");
    ASSERT_TRUE(run(pandoc, {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("markdown"),
                             QStringLiteral("-t"), QStringLiteral("rtf"), QStringLiteral("-o"),
                             QStringLiteral("out.rtf"), QStringLiteral("in.md")},
                    dir.path()));
    QTextDocument doc;
    const RtfReadResult result = RtfReader::read(readFile(dir.filePath(QStringLiteral("out.rtf"))), &doc);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_TRUE(rawText(doc).startsWith(QStringLiteral("Heading\nplain bold italic struck caf\u00e9 \u20ac \u201cq\u201d\n")))
        << rawText(doc).toStdString();
    EXPECT_TRUE(formatOf(doc, "Heading").fontWeight() >= QFont::Bold);
    EXPECT_EQ(formatOf(doc, "Heading").fontPointSize(), 18);
    EXPECT_FALSE(formatOf(doc, "plain").fontWeight() >= QFont::Bold);
    EXPECT_TRUE(formatOf(doc, "bold").fontWeight() >= QFont::Bold);
    EXPECT_TRUE(formatOf(doc, "italic").fontItalic());
    EXPECT_TRUE(formatOf(doc, "struck").fontStrikeOut());
    EXPECT_EQ(family(formatOf(doc, "plain")), QStringLiteral("Helvetica"));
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
    EXPECT_EQ(blockOf(doc, "centred").alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(blockOf(doc, "right side").alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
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
    indented.setLeftMargin(96);
    indented.setTextIndent(48);
    c.insertBlock(indented);
    c.insertText(QStringLiteral("indented"));

    const QString ours = dir.filePath(QStringLiteral("ours.rtf"));
    writeFile(ours, RtfWriter::write(doc));
    const QString html = QString::fromUtf8(readFile(office(ours, QStringLiteral("html"))));
    ASSERT_FALSE(html.isEmpty());
    const auto has = [&html](const QString &pattern) {
        return QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption).match(html).hasMatch();
    };
    EXPECT_TRUE(has(QStringLiteral("<b>bold</b>"))) << html.toStdString();
    EXPECT_TRUE(has(QStringLiteral("<i>italic\\s*</i>")));
    EXPECT_TRUE(has(QStringLiteral("<u>under</u>")));
    EXPECT_TRUE(has(QStringLiteral("<strike>\\s*(<[^>]*>\\s*)*struck")));
    EXPECT_TRUE(has(QStringLiteral("color=\"#c80a14\">\\s*(<[^>]*>\\s*)*red")));
    EXPECT_TRUE(has(QStringLiteral("background: #fff000[^>]*>\\s*(<[^>]*>\\s*)*marked")));
    EXPECT_TRUE(has(QStringLiteral("font-size: 30pt\">\\s*big")));
    EXPECT_TRUE(has(QStringLiteral("face=\"DejaVu Serif[^\"]*\">\\s*(<[^>]*>\\s*)*\\s*serif")));
    EXPECT_TRUE(has(QStringLiteral("caf\u00e9 \u20ac")));
    EXPECT_TRUE(has(QStringLiteral("<p align=\"center\"[^>]*>\\s*(<[^>]*>\\s*)*centred")));
    EXPECT_TRUE(has(QStringLiteral("margin-left: 1in; text-indent: 0.5in[^>]*>\\s*(<[^>]*>\\s*)*\\s*indented")));
}
