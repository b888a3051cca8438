/*
 * Chooses and builds the preview screen for one file. The constructor classifies the file once
 * with kindOfFile. loadView builds a bar with Done and the title, an Esc shortcut, and the content
 * from makeContent. makeContent picks a view for the kind and falls back to describe, with a
 * reason, when that view cannot be made. PDF and archive support come from hooks shared by the
 * whole process. A PDF view that fails later is replaced through replaceContent. followDrawing and
 * contentDidDraw pass a content view's drawn property on as contentDrawn().
 */
#include "PreviewController.h"

#include "ArchivePreviewView.h"
#include "FileInfoPreviewView.h"
#include "PicturePreviewView.h"
#include "TextPreviewView.h"

#include "platform/foundation/Plist.h"
#include "platform/foundation/UTType.h"
#include "platform/media/PictureReader.h"
#include "platform/ui/Theme.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaProperty>
#include <QPointer>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

using platform::Theme;
using platform::UTType;

namespace {

// Reads at most `bytes` from the start. An unopenable file gives an empty array, which no magic
// test matches.
QByteArray head(const QString &path, qint64 bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(bytes) : QByteArray();
}

bool conforms(const QString &extension, const char *type)
{
    return UTType::conformsTo(UTType::preferredIdentifierForExtension(extension), QString::fromLatin1(type));
}

// Text if no NUL byte shows in the first bytes and most of them decode as
// UTF-8 (a few invalid bytes are shown as replacement characters).
bool looksLikeText(const QByteArray &bytes)
{
    if (bytes.contains('\0'))
        return false;
    // Decodes only the prefix that TextPreviewView::completeUtf8Prefix gives.
    const QString text = QString::fromUtf8(bytes.left(TextPreviewView::completeUtf8Prefix(bytes)));
    const qsizetype bad = text.count(QChar::ReplacementCharacter);
    // Allows at most one replacement character per 20 characters: 1000 characters pass with 50 bad
    // ones and fail with 51. An empty head counts as text.
    return bad * 20 <= text.size();
}

} // namespace

PreviewController::PreviewController(const QString &path, QObject *parent)
    : ViewController(parent), m_path(path), m_kind(kindOfFile(path))
{
    setTitle(QFileInfo(path).fileName());
    setModalPresentationStyle(PresentationStyle::FullScreen);
}

// Function-local statics are shared by every controller and empty until set. While empty, Pdf and
// Archive fall back to a description.
static PreviewController::PdfViewFactory &pdfViewFactory()
{
    static PreviewController::PdfViewFactory factory;
    return factory;
}

static PreviewController::ArchiveLister &archiveLister()
{
    static PreviewController::ArchiveLister lister;
    return lister;
}

void PreviewController::setPdfViewFactory(PdfViewFactory factory) { pdfViewFactory() = std::move(factory); }

void PreviewController::setArchiveLister(ArchiveLister lister) { archiveLister() = std::move(lister); }

PreviewController::Kind PreviewController::kindOfFile(const QString &path)
{
    const QFileInfo info(path);
    // Directories and missing paths are described and never read.
    if (!info.isFile())
        return Kind::Other;
    const QString ext = info.suffix().toLower();
    const QByteArray start = head(path, 4096);
    // Either the magic or the extension is enough, so a .pdf with other contents still goes to the
    // PDF view, which reports its failure.
    if (start.startsWith("%PDF-") || ext == QLatin1String("pdf"))
        return Kind::Pdf;
    // Only binary property lists are converted. XML ones fall through to text.
    if (start.startsWith("bplist"))
        return Kind::PropertyList;
    const bool zipMagic = start.startsWith("PK\x03\x04") || start.startsWith("PK\x05\x06");
    // A .zip extension alone decides. The zip magic (a local file header, or the end record an
    // empty zip starts with) also needs an empty extension or one that conforms to zip archives.
    if (ext == QLatin1String("zip") || (zipMagic && (ext.isEmpty() || conforms(ext, "public.zip-archive"))))
        return Kind::Archive;
    // Tested before pictures, so audio and video never reach the picture reader's checks.
    if (conforms(ext, "public.audiovisual-content") || conforms(ext, "public.audio") ||
        conforms(ext, "public.movie"))
        return Kind::Other;
    // Pictures are what the picture reader opens, by content; a file named
    // as one of them still shows here, with the reason it cannot be shown.
    if (!platform::PictureReader::formatOfHead(start).isEmpty() ||
        platform::PictureReader::hasPictureExtension(info.fileName()))
        return Kind::Picture;
    if (conforms(ext, "public.text") || conforms(ext, "com.apple.property-list") || looksLikeText(start))
        return Kind::Text;
    return Kind::Other;
}

