// The text editor's plain-text encodings: the menu that shows and changes
// them, reading the file again in another encoding, and the question when
// the text cannot be saved in its encoding.
#include "TextDocumentViewController.h"

#include "EditorScreenSupport.h"
#include "components/richtext/PlainTextDecoder.h"
#include "components/richtext/PlainTextEncoder.h"
#include "components/richtext/PlainTextFeeder.h"
#include "components/richtext/TextEncodings.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"

#include <QFileInfo>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

using platform::AlertAction;
using platform::AlertController;

namespace {

// The encoding askUnrepresentable falls back on; keepTextIn gives it no byte-order mark, since
// only UTF-16 and UTF-32 take one.
const QString kUtf8 = QStringLiteral("UTF-8");

// The menu marks what is in use.
QString checked(const QString &title, bool current)
{
    // For example, checked("UTF-8", true) gives "✓ UTF-8", while checked("UTF-8", false) returns
    // "UTF-8" unchanged.
    return current ? QStringLiteral("\u2713 ") + title : title;
}

// The edited-text question and the not-all-valid question both offer this action, so the same
// choice reads the same in both.
QString keepTitle(const QString &encoding)
{
    return QStringLiteral("Keep the Text, Save in %1").arg(TextEncodings::displayName(encoding));
}

} // namespace

// A zero count leaves any earlier summary, such as one from setUnkeptContent, in place. A positive
// count replaces it and clears the acceptance, so the next save in place asks again.
void TextDocumentViewController::setPlainTextSource(const PlainTextFormat &format, const QByteArray &bytes,
                                                    qsizetype invalidSequences)
{
    m_format = format;
    m_bytes = bytes;
    if (invalidSequences > 0) {
        m_unkept = lossSummary(invalidSequences);
        m_unkeptAccepted = false;
    }
}

// For example, 1 gives "a byte sequence that is not valid …" and 3 gives "3 byte sequences that
// are not valid …". The encoding named is m_format's, so callers must set m_format first, as
// applyReading does.
QString TextDocumentViewController::lossSummary(qsizetype invalidSequences) const
{
    const QString count = invalidSequences == 1 ? QStringLiteral("a byte sequence that is")
                                                : QStringLiteral("%1 byte sequences that are").arg(invalidSequences);
    return QStringLiteral("%1 not valid %2 (shown as \uFFFD)")
        .arg(count, TextEncodings::displayName(m_format.encoding));
}

// Refused while saving or loading, so the encoding cannot change under a write or while a reading
// is still pending.
void TextDocumentViewController::showEncodingMenu()
{
    if (!isPlainText() || m_saving || isLoading())
        return;
    auto *sheet = new AlertController(
        QStringLiteral("Text Encoding"),
        QStringLiteral("\"%1\" is read as %2, with %3 line ends. Another encoding reads the file again; the text is "
                       "saved in the encoding and with the line ends chosen here.")
            .arg(m_fileName, TextEncodings::label(m_format.encoding),
                 TextEncodings::lineEndingLabel(m_format.lineEnding)),
        AlertController::Style::ActionSheet);
    // The offered list may lack the encoding the file was read in; prepending it gives the check
    // mark an entry to land on.
    QList<TextEncodings::Entry> entries = TextEncodings::offered();
    const auto isCurrent = [this](const QString &name) {
        // Compared without case, so a format read as "utf-8" still marks the "UTF-8" entry.
        return name.compare(m_format.encoding, Qt::CaseInsensitive) == 0;
    };
    if (std::none_of(entries.cbegin(), entries.cend(), [&](const TextEncodings::Entry &e) { return isCurrent(e.name); }))
        entries.prepend({m_format.encoding, TextEncodings::label(m_format.encoding)});
    // The sheet's actions may run after the editor has gone; each one checks the guard before
    // calling in.
    const QPointer<TextDocumentViewController> self(this);
    for (const TextEncodings::Entry &entry : entries) {
        sheet->addAction(checked(entry.label, isCurrent(entry.name)), AlertAction::Style::Default,
                         [self, name = entry.name](AlertAction *) {
                             if (self)
                                 self->chooseEncoding(name);
                         });
    }
    sheet->addAction(QStringLiteral("Line Ends: %1\u2026").arg(TextEncodings::lineEndingLabel(m_format.lineEnding)),
                     AlertAction::Style::Default, [self](AlertAction *) {
                         if (self)
                             self->showLineEndingMenu();
                     });
    sheet->addAction(QStringLiteral("Cancel"), AlertAction::Style::Cancel);
    // When the sheet cannot be presented nothing owns it, so it is deleted here and the menu
    // simply does not appear.
    if (!topPresentedViewController()->present(sheet, true))
        delete sheet;
}

