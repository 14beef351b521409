// Building, parsing and receiving the data of grid rows dragged between programs.
#include "uikit/rowdrop.h"

#include <QAbstractScrollArea>
#include <QDataStream>
#include <QDropEvent>
#include <QIODevice>
#include <QMimeData>
#include <QWidget>
#include <atomic>

#include "foundation/messagebox.h"

namespace {
// Encodes the announcement of a dragged row into a small versioned binary payload, carries it as
// mime data or hands it straight to a receiver, and decodes it on the other side. Both routes
// write through GridDropPayload and end in TGridDropReceiver::Deliver, which parses the bytes and
// calls the handler. The sender's identity travels twice, as a field of its own and inside the
// text, and the parser demands that both match. The receiver sees drags through an event filter on
// the grid, so the grid class needs no changes.
constexpr quint32 PayloadFormat = 1;
constexpr QDataStream::Version StreamVersion = QDataStream::Qt_6_0;

// The dragging widget, kept with the data of a drag inside this process.
class TDropSourceTag : public QObject {
public:
    // The mime data is the parent and so owns the tag; the QPointer turns null if the widget dies
    // before the drag data does.
    TDropSourceTag(QObject* parent, QWidget* source) : QObject(parent), Source(source) {}
    QPointer<QWidget> Source;
};

bool ToNumber32(const QString& text, qint32& value)
{
    bool ok = false;
    // Parsing in 64 bits lets the range check see a value such as 2147483648 and refuse it. The
    // output is written only on success.
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = qint32(v);
    return true;
}
}

QString NextGridDropNumber()
{
    static std::atomic<quint32> serial{0};
    // Keeps 31 bits so that the number fits the signed 32-bit field. After 0x7FFFFFFF the counter
    // reaches 0x80000000, which masks to 0, and the loop goes on to 1.
    quint32 n = ++serial & 0x7FFFFFFF;
    while (n == 0)
        n = ++serial & 0x7FFFFFFF;
    return QString::number(n);
}

QString GridDropMimeType() { return QStringLiteral("application/x-grid-row-drop"); }

QString GridDropPrefix(int kind)
{
    switch (kind) {
    case gdKind2: return QStringLiteral("{DBA3B09D-9437-46AF-8A26-3C4B5948B462}");
    case gdMoveToArticle: return QStringLiteral("{AEBDB30C-9603-4BEC-919D-D0282F0207F3}");
    default: return QString();
    }
}

QByteArray GridDropPayload(const QString& numberText, const QString& codeText, int kind, const QString& identity)
{
    qint32 number = 0;
    if (!ToNumber32(numberText, number) || number == 0)
        return {};
    qint32 code = -1;
    if (!ToNumber32(codeText, code))
        code = -1;
    // The number is written anew from its parsed value, so " 007 " travels as "7". Kind 2 with
    // identity "DB1" gives 38 prefix characters, "DB1" and "7", 42 in all.
    const QString text = GridDropPrefix(kind) + identity + QString::number(number);
    if (text.size() > GridDropMaxText)
        return {};
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(StreamVersion);
    // ParseGridDropData reads the fields in this same order; the format comes first so that it can
    // be checked before the rest is read.
    out << PayloadFormat << code << identity << text;
    return bytes.size() > GridDropMaxPayload ? QByteArray() : bytes;
}

bool BuildGridDropData(QMimeData* mimeData, const QString& numberText, const QString& codeText, int kind,
                       const QString& identity, QWidget* source)
{
    if (!mimeData)
        return false;
    const QByteArray payload = GridDropPayload(numberText, codeText, kind, identity);
    if (payload.isEmpty())
        return false;
    mimeData->setData(GridDropMimeType(), payload);
    if (source)
        new TDropSourceTag(mimeData, source);
    return true;
}