// With a handler set, the caller decides how to close the screen.
void PreviewController::done()
{
    if (m_onDone)
        m_onDone(this);
    else
        dismiss(true);
}

QWidget *PreviewController::contentView()
{
    // Called so the view, and with it m_content, exists before m_content is returned.
    view();
    return m_content;
}

void PreviewController::viewDidAppear(bool)
{
    // Keys (scrolling, Esc) go to the preview once it is on screen.
    QWidget *focus = QApplication::focusWidget();
    // Focus moves only when it lies outside the preview. Content that takes no focus leaves it on
    // the root, which accepts it.
    if (!focus || !view()->isAncestorOf(focus))
        (m_content && m_content->focusPolicy() != Qt::NoFocus ? m_content : view())->setFocus();
}

QWidget *PreviewController::initialFocusWidget() const { return m_content && m_content->focusPolicy() != Qt::NoFocus ? m_content : nullptr; }

QWidget *PreviewController::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("preview"));
    root->setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(root);
    bar->setObjectName(QStringLiteral("previewBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(Theme::current().metric(Theme::Metric::NavigationBarHeight));
    Theme::applyStyleSheet(bar,
                           QStringLiteral("#previewBar{background:@barBackground;border-bottom:1px solid @barSeparator;}"
                                          "QToolButton{color:@navigationBarTint;border:none;padding:4px 8px;}"
                                          "QLabel{color:@primaryText;}"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 0, 8, 0);
    auto *doneButton = new QToolButton(bar);
    doneButton->setObjectName(QStringLiteral("previewDoneButton"));
    doneButton->setText(tr("Done"));
    doneButton->setFont(Theme::current().font(Theme::Font::BarButton));
    connect(doneButton, &QToolButton::clicked, this, &PreviewController::done);
    barLayout->addWidget(doneButton);
    auto *title = new QLabel(QFileInfo(m_path).fileName(), bar);
    title->setObjectName(QStringLiteral("previewTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(Theme::current().font(Theme::Font::NavigationTitle));
    // The Ignored policy lets a long name be cut short instead of widening the bar.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    barLayout->addWidget(title, 1);
    // Balances the Done button so the title stays centred.
    barLayout->addSpacing(doneButton->sizeHint().width());
    layout->addWidget(bar);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), root);
    // Esc works wherever focus lies inside the preview.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &PreviewController::done);

    // The content takes the stretch below the bar.
    m_content = makeContent(root);
    layout->addWidget(m_content, 1);
    Theme::applyStyleSheet(root, QStringLiteral("#preview{background:@background;}"));
    root->setAttribute(Qt::WA_StyledBackground);
    return root;
}

QWidget *PreviewController::describe(QWidget *parent, const QString &note)
{
    auto *info = new FileInfoPreviewView(parent);
    info->showFile(m_path, note);
    return info;
}

bool PreviewController::isContentDrawn() const
{
    // A content view without a drawn property counts as drawn at once.
    const QVariant drawn = m_content ? m_content->property("drawn") : QVariant();
    return !drawn.isValid() || drawn.toBool();
}

void PreviewController::followDrawing(QWidget *content)
{
    const QMetaObject *meta = content->metaObject();
    const int property = meta->indexOfProperty("drawn");
    const int slot = metaObject()->indexOfSlot("contentDidDraw()");
    // Connects only when drawn exists with a notify signal. Without it nothing is relayed, which
    // matches isContentDrawn treating such content as drawn.
    if (property >= 0 && slot >= 0 && meta->property(property).hasNotifySignal())
        connect(content, meta->property(property).notifySignal(), this, metaObject()->method(slot));
}

void PreviewController::contentDidDraw()
{
    // A notification with drawn false is not passed on.
    if (isContentDrawn())
        Q_EMIT contentDrawn();
}

void PreviewController::replaceContent(QWidget *content)
{
    QWidget *old = m_content;
    m_content = content;
    // The new content takes the old one's place in the root layout, or is appended with stretch 1
    // when there was none.
    if (auto *layout = qobject_cast<QBoxLayout *>(view()->layout())) {
        if (old)
            layout->replaceWidget(old, content);
        else
            layout->addWidget(content, 1);
    }
    const bool hadFocus = old && old->hasFocus();
    // deleteLater is used because this is reached from the PDF widget's own failed callback.
    if (old)
        old->deleteLater();
    if (hadFocus)
        content->setFocus();
}

QWidget *PreviewController::makeContent(QWidget *parent)
{
    const QString name = QFileInfo(m_path).fileName();
    switch (m_kind) {
    case Kind::Text: {
        auto *text = new TextPreviewView(parent);
        // A text that fails to open is deleted and replaced by a description carrying the error.
        if (const platform::Error error = text->openFile(m_path)) {
            delete text;
            return describe(parent, error.description);
        }
        return text;
    }
    case Kind::PropertyList: {
        // The size is checked before reading, so an oversized file is never parsed.
        if (QFileInfo(m_path).size() > MaximumPropertyListBytes)
            return describe(parent, tr("This property list is too large to show."));
        platform::Error error;
        const auto value = platform::Plist::readFile(m_path, &error);
        if (!value)
            return describe(parent, tr("This property list is damaged: %1").arg(error.description));
        auto *text = new TextPreviewView(parent);
        text->setText(QString::fromUtf8(platform::Plist::serialize(*value, platform::Plist::Format::Xml)));
        return text;
    }
    case Kind::Picture: {
        auto *picture = new PicturePreviewView(parent);
        // Returned at once. Decoding finishes later, and the view paints Loading… until then.
        picture->openFile(m_path);
        return picture;
    }
    case Kind::Pdf: {
        if (!pdfViewFactory())
            break;
        // The failure callback can run after the controller or the parent is gone, and the
        // QPointers make it do nothing then.
        const QPointer<PreviewController> self(this);
        const QPointer<QWidget> where(parent);
        QWidget *pages = pdfViewFactory()(m_path, parent, [self, where, name](const QString &error) {
            if (self && where)
                self->replaceContent(
                    self->describe(where, error.isEmpty() ? tr("\u201c%1\u201d cannot be shown.").arg(name) : error));
        });
        // A null widget from the factory means the PDF cannot be shown at all.
        if (pages) {
            followDrawing(pages);
            return pages;
        }
        return describe(parent, tr("\u201c%1\u201d cannot be shown.").arg(name));
    }
    case Kind::Archive: {
        if (!archiveLister())
            break;
        QList<PreviewArchiveEntry> entries;
        // The lister fills `entries`. A set error describes the file with the reason instead.
        if (const platform::Error error = archiveLister()(m_path, entries))
            return describe(parent, tr("This archive cannot be read: %1").arg(error.description));
        auto *archive = new ArchivePreviewView(parent);
        archive->setEntries(entries);
        return archive;
    }
    case Kind::Other:
        break;
    }
    // Other, and Pdf or Archive with no hook set, end here with no note.
    return describe(parent, {});
}
