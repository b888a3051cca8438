#pragma once

#include "support/TestHome.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <ostream>

// Running the other zip programs and comparing folder trees.
struct ProgramResult {
    int exitCode = -1;
    QByteArray output; // stdout and stderr together
};
ProgramResult runProgram(const QString &program, const QStringList &arguments, const QString &workingDir = {});

// One item of a tree: its kind ('d', 'f', 'l'), content or link target, mode bits, time.
struct TreeItem {
    char kind = 0;
    QByteArray data;
    uint mode = 0;
    qint64 mtime = 0;
    bool operator==(const TreeItem &o) const { return kind == o.kind && data == o.data; }
};
// Every item under `root` by relative path, links not followed.
QMap<QString, TreeItem> snapshot(const QString &root);
// Names directly inside a folder, hidden ones included.
QStringList entriesOf(const QString &folder);
// Deterministic text of `size` bytes that compresses like prose.
QByteArray sampleText(int size, int seed);

// Readable QString values in assertion messages.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
