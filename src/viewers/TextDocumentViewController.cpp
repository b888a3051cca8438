/*
 * Opens text documents in an editor screen and runs that screen. openFile and openCloudData read
 * and decode on a worker through readThen, which hands the Content back on the main thread;
 * editorFor turns an error into an alert or builds an editor, and presentOver wraps it in a
 * full-screen navigation controller. A ".txt" file arrives as a decoded string plus its format and
 * raw bytes; anything else arrives as a QTextDocument parsed as RTF or as an RTFD package and
 * moved to the main thread. The content enters the view once, on first appearance, and plain text
 * goes in through a PlainTextFeeder that keeps Save disabled until it finishes. While the editor
 * is up, the enclosing tab screen's bar is hidden, and its earlier state is restored afterwards.
 */
#include "TextDocumentViewController.h"

#include "EditorScreenSupport.h"
#include "components/richtext/PlainTextDecoder.h"
#include "components/richtext/PlainTextFeeder.h"
#include "components/richtext/TextEncodings.h"
#include "components/richtext/RtfReader.h"
#include "components/richtext/SpellChecker.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarController.h"
#include "vocabulary/BVTableSender.h"

#include <QAbstractButton>
#include <QDebug>
#include <QFile>
#include <QApplication>
#include <QFileInfo>
#include <QShortcut>
#include <QTextDocument>
#include <QTextCursor>
#include <QThread>
#include <QVBoxLayout>

#include <utility>

using platform::AlertAction;
using platform::AlertController;
using platform::ViewController;

using editor::baseName;
using editor::showError;

namespace {


// Case-insensitive, and only the last suffix counts: "notes.TXT" is plain text, "notes.txt.rtf" is
// not.
bool isPlainTextName(const QString &fileName)
{
    return QFileInfo(fileName).suffix().toLower() == QLatin1String("txt");
}

// What a file's bytes hold for the editor, or why they cannot be opened. Made
// on a worker: decoding and building a long document takes time that grows
// with the file.
struct Content {
    std::unique_ptr<QTextDocument> document; // rich text
    QString text;                            // plain text
    PlainTextFormat format;
    QByteArray bytes; // a plain text's file, read again for another encoding
    qsizetype invalidSequences = 0;
    // Non-empty means reading failed; editorFor checks only this field, so each failure path sets
    // it and leaves the rest empty.
    QString error;
    QString unkept; // what saving as RTF would drop
};

// Plain text for "txt"; RTF for anything else, then an RTFD package when
// `packagePath` is a folder. A rich document is handed to `target`'s thread.
Content readContent(const QString &fileName, const QByteArray &bytes, const QString &packagePath, QThread *target)
{
    Content content;
    if (isPlainTextName(fileName)) {
        // Decoded here; the editor puts it in a slice at a time.
        DecodedText decoded = PlainTextDecoder::decode(bytes);
        if (!decoded.ok) {
            content.error = decoded.error;
            return content;
        }
        content.text = std::move(decoded.text);
        content.format = decoded.format;
        // Kept so that the text can be decoded again in another encoding without reading the file
        // a second time.
        content.bytes = bytes;
        content.invalidSequences = decoded.invalidSequences;
        return content;
    }
    auto document = std::make_unique<QTextDocument>();
    // As the editor shows it, set before the text goes in: each of these
    // lays the whole text out again once it is there.
    document->setDefaultFont(TextDocumentViewController::editorFont());
    document->setDocumentMargin(RichTextView::TextMargin);
    RtfReadResult result;
    // A folder read by readFile comes with empty bytes and its own path, so RtfReader::read is
    // skipped and only the package reader can run.
    if (!bytes.isEmpty() || packagePath.isEmpty())
        result = RtfReader::read(bytes, document.get());
    // The package reader runs only for an existing directory; otherwise the RTF result stands as
    // it is.
    if (!result.ok && !packagePath.isEmpty() && QFileInfo(packagePath).isDir())
        result = RtfReader::readPackage(packagePath, document.get());
    if (!result.ok) {
        content.error = result.error;
        return content;
    }
    // The document was created on the worker, so it has that thread's affinity; it must be moved
    // to the main thread before the worker returns, or the view there could not use it.
    document->moveToThread(target);
    content.document = std::move(document);
    content.unkept = result.losses.summary();
    return content;
}

// Reads a local file (or an RTFD folder) for the editor.
Content readFile(const QString &filePath, QThread *target)
{
    // A directory is read as an RTFD package with no bytes; anything else must be a regular file.
    const QFileInfo info(filePath);
    Content content;
    QByteArray bytes;
    if (!info.isDir() && !info.isFile()) {
        // A pipe or a device would block the reader or never end.
        content.error = QStringLiteral("it is not a regular file.");
        return content;
    }
    if (!info.isDir()) {
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly)) {
            content.error = file.errorString();
            return content;
        }
        // The size is checked before reading, so an oversized file is never loaded.
        if (file.size() > TextDocumentViewController::MaxFileBytes) {
            content.error = QStringLiteral("the file is too large to edit.");
            return content;
        }
        // Reading one byte past the limit caps memory and still shows growth: with a limit of N
        // and a file that now holds N+5 bytes, N+1 come back and the check below fails.
        bytes = file.read(TextDocumentViewController::MaxFileBytes + 1);
        if (bytes.size() > TextDocumentViewController::MaxFileBytes) { // it grew while being read
            content.error = QStringLiteral("the file is too large to edit.");
            return content;
        }
    }
    return readContent(info.fileName(), bytes, info.isDir() ? filePath : QString(), target);
}

