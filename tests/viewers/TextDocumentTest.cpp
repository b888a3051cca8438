// The text editor screen: opening each kind of text, saving in place, save
// as (RTF, text, PDF), cancelling, failing, and refusing what cannot be read.
#include "PdfText.h"
#include "support/MainLoopWatchdog.h"
#include "support/PermissionsBind.h"
#include "TextDocumentScreenTest.h"
#include "UiTestSupport.h"

#include "components/richtext/RichTextView.h"
#include "components/richtext/RtfReader.h"
#include "components/richtext/RtfWriter.h"
#include "icloud/RBiCloud.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ubiquity/CloudDrive.h"
#include "platform/ubiquity/MetadataQuery.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "viewers/TextDocumentViewController.h"
#include "vocabulary/Notifications.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QTextList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include <sys/stat.h>

using platform::AlertController;
using platform::NotificationCenter;

namespace {

// Parses saved RTF back and returns only its text, so tests compare content without depending on
// the exact control words the writer chose. A parse failure fails the test but still returns
// whatever text was read.
QString plainOf(const QByteArray &rtf)
{
    QTextDocument doc;
    EXPECT_TRUE(RtfReader::read(rtf, &doc).ok);
    return doc.toPlainText();
}

} // namespace

// A .txt file opens without the formatting toolbar. Bold applied to the whole text is not written,
// and the appended characters are stored as UTF-8. Saving in place closes the editor, posts one
// EditorSaved notification and scrolls the browser to the file.
TEST_F(TextDocumentTest, PlainTextShowsNoToolbarAndSavesBackAsUtf8WithoutFormatting)
{
    const QString path = makeFile(QStringLiteral("notes/todo.txt"), QByteArray("first line\nsecond"));
    TextDocumentViewController *editor = open(path);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->title(), QStringLiteral("todo"));
    EXPECT_FALSE(editor->richTextView()->toolbarShown());
    EXPECT_EQ(editor->document()->toPlainText(), QStringLiteral("first line\nsecond"));

    // Formatting typed in is dropped; new text is kept, in UTF-8.
    QTextCursor all(editor->document());
    all.select(QTextCursor::Document);
    editor->richTextView()->setTextCursor(all);
    editor->richTextView()->setBold(true);
    all.movePosition(QTextCursor::End);
    editor->richTextView()->setTextCursor(all);
    // The appended text contains non-ASCII characters, so the bytes written show which encoding
    // the save used.
    typeAtEnd(editor, QString::fromUtf8(" \xe2\x82\xac caf\xc3\xa9"));
    editor->save();

    EXPECT_EQ(TestHome::readFile(path), QByteArray("first line\nsecond \xe2\x82\xac caf\xc3\xa9"));
    EXPECT_FALSE(editorUp(editor));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().action, BatchAction::EditorSaved);
    EXPECT_EQ(scrolledTo, QStringList{path});
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("todo.txt")});
}

// The kind of document is chosen from the extension regardless of case. .rtf and .RTF open rich,
// with the toolbar, and save back as RTF; every case of .txt saves the raw text.
TEST_F(TextDocumentTest, ExtensionsAreRecognisedIgnoringCase)
{
    struct Case {
        const char *name;
        bool rich;
    };
    const Case cases[] = {{"a.rtf", true}, {"b.RTF", true}, {"c.Txt", false}, {"d.TXT", false}, {"e.txt", false}};
    for (const Case &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        // Rich cases get real RTF produced by the writer, while text cases get bare bytes.
        const QByteArray content = c.rich ? RtfWriter::write(QTextDocument(QStringLiteral("body"))) : "body";
        const QString path = makeFile(QStringLiteral("kinds/") + name, content);
        TextDocumentViewController *editor = open(path);
        ASSERT_TRUE(editor) << c.name;
        EXPECT_EQ(editor->richTextView()->toolbarShown(), c.rich) << c.name;
        EXPECT_EQ(editor->document()->toPlainText(), QStringLiteral("body")) << c.name;
        typeAtEnd(editor, QStringLiteral(" more"));
        editor->save();
        const QByteArray saved = TestHome::readFile(path);
        if (c.rich)
            EXPECT_EQ(plainOf(saved), QStringLiteral("body more")) << c.name;
        else
            EXPECT_EQ(saved, QByteArray("body more")) << c.name;
        EXPECT_FALSE(editorUp(editor)) << c.name;
    }
}

