/*
 * Converts property lists, binary or XML, between bytes and QVariant trees through libplist.
 * parse() screens the data first, since the library aborts on NUL characters in strings, then
 * builds a node tree and maps each node type to a QVariant. serialize() maps a QVariant back to a
 * node tree and writes it out. readFile() and writeFile() add file access, writing through
 * QSaveFile, and report failures as Error values in the Cocoa domain.
 */
#include "Plist.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QTimeZone>
#include <QUrl>

#include <plist/plist.h>

#include <cstring>
#include <memory>

namespace platform {

namespace {

// Property list dates count seconds from 2001-01-01 00:00:00 UTC.
const QDateTime &referenceDate()
{
    // Built once and reused by every date conversion in both directions.
    static const QDateTime ref(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return ref;
}

QVariant toVariant(plist_t node, int depth)
{
    // Null nodes and nodes nested more than 512 levels deep come back as an invalid QVariant,
    // which bounds the recursion.
    if (!node || depth > 512)
        return {};
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return bool(b);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        // Example: a stored -1 arrives as 18446744073709551615 and becomes -1 as qlonglong; a true
        // unsigned value above 2^63 - 1 turns negative the same way.
        plist_get_uint_val(node, &v);
        // libplist keeps negative integers as their two's complement here.
        return qlonglong(v);
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return v;
    }
    case PLIST_STRING: {
        uint64_t len = 0;
        const char *s = plist_get_string_ptr(node, &len);
        // The pointer belongs to the node, so the bytes are copied out using the given length; a
        // missing pointer gives an empty string.
        return QString::fromUtf8(s ? s : "", s ? qsizetype(len) : 0);
    }
    case PLIST_KEY:
        // A key where a value belongs: malformed, read as an empty string.
        return QString();
    case PLIST_DATA: {
        char *buf = nullptr;
        uint64_t len = 0;
        // The buffer is freed right after copying, so the QByteArray holds its own bytes.
        plist_get_data_val(node, &buf, &len);
        QByteArray out(buf ? buf : "", qsizetype(len));
        free(buf);
        return out;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Microseconds are cut to milliseconds: sec 1 and usec 500999 give 2001-01-01 00:00:01.500
        // UTC.
        return referenceDate().addMSecs(qint64(sec) * 1000 + usec / 1000);
    }
    case PLIST_UID: {
        uint64_t v = 0;
        plist_get_uid_val(node, &v);
        // UIDs stay unsigned, unlike integers, so their type tells them apart.
        return qulonglong(v);
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        list.reserve(n);
        for (uint32_t i = 0; i < n; ++i)
            list.append(toVariant(plist_array_get_item(node, i), depth + 1));
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        // The loop ends when no value comes back, and every key and finally the iterator are freed
        // with free(). A repeated key keeps its last value, and the map sorts keys, so the file's
        // key order is lost.
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!value) {
                free(key);
                break;
            }
            map.insert(QString::fromUtf8(key ? key : ""), toVariant(value, depth + 1));
            free(key);
        }
        free(it);
        return map;
    }
    default: return {};
    }
}

