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

// A content stream object holding `content`.
inline QByteArray pdfStream(const QByteArray &content)
{
    return "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// A three-page document as form programs write them: an outline
// (Introduction on page 1, Chapter Two on page 2 with Section 2.1 half way
// down it, Appendix on page 3) and, on page 1, form fields with values and
// without appearances of their own: a text field "name" holding "Ada
// Lovelace" on a yellow ground, a check box "agree" that is on and one
// "spam" that is off, a combo box "colour" set to "Green" in blue letters,
// and an empty text field "notes" of several lines. With `loopingOutline`
// the outline's Section 2.1 lists Chapter Two, its own parent, as its child.
inline QByteArray formAndOutlinePdf(bool loopingOutline = false)
{
    const QByteArray widget = "/Type /Annot /Subtype /Widget /P 3 0 R /F 4 ";
    return handWrittenPdf({
        "<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R /AcroForm << /Fields [11 0 R 12 0 R 13 0 R 14 0 R 15 0 R] "
        "/DA (/Helv 0 Tf 0 g) >> >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 16 0 R >> >> "
        "/Contents 17 0 R /Annots [11 0 R 12 0 R 13 0 R 14 0 R 15 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 16 0 R >> >> "
        "/Contents 18 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 16 0 R >> >> "
        "/Contents 19 0 R >>",
        "<< /Type /Outlines /First 7 0 R /Last 10 0 R /Count 4 >>",
        "<< /Title (Introduction) /Parent 6 0 R /Next 8 0 R /Dest [3 0 R /XYZ 0 792 0] >>",
        "<< /Title (Chapter Two) /Parent 6 0 R /Prev 7 0 R /Next 10 0 R /First 9 0 R /Last 9 0 R /Count 1 "
        "/Dest [4 0 R /XYZ 0 792 0] >>",
        loopingOutline ? "<< /Title (Section 2.1) /Parent 8 0 R /First 8 0 R /Last 8 0 R /Count 1 "
                         "/Dest [4 0 R /XYZ 0 400 0] >>"
                       : "<< /Title (Section 2.1) /Parent 8 0 R /Dest [4 0 R /XYZ 0 400 0] >>",
        "<< /Title (Appendix) /Parent 6 0 R /Prev 8 0 R /Dest [5 0 R /XYZ 0 792 0] >>",
        "<< " + widget + "/FT /Tx /T (name) /V (Ada Lovelace) /Rect [72 600 372 630] /DA (/Helv 14 Tf 0 g) "
        "/MK << /BG [1 1 0.6] /BC [0 0 0] >> >>",
        "<< " + widget + "/FT /Btn /T (agree) /V /Yes /AS /Yes /Rect [72 550 96 574] /MK << /BC [0 0 0] >> >>",
        "<< " + widget + "/FT /Btn /T (spam) /V /Off /AS /Off /Rect [72 510 96 534] /MK << /BC [0 0 0] >> >>",
        "<< " + widget + "/FT /Ch /Ff 131072 /T (colour) /Opt [(Red) (Green) (Blue)] /V (Green) "
        "/Rect [72 460 272 484] /DA (/Helv 12 Tf 0 0 1 rg) >>",
        "<< " + widget + "/FT /Tx /Ff 4096 /T (notes) /V () /Rect [72 380 372 440] /MK << /BC [0 0 0] >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        pdfStream("BT /F1 24 Tf 72 700 Td (Introduction) Tj ET"),
        pdfStream("BT /F1 24 Tf 72 700 Td (Chapter Two) Tj ET BT /F1 18 Tf 72 392 Td (Section 2.1) Tj ET"),
        pdfStream("BT /F1 24 Tf 72 700 Td (Appendix) Tj ET"),
    });
}
