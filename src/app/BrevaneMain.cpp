#include "BrevaneMain.h"

#include "platform/ui/Application.h"

#include "BVAppDelegate.h"
#include "BVTabViewController.h"
#include "DisplayProbe.h"
#include "SingleInstance.h"

#include "platform/ubiquity/CloudDrive.h"
#include "transfer/HeadlessTransfer.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/QuitSignals.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QFile>
#include <QIcon>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <cstring>
#include <initializer_list>
#include <optional>

namespace {

struct Options {
    QString home;
    QString screenshot;
    QString file;
    QByteArray nativeFile; // the file's path as given, byte for byte
    QString open;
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
    parser.addOption({QStringLiteral("listen"),
                      QStringLiteral("Headless: the address the servers bind (default: all)."),
                      QStringLiteral("ADDRESS")});
    parser.addOption(
        {QStringLiteral("port"),
         QStringLiteral("Headless: the upload page's port (default 80, else 8080); WebDAV takes the next."),
         QStringLiteral("PORT")});
    parser.addOption({QStringLiteral("tab"), QStringLiteral("Screenshot: the tab to show (0 local, 1 iCloud)."),
                      QStringLiteral("INDEX")});
    parser.addOption({QStringLiteral("open"),
                      QStringLiteral("Open a file in its viewer once the window is up (a path, or one relative "
                                     "to the Documents folder)."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("screenshot"), QStringLiteral("Render the main screen to a PNG file and exit."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("menu"), QStringLiteral("Screenshot: with the side menu open.")});
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A document to hand to Brevane."),
                                 QStringLiteral("[FILE]"));
}

// Whether argv holds one of `names`, alone or as "--name=value".
bool hasArgument(int argc, char **argv, std::initializer_list<const char *> names)
{
    for (int i = 1; i < argc; ++i) {
        for (const char *name : names) {
            const size_t n = std::strlen(name);
            if (std::strncmp(argv[i], name, n) == 0 && (argv[i][n] == '\0' || argv[i][n] == '='))
                return true;
        }
    }
    return false;
}

// Takes the app home for this run, or settles the launch with the process
// that holds it: a file is handed to it; a window launch brings its window to
// the front; a launch that would share the home with another kind of run is
// refused. Answers the exit code when this process should end now.
std::optional<int> claimHome(SingleInstance &instance, const Options &opts)
{
    using Role = SingleInstance::Role;
    const QString home = platform::AppHome::root();
    QTextStream err(stderr);
    // The holder may still be starting up and not listen yet: ask for a while.
    const QDeadlineTimer deadline(5000);
    for (;;) {
        if (instance.tryLock()) {
            if (!instance.listen())
                err << "brevane: later launches cannot reach this one (socket " << instance.socketName() << ")\n";
            return std::nullopt;
        }
        std::optional<Role> running;
        if (!opts.file.isEmpty())
            running = instance.sendToRunning(opts.nativeFile, 1000);
        else if (!opts.headless)
            running = instance.activateRunning(1000);
        else
            running = instance.pingRunning(1000);
        if (running) {
            if (!opts.file.isEmpty())
                return 0;
            const QString who = instance.holder();
            if (!opts.headless && *running == Role::Window) {
                QTextStream(stdout) << "brevane: brought the running window on " << home << " to the front\n";
                return 0;
            }
            if (!opts.headless)
                err << "brevane: a headless Brevane (" << who << ") serves " << home
                    << "; stop it before opening a window on this home, or use another --home\n";
            else if (*running == Role::Window)
                err << "brevane: a Brevane window (" << who << ") uses " << home
                    << "; close it before serving this home headless, or use another --home\n";
            else
                err << "brevane: a headless Brevane (" << who << ") already serves " << home << "\n";
            return 1;
        }
        if (!instance.lockError().isEmpty()) {
            // A home we cannot lock (read-only, say): run, but say that no guard is in place.
            err << "brevane: cannot lock the app home (" << instance.lockError()
                << "); another run on it would not be noticed\n";
            if (!instance.listen())
                err << "brevane: later launches cannot reach this one (socket " << instance.socketName() << ")\n";
            return std::nullopt;
        }
        if (deadline.hasExpired()) {
            err << "brevane: another Brevane (" << instance.holder() << ") holds " << home << " but does not answer\n";
            return 1;
        }
        QThread::msleep(100);
    }
}

} // namespace

int brevaneMain(int argc, char **argv)
{
    // Everything made in the app home (and the documents received or saved)
    // is the user's alone, whatever umask the desktop gave.
    platform::AppHome::restrictNewFilesToOwner();
    if (hasArgument(argc, argv, {"--version", "-v"})) {
        QTextStream(stdout) << "Brevane " << BREVANE_VERSION << "\n";
        return 0;
    }
    // Help needs no display: print it without any window system.
    if (hasArgument(argc, argv, {"--help", "-h", "-?", "--help-all"})) {
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Brevane"));
        QCoreApplication::setApplicationVersion(QStringLiteral(BREVANE_VERSION));
        QCommandLineParser parser;
        addOptions(parser);
        parser.process(core); // prints the help to stdout and exits 0
        return 0;
    }
    // Choose the window system before Qt does, unless the user chose one. A
    // headless server needs none (and must outlive a closed desktop session);
    // a screenshot falls back to drawing offscreen; a window needs a display.
    QString missingDisplay;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !hasArgument(argc, argv, {"-platform", "--platform"})) {
        if (hasArgument(argc, argv, {"--headless"})) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        } else {
            missingDisplay = DisplayProbe::missingDisplay();
            if (!missingDisplay.isEmpty())
                qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brevane"));
    QApplication::setApplicationVersion(QStringLiteral(BREVANE_VERSION));
    // The installed desktop entry and icon (the window system matches them by name).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.brevane.Brevane"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.brevane.Brevane")));

    // SIGINT, SIGTERM and SIGHUP end the event loop normally, so the defaults are saved.
    platform::QuitSignals::install();

    QCommandLineParser parser;
    addOptions(parser);
    parser.process(app);
    Options opts;
    opts.home = parser.value(QStringLiteral("home"));
    opts.open = parser.value(QStringLiteral("open"));
    opts.screenshot = parser.value(QStringLiteral("screenshot"));
    opts.headless = parser.isSet(QStringLiteral("headless"));
    opts.phone = parser.value(QStringLiteral("idiom")).compare(QLatin1String("phone"), Qt::CaseInsensitive) == 0;
    if (!parser.positionalArguments().isEmpty()) {
        opts.file = parser.positionalArguments().constFirst();
        // A name that is not valid UTF-8 has no exact QString: take its bytes.
        opts.nativeFile = QFile::encodeName(opts.file);
        for (int i = argc - 1; i > 0; --i) {
            if (QString::fromLocal8Bit(argv[i]) == opts.file) {
                opts.nativeFile = QByteArray(argv[i]);
                break;
            }
        }
    }

    platform::AppHome::setRoot(opts.home);
    platform::Localization::installTranslations(platform::Bundle::resourcePath() + QStringLiteral("/translations"));
    if (opts.phone) {
        platform::Device::setIdiom(platform::Device::Idiom::Phone);
        platform::Device::setScreenSize(375, 667);
    }

    // One run per app home; a screenshot only reads it.
    SingleInstance instance(platform::AppHome::root(),
                            opts.headless ? SingleInstance::Role::Headless : SingleInstance::Role::Window);
    if (opts.screenshot.isEmpty()) {
        if (const std::optional<int> code = claimHome(instance, opts))
            return *code;
        if (!opts.headless && !missingDisplay.isEmpty()) {
            QTextStream(stderr) << "brevane: no display (" << missingDisplay
                                << "); use --headless to serve the Documents folder over Wi-Fi transfer, "
                                   "or --screenshot FILE to render the main screen\n";
            return 2;
        }
    }

    BVAppDelegate delegate;
    delegate.didFinishLaunching();
    // Headless and screenshot runs have no window a person activates.
    if (opts.headless || !opts.screenshot.isEmpty())
        delegate.setFollowsApplicationState(false);
    QObject::connect(&instance, &SingleInstance::fileReceived, &delegate,
                     [&delegate](const QByteArray &path) { delegate.receiveDocument(path); });
    QObject::connect(&instance, &SingleInstance::activationRequested, &delegate,
                     [&delegate] { delegate.bringWindowToFront(); });

    // didFinishLaunching() built the window: the tab screen in the side menu.
    if (!opts.screenshot.isEmpty()) {
        // A still picture: screens appear at once instead of fading in.
        platform::Application::shared().setAnimationsEnabled(false);
        if (parser.isSet(QStringLiteral("tab")) && delegate.mainTabController())
            delegate.mainTabController()->setSelectedIndex(parser.value(QStringLiteral("tab")).toInt());
        // A viewer is presented over a window that is on screen.
        bool opening = false;
        if (!opts.open.isEmpty()) {
            delegate.window()->show();
            QApplication::processEvents();
            opening = delegate.openInViewer(opts.open);
            if (!opening)
                QTextStream(stderr) << "brevane: cannot open " << opts.open << "\n";
        }
        const bool saved = delegate.renderScreenshot(opts.screenshot, parser.isSet(QStringLiteral("menu")), opening);
        if (!saved)
            QTextStream(stderr) << "brevane: could not write " << opts.screenshot << "\n";
        return saved ? 0 : 1;
    }
    if (!opts.file.isEmpty())
        QTimer::singleShot(0, &delegate, [&delegate, file = opts.file, native = opts.nativeFile] {
            if (delegate.receiveDocument(native).isEmpty())
                QTextStream(stderr) << "brevane: cannot receive " << file << "\n";
        });
    if (!opts.open.isEmpty())
        QTimer::singleShot(0, &delegate, [&delegate, file = opts.open] {
            if (!delegate.openInViewer(file))
                QTextStream(stderr) << "brevane: cannot open " << file << "\n";
        });
    int code = 0;
    if (opts.headless) {
        // The transfer servers run for as long as the process does.
        delegate.window()->hide();
        const int port = parser.isSet(QStringLiteral("port")) ? parser.value(QStringLiteral("port")).toInt() : 80;
        code = runHeadlessTransfer(parser.value(QStringLiteral("listen")), port);
        delegate.applicationWillTerminate();
    } else {
        // The launch is the first activation, whether or not the window
        // system has focused the window yet; later ones follow its state.
        delegate.setApplicationActive(true);
        code = app.exec();
    }
    platform::CloudDrive::shutdownShared();
    return code;
}