QString cannotOpen(const QString &fileName, const QString &reason)
{
    return QStringLiteral("\"%1\" could not be opened: %2").arg(fileName, reason);
}

// Moves the document or the text out of `content`, which is left emptied; the plain-text source is
// set only when there is no rich document.
TextDocumentViewController *makeEditor(Content &content, const QString &fileName)
{
    auto *editor = new TextDocumentViewController;
    editor->setFileName(fileName);
    if (content.document)
        editor->setAttrFileText(std::move(content.document));
    else
        editor->setFileText(std::move(content.text));
    editor->setUnkeptContent(content.unkept);
    if (!content.document)
        editor->setPlainTextSource(content.format, content.bytes, content.invalidSequences);
    return editor;
}

// Runs `read` on a worker and hands its content to `done` on the main thread;
// when `presenter` went meanwhile, the content is dropped and `opened` hears
// null.
// An editor for what was read from `path`, or none after saying why it could
// not be read.
TextDocumentViewController *editorFor(Content &content, const QString &path, ViewController *presenter)
{
    // The editor is given the containing folder as its path and the bare file name separately.
    const QFileInfo info(path);
    if (!content.error.isEmpty()) {
        showError(presenter, cannotOpen(info.fileName(), content.error));
        return nullptr;
    }
    TextDocumentViewController *editor = makeEditor(content, info.fileName());
    editor->setPath(info.absolutePath());
    return editor;
}

// Content is move-only because it holds a unique_ptr; holding it in a shared_ptr lets the
// main-thread closure be copied. The presenter is guarded, because it can go away while the worker
// reads.
void readThen(std::function<Content()> read, ViewController *presenter, TextDocumentViewController::Opened opened,
              std::function<void(ViewController *, Content &)> done)
{
    const QPointer<ViewController> guard(presenter);
    platform::Dispatch::global([read = std::move(read), guard, opened, done = std::move(done)] {
        auto content = std::make_shared<Content>(read());
        platform::Dispatch::main([content, guard, opened, done] {
            // When the presenter is gone, a rich document read on the worker is freed along with
            // the shared Content.
            if (guard)
                done(guard, *content);
            else if (opened)
                opened(nullptr);
        });
    });
}

} // namespace

// 24 pt on a pad and 14 pt otherwise; readContent uses the same font, so fillContent usually finds
// them equal and skips a second layout.
QFont TextDocumentViewController::editorFont()
{
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSize(platform::Device::idiom() == platform::Device::Idiom::Pad ? 24 : 14);
    return font;
}

// Parallel to fileTypeDescriptions: the same index gives a type and its description, e.g. "RTF"
// and "Rich Text Format".
QStringList TextDocumentViewController::fileTypes()
{
    return {QStringLiteral("RTF"), QStringLiteral("TXT"), QStringLiteral("PDF")};
}

QStringList TextDocumentViewController::fileTypeDescriptions()
{
    return {QStringLiteral("Rich Text Format"), QStringLiteral("TXT"), QStringLiteral("PDF")};
}

