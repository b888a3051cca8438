/*
 * Reads RTF bytes in one forward pass and hands paragraphs, text runs and table structure to
 * RtfDocumentBuilder. parse() dispatches on each byte: braces push and pop a stack of GroupState,
 * each new one a copy of its parent's destination and formatting; backslashes go through
 * controlSequence; other bytes go through plainText. Non-ASCII bytes wait in m_bytes until
 * flushBytes decodes them with the current font's code page, so each step that changes context
 * flushes them first. Text in the Text destination builds up in m_run until the character
 * properties change, then goes to the builder through charFormat, and prepareParagraph sets block
 * and list formats at each paragraph end. finishDocument stores the font and colour tables as an
 * RtfDocumentHead on the document.
 */
#include "RtfParser.h"

#include "RtfUnits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <limits>

namespace {

// Returns -1 for a non-hex character so the caller can tell a broken escape from a valid one.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Control characters, object place holders and paragraph separators are
// not text of a paragraph.
bool isTextChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x20 || u == '\t') && u != 0xFFFC && u != 0x2029;
}

} // namespace

RtfParser::RtfParser(const QByteArray &data, QTextDocument *document, const RtfReadLimits &limits,
                     const QString &packageFolder)
    : m_data(data.constData()), m_end(data.constData() + data.size()), m_pos(m_data), m_document(document),
      m_builder(document, data.size() / 4 + 1024), m_limits(limits), m_packageFolder(packageFolder),
      m_pixelBudget(limits.maxTotalPicturePixels)
{
}

RtfReadResult RtfParser::run()
{
    RtfReadResult result;
    // On failure only the error is returned; counts gathered before it are not reported.
    if (!parse()) {
        result.error = m_error;
        return result;
    }
    result.ok = true;
    result.pictures = m_pictures;
    result.keptObjects = m_keptObjects;
    result.tables = m_builder.tables();
    result.paragraphs = m_builder.paragraphs();
    result.losses = m_losses;
    return result;
}

bool RtfParser::fail(const QString &why)
{
    // Only the first message is kept, so the cause found deepest is not overwritten by a later
    // fail().
    if (m_error.isEmpty())
        m_error = why;
    return false;
}

bool RtfParser::parse()
{
    // Must open with "{\rtf".
    const char *p = m_pos;
    while (p < m_end && (*p == ' ' || *p == '\r' || *p == '\n' || *p == '\t'))
        ++p;
    // Whitespace may come before the header, but nothing else may.
    if (m_end - p < 5 || std::string_view(p, 5) != "{\\rtf")
        return fail(QStringLiteral("The file is not in Rich Text Format."));
    m_pos = p;

    while (m_pos < m_end) {
        const char c = *m_pos;
        if (c == '{') {
            // The offset is taken before the brace is consumed, so the group's recorded start is
            // the brace itself.
            const qsizetype at = m_pos - m_data;
            ++m_pos;
            // Bytes pending from the enclosing group are decoded before the new group can change
            // its font.
            flushBytes();
            if (!openGroup(at))
                return false;
        } else if (c == '}') {
            ++m_pos;
            flushBytes();
            // Breaking out reaches the final fail(), so a closing brace with no open group ends
            // reading as an incomplete document.
            if (m_stack.empty())
                break; // stray closing brace after the document
            closeGroup();
            // commitFont and commitColor cannot fail by themselves; they set m_tooMany, and each
            // step checks it here.
            if (!m_tooMany.isEmpty())
                return fail(m_tooMany);
            // Closing the outermost group completes the document; any bytes after it are not read.
            if (m_stack.empty()) {
                finishDocument();
                return true;
            }
        } else if (c == '\\') {
            if (!controlSequence())
                return false;
            if (!m_tooMany.isEmpty())
                return fail(m_tooMany);
        } else if (c == '\r' || c == '\n') {
            ++m_pos;
        } else {
            if (m_stack.empty())
                return fail(QStringLiteral("The file holds text outside its document group."));
            plainText();
            if (!m_tooMany.isEmpty())
                return fail(m_tooMany);
        }
    }
    return fail(QStringLiteral("The file ends before its document is complete."));
}

