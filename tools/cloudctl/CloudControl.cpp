/*
 * Implements the brevane-cloud command line. run() first lets chooseServer() take off and apply
 * the leading --server, --user and --password-stdin options, then sends the first remaining word
 * to one command against the server that CloudDrive::makeServer builds for the home folder. Paths
 * typed by the user go through serverPath(), which places a relative path under the Documents
 * folder of the first container unless it already starts with a container's folder. Results go to
 * the out stream and messages to err; the status is 0 on success, 1 when an operation fails and 2
 * on wrong usage. Evict, download and status act on this device's files under Library/CloudDrive
 * rather than on the server.
 */
#include "CloudControl.h"

#include "platform/ubiquity/CloudAccount.h"
#include "platform/ubiquity/CloudDrive.h"
#include "platform/ubiquity/CloudPath.h"
#include "platform/ubiquity/EmbeddedCloudServer.h"
#include "platform/ubiquity/LineJournal.h"
#include "platform/ubiquity/SyncEngine.h"
#include "platform/ubiquity/SyncItem.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <map>

using namespace platform;

namespace {
// The device name credited with every upload, bulk add and conflicting version made from this
// tool.
const QString kDevice = QStringLiteral("Other device");

// A whole file in one upload, on any server.
CommitResult putFile(CloudServer &server, const QString &path, const QByteArray &data, const QString &base)
{
    if (auto *embedded = dynamic_cast<EmbeddedCloudServer *>(&server))
        return embedded->putFile(path, data, base, kDevice);
    CommitResult r;
    QString token;
    // A failed begin returns at once, since there is no token to clean up.
    if ((r.error = server.beginUpload(&token)))
        return r;
    if ((r.error = server.writeUpload(token, data))) {
        // A failed write aborts the upload so it is not left open on the server.
        server.abortUpload(token);
        return r;
    }
    return server.commitUpload(token, path, base, QDateTime::currentDateTimeUtc(), kDevice);
}
} // namespace

// m_home is the folder under which the server settings, the account and the sync files are looked
// up.
CloudControl::CloudControl(const QString &home) : m_home(home) {}

QString CloudControl::usage()
{
    // Printed to out for a help request and to err for every usage error.
    return QStringLiteral("usage: brevane-cloud [--home DIR] [--server URL [--user NAME] [--password-stdin]] COMMAND ...\n"
                          "  --help                      this text\n"
                          "  --server URL                use the WebDAV share at URL from now on (as the settings\n"
                          "                              do); --server embedded goes back to the built-in server\n"
                          "  --user NAME                 the share's user name\n"
                          "  --password-stdin            read the share's password from the first line of stdin\n"
                          "                              (kept in the secret store, never in the settings)\n"
                          "  server                      the server in use\n"
                          "  list [PATH]                 files on the server\n"
                          "  add PATH [TEXT]             add a file (TEXT, or stdin with -)\n"
                          "  add-size PATH BYTES         add a file of BYTES bytes\n"
                          "  bulk-add FOLDER COUNT       add COUNT small files in FOLDER\n"
                          "  change PATH TEXT            change a file as another device\n"
                          "  delete PATH                 delete a file or folder\n"
                          "  rename PATH NEWPATH         rename or move an item\n"
                          "  mkdir PATH                  make a folder\n"
                          "  conflict PATH TEXT          add an unresolved conflicting version\n"
                          "  versions PATH               the versions of a file\n"
                          "  evict PATH                  ask this device to drop its local copy\n"
                          "  download PATH               ask this device to download a file\n"
                          "  status PATH                 this device's record of an item\n"
                          "  signout | signin [ACCOUNT]  the account of this device\n"
                          "  rate BYTES_PER_SECOND       transfer rate (0 = unlimited)\n"
                          "  container-add ID NAME       add a container (another app's documents)\n"
                          "  containers                  list containers\n"
                          "  share PATH [DAYS]           a public link to a file\n"
                          "  open-share URL              print the content behind a link\n");
}

