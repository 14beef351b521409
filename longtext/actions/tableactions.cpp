// Long-text table commands: insert, rows and columns, merge and split, cell attributes, grid lines.
#include "longtext/actions/tableactions.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocumentFragment>
#include <QCheckBox>
#include <QHash>
#include <QPainter>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextBlock>
#include <QScopeGuard>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <vector>

#include "foundation/rtfreader.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvahelpers.h"
#include "longtext/actions/rvamessages.h"
#include "longtext/actions/tabledialogs.h"
#include "longtext/editor/setupdlg.h"
#include "longtext/storage/l2tdoc.h"
#include "platform/seams.h"

namespace {

constexpr int kMaxAskedRows = 1000;
constexpr int kCtrl = 4;

void DeleteWholeTable(TLongTextEdit* editor, QTextTable* table)
{
    // Qt counts a frame's first and last positions inside the frame. One step further on each side
    // takes in the table's own start and end marks, so the table goes itself and not just the text
    // of its cells. The callers return right after this without touching the table again.
    QTextCursor c = editor->StepCursor();
    c.beginEditBlock();
    c.setPosition(table->firstPosition() - 1);
    c.setPosition(table->lastPosition() + 1, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    c.endEditBlock();
    editor->setTextCursor(c);
}

// Removes rows (columns) first..first+count-1; merged cells reaching into them
// are split first and joined again over what is left of them.
void RemoveTableLines(QTextTable* table, int first, int count, bool columns)
{
    struct Span {
        int r, c, rs, cs;
    };
    // The spans are noted before anything is changed, because the later steps need the shape the
    // cells had. Only a cell's own first position is taken, so a merged cell is listed once, and
    // only if it reaches into the removed lines in the direction of the removal.
    QList<Span> spans;
    const int last = first + count - 1;
    for (int r = 0; r < table->rows(); ++r)
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() != r || cell.column() != c)
                continue;
            const int from = columns ? c : r;
            const int span = columns ? cell.columnSpan() : cell.rowSpan();
            if (span > 1 && from <= last && from + span - 1 >= first)
                spans << Span{r, c, cell.rowSpan(), cell.columnSpan()};
        }
    for (const Span& s : spans) {
        // Qt's splitCell leaves the first cell with the given span and makes single cells of the
        // rest. The span across the removal direction is kept here, and the other one becomes 1,
        // so that each line can be removed on its own.
        table->splitCell(s.r, s.c, columns ? s.rs : 1, columns ? 1 : s.cs);
        // A cell whose first line goes takes its text and look to its first line left.
        const int from = columns ? s.c : s.r;
        const int span = columns ? s.cs : s.rs;
        // Nothing has to be moved when the cell's first line stays, since its text is there, or
        // when the whole cell goes. What is left are cells that start in the removed lines and end
        // after them.
        if (from < first || from + span - 1 <= last)
            continue;
        const QTextTableCell top = table->cellAt(s.r, s.c);
        QTextTableCell kept = columns ? table->cellAt(s.r, last + 1) : table->cellAt(last + 1, s.c);
        // The content is copied as a fragment and taken out before the removal, while the old
        // indices still hold. The first line left is last + 1 at this point; it moves up to first
        // only once the lines are gone.
        QTextCursor text = top.firstCursorPosition();
        text.setPosition(top.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        const QTextDocumentFragment content = text.selection();
        text.removeSelectedText();
        kept.setFormat(top.format());
        kept.firstCursorPosition().insertFragment(content);
    }
    if (columns)
        table->removeColumns(first, count);
    else
        table->removeRows(first, count);
    for (const Span& s : spans) {
        const int from = columns ? s.c : s.r;
        const int span = columns ? s.cs : s.rs;
        // Works out how much of the cell is left and where it starts now. For a cell over rows 1
        // to 3 with rows 0 to 1 removed, overlap is 1, left is 2 and start is 0. With rows 2 to 3
        // removed from a cell over rows 1 to 4, overlap is 2, left is 2 and start stays 1.
        const int overlap = qMin(last, from + span - 1) - qMax(first, from) + 1;
        const int left = span - overlap;
        const int start = from < first ? from : first;
        // A cell that lay wholly in the removed lines has nothing to join. The tests below also
        // pass over cells with just one position left.
        if (left < 1)
            continue;
        if (columns && (left > 1 || s.rs > 1))
            table->mergeCells(s.r, start, s.rs, left);
        else if (!columns && (left > 1 || s.cs > 1))
            table->mergeCells(start, s.c, left, s.cs);
    }
}

qreal PercentShare(const QList<QTextLength>& widths)
{
    // Fixed and variable widths are left out of the sum, so a table without percent columns gives
    // 0, which SpreadPercentShare takes as nothing to do.
    qreal sum = 0;
    for (const QTextLength& l : widths)
        if (l.type() == QTextLength::PercentageLength)
            sum += l.rawValue();
    return sum;
}

// Columns sized in percent share what the removed ones had: the table keeps its width.
void SpreadPercentShare(QTextTable* table, qreal share)
{
    // Each percent width grows by share / left, where share is the sum from before the removal. Of
    // the widths 25, 25 and 50 the last is removed: share is 100, left is 50, and the two others
    // become 50 each. Without percent columns, or with an unchanged sum, the format is not
    // written.
    QTextTableFormat f = table->format();
    QList<QTextLength> widths = f.columnWidthConstraints();
    const qreal left = PercentShare(widths);
    if (share <= 0 || left <= 0 || qFuzzyCompare(left, share))
        return;
    for (QTextLength& l : widths)
        if (l.type() == QTextLength::PercentageLength)
            l = QTextLength(QTextLength::PercentageLength, l.rawValue() * share / left);
    f.setColumnWidthConstraints(widths);
    table->setFormat(f);
}

bool CanMerge(TLongTextEdit* editor, QTextTable* table)
{
    // The product counts grid positions and not cells. A caret without a cell selection never
    // passes, even inside a table.
    int top = 0, left = 0, rows = 0, cols = 0;
    return editor->textCursor().hasComplexSelection() && SelectedCellBounds(editor, table, top, left, rows, cols) &&
           rows * cols > 1;
}

} // namespace

// ---- shared operations ----

void RefreshTableLook(QTextTable* table)
{
    // Writes the table's stored values back over the whole table, so that rows and columns added
    // since then take part in them. Tables that carry no such values stay as they are.
    if (table && table->format().hasProperty(rvdpTableValues))
        SetTableProps(table, TableProps(table));
}

void CopyRowLook(QTextTable* table, int from, int first, int count)
{
    if (!table || from < 0 || from >= table->rows())
        return;
    // The range is cut off at the table's last row, so a count that is too large does no harm. The
    // source index is taken as it stands after the insertion: a caller that inserts above must
    // pass the old row's new index.
    for (int r = first; r < first + count && r < table->rows(); ++r)
        for (int col = 0; col < table->columns(); ++col) {
            const QTextTableCell source = table->cellAt(from, col);
            QTextTableCell cell = table->cellAt(r, col);
            // A cell reaching into the row from elsewhere keeps its own look.
            if (!source.isValid() || !cell.isValid() || cell.row() != r || cell.column() != col ||
                source.column() != col)
                continue;
            cell.setFormat(source.format().toTableCellFormat());
        }
}

