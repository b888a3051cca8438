/*
 * Runs the coordinator singleton and its file and folder services. It makes the one shared
 * instance, installs it as the provider that browsers reach through the coordinator interface, and
 * starts it once the first screen is passed. Around that sit helpers over the app home: the
 * Documents, Inbox and temporary folders and their clearing; unique, copy and archive names taken
 * from FileNaming; type identifiers found from extensions; and reading a web address out of a
 * .url, .webloc or HTML file. The supported document types are turned from constant names into
 * identifiers on the first call and kept after that.
 */
#include "BVDelegate.h"

#include "BVActivityBridge.h"

#include "FileNaming.h"

#include "transfer/TransferServers.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Plist.h"
#include "platform/foundation/UTType.h"
#include "platform/foundation/WriterLock.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringConverter>
#include <QStringDecoder>

#include <mutex>

using platform::FileManager;

namespace {
// The browsers reach the coordinator through its interface; this file is
// linked wherever the coordinator exists, and installs it as the provider.
const bool providerInstalled = [] {
    // The provider hands out the instance without a screen, so reaching the coordinator this way
    // never runs its start-up; that waits for a call that passes a screen.
    BVCoordinator::setProvider([]() -> BVCoordinator * { return BVDelegate::sharedBrevane(); });
    return true;
}();
} // namespace

BVDelegate::BVDelegate() = default;
BVDelegate::~BVDelegate() = default;

BVDelegate *BVDelegate::sharedBrevane() { return sharedBrevane(nullptr); }

BVDelegate *BVDelegate::sharedBrevane(platform::ViewController *screen)
{
    // Two once flags keep making and starting apart. The instance is made on the first call of any
    // kind, but initBVDelegate runs only on the first call that passes a screen, and later screens
    // are ignored. Each step runs once even when threads race. The instance is never deleted.
    static std::once_flag made;
    static std::once_flag started;
    static BVDelegate *instance = nullptr;
    std::call_once(made, [] { instance = new BVDelegate; });
    // A browser may reach the coordinator before the tab screen that holds it
    // does; the start-up still runs, once, with the first screen passed.
    if (screen)
        std::call_once(started, [screen] { instance->initBVDelegate(screen); });
    return instance;
}

QString BVDelegate::applicationDocumentsDirectory() const
{
    const QString path = platform::AppHome::documents();
    // Every call passes the Documents path through the skip-backup hook; here the hook answers
    // true and changes nothing.
    addSkipBackupAttributeToItemAtPath(path);
    return path;
}

bool BVDelegate::addSkipBackupAttributeToItemAtPath(const QString &) const
{
    return true; // nothing on this platform is backed up behind the user's back
}

QString BVDelegate::inboxDirectory() const { return platform::AppHome::inbox(); }
QString BVDelegate::temporaryDirectory() const { return platform::AppHome::temporaryDirectory(); }

void BVDelegate::clearTmpDirectory() const { clearTemporaryFolder(temporaryDirectory()); }

// What an action still writes (an archive being made, a copy on its way) is
// held by its writer and stays; the rest, whatever its age, goes.
void BVDelegate::clearTemporaryFolder(const QString &tmp)
{
    platform::WriterLock::removeAbandonedIn(
        tmp, [](const QByteArray &name) { return name.contains("pasteboard.jpg"); });
}

void BVDelegate::clearInboxDirectory() const
{
    const QString inbox = inboxDirectory();
    // Each entry listed in the Inbox is removed by its full path, while the Inbox folder itself
    // stays.
    for (const QString &name : FileManager::contentsOfDirectory(inbox))
        FileManager::removeItem(inbox + QLatin1Char('/') + name);
}

QUrl BVDelegate::getUniqueName(const QUrl &fileURL) const
{
    const QString path = fileURL.toLocalFile();
    const QString unique = FileNaming::uniqueName(path);
    // When the path is already free, the given URL is answered unchanged, keeping anything else it
    // carries; otherwise a new file URL is made from the free path.
    return unique == path ? fileURL : QUrl::fromLocalFile(unique);
}