TextDocumentViewController::TextDocumentViewController(QObject *parent) : ViewController(parent) {}

TextDocumentViewController::~TextDocumentViewController()
{
    // Restores the tab bar if the editor is destroyed while it is still hiding the bar; after
    // dismissEditor this call does nothing.
    setTabBarHidden(false);
}

void TextDocumentViewController::setAttrFileText(std::unique_ptr<QTextDocument> document)
{
    m_attrFileText = std::move(document);
}

bool TextDocumentViewController::isPlainText() const
{
    return isPlainTextName(m_fileName);
}

QTextDocument *TextDocumentViewController::document() const
{
    // Null until viewDidLoad creates the text view.
    return m_textView ? m_textView->document() : nullptr;
}

void TextDocumentViewController::setBrowser(BVTableSender *browser)
{
    // Keeps the sender's screen, not the browser object itself.
    m_browserScreen = browser ? browser->senderScreen() : nullptr;
}

TextDocumentViewController *TextDocumentViewController::presentOver(TextDocumentViewController *editor,
                                                                    ViewController *presenter)
{
    // The editor becomes the navigation controller's root screen.
    auto *navigation = new platform::NavigationController(editor);
    navigation->setModalPresentationStyle(PresentationStyle::FullScreen);
    navigation->setModalTransitionStyle(TransitionStyle::CrossDissolve);
    // The tab screen the editor covers hides its bar while the editor is up.
    for (ViewController *v = presenter; v; v = v->parentViewController()) {
        if (auto *tabs = qobject_cast<platform::TabBarController *>(v)) {
            editor->m_tabBar = tabs;
            break;
        }
    }
    // Presents over the topmost presented screen, so opening still works when the presenter
    // already shows something modally.
    if (presenter && presenter->topPresentedViewController()->present(navigation, true))
        return editor;
    qWarning() << "The text editor could not be presented for" << editor->fileName();
    delete navigation;
    return nullptr;
}

void TextDocumentViewController::openFile(const QString &filePath, ViewController *presenter, Opened opened)
{
    // Taken on the calling thread, so that readContent can move a rich document back to it.
    QThread *mainThread = QThread::currentThread();
    readThen([filePath, mainThread] { return readFile(filePath, mainThread); }, presenter, opened,
             [filePath, opened](ViewController *presenter, Content &content) {
                 TextDocumentViewController *editor = editorFor(content, filePath, presenter);
                 if (editor)
                     editor = presentOver(editor, presenter);
                 if (opened)
                     opened(editor);
             });
}

void TextDocumentViewController::openCloudData(const QUrl &url, const QByteArray &data, ViewController *presenter,
                                               Opened opened)
{
    // The bytes come from the caller; the local path is used only for the file name and the folder
    // test.
    const QString localPath = url.toLocalFile();
    QThread *mainThread = QThread::currentThread();
    readThen(
        [localPath, data, mainThread] {
            const QFileInfo info(localPath);
            return readContent(info.fileName(), data, info.isDir() ? localPath : QString(), mainThread);
        },
        presenter, opened,
        [url, localPath, opened](ViewController *presenter, Content &content) {
            TextDocumentViewController *editor = editorFor(content, localPath, presenter);
            if (editor) {
                editor->setUrl(url);
                editor->setUbique(true);
                editor = presentOver(editor, presenter);
            }
            if (opened)
                opened(editor);
        });
}

TextDocumentViewController *TextDocumentViewController::newDocument(const QString &folder, bool ubique,
                                                                    ViewController *presenter)
{
    // A new document has no content and is marked as a new file, so viewWillAppear skips
    // fillContent.
    auto *editor = new TextDocumentViewController;
    editor->setFileName(QStringLiteral("New Document.rtf"));
    editor->setPath(folder);
    editor->setUbique(ubique);
    editor->setNewFile(true);
    TextDocumentViewController *shown = presentOver(editor, presenter);
    // Focus is set only when presenting loaded the view and created the text view.
    if (shown && shown->m_textView)
        shown->m_textView->editor()->setFocus();
    return shown;
}

QWidget *TextDocumentViewController::loadView()
{
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    // Zero margins, so the text view fills the whole screen.
    layout->setContentsMargins(0, 0, 0, 0);
    return view;
}

