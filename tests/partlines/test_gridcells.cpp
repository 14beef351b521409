// Tests of the string grid's cells: second lines, edit text, moving rows, counts, long-text hooks.
#include "partlines/gridcells.h"

#include <gtest/gtest.h>

namespace {

// One entry per AfterCellWrite call, with the column exactly as the hook got it: a write to a
// row's second lines appears with column -2, not with the column of the cell object.
struct Write {
    int col, row;
    QString field;
};

// A model that records the writes its hook sees.
class RecordingGrid : public TStringGridModel {
public:
    std::vector<Write> writes;

protected:
    // Records the write first and then forwards it, so the model's own handling after a write
    // still runs in tests that use this class.
    void AfterCellWrite(int col, int row, const QString& fieldName) override
    {
        writes.push_back({col, row, fieldName});
        TStringGridModel::AfterCellWrite(col, row, fieldName);
    }
};

// Long-text data that counts what happens to it.
class CountingData : public TCustomL2Data {
public:
    // Static because the grid creates and destroys the data objects itself through a factory: the
    // count has to outlive them. It also carries over from test to test, so a test sets it to 0
    // before counting.
    static inline int tempDeleted = 0;
    QString file;
    bool HasData() const override { return !file.isEmpty(); }
    void Clear() override { file.clear(); }
    // A null source or one of another class fails the cast and leaves the file name as it was.
    void Assign(const TCustomL2Data* source) override
    {
        if (auto* s = dynamic_cast<const CountingData*>(source))
            file = s->file;
    }
    // Only counts the call. The file name stays, so HasData does not change through it.
    void DeleteTempFile() override { ++tempDeleted; }
};

// A cell object that is no TLongTextObject2, used to provoke the cast error in SecondLines.
class ForeignObject : public TCellObject {};

// Stands in for the visible grid and counts requests. Row invalidation and showing or hiding the
// editor are ignored, so they cannot disturb the counts.
struct ViewLog : IGridView {
    int cells = 0, grids = 0, editors = 0, focus = 0;
    void InvalidateCell(int, int) override { ++cells; }
    void InvalidateRow(int) override {}
    void InvalidateGrid() override { ++grids; }
    void InvalidateEditor() override { ++editors; }
    void ShowEditor() override {}
    void HideEditor() override {}
    void FocusGrid(bool) override { ++focus; }
};

} // namespace

TEST(GridCells, SecondLines)
{
    RecordingGrid grid;
    grid.SetDefaultRowHeight(17);
    // Column -2 addresses the row's second lines. The line break at the end is dropped on reading
    // back, the one between the two lines stays.
    grid.SetCells(-2, 1, QStringLiteral("Zeile 1\r\nZeile 2\r\n"));
    EXPECT_EQ(grid.Cells(-2, 1), QStringLiteral("Zeile 1\r\nZeile 2"));
    // The text lives in an object held by column 0 of the row, which the write above created.
    ASSERT_NE(dynamic_cast<TLongTextObject2*>(grid.Objects(0, 1)), nullptr);

    grid.SetRowHeight(1, 60);
    // Emptied so that the count of 1 below covers only the write that removes the text. That write
    // also takes the height from 60 back to the default 17.
    grid.writes.clear();
    grid.SetCells(-2, 1, QString());
    EXPECT_EQ(grid.RowHeights(1), 17);
    ASSERT_EQ(grid.writes.size(), 1u);
    EXPECT_EQ(grid.writes[0].col, -2);

    // Without second lines nothing is stored, the height still resets.
    grid.SetUseSecondLine(false);
    grid.SetRowHeight(2, 60);
    grid.SetCells(-2, 2, QStringLiteral("x"));
    EXPECT_EQ(grid.Cells(-2, 2), QString());
    EXPECT_EQ(grid.RowHeights(2), 17);

    // Column -1 reads empty and ignores writes without an event.
    grid.writes.clear();
    grid.SetCells(-1, 1, QStringLiteral("x"));
    EXPECT_TRUE(grid.writes.empty());
    EXPECT_EQ(grid.Cells(-1, 1), QString());

    // A foreign object where the row object belongs.
    ForeignObject foreign;
    // Column 0 is where a write to column -2 looks for the row's long-text object, so the next
    // write meets the wrong class.
    grid.SetObject(0, 3, &foreign);
    try {
        grid.SetCells(-2, 3, QStringLiteral("x"));
        FAIL() << "no cast error";
    } catch (const EInvalidCast& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Ungültige Typumwandlung"));
    }
}

