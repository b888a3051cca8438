#pragma once

#include "FileStat.h"

#include <QByteArray>
#include <QString>

namespace http {

/*
 * The folder a server exposes, and the one gate every request path passes
 * before any file is touched. A path is decoded once; it is refused when the
 * encoding is malformed or not UTF-8, when it still holds an encoded dot,
 * slash, backslash or percent (double encoding), a backslash, a control
 * character, or a "." or ".." segment, and when any existing part of it is a
 * symbolic link leading outside the folder.
 */
class ServedFolder {
public:
    explicit ServedFolder(const QString &root = {});

    struct Resolved {
        int status = 0;         // 0 when usable; else 400 (malformed) or 403 (outside)
        QString path;           // absolute file-system path
        QString relative;       // "/" or "/a/b", decoded, no trailing slash
        QByteArray nativePath;  // `path` in the file system's encoding
        bool canonical = false; // `path` exists and has no symbolic link on the way
        // What is at `path`; taken from the walk that checked it when that
        // walk saw the last part itself, else asked for here.
        FileStat stat() const { return statKnown ? walkedStat : FileStat::ofNative(nativePath.constData()); }
        bool ok() const { return status == 0; }

        FileStat walkedStat;
        bool statKnown = false;
    };

    QString root() const { return m_root; }
    // From a request target (percent-encoded path).
    Resolved resolve(const QByteArray &target) const;
    // From an already decoded path such as a JSON API parameter ("/a/b"),
    // given as bytes that must be UTF-8 (as after decoding a request target).
    Resolved resolveDecoded(const QByteArray &relative) const;
    Resolved resolveDecoded(const QString &relative) const;

    // Percent-encoded URL path for a relative path; collections end with '/'.
    static QByteArray href(const QString &relative, bool collection);
    // Joins a decoded relative folder path and a child name.
    static QString child(const QString &relativeFolder, const QString &name);
    static QString parentOf(const QString &relative);

    // Uploads are written under a name of this form beside their target and
    // renamed when complete; listings hide such names.
    static QString temporaryPathFor(const QString &targetPath);
    static bool isTemporaryName(const QString &name);
    // Exactly a name temporaryPathFor makes (a fixed prefix, sixteen hex
    // digits, a fixed suffix): what a killed server may leave behind.
    static bool isOwnTemporaryName(QByteArrayView name);

private:
    // `decoded`: the path as checked UTF-8 bytes, percent-decoding done.
    Resolved resolveBytes(const QByteArray &decoded) const;
    bool staysInside(Resolved &r) const;

    QString m_root;          // canonical, no trailing slash
    QByteArray m_rootNative; // m_root in the file system's encoding
};

} // namespace http