// Each kind of formatting is applied to its own word and must survive a write and a read. The
// check that "marked" is not bold makes sure bold did not spread beyond its word.
TEST_F(TextDocumentTest, RichTextKeepsItsFormattingThroughSaveAndReopen)
{
    const QString path = makeFile(QStringLiteral("letter.rtf"),
                                  RtfWriter::write(QTextDocument(QStringLiteral("bold italic under strike red marked\n"
                                                                                "centred\nindented"))));
    TextDocumentViewController *editor = open(path);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->richTextView()->toolbarShown());
    RichTextView *view = editor->richTextView();
    select(editor, QStringLiteral("bold"));
    view->setBold(true);
    select(editor, QStringLiteral("italic"));
    view->setItalic(true);
    select(editor, QStringLiteral("under"));
    view->setUnderline(true);
    select(editor, QStringLiteral("strike"));
    view->setStrikeThrough(true);
    select(editor, QStringLiteral("red"));
    view->setTextColor(Qt::red);
    select(editor, QStringLiteral("marked"));
    view->setTextBackgroundColor(Qt::yellow);
    select(editor, QStringLiteral("centred"));
    view->setAlignment(Qt::AlignHCenter);
    select(editor, QStringLiteral("indented"));
    view->indent();
    view->setFirstLineIndent(true);
    editor->save();
    ASSERT_FALSE(editorUp(editor));

    TextDocumentViewController *again = open(path);
    ASSERT_TRUE(again);
    QTextDocument *doc = again->document();
    // find selects the word, and moving to selectionStart() + 1 puts the cursor inside it.
    // charFormat reads the character before the cursor, so this returns the word's first
    // character's format rather than the preceding space's.
    const auto at = [doc](const char *word) {
        QTextCursor c = doc->find(QString::fromLatin1(word));
        c.setPosition(c.selectionStart() + 1);
        return c;
    };
    EXPECT_TRUE(at("bold").charFormat().fontWeight() >= QFont::Bold);
    EXPECT_TRUE(at("italic").charFormat().fontItalic());
    EXPECT_TRUE(at("under").charFormat().fontUnderline());
    EXPECT_TRUE(at("strike").charFormat().fontStrikeOut());
    EXPECT_EQ(at("red").charFormat().foreground().color(), QColor(Qt::red));
    EXPECT_EQ(at("marked").charFormat().background().color(), QColor(Qt::yellow));
    EXPECT_FALSE(at("marked").charFormat().fontWeight() >= QFont::Bold);
    EXPECT_EQ(at("centred").blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // indent() sets the left margin to one IndentStep, and setFirstLineIndent(true) sets the first
    // line's extra indent to the same step.
    EXPECT_DOUBLE_EQ(at("indented").blockFormat().leftMargin(), RichTextView::IndentStep);
    EXPECT_DOUBLE_EQ(at("indented").blockFormat().textIndent(), RichTextView::IndentStep);
}

