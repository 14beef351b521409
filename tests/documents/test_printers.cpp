// Tests of the printer list and its cache, and of the printer choice dialog: presets, bins, PDF.
#include <gtest/gtest.h>

#include <QTest>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QWheelEvent>
#include <atomic>
#include <future>

#include "documents/printing/printercache.h"
#include "documents/printing/printerlist.h"
#include "documents/printing/printerselect.h"
#include "documents/spooler/extspooler.h"
#include "editcontrols/dccombobox.h"
#include "editcontrols/editvalidation.h"
#include "editcontrols/messagewindow.h"
#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "foundation/workstation.h"
#include "platform/db/sqltable.h"
#include "platform/seams.h"
#include "support/testsupport.h"
#include "support/waits.h"
#include "support/widgetkit.h"
#include "uikit/flatbutton.h"
#include "uikit/flatspinedit.h"
#include "uikit/transparentcheckbox.h"

namespace {

// A printing system without CUPS: names, a default and bins per printer; one
// printer may refuse its bins or hang until released.
class FakePrinters : public TPrinterSystem {
public:
    // Tests fill these fields after the fixture has installed the fake and before the first call
    // to the list or the cache. Once the cache has loaded, a change here no longer reaches it.
    QStringList names;
    QString defaultName;
    QMap<QString, std::pair<QStringList, QStringList>> bins;   // numbers, names
    QString failing, hanging;
    // The promise can be set once only; a second set_value throws. A test that releases the
    // hanging printer itself must therefore also clear `hanging`, or the fixture's destructor
    // would set it again.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();

