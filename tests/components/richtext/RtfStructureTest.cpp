// What office programs put in RTF beyond character formatting comes out as
// Qt's own structures: tables, lists, pictures, links, kept objects.
#include "RichTextReadings.h"

#include "components/richtext/RtfDocumentHead.h"
#include "components/richtext/RtfReader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextImageFormat>
#include <QUrl>
#include <QImage>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace RichTextReadings;
using namespace Qt::Literals::StringLiterals;

namespace {

// Encodes a red PNG of the given size as hex, the form picture data takes inside an RTF \pict
// group.
QByteArray pngHex(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toHex();
}

// Three lists reached through overrides \ls1, \ls2 and \ls3; by the RTF level number formats the
// first is bulleted (23), the second decimal (0) with a lower-letter second level (4), and the
// third upper Roman (1).
const QByteArray kLists = "{\\*\\listtable"
                          "{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 ?;}}\\listid10}"
                          "{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00);}}{\\listlevel\\levelnfc4"
                          "{\\leveltext\\'02\\'01.;}}\\listid20}"
                          "{\\list{\\listlevel\\levelnfc1{\\leveltext\\'02\\'00.;}}\\listid30}}"
                          "{\\*\\listoverridetable{\\listoverride\\listid10\\ls1}{\\listoverride\\listid20\\ls2}"
                          "{\\listoverride\\listid30\\ls3}}";

} // namespace

