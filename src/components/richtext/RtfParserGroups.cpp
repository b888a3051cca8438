// The RTF reader's groups as they close: what the document keeps as read
// (pictures, objects, notes, headers), fields, lists and attachments.
#include "RtfParser.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>
#include <atomic>

namespace {

// Picture resources get names no other document uses.
QUrl pictureName()
{
    // The counter is shared by every parser in the process and is atomic, so parsers on different
    // threads still draw distinct numbers; the pre-increment makes the first name end in 1.
    static std::atomic<quint64> next{0};
    return QUrl(QStringLiteral("brevane-rtf-picture:%1").arg(++next));
}

} // namespace

// Runs for a group just taken off the stack: `closing` is its saved state, state() is now the
// group around it, and the bytes from its '{' up to end are what a kept group stores.
void RtfParser::groupClosed(const GroupState &closing, qsizetype end)
{
    const auto raw = [&] { return QByteArray(m_data + closing.start, end - closing.start); };
    // A font entry is otherwise committed only when the next \f starts another, so the table's
    // last entry is committed here.
    if (closing.destination == Destination::FontTable)
        commitFont();
    switch (closing.onClose) {
    case OnClose::Nothing:
        break;
    case OnClose::KeepInHead: {
        // Headers and footers belong with the page setup, after the tables.
        const QByteArray group = raw();
        // Only the first 16 bytes are searched, so \header or \footer must come right after the
        // brace; a group naming one further in goes to kept.
        const QByteArray opening = group.left(16);
        QByteArray &into = opening.contains("\\header") || opening.contains("\\footer") ? m_head.layout : m_head.kept;
        into += group;
        into += '\n';
        break;
    }
    case OnClose::InlineObject:
        finishObject(end);
        break;
    // The bytes from the object's end to this group's end are added, so the whitespace between
    // them and this alternative group stay with the object; moving m_lastObjectEnd lets a further
    // alternative append after this one. Nothing happens unless the paragraph's last piece is an
    // object.
    case OnClose::AppendToLastObject: {
        auto &pieces = m_builder.paragraph().pieces;
        if (!pieces.empty() && pieces.back().object && m_lastObjectEnd >= 0) {
            QByteArray kept = pieces.back().format.property(RtfProperty::RawGroup).toByteArray();
            kept += QByteArray(m_data + m_lastObjectEnd, end - m_lastObjectEnd);
            pieces.back().format.setProperty(RtfProperty::RawGroup, kept);
            m_lastObjectEnd = end;
        }
        break;
    }
    case OnClose::Picture:
        finishPicture(false, end);
        break;
    case OnClose::PictureObject:
        finishPicture(true, end);
        break;
    case OnClose::FieldInstruction:
        // chars.field is -1 outside a field; m_collected holds the instruction text that the
        // Collect destination gathered.
        if (closing.chars.field >= 0 && closing.chars.field < int(m_fields.size())) {
            Field &field = m_fields[size_t(closing.chars.field)];
            field.instruction = raw();
            const QString instruction = m_collected.trimmed();
            // The link is the first quoted text, e.g. HYPERLINK "a.html" \o "tip" gives a.html;
            // with no quotes it is the first word after the 9 letters of HYPERLINK, e.g. HYPERLINK
            // a.html gives a.html.
            if (instruction.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive)) {
                const qsizetype open = instruction.indexOf(QLatin1Char('"'));
                const qsizetype close = open >= 0 ? instruction.indexOf(QLatin1Char('"'), open + 1) : -1;
                field.href = close > open ? instruction.mid(open + 1, close - open - 1)
                                          : instruction.mid(9).trimmed().section(QLatin1Char(' '), 0, 0);
            }
        }
        m_collected.clear();
        break;
    case OnClose::Field:
        // A field whose result shows nothing (a page number, a table of
        // contents not yet made) is kept whole.
        if (closing.chars.field >= 0 && closing.chars.field < int(m_fields.size()) &&
            m_fields[size_t(closing.chars.field)].emittedAtStart == m_emitted + m_sideEffects &&
            state().destination == Destination::Text) {
            // An unchanged sum means neither content nor a lasting word came since the field
            // began. Resetting drops any pending object, so hasPicture is false and finishObject
            // stores the whole field group as a hidden object.
            m_object = PendingObject{};
            m_object.start = closing.start;
            finishObject(end);
        }
        break;
    case OnClose::ListText:
        m_listText = m_collected;
        m_collected.clear();
        break;
    case OnClose::List:
        m_lists.endList();
        break;
    case OnClose::ListLevel:
        m_lists.endLevel();
        break;
    case OnClose::LevelText:
        m_lists.setLevelText(m_collected);
        m_collected.clear();
        break;
    case OnClose::ListOverride:
        m_lists.endOverride();
        break;
    case OnClose::Pn:
        // The numbering applies to the paragraph around the group.
        if (!m_stack.empty()) {
            // The Pn group's own paragraph properties vanish with it, so its level and style are
            // copied into the enclosing group.
            state().para.pnLevel = closing.para.pnLevel;
            state().para.pnStyle = closing.para.pnStyle;
        }
        break;
    case OnClose::AttachmentName:
        // The name is recorded even when no file loads. When the graphic's group sits in a parent
        // object (the \NeXTGraphic case in destinationWord), the starts differ and the parent's
        // close finishes the object instead.
        loadAttachment(m_collected.trimmed());
        m_collected.clear();
        if (m_object.start == closing.start) // the graphic's group is the object itself
            finishObject(end);
        break;
    }
}

