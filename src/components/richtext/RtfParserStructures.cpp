// The RTF reader's words of lists, pictures and tables: the list and
// override tables, old-style numbering, a picture's format and sizes, a
// table row's definition and the ends of cells and rows.
#include "RtfParser.h"

// Called for words in the list table, the override table and a \pn group; the \pn words set the
// group's own paragraph properties, which groupClosed copies to the enclosing paragraph.
void RtfParser::listWord(RtfWord word, bool hasParam, int param)
{
    GroupState &s = state();
    switch (word) {
    case RtfWord::LevelNfc:
        m_lists.setNumberFormat(param);
        break;
    case RtfWord::ListId:
        // The same word names the list being defined in the list table, and the list an override
        // points to in the override table.
        if (s.destination == Destination::ListOverrideTable)
            m_lists.setOverrideListId(param);
        else
            m_lists.setListId(param);
        break;
    case RtfWord::ListOverrideIndex:
        // Outside the override table \ls is a paragraph word, handled by paragraphWord instead.
        if (s.destination == Destination::ListOverrideTable)
            m_lists.setOverrideIndex(param);
        break;
    case RtfWord::PnBullet:
        s.para.pnLevel = 1;
        s.para.pnStyle = QTextListFormat::ListDisc;
        break;
    case RtfWord::PnBody:
        // Only the level is set; the style stays as the \pn group began it, decimal unless another
        // word changed it.
        s.para.pnLevel = 1;
        break;
    case RtfWord::PnLevel:
        // Clamped to 1..9, e.g. \pnlvl12 gives 9 and \pnlvl without a value gives 1.
        s.para.pnLevel = hasParam ? std::clamp(param, 1, 9) : 1;
        break;
    case RtfWord::PnDecimal:
        s.para.pnStyle = QTextListFormat::ListDecimal;
        break;
    case RtfWord::PnUpperLetter:
        s.para.pnStyle = QTextListFormat::ListUpperAlpha;
        break;
    case RtfWord::PnLowerLetter:
        s.para.pnStyle = QTextListFormat::ListLowerAlpha;
        break;
    case RtfWord::PnUpperRoman:
        s.para.pnStyle = QTextListFormat::ListUpperRoman;
        break;
    case RtfWord::PnLowerRoman:
        s.para.pnStyle = QTextListFormat::ListLowerRoman;
        break;
    default:
        break;
    }
}

void RtfParser::pictureWord(RtfWord word, int param)
{
    // These words only record values in m_picture; finishPicture decodes it and asks for its shown
    // size when the group closes.
    switch (word) {
    case RtfWord::PngBlip:
        m_picture.setKind(RtfPicture::Kind::Png);
        break;
    case RtfWord::JpegBlip:
        m_picture.setKind(RtfPicture::Kind::Jpeg);
        break;
    case RtfWord::EmfBlip:
        m_picture.setKind(RtfPicture::Kind::Emf);
        break;
    case RtfWord::WmfBlip:
        m_picture.setKind(RtfPicture::Kind::Wmf);
        break;
    case RtfWord::OtherBlip:
        m_picture.setKind(RtfPicture::Kind::Other);
        break;
    case RtfWord::PicW:
        m_picture.setSourceSize(param, -1);
        break;
    case RtfWord::PicH:
        m_picture.setSourceSize(-1, param);
        break;
    case RtfWord::PicWGoal:
        m_picture.setGoalSize(param, 0, true);
        break;
    case RtfWord::PicHGoal:
        m_picture.setGoalSize(0, param, false);
        break;
    case RtfWord::PicScaleX:
        m_picture.setScale(param, true);
        break;
    case RtfWord::PicScaleY:
        m_picture.setScale(param, false);
        break;
    default:
        break;
    }
}

