// What the toolbar sets survives our writer and reader unchanged.
#include "RichTextReadings.h"

#include "components/richtext/RichTextView.h"
#include "components/richtext/RtfReader.h"
#include "components/richtext/RtfWriter.h"

#include <QTextEdit>

#include <gtest/gtest.h>

using namespace RichTextReadings;

namespace {

// Selects `word` in the view (the first occurrence).
void select(RichTextView &view, const QString &word)
{
    const QTextCursor found = view.document()->find(word);
    ASSERT_FALSE(found.isNull()) << word.toStdString();
    view.textView()->setTextCursor(found);
}

// A document formatted through the view's own formatting calls.
void formatSample(RichTextView &view)
{
    view.setDefaultFont(QFont(QStringLiteral("Helvetica"), 14));
    view.textView()->setPlainText(QString::fromUtf8("plain bold italic under strike red marked big serif mixed\n"
                                                    "centred line\n"
                                                    "indented twice\n"
                                                    "first line indent\n"
                                                    "right side\n"
                                                    "justified caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 "
                                                    "{braces} back\\slash\ttab\xc2\xa0nbsp\n"
                                                    "\n"
                                                    "after an empty line"));
    select(view, QStringLiteral("bold"));
    view.setBold(true);
    select(view, QStringLiteral("italic"));
    view.setItalic(true);
    select(view, QStringLiteral("under"));
    view.setUnderline(true);
    select(view, QStringLiteral("strike"));
    view.setStrikeThrough(true);
    select(view, QStringLiteral("red"));
    view.setTextColor(QColor(200, 10, 20));
    select(view, QStringLiteral("marked"));
    view.setTextBackgroundColor(QColor(255, 240, 0));
    select(view, QStringLiteral("big"));
    view.setFontSize(110);
    select(view, QStringLiteral("serif"));
    view.setFontFamily(QStringLiteral("DejaVu Serif"));
    select(view, QStringLiteral("mixed"));
    view.setBold(true);
    view.setItalic(true);
    view.setUnderline(true);
    view.setStrikeThrough(true);
    view.setFontSize(6);
    view.setTextColor(QColor(0, 0, 255));
    view.setTextBackgroundColor(QColor(0, 255, 0));
    select(view, QStringLiteral("centred"));
    view.setAlignment(Qt::AlignHCenter);
    select(view, QStringLiteral("indented"));
    view.indent();
    view.indent();
    view.indent();
    view.outdent();
    select(view, QStringLiteral("first line"));
    view.setFirstLineIndent(true);
    select(view, QStringLiteral("right side"));
    view.setAlignment(Qt::AlignRight);
    select(view, QStringLiteral("justified"));
    view.setAlignment(Qt::AlignJustify);
}

} // namespace

TEST(RtfRoundTripTest, EveryToolbarAttributeSurvivesWriteAndRead)
{
    RichTextView view;
    formatSample(view);
    const QString before = signature(*view.document());
    // The sample really carries each attribute.
    for (const char *mark : {" b ", " i ", " u ", " s ", "fg=#c80a14", "bg=#fff000", "110pt", "6pt", "DejaVu Serif",
                             "align=4", "align=2", "align=8", "left=96", "first=48"})
        EXPECT_TRUE(before.contains(QLatin1String(mark))) << mark << "\n" << before.toStdString();

    const QByteArray rtf = RtfWriter::write(*view.document());
    QTextDocument back;
    back.setDefaultFont(view.document()->defaultFont());
    const RtfReadResult result = RtfReader::read(rtf, &back);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(signature(back), before) << rtf.toStdString();
    EXPECT_EQ(back.toRawText(), view.document()->toRawText());

    // Writing what was read gives the same file.
    EXPECT_EQ(RtfWriter::write(back), rtf);
}

TEST(RtfRoundTripTest, WriterOutputIsSevenBitAndEscapesSpecialCharacters)
{
    QTextDocument doc;
    doc.setPlainText(QString::fromUtf8("{x} \\ caf\xc3\xa9"));
    const QByteArray rtf = RtfWriter::write(doc);
    for (const char c : rtf)
        EXPECT_LT(uchar(c), 0x80);
    EXPECT_TRUE(rtf.contains("\\{x\\} \\\\ caf\\u233?")) << rtf.toStdString();
}
