#include "PdfLoading.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPdfDocument>

namespace {
QString tr(const char *text) { return QCoreApplication::translate("PdfLoading", text); }
QString quoted(const QString &path) { return QStringLiteral("\u201c%1\u201d").arg(QFileInfo(path).fileName()); }
} // namespace

PdfLoadResult loadPdf(QPdfDocument *document, const QString &path, const QString &password)
{
    PdfLoadResult result;
    if (document->status() != QPdfDocument::Status::Null)
        document->close();
    const QFileInfo info(path);
    if (!info.exists()) {
        result.errorText = tr("The file %1 could not be found.").arg(quoted(path));
        return result;
    }
    if (info.isDir()) {
        result.errorText = tr("%1 is a folder, not a PDF document.").arg(quoted(path));
        return result;
    }
    if (!info.isReadable()) {
        result.errorText =
            tr("The file %1 could not be opened because you do not have permission to read it.").arg(quoted(path));
        return result;
    }
    document->setPassword(password);
    switch (document->load(path)) {
    case QPdfDocument::Error::None:
        if (document->pageCount() > 0) {
            result.opened = true;
            return result;
        }
        result.errorText = tr("%1 could not be opened: it has no pages.").arg(quoted(path));
        break;
    case QPdfDocument::Error::IncorrectPassword:
        result.needsPassword = true;
        result.errorText = password.isEmpty() ? tr("%1 is protected by a password.").arg(quoted(path))
                                              : tr("The password for %1 is incorrect.").arg(quoted(path));
        break;
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        result.errorText = tr("%1 is protected in a way this viewer cannot open.").arg(quoted(path));
        break;
    case QPdfDocument::Error::FileNotFound:
        result.errorText = tr("The file %1 could not be found.").arg(quoted(path));
        break;
    default:
        result.errorText = tr("%1 could not be opened: it is damaged or is not a PDF document.").arg(quoted(path));
        break;
    }
    if (document->status() != QPdfDocument::Status::Null)
        document->close();
    return result;
}
