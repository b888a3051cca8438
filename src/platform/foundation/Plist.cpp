#include "Plist.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QTimeZone>
#include <QUrl>

#include <plist/plist.h>

#include <memory>

namespace platform {

namespace {

// Property list dates count seconds from 2001-01-01 00:00:00 UTC.
const QDateTime &referenceDate()
{
    static const QDateTime ref(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return ref;
}

QVariant toVariant(plist_t node, int depth)
{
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
        plist_get_uint_val(node, &v);
        // libplist keeps negative integers as their two's complement here.
        return qlonglong(v);
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return v;
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        char *s = nullptr;
        if (plist_get_node_type(node) == PLIST_KEY)
            plist_get_key_val(node, &s);
        else
            plist_get_string_val(node, &s);
        QString out = QString::fromUtf8(s ? s : "");
        free(s);
        return out;
    }
    case PLIST_DATA: {
        char *buf = nullptr;
        uint64_t len = 0;
        plist_get_data_val(node, &buf, &len);
        QByteArray out(buf ? buf : "", qsizetype(len));
        free(buf);
        return out;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return referenceDate().addMSecs(qint64(sec) * 1000 + usec / 1000);
    }
    case PLIST_UID: {
        uint64_t v = 0;
        plist_get_uid_val(node, &v);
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
    default:
        return {};
    }
}

plist_t fromVariant(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        return plist_new_data(b.constData(), uint64_t(b.size()));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = referenceDate().msecsTo(value.toDateTime());
        return plist_new_date(int32_t(ms / 1000), int32_t((ms % 1000) * 1000));
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        plist_t arr = plist_new_array();
        for (const QVariant &item : value.toList())
            plist_array_append_item(arr, fromVariant(item));
        return arr;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(), fromVariant(it.value()));
        return dict;
    }
    case QMetaType::QUrl:
        return plist_new_string(value.toUrl().toString().toUtf8().constData());
    default:
        return plist_new_string(value.toString().toUtf8().constData());
    }
}

struct PlistDeleter {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

} // namespace

std::optional<QVariant> Plist::parse(const QByteArray &data, Error *error)
{
    auto fail = [&](const QString &why) -> std::optional<QVariant> {
        if (error)
            *error = Error::make(Error::CocoaDomain, Error::FileReadCorruptFile, why);
        return std::nullopt;
    };
    if (data.isEmpty() || data.size() > 0x7fffffff)
        return fail(QStringLiteral("The data is not a property list."));
    plist_t root = nullptr;
    const auto len = uint32_t(data.size());
    if (plist_is_binary(data.constData(), len)) {
        plist_from_bin(data.constData(), len, &root);
    } else {
        // The XML reader wants to see a plist element; anything else is not ours.
        if (!data.contains("<plist") && !data.contains("<dict") && !data.contains("<array"))
            return fail(QStringLiteral("The data is not a property list."));
        plist_from_xml(data.constData(), len, &root);
    }
    if (!root)
        return fail(QStringLiteral("The property list could not be read."));
    PlistPtr guard(root);
    return toVariant(root, 0);
}

std::optional<QVariant> Plist::readFile(const QString &path, Error *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = Error::make(Error::CocoaDomain, Error::FileNoSuchFile,
                                 QStringLiteral("The file \"%1\" couldn't be opened.").arg(path));
        return std::nullopt;
    }
    return parse(f.readAll(), error);
}

QByteArray Plist::serialize(const QVariant &value, Format format)
{
    PlistPtr root(fromVariant(value));
    char *buf = nullptr;
    uint32_t len = 0;
    QByteArray out;
    if (format == Format::Binary) {
        plist_to_bin(root.get(), &buf, &len);
        out = QByteArray(buf, qsizetype(len));
        plist_to_bin_free(buf);
    } else {
        plist_to_xml(root.get(), &buf, &len);
        out = QByteArray(buf, qsizetype(len));
        plist_to_xml_free(buf);
    }
    return out;
}

Error Plist::writeFile(const QString &path, const QVariant &value, Format format)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return Error::make(Error::CocoaDomain, Error::FileWriteUnknown,
                           QStringLiteral("The file \"%1\" couldn't be saved: %2").arg(path, f.errorString()));
    f.write(serialize(value, format));
    if (!f.commit())
        return Error::make(Error::CocoaDomain, Error::FileWriteUnknown,
                           QStringLiteral("The file \"%1\" couldn't be saved: %2").arg(path, f.errorString()));
    return {};
}

} // namespace platform
