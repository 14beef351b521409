// Links, lines, page breaks and tables in a long text's document, and the editor's current table.
#include "longtext/actions/docitems.h"

#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "foundation/rtfreader.h"
#include "longtext/actions/rvaformats.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/storage/l2tdoc.h"
#include "uikit/richeditlinks.h"

// ---- links ----

int CharFontStyles(const QTextCharFormat& f)
{
    // Collects the four font styles as rvfs bits. SetCharFontStyles is the inverse, so a set read
    // here can be kept as one int, as MakeLinkFormat does for the plain look.
    int s = 0;
    if (CharBold(f))
        s |= rvfsBold;
    if (f.fontItalic())
        s |= rvfsItalic;
    if (f.fontUnderline())
        s |= rvfsUnderline;
    if (f.fontStrikeOut())
        s |= rvfsStrikeOut;
    return s;
}

// Writes all four styles, so a bit missing from the set switches that style off. To change some
// styles and keep the others, go through SetStyleBits, which reads the present set first.
void SetCharFontStyles(QTextCharFormat& f, int styles)
{
    SetCharBold(f, styles & rvfsBold);
    f.setFontItalic(styles & rvfsItalic);
    f.setFontUnderline(styles & rvfsUnderline);
    f.setFontStrikeOut(styles & rvfsStrikeOut);
}

bool IsLinkFormat(const QTextCharFormat& f)
{
    return f.isAnchor();
}

// A link without a hover colour of its own reports its text colour, so a caller gets a usable
// colour either way.
TColor LinkHoverColor(const QTextCharFormat& f)
{
    return f.hasProperty(rvdpLinkHoverColor) ? TColor(f.intProperty(rvdpLinkHoverColor)) : CharColor(f);
}

// Reads back the look that MakeLinkFormat stored as a list of text colour, back colour and styles,
// in that order. On false the three outputs are left untouched, and MakePlainFormat relies on this
// to keep its fallback values.
bool LinkPlainLook(const QTextCharFormat& f, TColor& color, TColor& back, int& styles)
{
    const QVariantList v = f.property(rvdpLinkPlain).toList();
    if (v.size() != 3)
        return false;
    color = v.at(0).toInt();
    back = v.at(1).toInt();
    styles = v.at(2).toInt();
    return true;
}

namespace {

// Bits of the valid link properties.
enum { hlBold = 1, hlItalic = 2, hlUnderline = 4, hlStrikeout = 8, hlColor = 16, hlBackColor = 32,
    hlHoverColor = 64, hlHoverBackColor = 128, hlCursor = 256, hlJump = 512 };

// Changes just the styles named in valid and keeps the rest. With bold and underline set (1 | 4 =
// 5), valid = 1 and styles = 0 clear bold and leave 4, the underline.
void SetStyleBits(QTextCharFormat& f, int styles, int valid)
{
    int s = CharFontStyles(f);
    for (int bit : {rvfsBold, rvfsItalic, rvfsUnderline, rvfsStrikeOut})
        if (valid & bit)   // hlBold..hlStrikeout share the font-style bits
            s = (styles & bit) ? (s | bit) : (s & ~bit);
    SetCharFontStyles(f, s);
}

} // namespace

// Turns a character format into a link to the target. Bits in valid choose which parts of the look
// are applied; a part whose bit is missing stays as the format had it.
void MakeLinkFormat(QTextCharFormat& f, const QString& target, const TRVLinkLook& look, int valid)
{
    // The look from before the link is saved before any colour or style changes, since
    // MakePlainFormat restores from it. A format that is already a link, or already carries a
    // saved look, is skipped: restyling a link would otherwise store the link's own look as the
    // plain one.
    if (!f.isAnchor() && !f.hasProperty(rvdpLinkPlain))
        f.setProperty(rvdpLinkPlain, QVariantList{int(CharColor(f)), int(CharBackColor(f)), CharFontStyles(f)});
    f.setAnchor(true);
    f.setAnchorHref(target);
    if (valid & hlColor)
        SetCharColor(f, look.Color);
    if (valid & hlHoverColor)
        f.setProperty(rvdpLinkHoverColor, int(look.HoverColor));
    if (valid & hlBackColor)
        SetCharBackColor(f, look.BackColor);
    if (valid & hlHoverBackColor)
        SetCharHoverBackColor(f, look.HoverBackColor);
    if (valid & hlCursor)
        f.setProperty(rvdpLinkCursor, look.Cursor);
    SetStyleBits(f, look.Styles, valid);
}