bool RtfParser::openGroup(qsizetype at)
{
    m_skipCount = 0;
    m_starPending = false;
    if (int(m_stack.size()) >= m_limits.maxDepth) {
        // Deeper groups are read as part of the group around them: time and
        // memory stay bounded however deep a file nests.
        if (m_flattened++ == 0)
            ++m_losses.flattenedGroups;
        return true;
    }
    if (m_stack.empty()) {
        m_stack.emplace_back();
    } else {
        // A child starts with its parent's state but not its close action, so that action runs
        // once, when the parent closes.
        m_stack.push_back(m_stack.back());
        state().onClose = OnClose::Nothing;
    }
    state().start = at;
    // Saved at open so that groupClosed can compare them with their values at close.
    state().emittedAtOpen = m_emitted;
    state().wordsAtOpen = m_words;
    return true;
}

void RtfParser::closeGroup()
{
    m_skipCount = 0;
    m_starPending = false;
    // The matching brace of a flattened group pops nothing, just as openGroup pushed nothing for
    // it.
    if (m_flattened > 0) {
        --m_flattened;
        return;
    }
    // Text collected in the group is handed over in its own format before the pop restores the
    // parent's properties.
    if (state().destination == Destination::Text || state().onClose == OnClose::InlineObject ||
        state().onClose == OnClose::PictureObject || state().onClose == OnClose::Field)
        flushRun();
    const GroupState closing = std::move(m_stack.back());
    m_stack.pop_back();
    // When the outermost group closes, its paragraph and character properties are kept so
    // finishDocument can format the last paragraph with the stack empty.
    if (m_stack.empty()) {
        m_lastPara = closing.para;
        m_lastChars = closing.chars;
    }
    groupClosed(closing, m_pos - m_data);
}

// ---- text ------------------------------------------------------------------------------

void RtfParser::plainText()
{
    const char *start = m_pos;
    while (m_pos < m_end) {
        const char c = *m_pos;
        if (c == '{' || c == '}' || c == '\\' || c == '\r' || c == '\n')
            break;
        ++m_pos;
    }
    m_starPending = false;
    const Destination dest = state().destination;
    const char *p = start;
    // A \uN fallback swallows its characters first.
    while (m_skipCount > 0 && p < m_pos) {
        ++p;
        --m_skipCount;
    }
    if (p == m_pos)
        return;
    switch (dest) {
    case Destination::Skip:
    case Destination::Container:
    case Destination::ListTable:
    case Destination::ListOverrideTable:
    case Destination::Pn:
        return;
    case Destination::Picture:
        m_picture.appendHex(p, m_pos);
        return;
    case Destination::ColorTable:
        // Components come from control words; each ';' ends an entry, and an entry with no
        // components becomes an invalid colour, the automatic one.
        for (; p < m_pos; ++p) {
            if (*p == ';')
                commitColor();
        }
        return;
    case Destination::FontTable:
        // Name bytes go through m_bytes so that non-ASCII names decode with the entry's own code
        // page.
        flushBytes();
        for (; p < m_pos; ++p) {
            if (*p == ';')
                commitFont();
            else
                m_bytes.push_back(*p);
        }
        flushFontNameBytes();
        return;
    default:
        break;
    }
    if (dest == Destination::Text && state().chars.hidden) {
        hiddenText();
        return;
    }
    // Text: ASCII goes in as is, other bytes through the code page.
    const char *run = p;
    for (; p < m_pos; ++p) {
        // A high byte ends the ASCII run before it and waits in m_bytes, so adjacent high bytes
        // decode together as one sequence; for "ab", two high bytes, then "c", "ab" is appended,
        // the two bytes are held and decoded when "c" arrives, keeping the order.
        if (uchar(*p) >= 0x80) {
            appendAscii(run, p);
            m_bytes.push_back(*p);
            run = p + 1;
        } else if (!m_bytes.empty()) {
            flushBytes();
        }
    }
    appendAscii(run, p);
}

