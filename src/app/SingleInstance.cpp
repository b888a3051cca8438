#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

SingleInstance::SingleInstance(const QString &home, QObject *parent) : QObject(parent)
{
    const QByteArray hash = QCryptographicHash::hash(QDir(home).absolutePath().toUtf8(), QCryptographicHash::Sha1);
    m_name = QStringLiteral("brevane-%1-%2").arg(QString::fromLocal8Bit(qgetenv("USER")),
                                                 QString::fromLatin1(hash.toHex().left(16)));
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::sendToRunning(const QString &filePath, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(QDir(filePath).absolutePath().toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The running instance answers once it has the path.
    if (!socket.waitForReadyRead(timeoutMs))
        return false;
    return socket.readAll().startsWith("ok");
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        // A socket left by a crashed instance answers no one: take it over.
        QLocalSocket probe;
        probe.connectToServer(m_name);
        if (probe.waitForConnected(500))
            return false;
        QLocalServer::removeServer(m_name);
        if (!m_server->listen(m_name))
            return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > 64 * 1024)
                        socket->abort(); // no path is that long
                    return;
                }
                const QString path = QString::fromUtf8(socket->readLine()).trimmed();
                socket->write("ok\n");
                socket->flush();
                if (!path.isEmpty())
                    Q_EMIT fileReceived(path);
            });
        }
    });
    return true;
}
