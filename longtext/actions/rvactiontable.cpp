// The table of the long-text editor's commands: name, class, category, key and icon of each.
#include "longtext/actions/rvactiontable.h"

#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <iterator>

#include "longtext/actions/fileactions.h"
#include "longtext/actions/insertactions.h"
#include "longtext/actions/objectactions.h"
#include "longtext/actions/rvaeditactions.h"
#include "longtext/actions/rvafind.h"
#include "longtext/actions/rvalist.h"
#include "longtext/actions/rvapara.h"
#include "longtext/actions/rvatext.h"
#include "longtext/actions/tableactions.h"
#include "longtext/printing/printactions.h"

namespace {

// Turns a class's constructor into the plain function pointer that a record's Make field holds,
// since a constructor itself has no address. Each instantiation, such as Make<TrvActionNew>, is a
// constant known at compile time, so the table below can be constexpr. A class named in a row must
// be complete here, must convert to TrvCustomAction* and must not be abstract, or its row fails to
// compile.
template <class T>
TrvCustomAction* Make(QObject* owner)
{
    // The owner is the only argument passed, so a constructor with more parameters needs defaults
    // for the others, as TrvActionPaste does for its message number. No pointer is kept here: the
    // new command's lifetime rests on the owner it was given.
    return new T(owner);
}

// The category texts are named once so that the rows of a category share exactly one spelling. A
// slip in a constant's name stops the build, while a slip in a repeated literal would quietly open
// a second category.
constexpr const char* kFile = "RVE File";
constexpr const char* kEdit = "RVE Edit";
constexpr const char* kTable = "RVE Table";
constexpr const char* kText = "RVE Text";
constexpr const char* kInsert = "RVE Insert";
constexpr const char* kList = "RVE List";
// Holds the four direction rows. ParaRTL and ParaLTR are filed here too, not under kParagraph, so
// a search by category for paragraph commands does not find them.
constexpr const char* kBiDi = "RVE BiDi";
// Used by the SpellCheck row alone, which is also the one row without a Make function. Code that
// makes commands from the table has to test Make for null because of it.
constexpr const char* kSpellCheck = "RVE Spell Check";
constexpr const char* kParagraph = "RVE Paragraph";
// For rows that fit no other group. A pair can be split by this: InsertPageBreak is under kInsert,
// but RemovePageBreak is here.
constexpr const char* kMisc = "RVE Miscellaneous";

// A row's position is its id's number, so a new command goes to the same place in TRVActionId and
// here. SpellCheck must stay the last id, because kRVActionCount is counted from it. Within a row
// the fields must follow the order of TRVActionRecord, as designated initializers demand; a field
// left out keeps its default, so no .Key means no shortcut. The name is the class name's stem plus
// one digit: rvActionLineSpacing1001 makes TrvActionLineSpacing100, not LineSpacing1001.
// rvActionAlignCenter is the exception with no digit at all.
constexpr TRVActionRecord kCommands[] = {
    {.Id = TRVActionId::New, .Name = "rvActionNew1", .Make = Make<TrvActionNew>, .Category = kFile,
     .Key = Qt::CTRL | Qt::Key_N, .Icons = "document-new", .Sign = "N"},
    {.Id = TRVActionId::Open, .Name = "rvActionOpen1", .Make = Make<TrvActionOpen>, .Category = kFile,
     .Key = Qt::CTRL | Qt::Key_O, .Icons = "document-open", .Sign = "O"},
    {.Id = TRVActionId::Save, .Name = "rvActionSave1", .Make = Make<TrvActionSave>, .Category = kFile,
     .Key = Qt::CTRL | Qt::Key_S, .Icons = "document-save", .Sign = "S"},
    {.Id = TRVActionId::SaveAs, .Name = "rvActionSaveAs1", .Make = Make<TrvActionSaveAs>, .Category = kFile,
     .Icons = "document-save-as", .Sign = "SA",
     .Settings = [](QObject* a) { a->setProperty("DialogTitle", QStringLiteral("Speichern unter")); }},
    {.Id = TRVActionId::Export, .Name = "rvActionExport1", .Make = Make<TrvActionExport>, .Category = kFile,
     .Icons = "document-export", .Sign = "E", .Settings = [](QObject* a) {
         // A Settings lambda captures nothing, which is what lets it convert to the record's plain
         // function pointer. It sets values by property name at run time: when the class declares
         // no such property, QObject::setProperty stores a dynamic one under that name and reports
         // no error, so a misspelt name goes unnoticed while the class keeps its own value.
         a->setProperty("DialogTitle", QStringLiteral("Export"));
         a->setProperty("ImagePrefix", QStringLiteral("img"));
         // The value is a list with one entry, not a single string, so whoever reads the property
         // gets a QStringList. Another option is added as a further entry inside the braces.
         a->setProperty("SaveOptions", QStringList{QStringLiteral("rvsoForceNonTextCSS")});
     }},
    {.Id = TRVActionId::PrintPreview, .Name = "rvActionPrintPreview1", .Make = Make<TrvActionPrintPreview>,
     .Category = kFile, .Icons = "document-print-preview", .Sign = "PP"},
    {.Id = TRVActionId::Print, .Name = "rvActionPrint1", .Make = Make<TrvActionPrint>, .Category = kFile,
     .Key = Qt::CTRL | Qt::Key_P, .Icons = "document-print", .Sign = "P"},
    {.Id = TRVActionId::QuickPrint, .Name = "rvActionQuickPrint1", .Make = Make<TrvActionQuickPrint>,
     .Category = kFile, .Icons = "document-print-direct document-print", .Sign = "QP"},
    {.Id = TRVActionId::Cut, .Name = "rvActionCut1", .Make = Make<TrvActionCut>, .Category = kEdit,
     .Key = Qt::CTRL | Qt::Key_X, .Icons = "edit-cut", .Sign = "\u2702"},
    {.Id = TRVActionId::Copy, .Name = "rvActionCopy1", .Make = Make<TrvActionCopy>, .Category = kEdit,
     .Key = Qt::CTRL | Qt::Key_C, .Icons = "edit-copy", .Sign = "C"},
    {.Id = TRVActionId::Paste, .Name = "rvActionPaste1", .Make = Make<TrvActionPaste>, .Category = kEdit,
     .Key = Qt::CTRL | Qt::Key_V, .Icons = "edit-paste", .Sign = "P"},
    {.Id = TRVActionId::Paragraph, .Name = "rvActionParagraph1", .Make = Make<TrvActionParagraph>,
     .Category = kParagraph, .Icons = "format-paragraph", .Sign = "P"},
    {.Id = TRVActionId::IndentInc, .Name = "rvActionIndentInc1", .Make = Make<TrvActionIndentInc>,
     .Category = kParagraph, .Icons = "format-indent-more", .Sign = "II",
     .Settings = [](QObject* a) { a->setProperty("IndentMax", 200); }},
    {.Id = TRVActionId::IndentDec, .Name = "rvActionIndentDec1", .Make = Make<TrvActionIndentDec>,
     .Category = kParagraph, .Icons = "format-indent-less", .Sign = "ID"},
    {.Id = TRVActionId::PasteSpecial, .Name = "rvActionPasteSpecial1", .Make = Make<TrvActionPasteSpecial>,
     .Category = kEdit, .Icons = "edit-paste-special edit-paste-style", .Sign = "PS"},
    {.Id = TRVActionId::SelectAll, .Name = "rvActionSelectAll1", .Make = Make<TrvActionSelectAll>, .Category = kEdit,
     .Key = Qt::CTRL | Qt::Key_A, .Icons = "edit-select-all", .Sign = "SA"},
    {.Id = TRVActionId::Undo, .Name = "rvActionUndo1", .Make = Make<TrvActionUndo>, .Category = kEdit,
     .Key = Qt::CTRL | Qt::Key_Z, .Icons = "edit-undo", .Sign = "\u21b6"},
    {.Id = TRVActionId::Redo, .Name = "rvActionRedo1", .Make = Make<TrvActionRedo>, .Category = kEdit,
     .Key = Qt::CTRL | Qt::Key_Y, .Icons = "edit-redo", .Sign = "\u21b7"},
    {.Id = TRVActionId::Fonts, .Name = "rvActionFonts1", .Make = Make<TrvActionFonts>, .Category = kText,
     .Icons = "preferences-desktop-font font", .Sign = "F", .CaptionSuffix = " (Standard)"},
    {.Id = TRVActionId::FontEx, .Name = "rvActionFontEx1", .Make = Make<TrvActionFontEx>, .Category = kText,
     .Icons = "preferences-desktop-font dialog-text-and-font", .Sign = "FE", .CaptionSuffix = " (Advanced)"},
    {.Id = TRVActionId::FontBold, .Name = "rvActionFontBold1", .Make = Make<TrvActionFontBold>, .Category = kText,
     .Key = Qt::CTRL | Qt::Key_B, .Icons = "format-text-bold", .Sign = "B"},
    {.Id = TRVActionId::FontItalic, .Name = "rvActionFontItalic1", .Make = Make<TrvActionFontItalic>,
     .Category = kText, .Key = Qt::CTRL | Qt::Key_I, .Icons = "format-text-italic", .Sign = "I"},
    {.Id = TRVActionId::FontUnderline, .Name = "rvActionFontUnderline1", .Make = Make<TrvActionFontUnderline>,
     .Category = kText, .Key = Qt::CTRL | Qt::Key_U, .Icons = "format-text-underline", .Sign = "U"},
    {.Id = TRVActionId::FontStrikeout, .Name = "rvActionFontStrikeout1", .Make = Make<TrvActionFontStrikeout>,
     .Category = kText, .Icons = "format-text-strikethrough", .Sign = "S"},
    {.Id = TRVActionId::FontGrow, .Name = "rvActionFontGrow1", .Make = Make<TrvActionFontGrow>, .Category = kText,
     .Icons = "format-font-size-more", .Sign = "FG"},
    {.Id = TRVActionId::FontShrink, .Name = "rvActionFontShrink1", .Make = Make<TrvActionFontShrink>,
     .Category = kText, .Icons = "format-font-size-less", .Sign = "FS"},
    {.Id = TRVActionId::FontGrowOnePoint, .Name = "rvActionFontGrowOnePoint1",
     .Make = Make<TrvActionFontGrowOnePoint>, .Category = kText, .Icons = "format-font-size-more", .Sign = "A+"},
    {.Id = TRVActionId::FontShrinkOnePoint, .Name = "rvActionFontShrinkOnePoint1",
     .Make = Make<TrvActionFontShrinkOnePoint>, .Category = kText, .Icons = "format-font-size-less", .Sign = "A-"},
    {.Id = TRVActionId::WordWrap, .Name = "rvActionWordWrap1", .Make = Make<TrvActionWordWrap>, .Category = kMisc,
     .Icons = "text-wrap", .Sign = "WW"},
    {.Id = TRVActionId::AlignLeft, .Name = "rvActionAlignLeft1", .Make = Make<TrvActionAlignLeft>,
     .Category = kParagraph, .Icons = "format-justify-left", .Lines = Qt::AlignLeft},
    {.Id = TRVActionId::AlignRight, .Name = "rvActionAlignRight1", .Make = Make<TrvActionAlignRight>,
     .Category = kParagraph, .Icons = "format-justify-right", .Lines = Qt::AlignRight},
    {.Id = TRVActionId::AlignCenter, .Name = "rvActionAlignCenter", .Make = Make<TrvActionAlignCenter>,
     .Category = kParagraph, .Icons = "format-justify-center", .Lines = Qt::AlignHCenter},
    {.Id = TRVActionId::AlignJustify, .Name = "rvActionAlignJustify1", .Make = Make<TrvActionAlignJustify>,
     .Category = kParagraph, .Icons = "format-justify-fill", .Lines = Qt::AlignJustify},
    {.Id = TRVActionId::InsertTable, .Name = "rvActionInsertTable1", .Make = Make<TrvActionInsertTable>,
     .Category = kTable, .Icons = "insert-table", .Sign = "IT"},
    {.Id = TRVActionId::TableInsertRowsAbove, .Name = "rvActionTableInsertRowsAbove1",
     .Make = Make<TrvActionTableInsertRowsAbove>, .Category = kTable, .Icons = "edit-table-insert-row-above",
     .Sign = "TI"},
    {.Id = TRVActionId::TableInsertRowsBelow, .Name = "rvActionTableInsertRowsBelow1",
     .Make = Make<TrvActionTableInsertRowsBelow>, .Category = kTable, .Icons = "edit-table-insert-row-below",
     .Sign = "TI", .Settings = [](QObject* a) { a->setProperty("AllowMultiple", true); }},
    {.Id = TRVActionId::TableInsertColLeft, .Name = "rvActionTableInsertColLeft1",
     .Make = Make<TrvActionTableInsertColLeft>, .Category = kTable, .Icons = "edit-table-insert-column-left",
     .Sign = "TI"},
    {.Id = TRVActionId::TableInsertColRight, .Name = "rvActionTableInsertColRight1",
     .Make = Make<TrvActionTableInsertColRight>, .Category = kTable, .Icons = "edit-table-insert-column-right",
     .Sign = "TI"},
    {.Id = TRVActionId::TableDeleteRows, .Name = "rvActionTableDeleteRows1", .Make = Make<TrvActionTableDeleteRows>,
     .Category = kTable, .Icons = "edit-table-delete-row", .Sign = "TD"},
    {.Id = TRVActionId::TableDeleteCols, .Name = "rvActionTableDeleteCols1", .Make = Make<TrvActionTableDeleteCols>,
     .Category = kTable, .Icons = "edit-table-delete-column", .Sign = "TD"},
    {.Id = TRVActionId::TableDeleteTable, .Name = "rvActionTableDeleteTable1",
     .Make = Make<TrvActionTableDeleteTable>, .Category = kTable, .Icons = "edit-table-delete delete_table",
     .Sign = "TD"},
    {.Id = TRVActionId::TableMergeCells, .Name = "rvActionTableMergeCells1", .Make = Make<TrvActionTableMergeCells>,
     .Category = kTable, .Icons = "edit-table-cell-merge", .Sign = "TM"},
    {.Id = TRVActionId::TableSplitCells, .Name = "rvActionTableSplitCells1", .Make = Make<TrvActionTableSplitCells>,
     .Category = kTable, .Icons = "edit-table-cell-split", .Sign = "TS"},
    {.Id = TRVActionId::TableSelectTable, .Name = "rvActionTableSelectTable1",
     .Make = Make<TrvActionTableSelectTable>, .Category = kTable, .Key = Qt::ALT | Qt::Key_Clear, .Icons = "table",
     .Sign = "TS"},
    {.Id = TRVActionId::TableSelectRows, .Name = "rvActionTableSelectRows1", .Make = Make<TrvActionTableSelectRows>,
     .Category = kTable, .Icons = "insert-table-row", .Sign = "TS"},
    {.Id = TRVActionId::TableSelectCols, .Name = "rvActionTableSelectCols1", .Make = Make<TrvActionTableSelectCols>,
     .Category = kTable, .Icons = "show_table_column", .Sign = "TS"},
    {.Id = TRVActionId::TableSelectCell, .Name = "rvActionTableSelectCell1", .Make = Make<TrvActionTableSelectCell>,
     .Category = kTable, .Icons = "select-rectangular", .Sign = "TS"},
    {.Id = TRVActionId::FontAllCaps, .Name = "rvActionFontAllCaps1", .Make = Make<TrvActionFontAllCaps>,
     .Category = kText, .Icons = "format-text-uppercase", .Sign = "FA"},
    {.Id = TRVActionId::FontOverline, .Name = "rvActionFontOverline1", .Make = Make<TrvActionFontOverline>,
     .Category = kText, .Icons = "format-text-overline", .Sign = "FO"},
    {.Id = TRVActionId::Find, .Name = "rvActionFind1", .Make = Make<TrvActionFind>, .Category = kEdit,
     .Key = Qt::CTRL | Qt::Key_F, .Icons = "edit-find", .Sign = "?"},
    {.Id = TRVActionId::FindNext, .Name = "rvActionFindNext1", .Make = Make<TrvActionFindNext>, .Category = kEdit,
     .Key = Qt::Key_F3, .Icons = "edit-find-next go-down-search", .Sign = "FN"},
    {.Id = TRVActionId::Replace, .Name = "rvActionReplace1", .Make = Make<TrvActionReplace>, .Category = kEdit,
     .Key = Qt::CTRL | Qt::Key_H, .Icons = "edit-find-replace", .Sign = "R"},
    {.Id = TRVActionId::FontColor, .Name = "rvActionFontColor1", .Make = Make<TrvActionFontColor>, .Category = kText,
     .Icons = "format-text-color", .Sign = "A"},
    {.Id = TRVActionId::FontBackColor, .Name = "rvActionFontBackColor1", .Make = Make<TrvActionFontBackColor>,
     .Category = kText, .Icons = "format-text-background draw-highlight", .Sign = "ab"},
    {.Id = TRVActionId::ParaColor, .Name = "rvActionParaColor1", .Make = Make<TrvActionParaColor>,
     .Category = kParagraph, .Icons = "format-fill-color", .Sign = "PC"},
    {.Id = TRVActionId::Color, .Name = "rvActionColor1", .Make = Make<TrvActionColor>, .Category = kMisc,
     .Icons = "color-fill", .Sign = "C",
     .Settings = [](QObject* a) { a->setProperty("Color", QStringLiteral("clWindow")); }},
    {.Id = TRVActionId::FillColor, .Name = "rvActionFillColor1", .Make = Make<TrvActionFillColor>, .Category = kMisc,
     .Icons = "format-fill-color", .Sign = "FC"},
    {.Id = TRVActionId::InsertFile, .Name = "rvActionInsertFile1", .Make = Make<TrvActionInsertFile>,
     .Category = kInsert, .Icons = "insert-text document-import", .Sign = "IF"},
    {.Id = TRVActionId::InsertPicture, .Name = "rvActionInsertPicture1", .Make = Make<TrvActionInsertPicture>,
     .Category = kInsert, .Icons = "insert-image", .Sign = "IP", .Settings = [](QObject* a) {
         // The value is passed as text, as "clWindow" is in the Color row, so the table needs no
         // enum for it. The compiler therefore checks neither the property name nor the value's
         // spelling.
         a->setProperty("VAlign", QStringLiteral("rvvaBaseline"));
         // The extension is written without a dot, "bmp" and not ".bmp"; keep that form when
         // changing it.
         a->setProperty("DefaultExt", QStringLiteral("bmp"));
     }},
    {.Id = TRVActionId::LineSpacing100, .Name = "rvActionLineSpacing1001", .Make = Make<TrvActionLineSpacing100>,
     .Category = kParagraph, .Icons = "format-line-spacing-normal", .Sign = "LS"},
    {.Id = TRVActionId::LineSpacing150, .Name = "rvActionLineSpacing1501", .Make = Make<TrvActionLineSpacing150>,
     .Category = kParagraph, .Icons = "format-line-spacing-one-half text_line_spacing", .Sign = "LS"},
    {.Id = TRVActionId::LineSpacing200, .Name = "rvActionLineSpacing2001", .Make = Make<TrvActionLineSpacing200>,
     .Category = kParagraph, .Icons = "format-line-spacing-double", .Sign = "LS"},
    {.Id = TRVActionId::InsertPageBreak, .Name = "rvActionInsertPageBreak1", .Make = Make<TrvActionInsertPageBreak>,
     .Category = kInsert, .Key = Qt::CTRL | Qt::Key_Return, .Icons = "insert-page-break", .Sign = "IP"},
    {.Id = TRVActionId::RemovePageBreak, .Name = "rvActionRemovePageBreak1", .Make = Make<TrvActionRemovePageBreak>,
     .Category = kMisc, .Icons = "remove-page-break", .Sign = "RP"},
    {.Id = TRVActionId::TableCellVAlignTop, .Name = "rvActionTableCellVAlignTop1",
     .Make = Make<TrvActionTableCellVAlignTop>, .Category = kTable, .Icons = "format-align-vertical-top",
     .Sign = "TC"},
    {.Id = TRVActionId::TableCellVAlignMiddle, .Name = "rvActionTableCellVAlignMiddle1",
     .Make = Make<TrvActionTableCellVAlignMiddle>, .Category = kTable, .Icons = "format-align-vertical-center",
     .Sign = "TC"},
    {.Id = TRVActionId::TableCellVAlignBottom, .Name = "rvActionTableCellVAlignBottom1",
     .Make = Make<TrvActionTableCellVAlignBottom>, .Category = kTable, .Icons = "format-align-vertical-bottom",
     .Sign = "TC"},
    {.Id = TRVActionId::TableCellVAlignDefault, .Name = "rvActionTableCellVAlignDefault1",
     .Make = Make<TrvActionTableCellVAlignDefault>, .Category = kTable,
     .Icons = "format-align-vertical-baseline align-vertical-baseline", .Sign = "TC"},
    {.Id = TRVActionId::ParaBorder, .Name = "rvActionParaBorder1", .Make = Make<TrvActionParaBorder>,
     .Category = kParagraph, .Icons = "format-border-set-external", .Sign = "PB"},
    {.Id = TRVActionId::ItemProperties, .Name = "rvActionItemProperties1", .Make = Make<TrvActionItemProperties>,
     .Category = kMisc, .Key = Qt::ALT | Qt::Key_Return, .Icons = "document-properties", .Sign = "IP"},
    {.Id = TRVActionId::InsertHLine, .Name = "rvActionInsertHLine1", .Make = Make<TrvActionInsertHLine>,
     .Category = kInsert, .Icons = "insert-horizontal-rule", .Sign = "IH"},
    {.Id = TRVActionId::InsertHyperlink, .Name = "rvActionInsertHyperlink1", .Make = Make<TrvActionInsertHyperlink>,
     .Category = kInsert, .Icons = "insert-link", .Sign = "@",
     .Settings = [](QObject* a) { a->setProperty("SpaceFiller", QStringLiteral(" ")); }},
    {.Id = TRVActionId::TableProperties, .Name = "rvActionTableProperties1", .Make = Make<TrvActionTableProperties>,
     .Category = kTable, .Icons = "table-properties configure", .Sign = "TP"},
    {.Id = TRVActionId::TableGrid, .Name = "rvActionTableGrid1", .Make = Make<TrvActionTableGrid>,
     .Category = kTable, .Icons = "show-grid", .Sign = "TG"},
    {.Id = TRVActionId::ParaList, .Name = "rvActionParaList1", .Make = Make<TrvActionParaList>, .Category = kList,
     .Icons = "format-list-unordered", .Sign = "PL"},
    {.Id = TRVActionId::InsertSymbol, .Name = "rvActionInsertSymbol1", .Make = Make<TrvActionInsertSymbol>,
     .Category = kInsert, .Icons = "insert-special-character character-set", .Sign = "IS"},
    {.Id = TRVActionId::TableCellLeftBorder, .Name = "rvActionTableCellLeftBorder1",
     .Make = Make<TrvActionTableCellLeftBorder>, .Category = kTable, .Icons = "format-border-set-left", .Sign = "TC"},
    {.Id = TRVActionId::TableCellRightBorder, .Name = "rvActionTableCellRightBorder1",
     .Make = Make<TrvActionTableCellRightBorder>, .Category = kTable, .Icons = "format-border-set-right",
     .Sign = "TC"},
    {.Id = TRVActionId::TableCellTopBorder, .Name = "rvActionTableCellTopBorder1",
     .Make = Make<TrvActionTableCellTopBorder>, .Category = kTable, .Icons = "format-border-set-top", .Sign = "TC"},
    {.Id = TRVActionId::TableCellBottomBorder, .Name = "rvActionTableCellBottomBorder1",
     .Make = Make<TrvActionTableCellBottomBorder>, .Category = kTable, .Icons = "format-border-set-bottom",
     .Sign = "TC"},
    {.Id = TRVActionId::TableCellAllBorders, .Name = "rvActionTableCellAllBorders1",
     .Make = Make<TrvActionTableCellAllBorders>, .Category = kTable, .Icons = "format-border-set-all", .Sign = "TC"},
    {.Id = TRVActionId::TableCellNoBorders, .Name = "rvActionTableCellNoBorders1",
     .Make = Make<TrvActionTableCellNoBorders>, .Category = kTable, .Icons = "format-border-set-none", .Sign = "TC"},
    {.Id = TRVActionId::ParaBullets, .Name = "rvActionParaBullets1", .Make = Make<TrvActionParaBullets>,
     .Category = kList, .Icons = "format-list-unordered", .Sign = "\u2022"},
    {.Id = TRVActionId::ParaNumbering, .Name = "rvActionParaNumbering1", .Make = Make<TrvActionParaNumbering>,
     .Category = kList, .Icons = "format-list-ordered", .Sign = "1."},
    {.Id = TRVActionId::Background, .Name = "rvActionBackground1", .Make = Make<TrvActionBackground>,
     .Category = kMisc, .Icons = "fill-color", .Sign = "B"},
    {.Id = TRVActionId::PageSetup, .Name = "rvActionPageSetup1", .Make = Make<TrvActionPageSetup>, .Category = kFile,
     .Icons = "document-page-setup", .Sign = "PS"},
    {.Id = TRVActionId::TextRTL, .Name = "rvActionTextRTL1", .Make = Make<TrvActionTextRTL>, .Category = kBiDi,
     .Icons = "format-text-direction-rtl", .Sign = "TR"},
    {.Id = TRVActionId::TextLTR, .Name = "rvActionTextLTR1", .Make = Make<TrvActionTextLTR>, .Category = kBiDi,
     .Icons = "format-text-direction-ltr", .Sign = "TL"},
    {.Id = TRVActionId::ParaRTL, .Name = "rvActionParaRTL1", .Make = Make<TrvActionParaRTL>, .Category = kBiDi,
     .Icons = "format-text-direction-rtl", .Sign = "PR"},
    {.Id = TRVActionId::ParaLTR, .Name = "rvActionParaLTR1", .Make = Make<TrvActionParaLTR>, .Category = kBiDi,
     .Icons = "format-text-direction-ltr", .Sign = "PL"},
    {.Id = TRVActionId::CharCase, .Name = "rvActionCharCase1", .Make = Make<TrvActionCharCase>, .Category = kEdit,
     .Key = Qt::SHIFT | Qt::Key_F3, .Icons = "format-text-capitalize format-text-lowercase", .Sign = "CC"},
    {.Id = TRVActionId::ShowSpecialCharacters, .Name = "rvActionShowSpecialCharacters1",
     .Make = Make<TrvActionShowSpecialCharacters>, .Category = kMisc, .Icons = "format-text-show-special-characters",
     .Sign = "SS"},
    {.Id = TRVActionId::SpellCheck, .Name = "rvActionSpellCheck1", .Category = kSpellCheck,
     .Icons = "tools-check-spelling", .Sign = "SC"},
};

// Runs at compile time over the finished table and proves two things that are only enough
// together: each row stands at the number of its id, and there are as many rows as ids. If Open
// and Save were swapped, row 1 would carry id 2 and the result would be false.
constexpr bool InIdOrder()
{
    // The bound is the number of rows present, not kRVActionCount. With a row missing, the loop
    // then never reads past the array, and the build stops with the message of the assertion below
    // instead of an error about an invalid constant expression.
    for (int i = 0; i < int(std::size(kCommands)); ++i)
        if (int(kCommands[i].Id) != i)
            return false;
    // Catches what the loop cannot see, rows missing at the end. Without the SpellCheck row the
    // ids 0 to 91 would all match their places, but 92 rows would stand against a count of 93.
    return std::size(kCommands) == std::size_t(kRVActionCount);
}
// RVAction indexes the table without looking at the Id field, so a wrong order would hand out
// another command's name, key and class with no sign of it. This makes such a table a build error.
// Names, keys and categories are not covered by the check.
static_assert(InIdOrder(), "one record per id, in the order of the ids");

} // namespace

