// Tests of the table grid's column layout: merged by field name, options, files, broken files.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "fuzz/roundtrip_grids.h"
#include "platform/db/memtable.h"
#include "platform/stream/componentstream.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "tablegrids/columnlayout.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/gridcolumns.h"

using namespace db;
using dbgrids::TColumn;

namespace {

// A grid named PartsGrid over the fields A, B, C (stored columns in that order).
struct LayoutGrid {
    MemTable table{QList<FieldDef>{{"A", FieldType::String, 10, false},
                                   {"B", FieldType::String, 10, false},
                                   {"C", FieldType::String, 10, false}}};
    DataSource source{&table};
    TI_DBGrid grid;
    explicit LayoutGrid(const QStringList& names = {"A", "B", "C"})
    {
        table.Open();
        table.Append();
        table.Post();
        grid.setObjectName("PartsGrid");
        grid.SetDataSource(&source);
        for (const QString& n : names)
            grid.Columns()->Add()->SetFieldName(n);
        widgetkit::ShowOffscreen(&grid, QSize(500, 200));
    }
    TColumn* Col(int i) { return grid.Columns()->Items(i); }
    QStringList Order()
    {
        QStringList names;
        for (int i = 0; i < grid.Columns()->Count(); ++i)
            names << Col(i)->FieldName();
        return names;
    }
    // Not a pure lookup: asking for the name also moves files from the older place, as the test of
    // the file names shows.
    QString File() { return dbgrids::GetLayoutFileName(&grid, true); }
};

QString ExeName() { return QFileInfo(QCoreApplication::applicationFilePath()).fileName(); }

// Builds the stream a layout file holds, one TColumnsWrapper_ object with the collection
// "Columns", so a test can write files that no grid would save.
TStreamObject WrapperOf(const std::vector<TStreamProperties>& columns)
{
    TStreamObject o;
    o.ClassName = "TColumnsWrapper_";
    std::vector<TStreamCollectionItem> items;
    for (const TStreamProperties& p : columns)
        items.push_back(TStreamCollectionItem{false, 0, p});
    o.Properties.Add("Columns", TStreamValue::Collection(std::move(items)));
    return o;
}

// Only the field and the width; everything else a saved column carries is absent, so a load has to
// manage without it.
TStreamProperties Named(const QString& field, int width)
{
    TStreamProperties p;
    p.Add("FieldName", TStreamValue::String(field));
    p.Add("Width", TStreamValue::Integer(width));
    return p;
}

} // namespace

