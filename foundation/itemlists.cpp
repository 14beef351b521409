// Named-entry objects and the permission list.
#include "foundation/itemlists.h"

#include <QMutexLocker>

// Empties lists of owned records by moving the entries out before freeing them. TDIPermList adds a
// lock around Add, Count and the move in Clear.
void TBaseObject::Clear()
{
    // Detach first so a dispose handler that looks at the list sees it empty.
    std::vector<std::pair<QString, void*>> items;
    items.swap(items_);
    for (auto& entry : items)
        DisposeItem(entry.second);
}

TDIPermList::~TDIPermList()
{
    // Frees the records while DisposeItem can still be reached.
    TDIPermList::Clear();
}

void TDIPermList::Add(const QString& name, TPermItem* item)
{
    QMutexLocker guard(&lock_);
    AddEntry(name, item);
}

int TDIPermList::Count() const
{
    QMutexLocker guard(&lock_);
    if (CountAll)
        return int(items_.size());
    int n = 0;
    for (const auto& entry : items_)
        if (static_cast<const TPermItem*>(entry.second)->Flag == 0)
            ++n;
    return n;
}

void TDIPermList::DisposeItem(void* item)
{
    auto* p = static_cast<TPermItem*>(item);
    if (!p)
        return;
    if (p->OnDispose)
        p->OnDispose(p);
    delete p;
}

void TDIPermList::Clear()
{
    std::vector<std::pair<QString, void*>> items;
    {
        QMutexLocker guard(&lock_);
        items.swap(items_);
    }
    // Runs after the lock is released: the mutex is not recursive, so an OnDispose handler calling
    // Count or Add would otherwise deadlock.
    for (auto& entry : items)
        DisposeItem(entry.second);
}

TDIPermList& GetPermList()
{
    static TDIPermList list;
    return list;
}
