#include "SearchText.h"

namespace platform::SearchText {

QString folded(const QString &text)
{
    // Compatibility decomposition splits "é" into "e" and its accent and
    // ligatures such as "ﬁ" into their letters; the marks are then dropped.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing)
            continue;
        out.append(c);
    }
    return out.toCaseFolded();
}

bool contains(const QString &haystack, const QString &needle) { return folded(haystack).contains(folded(needle)); }

} // namespace platform::SearchText
