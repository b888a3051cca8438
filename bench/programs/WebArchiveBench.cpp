// Opening a web archive of many subresources against loading the same page
// and files from a folder through file://, in the same web engine.
//   brevane-bench-webarchive <work folder> <runs> [subresources]
// A load counts only when all its pictures arrived and decoded and its style
// sheet applies, on both sides: a page that shows none of them loads faster,
// and is not the same page. With BENCH_VERBOSE set, the time spent reading
// the archive and making it servable, and the time and main-thread CPU time
// of each load, go to stderr.
// Prints the best and median times of each, in milliseconds, one line each:
//   archive <best> <median>
//   folder <best> <median>
#include "BenchSupport.h"
#include "components/webbrowser/WebArchive.h"
#include "components/webbrowser/WebArchiveSchemeHandler.h"
#include "components/webbrowser/WebEngineSetup.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <algorithm>
#include <cstdio>
#include <ctime>

using bench::pumpUntil;
using bench::threadCpuMs;

namespace {

QByteArray picture(int i)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((i * 37) % 360, 200, 220));
    QPainter p(&image);
    p.drawText(image.rect(), Qt::AlignCenter, QString::number(i));
    p.end();
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return bytes;
}

bool write(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Whether the shown page has all `pictures` pictures decoded and its style
// sheet applied (it paints the body #eee).
bool showsAll(QWebEnginePage *page, int pictures, const char *side)
{
    QEventLoop loop;
    QString shown;
    page->runJavaScript(QStringLiteral("Array.from(document.images).filter(i => i.complete && i.naturalWidth > 0).length"
                                       " + ' ' + getComputedStyle(document.body).backgroundColor"),
                        [&](const QVariant &v) {
                            shown = v.toString();
                            loop.quit();
                        });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const QString expected = QString::number(pictures) + QStringLiteral(" rgb(238, 238, 238)");
    if (shown == expected)
        return true;
    std::fprintf(stderr, "%s: shows \"%s\" (pictures and background), not \"%s\"\n", side, qPrintable(shown),
                 qPrintable(expected));
    return false;
}

// Loads `url` and answers the time until the load finished, or -1 when it
// failed or the page lacks some of its pictures or its style.
double timedLoad(QWebEnginePage *page, int pictures, const char *side, const std::function<QUrl()> &prepare)
{
    QEventLoop loop;
    bool ok = false;
    const auto c = QObject::connect(page, &QWebEnginePage::loadFinished, &loop, [&](bool done) {
        ok = done;
        loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    const double cpu = threadCpuMs();
    QElapsedTimer t;
    t.start();
    page->load(prepare());
    loop.exec();
    const double ms = t.nsecsElapsed() / 1e6;
    const double cpuMs = threadCpuMs() - cpu;
    QObject::disconnect(c);
    if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
        std::fprintf(stderr, "%s: %.2f ms, main thread CPU %.2f ms\n", side, ms, cpuMs);
    return ok && showsAll(page, pictures, side) ? ms : -1;
}

} // namespace

int main(int argc, char **argv)
{
    WebEngineSetup::prepare();
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <work folder> <runs> [subresources]\n", argv[0]);
        return 2;
    }
    const QString work = QString::fromLocal8Bit(argv[1]);
    const int runs = std::max(1, atoi(argv[2]));
    const int count = argc > 3 ? std::max(1, atoi(argv[3])) : 200;

    // The page and its pictures, as an archive and as files.
    QByteArray html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Bench</title>"
                      "<link rel=\"stylesheet\" href=\"style.css\"></head><body>";
    WebArchive archive;
    QList<QByteArray> pictures;
    for (int i = 0; i < count; ++i) {
        html += "<img src=\"img/p" + QByteArray::number(i) + ".png\" width=\"32\" height=\"32\">";
        pictures << picture(i);
    }
    html += "</body></html>";
    const QByteArray css = "body { background: #eee; } img { margin: 1px; }";
    const QUrl base(QStringLiteral("https://bench.example/page/index.html"));
    archive.mainResource = {base, html, QStringLiteral("text/html"), QStringLiteral("UTF-8"), {}};
    archive.subresources << WebResource{base.resolved(QUrl(QStringLiteral("style.css"))), css, QStringLiteral("text/css"), {}, {}};
    for (int i = 0; i < count; ++i)
        archive.subresources << WebResource{base.resolved(QUrl(QStringLiteral("img/p%1.png").arg(i))), pictures[i],
                                            QStringLiteral("image/png"), {}, {}};
    const QString archivePath = work + QStringLiteral("/bench.webarchive");
    if (!write(archivePath, archive.serialize()))
        return 1;
    // One folder per run, so neither side finds its pictures in the
    // engine's memory cache (each archive opening gets its own origin too).
    for (int r = 0; r < runs + 1; ++r) {
        const QString folder = work + QStringLiteral("/site%1").arg(r);
        QDir().mkpath(folder + QStringLiteral("/img"));
        write(folder + QStringLiteral("/index.html"), html);
        write(folder + QStringLiteral("/style.css"), css);
        for (int i = 0; i < count; ++i)
            write(folder + QStringLiteral("/img/p%1.png").arg(i), pictures[i]);
    }

    QWebEngineProfile *profile =
        WebEngineSetup::makeProfile(work + QStringLiteral("/storage"), work + QStringLiteral("/cache"), &app);
    profile->setHttpCacheType(QWebEngineProfile::NoCache);
    auto *handler = new WebArchiveSchemeHandler(profile);
    profile->installUrlSchemeHandler(WebArchiveSchemeHandler::scheme(), handler);
    auto *page = new QWebEnginePage(profile, profile);
    page->setUrlRequestInterceptor(new WebArchiveSchemeHandler::OfflineInterceptor(page));
    // The browser's profile keeps local pages from reading files, so a page
    // from a folder would show none of its pictures and skip most of the
    // work. Here pages may read files, as a desktop browser's may; the
    // archive's scheme is not a local one, so this changes nothing for it.
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);

    QList<double> archiveTimes, folderTimes;
    QUrl lastArchive;
    // A first round of each warms the engine up and is not counted.
    for (int r = 0; r <= runs; ++r) {
        const double a = timedLoad(page, count, "archive", [&] {
            if (!lastArchive.isEmpty())
                handler->remove(lastArchive);
            QElapsedTimer t;
            t.start();
            const auto read = WebArchive::read(archivePath);
            lastArchive = read ? handler->add(*read) : QUrl();
            if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
                std::fprintf(stderr, "read and add: %.2f ms\n", t.nsecsElapsed() / 1e6);
            return lastArchive;
        });
        const double f = timedLoad(page, count, "folder", [&] {
            return QUrl::fromLocalFile(work + QStringLiteral("/site%1/index.html").arg(r));
        });
        if (a < 0 || f < 0) {
            std::fprintf(stderr, "a page did not load, or lacks some of its pictures or its style\n");
            return 1;
        }
        if (r > 0) {
            archiveTimes << a;
            folderTimes << f;
        }
    }
    delete page;
    auto report = [](const char *name, QList<double> t) {
        std::sort(t.begin(), t.end());
        std::printf("%s %.2f %.2f\n", name, t.first(), t[t.size() / 2]);
    };
    report("archive", archiveTimes);
    report("folder", folderTimes);
    return 0;
}
