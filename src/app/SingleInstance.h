#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One running Brevane per app home. The first instance listens on a local
// socket named after the home; a later launch with a file hands the file's
// absolute path to it and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString &home, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Sends `filePath` to a running instance; answers whether one took it.
    bool sendToRunning(const QString &filePath, int timeoutMs = 3000) const;
    // Starts listening; answers false when another instance already does.
    bool listen();
    QString socketName() const { return m_name; }

Q_SIGNALS:
    void fileReceived(const QString &path);

private:
    QString m_name;
    QLocalServer *m_server = nullptr;
};
