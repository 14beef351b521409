// The window where the user puts a mail's attachments together.
#include "documents/sending/attachmentsform.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QSizeGrip>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "documents/sending/docprovider.h"
#include "documents/splitterx.h"
#include "foundation/apperrors.h"
#include "foundation/filelinks.h"
#include "foundation/fileutils.h"
#include "foundation/formsetup.h"
#include "foundation/settings.h"
#include "foundation/strutils.h"
#include "foundation/usermode.h"
#include "foundation/workstation.h"
#include "platform/seams.h"
#include "uikit/flatbutton.h"
#include "uikit/flatcontrols.h"
#include "uikit/formlook.h"
#include "uikit/placement.h"

namespace {

// Lets the user gather a mail's attachments in attachlist and tick internal documents in IntAtt.
// The lists hold the state: SetLines and SetInternalDocuments fill them, Lines and CheckedInternal
// read them back. Files picked through a folder button come in by AddFilesToList on a copy of the
// lines, while clipboard and drop go through AddFiles, which only appends. Keys reach HandleKey
// through an event filter and end in the same click methods as the buttons. The window closes with
// mrOk or mrCancel as its modal result.
const QString kPurpose = QStringLiteral("TFAttachmentsForm");
const QString kShiftHint = QStringLiteral("+Shift wählt Standardverzeichnis");

// An empty folder stays empty, since a lone "/" would name the root and FolderButton tests for
// empty. "C:/Mail" becomes "C:/Mail/", while "C:\Mail\" is returned as it is.
QString WithSeparator(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    return folder + QLatin1Char('/');
}

// Lines with a path ellipsis, 3 pixels in, as high as their text times 1.2.
class TAttachDelegate : public TSendLineDelegate {
public:
    TAttachDelegate(QObject* parent, bool elide) : TSendLineDelegate(parent), elide_(elide) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The internal list must take this way: the drawing below paints text only, so the check
        // boxes of its lines would vanish.
        if (!elide_) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        // The view uses one painter for its lines, so the pen set here must not leak into the next
        // one.
        p->save();
        p->fillRect(option.rect, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
        p->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
        const QRect r = option.rect.adjusted(3, 0, -3, 0);
        const QString text = index.data(Qt::DisplayRole).toString();
        p->drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                    option.fontMetrics.elidedText(text, Qt::ElideMiddle, r.width()));
        p->restore();
    }

private:
    bool elide_;
};

TFlatButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int width)
{
    auto* b = new TFlatButton(parent);
    b->setObjectName(QLatin1String(name));
    b->SetCaption(caption);
    b->setFixedSize(width, 26);
    return b;
}

// Changes the Base role alone and keeps the rest of the list's palette. TAttachDelegate fills
// unselected lines with that role, so the lines follow the colour too.
void SetListColor(QListWidget* list, bool focused)
{
    QPalette pal = list->palette();
    pal.setColor(QPalette::Base, focused ? QApplication::palette().color(QPalette::ToolTipBase) : QColor(Qt::white));
    list->setPalette(pal);
}

} // namespace

TAttachListBox::TAttachListBox(QWidget* parent) : THintListBox(parent)
{
    // Lets the view measure one line and use its height for the rest, which requires that lines
    // never differ in height.
    setUniformItemSizes(true);
    // No focus event has come yet, so the unfocused colour is set by hand.
    SetListColor(this, false);
}

void TAttachListBox::focusInEvent(QFocusEvent* event)
{
    THintListBox::focusInEvent(event);
    SetListColor(this, true);
}

void TAttachListBox::focusOutEvent(QFocusEvent* event)
{
    THintListBox::focusOutEvent(event);
    SetListColor(this, false);
}

// ---------------------------------------------------------------------------

QString TFAttachmentsForm::StandardFolder()
{
    // Trimming makes a setting of blanks count as no folder.
    const QString folder = GetTorvelSettings().PrinterDef->AttachFolder.trimmed();
    return WithSeparator(folder);
}

// Returns an empty text when GetPdfFolder throws. FolderButton then leaves the remembered folder
// alone.
QString TFAttachmentsForm::StandardPdfFolder()
{
    QString folder;
    try {
        folder = GetTorvelSettings().PrinterDef->GetPdfFolder();
    } catch (const std::exception&) {
        // no PDF folder set up: the file dialog starts in the working folder
    }
    return WithSeparator(folder);
}

