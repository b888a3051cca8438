/*
 * Announces one service over multicast DNS through the Avahi client library. publish() starts a
 * threaded poll loop and an Avahi client; Avahi then calls back into clientStateChanged() and
 * groupStateChanged() from that loop's thread. When the client reaches the running state,
 * registerService() adds and commits the service and records the host's fully qualified name.
 * Failure or collision states clear that name. m_host is shared between the poll thread and
 * callers of hostName(), so every access holds m_mutex. Without Avahi at build time, every method
 * except hostName() is empty and the name stays empty.
 */
#include "BonjourPublisher.h"

#ifdef BREVANE_HAVE_AVAHI
#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>
#endif

namespace http {

#ifdef BREVANE_HAVE_AVAHI
namespace {

// Trampoline from Avahi's C callback to the publisher passed as userdata in publish().
void clientCallback(AvahiClient *client, AvahiClientState state, void *userdata)
{
    static_cast<BonjourPublisher *>(userdata)->clientStateChanged(client, state);
}

// Trampoline for entry-group state changes; the group pointer is not needed because the publisher
// holds it in m_group.
void groupCallback(AvahiEntryGroup *, AvahiEntryGroupState state, void *userdata)
{
    static_cast<BonjourPublisher *>(userdata)->groupStateChanged(state);
}

} // namespace

void BonjourPublisher::publish(const QString &name, const QByteArray &type, quint16 port)
{
    // A DNS label holds at most 63 bytes, so the UTF-8 name is cut to that length.
    m_name = name.toUtf8().left(63);
    m_type = type;
    m_port = port;
    m_poll = avahi_threaded_poll_new();
    if (!m_poll)
        return;
    int error = 0;
    // Without the NO_FAIL flag this fails at once when no daemon runs.
    m_client = avahi_client_new(avahi_threaded_poll_get(m_poll), AvahiClientFlags(0), clientCallback, this, &error);
    // If the client cannot be created, the poll is freed and reset to null so the destructor does
    // not stop or free it again.
    if (!m_client) {
        avahi_threaded_poll_free(m_poll);
        m_poll = nullptr;
        return;
    }
    // The thread starts only after the client exists, so callbacks run on the poll thread from
    // here on.
    avahi_threaded_poll_start(m_poll);
}

// The poll thread is stopped first so that no callback runs while the client is being freed, and
// the poll is freed last because the client was built on it.
BonjourPublisher::~BonjourPublisher()
{
    if (m_poll)
        avahi_threaded_poll_stop(m_poll);
    if (m_client)
        avahi_client_free(m_client); // frees the entry group too
    if (m_poll)
        avahi_threaded_poll_free(m_poll);
}

// The client is passed in rather than read from m_client, because Avahi may report a state before
// avahi_client_new() has returned.
void BonjourPublisher::clientStateChanged(AvahiClient *client, int state)
{
    if (state == AVAHI_CLIENT_S_RUNNING)
        registerService(client);
    else if (state == AVAHI_CLIENT_FAILURE || state == AVAHI_CLIENT_S_COLLISION) {
        // Clearing the host makes hostName() report that nothing is announced.
        std::lock_guard lock(m_mutex);
        m_host.clear();
    }
}

void BonjourPublisher::registerService(AvahiClient *client)
{
    // The group is created once and reused on later transitions to the running state.
    if (!m_group)
        m_group = avahi_entry_group_new(client, groupCallback, this);
    if (!m_group)
        return;
    // AVAHI_PROTO_INET announces over IPv4 only; if adding or committing fails, m_host is left as
    // it was.
    if (avahi_entry_group_add_service(m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, AvahiPublishFlags(0),
                                      m_name.constData(), m_type.constData(), nullptr, nullptr, m_port, nullptr) < 0 ||
        avahi_entry_group_commit(m_group) < 0)
        return;
    std::lock_guard lock(m_mutex);
    m_host = QString::fromUtf8(avahi_client_get_host_name_fqdn(client));
}

// Called on the poll thread; only failure and collision matter here, since m_host was already set
// when the group was committed.
void BonjourPublisher::groupStateChanged(int state)
{
    if (state == AVAHI_ENTRY_GROUP_FAILURE || state == AVAHI_ENTRY_GROUP_COLLISION) {
        std::lock_guard lock(m_mutex);
        m_host.clear();
    }
}

#else

// Without Avahi, publishing does nothing, so hostName() always returns an empty string.
void BonjourPublisher::publish(const QString &, const QByteArray &, quint16) {}
BonjourPublisher::~BonjourPublisher() = default;
void BonjourPublisher::clientStateChanged(AvahiClient *, int) {}
void BonjourPublisher::groupStateChanged(int) {}
void BonjourPublisher::registerService(AvahiClient *) {}

#endif

// Safe to call from any thread; it returns a copy taken under the mutex.
QString BonjourPublisher::hostName() const
{
    std::lock_guard lock(m_mutex);
    return m_host;
}

} // namespace http
