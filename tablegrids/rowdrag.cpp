// Dragging grid rows to other windows: the drag record, stream storage and the handler.
#include "tablegrids/rowdrag.h"

#include <QApplication>
#include <QBuffer>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFontMetrics>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtEndian>
#include <cstring>
#include <stdexcept>

#include "foundation/clipformats.h"
#include "platform/textcodec.h"
#include "tablegrids/recordstream.h"
#include "tablegrids/virtualdataset.h"

namespace {

// Packs one dataset row into a fixed-size drag record and runs the drag that carries it.
// PackDataSetRecord copies the current row into a VirtualDataSet, saves its content and structure
// as two entries of a TStreamStorage, and hands the joined bytes to FillDragDropRecord.
// TKVDragDropHandler::Execute then wraps a text and such a record in mime data and blocks in the
// drag loop until it ends. During that loop drag_ marks the running drag, and eventFilter reports
// a refusal back to Execute through refused_. The same filter answers drags of the private format
// over the owner and its children.
void PutText(TKVDragDropRecord& r, int offset, int size, const QString& text)
{
    const QByteArray bytes = ToWin1252(text).left(size);
    std::memset(r.bytes.data() + offset, 0, size);
    std::memcpy(r.bytes.data() + offset, bytes.constData(), bytes.size());
}

QString GetText(const TKVDragDropRecord& r, int offset, int size)
{
    // A text that fills its field has no closing zero, so the length is bounded by size: the type
    // name from PackDataSetRecord is 15 + 6 = 21 characters and takes all 21 bytes.
    const char* p = r.bytes.data() + offset;
    return FromWin1252(QByteArray(p, int(qstrnlen(p, size))));
}

} // namespace

bool TKVDragDropRecord::FromBytes(const QByteArray& data)
{
    // Checked before anything is written, so refused data leaves the record as it was.
    if (data.size() > kSize)
        return false;
    bytes.fill(0);
    std::memcpy(bytes.data(), data.constData(), data.size());
    return true;
}

QString TKVDragDropRecord::TypeName() const { return GetText(*this, kTypeOffset, kTypeSize); }
QByteArray TKVDragDropRecord::Content() const { return QByteArray(bytes.data() + kContentOffset, kContentSize); }
QString TKVDragDropRecord::Text1() const { return GetText(*this, kText1Offset, kText1Size); }
QString TKVDragDropRecord::Text2() const { return GetText(*this, kText2Offset, kText2Size); }

void TKVDragDropRecord::SetTexts(const QString& first, const QString& second)
{
    PutText(*this, kText1Offset, kText1Size, first);
    PutText(*this, kText2Offset, kText2Size, second);
}

QString DragDropMimeType()
{
    return ClipFormatMimeType(RegisterClipFormat(kDragDropFormatName));
}

bool FillDragDropRecord(TKVDragDropRecord& record, const QString& typeName, QIODevice* stream)
{
    record.bytes.fill(0);
    PutText(record, TKVDragDropRecord::kTypeOffset, TKVDragDropRecord::kTypeSize, typeName);
    if (!stream)
        return true;
    if (!stream->seek(0))
        return false;
    // Asks for one byte more than fits, 64,002, so an oversized stream shows itself without being
    // read to its end; exactly 64,001 bytes still pass.
    const QByteArray content = stream->read(TKVDragDropRecord::kContentSize + 1);
    if (content.size() > TKVDragDropRecord::kContentSize)
        return false;
    std::memcpy(record.bytes.data() + TKVDragDropRecord::kContentOffset, content.constData(), content.size());
    return true;
}

void TStreamStorage::Add(const QString& name, const QByteArray& data)
{
    // Dropping empty names here keeps them free to mark the end of the entries in Load.
    if (name.isEmpty() || data.isEmpty())
        return;
    for (const auto& e : entries_)
        if (e.first == name)
            throw std::runtime_error(QStringLiteral("Value with name \"%1\" already exists").arg(name).toStdString());
    entries_.append({ name, data });
}

QByteArray TStreamStorage::Value(const QString& name) const
{
    for (const auto& e : entries_)
        if (e.first == name)
            return e.second;
    // Add stores no empty data, so an empty result means that the name is absent.
    return {};
}

