// Long texts joined into one document and previewed, printed or written out; print settings.
#include "longtext/printing/rvprinter.h"

#include <QBuffer>
#include <QFileDevice>
#include <QListWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include "documents/printing/printerselect.h"
#include "editcontrols/dccombobox.h"
#include "foundation/busycursor.h"
#include "foundation/lazylayout.h"
#include "foundation/rtfwriter.h"
#include "foundation/strutils.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvaction.h"
#include "longtext/editor/rvcontroller.h"
#include "longtext/printing/headerfooter.h"
#include "longtext/printing/printactions.h"
#include "longtext/printing/rvpreview.h"
#include "longtext/printing/rvprint.h"
#include "longtext/storage/l2body.h"
#include "platform/stream/valuestream.h"
#include "uikit/flatspinedit.h"
#include "editcontrols/textbox.h"

namespace {

// Joins long-text bodies into one document and carries out a single job on it while the printer
// object is being constructed: preview, print, or writing it as body, RTF or plain text. Print
// jobs borrow a print component, put their own margins and page handler on it and give it back
// through counted PreparePrint and RestorePrint calls, which must stay paired. The preview leads
// into the same PrintDocument that the direct jobs use. The flag below and the remembered number
// of copies are shared by all jobs of the process.
bool gPrinting = false;
const QString kJobTitle = QStringLiteral("Morvane Printer");

// The flag set for the scope.
struct TPrintingScope {
    // Held as a scope so that a cancelled dialog or an exception from printing clears the flag as
    // well.
    TPrintingScope() { gPrinting = true; }
    ~TPrintingScope() { gPrinting = false; }
};

// Replaces the device's whole content and leaves it open at position 0. A device that isn't open
// yet is opened here; without a device nothing happens. A short write counts as a failure and
// throws.
void WriteExactly(QIODevice* output, const QByteArray& bytes)
{
    if (!output)
        return;
    if (!output->isOpen() && !output->open(QIODevice::ReadWrite))
        throw EReadError(QStringLiteral("Die Ausgabe kann nicht geöffnet werden."));
    output->seek(0);
    if (output->write(bytes) != bytes.size())
        throw EReadError(QStringLiteral("Die Ausgabe kann nicht geschrieben werden."));
    // Cuts off what an older, longer content left behind: 300 bytes written over 500 would
    // otherwise keep the last 200. Other kinds of device are not shortened.
    if (auto* buffer = qobject_cast<QBuffer*>(output))
        buffer->buffer().truncate(bytes.size());
    else if (auto* file = qobject_cast<QFileDevice*>(output))
        file->resize(bytes.size());
    output->seek(0);
}

// The separator-joined text of a frame's or a cell's items.
template <class Iterator>
void AppendPlain(Iterator begin, Iterator end, QString& out, bool& first)
{
    // Recurses through frames and table cells. The caller's flag says whether anything has been
    // put out yet; it passes through plain frames, so their paragraphs continue the separators of
    // the text around them.
    const QString crlf = QStringLiteral("\r\n");
    // Collected first because the test for empty paragraphs below looks at the neighbours on both
    // sides.
    QList<Iterator> items;
    for (Iterator it = begin; it != end; ++it)
        items << it;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Iterator& it = items.at(i);
        if (QTextFrame* frame = it.currentFrame()) {
            if (auto* table = qobject_cast<QTextTable*>(frame)) {
                if (!first)
                    out += crlf;
                first = false;
                for (int r = 0; r < table->rows(); ++r) {
                    if (r > 0)
                        out += crlf;
                    for (int c = 0; c < table->columns(); ++c) {
                        if (c > 0)
                            out += QLatin1Char('\t');
                        const QTextTableCell cell = table->cellAt(r, c);
                        // A merged cell is returned for every position it covers but written only
                        // at its top left one. The tabs still come, so a cell "A" across two
                        // columns gives "A" and a TAB, and the columns stay aligned.
                        if (cell.row() != r || cell.column() != c)
                            continue;
                        // Each cell starts afresh, so its first paragraph follows the TAB
                        // directly; further paragraphs in the cell do get CR LF.
                        bool cellFirst = true;
                        AppendPlain(cell.begin(), cell.end(), out, cellFirst);
                    }
                }
            } else {
                AppendPlain(frame->begin(), frame->end(), out, first);
            }
            continue;
        }
        const QTextBlock block = it.currentBlock();
        // the empty paragraphs Qt keeps around a table are no paragraphs of the text
        const bool nextIsFrame = i + 1 < items.size() && items.at(i + 1).currentFrame();
        const bool prevIsFrame = i > 0 && items.at(i - 1).currentFrame();
        // A length of 1 is the paragraph end alone. An empty paragraph between two paragraphs of
        // text is kept and gives an empty line.
        if (block.length() <= 1 && (nextIsFrame || prevIsFrame))
            continue;
        if (!first)
            out += crlf;
        first = false;
        QString text = block.text();
        // Pictures stand in the block's text as this placeholder character; line breaks within a
        // paragraph stand as the line separator.
        text.remove(QChar::ObjectReplacementCharacter);
        text.replace(QChar::LineSeparator, crlf);
        out += text;
    }
}

} // namespace

