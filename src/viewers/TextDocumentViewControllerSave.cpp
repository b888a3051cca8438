// The text editor's saving: in place, through the save screen, locally or in
// the cloud drive.
#include "TextDocumentViewController.h"

#include "EditorScreenSupport.h"
#include "components/richtext/PlainTextEncoder.h"
#include "components/richtext/RtfWriter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextPdfWriter.h"
#include "vocabulary/Notifications.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QTextDocument>

using platform::Error;

using editor::baseName;

// The screen gets the types, their descriptions, the current name, folder and cloud flag, with
// this editor as delegate. saveFileDetails receives its answer.
platform::NavigationController *TextDocumentViewController::prepareSaveScreen()
{
    return SaveTableViewController::instantiateNavigation(
        {fileTypes(), fileTypeDescriptions(), m_fileName, m_path, m_ubique, this});
}

SaveTableViewController *TextDocumentViewController::saveScreen() const
{
    return SaveTableViewController::saveScreenOf(m_saveNavigation);
}

void TextDocumentViewController::save()
{
    // Not before the whole text is in: a part would be written over the file.
    if (m_saving || m_saveNavigation || isLoading() || !confirmUnkeptContent())
        return;
    platform::NavigationController *navigation = prepareSaveScreen();
    // A missing screen fails like a write: the error is kept, saveFinished(false) is emitted and
    // the user is told.
    if (!navigation) {
        failSave(QDir(m_path).filePath(m_fileName),
                 Error::make(Error::CocoaDomain, Error::FileWriteUnknown, QStringLiteral("The save screen is missing.")));
        return;
    }
    // A new document, or a save-as, shows the screen. Save stays off until saveFileDetails
    // answers, or until presentation fails and the state is restored here.
    if (m_newFile) {
        if (m_saveButton)
            m_saveButton->setEnabled(false);
        m_saveNavigation = navigation;
        if (!present(navigation, true)) {
            delete navigation;
            if (m_saveButton)
                m_saveButton->setEnabled(true);
            m_saveAs = false;
        }
        return;
    }
    // In place: the save screen is not shown; its type choice for the name
    // (RTF when the extension names none of the types) decides the format.
    saveFileDetails(SaveTableViewController::saveScreenOf(navigation), QDir(m_path).filePath(m_fileName));
    // The screen was needed only for its type choice and was never shown, so it is freed here.
    delete navigation;
}

// save() returns once the screen is up, and the write comes later through saveFileDetails.
// m_newFile is restored at once, while m_saveAs stays set so finishSave keeps the editor open.
void TextDocumentViewController::saveAs()
{
    if (m_saving || m_saveNavigation || isLoading())
        return;
    const bool wasNew = m_newFile;
    m_newFile = true;
    m_saveAs = true;
    save();
    m_newFile = wasNew;
}

void TextDocumentViewController::saveFileDetails(SaveTableViewController *screen, const std::optional<QString> &file)
{
    // A cancelled screen gives no file or an empty one: Save comes back and the save-as is
    // dropped.
    m_saveNavigation = nullptr; // it is on its way out
    if (!screen || !file || file->isEmpty()) {
        if (m_saveButton)
            m_saveButton->setEnabled(true);
        m_saveAs = false;
        return;
    }
    // The screen's cloud flag and selected type decide where and how the file is written.
    writeFile(*file, screen->ubique(), screen->selectedType());
}

void TextDocumentViewController::writeFile(const QString &fullPath, bool cloud, int type)
{
    m_lastError = {};
    Error error;
    QByteArray data;
    if (type == SaveTxt) {
        const EncodedText text = encodePlainText();
        // Characters the encoding cannot hold lead to a question rather than a lossy write. Any
        // other encoding failure is reported through failSave below.
        if (!text.ok && text.unrepresentable > 0) {
            // Nothing is written until the user says how.
            if (m_saveButton)
                m_saveButton->setEnabled(true);
            askUnrepresentable(text, fullPath, cloud);
            return;
        }
        if (!text.ok)
            error = Error::make(Error::CocoaDomain, Error::FileWriteUnknown, text.error);
        data = text.bytes;
    } else {
        data = encode(type, fullPath, &error);
    }
    // Set before the error check, so failSave's reset and hiding of progress apply on every path.
    m_saving = true;
    m_progress.show(isViewLoaded() ? view() : nullptr);
    if (error) {
        failSave(fullPath, error);
        return;
    }
    // An RTFD package keeps its attachments; its text is TXT.rtf inside.
    QString writePath = fullPath;
    // An existing directory is taken as an RTFD package. Only RTF can go into it; a text or PDF
    // save over a folder fails.
    if (QFileInfo(fullPath).isDir()) {
        if (type != SaveRtf) {
            failSave(fullPath, Error::make(Error::CocoaDomain, Error::FileWriteFileExists,
                                           QStringLiteral("A folder of that name is in the way.")));
            return;
        }
        writePath = QDir(fullPath).filePath(QStringLiteral("TXT.rtf"));
    }
    // A cloud write passes the path as a URL, while a local write passes an empty URL. The
    // callback clears m_saving through finishSave or failSave.
    editor::writeDocument(this, cloud ? QUrl::fromLocalFile(writePath) : QUrl(), writePath, data,
                          [this, fullPath, cloud, type, data](const Error &written) {
                              if (written) {
                                  failSave(fullPath, written);
                                  return;
                              }
                              // Another encoding chosen later reads what the file holds now.
                              m_bytes = type == SaveTxt ? data : QByteArray();
                              finishSave(fullPath, cloud);
                          });
}