QByteArray TStreamStorage::Save() const
{
    QByteArray out;
    for (const auto& e : entries_) {
        // The length counts bytes, not characters: "Content" has 7 characters and gives 14.
        const qint32 nameBytes = qint32(e.first.size() * 2);
        char n[4];
        qToLittleEndian(nameBytes, n);
        out.append(n, 4);
        for (QChar c : e.first) {
            char u[2];
            qToLittleEndian(c.unicode(), u);
            out.append(u, 2);
        }
        char d[8];
        qToLittleEndian(qint64(e.second.size()), d);
        out.append(d, 8);
        out += e.second;
    }
    return out;
}

bool TStreamStorage::Load(const QByteArray& bytes)
{
    entries_.clear();
    qsizetype pos = 0;
    const qsizetype size = bytes.size();
    while (size - pos >= 4) {
        const quint32 nameBytes = qFromLittleEndian<quint32>(bytes.constData() + pos);
        pos += 4;
        // A UTF-16 unit takes two bytes, so an odd length cannot belong to a name.
        if (nameBytes % 2 || nameBytes > quint64(size - pos))
            return false;
        QString name;
        for (quint32 i = 0; i < nameBytes; i += 2)
            name += QChar(qFromLittleEndian<quint16>(bytes.constData() + pos + i));
        pos += nameBytes;
        if (size - pos < 8)
            return false;
        const quint64 dataBytes = qFromLittleEndian<quint64>(bytes.constData() + pos);
        pos += 8;
        // Compared unsigned and before the cast to qsizetype, so a huge length cannot turn
        // negative and pass the check.
        if (dataBytes > quint64(size - pos))
            return false;
        // A record's content is zero-padded: an empty name ends the entries.
        if (name.isEmpty())
            break;
        try {
            Add(name, bytes.mid(pos, qsizetype(dataBytes)));
        } catch (const std::exception&) {
            return false;   // a damaged record is refused as a whole
        }
        pos += qsizetype(dataBytes);
    }
    return true;
}

// Errors from copying or saving are thrown, while false comes from FillDragDropRecord; typeName is
// set even then. The lengths and names of the two entries take 4 + 14 + 8 = 26 and 4 + 12 + 8 = 24
// bytes, which leaves 64,001 - 50 = 63,951 bytes for content and structure together.
bool PackDataSetRecord(db::DataSet* dataSet, TKVDragDropRecord& record, QString& typeName)
{
    typeName = QStringLiteral("TVirtualDataset") + QString(6, QLatin1Char(' '));
    TStreamStorage storage;
    VirtualDataSet copy;
    copy.CopyCurrentRecord(dataSet);
    BinaryStreamFormat format;
    QBuffer content;
    content.open(QIODevice::ReadWrite);
    copy.SaveToStream(&content, format);
    storage.Add(QStringLiteral("Content"), content.data());
    QBuffer structure;
    structure.open(QIODevice::ReadWrite);
    copy.SaveStructureToStream(&structure);
    storage.Add(QStringLiteral("Struct"), structure.data());
    QByteArray bytes = storage.Save();
    // The buffer works on bytes itself, not on a copy, so bytes must outlive it.
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    return FillDragDropRecord(record, typeName, &stream);
}

// ---------------------------------------------------------------------------

TKVDragDropHandler::TKVDragDropHandler(QObject* owner) : QObject(owner), owner_(qobject_cast<QWidget*>(owner))
{
    if (!owner_)
        throw std::runtime_error("Owner not TWinControl");
    owner_->setAcceptDrops(true);
    owner_->installEventFilter(this);
    for (QWidget* child : owner_->findChildren<QWidget*>())
        child->installEventFilter(this);
}

TKVDragDropHandler::~TKVDragDropHandler()
{
    // The filter sits on the application only around a drag, and removing one that is not
    // installed does nothing. qApp is null once the application object is gone.
    if (qApp)
        qApp->removeEventFilter(this);
}

