// The RTF reader's control words: what each does to the group state, the
// tables being read, the paragraph being collected and the document.
#include "RtfParser.h"

#include "RtfUnits.h"

#include <algorithm>

namespace {

// Indents clamp to plus or minus kMaxIndent; space before and after to 0..kMaxSpace; line spacing
// to plus or minus kMaxSpace.
constexpr int kMaxIndent = 14400; // 10 inches, in twips
constexpr int kMaxSpace = 7200;

// Starred destinations the reader knows; every other one is skipped.
bool knownStarred(RtfWord word)
{
    // A starred word not listed here turns its group into Skip in controlWord.
    switch (word) {
    case RtfWord::KeptObject:
    case RtfWord::KeptDestination:
    case RtfWord::ShapePicture:
    case RtfWord::FieldInstruction:
    case RtfWord::ListTable:
    case RtfWord::ListOverrideTable:
    case RtfWord::Pn:
        return true;
    default:
        return false;
    }
}

// Whether a destination word may act where `dest` is in force; elsewhere its
// group is skipped, so that a word inside a table or a kept group changes
// nothing around it.
bool destinationAllowed(RtfWord word, bool inText, bool inContainer, bool inListTable, bool inOverrides)
{
    // Skipping words are always allowed, since they only hide their group. Pictures, objects and
    // fields may also open inside a kept object, whose pictures are read; list words only in the
    // list table, overrides only in the override table, and any other destination only in text,
    // e.g. a \fonttbl inside a list table is skipped.
    switch (word) {
    case RtfWord::SkipDestination:
    case RtfWord::LevelNumbers:
        return true;
    case RtfWord::Picture:
    case RtfWord::KeptObject:
    case RtfWord::ShapePicture:
    case RtfWord::NonShapePicture:
    case RtfWord::Field:
        return inText || inContainer;
    case RtfWord::List:
    case RtfWord::ListLevel:
    case RtfWord::LevelText:
        return inListTable;
    case RtfWord::ListOverride:
        return inOverrides;
    default:
        return inText;
    }
}

bool isDestinationWord(RtfWord word)
{
    // Only words listed here go through destinationWord; the rest reach the per-destination
    // handling in controlWord.
    switch (word) {
    case RtfWord::FontTable:
    case RtfWord::ColorTable:
    case RtfWord::SkipDestination:
    case RtfWord::LevelNumbers:
    case RtfWord::KeptDestination:
    case RtfWord::NonShapePicture:
    case RtfWord::KeptObject:
    case RtfWord::ShapePicture:
    case RtfWord::Picture:
    case RtfWord::NextGraphic:
    case RtfWord::Field:
    case RtfWord::FieldInstruction:
    case RtfWord::ListTable:
    case RtfWord::ListOverrideTable:
    case RtfWord::List:
    case RtfWord::ListLevel:
    case RtfWord::LevelText:
    case RtfWord::ListOverride:
    case RtfWord::ListText:
    case RtfWord::Pn:
        return true;
    default:
        return false;
    }
}

} // namespace

