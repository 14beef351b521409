// The forms' drag-and-drop helper: drag images, RTF, text, file and record drops.
#include "tablegrids/formdragdrop.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QTextEdit>
#include <QUrl>
#include <QWidget>
#include <cstring>

#include "foundation/clipformats.h"

namespace {

// Counted in QChars, not bytes, where DroppedText uses it. Longer text is refused whole rather
// than cut.
constexpr qsizetype kMaxBlock = 1 << 20;

// TRtfDataFormat reads under whichever of these types is offered first in list order, but writes
// under the first one only, so SetData needs the list not to be empty.
QStringList RtfTypes()
{
    return ClipFormatReadTypes(RegisterClipFormat(QStringLiteral("Rich Text Format")));
}

// Web links of a drop (kind 1); local files are kind 0.
QStringList WebLinks(const QMimeData* data)
{
    QStringList links;
    if (!data->hasUrls())
        return links;
    for (const QUrl& url : data->urls()) {
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")
                              || scheme == QLatin1String("mailto")))
            links << url.toString();
        // Limits the number of accepted links; addresses skipped for their scheme do not count.
        if (links.size() >= 10000)
            break;
    }
    return links;
}

// Plain text only: Qt also answers hasText() for a bare list of addresses.
bool HasPlainText(const QMimeData* data)
{
    for (const QString& format : data->formats())
        if (format == QLatin1String("text/plain") || format.startsWith(QLatin1String("text/plain;")))
            return true;
    return false;
}

QString DroppedText(const QMimeData* data)
{
    if (!HasPlainText(data))
        return {};
    QString text = data->text();
    if (text.size() > kMaxBlock)
        return {};
    // Text ends at the first NUL, as a C string would: "ab", NUL, "cd" gives "ab".
    const qsizetype nul = text.indexOf(QChar(0));
    return nul >= 0 ? text.left(nul) : text;
}

} // namespace

QPixmap CreateFileDragImage(const QString& fileName, const QString& caption, QPoint& hotSpot)
{
    const QIcon icon = QFileIconProvider().icon(QFileInfo(fileName));
    const QPixmap glyph = icon.pixmap(32, 32, QIcon::Selected);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(10);
    font.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics metrics(font);
    const int iconWidth = 32;
    const int height = 32;
    // The extra tenth pays for the text's left margin. A caption 100 pixels wide gives w = 110 and
    // an image of 142; the text starts at 32 + 5 = 37 and has 105 pixels, so it is not elided.
    const int w = static_cast<int>(metrics.horizontalAdvance(caption) * 1.1);
    QPixmap image(iconWidth + w, height);
    image.fill(Qt::white);
    QPainter p(&image);
    if (!glyph.isNull())
        p.drawPixmap(0, 0, glyph);
    p.setFont(font);
    p.setPen(QColor(0, 0, 128));
    const int top = (metrics.boundingRect(QStringLiteral("Wg")).height() + height - metrics.height()) / 2;
    const QRect text(iconWidth + w * 5 / 100, top, image.width() - iconWidth - w * 5 / 100, metrics.height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignTop, metrics.elidedText(caption, Qt::ElideRight, text.width()));
    // The hot spot lies on the right edge at half height, so the image hangs to the left of the
    // cursor.
    hotSpot = QPoint(image.width(), 16);
    return image;
}

bool TRtfDataFormat::GetData(const QMimeData* data)
{
    // Cleared first, so a failed read cannot leave the text of an earlier one. The first type
    // present decides: if its data is empty or over 16 MiB, later types are not tried.
    text.clear();
    if (!data)
        return false;
    for (const QString& type : RtfTypes()) {
        if (data->hasFormat(type)) {
            const QByteArray bytes = data->data(type);
            if (bytes.size() > 16 * 1024 * 1024)
                return false;
            text = bytes;
            return !text.isEmpty();
        }
    }
    return false;
}

void TRtfDataFormat::SetData(QMimeData* data) const
{
    if (data)
        data->setData(RtfTypes().first(), text);
}