// Turns a command-line argument into an account path. When the first segment names no container's
// folder, the argument goes under the first container's Documents folder, so "notes/a.txt" becomes
// the first container's folder followed by "/Documents/notes/a.txt". An argument that already
// starts with a container's folder is kept as it is.
Error CloudControl::serverPath(CloudServer &server, const QString &argument, QString *path) const
{
    *path = QString();
    // The path stays empty here; CloudPath::check is called only to produce the refusal.
    if (argument.startsWith(QLatin1Char('/')))
        return CloudPath::check(argument); // absolute: refused, not taken as relative
    QList<ServerContainer> containers;
    if (Error e = server.readContainers(&containers))
        return e;
    // section(0, 0) gives the text before the first slash, or the whole argument when it has none:
    // "a/b" gives "a" and "a" gives "a".
    const QString first = argument.section(QLatin1Char('/'), 0, 0);
    *path = argument;
    if (std::none_of(containers.begin(), containers.end(), [&](const ServerContainer &c) {
            return first == CloudDrive::folderForIdentifier(c.identifier);
        })) {
        // Without any container there is no Documents folder to fall back on, so the path is
        // refused.
        if (containers.isEmpty())
            return Error::make(Error::CocoaDomain, Error::FileNoSuchFile,
                               QStringLiteral("The account has no container."));
        *path =
            CloudDrive::folderForIdentifier(containers.first().identifier) + QStringLiteral("/Documents/") + argument;
    }
    return CloudPath::check(*path);
}

