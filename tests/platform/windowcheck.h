// The record window rules, checked the same way on every dataset implementation.
#pragma once
#include <gtest/gtest.h>

#include "platform/db/dataset.h"

namespace windowcheck {

class WindowLink : public db::DataLink {
public:
    std::vector<int> scrolls;
    int changes = 0;
    void DataSetScrolled(int distance) override { scrolls.push_back(distance); }
    void DataSetChanged() override { ++changes; }
    void Reset() { scrolls.clear(); changes = 0; }
    // The NR values of the window's rows (0 for the empty row of an insert).
    std::vector<int> Rows() const
    {
        std::vector<int> out;
        for (int i = 0; i < RecordCount(); ++i) {
            const db::RecordPtr r = RowRecord(i);
            out.push_back(r ? dataSet()->RecordValue(r, dataSet()->FieldIndex("NR")).toInt() : -1);
        }
        return out;
    }
};

inline std::vector<int> Range(int from, int to)
{
    std::vector<int> out;
    for (int i = from; i <= to; ++i)
        out.push_back(i);
    return out;
}

// `ds` is open and holds 20 records NR 1..20 with NAME "Satz NN", in that order.
inline void CheckWindows(db::DataSet& ds)
{
    db::DataSource source(&ds);
    WindowLink link;
    link.SetBufferCount(5);
    link.SetDataSource(&source);

    ds.First();
    link.Reset();
    for (int i = 0; i < 4; ++i)
        ds.Next();
    EXPECT_EQ(link.Rows(), Range(1, 5));
    EXPECT_EQ(link.ActiveRecord(), 4);
    EXPECT_EQ(link.scrolls, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(link.changes, 0);

    link.Reset();
    ds.Next();
    EXPECT_EQ(link.Rows(), Range(2, 6));
    EXPECT_EQ(link.scrolls, std::vector<int>{1});
    ds.Prior();
    EXPECT_EQ(link.ActiveRecord(), 3);
    EXPECT_EQ(link.Rows(), Range(2, 6));

    ds.Last();
    EXPECT_EQ(link.Rows(), Range(16, 20));
    EXPECT_EQ(link.ActiveRecord(), 4);

    ASSERT_TRUE(ds.Locate("NR", 10));
    EXPECT_EQ(link.Rows(), Range(8, 12));
    EXPECT_EQ(link.ActiveRecord(), 2);

    ds.Insert();
    EXPECT_EQ(link.Rows(), (std::vector<int>{8, 9, 0, 10, 11}));
    EXPECT_EQ(link.ActiveRecord(), 2);
    ds.Cancel();
    EXPECT_EQ(link.Rows(), Range(8, 12));
    EXPECT_EQ(link.ActiveRecord(), 2);
    EXPECT_EQ(ds.FieldByName("NR")->AsInteger(), 10);

    // a jump near the end still fills the window, from before
    ASSERT_TRUE(ds.Locate("NR", 19));
    EXPECT_EQ(link.Rows(), Range(16, 20));
    EXPECT_EQ(link.ActiveRecord(), 3);

    ds.Last();
    ds.Delete();
    EXPECT_EQ(link.Rows(), Range(15, 19));
    EXPECT_EQ(link.ActiveRecord(), 4);

    link.Reset();
    ds.DisableControls();
    ds.First();
    for (int i = 0; i < 30; ++i)
        i % 3 == 2 ? ds.Prior() : ds.Next();
    EXPECT_EQ(link.changes, 0);
    EXPECT_TRUE(link.scrolls.empty());
    EXPECT_EQ(link.Rows(), Range(15, 19));     // the window stays meanwhile
    ds.EnableControls();
    EXPECT_EQ(link.changes, 1);
    EXPECT_TRUE(link.scrolls.empty());
    EXPECT_EQ(link.RecordCount(), 5);
    EXPECT_EQ(ds.RecordValue(link.RowRecord(link.ActiveRecord()), ds.FieldIndex("NR")).toInt(),
              ds.FieldByName("NR")->AsInteger());

    ds.First();
    {
        db::ActiveRecordScope scope(&link, 3);
        EXPECT_EQ(ds.FieldByName("NAME")->DisplayText(), "Satz 04");
    }
    EXPECT_EQ(ds.FieldByName("NAME")->DisplayText(), "Satz 01");

    // the current row reads the edit buffer
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("geändert");
    {
        db::ActiveRecordScope scope(&link, 0);
        EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "geändert");
    }
    ds.Cancel();

    // a smaller set gives fewer rows; appending shows the new row after the last
    link.SetBufferCount(40);
    EXPECT_EQ(link.RecordCount(), 19);
    ds.Append();
    EXPECT_EQ(link.RecordCount(), 20);
    EXPECT_EQ(link.ActiveRecord(), 19);
    EXPECT_EQ(link.Rows().front(), 1);
    ds.Cancel();
    EXPECT_EQ(link.RecordCount(), 19);
    EXPECT_EQ(link.ActiveRecord(), 0);

    // a source switched off and on again shows the current window
    source.SetEnabled(false);
    ds.Last();
    source.SetEnabled(true);
    EXPECT_EQ(link.Rows().back(), 19);
    EXPECT_EQ(link.ActiveRecord(), link.RecordCount() - 1);

    ds.EmptyDataSet();
    EXPECT_EQ(link.RecordCount(), 0);
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_EQ(ds.RecordCount(), 0);
}

} // namespace windowcheck