void RtfParser::tableWord(RtfWord word, int param)
{
    using Side = RtfTableRow::Side;
    // Relies on the row-definition words lying between Trowd and CellVMerge in RtfWord. Counting
    // them keeps a field whose result is only a row definition from being stored as an empty
    // field.
    if (word >= RtfWord::Trowd && word <= RtfWord::CellVMerge)
        ++m_sideEffects; // the row definition outlives the group
    switch (word) {
    case RtfWord::Trowd:
        // \trowd starts a new definition; the borders, padding, shading and merges read after it
        // go to m_row.
        m_row.reset();
        break;
    case RtfWord::Cellx:
        // Each \cellx closes one cell's definition with the parameter as its edge, so the words
        // before it apply to that cell.
        m_row.endCell(param);
        break;
    case RtfWord::Trgaph:
        m_row.setGap(param);
        break;
    // The flag is true for a cell's sides and false for the row's, the inner lines included.
    case RtfWord::CellBorderTop: m_row.selectBorder(Side::Top, true); break;
    case RtfWord::CellBorderLeft: m_row.selectBorder(Side::Left, true); break;
    case RtfWord::CellBorderBottom: m_row.selectBorder(Side::Bottom, true); break;
    case RtfWord::CellBorderRight: m_row.selectBorder(Side::Right, true); break;
    case RtfWord::RowBorderTop: m_row.selectBorder(Side::Top, false); break;
    case RtfWord::RowBorderLeft: m_row.selectBorder(Side::Left, false); break;
    case RtfWord::RowBorderBottom: m_row.selectBorder(Side::Bottom, false); break;
    case RtfWord::RowBorderRight: m_row.selectBorder(Side::Right, false); break;
    case RtfWord::RowBorderInnerH: m_row.selectBorder(Side::InnerH, false); break;
    case RtfWord::RowBorderInnerV: m_row.selectBorder(Side::InnerV, false); break;
    case RtfWord::BorderSingle: m_row.setBorderStyle(QTextFrameFormat::BorderStyle_Solid, false); break;
    case RtfWord::BorderThick: m_row.setBorderStyle(QTextFrameFormat::BorderStyle_Solid, false); break;
    case RtfWord::BorderDouble: m_row.setBorderStyle(QTextFrameFormat::BorderStyle_Double, false); break;
    case RtfWord::BorderDotted: m_row.setBorderStyle(QTextFrameFormat::BorderStyle_Dotted, false); break;
    case RtfWord::BorderDashed: m_row.setBorderStyle(QTextFrameFormat::BorderStyle_Dashed, false); break;
    case RtfWord::BorderNone: m_row.setBorderStyle(QTextFrameFormat::BorderStyle_None, true); break;
    case RtfWord::BorderWidth: m_row.setBorderWidth(param); break;
    case RtfWord::BorderColor: m_row.setBorderColor(param); break;
    case RtfWord::CellShading: m_row.setShading(param); break;
    case RtfWord::CellPadLeft: m_row.setPadding(Side::Left, param); break;
    case RtfWord::CellPadTop: m_row.setPadding(Side::Top, param); break;
    case RtfWord::CellPadBottom: m_row.setPadding(Side::Bottom, param); break;
    case RtfWord::CellPadRight: m_row.setPadding(Side::Right, param); break;
    case RtfWord::CellMergeFirst: m_row.setMerge(RtfTableRow::Merge::First, false); break;
    case RtfWord::CellMerge: m_row.setMerge(RtfTableRow::Merge::Continued, false); break;
    case RtfWord::CellVMergeFirst: m_row.setMerge(RtfTableRow::Merge::First, true); break;
    case RtfWord::CellVMerge: m_row.setMerge(RtfTableRow::Merge::Continued, true); break;
    case RtfWord::Cell:
        // prepareParagraph runs first so text still pending goes into the cell being closed.
        prepareParagraph();
        m_builder.endCell();
        break;
    case RtfWord::Row:
        prepareParagraph();
        // The color table goes along so color indices in the row definition can be resolved; once
        // the builder reports too many cells, m_tooMany holds the message.
        m_builder.endRow(m_row, m_colors);
        if (m_builder.outgrewCells())
            m_tooMany = QStringLiteral("The file's tables have more cells than a file of its size can hold.");
        break;
    case RtfWord::NestRow:
        // A table inside a cell: its rows become paragraphs of the cell.
        ++m_losses.nestedTables;
        // The nested row ends as a paragraph of the outer cell; textWord turns each nested cell
        // end into a tab, so its cells read as tab-separated text.
        prepareParagraph();
        m_builder.endParagraph(true);
        break;
    default:
        break;
    }
}