// Undoes MakeLinkFormat. The plain look comes from the format itself if it was saved there,
// otherwise from the reference format. Colours and styles go back just where valid names them,
// while the anchor and the link-only properties are removed whatever valid says.
void MakePlainFormat(QTextCharFormat& f, const QTextCharFormat& reference, int valid)
{
    TColor color = CharColor(reference), back = CharBackColor(reference);
    int styles = CharFontStyles(reference);
    // The result can be ignored: on false the values taken from the reference stand. This has to
    // run before rvdpLinkPlain is cleared below.
    LinkPlainLook(f, color, back, styles);
    f.setAnchor(false);
    f.clearProperty(QTextFormat::AnchorHref);
    f.clearProperty(QTextFormat::AnchorName);
    if (valid & hlColor)
        SetCharColor(f, color);
    if (valid & hlBackColor)
        SetCharBackColor(f, back);
    f.clearProperty(rvdpLinkHoverColor);
    f.clearProperty(rvfpHoverBackground);
    f.clearProperty(rvdpLinkCursor);
    f.clearProperty(rvdpLinkPlain);
    SetStyleBits(f, styles, valid);
}

// Two tests must agree: the pattern, which wants a known prefix and no white space after it, and
// FindUrls, whose first hit must begin at index 0. Words under five characters are refused before
// either runs.
bool IsWebAddress(const QString& word)
{
    if (word.size() < 5)
        return false;
    static const QRegularExpression re(QStringLiteral("^(?:(?:https?|ftp|file)://|mailto:|news:|www\\.)\\S+$"),
                                       QRegularExpression::CaseInsensitiveOption);
    // The rich edit's own test: the address starts where its pattern matches.
    const QList<QPair<int, int>> found = FindUrls(word);
    return re.match(word).hasMatch() && !found.isEmpty() && found.first().first == 0;
}

bool IsEmailAddress(const QString& word)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9._%+\\-]+@[A-Za-z0-9\\-]+(?:\\.[A-Za-z0-9\\-]+)*"
                                                      "\\.[A-Za-z]{2,}$"));
    return word.size() <= 320 && re.match(word).hasMatch();
}

// ---- lines and page breaks ----

bool IsLineBlock(const QTextBlockFormat& f)
{
    return f.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
}

// Puts a horizontal line at the cursor, replacing any selection. The line is an empty block of its
// own whose format carries the ruler, and the cursor ends in the paragraph after it. The edit
// block makes it all one undo step.
void InsertLine(QTextCursor& cursor, int width, TColor color)
{
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    // Both formats are taken after the selection is gone and before the line's format is set,
    // because the paragraph after the line has to continue with them.
    const QTextBlockFormat before = cursor.blockFormat();
    const QTextCharFormat chars = cursor.charFormat();
    // In mid-paragraph the text before the cursor is split off first. At a block start no split is
    // needed: the current block becomes the line, and the insertBlock further down moves its text
    // into the next block.
    if (!cursor.atBlockStart())
        cursor.insertBlock(before, chars);
    QTextBlockFormat line;
    line.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
    line.setProperty(rvdpLineWidth, width);
    line.setProperty(rvdpLineColor, int(color));
    cursor.setBlockFormat(line);
    // The text after the line goes on in a paragraph of its own.
    cursor.insertBlock(WithoutPageBreak(before), chars);
    cursor.endEditBlock();
}

// The policy is a set of flags, so this tests the one bit; a break set after the paragraph does
// not count.
bool HasPageBreakBefore(const QTextBlockFormat& f)
{
    return f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
}

