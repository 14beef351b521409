// Base of objects with named entries, and the permission list built on it.
#pragma once
#include <QMutex>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

// Base of objects that keep named entries, each pointing to a record the
// object owns. A derived class frees records in DisposeItem and calls Clear()
// in its own destructor (the base cannot reach DisposeItem from its destructor).
class TBaseObject {
public:
    TBaseObject() = default;
    virtual ~TBaseObject() = default;
    TBaseObject(const TBaseObject&) = delete;
    TBaseObject& operator=(const TBaseObject&) = delete;

    virtual int Count() const { return int(items_.size()); }
    // Frees one entry's record.
    virtual void DisposeItem(void* item) = 0;
    // DisposeItem for every entry, then no entries.
    virtual void Clear();

    void AddEntry(const QString& name, void* item) { items_.emplace_back(name, item); }
    const std::vector<std::pair<QString, void*>>& Entries() const { return items_; }

protected:
    std::vector<std::pair<QString, void*>> items_;
};

// One permission entry; the flag byte 0 marks an entry that counts.
struct TPermItem {
    unsigned char Flag = 0;
    QString Text;
    std::function<void(TPermItem*)> OnDispose;   // may be empty
};

// The permission entries of the current user; nothing fills it in this program.
class TDIPermList : public TBaseObject {
public:
    ~TDIPermList() override;
    // Takes ownership of item.
    void Add(const QString& name, TPermItem* item);
    // Entries whose flag is 0, or all when CountAll is set.
    int Count() const override;
    void DisposeItem(void* item) override;
    void Clear() override;

    bool CountAll = false;

private:
    mutable QMutex lock_;
};

// The program-wide permission list, made on first use.
TDIPermList& GetPermList();
