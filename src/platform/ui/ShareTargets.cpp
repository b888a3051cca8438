/*
 * Carries out the mail, print and copy share targets on a list of items, each a QUrl or a value
 * convertible to text. printableKind classifies a local file by MIME type and is used by canPrint,
 * print, printWithDialog and copyToPasteboard, so all four agree on what counts as a PDF, picture,
 * text or HTML file. Mail builds xdg-email arguments and runs it as a child process, and copy
 * fills one QMimeData for the clipboard. Printing with the dialog picks a printer, checks each PDF
 * in turn through PdfCheck, then runs print() on a worker and reports back through Dispatch::main.
 */
#include "ShareTargets.h"

#include "PdfCheck.h"
#include "platform/foundation/Dispatch.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace platform {

namespace {

// When not empty, printWithDialog writes a PDF to this path instead of showing the print dialog.
QString g_printToFile;

// Texts larger than this are not put on the clipboard or printed whole.
constexpr qint64 kMaximumTextBytes = qint64(16) << 20;

enum class Printable { No, Pdf, Picture, Text, Html };

// Anything that is not a readable regular file is No; otherwise the first matching test below
// decides the kind.
Printable printableKind(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return Printable::No;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    if (type.inherits(QStringLiteral("application/pdf")))
        return Printable::Pdf;
    // Tested before text/plain, which HTML types inherit from, so HTML files are laid out as HTML
    // rather than printed as raw markup.
    if (type.inherits(QStringLiteral("text/html")))
        return Printable::Html;
    // A picture needs a format QImageReader can detect in the file, not just an image MIME type,
    // so an image Qt cannot decode is No.
    if (type.name().startsWith(QLatin1String("image/")) && !QImageReader::imageFormat(path).isEmpty())
        return Printable::Picture;
    if (type.inherits(QStringLiteral("text/plain")))
        return Printable::Text;
    return Printable::No;
}

// On failure sets *error and returns empty bytes, so error must point at a valid Error. Reads at
// most kMaximumTextBytes (16 << 20 = 16,777,216 bytes); longer files are cut short without an
// error.
QByteArray readText(const QString &path, Error *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = Error::make(Error::CocoaDomain, Error::FileReadUnknown, file.errorString());
        return {};
    }
    return file.read(kMaximumTextBytes);
}

// Draws `image` scaled to fit the page, centred.
void drawFitted(QPainter &painter, QPrinter *printer, const QImage &image)
{
    const QRect page = painter.viewport();
    // Example: viewport 1000×1400 and image 2000×1000 give a 1000×500 target placed at y = (1400 −
    // 500) / 2 = 450.
    const QSize size = image.size().scaled(page.size(), Qt::KeepAspectRatio);
    const QRect target(page.x() + (page.width() - size.width()) / 2, page.y() + (page.height() - size.height()) / 2,
                       size.width(), size.height());
    Q_UNUSED(printer);
    painter.drawImage(target, image);
}

} // namespace

// An empty list, or one holding only invalid variants and empty URLs, has nothing to send.
bool ShareTargets::canMail(const QVariantList &items)
{
    for (const QVariant &item : items)
        if (item.isValid() && !(item.typeId() == QMetaType::QUrl && item.toUrl().isEmpty()))
            return true;
    return false;
}

// Local file URLs become attachments, while web URLs and non-empty texts are joined by newlines
// into the body in item order. Example: a file /tmp/a.pdf then the text "hi" give --utf8 --body hi
// --attach /tmp/a.pdf; --subject is added only for a non-empty subject.
QStringList ShareTargets::mailArguments(const QVariantList &items, const QString &subject)
{
    QStringList args{QStringLiteral("--utf8")};
    QStringList body;
    QStringList attachments;
    for (const QVariant &item : items) {
        if (item.typeId() == QMetaType::QUrl) {
            const QUrl url = item.toUrl();
            if (url.isLocalFile())
                attachments << url.toLocalFile();
            else if (!url.isEmpty())
                body << url.toString();
        } else if (item.canConvert<QString>() && !item.toString().isEmpty()) {
            body << item.toString();
        }
    }
    if (!subject.isEmpty())
        args << QStringLiteral("--subject") << subject;
    if (!body.isEmpty())
        args << QStringLiteral("--body") << body.join(QLatin1Char('\n'));
    for (const QString &path : std::as_const(attachments))
        args << QStringLiteral("--attach") << path;
    return args;
}

