#pragma once
#include <QByteArray>

class QIODevice;

// The CSV stream form of an in-memory table: one CR LF line per record, the
// fields in table order separated by ",", every non-null value in double quotes
// with inner quotes doubled, null as nothing, no header line. Numbers, dates and
// Booleans are written in the program's format, blobs in Base64, text as UTF-8.
namespace db {

class DataSet;
class MemTable;

// Writes the records of the current view (order, filter, range) from the first;
// the current record stays. Throws DbError when the table is closed.
void SaveToCSVStream(DataSet& table, QIODevice& out);
QByteArray SaveToCSVStream(DataSet& table);

// Appends the records of a CSV stream. A first row that repeats the field names
// is skipped; fields are taken by position, extra fields are ignored, missing
// ones and values that do not convert give null; read-only fields are left to
// the table. Text is UTF-8, or Windows-1252 where the bytes are no valid UTF-8.
// Throws DbError when the table is closed or refuses a record.
void LoadFromCSVStream(DataSet& table, QIODevice& in);
void LoadFromCSVStream(DataSet& table, const QByteArray& bytes);

} // namespace db

// Makes the in-memory table's CSV stream format the table's default format.
void CreateCSVStreamFormat(db::MemTable& table);
