// Drop targets: formats, web addresses and dropped text handed to the dropper.
#include "foundation/droptarget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStringDecoder>
#include <QUrl>
#include <QWidget>

#include "foundation/clipformats.h"

namespace {

// Counted in bytes: a block of exactly 1048576 bytes still passes, one byte more is refused.
constexpr qsizetype kMaxDropBlock = 1 << 20;

// The block up to its first NUL; false when missing or too large.
bool Block(const QMimeData* data, const QString& type, QByteArray& bytes)
{
    if (!data->hasFormat(type))
        return false;
    bytes = data->data(type);
    if (bytes.size() > kMaxDropBlock)
        return false;
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    // A block that is present but empty, or starts with a NUL, still counts as found and gives an
    // empty array.
    return true;
}

// Tries the Mozilla link format first, then the URI list. A Mozilla block that is present decides
// alone: when it is too large or yields no address, the list is not looked at.
bool WebAddress(const QMimeData* data, QString& text)
{
    QByteArray bytes;
    if (data->hasFormat(QStringLiteral("text/x-moz-url"))) {
        bytes = data->data(QStringLiteral("text/x-moz-url"));
        if (bytes.size() > kMaxDropBlock)
            return false;
        // UTF-16: the address, a line break, the title.
        QString s = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
        s.truncate(s.indexOf(QChar(0)) >= 0 ? s.indexOf(QChar(0)) : s.size());
        // Taking the part before the line feed and trimming it also removes the carriage return of
        // a CRLF break.
        text = s.section(QLatin1Char('\n'), 0, 0).trimmed();
        return !text.isEmpty();
    }
    if (!Block(data, QStringLiteral("text/uri-list"), bytes))
        return false;
    for (const QByteArray& line : bytes.split('\n')) {
        const QUrl url = QUrl::fromEncoded(line.trimmed());
        // Local files are left to fmFiles. Lines without a scheme are passed over, which covers
        // the "#" comment lines a URI list may hold.
        if (url.isValid() && !url.isLocalFile() && !url.scheme().isEmpty()) {
            text = url.toString();
            return true;
        }
    }
    return false;
}

} // namespace

TDMGenericTarget::TDMGenericTarget(QObject* owner) : QObject(owner) {}

TDMGenericTarget::~TDMGenericTarget()
{
    Detach();
}

void TDMGenericTarget::SetAcceptorControl(QWidget* control)
{
    if (control == acceptor_)
        return;
    // Two targets with one owner filtering the same control would both handle its drops, so the
    // request is dropped before Detach and the old acceptor stays. dynamic_cast is used because
    // the class has no Q_OBJECT, which qobject_cast would need. Without an owner there are no
    // siblings to ask.
    if (control && parent()) {
        for (QObject* sibling : parent()->children()) {
            auto* other = dynamic_cast<TDMGenericTarget*>(sibling);
            if (other && other != this && other->AcceptorControl() == control)
                return;
        }
    }
    Detach();
    acceptor_ = control;
    if (!control)
        return;
    // A freed acceptor leaves the droppers without the filter.
    connect(control, &QObject::destroyed, this, [this] { Detach(); });
    Watch(control);
    for (const auto& d : droppers_)
        if (d)
            Watch(d);
}

void TDMGenericTarget::AddDropper(QWidget* dropper)
{
    if (!dropper)
        return;
    droppers_ << dropper;
    if (acceptor_)
        Watch(dropper);
}

QList<QWidget*> TDMGenericTarget::Droppers() const
{
    QList<QWidget*> list;
    for (const auto& d : droppers_)
        if (d)
            list << d.data();
    return list;
}

void TDMGenericTarget::Watch(QWidget* control)
{
    control->installEventFilter(this);
    control->setAcceptDrops(true);
}

// Undoes the filters for the acceptor and the droppers but keeps the dropper list, so a later
// SetAcceptorControl can watch them again. When called from the destroyed signal, acceptor_
// already reads null and only the droppers are left to release. acceptDrops stays switched on.
void TDMGenericTarget::Detach()
{
    if (acceptor_) {
        acceptor_->removeEventFilter(this);
        disconnect(acceptor_, nullptr, this, nullptr);
    }
    for (const auto& d : droppers_)
        if (d)
            d->removeEventFilter(this);
    acceptor_ = nullptr;
    accepted_ = false;
}

// Ctrl+Shift asks for a link, Ctrl for a copy, Shift for a move; a requested action the source
// does not allow gives IgnoreAction, with no fallback. Without these keys the first allowed one of
// move, copy and link is taken. A source that offers only copy thus gives CopyAction without keys
// and IgnoreAction with Shift.
Qt::DropAction TDMGenericTarget::Effect(const QDropEvent* event) const
{
    if (!accepted_)
        return Qt::IgnoreAction;
    const Qt::DropActions allowed = event->possibleActions();
    const Qt::KeyboardModifiers keys = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    Qt::DropAction effect = Qt::IgnoreAction;
    if (keys == (Qt::ControlModifier | Qt::ShiftModifier))
        effect = Qt::LinkAction;
    else if (keys == Qt::ControlModifier)
        effect = Qt::CopyAction;
    else if (keys == Qt::ShiftModifier)
        effect = Qt::MoveAction;
    else if (allowed & Qt::MoveAction)
        return Qt::MoveAction;
    else if (allowed & Qt::CopyAction)
        return Qt::CopyAction;
    else if (allowed & Qt::LinkAction)
        return Qt::LinkAction;
    return allowed & effect ? effect : Qt::IgnoreAction;
}