void ShareTargets::composeMail(const QVariantList &items, const QString &subject,
                               std::function<void(const Error &)> done)
{
    // Parented to qApp so it outlives this call; whichever handler below reports the outcome also
    // schedules its deletion.
    auto *process = new QProcess(qApp);
    process->setProgram(QStringLiteral("xdg-email"));
    process->setArguments(mailArguments(items, subject));
    // The mail program's error output goes straight to this program's stderr.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(process, &QProcess::finished, process, [process, done](int code, QProcess::ExitStatus status) {
        Error error;
        // A crash and a non-zero exit code both count as failure.
        if (status != QProcess::NormalExit || code != 0)
            error = Error::make(Error::CocoaDomain, Error::FileReadUnknown,
                                QApplication::translate("ShareTargets", "The mail program could not be started."));
        process->deleteLater();
        if (done)
            done(error);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, done](QProcess::ProcessError e) {
        // Only FailedToStart is handled here, because a process that never started does not emit
        // finished; other errors are followed by finished, which reports them.
        if (e != QProcess::FailedToStart)
            return;
        process->deleteLater();
        if (done)
            done(Error::make(Error::CocoaDomain, Error::FileReadUnknown,
                             QApplication::translate("ShareTargets", "xdg-email is not installed.")));
    });
    process->start();
}

bool ShareTargets::canPrint(const QVariantList &items)
{
    // Stricter than print: non-URL items must hold an actual QString, not merely something
    // convertible to one, and every URL must be a local printable file.
    if (items.isEmpty())
        return false;
    for (const QVariant &item : items) {
        if (item.typeId() == QMetaType::QUrl) {
            const QUrl url = item.toUrl();
            if (!url.isLocalFile() || printableKind(url.toLocalFile()) == Printable::No)
                return false;
        } else if (item.typeId() != QMetaType::QString) {
            return false;
        }
    }
    return true;
}

Error ShareTargets::print(const QVariantList &items, QPrinter *printer)
{
    QPainter painter;
    if (!painter.begin(printer))
        return Error::make(Error::CocoaDomain, Error::FileWriteUnknown,
                           QApplication::translate("ShareTargets", "The printer could not be opened."));
    bool first = true;
    // Starts a new page before every page except the first, so no blank page leads the job and
    // each item begins on a fresh page.
    const auto nextPage = [&] {
        if (!first)
            printer->newPage();
        first = false;
    };
    const auto printText = [&](const QString &text, bool html) {
        QTextDocument document;
        if (html)
            document.setHtml(text);
        else
            document.setPlainText(text);
        // The page size is the printer's printable area in device pixels, so the document
        // paginates to match the area the painter draws on.
        document.setPageSize(printer->pageLayout().paintRectPixels(printer->resolution()).size());
        const QSizeF page = document.pageSize();
        for (int i = 0; i < document.pageCount(); ++i) {
            nextPage();
            painter.save();
            // For page i the painter is shifted up by i page heights and drawing is limited to
            // that page's slice; with page height 1000, page 2 draws document y 2000–3000 at
            // 0–1000.
            painter.translate(0, -page.height() * i);
            document.drawContents(&painter, QRectF(0, page.height() * i, page.width(), page.height()));
            painter.restore();
        }
    };
    Error error;
    for (const QVariant &item : items) {
        // Any non-URL item prints as plain text through toString.
        if (item.typeId() != QMetaType::QUrl) {
            printText(item.toString(), false);
            continue;
        }
        const QString path = item.toUrl().toLocalFile();
        switch (printableKind(path)) {
        case Printable::Pdf: {
            QPdfDocument pdf;
            pdf.load(path);
            if (pdf.status() != QPdfDocument::Status::Ready) {
                error = Error::make(Error::CocoaDomain, Error::FileReadCorruptFile,
                                    QApplication::translate("ShareTargets", "%1 could not be read.")
                                        .arg(QFileInfo(path).fileName()));
                break;
            }
            // Pages are drawn as pictures: at most 300 dots per inch, which
            // print sharp enough; the printer's full resolution (1200) would
            // make pictures of 140 million pixels per page.
            const double scale = std::min(1.0, 300.0 / std::max(1, printer->resolution()));
            // Example: at 1200 dpi the scale is 0.25, so a viewport 9600 pixels tall renders pages
            // at most 2400 pixels tall; at 300 dpi or less the scale is 1. The max(1, …) keeps a
            // zero resolution from dividing by zero.
            const QSize area = (QSizeF(painter.viewport().size()) * scale).toSize();
            for (int i = 0; i < pdf.pageCount(); ++i) {
                nextPage();
                // Each page's point size is scaled to fit that area keeping its shape, and
                // drawFitted then scales the rendered picture up to the full viewport.
                const QSize size = pdf.pagePointSize(i).toSize().scaled(area, Qt::KeepAspectRatio);
                drawFitted(painter, printer, pdf.render(i, size));
            }
            break;
        }
        case Printable::Picture: {
            QImageReader reader(path);
            reader.setAutoTransform(true);
            const QImage image = reader.read();
            if (image.isNull()) {
                error = Error::make(Error::CocoaDomain, Error::FileReadCorruptFile, reader.errorString());
                break;
            }
            nextPage();
            drawFitted(painter, printer, image);
            break;
        }
        case Printable::Text:
        case Printable::Html: {
            const QByteArray bytes = readText(path, &error);
            // printableKind is asked again here to choose between HTML and plain-text layout.
            if (!error)
                printText(QString::fromUtf8(bytes), printableKind(path) == Printable::Html);
            break;
        }
        case Printable::No:
            error = Error::make(Error::CocoaDomain, Error::FileReadUnknown,
                                QApplication::translate("ShareTargets", "%1 cannot be printed.")
                                    .arg(QFileInfo(path).fileName()));
            break;
        }
        // The first failing item ends the job; pages already drawn stay in it.
        if (error)
            break;
    }
    // Ends the painter on every path once begin has succeeded, including after an error.
    painter.end();
    return error;
}

