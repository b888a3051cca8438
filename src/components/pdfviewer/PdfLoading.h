#pragma once

#include <QString>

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