TEST(GridCells, EditTextAndEvents)
{
    TStringGridModel grid;
    ViewLog view;
    grid.SetView(&view);
    int writes = 0, setEdits = 0;
    grid.OnAfterCellWrite = [&](TStringGridModel*, int, int, const QString&) { ++writes; };
    grid.OnSetEditText = [&](TStringGridModel*, int col, int row, const QString& v) {
        ++setEdits;
        EXPECT_EQ(col, 2);
        EXPECT_EQ(row, 1);
        EXPECT_EQ(v, QStringLiteral("abc"));
    };
    grid.SetCells(2, 1, QStringLiteral("abc"));
    EXPECT_EQ(writes, 1);
    // Setting the text the cell already holds writes nothing, so the count stays at 1, but
    // OnSetEditText is still called.
    EXPECT_TRUE(grid.SetEditText(false, 2, 1, QStringLiteral("abc")));
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(setEdits, 1);
    // The handler above expects exactly "abc" in cell (2, 1), so it must go before other texts are
    // set.
    grid.OnSetEditText = nullptr;
    EXPECT_FALSE(grid.SetEditText(false, 2, 1, QStringLiteral("abcd")));
    EXPECT_EQ(writes, 2);
    // With true as first argument the text goes to the row's second lines: it is read back from
    // column -2, while cell (2, 1) keeps "abcd".
    EXPECT_FALSE(grid.SetEditText(true, 2, 1, QStringLiteral("zweite")));
    EXPECT_EQ(grid.Cells(-2, 1), QStringLiteral("zweite"));

    // The handler gets the text by reference and can change what the editor receives: "abcd"
    // becomes "abcd!".
    grid.OnGetEditText = [](TStringGridModel*, int, int, QString& v) { v += QLatin1Char('!'); };
    EXPECT_EQ(grid.GetEditText(false, 2, 1), QStringLiteral("abcd!"));

    // The current cell's editor is refreshed on a write, not during SetEditText.
    ASSERT_TRUE(grid.FocusCell(2, 1));
    view.editors = 0;
    grid.SetCells(2, 1, QStringLiteral("neu"));
    EXPECT_EQ(view.editors, 1);
    grid.SetEditText(false, 2, 1, QStringLiteral("neuer"));
    EXPECT_EQ(view.editors, 1);
    // The view is declared after the grid and so is destroyed before it. Detaching it keeps the
    // grid from holding a dangling pointer.
    grid.SetView(nullptr);
}

TEST(GridCells, MovingRowsAndColumns)
{
    TStringGridModel grid;
    for (int r = 1; r < 5; ++r) {
        grid.SetCells(1, r, QStringLiteral("r%1").arg(r));
        grid.SetCells(-2, r, QStringLiteral("zweite %1").arg(r));
    }
    grid.SetRowHeight(3, 40);
    std::pair<int, int> moved;
    grid.OnRowMoved = [&](TStringGridModel*, int from, int to) { moved = {from, to}; };
    // Row 3 moves to 1 and the rows in between shift down by one: r1 goes to row 2, r2 to row 3.
    // Second lines and row height travel with their row.
    grid.MoveRow(3, 1);
    EXPECT_EQ(moved, std::make_pair(3, 1));
    EXPECT_EQ(grid.Cells(1, 1), QStringLiteral("r3"));
    EXPECT_EQ(grid.Cells(-2, 1), QStringLiteral("zweite 3"));
    EXPECT_EQ(grid.RowHeights(1), 40);
    EXPECT_EQ(grid.Cells(-2, 2), QStringLiteral("zweite 1"));
    EXPECT_EQ(grid.Cells(1, 3), QStringLiteral("r2"));

    grid.SetCells(3, 1, QStringLiteral("c3"));
    grid.SetColWidth(3, 99);
    // Columns shift the same way: "c3" arrives in column 1 with its width of 99, and "r3" moves
    // from column 1 to 2.
    grid.MoveColumn(3, 1);
    EXPECT_EQ(grid.Cells(1, 1), QStringLiteral("c3"));
    EXPECT_EQ(grid.Cells(2, 1), QStringLiteral("r3"));
    EXPECT_EQ(grid.ColWidths(1), 99);
}