namespace {

// Removes a row (column) that holds no cell of its own. Qt's own removal only shortens the
// cells reaching across it, and then keeps its old grid (rows and columns counted as
// before) and shortens a cell spanning rows once per row. So the cells across it are
// split into single cells first, the row (column) of new empty cells goes, and each cell
// is merged again one shorter.
void RemoveCoveredLine(QTextTable* table, int at, bool row)
{
    struct Span {
        int row, column, rows, columns;
    };
    // Comparing with the last entry alone is enough to list each cell once, since the positions a
    // cell takes along one line lie next to each other.
    std::vector<Span> spans;
    const int across = row ? table->columns() : table->rows();
    for (int k = 0; k < across; ++k) {
        const QTextTableCell cell = row ? table->cellAt(at, k) : table->cellAt(k, at);
        if (spans.empty() || spans.back().row != cell.row() || spans.back().column != cell.column())
            spans.push_back(Span {cell.row(), cell.column(), cell.rowSpan(), cell.columnSpan()});
    }
    // No cell starts in this line, so each cell over it starts before it. Its row and column
    // therefore stay valid after the removal and can be used again for the merge.
    for (const Span& s : spans)
        table->splitCell(s.row, s.column, 1, 1);
    // a covered column's width goes to the one before it, which every cell over it spans too:
    // the cells and the table keep their widths
    const QList<QTextLength> widths = table->format().columnWidthConstraints();
    if (row)
        table->removeRows(at, 1);
    else
        table->removeColumns(at, 1);
    // The widths are added only when both are of the same fixed or percent kind, as a sum of
    // different kinds has no meaning. With 30, 20 and 50 percent and column 1 removed, the list
    // left is 30 and 50, and its first entry becomes 50.
    if (!row && at > 0 && at < widths.size() && widths[at].type() == widths[at - 1].type()
        && widths[at].type() != QTextLength::VariableLength) {
        QTextTableFormat f = table->format();
        QList<QTextLength> kept = f.columnWidthConstraints();
        // Written only if the removal took exactly one entry out of the list; otherwise the
        // indices of the old and new lists would not match.
        if (kept.size() == widths.size() - 1) {
            kept[at - 1] = QTextLength(widths[at].type(), widths[at - 1].rawValue() + widths[at].rawValue());
            f.setColumnWidthConstraints(kept);
            table->setFormat(f);
        }
    }
    // Each cell comes back one line shorter. A cell of 3 rows and 1 column becomes 2 by 1 again,
    // while one of 2 by 1 is down to a single position and needs no merge.
    for (const Span& s : spans) {
        const int rows = s.rows - (row ? 1 : 0), columns = s.columns - (row ? 0 : 1);
        if (rows * columns > 1)
            table->mergeCells(s.row, s.column, rows, columns);
    }
}

} // namespace

void RemoveEmptyRowsAndColumns(QTextTable* table)
{
    if (!table)
        return;
    // Going from the last line to the first keeps the indices of the lines not yet looked at valid
    // after a removal. One row and one column are left in any case, so the table itself stays.
    // Columns are looked at after the rows, on the table as the first loop left it.
    for (int r = table->rows() - 1; r >= 0 && table->rows() > 1; --r) {
        bool own = false;
        for (int c = 0; c < table->columns() && !own; ++c)
            own = table->cellAt(r, c).row() == r;
        if (!own)
            RemoveCoveredLine(table, r, true);
    }
    for (int c = table->columns() - 1; c >= 0 && table->columns() > 1; --c) {
        bool own = false;
        for (int r = 0; r < table->rows() && !own; ++r)
            own = table->cellAt(r, c).column() == c;
        if (!own)
            RemoveCoveredLine(table, c, false);
    }
}

namespace {

// Splits a region (rows r0.., columns c0..) into `parts` pieces across (columns when horizontal).
void SplitRegion(QTextTable* table, int r0, int c0, int rs, int cs, int parts, bool horizontal)
{
    const int span = horizontal ? cs : rs;
    if (parts <= 1 || span < 1)
        return;
    // The region ends up as wide as the larger of the two numbers. Lines are inserted only when
    // more pieces are wanted than it has lines: one column into 3 pieces adds 2 columns, while 5
    // columns into 3 pieces add none.
    const int total = qMax(parts, span);
    if (parts > span) {
        const int add = parts - span;
        const int at = (horizontal ? c0 : r0) + span;
        if (horizontal)
            table->insertColumns(at, add);
        else
            table->insertRows(at, add);
        // Cells outside the region reach across the new columns (rows).
        const int others = horizontal ? table->rows() : table->columns();
        for (int k = 0; k < others; ++k) {
            // The region's own lines are left out here, because their new cells are meant to
            // become pieces. For the other lines, the cell next to the insertion is stretched over
            // the new lines so that they show no extra cells.
            if (horizontal ? (k >= r0 && k < r0 + rs) : (k >= c0 && k < c0 + cs))
                continue;
            const QTextTableCell o = horizontal ? table->cellAt(k, at - 1) : table->cellAt(at - 1, k);
            // A cell spanning several of these lines is met once per line; it is handled at its
            // first one and skipped at the others, or it would be stretched more than once.
            if (!o.isValid() || (horizontal ? o.row() != k : o.column() != k))
                continue;
            const int end = horizontal ? o.column() + o.columnSpan() - 1 : o.row() + o.rowSpan() - 1;
            if (end >= at)
                continue;   // grown by the insertion already
            if (horizontal)
                table->mergeCells(o.row(), o.column(), o.rowSpan(), o.columnSpan() + add);
            else
                table->mergeCells(o.row(), o.column(), o.rowSpan() + add, o.columnSpan());
        }
    }
    // Every line of the region stands alone, then they are grouped into the pieces.
    if (horizontal) {
        for (int r = r0; r < r0 + rs; ++r)
            for (int c = c0; c < c0 + total; ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (cell.row() == r && cell.column() == c && (cell.rowSpan() > 1 || cell.columnSpan() > 1))
                    table->splitCell(r, c, 1, 1);
            }
    } else {
        for (int r = r0; r < r0 + total; ++r)
            for (int c = c0; c < c0 + cs; ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (cell.row() == r && cell.column() == c && (cell.rowSpan() > 1 || cell.columnSpan() > 1))
                    table->splitCell(r, c, 1, 1);
            }
    }
    // Shares the lines out evenly, with the first pieces taking one more each until the remainder
    // is used up. With total 5 and 3 parts, base is 1 and extra is 2, so the pieces are 2, 2 and 1
    // lines wide.
    const int base = total / parts, extra = total % parts;
    int pos = horizontal ? c0 : r0;
    for (int k = 0; k < parts; ++k) {
        const int w = base + (k < extra ? 1 : 0);
        // Each piece also spans the region's full extent in the other direction, so a cell two
        // rows high that is split into columns gives pieces two rows high.
        if (horizontal) {
            if (w > 1 || rs > 1)
                table->mergeCells(r0, pos, rs, w);
        } else {
            if (w > 1 || cs > 1)
                table->mergeCells(pos, c0, w, cs);
        }
        pos += w;
    }
}

} // namespace

