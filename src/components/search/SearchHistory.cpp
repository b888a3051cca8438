/*
 * Keeps recent search strings, newest first, unique without regard to case and capped at a limit,
 * mirrored in a UTF-8 file with one search per line. setPath loads the file; add and clear change
 * the list and write the whole file back through save. With an empty path the list lives only in
 * memory, and each save reports success.
 */
#include "SearchHistory.h"

#include <QFile>
#include <QSaveFile>

// A limit of zero or below means DefaultLimit.
SearchHistory::SearchHistory(QString path, int limit) : m_limit(limit > 0 ? limit : DefaultLimit)
{
    setPath(path);
}

void SearchHistory::setPath(const QString &path)
{
    m_path = path;
    // The list is cleared first, so a missing or unreadable file leaves it empty.
    m_entries.clear();
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // A history is small; anything far larger is not ours and is not read.
    const QByteArray data = file.read(qint64(m_limit) * (MaxLength * 4 + 1));
    for (const QString &line : QString::fromUtf8(data).split(QLatin1Char('\n'))) {
        const QString text = line.trimmed();
        // Over-long lines are skipped rather than cut short.
        if (text.isEmpty() || text.size() > MaxLength)
            continue;
        // The first spelling wins, and since add writes the newest first, that is the most recent
        // one.
        if (!m_entries.contains(text, Qt::CaseInsensitive))
            m_entries << text;
        if (m_entries.size() >= m_limit)
            break;
    }
}

bool SearchHistory::add(const QString &text)
{
    // One line per search: line breaks inside a search become spaces.
    QString clean = text;
    clean.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    clean = clean.trimmed().left(MaxLength);
    // Nothing is stored and the file is not touched, yet the call reports success.
    if (clean.isEmpty())
        return true;
    // Searching "Foo" after "foo" drops the old entry and puts the new spelling first.
    m_entries.removeIf([&](const QString &e) { return e.compare(clean, Qt::CaseInsensitive) == 0; });
    m_entries.prepend(clean);
    while (m_entries.size() > m_limit)
        m_entries.removeLast();
    return save();
}

bool SearchHistory::clear()
{
    m_entries.clear();
    return save();
}

bool SearchHistory::save() const
{
    if (m_path.isEmpty())
        return true;
    QSaveFile file(m_path);
    // QSaveFile writes to a temporary file that commit puts in place, so a failed write leaves the
    // old history intact.
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(m_entries.join(QLatin1Char('\n')).toUtf8());
    // The trailing newline leaves an empty last line, which setPath skips.
    file.write("\n");
    return file.commit();
}
