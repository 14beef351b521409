// Tests of the line grid model: columns, field names, line codes, write hooks, line operations.
#include "linegrid.h"
#include "foundation/messagebox.h"
#include "partlines/datagridmodel.h"

#include <gtest/gtest.h>

namespace {

// A minimal long-text content whose single string shows which row's data was moved, cleared or
// copied.
class CountingData : public TCustomL2Data {
public:
    QString file;
    bool HasData() const override { return !file.isEmpty(); }
    void Clear() override { file.clear(); }
    // The source has to be a CountingData too. That holds because the grid in these tests creates
    // its contents through a factory for this class.
    void Assign(const TCustomL2Data* source) override { file = static_cast<const CountingData*>(source)->file; }
};

// Usable only after SetL2DataClass has set the CountingData factory, as the cast is not checked.
QString FileOf(TDataGridModel& grid, int row)
{
    return static_cast<CountingData*>(grid.GetRowLongText(row)->Data())->file;
}

} // namespace

TEST(DataGridModel, ConstructionAndColumns)
{
    TDataGridModel grid;
    EXPECT_EQ(grid.DefaultRowHeight(), 17);
    EXPECT_EQ(grid.Options(), TGridOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine |
                                           goColSizing | goEditing));
    // Column objects and column count follow each other both ways: the count goes to 7 and 3 by
    // SetColCount, then to 4 and back to 3 by Add and Delete.
    EXPECT_EQ(grid.Columns().Count(), grid.ColCount());
    EXPECT_EQ(grid.Columns()[0]->FieldName(), QStringLiteral("TColumn-1"));
    EXPECT_EQ(grid.Columns()[4]->FieldName(), QStringLiteral("TColumn-5"));

    grid.SetColCount(7);
    EXPECT_EQ(grid.Columns().Count(), 7);
    grid.SetColCount(3);
    EXPECT_EQ(grid.Columns().Count(), 3);
    grid.Columns().Add();
    EXPECT_EQ(grid.ColCount(), 4);
    grid.Columns().Delete(0);
    EXPECT_EQ(grid.ColCount(), 3);

    // The value is held between 50 and 100, so 30 becomes 50 and 120 becomes 100.
    grid.SetMaxSecondHeight(30);
    EXPECT_EQ(grid.MaxSecondHeight(), 50);
    grid.SetMaxSecondHeight(120);
    EXPECT_EQ(grid.MaxSecondHeight(), 100);

    auto detached = TDataGridModel::CreateDetached();
    EXPECT_TRUE(detached->PaintLocked());
    EXPECT_TRUE(detached->AdjustingColumns);
}

