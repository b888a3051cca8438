#include "PicturePreviewView.h"

#include "platform/foundation/Dispatch.h"
#include "platform/media/PictureReader.h"
#include "platform/ui/Theme.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

using platform::Theme;

namespace {
struct Decoded {
    QImage image;
    QString error;
};

Decoded decode(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    if (!platform::PictureReader::isHeif(path)) {
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        const QSize size = reader.size();
        if (size.isValid() && qint64(size.width()) * size.height() > PicturePreviewView::MaximumPixels)
            return {{},
                    QCoreApplication::translate("PicturePreviewView",
                                                "\u201c%1\u201d is too large to show (%2 \u00d7 %3 pixels).")
                        .arg(name)
                        .arg(size.width())
                        .arg(size.height())};
    }
    platform::Error error;
    QImage image = platform::PictureReader::read(
        path, QSize(PicturePreviewView::MaximumSide, PicturePreviewView::MaximumSide), &error);
    if (image.isNull())
        return {{},
                QCoreApplication::translate("PicturePreviewView", "\u201c%1\u201d could not be shown: %2")
                    .arg(name, error.description.isEmpty() ? QStringLiteral("unreadable picture")
                                                            : error.description)};
    return {image, {}};
}
} // namespace

PicturePreviewView::PicturePreviewView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("previewPicture"));
    setMinimumSize(40, 40);
}

void PicturePreviewView::openFile(const QString &path)
{
    m_image = {};
    m_error.clear();
    m_loading = true;
    const int generation = ++m_generation;
    QPointer<PicturePreviewView> self(this);
    // Off the main thread; the answer comes back on it.
    (void)QtConcurrent::run([self, path, generation] {
        Decoded result = decode(path);
        platform::Dispatch::main([self, generation, result = std::move(result)] {
            if (!self || self->m_generation != generation)
                return;
            self->m_loading = false;
            self->m_image = result.image;
            self->m_error = result.error;
            self->update();
            if (result.image.isNull())
                Q_EMIT self->failed(result.error);
            else
                Q_EMIT self->loaded();
        });
    });
}

QRect PicturePreviewView::pictureRect() const
{
    if (m_image.isNull())
        return {};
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
        painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap,
                         m_loading ? tr("Loading\u2026") : m_error);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(pictureRect(), m_image);
}
