/*
 * Tests the text preview in three ways. A long log loads in chunks of
 * TextPreviewView::DefaultChunkBytes as the scroll bar reaches the bottom. Chunk cuts inside
 * multi-byte UTF-8 sequences must decode exactly as the whole file would. A binary property list
 * is shown through its XML text. Each test gets a PreviewController or a bare TextPreviewView,
 * casts the content view to TextPreviewView where it is text, and reads what it holds. A damaged
 * property list gets a file-info view with a note instead of text.
 */
#include "UiTestSupport.h"

#include "components/preview/PreviewController.h"
#include "components/preview/TextPreviewView.h"

#include "platform/foundation/Plist.h"

#include <QLabel>
#include <QScrollBar>

// Fixture owning the screen that only the first test presents a preview on; the other tests build
// the controller or view without showing it.
class PreviewTextTest : public ScreenTest {
protected:
    // Must be shown with showRoot before present() is called on it, and the preview is dismissed
    // from it at the end of the test.
    RecordingScreen root;
};

TEST_F(PreviewTextTest, ALargeTextIsReadAChunkAtATimeAsTheReaderScrolls)
{
    QByteArray content;
    for (int i = 1; i <= 60000; ++i)
        content += QByteArray("line ") + QByteArray::number(i).rightJustified(6, '0') + " of the long text\n";
    const QString path = makeFile(QStringLiteral("long.log"), content);
    showRoot(&root);
    auto *preview = new PreviewController(path);
    ASSERT_EQ(preview->kind(), PreviewController::Kind::Text);
    ASSERT_TRUE(root.present(preview, false));
    auto *text = qobject_cast<TextPreviewView *>(preview->contentView());
    ASSERT_TRUE(text);
    // Lets pending events run before the view's byte counts and text are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(text->fileSize(), content.size());
    // Only one chunk is read at first, so the last line cannot be in the text yet.
    EXPECT_EQ(text->loadedBytes(), TextPreviewView::DefaultChunkBytes);
    EXPECT_FALSE(text->isComplete());
    EXPECT_TRUE(text->toPlainText().startsWith(QStringLiteral("line 000001 of the long text\n")));
    EXPECT_FALSE(text->toPlainText().contains(QStringLiteral("line 060000")));

    // Scrolling to the end of what is shown brings the next chunk, until
    // the whole file is there.
    const int chunks = int(content.size() / TextPreviewView::DefaultChunkBytes) + 1;
    // The chunk count comes from integer division plus one, so it rounds up. Two extra passes give
    // slack, and the loop ends as soon as isComplete is true.
    for (int i = 0; i < chunks + 2 && !text->isComplete(); ++i) {
        const qint64 before = text->loadedBytes();
        // Moving the scroll bar to its maximum is what asks the view for the next chunk. waitUntil
        // then polls until more bytes are loaded or the view reports all of them, and the test
        // stops if neither happens.
        text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum());
        ASSERT_TRUE(waitUntil([&] { return text->loadedBytes() > before || text->isComplete(); }));
    }
    EXPECT_TRUE(text->isComplete());
    // Comparing as UTF-8 bytes shows that no byte was dropped or repeated where chunks join.
    EXPECT_EQ(text->toPlainText().toUtf8(), content);
    root.dismiss(false);
}

TEST_F(PreviewTextTest, ChunkEdgesInsideCharactersLoseNothingAndInvalidBytesShowAsReplacements)
{
    // Holds 2-, 3- and 4-byte UTF-8 sequences and ends in nine two-byte é's, 41 bytes in all. With
    // a 19-byte chunk the first read ends after the first byte of ï. With a 16-byte chunk the
    // second read ends inside an é.
    const QString sample = QStringLiteral("caf\u00e9 \u20ac5 \U0001F600 na\u00efve ") + QStringLiteral("\u00e9").repeated(9);
    // Read in chunks, the text is what the whole file decodes to at once.
    struct Case {
        const char *name;
        QByteArray bytes;
        bool valid;
    };
    // The broken cases put the bad bytes after "ab", which is why the final startsWith check
    // expects "ab" for them.
    const QList<Case> cases{
        {"valid, cut anywhere", sample.toUtf8(), true},
        {"a stray byte", QByteArray("ab\xff" "cd"), false},
        {"a sequence cut short", QByteArray("ab\xe2\x82" "cd"), false},
        {"ends inside a sequence", QByteArray("abc\xf0\x9f\x98"), false},
    };
    for (const Case &c : cases) {
        // Four neighbouring chunk sizes move every cut point by one byte, so each case is split at
        // several different offsets.
        for (qint64 chunk : {16, 17, 18, 19}) {
            SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
            const QString path = makeFile(QStringLiteral("sample.txt"), c.bytes);
            TextPreviewView view;
            ASSERT_FALSE(view.openFile(path, chunk).isError());
            // loadMore is called until it returns false, with 100 calls as a cap so a view that
            // never finishes cannot hang the test.
            for (int i = 0; i < 100 && view.loadMore(); ++i) {
            }
            EXPECT_TRUE(view.isComplete());
            // The reference is Qt's decoding of the whole file at once. Chunked reading must
            // therefore give the same replacement characters for bad bytes, no more and no fewer.
            EXPECT_EQ(view.toPlainText(), QString::fromUtf8(c.bytes));
            EXPECT_EQ(view.toPlainText().contains(QChar::ReplacementCharacter), !c.valid);
            EXPECT_TRUE(view.toPlainText().startsWith(c.valid ? sample.left(3) : QStringLiteral("ab")));
        }
    }
}

TEST_F(PreviewTextTest, ABinaryPropertyListShowsAsItsXmlText)
{
    QVariantMap value{{QStringLiteral("Title"), QStringLiteral("Quarterly figures")},
                      {QStringLiteral("Count"), 42},
                      {QStringLiteral("Tags"), QVariantList{QStringLiteral("red"), QStringLiteral("blue")}}};
    // The plist is written in binary form under the document folder.
    const QString path = docPath(QStringLiteral("settings.plist"));
    makeFolder(QString());
    ASSERT_FALSE(platform::Plist::writeFile(path, value, platform::Plist::Format::Binary).isError());
    // The file really starts with the "bplist" header rather than XML, so the XML checked below
    // can only come from the preview converting it.
    ASSERT_TRUE(readFile(path).startsWith("bplist"));

    // Built without presenting it: the content view is read right after construction, with no
    // events processed.
    PreviewController preview(path);
    EXPECT_EQ(preview.kind(), PreviewController::Kind::PropertyList);
    auto *text = qobject_cast<TextPreviewView *>(preview.contentView());
    ASSERT_TRUE(text);
    const QString xml = text->toPlainText();
    EXPECT_TRUE(xml.contains(QStringLiteral("<key>Title</key>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<string>Quarterly figures</string>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<integer>42</integer>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<string>blue</string>")));

    // A damaged one is described, with the reason.
    QByteArray damaged = readFile(path);
    // With half the bytes gone the kind is still PropertyList, but the content view becomes the
    // file-info view, and its note label must mention the damage.
    damaged.truncate(damaged.size() / 2);
    PreviewController broken(makeFile(QStringLiteral("broken.plist"), damaged));
    EXPECT_EQ(broken.kind(), PreviewController::Kind::PropertyList);
    EXPECT_EQ(broken.contentView()->objectName(), QStringLiteral("previewFileInfo"));
    EXPECT_TRUE(broken.contentView()->findChild<QLabel *>(QStringLiteral("previewFileNote"))->text().contains(
        QLatin1String("damaged")));
}
