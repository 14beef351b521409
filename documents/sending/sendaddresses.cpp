// The send dialog's address and attachment aids: further recipients, suggestions
// from the destination list, the address fields' menu, the large address window,
// drops, the attachment list's commands, recent PDFs and the document-management link.
#include "documents/sending/senddlg.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>

#include "documents/links/dmslink.h"
#include "documents/printing/pdfhistory.h"
#include "documents/sending/addresslines.h"
#include "documents/sending/attachmentsform.h"
#include "documents/sending/chipedit.h"
#include "documents/sending/sendplugins.h"
#include "documents/spooler/mailtextpaths.h"
#include "editcontrols/dccombobox.h"
#include "editcontrols/dcedit.h"
#include "foundation/apperrors.h"
#include "foundation/droptarget.h"
#include "foundation/filelinks.h"
#include "foundation/fileutils.h"
#include "foundation/strutils.h"
#include "uikit/editpopup.h"
#include "uikit/flatbutton.h"
#include "uikit/flatcontrols.h"
#include "uikit/oxmenu.h"
#include "uikit/placement.h"
#include "editcontrols/suggestlistbox.h"
#include "editcontrols/textbox.h"

namespace {

// Fills the address fields and the attachment list of the send dialog from sources other than
// typing: a recipients file, the destination list, drops, the clipboard, the PDF history and the
// attachments window. InstallAddressAids wires the drops, while menu and suggestions draw their
// addresses from DestinationLines. Commands that add files extend a copy of AttachmentLines and
// hand it back through SetAttachmentLines; those that delete rows recolour the attachment button
// themselves. A file-wide pointer to the open attachments window blocks drops while that window
// works on its own copy of the list.
const QString kEditEntry = QStringLiteral("Bearbeiten..");
const int kMaxAddressItems = 11;
// In bytes: 1 << 20 is 1048576. ReadTextLines returns no lines for a larger file.
const qint64 kMaxTextFile = 1 << 20;
// Bounds the whole attachment list, lines already present included, not just the files of one
// drop.
const int kMaxDroppedFiles = 10000;

// The attachments window open from a send dialog; none when closed.
QPointer<TFAttachmentsForm> gOpenAttachments;

// Line ends are made uniform before the split, CR LF first: replacing the lone CR first would turn
// each CR LF into two line ends. The empty part behind a final line end is dropped, so "a", CR LF,
// "b", CR LF gives the two lines a and b.
QStringList ReadTextLines(const QString& path)
{
    QFile f(path);
    if (f.size() > kMaxTextFile || !f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.read(kMaxTextFile));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.remove(QChar(0));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// An empty part counts as not contained, whereas QString::contains alone would answer yes to it.
bool ContainsIgnoringCase(const QString& text, const QString& part)
{
    return !part.isEmpty() && text.contains(part, Qt::CaseInsensitive);
}

// Files dropped on the attachment list: taken only while the dialog says so.
class TAttachmentDrops : public QObject {
public:
    explicit TAttachmentDrops(TSendDlg* dialog) : QObject(dialog), dialog_(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Drag enter and drag move events both derive from QDropEvent, which carries the mime
            // data, so one cast serves both cases.
            auto* e = static_cast<QDropEvent*>(event);
            if (dialog_->CanDropAttachments() && e->mimeData()->hasUrls())
                e->acceptProposedAction();
            else
                e->ignore();
            // Filtered out even when refused, so that the list's own drag handling does not answer
            // instead.
            return true;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            if (!dialog_->CanDropAttachments() || !e->mimeData()->hasUrls()) {
                e->ignore();
                return true;
            }
            QStringList files;
            GetFilesFromDataObject(files, e->mimeData());
            e->acceptProposedAction();
            RunGuarded([&] { dialog_->DropFilesOnAttachments(files); });
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    TSendDlg* dialog_;
};

} // namespace

// While the attachments window is open its lines will replace the list on OK, so files dropped
// meanwhile would be lost.
bool TSendDlg::CanDropAttachments() const { return !gOpenAttachments && MailMode(); }

void TSendDlg::InstallAddressAids()
{
    // The four fields share DropTextOnField, which tells the subject from the address fields by
    // comparing pointers.
    for (QWidget* field : {static_cast<QWidget*>(FlatEdit_faxnumber_), static_cast<QWidget*>(DCCC),
                           static_cast<QWidget*>(DCBCC), static_cast<QWidget*>(edsubject)}) {
        auto* target = new TDMTextTarget(this);
        target->SetAcceptedFormats(TDMTextTarget::fmText | TDMTextTarget::fmUrl);
        target->SetAcceptorControl(field);
        target->OnCustomDrop = [this, field](const QString& text, int, const QPoint&) {
            RunGuarded([&] { DropTextOnField(field, text); });
            return true;
        };
    }
    auto* drops = new TAttachmentDrops(this);
    LBAttach0091->setAcceptDrops(true);
    // In a Qt scroll area the drag events arrive at the viewport, so list and viewport both accept
    // drops and both carry the filter.
    LBAttach0091->viewport()->setAcceptDrops(true);
    LBAttach0091->installEventFilter(drops);
    LBAttach0091->viewport()->installEventFilter(drops);
    for (TSuggestListBox* list : {SuggestDestination, SuggestCC, SuggestBCC}) {
        list->EditorFlag1 = 1;
        list->EditorFlag2 = 0;
    }
}

// ---- further recipients ------------------------------------------------------

QString TSendDlg::FurtherRecipientsFile() const
{
    // An empty result means there is no file, and both reading and writing are then skipped.
    // Folder and name are joined as they stand, with no separator added.
    return MailTextPaths ? MailTextPaths->Folder + kAddMailAddressesFile : QString();
}

// The edit entry is appended last even when there is no file; secondsenderlstChange recognises it
// by that position and not by its text.
void TSendDlg::LoadFurtherRecipients()
{
    QStringList lines;
    const QString file = FurtherRecipientsFile();
    if (!file.isEmpty() && QFile::exists(file))
        lines = ReadTextLines(file);
    lines << kEditEntry;
    secondsenderlst->SetItems(lines);
}

void TSendDlg::secondsenderlstChange()
{
    QStringList items = secondsenderlst->Items();
    // Taking back the choice below can bring control here again with index -1, which has to end at
    // once.
    const int index = secondsenderlst->ItemIndex();
    if (index < 0 || index >= items.size())
        return;
    // no entry stays chosen, so that choosing the same one again acts again
    const auto chooseNone = [this] { secondsenderlst->SetItemIndex(-1); };
    // With three addresses the list has four entries: index 0 to 2 puts an address into the
    // destination field, index 3 opens the editor.
    if (index < items.size() - 1) {
        FlatEdit_faxnumber_->setText(items.at(index));
        chooseNone();
        return;
    }
    // The edit entry is removed so that it neither appears in the editor nor reaches the file; it
    // is put back below, also when the editor is cancelled.
    items.removeLast();
    QStringList lines = items;
    if (ShowFullMemo(0, 0, false, lines, QStringLiteral("Emailadressen bearbeiten"), 20000, nullptr, 0,
                     QStringLiteral("TSendTargetChanger.SecondSenderList.Editor"), true) == 1) {
        items = lines;
        const QString file = FurtherRecipientsFile();
        if (!file.isEmpty()) {
            // A failed write is reported, but the edited lines still go into the list, so they can
            // be used in this dialog.
            try {
                WriteHistoryLines(file, items);
            } catch (const std::exception& e) {
                ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Die weiteren Empfänger konnten nicht gespeichert werden.<BR>"));
            }
        }
    }
    items << kEditEntry;
    const bool blocked = secondsenderlst->blockSignals(true);
    secondsenderlst->SetItems(items);
    secondsenderlst->blockSignals(blocked);
    chooseNone();
}

// ---- suggestions and the address menu -----------------------------------------

void TSendDlg::LoadSuggestions(TSuggestListBox* list)
{
    if (!list)
        return;
    // A list that still has the count left by its last fill is not filled again. A count of 0 is
    // the exception, so a list that was empty last time gets another try.
    const int filledCount = suggestionsFilled_.value(list, 0);
    if (list->Entries.Count() == filledCount && filledCount != 0)
        return;
    for (const QString& line : DestinationLines()) {
        TSDObject instruction;
        // The line is put in the bracketed form of an instruction so that the destination can be
        // parsed out of it. The test for @ below keeps fax numbers out, and IndexOf keeps each
        // address single.
        ReadInstruction(instruction, QStringLiteral("[ ") + line + QStringLiteral(" ]"));
        const QString destination = instruction.Destination;
        if (destination.contains(QLatin1Char('@')) && list->Entries.IndexOf(destination) < 0)
            list->Entries.Add(destination);
    }
    suggestionsFilled_.insert(list, list->Entries.Count());
}

// Leaves out what the field already contains and repeats that differ only in case. The cut to 11
// entries comes after the sort, so the menu shows the first ones in the alphabet and not the first
// ones found.
QStringList TSendDlg::OfferedAddresses(const QString& fieldText) const
{
    if (!MailMode())
        return {};
    QStringList found;
    for (const QString& line : DestinationLines()) {
        const QString address = ExtractEmailAddress(line);
        if (address.contains(QLatin1Char('@')) && !ContainsIgnoringCase(fieldText, address) &&
            !found.contains(address, Qt::CaseInsensitive))
            found << address;
    }
    found.sort(Qt::CaseInsensitive);
    return found.mid(0, kMaxAddressItems);
}

void TSendDlg::SendPopupMenuPopup()
{
    auto* menu = static_cast<TTextoxPopupMenu*>(SendPopupMenu);
    // The address entries stand behind the standard items, so they are taken off from the end
    // until only the standard items remain. Otherwise each opening of the menu would add another
    // set.
    while (menu->Count() > menu->StandardItemCount()) {
        TMenuItem* extra = menu->Items(menu->Count() - 1);
        menu->Remove(extra);
        delete extra;
    }
    auto* field = qobject_cast<::TDCChoiceEdit*>(menu->PopupComponent());
    if (!field)
        return;
    // The three address fields share this menu, so its actions remember the field it was opened
    // on. The guarded pointer turns null if that field is deleted first.
    const QPointer<::TDCChoiceEdit> target = field;
    for (const QString& address : OfferedAddresses(field->text())) {
        // Menu captions are read as markup, hence the escaping; the field gets the plain address.
        // Its text is checked again on the click because it may have changed since the menu was
        // built.
        AddSendMenuItem(menu, QStringLiteral("Einfügen: ") + HtmlEscape(address), [target, address](TMenuItem*) {
            if (target && !ContainsIgnoringCase(target->text(), address))
                target->setText(target->text() + QLatin1Char(' ') + address);
        });
    }
    AddSendMenuItem(menu, QStringLiteral("-"), {});
    TMenuItem* big = AddSendMenuItem(menu, QStringLiteral("Grosses Fenster"), [this, target](TMenuItem*) {
        if (target)
            EditAddressesInBigWindow(target);
    });
    // A provider text is read-only in the field, so the large window must not offer a way to edit
    // it.
    big->SetEnabled(!IsSendProvider(field->text()));
}

// The text is brought to a comma-separated list and shown with one address per line, without angle
// brackets. Only a result of 1 writes it back, joined with spaces: two lines become one text with
// a blank between the addresses.
void TSendDlg::EditAddressesInBigWindow(::TDCChoiceEdit* field)
{
    if (!field)
        return;
    TEmailLineParser parser;
    QString text = parser.FormatAddressList(field->text());
    text.remove(QLatin1Char('<'));
    text.remove(QLatin1Char('>'));
    QStringList lines = text.split(QLatin1Char(','));
    for (QString& line : lines)
        line = line.trimmed();
    if (ShowFullMemo(0, 0, false, lines, QStringLiteral("Bearbeiten"), 20000, nullptr, 0,
                     QStringLiteral("TSendTargetChanger.Send.Editor.Adress"), false) != 1)
        return;
    QString joined = lines.join(QLatin1Char(' '));
    joined.remove(QLatin1Char('<'));
    joined.remove(QLatin1Char('>'));
    field->setText(joined);
}

// ---- drops ---------------------------------------------------------------------

void TSendDlg::DropTextOnField(QWidget* field, const QString& text)
{
    auto* edit = qobject_cast<::TDCChoiceEdit*>(field);
    if (!edit || text.isEmpty())
        return;
    if (edit == edsubject) {
        // The subject takes the whole text at the cursor, in place of any selection, while an
        // address field takes only the address found in the text and appends it.
        edit->insert(text);
        return;
    }
    const QString address = ExtractEmailAddress(text);
    if (address.isEmpty())
        return;
    if (ContainsIgnoringCase(edit->text(), address)) {
        MessageBeep(0);
        return;
    }
    edit->setText(edit->text() + QLatin1Char(' ') + address);
}

void TSendDlg::DropFilesOnAttachments(const QStringList& files)
{
    if (!CanDropAttachments())
        return;
    QStringList lines = AttachmentLines();
    for (const QString& file : files) {
        if (lines.size() >= kMaxDroppedFiles)
            break;
        // Compared with the growing list, so a file named twice in one drop is added once.
        if (!lines.contains(file))
            lines << file;
    }
    SetAttachmentLines(lines);
    ColorAttachButton();
    BringWindowToForeground(this);
}

// ---- the attachment list ---------------------------------------------------------

void TSendDlg::oxPopupMenu1Popup()
{
    // The two document items need mail mode, an available document management and their own key:
    // an address id other than 0, or an order number that is not empty.
    const bool mail = MailMode();
    const bool filled = LBAttach0091->count() > 0;
    const bool dms = mail && IsDmsAvailable();
    Entfernen1->SetEnabled(mail && filled);
    Kopieren1->SetEnabled(mail && filled);
    Einfuegen1->SetEnabled(mail);
    ZuletztPDF1->SetVisible(mail && Tag != 0);
    AnhaengeFenster1->SetVisible(mail);
    DokumenteAdresse1->SetEnabled(dms && LinkParameters.Adress.AddressId != 0);
    DokumenteAuftrag1->SetEnabled(dms && !LinkParameters.Order.OrderNumber.isEmpty());
}

void TSendDlg::Einfuegen1Click()
{
    if (!MailMode())
        return;
    QStringList files;
    if (!GetFilesFromClipboard(files) || files.isEmpty())
        return;
    QStringList lines = AttachmentLines();
    for (const QString& file : files)
        AddFileLink(file, lines);
    SetAttachmentLines(lines);
    ColorAttachButton();
}

QStringList TSendDlg::SelectedAttachments() const
{
    return ListLines(LBAttach0091, [](const QListWidgetItem* item) { return item->isSelected(); });
}

void TSendDlg::Entfernen1Click()
{
    // Runs from the end because takeItem moves the later rows up: with rows 1 and 2 selected, a
    // forward loop would remove row 1 and then step over the old row 2. takeItem also passes
    // ownership to the caller, hence the delete.
    for (int i = LBAttach0091->count() - 1; i >= 0; --i)
        if (LBAttach0091->item(i)->isSelected())
            delete LBAttach0091->takeItem(i);
    ColorAttachButton();
}

void TSendDlg::Kopieren1Click()
{
    QStringList files;
    for (const QString& line : SelectedAttachments()) {
        // A line that cannot be resolved to a file goes to the clipboard as it stands.
        const QString file = ResolveFileLink(line, true);
        files << (file.isEmpty() ? line : file);
    }
    if (!files.isEmpty())
        CopyFilesToClipboard(files);
}

void TSendDlg::ZuletztPDF1Click()
{
    // the window stays open beside the dialog: its list lives with the callback
    auto picked = std::make_shared<QStringList>();
    const QPointer<TSendDlg> self = this;
    ShowPDFHistory(Tag, DataFolder, picked.get(), this, [self, picked] {
        // The callback can be called after the dialog is deleted; the guarded pointer is null
        // then.
        if (!self)
            return;
        QStringList lines = self->AttachmentLines();
        for (const QString& file : *picked)
            if (!lines.contains(file))
                lines << file;
        // Emptied after use, so that the next choice in the still open window does not bring the
        // earlier files again.
        picked->clear();
        self->SetAttachmentLines(lines);
        self->ColorAttachButton();
    });
}

void TSendDlg::DokumenteAdresse1Click()
{
    const TWQD2AdressParameter& a = LinkParameters.Adress;
    StartDmsForAddress(LinkParameters.DataFolder, a.AddressId, a.KNR, a.AddressId, a.NNAME, a.ABT, a.ORT,
                       a.ADR_42_);
}

void TSendDlg::DokumenteAuftrag1Click()
{
    const TWQD2OrderParameter& o = LinkParameters.Order;
    // The link file with the internal documents is written first, so it is there when the document
    // management starts.
    WriteOrderLinkFile(InternalDocuments, o.OrderNumber);
    StartDmsForOrder(LinkParameters.DataFolder, o.OrderNumber, o.OrderText, int(ElfHashString(o.OrderNumber)));
}

void TSendDlg::FlatButtonAttachClick()
{
    auto* form = CreateForm<TFAttachmentsForm>(this);
    gOpenAttachments = form;
    // Runs on every way out, cancel and exceptions included. It frees the window, allows drops
    // again and colours the button only after the list has its final lines.
    const auto done = qScopeGuard([&] {
        delete form;
        gOpenAttachments = nullptr;
        ColorAttachButton();
        BringWindowToForeground(this);
    });
    form->SetInternalDocuments(InternalDocuments);
    form->SetLines(AttachmentLines());
    form->Tag = Tag;
    if (form->ShowModal() != 1)
        return;
    // The window's lines replace the list as a whole; checked internal documents follow behind
    // unless they are already among them.
    QStringList lines = form->Lines();
    for (const QString& internal : form->CheckedInternal())
        if (!lines.contains(internal))
            lines << internal;
    SetAttachmentLines(lines);
}

void TSendDlg::BlinkIntClick() { FlatButtonAttachClick(); }

void TSendDlg::fpnoattachemts1Click()
{
    if (!MailMode())
        return;
    const QPoint below = fpnoattachemts1->mapToGlobal(QPoint(0, fpnoattachemts1->height()));
    // The menu is opened from the panel here and not by a right click on the list, so its
    // component has to be set by hand.
    oxPopupMenu1->SetPopupComponent(LBAttach0091);
    oxPopupMenu1->Popup(below.x(), below.y());
}

void TSendDlg::LBAttach0091KeyDown(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Insert) {
        event->accept();
        FlatButtonAttachClick();
        return;
    }
    if (event->key() != Qt::Key_Delete) {
        event->ignore();
        return;
    }
    event->accept();
    const int row = LBAttach0091->currentRow();
    if (row < 0)
        return;
    delete LBAttach0091->takeItem(row);
    // Selects the row that moved up, or the new last one: after deleting row 2 of rows 0 to 2,
    // next is min(2, 1) = 1. After deleting the only row it is -1 and nothing is selected.
    const int next = std::min(row, LBAttach0091->count() - 1);
    if (next >= 0) {
        LBAttach0091->clearSelection();
        LBAttach0091->setCurrentRow(next);
        LBAttach0091->item(next)->setSelected(true);
    }
    ColorAttachButton();
}

void TSendDlg::LBAttach0091DblClick() { FlatButtonAttachClick(); }

void TSendDlg::PasteAttachments() { Einfuegen1Click(); }
