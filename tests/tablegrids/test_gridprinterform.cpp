// Tests of the list print dialog: choices, keys, layouts, and PDF, CSV and printer outputs.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "documents/printing/pdfwait.h"
#include "documents/spooler/extspooler.h"
#include "documents/spooler/outputprograms.h"
#include "uikit/channels.h"
#include "foundation/docnames.h"
#include "foundation/rtfreader.h"
#include "foundation/filedialogs.h"
#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "foundation/usermode.h"
#include "foundation/workstation.h"
#include "foundation/currency.h"
#include "platform/db/memtable.h"
#include "platform/db/sqltable.h"
#include "platform/programdir.h"
#include "platform/seams.h"
#include "platform/textcodec.h"
#include "support/privatecups.h"
#include "support/progressivejpeg.h"
#include "support/rtftables.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "tablegrids/colselector.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/gridcolumns.h"
#include "tablegrids/gridoutlayouts.h"
#include "documents/gridprinterform.h"
#include "uikit/flatbutton.h"
#include "uikit/flatcontrols.h"
#include "uikit/progress.h"

using namespace db;

namespace {

// A grid "ListGrid" over "/bName", "Preis /b", "+Menge" and a hidden column, three rows;
// hooks that collect messages and answer inputs and forms.
struct ListGrid {
    // Table, source and grid are declared in this order because members are destroyed in reverse:
    // the grid goes before the source it points to, and the source before the table.
    MemTable table{QList<FieldDef>{{"NAME", FieldType::String, 40, false},
                                   {"PREIS", FieldType::String, 40, false},
                                   {"MENGE", FieldType::Integer, 0, false},
                                   {"INTERN", FieldType::String, 10, false}}};
    DataSource source{&table};
    TI_DBGrid grid;
    QStringList messages;
    QStringList inputs;          // answers of the next inputs, in order
    QStringList proposals;       // what the inputs proposed
    // A returned number answers the form without running it; an empty optional lets the form run
    // for real.
    std::function<std::optional<int>(TForm*)> onForm;

    ListGrid()
    {
        ResetCurrencySettings();
        RegisterColumnChooser();
        table.Open();
        grid.setObjectName("ListGrid");
        grid.SetDataSource(&source);
        // The order fixes the column numbers used throughout the tests: 0 name, 1 price, 2 count,
        // 3 the hidden one.
        for (const QString& n : {"NAME", "PREIS", "MENGE", "INTERN"})
            grid.Columns()->Add()->SetFieldName(n);
        // The captions carry markup on purpose. The outputs drop "/b" but leave the blank in
        // "Preis "; the leading plus stays in the print job and is gone in the CSV heading.
        grid.Columns()->Items(0)->Title()->SetCaption("/bName");
        grid.Columns()->Items(1)->Title()->SetCaption("Preis /b");
        grid.Columns()->Items(2)->Title()->SetCaption("+Menge");
        grid.Columns()->Items(3)->SetVisible(false);
        // The cells are picked for trouble: quotes and a line break inside a cell, a character
        // that Windows-1252 lacks, and a price that is no number.
        add(QStringLiteral("Schraube \"M8\""), QString::fromUtf8("12,50 €"), 3);
        add(QStringLiteral("Mutter\r\nverzinkt"), QString::fromUtf8("1.234,00 €"), 0);
        add(QString::fromUtf8("Größe Ł"), QString::fromUtf8("Preis in € netto"), 1);
        // Puts the cursor on the second row, the one with count 0. Tests check after an output
        // that it is back there.
        table.First();
        table.Next();
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            if (r.kind == TMessageBoxKind::Input) {
                proposals << r.defaultText;
                // An empty answer, or no answer left in the list, counts as a cancelled input
                // because the first member of the result is then false.
                const QString answer = inputs.isEmpty() ? QString() : inputs.takeFirst();
                return TMessageBoxAnswer{!answer.isEmpty(), answer, {}};
            }
            messages << r.text;
            return TMessageBoxAnswer{true, {}, {}};
        });
        SetModalFormHook([this](TForm* form) -> std::optional<int> {
            if (onForm)
                return onForm(form);
            // Failing and answering with cancel keeps a form that nobody expected from waiting for
            // a user.
            ADD_FAILURE() << "unexpected form " << form->metaObject()->className();
            return mrCancel;
        });
    }
    ~ListGrid()
    {
        // The hooks are global and hold this object, so they must be cleared before it dies.
        // Ending the spooler keeps its state from reaching the next test.
        SetModalFormHook({});
        SetMessageBoxHook({});
        SetFileDialogHook({});
        FinalizeExtSpooler();
    }
    void add(const QString& name, const QString& price, int count)
    {
        table.Append();
        table.FieldByName("NAME")->SetAsString(name);
        table.FieldByName("PREIS")->SetAsString(price);
        table.FieldByName("MENGE")->SetAsInteger(count);
        table.FieldByName("INTERN")->SetAsString("x");
        table.Post();
    }
    // Judged by width, since a hidden column reports 0.
    bool visible(int column) { return grid.Columns()->Items(column)->Width() > 0; }
    // Runs the dialog for real; `drive` works the shown form and must close it.
    TReportGridResult runDialog(int flags, const std::function<void(TFGridPrinterClass&)>& drive,
                                const std::function<std::optional<int>(TForm*)>& others = {},
                                const std::vector<TGridTextProvider>& providers = {}, const QString& csv = {},
                                const QString& header = QStringLiteral("Kopf"))
    {
        // Holds the parameters by reference, which is enough because PrintGridList returns only
        // after the dialog has closed. A test that prints again has to set its own onForm or come
        // through here again.
        onForm = [&](TForm* form) -> std::optional<int> {
            if (auto* printer = qobject_cast<TFGridPrinterClass*>(form)) {
                // A timer of 0 fires once the dialog's own event loop runs, so drive meets a form
                // that is already shown. With the form as context the call is dropped if the form
                // is gone by then.
                QTimer::singleShot(0, printer, [&drive, printer] { drive(*printer); });
                return std::nullopt;
            }
            // Forms opened from within the dialog, such as the column chooser or the rich-text
            // box, come through the same hook and are passed on here.
            if (others)
                return others(form);
            ADD_FAILURE() << "unexpected form " << form->metaObject()->className();
            return mrCancel;
        };
        return PrintGridList("Liste", header, QString(), "LISTE-", &table, &grid, nullptr, providers, {},
                             flags | gplShowDialog, false, csv);
    }
};

// A form made but not shown, for the rules of its choices.
std::unique_ptr<TFGridPrinterClass> ChoiceForm(int callerFlags, bool print, bool pdf, bool openPdf, bool csv,
                                               bool openCsv)
{
    std::unique_ptr<TFGridPrinterClass> f(CreateForm<TFGridPrinterClass>());
    f->Flags = callerFlags;
    // The caller's flags are applied before the boxes are set, so that each case has exactly the
    // checks it names, even in boxes the flags have hidden.
    f->ApplyCallerFlags();
    f->CheckPrint->SetChecked(print);
    f->CheckPdf->SetChecked(pdf);
    f->CheckOpenPdf->SetChecked(openPdf);
    f->CheckCsv->SetChecked(csv);
    f->CheckOpenCsv->SetChecked(openCsv);
    return f;
}

// Polls in steps of 100 ms and handles events in between, so that timers and windows of this
// process go on. The time spent inside done is not counted, so the real wait can be longer than
// ms. The condition is checked once more after the last pause.
bool WaitFor(const std::function<bool()>& done, int ms = 30000)
{
    for (int waited = 0; waited < ms; waited += 100) {
        if (done())
            return true;
        QCoreApplication::processEvents();
        QThread::msleep(100);
    }
    return done();
}