TIDragDrop::TIDragDrop(QWidget* owner) : QObject(owner)
{
    // The owner may be any widget; its top-level window is what gets watched.
    form_ = owner ? owner->window() : nullptr;
    if (!form_)
        return;
    form_->setAcceptDrops(true);
    form_->installEventFilter(this);
    // Children are filtered too, since Qt delivers mouse events, and drag events where a child
    // accepts drops, to the child itself. Widgets added after this point are not covered unless
    // HookControlMouseUp is called for them.
    for (QWidget* child : form_->findChildren<QWidget*>())
        child->installEventFilter(this);
}

TIDragDrop::~TIDragDrop()
{
    Release();
}

void TIDragDrop::Release()
{
    if (form_) {
        form_->removeEventFilter(this);
        for (QWidget* child : form_->findChildren<QWidget*>())
            child->removeEventFilter(this);
    }
    // Hooked controls may lie outside the form, so the loop above need not reach them. Entries
    // whose control is null are skipped.
    for (const Hooked& h : hooked_)
        if (h.control)
            h.control->removeEventFilter(this);
    hooked_.clear();
    // With form_ null, eventFilter passes drag events on, DropControl finds nothing and a second
    // Release has nothing to undo.
    form_ = nullptr;
}

QString TIDragDrop::GetDragText(QWidget* control)
{
    QString text;
    if (OnGetDragText)
        OnGetDragText(control, text);
    return text;
}

QPixmap TIDragDrop::DragImage()
{
    // Reads dragControl_, so the Start methods must set it before they call RunDrag.
    const QString caption = GetDragText(dragControl_);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(10);
    font.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics metrics(font);
    // A caption of 100 pixels gives an image of 135; one of 300 is capped at 200, which leaves 180
    // for the text, and the rest is elided.
    const int width = std::min(metrics.horizontalAdvance(caption) + 35, 200);
    QPixmap image(width, 20);
    image.fill(QColor(0x92, 0xA3, 0xCB));   // $CBA392
    QPainter p(&image);
    p.setPen(QColor(255, 255, 255, 200));
    p.drawLine(0, 0, width - 1, 0);
    p.drawLine(0, 0, 0, 19);
    p.setPen(QColor(0, 0, 0, 120));
    p.drawLine(width - 1, 0, width - 1, 19);
    p.drawLine(0, 19, width - 1, 19);
    p.setFont(font);
    p.setPen(Qt::white);
    const QRect text(10, 0, width - 20, 20);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(caption, Qt::ElideRight, text.width()));
    return image;
}

Qt::DropAction TIDragDrop::DropEffect(Qt::DropActions offered)
{
    if (!OnDragOverControl && (offered & Qt::CopyAction))
        return Qt::CopyAction;
    // Copy is preferred to move and move to link: an offer of move and link gives move.
    if (offered & Qt::CopyAction)
        return Qt::CopyAction;
    if (offered & Qt::MoveAction)
        return Qt::MoveAction;
    return offered & Qt::LinkAction ? Qt::LinkAction : Qt::IgnoreAction;
}

QWidget* TIDragDrop::DropControl(const QPoint& screenPoint) const
{
    if (!form_)
        return nullptr;
    QWidget* w = QApplication::widgetAt(screenPoint);
    // Also taken when the widget found belongs to another window, for example one lying over the
    // form.
    if (!w || (w != form_ && !form_->isAncestorOf(w))) {
        // Without a window system answer: descend from the form.
        const QPoint local = form_->mapFromGlobal(screenPoint);
        // childAt gives null over bare form area, so the form itself is then the target. A point
        // outside the form gives null.
        w = form_->rect().contains(local) ? form_->childAt(local) : nullptr;
        if (!w && form_->rect().contains(local))
            w = form_;
    }
    // Hidden or disabled controls cannot be targets; the search climbs to the nearest usable
    // parent, at most up to the form.
    while (w && w != form_ && (!w->isVisible() || !w->isEnabled()))
        w = w->parentWidget();
    if (w && w->parentWidget()) {
        // A scroll area's viewport is the widget actually hit, but handlers expect the control, so
        // its owner is returned instead.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget()); area && area->viewport() == w)
            w = area;
    }
    return w;
}