int CloudControl::run(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QStringList args = arguments;
    if (int r = chooseServer(&args, err))
        return r;
    // A call that only sets the server, such as "brevane-cloud --server URL", is finished once
    // chooseServer has stored it and exits 0; an empty command without --server is a usage error.
    if (args.isEmpty() && arguments.contains(QLatin1String("--server")))
        return 0;
    if (args.isEmpty()) {
        err << usage();
        return 2;
    }
    const QString cmd = args.first();
    if (cmd == QLatin1String("--help") || cmd == QLatin1String("-h") || cmd == QLatin1String("help")) {
        out << usage();
        return 0;
    }
    const QString arg1 = args.value(1), arg2 = args.value(2);
    const std::shared_ptr<CloudServer> serverHolder = CloudDrive::makeServer(m_home);
    // serverHolder keeps the server alive for as long as this reference is used.
    CloudServer &server = *serverHolder;
    CloudAccount account(m_home + QStringLiteral("/Library/CloudDrive"));
    // A null error gives 0 and prints nothing; any other prints its description and gives 1, so
    // "return fail(call())" covers both outcomes.
    auto fail = [&](const Error &e) {
        if (!e)
            return 0;
        err << "brevane-cloud: " << e.description << "\n";
        return 1;
    };
    // args[0] is the command, so need(n) checks that n operands follow it: need(2) for "rename a"
    // fails. A missing operand prints the usage text and the caller returns 2.
    auto need = [&](int n) {
        if (args.size() > n)
            return true;
        err << usage();
        return false;
    };
    // The checked account path of argument `i`; `status` is set when it is refused.
    int status = 0;
    // A refused path comes back empty with status set to 1, so every caller checks status before
    // using the path.
    auto pathArg = [&](int i) {
        QString path;
        if (Error e = serverPath(server, args.value(i), &path))
            status = fail(e);
        return path;
    };

    if (cmd == QLatin1String("list")) {
        // Without a PATH the empty prefix lists the whole account.
        const QString prefix = args.size() > 1 ? pathArg(1) : QString();
        if (status)
            return status;
        // Printed as the server lists them, nothing gathered: a share of any size lists in little memory.
        return fail(server.visitItems(prefix, [&](const ServerItem &it) {
            // One tab-separated line per item: d or f, path, size, version, ISO modification time,
            // and "conflict" when unresolved versions exist.
            out << (it.isDirectory ? "d " : "f ") << it.path << "\t" << it.size << "\t" << it.version << "\t"
                << it.modified.toString(Qt::ISODate) << (it.unresolvedCount() ? "\tconflict" : "") << "\n";
            // The visitor's result follows the stream's state, so a failed write to out can end
            // the walk.
            return out.status() == QTextStream::Ok;
        }));
    }
    if (cmd == QLatin1String("add") || cmd == QLatin1String("change")) {
        if (!need(1))
            return 2;
        // TEXT is optional for add: without it the file is empty, and "-" reads all of standard
        // input instead.
        QByteArray data = arg2.toUtf8();
        if (arg2 == QLatin1String("-")) {
            QFile in;
            in.open(stdin, QIODevice::ReadOnly);
            data = in.readAll();
        }
        const QString path = pathArg(1);
        if (status)
            return status;
        const auto existing = server.item(path);
        if (cmd == QLatin1String("change") && !existing)
            return fail(
                Error::make(Error::CocoaDomain, Error::FileNoSuchFile, QStringLiteral("No file at %1").arg(path)));
        // The current version is the base when the file exists, so add over an existing file
        // uploads on top of it; change refuses above when there is nothing to change.
        const CommitResult r = putFile(server, path, data, existing ? existing->version : QString());
        if (!r.error)
            out << r.item.path << "\t" << r.item.version << "\n";
        return fail(r.error);
    }
    if (cmd == QLatin1String("add-size")) {
        if (!need(2))
            return 2;
        // A BYTES value that is not a number converts to 0 and gives an empty file. Byte i is 'a'
        // + i mod 26, so 28 bytes end in "yzab".
        QByteArray data(arg2.toLongLong(), 'x');
        for (qsizetype i = 0; i < data.size(); ++i)
            data[i] = char('a' + i % 26);
        const QString path = pathArg(1);
        if (status)
            return status;
        const auto existing = server.item(path);
        return fail(putFile(server, path, data, existing ? existing->version : QString()).error);
    }
    if (cmd == QLatin1String("bulk-add")) {
        if (!need(2))
            return 2;
        QList<QPair<QString, QByteArray>> files;
        const QString folder = pathArg(1);
        if (status)
            return status;
        // A COUNT that is not a number converts to 0, adds nothing and still returns 0. Numbers
        // are padded to six digits: i = 42 gives "file-000042.txt", with "42" as the content.
        const int count = arg2.toInt();
        for (int i = 0; i < count; ++i)
            files.append(
                {QStringLiteral("%1/file-%2.txt").arg(folder).arg(i, 6, 10, QLatin1Char('0')), QByteArray::number(i)});
        // The embedded server takes all files in one call; any other gets one upload per file with
        // no base, stopping at the first failure while the files already sent remain.
        if (auto *embedded = dynamic_cast<EmbeddedCloudServer *>(&server))
            return fail(embedded->putMany(files, kDevice));
        for (const auto &[path, data] : std::as_const(files))
            if (const Error e = putFile(server, path, data, {}).error)
                return fail(e);
        return 0;
    }
    if (cmd == QLatin1String("delete")) {
        if (!need(1))
            return 2;
        const QString path = pathArg(1);
        return status ? status : fail(server.remove(path));
    }
    if (cmd == QLatin1String("rename")) {
        if (!need(2))
            return 2;
        const QString from = pathArg(1);
        // The second path is checked only when the first one passed, so at most one refusal is
        // printed.
        const QString to = status ? QString() : pathArg(2);
        return status ? status : fail(server.move(from, to));
    }
    if (cmd == QLatin1String("mkdir")) {
        if (!need(1))
            return 2;
        const QString path = pathArg(1);
        return status ? status : fail(server.makeDirectory(path));
    }
    if (cmd == QLatin1String("conflict")) {
        if (!need(2))
            return 2;
        const QString path = pathArg(1);
        return status ? status : fail(server.addOtherVersion(path, arg2.toUtf8(), kDevice, true));
    }
    if (cmd == QLatin1String("versions")) {
        if (!need(1))
            return 2;
        const QString path = pathArg(1);
        if (status)
            return status;
        const auto it = server.item(path);
        if (!it)
            return fail(Error::make(Error::CocoaDomain, Error::FileNoSuchFile, QStringLiteral("No such file")));
        // The current version comes first, then one line per other version marked conflict or
        // other, with its size and the device that made it.
        out << "current\t" << it->version << "\t" << it->size << "\n";
        for (const ServerVersion &v : it->others)
            out << (v.unresolved ? "conflict\t" : "other\t") << v.version << "\t" << v.size << "\t" << v.device << "\n";
        return 0;
    }
    if (cmd == QLatin1String("evict") || cmd == QLatin1String("download")) {
        if (!need(1))
            return 2;
        // Evict and download leave the server alone: the command word and the path are appended as
        // one record to the sync engine's request journal.
        const QString journal = SyncEngine::requestJournal(m_home + QStringLiteral("/Library/CloudDrive"));
        const QString path = pathArg(1);
        if (status)
            return status;
        // The file's current size is the offset to append at; QFileInfo reports 0 for a journal
        // that does not exist yet. A negative result means the record was not written.
        const qint64 end = LineJournal::append(journal, QFileInfo(journal).size(), {{cmd, path}});
        return end < 0 ? fail(Error::make(Error::CocoaDomain, Error::FileWriteUnknown, QStringLiteral("Could not ask")))
                       : 0;
    }
    if (cmd == QLatin1String("status")) {
        if (!need(1))
            return 2;
        const QString path = pathArg(1);
        if (status)
            return status;
        std::optional<SyncItem> found;
        // state.log is replayed from its start: each S record for the path replaces what was found
        // and each U record clears it, so the last record wins; S, U, S leaves the second S.
        LineJournal::read(m_home + QStringLiteral("/Library/CloudDrive/state.log"), 0, [&](const QStringList &r) {
            if (r.value(0) == QLatin1String("S") && r.value(1) == path)
                found = SyncItem::decode(r);
            else if (r.value(0) == QLatin1String("U") && r.value(1) == path)
                found.reset();
        });
        if (!found) {
            out << path << "\tunknown to this device\n";
            // An item with no record, or whose last record is U, exits 1.
            return 1;
        }
        // Indexed by the numeric value of status(), in the order these names are listed.
        static const char *names[] = {"not downloaded", "downloaded, not current", "current"};
        out << path << "\t" << names[int(found->status())] << "\t"
            << (found->isUploaded() ? "uploaded" : "not uploaded") << (found->dirty ? ", changes pending" : "")
            << (found->downloadRequested ? ", download requested" : "")
            << (found->unresolvedConflicts ? ", in conflict" : "")
            << (found->downloadError.isEmpty() ? QString() : QStringLiteral(", download failed: ") + found->downloadError)
            << (found->uploadError.isEmpty() ? QString() : QStringLiteral(", upload failed: ") + found->uploadError) << "\n";
        return 0;
    }
    if (cmd == QLatin1String("server")) {
        const CloudDrive::RemoteServer remote = CloudDrive::remoteServer(m_home);
        // An unset remote server means the built-in one, shown with its folder; otherwise the
        // WebDAV address and user are printed.
        if (!remote.isSet())
            out << "embedded\t" << CloudDrive::serverFolder(m_home) << "\n";
        else
            out << "webdav\t" << remote.url.toString() << "\t" << remote.user << "\n";
        return 0;
    }
    // Sign-out and sign-in change this device's account, not the server; signin without ACCOUNT
    // passes an empty name.
    if (cmd == QLatin1String("signout"))
        return fail(account.signOut());
    if (cmd == QLatin1String("signin"))
        return fail(account.signIn(arg1));
    if (cmd == QLatin1String("rate"))
        return need(1) ? fail(server.setTransferRate(arg1.toLongLong())) : 2;
    if (cmd == QLatin1String("container-add"))
        return need(2) ? fail(server.addContainer({arg1, arg2})) : 2;
    if (cmd == QLatin1String("containers")) {
        QList<ServerContainer> containers;
        if (int r = fail(server.readContainers(&containers)))
            return r;
        for (const ServerContainer &c : std::as_const(containers))
            out << c.identifier << "\t" << c.displayName << "\n";
        return 0;
    }
    if (cmd == QLatin1String("share")) {
        if (!need(1))
            return 2;
        const QString path = pathArg(1);
        if (status)
            return status;
        // Links last 30 days unless DAYS is given; an empty URL back from the server is reported
        // as a missing file.
        const ShareLink link = server.shareLink(path, args.size() > 2 ? arg2.toInt() : 30);
        if (link.url.isEmpty())
            return fail(Error::make(Error::CocoaDomain, Error::FileNoSuchFile, QStringLiteral("No such file")));
        out << link.url.toString() << "\t" << link.expiration.toString(Qt::ISODate) << "\n";
        return 0;
    }
    if (cmd == QLatin1String("open-share")) {
        if (!need(1))
            return 2;
        QByteArray content;
        if (int r = fail(server.resolveShareLink(QUrl(arg1), &content)))
            return r;
        // The content behind the link is printed as UTF-8 text.
        out << QString::fromUtf8(content);
        return 0;
    }
    // Any other command word is a usage error.
    err << usage();
    return 2;
}