plist_t fromVariant(const QVariant &value)
{
    // Every integer type is widened through toLongLong and stored as its unsigned bit pattern, the
    // form toVariant() reads back as qlonglong.
    switch (value.typeId()) {
    case QMetaType::Bool: return plist_new_bool(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short: return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float: return plist_new_real(value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        return plist_new_data(b.constData(), uint64_t(b.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = referenceDate().msecsTo(value.toDateTime());
        // Seconds are cast to int32, about 68 years either side of 2001; ms % 1000 keeps the sign,
        // so -1500 ms gives -1 second and -500000 microseconds.
        return plist_new_date(int32_t(ms / 1000), int32_t((ms % 1000) * 1000));
    }
    case QMetaType::QVariantList:
    // A string list goes through toList(), so each item becomes a string node.
    case QMetaType::QStringList: {
        plist_t arr = plist_new_array();
        for (const QVariant &item : value.toList())
            plist_array_append_item(arr, fromVariant(item));
        return arr;
    }
    case QMetaType::QVariantMap:
    // A hash goes through toMap(), so its keys are written in sorted order.
    case QMetaType::QVariantHash: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(), fromVariant(it.value()));
        return dict;
    }
    case QMetaType::QUrl: return plist_new_string(value.toUrl().toString().toUtf8().constData());
    // Anything else, QString included, is written as its string form; a type without one becomes
    // an empty string.
    default: return plist_new_string(value.toString().toUtf8().constData());
    }
}

struct PlistDeleter {
    // Frees a whole node tree; used for the roots built by parse() and serialize().
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// libplist aborts the process when a string or key holds a NUL character.
// XML may not contain U+0000 at all; in a binary list every string object is
// checked here, before the library sees it. Answers false for such data and
// for a table that points outside the data.
bool binaryStringsAreClean(const QByteArray &data)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype size = data.size();
    // Data shorter than 8 leading bytes plus the 32-byte trailer read below cannot be a complete
    // binary list.
    if (size < 8 + 32)
        return false;
    // Reads `width` bytes from offset `at` as a big-endian unsigned number, refusing any read that
    // would leave the data.
    auto readInt = [&](qsizetype at, int width, quint64 &out) {
        if (width < 1 || width > 8 || at < 0 || at + width > size)
            return false;
        out = 0;
        for (int i = 0; i < width; ++i)
            out = (out << 8) | bytes[at + i];
        return true;
    };
    const uchar *trailer = bytes + size - 32;
    // In the trailer as read here, byte 6 is the width of each offset-table entry, bytes 8 to 15
    // are the object count and bytes 24 to 31 are the table's offset.
    const int offsetSize = trailer[6];
    quint64 count = 0, tableOffset = 0;
    if (!readInt(size - 24, 8, count) || !readInt(size - 8, 8, tableOffset))
        return false;
    // Capping count at the data size and the width at 8 keeps count * offsetSize from overflowing;
    // the whole table must end before the trailer.
    if (offsetSize < 1 || offsetSize > 8 || tableOffset >= quint64(size) || count > quint64(size) ||
        tableOffset + count * quint64(offsetSize) > quint64(size - 32))
        return false;
    for (quint64 i = 0; i < count; ++i) {
        quint64 offset = 0;
        if (!readInt(qsizetype(tableOffset + i * offsetSize), offsetSize, offset) || offset >= quint64(size))
            return false;
        const uchar marker = bytes[offset];
        // The high nibble is the object kind and the low nibble its length; only kinds 0x5 (one
        // byte per unit) and 0x6 (two bytes per unit) are checked, and every other object is
        // skipped.
        const int kind = marker >> 4;
        if (kind != 0x5 && kind != 0x6)
            continue;
        quint64 length = marker & 0x0f;
        qsizetype start = qsizetype(offset) + 1;
        // Example: marker 0x5F, then 0x10, then 0x20 gives width 1 << 0 = 1 and length 32, and the
        // text begins three bytes after the marker.
        if (length == 0x0f) { // the length follows as an integer object
            if (start >= size || (bytes[start] >> 4) != 0x1)
                return false;
            const int width = 1 << (bytes[start] & 0x0f);
            if (!readInt(start + 1, width, length))
                return false;
            start += 1 + width;
        }
        // Example: kind 0x6 with length 3 spans 6 bytes.
        const quint64 byteLength = kind == 0x6 ? length * 2 : length;
        // Testing length against the size first keeps length * 2 from overflowing.
        if (length > quint64(size) || quint64(start) + byteLength > quint64(size))
            return false;
        if (kind == 0x5) {
            if (std::memchr(bytes + start, 0, size_t(byteLength)))
                return false;
        } else {
            // A two-byte unit is NUL only when both of its bytes are zero; a single zero byte is
            // part of an ordinary character.
            for (quint64 j = 0; j < length; ++j)
                if (bytes[start + 2 * j] == 0 && bytes[start + 2 * j + 1] == 0)
                    return false;
        }
    }
    return true;
}

} // namespace

