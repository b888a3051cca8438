/*
 * Runs the external pdftotext tool over a PDF in its bounding-box layout mode and parses that
 * markup with regular expressions into pages and their lines, for tests that compare printed
 * output. available() tells whether the tool is on the PATH, so a caller can check it before
 * calling read(). read() returns an empty list when the tool does not finish in time or writes no
 * page markup. Word text is taken verbatim from between the word tags, so any entities in the
 * markup stay as written.
 */
#pragma once

#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>

// What a PDF shows, read with poppler's pdftotext: the pages' sizes and each
// page's lines (words joined by spaces, top to bottom) with their vertical
// position in points from the top.
namespace PdfText {

struct Line {
    QString text;
    double top = 0;
    double bottom = 0;
};
struct Page {
    double width = 0;
    double height = 0;
    QList<Line> lines;
};

inline bool available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

inline QList<Page> read(const QString &pdfPath)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox-layout"), pdfPath, QStringLiteral("-")});
    // The limit is 120000 ms, two minutes; on a timeout the caller cannot tell it apart from a PDF
    // with no pages.
    if (!process.waitForFinished(120000))
        return {};
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    QList<Page> pages;
    static const QRegularExpression pageRe(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">"));
    static const QRegularExpression lineRe(
        QStringLiteral("<line xMin=\"[\\d.]+\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"([\\d.]+)\">(.*?)</line>"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression wordRe(QStringLiteral("<word [^>]*>([^<]*)</word>"));
    // Splitting on the page tag leaves the preamble in chunk 0, which the loop skips. The prefix
    // is put back on each chunk so pageRe can match its header.
    const QStringList chunks = html.split(QStringLiteral("<page "));
    for (int i = 1; i < chunks.size(); ++i) {
        const QString chunk = QStringLiteral("<page ") + chunks.at(i);
        Page page;
        const auto pm = pageRe.match(chunk);
        page.width = pm.captured(1).toDouble();
        page.height = pm.captured(2).toDouble();
        // The lazy (.*?) together with DotMatchesEverythingOption lets a line's words span
        // newlines but stop at the first closing line tag. Only yMin and yMax are kept, as top and
        // bottom; the x bounds are matched and thrown away.
        for (auto it = lineRe.globalMatch(chunk); it.hasNext();) {
            const auto lm = it.next();
            Line line;
            line.top = lm.captured(1).toDouble();
            line.bottom = lm.captured(2).toDouble();
            QStringList words;
            for (auto w = wordRe.globalMatch(lm.captured(3)); w.hasNext();)
                words << w.next().captured(1);
            line.text = words.join(QLatin1Char(' '));
            page.lines << line;
        }
        pages << page;
    }
    return pages;
}

} // namespace PdfText