bool RtfParser::controlWord(std::string_view name, bool hasParam, int param)
{
    const RtfWord word = rtfWord(name);
    ++m_words;
    if (word != RtfWord::Bin && word != RtfWord::U)
        flushBytes();
    GroupState &s = state();

    if (word == RtfWord::Bin) {
        // Raw bytes follow; they are never text, but may be a picture's data.
        const qint64 count = std::min<qint64>(hasParam ? std::max(0, param) : 0, m_end - m_pos);
        if (s.destination == Destination::Picture)
            m_picture.appendBinary(m_pos, qsizetype(count));
        m_pos += count;
        return true;
    }
    if (m_starPending) {
        // After \* only the listed destinations are read; any other word makes the whole group
        // Skip.
        m_starPending = false;
        if (!knownStarred(word)) {
            s.destination = Destination::Skip;
            return true;
        }
    }
    // In a skipped group words are still counted above, but do nothing.
    if (s.destination == Destination::Skip)
        return true;
    if (m_skipCount > 0) {
        --m_skipCount;
        return true;
    }
    // The size of an RTFD package's graphic.
    if (s.onClose == OnClose::AttachmentName && (name == "width" || name == "height")) {
        // These are matched by name and converted from twips, then kept between 1 and
        // MaxShownPixels.
        const double pixels = std::clamp(RtfUnits::pixelsOfTwips(param), 1.0, double(RtfPicture::MaxShownPixels));
        if (name == "width")
            m_object.size.setWidth(pixels);
        else
            m_object.size.setHeight(pixels);
        return true;
    }

    // The document's character set and default font are set in its header,
    // at the top level.
    const bool header = m_stack.size() == 1 && s.destination == Destination::Text;
    switch (word) {
    case RtfWord::Ansi:
    case RtfWord::Mac:
    case RtfWord::Pc:
    case RtfWord::Pca:
    case RtfWord::AnsiCpg:
    case RtfWord::Deff:
        if (!header)
            return true;
        break;
    default:
        break;
    }
    switch (word) {
    case RtfWord::Unknown:
    case RtfWord::Rtf:
        return true;
    case RtfWord::Ansi:
        m_codePage = 1252;
        return true;
    case RtfWord::Mac:
        m_codePage = 10000;
        return true;
    case RtfWord::Pc:
        m_codePage = 437;
        return true;
    case RtfWord::Pca:
        m_codePage = 850;
        return true;
    case RtfWord::AnsiCpg:
        // Values outside 1..99999 leave the code page as it was.
        if (hasParam && param > 0 && param < 100000)
            m_codePage = param;
        return true;
    case RtfWord::Deff:
        m_defaultFont = std::clamp(param, 0, 32767);
        return true;
    case RtfWord::Uc:
        s.unicodeSkip = std::clamp(param, 0, 16);
        return true;
    case RtfWord::U: {
        flushBytes();
        const int unit = param < 0 ? param + 65536 : param;
        if (unit >= 0 && unit <= 0xFFFF) {
            if (s.destination == Destination::FontTable) {
                // Font names stop at maxFontNameLength and CollectRaw text at 4096 characters;
                // elsewhere the character goes through appendChar.
                if (m_fontEntry.name.size() < m_limits.maxFontNameLength)
                    m_fontEntry.name += QChar(char16_t(unit));
            } else if (s.destination == Destination::CollectRaw) {
                if (m_collected.size() < 4096)
                    m_collected += QChar(char16_t(unit));
            } else {
                appendChar(QChar(char16_t(unit)));
            }
        }
        // The fallback count is set even when the unit was out of range, so the fallback is still
        // dropped.
        m_skipCount = s.unicodeSkip;
        return true;
    }
    case RtfWord::PageSetup:
        // Copied as written, e.g. a word with parameter 720 becomes a backslash, its name and 720,
        // up to 64 KiB; each copy starts with its backslash, so no separator is needed.
        if (header && m_head.layout.size() < 65536) {
            m_head.layout += '\\';
            m_head.layout += QByteArray(name.data(), qsizetype(name.size()));
            if (hasParam)
                m_head.layout += QByteArray::number(param);
        }
        return true;
    default:
        break;
    }
    // Destination words are tried first, so a \pict in a font table ends in destinationWord and is
    // never read as a font word.
    if (destinationWord(word))
        return true;

    switch (s.destination) {
    case Destination::ColorTable: {
        // Each channel is clamped to 0..255; any records that a channel word was read for the
        // entry being built.
        const int v = std::clamp(param, 0, 255);
        if (word == RtfWord::Red)
            m_color.red = v;
        else if (word == RtfWord::Green)
            m_color.green = v;
        else if (word == RtfWord::Blue)
            m_color.blue = v;
        if (word == RtfWord::Red || word == RtfWord::Green || word == RtfWord::Blue)
            m_color.any = true;
        return true;
    }
    case Destination::FontTable:
        if (word == RtfWord::F) {
            // Each \f commits the entry built so far before the index moves on; the charset word
            // also sets the entry's code page.
            commitFont();
            m_fontIndex = std::clamp(param, 0, 32767);
        } else if (word == RtfWord::FCharset) {
            m_fontEntry.charset = std::clamp(param, 0, 255);
            m_fontEntry.codePage = TextCodec::codePageOfCharset(param);
        }
        return true;
    case Destination::ListTable:
    case Destination::ListOverrideTable:
    case Destination::Pn:
        listWord(word, hasParam, param);
        return true;
    case Destination::Picture:
        pictureWord(word, param);
        return true;
    case Destination::Text:
        // In text every word passes through the table, character and paragraph switches in turn,
        // each ignoring words it does not know. A collecting group also takes character and
        // paragraph words, so formatting inside a field instruction changes that group's state.
        tableWord(word, param);
        [[fallthrough]];
    case Destination::Collect:
        textWord(word, hasParam, param);
        paragraphWord(word, hasParam, param);
        return true;
    default:
        // Skip, Container and CollectRaw groups ignore other words.
        return true;
    }
}

