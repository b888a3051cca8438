/*
 * Runs the hostile DAV script as a child process on a free local port. start picks the port,
 * launches python3 and waits for the script to print ready. setCase and counts then talk to the
 * _ctl paths at the port's root, outside /dav/, through a DavClient. The destructor kills a child
 * that is still running.
 */
#include "HostileDavServer.h"

#include "TestHome.h"
#include "platform/ubiquity/DavClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

using namespace platform;

HostileDavServer::HostileDavServer() = default;

HostileDavServer::~HostileDavServer()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

QString HostileDavServer::start()
{
    // Port 0 lets the system choose a free port; the probe is closed so that the script can bind
    // that port.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return QStringLiteral("no free port");
    m_port = probe.serverPort();
    probe.close();
    m_process = std::make_unique<QProcess>();
    m_process->start(QStringLiteral("python3"), {QStringLiteral(HOSTILE_DAV_SERVER), QString::number(m_port)});
    if (!m_process->waitForStarted(5000))
        return QStringLiteral("python3 cannot run here");
    QByteArray printed;
    // Output is gathered until ready appears or the script exits; if ready never appears, its
    // stderr becomes the reason returned.
    waitUntil([&] {
        printed += m_process->readAllStandardOutput();
        return printed.contains("ready") || m_process->state() == QProcess::NotRunning;
    });
    if (!printed.contains("ready"))
        return QString::fromUtf8(m_process->readAllStandardError());
    return {};
}

QUrl HostileDavServer::url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/dav/").arg(m_port)); }

bool HostileDavServer::setCase(const QString &name)
{
    DavClient control(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port)), {}, {});
    // The case counts as set only on a 204 answer.
    return control.request("POST", QStringLiteral("_ctl/case/") + name).status == 204;
}

QMap<QString, int> HostileDavServer::counts() const
{
    DavClient control(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port)), {}, {});
    QByteArray json;
    control.get(QStringLiteral("_ctl/counts"), 0, -1, &json);
    QMap<QString, int> out;
    // The counts arrive as a JSON object mapping request label to number; an answer that does not
    // parse gives an empty map.
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    for (auto itr = o.begin(); itr != o.end(); ++itr)
        out.insert(itr.key(), itr.value().toInt());
    return out;
}
