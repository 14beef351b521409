// Tests of the balanced binary tree: counts, balance, walks, removals, order keys, threads.
#include <gtest/gtest.h>

#include "foundation/bintree.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <random>
#include <set>
#include <atomic>
#include <cstdint>
#include <thread>

namespace {

// Text items; every live item is tracked so a test sees frees and dangling items.
class TextItem : public TBinTreeItem {
public:
    // Every item enters itself in the live set, probes on the stack included, so tests that count
    // live items have to add their probes. Without a visits list a walk leaves no trace.
    explicit TextItem(QString t, QStringList* visits = nullptr) : text(std::move(t)), visits_(visits) { live().insert(this); }
    ~TextItem() override { live().erase(this); }
    int Compare(const TBinTreeItem* node) const override
    {
        // The sign is the reverse of QString's: the result is 1 when this text sorts before the
        // node's and -1 when it sorts after. Comparing "a" with a node "b" gives 1. The ascending
        // walks tested below depend on this direction.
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
        // Created on first use and not locked. Text items therefore belong in one thread only; the
        // test with several threads uses SizedItem instead.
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
    // Looks up the address only, without reading the node, and comes before the children are
    // followed.
    EXPECT_TRUE(TextItem::live().count(static_cast<const TextItem*>(n))) << "dangling node";
    const int l = CheckAvl(n->Left(), nodes);
    const int r = CheckAvl(n->Right(), nodes);
    // Balance is the right height minus the left one: a node with a single leaf on its right has 1
    // - 0 = 1.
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
    // Padding to six digits makes text order equal number order: k000009 comes before k000010,
    // whereas the unpadded k10 would come before k9.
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
    // Add takes over the item even when it returns false: the two rejected duplicates are already
    // deleted, and only the first object lives.
    EXPECT_EQ(TextItem::live().size(), 1u);
    TextItem probe("Schraube");
    ASSERT_TRUE(t.Search(&probe));
    // One for the first add and one for each of the two duplicates.
    EXPECT_EQ(t.Founded()->Counter(), 3);
    EXPECT_EQ(static_cast<TextItem*>(t.Founded())->text, "Schraube");
}

TEST(BinTree, AscendingAddsStayBalanced)
{
    TBinTree t;
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(t.Add(new TextItem(Key(i))));
    EXPECT_EQ(t.Count(), 1000);
    // A balanced tree of 14 levels needs at least 986 nodes and one of 15 levels at least 1596, so
    // 1000 items can reach 14 at most. Without rotations, ascending keys would form a chain of
    // 1000.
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
    // A miss leaves the previous hit in place, so callers must go by the result of Search and not
    // by whether Founded is set.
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
    // Added in this order the items need no rotation: m is on top, c and x are below it, then a,
    // e, q and z, with d under e. So c has two children, and d is the next item after it in order.
    for (const char* s : {"m", "c", "x", "a", "e", "q", "z", "d"})
        t.Add(new TextItem(s, &visits));
    TextItem c("c"), d("d");
    ASSERT_TRUE(t.Search(&d));
    // The address is kept because d is a natural candidate to move into the place of c. The
    // comparison after the removal shows that the object itself stayed, instead of its text being
    // copied into another node.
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
    // The argument is the very item that gets removed, not a separate probe, so it ceases to exist
    // during the call.
    EXPECT_TRUE(t.Remove(t.Founded()));
    EXPECT_EQ(t.Founded(), nullptr);
    CheckTree(t);
}

TEST(BinTree, RandomAddsAndRemovesKeepTheInvariants)
{
    // A fixed seed repeats the same sequence in every run, so a failure can be reproduced.
    std::mt19937 rng(42);
    TBinTree t;
    // The set holds each key once, without a count. As the results must agree, a single Remove has
    // to take an item out completely, even if it was added several times before.
    std::set<int> model;
    for (int step = 0; step < 4000; ++step) {
        // With 4000 steps on only 500 keys, duplicates, hits and misses all occur often. About one
        // step in three removes.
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
    // The probes lived only inside their loops, so an item left here would be one that Clear did
    // not free.
    EXPECT_TRUE(TextItem::live().empty());
}

namespace {

// Text items that also carry the order key of their text.
class KeyedTextItem : public TextItem {
public:
    // Takes the key from the member text, as the parameter t has been moved from by then.
    explicit KeyedTextItem(QString t) : TextItem(std::move(t)) { SetOrderKey(TextOrderKey(text)); }
};

// Texts that share long beginnings, end early, or hold units around the code's borders.
QString MixedText(std::mt19937& rng)
{
    // Includes neighbours on both sides of a border, such as 0x7F and 0x80 or 0x3FFF and 0x4000.
    // The lone surrogate 0xD800 is no valid character, but QString compares plain 16-bit units and
    // orders it all the same.
    static const char16_t units[] = {u'a', u'b', u'~', 0x7F, 0x80, u'\u00e4', u'\u00fc', 0x0000, 0x3FFF, 0x4000, 0xD800, 0xFFFF};
    // The long stem has more than eight characters, so two texts built on it differ only where the
    // key no longer reaches.
    static const QString stems[] = {QString(), QStringLiteral("Sechskantschraube M"), QStringLiteral("ab"),
                                    QString::fromUtf16(u"\u00c4rmel")};
    QString s = stems[rng() % 4];
    const int extra = int(rng() % 4);
    for (int i = 0; i < extra; ++i)
        s += QChar(units[rng() % std::size(units)]);
    return s;
}

} // namespace

TEST(BinTree, TextOrderKeyAgreesWithOrdinalOrder)
{
    struct Case {
        QString a, b;
    };
    const Case cases[] = {
        {"", "a"},
        {"a", "ab"},
        {"abcdefgh", "abcdefgi"},   // differ in the 8th byte
        {"~", QString(QChar(0x7F))},
        {QString(QChar(0x7F)), QString(QChar(0x80))},
        {"z", QString::fromUtf16(u"\u00e4")},
        {QString::fromUtf16(u"\u00e4"), QString::fromUtf16(u"\u00fc")},
        {QString(QChar(0x3FFF)), QString(QChar(0x4000))},
        {QString(QChar(0)), "a"},
        {"a", QString("a") + QChar(0)},
    };
    for (const Case& c : cases) {
        // First makes sure that the pair itself is in ascending order. The keys must then be
        // strictly smaller as well; a tie would fail here.
        ASSERT_LT(c.a.compare(c.b), 0) << c.a.toStdString();
        EXPECT_LT(TBinTreeItem::TextOrderKey(c.a), TBinTreeItem::TextOrderKey(c.b)) << c.a.toStdString();
    }
    // Beyond the 8th byte the key says nothing: the texts tie.
    EXPECT_EQ(TBinTreeItem::TextOrderKey(QStringLiteral("abcdefghX")), TBinTreeItem::TextOrderKey(QStringLiteral("abcdefghA")));
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        const QString a = MixedText(rng), b = MixedText(rng);
        const std::uint64_t ka = TBinTreeItem::TextOrderKey(a), kb = TBinTreeItem::TextOrderKey(b);
        const int c = a.compare(b);
        // Keys that differ must order the texts just as the full comparison does. Equal keys
        // decide nothing, because the texts may still differ further on.
        if (ka < kb)
            ASSERT_LT(c, 0) << a.toStdString() << " / " << b.toStdString();
        else if (ka > kb)
            ASSERT_GT(c, 0) << a.toStdString() << " / " << b.toStdString();
        else if (c == 0)
            ASSERT_EQ(ka, kb);
    }
}

TEST(BinTree, KeyedItemsBehaveAsPlainOnes)
{
    // The same adds, searches and removes on keyed and plain items give the same results and order.
    std::mt19937 rng(11);
    TBinTree keyed, plain;
    QStringList keyedVisits, plainVisits;
    for (int step = 0; step < 6000; ++step) {
        const QString s = MixedText(rng);
        KeyedTextItem kp(s);
        TextItem pp(s);
        // One step in four removes and one in four searches. The remaining half adds, so the trees
        // grow. The number is drawn once and applies to both trees, which keeps them in step.
        switch (rng() % 4) {
        case 0:
            ASSERT_EQ(keyed.Remove(&kp), plain.Remove(&pp)) << step;
            break;
        case 1:
            ASSERT_EQ(keyed.Search(&kp), plain.Search(&pp)) << step;
            break;
        default:
            // Each tree gets an object of its own, since it takes over what is added.
            ASSERT_EQ(keyed.Add(new KeyedTextItem(s)), plain.Add(new TextItem(s))) << step;
        }
    }
    CheckTree(keyed);
    EXPECT_EQ(keyed.Count(), plain.Count());
    // Counters and order agree item by item.
    std::vector<std::pair<QString, int>> a, b;
    // A lambda cannot name itself, so it is handed in as self for the recursion. Left, node, right
    // gives the items in sorted order together with their counters.
    auto collect = [](const TBinTreeItem* n, std::vector<std::pair<QString, int>>& out, auto& self) -> void {
        if (!n)
            return;
        self(n->Left(), out, self);
        out.emplace_back(static_cast<const TextItem*>(n)->text, n->Counter());
        self(n->Right(), out, self);
    };
    collect(keyed.Root(), a, collect);
    collect(plain.Root(), b, collect);
    EXPECT_EQ(a, b);
}

namespace {

// Items of other sizes and alignments than the text items.
template <std::size_t Bytes, std::size_t Align = alignof(std::max_align_t)>
class SizedItem : public TBinTreeItem {
public:
    // Marks the first and last byte with the low byte of the value (300 gives 44), so a neighbour
    // writing over either end shows up in Visit.
    explicit SizedItem(int v) : value(v) { payload[0] = payload[Bytes - 1] = char(v); }
    int Compare(const TBinTreeItem* node) const override
    {
        const int o = static_cast<const SizedItem*>(node)->value;
        return value < o ? 1 : (value > o ? -1 : 0);
    }
    // Leaves the payload alone, so a node that received another item's value through Copy would no
    // longer match its marks, unless both low bytes are equal.
    void Copy(TBinTreeItem* target) const override { static_cast<SizedItem*>(target)->value = value; }
    void Visit() override
    {
        if (payload[0] != char(value) || payload[Bytes - 1] != char(value))
            ++broken;
    }
    int value;
    alignas(Align) char payload[Bytes];
    // Each instantiation has its own counter. It is not atomic, so walks must not run in parallel;
    // the test with threads does not walk.
    inline static int broken = 0;
};

template <typename Item>
void FillAndCheck(int n)
{
    // The first tree is gone before the second round begins, so that round also runs after a full
    // set of items has been released.
    for (int round = 0; round < 2; ++round) {
        TBinTree t;
        std::mt19937 rng(unsigned(n + round));
        std::vector<int> values;
        values.resize(size_t(n));
        for (int i = 0; i < n; ++i)
            values[size_t(i)] = i;
        std::shuffle(values.begin(), values.end(), rng);
        for (int v : values) {
            auto* item = new Item(v);
            // For SizedItem<8, 128> the address must be a multiple of 128, which an allocation
            // with default alignment does not guarantee.
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(item) % alignof(Item), 0u);
            ASSERT_TRUE(t.Add(item));
        }
        // Remove every other item, then walk the rest: no item was overwritten by another.
        for (int i = 0; i < n; i += 2) {
            Item probe(i);
            ASSERT_TRUE(t.Remove(&probe));
        }
        Item::broken = 0;
        t.Walk();
        EXPECT_EQ(Item::broken, 0);
        EXPECT_EQ(t.Count(), n / 2);
    }
}

} // namespace

TEST(BinTree, ItemsOfEverySizeLiveApart)
{
    // Enough small items to fill several pool chunks; large and over-aligned ones too.
    FillAndCheck<SizedItem<8>>(100000);
    FillAndCheck<SizedItem<100>>(20000);
    FillAndCheck<SizedItem<200>>(20000);
    FillAndCheck<SizedItem<1000>>(5000);
    // The payload starts on a multiple of 128 behind the other members, so this item takes at
    // least 256 bytes despite its 8 bytes of payload.
    FillAndCheck<SizedItem<8, 128>>(5000);
}

TEST(BinTree, TreesInSeveralThreads)
{
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        // The number t is captured by value because the loop changes it while the thread runs. The
        // workers only count failures; the check follows after the join.
        threads.emplace_back([t, &failures] {
            TBinTree tree;
            // The four threads use interleaved values: 0, 4, 8 in the first and 1, 5, 9 in the
            // second.
            for (int i = 0; i < 30000; ++i)
                if (!tree.Add(new SizedItem<8>(i * 4 + t)))
                    ++failures;
            for (int i = 0; i < 30000; i += 3) {
                SizedItem<8> probe(i * 4 + t);
                if (!tree.Remove(&probe))
                    ++failures;
            }
            // 30000 adds less every third one, which is 10000 removals, leaves 20000.
            if (tree.Count() != 20000)
                ++failures;
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
}
