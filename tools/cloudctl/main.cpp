#include "CloudControl.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString home = qEnvironmentVariable("BREVANE_HOME");
    if (args.size() >= 2 && args.first() == QLatin1String("--home")) {
        home = args.at(1);
        args = args.mid(2);
    }
    QTextStream out(stdout), err(stderr);
    if (home.isEmpty()) {
        QString data = qEnvironmentVariable("XDG_DATA_HOME");
        home = (data.isEmpty() ? qEnvironmentVariable("HOME") + QStringLiteral("/.local/share") : data)
               + QStringLiteral("/brevane");
    }
    return CloudControl(home).run(args, out, err);
}