QString BVDelegate::copyName(const QString &sourcePath) const { return FileNaming::copyName(sourcePath); }

QString BVDelegate::archiveName(const QString &destinationFolder, const QStringList &items) const
{
    // A single item lends its own base name, while several items share the localized word
    // "Archive"; FileNaming then makes that base free in the destination folder.
    const QString base = items.size() == 1 ? FileNaming::split(items.first()).baseName : platform::L("Archive");
    return FileNaming::archiveName(destinationFolder, base);
}

QString BVDelegate::UTIForURL(const QUrl &url) const
{
    // Only the extension of the URL's path decides the identifier; the file's contents are never
    // read.
    return platform::UTType::preferredIdentifierForExtension(FileNaming::split(url.path()).extension);
}

QString BVDelegate::cleanString(const QString &string)
{
    QString out = string;
    // Only NUL characters are taken out; every other character, spaces included, stays.
    out.remove(QChar(u'\0'));
    return out;
}

bool BVDelegate::Contains(const QString &needle, const QString &haystack)
{
    // The needle comes first and the haystack second, the reverse of reading
    // haystack.contains(needle), and case is ignored.
    return haystack.contains(needle, Qt::CaseInsensitive);
}

namespace {

// Reads a text file the way the platform does: the encoding from a byte order
// mark, else UTF-8 when valid, else Latin-1. Empty on a read failure.
std::optional<QString> readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = f.readAll();
    // A byte order mark, when present, alone picks the decoder.
    if (auto bom = QStringConverter::encodingForData(data)) {
        QStringDecoder decoder(*bom);
        return QString(decoder.decode(data));
    }
    // The decoder is stateless, so hasError covers the whole buffer. Any invalid byte sends the
    // text to Latin-1, which decodes every byte sequence.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(data);
}

// Escapes what may not stand in a URL, keeping its reserved characters.
QString escapeForURL(const QString &s) { return QString::fromLatin1(QUrl::toPercentEncoding(s, "!#$&'()*+,/:;=?@~")); }

} // namespace

QString BVDelegate::getWebURL(const QString &path) const
{
    // The kind is chosen by a substring anywhere in the lowercased path, not by its ending, so
    // "a.url.txt" is read as a .url file. The checks run in order and the first match wins.
    const QString lower = path.toLower();
    QString result;
    if (lower.contains(QLatin1String(".url"))) {
        const auto text = readText(path);
        if (!text)
            return {};
        static const QRegularExpression newline(QStringLiteral("[\r\n\u2028\u2029\u0085]"));
        // The text is split on CR, LF and the Unicode line and paragraph separators, so files with
        // any of these line endings are read.
        for (const QString &raw : text->split(newline)) {
            const QString line = cleanString(raw);
            if (line.toLower().contains(QLatin1String("url=")))
                result = line.mid(4);
        }
    } else if (lower.contains(QLatin1String(".webloc"))) {
        const auto plist = platform::Plist::readFile(path);
        // The property list must have a dictionary at its top and a string under "URL"; anything
        // else answers empty.
        if (!plist || plist->typeId() != QMetaType::QVariantMap)
            return {};
        const QVariant url = plist->toMap().value(QStringLiteral("URL"));
        if (url.typeId() != QMetaType::QString)
            return {};
        result = url.toString();
    } else if (lower.contains(QLatin1String(".html")) || lower.contains(QLatin1String(".htm"))) {
        // For an HTML file, its own path is the address.
        result = path;
    }
    // An empty result stays empty instead of being escaped. Otherwise, characters outside the kept
    // reserved set are percent-encoded, so a space becomes %20 while "/", ":" and "?" stay.
    return result.isEmpty() ? QString() : escapeForURL(result);
}

