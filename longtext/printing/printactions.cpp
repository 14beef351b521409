// Long-text print commands: preview, print, quick print and page set-up.
#include "longtext/printing/printactions.h"

#include <QApplication>
#include <QTextDocument>

#include "documents/printing/cupsprint.h"
#include "documents/printing/printerlist.h"
#include "foundation/busycursor.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/printing/headerfooter.h"
#include "longtext/printing/rvpagesetup.h"
#include "longtext/printing/rvpreview.h"
#include "editcontrols/textbox.h"

// Carries out the print commands for a long-text editor on a print component that is usually
// shared. A command borrows or creates the component through TPrintScope, lays out the document
// with LayoutPages, then previews or prints inside Guarded, which reports print errors. While the
// scope lives, a page handler adds header and footer to each page; its end restores the former
// handler. Page set-up takes no scope and changes the component from the settings directly.
const QString& NoPrinterReason()
{
    static const QString text = QStringLiteral("Kein Drucker eingerichtet");
    return text;
}

bool HasAnyPrinter()
{
    try {
        // A list with a single name still counts as having no printer.
        return GetPrinterList().Names.size() > 1;
    } catch (const std::exception&) {
        // a printer system that cannot be asked counts as no printer; printing names its error
        return false;
    }
}

// ---- TrvCustomPrintAction ----

TrvCustomPrintAction::TrvCustomPrintAction(QObject* parent, int messageNumber) : TrvAction(parent, messageNumber) {}

void TrvCustomPrintAction::RefreshState(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    const bool ready = BaseEnabled() && editor && !editor->document()->isEmpty();
    // The printer list is asked for only when everything else is ready, so an empty document costs
    // no query.
    const bool printer = ready && HasAnyPrinter();
    setEnabled(printer);
    // off for want of a printer alone: the hints say so
    SetOffReason(ready && !printer ? NoPrinterReason() : QString());
}

void TrvActionPrintPreview::RefreshState(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    // Preview needs no printer, so unlike the base class it asks only for a document with content.
    setEnabled(BaseEnabled() && editor && !editor->document()->isEmpty());
}

// Looks first in the settings, then among the owner's components, and creates one as a last
// resort; created tells ReleasePrint whether to delete it. Each call needs its ReleasePrint before
// the same action acquires again, since saved_ holds a single handler.
void TrvCustomPrintAction::AcquirePrint(QObject* owner, TRVPrint*& print, bool& created)
{
    created = false;
    print = RVASettings().RVPrint;
    if (!print)
        print = FindOwnedComponent<TRVPrint>(owner);
    if (!print) {
        print = new TRVPrint(owner);
        created = true;
    }
    saved_ = print->OnPagePrepaint;
    print->OnPagePrepaint = [this](TRVPrint* sender, int page, QPainter* painter, bool preview,
                                   const QRect& pageRect, const QRect& textRect) {
        DrawActionHeaderFooter(sender, page, painter, preview, pageRect, textRect);
    };
}

void TrvCustomPrintAction::ReleasePrint(TRVPrint* print, bool created)
{
    if (!print)
        return;
    // Puts the former handler back and empties saved_. Left in place, the lambda would keep
    // pointing at this action after the command is over.
    print->OnPagePrepaint = std::exchange(saved_, {});
    if (created)
        delete print;
}

void TrvCustomPrintAction::DrawActionHeaderFooter(TRVPrint* sender, int page, QPainter* painter, bool preview,
                                                  const QRect& pageRect, const QRect& textRect)
{
    // The former handler draws first, so header and footer land on top of its output.
    if (saved_)
        saved_(sender, page, painter, preview, pageRect, textRect);
    DrawHeaderFooterOnPage(painter, page, sender ? sender->PagesCount() : 0, textRect);
}

QString TrvCustomPrintAction::ExpandHeaderText(const QString& text, int page, int pageCount) const
{
    return ExpandHeaderFooterCodes(text, page, pageCount);
}

int TrvCustomPrintAction::LayoutPages(TRVPrint* print, TLongTextEdit* editor)
{
    int pages = 0;
    {
        TBusyCursorScope busy;
        print->AssignSource(editor->document());
        pages = print->FormatPages();
        // The first page start is no break, so it is dropped: three pages give two soft breaks.
        if (RVASettings().ShowSoftPageBreaks)
            editor->SetSoftPageBreaks(print->PageStarts().mid(1));
    }
    if (pages == 0)
        MessageBeep(0);
    return pages;
}

template <class F>
void TrvCustomPrintAction::Guarded(F&& work)
{
    // Catches EPrintError alone; any other exception passes on to the caller. The message is
    // escaped so that "<" or "&" in it is not read as markup.
    try {
        work();
    } catch (const EPrintError& e) {
        ResetScreenCursor();
        SBShowMessage(QStringLiteral("Druckerfehler: ") + HtmlEscape(e.message()));
    }
}

TrvCustomPrintAction::TPrintScope::TPrintScope(TrvCustomPrintAction* action, QObject* owner) : Action(action)
{
    Action->AcquirePrint(owner, Print, Created);
}

TrvCustomPrintAction::TPrintScope::~TPrintScope()
{
    // Runs on every way out of a command, including an early return or an exception, so the shared
    // component gets its handler back.
    Action->ReleasePrint(Print, Created);
}

namespace {

QObject* OwnerOf(TLongTextEdit* editor)
{
    // The editor's window is both the place searched for an existing component and the parent of a
    // new one.
    return editor ? static_cast<QObject*>(editor->window()) : nullptr;
}

} // namespace

