/*
 * Finds a Hunspell dictionary on disk, loads it once for each requested language and shares it,
 * and underlines misspelled words in a document through a syntax highlighter. forLanguage searches
 * the dictionary folders, opens the engine and notes whether its dictionary is UTF-8; encode and
 * decode follow that choice for every word passed to and from Hunspell. isCorrect answers from a
 * cache held by each checker before it asks the engine. SpellHighlighter calls it for each word of
 * each block Qt rehighlights, so every highlighter holding the same checker shares one cache.
 */
#include "SpellChecker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextBoundaryFinder>

#include <hunspell.hxx>

namespace {

// When the cache reaches this size it is emptied as a whole; no single word is evicted.
constexpr int MaxCachedWords = 100000;
// Longer words are reported correct without asking the engine.
constexpr int MaxWordLength = 100;

// Folders from the variable come first, in their given order and split at colons, with empty
// pieces dropped; the system folders follow.
QStringList dictionaryFolders()
{
    QStringList folders;
    const QString custom = qEnvironmentVariable("BREVANE_DICTIONARY_PATH");
    if (!custom.isEmpty())
        folders += custom.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    folders << QStringLiteral("/usr/share/hunspell") << QStringLiteral("/usr/share/myspell/dicts")
            << QStringLiteral("/usr/share/myspell");
    return folders;
}

// The .aff path (beside its .dic) for `language`, or empty.
QString findDictionary(const QString &language, QString *found)
{
    // "pt_BR" gives "pt"; a name with no underscore gives itself.
    const QString base = language.section(QLatin1Char('_'), 0, 0);
    // The first pass looks only for the exact name, in every folder, before any regional variant
    // is considered.
    for (const QString &folder : dictionaryFolders()) {
        const QDir dir(folder);
        if (dir.exists(language + QStringLiteral(".aff")) && dir.exists(language + QStringLiteral(".dic"))) {
            *found = language;
            return dir.filePath(language);
        }
    }
    // The second pass takes the base language alone or any of its regions, in name order within
    // each folder, and the first folder with a match wins. For example, with "en_AU" absent, a
    // folder holding en_GB and en_US yields en_GB.
    for (const QString &folder : dictionaryFolders()) {
        const QDir dir(folder);
        const QStringList affs = dir.entryList({base + QStringLiteral("_*.aff"), base + QStringLiteral(".aff")},
                                               QDir::Files, QDir::Name);
        for (const QString &aff : affs) {
            const QString name = QFileInfo(aff).completeBaseName();
            // An .aff file without its .dic beside it is skipped.
            if (dir.exists(name + QStringLiteral(".dic"))) {
                *found = name;
                return dir.filePath(name);
            }
        }
    }
    return {};
}

} // namespace

std::shared_ptr<SpellChecker> SpellChecker::forLocale(const QLocale &locale)
{
    return forLanguage(locale.name());
}

std::shared_ptr<SpellChecker> SpellChecker::forLanguage(const QString &language)
{
    // Loading a dictionary takes a moment: the editors of one language share it.
    static QHash<QString, std::weak_ptr<SpellChecker>> loaded;
    // Only weak references are kept, so a dictionary stays loaded while some editor holds its
    // checker; after the last holder lets go, the next call loads it again.
    if (std::shared_ptr<SpellChecker> shared = loaded.value(language).lock())
        return shared;
    QString name;
    const QString base = findDictionary(language, &name);
    // A null checker is a valid answer; a SpellHighlighter given one highlights nothing.
    if (base.isEmpty())
        return {};
    const QByteArray aff = QFile::encodeName(base + QStringLiteral(".aff"));
    const QByteArray dic = QFile::encodeName(base + QStringLiteral(".dic"));
    auto engine = std::make_unique<Hunspell>(aff.constData(), dic.constData());
    const bool utf8 = QString::fromStdString(engine->get_dict_encoding()).compare(QLatin1String("UTF-8"),
                                                                                  Qt::CaseInsensitive) == 0;
    std::shared_ptr<SpellChecker> checker(new SpellChecker(std::move(engine), name, utf8));
    // The entry is keyed by the requested language, not by the dictionary found, so "en_AU"
    // falling back to en_GB loads its own copy apart from a request for "en_GB".
    loaded.insert(language, checker);
    return checker;
}

SpellChecker::SpellChecker(std::unique_ptr<Hunspell> engine, const QString &language, bool utf8)
    : m_engine(std::move(engine)), m_language(language), m_utf8(utf8)
{
}

SpellChecker::~SpellChecker() = default;

std::string SpellChecker::encode(const QString &word) const
{
    // A dictionary not in UTF-8 is handed Latin-1 bytes, one per character.
    return m_utf8 ? word.toStdString() : word.toLatin1().toStdString();
}

QString SpellChecker::decode(const std::string &word) const
{
    return m_utf8 ? QString::fromStdString(word) : QString::fromLatin1(word.data(), qsizetype(word.size()));
}

bool SpellChecker::isCorrect(const QString &word)
{
    // Empty and over-long words count as correct, so they are never underlined.
    if (word.isEmpty() || word.size() > MaxWordLength)
        return true;
    const auto cached = m_cache.constFind(word);
    if (cached != m_cache.cend())
        return *cached;
    const bool correct = m_engine->spell(encode(word));
    if (m_cache.size() >= MaxCachedWords)
        m_cache.clear();
    m_cache.insert(word, correct);
    return correct;
}

QStringList SpellChecker::suggestions(const QString &word)
{
    QStringList out;
    // Suggestions are not cached; each call asks the engine again.
    for (const std::string &s : m_engine->suggest(encode(word)))
        out << decode(s);
    return out;
}

SpellHighlighter::SpellHighlighter(std::shared_ptr<SpellChecker> checker, const QColor &color,
                                   QTextDocument *document)
    : QSyntaxHighlighter(document), m_checker(std::move(checker))
{
    m_misspelled.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    m_misspelled.setUnderlineColor(color);
}

void SpellHighlighter::highlightBlock(const QString &text)
{
    if (!m_checker)
        return;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() >= 0) {
        const qsizetype end = finder.position();
        // Only a boundary that ends a word closes a segment worth checking; the spaces and
        // punctuation between words end at other boundaries and are passed over.
        if (finder.boundaryReasons() & QTextBoundaryFinder::EndOfItem) {
            const QString word = text.mid(start, end - start);
            bool letters = false;
            bool digits = false;
            for (const QChar c : word) {
                letters = letters || c.isLetter();
                digits = digits || c.isDigit();
            }
            // Words with a digit, such as "mp3" or "2nd", and segments without a letter are never
            // checked.
            if (letters && !digits && !m_checker->isCorrect(word))
                setFormat(int(start), int(end - start), m_misspelled);
        }
        // The start moves on at every boundary, whether or not the segment was a word.
        start = end;
    }
}
