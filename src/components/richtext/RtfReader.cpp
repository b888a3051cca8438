/*
 * Loads RTF into a QTextDocument through RtfParser and puts into words what could not be kept.
 * Both read() and readPackage() end in readInto(). It checks the size limit, clears the document
 * and runs the parser inside one edit block with undo switched off. If the parse fails, it empties
 * the document again. readPackage() also passes the folder's absolute path so the parser can find
 * the package's files.
 */
#include "RtfReader.h"

#include "RtfParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>

QString RtfLosses::summary() const
{
    QStringList parts;
    // A zero count is left out, and a count of one is worded in the singular.
    const auto add = [&parts](int count, const char *one, const char *many) {
        if (count > 0)
            parts << (count == 1 ? QStringLiteral("1 %1").arg(QLatin1String(one))
                                 : QStringLiteral("%1 %2").arg(count).arg(QLatin1String(many)));
    };
    add(hiddenText, "piece of hidden text", "pieces of hidden text");
    add(nestedTables, "row of a table inside a table", "rows of tables inside tables");
    add(sections, "section break", "section breaks");
    add(flattenedGroups, "part nested too deeply", "parts nested too deeply");
    // With no parts or one part there is nothing to join; value(0) gives an empty string when
    // there are none.
    if (parts.size() <= 1)
        return parts.value(0);
    // Only the last part is joined with "and": counts of 2, 0, 3 and 1 give "2 pieces of hidden
    // text, 3 section breaks and 1 part nested too deeply".
    const QString last = parts.takeLast();
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

namespace {

RtfReadResult readInto(const QByteArray &rtf, QTextDocument *document, const RtfReadLimits &limits,
                       const QString &packageFolder)
{
    RtfReadResult result;
    if (!document)
        return result;
    if (rtf.size() > limits.maxInputBytes) {
        document->clear();
        result.error = QStringLiteral("The file is larger than %1 MB.").arg(limits.maxInputBytes / (1024 * 1024));
        return result;
    }
    // Undo is switched off so that clearing and loading record no undo steps, and the caller's
    // setting is restored at the end.
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    document->clear();
    {
        // The edit block makes the whole load a single edit, and this scope ends the parser and
        // the cursor before any clearing below.
        RtfParser parser(rtf, document, limits, packageFolder);
        QTextCursor batch(document);
        batch.beginEditBlock();
        result = parser.run();
        batch.endEditBlock();
    }
    // A failed parse leaves no partial text: the document is emptied and a default RtfDocumentHead
    // is stored on it.
    if (!result.ok) {
        document->clear();
        RtfDocumentHead{}.store(document);
    }
    document->setUndoRedoEnabled(undo);
    return result;
}

} // namespace

RtfReadResult RtfReader::read(const QByteArray &rtf, QTextDocument *document, const RtfReadLimits &limits)
{
    return readInto(rtf, document, limits, QString());
}

RtfReadResult RtfReader::readPackage(const QString &folder, QTextDocument *document, const RtfReadLimits &limits)
{
    QFile file(QDir(folder).filePath(QStringLiteral("TXT.rtf")));
    RtfReadResult result;
    // A missing folder and an unreadable TXT.rtf give the same error.
    if (!QFileInfo(folder).isDir() || !file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("The package holds no TXT.rtf.");
        return result;
    }
    // The size is checked before readAll(), so an oversized file is never read into memory;
    // readInto() checks it again.
    if (file.size() > limits.maxInputBytes) {
        result.error = QStringLiteral("The file is larger than %1 MB.").arg(limits.maxInputBytes / (1024 * 1024));
        return result;
    }
    return readInto(file.readAll(), document, limits, QFileInfo(folder).absoluteFilePath());
}

bool RtfReader::looksLikeRtf(const QByteArray &data)
{
    qsizetype i = 0;
    // Up to 64 leading whitespace bytes are passed over before "{\rtf" must appear.
    while (i < data.size() && i < 64 && QChar::isSpace(uchar(data[i])))
        ++i;
    return data.mid(i, 5) == "{\\rtf";
}
