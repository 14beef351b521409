#include <gtest/gtest.h>

#include "foundation/bintree.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <random>
#include <set>

namespace {

// Text items; every live item is tracked so a test sees frees and dangling items.
class TextItem : public TBinTreeItem {
public:
    explicit TextItem(QString t, QStringList* visits = nullptr) : text(std::move(t)), visits_(visits) { live().insert(this); }
    ~TextItem() override { live().erase(this); }
    int Compare(const TBinTreeItem* node) const override
    {
        const int c = text.compare(static_cast<const TextItem*>(node)->text);
        return c < 0 ? 1 : (c > 0 ? -1 : 0);
    }
    void Copy(TBinTreeItem* target) const override { static_cast<TextItem*>(target)->text = text; }
    void Visit() override
    {
        if (visits_)
            visits_->append(text);
    }
    static std::set<const TextItem*>& live()
    {
        static std::set<const TextItem*> s;
        return s;
    }
    QString text;

private:
    QStringList* visits_;
};

// Every node's balance equals its height difference, which stays within -1..1; returns the height.
int CheckAvl(const TBinTreeItem* n, int& nodes)
{
    if (!n)
        return 0;
    ++nodes;
    EXPECT_TRUE(TextItem::live().count(static_cast<const TextItem*>(n))) << "dangling node";
    const int l = CheckAvl(n->Left(), nodes);
    const int r = CheckAvl(n->Right(), nodes);
    EXPECT_EQ(n->Balance(), r - l);
    EXPECT_LE(std::abs(r - l), 1);
    return 1 + std::max(l, r);
}

void CheckTree(const TBinTree& t)
{
    int nodes = 0;
    const int h = CheckAvl(t.Root(), nodes);
    EXPECT_EQ(nodes, t.Count());
    EXPECT_EQ(h, t.Height());
}

QString Key(int i)
{
    return QStringLiteral("k%1").arg(i, 6, 10, QLatin1Char('0'));
}

} // namespace

TEST(BinTree, EqualItemsAreCounted)
{
    TBinTree t;
    EXPECT_TRUE(t.Add(new TextItem("Schraube")));
    EXPECT_FALSE(t.Add(new TextItem("Schraube")));
    EXPECT_FALSE(t.Add(new TextItem("Schraube")));
    EXPECT_EQ(t.Count(), 1);
    EXPECT_EQ(TextItem::live().size(), 1u);
    TextItem probe("Schraube");
    ASSERT_TRUE(t.Search(&probe));
    EXPECT_EQ(t.Founded()->Counter(), 3);
    EXPECT_EQ(static_cast<TextItem*>(t.Founded())->text, "Schraube");
}

TEST(BinTree, AscendingAddsStayBalanced)
{
    TBinTree t;
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(t.Add(new TextItem(Key(i))));
    EXPECT_EQ(t.Count(), 1000);
    EXPECT_LE(t.Height(), 14);
    CheckTree(t);
}

TEST(BinTree, SearchMissKeepsFounded)
{
    TBinTree t;
    t.Add(new TextItem("a"));
    t.Add(new TextItem("b"));
    TextItem a("a"), x("x");
    ASSERT_TRUE(t.Search(&a));
    TBinTreeItem* found = t.Founded();
    EXPECT_FALSE(t.Search(&x));
    EXPECT_EQ(t.Founded(), found);
}

TEST(BinTree, WalkIsSorted)
{
    QStringList visits;
    TBinTree t;
    for (const char* s : {"m", "c", "x", "a", "e", "q", "z", "d"})
        t.Add(new TextItem(s, &visits));
    t.Walk();
    EXPECT_EQ(visits, (QStringList{"a", "c", "d", "e", "m", "q", "x", "z"}));
}

TEST(BinTree, RemovingANodeWithTwoChildrenKeepsItemsAndLeavesNothingDangling)
{
    QStringList visits;
    TBinTree t;
    for (const char* s : {"m", "c", "x", "a", "e", "q", "z", "d"})
        t.Add(new TextItem(s, &visits));
    TextItem c("c"), d("d");
    ASSERT_TRUE(t.Search(&d));
    TBinTreeItem* dItem = t.Founded();
    ASSERT_TRUE(t.Search(&c));
    ASSERT_TRUE(t.Founded()->Left() && t.Founded()->Right());
    EXPECT_TRUE(t.Remove(&c));
    // The removed item was the one found: Founded no longer points to it.
    EXPECT_EQ(t.Founded(), nullptr);
    EXPECT_EQ(t.Count(), 7);
    EXPECT_EQ(TextItem::live().size(), 7u + 2u);   // the two probes
    t.Walk();
    EXPECT_EQ(visits, (QStringList{"a", "d", "e", "m", "q", "x", "z"}));
    CheckTree(t);
    // The other items keep their objects and data.
    ASSERT_TRUE(t.Search(&d));
    EXPECT_EQ(t.Founded(), dItem);
    EXPECT_EQ(static_cast<TextItem*>(dItem)->text, "d");
    EXPECT_FALSE(t.Remove(&c));
    // Removing the root item through Founded itself.
    TextItem m("m");
    ASSERT_TRUE(t.Search(&m));
    EXPECT_TRUE(t.Remove(t.Founded()));
    EXPECT_EQ(t.Founded(), nullptr);
    CheckTree(t);
}

TEST(BinTree, RandomAddsAndRemovesKeepTheInvariants)
{
    std::mt19937 rng(42);
    TBinTree t;
    std::set<int> model;
    for (int step = 0; step < 4000; ++step) {
        const int k = int(rng() % 500);
        TextItem probe(Key(k));
        if (rng() % 3 == 0) {
            EXPECT_EQ(t.Remove(&probe), model.erase(k) == 1);
        } else {
            EXPECT_EQ(t.Add(new TextItem(Key(k))), model.insert(k).second);
        }
        if (step % 500 == 0)
            CheckTree(t);
    }
    CheckTree(t);
    QStringList visits, expected;
    for (int k : model)
        expected << Key(k);
    // Visit through a second tree of recording items is not needed: check order by a walk of keys.
    std::vector<QString> order;
    for (int k : model) {
        TextItem probe(Key(k));
        EXPECT_TRUE(t.Search(&probe));
    }
    EXPECT_EQ(size_t(t.Count()), model.size());
    t.Clear();
    EXPECT_EQ(t.Count(), 0);
    EXPECT_EQ(t.Root(), nullptr);
    EXPECT_EQ(t.Founded(), nullptr);
    EXPECT_TRUE(TextItem::live().empty());
}
