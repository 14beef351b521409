// "Liste drucken/exportieren" and PrintGridList: the outputs of a grid list and its named layouts.
#include "documents/gridprinterform.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "documents/printing/pdfwait.h"
#include "documents/rtfbox.h"
#include "documents/spooler/extspooler.h"
#include "documents/spooler/outputprograms.h"
#include "foundation/folders.h"
#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "foundation/strutils.h"
#include "foundation/usermode.h"
#include "foundation/workstation.h"
#include "platform/db/dataset.h"
#include "platform/db/sqltable.h"
#include "platform/textcodec.h"
#include "tablegrids/colselector.h"
#include "tablegrids/columnlayout.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/gridcolumns.h"
#include "tablegrids/gridoutlayouts.h"
#include "tablegrids/gridtextlayout.h"
#include "uikit/channels.h"
#include "uikit/flatbutton.h"
#include "uikit/flatcontrols.h"
#include "uikit/progress.h"

namespace {

// "%1" becomes 1 to 5 in the order print, PDF, open PDF, CSV, open CSV. FormShow and FormClose
// build the same array for it; another order in one of them would load stored choices into the
// wrong boxes.
const QString kCheckKey = QStringLiteral("TFGridPrinterClass%1");
// Index i belongs to key number i + 1, so without stored settings the list starts with PDF and
// "open PDF" checked, and print and both CSV boxes unchecked.
constexpr bool kCheckDefaults[5] = {false, true, true, false, false};
const QString kAutoSizeKey = QStringLiteral("TFGridPrinterClass.AutoSizeGridOff");
constexpr int kProgressMax = 1000;
// Columns the spooler takes at most.
constexpr int kMaxListColumns = 15;

// Counts the columns wider than 0; a column of width 0 counts as hidden. RunOutputs derives the
// right end of the second text line from this number.
int VisibleColumns(TI_DBGrid& grid)
{
    int n = 0;
    for (int i = 0; i < grid.Columns()->Count(); ++i)
        if (grid.Columns()->Items(i)->Width() > 0)
            ++n;
    return n;
}

// Hidden for the caller (not merely on a page that is not shown now).
bool HiddenByCaller(const QWidget* w)
{
    // isVisible() would be false for each box as soon as the progress page is in front. These two
    // attributes together tell an explicit hide of the widget itself, which is what
    // ApplyCallerFlags does, from a parent that is not shown.
    return w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden);
}

// Restores the printer dialog setting in every case.
struct PrinterDialogScope {
    // A reference to the live setting, not a copy: the setting must outlive this object.
    bool& setting;
    bool saved;
    PrinterDialogScope(bool& s, bool value) : setting(s), saved(s) { setting = value; }
    // Runs on normal leaving and when the print throws, so a changed value cannot stay behind in
    // the settings.
    ~PrinterDialogScope() { setting = saved; }
};

} // namespace