// Only stores the values. As a virtual method it also tells a derived class of the choice, which
// is why the print code calls it even with the object's own, unchanged values.
void TRVPrintSettings::ApplyPrinterChoice(int duplexIndex, int copies, const QString& printerName,
                                          const QString& paperBin)
{
    DuplexIndex = duplexIndex;
    Copies = copies;
    PrinterName = printerName;
    PaperBin = paperBin;
}

TRVMarginRecord DefaultPrintMargins(bool noMargins)
{
    TRVMarginRecord m;
    const qint32 v = noMargins ? 0 : 20;
    m.Left = m.Top = m.Right = m.Bottom = v;
    return m;
}

int& LastPrintCopies()
{
    static int copies = 1;
    return copies;
}

bool RVPrinterPrinting() { return gPrinting; }

ELongTextsTooLarge::ELongTextsTooLarge()
    : EReadError(QStringLiteral("Die Langtexte sind zusammen zu groß: In ihren ineinander stehenden Tabellen steht "
                                "zusammen mehr Text, als ein Langtext halten kann. Sie wurden nicht zusammengefügt."))
{
}

bool JoinBodies(const QList<QByteArray>& bodies, bool pageBreaks, QTextDocument* doc, TAppendRead* failure)
{
    // laid out once joined
    TLazyLayout lazy(doc);
    // A document that already has content on entry counts as the first body, so everything is
    // appended to it.
    bool any = !::IsEmpty(doc);
    for (const QByteArray& body : bodies) {
        QByteArray bytes = body;
        QBuffer buf(&bytes);
        buf.open(QIODevice::ReadOnly);
        if (!any) {
            // the first content is read in place
            if (ReadBody(&buf, doc) != TBodyRead::Ok) {
                if (failure)
                    *failure = TAppendRead::Damaged;
                return false;
            }
            any = !::IsEmpty(doc);
            // A body without content may still have left its settings in the document; clearing
            // them lets the next body be read in place as if it were the first.
            if (!any)
                doc->clear();
            continue;
        }
        // the body's first paragraph starts here when it adds any
        const int start = doc->characterCount();
        if (const TAppendRead read = AppendBodyWeighed(&buf, doc); read != TAppendRead::Ok) {
            if (failure)
                *failure = read;
            return false;
        }
        // A body that added nothing leaves the count as it was; there is then no paragraph at this
        // position to carry the break.
        if (pageBreaks && doc->characterCount() > start) {
            QTextCursor first(doc);
            first.setPosition(start);
            QTextBlockFormat f = first.blockFormat();
            // Added to the policy the paragraph has, so that a break after it is kept.
            f.setPageBreakPolicy(f.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
            first.setBlockFormat(f);
        }
    }
    return true;
}

QString DocumentPlainText(const QTextDocument* doc)
{
    QString out;
    bool first = true;
    if (doc)
        AppendPlain(doc->rootFrame()->begin(), doc->rootFrame()->end(), out, first);
    return out;
}

// ---- TRVPrinter ----

TRVPrinter::TRVPrinter(const TRVMarginRecord& margins, int copyMode, bool noMargins, bool pageBreaks,
                       QIODevice* output, TPrintJobKind kind, const QList<QIODevice*>& sources)
{
    Margins = margins;
    // The caller's object, not owned here; it must live until the job is done.
    Settings = margins.Settings;
    // never laid out: printing lays out a copy of its own
    doc_ = std::make_unique<TL2Document>(TL2Document::Unlaid());
    QList<QByteArray> bodies;
    for (QIODevice* source : sources) {
        if (!source) {
            bodies << QByteArray();
            continue;
        }
        QBuffer copy;
        copy.open(QIODevice::ReadWrite);
        // Any copy mode other than 1 counts as 0.
        CopyStreamData(*source, copy, copyMode == 1 ? 1 : 0);
        bodies << copy.data();
    }
    TAppendRead failure = TAppendRead::Ok;
    if (!JoinBodies(bodies, pageBreaks, doc_.get(), &failure)) {
        if (failure == TAppendRead::TooLarge)
            throw ELongTextsTooLarge();
        throw EReadError(QStringLiteral("Ein Langtext ist beschädigt oder in einem fremden Format und kann nicht "
                                        "gelesen werden."));
    }
    // Comes after the join, because reading the first body in place sets the document's page. The
    // margins on paper are set separately in PreparePrint.
    if (noMargins)
        SetPageMargins(doc_.get(), 0);
    switch (kind) {
    case pjkPreviewPrint:
    case pjkDialogPrint:
    case pjkQuickPrint: PreviewAndPrint(kind); break;
    case pjkRVF: WriteExactly(output, BodyBytes(doc_.get())); break;
    case pjkRTF: WriteExactly(output, DocumentToRtf(*doc_)); break;
    case pjkPlainText: ExportPlainText(output); break;
    }
}

TRVPrinter::~TRVPrinter()
{
    delete preview_;
}

void TRVPrinter::ExportPlainText(QIODevice* output)
{
    WriteExactly(output, DocumentPlainText(doc_.get()).toUtf8());
}

// Takes the print component of the settings, else the controller's, else one of its own. A nested
// call, as from PreviewAndPrint into PrintDocument, keeps the component already chosen and only
// raises the counter.
void TRVPrinter::PreparePrint(QObject* owner)
{
    if (!print_) {
        TRVPrint* print = RVASettings().RVPrint;
        if (!print)
            if (TFRVController* c = RVControllerIfAny())
                print = c->RVPrint1;
        ownPrint_ = !print;
        print_ = print ? print : new TRVPrint(owner);
    }
    // Only the outermost call saves the handler; a nested one would find this job's own handler
    // there and lose the caller's.
    if (counter_ == 0)
        saved_ = print_->OnPagePrepaint;
    ++counter_;
    if (Settings) {
        print_->LeftMarginMM = Settings->LeftMargin;
        print_->RightMarginMM = Settings->RightMargin;
        print_->TopMarginMM = Settings->TopMargin;
        print_->BottomMarginMM = Settings->BottomMargin;
    } else {
        print_->LeftMarginMM = Margins.Left;
        print_->RightMarginMM = Margins.Right;
        print_->TopMarginMM = Margins.Top;
        print_->BottomMarginMM = Margins.Bottom;
    }
    // The handler holds this object's address, so RestorePrint has to take it off before the
    // object goes.
    print_->OnPagePrepaint = [this](TRVPrint* sender, int page, QPainter* painter, bool, const QRect&,
                                    const QRect& textRect) { DrawHeaderFooter(sender, page, painter, textRect); };
}

void TRVPrinter::RestorePrint()
{
    // Surplus calls do nothing, and only the call matching the first PreparePrint gives the
    // component back.
    if (counter_ <= 0)
        return;
    if (--counter_ > 0)
        return;
    // The component may have been destroyed by its owner in the meantime; the pointer is then null
    // and there is nothing to restore.
    if (print_) {
        print_->OnPagePrepaint = std::exchange(saved_, {});
        if (ownPrint_)
            delete print_.data();
    }
    print_ = nullptr;
    ownPrint_ = false;
}

void TRVPrinter::DrawHeaderFooter(TRVPrint* sender, int page, QPainter* painter, const QRect& textRect)
{
    DrawHeaderFooterOnPage(painter, page, sender ? sender->PagesCount() : 0, textRect);
}

void TRVPrinter::PreviewAndPrint(int mode)
{
    TFRVController* controller = RVControllerIfAny();
    printCommand_ = controller ? controller->Action(TRVActionId::Print) : nullptr;
    // Cleans up on each way out. This matters because the job runs inside the constructor: when
    // that throws, the destructor doesn't run and the preview would stay behind.
    struct TEnd {
        TRVPrinter* p;
        ~TEnd()
        {
            ResetScreenCursor();
            p->RestorePrint();
            delete std::exchange(p->preview_, nullptr);
        }
    } end{this};
    if (mode == pjkPreviewPrint) {
        if (Settings)
            Settings->ApplyPrinterChoice(Settings->DuplexIndex, Settings->Copies, Settings->PrinterName,
                                         Settings->PaperBin);
        preview_ = CreateForm<TfrmRVPreview>();
        preview_->SetOwnerIsApplication(true);
        preview_->SetPageSetupAction(nullptr);
    }
    // Must come before FormatPages, which computes the text area from the margins set here.
    PreparePrint(controller);
    ShowBusyCursor();
    print_->AssignSource(doc_.get());
    const int pages = print_->FormatPages();
    ResetScreenCursor();
    if (pages < 1) {
        MessageBeep(0);
        return;
    }
    if (mode == pjkPreviewPrint) {
        // Without a controller there is no print command: the button is off, and closing with OK
        // prints nothing.
        preview_->SetPrintEnabled(printCommand_ != nullptr);
        preview_->SetPrint(print_);
        preview_->SetZoomText(QStringLiteral("100%"));
        preview_->First();
        // Mode 0 is not the quick print, so the printer selection or the settings decide about the
        // printer.
        if (preview_->ShowModal() == mrOk && printCommand_)
            PrintDocument(0);
    } else {
        PrintDocument(mode);
    }
}

void TRVPrinter::PrintDocument(int mode)
{
    PreparePrint(nullptr);
    struct TRestore {
        TRVPrinter* p;
        ~TRestore() { p->RestorePrint(); }
    } restore{this};
    {
        TBusyCursorScope busy;
        // Copied and laid out here too, since this method can be called without PreviewAndPrint
        // before it.
        print_->AssignSource(doc_.get());
        print_->FormatPages();
    }
    if (print_->PagesCount() < 1) {
        MessageBeep(0);
        return;
    }
    // Asks nothing: the printer is the one already in the sink, the copies are those remembered
    // last.
    if (mode == pjkQuickPrint) {
        TBusyCursorScope busy;
        print_->FormatPages();
        print_->Print(kJobTitle, LastPrintCopies(), gPrinting);
        return;
    }
    TPrintingScope printing;
    // Without a settings object there is no stored printer choice, so the dialog is shown.
    if (!Settings || Settings->AskPrinter) {
        std::unique_ptr<TFPrinterselect> dlg(CreateForm<TFPrinterselect>(nullptr));
        dlg->edtCopies->setValue(1);
        if (Settings) {
            dlg->PresetPrinterName = Settings->PrinterName;
            dlg->PresetBinName = Settings->PaperBin;
            dlg->edtCopies->setValue(Settings->Copies);
            dlg->dcduplex->SetItemIndex(Settings->DuplexIndex);
        }
        // Declared after the dialog and so run before it is destroyed, while its copies field can
        // still be read; cancelling passes through here as well.
        struct TAfter {
            TFPrinterselect* d;
            ~TAfter()
            {
                ResetScreenCursor();
                LastPrintCopies() = d->edtCopies->value();
            }
        } after{dlg.get()};
        if (dlg->ShowModal() != mrOk)
            return;
        const QString printer = dlg->cbxPrinterNames->Text();
        // With no bin selected the first in the list is taken; with an empty list the bin name
        // stays empty.
        if (!dlg->lbxBinNames->currentItem() && dlg->lbxBinNames->count() > 0)
            dlg->lbxBinNames->setCurrentRow(0);
        const QString bin = dlg->lbxBinNames->currentItem() ? dlg->lbxBinNames->currentItem()->text() : QString();
        const int copies = dlg->edtCopies->value();
        const int duplex = std::max(0, dlg->dcduplex->ItemIndex());
        if (Settings)
            Settings->ApplyPrinterChoice(duplex, copies, printer, bin);
        ShowBusyCursor();
        // The sink has to be filled before Print, which works on a copy of it.
        print_->Sink.Printer = printer.isEmpty() ? QStringLiteral("Default") : printer;
        print_->Sink.Bin = bin;
        print_->Sink.Duplex = duplex;
        print_->FormatPages();
        print_->Print(kJobTitle, copies, true);
        return;
    }
    // Settings can't be null here, as the branch above returns in that case. The values are read
    // again below, so whatever a derived class changes in this call takes effect.
    Settings->ApplyPrinterChoice(Settings->DuplexIndex, Settings->Copies, Settings->PrinterName, Settings->PaperBin);
    TBusyCursorScope busy;
    print_->Sink.Printer = Settings->PrinterName.isEmpty() ? QStringLiteral("Default") : Settings->PrinterName;
    print_->Sink.Bin = Settings->PaperBin;
    print_->Sink.Duplex = Settings->DuplexIndex;
    print_->FormatPages();
    LastPrintCopies() = Settings->Copies;
    print_->Print(kJobTitle, Settings->Copies, true);
}