    QStringList PrinterNames() override { return names; }
    QString DefaultPrinterName() override { return defaultName; }
    // Answers false for the failing printer and for a name the fake does not hold. A known printer
    // without an entry in `bins` answers true with two empty lists, which is a different case from
    // a refusal.
    bool Bins(const QString& printer, QStringList& numbers, QStringList& binNames) override
    {
        // Blocks the calling thread until the promise is set, so a test with a hanging printer
        // needs a caller that asks from another thread, as the cache does.
        if (printer == hanging)
            released.wait();
        if (printer == failing || !names.contains(printer))
            return false;
        numbers = bins.value(printer).first;
        binNames = bins.value(printer).second;
        return true;
    }
};

// Puts the fake in place of the real printing system for one test and leaves no cached printer
// behind for the next.
struct PrinterFixture {
    std::shared_ptr<FakePrinters> fake = std::make_shared<FakePrinters>();
    PrinterFixture()
    {
        // A loaded cache answers from memory, so records of an earlier test must go before the
        // fake can be seen.
        FinalizePrinterCache();
        SetPrinterSystem(fake);
    }
    ~PrinterFixture()
    {
        // A Bins call may still be waiting when the test ends early. It is let go before the cache
        // is finalized, since nothing else would end that wait.
        if (!fake->hanging.isEmpty())
            fake->release.set_value();
        FinalizePrinterCache();
        SetPrinterSystem(nullptr);
        // The wait limit is static and outlives the test, so a test that shortened it would
        // otherwise shorten the wait of those after it.
        TXPrinters::SetWaitLimitMs(30000);
    }
};

// Asks through a new setup, so the bins are those of the printer that the name resolves to, with
// the "Default" entry already added.
QStringList BinsOf(const QString& printer)
{
    TppPrinterSetup setup;
    setup.SetPrinterName(printer);
    return setup.GetBinNames();
}

// Walks until GetItem refuses the index, so it needs no count and also works on a cache that is
// still loading, where it gives the records received so far.
QStringList CachedNames(TXPrinters& cache)
{
    QStringList out;
    TXPrinter r;
    for (int i = 0; cache.GetItem(i, r); ++i)
        out << r.Name;
    return out;
}

// Shows the dialog as ShowModal would, runs `act` on it and answers its result.
struct DialogRunner {
    // Runs while the dialog is shown and should leave a modal result. It may stay empty for cases
    // that expect no dialog; `shown` then proves that none came.
    std::function<void(TFPrinterselect&)> act;
    int shown = 0;
    DialogRunner()
    {
        // The hook keeps a pointer to this runner, so the runner must stay in place and outlive
        // the ShowModal call. The destructor takes the hook away again.
        SetModalFormHook([this](TForm* form) -> std::optional<int> {
            auto* dlg = qobject_cast<TFPrinterselect*>(form);
            // Forms of another class get no answer from this hook and are not counted.
            if (!dlg)
                return std::nullopt;
            ++shown;
            widgetkit::ShowOffscreen(dlg);
            widgetkit::ProcessEvents();
            if (act)
                act(*dlg);
            const int result = dlg->ModalResult();
            dlg->hide();
            return result;
        });
    }
    ~DialogRunner() { SetModalFormHook({}); }
};

// Turns the wheel over `target`; 120 is one notch. sendEvent delivers before it returns, so the
// effect can be checked on the next line, and the event may live on the stack.
void Wheel(QWidget* target, QPoint local, int delta)
{
    QWheelEvent e(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
}

} // namespace

// Covers how names are resolved and how bins are put together. Two printers differ only in case,
// one refuses its bins, one has a very long name and one reports lists of unequal length.
TEST(PrinterList, NamesDefaultAndBins)
{
    PrinterFixture fx;
    const QString longName = QString(300, QLatin1Char('P'));
    fx.fake->names = {"HP", "hp", "Broken", longName, "Uneven"};
    fx.fake->defaultName = "hp";
    fx.fake->bins["HP"] = {{"1", "2"}, {"Schacht 1", "Schacht 2"}};
    fx.fake->bins["hp"] = {{"9"}, {"Anderer"}};
    fx.fake->bins[longName] = {{"auto"}, {"default"}};
    fx.fake->bins["Uneven"] = {{"1", "2", "3"}, {"Oben", "Unten"}};
    fx.fake->failing = "Broken";

    TppPrinterList& list = GetPrinterList();
    // "Default" is put in front and the others keep the order of the printing system. The name of
    // 300 characters comes through uncut, and both spellings of HP stay in the list.
    EXPECT_EQ(list.Names, QStringList({"Default", "HP", "hp", "Broken", longName, "Uneven"}));
    EXPECT_EQ(list.DefaultPrinterName, "hp");
    // names differing only in case: the first is found, also for the default
    EXPECT_EQ(list.GetPrinterInfo("hp")->PrinterName, "HP");
    // "Default" is first replaced by the default name "hp", and the search that ignores case then
    // stops at "HP", which stands earlier.
    EXPECT_EQ(list.GetPrinterInfo("Default")->PrinterName, "HP");
    // An unknown name still gives an entry as long as there is a printer. The test without
    // printers below shows the null answer.
    EXPECT_EQ(list.GetPrinterInfo("nicht da")->PrinterName, "HP");

    const struct {
        QString printer;
        QStringList bins;
    } cases[] = {
        {"HP", {"Default", "Schacht 1", "Schacht 2"}},
        {"Broken", {"Default"}},            // a driver that cannot be asked
        {longName, {"default"}},            // "Default" in any case is not added twice
        {"Uneven", {"Default", "Oben", "Unten"}},   // the longer list is cut
    };
    // The long name is cut to 20 characters in the failure text only; the call gets it whole.
    for (const auto& c : cases)
        EXPECT_EQ(BinsOf(c.printer), c.bins) << c.printer.left(20).toStdString();
    TppPrinterCapabilities& caps = list.GetPrinterInfo("Uneven")->GetCapabilities();
    // Numbers and names stay parallel: "7" goes with the added "Default", "1" with "Oben" and "2"
    // with "Unten". The third number has no name and is dropped.
    EXPECT_EQ(caps.BinNumbers, QStringList({"7", "1", "2"}));

    TppPrinterSetup setup;
    // The fake has no printer of this name. The setup falls back to "Default", while a name that
    // is found is stored in the spelling of the list, so "hp" becomes "HP".
    setup.SetPrinterName("Current");
    EXPECT_EQ(setup.PrinterName, "Default");
    setup.SetPrinterName("hp");
    EXPECT_EQ(setup.PrinterName, "HP");
}

// With no printer at all the list still offers "Default", but there is no info behind it. Callers
// of GetPrinterInfo and readers of CurrentInfo must expect null here, while the names and bins can
// be read as usual.
TEST(PrinterList, NoPrinters)
{
    PrinterFixture fx;
    EXPECT_EQ(GetPrinterList().Names, QStringList({"Default"}));
    EXPECT_EQ(GetPrinterList().GetPrinterInfo("Default"), nullptr);
    TppPrinterSetup setup;
    EXPECT_EQ(setup.CurrentInfo, nullptr);
    EXPECT_EQ(setup.NoPrinterInfo.PrinterName, "No Printer Installed");
    EXPECT_EQ(setup.GetBinNames(), QStringList({"Default"}));
    EXPECT_EQ(GetDefaultPrinterName(), QString());
}

// State 2 means that all records are in; the test of the hanging printer shows 1 for a load still
// under way.
TEST(PrinterCache, LoadsInOrderWithItsLog)
{
    PrinterFixture fx;
    fx.fake->names = {"A", "B"};
    fx.fake->defaultName = "B";
    fx.fake->bins["B"] = {{"5"}, {"Fach"}};
    TXPrinters& cache = WaitForPrinterCache();
    EXPECT_EQ(cache.State, 2);
    EXPECT_EQ(CachedNames(cache), QStringList({"Default", "A", "B"}));
    TXPrinter rec;
    ASSERT_TRUE(cache.GetItem(0, rec));
    // The record "Default" borrows from printer B: its one bin "Fach" follows the added "Default".
    EXPECT_EQ(rec.Bins, QStringList({"Default", "Fach"}));   // the default printer's bins
    // Three records take the indexes 0 to 2, so 3 is the first one refused.
    EXPECT_FALSE(cache.GetItem(3, rec));
    // One hint and one line for each of the three records. "A" is the second record and so stands
    // at index 2, behind the hint and the first record.
    ASSERT_EQ(cache.Log.size(), 4);
    EXPECT_EQ(cache.Log[0], "Speed up? Call \"DoInitPrinterList\" Application Startup!");
    // The time differs from run to run, so only its form is checked: two spaces, then digits, a
    // point and digits in brackets.
    EXPECT_TRUE(QRegularExpression("^A geladen  \\[\\d+\\.\\d+\\]$").match(cache.Log[2]).hasMatch())
        << cache.Log[2].toStdString();
    // loaded once: a second wait reads from memory
    fx.fake->names << "C";
    EXPECT_EQ(CachedNames(WaitForPrinterCache()).size(), 3);
}

// The load log writes the seconds and the milliseconds of the time since the start
// as plain numbers: 1 s 5 ms reads "1.5"; hours and minutes are left out.
TEST(PrinterCache, LogWritesSecondsAndMillisecondsPlain)
{
    // 61007 ms are 1 min 1 s 7 ms: the minute is left out and the 7 is not padded, which gives
    // "1.7".
    const struct Case {
        qint64 elapsedMs;
        const char* shown;
    } cases[] = {{1005, "[1.5]"}, {1250, "[1.250]"}, {61007, "[1.7]"}};
    // The clock stands still at a value larger than each elapsed time, so StartTime stays positive
    // and the difference is exact.
    qint64 now = 500000;
    SetTickHook([&] { return now; });
    for (const Case& c : cases) {
        // A cache of its own, put into the loading state by hand. Receive is called directly, so
        // neither a printing system nor the fixture is needed.
        TXPrinters cache;
        cache.State = 1;
        cache.Log.clear();
        cache.StartTime = now - c.elapsedMs;
        auto record = std::make_shared<TXPrinter>();
        record->Name = "Laser";
        cache.Receive(record, false);
        ASSERT_FALSE(cache.Log.isEmpty());
        EXPECT_EQ(cache.Log.last(), QString("Laser geladen  ") + c.shown) << c.elapsedMs;
    }
    // The hook refers to the local `now`, so it must be gone before the test returns.
    SetTickHook({});
}

// The load asks one printer after the other. While "Zwei" hangs, "Drei" is missing too, although
// it would answer at once.
TEST(PrinterCache, HangingPrinterEndsTheWaitWithTheRecordsSoFar)
{
    PrinterFixture fx;
    fx.fake->names = {"Eins", "Zwei", "Drei"};
    fx.fake->hanging = "Zwei";
    // Short enough to end the wait while the printer still hangs; the cache then stays in state 1
    // and keeps what it has.
    TXPrinters::SetWaitLimitMs(300);
    TXPrinters& cache = WaitForPrinterCache();
    EXPECT_EQ(cache.State, 1);
    EXPECT_EQ(CachedNames(cache), QStringList({"Default", "Eins"}));
    // later records still join
    fx.fake->release.set_value();
    // Cleared so that the fixture's destructor does not set the promise a second time.
    fx.fake->hanging.clear();
    // The second wait has to last until the load is complete, so it gets far more time than the
    // first.
    TXPrinters::SetWaitLimitMs(10000);
    cache.WaitLoaded();
    EXPECT_EQ(cache.State, 2);
    EXPECT_EQ(CachedNames(cache), QStringList({"Default", "Eins", "Zwei", "Drei"}));
}

TEST(PrinterSelect, PresetsAndBins)
{
    PrinterFixture fx;
    fx.fake->names = {"HP", "Laser"};
    fx.fake->bins["Laser"] = {{"1", "2"}, {"Schacht 1", "Schacht 2"}};
    // Names are compared without regard to case, and the dialog shows the printer's own spelling.
    // An unknown printer drops its bin as well: "Schacht 2" exists only for "Laser". An unknown
    // bin leaves the printer and falls back to "Default".
    const struct {
        QString printer, bin;
        QString wantPrinter, wantBin;
    } cases[] = {
        {"", "", "Default", "Default"},
        {"Drucker weg", "Schacht 2", "Default", "Default"},
        {"laser", "schacht 2", "Laser", "Schacht 2"},
        {"Laser", "Fach 9", "Laser", "Default"},
    };
    for (const auto& c : cases) {
        DialogRunner run;
        QString printer, bin;
        // The texts are copied out while the dialog is shown, because the presets take effect on
        // the way from ShowModal to this point. Cancel then ends the dialog.
        run.act = [&](TFPrinterselect& dlg) {
            printer = dlg.cbxPrinterNames->Text();
            bin = dlg.lbxBinNames->currentItem() ? dlg.lbxBinNames->currentItem()->text() : QString();
            dlg.SetModalResult(mrCancel);
        };
        // Created after the runner and so destroyed before it, while the hook is still in place.
        std::unique_ptr<TFPrinterselect> dlg(CreateForm<TFPrinterselect>());
        EXPECT_EQ(dlg->Caption(), "Druckerauswahl:");
        EXPECT_EQ(dlg->size(), QSize(437, 210));
        EXPECT_EQ(dlg->dcduplex->Text(), "Kein");
        // "Default" and the two printers of the fake.
        EXPECT_EQ(dlg->cbxPrinterNames->DropDownCount, 3);
        dlg->PresetPrinterName = c.printer;
        dlg->PresetBinName = c.bin;
        EXPECT_EQ(dlg->ShowModal(), mrCancel);
        EXPECT_EQ(printer, c.wantPrinter) << c.printer.toStdString();
        EXPECT_EQ(bin, c.wantBin) << c.printer.toStdString();
    }
}

namespace {

// The printer selection with its PDF choices, shown.
std::unique_ptr<TFPrinterselect> ShownWithPdfChoices()
{
    std::unique_ptr<TFPrinterselect> dlg(CreateForm<TFPrinterselect>());
    dlg->scaddpdffile->show();
    dlg->scaddpdffileonly->show();
    widgetkit::ShowOffscreen(dlg.get());
    widgetkit::ProcessEvents();
    return dlg;
}

} // namespace

TEST(PrinterSelect, PdfChoicesKeysAndWheel)
{
    PrinterFixture fx;
    std::unique_ptr<TFPrinterselect> dlg = ShownWithPdfChoices();

    // "Nur PDF" ticks and locks "Zusätzlich PDF-Datei" and the printer controls
    widgetkit::MouseClick(dlg->scaddpdffileonly, QPoint(6, 10));
    EXPECT_TRUE(dlg->scaddpdffileonly->Checked());
    EXPECT_TRUE(dlg->scaddpdffile->Checked());
    EXPECT_FALSE(dlg->scaddpdffile->isEnabled());
    EXPECT_FALSE(dlg->cbxPrinterNames->isEnabled());
    EXPECT_FALSE(dlg->edtCopies->isEnabled());
    // With "Nur PDF" ticked Enter answers mrYes; without it "Weiter" answers mrOk. The result is
    // how the caller learns that nothing goes to a printer.
    widgetkit::KeyClick(dlg->lbxBinNames, Qt::Key_Return);
    EXPECT_EQ(dlg->ModalResult(), mrYes);
    // unticked: all enabled again, the additional PDF stays ticked; Weiter gives 1
    widgetkit::MouseClick(dlg->scaddpdffileonly, QPoint(6, 10));
    EXPECT_TRUE(dlg->scaddpdffile->Checked());
    EXPECT_TRUE(dlg->scaddpdffile->isEnabled());
    EXPECT_TRUE(dlg->lbxBinNames->isEnabled());
    // Despite its name this is the "Weiter" button of the dialog.
    dlg->FlatButton_change_faxnumber->Click();
    EXPECT_EQ(dlg->ModalResult(), mrOk);
    widgetkit::KeyClick(dlg->lbxBinNames, Qt::Key_Escape);
    EXPECT_EQ(dlg->ModalResult(), mrCancel);

    // the wheel changes the copies only over the focused copies edit
    TFlatSpinEditInteger* copies = dlg->edtCopies;
    copies->setValue(5);
    Wheel(copies, QPoint(5, 5), -120);   // focus elsewhere
    EXPECT_EQ(copies->value(), 5);
    // The wheel counts only with the focus in the field, so the focus is asserted before the next
    // turns; without it they would prove nothing.
    copies->setFocus();
    dlg->activateWindow();
    widgetkit::ProcessEvents();
    ASSERT_EQ(dlg->focusWidget(), copies);
    // A negative delta raises the number and a positive one lowers it: 5 becomes 6, then two turns
    // back give 4.
    Wheel(copies, QPoint(5, 5), -120);
    EXPECT_EQ(copies->value(), 6);
    Wheel(copies, QPoint(5, 5), 120);
    Wheel(copies, QPoint(5, 5), 120);
    EXPECT_EQ(copies->value(), 4);
    Wheel(dlg->lblPaperTray, QPoint(2, 2), -120);   // over another place
    EXPECT_EQ(copies->value(), 4);
    // At the upper end a further turn neither passes 100 nor starts again at 1.
    copies->setValue(100);
    Wheel(copies, QPoint(5, 5), -120);
    EXPECT_EQ(copies->value(), 100);
}

// "Anzahl der Ausdrucke:" holds 1 to 100: a 0 cannot be typed, neither over the marked value nor
// by deleting the 1 of 10. A larger number stands as typed until it is taken: Tab, Enter or "Weiter"
// refuse it with a message naming the range, the last value stands and the dialog stays open.
TEST(PrinterSelect, CopiesRefuseWhatTheRangeDoesNotHoldWhenTaken)
{
    PrinterFixture fx;
    std::unique_ptr<TFPrinterselect> dlg;
    TFlatSpinEditInteger* copies = nullptr;
    // Replaces the dialog by a new one and fetches `copies` again, because the old pointer dies
    // with the old dialog. The window must be active, since hasFocus is false in an inactive one.
    const auto showDialog = [&] {
        dlg = ShownWithPdfChoices();
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get(), widgetkit::kStateWaitMs));
        copies = dlg->edtCopies;
    };
    showDialog();
    // Works as a user would: a click for the focus, Ctrl+A to mark the old value, then the keys,
    // the first of which replaces the marked text.
    const auto typeInto = [&](const QString& keys) {
        widgetkit::PointerClick(copies, QPoint(10, copies->height() / 2));
        ASSERT_TRUE(copies->hasFocus());
        QTest::keyClick(copies, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(copies, keys);
    };
    // Gives an empty text when no balloon is visible, so the same call also checks that nothing
    // was refused.
    const auto balloonText = [] {
        TMessageWindowBase* b = TEditBalloon::Balloon(TEditFamily::Form);
        return b && b->isVisible() ? b->Text() : QString();
    };
    const QString range = QStringLiteral("“ ist zu groß: Das Feld nimmt ganze Zahlen von 1 bis 100. "
                                         "Der bisherige Wert bleibt stehen.");
    // Over the marked 3 a typed 0 is ignored and the 3 stays. With "10" the 1 replaces the 3 and
    // the 0 may follow. "250" stands as typed until Tab refuses it and brings the 3 back; 101 is
    // the first number too large.
    const struct Case {
        const char* keys;
        QString shown;    // the field after the keys
        int taken;        // the value after Tab
        bool refused;
    } cases[] = {{"0", "3", 3, false},    {"00", "3", 3, false},   {"10", "10", 10, false},
                 {"100", "100", 100, false}, {"7", "7", 7, false}, {"250", "250", 3, true},
                 {"1000", "1000", 3, true}, {"101", "101", 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // Sets the last valid value, to which a refused entry must return.
        copies->setValue(3);
        typeInto(QString::fromLatin1(c.keys));
        EXPECT_EQ(copies->text(), c.shown);
        widgetkit::KeyClick(copies, Qt::Key_Tab);
        EXPECT_EQ(copies->value(), c.taken);
        EXPECT_EQ(copies->text(), QString::number(c.taken));
        if (c.refused) {
            EXPECT_EQ(balloonText(), QStringLiteral("„") + QString::fromLatin1(c.keys) + range);
            // The focus may come back to the field only after some events have run, hence the
            // wait.
            EXPECT_TRUE(QTest::qWaitFor([&] { return copies->hasFocus(); }, widgetkit::kStateWaitMs));
        } else {
            EXPECT_EQ(balloonText(), QString());
        }
        // A balloon left open would be read as the answer to the next case.
        TEditBalloon::Hide(TEditFamily::Form);
    }
    // Enter and a click on "Weiter" refuse it the same way and leave the dialog open; the next
    // "Weiter" prints the value that stands
    for (const bool byClick : {false, true}) {
        SCOPED_TRACE(byClick ? "Weiter" : "Enter");
        // Each way needs a new dialog, because ModalResult must start at mrNone to show that the
        // refusal kept the dialog open.
        showDialog();
        copies->setValue(4);
        typeInto(QStringLiteral("250"));
        if (byClick)
            widgetkit::MouseClick(dlg->FlatButton_change_faxnumber, QPoint(10, 10));
        else
            widgetkit::KeyClick(copies, Qt::Key_Return);
        EXPECT_EQ(dlg->ModalResult(), mrNone);
        EXPECT_EQ(copies->value(), 4);
        EXPECT_EQ(copies->text(), "4");
        EXPECT_EQ(balloonText(), QStringLiteral("„250") + range);
        // The refusal has put the 4 back into the field, so the second click finds a valid number
        // and goes through.
        widgetkit::MouseClick(dlg->FlatButton_change_faxnumber, QPoint(10, 10));
        EXPECT_EQ(dlg->ModalResult(), mrOk);
        EXPECT_EQ(copies->value(), 4);
        TEditBalloon::Hide(TEditFamily::Form);
    }
    // the 1 of 10 deleted would leave 0: the key does nothing
    showDialog();
    copies->setValue(10);
    widgetkit::PointerClick(copies, QPoint(10, copies->height() / 2));
    QTest::keyClick(copies, Qt::Key_Home);
    QTest::keyClick(copies, Qt::Key_Delete);
    EXPECT_EQ(copies->text(), "10");
    // an emptied field is no value: leaving it shows the last one again
    QTest::keyClick(copies, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(copies, Qt::Key_Backspace);
    EXPECT_EQ(copies->text(), "");
    dlg->FlatButton_change_faxnumber->Click();
    EXPECT_EQ(dlg->ModalResult(), mrOk);
    EXPECT_EQ(copies->value(), 10);
}

// A result of 0 goes on to the printer, 1 is a cancel and 2 is PDF only. Mode 1 going in offers
// the PDF choices, 0 hides them; coming out, 1 stands for the PDF only case. Each case also checks
// the printer and bin written to the job table.
TEST(PrinterSelect, ChooseDestinationAsksAsTheUserSettingAndShiftSay)
{
    PrinterFixture fx;
    fx.fake->names = {"Laser"};
    fx.fake->bins["Laser"] = {{"1", "2"}, {"Schacht 1", "Schacht 2"}};
    testsupport::TempFolder pdf;
    // These are the shared settings of the program, so they are reset before the test and again at
    // its end.
    TUserPrinterDef& def = *GetTorvelSettings().PrinterDef;
    def.Reset();
    def.PdfFolder = pdf.path();
    def.UsePrinterDialog = false;
    def.DefaultPrinter = "Laser";
    def.DbIn = "Schacht 2";
    ResetSpoolerInstallFlag();
    // Answers each message box at once, so that none waits for a user.
    SetMessageBoxHook([](const TMessageBoxRequest&) { return TMessageBoxAnswer{true, {}, {}}; });
    TExtSpooler spooler;
    ASSERT_TRUE(spooler.OpenSpool(false));

    const struct {
        int shift;             // keyboard state
        bool askSetting;
        int dialogMode;        // request Mode going in
        std::function<void(TFPrinterselect&)> act;
        int wantShown, wantResult, wantMode, wantCopies;
        QString wantBin;
    } cases[] = {
        {0, false, 1, nullptr, 0, 0, 0, 3, "Schacht 2"},
        {1 | 4, false, 1, nullptr, 0, 0, 0, 3, "Schacht 2"},   // Shift with Ctrl is not Shift
        {1, false, 1,
         [](TFPrinterselect& d) {
             EXPECT_TRUE(d.scaddpdffile->isVisibleTo(&d));
             EXPECT_EQ(d.cbxPrinterNames->Text(), "Laser");
             // Row 0 is the added "Default", so row 1 is "Schacht 1".
             d.lbxBinNames->setCurrentRow(1);
             // 0 lies below the range from 1 to 100; the field holds 1 instead, and the request
             // comes back with 1 copy.
             d.edtCopies->setValue(0);
             d.FlatButton_change_faxnumber->Click();
         },
         1, 0, 0, 1, "Schacht 1"},
        {0, true, 0,
         [](TFPrinterselect& d) {
             EXPECT_FALSE(d.scaddpdffile->isVisibleTo(&d));
             d.scaddpdffile->SetChecked(true);   // hidden: no PDF
             d.FlatButton_change_faxnumber->Click();
         },
         1, 0, 0, 3, "Schacht 2"},
        {0, true, 1,
         [](TFPrinterselect& d) {
             d.scaddpdffileonly->SetChecked(true);
             // The click handler is called by hand, since the tick is set here by code and not by
             // the mouse.
             d.scaddpdffileonlyClick();
             widgetkit::KeyClick(d.lbxBinNames, Qt::Key_Return);
         },
         1, 2, 1, 3, "Schacht 2"},
        {0, true, 1, [](TFPrinterselect& d) { d.SetModalResult(mrCancel); }, 1, 1, 1, 3, "Schacht 2"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n++);
        SetKeyboardShiftHook([s = c.shift] { return s; });
        def.UsePrinterDialog = c.askSetting;
        // Made for each case, also for those without a dialog, so that `shown` starts at 0 and can
        // prove that no dialog opened.
        DialogRunner run;
        run.act = c.act;
        TDestinationRequest request;
        request.AskPrinter = true;
        request.Mode = c.dialogMode;
        request.Copies = 3;
        EXPECT_EQ(spooler.ChooseDestination(request), c.wantResult);
        EXPECT_EQ(run.shown, c.wantShown);
        // After a cancel the mode and copies are not compared; only the pending job is dropped
        // before the next case.
        if (c.wantResult == 1) {
            spooler.CancelPendingJob();
            continue;
        }
        EXPECT_EQ(request.Mode, c.wantMode);
        EXPECT_EQ(request.Copies, c.wantCopies);
        // The job table holds the bin name within double quotes.
        EXPECT_EQ(spooler.JobTable()->FieldByName("PRINTERBIN1")->AsString(), '"' + c.wantBin + '"');
        EXPECT_EQ(spooler.JobTable()->FieldByName("PRINTERNAME")->AsString(), "Laser");
        spooler.CancelPendingJob();
    }
    SetKeyboardShiftHook({});
    SetMessageBoxHook({});
    def.Reset();
}

// Checks the layout with the PDF choices shown, when the dialog is at its fullest.
TEST(PrinterSelect, CaptionsFitTheirPlaceAndNothingOverlaps)
{
    PrinterFixture fx;
    std::unique_ptr<TFPrinterselect> dlg = ShownWithPdfChoices();
    QList<QWidget*> parts;
    for (QWidget* w : dlg->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisible())
            parts << w;
    for (QLabel* label : dlg->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        SCOPED_TRACE(label->text().toStdString());
        // The height of 1000 gives wrapped text room to grow downwards, so the result is the space
        // the text needs and not the space it has. Without word wrap a text too long shows up in
        // the width.
        const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 1000),
                                                                label->wordWrap() ? Qt::TextWordWrap : 0, label->text());
        EXPECT_LE(needed.width(), label->width());
        EXPECT_LE(needed.height(), label->height());
    }
    // Each pair of visible children is compared once. Parts that merely touch do not intersect.
    for (int i = 0; i < parts.size(); ++i)
        for (int j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(parts[i]->geometry().intersects(parts[j]->geometry()))
                << parts[i]->objectName().toStdString() << " " << parts[j]->objectName().toStdString();
    EXPECT_TRUE(dlg->rect().contains(dlg->dcduplex->geometry()));
    // The field must hold the entry "Horizontal" with 20 pixels to spare.
    EXPECT_GE(dlg->dcduplex->width(), dlg->dcduplex->fontMetrics().horizontalAdvance("Horizontal") + 20);
}
