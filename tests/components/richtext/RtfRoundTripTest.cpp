// What the toolbar sets survives our writer and reader unchanged.
#include "RichTextReadings.h"

#include "components/richtext/RichTextView.h"
#include "components/richtext/RtfDocumentHead.h"
#include "components/richtext/RtfReader.h"
#include "components/richtext/RtfWriter.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <gtest/gtest.h>

using namespace RichTextReadings;

namespace {

// Selects `word` in the view (the first occurrence).
void select(RichTextView &view, const QString &word)
{
    // QTextDocument::find searches from the start and returns a null cursor when the word is
    // absent, so a missing word fails here with the word printed instead of formatting nothing.
    const QTextCursor found = view.document()->find(word);
    ASSERT_FALSE(found.isNull()) << word.toStdString();
    // Setting the found range as the text cursor makes it the selection that the view's formatting
    // calls act on.
    view.textView()->setTextCursor(found);
}

// A document formatted through the view's own formatting calls.
void formatSample(RichTextView &view)
{
    // The default font is set before the text so unformatted words resolve to Helvetica 14; the
    // test copies this font to the read-back document so both signatures start from the same base.
    view.setDefaultFont(QFont(QStringLiteral("Helvetica"), 14));
    // The sample mixes characters given as UTF-8 byte escapes with braces, a backslash, a tab and
    // an empty paragraph, each of which the writer has to escape or encode and the reader has to
    // restore.
    view.textView()->setPlainText(QString::fromUtf8("plain bold italic under strike red marked big serif mixed\n"
                                                    "centred line\n"
                                                    "indented twice\n"
                                                    "first line indent\n"
                                                    "right side\n"
                                                    "justified caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 "
                                                    "{braces} back\\slash\ttab\xc2\xa0nbsp\n"
                                                    "\n"
                                                    "after an empty line"));
    // The first match of each word is the intended one: 'red' also ends 'centred', but that comes
    // later in the text.
    select(view, QStringLiteral("bold"));
    view.setBold(true);
    select(view, QStringLiteral("italic"));
    view.setItalic(true);
    select(view, QStringLiteral("under"));
    view.setUnderline(true);
    select(view, QStringLiteral("strike"));
    view.setStrikeThrough(true);
    select(view, QStringLiteral("red"));
    // Colour 200,10,20 is the fg=#c80a14 mark checked in the test: c8, 0a and 14 are 200, 10 and
    // 20 in hex.
    view.setTextColor(QColor(200, 10, 20));
    select(view, QStringLiteral("marked"));
    // 255,240,0 gives the bg=#fff000 mark in the same way.
    view.setTextBackgroundColor(QColor(255, 240, 0));
    select(view, QStringLiteral("big"));
    // The point size set here shows up as the 110pt mark, and the 6 given to 'mixed' as 6pt.
    view.setFontSize(110);
    select(view, QStringLiteral("serif"));
    view.setFontFamily(QStringLiteral("DejaVu Serif"));
    select(view, QStringLiteral("mixed"));
    // The mixed word takes every character attribute at once, so the writer must emit them
    // together on one run and the reader must not let one cancel another.
    view.setBold(true);
    view.setItalic(true);
    view.setUnderline(true);
    view.setStrikeThrough(true);
    view.setFontSize(6);
    view.setTextColor(QColor(0, 0, 255));
    view.setTextBackgroundColor(QColor(0, 255, 0));
    select(view, QStringLiteral("centred"));
    // The align marks are Qt's flag values: AlignHCenter is 4 (align=4), AlignRight 2 (align=2)
    // and AlignJustify 8 (align=8).
    view.setAlignment(Qt::AlignHCenter);
    select(view, QStringLiteral("indented"));
    // Three indents and one outdent leave a net two levels, which the signature must show as
    // left=96.
    view.indent();
    view.indent();
    view.indent();
    view.outdent();
    select(view, QStringLiteral("first line"));
    // The first-line indent is expected as the first=48 mark.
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
    // The signature is taken before writing, and the loop checks the sample carries every
    // attribute, so an equal signature after the round trip means each one survived rather than
    // that both sides lack it.
    const QString before = signature(*view.document());
    // The sample really carries each attribute.
    for (const char *mark : {" b ", " i ", " u ", " s ", "fg=#c80a14", "bg=#fff000", "110pt", "6pt", "DejaVu Serif",
                             "align=4", "align=2", "align=8", "left=96", "first=48"})
        EXPECT_TRUE(before.contains(QLatin1String(mark))) << mark << "\n" << before.toStdString();

    const QByteArray rtf = RtfWriter::write(*view.document());
    QTextDocument back;
    // Without the same default font in the target, text with no explicit font would resolve
    // differently and the signatures would differ even though the file was read correctly.
    back.setDefaultFont(view.document()->defaultFont());
    const RtfReadResult result = RtfReader::read(rtf, &back);
    // On a read failure the reader's error text is printed and the rest of the test stops.
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // The RTF is printed on a mismatch so the written control words can be compared with the
    // signature.
    EXPECT_EQ(signature(back), before) << rtf.toStdString();
    // toRawText keeps characters such as the no-break space as stored, where toPlainText would
    // turn it into a plain space, so this compares the text character for character.
    EXPECT_EQ(back.toRawText(), view.document()->toRawText());

    // Writing what was read gives the same file.
    EXPECT_EQ(RtfWriter::write(back), rtf);
}

TEST(RtfRoundTripTest, WriterOutputIsSevenBitAndEscapesSpecialCharacters)
{
    QTextDocument doc;
    // Both braces, a backslash and one non-ASCII character are the kinds that must each be escaped
    // for the output to stay seven-bit and parseable.
    doc.setPlainText(QString::fromUtf8("{x} \\ caf\xc3\xa9"));
    // Every byte of the written file must be below 0x80, whatever characters the document holds.
    const QByteArray rtf = RtfWriter::write(doc);
    for (const char c : rtf)
        EXPECT_LT(uchar(c), 0x80);
    EXPECT_TRUE(rtf.contains("\\{x\\} \\\\ caf\\u233?")) << rtf.toStdString();
}

namespace {

// A document with every structure the editor keeps, built through the model.
void buildStructures(QTextDocument &doc)
{
    // One cursor builds the whole document in order, so each insertion lands where the previous
    // one ended.
    QTextCursor c(&doc);
    QTextBlockFormat spaced;
    // Margins of 12 above and 6 below appear in the structure as space(12,6).
    spaced.setTopMargin(12);
    spaced.setBottomMargin(6);
    // Proportional height 150 is not among the marks; it is checked on the read-back model
    // directly.
    spaced.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    // Three stops: right at 96, centre at 192 and a decimal stop aligning on '.' at 288; their
    // kinds show as Qt's enum numbers, RightTab 1 and DelimiterTab 3, so tab(96 1 .) is the first
    // stop and tab(288 3 -) the third.
    spaced.setTabPositions({QTextOption::Tab(96, QTextOption::RightTab), QTextOption::Tab(192, QTextOption::CenterTab),
                            QTextOption::Tab(288, QTextOption::DelimiterTab, QLatin1Char('.'))});
    // TabLeaders gives one leader character per stop in order: '.' for 96, a space for 192 and '-'
    // for 288, which is where the '.' and '-' in the tab marks come from.
    spaced.setProperty(RtfProperty::TabLeaders, QStringLiteral(". -"));
    c.setBlockFormat(spaced);
    c.insertText(QStringLiteral("H"));
    QTextCharFormat sub;
    sub.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    c.insertText(QStringLiteral("2"), sub);
    // An explicit empty format keeps this text from taking on the subscript of the character
    // before the cursor, which insertText without a format would use.
    c.insertText(QStringLiteral("O x"), QTextCharFormat());
    QTextCharFormat super;
    super.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    c.insertText(QStringLiteral("2"), super);
    QTextCharFormat link;
    link.setAnchor(true);
    // The address holds '?', '&' and braces, so the link must come back unchanged through the
    // writer's escaping and the reader's unescaping.
    link.setAnchorHref(QStringLiteral("https://example.org/?a=1&b={2}"));
    c.insertText(QStringLiteral(" "), QTextCharFormat());
    c.insertText(QStringLiteral("link"), link);
    // The three tabs put 'right' at the right stop, 'centre' at the centre stop and '1.5' on the
    // decimal stop.
    c.insertText(QStringLiteral("\tright\tcentre\t1.5"), QTextCharFormat());

    // An 8 by 4 blue image is stored as a document resource; the image format refers to it by name
    // and shows it at 80 by 40, the [picture 80x40] mark.
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("mem:blue")), image);
    QTextImageFormat picture;
    picture.setName(QStringLiteral("mem:blue"));
    picture.setWidth(80);
    picture.setHeight(40);
    // The picture gets its own block: 'picture ' is eight characters, so the image sits at offset
    // 8 in block 1, which the test reads back later.
    c.insertBlock(QTextBlockFormat(), QTextCharFormat());
    c.insertText(QStringLiteral("picture "));
    c.insertImage(picture);