TEST(DataGridModel, ColumnProperties)
{
    auto grid = MakeLineGrid({"Stueck", "Einzelbetrag"});
    // Column 0 is the code column, so index 1 is Stueck, the first name in the list.
    TColumn* c = grid->Columns()[1];
    // Widths below 10 are raised to 10, except -1, which is kept and hides the column.
    c->SetWidth(5);
    EXPECT_EQ(c->Width(), 10);
    EXPECT_EQ(grid->ColWidths(1), 10);
    c->SetWidth(-1);
    EXPECT_EQ(c->Width(), -1);
    // With this set, a new width is kept in the column only, while the grid's own width stays at
    // the earlier -1.
    grid->UseStoredWidths = true;
    c->SetWidth(80);
    EXPECT_EQ(grid->ColWidths(1), -1);
    EXPECT_EQ(c->Width(), 80);
    grid->UseStoredWidths = false;

    c->SetFieldName(QStringLiteral("  "));
    EXPECT_EQ(c->FieldName(), QStringLiteral("TColumn-1"));   // its InternalCol
    // The name is needed again below, where Assign is expected to copy it.
    c->SetFieldName(QStringLiteral("Stueck"));

    // Unassigned values follow the grid and are not stored.
    EXPECT_TRUE(c->ReadOnly() == false);
    EXPECT_FALSE(c->IsStored(TColumnProperty::ReadOnly));
    // Taking goEditing away turns the unassigned value into true, since the column asks the grid
    // each time and holds no copy.
    grid->SetOptions(grid->Options() & ~TGridOptions(goEditing));
    EXPECT_TRUE(c->ReadOnly());
    c->SetReadOnly(true);
    EXPECT_FALSE(c->IsStored(TColumnProperty::ReadOnly));   // same as the grid
    // Differs from the grid, which is not editable now, so this value has to be stored. The
    // assigned true before matched it and did not.
    c->SetReadOnly(false);
    EXPECT_TRUE(c->IsStored(TColumnProperty::ReadOnly));
    EXPECT_FALSE(c->IsStored(TColumnProperty::Alignment));
    c->SetAlignment(Qt::AlignRight);
    EXPECT_TRUE(c->IsStored(TColumnProperty::Alignment));
    EXPECT_FALSE(c->IsStored(TColumnProperty::InternalCol));
    EXPECT_TRUE(c->IsStored(TColumnProperty::LimitToList));
    c->DisplayMask = QStringLiteral("0.00");
    // Setting the format clears the display mask, so a mask has to be assigned after the format to
    // last.
    c->SetFormat(cfNumber);
    EXPECT_TRUE(c->DisplayMask.isEmpty());

    c->PickList() << "Stk";
    c->Title().SetCaption(QStringLiteral("Menge"));
    // Overwrites the Einzelbetrag column with name, alignment, title, pick list and format of the
    // first one.
    grid->Columns()[2]->Assign(*c);
    TColumn* copy = grid->Columns()[2];
    EXPECT_EQ(copy->FieldName(), QStringLiteral("Stueck"));
    EXPECT_EQ(copy->Alignment(), Qt::AlignRight);
    EXPECT_EQ(copy->Title().Caption(), QStringLiteral("Menge"));
    EXPECT_EQ(copy->PickList(), QStringList{"Stk"});
    EXPECT_EQ(copy->Format(), cfNumber);

    copy->RestoreDefaults();
    // The name ends in 2, not 1: Assign copied the field name but left the column its own internal
    // number, from which the default name is made.
    EXPECT_EQ(copy->FieldName(), QStringLiteral("TColumn-2"));
    EXPECT_EQ(copy->Width(), 20);
    EXPECT_FALSE(copy->AlignmentAssigned());
    EXPECT_TRUE(copy->PickList().isEmpty());
    EXPECT_TRUE(copy->Title().Caption().isEmpty());
    EXPECT_FALSE(copy->LimitToList);
}

