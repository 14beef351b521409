// The long-text editor's commands: an id each and the one table of what each command is.
#pragma once
#include <QKeyCombination>
#include <QString>
#include <QStringView>
#include <span>

class QObject;
class TrvCustomAction;

// The commands of the action module, in the module's order.
enum class TRVActionId : int {
    New, Open, Save, SaveAs, Export, PrintPreview, Print, QuickPrint, Cut, Copy, Paste, Paragraph, IndentInc,
    IndentDec, PasteSpecial, SelectAll, Undo, Redo, Fonts, FontEx, FontBold, FontItalic, FontUnderline,
    FontStrikeout, FontGrow, FontShrink, FontGrowOnePoint, FontShrinkOnePoint, WordWrap, AlignLeft, AlignRight,
    AlignCenter, AlignJustify, InsertTable, TableInsertRowsAbove, TableInsertRowsBelow, TableInsertColLeft,
    TableInsertColRight, TableDeleteRows, TableDeleteCols, TableDeleteTable, TableMergeCells, TableSplitCells,
    TableSelectTable, TableSelectRows, TableSelectCols, TableSelectCell, FontAllCaps, FontOverline, Find, FindNext,
    Replace, FontColor, FontBackColor, ParaColor, Color, FillColor, InsertFile, InsertPicture, LineSpacing100,
    LineSpacing150, LineSpacing200, InsertPageBreak, RemovePageBreak, TableCellVAlignTop, TableCellVAlignMiddle,
    TableCellVAlignBottom, TableCellVAlignDefault, ParaBorder, ItemProperties, InsertHLine, InsertHyperlink,
    TableProperties, TableGrid, ParaList, InsertSymbol, TableCellLeftBorder, TableCellRightBorder,
    TableCellTopBorder, TableCellBottomBorder, TableCellAllBorders, TableCellNoBorders, ParaBullets, ParaNumbering,
    Background, PageSetup, TextRTL, TextLTR, ParaRTL, ParaLTR, CharCase, ShowSpecialCharacters, SpellCheck,
};
inline constexpr int kRVActionCount = int(TRVActionId::SpellCheck) + 1;

// One command of the action module.
struct TRVActionRecord {
    TRVActionId Id;
    // The command's object name. Tool-bar buttons are named "f_" + it and skin files name those,
    // so the text stays as it is.
    const char* Name = nullptr;
    // The built-in class; none: the class joins by RegisterRVActionClass, and without it the command is missing.
    TrvCustomAction* (*Make)(QObject* owner) = nullptr;
    const char* Category = nullptr;
    QKeyCombination Key = QKeyCombination::fromCombined(0);   // 0: none
    const char* Icons = "";   // the desktop theme's icon names, the first the theme has wins
    const char* Sign = "";   // the drawn icon's sign where the theme has none
    Qt::Alignment Lines = {};   // the drawn icon shows alignment lines instead of a sign
    const char* CaptionSuffix = "";   // after the class's caption
    void (*Settings)(QObject* command) = nullptr;   // the module's values that differ from the class's
};

std::span<const TRVActionRecord> RVActionTable();
const TRVActionRecord& RVAction(TRVActionId id);
// The command's object name.
QString RVActionName(TRVActionId id);
// The record of an object name, none for a name outside the table.
const TRVActionRecord* FindRVAction(QStringView name);
