/*
 * Adds an RTF flavour to the editor's copy and paste. A copy builds a separate document from the
 * selection and writes it as RTF next to Qt's own formats. A paste reads the RTF into a scratch
 * document and inserts it as a fragment. Both paths carry over the image resources the inserted
 * images name. The plain-text mode, missing RTF and a failed read all fall back to QTextEdit's
 * behaviour.
 */
#include "RichTextEdit.h"

#include "RtfDocumentHead.h"
#include "RtfReader.h"
#include "RtfWriter.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>

namespace {

// Gives `into` the picture resources of `from` that the images of `shown` name.
void copyPictures(const QTextDocument &shown, const QTextDocument &from, QTextDocument *into)
{
    // A resource that `into` already holds under the same name is left as it is.
    for (QTextBlock b = shown.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QUrl name(format.toImageFormat().name());
            const QVariant picture = from.resource(QTextDocument::ImageResource, name);
            if (picture.isValid() && !into->resource(QTextDocument::ImageResource, name).isValid())
                into->addResource(QTextDocument::ImageResource, name, picture);
        }
    }
}

// Qt's own formats of a selection, made when asked for, and the RTF.
class RtfMimeData : public QMimeData {
public:
    RtfMimeData(QMimeData *standard, const QByteArray &rtf) : m_standard(standard), m_rtf(rtf)
    {
        // Parenting makes this object own Qt's data, which is deleted along with it.
        m_standard->setParent(this);
    }
    QStringList formats() const override { return m_standard->formats() << RichTextEdit::RtfMimeType; }
    bool hasFormat(const QString &format) const override { return formats().contains(format); }

protected:
    QVariant retrieveData(const QString &format, QMetaType type) const override
    {
        if (format == RichTextEdit::RtfMimeType)
            return m_rtf;
        // Plain text and HTML requested as strings come from Qt's data through its text() and
        // html(); every other format comes through data().
        if (format == QLatin1String("text/plain") && type.id() == QMetaType::QString)
            return m_standard->text();
        if (format == QLatin1String("text/html") && type.id() == QMetaType::QString)
            return m_standard->html();
        return m_standard->data(format);
    }

private:
    QMimeData *m_standard;
    QByteArray m_rtf;
};

} // namespace

void RichTextEdit::copySelection(const QTextCursor &selection, QTextDocument *into)
{
    const QTextDocument *source = selection.document();
    into->setDefaultFont(source->defaultFont());
    // The source's default font and head go onto `into` before the fragment, so the copy starts
    // from the same document settings.
    RtfDocumentHead::of(*source).store(into);
    QTextCursor(into).insertFragment(selection.selection());
    // The fragment brings image formats but not their resources, so these are copied from the
    // source by name.
    copyPictures(*into, *source, into);
}

QMimeData *RichTextEdit::createMimeDataFromSelection() const
{
    QMimeData *data = QTextEdit::createMimeDataFromSelection();
    const QTextCursor selection = textCursor();
    // Without a selection, or when rich text is off, Qt's data is returned unchanged.
    if (!data || !selection.hasSelection() || !acceptRichText())
        return data;
    QTextDocument copy;
    copySelection(selection, &copy);
    return new RtfMimeData(data, RtfWriter::write(copy));
}

bool RichTextEdit::canInsertFromMimeData(const QMimeData *source) const
{
    return (acceptRichText() && source->hasFormat(RtfMimeType)) || QTextEdit::canInsertFromMimeData(source);
}

void RichTextEdit::insertFromMimeData(const QMimeData *source)
{
    // A read-only editor, rich text turned off, or data without RTF all paste Qt's way.
    if (!acceptRichText() || !source->hasFormat(RtfMimeType) || isReadOnly()) {
        QTextEdit::insertFromMimeData(source);
        return;
    }
    QTextDocument pasted;
    if (!RtfReader::read(source->data(RtfMimeType), &pasted).ok) {
        QTextEdit::insertFromMimeData(source);
        return;
    }
    // The pictures go into the editor's document before the insert, and names it already has keep
    // their existing pictures.
    copyPictures(pasted, pasted, document());
    QTextCursor cursor = textCursor();
    cursor.insertFragment(QTextDocumentFragment(&pasted));
    // Setting the cursor back moves the view's cursor to the end of the pasted text.
    setTextCursor(cursor);
    ensureCursorVisible();
}