// layoutSource_ is built on the table inside layouts_, so layouts_ must stay declared before it in
// the class: members are built in declaration order and destroyed in reverse.
TFGridPrinterClass::TFGridPrinterClass(QWidget* parent)
    : TForm(parent, QStringLiteral("FGridPrinterClass")), layouts_(std::make_unique<TGridOutLayouts>()),
      layoutSource_(std::make_unique<db::DataSource>(&layouts_->Table()))
{
    SetCaption(QStringLiteral("Liste drucken/exportieren"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    buildControls();
    // Moving through the layout list shows the layout on the grid at once. Methods that move or
    // change the table themselves set applying_ first, so that half-finished steps do not reach
    // the grid.
    layouts_->Table().AfterScroll = [this](db::DataSet&) {
        if (!applying_)
            ApplyLayout();
    };
}

// LayoutGrid is a child widget and is deleted by the base class, after layouts_ and layoutSource_
// are gone. Both links are therefore cut here, or the grid would still point to a destroyed data
// source.
TFGridPrinterClass::~TFGridPrinterClass()
{
    layouts_->Table().AfterScroll = nullptr;
    LayoutGrid->SetDataSource(nullptr);
}

void TFGridPrinterClass::buildControls()
{
    resize(560, 340);
    auto* outer = new QVBoxLayout(this);
    pages_ = new QStackedWidget(this);
    outer->addWidget(pages_);

    auto button = [](QWidget* owner, const QString& caption, const std::function<void()>& click) {
        auto* b = new TFlatButton(owner);
        b->SetCaption(caption);
        b->setMinimumSize(100, 25);
        b->OnClick = [click](QObject*) { click(); };
        return b;
    };
    // Each box calls CheckClick, so the dependent boxes and ButtonNext follow every click.
    auto check = [this](QWidget* owner, const QString& caption) {
        auto* c = new TFlatCheckBox(owner);
        c->SetCaption(caption);
        c->setMinimumSize(220, 20);
        c->OnClick = [this](QObject*) { CheckClick(); };
        return c;
    };

    // choice page
    auto* choice = new QWidget(pages_);
    auto* grid = new QGridLayout(choice);
    LayoutGrid = new TI_DBGrid(choice);
    LayoutGrid->setObjectName(QStringLiteral("LayoutGrid"));
    LayoutGrid->SetReadOnly(true);
    LayoutGrid->SetDataSource(layoutSource_.get());
    dbgrids::TColumn* user = LayoutGrid->Columns()->Add();
    user->SetFieldName(QStringLiteral("User"));
    user->Title()->SetCaption(QStringLiteral("/bLayout-Name"));
    user->SetWidth(180);
    LayoutGrid->OnDblClick = [this](QObject*) { EditLayout(); };
    // The same keys as in keyPressEvent, for the time the layout list has the focus. Setting key
    // to 0 marks the key as used up.
    LayoutGrid->OnKeyDown = [this](QObject*, int& key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F3) {
            key = 0;
            NextClick();
        } else if (key == Qt::Key_Escape) {
            key = 0;
            BackClick();
        }
    };
    // Spans six rows: the five layout buttons beside it, and row 5 with ButtonText.
    grid->addWidget(LayoutGrid, 0, 0, 6, 1);
    ButtonNew = button(choice, QStringLiteral("Neu"), [this] { NewLayout(); });
    ButtonEdit = button(choice, QStringLiteral("Bearbeiten"), [this] { EditLayout(); });
    ButtonDelete = button(choice, QStringLiteral("löschen"), [this] { DeleteLayout(); });
    ButtonUp = button(choice, QStringLiteral("nach oben"), [this] { MoveLayout(-1); });
    ButtonDown = button(choice, QStringLiteral("nach unten"), [this] { MoveLayout(1); });
    int row = 0;
    for (TFlatButton* b : {ButtonNew, ButtonEdit, ButtonDelete, ButtonUp, ButtonDown})
        grid->addWidget(b, row++, 1);
    CheckPrint = check(choice, QStringLiteral("Drucken"));
    CheckPdf = check(choice, QStringLiteral("Ausgabe in PDF-Datei"));
    CheckOpenPdf = check(choice, QStringLiteral("PDF im Anschluss öffnen"));
    CheckCsv = check(choice, QStringLiteral("Als CSV(Excel) exportieren"));
    CheckOpenCsv = check(choice, QStringLiteral("CSV im Anschluss öffnen"));
    row = 0;
    for (TFlatCheckBox* c : {CheckPrint, CheckPdf, CheckOpenPdf, CheckCsv, CheckOpenCsv})
        grid->addWidget(c, row++, 2);
    ButtonText = button(choice, QStringLiteral("Text"), [this] { TextClick(); });
    ButtonText->setToolTip(QStringLiteral("Text über der Liste"));
    grid->addWidget(ButtonText, 5, 2);
    grid->setColumnStretch(0, 1);
    pages_->addWidget(choice);

    // progress page
    auto* running = new QWidget(pages_);
    auto* runLayout = new QVBoxLayout(running);
    LabelProgress = new QLabel(QStringLiteral("Transportieren..    ( [ESC] bricht ab)"), running);
    Progress = new TFlatProgressBar(running);
    // The range starts at 1, as does the wrap in ProgressStep; the two must stay in step.
    Progress->SetRange(1, kProgressMax);
    Progress->setMinimumHeight(18);
    ButtonAbort = button(running, QStringLiteral("&Abbrechen"), [this] { AbortClick(); });
    runLayout->addStretch();
    runLayout->addWidget(LabelProgress);
    runLayout->addWidget(Progress);
    runLayout->addWidget(ButtonAbort, 0, Qt::AlignHCenter);
    runLayout->addStretch();
    pages_->addWidget(running);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ButtonNext = button(this, QStringLiteral("&Weiter (F3)"), [this] { NextClick(); });
    ButtonNext->SetDefault(true);
    ButtonBack = button(this, QStringLiteral("&Zurück"), [this] { BackClick(); });
    buttons->addWidget(ButtonNext);
    buttons->addWidget(ButtonBack);
    outer->addLayout(buttons);

    // Gives ButtonNext one chosen output before the form is shown, when ApplyCallerFlags already
    // runs the check box rules. FormShow then replaces this with the stored choices.
    CheckPrint->SetChecked(true);
    pages_->setCurrentIndex(0);
}

QString TFGridPrinterClass::TemporaryLayoutBase()
{
    // The process id keeps two running programs from overwriting each other's copy: process 4711
    // gets "TMP4711" in the temp folder. No separator is added, so the folder must end with one.
    return GetPluginTempFolder() + QStringLiteral("TMP") + QString::number(QCoreApplication::applicationPid());
}

bool TFGridPrinterClass::ProgressPageShown() const { return pages_->currentIndex() == 1; }

// Reads Flags, so the caller's word must be set before. The explicit setVisible calls are what
// HiddenByCaller later looks at, and CheckClick comes last because hiding a box can take away the
// last usable output.
void TFGridPrinterClass::ApplyCallerFlags()
{
    const bool layouts = !(Flags & gplHideLayouts);
    for (QWidget* w : std::initializer_list<QWidget*>{LayoutGrid, ButtonNew, ButtonEdit, ButtonDelete, ButtonUp,
                                                      ButtonDown})
        w->setVisible(layouts);
    CheckPrint->setVisible(!(Flags & gplHidePrint));
    CheckPdf->setVisible(!(Flags & gplHidePdf));
    CheckOpenPdf->setVisible(!(Flags & gplHidePdf));
    CheckCsv->setVisible(!(Flags & gplHideCsv));
    CheckOpenCsv->setVisible(!(Flags & gplHideCsv));
    // the header is edited in the host's rich-text box; without it the button would do nothing
    TClass box;
    ButtonText->setVisible(!(Flags & gplHideText) && FindChannelClass(QStringLiteral("TSimpleRTFBox"), box));
    CheckClick();
}

// A box hidden by the caller may still be checked from the stored settings, but does not count as
// an output. If just PDF is checked and the caller hides the PDF boxes, ButtonNext is disabled.
// The "open" boxes follow the check mark of their main box.
void TFGridPrinterClass::CheckClick()
{
    const auto on = [](TFlatCheckBox* c) { return c->Checked() && !HiddenByCaller(c); };
    CheckOpenPdf->setEnabled(CheckPdf->Checked());
    CheckOpenCsv->setEnabled(CheckCsv->Checked());
    ButtonNext->setEnabled(on(CheckPrint) || on(CheckPdf) || on(CheckCsv));
}

// ---------------------------------------------------------------------------
// Show and close

void TFGridPrinterClass::FormShow()
{
    // A second show event while the form is open must not save the grid's columns again: by then
    // they may be those of a chosen layout, and the start columns would be lost. FormClose clears
    // shown_.
    if (shown_ || !Grid)
        return;
    shown_ = true;
    TFlatCheckBox* checks[5] = {CheckPrint, CheckPdf, CheckOpenPdf, CheckCsv, CheckOpenCsv};
    for (int i = 0; i < 5; ++i)
        checks[i]->SetChecked(UserModeReadBool(kCheckKey.arg(i + 1), kCheckDefaults[i]));
    CheckClick();

    // Kept because restoreGridLayout puts another key into the grid for a moment and needs this
    // one to put back.
    savedLayoutKey_ = Grid->LayoutKey;
    try {
        Grid->Columns()->SaveLayoutToFile(TemporaryLayoutBase() + QStringLiteral(".COL"));
    } catch (const std::exception&) {
        // the copy only lets the layout be put back; without it the grid keeps the layout it then has
    }
    // The list of named layouts belongs to this grid name and key together, so grids with the same
    // name but different keys have separate lists.
    gridKey_ = Grid->objectName() + Grid->LayoutKey;
    // Auto-sizing is switched off while the dialog is open if the setting, true by default, says
    // so. autoSizeOff_ remembers that it was done here, so FormClose does not switch it on for a
    // grid that came without it.
    if (HasOpt(Grid->Options(), dgAutoSize) && UserModeReadBool(kAutoSizeKey, true, QString(), true)) {
        Grid->SetOptions(Grid->Options() & ~Opt(dgAutoSize));
        autoSizeOff_ = true;
    }
    // Loading and First() move the record of the list. The scroll handler is held off meanwhile,
    // and the layout is applied once, by the call that follows.
    applying_ = true;
    layouts_->ShowGrid(gridKey_);
    if (QFile::exists(TGridOutLayouts::DefaultFileName()))
        layouts_->LoadFromFile(TGridOutLayouts::DefaultFileName());
    layouts_->Table().First();
    applying_ = false;
    ApplyLayout();
    if (ButtonNext->isEnabled())
        ButtonNext->setFocus();
}

void TFGridPrinterClass::FormClose(TCloseAction& action)
{
    // ProgressStep handles events during a run, so a close request can arrive while the outputs
    // still use this form. It is refused; NextClick clears running_ before it ends the dialog
    // itself.
    if (running_) {
        action = caNone;
        return;
    }
    // Without FormShow there are no saved columns and no loaded choices, so nothing may be written
    // or put back.
    if (!shown_)
        return;
    TFlatCheckBox* checks[5] = {CheckPrint, CheckPdf, CheckOpenPdf, CheckCsv, CheckOpenCsv};
    // Hidden boxes are written too. They still hold the value loaded in FormShow, so a caller that
    // hides an output does not change the user's stored choice for it.
    for (int i = 0; i < 5; ++i)
        UserModeWriteBool(kCheckKey.arg(i + 1), checks[i]->Checked());
    if (autoSizeOff_) {
        Grid->SetOptions(Grid->Options() | Opt(dgAutoSize));
        autoSizeOff_ = false;
    }
    if (!(Flags & gplKeepColumns))
        restoreGridLayout();
    // The copy can go only now, since restoreGridLayout reads it.
    const QString base = TemporaryLayoutBase();
    QFile::remove(base + QStringLiteral(".COL"));
    QFile::remove(base + QStringLiteral(".COX"));
    shown_ = false;
}

// Puts back the columns the grid had in FormShow. LoadLayout finds its file through LayoutKey, so
// the key points to the temporary copy for that one call and is then set back. Needs the copy and
// savedLayoutKey_ from FormShow.
void TFGridPrinterClass::restoreGridLayout()
{
    Grid->LayoutKey = TemporaryLayoutBase();
    Grid->Columns()->LoadLayout(true);
    Grid->LayoutKey = savedLayoutKey_;
    Grid->update();
}

void TFGridPrinterClass::keyPressEvent(QKeyEvent* event)
{
    // Escape stops a run if there is one and otherwise leaves the dialog. Return and F3 need no
    // such choice, as NextClick itself ignores them during a run.
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        event->accept();
        if (running_)
            AbortClick();
        else
            BackClick();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F3) {
        event->accept();
        NextClick();
        return;
    }
    TForm::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// Layouts

void TFGridPrinterClass::ApplyLayout()
{
    // Before FormShow has saved the start columns there would be nothing for restoreGridLayout to
    // go back to.
    if (!Grid || !shown_)
        return;
    db::DataSet& t = layouts_->Table();
    // An empty list and a record without column data are treated alike: the grid shows its start
    // columns.
    const QByteArray columns = t.IsEmpty() ? QByteArray() : t.FieldByName(QStringLiteral("Colums"))->AsBytes();
    if (columns.isEmpty()) {
        restoreGridLayout();
        return;
    }
    // QBuffer reads from this array through a pointer, so the array must live as long as the
    // buffer.
    QByteArray bytes = columns;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    if (!Grid->Columns()->ReadLayoutStream(&buffer))
        restoreGridLayout();   // a damaged layout shows the start columns
    Grid->update();
}

// The column chooser works on the real grid, and what it leaves there is stored under the name
// asked for, cut to 50 characters. With an empty name nothing is stored, and the closing
// ApplyLayout takes the chosen columns off the grid again.
void TFGridPrinterClass::layoutChanged(const QString& proposal, bool append)
{
    if (!Grid)
        return;
    OpenColumnChooser(Grid, QString(), true);
    const QString name =
        SBInputHelp(proposal, QStringLiteral("Name der Spaltenauswahl:"), QString()).left(50);
    if (!name.isEmpty()) {
        QBuffer columns;
        columns.open(QIODevice::WriteOnly);
        try {
            Grid->Columns()->WriteLayoutStream(&columns);
            db::DataSet& t = layouts_->Table();
            // Appending and posting can move the record, which would load a layout into the grid
            // in the middle of the change.
            applying_ = true;
            // Editing with an empty list has no record to change, so it appends like "Neu".
            if (append || t.IsEmpty()) {
                layouts_->Append(name, columns.data());
            } else {
                t.Edit();
                t.FieldByName(QStringLiteral("User"))->SetAsString(name);
                t.FieldByName(QStringLiteral("Colums"))->SetAsBytes(columns.data());
                t.Post();
            }
            applying_ = false;
            SaveLayouts();
        } catch (const std::exception& e) {
            applying_ = false;
            // Drops a record left half edited, so that the list is usable again.
            layouts_->Table().Cancel();
            SBShowMessage(SBErrorPrefix() + QString::fromUtf8(e.what()).toHtmlEscaped());
        }
    }
    // Needed after success too, since the scroll handler was held off while the record was
    // written.
    ApplyLayout();
    Grid->update();
}

void TFGridPrinterClass::NewLayout()
{
    db::DataSet& t = layouts_->Table();
    // The current layout's name is just the proposal for the new one; with an empty list it is
    // "Standard".
    layoutChanged(t.IsEmpty() ? QStringLiteral("Standard") : t.FieldByName(QStringLiteral("User"))->AsString(), true);
}

void TFGridPrinterClass::EditLayout()
{
    db::DataSet& t = layouts_->Table();
    // With false the current record is overwritten, name and columns.
    layoutChanged(t.IsEmpty() ? QStringLiteral("Standard") : t.FieldByName(QStringLiteral("User"))->AsString(),
                  false);
}

void TFGridPrinterClass::DeleteLayout()
{
    db::DataSet& t = layouts_->Table();
    if (t.IsEmpty())
        return;
    // Delete leaves the list on another record or empty. The handler is held off, and ApplyLayout
    // then shows that record's columns, or the start columns for an empty list.
    applying_ = true;
    t.Delete();
    applying_ = false;
    SaveLayouts();
    ApplyLayout();
}

void TFGridPrinterClass::MoveLayout(int direction)
{
    applying_ = true;
    const bool moved = layouts_->Move(direction);
    applying_ = false;
    // The file is written only when Move reports a change.
    if (moved)
        SaveLayouts();
}

void TFGridPrinterClass::SaveLayouts()
{
    // A plain switch, not a counter: it is false on return whatever it was before. Callers must
    // not count on applying_ still being set after this call.
    applying_ = true;
    try {
        layouts_->SaveToFile(TGridOutLayouts::DefaultFileName());
    } catch (const std::exception&) {
        // the layouts stay in the list; the file keeps its last state
    }
    applying_ = false;
}

// ---------------------------------------------------------------------------
// Text, next, back

void TFGridPrinterClass::TextClick()
{
    QString notRead;
    QString leftOut;
    // With both strings given, the reasons come back here instead of in messages, so this method
    // can add what happens to the header.
    const QString given = PlainTextToRtf(HeaderText, nullptr, &notRead, &leftOut);
    if (!notRead.isEmpty()) {
        // an editor over nothing would replace the header with what is typed into it
        SBShowMessage(HtmlEscape(notRead) + QStringLiteral("<br><br>Der Text über der Liste bleibt, wie er ist, und "
                                                           "wird nicht zum Bearbeiten geöffnet."),
                      QString(), QStringLiteral("Fehler"));
        return;
    }
    if (!leftOut.isEmpty())
        SBShowMessage(HtmlEscape(leftOut).replace(QLatin1Char('\n'), QLatin1String("<br>")) +
                          QStringLiteral("<br><br>Der Editor zeigt den Text ohne diese Bilder. Unverändert "
                                         "übernommen bleibt der Text über der Liste, wie er ist; geändert wird er "
                                         "ohne sie übernommen."),
                      QString(), QStringLiteral("Hinweis"));
    QString text = given;
    // A result other than 1 counts as not confirmed and leaves HeaderText alone.
    if (EditSimpleRTFText(text, QStringLiteral("TFGridPrinterClass.Default"), 20000) != 1)
        return;
    // a text confirmed as it was given keeps the pictures the editor did not show
    QString ignored;
    // The editor may hand back the same content written as different RTF. The second comparison
    // therefore sends its text through PlainTextToRtf once more, as was done for the given text;
    // the notes of that pass are not shown.
    if (!leftOut.isEmpty() && (text == given || PlainTextToRtf(text, nullptr, &ignored, &ignored) == given))
        return;
    HeaderText = text;
}

// Turns the boxes into output bits. Print alone gives 0x0002 + 0x0010 = 0x0012, PDF alone 0x0004 +
// 0x0020 = 0x0024, CSV with opening 0x0400 + 0x0800 = 0x0C00. An "open" box counts only together
// with its main box.
int TFGridPrinterClass::ChosenFlags() const
{
    const auto on = [](TFlatCheckBox* c) { return c->Checked() && !HiddenByCaller(c); };
    int f = Flags & gplNoSecondLine;
    if (on(CheckPrint))
        f |= gplPrint | gplPrinterDialog;
    if (on(CheckPdf)) {
        f |= gplPdf | gplWaitPdf;
        // Opening takes the place of waiting: 0x0024 becomes 0x000C.
        if (on(CheckOpenPdf))
            f = (f | gplOpenPdf) & ~gplWaitPdf;
    }
    // Comes after the PDF bits are set, since it takes one of them away again: 0x0024 becomes
    // 0x0004.
    if (Flags & gplNeverWait)
        f &= ~gplWaitPdf;
    if (on(CheckCsv)) {
        f |= gplCsv;
        if (on(CheckOpenCsv))
            f |= gplOpenCsv;
    }
    return f;
}

void TFGridPrinterClass::NextClick()
{
    // The keys lead here without passing the button, so its disabled state has to be checked as
    // well; otherwise F3 could start a run with no output chosen.
    if (running_ || ProgressPageShown() || !ButtonNext->isEnabled())
        return;
    pages_->setCurrentIndex(1);
    ButtonNext->setEnabled(false);
    ButtonBack->setEnabled(false);
    Progress->SetPosition(1);
    // The choice page is already out of sight here. The choices still count because HiddenByCaller
    // does not look at the page.
    Flags = ChosenFlags();
    cancelRequested_ = false;
    // While this is set, Back and closing do nothing and Escape asks for a stop.
    running_ = true;
    RunOutputs(true);
    running_ = false;
    // mrOk means that the outputs were started, not that they worked. Failure and a stopped run
    // also end here, and the outcome is in Result.
    SetModalResult(mrOk);
}

void TFGridPrinterClass::BackClick()
{
    if (running_)
        return;
    SetModalResult(mrCancel);
}

// Leaves a mark and stops nothing by itself; the running output learns of it at its next
// ProgressStep.
void TFGridPrinterClass::AbortClick()
{
    if (running_)
        cancelRequested_ = true;
}

void TFGridPrinterClass::ProgressStep(bool& cancel)
{
    // The run blocks the normal event loop, so the click on ButtonAbort and the Escape key get
    // through only here.
    QCoreApplication::processEvents();
    // The bar goes round instead of showing a share of the whole: after 1000 comes 1 again.
    int next = Progress->Position() + 1;
    if (next > kProgressMax)
        next = 1;
    Progress->SetPosition(next);
    cancel = cancelRequested_;
}

// ---------------------------------------------------------------------------
// Outputs

void TFGridPrinterClass::writeHeader(TExtSpooler& spooler)
{
    // Called back by the spooler during SpoolGridList. It fills fields of the spooler's job record
    // and does not post it.
    db::SqlTable& t = *spooler.JobTable();
    // toLatin1 can carry Latin-1 characters only, so others must already be RTF escapes in this
    // text.
    t.FieldByName(QStringLiteral("HTEXT"))->SetAsBytes(PlainTextToRtf(HeaderText).toLatin1());
    QString footer = FooterText;
    // With a row callback and a dataset, what phase 2 writes into the stream replaces FooterText
    // completely; the two are not joined.
    if (RowCallback && DataSet) {
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        RowCallback(*DataSet, 2, &stream);
        footer = DecodeText(stream.data());
    }
    t.FieldByName(QStringLiteral("FTEXT"))->SetAsBytes(PlainTextToRtf(footer).toLatin1());
    t.FieldByName(QStringLiteral("Header"))->SetAsBoolean(true);
    t.FieldByName(QStringLiteral("Footer"))->SetAsBoolean(true);
}

// Runs print, PDF and CSV in this order, as far as their bits are set. The outcome is gathered in
// a local copy and stored in Result on leaving, with -200 standing until a print sets the copies.
void TFGridPrinterClass::RunOutputs(bool withProgress)
{
    TReportGridResult result = Result;
    result.Code = -200;
    result.Flags = Flags;
    // The rows come from the grid's own data source, not from the DataSet member, so a grid
    // without a source ends here with -200.
    db::DataSet* data = Grid && Grid->DataSource() ? Grid->DataSource()->dataSet() : nullptr;
    if (!data || !data->Active() || data->IsEmpty()) {
        Result = result;
        return;
    }
    // Stays empty without the dialog: such a run neither counts progress nor can be stopped
    // through it.
    TCancelQuery cancelQuery;
    if (withProgress)
        cancelQuery = [this](bool& cancel) { ProgressStep(cancel); };
    // One failed output does not keep the next from running, but makes the final code -500 even if
    // the print had already given its copies.
    bool failed = false;
    QString missingProgram;   // told once for the print and the PDF of this run
    try {
        TExtSpooler& spooler = GetExtSpooler();
        const bool second = !(Flags & gplNoSecondLine);
        // Print and PDF each get fresh arguments and then set mode and priority. The lambda
        // captures locals by reference and is used only inside this block.
        const auto makeArgs = [&] {
            TSpoolGridListArgs args;
            args.Grid = Grid;
            args.LeftStartSecond = second ? 2 : 0;
            // The second line starts at column 2 and ends at the last visible column, but not
            // before 3 and not after 15: 2 visible columns give 3, 8 give 8, 20 give 15. Without a
            // second line both ends are 0.
            args.RightEndSecond = second ? std::max(3, std::min(VisibleColumns(*Grid), kMaxListColumns)) : 0;
            // The first entry can be an empty function, since PrintGridList puts one in for an
            // empty list; calling it would throw.
            if (!Providers.empty() && Providers.front()) {
                const TGridTextProvider first = Providers.front();
                args.ExtraTextProvider = [first](db::DataSet& ds, bool header, QString& text) {
                    first(&ds, header, text);
                };
            }
            args.HeaderCallback = [this](TExtSpooler& s) { writeHeader(s); };
            args.Landscape = true;
            if (RowCallback) {
                const TGridRowCallback rows = RowCallback;
                // Phases 0 and 1 come from here, without a stream; phase 2 is left to writeHeader.
                args.RowCallback = [rows](db::DataSet& ds, bool afterRow) { rows(ds, afterRow ? 1 : 0, nullptr); };
            }
            args.CancelQuery = cancelQuery;
            args.DetailMode = 0;
            args.CurrentRowOnly = CurrentOnly;
            args.Copies = -1;
            if (TGridTextLayoutMethode* cells = CellText)
                args.CellTextProvider = [cells](db::DataSet& ds, db::Field* f, QString& text) {
                    cells->CellText(&ds, f, text);
                };
            return args;
        };
        if (Flags & gplPrint) {
            TSpoolGridListArgs args = makeArgs();
            args.Mode = 0;
            args.Priority = 0;
            TStandardTableSpoolResult spooled;
            {
                // The setting is shared by the program, so it is changed for this one call and is
                // back before the PDF starts.
                PrinterDialogScope dialog(GetTorvelSettings().PrinterDef->UsePrinterDialog,
                                          (Flags & gplPrinterDialog) != 0);
                spooler.SpoolGridList(args, spooled);
            }
            result.Code = spooled.Copies;
            failed |= spooled.Result == TStandardTableSpoolResult::Outcome::Failed;
            missingProgram = spooled.MissingProgram;
            Progress->SetPosition(kProgressMax);
        }
        if (Flags & gplPdf) {
            TSpoolGridListArgs args = makeArgs();
            // Mode 0 is the print above, 1 a PDF, 2 a PDF that is opened as well.
            args.Mode = (Flags & gplOpenPdf) ? 2 : 1;
            args.Priority = 560;
            args.PrintName = PdfNamePrefix;
            spooler.SubFolder = Title;
            TStandardTableSpoolResult spooled;
            spooler.SpoolGridList(args, spooled);
            failed |= spooled.Result == TStandardTableSpoolResult::Outcome::Failed;
            result.FileName = spooled.PdfFileName;
            if (!spooled.MissingProgram.isEmpty())
                missingProgram = spooled.MissingProgram;   // no PDF comes: nothing to wait for
            else if (!result.FileName.isEmpty() && spooled.Result == TStandardTableSpoolResult::Outcome::Done)
                WaitForPDFFile(result.FileName, !(Flags & gplWaitPdf));
        }
        if (Flags & gplCsv) {
            // Building the object does the whole export; afterwards it is only asked whether it
            // failed.
            TExportCSVTableClassA csv(Grid, CsvFileName, cancelQuery, (Flags & gplOpenCsv) != 0, Providers, CellText);
            failed |= csv.Failed();
        }
    } catch (const std::exception& e) {
        // Unlike an output that reports failure, an exception skips the outputs still to come:
        // thrown by the print, it leaves neither PDF nor CSV.
        failed = true;
        SBShowMessage(SBErrorPrefix() + QString::fromUtf8(e.what()).toHtmlEscaped());
    }
    // Outside the try block, so the missing program is named even if a later output threw.
    if (!missingProgram.isEmpty())
        SBShowMessage(MissingOutputProgramText(missingProgram));
    if (failed)
        result.Code = -500;
    Result = result;
}

// ---------------------------------------------------------------------------

TReportGridResult PrintGridList(const QString& Title, const QString& HeaderText, const QString& FooterText,
                                const QString& PdfNamePrefix, db::DataSet* DataSet, TI_DBGrid* Grid,
                                TGridTextLayoutMethode* CellText, const std::vector<TGridTextProvider>& Providers,
                                const TGridRowCallback& RowCallback, int Flags, bool CurrentOnly,
                                const QString& CsvFileName)
{
    TReportGridResult result;
    // Checked before the form exists, so a call without rows costs no window and reports -300.
    if (!DataSet || !Grid || !DataSet->Active() || DataSet->IsEmpty()) {
        result.Code = -300;
        return result;
    }
    result.Flags = Flags;
    // The form lives until this function returns. It borrows DataSet, Grid and CellText as plain
    // pointers, so they must stay valid until then.
    std::unique_ptr<TFGridPrinterClass> form(CreateForm<TFGridPrinterClass>());
    form->Title = Title;
    form->HeaderText = HeaderText;
    form->FooterText = FooterText;
    form->PdfNamePrefix = PdfNamePrefix;
    form->CsvFileName = CsvFileName;
    form->DataSet = DataSet;
    form->Grid = Grid;
    form->CellText = CellText;
    // The list gets at least one entry, if need be an empty function, so whoever uses an entry
    // must test it first.
    form->Providers = Providers.empty() ? std::vector<TGridTextProvider>{TGridTextProvider()} : Providers;
    form->RowCallback = RowCallback;
    form->Flags = Flags;
    form->CurrentOnly = CurrentOnly;
    form->Result = result;
    // Must follow the Flags assignment, which it reads.
    form->ApplyCallerFlags();
    // Without the dialog FormShow and FormClose do not run: no stored choices, no named layouts,
    // and the grid's columns stay as they are. The caller's output bits are used as given.
    if (!(Flags & gplShowDialog)) {
        form->RunOutputs(false);
        return form->Result;
    }
    // Reached by leaving the choice page. Stopping a run gives mrOk and so returns the result of
    // that run instead.
    if (form->ShowModal() != mrOk) {
        result.Code = -1;
        result.Flags = 0;
        return result;
    }
    return form->Result;
}
