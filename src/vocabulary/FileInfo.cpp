/*
 * Derives the texts a listing cell shows from a FileInfo record: its name with or without
 * extension, a byte count in binary units, and a date relative to a reference moment in a locale.
 */
#include "FileInfo.h"

#include "vocabulary/PreferenceKeys.h"
#include "platform/foundation/LocaleFormat.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/PathName.h"
#include "platform/foundation/UserDefaults.h"

#include <QLocale>

#include <cmath>

using platform::L;

QString FileInfo::title() const
{
    if (URL.isEmpty())
        return {};
    QString p = URL.path();
    // Trailing slashes are cut so a folder URL "/a/b/" yields "b"; the root "/" is kept whole, and
    // its last section is empty.
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.section(QLatin1Char('/'), -1);
}

QString FileInfo::nameText(bool showExtensions) const
{
    const QString name = title();
    return showExtensions ? name : platform::PathName::baseName(name);
}

QString FileInfo::nameText() const
{
    return nameText(platform::UserDefaults::standard().boolForKey(Pref::ShowFileExtensions));
}

QString FileInfo::sizeText(quint64 n)
{
    // Each limit is one less than a power of 1024, so 1536 gives "1.50 KB" and 1048575 still gives
    // "1024.00 KB".
    if (n <= 1023)
        return QStringLiteral("%1 bytes").arg(n);
    if (n <= 1048575)
        return QString::asprintf("%.2f KB", double(n) / 1024.0);
    if (n <= 1073741823)
        return QString::asprintf("%.2f MB", double(n) / 1048576.0);
    return QString::asprintf("%.2f GB", double(n) / 1073741824.0);
}

QString FileInfo::dateText(const QDateTime &date, const QDateTime &now)
{
    return dateText(date, now, platform::LocaleFormat::displayLocale());
}

QString FileInfo::dateText(const QDateTime &date, const QDateTime &now, const QLocale &locale)
{
    if (!date.isValid())
        return {};
    const QDateTime local = date.toLocalTime();
    // Days are counted between local calendar dates, not elapsed hours: 11:59 PM yesterday against
    // 12:01 AM today gives -1.
    const qint64 days = now.toLocalTime().date().daysTo(local.date()); // > 0: in the future
    const QString time = locale.toString(local.time(), QStringLiteral("h:mm AP"));
    if (days == 0)
        return time;
    // The localized word comes quoted and its quotes are stripped. Two or more days ahead fall
    // through to the short date.
    if (days == 1)
        return QStringLiteral("%1 %2").arg(QString(L("'Tomorrow'")).remove(QLatin1Char('\'')), time);
    if (days == -1)
        return QStringLiteral("%1 %2").arg(QString(L("'Yesterday'")).remove(QLatin1Char('\'')), time);
    if (days >= -6 && days <= -2)
        return QStringLiteral("%1 %2").arg(locale.dayName(local.date().dayOfWeek(), QLocale::LongFormat), time);
    return platform::LocaleFormat::shortDateTime(local, locale);
}

// 99.9 gives 99 and -0.5 gives 0.
qint64 FileInfo::percentValue(double percent) { return qint64(std::trunc(percent)); }