    // Fixed widths of 96, 48 and 144; the last is checked on the read-back table.
    QTextTableFormat tableFormat;
    tableFormat.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 96),
                                           QTextLength(QTextLength::FixedLength, 48),
                                           QTextLength(QTextLength::FixedLength, 144)});
    // The table itself has no border; each cell carries a solid black top border of 1 instead.
    tableFormat.setBorder(0);
    tableFormat.setBorderCollapse(true);
    // insertTable leaves the cursor in the first cell, which is why the cursor is moved to the end
    // before more text is added.
    QTextTable *table = c.insertTable(2, 3, tableFormat);
    const char *texts[] = {"A1", "B1", "C1", "A2", "B2", "C2"};
    // i / 3 is the row and i % 3 the column, so i = 4 is row 1, column 1 (B2), the only cell given
    // a yellow background.
    for (int i = 0; i < 6; ++i) {
        QTextTableCell cell = table->cellAt(i / 3, i % 3);
        cell.firstCursorPosition().insertText(QString::fromLatin1(texts[i]));
        QTextTableCellFormat cf = cell.format().toTableCellFormat();
        cf.setTopBorder(1);
        cf.setTopBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        cf.setTopBorderBrush(Qt::black);
        if (i == 4)
            cf.setBackground(QColor(255, 255, 0));
        cell.setFormat(cf);
    }
    // Merging one row by two columns from row 0, column 1 gives the cell(0,1 span 1x2 of 2x3)
    // mark.
    table->mergeCells(0, 1, 1, 2);
    // The end of the document is the block after the table, so the following text and lists come
    // after it.
    c.movePosition(QTextCursor::End);
    c.insertText(QStringLiteral("after the table"));

    // List styles show as Qt's enum values: ListDisc -1, ListDecimal -4 and ListLowerAlpha -5, the
    // first numbers of the list marks.
    QTextListFormat bullets;
    bullets.setStyle(QTextListFormat::ListDisc);
    // The text is typed first; createList then turns the current block into the list's first item.
    c.insertBlock();
    c.insertText(QStringLiteral("dot one"));
    c.createList(bullets);
    // insertBlock copies the current block's format, so 'dot two' stays in the bullet list as its
    // item 1, list(-1 indent 1 item 1).
    c.insertBlock();
    c.insertText(QStringLiteral("dot two"));
    QTextListFormat letters;
    letters.setStyle(QTextListFormat::ListLowerAlpha);
    // Indent 2 gives list(-5 indent 2 item 0) for the single lettered item.
    letters.setIndent(2);
    c.insertBlock();
    c.insertText(QStringLiteral("letter"));
    c.createList(letters);
    QTextListFormat numbers;
    numbers.setStyle(QTextListFormat::ListDecimal);
    // The ')' suffix is not shown by the marks and is checked on the read-back list.
    numbers.setNumberSuffix(QStringLiteral(")"));
    QTextBlockFormat plain;
    // An empty block format takes the new block out of the lettered list before the numbered list
    // is created for it.
    c.insertBlock(plain);
    c.insertText(QStringLiteral("first"));
    c.createList(numbers);
    c.insertBlock();
    // 'second' inherits the numbered list from the block before it, so it is item 1, list(-4
    // indent 1 item 1).
    c.insertText(QStringLiteral("second"));
    QTextBlockFormat breakBefore;
    breakBefore.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    // The last block gets a format holding only the page break, so it is outside the numbered list
    // and its previous block is 'second'.
    c.insertBlock(breakBefore);
    c.insertText(QStringLiteral("on a new page"));
}

} // namespace

