/*
 * Looks texts up in the installed Qt translations under the "Localizable" context, loads the
 * translation file for the system locale, and fills printf-like placeholders in a translated
 * format with strings the caller has already formatted.
 */
#include "Localization.h"

#include "AppIdentity.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace platform {

QString Localization::text(const char *key) { return QCoreApplication::translate("Localizable", key); }

QString Localization::text(const QString &key) { return text(key.toUtf8().constData()); }

bool Localization::installTranslations(const QString &dir)
{
    // Parented to the application object, the installed translator stays alive until the
    // application ends.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(), AppIdentity::current().shortName, QStringLiteral("_"), dir)) {
        QCoreApplication::installTranslator(translator);
        return true;
    }
    // A translator that found no file is not kept.
    delete translator;
    return false;
}

} // namespace platform

QString platform::stringWithFormat(const QString &format, const QStringList &args)
{
    static const char16_t *const placeholders[] = {u"@", u"d", u"i", u"ld", u"lu", u"lld", u"llu"};
    QString out;
    out.reserve(format.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        // A '%' as the last character has nothing after it and is copied as it stands.
        if (format[i] != QLatin1Char('%') || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        const QStringView rest = QStringView(format).mid(i + 1);
        if (rest.startsWith(u'%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        qsizetype length = 0;
        for (const char16_t *p : placeholders) {
            const QStringView candidate(p);
            if (rest.startsWith(candidate) && candidate.size() > length)
                length = candidate.size();
        }
        // An unknown sequence such as "%x" keeps its '%' here, and the 'x' is copied on the next
        // turn.
        if (length == 0) {
            out += format[i];
            continue;
        }
        // Example: "%@ of %d" with {"3", "10"} gives "3 of 10"; with only {"3"} it gives "3 of ".
        out += args.value(next++);
        i += length;
    }
    return out;
}
