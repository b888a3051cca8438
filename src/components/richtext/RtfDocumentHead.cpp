/*
 * Saves an RtfDocumentHead as one dynamic property on a QTextDocument and reads it back, so the
 * reader's font table, colour table, code page and kept groups travel with the document to the
 * writer. store() turns fonts into three-element lists and colours into QVariants inside a single
 * QVariantMap, and of() reads the same keys back.
 */
#include "RtfDocumentHead.h"

#include <QTextDocument>
#include <QVariant>

namespace {
// store() and of() must use the same name, or of() finds nothing and returns a default head.
constexpr const char *kProperty = "brevaneRtfHead";
}

void RtfDocumentHead::store(QTextDocument *document) const
{
    if (!document)
        return;
    // An empty head clears the property, so of() later sees an empty map and returns defaults.
    if (isEmpty()) {
        document->setProperty(kProperty, QVariant());
        return;
    }
    QVariantList fontList;
    for (const Font &f : fonts)
        fontList.append(QVariant(QVariantList{f.index, f.name, f.charset}));
    QVariantList colorList;
    for (const QColor &c : colors)
        colorList.append(QVariant(c));
    document->setProperty(kProperty, QVariantMap{{QStringLiteral("fonts"), fontList},
                                                 {QStringLiteral("colors"), colorList},
                                                 {QStringLiteral("codePage"), codePage},
                                                 {QStringLiteral("defaultFont"), defaultFont},
                                                 {QStringLiteral("kept"), kept},
                                                 {QStringLiteral("layout"), layout}});
}

RtfDocumentHead RtfDocumentHead::of(const QTextDocument &document)
{
    RtfDocumentHead head;
    // A missing or non-map property converts to an empty map, which gives a default head with code
    // page 1252.
    const QVariantMap map = document.property(kProperty).toMap();
    if (map.isEmpty())
        return head;
    for (const QVariant &v : map.value(QStringLiteral("fonts")).toList()) {
        const QVariantList f = v.toList();
        // Each font was stored as [index, name, charset]; an entry of any other size is skipped
        // rather than read in part.
        if (f.size() == 3)
            head.fonts.append({f.at(0).toInt(), f.at(1).toString(), f.at(2).toInt()});
    }
    for (const QVariant &v : map.value(QStringLiteral("colors")).toList())
        head.colors.append(v.value<QColor>());
    head.codePage = map.value(QStringLiteral("codePage"), 1252).toInt();
    head.defaultFont = map.value(QStringLiteral("defaultFont")).toInt();
    head.kept = map.value(QStringLiteral("kept")).toByteArray();
    head.layout = map.value(QStringLiteral("layout")).toByteArray();
    return head;
}