TEST_F(TextDocumentTest, SaveAsPdfKeepsTheEditorOpenUnderThePdfsName)
{
    if (!PdfText::available())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QString text;
    for (int i = 1; i <= 120; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    const QString path = makeFile(QStringLiteral("long.txt"), text.toUtf8());
    TextDocumentViewController *editor = open(path);
    ASSERT_TRUE(editor);
    saveAs(editor, QStringLiteral("Printed"), TextDocumentViewController::SavePdf);

    EXPECT_TRUE(editorUp(editor));
    EXPECT_EQ(editor->title(), QStringLiteral("Printed"));
    EXPECT_EQ(editor->fileName(), QStringLiteral("Printed.pdf"));
    EXPECT_EQ(TestHome::readFile(path), text.toUtf8()); // the text itself is not saved
    const QString pdf = docPath(QStringLiteral("Printed.pdf"));
    const QList<PdfText::Page> pages = PdfText::read(pdf);
    // 120 lines of 24-point text (the pad's default) need several pages.
    ASSERT_GE(pages.size(), 4);
    for (int p = 0; p < pages.size(); ++p) {
        EXPECT_EQ(pages[p].width, 612);
        EXPECT_EQ(pages[p].height, 792);
        EXPECT_EQ(pages[p].lines.last().text, QStringLiteral("Page %1").arg(p + 1));
    }
    EXPECT_EQ(pages[0].lines.first().text, QStringLiteral("line 1"));
    EXPECT_EQ(scrolledTo.last(), pdf);
    EXPECT_EQ(finished.size(), 1);
}

// While the save screen is up, the editor's Save button is disabled. Cancelling enables it again
// and writes nothing. The screen lists three types in order, with Rich Text preselected at index
// 0.
TEST_F(TextDocumentTest, CancellingTheSaveScreenEnablesSaveAgain)
{
    const QString folder = makeFolder(QStringLiteral("new"));
    TextDocumentViewController *editor = TextDocumentViewController::newDocument(folder, false, &root);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->newFile());
    EXPECT_EQ(editor->title(), QStringLiteral("New Document"));
    typeAtEnd(editor, QStringLiteral("draft"));

    editor->saveButton()->trigger();
    SaveTableViewController *save = editor->saveScreen();
    ASSERT_TRUE(save);
    EXPECT_EQ(save->filetypes(), TextDocumentViewController::fileTypes());
    EXPECT_EQ(save->filetypesDescription(),
              (QStringList{QStringLiteral("Rich Text Format"), QStringLiteral("TXT"), QStringLiteral("PDF")}));
    EXPECT_EQ(save->selectedType(), 0);
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    save->cancel();

    EXPECT_TRUE(editorUp(editor));
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    EXPECT_TRUE(QDir(folder).isEmpty());
    EXPECT_TRUE(finished.isEmpty());

    // Saved as text the second time; a new document's save closes the editor.
    editor->saveButton()->trigger();
    // The second time, TXT is picked and the default name "New Document" is saved as "New
    // Document.txt".
    save = editor->saveScreen();
    ASSERT_TRUE(save);
    save->pickType(TextDocumentViewController::SaveTxt);
    save->save();
    EXPECT_EQ(TestHome::readFile(folder + QStringLiteral("/New Document.txt")), QByteArray("draft"));
    EXPECT_FALSE(editorUp(editor));
}

// The folder is read-only while save() runs. The save fails with an Error alert naming the file,
// the old bytes and the folder listing stay as they were, and no notification is posted. The
// editor keeps its text and an enabled Save. Once write access is back, the same save succeeds and
// closes the editor.
TEST_F(TextDocumentTest, FailedSaveKeepsTheEditorOpenWithItsText)
{
    const QString path = makeFile(QStringLiteral("locked/story.rtf"), RtfWriter::write(QTextDocument(QStringLiteral("old"))));
    const QByteArray before = TestHome::readFile(path);
    const QString folder = QFileInfo(path).absolutePath();
    TextDocumentViewController *editor = open(path);
    ASSERT_TRUE(editor);
    typeAtEnd(editor, QStringLiteral(" and new"));

    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    {
        PermissionsBind bind;
        editor->save();
    }
    // Write access is restored right after the save, before any ASSERT can return early.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    EXPECT_TRUE(editorUp(editor));
    AlertController *alert = alertOver(editor);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), QStringLiteral("Error"));
    EXPECT_TRUE(alert->message().contains(QStringLiteral("story.rtf"))) << alert->message().toStdString();
    EXPECT_TRUE(editor->lastError());
    EXPECT_EQ(TestHome::readFile(path), before);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("story.rtf")});
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_EQ(editor->document()->toPlainText(), QStringLiteral("old and new"));
    EXPECT_TRUE(editor->saveButton()->isEnabled());

    // Once the folder can be written again, the same text saves.
    alert->pressAction(QStringLiteral("OK"));
    editor->save();
    EXPECT_FALSE(editorUp(editor));
    EXPECT_EQ(plainOf(TestHome::readFile(path)), QStringLiteral("old and new"));
}