// ---- tables ----

namespace {

// The order here is the layout of the list stored under rvdpTableValues. TableProps reads it back
// by position, so a new value must be added in the same place in both, and kPropsCount raised with
// it.
QList<int> PropsList(const TRVTableProps& p)
{
    return {p.TableOptions, p.TablePrintOptions, p.BestWidth, p.Color, p.HeadingRowCount, p.BorderWidth,
            p.BorderColor, p.BorderLightColor, p.BorderStyle, p.BorderVSpacing, p.BorderHSpacing,
            p.CellBorderWidth, p.CellBorderColor, p.CellBorderLightColor, p.CellPadding, p.CellBorderStyle,
            p.VRuleWidth, p.HRuleWidth, p.VRuleColor, p.HRuleColor, p.CellVSpacing, p.CellHSpacing,
            int(p.VOutermostRule), int(p.HOutermostRule)};
}

// Number of entries in PropsList. TableProps takes a stored list of another length as absent.
constexpr int kPropsCount = 24;

// No colour gives an empty brush, which paints nothing, instead of a conversion of clNone to a
// real colour.
QBrush SolidBrush(TColor c)
{
    return c == tcolor::clNone ? QBrush() : QBrush(ToQColor(c));
}

// Sides come in the order left, top, right, bottom, which SetCellVisibleBorders and
// CellSidesFormat also use. A side without a style property counts as visible, so a cell that was
// never formatted shows all its borders.
QList<bool> VisibleSides(const QTextTableCellFormat& f)
{
    auto visible = [&](int property) {
        return !f.hasProperty(property) || f.intProperty(property) != QTextFrameFormat::BorderStyle_None;
    };
    return {visible(QTextFormat::TableCellLeftBorderStyle), visible(QTextFormat::TableCellTopBorderStyle),
            visible(QTextFormat::TableCellRightBorderStyle), visible(QTextFormat::TableCellBottomBorderStyle)};
}

// The cell format showing the table's cell sides (the visible ones as the format had them).
QTextTableCellFormat CellSidesFormat(QTextTableCellFormat f, const TRVTableProps& p, int cellWidth)
{
    // Read before the style setters below overwrite the properties it is worked out from.
    const QList<bool> sides = VisibleSides(f);
    // Three cases for the cell's own width: kKeepCellWidths leaves it, 0 removes it, and another
    // value replaces it.
    if (cellWidth != kKeepCellWidths) {
        if (cellWidth == 0)
            f.clearProperty(rvdpCellBestWidth);
        else
            f.setProperty(rvdpCellBestWidth, cellWidth);
    }
    const qreal w = p.CellBorderWidth;
    const QBrush brush = SolidBrush(p.CellBorderColor);
    const auto style = [&](int i) {
        return sides.value(i, true) && w > 0 ? QTextFrameFormat::BorderStyle_Solid : QTextFrameFormat::BorderStyle_None;
    };
    f.setLeftBorder(w);
    f.setTopBorder(w);
    f.setRightBorder(w);
    f.setBottomBorder(w);
    f.setLeftBorderBrush(brush);
    f.setTopBorderBrush(brush);
    f.setRightBorderBrush(brush);
    f.setBottomBorderBrush(brush);
    f.setLeftBorderStyle(style(0));
    f.setTopBorderStyle(style(1));
    f.setRightBorderStyle(style(2));
    f.setBottomBorderStyle(style(3));
    // The table's cell padding applies to every cell.
    for (int side : {QTextFormat::TableCellTopPadding, QTextFormat::TableCellBottomPadding,
                     QTextFormat::TableCellLeftPadding, QTextFormat::TableCellRightPadding})
        f.clearProperty(side);
    return f;
}

} // namespace