TFAttachmentsForm::TFAttachmentsForm(QWidget* parent) : TForm(parent, QStringLiteral("FAttachmentsForm"))
{
    SetCaption(QStringLiteral("Anhänge für Email auswählen"));
    SetPosition(poScreenCenter);
    resize(526, 335);
    setMinimumSize(526, 300);
    setFont(QFont(QStringLiteral("Tahoma"), 9));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 0);
    root->setSpacing(4);
    auto* top = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("Dateien auswählen:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    top->addWidget(Label1);
    fatt1 = MakeButton(this, "fatt1", QStringLiteral("Standardverzeichnis"), 150);
    fatt2 = MakeButton(this, "fatt2", QStringLiteral("Standard-PDF-Verzeichnis"), 170);
    top->addWidget(fatt1);
    top->addWidget(fatt2);
    top->addStretch(1);
    root->addLayout(top);

    SplitterX1 = new TSplitterX(Qt::Vertical, this);
    SplitterX1->setObjectName(QStringLiteral("SplitterX1"));
    attachlist = new TAttachListBox(SplitterX1);
    attachlist->setObjectName(QStringLiteral("attachlist"));
    attachlist->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A view does not take ownership of its delegate, so the list is made its parent and frees it.
    attachlist->setItemDelegate(new TAttachDelegate(attachlist, true));
    // The hint ignores the index it is given and shows the full text of the current line, which
    // the delegate may have shortened.
    attachlist->OnHint = [this](int) {
        QListWidgetItem* current = attachlist->currentItem();
        return current ? current->text() : QStringLiteral("leer");
    };
    PITATT = new QWidget(SplitterX1);
    PITATT->setObjectName(QStringLiteral("PITATT"));
    auto* intern = new QVBoxLayout(PITATT);
    intern->setContentsMargins(0, 0, 0, 0);
    auto* internTop = new QHBoxLayout;
    LabelIntern = new QLabel(QStringLiteral("Dateien aus dem internen Feld des Dokumentes auswählen:"), PITATT);
    internTop->addWidget(LabelIntern, 1);
    CheckAll = new TFlatSpeedButton(PITATT);
    CheckAll->setObjectName(QStringLiteral("CheckAll"));
    CheckAll->SetCaption(QStringLiteral("\u2713"));
    CheckAll->setToolTip(QStringLiteral("Alle Auswählen"));
    CheckAll->setFixedSize(24, 20);
    CheckAll->hide();
    internTop->addWidget(CheckAll);
    intern->addLayout(internTop);
    IntAtt = new TAttachListBox(PITATT);
    IntAtt->setObjectName(QStringLiteral("IntAtt"));
    IntAtt->setItemDelegate(new TAttachDelegate(IntAtt, false));
    intern->addWidget(IntAtt, 1);
    // Keeps the attachment list from being dragged down to nothing.
    SplitterX1->setCollapsible(0, false);
    root->addWidget(SplitterX1, 1);
    // The internal part stays hidden until SetInternalDocuments finds at least one file.
    PITATT->hide();

    PButtons = new QWidget(this);
    PButtons->setFixedHeight(36);
    auto* buttons = new QHBoxLayout(PButtons);
    buttons->setContentsMargins(0, 2, 0, 0);
    FDelete = MakeButton(PButtons, "FDelete", QStringLiteral("L&öschen"), 90);
    fclip = MakeButton(PButtons, "fclip", QStringLiteral("Einfügen"), 90);
    fclip->setToolTip(QStringLiteral("Sie können einfügen:\r\n1. Dateien aus dem Explorer (kopieren)\r\n2. "
                                     "PDF-Listendruck, direkt nach Erstellung"));
    attprev = MakeButton(PButtons, "attprev", QStringLiteral("Vorschau"), 90);
    attprev->setToolTip(QStringLiteral("Anhang mit verknüpften Programm öffnen"));
    FlatButton_change_faxnumber = MakeButton(PButtons, "FlatButton_change_faxnumber", QStringLiteral("&Weiter"), 100);
    FlatButton_change_faxnumber->SetModalResult(mrOk);
    buttons->addWidget(FDelete);
    buttons->addWidget(fclip);
    buttons->addWidget(attprev);
    buttons->addStretch(1);
    buttons->addWidget(FlatButton_change_faxnumber);
    auto* grip = new QSizeGrip(PButtons);
    buttons->addWidget(grip, 0, Qt::AlignBottom | Qt::AlignRight);
    root->addWidget(PButtons);

    // Creation.
    DoFormSetup(this, false);
    setAcceptDrops(true);
    // The tooltips keep the folders as they were when the window was built; FolderButton reads the
    // settings anew at each use.
    fatt1->setToolTip(StandardFolder() + QStringLiteral("\r\n") + kShiftHint);
    fatt2->setToolTip(StandardPdfFolder() + QStringLiteral("\r\n") + kShiftHint);

    fatt1->OnClick = [this](QObject*) { RunGuarded([this] { fatt1Click(); }); };
    fatt2->OnClick = [this](QObject*) { RunGuarded([this] { fatt2Click(); }); };
    FDelete->OnClick = [this](QObject*) { RunGuarded([this] { FDeleteClick(); }); };
    fclip->OnClick = [this](QObject*) { RunGuarded([this] { fclipClick(); }); };
    attprev->OnClick = [this](QObject*) { RunGuarded([this] { attprevClick(); }); };
    CheckAll->OnClick = [this](QObject*) { RunGuarded([this] { CheckAllClick(); }); };
    FlatButton_change_faxnumber->OnClick = [this](QObject*) { SetModalResult(mrOk); };
    for (QListWidget* list : {static_cast<QListWidget*>(attachlist), static_cast<QListWidget*>(IntAtt)})
        connect(list, &QListWidget::itemDoubleClicked, this, [this] { RunGuarded([this] { attprevClick(); }); });

    installEventFilter(this);
    // This must come after the controls are built: a child created later would not have its keys
    // passed to HandleKey.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    SetModalOwnerWndParent(this);
}