// Words that start a destination; true when `word` was one.
bool RtfParser::destinationWord(RtfWord word)
{
    GroupState &s = state();
    const Destination dest = s.destination;
    if (!isDestinationWord(word))
        return false;
    // A word not allowed here still counts as handled: its group becomes Skip, so controlWord
    // reads no further into it.
    if (!destinationAllowed(word, dest == Destination::Text, dest == Destination::Container,
                            dest == Destination::ListTable, dest == Destination::ListOverrideTable)) {
        s.destination = Destination::Skip;
        return true;
    }
    // Only a group that has put nothing in the text yet can be kept as read
    // (a destination word belongs right after its brace).
    const bool inText = dest == Destination::Text && freshGroup(s);
    // In a group that is not fresh, pictures and objects are dropped, and \field leaves the
    // destination as text, so the field's content is read as plain text.
    if (dest == Destination::Text && !inText && s.onClose == OnClose::Nothing) {
        switch (word) {
        case RtfWord::NonShapePicture:
        case RtfWord::KeptObject:
        case RtfWord::ShapePicture:
        case RtfWord::Picture:
        case RtfWord::NextGraphic:
            s.destination = Destination::Skip;
            return true;
        case RtfWord::Field:
            return true; // its result stays text
        default:
            break;
        }
    }
    switch (word) {
    case RtfWord::FontTable:
        s.destination = Destination::FontTable;
        m_fontEntry = {};
        m_fontIndex = -1;
        return true;
    case RtfWord::ColorTable:
        s.destination = Destination::ColorTable;
        m_color = {};
        return true;
    case RtfWord::SkipDestination:
    case RtfWord::LevelNumbers:
        s.destination = Destination::Skip;
        return true;
    // Only a fresh group in text is kept for the head; either way its content is not read.
    case RtfWord::KeptDestination:
        if (inText)
            s.onClose = OnClose::KeepInHead;
        s.destination = Destination::Skip;
        return true;
    case RtfWord::NonShapePicture:
        // A \nonshppict right after an object in the same paragraph, with only whitespace between
        // their groups, is joined to that object's raw bytes when it closes.
        if (inText && m_lastObjectEnd >= 0 && !m_builder.paragraph().pieces.empty() &&
            m_builder.paragraph().pieces.back().object && m_lastObjectEnd <= s.start &&
            std::all_of(m_data + m_lastObjectEnd, m_data + s.start,
                        [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; })) {
            // The alternative to the picture just read: kept with it.
            s.destination = Destination::Skip;
            s.onClose = OnClose::AppendToLastObject;
            return true;
        }
        [[fallthrough]];
    case RtfWord::KeptObject:
    case RtfWord::ShapePicture:
        // A fresh group becomes a pending object whose bytes are kept whole, read as a container
        // so only its pictures are looked at; inside a container the destination stays, elsewhere
        // the group is skipped.
        if (inText) {
            beginObject(s.start);
            s.onClose = OnClose::InlineObject;
            s.destination = Destination::Container;
        } else if (dest != Destination::Container) {
            s.destination = Destination::Skip;
        }
        return true;
    case RtfWord::Picture:
        // A fresh \pict is its own object. Inside a container only a picture that decodes is
        // wanted, so a further \pict is skipped once one is held.
        if (inText) {
            beginObject(s.start);
            s.onClose = OnClose::PictureObject;
        } else if (dest == Destination::Container && (!m_object.hasPicture || m_object.image.isNull())) {
            s.onClose = OnClose::Picture;
        } else {
            s.destination = Destination::Skip;
            return true;
        }
        s.destination = Destination::Picture;
        m_picture = RtfPicture{};
        return true;
    case RtfWord::NextGraphic: {
        if (!inText) {
            s.destination = Destination::Skip;
            return true;
        }
        // The parent counts only when no word was read between its brace and this group's, nothing
        // was emitted since, and it has no close action yet.
        GroupState *parent = m_stack.size() >= 3 ? &m_stack[m_stack.size() - 2] : nullptr;
        if (parent && parent->emittedAtOpen == m_emitted && parent->wordsAtOpen == s.wordsAtOpen &&
            parent->onClose == OnClose::Nothing) {
            // {{\NeXTGraphic name \width \height}<attachment character>}: the
            // group around the graphic is the object.
            beginObject(parent->start);
            parent->destination = Destination::Container;
            parent->onClose = OnClose::InlineObject;
        } else {
            beginObject(s.start);
        }
        // The graphic's name is collected as text and loaded when the group closes.
        s.destination = Destination::Collect;
        s.onClose = OnClose::AttachmentName;
        m_collected.clear();
        return true;
    }
    case RtfWord::Field:
        if (!inText) {
            // Inside a container or a collecting group a field's words are read where they are;
            // elsewhere the field is skipped.
            if (dest != Destination::Container && dest != Destination::Collect)
                s.destination = Destination::Skip;
            return true;
        }
        // Text before the field is flushed so it carries no field index; the snapshot of m_emitted
        // plus m_sideEffects lets the field's close tell whether its result added anything.
        flushRun();
        m_fields.push_back({});
        m_fields.back().emittedAtStart = m_emitted + m_sideEffects;
        s.chars.field = int(m_fields.size()) - 1;
        s.onClose = OnClose::Field;
        return true;
    case RtfWord::FieldInstruction:
        // An instruction is read only inside a field group, which carries a field index.
        if (inText && s.chars.field >= 0) {
            s.destination = Destination::Collect;
            s.onClose = OnClose::FieldInstruction;
            m_collected.clear();
        } else {
            s.destination = Destination::Skip;
        }
        return true;
    case RtfWord::ListTable:
        s.destination = Destination::ListTable;
        return true;
    case RtfWord::ListOverrideTable:
        s.destination = Destination::ListOverrideTable;
        return true;
    case RtfWord::List:
        if (dest != Destination::ListTable)
            return false;
        m_lists.beginList();
        s.onClose = OnClose::List;
        return true;
    case RtfWord::ListLevel:
        if (dest != Destination::ListTable)
            return false;
        m_lists.beginLevel();
        s.onClose = OnClose::ListLevel;
        return true;
    case RtfWord::LevelText:
        if (dest != Destination::ListTable)
            return false;
        s.destination = Destination::CollectRaw;
        s.onClose = OnClose::LevelText;
        m_collected.clear();
        return true;
    case RtfWord::ListOverride:
        if (dest != Destination::ListOverrideTable)
            return false;
        m_lists.beginOverride();
        s.onClose = OnClose::ListOverride;
        return true;
    case RtfWord::ListText:
        if (inText) {
            s.destination = Destination::Collect;
            s.onClose = OnClose::ListText;
            m_collected.clear();
        } else {
            s.destination = Destination::Skip;
        }
        return true;
    case RtfWord::Pn:
        if (inText) {
            s.destination = Destination::Pn;
            s.onClose = OnClose::Pn;
            // A \pn group starts at level 1, decimal; words inside may change that before the
            // close copies it out.
            s.para.pnLevel = 1;
            s.para.pnStyle = QTextListFormat::ListDecimal;
        } else {
            s.destination = Destination::Skip;
        }
        return true;
    default:
        return false;
    }
}