void SplitTableCell(QTextTable* table, int row, int col, int columns, int rows)
{
    if (!table)
        return;
    const QTextTableCell cell = table->cellAt(row, col);
    if (!cell.isValid())
        return;
    // Any position the cell covers may be passed in, since the indices are taken from the cell
    // itself. They are copied out because the splits below change the grid and the spans.
    const int r0 = cell.row(), c0 = cell.column(), rs = cell.rowSpan(), cs = cell.columnSpan();
    columns = qBound(1, columns, kMaxDialogRowsCols);
    rows = qBound(1, rows, kMaxDialogRowsCols);
    // one layout at the end instead of one per split and merge
    QTextCursor block(table->document());
    block.beginEditBlock();
    // The guard ends the edit block however the function is left. Qt's edit blocks nest, so within
    // an action's own block this is still part of that action's undo step.
    const auto done = qScopeGuard([&] { block.endEditBlock(); });
    SplitRegion(table, r0, c0, rs, cs, columns, true);
    const int width = qMax(columns, cs);
    if (rows > 1) {
        // Each piece of the row splits into rows; the pieces keep their widths.
        QList<QPair<int, int>> pieces;
        // The pieces must be read before the split into rows, as that split joins each new row of
        // the region into one cell over its full width. The step is at least 1, so the loop always
        // moves on.
        for (int c = c0; c < c0 + width;) {
            const QTextTableCell p = table->cellAt(r0, c);
            pieces << qMakePair(c, p.columnSpan());
            c += qMax(1, p.columnSpan());
        }
        SplitRegion(table, r0, c0, rs, width, rows, false);
        const int height = qMax(rows, rs);
        const int base = height / rows, extra = height % rows;
        int r = r0;
        // Walks the new rows with the same sharing as SplitRegion, so r lands on each one's first
        // line, and cuts the joined cells back to the noted widths. A single cell split 2 by 2 has
        // pieces of width 1 at c0 and c0 + 1; each new row first spans both columns and is then
        // split between them.
        for (int k = 0; k < rows; ++k) {
            const int h = base + (k < extra ? 1 : 0);
            for (const auto& [pc, pw] : pieces) {
                const QTextTableCell now = table->cellAt(r, pc);
                if (now.row() == r && now.column() == pc && now.columnSpan() != pw) {
                    table->splitCell(r, pc, now.rowSpan(), 1);
                    table->mergeCells(r, pc, h, pw);
                }
            }
            r += h;
        }
    }
}

// ---- insert table ----

void SetDefaultTableLook(QTextTable* table)
{
    // All values are gathered in one structure and written with a single call, which also stores
    // nothing halfway through.
    TRVTableProps p;
    p.BestWidth = -100;
    p.Color = tcolor::clNone;
    p.BorderWidth = 0;
    p.BorderColor = tcolor::clWindowText;
    p.BorderLightColor = tcolor::clBtnHighlight;
    p.BorderStyle = rvtbColor;
    p.BorderVSpacing = p.BorderHSpacing = 2;
    p.CellBorderWidth = 1;
    p.CellBorderColor = tcolor::clWindowText;
    p.CellBorderLightColor = tcolor::clBtnHighlight;
    p.CellPadding = 1;
    p.CellBorderStyle = rvtbColor;
    p.VRuleColor = p.HRuleColor = tcolor::clWindowText;
    p.CellVSpacing = p.CellHSpacing = 1;
    SetTableProps(table, p);
}

TrvActionInsertTable::TrvActionInsertTable(QObject* parent) : TrvAction(parent, 110)
{
    Props.BestWidth = -100;
    Props.BorderWidth = 0;
    Props.CellVSpacing = Props.CellHSpacing = 1;
}

TrvActionInsertTable::~TrvActionInsertTable()
{
    if (picker_) {
        // The picker has no parent and would outlive the action. Its callback is cleared before
        // closing, so that the close cannot call back into an object being destroyed.
        picker_->OnClosed = nullptr;
        picker_->close();
    }
}

void TrvActionInsertTable::RefreshState(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    setEnabled(BaseEnabled() && editor && !editor->textCursor().hasComplexSelection());
}

void TrvActionInsertTable::ApplyTableSettings(QTextTable* table, int width)
{
    if (!table)
        return;
    // Works on a copy, so neither the width nor the border choices for this table change Props for
    // the next one. The order matters: the saved setting decides first and sets the cell border to
    // 0 or 1, then a held Ctrl key takes the borders away whatever the setting was.
    TRVTableProps p = Props;
    p.BestWidth = width;
    if (ReadTablesBorderless(SettingsPrefix)) {
        p.BorderWidth = 0;
        p.CellBorderWidth = 0;
    } else {
        p.CellBorderWidth = 1;
    }
    if (GetKeyboardShiftState() & kCtrl) {
        p.BorderWidth = 0;
        p.CellBorderWidth = 0;
    }
    SetTableProps(table, p, ReadTableColWidth(SettingsPrefix));
}

void TrvActionInsertTable::SpreadColumnWidths(QTextTable* table, int width)
{
    if (!table)
        return;
    const TRVTableProps p = TableProps(table);
    // Only a table with a best width of 0 gets column widths from here. The value is read from the
    // table, so ApplyTableSettings has to run first.
    if (p.BestWidth != 0)
        return;
    int cols = 0;
    // Counts the cells of the first row and not the grid columns, stepping over each cell's span;
    // the step of at least 1 keeps the loop from standing still.
    for (int c = 0; c < table->columns(); c += qMax(1, table->cellAt(0, c).columnSpan()))
        ++cols;
    if (cols == 0)
        return;
    // Takes the gaps between cells, the table's border and spacing on both sides and two borders
    // per cell off the width, then shares the rest. For a width of 800, 3 cells, cell spacing 1,
    // table border 0, border spacing 2 and cell border 1 this is (800 - 2 - 4 - 6) / 3, cut to
    // 262.
    const int w = (width - (cols - 1) * p.CellHSpacing - 2 * (p.BorderWidth + p.BorderHSpacing) -
                   2 * cols * p.CellBorderWidth) / cols;
    SetTableProps(table, p, w);
}

bool TrvActionInsertTable::InsertNewTable(TLongTextEdit* editor, int rows, int columns, int width)
{
    if (!editor || !editor->CanChange())
        return false;
    // The product is formed in 64 bits, since two large int values would overflow before the
    // comparison.
    if (rows < 1 || columns < 1 || qint64(rows) * columns > kMaxNewTableCells)
        return false;
    const int area = editor->viewport()->width() - 10;
    QTextCursor c = editor->textCursor();
    if (!TableFitsAt(c, rows, columns))
        return false;   // a table here would nest deeper or weigh more than a long text holds
    c.beginEditBlock();
    QTextTableFormat bare;
    bare.setBorderCollapse(true);
    QTextTable* table = c.insertTable(rows, columns, bare);
    if (table) {
        // All of this happens inside the edit block, so the table, its look and whatever an
        // OnInserting handler changes in it form one undo step. The handler runs last and
        // therefore sees the finished look and may override it.
        KeepListItemBeforeTableShown(table);
        ApplyTableSettings(table, width);
        SpreadColumnWidths(table, area);
        if (OnInserting)
            OnInserting(this, table);
    }
    c.endEditBlock();
    if (!table)
        return false;
    QTextCursor first = table->cellAt(0, 0).firstCursorPosition();
    editor->setTextCursor(first);
    // The keys go into the first cell, not into the box or button that had them before.
    editor->setFocus(Qt::OtherFocusReason);
    return true;
}

