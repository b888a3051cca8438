#pragma once

#include <QString>

namespace platform {

// Text comparison for searches that ignore case and diacritics, as a person
// typing "resume" expects to find "Résumé.pdf". Built on ICU: full case
// folding ("Straße" holds "STRASSE"), compatibility decomposition ("ﬁ" is
// "fi"), and every combining mark dropped. Any thread.
namespace SearchText {

// The text case folded, decomposed and without combining marks; compare two
// folded texts with plain string operations.
QString folded(const QString &text);
// Whether `needle` occurs in `haystack`, ignoring case and diacritics. An
// empty needle occurs everywhere.
bool contains(const QString &haystack, const QString &needle);

// A needle folded once, for matching many names.
class Needle {
public:
    explicit Needle(const QString &text);
    bool matches(QStringView haystack) const;
    // The same for a name already folded (folded() of it): a plain search
    // for the folded needle, for names folded once and kept.
    bool matchesFolded(QStringView foldedHaystack) const;
    bool isEmpty() const { return m_folded.isEmpty(); }
    QString folded() const { return m_folded; }

private:
    QString m_folded;
    bool m_ascii = true;
};

} // namespace SearchText
} // namespace platform