void TIDragDrop::DragOver(QDropEvent* event, QWidget* receiver)
{
    Qt::DropAction effect = DropEffect(event->possibleActions());
    if (OnDragOverControl) {
        // The event position is relative to the receiver, which may be a child, so it is turned
        // into screen coordinates before DropControl looks it up.
        const QPoint screen = receiver->mapToGlobal(event->position().toPoint());
        OnDragOverControl(DropControl(screen), screen, effect);
    }
    if (effect == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(effect);
    event->accept();
}

void TIDragDrop::Drop(QDropEvent* event, QWidget* receiver)
{
    const QMimeData* data = event->mimeData();
    const QPoint screen = receiver->mapToGlobal(event->position().toPoint());
    QWidget* control = DropControl(screen);
    const QString text = data ? DroppedText(data) : QString();
    if (data) {
        // The format is tested rather than the text, so text refused for its length still reaches
        // the handler, as an empty string.
        if (control && !control->isWindow() && OnDropText && HasPlainText(data))
            OnDropText(control, text);
        // One drop can lead to up to three calls of OnDropData: files or links, then RTF, then a
        // record. They share dropData_, which is cleared each time so that nothing from one kind
        // shows up in the next; the plain text goes along with each.
        auto deliver = [&](quint8 kind, auto fill) {
            if (!OnDropData)
                return;
            dropData_.Clear();
            dropData_.text = text;
            dropData_.kind = kind;
            fill(dropData_);
            OnDropData(control, dropData_);
        };
        const QStringList files = LocalFilesOf(data);
        // Links are looked for only when there are no local files, so kinds 0 and 1 exclude each
        // other.
        if (!files.isEmpty()) {
            deliver(0, [&](TDropSetOtherStruct& d) { d.files = files.join(QStringLiteral("\r\n")); });
        } else {
            const QStringList links = WebLinks(data);
            if (!links.isEmpty())
                deliver(1, [&](TDropSetOtherStruct& d) { d.files = links.join(QStringLiteral("\r\n")); });
        }
        TRtfDataFormat rtf;
        if (rtf.GetData(data))
            deliver(2, [&](TDropSetOtherStruct& d) {
                d.rtf = rtf.text;
                // ownDrag_ is set only while RunDrag is inside exec, so 1 means that the data came
                // from this same object.
                d.ownDrag = ownDrag_ ? 1 : 0;
            });
        if (data->hasFormat(DragDropMimeType())) {
            // Cut to the record's size, so FromBytes gets no more than kSize bytes; it may get
            // fewer.
            const QByteArray bytes = data->data(DragDropMimeType()).left(TKVDragDropRecord::kSize);
            deliver(3, [&](TDropSetOtherStruct& d) {
                d.record.FromBytes(bytes);
                d.ownDrag = ownDrag_ ? 1 : 0;
            });
        }
    }
    // The source never learns of a move, so it deletes nothing.
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
}

bool TIDragDrop::DragStarted(QWidget* control, const QPoint& mousePos) const
{
    if (!control || !(QApplication::mouseButtons() & Qt::LeftButton))
        return false;
    // mousePos is in the control's coordinates. With a start distance of 10, a move of 6 across
    // and 5 down counts 11 and starts a drag; 6 and 3 count 9 and do not.
    const QPoint moved = QCursor::pos() - control->mapToGlobal(mousePos);
    return moved.manhattanLength() >= QApplication::startDragDistance();
}

bool TIDragDrop::RunDrag(QWidget* control, const QPoint& mousePos, const TKVDragDropRecord& record)
{
    Q_UNUSED(mousePos);
    // Qt frees the drag; on X11 only once the receiver has fetched its data.
    auto* drag = new QDrag(control);
    auto* data = new QMimeData;
    // The text lets targets that do not know the record format take something from the drag.
    data->setText(GetDragText(control));
    data->setData(DragDropMimeType(), record.ToBytes());
    drag->setMimeData(data);
    drag->setPixmap(DragImage());
    drag->setHotSpot(QPoint(16, 16));
    ownDrag_ = true;
    try {
        // Blocks until the drag ends, and this object's own Drop can run meanwhile. Its result is
        // not used: RunDrag returns true for a cancelled drag too.
        drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
    } catch (...) {
        // Without this reset, later drops from elsewhere would be marked as own drags.
        ownDrag_ = false;
        throw;
    }
    ownDrag_ = false;
    return true;
}

bool TIDragDrop::StartDataSetDrag(QWidget* control, const QPoint& mousePos, db::DataSet* dataSet,
                                  const QString& textA, const QString& textB,
                                  std::function<bool(TKVDragDropRecord&)> fill)
{
    // Reset before the check, so a call that starts no drag leaves no control or result from an
    // earlier one.
    dragControl_ = nullptr;
    fillResult_ = 0;
    if (!DragStarted(control, mousePos))
        return false;
    dragControl_ = control;
    TKVDragDropRecord record;
    // Without a dataset the drag still runs, with a default record, fillResult_ at 0 and both
    // texts unused.
    if (dataSet) {
        fillResult_ = 1;
        if (fill) {
            fillResult_ = fill(record) ? 1 : 0;
        } else {
            QString type;
            fillResult_ = PackDataSetRecord(dataSet, record, type) ? 1 : 0;
            if (!fillResult_)
                FillDragDropRecord(record, type, nullptr);   // the text travels alone
        }
        // Set after filling, so the texts are applied whichever way the record was filled.
        record.SetTexts(textA, textB);
    }
    return RunDrag(control, mousePos, record);
}

bool TIDragDrop::StartRecordDrag(QWidget* control, const QPoint& mousePos, const TKVDragDropRecord& record)
{
    dragControl_ = nullptr;
    if (!DragStarted(control, mousePos))
        return false;
    dragControl_ = control;
    return RunDrag(control, mousePos, record);
}

void TIDragDrop::HookControlMouseUp(QWidget* control)
{
    if (!control)
        return;
    // One entry per control: a second call keeps the selection already recorded.
    for (const Hooked& h : hooked_)
        if (h.control == control)
            return;
    hooked_ << Hooked { control };
    control->installEventFilter(this);
}

QPair<int, int> TIDragDrop::HookedSelection(QWidget* control) const
{
    for (const Hooked& h : hooked_)
        if (h.control == control)
            return { h.selStart, h.selEnd };
    // The pair -1, -1 means that the control is not hooked.
    return { -1, -1 };
}

bool TIDragDrop::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        for (Hooked& h : hooked_) {
            if (h.control != widget)
                continue;
            // After the control's own handling.
            QMetaObject::invokeMethod(this, [this, control = h.control] {
                for (Hooked& e : hooked_) {
                    if (e.control != control || !control)
                        continue;
                    if (auto* line = qobject_cast<QLineEdit*>(control.data())) {
                        // Three characters selected from position 2 give 2 and 5; with no
                        // selection both ends are the cursor position, such as 4 and 4.
                        e.selStart = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
                        e.selEnd = e.selStart + int(line->selectedText().size());
                    } else if (auto* edit = qobject_cast<QTextEdit*>(control.data())) {
                        e.selStart = edit->textCursor().selectionStart();
                        e.selEnd = edit->textCursor().selectionEnd();
                    }
                    // Set for other kinds of control too, whose selStart and selEnd stay as they
                    // were.
                    e.mouseUp = true;
                }
            }, Qt::QueuedConnection);
        }
        // The release is only observed; the control must still receive it.
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove:
        // A hooked control outside the form also arrives here, and its drag events are left to
        // itself.
        if (!form_ || (widget != form_ && !form_->isAncestorOf(widget)))
            return false;
        DragOver(static_cast<QDropEvent*>(event), widget);
        // Returning true stops the event here, so the control's own drag handling does not see it.
        // The cast holds because Qt's enter and move events derive from QDropEvent.
        return true;
    case QEvent::DragLeave:
        if (!form_ || (widget != form_ && !form_->isAncestorOf(widget)))
            return false;
        if (OnDragLeave)
            OnDragLeave(this);
        return true;
    case QEvent::Drop:
        if (!form_ || (widget != form_ && !form_->isAncestorOf(widget)))
            return false;
        Drop(static_cast<QDropEvent*>(event), widget);
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}
