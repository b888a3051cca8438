/*
 * Maps the bare name of an RTF control word, with no backslash and no numeric parameter, to the
 * RtfWord the reader acts on, or to Unknown when the name is not listed. The map is built on the
 * first call from one literal list, followed by loops that fold whole families of names onto a
 * single word: every underline kind to Ul, page-setup words to PageSetup, document groups to
 * KeptDestination, in-text groups to KeptObject, and destinations whose content is dropped to
 * SkipDestination. After that, every lookup is one hash find on the prebuilt map.
 */
#include "RtfWords.h"

#include <unordered_map>

// Callers must pass the name alone. "cellx" matches, but "cellx1440" returns Unknown because the
// parameter is part of the view.
RtfWord rtfWord(std::string_view name)
{
    using W = RtfWord;
    // A function-local static initialised by a lambda is built exactly once, and that first
    // initialisation is thread-safe. The keys are string_views over string literals, which have
    // static storage, so the views stay valid for as long as the map does.
    static const std::unordered_map<std::string_view, RtfWord> table = [] {
        // Some distinct spellings share one word on purpose: "cb" and "chcbpat" both give Cb, "qd"
        // gives Qj, "lin" gives Li, "rin" gives Ri, "pntext" gives ListText, and "brdrhair" and
        // "brdrsh" give BorderSingle.
        std::unordered_map<std::string_view, RtfWord> t{
            {"rtf", W::Rtf}, {"ansi", W::Ansi}, {"mac", W::Mac}, {"pc", W::Pc}, {"pca", W::Pca},
            {"ansicpg", W::AnsiCpg}, {"deff", W::Deff}, {"uc", W::Uc}, {"u", W::U}, {"bin", W::Bin},
            {"fonttbl", W::FontTable}, {"colortbl", W::ColorTable}, {"red", W::Red}, {"green", W::Green},
            {"blue", W::Blue}, {"fcharset", W::FCharset},
            {"plain", W::Plain}, {"f", W::F}, {"fs", W::Fs}, {"b", W::B}, {"i", W::I}, {"ulnone", W::UlNone},
            {"strike", W::Strike}, {"striked", W::StrikeD}, {"cf", W::Cf}, {"cb", W::Cb}, {"chcbpat", W::Cb},
            {"highlight", W::Highlight}, {"super", W::Super}, {"sub", W::Sub}, {"nosupersub", W::NoSuperSub},
            {"up", W::Up}, {"dn", W::Dn}, {"v", W::Hidden},
            {"pard", W::Pard}, {"ql", W::Ql}, {"qr", W::Qr}, {"qc", W::Qc}, {"qj", W::Qj}, {"qd", W::Qj},
            {"li", W::Li}, {"lin", W::Li}, {"ri", W::Ri}, {"rin", W::Ri}, {"fi", W::Fi}, {"sb", W::Sb},
            {"sa", W::Sa}, {"sl", W::Sl}, {"slmult", W::SlMult}, {"tx", W::Tx}, {"tb", W::Tb},
            {"tqr", W::TabRight}, {"tqc", W::TabCenter}, {"tqdec", W::TabDecimal}, {"tldot", W::LeaderDot},
            {"tlhyph", W::LeaderHyphen}, {"tlul", W::LeaderUnderline}, {"tlth", W::LeaderThick},
            {"tleq", W::LeaderEqual}, {"tlmdot", W::LeaderMiddleDot}, {"pagebb", W::PageBreakBefore},
            {"par", W::Par}, {"line", W::Line}, {"tab", W::Tab}, {"sect", W::Sect}, {"page", W::Page},
            {"cell", W::Cell}, {"row", W::Row}, {"nestcell", W::NestCell}, {"nestrow", W::NestRow},
            {"emdash", W::Emdash}, {"endash", W::Endash}, {"bullet", W::Bullet}, {"lquote", W::Lquote},
            {"rquote", W::Rquote}, {"ldblquote", W::Ldblquote}, {"rdblquote", W::Rdblquote},
            {"emspace", W::Emspace}, {"enspace", W::Enspace},
            {"listtable", W::ListTable}, {"list", W::List}, {"listlevel", W::ListLevel}, {"levelnfc", W::LevelNfc},
            {"levelnfcn", W::LevelNfc}, {"leveltext", W::LevelText}, {"levelnumbers", W::LevelNumbers},
            {"listid", W::ListId}, {"listoverridetable", W::ListOverrideTable}, {"listoverride", W::ListOverride},
            {"ls", W::ListOverrideIndex}, {"ilvl", W::ListLevelIndex}, {"listtext", W::ListText},
            {"pntext", W::ListText}, {"pn", W::Pn}, {"pnlvlblt", W::PnBullet}, {"pnlvlbody", W::PnBody},
            {"pnlvl", W::PnLevel}, {"pndec", W::PnDecimal}, {"pnucltr", W::PnUpperLetter},
            {"pnlcltr", W::PnLowerLetter}, {"pnucrm", W::PnUpperRoman}, {"pnlcrm", W::PnLowerRoman},
            {"trowd", W::Trowd}, {"cellx", W::Cellx}, {"intbl", W::InTable}, {"itap", W::Itap},
            {"trgaph", W::Trgaph}, {"clbrdrt", W::CellBorderTop}, {"clbrdrl", W::CellBorderLeft},
            {"clbrdrb", W::CellBorderBottom}, {"clbrdrr", W::CellBorderRight}, {"trbrdrt", W::RowBorderTop},
            {"trbrdrl", W::RowBorderLeft}, {"trbrdrb", W::RowBorderBottom}, {"trbrdrr", W::RowBorderRight},
            {"trbrdrh", W::RowBorderInnerH}, {"trbrdrv", W::RowBorderInnerV}, {"brdrs", W::BorderSingle},
            {"brdrth", W::BorderThick}, {"brdrdb", W::BorderDouble}, {"brdrdot", W::BorderDotted},
            {"brdrdash", W::BorderDashed}, {"brdrdashsm", W::BorderDashed}, {"brdrhair", W::BorderSingle},
            {"brdrsh", W::BorderSingle}, {"brdrtriple", W::BorderDouble}, {"brdrnone", W::BorderNone},
            {"brdrnil", W::BorderNone}, {"brdrw", W::BorderWidth}, {"brdrcf", W::BorderColor},
            {"clcbpat", W::CellShading}, {"clpadl", W::CellPadLeft}, {"clpadt", W::CellPadTop},
            {"clpadb", W::CellPadBottom}, {"clpadr", W::CellPadRight}, {"clmgf", W::CellMergeFirst}, {"clmrg", W::CellMerge},
            {"clvmgf", W::CellVMergeFirst}, {"clvmrg", W::CellVMerge},
            {"pict", W::Picture}, {"pngblip", W::PngBlip}, {"jpegblip", W::JpegBlip}, {"emfblip", W::EmfBlip},
            {"wmetafile", W::WmfBlip}, {"macpict", W::OtherBlip}, {"dibitmap", W::OtherBlip},
            {"wbitmap", W::OtherBlip}, {"pmmetafile", W::OtherBlip}, {"picw", W::PicW}, {"pich", W::PicH},
            {"picwgoal", W::PicWGoal}, {"pichgoal", W::PicHGoal}, {"picscalex", W::PicScaleX},
            {"picscaley", W::PicScaleY}, {"shppict", W::ShapePicture}, {"nonshppict", W::NonShapePicture},
            {"field", W::Field}, {"fldinst", W::FieldInstruction}, {"fldrslt", W::FieldResult},
            {"NeXTGraphic", W::NextGraphic},
        };
        // emplace never overwrites. If a name in any of these loops were already in the literal
        // list, the literal's mapping would stay.
        for (const char *name : {"ul", "uld", "uldb", "uldash", "ulw", "ulth", "ulwave", "uldashd", "uldashdd",
                                 "ulhwave", "ulldash", "ulthd", "ulthdash", "ulthldash", "ululdbwave"})
            t.emplace(name, W::Ul);
        // Page setup: kept as read and written back.
        for (const char *name : {"paperw", "paperh", "margl", "margr", "margt", "margb", "landscape", "gutter",
                                 "facingp", "margmirror", "cols", "colsx", "titlepg", "pgnstarts", "headery",
                                 "footery"})
            t.emplace(name, W::PageSetup);
        // Document-level groups kept as read.
        for (const char *name : {"info", "stylesheet", "header", "headerl", "headerr", "headerf", "footer",
                                 "footerl", "footerr", "footerf", "pgdsctbl"})
            t.emplace(name, W::KeptDestination);
        // Groups inside the text kept as read: objects, shapes, drawings, notes, bookmarks, index entries.
        for (const char *name : {"object", "shp", "do", "footnote", "annotation", "atnid", "atnauthor", "atnref",
                                 "atndate", "bkmkstart", "bkmkend", "xe", "tc", "txe", "mmath", "shpgrp"})
            t.emplace(name, W::KeptObject);
        // Destinations whose content is never text of the document.
        for (const char *name :
             {"pntxta", "pntxtb", "themedata", "colorschememapping", "datastore", "latentstyles", "rsidtbl",
              "generator", "xmlnstbl", "filetbl", "revtbl", "userprops", "docvar", "template", "falt", "panose",
              "fontemb", "fontfile", "mmathPr", "listpicture", "objdata", "blipuid", "picprop", "nesttableprops",
              "listname", "listlevel_", "ftnsep", "ftnsepc", "ftncn", "aftnsep", "aftnsepc", "aftncn"})
            t.emplace(name, W::SkipDestination);
        // The finished map is returned into the static once. It is never modified afterwards, so
        // concurrent lookups only read it.
        return t;
    }();
    // The match is exact and case-sensitive, which is why "NeXTGraphic" is listed in exactly that
    // spelling.
    const auto found = table.find(name);
    // Any name not in the table, including a misspelling or a differently cased one, becomes
    // Unknown for the caller to handle.
    return found == table.end() ? W::Unknown : found->second;
}
