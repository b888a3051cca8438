#pragma once

#include <QFile>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

// Words placed on the pages of the test documents: "Page N" near the top of
// every page and, on the second page only, `needle` just below it, so a
// search finds it there alone and its highlight belongs in the page's upper
// part.
inline const QString kNeedle = QStringLiteral("quokka");

// Writes an A4 PDF of `pages` pages with Qt's PDF writer; answers whether
// the file is there. Coordinates on the painter are points.
inline bool writeTestPdf(const QString &path, int pages)
{
    {
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72);
        QPainter painter(&writer);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(28);
        painter.setFont(font);
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                writer.newPage();
            painter.fillRect(QRect(60, 60, 200, 12), Qt::black);
            painter.drawText(QPoint(72, 120), QStringLiteral("Page %1").arg(page + 1));
            if (page == 1)
                painter.drawText(QPoint(72, 170), kNeedle);
            painter.drawText(QPoint(72, 700), QStringLiteral("haystack straw hay"));
        }
    }
    return QFile(path).size() > 0;
}

// Encrypts `input` with `password` (AES-256) into `output` with the qpdf
// program; false when qpdf is not installed or fails.
inline bool encryptPdf(const QString &input, const QString &output, const QString &password)
{
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    if (qpdf.isEmpty())
        return false;
    QProcess process;
    process.start(qpdf, {QStringLiteral("--encrypt"), password, password + QStringLiteral("-owner"),
                         QStringLiteral("256"), QStringLiteral("--"), input, output});
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
           QFile::exists(output);
}

// A PDF written object by object, with its cross-reference table: `objects`
// are the bodies of objects 1, 2, ...; object 1 is the catalogue.
inline QByteArray handWrittenPdf(const QList<QByteArray> &objects)
{
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
        QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// A page tree whose root lists itself among its kids: the PDF engine walks
// it for good (a few hundred bytes that once froze the viewer).
inline QByteArray selfContainingPageTree()
{
    return handWrittenPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"});
}
