// Starts the headless transfer mode the way the program's main does, for the
// tests: headless_probe <listen address> <port>, app home from $BREVANE_HOME.
#include "app/BrevaneIdentity.h"
#include "platform/foundation/AppHome.h"
#include "transfer/HeadlessTransfer.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    platform::AppIdentity::set(brevaneIdentity());
    platform::AppHome::setRoot();
    return runHeadlessTransfer(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(),
                               argc > 2 ? QByteArray(argv[2]).toInt() : 80);
}