TEST(RtfRoundTripTest, TablesListsPicturesLinksAndTabsSurviveWriteAndRead)
{
    QTextDocument doc;
    buildStructures(doc);
    // The marks confirm the built document really holds each structure before it is written;
    // ASSERT stops the test if the builder itself went wrong.
    const QString before = structure(doc);
    for (const char *mark : {"_(2)", "^(2)", "<https://example.org/?a=1&b={2}|link>", "tab(96 1 .)", "tab(288 3 -)",
                             "[picture 80x40]", "cell(0,1 span 1x2 of 2x3)", "list(-1 indent 1 item 1)",
                             "list(-5 indent 2 item 0)", "list(-4 indent 1 item 1)", "space(12,6)"})
        ASSERT_TRUE(before.contains(QLatin1String(mark))) << mark << "\n" << before.toStdString();

    const QByteArray rtf = RtfWriter::write(doc);
    QTextDocument back;
    const RtfReadResult result = RtfReader::read(rtf, &back);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(structure(back), before) << rtf.toStdString();
    // The reader counts one picture and one table, matching what buildStructures inserted.
    EXPECT_EQ(result.pictures, 1);
    EXPECT_EQ(result.tables, 1);

    // What the model says beyond the structure.
    const QTextBlock spaced = back.begin();
    // Line height, page break, list suffix, cell formats, column widths and picture pixels are
    // checked on the model because the structure marks do not show them.
    EXPECT_EQ(spaced.blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
    EXPECT_DOUBLE_EQ(spaced.blockFormat().lineHeight(), 150);
    const QTextBlock paged = back.lastBlock();
    EXPECT_TRUE(paged.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
    EXPECT_EQ(paged.previous().textList()->format().numberSuffix(), QStringLiteral(")"));
    // Block 0 is the spaced paragraph and block 1 the picture line, so block 2 is inside the first
    // table cell.
    const QTextTable *table = QTextCursor(back.findBlockByNumber(2)).currentTable();
    ASSERT_NE(table, nullptr);
    // Cell (1,1) is B2, the one given a yellow background.
    const QTextTableCellFormat shaded = table->cellAt(1, 1).format().toTableCellFormat();
    EXPECT_EQ(shaded.background().color(), QColor(255, 255, 0));
    EXPECT_DOUBLE_EQ(shaded.topBorder(), 1);
    // value(2) is the third column constraint, 144, and yields a default length if the list is
    // shorter.
    EXPECT_EQ(table->format().columnWidthConstraints().value(2).rawValue(), 144);
    QTextCursor pictureAt(&back);
    // The char format at a position is that of the character before it, so offset 9 reads the
    // image at offset 8 after 'picture '.
    pictureAt.setPosition(back.findBlockByNumber(1).position() + 9);
    const QTextImageFormat picture = pictureAt.charFormat().toImageFormat();
    // The image is looked up by the name the reader gave it, so its pixels come from the written
    // data, not from the resource added to the first document.
    const QImage image = back.resource(QTextDocument::ImageResource, QUrl(picture.name())).value<QImage>();
    EXPECT_EQ(image.size(), QSize(8, 4));
    // Pixel (3,2) lies inside the 8 by 4 image, so a blue pixel there shows the colours survived,
    // not only the size.
    EXPECT_EQ(image.pixelColor(3, 2), QColor(Qt::blue));

    // Writing what was read gives the same file.
    EXPECT_EQ(RtfWriter::write(back), rtf);
}

TEST(RtfRoundTripTest, GroupsKeptAsReadAreWrittenBackAsTheyWere)
{
    // Each group refers to entries of the font and colour tables (\f3, \cf2):
    // the tables go back with those entries where they were.
    const QByteArray header = "{\\header\\pard\\plain\\f3\\cf2 Running head\\par}";
    // The footnote refers to font 3 by index, like the header, so it depends on the font table
    // keeping entry 3 where it is.
    const QByteArray footnote = "{\\footnote\\pard\\plain\\f3 {\\super\\chftn} A note.}";
    // A picture with its alternative: both groups are expected back together, byte for byte.
    const QByteArray picture = "{\\*\\shppict{\\pict\\emfblip\\picw100\\pich100 0100000064}}\n"
                               "{\\nonshppict{\\pict\\wmetafile8\\picw100\\pich100 010009}}";
    const QByteArray object = "{\\object\\objemb{\\*\\objclass Equation.3}{\\*\\objdata 01050000}"
                              "{\\result{\\pict\\wmetafile8 0100}}}";
    const QByteArray field = "{\\field{\\*\\fldinst {\\f3 PAGE}}}";
    const QByteArray bookmark = "{\\*\\bkmkstart mark}";
    const QByteArray info = "{\\info{\\title The title}{\\author Someone}}";
    // The head sets code page 1251, a page size and margin, a font table that skips from \f0 to
    // \f3 and a colour table with an empty first entry; kept groups refer into these tables.
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\froman Times;}{\\f3\\fmodern\\fcharset204 "
                           "Courier New;}}{\\colortbl;\\red1\\green2\\blue3;\\red200\\green0\\blue0;}" +
                           info + "\\paperw11906\\paperh16838\\margl1134" + header + "\\pard Zebra " + footnote +
                           picture + " and " + object + " page " + field + bookmark + " end\\par}";
    QTextDocument doc;
    const RtfReadResult result = RtfReader::read(rtf, &doc);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.keptObjects, 5);
    // The reader records nothing as dropped: everything in the file was either shown or kept.
    EXPECT_FALSE(result.losses.any()) << result.losses.summary().toStdString();
    QTextCursor edit = doc.find(QStringLiteral("Zebra"));
    ASSERT_FALSE(edit.isNull());
    // Replacing the selection 'Zebra' with 'Zebro' edits the visible text, so the checks below
    // also show the kept groups survive an edit next to them.
    edit.insertText(QStringLiteral("Zebro"));

    const QByteArray saved = RtfWriter::write(doc);
    // Each kept group must appear in the saved file byte for byte.
    for (const QByteArray &group : {header, footnote, picture, object, field, bookmark, info})
        EXPECT_TRUE(saved.contains(group)) << group.toStdString() << "\nnot in\n" << saved.toStdString();
    EXPECT_TRUE(saved.contains("Zebro")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("\\ansicpg1251"));
    EXPECT_TRUE(saved.contains("\\paperw11906\\paperh16838\\margl1134"));
    // Font 3 keeps its index and charset 204, but its family is written as \fnil where the input
    // had \fmodern.
    EXPECT_TRUE(saved.contains("{\\f3\\fnil\\fcharset204 Courier New;}")) << saved.toStdString();
    // The colour table keeps its empty first entry and both colours in place, so \cf2 in the
    // header still names 200,0,0.
    EXPECT_TRUE(saved.contains("{\\colortbl;\\red1\\green2\\blue3;\\red200\\green0\\blue0;")) << saved.toStdString();

    // Read again, the kept groups are there once each.
    QTextDocument again;
    // Reading the saved file again gives the same kept count and text, so no kept group was
    // written twice.
    const RtfReadResult second = RtfReader::read(saved, &again);
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.keptObjects, result.keptObjects);
    EXPECT_EQ(rawText(again), rawText(doc));
}

