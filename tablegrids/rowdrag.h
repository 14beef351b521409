// Grid rows dragged to other windows with the private drag record.
#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <array>
#include <functional>

class QDrag;
class QIODevice;
class QMimeData;
class QWidget;
namespace db { class DataSet; }

// Rows dragged to other windows carry a plain text and a record of 64,177
// bytes under the private format "CF_KVDragDropData".
struct TKVDragDropRecord {
    static constexpr int kSize = 64177;
    static constexpr int kTypeOffset = 0, kTypeSize = 21;
    static constexpr int kContentOffset = 21, kContentSize = 64001;
    static constexpr int kText1Offset = 64022, kText1Size = 51;
    static constexpr int kText2Offset = 64073, kText2Size = 32;
    std::array<char, kSize> bytes {};

    QByteArray ToBytes() const { return QByteArray(bytes.data(), kSize); }
    // Shorter data are zero-padded, longer ones refused.
    bool FromBytes(const QByteArray& data);
    QString TypeName() const;
    QByteArray Content() const;   // all 64,001 bytes
    // The caller texts in Windows-1252, cut to 51 and 32 bytes.
    void SetTexts(const QString& first, const QString& second);
    QString Text1() const;
    QString Text2() const;
};

inline const QString kDragDropFormatName = QStringLiteral("CF_KVDragDropData");
QString DragDropMimeType();   // "application/x-cf-kvdragdropdata"

// Zero-fills the record, writes the type name (cut to 21 bytes, Windows-1252)
// and the whole stream read from its start; false, with the content left
// empty, when the stream is longer than 64,001 bytes.
bool FillDragDropRecord(TKVDragDropRecord& record, const QString& typeName, QIODevice* stream);

// Named byte entries one after the other: name length (32-bit, bytes), name in
// UTF-16LE, data length (64-bit), data. Empty names or data are not written.
class TStreamStorage {
public:
    // Raises "Value with name \"%s\" already exists" for a second entry of a name.
    void Add(const QString& name, const QByteArray& data);
    QByteArray Value(const QString& name) const;
    QByteArray Save() const;
    // Reads entries while bytes are left; false for a length beyond the rest.
    bool Load(const QByteArray& bytes);
    int Count() const { return int(entries_.size()); }
private:
    QList<QPair<QString, QByteArray>> entries_;
};

// The dataset's current row as "TVirtualDataset" + 6 blanks with "Content"
// (record stream) and "Struct" (structure lines); false when it does not fit.
bool PackDataSetRecord(db::DataSet* dataSet, TKVDragDropRecord& record, QString& typeName);

// Drags rows from its owner widget: a copy drag with the text and, when it
// fits, the record; OnDrop decides at the release whether the drop proceeds
// (without it every drop is refused). The owner also accepts the private
// format (copy, link) and ignores its drop, so no edit takes a row as text.
class TKVDragDropHandler : public QObject {
public:
    // Raises "Owner not TWinControl" for an owner that is no widget.
    explicit TKVDragDropHandler(QObject* owner);
    ~TKVDragDropHandler() override;

    std::function<void(QObject* sender, Qt::DropAction action, bool& proceed)> OnDrop;
    std::function<void(QString& text)> OnGetDragText;
    // Extra data (the row-drop announcement) a caller adds to each drag.
    std::function<void(QMimeData*)> OnBuildDropData;

    // Runs the drag; answers the drop action.
    Qt::DropAction Execute(const QString& text, const TKVDragDropRecord* record);
    // The drag image for a caption ("Verdana" 10 pt, navy, 20 to 200 pixels wide).
    static QPixmap DragImage(const QString& caption);
    QMimeData* MakeData(const QString& text, const TKVDragDropRecord* record) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* owner_;
    QDrag* drag_ = nullptr;
    bool refused_ = false;
};