// ---- objects kept as read -----------------------------------------------------------------

void RtfParser::beginObject(qsizetype start)
{
    // Text read before the object is flushed first, so it lands ahead of the object in the
    // paragraph.
    flushBytes();
    flushRun();
    m_object = PendingObject{};
    m_object.start = start;
}

void RtfParser::finishPicture(bool ownObject, qsizetype end)
{
    // Decodes only while no picture is held or the held one failed. Once a picture is held, a
    // failed decode replaces nothing, so the first size stays until one decodes; m_picture is
    // reset either way.
    if (!m_object.hasPicture || m_object.image.isNull()) {
        const QImage image = m_picture.decode(m_limits.maxPicturePixels, m_pixelBudget);
        if (!image.isNull() || !m_object.hasPicture) {
            m_object.image = image;
            m_object.size = m_picture.shownSize(m_picture.ownSize());
        }
        m_object.hasPicture = true;
    }
    m_picture = RtfPicture{};
    if (ownObject)
        finishObject(end);
}

void RtfParser::finishObject(qsizetype end)
{
    if (m_object.start < 0 || m_stack.empty())
        return;
    const QByteArray raw(m_data + m_object.start, end - m_object.start);
    QTextCharFormat format;
    if (m_object.hasPicture) {
        QTextImageFormat image;
        QUrl name = pictureName();
        if (m_object.image.isNull()) {
            // A picture we cannot decode shows as a grey box of its size
            // (one resource for all of them).
            if (m_boxName.isEmpty()) {
                // The 1x1 box is stretched to each picture's width and height below; m_pictures
                // counts only decoded pictures.
                QImage box(1, 1, QImage::Format_RGB32);
                box.fill(QColor(0xd8, 0xd8, 0xd8));
                m_boxName = name;
                m_document->addResource(QTextDocument::ImageResource, name, box);
            }
            name = m_boxName;
        } else {
            m_document->addResource(QTextDocument::ImageResource, name, m_object.image);
            ++m_pictures;
        }
        image.setName(name.toString());
        image.setWidth(m_object.size.width());
        image.setHeight(m_object.size.height());
        if (!m_object.attachment.isEmpty())
            image.setProperty(RtfProperty::AttachmentName, m_object.attachment);
        format = image;
    } else {
        format.setObjectType(RtfProperty::HiddenObjectType);
    }
    format.setProperty(RtfProperty::RawGroup, raw);
    // In a field's result, the object is part of the field.
    const int field = state().chars.field;
    // closing has already been popped, so state() is the enclosing group; the instruction is
    // attached only if the field's instruction group has already closed.
    if (field >= 0 && field < int(m_fields.size())) {
        if (!m_fields[size_t(field)].instruction.isEmpty())
            format.setProperty(RtfProperty::FieldInstruction, m_fields[size_t(field)].instruction);
    }
    flushBytes();
    flushRun();
    // Counting into m_emitted lets freshGroup and the empty-field test in groupClosed see the
    // object; m_lastObjectEnd lets a following \nonshppict join it.
    m_builder.appendObject(format);
    ++m_emitted;
    ++m_keptObjects;
    m_lastObjectEnd = end;
    m_object = PendingObject{};
}

void RtfParser::loadAttachment(const QString &name)
{
    m_object.attachment = name;
    // hasPicture is set before any check, so even an unloaded attachment becomes an image object,
    // the grey box, carrying its name.
    m_object.hasPicture = true;
    // A name with a separator, or '.' or '..', is refused, so only a file directly in the package
    // folder can load.
    if (m_packageFolder.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) ||
        name.contains(QLatin1Char('\\')) || name == QLatin1String("..") || name == QLatin1String("."))
        return;
    // Only a regular file right inside the package, of a bounded size.
    const QFileInfo info(QDir(m_packageFolder).filePath(name));
    if (!info.isFile() || info.isSymLink() || info.size() > m_limits.maxAttachmentBytes)
        return;
    QImageReader reader(info.filePath());
    reader.setAutoTransform(true);
    // The size comes from the image header before any pixels are read; the product is 64-bit, and
    // both the per-picture limit and the remaining budget must hold. The budget is charged only
    // after a successful read.
    const QSize size = reader.size();
    const qint64 pixels = qint64(size.width()) * size.height();
    if (!size.isValid() || pixels <= 0 || pixels > m_limits.maxPicturePixels || pixels > m_pixelBudget)
        return;
    m_object.image = reader.read();
    if (m_object.image.isNull())
        return;
    m_pixelBudget -= pixels;
    // \width and \height words set the size first; without them each side is the image's pixel
    // count, capped at MaxShownPixels on its own.
    if (m_object.size.isEmpty())
        m_object.size = QSizeF(std::min(m_object.image.width(), RtfPicture::MaxShownPixels),
                               std::min(m_object.image.height(), RtfPicture::MaxShownPixels));
}