void TrvActionInsertTable::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    if (!editor || !editor->CanChange())
        return;
    TRVInsertTableDialog dialog(editor->window());
    // The held counts are brought into the range the dialog accepts. They are replaced only when
    // the user confirms with the remember box ticked; otherwise the dialog's values apply to this
    // one table.
    dialog.RowsSpin->setValue(qBound(1, RowCount, kMaxDialogRowsCols));
    dialog.ColsSpin->setValue(qBound(1, ColCount, kMaxDialogRowsCols));
    dialog.SetBestWidth(Props.BestWidth);
    dialog.AfterConstruction();
    if (dialog.ShowModal() != mrOk)
        return;
    if (dialog.cbRemember->isChecked()) {
        Props.BestWidth = dialog.BestWidth();
        RowCount = dialog.RowsSpin->value();
        ColCount = dialog.ColsSpin->value();
    }
    InsertNewTable(editor, dialog.RowsSpin->value(), dialog.ColsSpin->value(), dialog.BestWidth());
}

void TrvActionInsertTable::ShowTableSizeDialog(QObject* editorObject, const QRect& at)
{
    auto* editor = qobject_cast<TLongTextEdit*>(editorObject);
    if (!editor)
        return;
    // The state is worked out afresh for this editor, because the enabled flag may still come from
    // another target.
    RefreshState(editor);
    if (!isEnabled())
        return;
    // A picker still open is closed without its callback. Otherwise its close would report to the
    // action and clear the fields that are about to be set for the new one.
    if (picker_) {
        picker_->OnClosed = nullptr;
        picker_->close();
    }
    pickerEditor_ = editor;
    auto* picker = new TRVTableSizePicker(nullptr);
    picker_ = picker;
    // The callback holds a guarded pointer to the action, as the picker is a window of its own and
    // may close after the action is gone.
    QPointer<TrvActionInsertTable> self(this);
    picker->OnClosed = [self](bool cancelled, int row, int column) {
        if (!self)
            return;
        // The picker counts rows and columns from 0, so a choice of row 2 and column 3 inserts 3
        // rows and 4 columns. InsertNewTable checks again that the editor may be changed, since
        // that can differ from when the picker was opened.
        if (!cancelled && self->pickerEditor_)
            self->InsertNewTable(self->pickerEditor_, row + 1, column + 1, self->Props.BestWidth);
        // Both fields are cleared before the handler is told, so a handler that opens a new picker
        // does not lose it again.
        self->pickerEditor_ = nullptr;
        self->picker_ = nullptr;
        if (self->OnCloseTableSizeDialog)
            self->OnCloseTableSizeDialog(self);
    };
    picker->move(at.topLeft());
    picker->show();
}

// ---- the table at the caret ----

bool TrvActionTableCell::CanApplyToTable(TLongTextEdit*, QTextTable*)
{
    return true;
}

void TrvActionTableCell::RefreshState(QWidget* target)
{
    bool enabled = false;
    try {
        if (BaseEnabled()) {
            TLongTextEdit* editor = GetEditor(target);
            QTextTable* table = editor ? CurrentTable(editor) : nullptr;
            // The test may do more than answer: the checkable cell commands also set their check
            // mark in it. That is why the state is cleared only afterwards, when the command
            // turned out to be disabled.
            enabled = table && CanApplyToTable(editor, table);
        }
    } catch (const std::exception&) {
        // asked at every idle step, where no box may open: a document it cannot read disables the action
        enabled = false;
    }
    setEnabled(enabled);
    // Outside a table a state button shows no state.
    if (!enabled && isCheckable())
        setChecked(false);
}

void TrvActionTableCell::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    if (!editor || !editor->CanChange())
        return;
    QTextTable* table = CurrentTable(editor);
    if (!table)
        return;
    // Everything ApplyToTable does falls into one edit block and so into one undo step, including
    // blocks opened further down. The table is not used after the call, as the command may have
    // deleted it. A false result means there is nothing to repaint from here: the command was
    // cancelled, only selected cells, or removed the table.
    QTextCursor c = editor->StepCursor();
    c.beginEditBlock();
    const bool modified = ApplyToTable(editor, table);
    c.endEditBlock();
    if (modified)
        editor->viewport()->update();
}

bool TrvActionTableRCBase::CanApplyToTable(TLongTextEdit* editor, QTextTable* table)
{
    int top = 0, left = 0, rows = 0, cols = 0;
    return SelectedCellBounds(editor, table, top, left, rows, cols);
}

// Defines constructors that do nothing but pass their message number on to the base class.
#define RV_DEFINE_CTOR(Name, Base, Msg) \
    Name::Name(QObject* parent) : Base(parent, Msg) {}

RV_DEFINE_CTOR(TrvActionTableInsertRowsAbove, TrvActionTableRCBase, 112)
RV_DEFINE_CTOR(TrvActionTableInsertRowsBelow, TrvActionTableRCBase, 114)
RV_DEFINE_CTOR(TrvActionTableInsertColLeft, TrvActionTableRCBase, 116)
RV_DEFINE_CTOR(TrvActionTableInsertColRight, TrvActionTableRCBase, 118)
RV_DEFINE_CTOR(TrvActionTableDeleteRows, TrvActionTableRCBase, 120)
RV_DEFINE_CTOR(TrvActionTableDeleteCols, TrvActionTableRCBase, 122)
RV_DEFINE_CTOR(TrvActionTableDeleteTable, TrvActionTableCell, 124)
RV_DEFINE_CTOR(TrvActionTableMergeCells, TrvActionTableCell, 126)
RV_DEFINE_CTOR(TrvActionTableSplitCells, TrvActionTableCell, 128)
RV_DEFINE_CTOR(TrvActionTableSelectTable, TrvActionTableCell, 130)
RV_DEFINE_CTOR(TrvActionTableSelectRows, TrvActionTableRCBase, 132)
RV_DEFINE_CTOR(TrvActionTableSelectCols, TrvActionTableRCBase, 134)
RV_DEFINE_CTOR(TrvActionTableSelectCell, TrvActionTableCell, 136)
RV_DEFINE_CTOR(TrvActionTableProperties, TrvActionTableCell, 146)
#undef RV_DEFINE_CTOR

#define RV_BOUNDS                                   \
    int top = 0, left = 0, rows = 0, cols = 0;      \
    if (!SelectedCellBounds(editor, table, top, left, rows, cols)) \
        return false;

