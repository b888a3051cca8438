#pragma once

#include "RtfDocumentBuilder.h"
#include "RtfDocumentHead.h"
#include "RtfListTable.h"
#include "RtfPicture.h"
#include "RtfReader.h"
#include "RtfTableRow.h"
#include "RtfWords.h"
#include "TextCodec.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QTextOption>
#include <QUrl>

#include <map>
#include <memory>
#include <string_view>
#include <vector>

class QTextDocument;

/*
 * The RTF reader's engine: one pass over the bytes with a stack of group
 * states (character and paragraph properties, the destination that receives
 * text, and what closing the group does). Text goes to an
 * RtfDocumentBuilder paragraph by paragraph. Groups the document keeps as
 * read (pictures, objects, notes, headers) are cut from the input by their
 * byte offsets when they close. Groups nested deeper than the limit are read
 * as part of the group around them.
 *
 * Control words are handled in RtfParserWords.cpp (those of lists, pictures
 * and tables in RtfParserStructures.cpp), groups that close (kept
 * groups, fields, lists, attachments) in RtfParserGroups.cpp.
 */
class RtfParser {
public:
    RtfParser(const QByteArray &data, QTextDocument *document, const RtfReadLimits &limits,
              const QString &packageFolder);
    RtfReadResult run();

private:
    enum class Destination : quint8 {
        Text,
        FontTable,
        ColorTable,
        Skip,
        Collect,    // text collected for the group's close (list text, field instruction, attachment name)
        CollectRaw, // the same, escapes as raw bytes (a list level's text)
        ListTable,
        ListOverrideTable,
        Picture,
        Container, // an object kept as read: only its pictures are looked at
        Pn,
    };
    enum class OnClose : quint8 {
        Nothing,
        KeepInHead,
        InlineObject,
        AppendToLastObject,
        Picture,
        PictureObject, // a \pict of its own in the text: decode, then keep
        FieldInstruction,
        Field,
        ListText,
        List,
        ListLevel,
        LevelText,
        ListOverride,
        Pn,
        AttachmentName,
    };
    struct CharProps {
        int font = -1;
        int halfPoints = 24;
        int foreground = 0;
        int background = 0;
        int field = -1;
        qint8 vertical = 0; // 1 superscript, -1 subscript
        bool bold = false;
        bool italic = false;
        bool underline = false;
        bool strike = false;
        bool hidden = false;
        bool operator==(const CharProps &) const = default;
    };
    struct TabStop {
        int position = 0; // twips
        QTextOption::TabType type = QTextOption::LeftTab;
        char leader = ' ';
    };
    struct ParaProps {
        Qt::Alignment alignment = Qt::AlignLeft;
        int leftIndent = 0; // twips
        int rightIndent = 0;
        int firstIndent = 0;
        int spaceBefore = 0;
        int spaceAfter = 0;
        int lineSpacing = 0;
        bool lineMultiple = false;
        bool inTable = false;
        bool nested = false; // in a table inside a table cell
        bool pageBreakBefore = false;
        int listOverride = 0; // \ls
        int listLevel = 0;    // \ilvl
        int pnLevel = 0;      // old-style numbering (\pn): 1..9, 0 when none
        QTextListFormat::Style pnStyle = QTextListFormat::ListDisc;
        std::vector<TabStop> tabs;
        TabStop pendingTab;
    };
    struct GroupState {
        CharProps chars;
        ParaProps para;
        Destination destination = Destination::Text;
        OnClose onClose = OnClose::Nothing;
        int unicodeSkip = 1;
        qsizetype start = 0; // offset of the group's '{'
        quint64 emittedAtOpen = 0;
        quint64 wordsAtOpen = 0;
    };
    struct FontEntry {
        QString name;
        int codePage = 0;
        int charset = 0;
    };
    struct Field {
        QByteArray instruction; // the {\*\fldinst ...} group
        QString href;
        quint64 emittedAtStart = 0; // what the document had, and the lasting words read, when the field began
    };
    struct PendingObject {
        qsizetype start = -1;
        QImage image;
        QSizeF size;
        bool hasPicture = false;
        QString attachment;
    };

    // RtfParser.cpp: bytes, groups and text.
    bool fail(const QString &why);
    bool parse();
    GroupState &state() { return m_stack.back(); }
    bool openGroup(qsizetype at);
    void closeGroup();
    void groupClosed(const GroupState &closing, qsizetype end);
    void plainText();
    void appendAscii(const char *from, const char *to);
    void appendChar(QChar c);
    QString *collector();
    void hiddenText();
    void flushBytes();
    void flushFontNameBytes();
    TextCodec &codec(int codePage);
    int codePageOfFont(int font) const;
    bool controlSequence();
    bool controlSymbol(char c);
    QTextCharFormat charFormat(const CharProps &props);
    QTextBlockFormat blockFormat(const ParaProps &props) const;
    void flushRun();
    void prepareParagraph();
    void paragraphBreak();
    void finishDocument();
    void commitFont();
    void commitColor();
    void beginObject(qsizetype start);
    void finishObject(qsizetype end);
    void finishPicture(bool ownObject, qsizetype end);
    void loadAttachment(const QString &name);

    // RtfParserWords.cpp: control words.
    bool controlWord(std::string_view name, bool hasParam, int param);
    bool destinationWord(RtfWord word);
    void textWord(RtfWord word, bool hasParam, int param);
    void paragraphWord(RtfWord word, bool hasParam, int param);
    void tableWord(RtfWord word, int param);
    void listWord(RtfWord word, bool hasParam, int param);
    void pictureWord(RtfWord word, int param);

    const char *m_data;
    const char *m_end;
    const char *m_pos;
    QTextDocument *m_document;
    RtfDocumentBuilder m_builder;
    RtfReadLimits m_limits;
    QString m_packageFolder;
    QString m_error;
    QString m_tooMany; // a table outgrew its limit

    std::vector<GroupState> m_stack;
    int m_flattened = 0; // open groups past the depth limit
    std::vector<char> m_bytes;
    std::map<int, std::unique_ptr<TextCodec>> m_codecs;
    QHash<int, FontEntry> m_fonts;
    std::vector<QColor> m_colors;
    FontEntry m_fontEntry;
    int m_fontIndex = -1;
    struct {
        int red = 0, green = 0, blue = 0;
        bool any = false;
    } m_color;
    int m_codePage = 1252;
    int m_defaultFont = 0;
    int m_skipCount = 0;
    bool m_starPending = false;
    RtfDocumentHead m_head;

    CharProps m_runProps;
    QString m_run;
    ParaProps m_lastPara;
    CharProps m_lastChars;
    QString m_collected;
    QString m_listText;
    bool m_pageBreakPending = false;

    RtfTableRow m_row;
    RtfListTable m_lists;
    std::vector<Field> m_fields;
    RtfPicture m_picture;
    PendingObject m_object;
    qsizetype m_lastObjectEnd = -1; // where the last inline object's group ended
    qint64 m_pixelBudget = 0;
    QUrl m_boxName; // the grey box shown for pictures that cannot be decoded
    int m_pictures = 0;
    int m_keptObjects = 0;
    RtfLosses m_losses;
    // Counts what went into the document and the control words read: a group
    // kept as read must have done nothing before its destination word, which
    // belongs right after its brace.
    quint64 m_emitted = 0;
    quint64 m_words = 0;
    quint64 m_sideEffects = 0; // words whose effect outlives their group (a row definition, a page break)
    bool freshGroup(const GroupState &group) const
    {
        return group.emittedAtOpen == m_emitted && group.wordsAtOpen + 1 == m_words;
    }
};
