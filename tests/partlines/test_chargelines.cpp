// Tests of loading the charge lines from the settings memo.
#include <gtest/gtest.h>

#include "foundation/chargelines.h"
#include "platform/db/memtable.h"

// Takes a settings memo given as bytes into an in-memory table and back, covering empty, repeated
// and damaged input.
TEST(ChargeLines, LoadFromTheSettingsMemo)
{
    TVSOBJ lines;
    db::MemTable& t = lines.Table();
    // An empty memo still opens the table with its six fields.
    lines.LoadFromBytes(QByteArray());
    EXPECT_TRUE(t.Active());
    EXPECT_EQ(t.RecordCount(), 0);
    ASSERT_EQ(t.FieldCount(), 6);
    EXPECT_EQ(t.Fields(4)->FieldName(), "Steuer");
    EXPECT_EQ(t.Fields(0)->Size(), 50);
    EXPECT_EQ(lines.DataSource().dataSet(), &t);

    const QByteArray memo = "\"Versand\",\"Versand brutto\",\"Versand netto\",,\"19\",\"4,95\"\r\n"
                            "\"Verpackung\",,,,\"7\",\"1,5\"\r\n";
    lines.LoadFromBytes(memo);
    // The second load replaces the rows: two remain, not four.
    lines.LoadFromBytes(memo);
    ASSERT_EQ(t.RecordCount(), 2);
    t.First();
    EXPECT_EQ(t.FieldByName("Text")->AsString(), "Versand");
    EXPECT_EQ(t.FieldByName("Steuer")->AsInteger(), 19);
    EXPECT_DOUBLE_EQ(t.FieldByName("Value")->AsFloat(), 4.95);
    EXPECT_EQ(lines.SaveToBytes(), memo);

    // "keine Zahl" leaves Steuer null; the lone closing quote starts an unfinished record, so the
    // row count is only bounded below.
    lines.LoadFromBytes("\"x\",\"y\",\"z\",\"w\",\"keine Zahl\",\"\x01\x02\"\r\n\"");
    ASSERT_GE(t.RecordCount(), 1);
    t.First();
    EXPECT_TRUE(t.FieldByName("Steuer")->IsNull());
    lines.Clear();
    EXPECT_EQ(t.RecordCount(), 0);
}