TEST(DataGridModel, FieldNamesAndLineCodes)
{
    auto grid = MakeLineGrid(PartListFields(), 3);
    // Field names are found regardless of case; an unknown one gives -1.
    EXPECT_EQ(grid->IndexOfFieldName(u"stueck"), grid->IndexOfFieldName(u"Stueck"));
    EXPECT_EQ(grid->IndexOfFieldName(u"Stueck"), 2);
    EXPECT_EQ(grid->IndexOfFieldName(u"unbekannt"), -1);
    // A field without a column reads as empty and writing it does nothing, so callers need not
    // check first.
    EXPECT_EQ(grid->FieldCell(QStringLiteral("Rabatt"), 1), QString());
    grid->SetFieldCell(QStringLiteral("Rabatt"), 1, QStringLiteral("5"));   // ignored

    TLineColumnIndexes idx;
    GetLineColumnIndexes(*grid, idx);
    // The second line always sits in column -2, outside the visible ones, and a missing field is
    // -1, so the two must not be confused.
    EXPECT_EQ(idx.SecondLineCol, -2);
    EXPECT_EQ(idx.Pos, 1);
    EXPECT_EQ(idx.Steuer, 11);
    EXPECT_EQ(idx.Rabatt, -1);
    EXPECT_EQ(idx.benutzer, -1);

    // The type is the first character of the code, with a blank counting as none: " h" has no
    // type. "d" is of kind 0 like an ordinary line and yet a detail line.
    struct Case { QString code; QString type; int kind; bool unpriced; bool detail; };
    const Case cases[] = {
        {"", "", 0, false, false}, {" h", "", 0, false, false}, {"*", "*", 0, false, false},
        {"t", "t", 2, true, false}, {"-", "-", 1, true, false}, {"a", "a", 1, true, false},
        {QString(QChar(0x81)), QString(QChar(0x81)), 1, true, false}, {"d", "d", 0, false, true},
    };
    for (const Case& c : cases) {
        grid->SetCells(0, 1, c.code);
        EXPECT_EQ(grid->GetLineType(1), c.type);
        EXPECT_EQ(grid->GetLineKind(1), c.kind);
        EXPECT_EQ(grid->IsUnpricedLine(1), c.unpriced);
        EXPECT_EQ(grid->IsDetailLine(1), c.detail);
    }
    // A row outside the grid is answered with false and not with an error.
    EXPECT_FALSE(grid->IsUnpricedLine(-1));
    EXPECT_TRUE(IsNoPriceCode(QString(QChar(0x81))));
    // Not a no-price code, although a "t" line is unpriced too: text lines are of kind 2, no-price
    // codes of kind 1.
    EXPECT_FALSE(IsNoPriceCode(QStringLiteral("t")));

    grid->SetCells(0, 2, QString());
    grid->SetLineType(2, QStringLiteral("t"));
    EXPECT_EQ(grid->Cells(0, 2), QStringLiteral("t"));
    grid->SetCells(0, 2, QStringLiteral("*hpj"));
    // A type is one character. The two-character text is refused and the code stays as it was.
    grid->SetLineType(2, QStringLiteral("ab"));
    EXPECT_EQ(grid->Cells(0, 2), QStringLiteral("*hpj"));
    // An empty type writes a blank in first place, so the flags after it keep their positions.
    grid->SetLineType(2, QString());
    EXPECT_EQ(grid->Cells(0, 2), QStringLiteral(" hpj"));

    grid->SetCells(0, 2, QStringLiteral("*hpj"));
    // Without the second argument only the third place is blanked; with true the second and fourth
    // are as well. A shorter code is padded with blanks, so "*" becomes "*  ".
    grid->ClearLineFlags(2, false);
    EXPECT_EQ(grid->Cells(0, 2), QStringLiteral("*h j"));
    grid->SetCells(0, 2, QStringLiteral("*hpj"));
    grid->ClearLineFlags(2, true);
    EXPECT_EQ(grid->Cells(0, 2), QStringLiteral("*   "));
    grid->SetCells(0, 2, QStringLiteral("*"));
    grid->ClearLineFlags(2, true);
    EXPECT_EQ(grid->Cells(0, 2), QStringLiteral("*  "));

    EXPECT_EQ(grid->GetArticleID(3), -1);
    grid->SetArticleID(3, 17);
    EXPECT_EQ(grid->GetArticleID(3), 17);
    EXPECT_TRUE(grid->HasArticle(3));
    // Has an effect only when the named field is ID_Artikel. The line then gets "*" if it has a
    // valid article number and loses it if not.
    grid->MarkArticleLine(QStringLiteral("Stueck"), 3);
    EXPECT_EQ(grid->GetLineType(3), QString());
    grid->MarkArticleLine(QStringLiteral("ID_Artikel"), 3);
    EXPECT_EQ(grid->GetLineType(3), QStringLiteral("*"));
    grid->SetFieldCell(QStringLiteral("ID_Artikel"), 3, QStringLiteral("abc"));
    EXPECT_EQ(grid->GetArticleID(3), -1);
    grid->MarkArticleLine(QStringLiteral("ID_Artikel"), 3);
    EXPECT_EQ(grid->GetLineType(3), QString());
    auto bare = MakeLineGrid({"Stueck"});
    EXPECT_EQ(bare->GetArticleID(1), -1);

    // One name=value pair per line. Names are found regardless of case, a new name is added at the
    // end, and an empty value removes its line.
    QString user = QStringLiteral("VPE=10\r\nEAN=400\r\n");
    EXPECT_EQ(TDataGridModel::GetTextValue(user, QStringLiteral("ean")), QStringLiteral("400"));
    TDataGridModel::SetTextValue(user, QStringLiteral("LineClass"), QStringLiteral("TEditor"));
    EXPECT_EQ(user, QStringLiteral("VPE=10\r\nEAN=400\r\nLineClass=TEditor\r\n"));
    TDataGridModel::SetTextValue(user, QStringLiteral("VPE"), QString());
    EXPECT_EQ(user, QStringLiteral("EAN=400\r\nLineClass=TEditor\r\n"));

    // The grid as an order-line source.
    const IOrderLineSource& source = *grid;
    EXPECT_EQ(source.RowCount(), 4);
    grid->SetFieldCell(QStringLiteral("Steuer"), 1, QStringLiteral("19"));
    EXPECT_EQ(source.FieldText(1, QStringLiteral("Steuer")), QStringLiteral("19"));
    EXPECT_EQ(source.FieldText(1, QStringLiteral("Rabatt")), QString());
}