QString *RtfParser::collector()
{
    const Destination dest = state().destination;
    // Collected text is capped at 4096 characters; beyond that callers get null and drop the text.
    if (dest == Destination::Collect || dest == Destination::CollectRaw)
        return m_collected.size() < 4096 ? &m_collected : nullptr;
    if (dest != Destination::Text)
        return nullptr;
    if (state().chars.hidden) {
        hiddenText();
        return nullptr;
    }
    // The run that collects document text in the current character format.
    if (!(state().chars == m_runProps)) {
        flushRun();
        m_runProps = state().chars;
    }
    ++m_emitted;
    return &m_run;
}

// Hidden text is not shown and cannot be kept; a field whose result is
// hidden is not kept whole either (its text would show when read again).
void RtfParser::hiddenText()
{
    ++m_losses.hiddenText;
    ++m_emitted;
}

void RtfParser::appendAscii(const char *from, const char *to)
{
    if (from == to)
        return;
    flushBytes();
    QString *out = collector();
    if (!out)
        return;
    // Resizes for every byte, then truncates to what was written, since control characters other
    // than tab are dropped.
    const qsizetype at = out->size();
    out->resize(at + (to - from));
    QChar *dst = out->data() + at;
    for (const char *s = from; s < to; ++s) {
        if (uchar(*s) >= 0x20 || *s == '\t')
            *dst++ = QLatin1Char(*s);
    }
    out->truncate(dst - out->constData());
}

void RtfParser::appendChar(QChar c)
{
    if (!isTextChar(c))
        return;
    flushBytes();
    if (QString *out = collector())
        *out += c;
}

TextCodec &RtfParser::codec(int codePage)
{
    // One codec is made per code page and reused for the rest of the parse.
    auto &slot = m_codecs[codePage];
    if (!slot)
        slot = std::make_unique<TextCodec>(codePage);
    return *slot;
}

int RtfParser::codePageOfFont(int font) const
{
    // A negative font means none was set, so the default font is used; an unknown font, or one
    // without its own code page, falls back to the document's.
    const auto it = m_fonts.constFind(font >= 0 ? font : m_defaultFont);
    return it != m_fonts.cend() && it->codePage ? it->codePage : m_codePage;
}

// Decodes the collected non-ASCII bytes with the current font's page.
void RtfParser::flushBytes()
{
    if (m_bytes.empty())
        return;
    if (m_stack.empty()) {
        m_bytes.clear();
        return;
    }
    const Destination dest = state().destination;
    if (dest == Destination::FontTable) {
        flushFontNameBytes();
        return;
    }
    // Raw collection keeps each byte undecoded, as the character of the same value, under the same
    // 4096 cap.
    if (dest == Destination::CollectRaw) {
        for (const char b : m_bytes) {
            if (m_collected.size() < 4096)
                m_collected += QChar(uchar(b));
        }
        m_bytes.clear();
        return;
    }
    if (dest != Destination::Text && dest != Destination::Collect) {
        m_bytes.clear();
        return;
    }
    QString decoded;
    // Decoding comes before collector(), which may close the previous run, so the decoded text
    // joins a run in the current format.
    codec(codePageOfFont(state().chars.font)).decode(m_bytes.data(), qsizetype(m_bytes.size()), decoded);
    m_bytes.clear();
    QString *out = collector();
    if (!out)
        return;
    for (const QChar c : std::as_const(decoded)) {
        if (isTextChar(c))
            *out += c;
    }
}

void RtfParser::flushFontNameBytes()
{
    if (m_bytes.empty())
        return;
    QString decoded;
    codec(m_fontEntry.codePage ? m_fontEntry.codePage : m_codePage)
        .decode(m_bytes.data(), qsizetype(m_bytes.size()), decoded);
    m_bytes.clear();
    // Only the room left under maxFontNameLength is filled: with a limit of 64 and 60 characters
    // already, 4 more are kept.
    const qsizetype room = m_limits.maxFontNameLength - m_fontEntry.name.size();
    if (room > 0)
        m_fontEntry.name += decoded.left(room);
}

