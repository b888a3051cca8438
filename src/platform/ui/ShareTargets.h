#pragma once

#include "platform/foundation/Error.h"

#include <QString>
#include <QVariantList>

#include <functional>

class QPrinter;

namespace platform {

/*
 * The share targets the desktop itself provides, on the items a share sheet
 * hands them (file QUrls, web QUrls, texts):
 * - mail: a new message in the desktop's mail program through `xdg-email`,
 *   files attached, texts and web addresses in the body;
 * - print: PDFs, pictures and texts through Qt Print Support (CUPS), each
 *   item from a new page;
 * - copy: the clipboard gets every URL as a uri-list, and the content of a
 *   single text or picture (texts also as text).
 * Main thread.
 */
class ShareTargets {
public:
    // True when there is something to send.
    static bool canMail(const QVariantList &items);
    // Starts the mail program; `done` runs on the main thread when
    // `xdg-email` has handed the message over (or failed to).
    static void composeMail(const QVariantList &items, const QString &subject,
                            std::function<void(const Error &)> done);
    // The arguments given to `xdg-email` for `items`.
    static QStringList mailArguments(const QVariantList &items, const QString &subject);

    // True when every item can be printed (a PDF, a picture, a text file or
    // a text) and there is at least one.
    static bool canPrint(const QVariantList &items);
    static Error print(const QVariantList &items, QPrinter *printer);
    // Prints to the printer the user picks in the print dialog, or, when a
    // file was set with setPrintToFile(), into that PDF file without asking.
    // The PDFs among the items are checked in the helper process first (see
    // PdfCheck: one the engine hangs on is refused with a message) and the
    // pages are drawn on a worker, so the window keeps answering; `done`
    // hears the outcome on the main thread.
    static void printWithDialog(const QVariantList &items, const QString &jobName,
                                std::function<void(const Error &)> done);
    static void setPrintToFile(const QString &pdfPath);

    static bool canCopy(const QVariantList &items);
    static void copyToPasteboard(const QVariantList &items);
};

} // namespace platform
