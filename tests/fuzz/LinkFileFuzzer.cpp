// Link files (.url, .webloc) arrive from anywhere: reading an address out of
// arbitrary bytes must never crash or hang.
#include "app/BVDelegate.h"
#include "platform/foundation/AppHome.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    for (const char *file : {"/f.url", "/f.webloc"}) {
        const QString path = dir.path() + QString::fromLatin1(file);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
        f.close();
        const QString url = BVDelegate::sharedBrevane()->getWebURL(path);
        // An answer is always escaped: it holds no raw space or line break.
        if (url.contains(QLatin1Char(' ')) || url.contains(QLatin1Char('\n')))
            __builtin_trap();
    }
    return 0;
}