bool TrvActionTableInsertRowsAbove::CanApplyToTable(TLongTextEdit* e, QTextTable* t)
{
    return TrvActionTableRCBase::CanApplyToTable(e, t);
}
bool TrvActionTableInsertRowsAbove::ApplyToTable(TLongTextEdit* editor, QTextTable* table)
{
    // RV_BOUNDS declares top, left, rows and cols for the rest of the function and leaves it with
    // false when there are no cell bounds, so nothing below runs without valid indices.
    RV_BOUNDS
    table->insertRows(top, 1);
    RefreshTableLook(table);
    // The new row took the index top and pushed the old one down, so the look comes from top + 1.
    CopyRowLook(table, top + 1, top, 1);
    return true;
}

bool TrvActionTableInsertRowsBelow::ApplyToTable(TLongTextEdit* editor, QTextTable* table)
{
    int count = 1;
    int top = 0, left = 0, rows = 0, cols = 0;
    const bool bounds = SelectedCellBounds(editor, table, top, left, rows, cols);
    if (AllowMultiple) {
        if (!bounds)
            return false;
        // The number of rows is asked for only when the selection reaches the table's last row;
        // elsewhere one row is added. In a table of 4 rows with the caret in the last one, top is
        // 3 and rows is 1, so the question comes up. Cancelling it inserts nothing, and the answer
        // is limited to 1 to kMaxAskedRows.
        if (top + rows == table->rows()) {
            int asked = 1;
            if (!AskInteger(RVAMessage(584), RVAMessage(585), asked))
                return false;
            count = qBound(1, asked, kMaxAskedRows);
        }
    } else if (!bounds) {
        return false;
    }
    table->insertRows(top + rows, count);
    RefreshTableLook(table);
    CopyRowLook(table, top + rows - 1, top + rows, count);
    return true;
}

bool TrvActionTableInsertColLeft::CanApplyToTable(TLongTextEdit* e, QTextTable* t)
{
    return TrvActionTableRCBase::CanApplyToTable(e, t);
}
bool TrvActionTableInsertColLeft::ApplyToTable(TLongTextEdit* editor, QTextTable* table)
{
    RV_BOUNDS
    table->insertColumns(left, 1);
    RefreshTableLook(table);
    return true;
}

bool TrvActionTableInsertColRight::CanApplyToTable(TLongTextEdit* e, QTextTable* t)
{
    return TrvActionTableRCBase::CanApplyToTable(e, t);
}
bool TrvActionTableInsertColRight::ApplyToTable(TLongTextEdit* editor, QTextTable* table)
{
    RV_BOUNDS
    table->insertColumns(left + cols, 1);
    RefreshTableLook(table);
    return true;
}

bool TrvActionTableDeleteRows::CanApplyToTable(TLongTextEdit* e, QTextTable* t)
{
    return TrvActionTableRCBase::CanApplyToTable(e, t);
}
bool TrvActionTableDeleteRows::ApplyToTable(TLongTextEdit* editor, QTextTable* table)
{
    RV_BOUNDS
    if (rows >= table->rows()) {
        DeleteWholeTable(editor, table);
        return false;
    }
    RemoveTableLines(table, top, rows, false);
    // The removal can leave lines in which no cell starts. If row 0 has two cells and row 1 one
    // cell across both columns, deleting row 0 leaves column 1 without a cell of its own, and it
    // is dropped here.
    RemoveEmptyRowsAndColumns(table);
    return true;
}

bool TrvActionTableDeleteCols::CanApplyToTable(TLongTextEdit* e, QTextTable* t)
{
    return TrvActionTableRCBase::CanApplyToTable(e, t);
}
bool TrvActionTableDeleteCols::ApplyToTable(TLongTextEdit* editor, QTextTable* table)
{
    RV_BOUNDS
    // The table goes only when every column is selected.
    if (cols >= table->columns()) {
        DeleteWholeTable(editor, table);
        return false;
    }
    // The percent sum must be taken before the removal, as the widths of the deleted columns are
    // gone afterwards. It is shared out last, when the clean-up has settled which columns stay.
    const qreal share = PercentShare(table->format().columnWidthConstraints());
    RemoveTableLines(table, left, cols, true);
    RemoveEmptyRowsAndColumns(table);
    SpreadPercentShare(table, share);
    return true;
}

bool TrvActionTableDeleteTable::CanApplyToTable(TLongTextEdit*, QTextTable*)
{
    return true;
}
bool TrvActionTableDeleteTable::ApplyToTable(TLongTextEdit* editor, QTextTable* table)
{
    DeleteWholeTable(editor, table);
    return false;
}

bool TrvActionTableMergeCells::CanApplyToTable(TLongTextEdit* editor, QTextTable* table)
{
    return CanMerge(editor, table);
}
bool TrvActionTableMergeCells::ApplyToTable(TLongTextEdit* editor, QTextTable* table)
{
    RV_BOUNDS
    if (rows * cols <= 1)
        return false;
    table->mergeCells(top, left, rows, cols);
    // Merging complete rows or columns leaves lines without cells of their own, which go now. The
    // merged cell starts at top and left, so one position is enough to select it again.
    RemoveEmptyRowsAndColumns(table);
    SelectTableCells(editor, table, top, left, 1, 1);
    return true;
}

bool TrvActionTableSplitCells::CanApplyToTable(TLongTextEdit* editor, QTextTable* table)
{
    int top = 0, left = 0, rows = 0, cols = 0;
    if (!SelectedCellBounds(editor, table, top, left, rows, cols))
        return false;
    const QTextTableCell cell = table->cellAt(top, left);
    // True when the bounds are exactly one cell, be it merged or not. Several cells can be split
    // only if they can also be merged, because the dialog may join them first.
    const bool single = cell.row() == top && cell.column() == left && cell.rowSpan() == rows &&
                        cell.columnSpan() == cols;
    return single || CanMerge(editor, table);
}
bool TrvActionTableSplitCells::ApplyToTable(TLongTextEdit* editor, QTextTable* table)
{
    // Without a cell selection the caret's cell stands in for it, so a merged cell can be taken
    // apart without being selected first. These flags decide which of the dialog's choices are
    // open.
    RV_BOUNDS
    const bool rowSpan = SelectionHasRowSpan(editor, table) ||
                         (!editor->textCursor().hasComplexSelection() && table->cellAt(top, left).rowSpan() > 1);
    const bool colSpan = SelectionHasColSpan(editor, table) ||
                         (!editor->textCursor().hasComplexSelection() && table->cellAt(top, left).columnSpan() > 1);
    const bool mergeable = CanMerge(editor, table);
    TRVSplitCellsDialog dialog(editor->window());
    dialog.cbRows->setEnabled(rowSpan);
    dialog.cbRows->setChecked(rowSpan);
    dialog.cbCols->setEnabled(colSpan);
    dialog.cbCols->setChecked(colSpan);
    dialog.rbOriginal->setEnabled(rowSpan || colSpan);
    dialog.cbMerge->setEnabled(mergeable);
    dialog.cbMerge->setChecked(mergeable);
    dialog.UpdateEnabling();
    dialog.AfterConstruction();
    if (dialog.ShowModal() != mrOk)
        return false;
    if (dialog.rbOriginal->isChecked() && dialog.rbOriginal->isEnabled()) {
        const bool byRows = dialog.cbRows->isChecked(), byCols = dialog.cbCols->isChecked();
        // The cells are collected before the first split, because splitting makes new cells in the
        // very area that is being walked.
        QList<QPair<int, int>> anchors;
        ForEachSelectedCell(editor, table, [&](int r, int c) {
            anchors << qMakePair(r, c);
            return true;
        });
        for (const auto& [r, c] : anchors) {
            const QTextTableCell cell = table->cellAt(r, c);
            // A span is reduced to 1 only in the directions ticked and kept in the other. Cells
            // without a span are left alone, as there is nothing to take apart.
            if (cell.rowSpan() > 1 || cell.columnSpan() > 1)
                table->splitCell(r, c, byRows ? 1 : cell.rowSpan(), byCols ? 1 : cell.columnSpan());
        }
    } else {
        // The selected cells become one cell first, so the split below divides the whole selection
        // evenly. Without the merge just the cell at top and left is split. SplitTableCell takes
        // the columns before the rows.
        if (dialog.cbMerge->isChecked() && mergeable)
            table->mergeCells(top, left, rows, cols);
        SplitTableCell(table, top, left, dialog.ColsSpin->value(), dialog.RowsSpin->value());
        RemoveEmptyRowsAndColumns(table);
    }
    RefreshTableLook(table);
    return true;
}

