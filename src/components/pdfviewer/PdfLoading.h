#pragma once

#include <QList>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

class PdfFormFields;
class QObject;
class QPdfBookmarkModel;

class QPdfDocument;

// What came of loading a PDF file.
struct PdfLoadResult {
    bool opened = false;
    bool needsPassword = false; // none or a wrong one was given
    QString errorText;          // for the person, naming the file; empty when opened
};

// Loads `path` into `document` (closing what it held). A missing, unreadable,
// damaged or empty (no pages) file leaves the document closed and answers a
// text that says which it was.
PdfLoadResult loadPdf(QPdfDocument *document, const QString &path, const QString &password = {});

// A document loaded in the background, ready for the main thread.
struct PdfLoaded {
    PdfLoadResult result;
    // When opened: the document, without parent; whoever gets it owns it.
    QPdfDocument *document = nullptr;
    // Each page's size in points (a letter page where the engine knows none),
    // read on the worker so that showing the pages does not ask the engine.
    QList<QSizeF> pageSizes;
    // The filled-in form fields, page by page (none for a document without
    // a form), read on the worker too.
    std::shared_ptr<const PdfFormFields> formFields;
    // When asked for and the outline is safe to read: the document's outline,
    // built on the worker, living on the main thread, without parent;
    // whoever gets it owns it and must delete it before the document goes.
    QPdfBookmarkModel *outline = nullptr;
};

// Loads `path` without holding up the main thread: the helper process checks
// the file first (see platform::PdfCheck; a file the engine hangs on is
// refused with a text that says so), then a worker loads it and reads its
// page sizes and form fields, and with `readOutline` its outline (unless the
// helper found that reading it crashes or stalls the engine). `done` runs on the main thread unless `context` has gone (the
// document is then deleted).
void loadPdfInBackground(const QString &path, const QString &password, QObject *context,
                         std::function<void(PdfLoaded &)> done, bool readOutline = false);

// Deletes `document` on a worker (closing a long document takes a while).
// Whatever showed it must have let go of it: renderers stopped, models reset.
void closePdfInBackground(QPdfDocument *document);
