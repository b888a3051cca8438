// libsecret (through glib) comes before any Qt header: glib uses "signals" as a name.
#include <libsecret/secret.h>

#include "CloudCredentials.h"

#include "LineJournal.h"
#include "platform/foundation/AppHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Entries are keyed by server and user strings; the list ends with a null name, and the static
// keeps the pointer valid across calls.
const SecretSchema *schema()
{
    static const SecretSchema s = {"org.brevane.CloudServer",
                                   SECRET_SCHEMA_NONE,
                                   {{"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

// Takes over the GError and frees it; a null error gives a generic message.
Error secretError(GError *e, const QString &what)
{
    const QString text = e ? QString::fromUtf8(e->message) : QStringLiteral("unknown error");
    if (e)
        g_error_free(e);
    return Error::make(Error::CocoaDomain, Error::FileWriteUnknown, QStringLiteral("%1: %2").arg(what, text));
}

} // namespace

CloudCredentials::CloudCredentials(const QString &home)
    : m_file(home + QStringLiteral("/Library/CloudDrive/credentials"))
{
}

// Checked on each store, lookup and forget. Without a session bus address no connection is tried;
// otherwise the bus is asked, waiting at most 2000 ms, whether the secrets service name has an
// owner. Any failure answers false, so callers fall back to the file.
bool CloudCredentials::secretServiceAvailable()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    GError *error = nullptr;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        if (error)
            g_error_free(error);
        return false;
    }
    GVariant *reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
        &error);
    bool owned = false;
    if (reply) {
        gboolean b = FALSE;
        g_variant_get(reply, "(b)", &b);
        owned = b;
        g_variant_unref(reply);
    } else if (error) {
        g_error_free(error);
    }
    g_object_unref(bus);
    return owned;
}

Error CloudCredentials::store(const QString &server, const QString &user, const QString &password)
{
    if (secretServiceAvailable()) {
        GError *error = nullptr;
        const QByteArray s = server.toUtf8(), u = user.toUtf8(), p = password.toUtf8();
        const QByteArray label = "Cloud drive server " + s;
        // A store failure is returned without touching the file.
        if (!secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), p.constData(), nullptr,
                                        &error, "server", s.constData(), "user", u.constData(), nullptr))
            return secretError(error, QStringLiteral("The password could not be kept in the secret store"));
        writeFile(server, user, nullptr); // no copy left behind in the file
        return {};
    }
    // Without the service, the password goes into the file as base64 of its UTF-8 bytes.
    return writeFile(server, user, &password);
}

QString CloudCredentials::password(const QString &server, const QString &user) const
{
    if (secretServiceAvailable()) {
        GError *error = nullptr;
        const QByteArray s = server.toUtf8(), u = user.toUtf8();
        // A lookup error is discarded and the file is tried.
        gchar *p = secret_password_lookup_sync(schema(), nullptr, &error, "server", s.constData(), "user",
                                               u.constData(), nullptr);
        if (error)
            g_error_free(error);
        if (p) {
            const QString out = QString::fromUtf8(p);
            secret_password_free(p);
            return out;
        }
    }
    QString found;
    // Later records overwrite earlier matches, so the last one for the pair wins; none gives an
    // empty string.
    LineJournal::read(m_file, 0, [&](const QStringList &r) {
        if (r.size() == 3 && r[0] == server && r[1] == user)
            found = QString::fromUtf8(QByteArray::fromBase64(r[2].toLatin1()));
    });
    return found;
}

Error CloudCredentials::forget(const QString &server, const QString &user)
{
    if (secretServiceAvailable()) {
        GError *error = nullptr;
        const QByteArray s = server.toUtf8(), u = user.toUtf8();
        // Errors from clearing are ignored; the file entry is removed either way and the result of
        // that is returned.
        secret_password_clear_sync(schema(), nullptr, &error, "server", s.constData(), "user", u.constData(), nullptr);
        if (error)
            g_error_free(error);
    }
    return writeFile(server, user, nullptr);
}

Error CloudCredentials::writeFile(const QString &server, const QString &user, const QString *password) const
{
    // Every well-formed record except this pair's is kept; records without three fields are
    // dropped on rewrite.
    QList<QStringList> keep;
    LineJournal::read(m_file, 0, [&](const QStringList &r) {
        if (r.size() == 3 && !(r[0] == server && r[1] == user))
            keep.append(r);
    });
    if (password)
        keep.append({server, user, QString::fromLatin1(password->toUtf8().toBase64())});
    // With nothing to write and no file, nothing is created.
    if (keep.isEmpty() && !QFileInfo::exists(m_file))
        return {};
    AppHome::makePrivateFolder(QFileInfo(m_file).absolutePath());
    // Made 0600 from the start (never readable by others, not even for a moment), then renamed over.
    const QByteArray temp = QFile::encodeName(m_file + QStringLiteral(".new"));
    ::unlink(temp.constData());
    // O_EXCL and O_NOFOLLOW make the open fail if anything, a link included, reappears at the
    // temporary path after the unlink.
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Error::fromErrno(errno, QStringLiteral("Could not write the credentials"));
    ::fchmod(fd, 0600);
    QByteArray data;
    for (const QStringList &r : std::as_const(keep))
        data += LineJournal::encode(r);
    // A short write counts as failure; fsync puts the data on disk before the rename replaces the
    // old file in one step.
    const bool written = ::write(fd, data.constData(), size_t(data.size())) == data.size() && ::fsync(fd) == 0;
    ::close(fd);
    // On failure the temporary file is removed and the old file stays as it was.
    if (!written || ::rename(temp.constData(), QFile::encodeName(m_file).constData()) != 0) {
        ::unlink(temp.constData());
        return Error::make(Error::CocoaDomain, Error::FileWriteUnknown, QStringLiteral("Could not write the credentials."));
    }
    return {};
}

} // namespace platform
