#include "CloudControl.h"

#include "app/BrevaneIdentity.h"
#include "platform/foundation/AppHome.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    // The tool writes into the app home as the app does: for the owner only.
    platform::AppHome::restrictNewFilesToOwner();
    QCoreApplication app(argc, argv);
    platform::AppIdentity::set(brevaneIdentity());
    QStringList args = app.arguments().mid(1);
    QString home;
    QTextStream out(stdout), err(stderr);
    if (!args.isEmpty() && args.first() == QLatin1String("--home")) {
        if (args.size() < 2) {
            err << CloudControl::usage();
            return 2;
        }
        home = args.at(1);
        args = args.mid(2);
    }
    if (home.isEmpty())
        home = platform::AppHome::root(); // the environment's choice, as the app makes it
    // The home says which server the drive trusts: it is the owner's alone.
    const QString first = args.value(0);
    if (!first.isEmpty() && first != QLatin1String("--help") && first != QLatin1String("-h") &&
        first != QLatin1String("help"))
        for (const QString &folder : {home, home + QStringLiteral("/Library")})
            platform::AppHome::makePrivateFolder(folder);
    return CloudControl(home).run(args, out, err);
}