void TextDocumentViewController::viewDidLoad()
{
    m_closeButton = new platform::BarButtonItem(QStringLiteral("Close"), [this](platform::BarButtonItem *) { close(); },
                                                this);
    m_closeButton->setAccessibilityLabel(QStringLiteral("Close"));
    // The buttons are created before updateBarButtons, which lists them; the encoding button's
    // title stays empty until updateTitle fills it.
    m_saveButton = new platform::BarButtonItem(QStringLiteral("Save"), [this](platform::BarButtonItem *) { save(); },
                                               this);
    m_saveButton->setProminent(true);
    m_saveButton->setAccessibilityLabel(QStringLiteral("Save (hold to save as)"));
    m_encodingButton = new platform::BarButtonItem(QString(), [this](platform::BarButtonItem *) { showEncodingMenu(); },
                                                   this);
    m_encodingButton->setAccessibilityLabel(QStringLiteral("Text encoding and line ends"));
    updateBarButtons();
    navigationItem()->setRightBarButtonItem(m_saveButton);

    m_textView = new RichTextView(view());
    m_textView->setDataSource(this);
    view()->layout()->addWidget(m_textView);
    m_textView->setDefaultFont(editorFont());

    auto *saveAsKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), view());
    connect(saveAsKey, &QShortcut::activated, this, [this] { saveAs(); });
    // Ctrl+Shift+S always saves as, but the Save key obeys the button's enabled state, so it
    // cannot save while text is still being fed in.
    auto *saveKey = new QShortcut(QKeySequence::Save, view());
    connect(saveKey, &QShortcut::activated, this, [this] {
        if (m_saveButton && m_saveButton->isEnabled())
            save();
    });
}

void TextDocumentViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // Skipped for a new file and during save-as, which have no content to load.
    if (!m_newFile && !m_saveAs)
        fillContent();
    if (!m_spellCheckerSet && m_textView) {
        // After the content, so that a very long text is not checked.
        m_spellCheckerSet = true;
        m_textView->setSpellChecker(SpellChecker::forLocale(QLocale()));
    }
    updateTitle();
    setTabBarHidden(true);
}

void TextDocumentViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // Runs on each appearance; attachLongPress itself avoids adding a second recognizer to the
    // same button.
    attachLongPress();
    // Typing goes to the text once the editor is on screen.
    QWidget *focus = QApplication::focusWidget();
    // Focus moves to the text only when nothing inside the editor's view already has it.
    if (m_textView && (!focus || !view()->isAncestorOf(focus)))
        m_textView->editor()->setFocus();
}

QWidget *TextDocumentViewController::initialFocusWidget() const { return m_textView ? m_textView->editor() : nullptr; }

void TextDocumentViewController::fillContent()
{
    // Once: coming back from the save screen or an alert keeps the edits.
    if (m_contentFilled || !m_textView)
        return;
    m_contentFilled = true;
    if (m_attrFileText) {
        // Released from its unique_ptr and handed to the text view; m_attrFileText is null from
        // here on.
        QTextDocument *document = m_attrFileText.release();
        // Each change of font lays the whole text out again: a document
        // read on a worker comes with the editor's font already.
        if (document->defaultFont() != m_textView->document()->defaultFont())
            document->setDefaultFont(m_textView->document()->defaultFont());
        // Undo is turned on only now, so loading the document never becomes an undoable step.
        document->setUndoRedoEnabled(true);
        m_textView->setDocument(document);
    } else if (!m_fileText.isEmpty()) {
        feedPlainText(std::move(m_fileText));
        m_fileText.clear();
    }
    // The cursor starts at the beginning whether the content was rich, plain or empty.
    QTextCursor start(m_textView->document());
    m_textView->setTextCursor(start);
    m_textView->refreshToolbarState();
}

void TextDocumentViewController::feedPlainText(QString text)
{
    // A slice at a time; saving waits until all of it is in.
    m_feeder = new PlainTextFeeder(m_textView->document(), std::move(text), this);
    connect(m_feeder, &PlainTextFeeder::finished, this, [this] {
        m_feeder->deleteLater();
        m_feeder = nullptr;
        // What was read is not an edit: reading another encoding over it
        // asks only after the user's own changes.
        if (m_textView) {
            m_textView->document()->setModified(false);
            if (m_spellCheckerAfterFeed)
                m_textView->setSpellChecker(std::exchange(m_spellCheckerAfterFeed, {}));
        }
        // Save is enabled again only when neither a save nor a re-read is under way.
        if (m_saveButton && !m_saving && !m_rereading)
            m_saveButton->setEnabled(true);
    });
    if (m_saveButton)
        m_saveButton->setEnabled(false);
    m_feeder->start();
}

