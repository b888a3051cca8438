#pragma once

#include <QByteArrayView>
#include <QString>

/*
 * Tells the East Asian multi-byte encodings apart from their bytes alone,
 * where the text leaves no doubt, so that ICU's detector (whose single-byte
 * half scores every language it knows and takes far longer than reading the
 * file) is asked only about the rest. Each encoding's byte structure is
 * checked over the sample, and its language's mark must show:
 *
 *  - Japanese (Shift_JIS, EUC-JP): a fifth or more of the characters are
 *    kana, which every Japanese sentence is full of and no other language
 *    writes.
 *  - Korean (EUC-KR): four fifths or more are Hangul syllables, and words are
 *    parted by spaces (Chinese writes none).
 *  - Chinese (GB18030, Big5): full-width punctuation of the one encoding and
 *    none of the other's: GB's comma and full stop (A3AC, A1A3) are not
 *    punctuation in Big5, and Big5's (A141, A143) are unassigned in GB.
 *
 * Anything less clear answers nothing.
 */
class EastAsianEncodings {
public:
    // Characters of two bytes or more the sample must hold to decide.
    static constexpr int MinimumCharacters = 8;

    // The encoding of `sample` when it is plainly one of the five; empty
    // otherwise. A sequence cut at the end of the sample does not count.
    static QString plainlyOneOf(QByteArrayView sample);
};
