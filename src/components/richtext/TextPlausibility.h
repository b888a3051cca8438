#pragma once

#include <QStringView>

/*
 * How much a decoded text looks like a misreading: a text read in the wrong
 * code page shows control characters, unassigned and private-use code
 * points, half-width katakana, capitals inside lower-case words, letters of
 * two alphabets in one word and signs wedged between letters. The answer is
 * the share of the non-ASCII characters that look so, 0 (plausible) to 1.
 */
class TextPlausibility {
public:
    // Characters looked at (the start of the text).
    static constexpr qsizetype SampleCharacters = 32 * 1024;
    static double oddness(QStringView text);
};