TEST(DataGridModel, WriteHooks)
{
    auto grid = MakeLineGrid({"Stueck", "Bezeichnung1"}, 2);
    // Makes column 2 one that OnBeforeSetcell leaves out, so its text keeps the point.
    grid->Columns()[2]->NumericKind = deInteger;
    std::vector<QString> writes;
    grid->OnAfterCellWrite = [&](TStringGridModel*, int, int, const QString& field) { writes.push_back(field); };
    std::vector<QString> before;
    // The value is passed by reference, and what the handler leaves in it is stored: "1.5" arrives
    // in the cell as "1,5".
    grid->OnBeforeSetcell = [&](TDataGridModel*, int, int, QString& value, const QString& field) {
        before.push_back(field);
        value.replace(QLatin1Char('.'), QLatin1Char(','));
    };
    grid->SetFieldCell(QStringLiteral("Stueck"), 1, QStringLiteral("1.5"));
    EXPECT_EQ(grid->FieldCell(QStringLiteral("Stueck"), 1), QStringLiteral("1,5"));
    grid->SetFieldCell(QStringLiteral("Bezeichnung1"), 1, QStringLiteral("a.b"));   // not numeric
    EXPECT_EQ(grid->FieldCell(QStringLiteral("Bezeichnung1"), 1), QStringLiteral("a.b"));
    EXPECT_EQ(before, std::vector<QString>{"Stueck"});
    // Neither column 0 nor the second line at -2 is reported, so the list still holds just the two
    // field writes.
    grid->SetCells(0, 1, QStringLiteral("*"));   // the code column fires nothing
    grid->SetCells(-2, 1, QStringLiteral("zweite"));
    EXPECT_EQ(writes, (std::vector<QString>{"Stueck", "Bezeichnung1"}));

    writes.clear();
    grid->BeginUpdate();
    // Updates are not counted. One EndUpdate ends both, so nested callers cannot rely on the outer
    // one staying open.
    grid->BeginUpdate();
    grid->SetFieldCell(QStringLiteral("Stueck"), 1, QStringLiteral("2"));
    grid->EndUpdate();
    EXPECT_FALSE(grid->Updating());
    EXPECT_TRUE(writes.empty());
    grid->SetFieldCell(QStringLiteral("Stueck"), 1, QStringLiteral("3"));
    EXPECT_EQ(writes.size(), 1u);

    // Handlers that raise are swallowed.
    grid->OnAfterCellWrite = [](TStringGridModel*, int, int, const QString&) { throw std::runtime_error("x"); };
    EXPECT_NO_THROW(grid->SetFieldCell(QStringLiteral("Stueck"), 1, QStringLiteral("4")));
    bool equalSeen = false;
    grid->OnAfterCellEdit = [&](TStringGridModel*, int, int, const QString& f, bool equal) {
        equalSeen = equal;
        EXPECT_EQ(f, QStringLiteral("Stueck"));
    };
    grid->AfterCellEdit(1, 1, true);
    EXPECT_TRUE(equalSeen);
}