// Reads the values that SetTableProps stored in the table's format. A null table, or one without a
// full list, gives a default TRVTableProps.
TRVTableProps TableProps(const QTextTable* table)
{
    TRVTableProps p;
    if (!table)
        return p;
    const QVariantList v = table->format().property(rvdpTableValues).toList();
    if (v.size() != kPropsCount)
        return p;
    int i = 0;
    // Each call takes the next stored value, so the assignments below must stay in the order of
    // PropsList.
    auto next = [&] { return v.at(i++).toInt(); };
    p.TableOptions = next();
    p.TablePrintOptions = next();
    p.BestWidth = next();
    p.Color = next();
    p.HeadingRowCount = next();
    p.BorderWidth = next();
    p.BorderColor = next();
    p.BorderLightColor = next();
    p.BorderStyle = next();
    p.BorderVSpacing = next();
    p.BorderHSpacing = next();
    p.CellBorderWidth = next();
    p.CellBorderColor = next();
    p.CellBorderLightColor = next();
    p.CellPadding = next();
    p.CellBorderStyle = next();
    p.VRuleWidth = next();
    p.HRuleWidth = next();
    p.VRuleColor = next();
    p.HRuleColor = next();
    p.CellVSpacing = next();
    p.CellHSpacing = next();
    p.VOutermostRule = next() != 0;
    p.HOutermostRule = next() != 0;
    return p;
}

// Stores the values unchanged for TableProps, then derives from them what Qt draws: frame,
// background, width, header rows and the borders of each cell. Limits apply to the drawn side
// alone, so a border width of -1 is drawn as 0 but reads back as -1.
void SetTableProps(QTextTable* table, const TRVTableProps& p, int cellWidth)
{
    if (!table)
        return;
    QTextTableFormat f = table->format();
    QVariantList v;
    for (int x : PropsList(p))
        v << x;
    f.setProperty(rvdpTableValues, v);
    f.setBorderCollapse(true);
    f.setCellSpacing(0);
    f.setBorder(qMax(0, p.BorderWidth));
    f.setBorderBrush(SolidBrush(p.BorderColor));
    f.setBorderStyle(p.BorderWidth > 0 ? QTextFrameFormat::BorderStyle_Solid : QTextFrameFormat::BorderStyle_None);
    f.setCellPadding(qMax(0, p.CellPadding));
    if (p.Color == tcolor::clNone)
        f.clearBackground();
    else
        f.setBackground(ToQColor(p.Color));
    // The sign of BestWidth picks the unit: -50 is 50 percent, -150 is held at 100 percent, 300 is
    // a fixed length of 300, and 0 drops the width so that the layout chooses it.
    if (p.BestWidth < 0)
        f.setWidth(QTextLength(QTextLength::PercentageLength, qMin(100, -p.BestWidth)));
    else if (p.BestWidth > 0)
        f.setWidth(QTextLength(QTextLength::FixedLength, p.BestWidth));
    else
        f.clearProperty(QTextFormat::FrameWidth);
    // The stored heading count may exceed the rows there are, so the count given to Qt is held
    // between 0 and the table's rows.
    f.setHeaderRowCount(qBound(0, p.HeadingRowCount, table->rows()));
    table->setFormat(f);
    // Cells mostly share one format: each distinct one is worked out once,
    // and a cell already showing the values is left alone.
    QTextTableCellFormat lastIn, lastOut;
    bool haveLast = false;
    for (int r = 0; r < table->rows(); ++r)
        for (int c = 0; c < table->columns(); ++c) {
            QTextTableCell cell = table->cellAt(r, c);
            // For a merged cell, cellAt returns the same cell at every position it covers.
            // Handling it just at its own row and column formats it once.
            if (cell.row() != r || cell.column() != c)
                continue;
            const QTextTableCellFormat in = cell.format().toTableCellFormat();
            // The last input and its result are kept, so a run of cells with equal formats costs
            // one calculation. haveLast covers the first cell, when there is nothing to compare
            // with.
            if (!haveLast || in != lastIn) {
                lastIn = in;
                lastOut = CellSidesFormat(in, p, cellWidth);
                haveLast = true;
            }
            if (lastOut != in)
                cell.setFormat(lastOut);
        }
    // Comes last because it reads both the stored table values and the cell widths written above.
    UpdateColumnWidths(table);
}

