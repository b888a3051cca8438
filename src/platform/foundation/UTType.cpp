/*
 * Converts between type identifiers, filename extensions, MIME types and constant names, using a
 * fixed table of known types and falling back to the system MIME database. The table is indexed
 * once, on first use, into four hashes. An extension unknown to both sources gets an identifier
 * made of the dyn.ext. prefix and the extension; its parents are guessed from the MIME type the
 * database assigns to that extension. Conformance is a breadth-first walk over parents in
 * conformanceClosure, which lists the type first and then its ancestors level by level; conformsTo
 * and typeSetForExtension both build on it.
 */
#include "UTType.h"

#include <QHash>
#include <QMimeDatabase>
#include <QSet>

namespace platform {

namespace {

// One row of kTypes: all fields are static literals. An empty string means none for parents,
// extensions and mime; only constant uses nullptr for that.
struct TypeEntry {
    // Reverse-DNS type name: the key of byId and the value the other hashes map to.
    const char *identifier;
    const char *constant;   // the platform constant's name, or nullptr
    const char *parents;    // space separated
    const char *extensions; // space separated, preferred first
    const char *mime;       // preferred MIME type
};

// The types the application names. Parents follow the platform's hierarchy.
const TypeEntry kTypes[] = {
    {"public.item", "kUTTypeItem", "", "", ""},
    {"public.content", "kUTTypeContent", "", "", ""},
    {"public.composite-content", "kUTTypeCompositeContent", "public.content", "", ""},
    {"public.data", "kUTTypeData", "public.item", "", "application/octet-stream"},
    {"public.directory", nullptr, "public.item", "", ""},
    {"public.folder", nullptr, "public.directory", "", "inode/directory"},
    {"public.volume", nullptr, "public.folder", "", ""},
    {"com.apple.package", nullptr, "public.directory", "", ""},
    {"com.apple.bundle", nullptr, "public.directory", "", ""},
    {"com.apple.alias-file", "kUTTypeAliasFile", "public.data", "", ""},
    {"com.apple.alias-record", "kUTTypeAliasRecord", "public.data", "", ""},
    {"public.url", "kUTTypeURL", "public.data", "", ""},
    {"public.file-url", "kUTTypeFileURL", "public.url", "", ""},
    {"com.apple.bookmark", "kUTTypeURLBookmarkData", "public.data", "", ""},
    {"public.filename-extension", "kUTTagClassFilenameExtension", "", "", ""},
    {"public.mime-type", "kUTTagClassMIMEType", "", "", ""},
    // Text
    {"public.text", "kUTTypeText", "public.data public.content", "", "text/plain"},
    {"public.plain-text", "kUTTypePlainText", "public.text", "txt text", "text/plain"},
    {"public.utf8-plain-text", "kUTTypeUTF8PlainText", "public.plain-text", "", "text/plain;charset=utf-8"},
    {"public.utf16-external-plain-text", "kUTTypeUTF16ExternalPlainText", "public.plain-text", "", ""},
    {"public.utf16-plain-text", "kUTTypeUTF16PlainText", "public.plain-text", "", ""},
    {"public.delimited-values-text", "kUTTypeDelimitedText", "public.text", "", ""},
    {"public.comma-separated-values-text", "kUTTypeCommaSeparatedText", "public.delimited-values-text", "csv",
     "text/csv"},
    {"public.tab-separated-values-text", "kUTTypeTabSeparatedText", "public.delimited-values-text", "tsv",
     "text/tab-separated-values"},
    {"public.utf8-tab-separated-values-text", "kUTTypeUTF8TabSeparatedText", "public.tab-separated-values-text", "",
     ""},
    {"public.rtf", "kUTTypeRTF", "public.text", "rtf", "text/rtf"},
    {"com.apple.rtfd", "kUTTypeRTFD", "com.apple.package public.composite-content", "rtfd", ""},
    {"com.apple.flat-rtfd", "kUTTypeFlatRTFD", "public.data public.composite-content", "", ""},
    {"com.apple.txn.text-multimedia-data", "kUTTypeTXNTextAndMultimediaData", "public.data public.composite-content",
     "", ""},
    {"com.apple.ink.inktext", "kUTTypeInkText", "public.data", "", ""},
    {"public.html", "kUTTypeHTML", "public.text", "html htm shtml", "text/html"},
    {"public.xml", "kUTTypeXML", "public.text", "xml", "application/xml"},
    {"public.json", "kUTTypeJSON", "public.text", "json", "application/json"},
    {"public.source-code", "kUTTypeSourceCode", "public.plain-text", "", ""},
    {"public.assembly-source", "kUTTypeAssemblyLanguageSource", "public.source-code", "s", ""},
    {"public.c-source", "kUTTypeCSource", "public.source-code", "c", "text/x-csrc"},
    {"public.objective-c-source", "kUTTypeObjectiveCSource", "public.source-code", "m", ""},
    {"public.c-plus-plus-source", "kUTTypeCPlusPlusSource", "public.source-code", "cpp cc cxx c++ cp", "text/x-c++src"},
    {"public.objective-c-plus-plus-source", "kUTTypeObjectiveCPlusPlusSource", "public.source-code", "mm", ""},
    {"public.c-header", "kUTTypeCHeader", "public.source-code", "h", "text/x-chdr"},
    {"public.c-plus-plus-header", "kUTTypeCPlusPlusHeader", "public.source-code", "hpp hh hxx h++", ""},
    {"com.sun.java-source", "kUTTypeJavaSource", "public.source-code", "java", "text/x-java"},
    {"public.script", "kUTTypeScript", "public.source-code", "", ""},
    {"com.apple.applescript.text", "kUTTypeAppleScript", "public.script", "applescript", ""},
    {"com.netscape.javascript-source", "kUTTypeJavaScript", "public.script", "js jscript javascript",
     "text/javascript"},
    {"public.shell-script", "kUTTypeShellScript", "public.script", "sh command", "application/x-sh"},
    {"public.perl-script", "kUTTypePerlScript", "public.shell-script", "pl pm", "text/x-perl-script"},
    {"public.python-script", "kUTTypePythonScript", "public.shell-script", "py", "text/x-python-script"},
    {"public.ruby-script", "kUTTypeRubyScript", "public.shell-script", "rb rbw", "text/x-ruby-script"},
    {"public.php-script", "kUTTypePHPScript", "public.shell-script", "php php3 php4 ph3 ph4 phtml", "text/php"},
    {"public.vcard", "kUTTypeVCard", "public.text", "vcf vcard", "text/vcard"},
    {"com.apple.property-list", "kUTTypePropertyList", "public.data", "plist", ""},
    {"com.apple.xml-property-list", "kUTTypeXMLPropertyList", "public.xml com.apple.property-list", "", ""},
    {"com.apple.binary-property-list", "kUTTypeBinaryPropertyList", "com.apple.property-list", "", ""},
    {"public.log", nullptr, "public.plain-text", "log", "text/plain"},
    {"net.daringfireball.markdown", nullptr, "public.plain-text", "md markdown", "text/markdown"},
    // Internet locations
    {"com.apple.internet-location", "kUTTypeInternetLocation", "public.data", "", ""},
    {"com.apple.web-internet-location", nullptr, "com.apple.internet-location", "webloc", ""},
    {"com.microsoft.internet-shortcut", nullptr, "com.apple.internet-location", "url", "application/x-url"},
    {"com.apple.webarchive", "kUTTypeWebArchive", "public.data public.composite-content", "webarchive",
     "application/x-webarchive"},
    // Documents
    {"com.adobe.pdf", "kUTTypePDF", "public.data public.composite-content", "pdf", "application/pdf"},
    {"org.idpf.epub-container", "kUTTypeElectronicPublication", "public.data public.composite-content", "epub",
     "application/epub+zip"},
    {"public.presentation", "kUTTypePresentation", "public.composite-content", "", ""},
    {"public.spreadsheet", "kUTTypeSpreadsheet", "public.content", "", ""},
    {"com.microsoft.word.doc", nullptr, "public.data public.composite-content", "doc", "application/msword"},
    {"org.openxmlformats.wordprocessingml.document", nullptr, "public.data public.composite-content", "docx",
     "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"com.microsoft.excel.xls", nullptr, "public.data public.spreadsheet", "xls", "application/vnd.ms-excel"},
    {"org.openxmlformats.spreadsheetml.sheet", nullptr, "public.data public.spreadsheet", "xlsx",
     "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"com.microsoft.powerpoint.ppt", nullptr, "public.data public.presentation", "ppt",
     "application/vnd.ms-powerpoint"},
    {"org.openxmlformats.presentationml.presentation", nullptr, "public.data public.presentation", "pptx",
     "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"org.oasis-open.opendocument.text", nullptr, "public.data public.composite-content", "odt",
     "application/vnd.oasis.opendocument.text"},
    {"org.oasis-open.opendocument.spreadsheet", nullptr, "public.data public.spreadsheet", "ods",
     "application/vnd.oasis.opendocument.spreadsheet"},
    {"org.oasis-open.opendocument.presentation", nullptr, "public.data public.presentation", "odp",
     "application/vnd.oasis.opendocument.presentation"},
    {"com.apple.keynote.key", nullptr, "com.apple.package public.presentation", "key", ""},
    {"com.apple.iwork.pages.pages", nullptr, "com.apple.package public.composite-content", "pages", ""},
    {"com.apple.iwork.numbers.numbers", nullptr, "com.apple.package public.spreadsheet", "numbers", ""},
    {"public.font", "kUTTypeFont", "public.data", "", ""},
    {"public.truetype-ttf-font", nullptr, "public.font", "ttf", "font/ttf"},
    {"public.opentype-font", nullptr, "public.font", "otf", "font/otf"},
    {"public.3d-content", "kUTType3DContent", "public.content", "", ""},
    // Images
    {"public.image", "kUTTypeImage", "public.data public.content", "", ""},
    {"public.jpeg", "kUTTypeJPEG", "public.image", "jpeg jpg jpe", "image/jpeg"},
    {"public.jpeg-2000", "kUTTypeJPEG2000", "public.image", "jp2", "image/jp2"},
    {"public.png", "kUTTypePNG", "public.image", "png", "image/png"},
    {"com.compuserve.gif", "kUTTypeGIF", "public.image", "gif", "image/gif"},
    {"public.tiff", "kUTTypeTIFF", "public.image", "tiff tif", "image/tiff"},
    {"com.microsoft.bmp", "kUTTypeBMP", "public.image", "bmp", "image/bmp"},
    {"com.microsoft.ico", "kUTTypeICO", "public.image", "ico", "image/vnd.microsoft.icon"},
    {"com.apple.icns", "kUTTypeAppleICNS", "public.image", "icns", ""},
    {"com.apple.pict", "kUTTypePICT", "public.image", "pict pct", "image/pict"},
    {"com.apple.quicktime-image", "kUTTypeQuickTimeImage", "public.image", "qtif qif", ""},
    {"public.camera-raw-image", "kUTTypeRawImage", "public.image", "", ""},
    {"public.svg-image", "kUTTypeScalableVectorGraphics", "public.image", "svg svgz", "image/svg+xml"},
    {"public.heic", nullptr, "public.image", "heic", "image/heic"},
    {"public.heif", nullptr, "public.image", "heif", "image/heif"},
    {"org.webmproject.webp", nullptr, "public.image", "webp", "image/webp"},
    // Audio and video
    {"public.audiovisual-content", "kUTTypeAudiovisualContent", "public.data public.content", "", ""},
    {"public.audio", "kUTTypeAudio", "public.audiovisual-content", "", ""},
    {"public.movie", "kUTTypeMovie", "public.audiovisual-content", "", ""},
    {"public.video", "kUTTypeVideo", "public.movie", "", ""},
    {"public.mp3", "kUTTypeMP3", "public.audio", "mp3", "audio/mpeg"},
    // Audio in an MPEG-4 container is audio, not a movie, so it opens in the
    // music player.
    {"public.mpeg-4-audio", "kUTTypeMPEG4Audio", "public.audio", "m4a m4r m4b", "audio/mp4"},
    {"com.apple.protected-mpeg-4-audio", "kUTTypeAppleProtectedMPEG4Audio", "public.audio", "m4p", ""},
    {"com.apple.protected-mpeg-4-video", "kUTTypeAppleProtectedMPEG4Video", "com.apple.m4v-video", "", ""},
    {"com.apple.m4v-video", nullptr, "public.movie", "m4v", "video/x-m4v"},
    {"public.aiff-audio", "kUTTypeAudioInterchangeFileFormat", "public.audio", "aiff aif", "audio/aiff"},
    {"public.aifc-audio", nullptr, "public.audio", "aifc", ""},
    {"com.microsoft.waveform-audio", "kUTTypeWaveformAudio", "public.audio", "wav wave", "audio/wav"},
    {"public.midi-audio", "kUTTypeMIDIAudio", "public.audio", "mid midi smf kar", "audio/midi"},
    {"public.aac-audio", nullptr, "public.audio", "aac adts", "audio/aac"},
    {"org.xiph.flac", nullptr, "public.audio", "flac", "audio/flac"},
    {"org.xiph.ogg-audio", nullptr, "public.audio", "ogg oga opus", "audio/ogg"},
    {"com.apple.coreaudio-format", nullptr, "public.audio", "caf", "audio/x-caf"},
    {"public.m3u-playlist", "kUTTypeM3UPlaylist", "public.text public.audio", "m3u m3u8", "audio/mpegurl"},
    {"public.mpeg", "kUTTypeMPEG", "public.movie", "mpeg mpg mpe m75 m15", "video/mpeg"},
    {"public.mpeg-2-video", "kUTTypeMPEG2Video", "public.movie", "m2v", "video/mpeg2"},
    {"public.mpeg-2-transport-stream", "kUTTypeMPEG2TransportStream", "public.movie", "ts mts m2ts", "video/mp2t"},
    {"public.mpeg-4", "kUTTypeMPEG4", "public.movie", "mp4 mpg4", "video/mp4"},
    {"com.apple.quicktime-movie", "kUTTypeQuickTimeMovie", "public.movie", "mov qt", "video/quicktime"},
    {"public.avi", "kUTTypeAVIMovie", "public.movie", "avi vfw", "video/avi"},
    {"org.matroska.mkv", nullptr, "public.movie", "mkv", "video/x-matroska"},
    {"org.webmproject.webm", nullptr, "public.movie", "webm", "video/webm"},
    {"com.microsoft.windows-media-wmv", nullptr, "public.movie", "wmv", "video/x-ms-wmv"},
    {"public.3gpp", nullptr, "public.movie", "3gp 3gpp", "video/3gpp"},
    {"com.adobe.flash.video", nullptr, "public.movie", "flv", "video/x-flv"},
    // Archives and executables
    {"public.archive", nullptr, "public.data", "", ""},
    {"public.zip-archive", "kUTTypeZipArchive", "public.archive", "zip", "application/zip"},
    {"org.gnu.gnu-zip-archive", "kUTTypeGNUZipArchive", "public.archive", "gz gzip", "application/gzip"},
    {"public.bzip2-archive", "kUTTypeBzip2Archive", "public.archive", "bz2 bzip2", "application/x-bzip2"},
    {"public.tar-archive", nullptr, "public.archive", "tar", "application/x-tar"},
    {"org.7-zip.7-zip-archive", nullptr, "public.archive", "7z", "application/x-7z-compressed"},
    {"com.rarlab.rar-archive", nullptr, "public.archive", "rar", "application/vnd.rar"},
    {"com.sun.java-archive", "kUTTypeJavaArchive", "public.zip-archive public.executable", "jar",
     "application/java-archive"},
    {"com.sun.java-class", "kUTTypeJavaClass", "public.executable", "class", ""},
    {"public.executable", nullptr, "public.item", "", ""},
    {"public.unix-executable", "kUTTypeUnixExecutable", "public.data public.executable", "", ""},
    {"com.microsoft.windows-executable", "kUTTypeWindowsExecutable", "public.data public.executable", "exe",
     "application/x-msdownload"},
    {"com.apple.application-file", "kUTTypeApplicationFile", "public.data public.executable", "", ""},
    {"com.rsa.pkcs-12", "kUTTypePKCS12", "public.data", "p12 pfx", "application/x-pkcs12"},
    {"public.x509-certificate", "kUTTypeX509Certificate", "public.data", "cer crt der", "application/x-x509-ca-cert"},
};

// Built from kTypes in array order. When two rows share an extension or a MIME type, the earlier
// row keeps the key, because later inserts are skipped.
struct Tables {
    // Points into kTypes, whose rows live for the whole program.
    QHash<QString, const TypeEntry *> byId;
    QHash<QString, QString> byExtension; // lower-case extension -> identifier
    QHash<QString, QString> byMime;
    // Holds only rows whose constant is not null.
    QHash<QString, QString> byConstant;

    Tables()
    {
        for (const TypeEntry &t : kTypes) {
            const QString id = QString::fromLatin1(t.identifier);
            byId.insert(id, &t);
            if (t.constant)
                byConstant.insert(QString::fromLatin1(t.constant), id);
            // "jpeg jpg jpe" gives three keys, all mapping to public.jpeg; SkipEmptyParts turns an
            // empty extensions field into no keys.
            for (const QString &ext : QString::fromLatin1(t.extensions).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                if (!byExtension.contains(ext))
                    byExtension.insert(ext, id);
            const QString mime = QString::fromLatin1(t.mime);
            // "text/plain" sits on public.text, public.plain-text and public.log; public.text
            // comes first, so it keeps the key.
            if (!mime.isEmpty() && !byMime.contains(mime))
                byMime.insert(mime, id);
        }
    }
};

const Tables &tables()
{
    // A function-local static: built on the first call, and the language makes that first
    // initialization thread-safe.
    static const Tables t;
    return t;
}

// Marks identifiers made for extensions the table does not know; the rest of the identifier is the
// extension itself, so it can be read back.
const QString kDynamicPrefix = QStringLiteral("dyn.ext.");

// Parents of a type not in the table, guessed from its MIME type's family.
QStringList dynamicParents(const QString &identifier)
{
    // For "dyn.ext.xyz" this is "xyz".
    const QString ext = identifier.mid(kDynamicPrefix.size());
    static QMimeDatabase db;
    // A made-up name "x.ext" matched by extension only: no file is opened or read.
    const QMimeType mime = db.mimeTypeForFile(QStringLiteral("x.") + ext, QMimeDatabase::MatchExtension);
    QStringList parents;
    if (mime.isValid() && !mime.isDefault()) {
        const QString name = mime.name();
        // inherits() is tried first, so text types that derive from text/plain get the narrower
        // public.plain-text; any other text/ type gets public.text.
        if (mime.inherits(QStringLiteral("text/plain")))
            parents << QStringLiteral("public.plain-text");
        else if (name.startsWith(QLatin1String("text/")))
            parents << QStringLiteral("public.text");
        else if (name.startsWith(QLatin1String("image/")))
            parents << QStringLiteral("public.image");
        else if (name.startsWith(QLatin1String("audio/")))
            parents << QStringLiteral("public.audio");
        else if (name.startsWith(QLatin1String("video/")))
            parents << QStringLiteral("public.movie");
    }
    // Appended in every case, so each dynamic type conforms to public.data even when the MIME
    // lookup finds nothing.
    parents << QStringLiteral("public.data");
    return parents;
}

// Gives the parents of any identifier for conformanceClosure's walk.
QStringList parentsOf(const QString &identifier)
{
    const auto &t = tables();
    // Table rows answer their listed parents; the roots public.item and public.content answer
    // none.
    if (const TypeEntry *e = t.byId.value(identifier))
        return QString::fromLatin1(e->parents).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // No table row uses the prefix, so a dynamic identifier always reaches this branch and asks
    // the MIME database each time it is walked.
    if (identifier.startsWith(kDynamicPrefix))
        return dynamicParents(identifier);
    // Any other unknown identifier has no parents, so its closure is just itself.
    return {};
}

} // namespace

// Resolution order: the table's extension hash, then the MIME database's type for the extension,
// looked up in byMime by name and then by each alias, then a dynamic identifier. The result is
// never empty.
QString UTType::preferredIdentifierForExtension(const QString &extension)
{
    // Lower-casing makes "JPG" and "jpg" one key; the empty extension answers the generic
    // public.data.
    const QString ext = extension.toLower();
    if (ext.isEmpty())
        return QStringLiteral("public.data");
    const auto &t = tables();
    // "PNG" becomes "png" and answers public.png straight from the table.
    if (auto it = t.byExtension.constFind(ext); it != t.byExtension.cend())
        return *it;
    // Not in our table: ask the MIME database and map a known MIME type.
    static QMimeDatabase db;
    const QMimeType mime = db.mimeTypeForFile(QStringLiteral("x.") + ext, QMimeDatabase::MatchExtension);
    // The database's default type, returned when nothing matches, is skipped so that it does not
    // map every unknown extension to public.data.
    if (mime.isValid() && !mime.isDefault()) {
        if (auto it = t.byMime.constFind(mime.name()); it != t.byMime.cend())
            return *it;
        // A MIME type the table lists only under an alias still finds its row.
        for (const QString &alias : mime.aliases())
            if (auto it = t.byMime.constFind(alias); it != t.byMime.cend())
                return *it;
    }
    // "xyz" with no table or MIME match gives "dyn.ext.xyz", which preferredExtension turns back
    // into "xyz".
    return kDynamicPrefix + ext;
}

// Resolution order: the table's MIME hash, then the MIME database's preferred suffix through
// preferredIdentifierForExtension. The result is empty only when the database does not know the
// name or gives it no suffix.
QString UTType::preferredIdentifierForMIMEType(const QString &mimeType)
{
    const auto &t = tables();
    // "text/plain" answers public.text, the first row carrying it.
    if (auto it = t.byMime.constFind(mimeType.toLower()); it != t.byMime.cend())
        return *it;
    static QMimeDatabase db;
    const QMimeType mime = db.mimeTypeForName(mimeType);
    // Going through the extension path may still produce a dyn.ext. identifier for the suffix.
    if (mime.isValid() && !mime.preferredSuffix().isEmpty())
        return preferredIdentifierForExtension(mime.preferredSuffix());
    return {};
}

// Reverses the extension lookups for table and dynamic identifiers; any other identifier answers
// an empty string.
QString UTType::preferredExtension(const QString &identifier)
{
    if (const TypeEntry *e = tables().byId.value(identifier)) {
        const QString exts = QString::fromLatin1(e->extensions);
        // The first listed extension is the preferred one: public.jpeg answers "jpeg", and a row
        // without extensions answers an empty string.
        return exts.section(QLatin1Char(' '), 0, 0);
    }
    if (identifier.startsWith(kDynamicPrefix))
        return identifier.mid(kDynamicPrefix.size());
    return {};
}

// Never empty: the last fallback is application/octet-stream.
QString UTType::preferredMIMEType(const QString &identifier)
{
    // A row's own mime wins; a row with an empty mime field, such as public.c-plus-plus-header,
    // falls through to a lookup of its first extension, "hpp".
    if (const TypeEntry *e = tables().byId.value(identifier); e && *e->mime)
        return QString::fromLatin1(e->mime);
    const QString ext = preferredExtension(identifier);
    if (!ext.isEmpty()) {
        static QMimeDatabase db;
        const QMimeType mime = db.mimeTypeForFile(QStringLiteral("x.") + ext, QMimeDatabase::MatchExtension);
        // mimeTypeForFile returns the database's default type when nothing matches, and that type
        // is valid, so it is returned here.
        if (mime.isValid())
            return mime.name();
    }
    // Reached for identifiers without an extension, such as public.item or an unknown name.
    return QStringLiteral("application/octet-stream");
}

QStringList UTType::conformanceClosure(const QString &identifier)
{
    QStringList out;
    // An empty identifier has an empty closure, not even itself.
    if (identifier.isEmpty())
        return out;
    QSet<QString> seen;
    QStringList queue{identifier};
    // Breadth-first: public.png gives public.png, public.image, public.data, public.content,
    // public.item, in that order.
    while (!queue.isEmpty()) {
        const QString id = queue.takeFirst();
        // seen keeps a shared ancestor from appearing twice and ends the walk even if parents
        // formed a loop.
        if (seen.contains(id))
            continue;
        seen.insert(id);
        out << id;
        queue << parentsOf(id);
    }
    return out;
}

bool UTType::conformsTo(const QString &identifier, const QString &parent)
{
    // A type conforms to itself, since the closure begins with it.
    return conformanceClosure(identifier).contains(parent);
}

QStringList UTType::typeSetForExtension(const QString &extension)
{
    // Extension, then identifier, then ancestry: "jpg" gives public.jpeg, public.image,
    // public.data, public.content, public.item.
    return conformanceClosure(preferredIdentifierForExtension(extension));
}

// Unknown constant names answer an empty string, and so do types whose row has no constant, since
// they are never entered.
QString UTType::identifierForConstant(const QString &constantName) { return tables().byConstant.value(constantName); }

} // namespace platform
