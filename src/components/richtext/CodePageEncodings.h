#pragma once

#include <QByteArrayView>
#include <QString>

/*
 * The single-byte code pages most text files come in, told from the bytes
 * where the text leaves no doubt, so that ICU's detector is asked only about
 * the rest (see EastAsianEncodings for why):
 *
 *  - Windows-1252: a Latin text with few non-ASCII bytes, every one of them a
 *    letter of French, German, Spanish and their neighbours or common
 *    punctuation there, and reading as plausible text. The pages of Central
 *    Europe, the Baltic and Turkey give their own letters to bytes outside
 *    that set (ł ą ě ř ő ş ğ ı ...), Latin-9 to ¤ ¼ ½ ¾, so their texts are
 *    not taken for it.
 *  - KOI8-R against Windows-1251: a text mostly of bytes above 0x80, all of
 *    them Cyrillic letters in both pages, but with small and capital letters
 *    swapped from one to the other: the reading with capitals only where
 *    words begin is the right one, the other (capitals after small letters
 *    inside words) plainly wrong. A text of one case only tells nothing.
 */
class CodePageEncodings {
public:
    static QString plainlyOneOf(QByteArrayView sample);
};