void ParseGridDropData(const QByteArray& payload, const QString& ownIdentity, TGridDropResult& result)
{
    // Resetting first means that each early return below leaves gdUnknown with code and number 0.
    result = TGridDropResult{};
    if (payload.isEmpty() || payload.size() > GridDropMaxPayload)
        return;
    QDataStream in(payload);
    in.setVersion(StreamVersion);
    quint32 format = 0;
    qint32 code = 0;
    QString identity, text;
    in >> format;
    if (in.status() != QDataStream::Ok || format != PayloadFormat)
        return;
    in >> code >> identity >> text;
    if (in.status() != QDataStream::Ok || text.size() > GridDropMaxText)
        return;
    for (int kind = 0; kind <= 3; ++kind) {
        const QString prefix = GridDropPrefix(kind);
        if (prefix.isEmpty() || !text.startsWith(prefix))
            continue;
        // The separate identity field settles what the text alone cannot: "DB1" with number 27 and
        // "DB12" with number 7 both end in "DB127".
        if (ownIdentity.isEmpty() || identity != ownIdentity
            || QStringView(text).mid(prefix.size(), ownIdentity.size()) != ownIdentity) {
            result.Kind = gdOtherDatabase;
            continue;
        }
        result.Kind = kind;
        result.Code = code;
        qint32 number = 0;
        // A rest that is no 32-bit number gives 0, but the kind and code still stand.
        result.Number = ToNumber32(text.mid(prefix.size() + ownIdentity.size()), number) ? number : 0;
        return;
    }
}

bool SendGridDropData(const QString& numberText, const QString& codeText, int kind, TGridDropReceiver* receiver,
                      const QString& identity)
{
    if (!receiver)
        return false;
    const QByteArray payload = GridDropPayload(numberText, codeText, kind, identity);
    if (payload.isEmpty())
        return false;
    // Goes to Deliver without asking Accepts, so the rule about the grid's own window does not
    // apply here.
    receiver->Deliver(payload);
    return true;
}

TGridDropReceiver::TGridDropReceiver(QWidget* grid, std::function<QString()> identity, THandler handler)
    : QObject(grid), grid_(grid), identity_(std::move(identity)), handler_(std::move(handler))
{
    grid->setAcceptDrops(true);
    grid->installEventFilter(this);
    // A scroll area gets its drag events on the viewport, so the filter has to sit there as well.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(grid)) {
        area->viewport()->setAcceptDrops(true);
        area->viewport()->installEventFilter(this);
    }
}

bool TGridDropReceiver::Accepts(const QMimeData* mimeData, QObject* source) const
{
    if (!grid_ || !mimeData || !mimeData->hasFormat(GridDropMimeType()))
        return false;
    if (!source)
        if (auto* tag = mimeData->findChild<TDropSourceTag*>(QString(), Qt::FindDirectChildrenOnly))
            source = tag->Source;
    auto* sourceWidget = qobject_cast<QWidget*>(source);
    // A drag without a known source widget, such as one from another program, is taken; only the
    // grid's own window is refused.
    return !sourceWidget || sourceWidget->window() != grid_->window();
}

int TGridDropReceiver::Deliver(const QByteArray& payload)
{
    TGridDropResult result;
    ParseGridDropData(payload, identity_ ? identity_() : QString(), result);
    if (result.Kind == gdOtherDatabase)
        SBShowMessage(QStringLiteral("Daten können nur zwischen <b>gleichen Datenbanken</b> getauscht werden."));
    // The handler also runs for kinds 0 and 1, after the message if there is one, so it must check
    // the kind itself.
    if (handler_)
        handler_(result.Kind, result.Code, result.Number);
    return result.Kind;
}

bool TGridDropReceiver::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        if (Accepts(e->mimeData(), e->source()))
            e->acceptProposedAction();
        else
            e->ignore();
        // Returning true keeps the event from the grid's own drag handling, whether the drag was
        // taken or not.
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        if (!Accepts(e->mimeData(), e->source())) {
            e->ignore();
            return true;
        }
        e->acceptProposedAction();
        Deliver(e->mimeData()->data(GridDropMimeType()));
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
