#include "LocaleFormat.h"

#include <unicode/udat.h>

namespace platform {

QLocale LocaleFormat::displayLocale(const QLocale &locale)
{
    if (locale.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QString LocaleFormat::shortDateTime(const QDateTime &date, const QLocale &locale)
{
    if (!date.isValid())
        return {};
    // A fixed zone of the date's own offset: the text shows the same wall
    // time as the date, whatever zone ICU would take by itself.
    const int offset = date.offsetFromUtc();
    const QString zone =
        QString::asprintf("GMT%c%02d:%02d", offset < 0 ? '-' : '+', qAbs(offset) / 3600, (qAbs(offset) % 3600) / 60);
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat *format =
        udat_open(UDAT_SHORT, UDAT_SHORT, locale.name().toLatin1().constData(),
                  reinterpret_cast<const UChar *>(zone.utf16()), int32_t(zone.size()), nullptr, 0, &status);
    if (U_FAILURE(status) || !format) {
        if (format)
            udat_close(format);
        return locale.toString(date, QLocale::ShortFormat);
    }
    UChar buffer[128];
    status = U_ZERO_ERROR;
    const int32_t length = udat_format(format, UDate(date.toMSecsSinceEpoch()), buffer, 128, nullptr, &status);
    udat_close(format);
    if (U_FAILURE(status) || length <= 0 || length > 128)
        return locale.toString(date, QLocale::ShortFormat);
    return QString(reinterpret_cast<const QChar *>(buffer), length);
}

} // namespace platform
