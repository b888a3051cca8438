/*
 * Shows one picture. openFile clears the view and decodes off the main thread through decode. The
 * result is applied on the main thread only if no later openFile has started, and m_generation
 * ties each answer to its request. paintEvent draws a decoded picture centred, at pictureRect. For
 * an animated picture, play starts a PictureAnimation whose frames replace m_image. m_loading and
 * m_error choose the text painted when there is no image.
 */
#include "PicturePreviewView.h"

#include "platform/foundation/Dispatch.h"
#include "platform/media/PictureAnimation.h"
#include "platform/media/PictureReader.h"
#include "platform/ui/Theme.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>

using platform::PictureReader;
using platform::Theme;

namespace {
// What decode hands from the worker to the main thread: an image, or an error text.
struct Decoded {
    QImage image;
    QString error;
    bool animated = false;
};

Decoded decode(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // The header is inspected first, and only a valid one leads to a full read, bounded by a
    // MaximumSide square.
    const PictureReader::Info info = PictureReader::inspect(path);
    platform::Error error = info.error;
    QImage image;
    if (info.isValid())
        image = PictureReader::read(path, QSize(PicturePreviewView::MaximumSide, PicturePreviewView::MaximumSide),
                                    &error);
    // A null image covers failure in either inspect or read. error holds whichever was set, and an
    // empty description gets a generic text.
    if (image.isNull())
        return {{},
                QCoreApplication::translate("PicturePreviewView", "\u201c%1\u201d could not be shown: %2")
                    .arg(name, error.description.isEmpty() ? QStringLiteral("unreadable picture") : error.description),
                false};
    // Multiplies the header size in 64 bits. For example, 5000 × 4000 = 20,000,000 is more than
    // 4096 × 4096 = 16,777,216, so that picture stays still.
    const bool animate = info.animated &&
                         qint64(info.size.width()) * info.size.height() <= PicturePreviewView::MaximumAnimatedPixels;
    return {image, {}, animate};
}
} // namespace

PicturePreviewView::PicturePreviewView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("previewPicture"));
    setMinimumSize(40, 40);
}

PicturePreviewView::~PicturePreviewView() = default;

void PicturePreviewView::openFile(const QString &path)
{
    // Deletes the previous file's animation. The QPointer is null when none is playing and clears
    // itself on deletion.
    delete m_animation.data();
    m_image = {};
    m_error.clear();
    m_loading = true;
    // Every call takes a new number. Answers carrying an older number are dropped, so a slow
    // decode of an earlier file cannot overwrite a newer one.
    const int generation = ++m_generation;
    QPointer<PicturePreviewView> self(this);
    // Off the main thread; the answer comes back on it.
    platform::Dispatch::global([self, path, generation] {
        Decoded result = decode(path);
        platform::Dispatch::main([self, path, generation, result = std::move(result)] {
            // Also covers the view having been destroyed while the worker ran.
            if (!self || self->m_generation != generation)
                return;
            self->m_loading = false;
            self->m_image = result.image;
            self->m_error = result.error;
            self->update();
            if (result.image.isNull()) {
                Q_EMIT self->failed(result.error);
                return;
            }
            // The still image stays on screen until the animation delivers its first frame.
            if (result.animated)
                self->play(path);
            Q_EMIT self->loaded();
        });
    });
}

void PicturePreviewView::play(const QString &path)
{
    m_animation = new platform::PictureAnimation(path, QSize(MaximumSide, MaximumSide), this);
    connect(m_animation, &platform::PictureAnimation::frameChanged, this, [this](const QImage &frame) {
        m_image = frame;
        update();
    });
    // A frame that breaks off the animation leaves the last good one showing.
    m_animation->start();
}

QRect PicturePreviewView::pictureRect() const
{
    if (m_image.isNull())
        return {};
    // Size in device-independent pixels: an 800-pixel-wide image at ratio 2 counts as 400.
    QSize size = m_image.size() / m_image.devicePixelRatio();
    if (size.width() > width() || size.height() > height())
        size = size.scaled(this->size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void PicturePreviewView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Theme &theme = Theme::current();
    painter.fillRect(rect(), theme.color(Theme::Color::Background));
    if (m_image.isNull()) {
        painter.setPen(theme.color(Theme::Color::SecondaryText));
        // With no image, shows Loading… while decoding, or the error text afterwards.
        painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap,
                         m_loading ? tr("Loading\u2026") : m_error);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(pictureRect(), m_image);
}
