/*
 * Keeps lines of texts, a tax number and a value in an in-memory table opened on construction, and
 * turns them into CSV bytes and back.
 */
#include "partlines/chargelines.h"

#include "platform/db/memtable.h"
#include "platform/db/memtablecsv.h"

using db::FieldType;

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
    table_->Open();
}

TVSOBJ::~TVSOBJ()
{
    // Detached first, so the source no longer refers to the table while that is closed and
    // destroyed.
    source_->SetDataSet(nullptr);
    table_->Close();
}

void TVSOBJ::Clear()
{
    if (table_->Active())
        table_->EmptyTable();
}

void TVSOBJ::LoadFromBytes(const QByteArray& memo)
{
    if (!table_->Active())
        return;
    // A load replaces the old lines instead of appending, and they are gone even when the memo
    // cannot be read.
    table_->EmptyTable();
    try {
        db::LoadFromCSVStream(*table_, memo);
    } catch (const db::DbError&) {
        // the lines read so far stay
    }
    table_->First();
}

QByteArray TVSOBJ::SaveToBytes() const { return db::SaveToCSVStream(*table_); }
