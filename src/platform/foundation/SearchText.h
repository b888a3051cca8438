#pragma once

#include <QString>

namespace platform {

// Text comparison for searches that ignore case and diacritics, as a person
// typing "resume" expects to find "Résumé.pdf".
namespace SearchText {

// The text with accents and other combining marks removed and case folded;
// compare two folded texts with plain string operations.
QString folded(const QString &text);
// Whether `needle` occurs in `haystack`, ignoring case and diacritics. An
// empty needle occurs everywhere.
bool contains(const QString &haystack, const QString &needle);

} // namespace SearchText
} // namespace platform
