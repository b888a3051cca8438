#include "SearchText.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <vector>

namespace platform::SearchText {

namespace {

bool isAscii(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// ASCII letters fold to lower case and nothing else changes: ICU's folding
// and decomposition agree with this on ASCII, which most names are.
QString foldedAscii(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        *d++ = QChar(u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u);
    }
    return out;
}

QString foldedIcu(const QString &text)
{
    const auto *src = reinterpret_cast<const UChar *>(text.utf16());
    const int32_t length = int32_t(text.size());
    // Case first: folding may bring out marks ("İ" becomes "i" and a dot
    // above), which the decomposition and the filter then take away.
    UErrorCode status = U_ZERO_ERROR;
    std::vector<UChar> caseFolded(size_t(length) * 3 + 4);
    int32_t foldedLength =
        u_strFoldCase(caseFolded.data(), int32_t(caseFolded.size()), src, length, U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status))
        return text.toCaseFolded();
    const UNormalizer2 *nfkd = unorm2_getNFKDInstance(&status);
    if (U_FAILURE(status))
        return text.toCaseFolded();
    std::vector<UChar> decomposed(size_t(foldedLength) * 4 + 4);
    int32_t decomposedLength = unorm2_normalize(nfkd, caseFolded.data(), foldedLength, decomposed.data(),
                                                int32_t(decomposed.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        decomposed.resize(size_t(decomposedLength) + 1);
        decomposedLength = unorm2_normalize(nfkd, caseFolded.data(), foldedLength, decomposed.data(),
                                            int32_t(decomposed.size()), &status);
    }
    if (U_FAILURE(status))
        return text.toCaseFolded();
    QString out;
    out.reserve(decomposedLength);
    for (int32_t i = 0; i < decomposedLength;) {
        UChar32 c;
        U16_NEXT(decomposed.data(), i, decomposedLength, c);
        if (U_GET_GC_MASK(c) & U_GC_M_MASK)
            continue; // accents and every other combining mark
        out.append(QChar::fromUcs4(char32_t(c)));
    }
    return out;
}

} // namespace

QString folded(const QString &text) { return isAscii(text) ? foldedAscii(text) : foldedIcu(text); }

bool contains(const QString &haystack, const QString &needle) { return Needle(needle).matches(haystack); }

Needle::Needle(const QString &text) : m_folded(SearchText::folded(text)), m_ascii(isAscii(m_folded)) {}

bool Needle::matches(QStringView haystack) const
{
    if (m_folded.isEmpty())
        return true;
    // An ASCII name needs no folding beyond letter case.
    if (isAscii(haystack)) {
        if (!m_ascii)
            return false; // folding ASCII never makes other letters
        return haystack.contains(m_folded, Qt::CaseInsensitive);
    }
    return SearchText::folded(haystack.toString()).contains(m_folded);
}

bool Needle::matchesFolded(QStringView foldedHaystack) const
{
    return m_folded.isEmpty() || foldedHaystack.contains(QStringView(m_folded));
}

} // namespace platform::SearchText
