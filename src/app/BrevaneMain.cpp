#include "BrevaneMain.h"

#include <QApplication>
#include <QTextStream>

int brevaneMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream(stdout) << "Brevane " << BREVANE_VERSION << "\n";
    return 0;
}