// Gives the whole table in id order, so the index of a row in the span is also the number of its
// TRVActionId. Readers must allow for the defaults: a null Make or Settings is not to be called,
// and a Key of 0 means none. No two rows share a key at present, and a new one must keep to that,
// because Qt treats a shortcut held by two active actions as ambiguous and triggers neither.
std::span<const TRVActionRecord> RVActionTable()
{
    // The array converts to a span that carries its length and copies no row. The table is a
    // constant with static lifetime, so the span and pointers into it stay valid for the whole
    // run, and it can be read even while other static objects are being initialized.
    return kCommands;
}

// Finds a record in one step, by index and without a search. The id must be one of the
// enumerators: there is no range check, so a number from elsewhere has to be tested against 0 and
// kRVActionCount before it is cast to TRVActionId. The reference points into the table and is
// never to be freed.
const TRVActionRecord& RVAction(TRVActionId id)
{
    // The cast is needed because an enum class does not convert to an index by itself.
    // TRVActionId::Undo is 16, and row 16 is "rvActionUndo1".
    return kCommands[int(id)];
}

// Gives the object name with its trailing digit, the form that FindRVAction takes back, so the two
// undo each other for every id.
QString RVActionName(TRVActionId id)
{
    return QString::fromLatin1(RVAction(id).Name);
}

// The way back from an object name to its record, by a walk through the rows. The match is exact
// and case-sensitive: "rvActionUndo1" is found, while "rvActionUndo" and a button name such as
// "f_rvActionUndo1" are not. An unknown or empty name gives null, so the caller has to test the
// result before using it.
const TRVActionRecord* FindRVAction(QStringView name)
{
    // Comparing through QLatin1String spares a QString for each row. The first match wins, and
    // since InIdOrder looks at ids only, a name used twice would still build and the later row
    // could never be found by name.
    const auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                                 [name](const TRVActionRecord& r) { return name == QLatin1String(r.Name); });
    // The end of the array is an address past the last row and must not reach a caller, so it
    // becomes null. An iterator of a built-in array is a plain pointer, which is why it can be
    // returned as it stands.
    return it == std::end(kCommands) ? nullptr : it;
}
