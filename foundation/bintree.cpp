#include "foundation/bintree.h"

#include <algorithm>

// The child links are private to the tree; these helpers work on them through friendship.
struct TBinTreeOps {
    static TBinTreeItem*& L(TBinTreeItem* n) { return n->left_; }
    static TBinTreeItem*& R(TBinTreeItem* n) { return n->right_; }
    static std::int8_t& B(TBinTreeItem* n) { return n->bal_; }

    static void rotateRight(TBinTreeItem*& n)
    {
        TBinTreeItem* l = L(n);
        L(n) = R(l);
        R(l) = n;
        n = l;
    }
    static void rotateLeft(TBinTreeItem*& n)
    {
        TBinTreeItem* r = R(n);
        R(n) = L(r);
        L(r) = n;
        n = r;
    }
    // Node is two levels higher on the smaller side; true when the subtree got lower.
    static bool fixLeft(TBinTreeItem*& n)
    {
        TBinTreeItem* l = L(n);
        if (B(l) <= 0) {
            const bool lowered = B(l) != 0;
            if (B(l) == 0) {
                B(n) = -1;
                B(l) = 1;
            } else {
                B(n) = 0;
                B(l) = 0;
            }
            rotateRight(n);
            return lowered;
        }
        TBinTreeItem* lr = R(l);
        B(n) = B(lr) == -1 ? 1 : 0;
        B(l) = B(lr) == 1 ? -1 : 0;
        B(lr) = 0;
        rotateLeft(L(n));
        rotateRight(n);
        return true;
    }
    static bool fixRight(TBinTreeItem*& n)
    {
        TBinTreeItem* r = R(n);
        if (B(r) >= 0) {
            const bool lowered = B(r) != 0;
            if (B(r) == 0) {
                B(n) = 1;
                B(r) = -1;
            } else {
                B(n) = 0;
                B(r) = 0;
            }
            rotateLeft(n);
            return lowered;
        }
        TBinTreeItem* rl = L(r);
        B(n) = B(rl) == 1 ? -1 : 0;
        B(r) = B(rl) == -1 ? 1 : 0;
        B(rl) = 0;
        rotateRight(R(n));
        rotateLeft(n);
        return true;
    }
    // After the smaller side of n got lower: rebalance; true when n's subtree got lower.
    static bool leftShrunk(TBinTreeItem*& n)
    {
        ++B(n);
        if (B(n) == 1)
            return false;
        if (B(n) == 0)
            return true;
        return fixRight(n);
    }
    static bool rightShrunk(TBinTreeItem*& n)
    {
        --B(n);
        if (B(n) == -1)
            return false;
        if (B(n) == 0)
            return true;
        return fixLeft(n);
    }
    static int height(const TBinTreeItem* n)
    {
        return n ? 1 + std::max(height(n->left_), height(n->right_)) : 0;
    }
    static void walk(TBinTreeItem* n)
    {
        if (!n)
            return;
        walk(L(n));
        n->Visit();
        walk(R(n));
    }
    static void destroy(TBinTreeItem* n)
    {
        if (!n)
            return;
        destroy(L(n));
        destroy(R(n));
        delete n;
    }
};

TBinTree::~TBinTree()
{
    Clear();
}

bool TBinTree::insert(TBinTreeItem*& node, TBinTreeItem* item, bool& grown)
{
    using O = TBinTreeOps;
    if (!node) {
        node = item;
        item->left_ = item->right_ = nullptr;
        item->bal_ = 0;
        item->count_ = 1;
        grown = true;
        return true;
    }
    // The next node is one of the two children: fetch both while comparing.
    __builtin_prefetch(node->left_);
    __builtin_prefetch(node->right_);
    const int c = item->Compare(node);
    if (c == 0) {
        ++node->count_;
        delete item;
        grown = false;
        return false;
    }
    bool added;
    if (c > 0) {
        added = insert(node->left_, item, grown);
        if (grown) {
            --node->bal_;
            if (node->bal_ == 0)
                grown = false;
            else if (node->bal_ == -2) {
                O::fixLeft(node);
                grown = false;
            }
        }
    } else {
        added = insert(node->right_, item, grown);
        if (grown) {
            ++node->bal_;
            if (node->bal_ == 0)
                grown = false;
            else if (node->bal_ == 2) {
                O::fixRight(node);
                grown = false;
            }
        }
    }
    return added;
}

bool TBinTree::Add(TBinTreeItem* item)
{
    if (!item)
        return false;
    bool grown = false;
    const bool added = insert(root_, item, grown);
    if (added)
        ++count_;
    return added;
}

bool TBinTree::Search(const TBinTreeItem* probe)
{
    TBinTreeItem* n = root_;
    while (n) {
        __builtin_prefetch(n->left_);
        __builtin_prefetch(n->right_);
        const int c = probe->Compare(n);
        if (c == 0) {
            founded_ = n;
            return true;
        }
        n = c > 0 ? n->left_ : n->right_;
    }
    return false;
}

TBinTreeItem* TBinTree::detachMax(TBinTreeItem*& node, bool& shrunk)
{
    if (node->right_) {
        TBinTreeItem* m = detachMax(node->right_, shrunk);
        if (shrunk)
            shrunk = TBinTreeOps::rightShrunk(node);
        return m;
    }
    TBinTreeItem* m = node;
    node = node->left_;
    shrunk = true;
    return m;
}

bool TBinTree::remove(TBinTreeItem*& node, const TBinTreeItem* probe, bool& shrunk)
{
    using O = TBinTreeOps;
    if (!node) {
        shrunk = false;
        return false;
    }
    const int c = probe->Compare(node);
    if (c > 0) {
        const bool found = remove(node->left_, probe, shrunk);
        if (shrunk)
            shrunk = O::leftShrunk(node);
        return found;
    }
    if (c < 0) {
        const bool found = remove(node->right_, probe, shrunk);
        if (shrunk)
            shrunk = O::rightShrunk(node);
        return found;
    }
    TBinTreeItem* target = node;
    if (!target->left_) {
        node = target->right_;
        shrunk = true;
    } else if (!target->right_) {
        node = target->left_;
        shrunk = true;
    } else {
        // The in-order predecessor takes the removed node's place as it is:
        // no data is copied, so no other item changes its object.
        bool sh = false;
        TBinTreeItem* pred = detachMax(target->left_, sh);
        pred->left_ = target->left_;
        pred->right_ = target->right_;
        pred->bal_ = target->bal_;
        node = pred;
        shrunk = sh ? O::leftShrunk(node) : false;
    }
    if (founded_ == target)
        founded_ = nullptr;
    target->left_ = target->right_ = nullptr;
    delete target;
    return true;
}

bool TBinTree::Remove(const TBinTreeItem* probe)
{
    if (!probe)
        return false;
    bool shrunk = false;
    const bool found = remove(root_, probe, shrunk);
    if (found)
        --count_;
    return found;
}

void TBinTree::Walk()
{
    TBinTreeOps::walk(root_);
}

void TBinTree::Clear()
{
    TBinTreeOps::destroy(root_);
    root_ = nullptr;
    founded_ = nullptr;
    count_ = 0;
}

int TBinTree::Height() const
{
    return TBinTreeOps::height(root_);
}