TFAttachmentsForm::~TFAttachmentsForm() = default;

// An empty text changes nothing, so an earlier list remains. A text without links clears the list
// and returns before the internal part is shown.
void TFAttachmentsForm::SetInternalDocuments(const QString& text)
{
    if (text.isEmpty())
        return;
    QStringList files;
    ExtractLinkedFiles(text, files);
    IntAtt->clear();
    for (const QString& f : files) {
        auto* item = new QListWidgetItem(f, IntAtt);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The check state has to be set even for an unticked line; with the flag alone Qt draws no
        // check box.
        item->setCheckState(Qt::Unchecked);
    }
    if (IntAtt->count() == 0)
        return;
    PITATT->show();
    SplitterX1->show();
    CheckAll->show();
}

QStringList TFAttachmentsForm::Lines() const { return ListLines(attachlist); }

void TFAttachmentsForm::SetLines(const QStringList& lines) { SetListLines(attachlist, lines); }

QStringList TFAttachmentsForm::CheckedInternal() const
{
    return ListLines(IntAtt, [](const QListWidgetItem* item) { return item->checkState() == Qt::Checked; });
}

// Focuses the first list that has lines, attachments before internal documents, so that keys and
// preview have a current line at once. With both empty the focus is left alone.
void TFAttachmentsForm::FormShow()
{
    if (attachlist->count() > 0) {
        attachlist->setCurrentRow(0);
        attachlist->setFocus();
    } else if (IntAtt->count() > 0) {
        IntAtt->setCurrentRow(0);
        IntAtt->setFocus();
    }
}

// Opens the file choice for button 1 or 2. The suffix gives each button its own remembered folder,
// and the list is replaced only after the choice returned without an exception.
void TFAttachmentsForm::FolderButton(int index)
{
    const QString purpose = kPurpose + (index == 1 ? QStringLiteral("-1") : QStringLiteral("-2"));
    const QString folder = index == 1 ? StandardFolder() : StandardPdfFolder();
    int& used = index == 1 ? Used1 : Used2;
    const bool shift = GetKeyboardShiftState() & 1;
    try {
        // The first use in this window, or Shift, puts the start folder back to the standard one.
        // Later uses start where InsertFiles last remembered a pick: after choosing from C:/Tmp,
        // the second click opens there.
        if ((shift || used == 0) && !folder.isEmpty())
            RememberFolder(purpose, folder);
        // Counted before the dialog runs, so a cancelled choice also uses up the first time.
        ++used;
        QStringList lines = Lines();
        AddFilesToList(purpose, QStringLiteral("Alle Dateien|*.*"), lines, true);
        SetLines(lines);
    } catch (...) {
        // The window comes back to the front after a failure as well; the exception then goes on
        // to the caller's RunGuarded.
        QApplication::processEvents();
        BringWindowToForeground(this);
        throw;
    }
    QApplication::processEvents();
    BringWindowToForeground(this);
}