QList<bool> CellVisibleBorders(const QTextTableCell& cell)
{
    return VisibleSides(cell.format().toTableCellFormat());
}

// Shows or hides the four sides of one cell. A side missing from a short list counts as visible,
// and a null table or a position outside it changes nothing.
void SetCellVisibleBorders(QTextTable* table, int row, int column, const QList<bool>& sides)
{
    if (!table)
        return;
    const TRVTableProps p = TableProps(table);
    QTextTableCell cell = table->cellAt(row, column);
    if (!cell.isValid())
        return;
    QTextTableCellFormat f = cell.format().toTableCellFormat();
    const int props[4] = {QTextFormat::TableCellLeftBorderStyle, QTextFormat::TableCellTopBorderStyle,
                          QTextFormat::TableCellRightBorderStyle, QTextFormat::TableCellBottomBorderStyle};
    const int widths[4] = {QTextFormat::TableCellLeftBorder, QTextFormat::TableCellTopBorder,
                           QTextFormat::TableCellRightBorder, QTextFormat::TableCellBottomBorder};
    for (int i = 0; i < 4; ++i) {
        // A side with no width yet gets the table's cell border width, so that it has a width to
        // be drawn with; a width already there is kept.
        if (!f.hasProperty(widths[i]))
            f.setProperty(widths[i], qreal(p.CellBorderWidth));
        f.setProperty(props[i], int(sides.value(i, true) ? QTextFrameFormat::BorderStyle_Solid
                                                          : QTextFrameFormat::BorderStyle_None));
    }
    cell.setFormat(f);
}

// Gives 0 when the cell has no width of its own, since intProperty returns 0 for a missing
// property.
int CellBestWidth(const QTextTableCell& cell)
{
    return cell.format().intProperty(rvdpCellBestWidth);
}

// Stores the cell's width, or removes it for 0. Column constraints do not follow by themselves:
// UpdateColumnWidths has to run afterwards for the layout to use the new width.
void SetCellBestWidth(QTextTable* table, int row, int column, int width)
{
    QTextTableCell cell = table ? table->cellAt(row, column) : QTextTableCell();
    if (!cell.isValid())
        return;
    QTextCharFormat f = cell.format();
    if (width == 0)
        f.clearProperty(rvdpCellBestWidth);
    else
        f.setProperty(rvdpCellBestWidth, width);
    cell.setFormat(f);
}

TRVCellVAlign CellVAlign(const QTextTableCell& cell)
{
    switch (cell.format().verticalAlignment()) {
    case QTextCharFormat::AlignTop:
        return rvcTop;
    case QTextCharFormat::AlignMiddle:
        return rvcMiddle;
    case QTextCharFormat::AlignBottom:
        return rvcBottom;
    default:
        return rvcVDefault;
    }
}

// The default case removes the property instead of setting a value, so CellVAlign reads
// rvcVDefault again.
void SetCellVAlign(QTextTable* table, int row, int column, TRVCellVAlign align)
{
    QTextTableCell cell = table ? table->cellAt(row, column) : QTextTableCell();
    if (!cell.isValid())
        return;
    QTextCharFormat f = cell.format();
    switch (align) {
    case rvcTop:
        f.setVerticalAlignment(QTextCharFormat::AlignTop);
        break;
    case rvcMiddle:
        f.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        break;
    case rvcBottom:
        f.setVerticalAlignment(QTextCharFormat::AlignBottom);
        break;
    default:
        f.clearProperty(QTextFormat::TextVerticalAlignment);
        break;
    }
    cell.setFormat(f);
}