bool TDMGenericTarget::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !acceptor_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Whether the data suits is decided once, on entering; the moves and the drop that follow
        // rely on accepted_. OnCanTake is asked only after CanAccept agreed.
        if (event->type() == QEvent::DragEnter)
            accepted_ = CanAccept(drop->mimeData()) && (!OnCanTake || OnCanTake(drop->mimeData()));
        const Qt::DropAction effect = Effect(drop);
        if (effect == Qt::IgnoreAction) {
            drop->setDropAction(Qt::IgnoreAction);
            drop->ignore();
            if (event->type() == QEvent::Drop)
                accepted_ = false;
            // Returning true keeps the event from the widget, whose own drop handling would
            // otherwise run as well.
            return true;
        }
        bool taken = true;
        if (event->type() == QEvent::Drop) {
            QString text;
            int kind = 3;
            taken = TakeText(drop->mimeData(), text, kind)
                    && HandOut(text, kind, widget->mapToGlobal(drop->position().toPoint()));
            accepted_ = false;
        }
        drop->setDropAction(taken ? effect : Qt::IgnoreAction);
        drop->setAccepted(taken);
        return true;
    }
    case QEvent::DragLeave:
        accepted_ = false;
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

// The first living dropper whose screen rectangle holds the point decides. If it lacks one of the
// two properties or is read-only, the drop fails there and is not passed on to OnCustomDrop.
bool TDMGenericTarget::HandOut(const QString& text, int kind, const QPoint& screenPoint)
{
    for (const auto& d : droppers_) {
        if (!d || !QRect(d->mapToGlobal(QPoint(0, 0)), d->size()).contains(screenPoint))
            continue;
        const QMetaObject* meta = d->metaObject();
        if (meta->indexOfProperty("text") < 0 || meta->indexOfProperty("readOnly") < 0
            || d->property("readOnly").toBool())
            return false;
        d->setProperty("text", text);
        return true;
    }
    return OnCustomDrop && OnCustomDrop(text, kind, screenPoint);
}

TDMTextTarget::TDMTextTarget(QObject* owner) : TDMGenericTarget(owner) {}

// Tests the data remembered by CanAccept against the new set at once; with no data at hand
// accepted_ becomes false.
void TDMTextTarget::SetAcceptedFormats(quint8 formats)
{
    formats_ = formats;
    accepted_ = current_ && CanAccept(current_);
}

// Takes one format bit per call; a combination such as 9 falls to the default branch and gives
// false. CanAccept calls it with a throwaway text, so testing a format does the full conversion.
bool TDMTextTarget::FormatText(const QMimeData* data, quint8 format, QString& text)
{
    if (!data)
        return false;
    QByteArray bytes;
    switch (format) {
    case fmUrl:
        return WebAddress(data, text);
    case fmHtml:
        if (!Block(data, QStringLiteral("text/html"), bytes))
            return false;
        text = QString::fromUtf8(bytes);
        return true;
    case fmRtf:
        for (const QString& type : ClipFormatReadTypes(RegisterClipFormat(QStringLiteral("Rich Text Format"))))
            if (Block(data, type, bytes)) {
                text = QString::fromLatin1(bytes);
                return true;
            }
        return false;
    case fmText:
        if (!Block(data, QStringLiteral("text/plain"), bytes)
            && !Block(data, QStringLiteral("text/plain;charset=utf-8"), bytes))
            return false;
        text = QString::fromUtf8(bytes);
        return true;
    case fmFiles: {
        const QStringList files = LocalFilesOf(data);
        if (files.isEmpty())
            return false;
        text = files.join(QStringLiteral("\r\n"));
        return true;
    }
    default:
        return false;
    }
}

bool TDMTextTarget::CanAccept(const QMimeData* data) const
{
    const_cast<TDMTextTarget*>(this)->current_ = data;
    QString ignored;
    for (quint8 f : { fmUrl, fmHtml, fmRtf, fmFiles, fmText })
        if ((formats_ & f) && FormatText(data, f, ignored))
            return true;
    return false;
}

// The order differs from the one in CanAccept and decides which text wins: with formats 9 (fmUrl
// and fmText), data that carries both a plain text and an address yields the plain text and kind
// 3. LastText changes only on success.
bool TDMTextTarget::TakeText(const QMimeData* data, QString& text, int& kind)
{
    const struct {
        quint8 format;
        int kind;
    } order[] = { { fmText, 3 }, { fmUrl, 0 }, { fmHtml, 1 }, { fmFiles, 4 }, { fmRtf, 2 } };
    for (const auto& o : order) {
        if ((formats_ & o.format) && FormatText(data, o.format, text)) {
            kind = o.kind;
            lastText_ = text;
            current_ = nullptr;
            return true;
        }
    }
    current_ = nullptr;
    return false;
}
