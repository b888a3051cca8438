/*
 * Turns what the system clipboard holds into a list of type identifiers and reads data back by
 * identifier. offered builds (identifier, MIME type) pairs afresh on every call. types lists their
 * identifiers and typesWithExtension keeps those with a file extension. dataForType finds the pair
 * again and reads its bytes, encoding an image as PNG.
 */
#include "Pasteboard.h"

#include "platform/foundation/UTType.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QMimeDatabase>

namespace platform {

namespace {
const QString kPng = QStringLiteral("public.png");

// (identifier, MIME type) in clipboard order; a picture first becomes PNG.
QList<QPair<QString, QString>> offered()
{
    QList<QPair<QString, QString>> out;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return out;
    // Empty identifiers are skipped and the first pair for an identifier wins, so each type is
    // offered once.
    auto add = [&out](const QString &id, const QString &mime) {
        if (id.isEmpty())
            return;
        for (const auto &p : out)
            if (p.first == id)
                return;
        out.append({id, mime});
    };
    // An image comes first with an empty MIME type, which dataForType reads as "encode the image".
    if (data->hasImage())
        add(kPng, QString());
    for (const QString &format : data->formats()) {
        // Formats Qt adds for its own use are left out.
        if (format.startsWith(QLatin1String("application/x-qt-")))
            continue;
        QString id = UTType::preferredIdentifierForMIMEType(format);
        // A general type (text/plain as public.text) named by the type its
        // MIME type's usual extension stands for.
        if (UTType::preferredExtension(id).isEmpty()) {
            static const QMimeDatabase db;
            const QMimeType mime = db.mimeTypeForName(format);
            if (mime.isValid() && !mime.preferredSuffix().isEmpty())
                id = UTType::preferredIdentifierForExtension(mime.preferredSuffix());
        }
        add(id, format);
    }
    return out;
}
} // namespace

Pasteboard &Pasteboard::general()
{
    static Pasteboard board;
    return board;
}

QStringList Pasteboard::types() const
{
    QStringList out;
    for (const auto &p : offered())
        out << p.first;
    return out;
}

QStringList Pasteboard::typesWithExtension() const
{
    QStringList out;
    for (const QString &t : types())
        if (!UTType::preferredExtension(t).isEmpty())
            out << t;
    return out;
}

QList<QByteArray> Pasteboard::dataForType(const QString &identifier) const
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return {};
    for (const auto &p : offered()) {
        if (p.first != identifier)
            continue;
        if (p.second.isEmpty()) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            qvariant_cast<QImage>(data->imageData()).save(&buffer, "PNG");
            // A failed encoding yields no items rather than one empty item.
            return png.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{png};
        }
        const QByteArray bytes = data->data(p.second);
        return QList<QByteArray>{bytes};
    }
    return {};
}

} // namespace platform
