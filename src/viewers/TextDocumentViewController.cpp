#include "TextDocumentViewController.h"

#include "EditorScreenSupport.h"
#include "components/richtext/PlainTextDecoder.h"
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
#include <QTextEdit>
#include <QVBoxLayout>

using platform::AlertAction;
using platform::AlertController;
using platform::ViewController;

using editor::baseName;
using editor::showError;

namespace {


bool isPlainTextName(const QString &fileName)
{
    return QFileInfo(fileName).suffix().toLower() == QLatin1String("txt");
}

// What a file's bytes hold for the editor, or why they cannot be opened.
struct Content {
    QString text;
    std::unique_ptr<QTextDocument> rich;
    QString encoding;
    QString error;
    QString unkept; // what saving as RTF would drop
};

// Plain text for "txt"; RTF for anything else, then an RTFD package when
// `packagePath` is a folder.
Content readContent(const QString &fileName, const QByteArray &bytes, const QString &packagePath)
{
    Content content;
    if (isPlainTextName(fileName)) {
        DecodedText decoded = PlainTextDecoder::decode(bytes);
        if (!decoded.ok) {
            content.error = decoded.error;
            return content;
        }
        content.text = decoded.text;
        content.encoding = decoded.encoding;
        return content;
    }
    auto document = std::make_unique<QTextDocument>();
    RtfReadResult result;
    if (!bytes.isEmpty() || packagePath.isEmpty())
        result = RtfReader::read(bytes, document.get());
    if (!result.ok && !packagePath.isEmpty() && QFileInfo(packagePath).isDir())
        result = RtfReader::readPackage(packagePath, document.get());
    if (!result.ok) {
        content.error = result.error;
        return content;
    }
    content.rich = std::move(document);
    content.unkept = result.losses.summary();
    return content;
}

QString cannotOpen(const QString &fileName, const QString &reason)
{
    return QStringLiteral("\"%1\" could not be opened: %2").arg(fileName, reason);
}

TextDocumentViewController *makeEditor(Content &content, const QString &fileName)
{
    auto *editor = new TextDocumentViewController;
    editor->setFileName(fileName);
    if (content.rich)
        editor->setAttrFileText(std::move(content.rich));
    else
        editor->setFileText(content.text);
    editor->setTextEncoding(content.encoding);
    editor->setUnkeptContent(content.unkept);
    return editor;
}

} // namespace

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
    return m_textView ? m_textView->document() : nullptr;
}

void TextDocumentViewController::setBrowser(BVTableSender *browser)
{
    m_browserScreen = browser ? browser->senderScreen() : nullptr;
}

TextDocumentViewController *TextDocumentViewController::presentOver(TextDocumentViewController *editor,
                                                                    ViewController *presenter)
{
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
    if (presenter && presenter->topPresentedViewController()->present(navigation, true))
        return editor;
    qWarning() << "The text editor could not be presented for" << editor->fileName();
    delete navigation;
    return nullptr;
}

TextDocumentViewController *TextDocumentViewController::openFile(const QString &filePath, ViewController *presenter)
{
    const QFileInfo info(filePath);
    QByteArray bytes;
    if (!info.isDir() && !info.isFile()) {
        // A pipe or a device would block the reader or never end.
        showError(presenter, cannotOpen(info.fileName(), QStringLiteral("it is not a regular file.")));
        return nullptr;
    }
    if (!info.isDir()) {
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly)) {
            showError(presenter, cannotOpen(info.fileName(), file.errorString()));
            return nullptr;
        }
        if (file.size() > MaxFileBytes) {
            showError(presenter, cannotOpen(info.fileName(), QStringLiteral("the file is too large to edit.")));
            return nullptr;
        }
        bytes = file.readAll();
    }
    Content content = readContent(info.fileName(), bytes, info.isDir() ? filePath : QString());
    if (!content.error.isEmpty()) {
        showError(presenter, cannotOpen(info.fileName(), content.error));
        return nullptr;
    }
    TextDocumentViewController *editor = makeEditor(content, info.fileName());
    editor->setPath(info.absolutePath());
    return presentOver(editor, presenter);
}

TextDocumentViewController *TextDocumentViewController::openCloudData(const QUrl &url, const QByteArray &data,
                                                                      ViewController *presenter)
{
    const QString localPath = url.toLocalFile();
    const QFileInfo info(localPath);
    Content content = readContent(info.fileName(), data, info.isDir() ? localPath : QString());
    if (!content.error.isEmpty()) {
        showError(presenter, cannotOpen(info.fileName(), content.error));
        return nullptr;
    }
    TextDocumentViewController *editor = makeEditor(content, info.fileName());
    editor->setPath(info.absolutePath());
    editor->setUrl(url);
    editor->setUbique(true);
    return presentOver(editor, presenter);
}

