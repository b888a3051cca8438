/*
 * Tells whether a window can be shown by actually connecting: a Unix stream socket for Wayland and
 * an xcb connection for X11. missingDisplay tries Wayland first, then X11, and answers empty on
 * the first success; otherwise it joins one reason for each variable that was set.
 */
#include "DisplayProbe.h"

#include <QDir>
#include <QFile>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

bool waylandReachable(const QString &name)
{
    QString path = name;
    // A relative WAYLAND_DISPLAY name lies in XDG_RUNTIME_DIR; without that variable, the display
    // counts as unreachable.
    if (!QDir::isAbsolutePath(path)) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + QLatin1Char('/') + name;
    }
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address keeps a terminating NUL only if the path is shorter than sun_path, so a
    // longer path is refused rather than cut.
    if (size_t(encoded.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The connection only proves that a compositor listens; it is closed at once.
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

bool x11Reachable(const QByteArray &display)
{
    // The same connection (with authorisation) the window system plugin makes.
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    const bool ok = connection && xcb_connection_has_error(connection) == 0;
    if (connection)
        xcb_disconnect(connection);
    return ok;
}

} // namespace

QString DisplayProbe::missingDisplay()
{
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    const QByteArray x11 = qgetenv("DISPLAY");
    if (wayland.isEmpty() && x11.isEmpty())
        return QStringLiteral("DISPLAY and WAYLAND_DISPLAY are not set");
    if (!wayland.isEmpty() && waylandReachable(wayland))
        return {};
    if (!x11.isEmpty() && x11Reachable(x11))
        return {};
    // With both variables set and both failing, the X11 reason comes first, then the Wayland one,
    // separated by "; ".
    QStringList reasons;
    if (!x11.isEmpty())
        reasons << QStringLiteral("the X server at DISPLAY=%1 cannot be opened").arg(QString::fromLocal8Bit(x11));
    if (!wayland.isEmpty())
        reasons << QStringLiteral("no Wayland compositor answers at WAYLAND_DISPLAY=%1").arg(wayland);
    return reasons.join(QStringLiteral("; "));
}