QMimeData* TKVDragDropHandler::MakeData(const QString& text, const TKVDragDropRecord* record) const
{
    auto* data = new QMimeData;
    data->setText(text);
    if (record)
        data->setData(DragDropMimeType(), record->ToBytes());
    // The callback comes last, so it finds the text and the record already set.
    if (OnBuildDropData)
        OnBuildDropData(data);
    return data;
}

QPixmap TKVDragDropHandler::DragImage(const QString& caption)
{
    QFont font(QStringLiteral("Verdana"));
    font.setPointSize(10);
    const QFontMetrics metrics(font);
    const int textHeight = metrics.height();
    // With a text height of 17 the image is 22 high and the text starts at 2; with 11 the image
    // stays at 20 and the text starts at (20 - 16) / 2 + 2 = 4.
    const int height = std::max(textHeight + 5, 20);
    // The text area is width - 18, so a caption below the cap has 15 pixels to spare; at 200 the
    // area is 182 and a wider caption is elided.
    const int width = std::min(metrics.horizontalAdvance(caption) + 33, 200);
    QPixmap image(width, height);
    image.fill(QApplication::palette().color(QPalette::Button));
    QPainter p(&image);
    p.setPen(QApplication::palette().color(QPalette::Light));
    p.drawLine(0, 0, width - 1, 0);
    p.drawLine(0, 0, 0, height - 1);
    p.setPen(QApplication::palette().color(QPalette::Dark));
    p.drawLine(width - 1, 0, width - 1, height - 1);
    p.drawLine(0, height - 1, width - 1, height - 1);
    p.setFont(font);
    p.setPen(QColor(0, 0, 128));
    const QRect text(9, (height - (textHeight + 5)) / 2 + 2, width - 18, textHeight);
    p.drawText(text, Qt::AlignLeft | Qt::AlignTop, metrics.elidedText(caption, Qt::ElideRight, text.width()));
    return image;
}

Qt::DropAction TKVDragDropHandler::Execute(const QString& text, const TKVDragDropRecord* record)
{
    // The drag loop handles events, so a second call can arrive while a drag is running.
    if (drag_)
        return Qt::IgnoreAction;
    // Qt frees the drag; on X11 only once the receiver has fetched its data.
    QPointer<QDrag> drag = new QDrag(owner_);
    // Set before the loop starts, since eventFilter acts on a mouse release only while drag_ is
    // set.
    drag_ = drag;
    refused_ = false;
    drag->setMimeData(MakeData(text, record));
    if (OnGetDragText) {
        QString caption;
        OnGetDragText(caption);
        drag->setPixmap(DragImage(caption));
        drag->setHotSpot(QPoint(16, 16));
    }
    // Installed once the drag loop runs, so this filter sees the release first.
    QTimer::singleShot(0, this, [this] { qApp->installEventFilter(this); });
    const Qt::DropAction action = drag->exec(Qt::CopyAction, Qt::CopyAction);
    qApp->removeEventFilter(this);
    drag_ = nullptr;
    return refused_ ? Qt::IgnoreAction : action;
}

bool TKVDragDropHandler::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        if (drag_ && watched != this) {
            bool proceed = false;
            if (OnDrop)
                OnDrop(this, Qt::CopyAction, proceed);
            if (!proceed) {
                // The flag makes Execute answer IgnoreAction whatever the loop reports, and
                // swallowing the release keeps it from being handled as a drop.
                refused_ = true;
                QDrag::cancel();
                return true;
            }
        }
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto* target = qobject_cast<QWidget*>(watched);
        // During a drag the filter also sits on the application, so events of foreign widgets must
        // be passed over. isAncestorOf does not count the widget itself, hence the separate
        // comparison.
        if (!target || (target != owner_ && !owner_->isAncestorOf(target)))
            break;
        // Drag enter and move events derive from QDropEvent, so one cast serves all three.
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData() || !drop->mimeData()->hasFormat(DragDropMimeType()))
            break;
        // The row is taken by no edit as text.
        if (drop->possibleActions() & (Qt::CopyAction | Qt::LinkAction)) {
            drop->setDropAction(drop->possibleActions() & Qt::CopyAction ? Qt::CopyAction : Qt::LinkAction);
            drop->accept();
        } else {
            drop->ignore();
        }
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
