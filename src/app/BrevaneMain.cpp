#include "BrevaneMain.h"

#include "BVAppDelegate.h"
#include "BVTabViewController.h"
#include "SingleInstance.h"

#include "platform/ubiquity/CloudDrive.h"
#include "transfer/HeadlessTransfer.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>
#include <QTimer>

#include <QSocketNotifier>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct Options {
    QString home;
    QString screenshot;
    QString file;
    bool headless = false;
    bool phone = false;
};

void addOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral("Brevane, a document browser and file manager."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("version"), QStringLiteral("Print the version and exit.")});
    parser.addOption({QStringLiteral("home"), QStringLiteral("The app home folder."), QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("idiom"), QStringLiteral("The interface idiom: pad (default) or phone."),
                      QStringLiteral("IDIOM")});
    parser.addOption({QStringLiteral("headless"),
                      QStringLiteral("Run without a window, serving the Documents folder over Wi-Fi transfer.")});
    parser.addOption({QStringLiteral("listen"), QStringLiteral("Headless: the address the servers bind (default: all)."),
                      QStringLiteral("ADDRESS")});
    parser.addOption({QStringLiteral("port"),
                      QStringLiteral("Headless: the upload page's port (default 80, else 8080); WebDAV takes the next."),
                      QStringLiteral("PORT")});
    parser.addOption({QStringLiteral("tab"), QStringLiteral("Screenshot: the tab to show (0 local, 1 iCloud)."),
                      QStringLiteral("INDEX")});
    parser.addOption({QStringLiteral("screenshot"), QStringLiteral("Render the main screen to a PNG file and exit."),
                      QStringLiteral("FILE")});
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A document to hand to Brevane."),
                                 QStringLiteral("[FILE]"));
}

// SIGINT and SIGTERM end the event loop normally, so the defaults are saved.
int g_signalPipe[2] = {-1, -1};

void onQuitSignal(int)
{
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[0], &c, 1);
}

void quitOnSignals(QApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char c;
        [[maybe_unused]] ssize_t n = ::read(g_signalPipe[1], &c, 1);
        QApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

} // namespace

int brevaneMain(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            QTextStream(stdout) << "Brevane " << BREVANE_VERSION << "\n";
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brevane"));
    QApplication::setApplicationVersion(QStringLiteral(BREVANE_VERSION));

    quitOnSignals(app);

    QCommandLineParser parser;
    addOptions(parser);
    parser.process(app);
    Options opts;
    opts.home = parser.value(QStringLiteral("home"));
    opts.screenshot = parser.value(QStringLiteral("screenshot"));
    opts.headless = parser.isSet(QStringLiteral("headless"));
    opts.phone = parser.value(QStringLiteral("idiom")).compare(QLatin1String("phone"), Qt::CaseInsensitive) == 0;
    if (!parser.positionalArguments().isEmpty())
        opts.file = parser.positionalArguments().constFirst();

    platform::AppHome::setRoot(opts.home);
    platform::Localization::installTranslations(platform::Bundle::resourcePath() + QStringLiteral("/translations"));
    if (opts.phone) {
        platform::Device::setIdiom(platform::Device::Idiom::Phone);
        platform::Device::setScreenSize(375, 667);
    }

    // A second launch hands its document to the running instance.
    SingleInstance instance(platform::AppHome::root());
    if (opts.screenshot.isEmpty()) {
        if (!opts.file.isEmpty() && instance.sendToRunning(opts.file))
            return 0;
        if (!instance.listen()) {
            QTextStream(stderr) << "brevane: another instance is running for " << platform::AppHome::root() << "\n";
            return 1;
        }
    }

    BVAppDelegate delegate;
    delegate.didFinishLaunching();
    QObject::connect(&instance, &SingleInstance::fileReceived, &delegate,
                     [&delegate](const QString &path) { delegate.receiveDocument(path); });
    QObject::connect(&app, &QApplication::aboutToQuit, &delegate, [&delegate] { delegate.applicationWillTerminate(); });

    // didFinishLaunching() built the window: the tab screen in the side menu.
    if (!opts.screenshot.isEmpty()) {
        if (parser.isSet(QStringLiteral("tab")) && delegate.mainTabController())
            delegate.mainTabController()->setSelectedIndex(parser.value(QStringLiteral("tab")).toInt());
        const bool saved = delegate.renderScreenshot(opts.screenshot);
        if (!saved)
            QTextStream(stderr) << "brevane: could not write " << opts.screenshot << "\n";
        return saved ? 0 : 1;
    }
    if (!opts.file.isEmpty())
        QTimer::singleShot(0, &delegate, [&delegate, file = opts.file] { delegate.receiveDocument(file); });
    int code = 0;
    if (opts.headless) {
        // The transfer servers run for as long as the process does.
        delegate.window()->hide();
        const int port = parser.isSet(QStringLiteral("port")) ? parser.value(QStringLiteral("port")).toInt() : 80;
        code = runHeadlessTransfer(parser.value(QStringLiteral("listen")), port);
        delegate.applicationWillTerminate();
    } else {
        delegate.applicationDidBecomeActive();
        code = app.exec();
    }
    platform::CloudDrive::shutdownShared();
    return code;
}
