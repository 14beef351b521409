// The booking items of an order grid, and the host's calculation lines.
#pragma once
#include "foundation/docnames.h"

#include <QList>

class TDataGridModel;

// The host's calculation lines offered for booking.
class TCalcLineProvider {
public:
    virtual ~TCalcLineProvider() = default;
    virtual int Count() const = 0;
    virtual bool HasLines() const = 0;
    // The record of line `index`; none when it has none.
    virtual const TBookItem* Item(int index) = 0;
    virtual void Close() = 0;
};

// The booking items of an order grid: plain lines, expanded sets and calculation lines.
class TBookItems {
public:
    explicit TBookItems(TDataGridModel* grid) : grid_(grid) {}
    virtual ~TBookItems() = default;

    // Collects the grid's priced lines (sets expanded), then the provider's lines 1 .. count - 1.
    virtual void LoadFromGrid(TCalcLineProvider* provider, bool expand);
    static std::unique_ptr<TBookItem> ReadBookItem(TDataGridModel& grid, int row);

    QList<TBookItem>& Items() { return items_; }
    const QList<TBookItem>& Items() const { return items_; }
    bool Expand() const { return expand_; }

private:
    TDataGridModel* grid_;
    QList<TBookItem> items_;
    bool expand_ = false;
};

// Quantity and unit price in the article's stock unit ("STOCKOP"); false when not applicable
// or done already.
bool ConvertBookItemToStockUnit(TBookItem& item);