TEST(DataGridModel, LineOperations)
{
    auto grid = MakeLineGrid({"Stueck", "Bezeichnung1"}, 1);
    // Set before any line's long text is used, because FileOf and the casts below expect this
    // class.
    grid->SetL2DataClass([] { return std::make_unique<CountingData>(); });
    grid->DataGridOptions = dgoAppendRow | dgoInsertRow | dgoDeleteRow;
    int before = 0, after = 0, deletes = 0;
    grid->BeforeInsert = [&](TDataGridModel*) { ++before; };
    grid->AfterInsert = [&](TDataGridModel*) { ++after; };
    grid->BeforeDelete = [&](TDataGridModel*) { ++deletes; };

    // Deleting the only line empties it (from the first data column on).
    grid->SetCells(0, 1, QStringLiteral("*"));
    grid->SetFieldCell(QStringLiteral("Stueck"), 1, QStringLiteral("2"));
    grid->SetCells(-2, 1, QStringLiteral("zweite"));
    grid->DeleteLine(1, false);
    // A grid keeps at least one line: row 0 for the titles and row 1, now empty.
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(grid->FieldCell(QStringLiteral("Stueck"), 1), QString());
    EXPECT_EQ(grid->Cells(-2, 1), QString());
    EXPECT_EQ(deletes, 1);

    for (int i = 0; i < 3; ++i)
        grid->AppendLine();
    EXPECT_EQ(grid->RowCount(), 5);
    EXPECT_EQ(before, 3);
    EXPECT_EQ(after, 3);
    // Cell text, second line and long text get separate marks with the row number, so each kind of
    // storage can be followed when lines move.
    for (int r = 1; r < 5; ++r) {
        grid->SetFieldCell(QStringLiteral("Bezeichnung1"), r, QStringLiteral("L%1").arg(r));
        grid->SetCells(-2, r, QStringLiteral("S%1").arg(r));
        static_cast<CountingData*>(grid->GetRowLongText(r)->Data())->file = QStringLiteral("F%1").arg(r);
    }
    grid->SetRowHeight(2, 40);

    // Inserting at row 2 moves lines, second lines, long texts and heights down.
    std::vector<QString> writes;
    grid->OnAfterCellWrite = [&](TStringGridModel*, int, int, const QString& f) { writes.push_back(f); };
    grid->InsertLine(2, false);
    // Moving cells down is not reported as writes, otherwise handlers would treat every moved line
    // as edited.
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(grid->RowCount(), 6);
    EXPECT_EQ(grid->FieldCell(QStringLiteral("Bezeichnung1"), 2), QString());
    EXPECT_EQ(grid->Cells(-2, 2), QString());
    EXPECT_EQ(FileOf(*grid, 2), QString());
    EXPECT_EQ(grid->RowHeights(2), 17);
    EXPECT_EQ(grid->FieldCell(QStringLiteral("Bezeichnung1"), 3), QStringLiteral("L2"));
    EXPECT_EQ(grid->Cells(-2, 3), QStringLiteral("S2"));
    EXPECT_EQ(FileOf(*grid, 3), QStringLiteral("F2"));
    EXPECT_EQ(grid->RowHeights(3), 40);
    EXPECT_EQ(grid->FieldCell(QStringLiteral("Bezeichnung1"), 5), QStringLiteral("L4"));
    // The inserted line becomes the current one.
    EXPECT_EQ(grid->Row(), 2);

    // Deleting moves the later lines up.
    grid->DeleteLine(2, false);
    EXPECT_EQ(grid->RowCount(), 5);
    EXPECT_EQ(grid->Cells(-2, 2), QStringLiteral("S2"));
    EXPECT_EQ(FileOf(*grid, 2), QStringLiteral("F2"));
    EXPECT_EQ(grid->RowHeights(2), 40);
    EXPECT_EQ(grid->Cells(-2, 4), QStringLiteral("S4"));

    // With RowCountMin 5 and 5 rows, deleting empties instead.
    grid->SetRowCountMin(5);
    // Removing a line would leave four rows, below the minimum of 5, so only its contents go.
    grid->DeleteLine(4, false);
    EXPECT_EQ(grid->RowCount(), 5);
    EXPECT_EQ(grid->FieldCell(QStringLiteral("Bezeichnung1"), 4), QString());
    grid->SetRowCountMin(-3);
    EXPECT_EQ(grid->RowCountMin(), 0);
    auto small = MakeLineGrid({"Stueck"}, 1);
    // Raising the minimum above the present count adds rows at once, here from 2 to 5.
    small->SetRowCountMin(5);
    EXPECT_EQ(small->RowCount(), 5);

    // Missing options: nothing happens; bad rows: reported and swallowed.
    grid->DataGridOptions = dgoAppendRow;
    grid->InsertLine(2, false);
    EXPECT_EQ(grid->RowCount(), 5);
    grid->DeleteLine(2, false);
    EXPECT_EQ(grid->RowCount(), 5);
    grid->DataGridOptions = dgoDeleteRow;
    QStringList boxes;
    // Catches the message box that reports the bad row, so the test can count it and does not wait
    // for a user.
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        boxes << r.text;
        return TMessageBoxAnswer{};
    });
    EXPECT_NO_THROW(grid->DeleteLine(99, false));
    // Removed before the texts are checked, as the hook refers to a local list.
    SetMessageBoxHook({});
    EXPECT_EQ(grid->RowCount(), 5);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("Gitterindex außerhalb des zulässigen Bereichs")));

    // The minimum is back at 0, so the row really goes and "L2" moves up to row 1.
    grid->RemoveLine(1, false);
    EXPECT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(grid->FieldCell(QStringLiteral("Bezeichnung1"), 1), QStringLiteral("L2"));

    // After ClearLines and AppendLine every row is empty.
    grid->ClearLines();
    EXPECT_EQ(grid->RowCount(), 2);
    for (int i = 0; i < 3; ++i)
        grid->AppendLine();
    // Each kind of storage is checked for leftovers: cells from the code column on, second line,
    // long text and the height, which must be the default 17.
    for (int r = 1; r < grid->RowCount(); ++r) {
        for (int c = 0; c < grid->ColCount(); ++c)
            EXPECT_EQ(grid->Cells(c, r), QString()) << r << "," << c;
        EXPECT_EQ(grid->Cells(-2, r), QString());
        EXPECT_EQ(FileOf(*grid, r), QString());
        EXPECT_EQ(grid->RowHeights(r), 17);
    }
}

TEST(DataGridModel, SecondLineSpan)
{
    auto grid = MakeLineGrid(PartListFields());
    const int bez = grid->IndexOfFieldName(u"Bezeichnung1");
    // The hidden columns must not shift the ends of the span.
    for (const char* hidden : {"ID_Artikel", "intern", "Steuer"})
        grid->Columns()[grid->IndexOfFieldName(QString::fromLatin1(hidden))]->SetWidth(-1);
    grid->UpdateSecondLineSpan();
    EXPECT_EQ(grid->LeftStartSecond(), bez);
    // The second line runs from Bezeichnung1 up to the column before SummeBetrag, leaving the sum
    // uncovered.
    EXPECT_EQ(grid->RightEndSecond(), grid->IndexOfFieldName(u"SummeBetrag") - 1);

    auto small = MakeLineGrid({"Stueck", "Bezeichnung1"});
    small->UpdateSecondLineSpan();
    // Without SummeBetrag the index is -1, and one less would be -2. The end is 3 instead, as
    // Bezeichnung1 is at index 2.
    EXPECT_EQ(small->RightEndSecond(), 3);   // not left of Bezeichnung1
}
