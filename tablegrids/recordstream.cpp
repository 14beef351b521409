// The record stream: writing and reading records, and structure descriptions.
#include "tablegrids/recordstream.h"

#include "platform/stream/valuestream.h"
#include "platform/textcodec.h"
#include "tablegrids/virtualdataset.h"

#include <QBuffer>
#include <QFileDevice>
#include <QRegularExpression>
#include <cmath>

using namespace db;

CustomStreamFormat::~CustomStreamFormat() = default;

BinaryStreamFormat::BinaryStreamFormat() = default;
BinaryStreamFormat::~BinaryStreamFormat() = default;

void BinaryStreamFormat::SetBufferSize(int size)
{
    // Smaller sizes are raised to the default, so 0 or a negative size gives DefaultBufferSize.
    bufferSize_ = std::max(size, int(DefaultBufferSize));
}

namespace {

// The forms in which values go into the stream; several field types share one. WriteValue and
// ReadValue must handle each form alike, or everything after the value is read out of step.
enum class Coding { Integer, Boolean, Float, Fixed, Date, Large, Text, Bytes };

Coding CodingOf(FieldType t)
{
    switch (t) {
    case FieldType::Smallint: case FieldType::Integer: case FieldType::Word: case FieldType::AutoInc:
        return Coding::Integer;
    case FieldType::Boolean: return Coding::Boolean;
    case FieldType::Float: return Coding::Float;
    case FieldType::Currency: case FieldType::BCD: return Coding::Fixed;
    case FieldType::Date: case FieldType::Time: case FieldType::DateTime: return Coding::Date;
    case FieldType::Largeint: return Coding::Large;
    // Types not listed above go as bytes if they are blobs, else as text.
    default: return IsBlobType(t) ? Coding::Bytes : Coding::Text;
    }
}

QString TextOf(const QVariant& v)
{
    // Bytes go through DecodeText because QVariant's own conversion would take them as UTF-8.
    if (v.typeId() == QMetaType::QByteArray)
        return DecodeText(v.toByteArray());
    return v.toString();
}

// A money value rounded to four decimals, as the stream holds it.
long double FixedValue(long double v)
{
    // In the default rounding mode 0.03125 (312.5 ten-thousandths) becomes 0.0312 and 0.09375
    // (937.5) becomes 0.0938.
    return std::nearbyint(v * 10000.0L) / 10000.0L;   // ties to even
}

// The reader takes only money values that are finite as doubles; they are refused
// before anything is written.
void CheckFixedValues(VirtualDataSet& ds, const std::vector<Coding>& codings)
{
    const FastList& list = ds.Provider().List();
    for (size_t f = 0; f < codings.size(); ++f) {
        if (codings[f] != Coding::Fixed)
            continue;
        for (int i = 0; i < list.Count(); ++i) {
            const RecordData& r = *list.Get(i);
            const QVariant& v = f < r.values.size() ? r.values[f] : QVariant();
            // Tests the rounded value as a double, just as ReadValue does, so an amount that
            // passes here is not refused for that reason on reading. The message counts records
            // from 1.
            if (!IsNullValue(v) && !std::isfinite(double(FixedValue(v.toDouble()))))
                throw DbError(ErrorKind::InvalidValue,
                              QString("Der Betrag im Feld \"%1\" (Datensatz %2) ist keine endliche Zahl "
                                      "und kann nicht geschrieben werden.")
                                  .arg(ds.FieldDefs()[int(f)].name.left(100), QString::number(i + 1)));
        }
    }
}

void WriteValue(TValueWriter& w, Coding coding, const QVariant& v)
{
    switch (coding) {
    case Coding::Integer: w.WriteInteger(v.toLongLong()); break;
    case Coding::Boolean: w.WriteBoolean(v.toBool()); break;
    case Coding::Float: case Coding::Date: w.WriteFloat(v.toDouble()); break;
    case Coding::Fixed: w.WriteFloat(FixedValue(v.toDouble())); break;
    case Coding::Large: w.WriteFloat((long double)v.toLongLong()); break;
    case Coding::Bytes:
        // Latin-1 maps each byte to the character of the same code, 0 to 255, so arbitrary bytes
        // survive the way through a string; ReadValue turns them back.
        w.WriteString(v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray()) : v.toString());
        break;
    case Coding::Text: w.WriteString(TextOf(v)); break;
    }
}