void ShareTargets::setPrintToFile(const QString &pdfPath)
{
    g_printToFile = pdfPath;
}

void ShareTargets::printWithDialog(const QVariantList &items, const QString &jobName,
                                   std::function<void(const Error &)> done)
{
    // Shared ownership keeps the printer alive through the PdfCheck callbacks and the worker, long
    // after this function returns.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobName);
    // A print-to-file path skips the dialog; otherwise the dialog runs modally here, and
    // cancelling it reports UserCancelled.
    if (!g_printToFile.isEmpty()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(g_printToFile);
    } else {
        QPrintDialog dialog(printer.get(), QApplication::activeWindow());
        if (dialog.exec() != QDialog::Accepted) {
            done(Error::make(Error::CocoaDomain, Error::UserCancelled, QString()));
            return;
        }
    }
    // Only PDF items are collected for the PdfCheck pass; every other item goes straight to
    // print().
    QStringList pdfs;
    for (const QVariant &item : items) {
        if (item.typeId() == QMetaType::QUrl && printableKind(item.toUrl().toLocalFile()) == Printable::Pdf)
            pdfs << item.toUrl().toLocalFile();
    }
    // The PDFs one after the other, then the printing itself on a worker.
    auto next = std::make_shared<std::function<void(qsizetype)>>();
    *next = [items, printer, pdfs, done, next](qsizetype index) {
        // Step index checks pdfs[index] and, on the verdict Opens, continues with index + 1; once
        // past the last PDF it falls through to printing.
        if (index < pdfs.size()) {
            PdfCheck::check(pdfs.at(index), qApp, [index, pdfs, done, next](const PdfCheck::Result &result) {
                // Any verdict but Opens stops the chain and reports the message from
                // PdfCheck::describe, clearing *next just as the printing path does.
                if (result.verdict != PdfCheck::Verdict::Opens) {
                    *next = nullptr;
                    done(Error::make(Error::CocoaDomain, Error::FileReadCorruptFile,
                                     PdfCheck::describe(pdfs.at(index), result.verdict)));
                    return;
                }
                (*next)(index + 1);
            });
            return;
        }
        // print() runs off the main thread, and its result goes back through Dispatch::main before
        // done is called.
        Dispatch::global([items, printer, done, next] {
            const Error error = print(items, printer.get());
            Dispatch::main([done, error, next] {
                *next = nullptr; // ends the cycle of the shared function
                done(error);
            });
        });
    };
    (*next)(0);
}

bool ShareTargets::canCopy(const QVariantList &items)
{
    return canMail(items);
}

void ShareTargets::copyToPasteboard(const QVariantList &items)
{
    // Handed to the clipboard at the end, which takes ownership of it.
    auto *data = new QMimeData;
    QList<QUrl> urls;
    QStringList texts;
    for (const QVariant &item : items) {
        if (item.typeId() == QMetaType::QUrl) {
            if (!item.toUrl().isEmpty())
                urls << item.toUrl();
        } else if (item.canConvert<QString>()) {
            texts << item.toString();
        }
    }
    if (!urls.isEmpty())
        data->setUrls(urls); // text/uri-list, and the addresses as text
    // With exactly one local-file URL and no texts, the file's content is added too: a text or
    // HTML file as plain text (up to 16 MiB), a picture as image data. Other kinds and read
    // failures leave only the URL.
    if (urls.size() == 1 && texts.isEmpty() && urls.first().isLocalFile()) {
        // One file: its content too, as a program pasting text or a picture expects.
        const QString path = urls.first().toLocalFile();
        switch (printableKind(path)) {
        case Printable::Text:
        case Printable::Html: {
            Error error;
            const QByteArray bytes = readText(path, &error);
            if (!error)
                data->setText(QString::fromUtf8(bytes));
            break;
        }
        case Printable::Picture: {
            QImageReader reader(path);
            reader.setAutoTransform(true);
            const QImage image = reader.read();
            if (!image.isNull())
                data->setImageData(image);
            break;
        }
        default:
            break;
        }
    }
    // Reached with texts only when the single-file branch was skipped, so it never overwrites a
    // file's content.
    if (!texts.isEmpty())
        data->setText(texts.join(QLatin1Char('\n')));
    QApplication::clipboard()->setMimeData(data);
}

} // namespace platform
