// Reading and writing the list print's named column layouts as CSV.
#include "tablegrids/gridoutlayouts.h"

#include <QFile>
#include <exception>

#include "foundation/csvreader.h"
#include "foundation/fileutils.h"
#include "platform/db/predicate.h"
#include "platform/programdir.h"

namespace {

// SaveToBytes writes the header in this order and lists the record fields in the same order by
// hand; LoadFromBytes reads them by position 0 to 4. A change of order has to be made in all three
// places.
const char* const kFields[] = {"Grid", "User", "ID", "Colums", "Lines"};
// 64 MiB, or 67,108,864 bytes. LoadFromFile treats a larger file like one that does not open: the
// table ends up empty.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

// Escaping comes before quoting; LoadFromBytes undoes it with UnescapeCsvField on the text fields.
QString Quoted(const QString& text) { return QuoteCsvField(EscapeCsvField(text), true); }

// A record's contents but its ID.
struct LayoutRecord {
    QString grid, user, lines;
    QByteArray columns;
};

// The result holds values, not field pointers, so Move can keep it while the cursor goes to
// another record.
LayoutRecord ReadRecord(db::DataSet& t)
{
    return {t.FieldByName("Grid")->AsString(), t.FieldByName("User")->AsString(), t.FieldByName("Lines")->AsString(),
            t.FieldByName("Colums")->AsBytes()};
}

// Leaves "ID" alone and does not post: the caller puts the table into Append or Edit first, sets
// the ID of a new record and calls Post.
void WriteRecord(db::DataSet& t, const LayoutRecord& r)
{
    t.FieldByName("Grid")->SetAsString(r.grid);
    t.FieldByName("User")->SetAsString(r.user);
    t.FieldByName("Lines")->SetAsString(r.lines);
    t.FieldByName("Colums")->SetAsBytes(r.columns);
}

} // namespace

TGridOutLayouts::TGridOutLayouts()
    : table_(QList<db::FieldDef>{{"Grid", db::FieldType::String, 100, false},
                                 {"User", db::FieldType::String, 50, false},
                                 {"ID", db::FieldType::Integer, 0, false},
                                 {"Colums", db::FieldType::Blob, 0, false},
                                 {"Lines", db::FieldType::Memo, 0, false}})
{
    table_.Open();
}

QString TGridOutLayouts::DefaultFileName() { return ProgramFile(QStringLiteral("USERGRIDOUT.TXT")); }

// The scan runs unfiltered, so the IDs of other grids count too: with IDs 3 and 7 the result is 8,
// with an empty table 1. The filter is restored, the cursor is not.
int TGridOutLayouts::nextId()
{
    const bool filtered = table_.Filtered();
    table_.SetFiltered(false);
    int id = 0;
    for (table_.First(); !table_.Eof(); table_.Next())
        id = std::max(id, table_.FieldByName("ID")->AsInteger());
    table_.SetFiltered(filtered);
    return id + 1;
}

QByteArray TGridOutLayouts::SaveToBytes()
{
    QString out;
    // Comparing pointers is enough here, as name is a copy of the array's own element; only the
    // first one goes without a comma.
    for (const char* name : kFields)
        out += (name == kFields[0] ? QString() : QStringLiteral(",")) + Quoted(QString::fromLatin1(name));
    out += QStringLiteral("\r\n");
    const bool filtered = table_.Filtered();
    const db::Bookmark mark = table_.GetBookmark();
    // The filter is lifted so that the layouts of every grid are written, not just the shown one.
    // Filter and cursor are put back after the loop.
    table_.SetFiltered(false);
    for (table_.First(); !table_.Eof(); table_.Next()) {
        out += Quoted(table_.FieldByName("Grid")->AsString()) + QLatin1Char(',') +
               Quoted(table_.FieldByName("User")->AsString()) + QLatin1Char(',') +
               Quoted(QString::number(table_.FieldByName("ID")->AsInteger())) + QLatin1Char(',') +
               Quoted(QString::fromLatin1(table_.FieldByName("Colums")->AsBytes().toBase64())) + QLatin1Char(',') +
               Quoted(table_.FieldByName("Lines")->AsString()) + QStringLiteral("\r\n");
    }
    table_.SetFiltered(filtered);
    table_.GotoBookmark(mark);
    return out.toUtf8();
}

