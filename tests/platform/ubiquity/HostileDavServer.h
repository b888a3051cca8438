#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QUrl>

#include <memory>

// hostile_dav_server.py on 127.0.0.1, started and stopped by a test: a share
// under /dav/ whose answers break the rules in the way the case in force
// says (see the script), and the count of requests it took.
class HostileDavServer {
public:
    HostileDavServer();
    ~HostileDavServer();

    // Empty when it runs; otherwise why not.
    QString start();
    QUrl url() const; // "http://127.0.0.1:PORT/dav/"
    bool setCase(const QString &name);
    // Requests since the case was set: "GET" (of the listed file),
    // "PROPFIND", "PROPFIND <depth> <path>", ...
    QMap<QString, int> counts() const;

private:
    int m_port = 0;
    std::unique_ptr<QProcess> m_process;
};