// Turns the cells' own widths into Qt's column constraints. Call it after a change to cell widths
// or to the table's BestWidth, as both decide the result.
void UpdateColumnWidths(QTextTable* table)
{
    if (!table)
        return;
    const TRVTableProps p = TableProps(table);
    const int cols = table->columns();
    QList<int> widths(cols, 0);
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < table->rows(); ++r) {
            const QTextTableCell cell = table->cellAt(r, c);
            // A column takes its width from the topmost cell that starts in it, covers one column
            // and has a width. Cells spanning several columns are passed over because their width
            // says nothing about a single column.
            if (cell.column() == c && cell.columnSpan() == 1 && CellBestWidth(cell) != 0) {
                widths[c] = CellBestWidth(cell);
                break;
            }
        }
    QTextTableFormat f = table->format();
    QList<QTextLength> constraints;
    // Without a table width, positive cell widths become fixed lengths and other columns are left
    // to the layout.
    if (p.BestWidth == 0) {
        for (int w : widths)
            constraints << (w > 0 ? QTextLength(QTextLength::FixedLength, w) : QTextLength());
    } else {
        // With a table width the columns share it in proportion: widths of 100 and 300 give 25 and
        // 75 percent. Absolute values are used because a width may be negative, and a column of
        // width 0 stays variable. The 64-bit sum cannot overflow from adding up ints.
        qint64 sum = 0;
        for (int w : widths)
            sum += qAbs(w);
        for (int w : widths)
            constraints << (sum > 0 && w != 0 ? QTextLength(QTextLength::PercentageLength, 100.0 * qAbs(w) / sum)
                                              : QTextLength());
    }
    bool any = false;
    for (const QTextLength& l : constraints)
        any = any || l.type() != QTextLength::VariableLength;
    // If no column is constrained, the list is removed, which also clears constraints left from an
    // earlier call.
    if (any)
        f.setColumnWidthConstraints(constraints);
    else
        f.clearColumnWidthConstraints();
    table->setFormat(f);
}

QString TableBackPicture(const QTextTable* table)
{
    return table ? table->format().stringProperty(QTextFormat::BackgroundImageUrl) : QString();
}

int TableBackPicturePosition(const QTextTable* table)
{
    return table ? table->format().intProperty(rvdpCellBackPicture) : 0;
}

// Name and position are set or removed together, so no position is left behind without a picture.
// An empty name removes the picture.
void SetTableBackPicture(QTextTable* table, const QString& name, int position)
{
    if (!table)
        return;
    QTextTableFormat f = table->format();
    if (name.isEmpty()) {
        f.clearProperty(QTextFormat::BackgroundImageUrl);
        f.clearProperty(rvdpCellBackPicture);
    } else {
        f.setProperty(QTextFormat::BackgroundImageUrl, name);
        f.setProperty(rvdpCellBackPicture, position);
    }
    table->setFormat(f);
}

// Returns null and leaves the document alone if the size is refused or the table does not fit at
// the cursor. The cell count is multiplied in 64 bits because 100000 by 100000 would overflow an
// int and could slip under the limit.
QTextTable* InsertRVTable(QTextCursor& cursor, int rows, int columns, const TRVTableProps& props)
{
    if (rows < 1 || columns < 1 || qint64(rows) * columns > kMaxNewTableCells
        || !TableFitsAt(cursor, rows, columns))
        return nullptr;
    QTextTableFormat f;
    f.setBorderCollapse(true);
    QTextTable* table = cursor.insertTable(rows, columns, f);
    KeepListItemBeforeTableShown(table);
    SetTableProps(table, props);
    return table;
}

// ---- the editor's current table ----

QTextTable* CurrentTable(TLongTextEdit* editor)
{
    if (!editor)
        return nullptr;
    const QTextCursor c = editor->textCursor();
    if (QTextTable* t = c.currentTable())
        return t;
    if (!c.hasSelection())
        return nullptr;
    // A table selected as a whole item.
    QTextCursor inner(editor->document());
    // With the table's start mark first in the selection, one position further on is inside the
    // table. A selection exists here, so that position is within the document.
    inner.setPosition(c.selectionStart() + 1);
    QTextTable* t = inner.currentTable();
    // The position may lie in a nested table, so this climbs to the outermost one before comparing
    // with the selection.
    while (t && t->parentFrame() && qobject_cast<QTextTable*>(t->parentFrame()))
        t = qobject_cast<QTextTable*>(t->parentFrame());
    // The frame's marks sit one position outside its first and last positions. Both must be
    // selected, so a selection that covers the table in part gives null.
    if (t && t->firstPosition() - 1 >= c.selectionStart() && t->lastPosition() + 1 <= c.selectionEnd())
        return t;
    return nullptr;
}