TextDocumentViewController *TextDocumentViewController::newDocument(const QString &folder, bool ubique,
                                                                    ViewController *presenter)
{
    auto *editor = new TextDocumentViewController;
    editor->setFileName(QStringLiteral("New Document.rtf"));
    editor->setPath(folder);
    editor->setUbique(ubique);
    editor->setNewFile(true);
    TextDocumentViewController *shown = presentOver(editor, presenter);
    if (shown && shown->m_textView)
        shown->m_textView->textView()->setFocus();
    return shown;
}

QWidget *TextDocumentViewController::loadView()
{
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    return view;
}

void TextDocumentViewController::viewDidLoad()
{
    m_closeButton = new platform::BarButtonItem(QStringLiteral("Close"), [this](platform::BarButtonItem *) { close(); },
                                                this);
    m_closeButton->setAccessibilityLabel(QStringLiteral("Close"));
    m_saveButton = new platform::BarButtonItem(QStringLiteral("Save"), [this](platform::BarButtonItem *) { save(); },
                                               this);
    m_saveButton->setProminent(true);
    m_saveButton->setAccessibilityLabel(QStringLiteral("Save (hold to save as)"));
    navigationItem()->setLeftBarButtonItem(m_closeButton);
    navigationItem()->setRightBarButtonItem(m_saveButton);

    m_textView = new RichTextView(view());
    m_textView->setDataSource(this);
    view()->layout()->addWidget(m_textView);
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSize(platform::Device::idiom() == platform::Device::Idiom::Pad ? 24 : 14);
    m_textView->setDefaultFont(font);

    auto *saveAsKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), view());
    connect(saveAsKey, &QShortcut::activated, this, [this] { saveAs(); });
    auto *saveKey = new QShortcut(QKeySequence::Save, view());
    connect(saveKey, &QShortcut::activated, this, [this] {
        if (m_saveButton && m_saveButton->isEnabled())
            save();
    });
}

void TextDocumentViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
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
    attachLongPress();
    // Typing goes to the text once the editor is on screen.
    QWidget *focus = QApplication::focusWidget();
    if (m_textView && (!focus || !view()->isAncestorOf(focus)))
        m_textView->textView()->setFocus();
}

void TextDocumentViewController::fillContent()
{
    // Once: coming back from the save screen or an alert keeps the edits.
    if (m_contentFilled || !m_textView)
        return;
    m_contentFilled = true;
    QTextEdit *edit = m_textView->textView();
    if (m_attrFileText) {
        QTextDocument *document = m_attrFileText.release();
        document->setDefaultFont(edit->document()->defaultFont());
        document->setUndoRedoEnabled(true);
        m_textView->setDocument(document);
        edit->moveCursor(QTextCursor::Start);
    } else if (!m_fileText.isEmpty()) {
        edit->setPlainText(m_fileText);
        m_fileText.clear();
    }
    m_textView->refreshToolbarState();
}

void TextDocumentViewController::updateTitle()
{
    QString title = baseName(m_fileName);
    if (!m_encoding.isEmpty() && m_encoding != QLatin1String("UTF-8"))
        title += QStringLiteral(" (%1)").arg(m_encoding);
    setTitle(title);
}

void TextDocumentViewController::attachLongPress()
{
    platform::NavigationController *navigation = navigationController();
    if (!navigation || !m_saveButton)
        return;
    const QList<QAbstractButton *> buttons = navigation->navigationBar()->rightButtons();
    QAbstractButton *button = buttons.isEmpty() ? nullptr : buttons.first();
    if (!button || button == m_longPressTarget)
        return;
    m_longPressTarget = button;
    new platform::LongPressGestureRecognizer(button, [this](platform::GestureRecognizer *gesture) {
        if (gesture->state() != platform::GestureRecognizer::State::Began)
            return;
        QPointer<TextDocumentViewController> self(this);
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
    if (m_textView)
        m_textView->textView()->clearFocus();
    setTabBarHidden(false);
    dismiss(true);
}

void TextDocumentViewController::close()
{
    if (m_saving)
        return;
    dismissEditor();
}

bool TextDocumentViewController::richTextViewShowsToolbar(RichTextView *)
{
    return !isPlainText();
}

QList<int> TextDocumentViewController::richTextViewFontSizes(RichTextView *)
{
    QList<int> sizes;
    for (int size = MinFontSize; size <= MaxFontSize; ++size)
        sizes.append(size);
    return sizes;
}

int TextDocumentViewController::richTextViewFeatures(RichTextView *)
{
    return RichTextView::AllFeatures;
}
