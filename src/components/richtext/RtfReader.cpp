#include "RtfReader.h"

#include "RtfUnits.h"
#include "TextCodec.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHash>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <cctype>
#include <limits>
#include <memory>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

enum class Destination : quint8 {
    Text,
    FontTable,
    ColorTable,
    Skip,
};

struct CharProps {
    int font = -1;
    int halfPoints = 24;
    int foreground = 0;
    int background = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool operator==(const CharProps &) const = default;
};

struct ParaProps {
    Qt::Alignment alignment = Qt::AlignLeft;
    int leftIndent = 0; // twips
    int rightIndent = 0;
    int firstIndent = 0;
    std::vector<int> tabs;
};

struct GroupState {
    CharProps chars;
    ParaProps para;
    Destination destination = Destination::Text;
    int unicodeSkip = 1;
};

struct FontEntry {
    QString name;
    int codePage = 0;
};

enum class Word {
    Unknown,
    Rtf, Ansi, Mac, Pc, Pca, AnsiCpg, Deff, Uc, U, Bin, Star,
    FontTable, ColorTable, Red, Green, Blue, FCharset,
    Plain, F, Fs, B, I, Ul, UlNone, Strike, StrikeD, Cf, Cb, Highlight,
    Pard, Ql, Qr, Qc, Qj, Li, Ri, Fi, Tx,
    Par, Line, Tab, Sect, Page, Cell, Row,
    Emdash, Endash, Bullet, Lquote, Rquote, Ldblquote, Rdblquote, Emspace, Enspace,
    SkipDestination, Picture, Object, FieldInstruction,
};

const std::unordered_map<std::string_view, Word> &words()
{
    static const std::unordered_map<std::string_view, Word> table = [] {
        std::unordered_map<std::string_view, Word> t{
            {"rtf", Word::Rtf}, {"ansi", Word::Ansi}, {"mac", Word::Mac}, {"pc", Word::Pc}, {"pca", Word::Pca},
            {"ansicpg", Word::AnsiCpg}, {"deff", Word::Deff}, {"uc", Word::Uc}, {"u", Word::U},
            {"bin", Word::Bin}, {"fonttbl", Word::FontTable}, {"colortbl", Word::ColorTable},
            {"red", Word::Red}, {"green", Word::Green}, {"blue", Word::Blue}, {"fcharset", Word::FCharset},
            {"plain", Word::Plain}, {"f", Word::F}, {"fs", Word::Fs}, {"b", Word::B}, {"i", Word::I},
            {"ul", Word::Ul}, {"uld", Word::Ul}, {"uldb", Word::Ul}, {"uldash", Word::Ul}, {"ulw", Word::Ul},
            {"ulth", Word::Ul}, {"ulwave", Word::Ul}, {"uldashd", Word::Ul}, {"ulnone", Word::UlNone},
            {"strike", Word::Strike}, {"striked", Word::StrikeD}, {"cf", Word::Cf}, {"cb", Word::Cb},
            {"chcbpat", Word::Cb}, {"highlight", Word::Highlight},
            {"pard", Word::Pard}, {"ql", Word::Ql}, {"qr", Word::Qr}, {"qc", Word::Qc}, {"qj", Word::Qj},
            {"qd", Word::Qj}, {"li", Word::Li}, {"lin", Word::Li}, {"ri", Word::Ri}, {"rin", Word::Ri},
            {"fi", Word::Fi}, {"tx", Word::Tx}, {"par", Word::Par}, {"line", Word::Line}, {"tab", Word::Tab},
            {"sect", Word::Sect}, {"page", Word::Page}, {"cell", Word::Cell}, {"row", Word::Row},
            {"emdash", Word::Emdash}, {"endash", Word::Endash}, {"bullet", Word::Bullet},
            {"lquote", Word::Lquote}, {"rquote", Word::Rquote}, {"ldblquote", Word::Ldblquote},
            {"rdblquote", Word::Rdblquote}, {"emspace", Word::Emspace}, {"enspace", Word::Enspace},
            {"pict", Word::Picture}, {"object", Word::Object}, {"fldinst", Word::FieldInstruction},
        };
        // Destinations whose content is never text of the document.
        for (const char *name :
             {"info", "stylesheet", "header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr",
              "footerf", "footnote", "annotation", "atnid", "atnauthor", "pn", "pntxta", "pntxtb", "nonshppict",
              "shp", "shpinst", "sp", "sv", "sn", "themedata", "colorschememapping", "datastore", "latentstyles",
              "listtable", "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "filetbl", "revtbl",
              "userprops", "docvar", "template", "xe", "tc", "bkmkstart", "bkmkend", "falt", "panose",
              "fontemb", "fontfile", "mmathPr", "pgdsctbl", "listpicture", "NeXTGraphic", "objdata",
              "result", "txe"}) {
            t.emplace(name, Word::SkipDestination);
        }
        return t;
    }();
    return table;
}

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