void RtfParser::textWord(RtfWord word, bool hasParam, int param)
{
    CharProps &c = state().chars;
    // A toggle with no parameter or a nonzero one turns on, e.g. \b turns bold on and \b0 turns it
    // off.
    const bool on = !hasParam || param != 0;
    switch (word) {
    case RtfWord::Plain: {
        const int field = c.field; // a field's result stays one
        c = CharProps{};
        c.field = field;
        break;
    }
    case RtfWord::F: c.font = std::clamp(param, 0, 32767); break;
    // \fs without a value returns to 24 half-points; other values clamp to 2..800.
    case RtfWord::Fs: c.halfPoints = hasParam ? std::clamp(param, 2, 800) : 24; break;
    case RtfWord::B: c.bold = on; break;
    case RtfWord::I: c.italic = on; break;
    case RtfWord::Ul: c.underline = on; break;
    case RtfWord::UlNone: c.underline = false; break;
    case RtfWord::Strike:
    case RtfWord::StrikeD: c.strike = on; break;
    case RtfWord::Cf: c.foreground = std::max(0, param); break;
    case RtfWord::Cb:
    case RtfWord::Highlight: c.background = std::max(0, param); break;
    case RtfWord::Super: c.vertical = 1; break;
    case RtfWord::Sub: c.vertical = -1; break;
    case RtfWord::NoSuperSub: c.vertical = 0; break;
    case RtfWord::Up: c.vertical = (!hasParam || param > 0) ? 1 : 0; break;
    case RtfWord::Dn: c.vertical = (!hasParam || param > 0) ? -1 : 0; break;
    case RtfWord::Hidden: c.hidden = on; break;
    case RtfWord::Line: appendChar(QChar::LineSeparator); break;
    case RtfWord::Tab:
    case RtfWord::NestCell: appendChar(QLatin1Char('\t')); break;
    case RtfWord::Emdash: appendChar(QChar(0x2014)); break;
    case RtfWord::Endash: appendChar(QChar(0x2013)); break;
    case RtfWord::Bullet: appendChar(QChar(0x2022)); break;
    case RtfWord::Lquote: appendChar(QChar(0x2018)); break;
    case RtfWord::Rquote: appendChar(QChar(0x2019)); break;
    case RtfWord::Ldblquote: appendChar(QChar(0x201C)); break;
    case RtfWord::Rdblquote: appendChar(QChar(0x201D)); break;
    case RtfWord::Emspace: appendChar(QChar(0x2003)); break;
    case RtfWord::Enspace: appendChar(QChar(0x2002)); break;
    case RtfWord::Par:
        paragraphBreak();
        break;
    case RtfWord::Sect:
        ++m_losses.sections;
        paragraphBreak();
        break;
    // The current paragraph ends only if it holds something, so a page break leaves no empty
    // paragraph; counting a side effect keeps a field holding only the break from being stored as
    // empty.
    case RtfWord::Page:
        // A page break: the next paragraph starts a page.
        if (!m_builder.paragraph().isEmpty() || !m_run.isEmpty())
            paragraphBreak();
        m_pageBreakPending = true;
        ++m_sideEffects;
        break;
    default:
        break;
    }
}

