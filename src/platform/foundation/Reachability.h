#pragma once

#include <QObject>
#include <QTimer>

#include <optional>

namespace platform {

// Which networks the machine can use, read from its interfaces: a network is
// available when an interface other than loopback is up and running with an
// address; Wi-Fi is such an interface that is wireless; cellular one that is
// a mobile broadband (WWAN) device. Watching polls the interfaces and emits
// changed() when an answer changes.
class Reachability : public QObject {
    Q_OBJECT
public:
    struct Status {
        bool networkAvailable = false;
        bool wifi = false;
        bool cellular = false;
        bool operator==(const Status &o) const
        {
            return networkAvailable == o.networkAvailable && wifi == o.wifi && cellular == o.cellular;
        }
    };

    static Reachability &shared();
    Status status() const;
    // Starts polling every `intervalMs`; changed() is emitted on the main thread.
    void startWatching(int intervalMs = 2000);
    void stopWatching();

    // Tests: a fixed answer instead of the interfaces (nullopt: the real ones).
    void setStatusOverride(std::optional<Status> status);

Q_SIGNALS:
    void changed();

private:
    Reachability();
    static Status readInterfaces();
    void poll();

    QTimer m_timer;
    Status m_last;
    std::optional<Status> m_override;
};

} // namespace platform