class RtfParser {
public:
    RtfParser(const QByteArray &data, QTextDocument *document, const RtfReadLimits &limits)
        : m_data(data.constData()), m_end(data.constData() + data.size()), m_pos(m_data),
          m_cursor(document), m_limits(limits)
    {
    }

    RtfReadResult run()
    {
        RtfReadResult result;
        if (!parse()) {
            result.error = m_error;
            return result;
        }
        result.ok = true;
        result.skippedPictures = m_pictures;
        result.paragraphs = m_paragraphs;
        return result;
    }

private:
    bool fail(const QString &why)
    {
        if (m_error.isEmpty())
            m_error = why;
        return false;
    }

    bool parse()
    {
        // Must open with "{\rtf".
        const char *p = m_pos;
        while (p < m_end && (*p == ' ' || *p == '\r' || *p == '\n' || *p == '\t'))
            ++p;
        if (m_end - p < 5 || std::string_view(p, 5) != "{\\rtf")
            return fail(QStringLiteral("The file is not in Rich Text Format."));
        m_pos = p;

        while (m_pos < m_end) {
            const char c = *m_pos;
            if (c == '{') {
                ++m_pos;
                flushBytes();
                if (!openGroup())
                    return false;
            } else if (c == '}') {
                ++m_pos;
                flushBytes();
                if (m_stack.empty())
                    break; // stray closing brace after the document
                closeGroup();
                if (!m_tooMany.isEmpty())
                    return fail(m_tooMany);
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

    GroupState &state() { return m_stack.back(); }

    bool openGroup()
    {
        if (int(m_stack.size()) >= m_limits.maxDepth)
            return fail(QStringLiteral("The file's groups are nested more than %1 deep.").arg(m_limits.maxDepth));
        if (m_stack.empty()) {
            m_stack.emplace_back();
        } else {
            m_stack.push_back(m_stack.back());
        }
        m_skipCount = 0;
        m_starPending = false;
        return true;
    }

    void closeGroup()
    {
        const GroupState closing = std::move(m_stack.back());
        m_stack.pop_back();
        if (m_stack.empty())
            m_lastPara = closing.para;
        if (closing.destination == Destination::FontTable)
            commitFont();
        m_skipCount = 0;
        m_starPending = false;
    }

    // Text bytes up to the next special character.
    void plainText()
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
        if (p == m_pos || dest == Destination::Skip)
            return;
        if (dest == Destination::ColorTable) {
            for (; p < m_pos; ++p) {
                if (*p == ';')
                    commitColor();
            }
            return;
        }
        if (dest == Destination::FontTable) {
            flushBytes();
            for (; p < m_pos; ++p) {
                if (*p == ';')
                    commitFont();
                else
                    m_bytes.push_back(*p);
            }
            flushFontNameBytes();
            return;
        }
        // Document text: ASCII goes in as is, other bytes through the code page.
        const char *run = p;
        for (; p < m_pos; ++p) {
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

    void appendAscii(const char *from, const char *to)
    {
        if (from == to)
            return;
        flushBytes();
        QString &out = textTarget();
        const qsizetype at = out.size();
        out.resize(at + (to - from));
        QChar *dst = out.data() + at;
        for (const char *s = from; s < to; ++s) {
            if (uchar(*s) >= 0x20 || *s == '\t')
                *dst++ = QLatin1Char(*s);
        }
        out.truncate(dst - out.constData());
    }

    // Control characters, object place holders and paragraph separators are
    // not text of a paragraph.
    static bool isTextChar(QChar c)
    {
        const char16_t u = c.unicode();
        return (u >= 0x20 || u == '\t') && u != 0xFFFC && u != 0x2029;
    }

    // The run that collects document text in the current character format.
    QString &textTarget()
    {
        if (!(state().chars == m_runProps)) {
            flushRun();
            m_runProps = state().chars;
        }
        return m_run;
    }

    void appendChar(QChar c)
    {
        if (state().destination != Destination::Text || !isTextChar(c))
            return;
        flushBytes();
        textTarget() += c;
    }

    // Decodes the collected non-ASCII bytes with the current font's page.
    void flushBytes()
    {
        if (m_bytes.empty())
            return;
        if (m_stack.empty() || state().destination != Destination::Text) {
            if (!m_stack.empty() && state().destination == Destination::FontTable) {
                flushFontNameBytes();
                return;
            }
            m_bytes.clear();
            return;
        }
        QString decoded;
        codec(codePageOfFont(state().chars.font)).decode(m_bytes.data(), qsizetype(m_bytes.size()), decoded);
        m_bytes.clear();
        QString &out = textTarget();
        for (const QChar c : std::as_const(decoded)) {
            if (isTextChar(c))
                out += c;
        }
    }

    void flushFontNameBytes()
    {
        if (m_bytes.empty())
            return;
        QString decoded;
        codec(m_fontEntry.codePage ? m_fontEntry.codePage : m_codePage)
            .decode(m_bytes.data(), qsizetype(m_bytes.size()), decoded);
        m_bytes.clear();
        if (m_fontEntry.name.size() + decoded.size() <= m_limits.maxFontNameLength)
            m_fontEntry.name += decoded;
    }

    TextCodec &codec(int page)
    {
        if (page <= 0)
            page = 1252;
        auto it = m_codecs.find(page);
        if (it == m_codecs.end())
            it = m_codecs.emplace(page, std::make_unique<TextCodec>(page)).first;
        return *it->second;
    }

    int codePageOfFont(int font) const
    {
        if (font < 0)
            font = m_defaultFont;
        const auto it = m_fonts.find(font);
        if (it != m_fonts.end() && it->codePage > 0)
            return it->codePage;
        return m_codePage;
    }

    bool controlSequence()
    {
        ++m_pos; // the backslash
        if (m_pos >= m_end)
            return fail(QStringLiteral("The file ends inside a control word."));
        if (m_stack.empty())
            return fail(QStringLiteral("The file holds a control word outside its document group."));
        const char c = *m_pos;
        if (!std::isalpha(uchar(c))) {
            ++m_pos;
            return controlSymbol(c);
        }
        const char *start = m_pos;
        while (m_pos < m_end && std::isalpha(uchar(*m_pos)) && m_pos - start < 32)
            ++m_pos;
        while (m_pos < m_end && std::isalpha(uchar(*m_pos))) // an over-long word: read past it
            ++m_pos;
        const std::string_view name(start, size_t(std::min<qsizetype>(m_pos - start, 32)));
        bool hasParam = false;
        qint64 param = 0;
        bool negative = false;
        if (m_pos < m_end && *m_pos == '-' && m_pos + 1 < m_end && std::isdigit(uchar(m_pos[1]))) {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        while (m_pos < m_end && std::isdigit(uchar(*m_pos))) {
            if (digits < 10)
                param = param * 10 + (*m_pos - '0');
            ++digits;
            hasParam = true;
            ++m_pos;
        }
        if (negative)
            param = -param;
        param = std::clamp<qint64>(param, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        if (m_pos < m_end && *m_pos == ' ')
            ++m_pos;
        return controlWord(name, hasParam, int(param));
    }

    bool controlSymbol(char c)
    {
        if (c == '\'') {
            if (m_end - m_pos < 2)
                return fail(QStringLiteral("The file ends inside a character escape."));
            const int hi = hexValue(m_pos[0]);
            const int lo = hexValue(m_pos[1]);
            const bool valid = hi >= 0 && lo >= 0;
            m_pos += 2;
            if (m_skipCount > 0) {
                --m_skipCount;
                return true;
            }
            if (!valid)
                return true;
            const Destination dest = state().destination;
            if (dest == Destination::Text || dest == Destination::FontTable)
                m_bytes.push_back(char(hi * 16 + lo));
            return true;
        }
        flushBytes();
        if (c == '*') {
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
            if (state().destination == Destination::FontTable)
                m_fontEntry.name += QLatin1Char(c);
            else
                appendChar(QLatin1Char(c));
            break;
        case '~':
            appendChar(QChar(0x00A0));
            break;
        case '_':
            appendChar(QChar(0x2011));
            break;
        case '-': // optional hyphen
            break;
        case '\n':
        case '\r':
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

    bool controlWord(std::string_view name, bool hasParam, int param)
    {
        const auto found = words().find(name);
        const Word word = found == words().end() ? Word::Unknown : found->second;
        if (word != Word::Bin && word != Word::U)
            flushBytes();
        GroupState &s = state();

        if (word == Word::Bin) {
            // Raw bytes follow; they are never text.
            const qint64 count = hasParam ? std::max(0, param) : 0;
            m_pos += std::min<qint64>(count, m_end - m_pos);
            return true;
        }
        if (m_starPending) {
            m_starPending = false;
            // An optional destination: skipped, known or not.
            s.destination = Destination::Skip;
            return true;
        }
        if (s.destination == Destination::Skip)
            return true;
        if (m_skipCount > 0) {
            --m_skipCount;
            return true;
        }

        switch (word) {
        case Word::Unknown:
            return true;
        case Word::Rtf:
            return true;
        case Word::Ansi:
            m_codePage = 1252;
            return true;
        case Word::Mac:
            m_codePage = 10000;
            return true;
        case Word::Pc:
            m_codePage = 437;
            return true;
        case Word::Pca:
            m_codePage = 850;
            return true;
        case Word::AnsiCpg:
            if (hasParam && param > 0 && param < 100000)
                m_codePage = param;
            return true;
        case Word::Deff:
            m_defaultFont = param;
            return true;
        case Word::Uc:
            s.unicodeSkip = std::clamp(param, 0, 16);
            return true;
        case Word::U: {
            flushBytes();
            const int unit = param < 0 ? param + 65536 : param;
            if (unit >= 0 && unit <= 0xFFFF) {
                if (s.destination == Destination::FontTable) {
                    if (m_fontEntry.name.size() < m_limits.maxFontNameLength)
                        m_fontEntry.name += QChar(char16_t(unit));
                } else {
                    appendChar(QChar(char16_t(unit)));
                }
            }
            m_skipCount = s.unicodeSkip;
            return true;
        }
        case Word::FontTable:
            s.destination = Destination::FontTable;
            m_fontEntry = {};
            m_fontIndex = -1;
            return true;
        case Word::ColorTable:
            s.destination = Destination::ColorTable;
            m_color = {};
            return true;
        case Word::SkipDestination:
        case Word::FieldInstruction:
            s.destination = Destination::Skip;
            return true;
        case Word::Picture:
        case Word::Object:
            ++m_pictures;
            s.destination = Destination::Skip;
            return true;
        default:
            break;
        }

        if (s.destination == Destination::ColorTable) {
            const int v = std::clamp(param, 0, 255);
            if (word == Word::Red)
                m_color.red = v;
            else if (word == Word::Green)
                m_color.green = v;
            else if (word == Word::Blue)
                m_color.blue = v;
            if (word == Word::Red || word == Word::Green || word == Word::Blue)
                m_color.any = true;
            return true;
        }
        if (s.destination == Destination::FontTable) {
            if (word == Word::F) {
                commitFont();
                m_fontIndex = param;
            } else if (word == Word::FCharset) {
                m_fontEntry.codePage = TextCodec::codePageOfCharset(param);
            }
            return true;
        }
        return textWord(word, hasParam, param);
    }

    bool textWord(Word word, bool hasParam, int param)
    {
        GroupState &s = state();
        const bool on = !hasParam || param != 0;
        switch (word) {
        case Word::Plain:
            s.chars = CharProps{};
            break;
        case Word::F:
            s.chars.font = param;
            break;
        case Word::Fs:
            s.chars.halfPoints = hasParam ? std::clamp(param, 2, 3276) : 24;
            break;
        case Word::B:
            s.chars.bold = on;
            break;
        case Word::I:
            s.chars.italic = on;
            break;
        case Word::Ul:
            s.chars.underline = on;
            break;
        case Word::UlNone:
            s.chars.underline = false;
            break;
        case Word::Strike:
        case Word::StrikeD:
            s.chars.strike = on;
            break;
        case Word::Cf:
            s.chars.foreground = std::max(0, param);
            break;
        case Word::Cb:
        case Word::Highlight:
            s.chars.background = std::max(0, param);
            break;
        case Word::Pard:
            s.para = ParaProps{};
            break;
        case Word::Ql:
            s.para.alignment = Qt::AlignLeft;
            break;
        case Word::Qr:
            s.para.alignment = Qt::AlignRight;
            break;
        case Word::Qc:
            s.para.alignment = Qt::AlignHCenter;
            break;
        case Word::Qj:
            s.para.alignment = Qt::AlignJustify;
            break;
        case Word::Li:
            s.para.leftIndent = std::clamp(param, -31680, 31680);
            break;
        case Word::Ri:
            s.para.rightIndent = std::clamp(param, -31680, 31680);
            break;
        case Word::Fi:
            s.para.firstIndent = std::clamp(param, -31680, 31680);
            break;
        case Word::Tx:
            if (int(s.para.tabs.size()) < m_limits.maxTabStops)
                s.para.tabs.push_back(std::clamp(param, 0, 31680));
            break;
        case Word::Par:
        case Word::Sect:
        case Word::Page:
        case Word::Row:
            paragraphBreak();
            break;
        case Word::Line:
            appendChar(QChar::LineSeparator);
            break;
        case Word::Tab:
        case Word::Cell:
            appendChar(QLatin1Char('\t'));
            break;
        case Word::Emdash:
            appendChar(QChar(0x2014));
            break;
        case Word::Endash:
            appendChar(QChar(0x2013));
            break;
        case Word::Bullet:
            appendChar(QChar(0x2022));
            break;
        case Word::Lquote:
            appendChar(QChar(0x2018));
            break;
        case Word::Rquote:
            appendChar(QChar(0x2019));
            break;
        case Word::Ldblquote:
            appendChar(QChar(0x201C));
            break;
        case Word::Rdblquote:
            appendChar(QChar(0x201D));
            break;
        case Word::Emspace:
            appendChar(QChar(0x2003));
            break;
        case Word::Enspace:
            appendChar(QChar(0x2002));
            break;
        default:
            break;
        }
        return true;
    }

    void commitFont()
    {
        flushFontNameBytes();
        if (m_fontIndex >= 0 && m_fonts.size() >= m_limits.maxFonts && !m_fonts.contains(m_fontIndex)) {
            m_tooMany = QStringLiteral("The file's font table has more than %1 fonts.").arg(m_limits.maxFonts);
        } else if (m_fontIndex >= 0) {
            FontEntry entry = m_fontEntry;
            entry.name = entry.name.trimmed();
            if (!m_fonts.contains(m_fontIndex) || !entry.name.isEmpty())
                m_fonts.insert(m_fontIndex, entry);
        }
        m_fontEntry = {};
        m_fontIndex = -1;
    }

    void commitColor()
    {
        if (int(m_colors.size()) >= m_limits.maxColors)
            m_tooMany = QStringLiteral("The file's colour table has more than %1 colours.").arg(m_limits.maxColors);
        else
            m_colors.push_back(m_color.any ? QColor(m_color.red, m_color.green, m_color.blue) : QColor());
        m_color = {};
    }

    QTextCharFormat charFormat(const CharProps &props)
    {
        QTextCharFormat format;
        const int fontIndex = props.font >= 0 ? props.font : m_defaultFont;
        const auto font = m_fonts.constFind(fontIndex);
        if (font != m_fonts.cend() && !font->name.isEmpty())
            format.setFontFamilies({font->name});
        format.setFontPointSize(props.halfPoints / 2.0);
        format.setFontWeight(props.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(props.italic);
        format.setFontUnderline(props.underline);
        format.setFontStrikeOut(props.strike);
        if (props.foreground > 0 && props.foreground < int(m_colors.size()) && m_colors[props.foreground].isValid())
            format.setForeground(m_colors[props.foreground]);
        if (props.background > 0 && props.background < int(m_colors.size()) && m_colors[props.background].isValid())
            format.setBackground(m_colors[props.background]);
        return format;
    }

    QTextBlockFormat blockFormat(const ParaProps &props) const
    {
        QTextBlockFormat format;
        format.setAlignment(props.alignment);
        format.setLeftMargin(RtfUnits::pixelsOfTwips(props.leftIndent));
        format.setRightMargin(RtfUnits::pixelsOfTwips(props.rightIndent));
        format.setTextIndent(RtfUnits::pixelsOfTwips(props.firstIndent));
        if (!props.tabs.empty()) {
            QList<QTextOption::Tab> tabs;
            for (const int t : props.tabs)
                tabs.append(QTextOption::Tab(RtfUnits::pixelsOfTwips(t), QTextOption::LeftTab));
            format.setTabPositions(tabs);
        }
        return format;
    }

    void flushRun()
    {
        if (m_run.isEmpty())
            return;
        m_cursor.insertText(m_run, charFormat(m_runProps));
        m_run.clear();
    }

    void paragraphBreak()
    {
        if (state().destination != Destination::Text)
            return;
        if (m_skipCount > 0) {
            --m_skipCount;
            return;
        }
        flushBytes();
        flushRun();
        const QTextCharFormat marker = charFormat(state().chars);
        m_cursor.setBlockFormat(blockFormat(state().para));
        m_cursor.setBlockCharFormat(marker);
        m_cursor.insertBlock(QTextBlockFormat(), marker);
        ++m_paragraphs;
    }

    void finishDocument()
    {
        flushBytes();
        flushRun();
        // The last paragraph takes the properties in force at the end.
        m_cursor.setBlockFormat(blockFormat(m_lastPara));
        ++m_paragraphs;
    }

    const char *m_data;
    const char *m_end;
    const char *m_pos;
    QTextCursor m_cursor;
    RtfReadLimits m_limits;
    QString m_error;
    QString m_tooMany; // a table outgrew its limit

    std::vector<GroupState> m_stack;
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
    int m_pictures = 0;
    int m_paragraphs = 0;
    ParaProps m_lastPara;
    CharProps m_runProps;
    QString m_run;
};

} // namespace

RtfReadResult RtfReader::read(const QByteArray &rtf, QTextDocument *document, const RtfReadLimits &limits)
{
    RtfReadResult result;
    if (!document)
        return result;
    if (rtf.size() > limits.maxInputBytes) {
        document->clear();
        result.error = QStringLiteral("The file is larger than %1 MB.").arg(limits.maxInputBytes / (1024 * 1024));
        return result;
    }
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    document->clear();
    {
        RtfParser parser(rtf, document, limits);
        QTextCursor batch(document);
        batch.beginEditBlock();
        result = parser.run();
        batch.endEditBlock();
    }
    if (!result.ok)
        document->clear();
    document->setUndoRedoEnabled(undo);
    return result;
}

RtfReadResult RtfReader::readPackage(const QString &folder, QTextDocument *document, const RtfReadLimits &limits)
{
    QFile file(QDir(folder).filePath(QStringLiteral("TXT.rtf")));
    RtfReadResult result;
    if (!QFileInfo(folder).isDir() || !file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("The package holds no TXT.rtf.");
        return result;
    }
    if (file.size() > limits.maxInputBytes) {
        result.error = QStringLiteral("The file is larger than %1 MB.").arg(limits.maxInputBytes / (1024 * 1024));
        return result;
    }
    return read(file.readAll(), document, limits);
}

bool RtfReader::looksLikeRtf(const QByteArray &data)
{
    qsizetype i = 0;
    while (i < data.size() && i < 64 && QChar::isSpace(uchar(data[i])))
        ++i;
    return data.mid(i, 5) == "{\\rtf";
}