// An editor backed by the cloud store: with the drive signed out, the save fails, alerts and
// leaves the file as it was. After signing in, the same edit is written and exactly one
// notification is posted.
TEST_F(TextDocumentTest, CloudSavesGoThroughTheStoreAndAFailureKeepsTheEditorOpen)
{
    RBiCloud *cloud = RBiCloud::sharedCloud();
    cloud->setupiCloudDocumentSyncWithUbiquityContainer();
    // The container is made on the server by a worker; the tool needs it.
    platform::CloudDrive::waitForNetworked(10000);
    const QString docs = cloud->ubiquitousDocumentsDirectoryURL().toLocalFile();
    ASSERT_FALSE(docs.isEmpty());
    const QString path = makeFile(docs + QStringLiteral("/cloud.txt"), "in the cloud");
    const QUrl url = QUrl::fromLocalFile(path);

    TextDocumentViewController *editor = opened(
        [&](auto done) { TextDocumentViewController::openCloudData(url, TestHome::readFile(path), &root, done); });
    ASSERT_TRUE(editor);
    // ubique() marks an editor opened from cloud data, whose saves go through the store instead of
    // a direct write.
    EXPECT_TRUE(editor->ubique());
    typeAtEnd(editor, QStringLiteral("!"));

    std::optional<bool> saved;
    // The editor is the connection's context, so the handler is dropped if the editor is
    // destroyed. `saved` is reset before the second save so that the wait sees only the new
    // result.
    QObject::connect(editor, &TextDocumentViewController::saveFinished, editor, [&saved](bool ok) { saved = ok; });
    ASSERT_FALSE(platform::CloudDrive::shared().signOut());
    editor->save();
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }, 20000));
    EXPECT_FALSE(*saved);
    ASSERT_TRUE(alertOver(editor));
    EXPECT_TRUE(editorUp(editor));
    EXPECT_EQ(TestHome::readFile(path), QByteArray("in the cloud"));

    alertOver(editor)->pressAction(QStringLiteral("OK"));
    ASSERT_FALSE(platform::CloudDrive::shared().signIn());
    saved.reset();
    editor->save();
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }, 20000));
    EXPECT_TRUE(*saved);
    EXPECT_EQ(TestHome::readFile(path), QByteArray("in the cloud!"));
    EXPECT_EQ(finished.size(), 1);
    // Querying and observing stop and the info map is cleared, so the shared RBiCloud carries no
    // state into other tests.
    if (cloud->query())
        cloud->query()->stopQuery();
    cloud->removeObserving();
    cloud->clearInfoMap();
}

// All three files decode to the same text. A file that is not UTF-8 shows its encoding in brackets
// after the title, while the UTF-8 file's title is its name alone. Saving without edits writes the
// original bytes back exactly, including the two leading bytes of the UTF-16 file.
TEST_F(TextDocumentTest, OldEncodingsOpenAndSayWhichTheyAre)
{
    const QString text = QString::fromUtf8("\xe2\x80\x9cna\xc3\xafve\xe2\x80\x9d \xe2\x82\xac" "5");
    QStringEncoder utf16(QStringConverter::Utf16LE);
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *title;
    };
    const Case cases[] = {
        {"cp.txt", QByteArray("\x93na\xEFve\x94 \x80" "5"), "cp (Windows-1252)"},
        {"wide.txt", QByteArray("\xFF\xFE") + QByteArray(utf16.encode(text)), "wide (UTF-16LE)"},
        {"plain.txt", text.toUtf8(), "plain"},
    };
    for (const Case &c : cases) {
        const QString path = makeFile(QString::fromLatin1(c.name), c.bytes);
        TextDocumentViewController *editor = open(path);
        ASSERT_TRUE(editor) << c.name;
        EXPECT_EQ(editor->document()->toPlainText(), text) << c.name;
        EXPECT_EQ(editor->title(), QString::fromLatin1(c.title)) << c.name;
        // Saved back as it was read.
        editor->save();
        EXPECT_EQ(TestHome::readFile(path), c.bytes) << c.name;
    }
}