void TGridOutLayouts::SaveToFile(const QString& fileName) { WriteFileReplacing(fileName, SaveToBytes()); }

void TGridOutLayouts::LoadFromBytes(const QByteArray& bytes)
{
    // The old records go before the first row is read, so loading replaces the table and never
    // merges into it.
    table_.SetFiltered(false);
    table_.EmptyDataSet();
    TCSVReader reader(bytes);
    for (reader.First(); !reader.Eof(); reader.Next()) {
        // Only row 0 can be the header; without one, the first row is read as a record.
        if (reader.RowIndex() == 0 && reader.GetField(0) == QLatin1String("Grid"))
            continue;
        bool idOk = false;
        const int id = reader.GetField(2).toInt(&idOk);
        const QByteArray base64 = reader.GetField(3).toLatin1();
        // By default Qt skips illegal Base64 characters; this option reports them, so a damaged
        // column stream is refused instead of being decoded to other bytes.
        const auto columns = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
        const QString grid = UnescapeCsvField(reader.GetField(0));
        const QString user = UnescapeCsvField(reader.GetField(1));
        // 100 and 50 are the sizes the constructor gives "Grid" and "User". This test must stay
        // ahead of *columns below, which needs a successful decoding.
        if (reader.FieldCount() != 5 || !idOk || id < 0 || !columns || grid.size() > 100 || user.size() > 50)
            continue;   // a record that cannot be read is skipped
        try {
            table_.Append();
            WriteRecord(table_, {grid, user, UnescapeCsvField(reader.GetField(4)), *columns});
            table_.FieldByName("ID")->SetAsInteger(id);
            table_.Post();
        } catch (const std::exception&) {
            table_.Cancel();   // a record that cannot be stored is skipped, as one that cannot be read
        }
    }
    // The key is null until ShowGrid or a caller sets one; then the table stays unfiltered.
    // Otherwise the filter lifted above is set again.
    if (!gridKey_.isNull())
        ShowGrid(gridKey_);
    table_.First();
}

void TGridOutLayouts::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxFileSize)
        bytes = file.readAll();
    LoadFromBytes(bytes);
}

void TGridOutLayouts::ShowGrid(const QString& gridKey)
{
    gridKey_ = gridKey;
    table_.SetFilter(db::Predicate::And({db::Predicate::Compare("ID", db::Predicate::Op::Gt, -1),
                                         db::Predicate::Equal("Grid", gridKey)}));
    table_.SetFiltered(true);
    table_.First();
}

void TGridOutLayouts::Append(const QString& userName, const QByteArray& columns)
{
    // Taken before table_.Append(), because nextId walks the cursor through the table.
    const int id = nextId();
    table_.Append();
    WriteRecord(table_, {gridKey_, userName, QString(), columns});
    table_.FieldByName("ID")->SetAsInteger(id);
    table_.Post();
}

// Neighbours are those of the filtered view, so records of other grids lying between are passed
// over.
bool TGridOutLayouts::Move(int direction)
{
    if (table_.IsEmpty())
        return false;
    const db::Bookmark mark = table_.GetBookmark();
    const LayoutRecord current = ReadRecord(table_);
    if (direction < 0)
        table_.Prior();
    else
        table_.Next();
    if (table_.GetBookmark() == mark || (direction > 0 && table_.Eof()) || (direction < 0 && table_.Bof())) {
        table_.GotoBookmark(mark);
        return false;
    }
    // The records swap their contents; the IDs keep their places.
    const LayoutRecord other = ReadRecord(table_);
    // With A under ID 1 and B under ID 2, moving A down writes A into record 2 and then B into
    // record 1. The cursor ends on record 2, so a further call moves A on.
    table_.Edit();
    WriteRecord(table_, current);
    table_.Post();
    const db::Bookmark target = table_.GetBookmark();
    table_.GotoBookmark(mark);
    table_.Edit();
    WriteRecord(table_, other);
    table_.Post();
    table_.GotoBookmark(target);
    return true;
}