// Reads the null flag that Save writes ahead of each value; when it is true, no value follows.
QVariant ReadValue(TValueReader& r, Coding coding)
{
    if (r.ReadBoolean())
        return QVariant();
    switch (coding) {
    case Coding::Integer: return qint64(r.ReadInteger());
    case Coding::Boolean: return r.ReadBoolean();
    case Coding::Float: return double(r.ReadFloat());
    case Coding::Fixed: {
        // also refused: a value that overflows a double
        const double d = double(FixedValue(r.ReadFloat()));
        if (!std::isfinite(d))
            r.FailValue(QStringLiteral("ReadFloat ReadValue invalid"));
        return d;
    }
    case Coding::Date: {
        // day 0 is no date; so is a value too small for a double, as it is written back as 0
        const double d = double(r.ReadFloat());
        return d == 0 ? QVariant() : QVariant(d);
    }
    case Coding::Large: {
        const long double f = r.ReadFloat();
        // Written as a negated range so that NaN, for which every comparison is false, is refused
        // too; converting such a value to qint64 would be undefined.
        if (!(f >= -9223372036854775807.0L && f <= 9223372036854775807.0L))
            r.FailValue(QStringLiteral("ReadFloat ReadValue invalid"));
        return qint64(f);
    }
    case Coding::Bytes: {
        const QString s = r.ReadString();
        // If every character fits one byte, each becomes that byte; a single wider one turns the
        // whole string into UTF-8. "é" gives the byte E9, "€" gives E2 82 AC.
        bool narrow = true;
        for (QChar c : s)
            narrow = narrow && c.unicode() <= 0xFF;
        const QByteArray b = narrow ? s.toLatin1() : s.toUtf8();
        return b.isEmpty() ? QVariant() : QVariant(b);
    }
    case Coding::Text: {
        const QString s = r.ReadString();
        // An empty string comes back as null, so the two cannot be told apart after loading.
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    }
    return QVariant();
}

// One coding per field, in field order. Save and readRecords both go by this list, so a stream has
// to be read with the field order and types it was written with.
std::vector<Coding> CodingsOf(VirtualDataSet& ds)
{
    std::vector<Coding> codings;
    for (const FieldDef& d : ds.FieldDefs())
        codings.push_back(CodingOf(d.type));
    return codings;
}

} // namespace

// Save and EndSave follow on the same object. Controls are disabled first, so EndSave is also
// needed after an error in here; it copes with a missing writer.
void BinaryStreamFormat::BeginSave(VirtualDataSet& ds, QIODevice* device)
{
    ds.DisableControls();
    device_ = device;
    CheckFixedValues(ds, CodingsOf(ds));   // before the device is emptied
    if (auto* buffer = qobject_cast<QBuffer*>(device)) {
        buffer->seek(0);
        buffer->buffer().clear();
    } else if (auto* file = qobject_cast<QFileDevice*>(device)) {
        file->resize(0);
        file->seek(0);
    } else {
        device->seek(0);
    }
    writer_ = std::make_unique<TValueWriter>(device);
    writer_->WriteSignature();
}

// Writes one outer list holding a list per record: the integer 0, then for each field a null flag
// and, if that is false, the value.
void BinaryStreamFormat::Save(VirtualDataSet& ds)
{
    TValueWriter& w = *writer_;
    const std::vector<Coding> codings = CodingsOf(ds);
    w.WriteListBegin();
    const FastList& list = ds.Provider().List();
    for (int i = 0; i < list.Count(); ++i) {
        const RecordData& r = *list.Get(i);
        w.WriteListBegin();
        w.WriteInteger(0);
        for (size_t f = 0; f < codings.size(); ++f) {
            // A record with fewer values than the dataset has fields is filled up with nulls, so
            // the reader finds an entry for every field.
            const QVariant& v = f < r.values.size() ? r.values[f] : QVariant();
            const bool null = IsNullValue(v);
            w.WriteBoolean(null);
            if (!null)
                WriteValue(w, codings[f], v);
        }
        w.WriteListEnd();
        // Hands data to the device whenever the buffer is full, which keeps memory use bounded in
        // long saves; EndSave writes the remainder.
        if (w.Data().size() >= bufferSize_ && !w.Flush())
            throw DbError(ErrorKind::NotWritable, "Die Datensätze können nicht geschrieben werden.");
    }
    w.WriteListEnd();
}

void BinaryStreamFormat::EndSave(VirtualDataSet& ds)
{
    // The result is kept until the writer is gone and the controls are enabled again; only then is
    // a failure thrown.
    const bool written = !writer_ || writer_->Flush();
    writer_.reset();
    device_ = nullptr;
    ds.EnableControls();
    if (!written)
        throw DbError(ErrorKind::NotWritable, "Die Datensätze können nicht geschrieben werden.");
}

void BinaryStreamFormat::BeginLoad(VirtualDataSet& ds, QIODevice* device)
{
    // Remembered for EndLoad, which must enable the controls only if they were disabled here.
    throughCopy_ = ds.Provider().LoadsThroughCopy();
    if (!throughCopy_)
        ds.DisableControls();
    device_ = device;
    device->seek(0);
    size_ = device->size();
    reader_.reset();
    // An empty device gets no reader and no signature check; Load then returns 0 records.
    if (size_ > 0) {
        reader_ = std::make_unique<TValueReader>(device);
        reader_->ReadSignature();
    }
}