// Broken RTF, a .rtf file without RTF content, and binary .txt files are all refused. openAt
// returns null, and one alert naming the file appears over root with nothing above it. Dismissing
// it leaves nothing presented, and the file's bytes are unchanged.
TEST_F(TextDocumentTest, UnreadableFilesAreNotOpenedAndStayUntouched)
{
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"broken.rtf", "{\\rtf1 {\\b unfinished"},
        {"notrtf.rtf", "just words"},
        {"binary.txt", QByteArray("\x7f" "ELF\x02\x01\x01\x00\x00\x00", 10)},
        {"records.txt", QByteArray(20, '\0') + "name" + QByteArray(20, '\0') + "size" + QByteArray(20, '\0')},
    };
    for (const Case &c : cases) {
        const QString path = makeFile(QString::fromLatin1(c.name), c.bytes);
        // openAt returns null for a refused file, and the alert is presented directly from root
        // rather than from an editor.
        EXPECT_EQ(openAt(path, &root), nullptr) << c.name;
        auto *alert = qobject_cast<AlertController *>(root.presentedViewController());
        ASSERT_TRUE(alert) << c.name;
        EXPECT_TRUE(alert->message().contains(QString::fromLatin1(c.name))) << alert->message().toStdString();
        EXPECT_EQ(alert->presentedViewController(), nullptr);
        alert->pressAction(QStringLiteral("OK"));
        EXPECT_EQ(root.presentedViewController(), nullptr);
        EXPECT_EQ(TestHome::readFile(path), c.bytes) << c.name;
    }

    // A pipe is refused without being read (reading it would block).
    const QString fifo = docPath(QStringLiteral("pipe.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(openAt(fifo, &root), nullptr);
    auto *alert = qobject_cast<AlertController *>(root.presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->message().contains(QStringLiteral("pipe.txt")));
    alert->pressAction(QStringLiteral("OK"));
}

// An .rtfd folder opens from its TXT.rtf and is titled without the extension. Saving rewrites
// TXT.rtf, leaves picture.png's bytes as they were, and scrolls the browser to the package folder
// rather than to the inner file.
TEST_F(TextDocumentTest, RtfdPackageOpensFromItsFolderAndSavesBackIntoIt)
{
    QTextDocument source(QStringLiteral("packaged text"));
    makeFile(QStringLiteral("Note.rtfd/TXT.rtf"), RtfWriter::write(source));
    makeFile(QStringLiteral("Note.rtfd/picture.png"), "png");
    TextDocumentViewController *editor = open(docPath(QStringLiteral("Note.rtfd")));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->document()->toPlainText(), QStringLiteral("packaged text"));
    EXPECT_EQ(editor->title(), QStringLiteral("Note"));

    // Saved in place, the text goes back into the package beside its attachments.
    typeAtEnd(editor, QStringLiteral(" edited"));
    editor->save();
    EXPECT_FALSE(editorUp(editor));
    EXPECT_EQ(plainOf(TestHome::readFile(docPath(QStringLiteral("Note.rtfd/TXT.rtf")))),
              QStringLiteral("packaged text edited"));
    EXPECT_EQ(TestHome::readFile(docPath(QStringLiteral("Note.rtfd/picture.png"))), QByteArray("png"));
    EXPECT_EQ(scrolledTo, QStringList{docPath(QStringLiteral("Note.rtfd"))});
}

// The default size is 24 points on a pad and 14 on a phone, for both the document and the current
// typing format. The offered sizes run from 6 to 110, and 110 − 6 + 1 = 105, as many as the whole
// numbers in that range.
TEST_F(TextDocumentTest, DefaultFontFollowsTheIdiomAndSizesRunFrom6To110)
{
    struct Case {
        platform::Device::Idiom idiom;
        int points;
    };
    for (const Case c : {Case{platform::Device::Idiom::Pad, 24}, Case{platform::Device::Idiom::Phone, 14}}) {
        platform::Device::setIdiom(c.idiom);
        const QString folder = makeFolder(QStringLiteral("fonts"));
        TextDocumentViewController *editor = TextDocumentViewController::newDocument(folder, false, &root);
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->document()->defaultFont().pointSize(), c.points);
        EXPECT_EQ(editor->richTextView()->currentCharFormat().font().pointSize(), c.points);
        const QList<int> sizes = editor->richTextView()->offeredFontSizes();
        ASSERT_EQ(sizes.size(), 105);
        EXPECT_EQ(sizes.first(), 6);
        EXPECT_EQ(sizes.last(), 110);
        editor->close();
        EXPECT_EQ(root.presentedViewController(), nullptr);
    }
}

