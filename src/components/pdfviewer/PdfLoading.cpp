#include "PdfLoading.h"

#include "PdfFormFields.h"

#include "platform/foundation/Dispatch.h"
#include "platform/ui/PdfCheck.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPdfBookmarkModel>
#include <QPdfDocument>
#include <QThread>
#include <QPointer>

#include <memory>

namespace {
QString tr(const char *text) { return QCoreApplication::translate("PdfLoading", text); }
QString quoted(const QString &path) { return QStringLiteral("\u201c%1\u201d").arg(QFileInfo(path).fileName()); }

// Why `path` is no file to give the engine; empty when it is one.
QString fileProblem(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return tr("The file %1 could not be found.").arg(quoted(path));
    if (info.isDir())
        return tr("%1 is a folder, not a PDF document.").arg(quoted(path));
    if (!info.isReadable())
        return tr("The file %1 could not be opened because you do not have permission to read it.").arg(quoted(path));
    return {};
}

// Each page's size in points. The engine finds a page by walking the page
// tree from the start, so asking for every page of a long document takes a
// time that grows with the square of its length (minutes for 100,000 pages):
// pages past the time budget are taken to be the size of the last one read,
// as pages of one document mostly are.
QList<QSizeF> readPageSizes(QPdfDocument *document)
{
    constexpr qint64 kBudgetMs = 1000;
    const int count = document->pageCount();
    QList<QSizeF> sizes;
    sizes.reserve(count);
    QElapsedTimer clock;
    clock.start();
    QSizeF last(612, 792); // US Letter where the engine knows no size
    for (int i = 0; i < count; ++i) {
        if (clock.elapsed() < kBudgetMs) {
            const QSizeF size = document->pagePointSize(i);
            if (size.width() >= 1 && size.height() >= 1)
                last = size;
        }
        sizes << last;
    }
    return sizes;
}

} // namespace

PdfLoadResult loadPdf(QPdfDocument *document, const QString &path, const QString &password)
{
    PdfLoadResult result;
    if (document->status() != QPdfDocument::Status::Null)
        document->close();
    result.errorText = fileProblem(path);
    if (!result.errorText.isEmpty())
        return result;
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

void loadPdfInBackground(const QString &path, const QString &password, QObject *context,
                         std::function<void(PdfLoaded &)> done, bool readOutline)
{
    const QPointer<QObject> guard(context);
    platform::PdfCheck::check(path, context, [path, password, guard, done, readOutline](
                                                 const platform::PdfCheck::Result &checked) {
        using Verdict = platform::PdfCheck::Verdict;
        if (checked.verdict != Verdict::Opens && checked.verdict != Verdict::NeedsPassword) {
            PdfLoaded loaded;
            // A missing file or a folder is said as such.
            loaded.result.errorText = fileProblem(path);
            if (loaded.result.errorText.isEmpty())
                loaded.result.errorText = platform::PdfCheck::describe(path, checked.verdict);
            done(loaded);
            return;
        }
        if (checked.verdict == Verdict::NeedsPassword && password.isEmpty()) {
            PdfLoaded loaded;
            loaded.result.needsPassword = true;
            loaded.result.errorText = tr("%1 is protected by a password.").arg(quoted(path));
            done(loaded);
            return;
        }
        auto loadOnWorker = [path, password, guard, done](bool outlineSafe) {
            // Made here, loaded there: the object lives on the main thread
            // and the worker only calls into it (the engine serialises its
            // calls). Nobody else sees it until the worker is done.
            auto *document = new QPdfDocument;
            QThread *mainThread = QThread::currentThread();
            platform::Dispatch::global([document, path, password, guard, done, outlineSafe, mainThread] {
                auto loaded = std::make_shared<PdfLoaded>();
                loaded->result = loadPdf(document, path, password);
                if (loaded->result.opened) {
                    loaded->pageSizes = readPageSizes(document);
                    loaded->formFields = PdfFormFields::read(path, password, document->pageCount());
                    if (outlineSafe) {
                        // The tree is read here, as long as the outline is.
                        loaded->outline = new QPdfBookmarkModel;
                        loaded->outline->setDocument(document);
                        loaded->outline->moveToThread(mainThread);
                    }
                }
                platform::Dispatch::main([document, loaded, guard, done] {
                    if (!guard || !loaded->result.opened) {
                        delete loaded->outline;
                        loaded->outline = nullptr;
                        closePdfInBackground(document);
                        if (guard)
                            done(*loaded);
                        return;
                    }
                    loaded->document = document;
                    done(*loaded);
                });
            });
        };
        // With a password the helper checks it too: the engine reads more
        // of a protected file once it can decrypt it.
        if (password.isEmpty()) {
            loadOnWorker(readOutline && checked.outlineReadable);
            return;
        }
        platform::PdfCheck::check(
            path, guard,
            [path, done, loadOnWorker, readOutline](const platform::PdfCheck::Result &again) {
                if (again.verdict == Verdict::Opens) {
                    loadOnWorker(readOutline && again.outlineReadable);
                    return;
                }
                PdfLoaded loaded;
                loaded.result.needsPassword = again.verdict == Verdict::NeedsPassword;
                loaded.result.errorText = loaded.result.needsPassword
                    ? tr("The password for %1 is incorrect.").arg(quoted(path))
                    : platform::PdfCheck::describe(path, again.verdict);
                done(loaded);
            },
            password);
    });
}

void closePdfInBackground(QPdfDocument *document)
{
    if (!document)
        return;
    // Closing a long document takes the engine a while: not on the main
    // thread. Nothing may use the document any more.
    document->setParent(nullptr);
    document->disconnect();
    document->moveToThread(nullptr);
    platform::Dispatch::global([document] { delete document; });
}
