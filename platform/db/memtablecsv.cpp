// Writing an in-memory table as CSV and reading it back, row splitting and field values.
#include "platform/db/memtablecsv.h"

#include "platform/db/dataset.h"
#include "platform/db/memtable.h"
#include "platform/textcodec.h"

#include <QBuffer>
#include <QIODevice>

namespace db {

namespace {

QByteArray Quoted(const QString& text, CsvText encoding)
{
    QByteArray out;
    const QByteArray bytes = encoding == CsvText::Win1252 ? ToWin1252(text) : text.toUtf8();
    out.reserve(bytes.size() + 2);
    out += '"';
    for (char c : bytes) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

QByteArray FieldText(Field* f, CsvText encoding)
{
    if (f->IsNull())
        return QByteArray();
    if (IsBlobType(f->DataType()))
        return Quoted(QString::fromLatin1(f->AsBytes().toBase64()), encoding);
    return Quoted(f->AsString(), encoding);
}

// The writer's UTF-8 exactly: a U+FEFF that begins a field stays.
QString FieldString(const QByteArray& bytes, CsvText encoding)
{
    if (encoding == CsvText::Win1252 || !IsValidUtf8(bytes))
        return FromWin1252(bytes);
    return FromUtf8Text(bytes.constData(), bytes.size());
}

// Splits the stream into rows of raw field bytes. Quoted fields may hold line
// breaks and doubled quotes; a row ends at CR LF, LF or a lone CR outside quotes.
// A field given without quotes is taken as it stands (empty means null).
struct RawField {
    QByteArray bytes;
    bool quoted = false;
};

std::vector<std::vector<RawField>> SplitRows(const QByteArray& data)
{
    std::vector<std::vector<RawField>> rows;
    std::vector<RawField> row;
    RawField field;
    bool inQuotes = false;
    bool afterQuote = false;      // the closing quote of a field was read
    bool rowHasContent = false;
    const qsizetype n = data.size();
    auto endField = [&] {
        row.push_back(std::move(field));
        field = RawField();
        afterQuote = false;
    };
    auto endRow = [&] {
        if (rowHasContent) {
            endField();
            rows.push_back(std::move(row));
        }
        row.clear();
        field = RawField();
        afterQuote = false;
        rowHasContent = false;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char c = data[i];
        if (inQuotes) {
            if (c == '"') {
                if (i + 1 < n && data[i + 1] == '"') {
                    field.bytes += '"';
                    ++i;
                } else {
                    inQuotes = false;
                    afterQuote = true;
                }
            } else {
                field.bytes += c;
            }
            continue;
        }
        if (c == ',') {
            rowHasContent = true;
            endField();
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < n && data[i + 1] == '\n')
                ++i;
            endRow();
        } else if (c == '"' && !afterQuote && field.bytes.isEmpty() && !field.quoted) {
            inQuotes = true;
            field.quoted = true;
            rowHasContent = true;
        } else if (!afterQuote) {
            field.bytes += c;
            rowHasContent = true;
        }
        // characters after a closing quote up to the separator are dropped
    }
    endRow();
    return rows;
}

bool RepeatsFieldNames(const std::vector<RawField>& row, const DataSet& table, CsvText encoding)
{
    if (int(row.size()) < table.FieldCount() || table.FieldCount() == 0)
        return false;
    for (int i = 0; i < table.FieldCount(); ++i)
        if (FieldString(row[size_t(i)].bytes, encoding).trimmed().compare(table.Fields(i)->FieldName(), Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

QVariant ValueOf(Field* f, const RawField& raw, CsvText encoding)
{
    if (!raw.quoted && raw.bytes.isEmpty())
        return QVariant();
    if (IsBlobType(f->DataType())) {
        auto decoded = QByteArray::fromBase64Encoding(raw.bytes.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        return decoded ? QVariant(*decoded) : QVariant();
    }
    const QString text = FieldString(raw.bytes, encoding);
    if (text.isEmpty() && !IsTextType(f->DataType()) && !IsMemoType(f->DataType()))
        return QVariant();
    try {
        return ToFieldValue(f->DataType(), text, f->FieldName());
    } catch (const DbError&) {
        return QVariant();   // a value that does not convert is read as empty, as the suite's CSV reader does
    }
}

} // namespace

void SaveToCSVStream(DataSet& table, QIODevice& out, CsvText encoding)
{
    if (!table.Active())
        throw DbError(ErrorKind::WrongState, QStringLiteral("Die Tabelle ist nicht geöffnet."));
    table.CheckBrowseMode();
    const Bookmark here = table.GetBookmark();
    table.DisableControls();
    struct Restore {
        DataSet& t;
        Bookmark b;
        ~Restore()
        {
            try {
                if (b.isValid())
                    t.GotoBookmark(b);
            } catch (...) {
                // a destructor never throws; the cursor then stays where the load ended
            }
            t.EnableControls();
        }
    } restore{table, here};
    QByteArray line;
    for (table.First(); !table.Eof(); table.Next()) {
        line.clear();
        for (int i = 0; i < table.FieldCount(); ++i) {
            if (i > 0)
                line += ',';
            line += FieldText(table.Fields(i), encoding);
        }
        line += "\r\n";
        if (out.write(line) != line.size())
            throw DbError(ErrorKind::General, QStringLiteral("Die Tabelle konnte nicht geschrieben werden: %1").arg(out.errorString()));
    }
}

QByteArray SaveToCSVStream(DataSet& table, CsvText encoding)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    SaveToCSVStream(table, buffer, encoding);
    return bytes;
}

void LoadFromCSVStream(DataSet& table, const QByteArray& bytes, CsvText encoding)
{
    if (!table.Active())
        throw DbError(ErrorKind::WrongState, QStringLiteral("Die Tabelle ist nicht geöffnet."));
    table.CheckBrowseMode();
    // A UTF-8 byte order mark before the stream marks all of it as UTF-8 (a
    // written field begins with a quote, so the mark is never a field's text).
    const bool marked = HasUtf8Mark(bytes);
    if (marked)
        encoding = CsvText::Utf8;
    const auto rows = SplitRows(marked ? bytes.sliced(3) : bytes);
    table.DisableControls();
    struct Enable {
        DataSet& t;
        ~Enable() { t.EnableControls(); }
    } enable{table};
    size_t first = 0;
    if (!rows.empty() && RepeatsFieldNames(rows.front(), table, encoding))
        first = 1;
    for (size_t r = first; r < rows.size(); ++r) {
        const auto& row = rows[r];
        table.Append();
        try {
            for (int i = 0; i < table.FieldCount() && size_t(i) < row.size(); ++i) {
                Field* f = table.Fields(i);
                if (f->ReadOnly())
                    continue;
                const QVariant v = ValueOf(f, row[size_t(i)], encoding);
                if (!v.isNull())
                    f->SetValue(v);
            }
            table.Post();
        } catch (...) {
            table.Cancel();
            throw;
        }
    }
}

void LoadFromCSVStream(DataSet& table, QIODevice& in)
{
    LoadFromCSVStream(table, in.readAll());
}

} // namespace db

void CreateCSVStreamFormat(db::MemTable& table)
{
    db::MemTable::StreamFormat format;
    format.save = [](db::DataSet& t, QIODevice& out) { db::SaveToCSVStream(t, out); };
    format.load = [](db::DataSet& t, QIODevice& in) { db::LoadFromCSVStream(t, in); };
    table.SetDefaultFormat(format);
}