// The tab bar hides while the editor is presented from a tab and returns when the editor closes.
// Afterwards root is made the window's root again.
TEST_F(TextDocumentTest, TheTabBarIsHiddenWhileTheEditorIsUp)
{
    platform::TabBarController tabs;
    auto *tab = new RecordingScreen(QStringLiteral("tab"));
    tabs.setViewControllers({tab});
    window->setRootViewController(&tabs);
    QCoreApplication::processEvents();
    ASSERT_FALSE(tabs.isTabBarHidden());
    const QString path = makeFile(QStringLiteral("t.txt"), "x");
    TextDocumentViewController *editor = openAt(path, tab);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(tabs.isTabBarHidden());
    editor->close();
    EXPECT_FALSE(tabs.isTabBarHidden());
    window->setRootViewController(&root);
}

// RTF with hidden text (\v) is listed in unkeptContent, and saving asks first. Cancel writes
// nothing and the editor stays open. "Save a Copy" writes nothing here but brings up the save
// screen. "Save Anyway" overwrites the file without the hidden words and closes the editor.
TEST_F(TextDocumentTest, ContentTheWriterCannotKeepIsNotDroppedWithoutAskingFirst)
{
    // Hidden text is the kind of content the editor can neither show nor save.
    const QByteArray original = "{\\rtf1\\ansi visible {\\v hidden words} text\\par}";
    struct Case {
        const char *press;
        bool written;     // the file was saved over
        bool saveScreen;  // the save screen came up for a copy
    };
    const Case cases[] = {{"Cancel", false, false}, {"Save a Copy", false, true}, {"Save Anyway", true, false}};
    for (const Case &c : cases) {
        const QString path = makeFile(QStringLiteral("kept/") + QString::fromLatin1(c.press) + QStringLiteral(".rtf"),
                                      original);
        TextDocumentViewController *editor = open(path);
        ASSERT_TRUE(editor);
        EXPECT_FALSE(editor->unkeptContent().isEmpty());
        typeAtEnd(editor, QStringLiteral(" more"));
        editor->save();
        AlertController *alert = alertOver(editor);
        ASSERT_TRUE(alert) << c.press;
        EXPECT_EQ(alert->alertTitle(), QStringLiteral("Some Content Cannot Be Saved"));
        EXPECT_TRUE(alert->message().contains(QStringLiteral("hidden text"))) << alert->message().toStdString();
        // Each case presses a different button on the same alert and then checks whether the file
        // changed and whether the save screen came up.
        ASSERT_TRUE(alert->pressAction(QString::fromLatin1(c.press))) << c.press;
        EXPECT_EQ(TestHome::readFile(path) == original, !c.written) << c.press;
        EXPECT_EQ(editor->saveScreen() != nullptr, c.saveScreen) << c.press;
        if (c.written) {
            EXPECT_FALSE(editorUp(editor));
            // The two spaces are the ones on either side of the dropped hidden group. " more"
            // follows a newline because the original text ended with \par.
            EXPECT_EQ(plainOf(TestHome::readFile(path)), QStringLiteral("visible  text\n more"));
            continue;
        }
        EXPECT_TRUE(editorUp(editor)) << c.press;
        if (c.saveScreen)
            editor->saveScreen()->cancel();
        editor->close();
    }
}

