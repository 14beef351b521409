// A balanced binary tree of items that compare and copy themselves.
#pragma once
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <new>

// Item of a TBinTree. Items compare and copy themselves; the tree owns them.
class TBinTreeItem {
public:
    TBinTreeItem() = default;
    virtual ~TBinTreeItem() = default;
    TBinTreeItem(const TBinTreeItem&) = delete;
    TBinTreeItem& operator=(const TBinTreeItem&) = delete;

    // +1 when this item sorts before node, -1 when after, 0 when equal.
    virtual int Compare(const TBinTreeItem* node) const = 0;
    // Copies this item's data into target.
    virtual void Copy(TBinTreeItem* target) const = 0;
    // Called for each item by TBinTree::Walk, in ascending order.
    virtual void Visit() = 0;

    int Counter() const { return count_; }
    TBinTreeItem* Left() const { return child_[0]; }
    TBinTreeItem* Right() const { return child_[1]; }
    int Balance() const { return bal_; }
    std::uint64_t OrderKey() const { return key_; }

    // Key of a text for SetOrderKey, agreeing with ordinal (case-sensitive) comparison: the
    // text's first UTF-16 units in an order-keeping code of 8 bytes (ASCII one byte each, so
    // short texts are told apart by the key alone).
    static std::uint64_t TextOrderKey(QStringView text);

    // Items live in pooled slots kept in large pages (an item of 64 bytes in one cache
    // line): a tree of many items is walked with few cache and TLB misses.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
    static void* operator new(std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
    static void operator delete(void* p, std::size_t size, std::align_val_t align) noexcept
    {
        ::operator delete(p, size, align);
    }
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

protected:
    // Optional cheap pre-comparison, kept in the node. Items whose keys differ are ordered
    // by key (smaller first) without calling Compare; equal keys leave it to Compare. So the
    // key must agree with Compare, be set before the item meets the tree (probes too) and
    // stay as it is while the item is in a tree. Items that never set it all share 0.
    void SetOrderKey(std::uint64_t key) { key_ = key; }

private:
    friend class TBinTree;
    friend struct TBinTreeOps;
    TBinTreeItem* child_[2] = {};    // smaller side, greater side
    std::uint64_t key_ = 0;          // see SetOrderKey
    int count_ = 0;                  // how often an equal item was added
    std::int8_t bal_ = 0;            // height(right) - height(left)
};

// Balanced (AVL) search tree of owned items; equal items are counted, not stored twice.
class TBinTree {
public:
    TBinTree() = default;
    ~TBinTree();
    TBinTree(const TBinTree&) = delete;
    TBinTree& operator=(const TBinTree&) = delete;

    // Takes ownership. False when an equal item is present: its counter rises and item is freed.
    bool Add(TBinTreeItem* item);
    // True when an item equal to probe exists; it is then Founded(). Otherwise Founded() keeps its value.
    bool Search(const TBinTreeItem* probe);
    // Removes and frees the item equal to probe. Nodes are relinked, so every other
    // item keeps its object; Founded() is cleared when it was the removed item.
    bool Remove(const TBinTreeItem* probe);
    // Visit of every item in ascending order.
    void Walk();
    void Clear();

    TBinTreeItem* Root() const { return root_; }
    TBinTreeItem* Founded() const { return founded_; }
    int Count() const { return count_; }
    int Height() const;

private:
    bool remove(TBinTreeItem*& node, const TBinTreeItem* probe, bool& shrunk);
    TBinTreeItem* detachMax(TBinTreeItem*& node, bool& shrunk);

    TBinTreeItem* root_ = nullptr;
    TBinTreeItem* founded_ = nullptr;
    int count_ = 0;
};