void TextDocumentViewController::updateTitle()
{
    QString title = baseName(m_fileName);
    // The encoding appears in the title only for plain text in an encoding other than UTF-8.
    if (isPlainText() && m_format.encoding != QLatin1String("UTF-8"))
        title += QStringLiteral(" (%1)").arg(TextEncodings::displayName(m_format.encoding));
    setTitle(title);
    if (m_encodingButton) {
        QString name = TextEncodings::displayName(m_format.encoding);
        // " BOM" is added only for encodings that isWide reports as not wide.
        if (m_format.byteOrderMark && !TextEncodings::isWide(m_format.encoding))
            name += QStringLiteral(" BOM");
        m_encodingButton->setTitle(
            QStringLiteral("%1 \u00b7 %2").arg(name, TextEncodings::lineEndingShortName(m_format.lineEnding)));
    }
}

void TextDocumentViewController::updateBarButtons()
{
    // Close is always there; the encoding button is shown only for plain text.
    QList<platform::BarButtonItem *> left{m_closeButton};
    if (isPlainText() && m_encodingButton)
        left.append(m_encodingButton);
    navigationItem()->setLeftBarButtonItems(left);
}

void TextDocumentViewController::attachLongPress()
{
    platform::NavigationController *navigation = navigationController();
    if (!navigation || !m_saveButton)
        return;
    // The first right-hand button of the bar is taken as the save button's widget;
    // m_longPressTarget marks a button that already has a recognizer.
    const QList<QAbstractButton *> buttons = navigation->navigationBar()->rightButtons();
    QAbstractButton *button = buttons.isEmpty() ? nullptr : buttons.first();
    if (!button || button == m_longPressTarget)
        return;
    m_longPressTarget = button;
    new platform::LongPressGestureRecognizer(button, [this](platform::GestureRecognizer *gesture) {
        if (gesture->state() != platform::GestureRecognizer::State::Began)
            return;
        QPointer<TextDocumentViewController> self(this);
        // saveAs runs on a later turn of the main loop, guarded in case the editor is destroyed
        // before then.
        platform::Dispatch::main([self] {
            if (self)
                self->saveAs();
        });
    });
}

void TextDocumentViewController::setTabBarHidden(bool hidden)
{
    if (!m_tabBar)
        return;
    // m_hidingTabBar makes repeated calls harmless: a second hide does not overwrite the saved
    // state, and a restore without an earlier hide does nothing.
    if (hidden && !m_hidingTabBar) {
        m_tabBarWasHidden = m_tabBar->isTabBarHidden();
        m_tabBar->setTabBarHidden(true);
        m_hidingTabBar = true;
    } else if (!hidden && m_hidingTabBar) {
        m_tabBar->setTabBarHidden(m_tabBarWasHidden);
        m_hidingTabBar = false;
    }
}

void TextDocumentViewController::dismissEditor()
{
    // Focus leaves the text before the bar comes back and the screen is dismissed.
    if (m_textView)
        m_textView->editor()->clearFocus();
    setTabBarHidden(false);
    dismiss(true);
}

void TextDocumentViewController::close()
{
    // Closing is ignored while a save is in progress.
    if (m_saving)
        return;
    dismissEditor();
}

bool TextDocumentViewController::richTextViewShowsToolbar(RichTextView *)
{
    // The formatting toolbar is shown only for rich text.
    return !isPlainText();
}

QList<int> TextDocumentViewController::richTextViewFontSizes(RichTextView *)
{
    QList<int> sizes;
    // Inclusive range: if MinFontSize were 10 and MaxFontSize 12, the list would be 10, 11, 12.
    for (int size = MinFontSize; size <= MaxFontSize; ++size)
        sizes.append(size);
    return sizes;
}

int TextDocumentViewController::richTextViewFeatures(RichTextView *)
{
    return RichTextView::AllFeatures;
}
