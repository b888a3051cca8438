// Receiving documents handed in by other programs: the copy into
// Documents/Inbox, at once for a small file, on a worker under the progress
// overlay for a large one.
#include "BVAppDelegate.h"
#include "BVDelegate.h"
#include "FileNaming.h"

#include "components/progresshud/ProgressHUD.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileCopier.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::Error;
using platform::FileCopier;

namespace {

QString quoted(const QString &name) { return QStringLiteral("\u201C%1\u201D").arg(name); }

// The temporary name a large copy is written under, beside its target; a
// dot name, so nothing lists it.
QString partialName(const QString &target)
{
    const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
    return target.left(slash + 1) + QStringLiteral(".receiving-") + target.mid(slash + 1);
}

} // namespace

QUrl BVAppDelegate::receiveDocument(const QString &path) { return receiveDocument(QFile::encodeName(path)); }

QUrl BVAppDelegate::receiveDocument(const QByteArray &nativePath)
{
    // The name as a person reads it: a byte that is not UTF-8 shows as U+FFFD,
    // and that is also the name the copy gets.
    QByteArray rawName = nativePath;
    while (rawName.size() > 1 && rawName.endsWith('/'))
        rawName.chop(1);
    const QString name = QString::fromUtf8(rawName.mid(rawName.lastIndexOf('/') + 1));
    const auto refuse = [](const QString &why) {
        BVDelegate::sharedBrevane()->showMessage(nullptr, platform::L("Error!"), why);
        return QUrl();
    };
    // What a link names is the document; a folder, a pipe or a device is not
    // one (a pipe would never end, a device might not either).
    char *resolved = nativePath.isEmpty() ? nullptr : ::realpath(nativePath.constData(), nullptr);
    if (!resolved)
        return refuse(QStringLiteral("%1 was not found.").arg(quoted(name)));
    const QByteArray real(resolved);
    std::free(resolved);
    struct stat st {};
    if (::stat(real.constData(), &st) != 0)
        return refuse(QStringLiteral("%1 was not found.").arg(quoted(name)));
    if (!S_ISREG(st.st_mode))
        return refuse(QStringLiteral("%1 is not a document and cannot be opened.").arg(quoted(name)));
    const QString inbox = platform::AppHome::inbox();
    platform::FileManager::createDirectory(inbox);
    // A sparse file needs only the space its data takes.
    const qint64 needed = FileCopier::allocatedBytes(real);
    const qint64 available = FileCopier::freeBytes(inbox);
    if (needed > 0 && available >= 0 && needed > available) {
        const QLocale locale;
        return refuse(QStringLiteral("%1 could not be received: it needs %2 and only %3 are free.")
                          .arg(quoted(name), locale.formattedDataSize(needed), locale.formattedDataSize(available)));
    }
    const QString target = FileNaming::uniqueName(inbox + QLatin1Char('/') + name);
    const QUrl url = QUrl::fromLocalFile(target);
    if (st.st_size > ReceiveAtOnceBytes) {
        receiveInBackground(real, target, name);
        return url;
    }
    if (const Error e = FileCopier::copyNative(real, QFile::encodeName(target)))
        return refuse(QStringLiteral("%1 could not be received: %2").arg(quoted(name), e.description));
    openURL(url);
    return url;
}

void BVAppDelegate::receiveInBackground(const QByteArray &source, const QString &target, const QString &name)
{
    // An empty file holds the name, so a hand-over meanwhile picks another;
    // the copy is written under a dot name and replaces it when complete.
    {
        QFile hold(target);
        if (!hold.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            finishReceiving(target, name, Error::fromErrno(EEXIST, QFileInfo(target).fileName()));
            return;
        }
    }
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_receiving.insert(target, cancelled);
    BVDelegate *coordinator = BVDelegate::sharedBrevane();
    coordinator->showHUDWithBlock(nullptr, platform::L("Receiving"), name, 0.3, [cancelled] { *cancelled = true; });
    const QPointer<BVAppDelegate> self(this);
    platform::Dispatch::global([self, source, target, name, cancelled] {
        QElapsedTimer sinceReport;
        sinceReport.start();
        const auto progress = [&sinceReport](qint64 done, qint64 total) {
            if (sinceReport.elapsed() < 100 || total <= 0)
                return;
            sinceReport.restart();
            const double part = double(done) / double(total);
            platform::Dispatch::main([part] {
                if (ProgressHUD *hud = BVDelegate::sharedBrevane()->hud()) {
                    hud->setMode(ProgressHUD::Mode::Determinate);
                    hud->setProgress(part);
                }
            });
        };
        const QByteArray partial = QFile::encodeName(partialName(target));
        const QByteArray final = QFile::encodeName(target);
        Error error = FileCopier::copyNative(source, partial, progress, cancelled.get());
        if (!error && ::rename(partial.constData(), final.constData()) != 0) {
            error = Error::fromErrno(errno, QFile::decodeName(final));
            ::unlink(partial.constData());
        }
        if (error)
            ::unlink(final.constData()); // the empty file that held the name
        platform::Dispatch::main([self, target, name, error] {
            if (self)
                self->finishReceiving(target, name, error);
        });
    });
}

void BVAppDelegate::finishReceiving(const QString &target, const QString &name, const Error &error)
{
    m_receiving.remove(target);
    if (m_receiving.isEmpty())
        BVDelegate::sharedBrevane()->hideHUD(nullptr);
    if (error.isUserCancelled())
        return;
    if (error) {
        BVDelegate::sharedBrevane()->showMessage(
            nullptr, platform::L("Error!"),
            QStringLiteral("%1 could not be received: %2").arg(quoted(name), error.description));
        return;
    }
    openURL(QUrl::fromLocalFile(target));
}
