// Position lines in their stream form and on the clipboard.
#include "partlines/datagridlines.h"

#include "foundation/apperrors.h"
#include "partlines/datagridmodel.h"
#include "platform/stream/componentstream.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QtEndian>

// The data under this type is a counted block, four length bytes and then the component stream.
// Saving, loading and the presence check share this one constant, so they cannot disagree on the
// format.
const QString kDataGridLinesMimeType = QStringLiteral("application/x-cf-datagriddata");

namespace {

// Written as the root's class name and compared exactly on loading, so a changed name makes
// streams written earlier unreadable.
const QString kWrapperClass = QStringLiteral("TDataGridLinesWrapper");

// The 24 values in stream order.
struct TLineField {
    // Each entry sets one of the three member pointers. LineItem and ReadLine test Text, then
    // Flag, and otherwise use Number without a test, so an entry with none set would go through a
    // null member pointer.
    const char* Name;
    QString TDataGridLine::*Text = nullptr;
    bool TDataGridLine::*Flag = nullptr;
    int TDataGridLine::*Number = nullptr;
};

// Writer and reader both walk this table, so a new field needs just an entry here. The order
// decides how properties are written; reading goes by name, and a renamed entry would be skipped
// as unknown in older streams.
const TLineField kFields[] = {
    {"Stueck", &TDataGridLine::Stueck},
    {"Einheit", &TDataGridLine::Einheit},
    {"Bezeichnung1", &TDataGridLine::Bezeichnung1},
    {"Bezeichnung2", &TDataGridLine::Bezeichnung2},
    {"BestellNummer", &TDataGridLine::BestellNummer},
    {"Seriennummer", &TDataGridLine::Seriennummer},
    {"Artikelnummer", &TDataGridLine::Artikelnummer},
    {"Einzelbetrag", &TDataGridLine::Einzelbetrag},
    {"Steuer", &TDataGridLine::Steuer},
    {"SummeBetrag", &TDataGridLine::SummeBetrag},
    {"intern", &TDataGridLine::intern},
    {"ID_Artikel", &TDataGridLine::ID_Artikel},
    {"Rabatt", &TDataGridLine::Rabatt},
    {"Second", &TDataGridLine::Second},
    {"DM", nullptr, &TDataGridLine::DM},
    {"TypeLine", &TDataGridLine::TypeLine},
    {"Isnetto", nullptr, &TDataGridLine::Isnetto},
    {"User", &TDataGridLine::User},
    {"Row", nullptr, nullptr, &TDataGridLine::Row},
    {"Rows", &TDataGridLine::Rows},
    {"Hash", &TDataGridLine::Hash},
    {"Pos", &TDataGridLine::Pos},
    {"ExtraData", &TDataGridLine::ExtraData},
    {"L2", &TDataGridLine::L2},
};

TStreamCollectionItem LineItem(const TDataGridLine& line)
{
    TStreamCollectionItem item;
    for (const TLineField& f : kFields) {
        const QString name = QString::fromLatin1(f.Name);
        if (f.Text) {
            // Empty texts are left out to keep the stream short, while flags and numbers are
            // written even when false or 0. On reading, a missing property leaves the member as
            // the new line had it.
            if (!(line.*f.Text).isEmpty())
                item.Properties.Add(name, TStreamValue::String(line.*f.Text));
        } else if (f.Flag) {
            item.Properties.Add(name, TStreamValue::Boolean(line.*f.Flag));
        } else {
            item.Properties.Add(name, TStreamValue::Integer(line.*f.Number));
        }
    }
    return item;
}

// Unknown properties are ignored; a value of the wrong kind fails the stream.
bool ReadLine(const TStreamProperties& p, TDataGridLine& line)
{
    // The stream's properties lead the search, so their order does not matter, and if a name comes
    // twice the later value wins.
    for (const TStreamProperty& prop : p.Items) {
        for (const TLineField& f : kFields) {
            if (prop.Name.compare(QLatin1String(f.Name), Qt::CaseInsensitive) != 0)
                continue;
            if (f.Text) {
                if (!prop.Value.IsText())
                    return false;
                line.*f.Text = prop.Value.AsText();
            } else if (f.Flag) {
                if (!prop.Value.IsBoolean())
                    return false;
                line.*f.Flag = prop.Value.AsBoolean();
            } else {
                if (!prop.Value.IsInteger())
                    return false;
                // The stream holds 64-bit integers; one outside the int range is held at the limit
                // instead of wrapping, so 3000000000 becomes 2147483647.
                line.*f.Number = int(std::clamp<std::int64_t>(prop.Value.AsInteger(), INT_MIN, INT_MAX));
            }
        }
    }
    return true;
}

}   // namespace