TEST(RtfStructureTest, TablesListsPicturesAndFieldsBecomeDocumentStructures)
{
    // Each case pairs RTF input with the text structure() must give for it and a name printed on
    // failure.
    struct Case {
        const char *name;
        QByteArray rtf;
        QString structure;
    };
    // A 4 by 2 PNG; cases without a goal size expect [picture 4x2], its own pixel size.
    const QByteArray png = pngHex(4, 2);
    // Twip sizes divide by 15: \sb240 and \sa120 give space(16,8), \tx2880 gives 192, and goals
    // 1500 and 750 give 100x50, which \picscalex50 and \picscaley200 turn into 50x100. Metafile
    // sizes are in hundredths of a millimetre, so 2540 is one inch, 96. Numbering given by
    // \listtext or \pntext is dropped in favour of the list, except for the unknown \ls9, whose
    // text stays.
    const Case cases[] = {
        {"bordered table between paragraphs",
         "{\\rtf1 before\\par\\trowd\\trgaph108\\clbrdrt\\brdrs\\brdrw15\\cellx1440\\cellx4320\\pard\\intbl A1\\cell "
         "B1\\cell\\row\\trowd\\cellx1440\\cellx4320\\pard\\intbl A2\\cell B2\\cell\\row\\pard after}",
         u"space(0,0) before\n"
         "cell(0,0 span 1x1 of 2x2) space(0,0) A1\ncell(0,1 span 1x1 of 2x2) space(0,0) B1\n"
         "cell(1,0 span 1x1 of 2x2) space(0,0) A2\ncell(1,1 span 1x1 of 2x2) space(0,0) B2\n"
         "space(0,0) after"_s},
        {"cells of several paragraphs",
         "{\\rtf1{\\trowd\\cellx2000\\cellx4000\\intbl{{\\pard\\intbl A\\par}\\cell}{{\\pard\\intbl B\\par two}"
         "\\cell}\\intbl\\row}{\\pard x\\par}}",
         u"space(0,0) \ncell(0,0 span 1x1 of 1x2) space(0,0) A\ncell(0,0 span 1x1 of 1x2) space(0,0) \n"
         "cell(0,1 span 1x1 of 1x2) space(0,0) B\ncell(0,1 span 1x1 of 1x2) space(0,0) two\nspace(0,0) x\n"
         "space(0,0) "_s},
        {"merged cells",
         "{\\rtf1 t\\par\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\clvmgf\\cellx3000\\pard\\intbl wide\\cell\\cell "
         "tall\\cell\\row\\trowd\\cellx1000\\cellx2000\\clvmrg\\cellx3000\\pard\\intbl a\\cell b\\cell\\cell\\row}",
         u"space(0,0) t\ncell(0,0 span 1x2 of 2x3) space(0,0) wide\ncell(0,2 span 2x1 of 2x3) space(0,0) tall\n"
         "cell(1,0 span 1x1 of 2x3) space(0,0) a\ncell(1,1 span 1x1 of 2x3) space(0,0) b\nspace(0,0) "_s},
        {"lists from the list table, their text not repeated",
         "{\\rtf1" + kLists + "\\pard{\\listtext \\u8226 ?\\tab}\\ls1 dot\\par"
         "\\pard{\\listtext 1)\\tab}\\ls2 one\\par\\pard{\\listtext a.\\tab}\\ls2\\ilvl1 sub\\par"
         "\\pard{\\listtext 2)\\tab}\\ls2 two\\par\\pard{\\listtext I.\\tab}\\ls3 roman\\par\\pard plain}",
         u"list(-1 indent 1 item 0) space(0,0) dot\nlist(-4 indent 1 item 0) space(0,0) one\n"
         "list(-5 indent 2 item 0) space(0,0) sub\nlist(-4 indent 1 item 1) space(0,0) two\n"
         "list(-8 indent 1 item 0) space(0,0) roman\nspace(0,0) plain"_s},
        {"old-style numbering",
         "{\\rtf1{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec{\\pntxta .}}one\\par"
         "{\\pntext 2.\\tab}{\\*\\pn\\pnlvlbody\\pndec{\\pntxta .}}two\\par\\pard "
         "{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}dot}",
         u"list(-4 indent 1 item 0) space(0,0) one\nlist(-4 indent 1 item 1) space(0,0) two\n"
         "list(-1 indent 1 item 0) space(0,0) dot"_s},
        {"numbering of an unknown list stays text", "{\\rtf1{\\listtext 7.\\tab}\\ls9 x}",
         u"space(0,0) 7.\tx"_s},
        {"super- and subscript",
         "{\\rtf1 H{\\sub 2}O x{\\super 2} {\\up6 u}{\\dn6 d}{\\up0 n} \\super s\\nosupersub n}",
         u"space(0,0) H_(2)O x^(2) ^(u)_(d)n ^(s)n"_s},
        {"tab stops with their kinds and spacing",
         "{\\rtf1\\pard\\sb240\\sa120\\tqr\\tldot\\tx2880\\tqc\\tx4320\\tqdec\\tx5760\\tx7200 a\\tab b}",
         u"space(16,8) tab(192 1 .) tab(288 2) tab(384 3) tab(480 0) a\tb"_s},
        {"png at its goal size", "{\\rtf1 a{\\pict\\pngblip\\picw4\\pich2\\picwgoal1500\\pichgoal750 " + png + "}b}",
         u"space(0,0) a[picture 100x50]b"_s},
        {"png scaled", "{\\rtf1 {\\pict\\pngblip\\picwgoal1500\\pichgoal750\\picscalex50\\picscaley200 " + png + "}}",
         u"space(0,0) [picture 50x100]"_s},
        {"png at its own size", "{\\rtf1 {\\pict\\pngblip " + png + "}}", u"space(0,0) [picture 4x2]"_s},
        {"metafile shown as a box of its size", "{\\rtf1 {\\pict\\wmetafile8\\picw2540\\pich1270 0100090000}}",
         u"space(0,0) [picture 96x48]"_s},
        {"picture with its alternative, once",
         "{\\rtf1 {\\*\\shppict{\\pict\\pngblip " + png + "}}\r\n{\\nonshppict{\\pict\\wmetafile8 0100}} after}",
         u"space(0,0) [picture 4x2] after"_s},
        {"object shows its result picture",
         "{\\rtf1 {\\object\\objemb{\\*\\objclass Paint}{\\*\\objdata 0102}{\\result{\\pict\\pngblip " + png +
             "}}}x}",
         u"space(0,0) [picture 4x2]x"_s},
        {"link", "{\\rtf1 see {\\field{\\*\\fldinst HYPERLINK \"https://example.org/a\"}{\\fldrslt here}} now}",
         u"space(0,0) see <https://example.org/a|here> now"_s},
        {"field without a result, footnote and bookmark kept hidden",
         "{\\rtf1 p{\\field{\\*\\fldinst PAGE}}x{\\footnote note}y{\\*\\bkmkstart b}z}",
         u"space(0,0) p[object]x[object]y[object]z"_s},
    };
    // A fresh document per case; the ASSERT stops the loop at the first case that fails to read.
    for (const Case &c : cases) {
        QTextDocument doc;
        const RtfReadResult result = RtfReader::read(c.rtf, &doc);
        ASSERT_TRUE(result.ok) << c.name << ": " << result.error.toStdString();
        // Kept groups that are not shown, such as a field without a result, a footnote or a
        // bookmark, appear as [object] in the structure.
        EXPECT_EQ(structure(doc), c.structure) << c.name;
        // Every construct in these cases is one the reader understands, so none may be reported as
        // lost.
        EXPECT_FALSE(result.losses.any()) << c.name << ": " << result.losses.summary().toStdString();
    }
}

