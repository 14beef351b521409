// HTML dropped from a browser onto a long-text window, pictures fetched under a note.
#include "longtext/editor/htmldrop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include "foundation/apperrors.h"
#include "longtext/actions/importimage.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvahelpers.h"
#include "longtext/editor/longtextedit.h"
#include "uikit/flatcontrols.h"

// Takes over HTML that is dropped on an editor and inserts it while a note tells of the download.
// HTMLOleDrop first sorts out the drops it leaves to the editor; for these doDefault stays true,
// and it turns false once a drop is handled or refused here. The note is shown before the import
// and freed after it, also when the import throws, and the destructor frees one that is still
// there.
THTMLOleDrop::THTMLOleDrop(QWidget* editorWindow) : QObject(editorWindow), window_(editorWindow) {}

THTMLOleDrop::~THTMLOleDrop()
{
    FreeNote();
}

void THTMLOleDrop::ShowNote()
{
    if (note_ || !window_)
        return;
    auto* note = new TFlatPanel(window_);
    note->setObjectName(QStringLiteral("DownloadNote"));
    note->setAttribute(Qt::WA_OpaquePaintEvent);
    note->resize(185, 41);
    note->move(window_->width() / 2 - note->width() / 2, window_->height() / 2 - note->height() / 2);
    note->SetCaption(QStringLiteral("Download der Daten.."));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    font.setBold(true);
    note->setFont(font);
    QPalette pal = note->palette();
    pal.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    note->setPalette(pal);
    note->SetColor(0x79E1FF);
    note->show();
    note->raise();
    // Painted at once, because the import follows in the same call and keeps the event loop from
    // painting the note.
    note->repaint();
    note_ = note;
}

void THTMLOleDrop::FreeNote()
{
    // The pointer is already null when the window has deleted the note as its child, and deleting
    // null does nothing.
    delete note_.data();
    note_ = nullptr;
}

void THTMLOleDrop::HTMLOleDrop(TLongTextEdit* sender, QDropEvent* event, bool& doDefault)
{
    doDefault = true;
    if (!sender || !event)
        return;
    // A drag out of the same editor is the editor's own move or copy.
    const QObject* source = event->source();
    if (source && (source == sender || source == sender->viewport() ||
                   (source->isWidgetType() && sender->isAncestorOf(static_cast<const QWidget*>(source)))))
        return;
    const QMimeData* data = event->mimeData();
    const QString html = QStringLiteral("text/html");
    // Our own long-text data (another editor's drag) reads whole, pictures included.
    if (!data || !data->hasFormat(html) || data->hasFormat(QLatin1String(kLongTextMimeType)))
        return;
    const QByteArray raw = data->data(html);
    if (raw.isEmpty())
        return;
    doDefault = false;
    // Measured in raw bytes before decoding: 16,777,216 still pass, one more is refused. With
    // doDefault already false the editor does not insert the data either.
    if (raw.size() > kMaxDroppedHtml) {
        event->ignore();
        return;
    }
    const QString text = data->html();
    event->acceptProposedAction();

    QPointer<TLongTextEdit> editor = RVASettings().DefaultControl ? RVASettings().DefaultControl.data() : sender;
    // The drop point is a place in the sender only; another default control takes the HTML at its
    // own caret.
    if (editor == sender)
        sender->setTextCursor(sender->cursorForPosition(event->position().toPoint()));
    // Guards the cleanup in case this object is destroyed during the import.
    QPointer<THTMLOleDrop> self(this);
    ShowNote();
    {
        struct Cleanup {
            QPointer<THTMLOleDrop>& self;
            ~Cleanup()
            {
                if (self)
                    self->FreeNote();
            }
        } cleanup{self};
        TImageImportBracket bracket(RVAEvents().CurrentAction, editor);
        try {
            InsertHTML(editor, text);
        } catch (const std::exception&) {
            // a drop that cannot be inserted leaves the document as it was; nothing is half-inserted
        }
    }
}
