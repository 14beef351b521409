// Tests of the line grid's column layout: saving, merging, width lists, damaged layouts.
#include <gtest/gtest.h>

#include "fuzz/roundtrip_lines.h"
#include "linegrid.h"
#include "partlines/columnlayout.h"
#include "platform/stream/componentstream.h"
#include "platform/stream/valuestream.h"
#include "support/testsupport.h"

#include <QDir>
#include <functional>

namespace {

// Gives each test a fresh line grid with the part list's fields. Layouts are made as bytes from
// copies of its columns and then loaded back into it.
struct LayoutFixture : ::testing::Test {
    std::unique_ptr<TDataGridModel> grid = MakeLineGrid(PartListFields(), 2);

    void SetUp() override
    {
        // Distinct widths, 40 for column 0, 41 for column 1 and so on, make a swapped or wrongly
        // kept width visible.
        for (int i = 0; i < grid->Columns().Count(); ++i)
            grid->Columns()[i]->SetWidth(40 + i);
    }
    // Loading a layout can move columns, so tests look a position up by field name again instead
    // of keeping an index.
    int ColOf(const char* field) const { return grid->IndexOfFieldName(QString::fromLatin1(field)); }
    TColumn* Col(const char* field) const { return grid->Columns()[ColOf(field)]; }
    // A layout of copies of the given columns, in that order.
    QByteArray LayoutOf(std::initializer_list<const char*> fields, std::function<void(TDataGridModel&)> edit = {})
    {
        // The second grid's own columns are cleared, so the layout holds nothing but the listed
        // ones. Assign copies their present state, so changes a test made to the grid before the
        // call are in the layout too.
        auto other = MakeLineGrid({}, 1);
        other->Columns().Clear();
        for (const char* f : fields) {
            other->Columns().Add()->Assign(*Col(f));
        }
        // The edit runs after copying and before saving; its indexes follow the order of the given
        // list, not that of the fixture's grid.
        if (edit)
            edit(*other);
        return SaveColumnsToStream(*other);
    }
};

TEST_F(LayoutFixture, SavedLayoutHasTheWrapperHeadAndReadsBack)
{
    TColumn* s = Col("Stueck");
    s->SetFormat(cfNumber);
    s->SetAlignment(Qt::AlignRight);
    s->EditMask = QStringLiteral("0.00");
    s->DisplayMask = QStringLiteral("#,##0.00");
    s->NumericKind = deFloat;
    s->Title().SetCaption(QStringLiteral("Menge"));
    s->PickList() = QStringList{"1", "2"};
    QFont f = s->Font();
    f.setBold(true);
    s->SetFont(f);
    // A width of -1 marks a hidden column and has to survive the stream like any other width.
    Col("Einheit")->SetWidth(-1);
    const QByteArray bytes = SaveColumnsToStream(*grid);
    // The length of 31 is spelled out because the literal contains a zero byte, where a plain C
    // string would end. The bytes 0x0F and 0x07 are the lengths of "TColumnsWrapper" and
    // "Columns". The split after \x07 is needed, since the C that follows is a hex digit and would
    // be read into the escape.
    const QByteArray head = QByteArray("TPF0\x0F" "TColumnsWrapper\x00\x07" "Columns\x0E\x01", 4 + 1 + 15 + 2 + 7 + 2);
    EXPECT_TRUE(bytes.startsWith(head));
    EXPECT_FALSE(bytes.contains("InternalCol"));

    auto copy = MakeLineGrid(PartListFields(), 1);
    // With full streaming the copy takes its columns from the stream instead of merging them into
    // those it has.
    copy->FullColumnsStreaming = true;
    LoadColumnsFromStream(*copy, bytes);
    ASSERT_EQ(copy->ColCount(), grid->ColCount());
    TColumn* r = copy->Columns()[ColOf("Stueck")];
    EXPECT_EQ(r->Format(), cfNumber);
    EXPECT_EQ(r->Alignment(), Qt::AlignRight);
    EXPECT_EQ(r->EditMask, QStringLiteral("0.00"));
    EXPECT_EQ(r->DisplayMask, QStringLiteral("#,##0.00"));
    EXPECT_EQ(r->NumericKind, deFloat);
    EXPECT_EQ(r->Title().Caption(), QStringLiteral("Menge"));
    EXPECT_EQ(r->PickList(), (QStringList{"1", "2"}));
    EXPECT_TRUE(r->Font().bold());
    EXPECT_EQ(copy->ColWidths(ColOf("Stueck")), grid->ColWidths(ColOf("Stueck")));
    EXPECT_EQ(copy->ColWidths(ColOf("Einheit")), -1);
    // Identical bytes on the second save also cover properties that no check above names.
    EXPECT_EQ(SaveColumnsToStream(*copy), bytes);
}

TEST_F(LayoutFixture, MergeHidesWhatTheLayoutLacksAndOrdersByStream)
{
    grid->SetFieldCell(QStringLiteral("Bezeichnung1"), 1, QStringLiteral("Schraube"));
    grid->SetFieldCell(QStringLiteral("Stueck"), 1, QStringLiteral("2"));
    // The code column comes first here, so the two fields are expected at positions 1 and 2.
    const QByteArray bytes = LayoutOf({"TColumn-1", "Bezeichnung1", "Stueck"});
    LoadColumnsFromStream(*grid, bytes);
    EXPECT_EQ(grid->Columns()[1]->FieldName(), QStringLiteral("Bezeichnung1"));
    EXPECT_EQ(grid->Columns()[2]->FieldName(), QStringLiteral("Stueck"));
    // Fields the layout does not list move behind the listed ones and are hidden, not deleted.
    for (int i = 3; i < grid->ColCount(); ++i)
        EXPECT_EQ(grid->ColWidths(i), -1) << i;
    EXPECT_GT(grid->ColWidths(0), 0);
    EXPECT_GT(grid->ColWidths(1), 0);
    EXPECT_EQ(Col("Stueck")->NumericDigits, 5);
    // Cells stay under their fields.
    EXPECT_EQ(grid->FieldCell(QStringLiteral("Bezeichnung1"), 1), QStringLiteral("Schraube"));
    EXPECT_EQ(grid->FieldCell(QStringLiteral("Stueck"), 1), QStringLiteral("2"));
    // Access by position follows the move: column 1 now shows the text that was entered under
    // Bezeichnung1.
    EXPECT_EQ(grid->Cells(1, 1), QStringLiteral("Schraube"));
}

TEST_F(LayoutFixture, FieldNamesMatchExactlyInLayoutsAndAnyCaseInWidthLists)
{
    const QByteArray bytes = LayoutOf({"TColumn-1", "Stueck"}, [](TDataGridModel& g) {
        // Only the case differs, yet the layout entry finds no column, so Stueck counts as lacking
        // and is hidden.
        g.Columns()[1]->SetFieldName(QStringLiteral("stueck"));
    });
    LoadColumnsFromStream(*grid, bytes);
    EXPECT_EQ(grid->ColWidths(ColOf("Stueck")), -1);
    // The width list does find the column, and with the last argument false it also brings a
    // hidden column back, here with 77.
    LoadWidthsFromStream(*grid, "stueck=77", false);
    EXPECT_EQ(grid->ColWidths(ColOf("Stueck")), 77);
}

TEST_F(LayoutFixture, WidthLists)
{
    // Each line is applied to a column of width `before`. Text that is no number gives 20, and
    // numbers below 10 are raised to 10, except -1, which hides. With keepHidden a hidden column
    // stays at -1 while a visible one takes the 90. An unknown field or a line without "=" changes
    // nothing.
    struct Case {
        const char* line;
        bool keepHidden;
        int before, after;
    } cases[] = {
        {"Einzelbetrag=abc", false, 50, 20}, {"Einzelbetrag=3", false, 50, 10},
        {"Einzelbetrag=-1", false, 50, -1},  {"Einzelbetrag=-5", false, 50, 10},
        {"Einzelbetrag=90", true, -1, -1},   {"Einzelbetrag=90", true, 50, 90},
        {"Unbekannt=90", false, 50, 50},     {"garbage", false, 50, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Col("Einzelbetrag")->SetWidth(c.before);
        LoadWidthsFromStream(*grid, QByteArray(c.line) + "\r\n", c.keepHidden);
        EXPECT_EQ(grid->ColWidths(ColOf("Einzelbetrag")), c.after);
    }
    Col("Stueck")->SetWidth(33);
    Col("Einheit")->SetWidth(-1);
    const QByteArray saved = SaveWidthsToStream(*grid);
    // Entries follow the grid's column order, hidden columns included with -1. Line breaks stand
    // between entries, with none after the last.
    EXPECT_TRUE(saved.contains("\r\nStueck=33\r\nEinheit=-1\r\n"));
    EXPECT_FALSE(saved.endsWith("\r\n"));
}

TEST_F(LayoutFixture, InternColumnMovesButStaysHidden)
{
    // Set before the layout is made, because LayoutOf copies the column as it is at that moment.
    Col("intern")->Intern = true;
    Col("intern")->Title().SetCaption(QStringLiteral("Programm"));
    const QByteArray bytes = LayoutOf({"TColumn-1", "intern", "Stueck"}, [](TDataGridModel& g) {
        // The layout asks for another caption and a visible width; for an intern column only the
        // new position is accepted.
        g.Columns()[1]->Title().SetCaption(QStringLiteral("Benutzer"));
        g.Columns()[1]->SetWidth(80);
    });
    LoadColumnsFromStream(*grid, bytes);
    EXPECT_EQ(grid->Columns()[1]->FieldName(), QStringLiteral("intern"));
    EXPECT_EQ(grid->ColWidths(1), -1);
    EXPECT_EQ(grid->Columns()[1]->Title().Caption(), QStringLiteral("Programm"));
}

TEST_F(LayoutFixture, FullStreamingReplacesTheColumns)
{
    // Unlike the merge, this drops the unlisted columns: six names in the layout leave six
    // columns, in that order.
    grid->FullColumnsStreaming = true;
    LoadColumnsFromStream(*grid, LayoutOf({"TColumn-1", "Pos.", "Stueck", "Einheit", "Bezeichnung1", "Steuer"}));
    EXPECT_EQ(grid->ColCount(), 6);
    EXPECT_EQ(grid->Columns().Count(), 6);
    EXPECT_EQ(grid->Columns()[5]->FieldName(), QStringLiteral("Steuer"));
}

TEST_F(LayoutFixture, DamagedLayoutsChangeNoColumnAndReport)
{
    const QByteArray good = LayoutOf({"TColumn-1", "Stueck"});
    std::vector<int> widths;
    for (int i = 0; i < grid->ColCount(); ++i)
        widths.push_back(grid->ColWidths(i));
    int layoutEvents = 0;
    // Counts layout events, which are expected once for each load even when it throws.
    grid->OnChangeColumnsLayout = [&](TDataGridModel*, TDataGridColumns&) { ++layoutEvents; };
    // Half of a valid layout, no bytes, text without the signature, and a head that does not add
    // up: its length byte says 15, but 16 letters follow, so the X falls where the next length
    // belongs and, as 88, reaches past the end.
    const QByteArray bad[] = {good.left(good.size() / 2), QByteArray(), QByteArray("garbage"),
                              QByteArray("TPF0\x0FTColumnsWrapperX\x00\x00\x00", 24)};
    for (const QByteArray& b : bad) {
        EXPECT_THROW(LoadColumnsFromStream(*grid, b), EReadError);
        // Compared after each failure, so a layout that was partly applied before the error would
        // be noticed.
        for (int i = 0; i < grid->ColCount(); ++i)
            EXPECT_EQ(grid->ColWidths(i), widths[size_t(i)]) << i;
    }
    EXPECT_EQ(layoutEvents, int(std::size(bad)));
    // The update counter must be back at zero after the exceptions, with nothing left open by an
    // aborted load.
    EXPECT_EQ(grid->ColumnUpdateCount, 0);
    EXPECT_FALSE(grid->UseStoredWidths);
}

}   // namespace

namespace {

// A layout of the code column and `field`, the latter's item with `name` set to `value`.
QByteArray LayoutWith(const char* field, const char* name, const TStreamValue& value)
{
    // Goes through the parsed object tree to plant a single property in a saved layout. This
    // yields values given in a chosen form, such as an alignment as a plain integer.
    TDataGridModel other;
    other.Columns().Clear();
    other.Columns().Add()->SetFieldName(QStringLiteral("TColumn-1"));
    other.Columns().Add()->SetFieldName(QString::fromLatin1(field));
    TStreamObject root;
    QString error;
    ReadComponentStream(SaveColumnsToStream(other), root, &error);
    // The root's first property is the column collection; its item 1 is `field`, as item 0 is the
    // code column.
    root.Properties.Items[0].Value.Items[1].Properties.Add(QString::fromLatin1(name), value);
    return WriteComponentStream(root);
}

// One load and save is the fixed point, in a grid with the program's captions and
// alignments and in a bare one: a layout that lacks a caption or an alignment leaves
// the program's, so the next save does not add it.
TEST(LineColumnLayout, OneLoadAndSaveIsTheFixedPoint)
{
    // In contrast to the fixture's LayoutOf, these columns start fresh and carry little more than
    // a field name, so captions and alignments are missing unless the edit sets them.
    const auto layoutOf = [](std::initializer_list<const char*> fields, std::function<void(TDataGridColumns&)> edit) {
        TDataGridModel other;
        other.Columns().Clear();
        for (const char* f : fields)
            other.Columns().Add()->SetFieldName(QString::fromLatin1(f));
        if (edit)
            edit(other.Columns());
        return SaveColumnsToStream(other);
    };
    // From the code column alone to moved, captioned and aligned columns, a planted alignment by
    // name and by number, and a layout with an unknown field.
    const QByteArray layouts[] = {
        layoutOf({"TColumn-1"}, {}),
        layoutOf({"TColumn-1", "Einzelbetrag", "Stueck"}, {}),
        layoutOf({"TColumn-1", "Stueck", "Pos."},
                 [](TDataGridColumns& c) {
                     c[1]->Title().SetCaption(QStringLiteral("Anzahl"));
                     c[1]->SetAlignment(Qt::AlignHCenter);
                     c[2]->Title().SetAlignment(Qt::AlignRight);
                 }),
        LayoutWith("Stueck", "Alignment", TStreamValue::Ident(QStringLiteral("taLeftJustify"))),
        LayoutWith("Einzelbetrag", "Title.Alignment", TStreamValue::Integer(2)),
        layoutOf({"Unbekannt", "intern", "Bezeichnung1"}, {}),
    };
    // An empty string means the round trip held; otherwise the returned text appears in the
    // failure.
    for (const QByteArray& bytes : layouts)
        EXPECT_EQ(roundtrip::LineColumnLayout(bytes).toStdString(), "");

    const QDir dir(testsupport::FixturePath("fuzz/linecolumnlayout"));
    const QStringList files = dir.entryList(QDir::Files);
    // Without this check a missing or empty folder would let the loop below pass without testing
    // anything.
    EXPECT_FALSE(files.isEmpty());
    for (const QString& name : files)
        EXPECT_EQ(roundtrip::LineColumnLayout(testsupport::ReadFile(dir.filePath(name))).toStdString(), "")
            << name.toStdString();
}

// A merged layout takes a caption or an alignment only where it holds one.
TEST(LineColumnLayout, MergeKeepsProgramCaptionsAndAlignmentsTheLayoutLacks)
{
    auto grid = roundtrip::LayoutLineGrid(false, true);
    TDataGridModel other;
    other.Columns().Clear();
    // Einzelbetrag stays without caption and alignment, so the program's "Preis" and right
    // alignment must remain; Stueck gets both and must take them over.
    for (const char* f : {"TColumn-1", "Einzelbetrag", "Stueck"})
        other.Columns().Add()->SetFieldName(QString::fromLatin1(f));
    other.Columns()[2]->Title().SetCaption(QStringLiteral("Anzahl"));
    other.Columns()[2]->SetAlignment(Qt::AlignHCenter);
    LoadColumnsFromStream(*grid, SaveColumnsToStream(other));
    const TColumn* price = grid->Columns()[grid->IndexOfFieldName(u"Einzelbetrag")];
    EXPECT_EQ(price->Title().Caption(), QStringLiteral("Preis"));
    EXPECT_EQ(price->Alignment(), Qt::AlignRight);
    const TColumn* qty = grid->Columns()[grid->IndexOfFieldName(u"Stueck")];
    EXPECT_EQ(qty->Title().Caption(), QStringLiteral("Anzahl"));
    EXPECT_EQ(qty->Alignment(), Qt::AlignHCenter);
}

}   // namespace

namespace {

// A layout of one column, replacing the grid's: the grid keeps at least two columns,
// the second keeps the width it had, not one read from beyond the layout.
TEST(LineColumnLayout, OneColumnLayoutReplacesAndTheGridKeepsTwo)
{
    // Repeated on fresh grids, because a width read from beyond the layout would be arbitrary and
    // could match by chance in a single run.
    for (int i = 0; i < 20; ++i) {
        auto grid = roundtrip::LayoutLineGrid(true, true);
        TDataGridModel other;
        other.Columns().Clear();
        other.Columns().Add()->SetFieldName(QStringLiteral("Stueck"));
        other.Columns()[0]->SetWidth(77);
        // Taken before the load, as this is the width the second column has to keep.
        const int second = grid->ColWidths(1);
        LoadColumnsFromStream(*grid, SaveColumnsToStream(other));
        ASSERT_EQ(grid->ColCount(), 2);
        ASSERT_EQ(grid->Columns().Count(), 2);
        EXPECT_EQ(grid->ColWidths(0), 77);
        EXPECT_EQ(grid->ColWidths(1), second);
    }
}

}   // namespace