TEST(ColumnLayout, SavedLayoutIsMergedByFieldName)
{
    QString file;
    {
        // Two columns in an order of their own, so the file names B and A but not C. The grid is
        // gone before the second one, of the same object name and so the same file, is made.
        LayoutGrid source({"B", "A"});
        source.Col(0)->SetWidth(120);
        source.Col(0)->SetAlignment(Qt::AlignRight);
        source.Col(0)->Title()->SetAlignment(Qt::AlignHCenter);
        source.Col(1)->SetWidth(90);
        source.Col(1)->SetVisible(false);
        file = source.File();
        EXPECT_EQ(file, testsupport::ProgramFolder() + "/USERDEFCOLUMNS/" + ExeName() + "PartsGrid.COL");
        source.grid.Columns()->SaveLayoutToFile(file);
    }
    const QByteArray bytes = testsupport::ReadFile(file);
    // The length is given because the bytes hold a zero, at which a plain constructor would stop.
    // The names follow their length: \x10 for the 16 characters of TColumnsWrapper_, \x07 for
    // Columns. The literal is split there, as the C of Columns is a hex digit and would join the
    // escape.
    EXPECT_TRUE(bytes.startsWith(QByteArray("TPF0\x10TColumnsWrapper_\x00\x07" "Columns\x0E\x01", 31)));
    TStreamObject read;
    ASSERT_TRUE(ReadComponentStream(bytes, read));
    const TStreamValue* columns = read.Properties.Find("Columns");
    ASSERT_TRUE(columns);
    ASSERT_EQ(columns->Items.size(), 2u);
    const TStreamProperties& b = columns->Items[0].Properties;
    EXPECT_EQ(b.Text("Alignment"), "taRightJustify");
    EXPECT_EQ(b.Text("Title.Alignment"), "taCenter");
    // The fallback -1 tells a missing value from a written 0.
    EXPECT_EQ(b.Integer("FocusWidth", -1), 0);
    EXPECT_TRUE(b.Find("WordBreak"));
    const TStreamProperties& a = columns->Items[1].Properties;
    EXPECT_EQ(a.Integer("Width"), 90);          // a hidden column keeps its width
    EXPECT_FALSE(a.Boolean("Visible", true));
    EXPECT_FALSE(a.Find("Alignment"));

    LayoutGrid g;
    g.grid.Columns()->LoadLayout(false);
    // B and A take places 0 and 1 as in the file; C, which it does not name, keeps the last place.
    EXPECT_EQ(g.Order(), QStringList({"B", "A", "C"}));
    EXPECT_EQ(g.Col(0)->Width(), 120);
    EXPECT_EQ(g.Col(0)->Alignment(), Qt::AlignRight);
    EXPECT_EQ(g.Col(0)->Title()->Alignment(), Qt::AlignHCenter);
    EXPECT_FALSE(g.Col(1)->Visible());
    EXPECT_EQ(g.Col(1)->RawWidth(), 90);
    EXPECT_TRUE(g.Col(2)->Visible());
    EXPECT_TRUE(QFile::exists(file));

    // a second load without Force does nothing
    g.Col(0)->SetWidth(50);
    g.grid.Columns()->LoadLayout(false);
    EXPECT_EQ(g.Col(0)->Width(), 50);
    // Force reads the file again, so the 50 set by hand gives way to the saved 120.
    g.grid.Columns()->LoadLayout(true);
    EXPECT_EQ(g.Col(0)->Width(), 120);
}

TEST(ColumnLayout, MissingFieldsAreSkipped)
{
    LayoutGrid g;
    testsupport::WriteFile(g.File(), WriteComponentStream(WrapperOf({Named("X", 40), Named("B", 70), Named("A", 80)})));
    g.grid.Columns()->LoadLayout(false);
    // A column goes to its place in the file, counted with the entries skipped: X at 0 matches no
    // column, B belongs at 1 and A at 2, which leaves 0 to C.
    EXPECT_EQ(g.Order(), QStringList({"C", "B", "A"}));
    EXPECT_EQ(g.Col(1)->Width(), 70);
    EXPECT_EQ(g.Col(2)->Width(), 80);
}