// ---- collections ----

TDataGridLine& TCustomDataGridLines::Add()
{
    // The returned reference is good only until the next Add, which may move the lines to new
    // storage.
    items_.emplace_back();
    return items_.back();
}

// The comparison is case-sensitive and the first of several equal hashes wins. An empty text gives
// -1, as it would otherwise match the first line that has no hash.
int TCustomDataGridLines::IndexOfHash(const QString& text) const
{
    if (text.isEmpty())
        return -1;
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].Hash == text)
            return int(i);
    return -1;
}

void TCustomDataGridLines::Assign(const TCustomDataGridLines& source)
{
    if (&source == this)
        return;
    // GUID, Row and Data belong to the collection as a whole. Another such member would have to be
    // added here, in SaveToStream and in LoadFromStream.
    items_ = source.items_;
    GUID = source.GUID;
    Row = source.Row;
    Data = source.Data;
}

QByteArray TDataGridLines::SaveToStream() const
{
    TStreamObject root;
    root.ClassName = kWrapperClass;
    std::vector<TStreamCollectionItem> items;
    items.reserve(items_.size());
    for (const TDataGridLine& line : items_)
        items.push_back(LineItem(line));
    root.Properties.Add(QStringLiteral("DataGridLines"), TStreamValue::Collection(std::move(items)));
    if (!GUID.isEmpty())
        root.Properties.Add(QStringLiteral("GUID"), TStreamValue::String(GUID));
    root.Properties.Add(QStringLiteral("Row"), TStreamValue::Integer(Row));
    if (!Data.isEmpty())
        root.Properties.Add(QStringLiteral("Data"), TStreamValue::String(Data));
    return WriteComponentStream(root);
}

// The old content is cleared first and the new lines are gathered in a local vector, so a failure
// at any point leaves an empty collection, not a half-filled one.
bool TDataGridLines::LoadFromStream(const QByteArray& bytes)
{
    Clear();
    GUID.clear();
    Row = 0;
    Data.clear();
    TStreamObject root;
    // The size is tested before parsing, so an oversized block never reaches the stream reader.
    if (bytes.isEmpty() || bytes.size() > kMaxClipboardBlock || !ReadComponentStream(bytes, root) ||
        root.ClassName != kWrapperClass)
        return false;
    const TStreamValue* lines = root.Properties.Find(QStringLiteral("DataGridLines"));
    if (!lines || lines->Type != TValueType::vaCollection)
        return false;
    std::vector<TDataGridLine> read;
    for (const TStreamCollectionItem& item : lines->Items) {
        TDataGridLine line;
        if (!ReadLine(item.Properties, line))
            return false;
        read.push_back(std::move(line));
    }
    const TStreamValue* guid = root.Properties.Find(QStringLiteral("GUID"));
    const TStreamValue* row = root.Properties.Find(QStringLiteral("Row"));
    const TStreamValue* data = root.Properties.Find(QStringLiteral("Data"));
    // These three may be missing, but one of the wrong kind rejects the whole stream. The test
    // stands before the first assignment so that nothing is taken over from a rejected stream.
    if ((guid && !guid->IsText()) || (row && !row->IsInteger()) || (data && !data->IsText()))
        return false;
    items_ = std::move(read);
    GUID = guid ? guid->AsText() : QString();
    Row = row ? int(std::clamp<std::int64_t>(row->AsInteger(), INT_MIN, INT_MAX)) : 0;
    Data = data ? data->AsText() : QString();
    return true;
}

void TDataGridLines::SaveToClipboard(const QString& identity, QByteArray* stream)
{
    // Must precede SaveToStream, which writes GUID; on pasting, DropForeignArticleLinks compares
    // it with the receiver's identity.
    GUID = identity;
    const QByteArray bytes = SaveToStream();
    // A caller that passes a stream gets the bare component stream without the length bytes, and
    // the clipboard stays untouched.
    if (stream) {
        *stream = bytes;
        return;
    }
    PutStreamsOnClipboard({bytes}, {kDataGridLinesMimeType}, GetText());
}