EncodedText TextDocumentViewController::encodePlainText() const
{
    // With no document, the empty result carries only the error, and writeFile reports it as a
    // failed save.
    QTextDocument *text = document();
    if (!text) {
        EncodedText none;
        none.error = QStringLiteral("There is no text to save.");
        return none;
    }
    // A plain-text view is encoded from the document's raw text; a rich view from its plain text,
    // with object placeholders removed.
    if (m_textView && m_textView->isPlainText()) {
        // The raw text: the plain one turns no-break spaces into spaces.
        return PlainTextEncoder::encode(text->toRawText(), m_format);
    }
    // Pictures and kept objects have no text: their place holders are not written.
    return PlainTextEncoder::encode(text->toPlainText().remove(QChar::ObjectReplacementCharacter), m_format);
}

QByteArray TextDocumentViewController::encode(int type, const QString &fullPath, Error *error) const
{
    QTextDocument *text = document();
    if (!text) {
        *error = Error::make(Error::CocoaDomain, Error::FileWriteUnknown, QStringLiteral("There is no text to save."));
        return {};
    }
    switch (type) {
    case SavePdf: {
        QByteArray pdf;
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        // A writer that makes no bytes yet sets no error still gets a message, naming the file, so
        // the failure is reported.
        if (platform::TextPdfWriter::write(*text, &buffer, error) == 0 && !*error)
            *error = Error::make(Error::CocoaDomain, Error::FileWriteUnknown,
                                 QStringLiteral("The PDF of \"%1\" could not be made.").arg(QFileInfo(fullPath).fileName()));
        return pdf;
    }
    default:
        return RtfWriter::write(*text);
    }
}

void TextDocumentViewController::finishSave(const QString &fullPath, bool cloud)
{
    // Name, folder and cloud flag come from the written path, so the next plain save goes to the
    // new name. m_url changes only for cloud saves.
    const QFileInfo info(fullPath);
    m_fileName = info.fileName();
    m_path = info.absolutePath();
    m_ubique = cloud;
    m_unkept.clear(); // the file now holds what the editor wrote
    if (cloud)
        m_url = QUrl::fromLocalFile(fullPath);
    m_saving = false;
    platform::NotificationCenter::defaultCenter().post(Notify::ScrollTableToFile, fullPath);
    // The browser is sent as the notification's object when there is one; otherwise the object is
    // empty.
    BatchActionFinished::post(m_browserScreen ? QVariant::fromValue(static_cast<QObject *>(m_browserScreen.data()))
                                              : QVariant(),
                              BatchAction::EditorSaved);
    m_progress.hide();
    if (m_saveButton)
        m_saveButton->setEnabled(true);
    // m_saveAs is read and cleared before the signal, so handlers of saveFinished see it cleared.
    const bool keepOpen = m_saveAs;
    m_saveAs = false;
    Q_EMIT saveFinished(true);
    if (keepOpen) {
        updateTitle();
        updateBarButtons();
        if (m_textView)
            m_textView->reloadData();
        return;
    }
    // A plain save closes the editor once the save has succeeded.
    dismissEditor();
}

// The editor stays open with its text unchanged. m_lastError keeps the reason until the next
// writeFile clears it.
void TextDocumentViewController::failSave(const QString &fullPath, const Error &error)
{
    m_lastError = error;
    m_saving = false;
    m_saveAs = false;
    m_progress.hide();
    if (m_saveButton)
        m_saveButton->setEnabled(true);
    Q_EMIT saveFinished(false);
    editor::showError(this, editor::saveFailedText(fullPath, error));
}
