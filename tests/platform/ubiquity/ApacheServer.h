#pragma once

#include <QProcess>
#include <QString>
#include <QUrl>

#include <memory>

// A real Apache with mod_dav serving a folder on 127.0.0.1, started and
// stopped by a test. Its configuration, logs, lock database and the served
// folder live under `folder`. With a user and password, the share asks for
// them (basic authentication).
class ApacheServer {
public:
    explicit ApacheServer(const QString &folder);
    ~ApacheServer();

    // Empty when this machine can run Apache with mod_dav at all; otherwise why not.
    static QString unavailable();
    // Empty when it runs; otherwise why not.
    QString start(const QString &user = {}, const QString &password = {});
    void stop();
    bool isRunning() const;

    QUrl url() const; // "http://127.0.0.1:PORT/dav/"
    QString root() const { return m_folder + QStringLiteral("/share"); }
    QString errorLog() const;

private:
    QString writeConfig(const QString &user, const QString &password);

    QString m_folder;
    int m_port = 0;
    std::unique_ptr<QProcess> m_process;
    QString m_user, m_password;
};