// Pictures, tables and lists can all be kept, so unkeptContent is empty and no question comes.
// After "Zebra" is replaced, the saved RTF still contains the picture group byte for byte. Reading
// it back gives one picture, one table and a decimal list item.
TEST_F(TextDocumentTest, PicturesTablesAndListsAreSavedBackWithTheEdit)
{
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    // The PNG is written as hex inside a \pict group with goal sizes. That exact group must
    // reappear in the saved file.
    const QByteArray picture = "{\\pict\\pngblip\\picwgoal600\\pichgoal300 " + png.toHex() + "}";
    const QByteArray original = "{\\rtf1\\ansi{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}"
                                "\\listid1}}{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}"
                                "\\pard Zebra H{\\super 2} " + picture + "\\par"
                                "\\trowd\\clbrdrb\\brdrs\\cellx2000\\cellx4000\\pard\\intbl A\\cell B\\cell\\row"
                                "\\pard{\\listtext 1.\\tab}\\ls1 item\\par\\pard end}";
    const QString path = makeFile(QStringLiteral("rich.rtf"), original);
    TextDocumentViewController *editor = open(path);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->unkeptContent().isEmpty());
    QTextCursor edit = editor->document()->find(QStringLiteral("Zebra"));
    ASSERT_FALSE(edit.isNull());
    // insertText over the selection that find returned replaces the word.
    edit.insertText(QStringLiteral("Zebro"));
    editor->save();
    EXPECT_FALSE(alertOver(editor));
    EXPECT_FALSE(editorUp(editor));

    const QByteArray saved = TestHome::readFile(path);
    EXPECT_TRUE(saved.contains(picture)) << saved.toStdString();
    QTextDocument back;
    const RtfReadResult read = RtfReader::read(saved, &back);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.pictures, 1);
    EXPECT_EQ(read.tables, 1);
    // The blocks are: 0, the line with the picture (U+FFFC) and a superscript 2 read as a plain
    // "2"; 1 and 2, the table cells A and B; 3, the list item; 4, "end".
    EXPECT_EQ(back.toPlainText(), QStringLiteral("Zebro H2 \uFFFC\nA\nB\nitem\nend"));
    const QTextBlock item = back.findBlockByNumber(3);
    ASSERT_TRUE(item.textList());
    EXPECT_EQ(item.textList()->format().style(), QTextListFormat::ListDecimal);
}

// A NeXTGraphic reference inside an .rtfd loads drawing.png from the package. It is displayed at
// 60 × 20, which is 900 and 300 each divided by 15, while the loaded image stays 30 × 10 pixels.
TEST_F(TextDocumentTest, RtfdPackageShowsItsPicturesAndKeepsThemWhenSaved)
{
    QImage image(30, 10, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    ASSERT_TRUE(image.save(makeFolder(QStringLiteral("Shown.rtfd")) + QStringLiteral("/drawing.png")));
    const QByteArray graphic = "{{\\NeXTGraphic drawing.png \\width900 \\height300}\\'ac}";
    const QByteArray text = "{\\rtf1\\ansi\\ansicpg1252 before " + graphic + " after}";
    makeFile(QStringLiteral("Shown.rtfd/TXT.rtf"), text);
    TextDocumentViewController *editor = open(docPath(QStringLiteral("Shown.rtfd")));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->document()->toPlainText(), QStringLiteral("before \uFFFC after"));
    QTextCursor at(editor->document());
    // "before " is 7 characters and the image is the 8th. charFormat reads the character before
    // the cursor, so position 8 returns the image's format.
    at.setPosition(8);
    const QTextImageFormat shown = at.charFormat().toImageFormat();
    ASSERT_TRUE(shown.isValid());
    EXPECT_DOUBLE_EQ(shown.width(), 60);
    EXPECT_DOUBLE_EQ(shown.height(), 20);
    const QImage loaded =
        editor->document()->resource(QTextDocument::ImageResource, QUrl(shown.name())).value<QImage>();
    EXPECT_EQ(loaded.size(), QSize(30, 10));

    typeAtEnd(editor, QStringLiteral(" edited"));
    editor->save();
    EXPECT_FALSE(editorUp(editor));
    const QByteArray saved = TestHome::readFile(docPath(QStringLiteral("Shown.rtfd/TXT.rtf")));
    // The graphic group is written back exactly as it was read, and the PNG inside the package
    // keeps its 30 × 10 size.
    EXPECT_TRUE(saved.contains(graphic)) << saved.toStdString();
    EXPECT_EQ(plainOf(saved), QStringLiteral("before \uFFFC after edited"));
    EXPECT_EQ(QImage(docPath(QStringLiteral("Shown.rtfd/drawing.png"))).size(), QSize(30, 10));
}