TEST(RtfRoundTripTest, CopyAndPasteCarryPicturesTablesListsAndKeptGroups)
{
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    {
        // The inner braces end the buffer's lifetime before png is used.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    // The picture group is built in full so the copied and written RTF can be searched for it byte
    // for byte.
    const QByteArray picture = "{\\pict\\pngblip\\picwgoal600\\pichgoal300 " + png.toHex() + "}";
    const QByteArray footnote = "{\\footnote\\pard note}";
    // One list, id 1, is reached through override \ls1 by both item paragraphs; the text also has
    // a superscript, the picture, a footnote and a one-row, two-cell table.
    const QByteArray rtf = "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}\\listid1}}"
                           "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}\\pard x{\\super 2} " + picture +
                           footnote + "\\par\\trowd\\cellx2000\\cellx4000\\pard\\intbl A\\cell B\\cell\\row"
                           "\\pard\\ls1 item\\par\\pard\\ls1 item two}";
    RichTextView from;
    auto *document = new QTextDocument;
    ASSERT_TRUE(RtfReader::read(rtf, document).ok);
    from.setDocument(document);
    // Selecting all and copying goes through the system clipboard, the same path a user's copy
    // takes.
    from.textView()->selectAll();
    from.textView()->copy();
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    // The clipboard must offer text/rtf, and the picture and footnote groups must be in it
    // unchanged, so kept data crosses to another editor.
    ASSERT_TRUE(copied && copied->hasFormat(QStringLiteral("text/rtf")));
    EXPECT_TRUE(copied->data(QStringLiteral("text/rtf")).contains(picture));
    EXPECT_TRUE(copied->data(QStringLiteral("text/rtf")).contains(footnote));

    RichTextView to;
    to.textView()->paste();
    // Equal structures show the table, lists, superscript and picture all came through the paste.
    EXPECT_EQ(structure(*to.document()), structure(*from.document()));
    // The pasted picture shows, and is written back as it was read.
    EXPECT_TRUE(RtfWriter::write(*to.document()).contains(picture));
    QTextCursor at(to.document());
    // 'x', the superscript '2' and a space take offsets 0 to 2, so the picture is at offset 3 and
    // position 4 reads its format.
    at.setPosition(4);
    const QTextImageFormat shown = at.charFormat().toImageFormat();
    ASSERT_TRUE(shown.isValid());
    // The pasted picture decodes to its 4 by 2 pixels.
    EXPECT_EQ(to.document()->resource(QTextDocument::ImageResource, QUrl(shown.name())).value<QImage>().size(),
              QSize(4, 2));
}