void TextDocumentViewController::showLineEndingMenu()
{
    if (!isPlainText() || m_saving)
        return;
    auto *sheet = new AlertController(QStringLiteral("Line Ends"),
                                      QStringLiteral("The line ends \"%1\" is saved with.").arg(m_fileName),
                                      AlertController::Style::ActionSheet);
    const QPointer<TextDocumentViewController> self(this);
    // The three line ends in fixed order; only the one in m_format carries the mark.
    for (const LineEnding ending : {LineEnding::Lf, LineEnding::CrLf, LineEnding::Cr}) {
        sheet->addAction(checked(TextEncodings::lineEndingLabel(ending), ending == m_format.lineEnding),
                         AlertAction::Style::Default, [self, ending](AlertAction *) {
                             if (self)
                                 self->chooseLineEnding(ending);
                         });
    }
    sheet->addAction(QStringLiteral("Cancel"), AlertAction::Style::Cancel);
    if (!topPresentedViewController()->present(sheet, true))
        delete sheet;
}

// m_lineEndingChosen makes this choice outlast a later reading in another encoding, which would
// otherwise bring back the detected line ends.
void TextDocumentViewController::chooseLineEnding(LineEnding ending)
{
    m_format.lineEnding = ending;
    m_lineEndingChosen = true;
    updateTitle();
}

// Three paths follow. With no bytes, the text is kept and only the saving encoding changes. An
// unedited text is read again without asking. An edited text asks first, because reading again
// discards the edits.
void TextDocumentViewController::chooseEncoding(const QString &encoding)
{
    if (!isPlainText() || m_saving || isLoading() || encoding.compare(m_format.encoding, Qt::CaseInsensitive) == 0
        || !TextEncodings::isSupported(encoding))
        return;
    // m_bytes is empty for a new document, and after a save in RTF or PDF, since writeFile clears
    // it then.
    if (m_bytes.isEmpty()) { // nothing to read again
        keepTextIn(encoding);
        return;
    }
    // With no document, or no edits since opening, there is nothing to lose by reading again.
    if (!document() || !document()->isModified()) {
        rereadAs(encoding);
        return;
    }
    const QString name = TextEncodings::displayName(encoding);
    auto *alert = new AlertController(
        QStringLiteral("Read \"%1\" Again as %2?").arg(m_fileName, name),
        QStringLiteral("The changes made since it was opened are lost. The text as it is now can be kept instead, "
                       "and saved in %1.")
            .arg(name),
        AlertController::Style::Alert);
    const QPointer<TextDocumentViewController> self(this);
    alert->addAction(QStringLiteral("Read Again"), AlertAction::Style::Destructive, [self, encoding](AlertAction *) {
        if (self)
            self->rereadAs(encoding);
    });
    alert->addAction(keepTitle(encoding), AlertAction::Style::Default, [self, encoding](AlertAction *) {
        if (self)
            self->keepTextIn(encoding);
    });
    alert->addAction(QStringLiteral("Cancel"), AlertAction::Style::Cancel);
    if (!topPresentedViewController()->present(alert, true))
        delete alert;
}

void TextDocumentViewController::rereadAs(const QString &encoding)
{
    // Decoding a large file takes a while: on a worker, Save off meanwhile.
    m_rereading = true;
    if (m_saveButton)
        m_saveButton->setEnabled(false);
    // A copy goes to the worker, so the decode never touches the member, which a save may replace
    // meanwhile.
    const QByteArray bytes = m_bytes;
    const QPointer<TextDocumentViewController> self(this);
    platform::Dispatch::global([bytes, encoding, self] {
        auto decoded = std::make_shared<DecodedText>(PlainTextDecoder::decodeAs(bytes, encoding));
        // Back on the main thread; the editor may have closed while the bytes were decoding.
        platform::Dispatch::main([decoded, encoding, self] {
            if (!self)
                return;
            // m_rereading is cleared first, so isLoading now depends on the feeder alone. Save
            // comes back only if no feeder is still filling the text.
            self->m_rereading = false;
            if (self->m_saveButton && !self->m_feeder)
                self->m_saveButton->setEnabled(true);
            // On failure the text, format and bytes stay as they were, and only the error is
            // shown.
            if (!decoded->ok) {
                editor::showError(self, QStringLiteral("\"%1\" cannot be read as %2: %3")
                                            .arg(self->m_fileName, TextEncodings::displayName(encoding),
                                                 decoded->error));
                return;
            }
            // A lossless reading replaces the text at once. Otherwise decoded is held by the
            // alert's action through the shared pointer, so "Show Anyway" can apply it later.
            if (decoded->isLossless()) {
                self->applyReading(*decoded);
                return;
            }
            const QString name = TextEncodings::displayName(encoding);
            auto *alert = new AlertController(
                QStringLiteral("\"%1\" Is Not All %2").arg(self->m_fileName, name),
                QStringLiteral("%1 byte sequences cannot be read as %2: they would show as \uFFFD, and saving over "
                               "the file would change them. The text as it is now can be kept instead, and saved in "
                               "%2.")
                    .arg(decoded->invalidSequences)
                    .arg(name),
                AlertController::Style::Alert);
            alert->addAction(QStringLiteral("Show Anyway"), AlertAction::Style::Destructive, [self, decoded](AlertAction *) {
                if (self)
                    self->applyReading(*decoded);
            });
            alert->addAction(keepTitle(encoding), AlertAction::Style::Default, [self, encoding](AlertAction *) {
                if (self)
                    self->keepTextIn(encoding);
            });
            alert->addAction(QStringLiteral("Cancel"), AlertAction::Style::Cancel);
            if (!self->topPresentedViewController()->present(alert, true))
                delete alert;
        });
    });
}

