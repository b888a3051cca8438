#pragma once

#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QSyntaxHighlighter>

#include <memory>

class Hunspell;

/*
 * Spelling by Hunspell with a dictionary installed on the system (the
 * folders the desktop's spell checkers share, or BREVANE_DICTIONARY_PATH). A
 * language without a dictionary has no checker. Answers are cached per word.
 */
class SpellChecker {
public:
    // The checker for `locale`'s language ("en_US", else any "en_*"), or null.
    static std::shared_ptr<SpellChecker> forLocale(const QLocale &locale);
    static std::shared_ptr<SpellChecker> forLanguage(const QString &language);
    ~SpellChecker();

    QString language() const { return m_language; }
    bool isCorrect(const QString &word);
    QStringList suggestions(const QString &word);

private:
    SpellChecker(std::unique_ptr<Hunspell> engine, const QString &language, bool utf8);
    std::string encode(const QString &word) const;
    QString decode(const std::string &word) const;

    std::unique_ptr<Hunspell> m_engine;
    QString m_language;
    bool m_utf8 = true;
    QHash<QString, bool> m_cache;
};

// Underlines the misspelled words of a document (a wavy line in the layout
// only: the document's own formats are not touched, so nothing is saved).
class SpellHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    SpellHighlighter(std::shared_ptr<SpellChecker> checker, const QColor &color, QTextDocument *document);

protected:
    void highlightBlock(const QString &text) override;

private:
    std::shared_ptr<SpellChecker> m_checker;
    QTextCharFormat m_misspelled;
};
