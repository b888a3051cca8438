/*
 * Answers media questions from the lower-cased extension of a URL's path, using the platform type
 * registry or fixed extension lists.
 */
#include "MediaTypes.h"

#include "platform/foundation/UTType.h"

#include <QFileInfo>
#include <QStringList>

namespace {

QString extensionOf(const QUrl &url)
{
    // Only the path is used, so queries and fragments never count. Lower-casing makes "Song.MP3"
    // match "mp3", and "a.tar.gz" gives "gz".
    return QFileInfo(url.path()).suffix().toLower();
}

} // namespace

bool MediaTypes::isAudio(const QUrl &url)
{
    const QString extension = extensionOf(url);
    return !extension.isEmpty() &&
           platform::UTType::typeSetForExtension(extension).contains(QStringLiteral("public.audio"));
}

bool MediaTypes::passesVideoTest(const QUrl &url)
{
    const QString extension = extensionOf(url);
    if (extension.isEmpty())
        return false;
    const QStringList types = platform::UTType::typeSetForExtension(extension);
    // A movie type or Matroska in the extension's type set is enough. Otherwise the fixed list of
    // player extensions, audio ones included, decides.
    if (types.contains(QStringLiteral("public.movie")) || types.contains(QStringLiteral("org.matroska.mkv")))
        return true;
    static const QStringList played{
        QStringLiteral("mp3"), QStringLiteral("caff"), QStringLiteral("aiff"), QStringLiteral("ogg"),
        QStringLiteral("wma"), QStringLiteral("m4a"), QStringLiteral("m4v"),  QStringLiteral("wmv"),
        QStringLiteral("3gp"), QStringLiteral("mp4"),  QStringLiteral("mov"),  QStringLiteral("avi"),
        QStringLiteral("mkv"), QStringLiteral("mpeg"), QStringLiteral("mpg"),  QStringLiteral("flv"),
        QStringLiteral("vob")};
    return played.contains(extension);
}

bool MediaTypes::isCroppable(const QUrl &url)
{
    // An empty extension matches none of these formats.
    static const QStringList formats{QStringLiteral("caff"), QStringLiteral("m4a"), QStringLiteral("mp3")};
    return formats.contains(extensionOf(url));
}
