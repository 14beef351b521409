// The grid's data link: field map, row window and dataset notices.
#include "tablegrids/griddatalink.h"

#include "partlines/gridcells.h"
#include "tablegrids/dbgrid.h"

// Sits between a grid and its dataset: it maps grid columns to field indexes, tracks the record
// number of the window's first row and passes dataset notices on to the grid. Activation, data and
// scroll notices bring firstRecNo_ up to date before the grid is called. All notices swallow
// standard exceptions except UpdateData, whose errors reach the caller.
TGridDataLink::~TGridDataLink() = default;

bool TGridDataLink::AddMapping(const QString& fieldName)
{
    if (int(fieldMap_.size()) >= kMaxMapSize)
        throw EInvalidGridOperation(QStringLiteral("Gitter soll mehr als 256 Spalten darstellen"));
    // Capacity starts at 8 and doubles when full: 8, 16, 32.
    if (fieldMap_.capacity() == 0)
        fieldMap_.reserve(8);
    else if (fieldMap_.size() == fieldMap_.capacity())
        fieldMap_.reserve(fieldMap_.capacity() * 2);
    db::DataSet* ds = dataSet();
    const int index = ds ? ds->FieldIndex(fieldName) : -1;
    // An unknown name still takes an entry, -1, so later entries keep their column positions.
    fieldMap_.push_back(index);
    return index >= 0;
}

void TGridDataLink::ClearMapping()
{
    fieldMap_.clear();
    sparseMap_ = false;
}

int TGridDataLink::GetMappedIndex(int dataCol) const
{
    return dataCol >= 0 && dataCol < int(fieldMap_.size()) ? fieldMap_[size_t(dataCol)] : -1;
}

db::Field* TGridDataLink::Fields(int index) const
{
    db::DataSet* ds = dataSet();
    const int f = GetMappedIndex(index);
    return ds && f >= 0 && f < ds->FieldCount() ? ds->Fields(f) : nullptr;
}

void TGridDataLink::RefreshFirstRecNo()
{
    // Reset first, so each early return leaves the number unknown.
    firstRecNo_ = -1;
    db::DataSet* ds = dataSet();
    if (!ds || !Active() || !ds->IsSequenced() || ds->State() == db::DataSetState::Insert)
        return;
    try {
        const int n = ds->RecNo();
        // Record 12 on window row 4 gives 8 for row 0; RowRecNo(4) then leads back to 12.
        if (n > 0)
            firstRecNo_ = n - ActiveRecord();
    } catch (const std::exception&) {
        // unknown: the scroll position is counted again at the next notice
        firstRecNo_ = -1;
    }
}

// Every notice is answered without letting a dataset error out.
template <typename F>
static void Guarded(F&& f)
{
    try {
        f();
    } catch (const std::exception&) {
        // notices come from inside the dataset's own steps, and each step reports its error to its caller
    }
}

void TGridDataLink::ActiveChanged()
{
    Guarded([&] {
        RefreshFirstRecNo();
        grid_->LinkActive(Active());
        modified_ = false;
    });
}

void TGridDataLink::DataSetChanged()
{
    Guarded([&] {
        RefreshFirstRecNo();
        grid_->DataChanged();
        modified_ = false;
    });
}

void TGridDataLink::DataSetScrolled(int distance)
{
    Guarded([&] {
        // A known number is shifted without asking the dataset: 5 scrolled by 3 becomes 8.
        if (distance != 0 && firstRecNo_ > 0)
            firstRecNo_ += distance;
        else if (firstRecNo_ <= 0)
            RefreshFirstRecNo();
        grid_->Scroll(distance);
    });
}

void TGridDataLink::RecordChanged(db::Field* field)
{
    Guarded([&] {
        grid_->RecordChanged(field);
        modified_ = false;
    });
}

void TGridDataLink::EditingChanged()
{
    Guarded([&] { grid_->EditingChanged(); });
}

void TGridDataLink::LayoutChanged()
{
    Guarded([&] { grid_->LinkLayoutChanged(); });
}

void TGridDataLink::UpdateData()
{
    inUpdateData_ = true;
    try {
        if (modified_)
            grid_->UpdateData();
        // Reached only when the grid's update succeeded; after an exception modified_ stays set,
        // so the next call tries again.
        modified_ = false;
    } catch (...) {
        inUpdateData_ = false;
        throw;
    }
    inUpdateData_ = false;
}
