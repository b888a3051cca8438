/*
 * Test helpers. runProgram runs an external tool and returns its combined output and exit code.
 * snapshot records every item under a root by relative path without following links. sampleText
 * makes prose-like bytes that are the same on every run for a given seed.
 */
#include "ZipTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <sys/stat.h>

ProgramResult runProgram(const QString &program, const QStringList &arguments, const QString &workingDir)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(program, arguments);
    ProgramResult result;
    // A program that does not start within 10 seconds leaves exitCode at -1 and output empty.
    if (!process.waitForStarted(10000))
        return result;
    // Closing stdin lets a program that prompts read end of input instead of blocking until the
    // 120 second timeout.
    process.closeWriteChannel();
    process.waitForFinished(120000);
    result.output = process.readAll();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

QMap<QString, TreeItem> snapshot(const QString &root)
{
    QMap<QString, TreeItem> items;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st;
        // lstat rather than stat, so a link is recorded as itself. An item that cannot be stat'ed
        // is skipped.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        TreeItem item;
        item.mode = st.st_mode & 07777;
        item.mtime = st.st_mtime;
        if (S_ISLNK(st.st_mode)) {
            item.kind = 'l';
            char buffer[4096];
            const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
            // readlink adds no terminator, so n sets the length, and a failure gives an empty
            // target.
            item.data = QByteArray(buffer, n > 0 ? n : 0);
        } else if (S_ISDIR(st.st_mode)) {
            item.kind = 'd';
        } else {
            item.kind = 'f';
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                item.data = file.readAll();
        }
        items.insert(QDir(root).relativeFilePath(path), item);
    }
    return items;
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray sampleText(int size, int seed)
{
    static const char *words[] = {"river",  "stone",  "paper", "window", "signal", "garden", "quiet",  "letter",
                                  "bridge", "market", "cloud", "thread", "summer", "orange", "number", "light"};
    // The fixed seed repeats the same text. Words, line breaks (about 1 in 12) and occasional
    // numbers (1 in 50) make it compress like prose.
    QRandomGenerator random{quint32(seed)};
    QByteArray text;
    text.reserve(size + 16);
    while (text.size() < size) {
        text += words[random.bounded(16)];
        text += random.bounded(12) == 0 ? '\n' : ' ';
        if (random.bounded(50) == 0)
            text += QByteArray::number(random.generate());
    }
    // The last word may overshoot, so the text is cut back to exactly size bytes.
    text.truncate(size);
    return text;
}