bool RtfParser::controlSequence()
{
    ++m_pos; // the backslash
    if (m_pos >= m_end)
        return fail(QStringLiteral("The file ends inside a control word."));
    const char c = *m_pos;
    if (m_stack.empty())
        return fail(QStringLiteral("The file holds text outside its document group."));
    // Any non-letter after the backslash is a control symbol one character long.
    if (!std::isalpha(uchar(c))) {
        ++m_pos;
        return controlSymbol(c);
    }
    const char *nameStart = m_pos;
    // Names are cut at 32 letters; the letters after that are consumed so they are not read as
    // text.
    while (m_pos < m_end && std::isalpha(uchar(*m_pos)) && m_pos - nameStart < 32)
        ++m_pos;
    const std::string_view name(nameStart, size_t(m_pos - nameStart));
    while (m_pos < m_end && std::isalpha(uchar(*m_pos)))
        ++m_pos; // an overlong word: the rest of it is dropped
    bool negative = false;
    if (m_pos < m_end && *m_pos == '-') {
        negative = true;
        ++m_pos;
    }
    qint64 param = 0;
    bool hasParam = false;
    int digits = 0;
    while (m_pos < m_end && std::isdigit(uchar(*m_pos))) {
        // Only the first 12 digits count, so the value cannot overflow qint64; the clamp then fits
        // it into an int, so 11 nines gives 2147483647.
        if (digits < 12)
            param = param * 10 + (*m_pos - '0');
        ++digits;
        hasParam = true;
        ++m_pos;
    }
    if (negative)
        param = -param;
    param = std::clamp<qint64>(param, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    // A single space after a word is its delimiter and is consumed with it.
    if (m_pos < m_end && *m_pos == ' ')
        ++m_pos;
    return controlWord(name, hasParam, int(param));
}

bool RtfParser::controlSymbol(char c)
{
    if (c == '\'') {
        if (m_end - m_pos < 2)
            return fail(QStringLiteral("The file ends inside a character escape."));
        const int hi = hexValue(m_pos[0]);
        const int lo = hexValue(m_pos[1]);
        const bool valid = hi >= 0 && lo >= 0;
        // Both digits are consumed, and a fallback count is used up, even when the escape is not
        // valid hex.
        m_pos += 2;
        if (m_skipCount > 0) {
            --m_skipCount;
            return true;
        }
        if (!valid)
            return true;
        const Destination dest = state().destination;
        // Only destinations that decode text keep the byte; all others drop it.
        if (dest == Destination::Text || dest == Destination::FontTable || dest == Destination::Collect ||
            dest == Destination::CollectRaw)
            m_bytes.push_back(char(hi * 16 + lo));
        return true;
    }
    // Pending bytes are decoded first so their text lands before the symbol's.
    flushBytes();
    if (c == '*') {
        // \* only marks the next word; it does not use up a fallback character.
        m_starPending = true;
        return true;
    }
    if (m_skipCount > 0) {
        --m_skipCount;
        return true;
    }
    switch (c) {
    case '\\':
    case '{':
    case '}':
        // In the font table, escaped characters go straight into the name; commitFont filters the
        // name later.
        if (state().destination == Destination::FontTable)
            m_fontEntry.name += QLatin1Char(c);
        else
            appendChar(QLatin1Char(c));
        break;
    case '~':
        if (state().destination == Destination::FontTable)
            m_fontEntry.name += QChar(0x00A0);
        else
            appendChar(QChar(0x00A0));
        break;
    case '_':
        // A non-breaking hyphen.
        appendChar(QChar(0x2011));
        break;
    case '-': // optional hyphen
        break;
    case '\n':
    case '\r':
        // A backslash followed by a line break acts as \par.
        paragraphBreak();
        break;
    case '\t':
        appendChar(QLatin1Char('\t'));
        break;
    default:
        break;
    }
    return true;
}

// ---- formats and paragraphs --------------------------------------------------------------

QTextCharFormat RtfParser::charFormat(const CharProps &props)
{
    QTextCharFormat format;
    const int fontIndex = props.font >= 0 ? props.font : m_defaultFont;
    const auto font = m_fonts.constFind(fontIndex);
    if (font != m_fonts.cend() && !font->name.isEmpty())
        format.setFontFamilies({font->name});
    // RTF sizes are in half points: \fs24 gives 12 pt.
    format.setFontPointSize(props.halfPoints / 2.0);
    format.setFontWeight(props.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(props.italic);
    format.setFontUnderline(props.underline);
    format.setFontStrikeOut(props.strike);
    if (props.vertical)
        format.setVerticalAlignment(props.vertical > 0 ? QTextCharFormat::AlignSuperScript
                                                       : QTextCharFormat::AlignSubScript);
    // Colour index 0, an index outside the table and an invalid entry all leave the colour unset,
    // so the default colour shows.
    if (props.foreground > 0 && props.foreground < int(m_colors.size()) && m_colors[props.foreground].isValid())
        format.setForeground(m_colors[props.foreground]);
    if (props.background > 0 && props.background < int(m_colors.size()) && m_colors[props.background].isValid())
        format.setBackground(m_colors[props.background]);
    if (props.field >= 0 && props.field < int(m_fields.size())) {
        const Field &field = m_fields[size_t(props.field)];
        if (!field.instruction.isEmpty())
            format.setProperty(RtfProperty::FieldInstruction, field.instruction);
        if (!field.href.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(field.href);
        }
    }
    return format;
}

QTextBlockFormat RtfParser::blockFormat(const ParaProps &props) const
{
    QTextBlockFormat format;
    format.setAlignment(props.alignment);
    format.setLeftMargin(RtfUnits::pixelsOfTwips(props.leftIndent));
    format.setRightMargin(RtfUnits::pixelsOfTwips(props.rightIndent));
    format.setTextIndent(RtfUnits::pixelsOfTwips(props.firstIndent));
    if (props.spaceBefore)
        format.setTopMargin(RtfUnits::pixelsOfTwips(props.spaceBefore));
    if (props.spaceAfter)
        format.setBottomMargin(RtfUnits::pixelsOfTwips(props.spaceAfter));
    // With \slmult the spacing is a multiple of 240 twips, so 360 gives 150%, held between 50% and
    // 500%; without it a positive value is a minimum height and a negative one an exact height.
    if (props.lineSpacing && props.lineMultiple)
        format.setLineHeight(std::clamp(props.lineSpacing * 100.0 / 240.0, 50.0, 500.0),
                             QTextBlockFormat::ProportionalHeight);
    else if (props.lineSpacing > 0)
        format.setLineHeight(RtfUnits::pixelsOfTwips(props.lineSpacing), QTextBlockFormat::MinimumHeight);
    else if (props.lineSpacing < 0)
        format.setLineHeight(RtfUnits::pixelsOfTwips(-props.lineSpacing), QTextBlockFormat::FixedHeight);
    if (props.pageBreakBefore)
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    if (!props.tabs.empty()) {
        QList<QTextOption::Tab> tabs;
        QString leaders;
        for (const TabStop &t : props.tabs) {
            tabs.append(QTextOption::Tab(RtfUnits::pixelsOfTwips(t.position), t.type,
                                         t.type == QTextOption::DelimiterTab ? QChar('.') : QChar()));
            leaders += QLatin1Char(t.leader);
        }
        format.setTabPositions(tabs);
        // TabLeaders is set only when at least one stop has a leader other than a space.
        if (!leaders.trimmed().isEmpty())
            format.setProperty(RtfProperty::TabLeaders, leaders);
    }
    return format;
}

void RtfParser::flushRun()
{
    if (m_run.isEmpty())
        return;
    m_builder.appendText(m_run, charFormat(m_runProps));
    m_run.clear();
}

// Gives the collected paragraph the properties in force where it ends.
void RtfParser::prepareParagraph()
{
    ++m_emitted;
    flushBytes();
    flushRun();
    // At the document's end the stack is empty, so the properties closeGroup saved from the
    // outermost group are used.
    const ParaProps &para = m_stack.empty() ? m_lastPara : state().para;
    const CharProps &chars = m_stack.empty() ? m_lastChars : state().chars;
    RtfParagraph &p = m_builder.paragraph();
    p.block = blockFormat(para);
    p.marker = charFormat(chars);
    p.listKey = 0;
    p.listFormat = QTextListFormat();
    if (m_pageBreakPending) {
        p.block.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        m_pageBreakPending = false;
    }
    if (para.listOverride > 0 && m_lists.has(para.listOverride)) {
        // Each \ls and level pair gets its own key: \ls 3 at level 2 gives 3 * 9 + 2 = 29.
        p.listKey = para.listOverride * RtfListTable::Levels + std::clamp(para.listLevel, 0, 8);
        p.listFormat = m_lists.format(para.listOverride, para.listLevel);
    } else if (para.pnLevel > 0) {
        // Old-style numbering: one list per level and style, until a paragraph without.
        p.listKey = -(para.pnLevel * 16 - int(para.pnStyle));
        p.listFormat.setStyle(para.pnStyle);
        p.listFormat.setIndent(para.pnLevel);
    }
    if (p.listKey != 0) {
        // The list draws its own marker in the indent.
        const double indent = p.listFormat.indent() * m_document->indentWidth();
        p.block.setLeftMargin(std::max(0.0, p.block.leftMargin() - indent));
        p.block.setTextIndent(0);
    } else if (!m_listText.isEmpty()) {
        // Numbering we do not know: its text stays as literal text.
        const bool textFirst = !p.pieces.empty() && !p.pieces.front().object;
        // Unmatched list text goes first, in the format of the first text piece, or in the
        // paragraph mark's format when the paragraph is empty or starts with an object.
        p.pieces.insert(p.pieces.begin(),
                        RtfParagraph::Piece{m_listText, textFirst ? p.pieces.front().format : p.marker});
    }
    // Cleared at each paragraph end, so list text applies only to the paragraph where it was read.
    m_listText.clear();
}

void RtfParser::paragraphBreak()
{
    const Destination dest = state().destination;
    if (dest == Destination::Collect) {
        return;
    }
    // Only the Text destination ends paragraphs; \par anywhere else is ignored.
    if (dest != Destination::Text)
        return;
    if (m_skipCount > 0) {
        --m_skipCount;
        return;
    }
    prepareParagraph();
    m_builder.endParagraph(state().para.inTable);
}

void RtfParser::finishDocument()
{
    prepareParagraph();
    // A last cell that has content but was never ended is closed here, so finish() can add the
    // pending row.
    if (m_lastPara.inTable && !m_builder.paragraph().isEmpty())
        m_builder.endCell();
    m_builder.finish(m_colors);
    m_head.codePage = m_codePage;
    m_head.defaultFont = m_defaultFont;
    for (auto it = m_fonts.cbegin(); it != m_fonts.cend(); ++it)
        m_head.fonts.append({it.key(), it->name, it->charset});
    // Fonts are sorted by index because QHash iteration order is not defined.
    std::sort(m_head.fonts.begin(), m_head.fonts.end(),
              [](const RtfDocumentHead::Font &a, const RtfDocumentHead::Font &b) { return a.index < b.index; });
    m_head.colors = QList<QColor>(m_colors.begin(), m_colors.end());
    m_head.store(m_document);
}

void RtfParser::commitFont()
{
    flushFontNameBytes();
    // A new index past maxFonts sets m_tooMany, but an index already present can be redefined; an
    // entry without an index (-1) is dropped.
    if (m_fontIndex >= 0 && m_fonts.size() >= m_limits.maxFonts && !m_fonts.contains(m_fontIndex)) {
        m_tooMany = QStringLiteral("The file's font table has more than %1 fonts.").arg(m_limits.maxFonts);
    } else if (m_fontIndex >= 0) {
        FontEntry entry = m_fontEntry;
        // A name is printable text on one line.
        entry.name.removeIf([](QChar c) {
            const char16_t u = c.unicode();
            return u < 0x20 || u == 0x2028 || u == 0x2029 || u == 0xFFFC;
        });
        entry.name = entry.name.trimmed();
        // A repeated index with an empty name keeps the earlier entry.
        if (!m_fonts.contains(m_fontIndex) || !entry.name.isEmpty())
            m_fonts.insert(m_fontIndex, entry);
    }
    m_fontEntry = {};
    m_fontIndex = -1;
}

void RtfParser::commitColor()
{
    if (int(m_colors.size()) >= m_limits.maxColors)
        m_tooMany = QStringLiteral("The file's colour table has more than %1 colours.").arg(m_limits.maxColors);
    else
        m_colors.push_back(m_color.any ? QColor(m_color.red, m_color.green, m_color.blue) : QColor());
    m_color = {};
}