int BinaryStreamFormat::Load(VirtualDataSet& ds)
{
    if (!reader_)
        return 0;
    if (throughCopy_) {
        // read into a dataset of the same structure and hand it to the store
        VirtualDataSet copy(ds.FieldDefs());
        copy.Open();
        const int count = readRecords(copy);
        // The store gets the copy only once it has been read completely, so an error in the stream
        // leaves the store as it was. The copy ends with this block, so its records must be taken
        // over during the call.
        ds.Provider().TakeLoadedData(&copy);
        return count;
    }
    return readRecords(ds);
}

int BinaryStreamFormat::readRecords(VirtualDataSet& ds)
{
    TValueReader& r = *reader_;
    FastList& list = ds.Provider().List();
    // Reserves room by estimate: 100,000 bytes at 100 per record make 1,000 records plus 2
    // percent, so 1,020 on top of those present. The cap at MaxListSize comes before the cast to
    // int, and an area of 0 would divide by zero.
    if (const int area = ds.DataAreaSize(); area > 0) {
        const qint64 n = size_ / area;
        const qint64 wanted = std::min<qint64>(list.Count() + n + n / 50, FastList::MaxListSize);
        if (wanted > list.Capacity())
            list.SetCapacity(int(wanted));
    }
    const std::vector<Coding> codings = CodingsOf(ds);
    r.ReadListBegin();
    int count = 0;
    while (!r.EndOfList()) {
        RecordDataPtr rec = ds.NewRecord();
        rec->values.resize(codings.size());
        r.ReadListBegin();
        // Save writes one group per record. An empty record list leaves all values null, and a
        // further group would overwrite the one before.
        while (!r.EndOfList()) {
            r.ReadInteger();
            for (size_t f = 0; f < codings.size(); ++f)
                rec->values[f] = ReadValue(r, codings[f]);
        }
        r.ReadListEnd();
        // Records are handed over one by one, so on the direct path those read before an error
        // have already reached the dataset.
        ds.AppendLoaded(std::move(rec));
        ++count;
    }
    r.ReadListEnd();
    return count;
}

// Nothing is restored here; EndLoad goes to the first record afterwards.
void BinaryStreamFormat::RestorePosition(VirtualDataSet& ds)
{
    (void)ds;
}

void BinaryStreamFormat::EndLoad(VirtualDataSet& ds)
{
    if (reader_)
        reader_->Release();
    reader_.reset();
    device_ = nullptr;
    // On the way through a copy the controls were never disabled and the cursor is left alone.
    if (throughCopy_)
        return;
    RestorePosition(ds);
    ds.EnableControls();
    ds.First();
}

// Each line gives one field as name, type code and size: "Name","1","50" becomes a field called
// Name with FieldType(1) and size 50. The first bad line ends the reading with an error, and no
// partial list is returned.
QList<FieldDef> ReadStructureDescription(const QByteArray& bytes)
{
    static const QRegularExpression lineRule(QStringLiteral("^\"([^\"\\r]*)\",\"([^\"]*)\",\"([^\"]*)\"$"));
    QList<FieldDef> out;
    const QStringList lines = DecodeText(bytes).split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        // Empty lines are skipped but still counted, so the line number in a message matches the
        // text.
        if (line.isEmpty())
            continue;
        const auto bad = [&](const QString& what) {
            return DbError(ErrorKind::InvalidValue,
                QString("Zeile %1 der Strukturbeschreibung: %2").arg(i + 1).arg(what));
        };
        const QRegularExpressionMatch m = lineRule.match(line);
        if (!m.hasMatch())
            throw bad(QString("\"%1\" hat nicht die Form \"Name\",\"Typ\",\"Größe\".").arg(line.left(80)));
        bool ok = false;
        const uint code = m.captured(2).toUInt(&ok);
        // The length limit also refuses codes padded with zeros, such as "000012". The last test
        // keeps codes above FieldType::DataSet from being cast to the enum.
        if (!ok || m.captured(2).size() > 5 || code > 65535 || code > uint(FieldType::DataSet))
            throw bad(QString("unbekannter Feldtyp \"%1\".").arg(m.captured(2).left(20)));
        const uint size = m.captured(3).toUInt(&ok);
        if (!ok || m.captured(3).size() > 5 || size > 65535)
            throw bad(QString("ungültige Größe \"%1\".").arg(m.captured(3).left(20)));
        // Trimmed only for this test; the name is stored with its blanks.
        if (m.captured(1).trimmed().isEmpty())
            throw bad(QStringLiteral("das Feld hat keinen Namen."));
        out << FieldDef{m.captured(1), FieldType(code), int(size), false};
    }
    return out;
}