TEST(GridCells, RowsAndColsAsStringLists)
{
    TStringGridModel grid;
    // The reference is a live view of the row, not a copy: the cell emptied through SetCells
    // further down is seen by the next Add.
    T_StringGridStrings& row2 = grid.Rows(2);
    EXPECT_EQ(row2.Count(), 5);
    for (int c = 0; c < 5; ++c)
        row2.Put(c, QStringLiteral("v"));
    // Add fills an empty cell instead of lengthening the list. With all five cells taken it
    // returns -1; once cell 3 is emptied it returns 3.
    EXPECT_EQ(row2.Add(QStringLiteral("x")), -1);
    grid.SetCells(3, 2, QString());
    EXPECT_EQ(row2.Add(QStringLiteral("x")), 3);
    EXPECT_EQ(grid.Cells(3, 2), QStringLiteral("x"));

    for (auto op : {0, 1}) {
        try {
            if (op == 0)
                row2.Insert(0, QStringLiteral("y"));
            else
                grid.Cols(1).Delete(0);
            FAIL();
        } catch (const EInvalidGridOperation& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Es können keine Zeilen des 'Grids' gelöscht oder eingefügt werden"));
        }
    }

    CountingData::tempDeleted = 0;
    // Must be set before the first second-line text, because the row's object gets its data from
    // this factory and only CountingData counts.
    grid.SetL2DataClass([] { return std::make_unique<CountingData>(); });
    grid.SetCells(-2, 2, QStringLiteral("zweite"));
    // Clearing the row removes its second lines as well as its cells, and the row's long-text data
    // is told once to delete its temporary file.
    row2.Clear();
    EXPECT_EQ(CountingData::tempDeleted, 1);
    EXPECT_EQ(grid.Cells(-2, 2), QString());
    EXPECT_EQ(grid.Cells(1, 2), QString());

    // Seven texts for five rows: "a" to "e" fill rows 0 to 4, "f" and "g" are dropped, and the
    // grid does not grow.
    grid.Cols(1).Assign(QStringList{"a", "b", "c", "d", "e", "f", "g"});
    EXPECT_EQ(grid.Cells(1, 0), QStringLiteral("a"));
    EXPECT_EQ(grid.Cells(1, 4), QStringLiteral("e"));
    EXPECT_EQ(grid.Cols(1).Count(), 5);
}

TEST(GridCells, CountsAndExtents)
{
    TStringGridModel grid;
    grid.SetDefaultRowHeight(17);
    // A count that is too small is raised without an error: -5 becomes 2, one fixed row plus one
    // other.
    grid.SetRowCount(-5);
    EXPECT_EQ(grid.RowCount(), 2);
    grid.SetRowCount(10);

    struct Case { const char* name; std::function<void()> op; const char* message; };
    // The lambdas work on the one grid above, so each case relies on the previous ones having
    // changed nothing. The limits are exact: with 10 rows, row index 10 and 10 fixed rows are both
    // refused.
    const Case cases[] = {
        {"huge rows", [&] { grid.SetRowCount(kMaxGridExtent); }, "Gitter zu groß für Operation"},
        {"huge cols", [&] { grid.SetColCount(200000000); }, "Gitter zu groß für Operation"},
        {"fixed rows", [&] { grid.SetFixedRows(10); }, "Die Anzahl fester Zeilen muß kleiner sein als die Zeilenanzahl"},
        {"fixed cols", [&] { grid.SetFixedCols(5); }, "Die Anzahl fester Spalten muß kleiner sein als die Spaltenanzahl"},
        {"negative fixed", [&] { grid.SetFixedRows(-1); }, "Gitterindex außerhalb des zulässigen Bereichs"},
        {"height index", [&] { grid.SetRowHeight(10, 20); }, "Gitterindex außerhalb des zulässigen Bereichs"},
        {"width index", [&] { grid.SetColWidth(-1, 20); }, "Gitterindex außerhalb des zulässigen Bereichs"},
        {"cell beyond", [&] { grid.SetCells(1, 10, QStringLiteral("x")); }, "Gitterindex außerhalb des zulässigen Bereichs"},
        {"negative row", [&] { grid.SetCells(1, -3, QStringLiteral("x")); }, "Der Index der Liste überschreitet das Maximum (-3)"},
        {"negative col", [&] { (void)grid.Cells(-7, 1); }, "Der Index der Liste überschreitet das Maximum (-7)"},
    };
    for (const Case& c : cases) {
        try {
            c.op();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EGridError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.name;
        }
        // A refused operation must leave the grid as it was, so the counts are compared after each
        // case.
        EXPECT_EQ(grid.RowCount(), 10) << c.name;
        EXPECT_EQ(grid.ColCount(), 5) << c.name;
        EXPECT_EQ(grid.FixedRows(), 1) << c.name;
    }

    int heights = 0;
    grid.OnUserHeigth = [&](TStringGridModel*) { ++heights; };
    // Heights are held between the default and 300: 5 becomes 17, which the row already had, so no
    // event follows, while 1000 becomes 300 and raises one.
    grid.SetRowHeight(2, 5);
    EXPECT_EQ(grid.RowHeights(2), 17);
    EXPECT_EQ(heights, 0);   // no change
    grid.SetRowHeight(2, 1000);
    EXPECT_EQ(grid.RowHeights(2), 300);
    EXPECT_EQ(heights, 1);
    // Doubles the height of the ordinary rows, 2 * 17 = 34, but not that of fixed row 0. A new
    // default height then replaces the doubled value: row 5 drops to 20.
    grid.SetSecondLine(true);
    EXPECT_EQ(grid.RowHeights(0), 17);
    EXPECT_EQ(grid.RowHeights(5), 34);
    grid.SetDefaultRowHeight(20);
    EXPECT_EQ(grid.RowHeights(5), 20);

    // A smaller count drops the rows' cells and second lines: growing again shows them empty.
    grid.SetCells(1, 9, QStringLiteral("alt"));
    grid.SetCells(-2, 9, QStringLiteral("alt"));
    grid.SetCells(4, 1, QStringLiteral("Spalte"));
    grid.SetRowCount(5);
    grid.SetColCount(3);
    grid.SetRowCount(10);
    grid.SetColCount(5);
    EXPECT_EQ(grid.Cells(1, 9), QString());
    EXPECT_EQ(grid.Cells(-2, 9), QString());
    EXPECT_EQ(grid.Cells(4, 1), QString());

    // The current row may not lie in the fixed rows, so it moves to 3, the first row after them.
    grid.SetFixedRows(3);
    EXPECT_EQ(grid.Row(), 3);
    // Row selection excludes a permanently shown editor: the grid drops goAlwaysShowEditor from
    // the combination.
    grid.SetOptions(goEditing | goRowSelect | goAlwaysShowEditor);
    EXPECT_FALSE(grid.Options() & goAlwaysShowEditor);
    // Two rows cannot hold three fixed ones, so the fixed rows shrink to 1 and the current row
    // follows to 1.
    grid.SetRowCount(2);
    EXPECT_EQ(grid.FixedRows(), 1);
    EXPECT_EQ(grid.Row(), 1);
}

