// Tests of the stored list layouts per grid: moving, the file round trip, damaged files.
#include <gtest/gtest.h>

#include <QDir>

#include "support/testsupport.h"
#include "tablegrids/gridoutlayouts.h"

namespace {

// Leaves the cursor at the end of the table, so a caller must position it again before it calls
// Move or reads a field. It lists the grid last given to ShowGrid.
QStringList Users(TGridOutLayouts& layouts)
{
    QStringList users;
    db::MemTable& t = layouts.Table();
    for (t.First(); !t.Eof(); t.Next())
        users << t.FieldByName("User")->AsString();
    return users;
}

TEST(GridOutLayouts, ListsPerGridMoveAndFileRoundTrip)
{
    testsupport::TempFolder folder;
    TGridOutLayouts layouts;
    layouts.ShowGrid("ListGridA");
    layouts.Append("Preise", QByteArray("TPF0\x00\x01\xff\"%,\r\n", 14));
    layouts.Append("Mengen", "M");
    layouts.Append("Alles \"neu\", 100%", "");
    layouts.ShowGrid("ListGridB");
    layouts.Append("Andere", "B");
    EXPECT_EQ(Users(layouts), QStringList{"Andere"});

    layouts.ShowGrid("ListGridA");
    EXPECT_EQ(Users(layouts), (QStringList{"Preise", "Mengen", "Alles \"neu\", 100%"}));
    layouts.Table().First();
    // Move reports false at either end and changes nothing; otherwise the cursor travels with the
    // moved record. "Preise" goes from place 1 to 2 to 3, and the third step down fails.
    EXPECT_FALSE(layouts.Move(-1));
    EXPECT_TRUE(layouts.Move(1));
    EXPECT_EQ(layouts.Table().FieldByName("User")->AsString(), QStringLiteral("Preise"));
    EXPECT_TRUE(layouts.Move(1));
    EXPECT_FALSE(layouts.Move(1));
    EXPECT_EQ(Users(layouts), (QStringList{"Mengen", "Alles \"neu\", 100%", "Preise"}));

    const QString file = folder.file("USERGRIDOUT.TXT");
    layouts.SaveToFile(file);
    const QByteArray bytes = testsupport::ReadFile(file);
    EXPECT_TRUE(bytes.startsWith("\"Grid\",\"User\",\"ID\",\"Colums\",\"Lines\"\r\n"));
    // Saving covers all grids, not just the shown one: a heading plus three records of ListGridA
    // and one of ListGridB make five line ends.
    EXPECT_EQ(bytes.count("\r\n"), 5);

    TGridOutLayouts again;
    again.ShowGrid("ListGridA");
    again.LoadFromFile(file);
    EXPECT_EQ(Users(again), Users(layouts));
    // "Preise" was moved to the end, so its stream is in the last record.
    again.Table().Last();
    EXPECT_EQ(again.Table().FieldByName("Colums")->AsBytes(), QByteArray("TPF0\x00\x01\xff\"%,\r\n", 14));
    EXPECT_EQ(again.SaveToBytes(), bytes);

    // A new layout takes the next free ID over all grids.
    again.Append("Neu", "N");
    // The four layouts appended above hold 1 to 4, although ListGridA shows only three of them.
    EXPECT_EQ(again.Table().FieldByName("ID")->AsInteger(), 5);
    again.Table().Delete();
    EXPECT_EQ(Users(again).size(), 3);
}

TEST(GridOutLayouts, DamagedFilesSkipTheirBadRecords)
{
    TGridOutLayouts layouts;
    layouts.ShowGrid("G");
    // The bad records are a stream that is not Base64, a record with too few fields and an ID that
    // is no number. An empty stream is valid.
    layouts.LoadFromBytes("\"Grid\",\"User\",\"ID\",\"Colums\",\"Lines\"\r\n"
                          "\"G\",\"gut\",\"1\",\"QUJD\",\"\"\r\n"
                          "\"G\",\"kaputt\",\"2\",\"***\",\"\"\r\n"
                          "\"G\",\"kurz\",\"3\"\r\n"
                          "\"G\",\"ohne ID\",\"x\",\"\",\"\"\r\n"
                          "\"G\",\"leer\",\"4\",\"\",\"\"\r\n");
    EXPECT_EQ(Users(layouts), (QStringList{"gut", "leer"}));
    layouts.Table().First();
    EXPECT_EQ(layouts.Table().FieldByName("Colums")->AsBytes(), QByteArray("ABC"));

    for (const QByteArray& junk : {QByteArray("\x00\x01\xfe\"\"\"", 6), QByteArray(300000, ','), QByteArray()}) {
        // Each load replaces the table, so "gut" and "leer" must be gone after the first junk.
        layouts.LoadFromBytes(junk);
        EXPECT_TRUE(Users(layouts).isEmpty());
    }
    layouts.LoadFromFile("/nonexistent/USERGRIDOUT.TXT");
    EXPECT_TRUE(Users(layouts).isEmpty());
}

} // namespace
