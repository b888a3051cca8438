#include "CloudControl.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString home = qEnvironmentVariable("BREVANE_HOME");
    QTextStream out(stdout), err(stderr);
    if (!args.isEmpty() && args.first() == QLatin1String("--home")) {
        if (args.size() < 2) {
            err << CloudControl::usage();
            return 2;
        }
        home = args.at(1);
        args = args.mid(2);
    }
    if (home.isEmpty()) {
        QString data = qEnvironmentVariable("XDG_DATA_HOME");
        home = (data.isEmpty() ? qEnvironmentVariable("HOME") + QStringLiteral("/.local/share") : data)
               + QStringLiteral("/brevane");
    }
    return CloudControl(home).run(args, out, err);
}