bool TrvActionTableSelectTable::CanApplyToTable(TLongTextEdit*, QTextTable*)
{
    return true;
}
bool TrvActionTableSelectTable::ApplyToTable(TLongTextEdit* editor, QTextTable* table)
{
    SelectTableCells(editor, table, 0, 0, table->rows(), table->columns());
    // Selecting changes no content, so the command reports nothing modified; the other select
    // commands do the same.
    return false;
}

bool TrvActionTableSelectRows::CanApplyToTable(TLongTextEdit* e, QTextTable* t)
{
    return TrvActionTableRCBase::CanApplyToTable(e, t);
}
bool TrvActionTableSelectRows::ApplyToTable(TLongTextEdit* editor, QTextTable* table)
{
    RV_BOUNDS
    SelectTableCells(editor, table, top, 0, rows, table->columns());
    return false;
}

bool TrvActionTableSelectCols::CanApplyToTable(TLongTextEdit* e, QTextTable* t)
{
    return TrvActionTableRCBase::CanApplyToTable(e, t);
}
bool TrvActionTableSelectCols::ApplyToTable(TLongTextEdit* editor, QTextTable* table)
{
    RV_BOUNDS
    SelectTableCells(editor, table, 0, left, table->rows(), cols);
    return false;
}

bool TrvActionTableSelectCell::CanApplyToTable(TLongTextEdit* editor, QTextTable* table)
{
    return CellBeingEdited(editor, table);
}
bool TrvActionTableSelectCell::ApplyToTable(TLongTextEdit* editor, QTextTable* table)
{
    const QTextTableCell cell = table->cellAt(editor->textCursor().position());
    if (cell.isValid())
        SelectTableCells(editor, table, cell.row(), cell.column(), 1, 1);
    return false;
}

bool TrvActionTableProperties::CanApplyToTable(TLongTextEdit*, QTextTable*)
{
    return true;
}
bool TrvActionTableProperties::ApplyToTable(TLongTextEdit* editor, QTextTable* table)
{
    TfrmRVItemProp dialog(editor->window());
    // The dialog takes the table the caret is in.
    QTextCursor keep = editor->textCursor();
    QTextCursor inTable = table->cellAt(0, 0).firstCursorPosition();
    editor->setTextCursor(inTable);
    const bool found = dialog.GetFromEditor(editor);
    // The user's caret or selection is put back before the dialog opens, and also when no table
    // was found, so moving it into the first cell leaves no trace.
    editor->setTextCursor(keep);
    if (!found)
        return false;
    dialog.AfterConstruction();
    if (dialog.ShowModal() != mrOk)
        return false;
    dialog.ApplyToEditor(editor);
    return true;
}
#undef RV_BOUNDS

// ---- cell attributes ----

bool TrvActionTableMultiCellAttributes::ApplyToCell(QTextTable*, int, int, int)
{
    return true;
}

// The method has the same name as the free function and hides it, hence the leading colons;
// without them it would look for itself. The mode goes unchanged to ApplyToCell, where 1 tests a
// cell and the other values change it.
void TrvActionTableMultiCellAttributes::ForEachSelectedCell(TLongTextEdit* editor, QTextTable* table, int mode)
{
    ::ForEachSelectedCell(editor, table, [&](int r, int c) { return ApplyToCell(table, mode, r, c); });
}

TrvActionTableCellVAlign::TrvActionTableCellVAlign(QObject* parent, int messageNumber, TRVCellVAlign align)
    : TrvActionTableMultiCellAttributes(parent, messageNumber), align_(align)
{
    setCheckable(true);
}

bool TrvActionTableCellVAlign::CanApplyToTable(TLongTextEdit* editor, QTextTable* table)
{
    int top = 0, left = 0, rows = 0, cols = 0;
    if (!SelectedCellBounds(editor, table, top, left, rows, cols))
        return false;
    // The flag starts as true and the first cell that differs clears it, so the button is checked
    // only when the whole selection has this alignment. Each test run must reset it, since it
    // keeps the result of the last one.
    allEqual_ = true;
    ForEachSelectedCell(editor, table, 1);
    setChecked(allEqual_);
    return true;
}

bool TrvActionTableCellVAlign::ApplyToTable(TLongTextEdit* editor, QTextTable* table)
{
    ForEachSelectedCell(editor, table, 2);
    return true;
}

bool TrvActionTableCellVAlign::ApplyToCell(QTextTable* table, int mode, int row, int col)
{
    if (mode == 1) {
        if (CellVAlign(table->cellAt(row, col)) != align_) {
            allEqual_ = false;
            // The answer is settled with the first cell that differs, so false asks the walk to
            // stop.
            return false;
        }
        return true;
    }
    SetCellVAlign(table, row, col, align_);
    return true;
}

TrvActionTableCellVAlignTop::TrvActionTableCellVAlignTop(QObject* p) : TrvActionTableCellVAlign(p, 138, rvcTop) {}
TrvActionTableCellVAlignMiddle::TrvActionTableCellVAlignMiddle(QObject* p) : TrvActionTableCellVAlign(p, 140, rvcMiddle) {}
TrvActionTableCellVAlignBottom::TrvActionTableCellVAlignBottom(QObject* p) : TrvActionTableCellVAlign(p, 142, rvcBottom) {}
TrvActionTableCellVAlignDefault::TrvActionTableCellVAlignDefault(QObject* p)
    : TrvActionTableCellVAlign(p, 144, rvcVDefault)
{
}