std::optional<QVariant> Plist::parse(const QByteArray &data, Error *error)
{
    // Sets *error only on failure, always as FileReadCorruptFile; on success *error is left as it
    // was.
    auto fail = [&](const QString &why) -> std::optional<QVariant> {
        if (error)
            *error = Error::make(Error::CocoaDomain, Error::FileReadCorruptFile, why);
        return std::nullopt;
    };
    // libplist takes a 32-bit length, so larger data is refused rather than cut.
    if (data.isEmpty() || data.size() > 0x7fffffff)
        return fail(QStringLiteral("The data is not a property list."));
    plist_t root = nullptr;
    const auto len = uint32_t(data.size());
    if (plist_is_binary(data.constData(), len)) {
        if (!binaryStringsAreClean(data))
            return fail(QStringLiteral("The property list is damaged."));
        plist_from_bin(data.constData(), len, &root);
    } else {
        // The XML reader wants to see a plist element; anything else is not ours.
        if (!data.contains("<plist") && !data.contains("<dict") && !data.contains("<array"))
            return fail(QStringLiteral("The data is not a property list."));
        if (data.contains('\0')) // never legal in XML
            return fail(QStringLiteral("The property list is damaged."));
        plist_from_xml(data.constData(), len, &root);
    }
    // root stays null when the library cannot read the data.
    if (!root)
        return fail(QStringLiteral("The property list could not be read."));
    // The guard frees the tree once toVariant() has copied everything out of it.
    PlistPtr guard(root);
    return toVariant(root, 0);
}

std::optional<QVariant> Plist::readFile(const QString &path, Error *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // Any failure to open, not only a missing file, is reported as FileNoSuchFile with the
        // full path.
        if (error)
            *error = Error::make(Error::CocoaDomain, Error::FileNoSuchFile,
                                 QStringLiteral("The file \"%1\" couldn't be opened.").arg(path));
        return std::nullopt;
    }
    return parse(f.readAll(), error);
}

QByteArray Plist::serialize(const QVariant &value, Format format)
{
    // No serialization error is reported; when the library fills no buffer, buf stays null and len
    // 0, giving an empty result.
    PlistPtr root(fromVariant(value));
    char *buf = nullptr;
    uint32_t len = 0;
    QByteArray out;
    if (format == Format::Binary) {
        plist_to_bin(root.get(), &buf, &len);
        out = QByteArray(buf, qsizetype(len));
        // Each buffer is released by the library's matching free function.
        plist_to_bin_free(buf);
    } else {
        plist_to_xml(root.get(), &buf, &len);
        out = QByteArray(buf, qsizetype(len));
        plist_to_xml_free(buf);
    }
    return out;
}

Error Plist::writeFile(const QString &path, const QVariant &value, Format format, QFileDevice::Permissions permissions)
{
    QSaveFile f(path);
    // QSaveFile writes to a temporary file and replaces `path` only on commit(), so a failed save
    // leaves an old file as it was; empty permissions keep the defaults.
    if (!f.open(QIODevice::WriteOnly) || (permissions && !f.setPermissions(permissions)))
        return Error::make(Error::CocoaDomain, Error::FileWriteUnknown,
                           QStringLiteral("The file \"%1\" couldn't be saved: %2").arg(path, f.errorString()));
    f.write(serialize(value, format));
    // A failed write() shows up here, because QSaveFile then refuses to commit.
    if (!f.commit())
        return Error::make(Error::CocoaDomain, Error::FileWriteUnknown,
                           QStringLiteral("The file \"%1\" couldn't be saved: %2").arg(path, f.errorString()));
    return {};
}

} // namespace platform
