// The paginated PDF: Letter pages, one-inch margins, "Page N" labels, and
// text that flows from page to page without a line lost, cut or repeated.
#include "PdfText.h"
#include "TestHome.h"

#include "platform/ui/TextPdfWriter.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTextImageFormat>
#include <QTextTable>
#include <QUrl>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using platform::TextPdfWriter;

namespace {

class TextPdfWriterTest : public TestHome {
protected:
    void SetUp() override
    {
        TestHome::SetUp();
        if (!PdfText::available())
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }
};

} // namespace

TEST_F(TextPdfWriterTest, EmptyTextMakesOneLabelledLetterPage)
{
    QTextDocument doc;
    const QString path = docPath(QStringLiteral("empty.pdf"));
    EXPECT_EQ(TextPdfWriter::writeFile(doc, path), 1);
    const QList<PdfText::Page> pages = PdfText::read(path);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_DOUBLE_EQ(pages[0].width, 612);
    EXPECT_DOUBLE_EQ(pages[0].height, 792);
    ASSERT_EQ(pages[0].lines.size(), 1);
    EXPECT_EQ(pages[0].lines[0].text, QStringLiteral("Page 1"));
    EXPECT_GE(pages[0].lines[0].top, 720);
    EXPECT_LE(pages[0].lines[0].bottom, 792);
}

TEST_F(TextPdfWriterTest, LongTextFlowsOverPagesWithNothingLostOrRepeated)
{
    // Paragraphs of different sizes, some long enough to wrap over lines.
    QTextDocument doc;
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSize(14);
    doc.setDefaultFont(font);
    QTextCursor cursor(&doc);
    const int paragraphs = 300;
    for (int i = 1; i <= paragraphs; ++i) {
        if (i > 1)
            cursor.insertBlock();
        QTextCharFormat format;
        format.setFontPointSize(i % 7 == 0 ? 24 : 14);
        QString text = QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0'));
        if (i % 5 == 0) {
            for (int w = 0; w < 30; ++w)
                text += QStringLiteral(" w%1x%2").arg(i).arg(w);
        }
        cursor.insertText(text, format);
    }
    const QString path = docPath(QStringLiteral("long.pdf"));
    const int written = TextPdfWriter::writeFile(doc, path);
    const QList<PdfText::Page> pages = PdfText::read(path);
    ASSERT_GT(pages.size(), 3);
    EXPECT_EQ(written, pages.size());

    QStringList words;
    for (int p = 0; p < pages.size(); ++p) {
        const PdfText::Page &page = pages[p];
        EXPECT_DOUBLE_EQ(page.width, 612);
        EXPECT_DOUBLE_EQ(page.height, 792);
        ASSERT_FALSE(page.lines.isEmpty());
        bool labelled = false;
        for (const PdfText::Line &line : page.lines) {
            if (line.text == QStringLiteral("Page %1").arg(p + 1)) {
                labelled = true;
                EXPECT_GE(line.top, 720);
                continue;
            }
            // Text stays inside the frame: not cut at the top or bottom margin.
            EXPECT_GE(line.top, 72 - 0.5) << line.text.toStdString();
            EXPECT_LE(line.bottom, 720 + 0.5) << line.text.toStdString();
            words += line.text.split(QLatin1Char(' '));
        }
        EXPECT_TRUE(labelled) << "page " << p + 1;
        // Every page but the last is filled: the next line would not fit.
        if (p + 1 < pages.size()) {
            const PdfText::Line &last = page.lines.at(page.lines.size() - 2);
            EXPECT_GT(last.bottom, 720 - 45) << "page " << p + 1;
        }
    }
    // Every word once, in order.
    QStringList expected;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        expected += b.text().split(QLatin1Char(' '));
    EXPECT_EQ(words, expected);
}

TEST_F(TextPdfWriterTest, TheFourTrailingBreaksCanAddAPage)
{
    // A text that just fills one page: the four extra line breaks go on.
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("Helvetica"), 14));
    QString text;
    int lines = 0;
    for (;; ++lines) {
        QTextDocument probe;
        probe.setDefaultFont(doc.defaultFont());
        probe.setPlainText(text);
        const QString path = docPath(QStringLiteral("probe.pdf"));
        const int pages = TextPdfWriter::writeFile(probe, path);
        if (pages > 1)
            break;
        text += (lines ? QStringLiteral("\n") : QString()) + QStringLiteral("line %1").arg(lines + 1);
        ASSERT_LT(lines, 200);
    }
    // `text` is the shortest one whose breaks reach page two: its last line
    // is still on page one.
    QTextDocument doc2;
    doc2.setDefaultFont(doc.defaultFont());
    doc2.setPlainText(text);
    const QString path = docPath(QStringLiteral("edge.pdf"));
    ASSERT_EQ(TextPdfWriter::writeFile(doc2, path), 2);
    const QList<PdfText::Page> pages = PdfText::read(path);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[1].lines.size(), 1); // just the label
    EXPECT_EQ(pages[1].lines[0].text, QStringLiteral("Page 2"));
}

TEST_F(TextPdfWriterTest, TablesAndPicturesArePrintedWhereTheyStand)
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    cursor.insertText(QStringLiteral("before"));
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::blue);
    doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("mem:blue")), image);
    QTextImageFormat picture;
    picture.setName(QStringLiteral("mem:blue"));
    picture.setWidth(60);
    picture.setHeight(60);
    cursor.insertBlock();
    cursor.insertImage(picture);
    QTextTable *table = cursor.insertTable(1, 2);
    table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("Alpha"));
    table->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("Beta"));
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("after"));
    const QString path = docPath(QStringLiteral("structures.pdf"));
    ASSERT_EQ(TextPdfWriter::writeFile(doc, path), 1);

    const QList<PdfText::Page> pages = PdfText::read(path);
    ASSERT_EQ(pages.size(), 1);
    QStringList texts;
    QList<double> tops;
    for (const PdfText::Line &line : pages[0].lines) {
        texts << line.text;
        tops << line.top;
    }
    // The cells side by side on one line, below the picture, above what follows.
    ASSERT_EQ(texts, (QStringList{QStringLiteral("before"), QStringLiteral("Alpha Beta"), QStringLiteral("after"),
                                  QStringLiteral("Page 1")}));
    EXPECT_GT(tops[1] - tops[0], 45); // the 60-pixel picture (45 points) lies between
    EXPECT_LT(tops[1], tops[2]);

    // The picture is in the PDF.
    QProcess images;
    images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    ASSERT_TRUE(images.waitForFinished(60000));
    const QStringList listed = QString::fromUtf8(images.readAllStandardOutput()).split(QLatin1Char('\n'),
                                                                                      Qt::SkipEmptyParts);
    EXPECT_EQ(listed.size(), 3) << listed.join(QLatin1Char('\n')).toStdString(); // two heading lines, one picture
}