void TFAttachmentsForm::fatt1Click() { FolderButton(1); }
void TFAttachmentsForm::fatt2Click() { FolderButton(2); }

void TFAttachmentsForm::FDeleteClick()
{
    // Runs backwards because takeItem moves the later rows up. With rows 1 and 2 selected, going
    // forward would take row 1 and then step over the old row 2. The taken item belongs to the
    // caller, hence the delete.
    for (int i = attachlist->count() - 1; i >= 0; --i)
        if (attachlist->item(i)->isSelected())
            delete attachlist->takeItem(i);
}

void TFAttachmentsForm::AddFiles(const QStringList& files)
{
    QStringList lines = Lines();
    // Lines from this index on are the new ones. With 3 lines and two files, one of them already
    // linked, the copy grows to 4 and only index 3 is added. This relies on AddFileLink appending
    // at the end; the existing items keep their selection.
    const int before = int(lines.size());
    for (const QString& f : files)
        AddFileLink(f, lines);
    for (int i = before; i < lines.size(); ++i)
        attachlist->addItem(lines.at(i));
}

void TFAttachmentsForm::fclipClick()
{
    QStringList files;
    if (GetFilesFromClipboard(files))
        AddFiles(files);
}

void TFAttachmentsForm::attprevClick()
{
    // The internal list counts only while it has the focus; otherwise the current attachment line
    // is opened.
    if (IntAtt->hasFocus() && IntAtt->currentItem()) {
        OpenFileLink(IntAtt->currentItem()->text());
        return;
    }
    if (attachlist->currentItem())
        OpenFileLink(attachlist->currentItem()->text());
}

void TFAttachmentsForm::CheckAllClick()
{
    for (int i = 0; i < IntAtt->count(); ++i)
        IntAtt->item(i)->setCheckState(Qt::Checked);
    IntAtt->setFocus();
}

bool TFAttachmentsForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* target = qobject_cast<QWidget*>(watched);
        // A key that a control ignores travels up through its parents, and their filters see it
        // again. Only the focused control and the window itself are examined, or any widget while
        // nothing has the focus.
        if (target && (target == QApplication::focusWidget() || target == this || !QApplication::focusWidget()))
            return HandleKey(static_cast<QKeyEvent*>(event));
    }
    return TForm::eventFilter(watched, event);
}

bool TFAttachmentsForm::HandleKey(QKeyEvent* e)
{
    // Drops other flags such as the keypad one, which would make Insert on the number pad look
    // like a modified key and break the exact comparison with Ctrl.
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        SetModalResult(mrOk);
        return true;
    case Qt::Key_Escape:
        SetModalResult(mrCancel);
        return true;
    case Qt::Key_Insert:
        // Insert alone opens the PDF folder, with Shift, Ctrl or Alt the standard folder. A held
        // Shift is also seen by FolderButton, which then resets the start folder.
        RunGuarded([&] { mods ? fatt1Click() : fatt2Click(); });
        return true;
    case Qt::Key_Delete:
        RunGuarded([this] { FDeleteClick(); });
        return true;
    case Qt::Key_X:
        if (mods == Qt::ControlModifier) {
            RunGuarded([this] { FDeleteClick(); });
            return true;
        }
        break;
    case Qt::Key_V:
        if (mods == Qt::ControlModifier) {
            RunGuarded([this] { fclipClick(); });
            return true;
        }
        break;
    default:
        break;
    }
    // False lets the key go on to the control, so arrows and blanks still work in the lists.
    return false;
}

void TFAttachmentsForm::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepts whatever is dragged in; whether it holds files is looked at only in dropEvent.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TFAttachmentsForm::dragMoveEvent(QDragMoveEvent* event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TFAttachmentsForm::dropEvent(QDropEvent* event)
{
    // Copy is forced so that the source does not treat the drop as a move of its files.
    event->setDropAction(Qt::CopyAction);
    QStringList files;
    if (GetFilesFromDataObject(files, event->mimeData()) == 0)
        RunGuarded([&] { AddFiles(files); });
    event->accept();
}
