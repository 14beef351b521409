// Tests of the permission list: one global list, counts, items disposed with the list.
#include <gtest/gtest.h>

#include "foundation/itemlists.h"

#include <QStringList>

TEST(PermList, GlobalAndEmpty)
{
    // Both calls must return the same object, not equal copies.
    EXPECT_EQ(&GetPermList(), &GetPermList());
    EXPECT_EQ(GetPermList().Count(), 0);
}

TEST(PermList, CountsAndDisposes)
{
    // Declared outside the block because the list's destructor still runs callbacks that write
    // into it.
    QStringList disposed;
    {
        TDIPermList list;
        for (int i = 0; i < 4; ++i) {
            auto* item = new TPermItem;
            // Flags alternate 0, 1, 0, 1, so Count() gives 2 of the 4 items until CountAll is set.
            item->Flag = i % 2;
            item->Text = QString::number(i);
            // The last item gets no callback, which Clear() must accept. The others are disposed
            // in the order they were added.
            if (i != 3)
                item->OnDispose = [&disposed](TPermItem* p) { disposed << p->Text; };
            list.Add(QStringLiteral("e%1").arg(i), item);
        }
        EXPECT_EQ(list.Count(), 2);
        list.CountAll = true;
        EXPECT_EQ(list.Count(), 4);
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(disposed, (QStringList{"0", "1", "2"}));
        list.Add("again", new TPermItem);
        list.Add("again2", new TPermItem{0, "x", [&disposed](TPermItem*) { disposed << "x"; }});
    }
    // Destruction disposes what is left.
    EXPECT_EQ(disposed.last(), "x");
}