TEST(GridCells, LongTextHooks)
{
    CountingData::tempDeleted = 0;
    {
        TStringGridModel grid;
        ViewLog view;
        grid.SetView(&view);
        grid.SetL2DataClass([] { return std::make_unique<CountingData>(); });
        // The first call creates the row's object, and later calls return the same one, so the
        // pointer stays usable throughout this block.
        TLongTextObject2* row1 = grid.GetRowLongText(1);
        EXPECT_EQ(grid.GetRowLongText(1), row1);
        static_cast<CountingData*>(row1->Data())->file = QStringLiteral("a.rvf");
        row1->SetSecondLineText(QStringLiteral("bleibt"));
        // The copy gets its own data object from the grid's factory, and Assign carries the file
        // name over through CountingData::Assign.
        TLongTextObject2 copy(&grid, grid.GetL2DataClass());
        copy.Assign(*row1);
        EXPECT_EQ(static_cast<CountingData*>(copy.Data())->file, QStringLiteral("a.rvf"));
        // Clears the long-text data only. The second lines stay, unlike when a whole row is
        // cleared through Rows().
        row1->Clear();
        EXPECT_FALSE(row1->Data()->HasData());
        EXPECT_EQ(grid.Cells(-2, 1), QStringLiteral("bleibt"));

        // Nothing installed: nothing happens.
        grid.OpenLongText(row1->Data());
        EXPECT_EQ(view.focus, 0);

        std::any seenParam;
        int seenRow = -1;
        grid.EditorParam = 42;
        grid.EditorClass = [&](const std::any& param, const QString& name, bool, TLongTextObject2* rowText, int row,
                               TStringGridModel*) {
            seenParam = param;
            seenRow = row;
            EXPECT_TRUE(name.isEmpty());
            EXPECT_EQ(rowText, row1);
            return std::make_unique<TExternalCustomEditor>();
        };
        grid.FocusCell(1, 1);
        // The editor factory receives EditorParam unchanged along with the row object and its row
        // number. Afterwards the grid asks its view for the focus once.
        grid.OpenLongText(row1->Data());
        EXPECT_EQ(std::any_cast<int>(seenParam), 42);
        EXPECT_EQ(seenRow, 1);
        EXPECT_EQ(view.focus, 1);

        TCustomL2Data* seen = nullptr;
        // OnLongText takes precedence: EditorClass is still set, yet the focus count stays at 1
        // because no editor is opened.
        grid.OnLongText = [&](TCustomL2Data* d) { seen = d; };
        grid.OpenLongText(row1->Data());
        EXPECT_EQ(seen, row1->Data());
        EXPECT_EQ(view.focus, 1);

        grid.LongTextEditorClassName = QStringLiteral("TEditor");
        // Taking the name also empties it, so a second call returns an empty string.
        EXPECT_EQ(grid.TakeLongTextEditorClass(), QStringLiteral("TEditor"));
        EXPECT_EQ(grid.TakeLongTextEditorClass(), QString());
        grid.SetView(nullptr);
    }
    // Checked after the inner block because the grid's destructor makes the call. A total of 1
    // also shows that neither row1->Clear() nor the destruction of the copy deletes a temporary
    // file.
    EXPECT_EQ(CountingData::tempDeleted, 1);   // the grid's one row object
}