// Bit i of the sides stands for entry i of a cell's list of visible borders: 1 left, 2 top, 4
// right, 8 bottom. The command that removes borders has no on or off state, so it is not
// checkable.
TrvActionTableCellBorder::TrvActionTableCellBorder(QObject* parent, int messageNumber, int sides, bool noBorders)
    : TrvActionTableMultiCellAttributes(parent, messageNumber), sides_(sides), none_(noBorders)
{
    setCheckable(!noBorders);
}

bool TrvActionTableCellBorder::GetSide(const QList<bool>& visible) const
{
    // Passes only if every side in the mask is visible. A side missing from the list counts as
    // visible. With the mask 15 and only the right side hidden, the result is false.
    for (int i = 0; i < 4; ++i)
        if ((sides_ & (1 << i)) && !visible.value(i, true))
            return false;
    return true;
}

void TrvActionTableCellBorder::SetSide(QTextTable* table, int row, bool value, int col)
{
    // Reads the cell's current sides first and changes just those in the mask, so the command for
    // one side leaves the other three as they were.
    QList<bool> sides = CellVisibleBorders(table->cellAt(row, col));
    for (int i = 0; i < 4; ++i)
        if (sides_ & (1 << i))
            sides[i] = value;
    SetCellVisibleBorders(table, row, col, sides);
}

bool TrvActionTableCellBorder::CanApplyToTable(TLongTextEdit* editor, QTextTable* table)
{
    int top = 0, left = 0, rows = 0, cols = 0;
    const bool bounds = SelectedCellBounds(editor, table, top, left, rows, cols);
    if (none_)
        return bounds;
    // With a cell border width of 0 there is no line to show or hide, so the toggles are disabled
    // and unchecked. The command that removes borders has returned by then and needs only valid
    // bounds.
    if (!bounds || TableProps(table).CellBorderWidth == 0) {
        setChecked(false);
        return false;
    }
    allEqual_ = true;
    ForEachSelectedCell(editor, table, 1);
    setChecked(allEqual_);
    return true;
}

bool TrvActionTableCellBorder::ApplyToTable(TLongTextEdit* editor, QTextTable* table)
{
    if (none_) {
        ForEachSelectedCell(editor, table, 3);
        return true;
    }
    // The state is tested again at this moment and not taken from the check mark. If one of two
    // cells shows its left border and the other does not, mode 2 shows both; the next call finds
    // them equal, and mode 3 hides both.
    allEqual_ = true;
    ForEachSelectedCell(editor, table, 1);
    ForEachSelectedCell(editor, table, allEqual_ ? 3 : 2);
    return true;
}

bool TrvActionTableCellBorder::ApplyToCell(QTextTable* table, int mode, int row, int col)
{
    if (mode == 1) {
        if (!GetSide(CellVisibleBorders(table->cellAt(row, col)))) {
            allEqual_ = false;
            return false;
        }
        return true;
    }
    SetSide(table, row, mode == 2, col);
    return true;
}

TrvActionTableCellLeftBorder::TrvActionTableCellLeftBorder(QObject* p) : TrvActionTableCellBorder(p, 150, 1) {}
TrvActionTableCellRightBorder::TrvActionTableCellRightBorder(QObject* p) : TrvActionTableCellBorder(p, 152, 4) {}
TrvActionTableCellTopBorder::TrvActionTableCellTopBorder(QObject* p) : TrvActionTableCellBorder(p, 154, 2) {}
TrvActionTableCellBottomBorder::TrvActionTableCellBottomBorder(QObject* p) : TrvActionTableCellBorder(p, 156, 8) {}
TrvActionTableCellAllBorders::TrvActionTableCellAllBorders(QObject* p) : TrvActionTableCellBorder(p, 158, 15) {}
TrvActionTableCellNoBorders::TrvActionTableCellNoBorders(QObject* p) : TrvActionTableCellBorder(p, 160, 15, true) {}

// ---- grid lines ----

TrvActionTableGrid::TrvActionTableGrid(QObject* parent) : TrvAction(parent, 148)
{
    setCheckable(true);
}

void TrvActionTableGrid::RefreshState(QWidget*)
{
    // The grid lines are one setting for all editors, so the target plays no part in the state.
    setEnabled(!Disabled());
    setChecked(TableGridLineStyle() != Qt::NoPen);
}

void TrvActionTableGrid::ExecuteOn(QWidget*)
{
    if (Disabled())
        return;
    // If the settings hold no line style, a dotted line is used, since switching the grid on would
    // otherwise change nothing. After the switch all the views are repainted, because they share
    // the style.
    const Qt::PenStyle wanted = RVASettings().TableGridStyle == Qt::NoPen ? Qt::DotLine : RVASettings().TableGridStyle;
    SetTableGridLineStyle(TableGridLineStyle() == Qt::NoPen ? wanted : Qt::NoPen);
    InvalidateAllRichViews();
    setChecked(TableGridLineStyle() != Qt::NoPen);
}

namespace {

void CollectTables(QTextFrame* frame, QList<QTextTable*>& out)
{
    // Goes down into every child frame, table or not, so tables nested in cells or in other frames
    // are found too. An outer table is listed before those inside it.
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* t = qobject_cast<QTextTable*>(child))
            out << t;
        CollectTables(child, out);
    }
}

// The rectangle a cell covers in document coordinates, widened by the padding. Its first
// paragraph has the cell's left edge and width; the layout places a paragraph that follows a
// table nested in the cell off to the side, so the others and the nested tables give the height.
QRectF CellRect(QAbstractTextDocumentLayout* layout, QTextTable* table, const QTextTableCell& cell, qreal padding)
{
    const QTextCursor first = cell.firstCursorPosition(), last = cell.lastCursorPosition();
    const QRectF head = layout->blockBoundingRect(first.block());
    qreal bottom = head.bottom();
    for (QTextBlock b = first.block(); b.isValid() && b.position() <= last.position(); b = b.next())
        bottom = qMax(bottom, layout->blockBoundingRect(b).bottom());
    // The table's child frames come from all of its cells, so their positions decide which ones
    // lie in this cell.
    for (QTextFrame* nested : table->childFrames())
        if (nested->firstPosition() >= first.position() && nested->lastPosition() <= last.position())
            bottom = qMax(bottom, layout->frameBoundingRect(nested).bottom());
    return QRectF(head.left(), head.top(), head.width(), bottom - head.top()).adjusted(-padding, -padding, padding, padding);
}

