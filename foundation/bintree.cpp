// The balanced binary tree and the pooled memory of its items.
#include "foundation/bintree.h"

#include <sys/mman.h>

#include <algorithm>
#include <mutex>

namespace {

// Item pool: 2 MiB chunks (one large page each), aligned to their size so a slot finds its
// chunk by masking. Slots are multiples of 32 bytes after a header of one cache line, so
// items of 64 bytes fill whole lines; each slot size has its own list of chunks
// with room. An emptied chunk goes back to the system unless it is the only one with room.
// Only a slot size's further chunks ask for large pages, so a few small trees stay small.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BINTREE_PLAIN_NEW 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(BINTREE_PLAIN_NEW)
constexpr bool kPooled = false;   // AddressSanitizer sees every item on its own
#else
constexpr bool kPooled = true;
#endif
constexpr std::size_t kChunkSize = std::size_t(2) << 20;
constexpr std::size_t kLine = 64;
constexpr std::size_t kGrain = 32;
constexpr std::size_t kClasses = 8;   // slots of 32, 64, ... 256 bytes

struct FreeSlot {
    FreeSlot* next;
};

struct alignas(kLine) Chunk {
    Chunk* prev;
    Chunk* next;
    FreeSlot* free;
    char* bump;      // start of the never used slots
    std::size_t used;
    std::size_t slot;
};

struct ItemPool {
    std::mutex lock;
    Chunk* room[kClasses] = {};
    std::size_t chunks[kClasses] = {};
};

constinit ItemPool g_pool;

Chunk* NewChunk(std::size_t slot, bool largePages)
{
    // Map twice the size and keep the aligned middle.
    void* raw = mmap(nullptr, 2 * kChunkSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kChunkSize - 1) & ~(kChunkSize - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    if (const std::uintptr_t tail = start + 2 * kChunkSize - (aligned + kChunkSize))
        munmap(reinterpret_cast<void*>(aligned + kChunkSize), tail);
    if (largePages)
        madvise(reinterpret_cast<void*>(aligned), kChunkSize, MADV_HUGEPAGE);
    auto* c = reinterpret_cast<Chunk*>(aligned);
    c->prev = c->next = nullptr;
    c->free = nullptr;
    c->bump = reinterpret_cast<char*>(aligned) + sizeof(Chunk);
    c->used = 0;
    c->slot = slot;
    return c;
}

void Unlink(Chunk*& head, Chunk* c)
{
    (c->prev ? c->prev->next : head) = c->next;
    if (c->next)
        c->next->prev = c->prev;
    c->prev = c->next = nullptr;
}

void PushFront(Chunk*& head, Chunk* c)
{
    c->prev = nullptr;
    c->next = head;
    if (head)
        head->prev = c;
    head = c;
}

bool Full(const Chunk* c)
{
    return !c->free && reinterpret_cast<const char*>(c) + kChunkSize - c->bump < std::ptrdiff_t(c->slot);
}

} // namespace

std::uint64_t TBinTreeItem::TextOrderKey(QStringView text)
{
    // Unit u below 0x7F becomes the byte u + 1; any other unit three bytes 0x80 | u >> 14,
    // (u >> 7) & 0x7F, u & 0x7F, which sort after every ASCII byte and among themselves by u.
    // The bytes are packed high first; a text that ends leaves zero bytes, so it sorts first.
    std::uint64_t key = 0;
    int bytes = 0;
    auto put = [&](unsigned b) {
        if (bytes < 8) {
            key |= std::uint64_t(b) << (56 - 8 * bytes);
            ++bytes;
        }
    };
    for (qsizetype i = 0; i < text.size() && bytes < 8; ++i) {
        const unsigned u = text[i].unicode();
        if (u < 0x7F) {
            put(u + 1);
        } else {
            put(0x80 | (u >> 14));
            put((u >> 7) & 0x7F);
            put(u & 0x7F);
        }
    }
    return key;
}

void* TBinTreeItem::operator new(std::size_t size)
{
    if (!kPooled || size == 0 || size > kClasses * kGrain)
        return ::operator new(size);
    const std::size_t cls = (size - 1) / kGrain;
    std::lock_guard<std::mutex> guard(g_pool.lock);
    Chunk*& head = g_pool.room[cls];
    if (!head) {
        PushFront(head, NewChunk((cls + 1) * kGrain, g_pool.chunks[cls] > 0));
        ++g_pool.chunks[cls];
    }
    Chunk* c = head;
    void* p;
    if (c->free) {
        p = c->free;
        c->free = c->free->next;
    } else {
        p = c->bump;
        c->bump += c->slot;
    }
    ++c->used;
    if (Full(c))
        Unlink(head, c);
    return p;
}

void TBinTreeItem::operator delete(void* p, std::size_t size) noexcept
{
    if (!p)
        return;
    if (!kPooled || size == 0 || size > kClasses * kGrain) {
        ::operator delete(p, size);
        return;
    }
    auto* c = reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(p) & ~(kChunkSize - 1));
    std::lock_guard<std::mutex> guard(g_pool.lock);
    const std::size_t cls = c->slot / kGrain - 1;
    Chunk*& head = g_pool.room[cls];
    const bool wasFull = Full(c);
    auto* s = static_cast<FreeSlot*>(p);
    s->next = c->free;
    c->free = s;
    --c->used;
    if (wasFull)
        PushFront(head, c);
    if (c->used == 0 && !(head == c && !c->next)) {
        Unlink(head, c);
        munmap(c, kChunkSize);
        --g_pool.chunks[cls];
    }
}