void RtfParser::paragraphWord(RtfWord word, bool hasParam, int param)
{
    ParaProps &p = state().para;
    switch (word) {
    case RtfWord::Pard:
        // \pard resets everything, tab stops included.
        p = ParaProps{};
        break;
    case RtfWord::Ql: p.alignment = Qt::AlignLeft; break;
    case RtfWord::Qr: p.alignment = Qt::AlignRight; break;
    case RtfWord::Qc: p.alignment = Qt::AlignHCenter; break;
    case RtfWord::Qj: p.alignment = Qt::AlignJustify; break;
    case RtfWord::Li: p.leftIndent = std::clamp(param, -kMaxIndent, kMaxIndent); break;
    case RtfWord::Ri: p.rightIndent = std::clamp(param, -kMaxIndent, kMaxIndent); break;
    case RtfWord::Fi: p.firstIndent = std::clamp(param, -kMaxIndent, kMaxIndent); break;
    case RtfWord::Sb: p.spaceBefore = std::clamp(param, 0, kMaxSpace); break;
    case RtfWord::Sa: p.spaceAfter = std::clamp(param, 0, kMaxSpace); break;
    case RtfWord::Sl: p.lineSpacing = std::clamp(param, -kMaxSpace, kMaxSpace); break;
    case RtfWord::SlMult: p.lineMultiple = hasParam && param != 0; break;
    // Type and leader words collect on pendingTab until \tx or \tb gives its position.
    case RtfWord::TabRight: p.pendingTab.type = QTextOption::RightTab; break;
    case RtfWord::TabCenter: p.pendingTab.type = QTextOption::CenterTab; break;
    case RtfWord::TabDecimal: p.pendingTab.type = QTextOption::DelimiterTab; break;
    case RtfWord::LeaderDot: p.pendingTab.leader = '.'; break;
    case RtfWord::LeaderHyphen: p.pendingTab.leader = '-'; break;
    case RtfWord::LeaderUnderline: p.pendingTab.leader = '_'; break;
    case RtfWord::LeaderThick: p.pendingTab.leader = 't'; break;
    case RtfWord::LeaderEqual: p.pendingTab.leader = '='; break;
    case RtfWord::LeaderMiddleDot: p.pendingTab.leader = 'm'; break;
    case RtfWord::Tx:
    case RtfWord::Tb:
        // Past maxTabStops the stop is dropped, but pendingTab is reset either way, so its type
        // and leader never carry to the next stop.
        if (int(p.tabs.size()) < m_limits.maxTabStops) {
            p.pendingTab.position = std::clamp(param, 0, 31680);
            p.tabs.push_back(p.pendingTab);
        }
        p.pendingTab = TabStop{};
        break;
    case RtfWord::PageBreakBefore: p.pageBreakBefore = !hasParam || param != 0; break;
    case RtfWord::InTable: p.inTable = true; break;
    case RtfWord::Itap:
        // \itap0 leaves the table, \itap1 is an ordinary cell, and \itap2 or more is a table
        // inside a cell.
        p.nested = param > 1;
        p.inTable = param > 0;
        break;
    case RtfWord::ListOverrideIndex: p.listOverride = std::clamp(param, 0, 32767); break;
    // Clamped so the level always indexes a valid list level.
    case RtfWord::ListLevelIndex: p.listLevel = std::clamp(param, 0, RtfListTable::Levels - 1); break;
    default:
        break;
    }
}