// Needs the pdftotext program. If it is missing or takes over 30 seconds the result is empty, so a
// check for some text fails rather than hangs. The layout option keeps the words of a table row on
// one line.
QString PdfText(const QString& pdf)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!text.waitForFinished(30000))
        return {};
    return QString::fromUtf8(text.readAllStandardOutput());
}

} // namespace

TEST(GridPrinterChoices, FlagWordOfTheChoices)
{
    // Read the cases in pairs: PDF alone gives 0x0024 and PDF with opening 0x000C, so 0x0020 and
    // 0x0008 exclude each other. With the caller's 0x0100 PDF gives neither of them, just 0x0004.
    const struct {
        int caller;
        bool print, pdf, openPdf, csv, openCsv;
        int flags;
    } cases[] = {
        {0, true, false, true, false, false, 0x0012},     // "PDF im Anschluss öffnen" counts only with PDF
        {0, false, true, false, false, false, 0x0024},
        {0, false, true, true, false, false, 0x000C},
        {0x0100, false, true, false, false, false, 0x0004},
        {0x0200, false, false, false, true, true, 0x0E00},
        {0, false, false, false, false, true, 0},
        {0x1000, true, true, true, false, false, 0x000C}, // hidden "Drucken" does not print
        {0x4000 | 0x0001, false, true, false, true, true, 0x0024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        auto f = ChoiceForm(c.caller, c.print, c.pdf, c.openPdf, c.csv, c.openCsv);
        EXPECT_EQ(f->ChosenFlags(), c.flags);
        // The two opening boxes follow the box of their own output and nothing else, even where
        // the caller's flags have hidden it.
        EXPECT_EQ(f->CheckOpenPdf->isEnabled(), c.pdf);
        EXPECT_EQ(f->CheckOpenCsv->isEnabled(), c.csv);
        // A flag word of 0x0200 by itself names no output, so the button must stay off for it just
        // as for 0.
        EXPECT_EQ(f->ButtonNext->isEnabled(), c.flags != 0 && c.flags != 0x0200);
    }
    auto hidden = ChoiceForm(0x0001 | 0x1000 | 0x2000 | 0x4000 | 0x8000, true, true, true, true, true);
    // The form is never shown, so isVisible would be false for all of them. isVisibleTo asks
    // whether the widget would appear if the form were.
    for (QWidget* w : std::initializer_list<QWidget*>{hidden->LayoutGrid, hidden->ButtonNew, hidden->ButtonDown,
                                                      hidden->CheckPrint, hidden->CheckPdf, hidden->CheckOpenPdf,
                                                      hidden->CheckCsv, hidden->CheckOpenCsv, hidden->ButtonText})
        EXPECT_FALSE(w->isVisibleTo(hidden.get()));
    // All boxes are checked, yet none can be seen: a hidden choice must not let the user go on.
    EXPECT_FALSE(hidden->ButtonNext->isEnabled());
}

// Covers the three ways of having no data: an open table without records, a closed table and no
// table at all. Each must be answered before a form is made, which is why the hook fails on any
// form.
TEST(GridPrinterDialog, NoDataGivesMinus300WithoutDialog)
{
    ListGrid g;
    g.onForm = [](TForm* form) -> std::optional<int> {
        ADD_FAILURE() << "no dialog expected: " << form->metaObject()->className();
        return mrCancel;
    };
    MemTable empty{QList<FieldDef>{{"NAME", FieldType::String, 10, false}}};
    empty.Open();
    DataSource source{&empty};
    TI_DBGrid grid;
    grid.SetDataSource(&source);
    EXPECT_EQ(PrintGridList("L", "", "", "", &empty, &grid, nullptr, {}, {}, gplShowDialog | gplPdf).Code, -300);
    g.table.Close();
    EXPECT_EQ(PrintGridList("L", "", "", "", &g.table, &g.grid, nullptr, {}, {}, gplShowDialog).Code, -300);
    EXPECT_EQ(PrintGridList("L", "", "", "", nullptr, &g.grid, nullptr, {}, {}, gplShowDialog).Code, -300);
}

TEST(GridPrinterDialog, RealKeysChoicesAndEscape)
{
    ListGrid g;
    // Switched on beforehand, so that the test can see the dialog turn it off while it is open and
    // turn it on again when it closes.
    g.grid.SetOptions(g.grid.Options() | Opt(dgAutoSize));
    widgetkit::ShowOffscreen(&g.grid, QSize(500, 200));
    bool sawAutoSizeOff = false, pdfOpenDisabled = false, nextDisabled = false, printUnchecked = false;
    const TReportGridResult r = g.runDialog(0, [&](TFGridPrinterClass& f) {
        // Has to be read before the first click: these are the choices of a user with nothing
        // stored, which are no print, but a PDF that is opened.
        printUnchecked = !f.CheckPrint->Checked() && f.CheckPdf->Checked() && f.CheckOpenPdf->Checked();
        sawAutoSizeOff = !HasOpt(g.grid.Options(), dgAutoSize);
        f.grab().save(QDir(testsupport::OutputFolder()).filePath("list-print-dialog.png"));
        // A real click, not SetChecked, so that the box's own click handling has to disable the
        // dependent box and the button.
        widgetkit::MouseClick(f.CheckPdf, f.CheckPdf->BoxRect().center());
        pdfOpenDisabled = !f.CheckPdf->Checked() && !f.CheckOpenPdf->isEnabled();
        nextDisabled = !f.ButtonNext->isEnabled();
        widgetkit::KeyClick(&f, Qt::Key_F3);   // nothing to run: stays
        // Changes the grid behind the open dialog; leaving with Esc must undo this too.
        g.grid.Columns()->Items(1)->SetVisible(false);
        widgetkit::KeyClick(&f, Qt::Key_Escape);
    });
    EXPECT_TRUE(printUnchecked);
    EXPECT_TRUE(sawAutoSizeOff);
    EXPECT_TRUE(pdfOpenDisabled);
    EXPECT_TRUE(nextDisabled);
    // -1 is the code for a dialog left without any output.
    EXPECT_EQ(r.Code, -1);
    EXPECT_EQ(r.Flags, 0);
    EXPECT_TRUE(g.visible(1));   // the columns of before
    EXPECT_TRUE(HasOpt(g.grid.Options(), dgAutoSize));
    // Esc discards the outputs but stores the boxes. The third is still true because the click on
    // PDF disabled the opening box without unchecking it.
    const bool expected[5] = {false, false, true, false, false};
    // The default passed to the read is the opposite of what is expected, so a missing entry fails
    // the check.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(UserModeReadBool(QStringLiteral("TFGridPrinterClass%1").arg(i + 1), !expected[i]), expected[i]) << i;
    EXPECT_TRUE(UserModeReadBool("TFGridPrinterClass.AutoSizeGridOff", false));
    // The columns of before are kept in a temporary file while the dialog is open; it must not be
    // left behind.
    EXPECT_FALSE(QFile::exists(TFGridPrinterClass::TemporaryLayoutBase() + ".COL"));
    EXPECT_TRUE(g.messages.isEmpty()) << g.messages.join('\n').toStdString();
}

TEST(GridPrinterDialog, F3RunsTheChosenOutputsAndEscCancelsThem)
{
    ListGrid g;
    testsupport::TempFolder folder;
    const QString file = folder.file("liste.csv");
    widgetkit::ShowOffscreen(&g.grid, QSize(500, 200));
    bool progressShown = false;
    int position = 0;
    // Set when the dialog is driven and read by the row providers during the export, which check
    // it for null first.
    TFGridPrinterClass* shown = nullptr;
    // The provider is asked for the heading with header true and for each row with false. It runs
    // in the middle of the export, which makes it the place to see whether the progress page is
    // up.
    const std::vector<TGridTextProvider> rows{[&](db::DataSet*, bool header, QString& text) {
        text = header ? QStringLiteral("Lager") : QStringLiteral("Lager 1");
        progressShown |= shown && shown->ProgressPageShown() && shown->Running();
    }};
    const auto chooseCsv = [&](TFGridPrinterClass& f) {
        shown = &f;
        widgetkit::MouseClick(f.CheckCsv, f.CheckCsv->BoxRect().center());
        widgetkit::MouseClick(f.CheckPdf, f.CheckPdf->BoxRect().center());
    };
    TReportGridResult r = g.runDialog(0, [&](TFGridPrinterClass& f) {
        chooseCsv(f);
        widgetkit::KeyClick(&f, Qt::Key_F3);
        // The export runs inside the key press, so it is finished here while the form still exists
        // and its final position can be read.
        position = f.Progress->Position();
    }, {}, rows, file);
    EXPECT_EQ(r.Code, -200);
    EXPECT_EQ(r.Flags, gplCsv);
    EXPECT_TRUE(progressShown);
    EXPECT_EQ(position, 4);   // from 1, one step per row
    // a row's "Ł" has no Windows-1252 byte: UTF-8 behind its mark
    EXPECT_TRUE(testsupport::ReadFile(file).startsWith("\xEF\xBB\xBF\"Name\";\"Preis \";\"Menge\";\"Lager\"\r\n"));
    // The choice is stored, and the second run below relies on it: it presses Return without
    // touching a box and still gets a CSV and no PDF.
    EXPECT_TRUE(UserModeReadBool("TFGridPrinterClass4", false));

    // Esc while the export runs stops it after the current row: the old file stays
    testsupport::WriteFile(file, "alt");
    // The key is posted, not sent, so it waits in the queue until the export next handles events,
    // which is after the row being read. Qt deletes a posted event itself.
    const std::vector<TGridTextProvider> escape{[&](db::DataSet* ds, bool header, QString& text) {
        text = header ? QStringLiteral("Lager") : QStringLiteral("Lager 1");
        if (ds && shown && shown->Running())
            QCoreApplication::postEvent(shown, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    }};
    r = g.runDialog(0, [&](TFGridPrinterClass& f) {
        shown = &f;
        widgetkit::KeyClick(&f, Qt::Key_Return);
    }, {}, escape, file);
    // A cancelled export still returns -200, so the code does not tell whether the file was
    // written. Here the old content shows that it was not.
    EXPECT_EQ(r.Code, -200);
    EXPECT_EQ(testsupport::ReadFile(file), "alt");
    EXPECT_TRUE(g.messages.isEmpty()) << g.messages.join('\n').toStdString();
}

// "CSV im Anschluss öffnen": the written file goes to the desktop's opener; when no program opens
// it the user is told that it was saved and where it is, as after a PDF.
TEST(GridPrinterDialog, CsvOpenedAfterwardsOrNamedWhenNothingOpensIt)
{
    const struct Case {
        const char* what;
        bool opens;
    } cases[] = {{"a program opens it", true}, {"no program opens it", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListGrid g;
        testsupport::TempFolder folder;
        const QString file = folder.file("liste.csv");
        widgetkit::ShowOffscreen(&g.grid, QSize(500, 200));
        QStringList opened;
        SetDesktopOpenHook([&](const QString& target) {
            opened << target;
            return c.opens;
        });
        // Clicks only if the box is not yet as wanted, because the starting state comes from
        // stored choices. The calls below must keep their order: the opening box can be clicked
        // only once CSV is on.
        const auto set = [](TFlatCheckBox* box, bool on) {
            if (box->Checked() != on)
                widgetkit::MouseClick(box, box->BoxRect().center());
            EXPECT_EQ(box->Checked(), on);
        };
        const TReportGridResult r = g.runDialog(0, [&](TFGridPrinterClass& f) {
            set(f.CheckPdf, false);
            set(f.CheckCsv, true);
            set(f.CheckOpenCsv, true);
            widgetkit::KeyClick(&f, Qt::Key_F3);
        }, {}, {}, file);
        // Cleared here because the hook holds references to locals of this pass.
        SetDesktopOpenHook({});
        // The result is the same whether or not a program opened the file; failing to open it is
        // reported by message alone.
        EXPECT_EQ(r.Code, -200);
        EXPECT_TRUE(QFile::exists(file));
        // Comparing the whole list also proves that the opener was called just once, and with an
        // absolute path.
        EXPECT_EQ(opened, QStringList{QFileInfo(file).absoluteFilePath()});
        if (c.opens) {
            EXPECT_TRUE(g.messages.isEmpty()) << g.messages.join('\n').toStdString();
        } else {
            ASSERT_EQ(g.messages.size(), 1) << g.messages.join('\n').toStdString();
            EXPECT_TRUE(g.messages[0].contains("Die Datei wurde gespeichert, konnte aber nicht geöffnet werden"))
                << g.messages[0].toStdString();
            EXPECT_TRUE(g.messages[0].contains(QFileInfo(file).absoluteFilePath())) << g.messages[0].toStdString();
        }
    }
}

TEST(GridPrinterDialog, LayoutsAreKeptPerGrid)
{
    ListGrid g;
    // The key is added to the grid's object name, so these layouts are stored under "ListGridK1".
    g.grid.LayoutKey = "K1";
    widgetkit::ShowOffscreen(&g.grid, QSize(500, 200));
    int hideColumn = 1;
    // Stands in for a user in the column chooser. It reads hideColumn each time it opens, so the
    // steps below set that variable before they click.
    const auto chooser = [&](TForm* form) -> std::optional<int> {
        EXPECT_TRUE(qobject_cast<TFColSelectFrm*>(form)) << form->metaObject()->className();
        g.grid.Columns()->Items(hideColumn)->SetVisible(false);
        return mrOk;
    };
    QStringList order;
    bool stopsAtEnds = true;
    bool shownAfterNew = true;
    // One answer per name input, in order: two names for the new layouts and an empty one, which
    // cancels the edit.
    g.inputs = {"Preise", "Ohne Menge", ""};
    TReportGridResult r = g.runDialog(0, [&](TFGridPrinterClass& f) {
        TGridOutLayouts& layouts = f.Layouts();
        db::DataSet& t = layouts.Table();
        f.ButtonNew->Click();                       // chooser, then "Preise"
        // The new layout is in effect at once: the column hidden in the chooser stays hidden and
        // the record is in the table.
        shownAfterNew &= !g.visible(1) && g.visible(2) && t.RecordCount() == 1;
        hideColumn = 2;
        f.ButtonNew->Click();                       // "Ohne Menge"
        shownAfterNew &= !g.visible(2) && t.RecordCount() == 2;
        // A new layout is added at the end, so it cannot move further down.
        stopsAtEnds &= !layouts.Move(1);
        // The first click puts "Ohne Menge" above "Preise"; the second finds it at the top and
        // must leave the order alone.
        f.ButtonUp->Click();
        f.ButtonUp->Click();                        // at the top: nothing
        for (t.First(); !t.Eof(); t.Next())
            order << t.FieldByName("User")->AsString();
        // The loop above ended behind the last record. Going back to the first makes "Ohne Menge"
        // current for the comparison, the edit and the deletion that follow.
        t.First();
        // the file holds the table
        TGridOutLayouts back;
        // Read while the dialog is still open, so this passes only if adding and moving write the
        // file right away and not on closing.
        back.LoadFromFile(TGridOutLayouts::DefaultFileName());
        back.ShowGrid("ListGridK1");
        stopsAtEnds &= back.Table().RecordCount() == 2 &&
                       back.Table().FieldByName("User")->AsString() == QStringLiteral("Ohne Menge") &&
                       back.Table().FieldByName("Colums")->AsBytes() == t.FieldByName("Colums")->AsBytes();
        hideColumn = 0;
        f.ButtonEdit->Click();                      // empty name: the chooser's change goes again
        shownAfterNew &= g.visible(0) && !g.visible(2);
        // With "Ohne Menge" deleted, the cursor must land on the one layout left.
        f.ButtonDelete->Click();
        shownAfterNew &= t.RecordCount() == 1 && t.FieldByName("User")->AsString() == QStringLiteral("Preise");
        widgetkit::KeyClick(&f, Qt::Key_Escape);
    }, chooser);
    EXPECT_EQ(r.Code, -1);
    EXPECT_EQ(order, QStringList({"Ohne Menge", "Preise"}));
    EXPECT_TRUE(stopsAtEnds);
    EXPECT_TRUE(shownAfterNew);
    // The name input proposes the name of the current layout, or "Standard" while there is none.
    // The second new layout was therefore offered "Preise" and the edit "Ohne Menge".
    EXPECT_EQ(g.proposals, QStringList({"Standard", "Preise", "Ohne Menge"}));
    for (int c : {0, 1, 2})
        EXPECT_TRUE(g.visible(c)) << c;   // Esc gives the columns back

    // another key of the same grid name has its own (empty) list; 0x0080 keeps the chosen columns
    g.grid.LayoutKey = "K2";
    // Hides column 0 this time. Esc gave the columns back in the first run; with gplKeepColumns
    // the column must still be hidden after it.
    g.inputs = {"Andere"};
    hideColumn = 0;
    int before = -1;
    r = g.runDialog(gplKeepColumns, [&](TFGridPrinterClass& f) {
        before = f.Layouts().Table().RecordCount();
        f.ButtonNew->Click();
        widgetkit::KeyClick(&f, Qt::Key_Escape);
    }, chooser);
    EXPECT_EQ(before, 0);
    EXPECT_FALSE(g.visible(0));
    TGridOutLayouts all;
    all.LoadFromFile(TGridOutLayouts::DefaultFileName());
    // The table shows one grid's records by means of a filter. With it off both are counted:
    // "Preise" of K1 and "Andere" of K2.
    all.Table().SetFiltered(false);
    EXPECT_EQ(all.Table().RecordCount(), 2);
}

TEST(GridPrinterDialog, EmptyColumsShowTheStartColumns)
{
    ListGrid g;
    widgetkit::ShowOffscreen(&g.grid, QSize(500, 200));
    {
        // layouts: "Ohne Preis" (stream without the price column), "Leer" (no stream), one damaged
        TGridOutLayouts layouts;
        layouts.ShowGrid("ListGrid");
        g.grid.Columns()->Items(1)->SetVisible(false);
        QBuffer columns;
        columns.open(QIODevice::WriteOnly);
        // The stream records the columns as they are at this moment, so the price column is hidden
        // before the call and shown again after it. The dialog then starts with all three columns
        // visible.
        g.grid.Columns()->WriteLayoutStream(&columns);
        g.grid.Columns()->Items(1)->SetVisible(true);
        layouts.Append("Ohne Preis", columns.data());
        layouts.Append("Leer", {});
        layouts.Append("Kaputt", "TPF0 kein Strom");
        // Must be written before the dialog is opened, which loads its layouts from this file.
        layouts.SaveToFile(TGridOutLayouts::DefaultFileName());
    }
    bool first = false, empty = false, damaged = false;
    g.runDialog(0, [&](TFGridPrinterClass& f) {
        // Opening the dialog already applies the first layout, so the price column is gone without
        // any action.
        first = !g.visible(1);
        // Moving the table's cursor is enough to apply a layout. The one without a stream must
        // bring back the columns the dialog started with.
        f.Layouts().Table().Next();
        empty = g.visible(1);
        // Goes back to the layout that hides the price first. Otherwise the column would already
        // be visible and the damaged layout would prove nothing.
        f.Layouts().Table().Prior();
        f.Layouts().Table().Last();
        damaged = g.visible(1) && g.visible(0) && g.visible(2);
        f.ButtonBack->Click();
    });
    EXPECT_TRUE(first);
    EXPECT_TRUE(empty);
    EXPECT_TRUE(damaged);
}

// ---------------------------------------------------------------------------
// Outputs

namespace {

// The PDF folder in "KORVA.INI" and the stand-in output program as "WQP2.EXE" when asked.
struct Outputs : ListGrid {
    // The folder is a member, so it lasts until the destructor below has closed the output
    // programs that may still write into it.
    testsupport::TempFolder pdf;
    explicit Outputs(bool standIn)
    {
        // Ends a spooler left from before, so that the next one is made with the folder and
        // settings given here.
        FinalizeExtSpooler();
        if (standIn) {
            const QString exe = QDir(ProgramDir()).filePath("WQP2.EXE");
            // QFile::copy does not overwrite, so the program folder must not hold such a file yet.
            EXPECT_TRUE(QFile::copy(QStringLiteral(TEST_BINARY_DIR "/tools/outputprogram"), exe));
        }
        // The folder is set both in the file and in the loaded settings, so it survives a later
        // ReadWorkstationSettings. Reset has to come before the assignment, or it would clear it
        // again.
        testsupport::WriteFile(TUserPrinterDef::FileName(),
                               QStringLiteral("[PDF]\r\nBackupDir=%1\r\n").arg(pdf.path()).toUtf8());
        TUserPrinterDef& def = *GetTorvelSettings().PrinterDef;
        def.Reset();
        def.PdfFolder = pdf.path();
        GetTorvelSettings().SetDataIdent(QStringLiteral("Firma"));
        widgetkit::ShowOffscreen(&grid, QSize(600, 300));
    }
    // Runs before the destructor of ListGrid, which ends the spooler a second time, so
    // FinalizeExtSpooler has to bear repeated calls.
    ~Outputs()
    {
        FinalizeExtSpooler();
        // Replaces the pause used while the programs are closed by a real one of 100 ms, so they
        // get time to end; the empty hook afterwards undoes that.
        SetSleepHook([](int) { QThread::msleep(100); });
        CloseOutputPrograms();
        SetSleepHook({});
    }
    // Gives two extra columns, parted by the comma. For the first row the text is "Lager 12,Ort
    // Nord Schrau"; the CSV takes the headings out of it and stores "12" and "Nord Schrau".
    static std::vector<TGridTextProvider> SecondLine()
    {
        return {[](db::DataSet* ds, bool header, QString& text) {
            text = header ? QStringLiteral("Lager,Ort")
                          : QStringLiteral("Lager 12,Ort Nord ") + ds->FieldByName("NAME")->AsString().left(6);
        }};
    }
};

} // namespace

TEST(GridPrinterOutputs, PdfJobRowHoldsWhatTheListGives)
{
    Outputs g(false);   // no output program: the job stays to be read
    const TReportGridResult r = PrintGridList("Gewinn", "Kopfzeile 1\r\nKopfzeile 2", "Fuß", "GEWINN-1-", &g.table,
                                              &g.grid, nullptr, Outputs::SecondLine(), {}, gplPdf);
    EXPECT_EQ(r.Code, -200);
    EXPECT_EQ(r.Flags, gplPdf);
    // The folder comes from the list's name and the file name from the given prefix, with the
    // extension added.
    EXPECT_TRUE(r.FileName.endsWith("Gewinn/GEWINN-1-.PDF")) << r.FileName.toStdString();
    SqlTable& job = *GetExtSpooler().JobTable();
    job.Refresh();
    ASSERT_EQ(job.RecordCount(), 1);
    job.First();
    EXPECT_EQ(job.FieldByName("PrintName")->AsString(), "GEWINN-1-");
    EXPECT_EQ(job.FieldByName("PRIO")->AsInteger(), 560);
    // The job holds the folder with a backslash, while the returned file name uses forward
    // slashes.
    EXPECT_EQ(job.FieldByName("SubPath")->AsString(), "Gewinn\\");
    EXPECT_EQ(job.FieldByName("h1")->AsString(), "Name");
    EXPECT_EQ(job.FieldByName("h2")->AsString(), "Preis ");
    EXPECT_EQ(job.FieldByName("h3")->AsString(), "+Menge");
    // The fourth grid column is hidden and takes no place in the job.
    EXPECT_EQ(job.FieldByName("h4")->AsString(), "");
    const QString htext = QString::fromLatin1(job.FieldByName("HTEXT")->AsBytes());
    EXPECT_TRUE(htext.startsWith("{\\rtf1")) << htext.toStdString();
    EXPECT_TRUE(htext.contains("TAHOMA"));
    EXPECT_TRUE(htext.contains("Kopfzeile 2"));
    // The ß has to arrive as an escaped byte, because the RTF in the job is plain ASCII text.
    EXPECT_TRUE(QString::fromLatin1(job.FieldByName("FTEXT")->AsBytes()).contains("Fu\\'df"));
    EXPECT_TRUE(job.FieldByName("Header")->AsBoolean());
    EXPECT_TRUE(job.FieldByName("Footer")->AsBoolean());
    EXPECT_TRUE(job.FieldByName("LANDSCAPE")->AsBoolean());
    // The second line spans from column 2 to the last listed one, here 3. Without second lines
    // both fields are 0, as the second job shows.
    EXPECT_EQ(job.FieldByName("LeftStartSecond")->AsInteger(), 2);
    EXPECT_EQ(job.FieldByName("RightEndSecond")->AsInteger(), 3);
    SqlTable& det = *GetExtSpooler().DetailTable();
    det.Refresh();
    // One detail record for each row of the list.
    EXPECT_EQ(det.RecordCount(), 3);
    EXPECT_EQ(g.table.FieldByName("MENGE")->AsInteger(), 0);   // still on the second row
    // the user is told once that the output program is missing and the job waits for it
    ASSERT_EQ(g.messages.size(), 1) << g.messages.join('\n').toStdString();
    EXPECT_TRUE(g.messages[0].contains(QString::fromUtf8("„WQP2.EXE“ fehlt"))) << g.messages[0].toStdString();
    EXPECT_TRUE(g.messages[0].contains("bleibt gespeichert")) << g.messages[0].toStdString();

    // without second lines both ends are 0; the row callback writes the footer
    QStringList phases;
    // The phases come in the order 0, 1, 2. What is written to the stream in phase 2 ends up in
    // the footer of the job.
    const TGridRowCallback rows = [&](db::DataSet&, int phase, QIODevice* stream) {
        phases << QString::number(phase);
        if (phase == 2)
            stream->write("Summe: 3");
    };
    // The last argument limits the list to the current row, which is why phase 1 appears just once
    // in the check below although the table has three rows.
    PrintGridList("Gewinn", "", "Fuß", "GEWINN-2-", &g.table, &g.grid, nullptr, {}, rows,
                  gplPdf | gplNoSecondLine, true);
    job.Refresh();
    // The first job is still stored because nothing has taken it, so the new one is the last
    // record.
    job.Last();
    EXPECT_EQ(job.FieldByName("PrintName")->AsString(), "GEWINN-2-");
    EXPECT_EQ(job.FieldByName("LeftStartSecond")->AsInteger(), 0);
    EXPECT_EQ(job.FieldByName("RightEndSecond")->AsInteger(), 0);
    EXPECT_TRUE(QString::fromLatin1(job.FieldByName("FTEXT")->AsBytes()).contains("Summe: 3"));
    EXPECT_EQ(phases, QStringList({"0", "1", "2"}));   // the current row only
    // The missing program is reported again for the second job: one message for each call.
    EXPECT_EQ(g.messages.size(), 2) << g.messages.join('\n').toStdString();
}

TEST(GridPrinterOutputs, PdfEndToEndThroughTheOutputProgram)
{
    Outputs g(true);
    int waits = 0;
    // Only the waiting form may appear, and it runs for real. PrintGridList therefore comes back
    // when the file is there, and the test can read it without polling.
    g.onForm = [&](TForm* form) -> std::optional<int> {
        EXPECT_TRUE(qobject_cast<TFPDFWait*>(form)) << form->metaObject()->className();
        ++waits;
        return std::nullopt;   // the real wait for the file
    };
    const TReportGridResult r =
        PrintGridList("Liste", QString::fromUtf8("Lagerliste Größe"), "Ende der Liste", "LISTE-TEST-", &g.table,
                      &g.grid, nullptr, Outputs::SecondLine(), {}, gplPdf | gplWaitPdf);
    EXPECT_EQ(r.Code, -200);
    EXPECT_EQ(waits, 1);
    // the wait saw the marker (and took it away)
    ASSERT_TRUE(QFile::exists(r.FileName)) << r.FileName.toStdString();
    EXPECT_FALSE(QFile::exists(QDir(GetPdfSpoolFolder()).filePath("LISTE-TEST-.PDF")));
    ASSERT_EQ(g.messages.size(), 1);
    EXPECT_TRUE(g.messages[0].contains("Klicken Sie hier")) << g.messages[0].toStdString();
    const QString text = PdfText(r.FileName);
    EXPECT_TRUE(text.contains(QString::fromUtf8("Lagerliste Größe"))) << text.toStdString();
    // The header must be printed as text; its RTF source showing up on the page would mean that it
    // was not read as RTF.
    EXPECT_FALSE(text.contains("rtf1"));
    EXPECT_TRUE(text.contains("Ende der Liste"));
    for (const char* caption : {"Name", "Preis", "+Menge"})
        EXPECT_TRUE(text.contains(caption)) << caption;
    EXPECT_FALSE(text.contains("/b"));
    // The third row is looked up by its full name, because "Größe" alone also stands in the header
    // and would be found too early.
    const qsizetype first = text.indexOf("Schraube"), second = text.indexOf("Mutter"), third = text.indexOf("Gr");
    EXPECT_TRUE(first >= 0 && first < second && second < text.indexOf(QString::fromUtf8("Größe Ł"))) << third;
    EXPECT_TRUE(text.contains("Lager 12,Ort Nord Schrau"));
    EXPECT_TRUE(text.contains("Mutter verzinkt"));   // a cell stays on its row
    // The second line belongs directly under its own row, so it must come before the name of the
    // next row.
    EXPECT_LT(text.indexOf("Lager 12,Ort Nord Schrau"), second);
    QProcess png;
    // Renders the first page as a picture into the output folder, for looking at by eye; pdftoppm
    // adds the extension itself.
    png.start(QStringLiteral("pdftoppm"), {"-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", r.FileName,
                                           QDir(testsupport::OutputFolder()).filePath("list-print")});
    EXPECT_TRUE(png.waitForFinished(30000));
    EXPECT_TRUE(QFile::exists(QDir(testsupport::OutputFolder()).filePath("list-print.png")));
    EXPECT_EQ(g.table.RecordCount(), 3);
    EXPECT_EQ(g.table.FieldByName("MENGE")->AsInteger(), 0);
}

TEST(GridPrinterOutputs, CsvThroughTheListAndFailuresGiveMinus500)
{
    Outputs g(false);
    testsupport::TempFolder folder;
    const QString file = folder.file("liste.csv");
    // In the cells, quotes are doubled and the line break becomes a blank. "12,50 €" is written
    // without its currency sign, but the text "Preis in € netto" keeps it, since it is no amount.
    TReportGridResult r = PrintGridList("Liste", "", "", "", &g.table, &g.grid, nullptr, Outputs::SecondLine(), {},
                                        gplCsv, false, file);
    EXPECT_EQ(r.Code, -200);
    // "Ł" has no Windows-1252 byte: the file is UTF-8 behind its mark, nothing lost
    EXPECT_EQ(testsupport::ReadFile(file),
              QByteArray("\xEF\xBB\xBF") +
                  QString::fromUtf8("\"Name\";\"Preis \";\"Menge\";\"Lager\";\"Ort\"\r\n"
                                          "\"Schraube \"\"M8\"\"\";\"12,50\";\"3\";\"12\";\"Nord Schrau\"\r\n"
                                          "\"Mutter verzinkt\";\"1.234,00\";\"0\";\"12\";\"Nord Mutter\"\r\n"
                                          "\"Größe Ł\";\"Preis in € netto\";\"1\";\"12\";\"Nord Größe\"\r\n").toUtf8());
    // a folder as CSV target: the export's message once, -500
    r = PrintGridList("Liste", "", "", "", &g.table, &g.grid, nullptr, {}, {}, gplCsv, false, folder.path());
    // Unlike a cancelled export, an output that fails gives a code of its own.
    EXPECT_EQ(r.Code, -500);
    EXPECT_EQ(g.messages.size(), 1);
}

TEST(GridPrinterOutputs, PrintGoesToCupsWithoutThePrinterDialog)
{
    // Declared before the fixture, so the private print server outlives it and is still there when
    // the output programs are closed.
    testsupport::PrivateCups cups;
    // Without a print server of its own the test is skipped, so nothing reaches a real printer.
    if (!cups.ok())
        GTEST_SKIP() << "no private cupsd: " << cups.why().toStdString();
    Outputs g(true);
    cups.Use();
    const QString ini = TUserPrinterDef::FileName();
    // Added behind the existing content, because the section with the PDF folder must stay in the
    // file.
    testsupport::WriteFile(ini, testsupport::ReadFile(ini) + "[V4]\r\nUsePrinterDialog=1\r\n");
    TUserPrinterDef& def = *GetTorvelSettings().PrinterDef;
    def.ReadWorkstationSettings();
    ASSERT_TRUE(def.UsePrinterDialog);
    // Kept to compare at the end: turning the printer dialog off for this print must not be
    // written to the file.
    const QByteArray before = testsupport::ReadFile(ini);
    g.onForm = [](TForm* form) -> std::optional<int> {
        ADD_FAILURE() << "no dialog expected: " << form->metaObject()->className();
        return mrCancel;
    };
    const TReportGridResult r =
        PrintGridList("Liste", "Druckkopf", "", "", &g.table, &g.grid, nullptr, Outputs::SecondLine(), {}, gplPrint);
    EXPECT_EQ(r.Code, 1);   // the copies of the print
    // The setting has to be on again, or still on, after the print; the list leaves out the dialog
    // without changing the user's choice.
    EXPECT_TRUE(def.UsePrinterDialog);
    ASSERT_TRUE(cups.WaitForDevice()) << cups.ErrorLog().toStdString();
    const QString text = PdfText(cups.device());
    EXPECT_TRUE(text.contains("Druckkopf")) << text.toStdString();
    EXPECT_TRUE(text.contains("Schraube"));
    EXPECT_TRUE(text.contains("Mutter"));
    EXPECT_EQ(testsupport::ReadFile(ini), before);
    EXPECT_TRUE(g.messages.isEmpty()) << g.messages.join('\n').toStdString();
}

namespace {

// A grid of `columns` text columns over a memo table, every cell "Z<row>S<column>".
struct WideGrid {
    // Held by pointer because its fields depend on the constructor's arguments. It is declared
    // first and so destroyed last, after the source and the grid that use it.
    std::unique_ptr<MemTable> table;
    DataSource source;
    TI_DBGrid grid;
    explicit WideGrid(int columns, int rows)
    {
        QList<FieldDef> defs;
        for (int c = 1; c <= columns; ++c)
            defs.push_back({QStringLiteral("F%1").arg(c), FieldType::Memo, 0, false});
        table = std::make_unique<MemTable>(defs);
        table->Open();
        for (int r = 1; r <= rows; ++r) {
            table->Append();
            // Fields are counted from 0, while names and cell texts count from 1: Fields(0) is
            // "F1" and gets "Z1S1" in the first row.
            for (int c = 1; c <= columns; ++c)
                table->Fields(c - 1)->SetAsString(QStringLiteral("Z%1S%2").arg(r).arg(c));
            table->Post();
        }
        table->First();
        source.SetDataSet(table.get());
        grid.setObjectName("WideGrid");
        grid.SetDataSource(&source);
        for (int c = 1; c <= columns; ++c) {
            dbgrids::TColumn* column = grid.Columns()->Add();
            column->SetFieldName(QStringLiteral("F%1").arg(c));
            column->Title()->SetCaption(QStringLiteral("T%1").arg(c));
            column->SetWidth(60);
        }
        widgetkit::ShowOffscreen(&grid, QSize(900, 300));
    }
};

} // namespace

// Cells with NUL, 100,000 characters and lone CR and LF; 20 columns of which the list
// takes 15; a grid without visible columns; a 1 MB RTF header.
TEST(GridPrinterOutputs, BadCellsAndColumnsEndInAListOrAMessage)
{
    Outputs g(true);
    g.onForm = [](TForm* form) -> std::optional<int> {
        ADD_FAILURE() << "no dialog expected: " << form->metaObject()->className();
        return mrCancel;
    };
    WideGrid wide(20, 3);
    MemTable& t = *wide.table;
    t.First();
    t.Edit();
    // Joined from pieces, because a literal with a NUL in it would end there.
    t.FieldByName("F1")->SetAsString(QString("vor") + QChar(0) + QString("nach"));
    t.FieldByName("F2")->SetAsString(QString(100000, QLatin1Char('x')) + QStringLiteral("ENDE"));
    t.FieldByName("F3")->SetAsString(QStringLiteral("eins\rzwei\ndrei"));
    t.Post();
    // The list has to start from the second row, so that the later check can tell a restored
    // cursor from one left at the first or last row.
    t.Next();
    QString header;
    // A paragraph break follows each fiftieth piece, so the header has both long paragraphs and
    // many of them.
    for (int i = 0; i < 20000; ++i)
        header += QStringLiteral("Kopf %1 ").arg(i) + (i % 50 == 49 ? QStringLiteral("\\par ") : QString());
    header = QStringLiteral("{\\rtf1 ") + header.left(1000000) + QStringLiteral("}");
    testsupport::TempFolder folder;
    const QString csv = folder.file("breit.csv");
    // Repeats the text of F1, so the NUL of the first row also gets into the second line.
    const std::vector<TGridTextProvider> second{[](db::DataSet* ds, bool header, QString& text) {
        text = header ? QStringLiteral("Lager,Ort") : QStringLiteral("Lager 12,Ort ") + ds->FieldByName("F1")->AsString();
    }};
    const TReportGridResult r = PrintGridList("Breit", header, "Fuss", "BREIT-", &t, &wide.grid, nullptr, second, {},
                                              gplPdf | gplCsv, false, csv);
    EXPECT_EQ(r.Code, -200);
    // The columns past the fifteenth are left out of the print without a message.
    EXPECT_TRUE(g.messages.isEmpty()) << g.messages.join('\n').toStdString();
    EXPECT_EQ(t.FieldByName("F1")->AsString(), "Z2S1");   // the row of before

    SqlTable& job = *GetExtSpooler().JobTable();
    job.Refresh();
    job.Last();
    EXPECT_EQ(job.FieldByName("h15")->AsString(), "T15");
    // The end of the second line is the number of listed columns, 15, not the 20 of the grid.
    EXPECT_EQ(job.FieldByName("RightEndSecond")->AsInteger(), 15);

    const QByteArray bytes = testsupport::ReadFile(csv);
    // Splitting at LF would give more parts if a line break inside a cell had been written as it
    // is; the count of CR below checks the same for lone CRs.
    const QList<QByteArray> lines = bytes.split('\n');
    ASSERT_EQ(lines.size(), 5);   // header, three rows, the end
    EXPECT_EQ(lines[0].count(';'), 21);   // 20 columns and the provider's two
    EXPECT_TRUE(lines[1].contains("ENDE"));
    EXPECT_TRUE(lines[1].contains("\"eins zwei drei\""));
    EXPECT_EQ(bytes.count('\r'), 4);

    ASSERT_TRUE(WaitFor([&] { return QFile::exists(r.FileName); }, 60000)) << r.FileName.toStdString();
    // The file can exist before it is complete, so the test also waits until the last row can be
    // read from it.
    ASSERT_TRUE(WaitFor([&] { return PdfText(r.FileName).contains("Z3S1"); }, 30000));
    const QString text = PdfText(r.FileName);
    EXPECT_TRUE(text.contains("Kopf 0")) << text.left(2000).toStdString();
    EXPECT_TRUE(text.contains("T15"));
    EXPECT_FALSE(text.contains("T16"));

    // a PDF folder that cannot be made: the common PDF folder takes the file
    testsupport::WriteFile(folder.file("datei"), "x");
    // "datei" is a file, so no folder can be made below it. Only the loaded setting is changed
    // here.
    GetTorvelSettings().PrinterDef->PdfFolder = folder.file("datei/pdf");
    const TReportGridResult moved = PrintGridList("Breit", "", "", "ANDERS-", &t, &wide.grid, nullptr, {}, {}, gplPdf);
    EXPECT_EQ(moved.Code, -200);
    EXPECT_FALSE(moved.FileName.startsWith(folder.file("datei"))) << moved.FileName.toStdString();
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(moved.FileName); }, 60000)) << moved.FileName.toStdString();
    EXPECT_TRUE(g.messages.isEmpty()) << g.messages.join('\n').toStdString();

    // no visible column: nothing to list
    for (int c = 0; c < 20; ++c)
        wide.grid.Columns()->Items(c)->SetVisible(false);
    const TReportGridResult none = PrintGridList("Breit", "", "", "LEER-", &t, &wide.grid, nullptr, {}, {},
                                                 gplPdf | gplCsv, false, folder.file("leer.csv"));
    EXPECT_EQ(none.Code, -200) << g.messages.join('\n').toStdString();
    // The CSV still has its heading line and one line for each of the three rows, all of them
    // empty.
    EXPECT_EQ(testsupport::ReadFile(folder.file("leer.csv")), "\r\n\r\n\r\n\r\n");
}

