// The grid's link to its dataset: the row window and the field map.
#pragma once
#include <QString>
#include <vector>

#include "platform/db/dataset.h"

class TI_CustomDBGrid;

// The grid's link to its dataset: the contract's row window (as many rows as
// the grid shows) plus the field map from grid columns to dataset fields.
class TGridDataLink : public db::DataLink {
public:
    explicit TGridDataLink(TI_CustomDBGrid* grid) : grid_(grid) {}
    ~TGridDataLink() override;

    TI_CustomDBGrid* Grid() const { return grid_; }
    // Field map: one dataset field index per entry, -1 for a name without a field.
    // More than 2^28 - 1 entries raise EInvalidGridOperation.
    bool AddMapping(const QString& fieldName);
    void ClearMapping();
    int FieldCount() const { return int(fieldMap_.size()); }
    int GetMappedIndex(int dataCol) const;
    db::Field* Fields(int index) const;
    bool SparseMap() const { return sparseMap_; }
    void SetSparseMap(bool on) { sparseMap_ = on; }
    bool Modified() const { return modified_; }
    void Modified(bool on) { modified_ = on; }
    bool InUpdateData() const { return inUpdateData_; }
    // Record number of the first row of the window; -1 when unknown.
    int FirstRecNo() const { return firstRecNo_; }
    int RowRecNo(int row) const { return firstRecNo_ > 0 ? firstRecNo_ + row : -1; }
    void RefreshFirstRecNo();

    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(int distance) override;
    void RecordChanged(db::Field* field) override;
    void EditingChanged() override;
    void LayoutChanged() override;
    void UpdateData() override;

    static constexpr int kMaxMapSize = (1 << 28) - 1;

private:
    TI_CustomDBGrid* grid_;
    std::vector<int> fieldMap_;
    bool sparseMap_ = false;
    bool modified_ = false;
    bool inUpdateData_ = false;
    int firstRecNo_ = -1;
};