void TDataGridLines::LoadFromClipboard(const QString& identity, const QByteArray* stream)
{
    const QString leadIn = SBErrorPrefix() + QStringLiteral("Die Zeilen in der Zwischenablage konnten nicht gelesen "
                                                            "werden; es wurde nichts eingefügt.<BR>");
    try {
        QByteArray bytes;
        if (stream) {
            bytes = *stream;
        } else if (!GetStreamFromClipboard(bytes, kDataGridLinesMimeType)) {
            // the lines' format without a block that holds lines is damaged, not absent
            if (ClipboardHasDataGridLines())
                SBShowMessage(leadIn + QStringLiteral("Die Stücklistendaten in der Zwischenablage sind beschädigt."));
            return;
        }
        if (bytes.isEmpty())
            return;
        // The result is not needed here: a failed load shows as an empty collection. With a
        // caller's stream no message appears, so the caller has to look at the lines.
        LoadFromStream(bytes);
        // the program's own copy holds at least one line
        if (!stream && items_.empty()) {
            SBShowMessage(leadIn + QStringLiteral("Die Stücklistendaten in der Zwischenablage sind beschädigt."));
            return;
        }
        // Has to follow the load, because the GUID compared is the one read from the stream.
        DropForeignArticleLinks(identity);
    } catch (const std::exception& e) {
        Clear();
        ShowExceptionMessage(e, leadIn);
    }
}

void TDataGridLines::DropForeignArticleLinks(const QString& identity)
{
    // Without an identity nothing is dropped. A stream without a GUID counts as foreign to any
    // non-empty identity.
    if (identity.isEmpty() || identity == GUID)
        return;
    for (TDataGridLine& line : items_) {
        // a plain article line, also as stored padded ("*  "); a line with flags keeps its code
        if (CodeWithoutPadding(line.TypeLine) == u"*")
            line.TypeLine.clear();
        // Done for every line, including those that keep their code.
        line.ID_Artikel.clear();
    }
}

// ---- clipboard blocks ----

QByteArray CountedBlock(const QByteArray& stream)
{
    // A stream of 5 bytes gives the bytes 05 00 00 00 and then the stream, 9 bytes in all.
    QByteArray block(4, '\0');
    qToLittleEndian<quint32>(quint32(stream.size()), block.data());
    block.append(stream);
    return block;
}

bool ReadCountedBlock(const QByteArray& block, QByteArray& stream)
{
    stream.clear();
    if (block.size() < 4 || block.size() > kMaxClipboardBlock + 4)
        return false;
    const quint32 n = qFromLittleEndian<quint32>(block.constData());
    // The block may be longer than its count says: with a count of 5 in a block of 12 bytes, bytes
    // 4 to 8 are taken and the rest is ignored. A count beyond the block's end fails.
    if (n > quint32(kMaxClipboardBlock) || qsizetype(n) + 4 > block.size())
        return false;
    stream = block.mid(4, qsizetype(n));
    return true;
}

void PutStreamsOnClipboard(const std::vector<QByteArray>& streams, const QStringList& formats, const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    // All formats go into one object, since each setMimeData call replaces the clipboard's whole
    // content. The clipboard takes ownership, so it must not be deleted here.
    auto* mime = new QMimeData;
    for (size_t i = 0; i < streams.size() && int(i) < formats.size(); ++i)
        mime->setData(formats[int(i)], CountedBlock(streams[i]));
    if (!text.isEmpty())
        mime->setText(text);
    clipboard->setMimeData(mime);
}

bool GetStreamFromClipboard(QByteArray& stream, const QString& format)
{
    stream.clear();
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    if (!mime || !mime->hasFormat(format))
        return false;
    // A damaged block and one of length zero both give false, just like a missing format;
    // LoadFromClipboard tells them apart with ClipboardHasDataGridLines.
    return ReadCountedBlock(mime->data(format), stream) && !stream.isEmpty();
}

bool ClipboardHasDataGridLines()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    return mime && mime->hasFormat(kDataGridLinesMimeType);
}