// Where the table's rows end, worked out as they are asked for: a row ends where
// the next one's cells start, the last where the text of the cells ending in it
// ends. A cell spanning rows reaches down to the end of its last one.
class TRowEnds {
public:
    TRowEnds(QAbstractTextDocumentLayout* layout, QTextTable* table, qreal padding)
        : layout_(layout), table_(table), padding_(padding)
    {
    }
    qreal Bottom(const QTextTableCell& cell, const QRectF& rect)
    {
        // A cell at row 2 spanning 3 rows ends in row 4, so the top of row 5 is its lower edge.
        // When there is no next row, or none of its cells starts there, the lowest text of the
        // cells ending in the same row is used, which gives neighbours a common edge.
        const int last = cell.row() + cell.rowSpan() - 1;
        if (last + 1 < table_->rows())
            if (const qreal next = Top(last + 1); next > rect.top())
                return next;
        qreal bottom = rect.bottom();
        for (int c = 0; c < table_->columns(); ++c) {
            const QTextTableCell other = table_->cellAt(last, c);
            if (other.column() == c && other.row() + other.rowSpan() - 1 == last)
                bottom = qMax(bottom, CellRect(layout_, table_, other, padding_).bottom());
        }
        return bottom;
    }

private:
    // The top of the row's own cells; none when cells from above cover it all.
    qreal Top(int row)
    {
        // The result is kept per row, including the -1 for a row without cells of its own, so that
        // a paint measures each row once. The cache fits one layout only, hence a new object per
        // table and paint.
        if (const auto it = tops_.constFind(row); it != tops_.constEnd())
            return *it;
        qreal top = -1;
        for (int c = 0; c < table_->columns(); ++c) {
            const QTextTableCell cell = table_->cellAt(row, c);
            if (cell.row() == row && cell.column() == c) {
                const qreal t = CellRect(layout_, table_, cell, padding_).top();
                // The highest start counts, because text aligned to the middle or bottom begins
                // lower than the cell does.
                top = top < 0 ? t : qMin(top, t);
            }
        }
        tops_.insert(row, top);
        return top;
    }

    QAbstractTextDocumentLayout* layout_;
    QTextTable* table_;
    qreal padding_;
    QHash<int, qreal> tops_;
};

// The order is relied on in several places: as index into the border properties and the list of
// visible sides, and for the opposite side, which lies two entries further on.
enum CellSide { kLeft, kTop, kRight, kBottom };

// The width of a side, drawn or hidden: the cell's own, else the table's border, which Qt
// draws round every cell of a table with a border.
qreal SideWidth(const QTextTable* table, const QTextTableCell& cell, CellSide side)
{
    static constexpr QTextFormat::Property kWidths[] = {QTextFormat::TableCellLeftBorder, QTextFormat::TableCellTopBorder,
                                                        QTextFormat::TableCellRightBorder,
                                                        QTextFormat::TableCellBottomBorder};
    const QTextFormat f = cell.format();
    return f.hasProperty(kWidths[side]) ? f.doubleProperty(kWidths[side]) : table->format().border();
}

// Whether a grid line goes on the cell's side: the side is hidden and the
// neighbour's side on the same line is not drawn in its place (as Qt chooses
// between the two: the wider, on equal widths the lower or the right cell's).
bool GridLineAt(QTextTable* table, const QTextTableCell& cell, CellSide side)
{
    const bool shown = CellVisibleBorders(cell).value(side, true);
    const qreal own = SideWidth(table, cell, side);
    // The side draws a border itself, so a grid line would lie on top of it.
    if (shown && own > 0)
        return false;
    // Finds the grid position just beyond the side. To the right and below, the span is added: a
    // cell at column 1 spanning 2 columns has its right neighbour at column 3.
    const int row = side == kTop ? cell.row() - 1 : side == kBottom ? cell.row() + cell.rowSpan() : cell.row();
    const int column =
        side == kLeft ? cell.column() - 1 : side == kRight ? cell.column() + cell.columnSpan() : cell.column();
    // On the table's outer edge no neighbour could draw the line, so a hidden side gets a grid
    // line.
    if (row < 0 || column < 0 || row >= table->rows() || column >= table->columns())
        return true;
    const QTextTableCell next = table->cellAt(row, column);
    // The neighbour's side on the same line is the opposite one: left 0 gives right 2, and bottom
    // 3 gives top 1. If it is hidden, its width counts as 0 below, so it never stands in for the
    // grid line.
    const CellSide facing = CellSide((side + 2) % 4);
    const qreal theirs = CellVisibleBorders(next).value(facing, true) ? SideWidth(table, next, facing) : 0;
    const bool theirsDrawn = theirs > 0 && (theirs > own || (theirs == own && (side == kTop || side == kLeft)));
    return !theirsDrawn;
}

} // namespace

void PaintTableGrid(TLongTextEdit* editor, QPainter& painter)
{
    if (!editor || TableGridLineStyle() == Qt::NoPen)
        return;
    QTextDocument* doc = editor->document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    QList<QTextTable*> tables;
    CollectTables(doc->rootFrame(), tables);
    if (tables.isEmpty())
        return;
    // The layout works in document coordinates. The painter is moved by the scroll position, and
    // the viewport is moved the opposite way, so that all the comparisons below are in document
    // coordinates.
    const QPointF offset(-editor->horizontalScrollBar()->value(), -editor->verticalScrollBar()->value());
    const QRectF visible = QRectF(editor->viewport()->rect()).translated(-offset);
    painter.save();
    painter.translate(offset);
    // A pen of width 0 is cosmetic in Qt and stays one pixel wide under any scaling.
    QPen pen(QColor(160, 160, 160), 0, TableGridLineStyle());
    painter.setPen(pen);
    for (QTextTable* table : tables) {
        const QRectF frameRect = layout->frameBoundingRect(table);
        if (!frameRect.intersects(visible))
            continue;
        const qreal padding = table->format().cellPadding();
        // Rows above the viewport are skipped: the first visible row is the
        // one under its top edge, cells spanning down into it included.
        int first = 0;
        const QTextTableCell hit =
            table->cellAt(layout->hitTest(QPointF(frameRect.center().x(), visible.top()), Qt::FuzzyHit));
        if (hit.isValid() && frameRect.top() < visible.top()) {
            // Starts one row above the one that was hit and goes back further if a cell there
            // began earlier. With a hit in row 7 and a cell over row 6 that starts in row 4, first
            // is 4. Without a valid hit all rows from 0 on are looked at.
            const int top = qMax(0, hit.row() - 1);
            first = top;
            for (int c = 0; c < table->columns(); ++c)
                first = qMin(first, table->cellAt(top, c).row());
        }
        TRowEnds ends(layout, table, padding);
        for (int r = first; r < table->rows(); ++r) {
            bool below = false;
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                // A merged cell turns up at each position it covers, but is drawn only at its
                // first one, with its full extent.
                if (cell.row() != r || cell.column() != c)
                    continue;
                QRectF rect = CellRect(layout, table, cell, padding);
                // The cell's own text may end above the row's end, so the lower edge comes from
                // the rows; otherwise short cells would get lines that are too short.
                rect.setBottom(ends.Bottom(cell, rect));
                if (cell.row() == r && rect.top() > visible.bottom())
                    below = true;
                if (!rect.intersects(visible))
                    continue;
                if (GridLineAt(table, cell, kLeft))
                    painter.drawLine(rect.topLeft(), rect.bottomLeft());
                if (GridLineAt(table, cell, kTop))
                    painter.drawLine(rect.topLeft(), rect.topRight());
                if (GridLineAt(table, cell, kRight))
                    painter.drawLine(rect.topRight(), rect.bottomRight());
                if (GridLineAt(table, cell, kBottom))
                    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
            }
            // Rows lie one below the other: after a row starting below the viewport none is visible.
            if (below)
                break;
        }
    }
    // Takes back the shift and the pen, so whatever is painted next starts from the state the
    // caller had.
    painter.restore();
}
