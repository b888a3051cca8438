#pragma once

#include <string_view>

// The control words the RTF reader acts on. Several spellings share one word
// (\ul and its dotted and double kinds, \li and \lin).
enum class RtfWord {
    Unknown,
    // document
    Rtf, Ansi, Mac, Pc, Pca, AnsiCpg, Deff, Uc, U, Bin,
    FontTable, ColorTable, Red, Green, Blue, FCharset, PageSetup, KeptDestination,
    // characters
    Plain, F, Fs, B, I, Ul, UlNone, Strike, StrikeD, Cf, Cb, Highlight, Super, Sub, NoSuperSub, Up, Dn, Hidden,
    // paragraphs
    Pard, Ql, Qr, Qc, Qj, Li, Ri, Fi, Sb, Sa, Sl, SlMult, Tx, Tb, TabRight, TabCenter, TabDecimal,
    LeaderDot, LeaderHyphen, LeaderUnderline, LeaderThick, LeaderEqual, LeaderMiddleDot, PageBreakBefore,
    // breaks and special characters
    Par, Line, Tab, Sect, Page, Cell, Row, NestCell, NestRow,
    Emdash, Endash, Bullet, Lquote, Rquote, Ldblquote, Rdblquote, Emspace, Enspace,
    // lists
    ListTable, List, ListLevel, LevelNfc, LevelText, LevelNumbers, ListId, ListOverrideTable, ListOverride,
    ListOverrideIndex, ListLevelIndex, ListText, Pn, PnBullet, PnBody, PnLevel, PnDecimal, PnUpperLetter,
    PnLowerLetter, PnUpperRoman, PnLowerRoman,
    // tables
    Trowd, Cellx, InTable, Itap, Trgaph, CellBorderTop, CellBorderLeft, CellBorderBottom, CellBorderRight,
    RowBorderTop, RowBorderLeft, RowBorderBottom, RowBorderRight, RowBorderInnerH, RowBorderInnerV,
    BorderSingle, BorderThick, BorderDouble, BorderDotted, BorderDashed, BorderNone, BorderWidth, BorderColor,
    CellShading, CellPadLeft, CellPadTop, CellPadBottom, CellPadRight, CellMergeFirst, CellMerge, CellVMergeFirst, CellVMerge,
    // pictures, objects, fields
    Picture, PngBlip, JpegBlip, EmfBlip, WmfBlip, OtherBlip, PicW, PicH, PicWGoal, PicHGoal, PicScaleX, PicScaleY,
    ShapePicture, NonShapePicture, KeptObject, Field, FieldInstruction, FieldResult, NextGraphic,
    SkipDestination,
};

RtfWord rtfWord(std::string_view name);