TEST(RtfStructureTest, PackagePicturesComeOnlyFromFilesInsideThePackage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage red(6, 3, QImage::Format_RGB32);
    red.fill(Qt::red);
    // A picture outside the package, reachable only by '..' or a link.
    ASSERT_TRUE(red.save(dir.filePath(QStringLiteral("outside.png"))));
    QDir(dir.path()).mkdir(QStringLiteral("Doc.rtfd"));
    const QString package = dir.filePath(QStringLiteral("Doc.rtfd"));
    ASSERT_TRUE(red.save(package + QStringLiteral("/inside.png")));
    // A symbolic link inside the package that points to the outside file.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside.png")), package + QStringLiteral("/link.png")));
    // One picture inside, one reached by '..', one through the link, one missing and one in a
    // subfolder that does not exist; only the first may be read.
    const char *names[] = {"inside.png", "../outside.png", "link.png", "missing.png", "sub/inside.png"};
    QByteArray rtf = "{\\rtf1 ";
    for (const char *name : names)
        rtf += QByteArray("{{\\NeXTGraphic ") + name + " \\width90 \\height45}\\'ac}";
    rtf += "}";
    QFile text(package + QStringLiteral("/TXT.rtf"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(rtf);
    text.close();

    QTextDocument doc;
    // Given the package folder, the reader takes its text from TXT.rtf and looks up attachment
    // names against that folder.
    const RtfReadResult result = RtfReader::readPackage(package, &doc);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // All five attachments are kept, whether or not their file was read.
    EXPECT_EQ(result.keptObjects, 5);
    EXPECT_EQ(result.pictures, 1); // only the file inside the package is read
    QTextCursor at(&doc);
    for (int i = 0; i < 5; ++i) {
        // Each attachment is one character, so position i + 1 reads the format of attachment i.
        at.setPosition(i + 1);
        const QTextImageFormat image = at.charFormat().toImageFormat();
        ASSERT_TRUE(image.isValid()) << names[i];
        // The attachment keeps its name as written, including the '..' and subfolder forms.
        EXPECT_EQ(image.property(RtfProperty::AttachmentName).toString(), QString::fromLatin1(names[i]));
        // \width90 at 15 twips per unit gives a shown width of 6 for every attachment, read or
        // not.
        EXPECT_DOUBLE_EQ(image.width(), 6) << names[i];
        const QImage shown = doc.resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>();
        // Only inside.png is decoded at its 6 by 3 pixels; the others get a 1 by 1 image.
        EXPECT_EQ(shown.size(), i == 0 ? QSize(6, 3) : QSize(1, 1)) << names[i];
    }
}

TEST(RtfStructureTest, PicturesAreDecodedNoLargerThanTwiceTheirShownSize)
{
    // A large picture shown small costs the memory of its shown size; its
    // bytes stay as read.
    const QByteArray group = "{\\pict\\pngblip\\picwgoal300\\pichgoal150 " + pngHex(400, 200) + "}";
    QTextDocument doc;
    ASSERT_TRUE(RtfReader::read("{\\rtf1 " + group + "}", &doc).ok);
    QTextCursor at(&doc);
    at.setPosition(1);
    const QTextImageFormat shown = at.charFormat().toImageFormat();
    // Goals of 300 by 150 twips are 20 by 10 at 15 per unit.
    EXPECT_DOUBLE_EQ(shown.width(), 20);
    EXPECT_DOUBLE_EQ(shown.height(), 10);
    const QImage decoded = doc.resource(QTextDocument::ImageResource, QUrl(shown.name())).value<QImage>();
    // The 400 by 200 PNG is decoded at 40 by 20, twice the shown size, instead of at full size.
    EXPECT_EQ(decoded.size(), QSize(40, 20));
    // RawGroup holds the whole group as read, full picture data included, while only the resource
    // is reduced.
    EXPECT_EQ(shown.property(RtfProperty::RawGroup).toByteArray(), group);
}
