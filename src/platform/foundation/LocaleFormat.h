#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace platform {

// The locale that dates, times and name orders follow, and the date texts
// made in it.
class LocaleFormat {
public:
    // The given locale (by default the application's, which is the
    // system's unless set), or English (United States) when that is the
    // C/POSIX locale, whose formats read like "9 Dec 2026 13:00:00" and whose
    // byte order puts "Zebra" before "apple".
    static QLocale displayLocale(const QLocale &locale = QLocale());
    // The locale's short date style with its short time style, joined as the
    // locale's own data joins them: "12/9/26, 1:00 PM" in English (United
    // States), "09.12.26, 13:00" in German. The wall time is `date`'s.
    static QString shortDateTime(const QDateTime &date, const QLocale &locale);
};

} // namespace platform
