// Links, lines, page breaks and tables in a long text's document, and the editor's current table.
#pragma once
#include <QList>
#include <QString>
#include <QTextFormat>
#include <climits>
#include <functional>

#include "platform/colors.h"

class QTextCursor;
class QTextDocument;
class QTextTable;
class QTextTableCell;
class TLongTextEdit;

// Links, lines, page breaks and tables of the long-text commands on Qt's
// document: what Qt draws goes into its own properties, the rest into user
// properties that the body keeps.

enum TRVDocItemProperty {
    rvdpLinkHoverColor = QTextFormat::UserProperty + 0x4801,   // character: TColor under the mouse
    rvdpLinkPlain = QTextFormat::UserProperty + 0x4802,        // character: int list of the plain look
    rvdpLinkCursor = QTextFormat::UserProperty + 0x4803,       // character: cursor number
    rvdpLineWidth = QTextFormat::UserProperty + 0x4810,        // line paragraph: width
    rvdpLineColor = QTextFormat::UserProperty + 0x4811,        // line paragraph: TColor
    rvdpTableValues = QTextFormat::UserProperty + 0x4820,      // table: int list of TRVTableProps
    rvdpCellBestWidth = QTextFormat::UserProperty + 0x4830,    // cell: length (see TRVTableProps)
    rvdpCellBackPicture = QTextFormat::UserProperty + 0x4831,  // table: background picture position
};

// ---- links ----

// Font-style bits of a link look.
enum TRVFontStyleBits { rvfsBold = 1, rvfsItalic = 2, rvfsUnderline = 4, rvfsStrikeOut = 8 };
int CharFontStyles(const QTextCharFormat& f);
void SetCharFontStyles(QTextCharFormat& f, int styles);

// The look a link shows: colours, hover colours, cursor and font styles.
struct TRVLinkLook {
    TColor Color = tcolor::clBlue;
    TColor HoverColor = tcolor::clBlue;
    TColor BackColor = tcolor::clNone;
    TColor HoverBackColor = tcolor::clNone;
    int Cursor = 101;
    int Styles = rvfsUnderline;
};

bool IsLinkFormat(const QTextCharFormat& f);
TColor LinkHoverColor(const QTextCharFormat& f);
// The plain look (colour, background, font styles) a link was made from; false when none is kept.
bool LinkPlainLook(const QTextCharFormat& f, TColor& color, TColor& back, int& styles);
// Makes the format a link to the target; `valid` are the rvhl bits of the look to apply.
void MakeLinkFormat(QTextCharFormat& f, const QString& target, const TRVLinkLook& look, int valid);
// Gives a link format its plain look back (kept values, else the reference format's).
void MakePlainFormat(QTextCharFormat& f, const QTextCharFormat& reference, int valid);

// Web and e-mail addresses as the link detection tests them.
bool IsWebAddress(const QString& word);
bool IsEmailAddress(const QString& word);

// ---- lines and page breaks ----

bool IsLineBlock(const QTextBlockFormat& f);
// A paragraph of its own holding the line; a paragraph the caret stands in is split.
void InsertLine(QTextCursor& cursor, int width, TColor color);
bool HasPageBreakBefore(const QTextBlockFormat& f);

// ---- tables ----

enum TRVTableBorderStyle { rvtbRaised, rvtbLowered, rvtbColor, rvtbRaisedColor, rvtbLoweredColor };
enum TRVCellVAlign { rvcTop, rvcMiddle, rvcBottom, rvcVDefault };

// Every value of a table item; lengths: positive pixels, negative percent, 0 automatic.
struct TRVTableProps {
    int TableOptions = 31;        // rvtoEditing, RowSizing, ColSizing, RowSelect, ColSelect
    int TablePrintOptions = 3;    // rvtoHalftoneBorders, rvtoRowsSplit
    int BestWidth = 0;
    TColor Color = tcolor::clNone;
    int HeadingRowCount = 0;
    int BorderWidth = 1;
    TColor BorderColor = tcolor::clWindowText;
    TColor BorderLightColor = tcolor::clBtnHighlight;
    int BorderStyle = rvtbColor;
    int BorderVSpacing = 2, BorderHSpacing = 2;
    int CellBorderWidth = 1;
    TColor CellBorderColor = tcolor::clWindowText;
    TColor CellBorderLightColor = tcolor::clBtnHighlight;
    int CellPadding = 1;
    int CellBorderStyle = rvtbColor;
    int VRuleWidth = 0, HRuleWidth = 0;
    TColor VRuleColor = tcolor::clWindowText, HRuleColor = tcolor::clWindowText;
    int CellVSpacing = 2, CellHSpacing = 2;
    bool VOutermostRule = false, HOutermostRule = false;
    bool operator==(const TRVTableProps&) const = default;
};

TRVTableProps TableProps(const QTextTable* table);
// Stores the values and shows what Qt can draw (cells' sides included); a
// cell width other than kKeepCellWidths goes into every cell on the way.
inline constexpr int kKeepCellWidths = INT_MIN;
void SetTableProps(QTextTable* table, const TRVTableProps& props, int cellWidth = kKeepCellWidths);
// The cell's sides: left, top, right, bottom visible.
QList<bool> CellVisibleBorders(const QTextTableCell& cell);
void SetCellVisibleBorders(QTextTable* table, int row, int column, const QList<bool>& sides);
int CellBestWidth(const QTextTableCell& cell);
void SetCellBestWidth(QTextTable* table, int row, int column, int width);
TRVCellVAlign CellVAlign(const QTextTableCell& cell);
void SetCellVAlign(QTextTable* table, int row, int column, TRVCellVAlign align);
// Column constraints from the cells' widths (pixels in an automatic table, else shares in percent).
void UpdateColumnWidths(QTextTable* table);
// The table background picture (a resource name of the document), none when empty.
QString TableBackPicture(const QTextTable* table);
int TableBackPicturePosition(const QTextTable* table);
void SetTableBackPicture(QTextTable* table, const QString& name, int position);
// Makes a rows x columns table at the cursor; none when the counts are not 1..., the cells over 10,000.
inline constexpr int kMaxNewTableCells = 10000;
QTextTable* InsertRVTable(QTextCursor& cursor, int rows, int columns, const TRVTableProps& props);

// ---- the editor's current table ----

// The table the caret is in (or the table the selection is in), the innermost one.
QTextTable* CurrentTable(TLongTextEdit* editor);
// The selected-cell bounds of the table (the caret's cell counts without a
// cell selection); false when none.
bool SelectedCellBounds(TLongTextEdit* editor, QTextTable* table, int& topRow, int& leftCol, int& rows, int& cols);
// The caret stands in a cell of the table and no cells are selected.
bool CellBeingEdited(TLongTextEdit* editor, QTextTable* table);
// Selects cells (row, col, rows, cols) of the table.
void SelectTableCells(TLongTextEdit* editor, QTextTable* table, int row, int col, int rows, int cols);
// Every cell anchor of the selection, row by row, left to right.
void ForEachSelectedCell(TLongTextEdit* editor, QTextTable* table, const std::function<bool(int row, int col)>& fn);