// Takes leading words that start with "--" off the arguments, except "--help", which run() handles
// as a command. --server and --user each take the next word and a repeated one keeps the last
// value; an unknown option or one missing its value exits 2. Without --server, --user and
// --password-stdin are refused, and with no options at all nothing is changed.
int CloudControl::chooseServer(QStringList *args, QTextStream &err)
{
    QString url, user;
    bool setServer = false, readPassword = false;
    while (!args->isEmpty() && args->first().startsWith(QLatin1String("--")) && args->first() != QLatin1String("--help")) {
        const QString opt = args->takeFirst();
        if (opt == QLatin1String("--password-stdin")) {
            readPassword = true;
            continue;
        }
        if ((opt != QLatin1String("--server") && opt != QLatin1String("--user")) || args->isEmpty()) {
            err << usage();
            return 2;
        }
        (opt == QLatin1String("--server") ? url : user) = args->takeFirst();
        setServer = setServer || opt == QLatin1String("--server");
    }
    if (!setServer) {
        if (!user.isEmpty() || readPassword) {
            err << "brevane-cloud: --user and --password-stdin go with --server\n";
            return 2;
        }
        return 0;
    }
    CloudDrive::RemoteServer remote;
    // "embedded" leaves remote empty, so the built-in server is stored again; any other value must
    // parse in strict mode into an address that makes remote set, or the call exits 1.
    if (url != QLatin1String("embedded")) {
        remote.url = QUrl(url, QUrl::StrictMode);
        remote.user = user;
        if (!remote.isSet()) {
            err << "brevane-cloud: \"" << url << "\" is not an address\n";
            return 1;
        }
    }
    QString password;
    if (readPassword) {
        QFile in;
        in.open(stdin, QIODevice::ReadOnly);
        // Only the first line is read, with "\n" and "\r" removed so input ending in CRLF gives
        // the same password.
        password = QString::fromUtf8(in.readLine()).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    }
    // The password is passed only when --password-stdin was given and nullptr otherwise; a failure
    // to store the setting exits 1.
    if (const Error e = CloudDrive::setRemoteServer(m_home, remote, readPassword ? &password : nullptr)) {
        err << "brevane-cloud: " << e.description << "\n";
        return 1;
    }
    return 0;
}