TEST(ColumnLayout, OptionLines)
{
    struct Case {
        QByteArray cox;
        bool colLines, rowLines, autoSize;
        QString current;
    };
    // Four lines: column lines, row lines, current field, auto-size. Only a line of exactly "1"
    // turns an option on: "2", "True" and a single line of two million ones do not. An empty or
    // missing field name leaves the first column current.
    const Case cases[] = {
        {"1\r\n0\r\nB\r\n1\r\n", true, false, true, "B"},
        {"0\r\n1\r\nC\r\n0\r\n", false, true, false, "C"},
        {"2\r\nTrue\r\n\r\n", false, false, false, "A"},        // three lines clear the auto-size
        {"1\r\n1\r\nA", true, true, false, "A"},
        {QByteArray("\x00\xff\x01\r\n\x80\x81", 7), false, false, false, "A"},
        {QByteArray(2 * 1024 * 1024, '1'), false, false, false, "A"},
    };
    for (const Case& c : cases) {
        // A fresh grid each time, since a plain load acts only once per grid.
        LayoutGrid g;
        // All three start on, so that an option found off was turned off by the load.
        g.grid.SetOptions(g.grid.Options() | Opt(dgColLines) | Opt(dgRowLines) | Opt(dgAutoSize));
        testsupport::WriteFile(dbgrids::LayoutOptionsFileName(g.File()), c.cox);
        g.grid.Columns()->LoadLayout(false);
        EXPECT_EQ(HasOpt(g.grid.Options(), dgColLines), c.colLines) << c.cox.left(20).toStdString();
        EXPECT_EQ(HasOpt(g.grid.Options(), dgRowLines), c.rowLines) << c.cox.left(20).toStdString();
        EXPECT_EQ(HasOpt(g.grid.Options(), dgAutoSize), c.autoSize) << c.cox.left(20).toStdString();
        ASSERT_TRUE(g.grid.GetSelectedField());
        EXPECT_EQ(g.grid.GetSelectedField()->FieldName(), c.current);
    }
    // slide rows keep the vertical lines off
    LayoutGrid g;
    g.grid.OnDrawSlideText = [](QObject*, TGridCanvas&, Field*, const QRect&, const QString&, TGridDrawState, bool,
                                const QRect&) {};
    // The file asks for both kinds of lines, but with a slide handler set only the row lines are
    // on after the load.
    testsupport::WriteFile(dbgrids::LayoutOptionsFileName(g.File()), "1\r\n1\r\n\r\n0\r\n");
    g.grid.Columns()->LoadLayout(false);
    EXPECT_FALSE(HasOpt(g.grid.Options(), dgColLines));
    EXPECT_TRUE(HasOpt(g.grid.Options(), dgRowLines));
}

TEST(ColumnLayout, FileNamesAndTheOlderPlace)
{
    LayoutGrid g;
    const QString name = ExeName() + "PartsGridKEY";
    const QString program = testsupport::ProgramFolder();
    testsupport::WriteFile(program + "/" + name + ".COL",
                           WriteComponentStream(WrapperOf({Named("C", 44)})));
    testsupport::WriteFile(program + "/" + name + ".COX", "0\r\n0\r\n\r\n0\r\n");
    // A file already stands at the new place. The one from the program folder replaces it, which
    // the width 44 below proves.
    testsupport::WriteFile(program + "/USERDEFCOLUMNS/" + name + ".COL", "older");
    g.grid.LayoutKey = "KEY";
    // This call does the move, so it must come before the checks for the files.
    EXPECT_EQ(g.File(), program + "/USERDEFCOLUMNS/" + name + ".COL");
    EXPECT_FALSE(QFile::exists(program + "/" + name + ".COL"));
    EXPECT_FALSE(QFile::exists(program + "/" + name + ".COX"));
    EXPECT_TRUE(QFile::exists(program + "/USERDEFCOLUMNS/" + name + ".COX"));
    g.grid.Columns()->LoadLayout(false);
    // C changes places with A, which stood at 0, instead of pushing the others along: A, B, C
    // becomes C, B, A and not C, A, B.
    EXPECT_EQ(g.Order(), QStringList({"C", "B", "A"}));
    EXPECT_EQ(g.Col(0)->Width(), 44);

    // an absolute key is the file's path; a relative key with a separator has no file
    testsupport::TempFolder temp;
    g.grid.LayoutKey = temp.file("Spalten");
    EXPECT_EQ(g.File(), temp.file("Spalten") + ".COL");
    EXPECT_EQ(dbgrids::LayoutOptionsFileName(g.File()), temp.file("Spalten") + ".COX");
    for (const QString& key : {QStringLiteral("../x"), QStringLiteral("a\\b"), QStringLiteral("a/b")}) {
        g.grid.LayoutKey = key;
        EXPECT_TRUE(g.File().isEmpty()) << key.toStdString();
    }
    // Force is needed here: after the load above a plain one would do nothing, file or no file.
    g.grid.Columns()->LoadLayout(true);           // no file: nothing changes
    EXPECT_EQ(g.Order(), QStringList({"C", "B", "A"}));
}

