// Shared types of the table layer: field and index definitions, errors, bookmarks.
#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <exception>
#include <utility>
#include <vector>

// Shared types of the table layer: field and index definitions, errors, bookmarks.
namespace db {

// Field types by the numeric codes that also travel in record streams.
enum class FieldType : int {
    Unknown = 0, String = 1, Smallint = 2, Integer = 3, Word = 4, Boolean = 5, Float = 6,
    Currency = 7, BCD = 8, Date = 9, Time = 10, DateTime = 11, Bytes = 12, VarBytes = 13,
    AutoInc = 14, Blob = 15, Memo = 16, Graphic = 17, FmtMemo = 18, ParadoxOle = 19,
    DBaseOle = 20, TypedBinary = 21, Cursor = 22, FixedChar = 23, WideString = 24,
    Largeint = 25, ADT = 26, Array = 27, Reference = 28, DataSet = 29
};

// Data fields are stored; calculated and lookup fields follow them and are not.
enum class FieldKind { Data, Calculated, Lookup };

bool IsTextType(FieldType t);      // String, FixedChar, WideString
bool IsIntegerType(FieldType t);   // Smallint, Integer, Word, AutoInc, Largeint
bool IsFloatType(FieldType t);     // Float, Currency, BCD
bool IsDateType(FieldType t);      // Date, Time, DateTime
bool IsBlobType(FieldType t);      // Blob, Graphic, TypedBinary, ... (bytes of any length)
bool IsMemoType(FieldType t);      // Memo, FmtMemo
QString FieldTypeName(FieldType t);

struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;                  // text length; 0 for other types
    bool required = false;
};

enum IndexOption : int {
    ixUnique = 1,
    ixCaseInsensitive = 2,
    ixDescending = 4,
    ixPrimary = 8,
    ixFullText = 16,               // a full-text index over the listed text fields
};

struct IndexDef {
    QString name;
    QStringList fields;
    int options = 0;
    bool has(IndexOption o) const { return (options & o) != 0; }
};

struct TableDef {
    QString name;
    QList<FieldDef> fields;
    QList<IndexDef> indexes;
};

enum class ErrorKind {
    General,
    FolderMissing,      // the data folder does not exist
    NotWritable,        // the data folder or the database cannot be written
    Damaged,            // the database file is damaged or no database
    NoSuchTable,
    NoSuchField,
    NoSuchIndex,
    RecordLocked,       // another connection holds the record
    NoFullTextIndex,    // the table has no full-text index for a CONTAINS filter
    WrongState,         // not in edit or insert state, closed dataset, ...
    KeyViolation,       // a unique index refused the record
    InvalidValue,
    ServerUnreachable,  // the database server cannot be reached or the connection broke
};

// The error of every table operation; the message is German and can be shown as it is.
class DbError : public std::exception {
public:
    DbError(ErrorKind kind, QString message, bool commitNotKnown = false) : kind_(kind),
        message_(std::move(message)), utf8_(message_.toUtf8()), commitNotKnown_(commitNotKnown) {}
    ErrorKind kind() const { return kind_; }
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }
    // The connection broke after the COMMIT was sent (ServerUnreachable): the server may
    // have stored the transaction or not.
    bool CommitNotKnown() const { return commitNotKnown_; }
    // With CommitNotKnown or StoredNotRead on an insert: the record ID the server gave the new record; -1 otherwise.
    qint64 InsertedId() const { return insertedId_; }
    void SetInsertedId(qint64 id) { insertedId_ = id; }
    // The write is stored (its COMMIT was answered); only the read after it failed.
    bool StoredNotRead() const { return storedNotRead_; }
    void SetStoredNotRead() { storedNotRead_ = true; }
private:
    ErrorKind kind_;
    QString message_;
    QByteArray utf8_;
    bool commitNotKnown_ = false;
    qint64 insertedId_ = -1;
    bool storedNotRead_ = false;
};

// Identifies one record of a dataset (not its position): the row identity of a
// table, the record identity of an in-memory table.
struct Bookmark {
    qint64 id = -1;
    bool isValid() const { return id >= 0; }
    bool operator==(const Bookmark& o) const { return id == o.id; }
    bool operator!=(const Bookmark& o) const { return id != o.id; }
};

// CalcFields: while OnCalcFields runs; only calculated fields take values then.
// One record's change inside a guarded group: the record of `table` whose identity (its
// auto-increment field) is `id`. Values are in storage form (QByteArray for blobs, double,
// qint64, QString).
struct GuardedWrite {
    QString table;
    qint64 id = -1;
    std::vector<std::pair<QString, QVariant>> expect;   // the values the record must still hold
    std::vector<std::pair<QString, QVariant>> set;      // empty: the record is only checked
};
using GuardedGroup = std::vector<GuardedWrite>;

enum class DataSetState { Inactive, Browse, Edit, Insert, CalcFields };

// The answer of an error event: Fail rethrows the error, Abort ends the step
// silently (SilentAbort), Retry repeats it.
enum class DataAction { Fail, Abort, Retry };

// Thrown when an error event answered Abort: the step is abandoned and nobody
// shows a message.
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "abgebrochen"; }
};

enum LocateOption : int {
    loCaseInsensitive = 1,
    loPartialKey = 2,           // the field text begins with the key text
};

// How messages name the records of a table ("die Stücklisten"); by default "die Tabelle "NAME"".
// Names are compared without regard to case.
void SetTableTitle(const QString& table, const QString& title);
QString TableTitle(const QString& table);

// The storage form of a value for a field type: QString for text and memo text,
// qint64 for integers, double for floats and dates (TDateTime), bool, QByteArray
// for blobs. Null stays null. Throws InvalidValue when a text does not convert.
QVariant ToFieldValue(FieldType type, const QVariant& value, const QString& fieldName);

} // namespace db
