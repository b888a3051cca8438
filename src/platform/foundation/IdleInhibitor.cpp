#include "IdleInhibitor.h"

#include "AppIdentity.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <optional>

namespace platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

struct State {
    bool disabled = false;
    bool requestInFlight = false;
    std::optional<uint> cookie; // held while the desktop keeps our request
};

State &state()
{
    static State s;
    return s;
}

// A connection of our own, made on first use, so that it follows the session
// bus address of that moment rather than one cached earlier in the process.
QDBusConnection bus()
{
    static const QString name = AppIdentity::current().shortName + QStringLiteral("-idle-inhibitor");
    static QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    return connection;
}

void release(uint cookie)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    call << cookie;
    bus().asyncCall(call);
}

void request(const QString &reason)
{
    State &s = state();
    if (s.requestInFlight || s.cookie || !bus().isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << AppIdentity::current().name << (reason.isEmpty() ? QStringLiteral("Busy") : reason);
    s.requestInFlight = true;
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        State &s = state();
        s.requestInFlight = false;
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            return; // no screen saver service: nothing to keep away
        if (s.disabled)
            s.cookie = reply.value();
        else
            release(reply.value()); // switched back on while the request was on its way
    });
}

} // namespace

void IdleInhibitor::setIdleTimerDisabled(bool disabled, const QString &reason)
{
    State &s = state();
    s.disabled = disabled;
    if (disabled) {
        request(reason);
    } else if (s.cookie) {
        release(*s.cookie);
        s.cookie.reset();
    }
}

bool IdleInhibitor::isIdleTimerDisabled() { return state().disabled; }

} // namespace platform