void TextDocumentViewController::applyReading(DecodedText &decoded)
{
    // Without the view there is no document to replace, so the format is left as it was too.
    if (!m_textView)
        return;
    // For example, a user who chose LF and then reads again as an encoding whose decode detects
    // CRLF still saves with LF.
    const LineEnding chosen = m_format.lineEnding;
    m_format = decoded.format;
    if (m_lineEndingChosen)
        m_format.lineEnding = chosen;
    // This runs after m_format is replaced, so the summary names the new encoding. A lossless
    // reading clears the summary.
    m_unkept = decoded.invalidSequences ? lossSummary(decoded.invalidSequences) : QString();
    m_unkeptAccepted = false;
    // A new document for the new reading: the old one (and a feeder still
    // filling it) goes.
    delete m_feeder;
    m_feeder = nullptr;
    // Spelling is checked once the text is all in, and only when it is short
    // enough: checking each slice as it goes in would hold the window.
    if (std::shared_ptr<SpellChecker> checker = m_textView->spellChecker()) {
        m_spellCheckerAfterFeed = std::move(checker);
        m_textView->setSpellChecker(nullptr);
    }
    // The new document takes the old one's default font, so the text looks the same after the
    // switch.
    auto *document = new QTextDocument;
    document->setDefaultFont(m_textView->document()->defaultFont());
    m_textView->setDocument(document);
    feedPlainText(std::move(decoded.text));
    // The caret goes to the start of the new text.
    m_textView->setTextCursor(QTextCursor(m_textView->document()));
    updateTitle();
}

void TextDocumentViewController::keepTextIn(const QString &encoding)
{
    // The text and m_bytes are untouched; only how the next save encodes the text changes. The
    // title then shows the new encoding.
    m_format.encoding = encoding;
    // UTF-16 and UTF-32 files start with their mark; the others go without.
    m_format.byteOrderMark = TextEncodings::isWide(encoding);
    updateTitle();
}

// Reached from writeFile before anything is written: m_saving is not set and Save is already
// enabled again. Each answer either writes or drops the pending save-as.
void TextDocumentViewController::askUnrepresentable(const EncodedText &encoded, const QString &fullPath, bool cloud)
{
    const QString name = TextEncodings::displayName(m_format.encoding);
    const QString count = encoded.unrepresentable == 1 ? QStringLiteral("a character")
                                                       : QStringLiteral("%1 characters").arg(encoded.unrepresentable);
    auto *alert = new AlertController(
        QStringLiteral("Some Characters Cannot Be Saved in %1").arg(name),
        QStringLiteral("\"%1\" holds %2 that %3 has no bytes for, such as \u201c%4\u201d. Save it in UTF-8 instead, "
                       "or choose another encoding.")
            .arg(QFileInfo(fullPath).fileName(), count, name, encoded.examples),
        AlertController::Style::Alert);
    const QPointer<TextDocumentViewController> self(this);
    alert->addAction(QStringLiteral("Save in UTF-8"), AlertAction::Style::Default, [self, fullPath, cloud](AlertAction *) {
        if (!self)
            return;
        // Switches to UTF-8 and writes at once to the same path and place the user picked.
        self->keepTextIn(kUtf8);
        self->writeFile(fullPath, cloud, SaveTxt);
    });
    alert->addAction(QStringLiteral("Choose Encoding\u2026"), AlertAction::Style::Default, [self](AlertAction *) {
        if (!self)
            return;
        // The save-as is dropped; after choosing an encoding, the user saves again.
        self->m_saveAs = false;
        self->showEncodingMenu();
    });
    alert->addAction(QStringLiteral("Cancel"), AlertAction::Style::Cancel, [self](AlertAction *) {
        if (self)
            self->m_saveAs = false;
    });
    if (!topPresentedViewController()->present(alert, true)) {
        delete alert; // never written with '?' for want of an answer
        m_saveAs = false;
    }
}