// The child links are private to the tree; these helpers work on them through friendship.
struct TBinTreeOps {
    // Compare(a, n), settled by the order keys where they differ.
    static int order(const TBinTreeItem* a, const TBinTreeItem* n)
    {
        if (a->key_ != n->key_)
            return a->key_ < n->key_ ? 1 : -1;
        return a->Compare(n);
    }
    // The child of n that a goes down to (0 or 1, picked by index, not by a branch), -1
    // when a equals n; both children are fetched while comparing.
    static int side(const TBinTreeItem* a, const TBinTreeItem* n)
    {
        __builtin_prefetch(n->child_[0]);
        __builtin_prefetch(n->child_[1]);
        if (a->key_ != n->key_)
            return a->key_ > n->key_;
        const int c = a->Compare(n);
        return c == 0 ? -1 : c < 0;
    }
    static TBinTreeItem*& L(TBinTreeItem* n) { return n->child_[0]; }
    static TBinTreeItem*& R(TBinTreeItem* n) { return n->child_[1]; }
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
        return n ? 1 + std::max(height(n->child_[0]), height(n->child_[1])) : 0;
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
        __builtin_prefetch(R(n));   // wanted once the left side is gone
        destroy(L(n));
        destroy(R(n));
        delete n;
    }
};

TBinTree::~TBinTree()
{
    Clear();
}

bool TBinTree::Add(TBinTreeItem* item)
{
    if (!item)
        return false;
    // One pass down notes the side taken at each depth and the lowest node out of balance:
    // only the nodes from there down change their balance, and only there may a rotation
    // be needed. The child is picked by index, so a random order does not mispredict a
    // branch at each step. The depth stays below 64: an AVL tree of 2^31 items is at
    // most 45 high.
    TBinTreeItem** link = &root_;
    TBinTreeItem** top = &root_;
    int depth = 0;
    int topDepth = 0;
    std::uint64_t way = 0;   // bit d: 1 when the greater side was taken at depth d
    while (TBinTreeItem* n = *link) {
        const int side = TBinTreeOps::side(item, n);
        if (side < 0) {
            ++n->count_;
            delete item;
            return false;
        }
        const bool leaning = n->bal_ != 0;
        top = leaning ? link : top;
        topDepth = leaning ? depth : topDepth;
        way |= std::uint64_t(side) << depth;
        ++depth;
        link = &n->child_[side];
    }
    item->child_[0] = item->child_[1] = nullptr;
    item->bal_ = 0;
    item->count_ = 1;
    *link = item;
    ++count_;
    TBinTreeItem* const s = *top;
    if (s == item)
        return true;
    // The nodes below s were in balance; they now lean toward the new item.
    const unsigned sSide = unsigned(way >> topDepth) & 1;
    int d = topDepth + 1;
    for (TBinTreeItem* p = s->child_[sSide]; p != item; ++d) {
        const unsigned side = unsigned(way >> d) & 1;
        p->bal_ = side ? 1 : -1;
        p = p->child_[side];
    }
    const std::int8_t lean = sSide ? 1 : -1;
    if (s->bal_ == 0) {
        s->bal_ = lean;   // the root, and the tree got higher
    } else if (s->bal_ != lean) {
        s->bal_ = 0;
    } else {
        s->bal_ = std::int8_t(2 * lean);
        if (sSide)
            TBinTreeOps::fixRight(*top);
        else
            TBinTreeOps::fixLeft(*top);
    }
    return true;
}

bool TBinTree::Search(const TBinTreeItem* probe)
{
    TBinTreeItem* n = root_;
    while (n) {
        const int side = TBinTreeOps::side(probe, n);
        if (side < 0) {
            founded_ = n;
            return true;
        }
        n = n->child_[side];
    }
    return false;
}

TBinTreeItem* TBinTree::detachMax(TBinTreeItem*& node, bool& shrunk)
{
    if (node->child_[1]) {
        TBinTreeItem* m = detachMax(node->child_[1], shrunk);
        if (shrunk)
            shrunk = TBinTreeOps::rightShrunk(node);
        return m;
    }
    TBinTreeItem* m = node;
    node = node->child_[0];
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
    const int c = TBinTreeOps::order(probe, node);
    if (c > 0) {
        const bool found = remove(node->child_[0], probe, shrunk);
        if (shrunk)
            shrunk = O::leftShrunk(node);
        return found;
    }
    if (c < 0) {
        const bool found = remove(node->child_[1], probe, shrunk);
        if (shrunk)
            shrunk = O::rightShrunk(node);
        return found;
    }
    TBinTreeItem* target = node;
    if (!target->child_[0]) {
        node = target->child_[1];
        shrunk = true;
    } else if (!target->child_[1]) {
        node = target->child_[0];
        shrunk = true;
    } else {
        // The in-order predecessor takes the removed node's place as it is:
        // no data is copied, so no other item changes its object.
        bool sh = false;
        TBinTreeItem* pred = detachMax(target->child_[0], sh);
        pred->child_[0] = target->child_[0];
        pred->child_[1] = target->child_[1];
        pred->bal_ = target->bal_;
        node = pred;
        shrunk = sh ? O::leftShrunk(node) : false;
    }
    if (founded_ == target)
        founded_ = nullptr;
    target->child_[0] = target->child_[1] = nullptr;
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
