#pragma once

#include "platform/foundation/Error.h"

#include <atomic>

class PdfFormFields;
class QPdfDocument;
class QPrinter;

// Prints a document: every page in the printer's range (all when no range
// is set), each rendered at the printer's resolution (at most 300 dpi) as
// the viewer shows it (annotations, and the form fields of `forms` filled
// in) and fitted, centred, into the printable area. Runs on the calling
// thread and may be called off the main thread; checks `cancel` between
// pages.
class PdfPrinting {
public:
    static platform::Error printDocument(QPdfDocument *document, QPrinter *printer,
                                         const std::atomic<bool> *cancel = nullptr,
                                         const PdfFormFields *forms = nullptr);
};
