// Position lines in transfer form and their clipboard format.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// The clipboard format of position lines: a 32-bit little-endian byte count N, then N
// bytes of the lines' component stream.
extern const QString kDataGridLinesMimeType;   // "application/x-cf-datagriddata"
// Blocks beyond this size are refused when read.
constexpr qsizetype kMaxClipboardBlock = 64 * 1024 * 1024;

// One position line in transfer form: 24 values in their stream order.
struct TDataGridLine {
    QString Stueck, Einheit, Bezeichnung1, Bezeichnung2, BestellNummer, Seriennummer, Artikelnummer, Einzelbetrag,
        Steuer, SummeBetrag, intern, ID_Artikel, Rabatt, Second;
    bool DM = false;
    QString TypeLine;
    bool Isnetto = false;
    QString User;
    int Row = 0;
    QString Rows, Hash, Pos, ExtraData, L2;

    void Assign(const TDataGridLine& source) { *this = source; }
    bool operator==(const TDataGridLine&) const = default;
};

// Lines with the sender's identity, the row they came from and free data.
class TCustomDataGridLines {
public:
    virtual ~TCustomDataGridLines() = default;
    QString GUID;
    int Row = 0;
    QString Data;

    TDataGridLine& Add();
    int Count() const { return int(items_.size()); }
    TDataGridLine& Items(int index) { return items_.at(size_t(index)); }
    const TDataGridLine& Items(int index) const { return items_.at(size_t(index)); }
    // The first line whose Hash equals `text` exactly; -1 for an empty text.
    int IndexOfHash(const QString& text) const;
    void Assign(const TCustomDataGridLines& source);
    void Clear() { items_.clear(); }

protected:
    std::vector<TDataGridLine> items_;
};

// Lines on the clipboard and in streams.
class TDataGridLines : public TCustomDataGridLines {
public:
    // The plain-text form put beside the block; empty here.
    virtual QString GetText() const { return {}; }
    // The component stream of an unnamed TDataGridLinesWrapper.
    QByteArray SaveToStream() const;
    // Replaces lines, GUID, Row and Data; false (collection empty) for anything unreadable.
    bool LoadFromStream(const QByteArray& bytes);
    // Sets GUID to `identity`; into `stream` when given, else onto the clipboard with GetText. Never raises.
    void SaveToClipboard(const QString& identity, QByteArray* stream = nullptr);
    // From `stream` when given, else from the clipboard; then drops foreign article links. Never raises.
    void LoadFromClipboard(const QString& identity, const QByteArray* stream = nullptr);
    // With an identity other than the sender's: "*" lines lose their code, every line its article.
    void DropForeignArticleLinks(const QString& identity);
};

// Carries a line collection through component streaming; it neither creates nor frees it.
class TDataGridLinesWrapper {
public:
    explicit TDataGridLinesWrapper(TDataGridLines* lines) : DataGridLines(lines) {}
    TDataGridLines* DataGridLines;
};

// Each given stream as a counted block under its format, then the text; one clipboard change.
void PutStreamsOnClipboard(const std::vector<QByteArray>& streams, const QStringList& formats, const QString& text);
// The counted block of `format`: false when missing, under 4 bytes, shorter than its count or oversized.
bool GetStreamFromClipboard(QByteArray& stream, const QString& format);
// The block form of a stream and back (same rules as the clipboard).
QByteArray CountedBlock(const QByteArray& stream);
bool ReadCountedBlock(const QByteArray& block, QByteArray& stream);
// Whether the clipboard holds position lines.
bool ClipboardHasDataGridLines();