// Saved as TXT, the picture and the footnote disappear without placeholder characters, and the
// spaces around them remain: "before  middle  after".
TEST_F(TextDocumentTest, SavedAsTextPicturesAndNotesLeaveNoPlaceHolders)
{
    const QString path = makeFile(QStringLiteral("objects.rtf"),
                                  "{\\rtf1 before {\\pict\\wmetafile8\\picw100\\pich100 0100} middle "
                                  "{\\footnote note} after}");
    TextDocumentViewController *editor = open(path);
    ASSERT_TRUE(editor);
    saveAs(editor, QStringLiteral("objects"), TextDocumentViewController::SaveTxt);
    EXPECT_EQ(TestHome::readFile(docPath(QStringLiteral("objects.txt"))), QByteArray("before  middle  after"));
    editor->close();
}

// The MainLoopWatchdog names the phase in which the main loop stops answering. The text opens in
// the plain-text view, shows its first lines at once and keeps isLoading true while the rest
// arrives. A save made during loading writes nothing and leaves the editor up.
TEST_F(TextDocumentTest, ALongTextOpensScrollsTakesTypingAndClosesWithoutStallingTheWindow)
{
    // 200,000 short lines, 1.2 MB: the rich editor's layout of such a text
    // held the main thread for more than a minute.
    QByteArray bytes;
    bytes.reserve(1200000);
    for (int line = 0; line < 200000; ++line)
        bytes += QByteArray::number(line, 36).rightJustified(5, '0') + '\n';
    const QString path = makeFile(QStringLiteral("long.txt"), bytes);
    ASSERT_EQ(bytes.size(), 1200000);

    MainLoopWatchdog watchdog;
    watchdog.setPhase(QStringLiteral("opening the text"));
    TextDocumentViewController *editor = open(path);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->richTextView()->plainTextView());
    QPlainTextEdit *edit = editor->richTextView()->plainTextView();
    // The first lines show at once; Save waits for the rest.
    EXPECT_EQ(editor->document()->firstBlock().text(), QStringLiteral("00000"));
    EXPECT_EQ(editor->document()->firstBlock().next().text(), QStringLiteral("00001"));
    EXPECT_TRUE(editor->isLoading());
    editor->save();
    EXPECT_TRUE(editorUp(editor));
    EXPECT_TRUE(finished.isEmpty()) << "nothing was written";
    // The wait allows up to two minutes for the background load to finish; Save is enabled again
    // afterwards.
    ASSERT_TRUE(waitUntil([&] { return !editor->isLoading(); }, 120000));
    // All of it (checked without copying it all out, which would hold the loop itself).
    EXPECT_EQ(editor->document()->blockCount(), 200001);
    EXPECT_EQ(editor->document()->characterCount(), bytes.size() + 1);
    EXPECT_EQ(editor->document()->lastBlock().previous().text(), QString::number(199999, 36).rightJustified(5, '0'));
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    pumpEvents(100);

    watchdog.setPhase(QStringLiteral("scrolling"));
    QScrollBar *bar = edit->verticalScrollBar();
    for (const int to : {bar->maximum() / 2, bar->maximum(), 0, bar->maximum() / 3}) {
        bar->setValue(to);
        pumpEvents(30);
    }
    // The scrollbar was last set to a third of its range, so the block at the top of the view lies
    // beyond 50,000 of the 200,001.
    EXPECT_GT(edit->cursorForPosition(QPoint(5, 5)).blockNumber(), 50000);

    watchdog.setPhase(QStringLiteral("typing"));
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("typed"));
    pumpEvents(30);
    EXPECT_TRUE(edit->textCursor().block().text().contains(QLatin1String("typed")));

    watchdog.setPhase(QStringLiteral("closing"));
    // Closing after typing must also finish within the watchdog's limit and dismiss the editor
    // within 5 s.
    editor->closeButton()->trigger();
    EXPECT_TRUE(waitUntil([&] { return !editorUp(editor); }, 5000));
    pumpEvents(100);
    EXPECT_MAIN_LOOP_ANSWERED(watchdog);
    // Closed without saving: the file is as it was.
    EXPECT_EQ(TestHome::readFile(path).size(), bytes.size());
}