TEST(ColumnLayout, BrokenFilesAreDeleted)
{
    // Its columns are valid; only the class name is wrong, which alone must make the load refuse
    // the file.
    TStreamObject other = WrapperOf({Named("C", 44)});
    other.ClassName = "TForm";
    QByteArray deep("TPF0\x10TColumnsWrapper_\x00\x07" "Columns\x0E", 30);
    for (int i = 0; i < 5000; ++i)
        deep += "\x01\x01X\x0E";
    const QByteArray valid = WriteComponentStream(WrapperOf({Named("C", 44)}));
    const QByteArray cases[] = {
        QByteArray(),
        valid.left(valid.size() - 3),
        WriteComponentStream(other),
        QByteArray("TPF0\x10TColumnsWrapper_\x00\x07" "Columns\x0E\x01\x09" "FieldName\x0C\xff\xff\xff\x7f", 44),
        deep,
        QByteArray(1000, '\xff'),
    };
    for (const QByteArray& bytes : cases) {
        LayoutGrid g;
        // Set so that a partly applied layout would show: a refused file must leave order, width
        // and count as they were.
        g.Col(0)->SetWidth(33);
        testsupport::WriteFile(g.File(), bytes);
        g.grid.Columns()->LoadLayout(false);
        EXPECT_FALSE(QFile::exists(g.File())) << bytes.size();
        EXPECT_EQ(g.Order(), QStringList({"A", "B", "C"}));
        EXPECT_EQ(g.Col(0)->Width(), 33);
        EXPECT_EQ(g.grid.Columns()->Count(), 3);
    }
}

TEST(ColumnLayout, SavingIntoAMissingFolderRaises)
{
    LayoutGrid g;
    testsupport::TempFolder temp;
    EXPECT_ANY_THROW(g.grid.Columns()->SaveLayoutToFile(temp.file("nicht/da/x.COL")));
    // texts beyond ASCII and long texts come back
    g.Col(0)->Title()->SetCaption("Größe " + QString(300, u'x'));
    g.Col(0)->PickList() = {"Müller", "M4"};
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    g.grid.Columns()->WriteLayoutStream(&buffer);
    TStreamObject read;
    ASSERT_TRUE(ReadComponentStream(buffer.data(), read));
    const TStreamProperties& a = read.Properties.Find("Columns")->Items[0].Properties;
    // The caption has 6 + 300 = 306 characters, more than the 255 a one-byte length can count, so
    // it also tests the long form of strings.
    EXPECT_EQ(a.Text("Title.Caption"), "Größe " + QString(300, u'x'));
    const TStreamValue* picks = a.Find("PickList.Strings");
    ASSERT_TRUE(picks);
    ASSERT_EQ(picks->List.size(), 2u);
    EXPECT_EQ(picks->List[0].Text, "Müller");
}

// One load and save is the fixed point: a second cycle on a fresh grid writes the same
// layout, also for columns the layout does not name or names without an alignment.
TEST(ColumnLayout, OneLoadAndSaveIsTheFixedPoint)
{
    TStreamProperties aligned = Named("B", 70);
    aligned.Add("Alignment", TStreamValue::Ident("taRightJustify"));
    aligned.Add("Title.Alignment", TStreamValue::Ident("taLeftJustify"));
    const std::vector<TStreamProperties> layouts[] = {
        {Named("X", 40)},
        {Named("B", 70), Named("A", 80)},
        {aligned, Named("C", 30)},
    };
    // An empty answer means that both cycles agree; compared as a string, any other answer is
    // printed with the failure.
    for (const auto& columns : layouts)
        EXPECT_EQ(roundtrip::ColumnLayout(WriteComponentStream(WrapperOf(columns))).toStdString(), "");

    const QDir dir(testsupport::FixturePath("fuzz/columnlayout"));
    const QStringList files = dir.entryList(QDir::Files);
    // entryList is empty for a missing folder too, and the loop below would then pass without
    // checking a thing.
    EXPECT_FALSE(files.isEmpty());
    for (const QString& name : files)
        EXPECT_EQ(roundtrip::ColumnLayout(testsupport::ReadFile(dir.filePath(name))).toStdString(), "")
            << name.toStdString();
}
