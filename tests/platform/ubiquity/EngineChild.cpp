// A second process running this device's sync engine, for tests that kill it
// in the middle of a transfer: engine_child HOME CONTAINER [download PATH].
#include "app/BrevaneIdentity.h"
#include "platform/foundation/AppHome.h"
#include "platform/ubiquity/CloudDrive.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    platform::AppIdentity::set(brevaneIdentity());
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    platform::AppHome::setRoot(args[1]);
    platform::CloudDrive &drive = platform::CloudDrive::shared();
    drive.setDefaultContainer(args[2], QStringLiteral("Notes"));
    if (args.size() >= 5 && args[3] == QLatin1String("download") && drive.startDownloadingUbiquitousItem(args[4]))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
