#pragma once

#include <QByteArray>
#include <QString>

#include <mutex>

struct AvahiThreadedPoll;
struct AvahiClient;
struct AvahiEntryGroup;

namespace http {

// Announces one service over multicast DNS through the Avahi daemon. Without
// a running daemon nothing is announced and hostName() stays empty.
class BonjourPublisher {
public:
    BonjourPublisher() = default;
    ~BonjourPublisher();
    BonjourPublisher(const BonjourPublisher &) = delete;
    BonjourPublisher &operator=(const BonjourPublisher &) = delete;

    void publish(const QString &name, const QByteArray &type, quint16 port);
    // "<host>.local" once the daemon accepted the service; else empty.
    QString hostName() const;

    void clientStateChanged(AvahiClient *client, int state);
    void groupStateChanged(int state);

private:
    void registerService(AvahiClient *client);

    AvahiThreadedPoll *m_poll = nullptr;
    AvahiClient *m_client = nullptr;
    AvahiEntryGroup *m_group = nullptr;
    QByteArray m_name;
    QByteArray m_type;
    quint16 m_port = 0;
    mutable std::mutex m_mutex;
    QString m_host;
};

} // namespace http