namespace {

// "Text" clicked, the header the dialog then holds kept, the dialog left with Esc.
std::function<void(TFGridPrinterClass&)> ClickTextAndLeave(QString& kept)
{
    // The header is copied before Esc, since the form is not to be used after it has closed. The
    // string is held by reference and must outlive the dialog.
    return [&kept](TFGridPrinterClass& f) {
        widgetkit::MouseClick(f.ButtonText, f.ButtonText->rect().center());
        kept = f.HeaderText;
        widgetkit::KeyClick(&f, Qt::Key_Escape);
    };
}

} // namespace

// A header in RTF that cannot be read stays as it is: "Text" says why and opens no editor,
// so that nothing confirmed in an empty one replaces it.
TEST(GridPrinterOutputs, TextButtonKeepsAHeaderItCannotRead)
{
    // One sample is refused for its size and the other for its structure, so both ways of failing
    // have to leave the header alone.
    const QString cells = QString::fromLatin1(testsupport::RtfOfTooManyTableCells());
    const struct {
        const char* name;
        QString header;
        QString reason;
    } cases[] = {
        {"tables of more cells than a text takes", cells, QStringLiteral("mehr als 10.000 Zellen")},
        {"a group never closed", QStringLiteral("{\\rtf1 Kopf {\\b fett}"),
         QStringLiteral("Seine Gruppen sind nicht richtig geschlossen")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outputs g(false);
        // The dialog finds the rich-text box by this class name, and the alias lets the channel
        // form take its place.
        RegisterClassAlias(&TFTorvelChannel::staticMetaObject, "TSimpleRTFBox");
        // Must stay 0. Should the editor open after all, the answer 1 below confirms it, and the
        // loss would also show in the header that was kept.
        int boxes = 0;
        // a user who confirms the editor as it opens
        const auto box = [&](TForm* form) -> std::optional<int> {
            ++boxes;
            auto* channel = qobject_cast<TFTorvelChannel*>(form);
            if (auto* stream = channel ? qobject_cast<QBuffer*>(channel->ChannelStream) : nullptr)
                stream->seek(0);
            return 1;
        };
        QString kept;
        const TReportGridResult r = g.runDialog(
            0,
            ClickTextAndLeave(kept),
            box, {}, {}, c.header);
        // Takes the alias away, but the class's own registration goes with it, so it is registered
        // again for the tests that follow.
        UnregisterClass(&TFTorvelChannel::staticMetaObject);
        RegisterClass<TFTorvelChannel>();
        EXPECT_EQ(r.Code, -1);
        EXPECT_EQ(boxes, 0);
        EXPECT_EQ(kept, c.header);
        ASSERT_EQ(g.messages.size(), 1) << g.messages.join('\n').toStdString();
        EXPECT_TRUE(g.messages[0].contains(c.reason)) << g.messages[0].toStdString();
        EXPECT_TRUE(g.messages[0].contains("bleibt, wie er ist")) << g.messages[0].toStdString();
    }
}

// A header in RTF whose pictures the editor does not get: "Text" names them before the
// editor opens; confirmed unchanged the header keeps them, changed it goes without them.
TEST(GridPrinterOutputs, TextButtonNamesPicturesTheEditorLacksAndKeepsThemUnchanged)
{
    const QImage dot(2, 2, QImage::Format_RGB32);
    QByteArray png;
    QBuffer pngOut(&png);
    pngOut.open(QIODevice::WriteOnly);
    ASSERT_TRUE(dot.save(&pngOut, "PNG"));
    // 7000 x 7000 with 17 scans: more than a picture may cost to read
    const QByteArray costly = progressivejpeg::Make(7000, 7000, 17);
    const struct {
        const char* name;
        QString header;
        QString reason;
        // The two ways out of the editor need different results, so the same PNG header is used
        // once unchanged and once replaced.
        QByteArray edited;   // what the user leaves in the editor; empty: the text as given
    } cases[] = {
        {"a JPEG too costly to read, unchanged",
         QString::fromLatin1("{\\rtf1 vor{\\pict\\jpegblip " + costly.toHex() + "}nach}"),
         QStringLiteral("höchstens 800 Millionen Bildpunkte"), {}},
        {"a PNG, unchanged", QString::fromLatin1("{\\rtf1 vor{\\pict\\pngblip\\picw2\\pich2 " + png.toHex() + "}nach}"),
         QStringLiteral("Der Text über oder unter einer Liste nimmt keine Bilder auf."), {}},
        {"a PNG, changed", QString::fromLatin1("{\\rtf1 vor{\\pict\\pngblip\\picw2\\pich2 " + png.toHex() + "}nach}"),
         QStringLiteral("Der Text über oder unter einer Liste nimmt keine Bilder auf."), "{\\rtf1 Neuer Kopf}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outputs g(false);
        RegisterClassAlias(&TFTorvelChannel::staticMetaObject, "TSimpleRTFBox");
        // Starts at -1, so an editor that never opened can be told from one that opened without a
        // message before it.
        qsizetype toldBefore = -1;
        QByteArray shown;
        // a user who reads the editor's text and confirms it, changed or not
        const auto box = [&](TForm* form) -> std::optional<int> {
            toldBefore = g.messages.size();
            auto* channel = qobject_cast<TFTorvelChannel*>(form);
            auto* stream = channel ? qobject_cast<QBuffer*>(channel->ChannelStream) : nullptr;
            if (!stream)
                return mrCancel;
            shown = stream->data();
            if (!c.edited.isEmpty()) {
                // Clearing the buffer does not move the position of the stream, so it is set to 0
                // before writing, and again afterwards so that the new text is read from its
                // start.
                stream->buffer().clear();
                stream->seek(0);
                stream->write(c.edited);
            }
            stream->seek(0);
            return 1;
        };
        QString kept;
        g.runDialog(
            0,
            ClickTextAndLeave(kept),
            box, {}, {}, c.header);
        UnregisterClass(&TFTorvelChannel::staticMetaObject);
        RegisterClass<TFTorvelChannel>();
        // Exactly one message had been given when the editor opened: the user learns of the
        // missing pictures before editing.
        EXPECT_EQ(toldBefore, 1);
        EXPECT_TRUE(shown.contains("vor")) << shown.toStdString();
        // The editor's text has no pictures, so an unchanged confirmation must bring back the
        // original header and not that text. A changed one is taken over exactly as written.
        EXPECT_EQ(kept, c.edited.isEmpty() ? c.header : QString::fromLatin1(c.edited));
        ASSERT_EQ(g.messages.size(), 1) << g.messages.join('\n').toStdString();
        EXPECT_TRUE(g.messages[0].contains(c.reason)) << g.messages[0].toStdString();
        EXPECT_TRUE(g.messages[0].contains("ohne diese Bilder")) << g.messages[0].toStdString();
    }
}

// "Text" hands the header as RTF in the list font to the registered rich-text box; its
// answer 1 makes the edited text the list's header.
TEST(GridPrinterOutputs, TextButtonEditsTheHeaderInTheRichTextBox)
{
    Outputs g(false);
    RegisterClassAlias(&TFTorvelChannel::staticMetaObject, "TSimpleRTFBox");
    QByteArray given;
    int boxes = 0;
    const auto box = [&](TForm* form) -> std::optional<int> {
        auto* channel = qobject_cast<TFTorvelChannel*>(form);
        EXPECT_TRUE(channel) << form->metaObject()->className();
        if (!channel || !channel->ChannelStream)
            return mrCancel;
        ++boxes;
        EXPECT_EQ(channel->ChannelText, "TFGridPrinterClass.Default");
        EXPECT_EQ(channel->ChannelNumber, 20000);
        // The position on arrival is not relied on; the stream is read from its start.
        channel->ChannelStream->seek(0);
        given = channel->ChannelStream->readAll();
        auto* stream = qobject_cast<QBuffer*>(channel->ChannelStream);
        EXPECT_TRUE(stream);
        if (!stream)
            return mrCancel;
        stream->seek(0);
        stream->buffer().clear();
        // Has no font of its own. The list font found later in the job's header must therefore
        // have been added after the editor.
        stream->write("{\\rtf1 Neuer Kopf \\'c4rger}");
        return 1;
    };
    bool checksOk = false;
    const TReportGridResult r = g.runDialog(0, [&](TFGridPrinterClass& f) {
        widgetkit::MouseClick(f.ButtonText, f.ButtonText->rect().center());
        f.CheckPrint->SetChecked(false);
        f.CheckPdf->SetChecked(true);
        f.CheckOpenPdf->SetChecked(true);
        f.CheckCsv->SetChecked(false);
        // The boxes were set from code, so the handler is called by hand before the state of the
        // button is read.
        f.CheckClick();
        checksOk = f.ButtonNext->isEnabled();
        widgetkit::KeyClick(&f, Qt::Key_F3);
    }, box);
    UnregisterClass(&TFTorvelChannel::staticMetaObject);
    RegisterClass<TFTorvelChannel>();
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(given.startsWith("{\\rtf1")) << given.toStdString();
    EXPECT_TRUE(given.contains("TAHOMA"));
    EXPECT_TRUE(given.contains("Kopf"));
    EXPECT_TRUE(checksOk);
    EXPECT_EQ(r.Code, -200);
    // Shows that the run used the boxes as set in the dialog: the caller passed 0.
    EXPECT_EQ(r.Flags, gplPdf | gplOpenPdf);
    SqlTable& job = *GetExtSpooler().JobTable();
    job.Refresh();
    ASSERT_EQ(job.RecordCount(), 1);
    job.First();
    const QString htext = QString::fromLatin1(job.FieldByName("HTEXT")->AsBytes());
    // The edited text has to reach the job, not just the dialog's own copy of the header.
    EXPECT_TRUE(htext.contains("Neuer Kopf")) << htext.toStdString();
    EXPECT_TRUE(htext.contains("TAHOMA"));
    EXPECT_EQ(job.FieldByName("MAILTYPE")->AsString(), "autopdf");
    // without the output program only that is said
    ASSERT_EQ(g.messages.size(), 1) << g.messages.join('\n').toStdString();
    EXPECT_TRUE(g.messages[0].contains(QString::fromUtf8("„WQP2.EXE“ fehlt"))) << g.messages[0].toStdString();
}

// Without the host's rich-text box the shown dialog has no "Text" button (it would open
// nothing); with the box registered the button is there and opens it.
TEST(GridPrinterDialog, TextButtonOnlyWithTheRichTextBox)
{
    for (const bool registered : {false, true}) {
        SCOPED_TRACE(registered);
        ListGrid g;
        if (registered)
            RegisterClassAlias(&TFTorvelChannel::staticMetaObject, "TSimpleRTFBox");
        bool shown = false;
        int boxes = 0;
        const TReportGridResult r = g.runDialog(
            0,
            [&](TFGridPrinterClass& f) {
                // isVisible is right here because the dialog is really on show, unlike the forms
                // that are only made to check their choices.
                shown = f.ButtonText->isVisible();
                // A hidden button is not clicked, so without the box the dialog is simply left
                // with Esc and no form may be counted.
                if (shown)
                    widgetkit::MouseClick(f.ButtonText, f.ButtonText->rect().center());
                widgetkit::KeyClick(&f, Qt::Key_Escape);
            },
            [&](TForm*) -> std::optional<int> {
                ++boxes;
                // Cancelling the box is an ordinary way out: it must cause no message, and the
                // dialog goes on to its own Esc.
                return mrCancel;
            });
        // Undone only in the pass that set the alias, leaving the class registered as before for
        // later tests.
        if (registered) {
            UnregisterClass(&TFTorvelChannel::staticMetaObject);
            RegisterClass<TFTorvelChannel>();
        }
        EXPECT_EQ(shown, registered);
        EXPECT_EQ(boxes, registered ? 1 : 0);
        EXPECT_EQ(r.Code, -1);
        EXPECT_TRUE(g.messages.isEmpty()) << g.messages.join('\n').toStdString();
    }
}
