// Loading and saving the extra charge lines as CSV.
#include "foundation/chargelines.h"

#include "platform/db/memtable.h"
#include "platform/db/memtablecsv.h"

#include <QBuffer>

using db::FieldType;

// Keeps the extra charge lines in an in-memory table and moves them in and out as CSV bytes. The
// constructor sets the stream format and opens the table, which the other methods then work on.
// Loading replaces the current rows.
TVSOBJ::TVSOBJ()
    : table_(std::make_unique<db::MemTable>(QList<db::FieldDef>{
          {"Text", FieldType::String, 50, false},
          {"Text2", FieldType::String, 50, false},
          {"Text1Netto", FieldType::String, 50, false},
          {"Text2Netto", FieldType::String, 50, false},
          {"Steuer", FieldType::Integer, 0, false},
          {"Value", FieldType::Float, 0, false},
      }, QStringLiteral("VSOBJ"))),
      source_(std::make_unique<db::DataSource>(table_.get()))
{
    CreateCSVStreamFormat(*table_);
    table_->Open();
}

TVSOBJ::~TVSOBJ()
{
    // Detached first, so the data source no longer refers to the table when it closes.
    source_->SetDataSet(nullptr);
    table_->Close();
}

void TVSOBJ::Clear()
{
    if (table_->Active())
        table_->EmptyDataSet();
}

void TVSOBJ::LoadFromBytes(const QByteArray& memo)
{
    if (!table_->Active())
        return;
    // Emptied before parsing, so rows of a refused stream never mix with the old ones.
    table_->EmptyDataSet();
    try {
        QBuffer buffer;
        buffer.setData(memo);
        buffer.open(QIODevice::ReadOnly);
        table_->LoadFromStream(buffer);
    } catch (const db::DbError&) {
        // the lines read so far stay
    }
    // Reached after a refused stream too, so the table stands on its first row either way.
    table_->First();
}

QByteArray TVSOBJ::SaveToBytes() const
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    table_->SaveToStream(buffer);
    return buffer.data();
}