// Gives the selected rectangle of cells, or the one cell holding both ends of the cursor. Callers
// must check the result before using the numbers.
bool SelectedCellBounds(TLongTextEdit* editor, QTextTable* table, int& topRow, int& leftCol, int& rows, int& cols)
{
    topRow = leftCol = rows = cols = 0;
    if (!editor || !table)
        return false;
    const QTextCursor c = editor->textCursor();
    if (c.hasComplexSelection() && c.currentTable() == table) {
        // Qt wants row, row count, column, column count here, unlike this function's own parameter
        // order.
        c.selectedTableCells(&topRow, &rows, &leftCol, &cols);
        return rows > 0 && cols > 0;
    }
    const QTextTableCell a = table->cellAt(c.anchor()), p = table->cellAt(c.position());
    if (!a.isValid() || !p.isValid() || a != p)
        return false;
    topRow = p.row();
    leftCol = p.column();
    // A merged cell reports its full extent: one spanning two columns gives cols = 2.
    rows = p.rowSpan();
    cols = p.columnSpan();
    return true;
}

// True when the caret or a text selection stays within one cell. A selection of whole cells is
// ruled out first, as it is not text editing.
bool CellBeingEdited(TLongTextEdit* editor, QTextTable* table)
{
    if (!editor || !table)
        return false;
    const QTextCursor c = editor->textCursor();
    if (c.hasComplexSelection())
        return false;
    const QTextTableCell a = table->cellAt(c.anchor()), p = table->cellAt(c.position());
    return a.isValid() && p.isValid() && a == p;
}

// Selects a block of cells, cut off at the table's last row and column: in a table of 5 rows, row
// 3 with 10 rows ends at row 4.
void SelectTableCells(TLongTextEdit* editor, QTextTable* table, int row, int col, int rows, int cols)
{
    if (!editor || !table || rows < 1 || cols < 1)
        return;
    const QTextTableCell first = table->cellAt(row, col);
    const QTextTableCell last = table->cellAt(qMin(table->rows() - 1, row + rows - 1),
                                              qMin(table->columns() - 1, col + cols - 1));
    if (!first.isValid() || !last.isValid())
        return;
    QTextCursor c = editor->textCursor();
    // Two ends in the same cell do not make a cell selection in Qt, so for a single cell its whole
    // content is selected instead. An empty cell just gets the caret.
    if (first == last && rows == 1 && cols == 1) {
        c.setPosition(first.firstCursorPosition().position());
        c.setPosition(first.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        editor->setTextCursor(c);
        return;
    }
    // Anchor in the first cell and position in the last are enough: Qt extends a selection across
    // cells to the whole rectangle between them.
    c.setPosition(first.firstCursorPosition().position());
    c.setPosition(last.firstCursorPosition().position(), QTextCursor::KeepAnchor);
    editor->setTextCursor(c);
}

// Calls fn with row and column of each selected cell, row by row, until it returns false. The
// bounds are taken once before the first call, so fn may change cell formats but should not add or
// remove rows or columns.
void ForEachSelectedCell(TLongTextEdit* editor, QTextTable* table, const std::function<bool(int, int)>& fn)
{
    int top = 0, left = 0, rows = 0, cols = 0;
    if (!SelectedCellBounds(editor, table, top, left, rows, cols))
        return;
    for (int r = top; r < top + rows; ++r)
        for (int c = left; c < left + cols; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() != r || cell.column() != c)
                continue;   // merged into another cell
            if (!fn(r, c))
                return;
        }
}