// ---- preview ----

TrvActionPrintPreview::TrvActionPrintPreview(QObject* parent) : TrvCustomPrintAction(parent, 28) {}

void TrvActionPrintPreview::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    if (!editor)
        return;
    // A QPointer, because the partner action could be deleted while the modal preview is open; it
    // then reads as null in the test at the end.
    QPointer<TrvActionPrint> partner = PartnerAction(ActionPrint, parent());
    bool runPartner = false;
    {
        std::unique_ptr<TfrmRVPreview> preview(CreateForm<TfrmRVPreview>());
        preview->SetOwnerIsApplication(true);
        if (Maximized)
            preview->setWindowState(preview->windowState() | Qt::WindowMaximized);
        TPrintScope scope(this, OwnerOf(editor));
        Guarded([&] {
            if (LayoutPages(scope.Print, editor) == 0)
                return;
            const bool printer = HasAnyPrinter();
            preview->SetPrintEnabled(partner != nullptr && printer,
                                     partner != nullptr && !printer ? NoPrinterReason() : QString());
            preview->SetPrint(scope.Print);
            preview->First();
            if (ActionPageSetup)
                preview->SetPageSetupAction(ActionPageSetup);
            // Only notes the wish to print. The partner runs after this block, when the scope has
            // restored the page handler; otherwise it would save this action's handler as the
            // former one and draw header and footer twice.
            runPartner = preview->ShowModal() == mrOk && partner;
        });
    }
    // The partner borrows the component itself once this command gave it back.
    if (runPartner && partner)
        partner->ExecuteOn(target);
}

// ---- print ----

TrvActionPrint::TrvActionPrint(QObject* parent) : TrvCustomPrintAction(parent, 30)
{
}

void TrvActionPrint::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    if (!editor)
        return;
    TPrintScope scope(this, OwnerOf(editor));
    TRVPrint* print = scope.Print;
    Guarded([&] {
        // This first layout supplies the page range the dialog offers, 1 to pages.
        const int pages = LayoutPages(print, editor);
        if (pages == 0)
            return;
        TPrintDialogRequest request;
        request.MinPage = 1;
        request.MaxPage = pages;
        request.FromPage = 1;
        request.ToPage = pages;
        request.Printer = print->Sink.Printer;
        TPrintDialogChoice choice;
        if (!ExecPrintDialogChoice(request, choice, nullptr))
            return;
        TBusyCursorScope busy;
        print->Sink.Printer = choice.Printer.isEmpty() ? QStringLiteral("Default") : choice.Printer;
        print->Sink.Duplex = choice.Duplex;
        print->Sink.OutputFile = choice.OutputFile;
        // Clears the output file on every way out, even when printing throws, so a later job on
        // the shared component does not go to the same file. The chosen printer and duplex setting
        // stay.
        struct TKeepFile {
            TRVPrint* p;
            ~TKeepFile() { p->Sink.OutputFile.clear(); }
        } keep{print};
        // Laid out again because the printer and duplex setting were changed after the first
        // layout.
        print->AssignSource(editor->document());
        print->FormatPages();
        if (RVASettings().ShowSoftPageBreaks)
            editor->SetSoftPageBreaks(print->PageStarts().mid(1));
        switch (choice.Range) {
        case TPrintDialogChoice::AllPages: print->Print(Title, choice.Copies, choice.Collate); break;
        case TPrintDialogChoice::PageRange:
            print->PrintPages(choice.From, choice.To, Title, choice.Copies, choice.Collate);
            break;
        case TPrintDialogChoice::Selection: break;
        }
    });
}

// ---- quick print ----

TrvActionQuickPrint::TrvActionQuickPrint(QObject* parent) : TrvCustomPrintAction(parent, 32) {}

void TrvActionQuickPrint::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    if (!editor)
        return;
    TPrintScope scope(this, OwnerOf(editor));
    Guarded([&] {
        // No dialog: one copy goes to the printer already set. With no pages, LayoutPages has
        // beeped and nothing is printed.
        if (LayoutPages(scope.Print, editor) > 0)
            scope.Print->Print(Title, 1, false);
    });
}

// ---- page set-up ----

TrvActionPageSetup::TrvActionPageSetup(QObject* parent) : TrvAction(parent, 34) {}

void TrvActionPageSetup::RefreshState(QWidget*)
{
    // Needs the component from the settings; unlike the print commands, none is searched for or
    // created here.
    const bool ready = BaseEnabled() && RVASettings().RVPrint;
    const bool printer = ready && HasAnyPrinter();
    setEnabled(printer);
    SetOffReason(ready && !printer ? NoPrinterReason() : QString());
}

void TrvActionPageSetup::ExecuteOn(QWidget*)
{
    std::unique_ptr<TfrmRVPageSetup> form(CreateForm<TfrmRVPageSetup>());
    form->SetOwnerIsApplication(true);
    // The hook sees the form before its units are set and Init loads the component.
    if (OnExProp)
        OnExProp(form.get());
    if (MarginsUnits == rvpmuInches)
        form->SetInches(true);
    TRVPrint* print = RVASettings().RVPrint;
    if (!form->Init(print))
        return;
    if (form->ShowModal() != mrOk)
        return;
    // Reached only after OK, so cancelling leaves the component as it was. Both handlers run after
    // Apply and see the new settings.
    form->Apply(print);
    if (OnChange)
        OnChange(this);
    if (OnExChange)
        OnExChange(form.get());
}
