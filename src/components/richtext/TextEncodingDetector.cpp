/*
 * Runs ICU's charset detection on a slice of the input and keeps only the legacy encodings Qt can
 * convert, renamed to Qt's spelling. candidates takes the slice from sample and feeds it to a
 * detector kept for each thread. It then walks ICU's matches in their order and drops Unicode and
 * EBCDIC names, zero scores, and names already taken.
 */
#include "TextEncodingDetector.h"

#include "TextEncodings.h"

#include <unicode/ucsdet.h>

#include <algorithm>
#include <cstring>

namespace {

// The encodings ICU tells that are neither Unicode nor EBCDIC.
constexpr const char *kLegacy[] = {"Shift_JIS",    "EUC-JP",       "EUC-KR",       "GB18030",      "Big5",
                                   "ISO-2022-JP",  "ISO-2022-KR",  "ISO-2022-CN",  "ISO-8859-1",   "ISO-8859-2",
                                   "ISO-8859-5",   "ISO-8859-6",   "ISO-8859-7",   "ISO-8859-8",   "ISO-8859-8-I",
                                   "ISO-8859-9",   "windows-1250", "windows-1251", "windows-1252", "windows-1253",
                                   "windows-1254", "windows-1255", "windows-1256", "KOI8-R"};

// Exact, case-sensitive comparison against the names as ICU reports them.
bool isLegacy(const char *name)
{
    return std::any_of(std::begin(kLegacy), std::end(kLegacy), [name](const char *n) { return std::strcmp(n, name) == 0; });
}

// Owns the ICU handle and closes it on destruction; the handle is null when opening fails, and
// candidates then returns nothing.
class Detector {
public:
    Detector()
    {
        UErrorCode status = U_ZERO_ERROR;
        m_detector = ucsdet_open(&status);
        if (U_FAILURE(status))
            m_detector = nullptr;
    }
    ~Detector()
    {
        if (m_detector)
            ucsdet_close(m_detector);
    }
    Detector(const Detector &) = delete;
    Detector &operator=(const Detector &) = delete;

    UCharsetDetector *get() const { return m_detector; }

private:
    UCharsetDetector *m_detector = nullptr;
};

QString qtName(const char *icuName)
{
    // Visual and logical Hebrew decode alike; Qt knows the plain name.
    if (std::strcmp(icuName, "ISO-8859-8-I") == 0)
        return QStringLiteral("ISO-8859-8");
    return QString::fromLatin1(icuName);
}

} // namespace

QByteArrayView TextEncodingDetector::sample(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    // With no byte at or above 0x80, high is the end of the data.
    const auto *high = std::find_if(p, p + bytes.size(), [](uchar b) { return b >= 0x80; });
    // A little of the ASCII before it: the word the letter is in.
    const qsizetype from = std::max<qsizetype>(0, (high - p) - 64);
    // For 10000 bytes whose first high byte is at 5000, the sample starts at 4936 and spans 2048
    // bytes. For 10000 ASCII bytes it starts at 9936 and spans the last 64.
    return bytes.sliced(from, std::min(bytes.size() - from, SampleBytes));
}

QList<TextEncodingDetector::Candidate> TextEncodingDetector::candidates(QByteArrayView bytes)
{
    // An ICU detector holds its text and matches between calls, so each thread opens its own on
    // its first call.
    thread_local Detector detector;
    QList<Candidate> out;
    if (!detector.get() || bytes.isEmpty())
        return out;
    const QByteArrayView part = sample(bytes);
    UErrorCode status = U_ZERO_ERROR;
    // ICU keeps a pointer to the text rather than a copy; `part` points into `bytes`, which
    // outlives this call. By ICU's convention, a failure here leaves `status` set and detectAll
    // then returns at once.
    ucsdet_setText(detector.get(), part.data(), int32_t(part.size()), &status);
    int32_t count = 0;
    // The matches array belongs to the detector and is valid only until the next setText, so it is
    // used only within this call.
    const UCharsetMatch **matches = ucsdet_detectAll(detector.get(), &count, &status);
    if (U_FAILURE(status) || !matches)
        return out;
    for (int32_t i = 0; i < count; ++i) {
        // Each match gets its own status, so one failing match does not stop the rest.
        UErrorCode s = U_ZERO_ERROR;
        const char *name = ucsdet_getName(matches[i], &s);
        const int confidence = ucsdet_getConfidence(matches[i], &s);
        if (U_FAILURE(s) || !name || confidence <= 0 || !isLegacy(name))
            continue;
        const QString qt = qtName(name);
        // Both Hebrew names map to "ISO-8859-8", so a second hit is dropped and the first,
        // better-scored one is kept.
        if (std::none_of(out.cbegin(), out.cend(), [&qt](const Candidate &c) { return c.name == qt; })
            && TextEncodings::isSupported(qt))
            out.append({qt, confidence});
    }
    return out;
}
