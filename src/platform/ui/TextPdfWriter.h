#pragma once

#include "platform/foundation/Error.h"

#include <QString>

class QIODevice;
class QTextDocument;

namespace platform {

/*
 * Lays attributed text out on US Letter pages (612 x 792 points) and writes
 * them as a PDF: the text in the frame x 72, y 72, 468 wide and 648 high, each
 * page continuing where the last one ended (a line never straddles two
 * pages), and "Page N" centred in the band from 720 to 792 points. An empty
 * text still makes one page.
 *
 * The document is copied; the caller's document is not touched.
 */
class TextPdfWriter {
public:
    static constexpr double PageWidth = 612;
    static constexpr double PageHeight = 792;
    static constexpr double Margin = 72;
    static constexpr double LabelPointSize = 12;

    // Writes the PDF into `device` (open for writing); answers the page count,
    // or 0 with `error` set.
    static int write(const QTextDocument &document, QIODevice *device, Error *error = nullptr);
    // Writes to `path` through a temporary file renamed over it at the end.
    static int writeFile(const QTextDocument &document, const QString &path, Error *error = nullptr);
};

} // namespace platform
