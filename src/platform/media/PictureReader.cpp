/*
 * Decides from a file's first bytes which picture format it holds, reads the header to learn the
 * upright size and whether it may animate, and decodes the pixels. Every path first sniffs the
 * format with formatOfHead() and then splits: HEIF goes through libheif, which gives the size from
 * the primary image handle before decoding, and the other formats go through a QImageReader set up
 * by configure(). Both paths refuse a picture whose declared pixel count exceeds MaximumPixels
 * before decoding any pixels. read() calls inspect() first, so a file's header is read twice, once
 * to judge it and once to decode it, and the result is shrunk to fit maxSize.
 */
#include "PictureReader.h"

#include "MediaError.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <libheif/heif.h>

#include <memory>

namespace platform {

namespace {

// Bytes read from the start of a file for sniffing. The signature checks in formatOfHead() look no
// further than 26 bytes, except the HEIF check, which hands libheif the whole head.
constexpr int HeadBytes = 64;

// Returns the image unchanged when it is null, when maxSize is empty (no limit) or when it already
// fits. Otherwise it scales down smoothly and keeps the proportions, so 4000×3000 into 1000×1000
// gives 1000×750. It never enlarges.
QImage fitted(const QImage &image, const QSize &maxSize)
{
    if (image.isNull() || maxSize.isEmpty() || (image.width() <= maxSize.width() && image.height() <= maxSize.height()))
        return image;
    return image.scaled(maxSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Names the picture by its file name only, not the full path. Data read from memory has an empty
// path and gets the generic name.
QString displayName(const QString &path)
{
    return path.isEmpty() ? QStringLiteral("The picture") : QStringLiteral("The picture \"%1\"").arg(QFileInfo(path).fileName());
}

// Both refusals below use the corrupt-file read code and put the reason in parentheses.
Error unreadable(const QString &path, const QString &reason)
{
    return Error::make(Error::CocoaDomain, Error::FileReadCorruptFile,
                       QStringLiteral("%1 couldn't be read (%2).").arg(displayName(path), reason));
}

// The limit is shown in millions: 120'000'000 / 1'000'000 gives 120.
Error tooLarge(const QString &path, const QSize &size)
{
    return Error::make(Error::CocoaDomain, Error::FileReadCorruptFile,
                       QStringLiteral("%1 is too large to open (%2 \u00d7 %3 pixels; at most %4 million).")
                           .arg(displayName(path))
                           .arg(size.width())
                           .arg(size.height())
                           .arg(PictureReader::MaximumPixels / 1'000'000));
}

// Widened to 64 bits before multiplying, so a huge declared size cannot overflow int: 50000×50000
// is 2.5 billion, which is above the int range. 12000×10000 (exactly 120 million) is admitted, and
// 12001×10000 is not.
bool admissible(const QSize &size) { return qint64(size.width()) * size.height() <= PictureReader::MaximumPixels; }

// A file that cannot be opened yields an empty head, and formatOfHead() finds no format in that.
QByteArray fileHead(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(HeadBytes) : QByteArray();
}

using HeifContext = std::unique_ptr<heif_context, decltype(&heif_context_free)>;
using HeifHandle = std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)>;

// Opens a HEIF file's primary picture; its size is known before decoding.
HeifHandle openHeif(const QString &path, HeifContext &context, QString *reason)
{
    // Every failure returns this empty handle, with its deleter set, and writes why into reason.
    // The caller allocates context, so a null context is reported here as out of memory.
    HeifHandle none(nullptr, heif_image_handle_release);
    if (!context) {
        *reason = QStringLiteral("out of memory");
        return none;
    }
    // libheif takes a path in the file system's own encoding, so the QString goes through
    // QFile::encodeName.
    const QByteArray native = QFile::encodeName(path);
    heif_error err = heif_context_read_from_file(context.get(), native.constData(), nullptr);
    if (err.code != heif_error_Ok) {
        *reason = QString::fromUtf8(err.message);
        return none;
    }
    heif_image_handle *handle = nullptr;
    err = heif_context_get_primary_image_handle(context.get(), &handle);
    if (err.code != heif_error_Ok) {
        *reason = QString::fromUtf8(err.message);
        return none;
    }
    return HeifHandle(handle, heif_image_handle_release);
}

QImage readHeif(const QString &path, const QSize &maxSize, Error *error)
{
    // Sets error only when the caller asked for one, and every failure returns a null image.
    auto fail = [&](const Error &e) {
        if (error)
            *error = e;
        return QImage();
    };
    HeifContext context(heif_context_alloc(), heif_context_free);
    QString reason;
    HeifHandle handle = openHeif(path, context, &reason);
    if (!handle)
        return fail(unreadable(path, reason));
    // The size comes from the handle before any decoding, so an oversized HEIF is refused without
    // allocating its pixels.
    const QSize declared(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
    if (!admissible(declared))
        return fail(tooLarge(path, declared));
    heif_image *rawImage = nullptr;
    // The decoder applies the file's rotation and mirroring by default.
    const heif_error err =
        heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
    if (err.code != heif_error_Ok)
        return fail(unreadable(path, QString::fromUtf8(err.message)));
    std::unique_ptr<heif_image, decltype(&heif_image_release)> image(rawImage, heif_image_release);
    int stride = 0;
    // The interleaved plane holds all four channels of each pixel. stride is its row length in
    // bytes and may exceed width × 4.
    const uint8_t *data = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!data || width <= 0 || height <= 0)
        return fail(unreadable(path, QStringLiteral("no picture data")));
    // Copy out of libheif's buffer before it is released.
    const QImage wrapped(data, width, height, stride, QImage::Format_RGBA8888);
    // The RGBA byte order becomes Qt's premultiplied ARGB, which is the copy the comment above
    // needs, and the result is then shrunk to maxSize.
    return fitted(wrapped.convertToFormat(QImage::Format_ARGB32_Premultiplied), maxSize);
}

// The header of a picture Qt reads, from `reader` set up on the file or data.
PictureReader::Info inspectReader(QImageReader &reader, const QByteArray &format, const QString &path)
{
    PictureReader::Info info;
    info.format = format;
    // Auto-transform is on, so transformation() below reports the file's orientation.
    PictureReader::configure(reader);
    // The first bytes said which format it is; the header must give a size
    // (canRead() is not asked: some readers answer it only at the start).
    const QSize raw = reader.size();
    // A missing or zero-size header counts as a damaged file. Qt's generic "Unknown error" text is
    // replaced by a plainer reason.
    if (!raw.isValid() || raw.isEmpty()) {
        const QString why = reader.errorString();
        info.error = unreadable(path, why.isEmpty() || why == QLatin1String("Unknown error")
                                          ? QStringLiteral("its header is damaged")
                                          : why);
        return info;
    }
    if (!admissible(raw)) {
        info.error = tooLarge(path, raw);
        return info;
    }
    // Qt's size() is the stored size, before orientation. A quarter turn swaps width and height,
    // so a 4000×3000 image tagged as rotated becomes 3000×4000.
    info.size = (reader.transformation() & QImageIOHandler::TransformationRotate90) ? raw.transposed() : raw;
    // Counting a GIF's frames walks the file once, without decoding them.
    info.animated = reader.supportsAnimation() && reader.imageCount() != 1;
    return info;
}

PictureReader::Info notAPicture(const QString &path)
{
    PictureReader::Info info;
    info.error = unreadable(path, QStringLiteral("it is not a picture in a format this program opens"));
    return info;
}

} // namespace

// One entry per format the program opens, in the order formatOfName() searches them. The table is
// built once, on first use, and only GIF and WebP are marked as possibly animated.
const QList<PictureReader::Format> &PictureReader::formats()
{
    static const QList<Format> table{
        {"png", {QStringLiteral("png")}, false},
        {"jpeg", {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe")}, false},
        {"gif", {QStringLiteral("gif")}, true},
        {"webp", {QStringLiteral("webp")}, true},
        {"tiff", {QStringLiteral("tiff"), QStringLiteral("tif")}, false},
        {"bmp", {QStringLiteral("bmp")}, false},
        {"ico", {QStringLiteral("ico")}, false},
        {"heif", {QStringLiteral("heic"), QStringLiteral("heif")}, false},
    };
    return table;
}

// Checks signatures in a fixed order and returns the first match. A head too short for a check
// simply fails it.
QByteArray PictureReader::formatOfHead(const QByteArray &head)
{
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (head.startsWith("\xff\xd8\xff"))
        return "jpeg";
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return "gif";
    // WebP is a RIFF file whose form type sits at bytes 8 to 11.
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return "webp";
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)))
        return "tiff";
    // BMP and ICO also need enough bytes for their headers (26 and 22), so a short file that
    // merely starts with those bytes is not taken as a picture.
    if (head.startsWith("BM") && head.size() >= 26)
        return "bmp";
    if (head.startsWith(QByteArray("\0\0\1\0", 4)) && head.size() >= 22)
        return "ico";
    // HEIF opens with an "ftyp" box naming its brands; libheif knows which it decodes.
    if (head.mid(4, 4) == "ftyp" &&
        heif_check_filetype(reinterpret_cast<const uint8_t *>(head.constData()), int(head.size())) ==
            heif_filetype_yes_supported)
        return "heif";
    return {};
}

QByteArray PictureReader::formatOfFile(const QString &path) { return formatOfHead(fileHead(path)); }

bool PictureReader::hasPictureExtension(const QString &fileName) { return !formatOfName(fileName).isEmpty(); }

// Only the text after the last dot counts, lowered: "Photo.JPG" gives "jpeg", "a.tar.gz" gives
// nothing, and a name without a dot gives nothing.
QByteArray PictureReader::formatOfName(const QString &fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString extension = fileName.mid(dot + 1).toLower();
    for (const Format &format : formats())
        if (format.extensions.contains(extension))
            return format.name;
    return {};
}

bool PictureReader::isLosslessWebp(const QByteArray &head)
{
    // Only the first HeadBytes decide whether the data is WebP at all. The chunk walk below then
    // uses the whole head that was passed in.
    if (formatOfHead(head.left(HeadBytes)) != "webp")
        return false;
    // RIFF chunks after "RIFF" <size> "WEBP": a four-letter name, a little-endian
    // size, the payload padded to an even length.
    qsizetype at = 12;
    // Stops after 16 chunks, or when the next 8-byte chunk header is not wholly inside head, so a
    // truncated head answers false. For example, after a chunk of size 10 the next one starts at
    // 12 + 8 + 10 = 30, and a size of 5 adds one pad byte.
    for (int chunks = 0; chunks < 16 && at + 8 <= head.size(); ++chunks) {
        const QByteArray name = head.mid(at, 4);
        // "VP8L" marks lossless pixels and "VP8 " lossy ones. Any other chunk is skipped.
        if (name == "VP8L")
            return true;
        if (name == "VP8 ")
            return false;
        const auto *s = reinterpret_cast<const uchar *>(head.constData() + at + 4);
        const quint32 size = quint32(s[0]) | quint32(s[1]) << 8 | quint32(s[2]) << 16 | quint32(s[3]) << 24;
        at += 8 + qsizetype(size) + (size & 1);
    }
    return false;
}

void PictureReader::configure(QImageReader &reader)
{
    reader.setAutoTransform(true);
    reader.setDecideFormatFromContent(true);
    // Our own limit is checked on the header first; Qt's (one for the whole
    // process, set once) only has to admit it.
    static const bool limited = [] {
        // Room for MaximumPixels at four bytes each, in whole megabytes plus one: 480,000,000
        // bytes is 457 MB and a bit, so this gives 458.
        const int megabytes = int(MaximumPixels * 4 / (1024 * 1024)) + 1;
        // The limit is only raised, never lowered, so a larger limit set elsewhere stays.
        if (QImageReader::allocationLimit() < megabytes)
            QImageReader::setAllocationLimit(megabytes);
        return true;
    }();
    Q_UNUSED(limited);
}

PictureReader::Info PictureReader::inspect(const QString &path)
{
    const QFileInfo file(path);
    // A missing path or a directory is reported as no such file, not as "not a picture".
    if (!file.isFile()) {
        Info info;
        info.error = Error::make(Error::CocoaDomain, Error::FileNoSuchFile,
                                 QStringLiteral("The file \"%1\" doesn't exist.").arg(file.fileName()));
        return info;
    }
    const QByteArray format = formatOfFile(path);
    if (format.isEmpty())
        return notAPicture(path);
    // HEIF is judged from libheif's handle. An oversized picture keeps its format and size
    // alongside the error.
    if (format == "heif") {
        Info info;
        info.format = format;
        HeifContext context(heif_context_alloc(), heif_context_free);
        QString reason;
        HeifHandle handle = openHeif(path, context, &reason);
        if (!handle) {
            info.error = unreadable(path, reason);
            return info;
        }
        info.size = QSize(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
        if (!admissible(info.size))
            info.error = tooLarge(path, info.size);
        return info;
    }
    QImageReader reader(path, format);
    return inspectReader(reader, format, path);
}

// The same judgement as inspect(), for pictures held in memory; the errors name no file.
PictureReader::Info PictureReader::inspectData(const QByteArray &data)
{
    const QByteArray format = formatOfHead(data.left(HeadBytes));
    // HEIF is read from files only.
    if (format.isEmpty() || format == "heif")
        return notAPicture({});
    // QImageReader reads from a device, so the bytes are wrapped in a read-only buffer that lives
    // until inspectReader() returns.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    return inspectReader(reader, format, {});
}

bool PictureReader::isHeif(const QString &path) { return formatOfFile(path) == "heif"; }

QImage PictureReader::read(const QString &path, const QSize &maxSize, Error *error)
{
    // inspect() refuses missing files, unknown formats, damaged headers and oversized pictures
    // before any decoding starts.
    const Info info = inspect(path);
    if (!info.isValid()) {
        if (error)
            *error = info.error;
        return {};
    }
    if (info.format == "heif")
        return readHeif(path, maxSize, error);

    QImageReader reader(path, info.format);
    configure(reader);
    const QSize size = reader.size();
    // Let the decoder skip detail we would throw away (JPEG decodes at 1/2, 1/4, 1/8).
    if (size.isValid() && !maxSize.isEmpty() && (size.width() > maxSize.width() || size.height() > maxSize.height()) &&
        !(reader.transformation() & QImageIOHandler::TransformationRotate90))
        reader.setScaledSize(size.scaled(maxSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull()) {
        if (error)
            *error = unreadable(path, reader.errorString());
        return {};
    }
    return fitted(image, maxSize);
}

} // namespace platform