QStringList BVDelegate::fp_supportedDocumentTypesAll()
{
    static const char *const kConstants[] = {
        "kUTTypeAliasFile",
        "kUTTypeAliasRecord",
        "kUTTypeAppleICNS",
        "kUTTypeAppleProtectedMPEG4Audio",
        "kUTTypeAppleProtectedMPEG4Video",
        "kUTTypeAppleScript",
        "kUTTypeApplicationFile",
        "kUTTypeAssemblyLanguageSource",
        "kUTTypeAudio",
        "kUTTypeAudioInterchangeFileFormat",
        "kUTTypeAudiovisualContent",
        "kUTTypeAVIMovie",
        "kUTTypeBinaryPropertyList",
        "kUTTypeBMP",
        "kUTTypeBzip2Archive",
        "kUTTypeCHeader",
        "kUTTypeCommaSeparatedText",
        "kUTTypeCompositeContent",
        "kUTTypeContent",
        "kUTTypeCPlusPlusHeader",
        "kUTTypeCPlusPlusSource",
        "kUTTypeCSource",
        "kUTTypeData",
        "kUTTypeDelimitedText",
        "kUTTypeElectronicPublication",
        "kUTTypeFileURL",
        "kUTTypeFlatRTFD",
        "kUTTypeFont",
        "kUTTypeGIF",
        "kUTTypeGNUZipArchive",
        "kUTTypeHTML",
        "kUTTypeICO",
        "kUTTypeImage",
        "kUTTypeInkText",
        "kUTTypeInternetLocation",
        "kUTTypeItem",
        "kUTTypeJavaArchive",
        "kUTTypeJavaClass",
        "kUTTypeJavaScript",
        "kUTTypeJavaSource",
        "kUTTypeJPEG",
        "kUTTypeJPEG2000",
        "kUTTypeJSON",
        "kUTTypeM3UPlaylist",
        "kUTTypeMIDIAudio",
        "kUTTypeMovie",
        "kUTTypeMP3",
        "kUTTypeMPEG",
        "kUTTypeMPEG2TransportStream",
        "kUTTypeMPEG2Video",
        "kUTTypeMPEG4",
        "kUTTypeMPEG4Audio",
        "kUTTypeObjectiveCPlusPlusSource",
        "kUTTypeObjectiveCSource",
        "kUTTypePDF",
        "kUTTypePerlScript",
        "kUTTypePHPScript",
        "kUTTypePICT",
        "kUTTypePKCS12",
        "kUTTypePlainText",
        "kUTTypePNG",
        "kUTTypePresentation",
        "kUTTypePropertyList",
        "kUTTypePythonScript",
        "kUTTypeQuickTimeImage",
        "kUTTypeQuickTimeMovie",
        "kUTTypeRawImage",
        "kUTTypeRTF",
        "kUTTypeRTFD",
        "kUTTypeRubyScript",
        "kUTTypeScalableVectorGraphics",
        "kUTTypeScript",
        "kUTTypeShellScript",
        "kUTTypeSourceCode",
        "kUTTypeSpreadsheet",
        "kUTTypeTabSeparatedText",
        "kUTTagClassFilenameExtension",
        "kUTTagClassMIMEType",
        "kUTTypeText",
        "kUTType3DContent",
        "kUTTypeTIFF",
        "kUTTypeTXNTextAndMultimediaData",
        "kUTTypeUnixExecutable",
        "kUTTypeURL",
        "kUTTypeURLBookmarkData",
        "kUTTypeUTF16ExternalPlainText",
        "kUTTypeUTF16PlainText",
        "kUTTypeUTF8PlainText",
        "kUTTypeUTF8TabSeparatedText",
        "kUTTypeVCard",
        "kUTTypeVideo",
        "kUTTypeWaveformAudio",
        "kUTTypeWebArchive",
        "kUTTypeWindowsExecutable",
        "kUTTypeX509Certificate",
        "kUTTypeXML",
        "kUTTypeXMLPropertyList",
        "kUTTypeZipArchive",
    };
    // The list is built once, on the first call, by looking up each constant name in table order;
    // every later call answers the same list.
    static const QStringList types = [] {
        QStringList out;
        for (const char *c : kConstants)
            out << platform::UTType::identifierForConstant(QString::fromLatin1(c));
        return out;
    }();
    return types;
}
