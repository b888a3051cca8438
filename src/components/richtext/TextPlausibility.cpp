#include "TextPlausibility.h"

#include <algorithm>

namespace {

bool isOddCharacter(char32_t c)
{
    if (c < 0x20)
        return c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != 0x1B;
    if (c >= 0x7F && c <= 0x9F)
        return true;
    if (c >= 0xFF61 && c <= 0xFF9F) // half-width katakana: a Shift_JIS misreading of single bytes
        return true;
    if (c == 0xFFFD)
        return true;
    switch (QChar::category(c)) {
    case QChar::Other_NotAssigned:
    case QChar::Other_PrivateUse:
    case QChar::Other_Surrogate:
        return true;
    default:
        return false;
    }
}

// A sign that does not belong between two letters: symbols, and the
// punctuation of the Latin-1 row (a misread multi-byte text is full of both).
bool isWedge(char32_t c)
{
    if (c >= 0xA1 && c <= 0xBF)
        return c != 0xAA && c != 0xB5 && c != 0xBA && c != 0xB7; // ª µ º · are parts of words
    switch (QChar::category(c)) {
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        return true;
    default:
        return false;
    }
}

// Alphabets whose letters never share a word with each other's.
int alphabetOf(char32_t c)
{
    switch (QChar::script(c)) {
    case QChar::Script_Latin: return 1;
    case QChar::Script_Greek: return 2;
    case QChar::Script_Cyrillic: return 3;
    case QChar::Script_Hebrew: return 4;
    case QChar::Script_Arabic: return 5;
    case QChar::Script_Hangul: return 6;
    case QChar::Script_Thai: return 7;
    default: return 0; // Han, kana and the rest mix freely
    }
}

} // namespace

double TextPlausibility::oddness(QStringView text)
{
    text = text.left(SampleCharacters);
    qsizetype nonAscii = 0;
    qsizetype odd = 0;
    char32_t before = 0; // the character before `previous`
    char32_t previous = 0;
    for (auto it = text.begin(); it != text.end();) {
        char32_t c = it->unicode();
        if (QChar::isHighSurrogate(c) && it + 1 != text.end() && (it + 1)->isLowSurrogate()) {
            c = QChar::surrogateToUcs4(*it, *(it + 1));
            it += 2;
        } else {
            ++it;
        }
        const bool wide = c >= 0x80;
        if (wide)
            ++nonAscii;
        if (isOddCharacter(c)) {
            ++odd;
        } else if (QChar::isLetter(c) && QChar::isLetter(previous) && (wide || previous >= 0x80)) {
            // Inside a word: no capital after a small letter, one alphabet.
            const int a = alphabetOf(c);
            const int b = alphabetOf(previous);
            if ((QChar::isUpper(c) && QChar::isLower(previous)) || (a && b && a != b))
                ++odd;
        } else if (QChar::isLetter(c) && QChar::isLetter(before) && isWedge(previous)) {
            ++odd; // a sign between two letters
        }
        before = previous;
        previous = c;
    }
    if (nonAscii == 0)
        return odd > 0 ? 1.0 : 0.0;
    return std::min(1.0, double(odd) / double(nonAscii));
}
