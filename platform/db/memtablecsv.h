// The CSV stream form of an in-memory table: writing, reading and the stream formats.
#pragma once
#include <QByteArray>

class QIODevice;

// The CSV stream form of an in-memory table: one CR LF line per record, the
// fields in table order separated by ",", every non-null value in double quotes
// with inner quotes doubled, null as nothing, no header line. Numbers, dates and
// Booleans are written in the program's format, blobs in Base64, text as UTF-8
// (or Windows-1252 for streams that other programs read so).
namespace db {

class DataSet;
class MemTable;

// Utf8: text as UTF-8; a field that is no valid UTF-8 (files of the original
// component) is read as Windows-1252. Win1252: text as Windows-1252 both ways,
// characters without a byte there written as '?'.
enum class CsvText { Utf8, Win1252 };

// Writes the records of the current view (order, filter, range) from the first;
// the current record stays. Throws DbError when the table is closed.
void SaveToCSVStream(DataSet& table, QIODevice& out, CsvText text = CsvText::Utf8);
QByteArray SaveToCSVStream(DataSet& table, CsvText text = CsvText::Utf8);

// Appends the records of a CSV stream. A first row that repeats the field names
// is skipped; fields are taken by position, extra fields are ignored, missing
// ones and values that do not convert give null; read-only fields are left to
// the table. Text is read as CsvText says; a stream that begins with the UTF-8
// byte order mark is UTF-8 either way.
// Throws DbError when the table is closed or refuses a record.
void LoadFromCSVStream(DataSet& table, QIODevice& in);
void LoadFromCSVStream(DataSet& table, const QByteArray& bytes, CsvText text = CsvText::Utf8);

} // namespace db

// Makes the in-memory table's CSV stream format the table's default format.
void CreateCSVStreamFormat(db::MemTable& table);
