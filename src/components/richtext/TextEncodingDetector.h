#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

/*
 * ICU's charset detector, for the legacy encodings: the multi-byte ones of
 * East Asian texts and the single-byte code pages. Unicode encodings are
 * left to the caller (a byte-order mark and a UTF-8 check settle them
 * better), and so are the EBCDIC pages ICU also knows (a text file in one of
 * them is far rarer than a false match).
 *
 * ICU scores letter triples of each language it knows for every single-byte
 * page, so its time grows with what it is given: it looks at SampleBytes of
 * the text from just before its first non-ASCII byte, where the letters that
 * tell the encodings apart are.
 *
 * Each thread keeps its own detector; any thread may call.
 */
class TextEncodingDetector {
public:
    struct Candidate {
        QString name;   // as Qt's converters know it
        int confidence; // ICU's, 1 to 100
    };
    static constexpr qsizetype SampleBytes = 2048;

    // ICU's candidates for `bytes`, best first, only encodings that Qt can
    // convert.
    static QList<Candidate> candidates(QByteArrayView bytes);
    // The part of `bytes` the detector looks at.
    static QByteArrayView sample(QByteArrayView bytes);
};
