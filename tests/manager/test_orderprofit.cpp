// Tests of the order profit window: lines priced and summed, amounts, commission, printing.
#include "altletters.h"
#include "documents/printing/pdfwait.h"
#include "documents/spooler/extspooler.h"
#include "documents/spooler/outputprograms.h"
#include "editcontrols/floatedit.h"
#include "editcontrols/messageboxform.h"
#include "uikit/channels.h"
#include "foundation/classregistry.h"
#include "foundation/filedialogs.h"
#include "foundation/htmllabel.h"
#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "foundation/suitetables.h"
#include "foundation/workstation.h"
#include "manager/orderprofit.h"
#include "partlines/commission.h"
#include "foundation/currency.h"
#include "partlines/datagrid.h"
#include "partlines/datagridlines.h"
#include "partlines/linegrid.h"
#include "partlines/partlistbridge.h"
#include "partlines/partlisttext.h"
#include "partlines/pattern.h"
#include "foundation/pricegroups.h"
#include "platform/db/dbconnection.h"
#include "platform/db/memtable.h"
#include "platform/db/sqltable.h"
#include "platform/numfmt.h"
#include "platform/programdir.h"
#include "platform/seams.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "support/waits.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/gridoutlayouts.h"
#include "documents/gridprinterform.h"
#include "uikit/flatbutton.h"
#include "uikit/flatcontrols.h"
#include "uikit/rowdrop.h"

#include <gtest/gtest.h>
#include <optional>

#include "longtext/pdfcheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QLabel>
#include <QMimeData>
#include <QTest>

// The host's settings fetcher of the representative's commission.
class TProfitTestProvisionsGet : public TFTorvelSimpleChannel {
    Q_OBJECT
public:
    // Qt creates an object from a meta object only through a constructor marked Q_INVOKABLE, and
    // the tests register this class by its meta object, so the marking and the three parameter
    // types are part of the contract. The work is done in the constructor itself: the caller's
    // struct is filled by the time the object exists.
    Q_INVOKABLE TProfitTestProvisionsGet(db::DbConnection*, const QString& command, TProvisionsAdressInfo* info)
        : TFTorvelSimpleChannel(0, 0, 0, 0, 0, 0, 0, 0)
    {
        // Another command, or a null info, leaves the struct as it came. "Get" sets 10 % of the
        // profit, the rate behind the amounts in both commission tests, such as 10.000,01 € on
        // 100.000,05 €.
        if (command == QLatin1String("Get") && info) {
            info->ProvisionsMethode = TProvisionsMethode::prvm_fromProfit;
            info->Provision = 10;
        }
    }
};

// The host's purchase-price history window: remembers the article it was opened for.
class TProfitTestHistory : public TFTorvelChannel {
    Q_OBJECT
public:
    // It has no behaviour of its own: the modal hook in ButtonsHaveTheirOwnAltLetters reads the
    // article's ID from its ChannelNumber.
    Q_INVOKABLE explicit TProfitTestHistory(QWidget* owner = nullptr) : TFTorvelChannel(owner) {}
};

// GoogleTest finds PrintTo by argument-dependent lookup, and QString belongs to the global
// namespace, so this function has to stand outside the unnamed namespace below. It makes a failed
// comparison show readable text.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Row and the SetFieldCell and FieldCell calls address the list's cells by these names, so a name
// changed here has to change there too.
const QStringList kFields = {"Stueck",        "Einheit", "Bezeichnung1", "Bezeichnung2", "BestellNummer",
                             "Artikelnummer", "Einzelbetrag", "Steuer", "Rabatt",       "ID_Artikel",
                             "intern",        "benutzer", "SummeBetrag"};

// Sets up one order list whose results can be checked by hand. Tests use its eight rows or put a
// model of their own into the grid before Open. With the rows as they stand the purchases are 233
// (90 + 40 + 80 + 23), the line without article adds 80 of calculated cost, and the profit is 154
// (60 + 20 + 7 - 10 + 77).
class OrderProfit : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Currency settings, price groups, registered classes and hooks are global to the test
        // program. They are brought to a known state here and again in TearDown, because a test
        // that switches to three price decimals or a second currency would otherwise change the
        // amounts in the next one.
        ResetCurrencySettings();
        // Messages are answered without a box being shown, and their texts are collected. A test
        // cannot block on a box this way, and an empty list proves that no message came. The
        // answer is a default one; a test that needs a real choice sets its own hook.
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            messages << r.text;
            return TMessageBoxAnswer{};
        });
        RegisterChannelClasses();
        RegisterPartListClasses();
        RegisterOrderProfit();
        TSettings& settings = GetTorvelSettings();
        // the settings' own groups (the drawing setup points at them)
        TPartsGroup& groups = *settings.PriceGroups;
        groups.Clear();
        // This percentage prices the lines without article: Montage at 2 x 50 counts 20 as profit
        // and the remaining 80 as calculated cost.
        groups.Percentage = 20;
        // Clear may or may not leave a group 0 behind, so it is looked up first; adding one
        // regardless could give two groups the same ID.
        TPartGroup* g0 = groups.FindGroupByID(0);
        if (!g0) {
            g0 = groups.AddGroup();
            g0->ID = 0;
        }
        // VKEK is the selling price less the purchase price, 50 - 30 = 20 for one Schraube. Group
        // 1 below takes half of the difference: a Winkel sold at 54 and bought at 40 earns 7.
        g0->Formula = "VKEK";
        TPartGroup* g1 = groups.AddGroup();
        g1->ID = 1;
        g1->Formula = "VKEK*0,5";
        settings.Row903 = 1;
        // PrintedText looks for the PDF in a folder of this name, so the two have to change
        // together.
        settings.SetDataIdent("DB-PROFIT");
        // no second currency of a data folder a test before left loaded
        settings.AlterCurrency = TAlterCurrencyInfo();

        conn.Open(folder.path());
        conn.CreateTable(suitetables::ArtikelMainDef());
        articles = std::make_unique<db::SqlTable>(&conn, "ArtikelMain", "ID");
        articles->Open();
        // Three pieces are ordered and one is in stock, so two are missing. The 28 is what
        // "eklist" shows; the profit is still counted from the 30.
        schraube = AddArticle("Schraube M8", 30, 0, 1, 28);
        winkel = AddArticle("Winkel", 40, 1, 0);
        platte = AddArticle("Platte", 80, 0, 5);
        const int a15 = AddArticle("Mutter", 4, 0, 100);
        const int a16 = AddArticle("Brett", 5, 0, 100);
        // The article's own purchase price is 0. Its cost comes from the part list below, 2 x 4 +
        // 3 x 5 = 23, taken from the articles of the parts; the 10 and 20 written in the part
        // lines do not enter it.
        set = AddArticle("Set Regal", 0, 0, 10);
        setText = WritePartListText(0, {PartLine("2", "Mutter", "10", a15), PartLine("3", "Brett", "20", a16)});

        // The fixture owns the model and the grid is handed a plain pointer. A test that replaces
        // `model` therefore has to call SetGridModel right after it, before a window is opened on
        // the grid.
        model = MakeLineGrid(kFields, 8);
        grid.SetGridModel(model.get());
        // Rows 1 and 2 agree in article and price and become one record of 3 pieces. Rows of one
        // article with different prices stay apart, as ShortagesOnePerArticle shows.
        Row(1, "*", "2", "Schraube M8", "50", schraube);
        Row(2, "*", "1", "Schraube M8", "50", schraube);
        Row(3, "", "2", "Montage", "50", -1);
        // The window works with the price after discount, 60 less 10 % = 54, while the list keeps
        // the 60 and the discount in separate cells. The tests that write a price back rest on
        // this difference.
        Row(4, "*", "1", "Winkel", "60", winkel, "10");
        Row(5, "*", "1", "Platte", "70", platte);
        Row(6, "*", "1", "Set Regal", "100", set);
        // Row has no parameter for this column, so the part list is added afterwards. With it the
        // window prices row 6 by its parts and names the method "Stückliste".
        model->SetFieldCell("intern", 6, setText);
        // Rows with the codes "t" and "d" are left out by the window: eight rows give five
        // records, and the 5 of the detail row is in no total. The empty code of row 3 does not
        // exclude a row.
        Row(7, "t", "", "Zwischensumme", "", -1);
        Row(8, "d", "1", "Detail", "5", -1);
    }
    // Both test classes are unregistered whether or not the test registered them, so the next test
    // starts without a commission fetcher and a history window. The fixture's members, the open
    // window among them, are destroyed after this has run.
    void TearDown() override
    {
        UnregisterClass(&TProfitTestProvisionsGet::staticMetaObject);
        UnregisterClass(&TProfitTestHistory::staticMetaObject);
        SetModalFormHook({});
        SetMessageBoxHook({});
        ResetCurrencySettings();
        GetTorvelSettings().PriceGroups->Clear();
        GetTorvelSettings().Row903 = 0;
    }

    // Stores one article and returns the ID by which the rows refer to it. The group decides which
    // profit formula applies, and the stock decides how many pieces "StockMust" reports as
    // missing.
    int AddArticle(const QString& name, double ek, int group, double stock, double middle = 0)
    {
        articles->Append();
        articles->FieldByName("BZK")->SetAsString(name);
        articles->FieldByName("ARTN")->SetAsString(name.left(3).toUpper());
        articles->FieldByName("EINH")->SetAsString("Stk");
        articles->FieldByName("EKEU")->SetAsFloat(ek);
        articles->FieldByName("GRUP")->SetAsInteger(group);
        articles->FieldByName("BST")->SetAsFloat(stock);
        articles->FieldByName("MiddEK")->SetAsFloat(middle);
        articles->Post();
        // The ID is given by the table, so it is read back from the stored record after Post.
        return articles->FieldByName("ID")->AsInteger();
    }
    // The cells of a part list line are chosen by plf index, not by field name as in the grid. The
    // ID ties the part to its article, from which its purchase price is taken.
    static TLine PartLine(const QString& qty, const QString& name, const QString& price, int id)
    {
        TLine l;
        l[plfUnUsed] = "*";
        l[plfStueck] = qty;
        l[plfBezeichnung1] = name;
        l[plfEinzelbetrag] = price;
        l[plfIDArtikel] = QString::number(id);
        return l;
    }
    // Rows count from 1. A negative id stands for a line without article: both article cells are
    // left empty then, so the window has to find out by itself that there is none.
    void Row(int row, const QString& code, const QString& qty, const QString& name, const QString& price, int id,
             const QString& discount = QString())
    {
        // With 19 % tax in the rows, a gross price of 59,50 is a net price of 50. The article
        // number follows the same rule as in AddArticle: the first three characters in capitals.
        SetLine(*model, row, {{"code", code}, {"Stueck", qty}, {"Bezeichnung1", name}, {"Einzelbetrag", price},
                              {"Steuer", "19"}, {"Rabatt", discount},
                              {"ID_Artikel", id >= 0 ? QString::number(id) : QString()},
                              {"Artikelnummer", id >= 0 ? name.left(3).toUpper() : QString()}});
    }

    // Creates the window by its registered name and shows it without blocking. Channel number 1
    // opens it without payment and commission, 0 with them, and the context "to_changeclosedOrder"
    // has a finished order computed again. A second call destroys the window of the first, so
    // pointers to its controls must not be kept across calls.
    TFOrderProfit* Open(int channelNumber = 1, const QString& context = QString())
    {
        std::unique_ptr<TFTorvelChannel> made = CreateChannelForm("TFOrderProfit");
        form.reset(qobject_cast<TFOrderProfit*>(made.release()));
        EXPECT_TRUE(form);
        form->ChannelData = &pattern;
        form->ChannelData2 = &grid;
        // The channel fields take values of different types; a later test puts a string and a
        // number into them. The cast settles which pointer type is stored, the base class and not
        // SqlTable.
        form->ChannelData3 = static_cast<db::DataSet*>(articles.get());
        form->ChannelNumber = channelNumber;
        form->ChannelText = context;
        form->SetChannelText("Gewinn Stückliste");
        // The inputs are in place before the window is shown, and the events that showing it has
        // queued are handled before a test reads labels or sends keys.
        form->show();
        QApplication::processEvents();
        return form.get();
    }
    // A field of the record whose name is given.
    QString Cell(const QString& name, const char* field)
    {
        // Locate makes the record it finds the current one, so reading a cell through this helper
        // also moves the position that keys such as Entf and later field reads work on.
        db::MemTable& t = form->Table();
        EXPECT_TRUE(t.Locate("Bezeichnung1", name)) << name.toStdString();
        return t.FieldByName(field)->AsString();
    }
    // Enters a selling price through the keyboard, so that the checks of the grid and the window
    // take part. Return puts the price into the window's own table; the order list behind it
    // changes later, with F3 or ApplyChanges.
    void TypeVerkauf(const QString& name, const QString& text)
    {
        ASSERT_TRUE(form->Table().Locate("Bezeichnung1", name));
        form->DBGrid->SetCol(4);   // indicator, Menge, Bezeichnung, Artikelnummer, Verkauf
        form->DBGrid->setFocus();
        QTest::keyClick(form->DBGrid, Qt::Key_F2);
        // A list that may not be edited opens no editor. The keys then go to the grid itself,
        // which lets ReadOnlySourceGrid prove that typing changes nothing.
        QWidget* editor = form->DBGrid->EditorMode() ? QApplication::focusWidget() : form->DBGrid;
        if (!editor)
            editor = form->DBGrid;
        // Selecting the old text first makes the typed one replace it; otherwise the digits could
        // be added to the price already there.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    }

    // "Drucken" with PDF and CSV checked: the stand-in output program writes the PDF into
    // `pdfFolder`, the CSV goes to `csv`.
    void PrintPdfAndCsv(const QString& pdfFolder, const QString& csv, int& waits)
    {
        // A spooler from an earlier print is shut down before its output program and its settings
        // are put in place. QFile::copy does not overwrite, so the assertion also fails when
        // WQP2.EXE already exists.
        FinalizeExtSpooler();
        ASSERT_TRUE(QFile::copy(QStringLiteral(TEST_BINARY_DIR "/tools/outputprogram"),
                                QDir(ProgramDir()).filePath("WQP2.EXE")));
        testsupport::WriteFile(TUserPrinterDef::FileName(),
                               QStringLiteral("[PDF]\r\nBackupDir=%1\r\n").arg(pdfFolder).toUtf8());
        TUserPrinterDef& def = *GetTorvelSettings().PrinterDef;
        def.Reset();
        def.PdfFolder = pdfFolder;
        // The CSV file name is supplied without a dialog. The hooks capture local references,
        // which is sound because both are removed again before this function returns.
        SetFileDialogHook([&](const TFileDialogRequest&) { return csv; });
        // Two kinds of window are expected during a print. The wait window is counted and, as no
        // result is returned for it, left to run. The print dialog is filled in and finished right
        // here, and its ModalResult is handed back as if a user had closed it.
        SetModalFormHook([&](TForm* f) -> std::optional<int> {
            if (qobject_cast<TFPDFWait*>(f)) {
                ++waits;
                return std::nullopt;
            }
            // Any other window fails the test and is cancelled, so that it cannot hold up the run.
            auto* dialog = qobject_cast<TFGridPrinterClass*>(f);
            EXPECT_TRUE(dialog) << f->metaObject()->className();
            if (!dialog)
                return mrCancel;
            dialog->CheckPrint->SetChecked(false);
            dialog->CheckPdf->SetChecked(true);
            dialog->CheckOpenPdf->SetChecked(false);
            dialog->CheckCsv->SetChecked(true);
            dialog->CheckOpenCsv->SetChecked(false);
            dialog->NextClick();
            return dialog->ModalResult();
        });
        form->ButtonPrint->Click();
        SetModalFormHook({});
        SetFileDialogHook({});
    }
    // The text of the one PDF the print wrote into `pdfFolder`.
    QString PrintedText(const QString& pdfFolder, QString* name = nullptr)
    {
        // The path consists of the PDF folder, the data ident from SetUp and "Gewinn".
        const QDir dir(QDir(pdfFolder).filePath("DB-PROFIT/Gewinn"));
        // One print per folder is assumed: a second PDF in the same place fails the count, so each
        // test prints into a temporary folder of its own.
        const QStringList found = dir.entryList({"*.PDF"});
        EXPECT_EQ(found.size(), 1) << QDir(pdfFolder).entryList().join(",").toStdString();
        if (found.isEmpty())
            return {};
        if (name)
            *name = found[0];
        // This needs the program pdftotext on the machine. "-layout" keeps the words of a table
        // row on one text line, which the checks of single rows rely on, and "-" sends the text to
        // standard output.
        QProcess text;
        text.start("pdftotext", {"-layout", dir.filePath(found[0]), "-"});
        EXPECT_TRUE(text.waitForFinished(30000));
        return QString::fromUtf8(text.readAllStandardOutput());
    }
    void ClosePrinting()
    {
        FinalizeExtSpooler();
        // A pause asked for while the output programs are closed lasts 100 ms, whatever its
        // argument says. The hook is removed at once, as it is global too.
        SetSleepHook([](int) { QThread::msleep(100); });
        CloseOutputPrograms();
        SetSleepHook({});
    }

    // The order of these members counts, because they are destroyed from the bottom up: the window
    // goes before the pattern, grid, model and articles it holds pointers to, and the table goes
    // before its connection and the folder with the database files.
    testsupport::TempFolder folder;
    db::DbConnection conn;
    std::unique_ptr<db::SqlTable> articles;
    std::unique_ptr<TDataGridModel> model;
    TDataGrid grid;
    TMPattern pattern;
    std::unique_ptr<TFOrderProfit> form;
    QStringList messages;
    QString setText;
    int schraube = 0, winkel = 0, platte = 0, set = 0;
};

TEST_F(OrderProfit, RegisteredAndOpensByName)
{
    ASSERT_NE(FindClass("TFOrderProfit"), nullptr);
    Open();
    EXPECT_EQ(form->Caption(), "Gewinn Stückliste");
    EXPECT_EQ(form->Name(), "TFOrderProfit");
}

// A column layout made for the profit list in the print dialog ("Neu") is kept in
// "USERGRIDOUT.TXT" under the list's grid (its name, as the layouts of each grid are told apart
// by it), and the next print of the list offers it.
TEST_F(OrderProfit, PrintLayoutsAreKeptUnderTheListsGrid)
{
    Open();
    // A layout left from an earlier run would be offered in the first print, and the hook below
    // would then not click "Neu".
    QFile::remove(TGridOutLayouts::DefaultFileName());
    SetMessageBoxHook([this](const TMessageBoxRequest& r) {
        messages << r.text;
        // The text given to the input box becomes the name of the new layout, which is looked for
        // in the file and in the second print.
        return TMessageBoxAnswer{true, r.kind == TMessageBoxKind::Input ? QStringLiteral("Meine Spalten") : QString(), {}};
    });
    QStringList offered;
    SetModalFormHook([&](TForm* f) -> std::optional<int> {
        auto* dialog = qobject_cast<TFGridPrinterClass*>(f);
        if (!dialog)
            return mrOk;   // the column chooser, taken as it opened
        // The timer fires inside the dialog's own event loop, which runs because the hook returns
        // no result for the dialog. In the first print no layout is offered, so "Neu" creates one;
        // in the second the name is found and the dialog is just left.
        QTimer::singleShot(0, dialog, [dialog, &offered] {
            for (dialog->Layouts().Table().First(); !dialog->Layouts().Table().Eof(); dialog->Layouts().Table().Next())
                offered << dialog->Layouts().Table().FieldByName("User")->AsString();
            if (offered.isEmpty())
                widgetkit::MouseClick(dialog->ButtonNew, dialog->ButtonNew->rect().center());
            widgetkit::MouseClick(dialog->ButtonBack, dialog->ButtonBack->rect().center());
        });
        return std::nullopt;
    });
    form->ButtonPrint->Click();
    ASSERT_TRUE(offered.isEmpty());
    // A separate object reads the file, which proves that the layout was stored and is not merely
    // remembered by the program.
    TGridOutLayouts stored;
    stored.LoadFromFile(TGridOutLayouts::DefaultFileName());
    db::DataSet& t = stored.Table();
    ASSERT_EQ(t.RecordCount(), 1);
    t.First();
    EXPECT_EQ(t.FieldByName("Grid")->AsString(), "DBGrid");
    EXPECT_EQ(t.FieldByName("User")->AsString(), "Meine Spalten");

    form->ButtonPrint->Click();
    EXPECT_EQ(offered, QStringList{"Meine Spalten"});
    SetModalFormHook({});
}

TEST_F(OrderProfit, LinesMergedPricedAndSummed)
{
    Open();
    db::MemTable& t = form->Table();
    QStringList names;
    for (t.First(); !t.Eof(); t.Next())
        names << t.FieldByName("Bezeichnung1")->AsString();
    EXPECT_EQ(names.join("|"), "Schraube M8|Montage|Winkel|Platte|Set Regal");
    EXPECT_EQ(t.FieldCount(), 25);
    // Schraube: two rows merged
    EXPECT_EQ(Cell("Schraube M8", "Stock"), "3");
    EXPECT_EQ(Cell("Schraube M8", "Rows"), "1\r\n2");
    // For 3 pieces: purchase price 30 each, profit 3 x (50 - 30) = 60, and "eklist_Stock" 3 x 30 =
    // 90. The list price of 28 is shown but multiplies nothing.
    EXPECT_EQ(Cell("Schraube M8", "Einkauf"), "30,00 €");
    EXPECT_EQ(Cell("Schraube M8", "Profit"), "60,00 €");
    EXPECT_EQ(Cell("Schraube M8", "form"), "VKEK");
    EXPECT_EQ(Cell("Schraube M8", "eklist"), "28,00 €");
    EXPECT_EQ(Cell("Schraube M8", "eklist_Stock"), "90,00 €");
    EXPECT_EQ(Cell("Schraube M8", "StockMust"), "2");
    EXPECT_EQ(Cell("Schraube M8", "printp"), "Gewinnzone");
    // a line without article
    EXPECT_EQ(Cell("Montage", "ID"), "-1");
    EXPECT_EQ(Cell("Montage", "Profit"), "20,00 €");
    EXPECT_EQ(Cell("Montage", "form"), "VK * 20%");
    EXPECT_EQ(Cell("Montage", "eklist"), "Leer");
    EXPECT_EQ(Cell("Montage", "eklist_Stock"), "Leer");
    // discount and formula of group 1
    EXPECT_EQ(Cell("Winkel", "Verkauf"), "54,00");
    EXPECT_EQ(Cell("Winkel", "Profit"), "7,00 €");
    EXPECT_EQ(Cell("Winkel", "form"), "VKEK*0,5");
    EXPECT_EQ(Cell("Winkel", "StockMust"), "1");
    EXPECT_EQ(Cell("Platte", "Profit"), "-10,00 €");
    EXPECT_EQ(Cell("Platte", "printp"), "Verlustzone");
    // One piece is needed and five are in stock; the number to order stops at 0 and does not
    // become -4.
    EXPECT_EQ(Cell("Platte", "StockMust"), "0");
    // a part list priced by the engine
    EXPECT_EQ(Cell("Set Regal", "Einkauf"), "23,00 €");
    EXPECT_EQ(Cell("Set Regal", "Profit"), "77,00 €");
    EXPECT_EQ(Cell("Set Regal", "form"), "Stückliste");

    EXPECT_EQ(form->LabelBottom->text(),
              " Einkaufspreise= 233,00 €  + Manuell oder fix kalkuliert= 80,00 € Gesamt= 313,00 €");
    EXPECT_EQ(form->LabelOld->text(), "Gewinn/Netto: 154,00 €");
    EXPECT_EQ(form->LabelNew->text(), "Gewinn/Netto: 154,00 €");
    EXPECT_EQ(form->LabelProvision->text(), "Keine Provisionen");
    EXPECT_EQ(form->PrintTitle(), "Theoretischer Gewinn Auftrag: DOKUMENT NEU kein");
    // the editor's mode: payment and commission hidden
    for (QWidget* w : std::initializer_list<QWidget*>{form->CheckBoxNetto, form->LabelProvision, form->ButtonInfo,
                                                      form->LabelProvisionCaption, form->EditOriginal,
                                                      form->EditPayment, form->EditPercent, form->LabelOriginal,
                                                      form->LabelDiscount})
        EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(form->PanelChanged->isVisible());
    QStringList titles;
    for (int i = 0; i < form->DBGrid->Columns()->Count(); ++i)
        titles << form->DBGrid->Columns()->Items(i)->Title()->Caption();
    EXPECT_EQ(titles, QStringList({"Menge", "Bezeichnung", "Artikelnummer", "VK/Netto", "EK/Netto", "EK*Menge",
                                   "Liste/EK(Netto)", "Gewinn/netto", " /bWarnung", "Methode", "Bestand",
                                   "Bestellen"}));
    EXPECT_EQ(form->LabelHelp->DisplayText(), "<B>Kopieren </B>kopiert markierte<br>oder alle Artikel");
    form->grab().save(testsupport::OutputFolder() + "/profit-window-lines.png");
}

// A line of more than 15 digits: its profit, purchase and the totals show every cent.
TEST_F(OrderProfit, LargeAmountsKeepEveryCent)
{
    const int small = AddArticle("Klein", 0.09, 0, 0);
    model = MakeLineGrid(kFields, 1);
    grid.SetGridModel(model.get());
    Row(1, "*", "9999999999999", "Klein", "1,22", small);
    Open();
    EXPECT_EQ(Cell("Klein", "Einkauf"), "0,09 €");
    EXPECT_EQ(Cell("Klein", "Verkauf"), "1,22");
    EXPECT_EQ(form->LabelBottom->text(), " Einkaufspreise= 899.999.999.999,91 €  + Manuell oder fix kalkuliert= 0,00 € "
                                         "Gesamt= 899.999.999.999,91 €");
    EXPECT_EQ(form->LabelNew->text(), "Gewinn/Netto: 11.299.999.999.998,87 €");
}

// A selling price of 16 digits stands in "Verkauf" as the line's cell holds it, net and gross.
TEST_F(OrderProfit, ALargePriceStandsAsTheLineHoldsIt)
{
    const int small = AddArticle("Klein", 0.09, 0, 0);
    for (const bool gross : {false, true}) {
        SCOPED_TRACE(gross);
        // Both kinds of price are tried because a gross price has its tax taken off for the
        // profit. The shown price must not go through that division and back, where the last cents
        // could change.
        pattern.NetPrices = !gross;
        model = MakeLineGrid(kFields, 1);
        grid.SetGridModel(model.get());
        Row(1, "*", "1", "Klein", "98765432109876,54", small);
        Open();
        EXPECT_EQ(Cell("Klein", "Verkauf").toStdString(), "98765432109876,54");
        // and so the grid draws it
        QString drawn = Cell("Klein", "Verkauf");
        // The handler changes the text passed to it: the field holds the bare number, and
        // thousands points and currency are added when it is drawn.
        form->DBGrid->OnDrawTextFormat(form->Table().FieldByName("Verkauf"), drawn);
        EXPECT_EQ(drawn.toStdString(), "98.765.432.109.876,54 €");
    }
    pattern.NetPrices = true;
}

// The sums below the table are the sums of what the columns "EK*Menge" and "Gewinn/netto"
// show, also where each line is half a cent (or a tenth of one) off a whole one, and after
// a typed selling price.
TEST_F(OrderProfit, SumsAddUpTheShownColumns)
{
    // Turns a shown amount back into a number: the currency and the thousands points go, the
    // decimal comma stays. Adding these values exactly keeps rounding errors of the test itself
    // out of the comparison.
    const auto shown = [](QString text) {
        text.remove(QString::fromUtf8(" €")).remove('.');
        TExactAmount value;
        EXPECT_TRUE(TExactAmount::TryParse(text, value)) << text.toStdString();
        return value;
    };
    const auto columnSum = [&](const char* field) {
        TExactAmount sum;
        db::MemTable& t = form->Table();
        for (t.First(); !t.Eof(); t.Next())
            sum += shown(t.FieldByName(field)->AsString());
        return sum;
    };
    struct Case { int priceDecimalsMode; double ek; const char* price; const char* line; const char* purchases;
                  const char* profit; };
    // Each line is rounded before it is added. A purchase of 0,125 shows as 0,13 and three lines
    // make 0,39, where rounding at the end would give 0,38; a profit of 0,875 gives 3 x 0,88 =
    // 2,64 and not 2,63. In the third case purchase prices have three decimals, 0,1255 as 0,126,
    // while the profit keeps two.
    const Case cases[] = {
        {0, 0.125, "1", "0,13 €", "0,39 €", "Gewinn/Netto: 2,64 €"},
        {0, 1.005, "2", "1,01 €", "3,03 €", "Gewinn/Netto: 3,00 €"},
        {1, 0.1255, "1,0005", "0,126 €", "0,378 €", "Gewinn/Netto: 2,64 €"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CurrencyGlobals().PriceDecimalsMode = c.priceDecimalsMode;
        model = MakeLineGrid(kFields, 3);
        grid.SetGridModel(model.get());
        for (int row = 1; row <= 3; ++row) {
            const QString name = QString("Teil %1").arg(row);
            Row(row, "*", "1", name, c.price, AddArticle(name, c.ek, 0, 10));
        }
        Open();
        EXPECT_EQ(Cell("Teil 1", "eklist_Stock"), QString::fromUtf8(c.line));
        // The first argument fills both places of %1, since without manual lines the total equals
        // the purchases. The second adds the third decimal of "0,000" when the price decimals mode
        // is 1.
        EXPECT_EQ(form->LabelBottom->text(),
                  QString::fromUtf8(" Einkaufspreise= %1  + Manuell oder fix kalkuliert= 0,00%2 € Gesamt= %1")
                      .arg(QString::fromUtf8(c.purchases), c.priceDecimalsMode == 1 ? "0" : ""));
        EXPECT_EQ(form->LabelOld->text(), QString::fromUtf8(c.profit));
        const QString bottom = form->LabelBottom->text();
        EXPECT_EQ(columnSum("eklist_Stock"),
                  shown(bottom.section("Einkaufspreise= ", 1).section("  +", 0, 0).trimmed()));
        EXPECT_EQ(columnSum("Profit"), shown(form->LabelOld->text().section(": ", 1)));
    }
    // a typed price whose profit is half a cent: the new total adds the shown line profits
    TypeVerkauf("Teil 2", "1,1305");
    // The window of the last case is still open, with its purchase price of 0,1255: 1,1305 -
    // 0,1255 = 1,005 shows as 1,01. The new total is 0,88 + 1,01 + 0,88 = 2,77; the unrounded
    // profits would add up to 2,755 and show as 2,76.
    EXPECT_EQ(Cell("Teil 2", "Profit"), QString::fromUtf8("1,01 €"));
    QTest::keyClick(form->DBGrid, Qt::Key_F3);
    EXPECT_EQ(form->LabelOld->text(), QString::fromUtf8("Gewinn/Netto: 2,77 €"));
    EXPECT_EQ(columnSum("Profit"), shown(form->LabelOld->text().section(": ", 1)));
}

TEST_F(OrderProfit, GrossSecondCurrencyAndZones)
{
    struct Case { bool gross; double factor; const char* price; const char* field; const char* expected; };
    // Gross: 59,50 is 50 net, the purchase of 30 is shown with tax as 35,70, and the profit stays
    // a net figure, 20. With the factor 2 the purchase of 30 becomes 60 while the price of 100
    // already counts in the second currency, so 40 remain. The last case sells at cost, which is
    // neither profit nor loss.
    const Case cases[] = {
        {true, 0, "59,50", "Einkauf", "35,70 €"},
        {true, 0, "59,50", "Profit", "20,00 €"},
        {true, 0, "59,50", "Verkauf", "59,50"},
        {false, 2, "100", "Einkauf", "60,00 2.W."},
        {false, 2, "100", "Profit", "40,00 2.W."},
        {false, 0, "30", "printp", "Kein Gewinn"},
    };
    for (const Case& c : cases) {
        pattern.NetPrices = !c.gross;
        pattern.SecondCurrency = c.factor != 0;
        KVCurrencySetup().AlterCurrency.Factor = c.factor;
        model = MakeLineGrid(kFields, 1);
        grid.SetGridModel(model.get());
        Row(1, "*", "1", "Schraube M8", c.price, schraube);
        Open();
        EXPECT_EQ(Cell("Schraube M8", c.field), QString::fromUtf8(c.expected)) << c.price << " " << c.field;
        if (c.gross)
            EXPECT_EQ(form->DBGrid->Columns()->Items(3)->Title()->Caption(), "VK/Brutto");
    }
    // without article and price nothing is known
    model = MakeLineGrid(kFields, 1);
    grid.SetGridModel(model.get());
    // The profit is 0 here as in the case "Kein Gewinn", but with neither article nor price there
    // is nothing to judge it by, so the window has a separate word for it.
    Row(1, "", "1", "Montage", "0", -1);
    Open();
    EXPECT_EQ(Cell("Montage", "printp"), "Unbekannt");
}

TEST_F(OrderProfit, EditedPriceWrittenBack)
{
    Open();
    // The typed 90 is the price after the 10 % discount. F3 writes back the price before it, 90 /
    // 0,9 = 100, so that the discount in the list leads to 90 again. The profit becomes (90 - 40)
    // x 0,5 = 25 and the total 154 - 7 + 25 = 172.
    TypeVerkauf("Winkel", "90");
    EXPECT_TRUE(form->PanelChanged->isVisible());
    // While typed prices wait to be written back, the payment cannot be edited.
    EXPECT_FALSE(form->EditPayment->isEnabled());
    EXPECT_EQ(Cell("Winkel", "Profit"), "25,00 €");
    EXPECT_EQ(Cell("Winkel", "Verkauf"), "90,00");
    QTest::keyClick(form->DBGrid, Qt::Key_F3);
    EXPECT_EQ(model->FieldCell("Einzelbetrag", 4), "100");
    for (int row : {1, 2, 3, 5, 6})
        EXPECT_EQ(model->FieldCell("Einzelbetrag", row), row == 6 ? "100" : row == 5 ? "70" : "50");
    EXPECT_EQ(form->LabelOld->text(), "Gewinn/Netto: 172,00 €");
    EXPECT_FALSE(form->PanelChanged->isVisible());
    EXPECT_TRUE(form->PricesWritten());
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
}

// A selling price typed as the program writes amounts, with thousands points, is taken as
// that number and written back whole; a text that is no such number keeps the price.
TEST_F(OrderProfit, TypedPriceWithThousandsPoints)
{
    struct Case {
        const char* typed;
        const char* shown;
        const char* written;   // empty: refused, the line keeps its price
    };
    // A point counts as a thousands separator when three digits follow it: "1.000" is a thousand,
    // while "12.5" is refused and read neither as 12,5 nor as 125. The third case shows 2500,13
    // but writes back 2500,125, so the rounding is for display and the typed decimals are kept.
    const Case cases[] = {
        {"1.234,56", "1234,56", "1234,56"},
        {"1.000", "1000,00", "1000"},
        {" 2.500,125 ", "2500,13", "2500,125"},
        {"1.23,4", "70,00", ""},
        {"12.5", "70,00", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        Open();
        TypeVerkauf("Platte", c.typed);
        EXPECT_EQ(Cell("Platte", "Verkauf"), c.shown);
        QTest::keyClick(form->DBGrid, Qt::Key_F3);
        EXPECT_EQ(model->FieldCell("Einzelbetrag", 5), *c.written ? c.written : "70");
        if (*c.written)
            EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
        else
            EXPECT_TRUE(messages.size() == 1 && messages[0].contains("kein gültiger Verkaufspreis"))
                << messages.join("|").toStdString();
        // A refused price is recognised by the old 70, so the list is put back to it for the next
        // case.
        model->SetFieldCell("Einzelbetrag", 5, "70");
    }
}

// A selling price whose line amount (quantity x price) the list cannot hold is refused when
// typed: the last price stands and nothing is written back into the list.
TEST_F(OrderProfit, PriceBeyondTheLineAmountRangeRefused)
{
    struct Case {
        const char* typed;
        const char* shown;
        const char* written;
        bool refused;
    };
    // The quantity is set to 100000000 below. Times 99999999 that is nearly 10 to the power of 16
    // and is refused; times 9000000 it is 9 x 10 to the power of 14 and is accepted. It is the
    // product that decides, as both prices would be possible with a small quantity.
    const Case cases[] = {
        {"99999999", "70,00", "70", true},
        {"9000000", "9000000,00", "9000000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        model->SetFieldCell("Einzelbetrag", 5, "70");
        model->SetFieldCell("Stueck", 5, "100000000");
        Open();
        TypeVerkauf("Platte", c.typed);
        EXPECT_EQ(Cell("Platte", "Verkauf"), c.shown);
        QTest::keyClick(form->DBGrid, Qt::Key_F3);
        EXPECT_EQ(model->FieldCell("Einzelbetrag", 5), c.written);
        if (c.refused)
            EXPECT_TRUE(messages.size() == 1 && messages[0].contains("außerhalb des möglichen Bereichs") &&
                        messages[0].contains("99999999"))
                << messages.join("|").toStdString();
        else
            EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    }
}

// The message about a refused price closed with Enter gives the keys back to the cell: the
// price typed next is taken.
TEST_F(OrderProfit, KeysAfterARefusedPriceReachTheCell)
{
    // The Enter has to be arranged first, because RunMessageBoxForm does not return before the box
    // is closed. The real box is needed here: an answer from the hook alone would take no focus
    // away from the cell, and there would be nothing to give back.
    SetMessageBoxHook([this](const TMessageBoxRequest& r) {
        messages << r.text;
        widgetkit::KeyIntoNextModal(Qt::Key_Return);
        return RunMessageBoxForm(r);
    });
    Open();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_TRUE(form->Table().Locate("Bezeichnung1", "Platte"));
    form->DBGrid->SetCol(4);
    form->DBGrid->setFocus();
    QTest::keyClick(form->DBGrid, Qt::Key_F2);
    ASSERT_TRUE(form->DBGrid->EditorMode());
    // No target widget is named for these keys. TypeVerkauf picks the editor and hands it the keys
    // directly, which would hide a focus that did not return to the cell.
    const auto key = [](Qt::Key k, const char* text) { widgetkit::SendKey(nullptr, {"key", k, text, {}}); };
    widgetkit::SendKey(nullptr, {"Ctrl+A", Qt::Key_A, {}, Qt::ControlModifier});
    key(Qt::Key_X, "x");
    key(Qt::Key_Return, "\r");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("kein gültiger Verkaufspreis"));
    // The digits are sent after the box has gone, so that they are not taken by the box.
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    key(Qt::Key_5, "5");
    key(Qt::Key_5, "5");
    key(Qt::Key_Return, "\r");
    EXPECT_EQ(messages.size(), 1) << messages.join("|").toStdString();
    EXPECT_EQ(Cell("Platte", "Verkauf"), "55,00");
    EXPECT_TRUE(form->PanelChanged->isVisible());
}

// Selling prices typed but not written back: leaving the window asks. Esc at the question
// (the real box) keeps the window and the typed price; "Ja" writes it back; "Nein" leaves it
// out. A price still in the cell's editor counts as typed.
TEST_F(OrderProfit, ClosingAsksAboutTypedPrices)
{
    const QString question = "Die Verkaufspreise wurden geändert.<br><b>Änderungen eintragen</b>?";
    struct Case { const char* what; bool enter; Qt::Key closeKey; Qt::KeyboardModifiers mods; const char* text;
                  const char* written; };
    const Case cases[] = {
        {"Esc, then Ja", true, Qt::Key_Escape, Qt::NoModifier, "", "100"},
        {"Alt+S in the editor, then Nein", false, Qt::Key_S, Qt::AltModifier, "s", "60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model = MakeLineGrid(kFields, 1);
        grid.SetGridModel(model.get());
        Row(1, "*", "1", "Winkel", "60", winkel, "10");
        std::unique_ptr<TFTorvelChannel> made = CreateChannelForm("TFOrderProfit");
        form.reset(qobject_cast<TFOrderProfit*>(made.release()));
        ASSERT_TRUE(form);
        // TakeOrder passes in one call what Open sets through the channel fields. Open itself
        // cannot be used, because it shows the window at once and here ShowModal has to do that.
        form->TakeOrder(&pattern, &grid, articles.get(), true, QString());
        QStringList asked;
        // An answer is added right before the key that should raise the question. A question at
        // any other moment finds the list empty, gets a default answer and shows up in the count
        // of questions at the end.
        QList<TMessageBoxAnswer> answers;
        // the first question in the real box, closed with Esc; later ones answered in turn
        SetMessageBoxHook([&](const TMessageBoxRequest& r) {
            asked << r.text;
            if (asked.size() == 1 && c.enter) {
                widgetkit::KeyIntoNextModal(Qt::Key_Escape);
                return RunMessageBoxForm(r);
            }
            return answers.isEmpty() ? TMessageBoxAnswer{} : answers.takeFirst();
        });
        bool stayed = false;
        QString shownPrice;
        // ShowModal blocks until the window closes, so the whole typing is queued beforehand and
        // runs in its event loop. The captured locals outlive it, as ShowModal returns before they
        // go out of scope.
        QTimer::singleShot(0, [&] {
            const auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods, const char* text) {
                widgetkit::SendKey(form->DBGrid, {"key", k, QString::fromLatin1(text), mods});
            };
            form->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), widgetkit::kStateWaitMs));
            ASSERT_TRUE(form->Table().Locate("Bezeichnung1", "Winkel"));
            form->DBGrid->SetCol(4);
            form->DBGrid->setFocus();
            QTest::keyClick(form->DBGrid, Qt::Key_F2);
            ASSERT_TRUE(form->DBGrid->EditorMode());
            QWidget* editor = QApplication::focusWidget();
            ASSERT_TRUE(editor);
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, "90");
            if (c.enter) {
                QTest::keyClick(editor, Qt::Key_Return);
                // the first Esc leaves the cell's editor (the grid opens it again after Enter)
                if (form->DBGrid->EditorMode()) {
                    key(c.closeKey, c.mods, c.text);
                    EXPECT_TRUE(asked.isEmpty());
                }
                key(c.closeKey, c.mods, c.text);
                stayed = form->isVisible();
                shownPrice = form->Table().FieldByName("Verkauf")->AsString();
                answers << TMessageBoxAnswer{true, {}, {}};
                key(c.closeKey, c.mods, c.text);
            } else {
                answers << TMessageBoxAnswer{false, "Nein", {}};
                key(c.closeKey, c.mods, c.text);
            }
        });
        form->ShowModal();
        // The Esc case asks twice, once dismissed and once answered with yes, and the typed 90 is
        // written back as 90 / 0,9 = 100. Alt+S asks once even though the price is still in the
        // editor, and "Nein" leaves the 60 in the list.
        EXPECT_EQ(asked, QStringList(c.enter ? 2 : 1, question));
        if (c.enter) {
            EXPECT_TRUE(stayed);
            EXPECT_EQ(shownPrice, "90,00");
        }
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(model->FieldCell("Einzelbetrag", 1), c.written);
        EXPECT_EQ(form->PricesWritten(), c.enter);
    }
}

TEST_F(OrderProfit, NoRecordsAppendedAndOtherColumnsStayUnchanged)
{
    Open();
    form->Table().Last();
    form->DBGrid->setFocus();
    // Moving down from the last record and pressing Insert are usual ways to append in a table
    // grid. The state Browse shows that not even an unsaved record was begun.
    QTest::keyClick(form->DBGrid, Qt::Key_Down);
    QTest::keyClick(form->DBGrid, Qt::Key_Insert);
    QApplication::processEvents();
    EXPECT_EQ(form->Table().RecordCount(), 5);
    EXPECT_EQ(form->Table().State(), db::DataSetState::Browse);
    // the name column takes no typing
    ASSERT_TRUE(form->Table().Locate("Bezeichnung1", "Winkel"));
    form->DBGrid->SetCol(2);
    QTest::keyClicks(form->DBGrid, "xy");
    QTest::keyClick(form->DBGrid, Qt::Key_Return);
    EXPECT_EQ(Cell("Winkel", "Bezeichnung1"), "Winkel");
    EXPECT_FALSE(form->PanelChanged->isVisible());
}

TEST_F(OrderProfit, FullDiscountRowsKeepTheirPrice)
{
    model = MakeLineGrid(kFields, 2);
    grid.SetGridModel(model.get());
    Row(1, "*", "1", "Platte", "70", platte, "100");
    Row(2, "*", "1", "Platte", "70", platte, "100");
    Open();
    // The two equal rows form one record. With 100 % discount no list price can lead to the typed
    // 50, as it would have to be divided by 0, so both rows keep their 70. The message comes once,
    // not once per row.
    TypeVerkauf("Platte", "50");
    form->ApplyChanges();
    EXPECT_EQ(model->FieldCell("Einzelbetrag", 1), "70");
    EXPECT_EQ(model->FieldCell("Einzelbetrag", 2), "70");
    EXPECT_EQ(messages, QStringList{"Der Verkaufspreis von Zeilen mit <b>100 % Rabatt</b> bleibt unverändert."});
}

TEST_F(OrderProfit, ReadOnlySourceGrid)
{
    grid.SetReadOnly(true);
    Open();
    EXPECT_TRUE(form->LabelHelp->DisplayText().startsWith("<B>Entf</B>"));
    TypeVerkauf("Winkel", "90");
    EXPECT_EQ(Cell("Winkel", "Verkauf"), "54,00");
    EXPECT_FALSE(form->PanelChanged->isVisible());
    ASSERT_TRUE(form->Table().Locate("Bezeichnung1", "Platte"));
    // Entf removes the record from the window's own table. Row 5 of the order list stays, as the
    // check of the model shows.
    QTest::keyClick(form->DBGrid, Qt::Key_Delete);
    EXPECT_EQ(form->Table().RecordCount(), 4);
    EXPECT_EQ(model->FieldCell("Bezeichnung1", 5), "Platte");
}

// The representative's 10 % of a profit that ends in half a cent is rounded up to the cent, on
// opening and after a typed selling price, also where the profit is a large one; the net profit
// is the profit less the commission shown.
TEST_F(OrderProfit, CommissionOfALargeProfitIsExactToTheCent)
{
    // The class is registered and then made known under the name in kProvisionsGetClass, by which
    // the commission fetcher is looked up. The representative's ID in the pattern belongs to the
    // same setup.
    RegisterClass<TProfitTestProvisionsGet>();
    RegisterClassAlias(&TProfitTestProvisionsGet::staticMetaObject, kProvisionsGetClass);
    pattern.AdressExInfo.VertreterID = 7;
    struct Case { const char* price; const char* profit; const char* commission; const char* net; };
    // 10 % of 100.000,05 is 10.000,005, which is rounded up to 10.000,01; the net profit takes off
    // this shown amount and gives 90.000,04. The larger cases keep the half cent but put more
    // digits before it, where a binary fraction slightly below the half would be rounded down.
    const Case cases[] = {
        {"100010,05", "100.000,05 €", "10.000,01 €", "Gewinn/Netto: 90.000,04 €"},
        {"1000010,15", "1.000.000,15 €", "100.000,02 €", "Gewinn/Netto: 900.000,13 €"},
        {"10000010,65", "10.000.000,65 €", "1.000.000,07 €", "Gewinn/Netto: 9.000.000,58 €"},
    };
    const int anlage = AddArticle("Anlage", 10, 0, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        model = MakeLineGrid(kFields, 1);
        grid.SetGridModel(model.get());
        Row(1, "*", "1", "Anlage", c.price, anlage);
        Open(0);
        EXPECT_EQ(Cell("Anlage", "Profit"), QString::fromUtf8(c.profit));
        EXPECT_EQ(form->LabelProvision->text(), QString::fromUtf8(c.commission));
        EXPECT_EQ(form->LabelOld->text(), QString::fromUtf8(c.net));
    }
    // a typed price: the commission follows when the change is entered
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), widgetkit::kStateWaitMs));
    TypeVerkauf("Anlage", "100010,85");
    EXPECT_EQ(Cell("Anlage", "Profit"), QString::fromUtf8("100.000,85 €"));
    QTest::keyClick(form->DBGrid, Qt::Key_F3);
    // The label is waited for because the commission need not be there at once after F3. The typed
    // price gives 10.000,085, shown as 10.000,09, and 100.000,85 less that is 90.000,76.
    QTRY_COMPARE(form->LabelProvision->text(), QString::fromUtf8("10.000,09 €"));
    EXPECT_EQ(form->LabelOld->text(), QString::fromUtf8("Gewinn/Netto: 90.000,76 €"));
}

TEST_F(OrderProfit, CommissionPaymentAndClosedDocument)
{
    conn.CreateTable(suitetables::ProvItemsGlobalDef());
    conn.CreateTable(suitetables::ProvItemsGlobal2Def());
    {
        db::SqlTable t(&conn, "PROVITEMSGLOBAL");
        t.Open();
        // This record is a fixed commission of 2 for each piece of the article, so the 3 pieces of
        // Schraube bring 6,00.
        t.Append();
        t.FieldByName("ART_ID")->SetAsInteger(schraube);
        t.FieldByName("TYPE")->SetAsInteger(1);
        t.FieldByName("VALUE")->SetAsFloat(2);
        t.FieldByName("BZ")->SetAsString("Bonus");
        t.FieldByName("ARTN")->SetAsString("S-11");
        t.Post();
    }
    RegisterClass<TProfitTestProvisionsGet>();
    RegisterClassAlias(&TProfitTestProvisionsGet::staticMetaObject, kProvisionsGetClass);
    pattern.AdressExInfo.VertreterID = 7;
    // 952 is 800 plus 19 % tax. The check box decides which of the two the payment part starts
    // from.
    pattern.NetAmount = 800;
    pattern.GrossAmount = 952;
    // If the alias were missing, the test would stop here and not later at an unexpected
    // commission text.
    TClass cls = nullptr;
    ASSERT_TRUE(FindChannelClass(kProvisionsGetClass, cls));
    Open(0);
    // The 19,40 are the fixed 6,00 plus 10 % of 134, that is, of the profit of 154 without the 20
    // of Montage, the line that has no article. 154 - 19,40 leaves 134,60.
    EXPECT_EQ(form->LabelProvision->text(), "19,40 €");
    EXPECT_EQ(form->LabelOld->text(), "Gewinn/Netto: 134,60 €");
    EXPECT_TRUE(form->ButtonInfo->isVisible());
    EXPECT_TRUE(form->CommissionInfo().contains("Feste Provision für Artikel Bonus - S-11 = 6,00"));
    EXPECT_TRUE(form->CommissionInfo().contains("Provision in % auf Gewinn. Prozentangabe: 10,00"));
    EXPECT_EQ(form->EditOriginal->Text(), "952,00");
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), widgetkit::kStateWaitMs));
    // The helper types without leaving the edit, so a test can look at the state before the value
    // is taken. The Tab that takes it is sent separately.
    const auto typePercent = [this](const char* text) {
        form->EditPercent->setFocus();
        form->EditPercent->selectAll();
        QTest::keyClicks(form->EditPercent, text);
    };
    typePercent("10");
    QTest::keyClick(form->EditPercent, Qt::Key_Tab);
    EXPECT_EQ(form->EditPayment->Text(), "856,80");
    // A discount of 10 % costs 80 of the net 800, so the profit falls from 134,60 to 54,60. The
    // commission taken off is still the 19,40 from before.
    EXPECT_EQ(form->LabelNew->text(), "54,60 €");
    // a percent above 100 is refused when taken, not while typed: the last one stands
    typePercent("150");
    EXPECT_EQ(form->EditPercent->Text(), "150");
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    QTest::keyClick(form->EditPercent, Qt::Key_Tab);
    EXPECT_EQ(messages, QStringList{"<B>150</B> ist kein gültiger Rabatt: höchstens 100 %."});
    EXPECT_EQ(form->EditPercent->Text(), "10");
    EXPECT_EQ(form->EditPayment->Text(), "856,80");
    messages.clear();
    typePercent("20");
    QTest::keyClick(form->EditPercent, Qt::Key_Tab);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    EXPECT_EQ(form->EditPayment->Text(), "761,60");
    // A text set by the program recomputes the payment at once, without the Tab that typed input
    // needs.
    form->EditPercent->SetText("0");
    EXPECT_EQ(form->EditPayment->Text(), "952,00");
    form->CheckBoxNetto->click();
    EXPECT_EQ(form->EditOriginal->Text(), "800,00");
    // The two edits work in both directions: a payment of 720 out of 800 net sets the discount to
    // 10.
    form->EditPayment->SetText("720");
    EXPECT_DOUBLE_EQ(form->EditPercent->Value(), 10);
    const QString header = form->BuildProfitPrintHeader();
    EXPECT_TRUE(header.startsWith("Gewinnkalkulation  "));
    EXPECT_TRUE(header.contains("\r\nAuftrag:0\r\nZahlbetrag ist Netto\r\ngewünschter Zahlbetrag: 800,00\r\n"
                                "Zahlbetrag Kunde: 720,00\r\n"));
    EXPECT_TRUE(header.endsWith("Einkaufspreise= 233,00 €  + Manuell oder fix kalkuliert= 80,00 € Gesamt= 313,00 €\r\n"
                                "Provision: 19,40 €\r\n"))
        << header.toStdString();
    // unchecked, the print does not claim a net payment
    form->CheckBoxNetto->click();
    EXPECT_FALSE(form->BuildProfitPrintHeader().contains("Zahlbetrag ist Netto"));

    // a finished document shows what was stored
    pattern.DocumentState = 2;
    // For a finished document these stored figures count, 150 - 12 = 138, although the lines would
    // still give 154.
    pattern.AdressExInfo.CurrentGewinn = 150;
    pattern.AdressExInfo.Vertreter_Provision = 12;
    // The markup in "A<b>" shows that the stored lines are escaped before they are put into rich
    // text; both the info text and the message have to show it literally.
    pattern.AdressExInfo.ProvisionsInfo = QStringList{"A<b>", "B"};
    Open(0);
    EXPECT_TRUE(form->ClosedMode());
    EXPECT_EQ(form->LabelOld->text(), "Gewinn/Netto(bei Abschluss): 138,00 €");
    EXPECT_EQ(form->CommissionInfo(), "<B>Provisions-Info:</B><BR> A&lt;b&gt;<BR> B");
    form->ShowCommissionInfo();
    EXPECT_EQ(messages.last(), "<B>Provisions-Info:</B><br> A&lt;b&gt;<br> B");
    // computed again; the commission of a finished document stays off
    Open(0, "to_changeclosedOrder");
    EXPECT_FALSE(form->ClosedMode());
    EXPECT_EQ(form->LabelOld->text(), "Gewinn/Netto: 154,00 €");
}

// Every button and the check box of the window have an Alt letter of their own, as the main
// window's buttons do; the letters press them from the grid.
TEST_F(OrderProfit, ButtonsHaveTheirOwnAltLetters)
{
    pattern.NetAmount = 800;
    pattern.GrossAmount = 952;
    RegisterClass<TProfitTestHistory>();
    RegisterClassAlias(&TProfitTestHistory::staticMetaObject, "TFEKverlaufClass");
    int historyOf = 0;
    // The history window is answered at once, after the article's ID has been noted from it.
    // Returning no result leaves other windows to run as usual.
    SetModalFormHook([&](TForm* f) -> std::optional<int> {
        if (auto* history = qobject_cast<TProfitTestHistory*>(f)) {
            historyOf = history->ChannelNumber;
            return mrOk;
        }
        return std::nullopt;
    });
    Open(0);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), widgetkit::kStateWaitMs));
    for (TFlatButton* b : form->findChildren<TFlatButton*>())
        EXPECT_FALSE(AltLetter(b->Caption()).isEmpty()) << b->Caption().toStdString();
    for (QAbstractButton* b : form->findChildren<QAbstractButton*>())
        EXPECT_FALSE(AltLetter(b->text()).isEmpty()) << b->text().toStdString();
    const QMap<QString, QStringList> letters = AltLetters(form.get(), false);
    EXPECT_GE(letters.size(), 8);
    ExpectEachLetterOnce(letters);

    const auto alt = [this](Qt::Key key, const char* letter) {
        widgetkit::SendKey(form->DBGrid, {letter, key, QString::fromLatin1(letter), Qt::AltModifier});
    };
    form->DBGrid->setFocus();
    // Nothing is marked, so the whole list of five is copied. Alt+F then replaces the clipboard
    // with the articles short of stock: Schraube needs 3 and has 1, Winkel needs 1 and has 0. The
    // change from 5 to 2 proves that the second letter did its work.
    alt(Qt::Key_K, "k");
    TDataGridLines copied;
    copied.LoadFromClipboard(GlobalDataIdent());
    EXPECT_EQ(copied.Count(), 5);
    alt(Qt::Key_F, "f");
    copied.LoadFromClipboard(GlobalDataIdent());
    ASSERT_EQ(copied.Count(), 2);
    EXPECT_EQ(copied.Items(0).Bezeichnung1, "Schraube M8");
    alt(Qt::Key_N, "n");   // a check box clicks itself a moment after its letter
    EXPECT_TRUE(QTest::qWaitFor([this] { return form->CheckBoxNetto->isChecked(); }, widgetkit::kStateWaitMs));
    EXPECT_EQ(form->EditOriginal->Text(), "800,00");
    TypeVerkauf("Winkel", "90");
    alt(Qt::Key_E, "e");
    EXPECT_EQ(model->FieldCell("Einzelbetrag", 4), "100");
    EXPECT_FALSE(form->PanelChanged->isVisible());
    // The button works on the current record, so the test moves there first. For Montage, which
    // has no article, a message comes and the history window does not.
    ASSERT_TRUE(form->Table().Locate("Bezeichnung1", "Schraube M8"));
    alt(Qt::Key_U, "u");
    EXPECT_EQ(historyOf, schraube);
    ASSERT_TRUE(form->Table().Locate("Bezeichnung1", "Montage"));
    alt(Qt::Key_U, "u");
    EXPECT_EQ(messages, QStringList{"Das ist <b>kein angelegter</b> Artikel."});
    alt(Qt::Key_S, "s");
    EXPECT_EQ(form->ModalResult(), mrCancel);
    // without the history window "Einkäufe" would do nothing: it is not shown
    UnregisterClass(&TProfitTestHistory::staticMetaObject);
    // The window is opened anew because the class has just gone from the registry; the visibility
    // checked here is that of a window which never had it.
    Open(0);
    EXPECT_FALSE(form->ButtonPurchases->isVisible());
}

TEST_F(OrderProfit, CopyShortagesDragAndKeys)
{
    Open();
    db::MemTable& t = form->Table();
    // two marked records copy their first rows
    ASSERT_TRUE(t.Locate("Bezeichnung1", "Winkel"));
    form->DBGrid->SelectedRows()->SetCurrentRowSelected(true);
    ASSERT_TRUE(t.Locate("Bezeichnung1", "Schraube M8"));
    form->DBGrid->SelectedRows()->SetCurrentRowSelected(true);
    // The records were marked in reverse, yet the copy follows the order of the list. A merged
    // record is copied as its first row, so Schraube comes with the 2 of row 1 and not with the 3
    // shown.
    form->CopyLines();
    TDataGridLines copied;
    copied.LoadFromClipboard(GlobalDataIdent());
    ASSERT_EQ(copied.Count(), 2);
    EXPECT_EQ(copied.Items(0).Bezeichnung1, "Schraube M8");
    EXPECT_EQ(copied.Items(0).Stueck, "2");
    EXPECT_EQ(copied.Items(1).Bezeichnung1, "Winkel");

    // the drag: the first row on the clipboard and the announcement
    ASSERT_TRUE(t.Locate("Bezeichnung1", "Platte"));
    std::unique_ptr<QMimeData> data(form->MakeDragData());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->text(), "Platte");
    QWidget other;
    // The values of -1 make it visible when the callback is not reached. The drop itself carries
    // just an announcement, kind 3 and code 1005; the dragged line is read from the clipboard,
    // which MakeDragData has filled.
    int kind = -1, code = -1;
    TGridDropReceiver receiver(&other, [] { return GlobalDataIdent(); }, [&](int k, int c, int) {
        kind = k;
        code = c;
    });
    receiver.Deliver(data->data(GridDropMimeType()));
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(code, 1005);
    copied.LoadFromClipboard(GlobalDataIdent());
    ASSERT_EQ(copied.Count(), 1);
    EXPECT_EQ(copied.Items(0).Bezeichnung1, "Platte");

    // "Einkäufe" without article
    ASSERT_TRUE(t.Locate("Bezeichnung1", "Montage"));
    form->ShowPurchases();
    EXPECT_EQ(messages, QStringList{"Das ist <b>kein angelegter</b> Artikel."});

    // enough stock
    messages.clear();
    model = MakeLineGrid(kFields, 1);
    grid.SetGridModel(model.get());
    // One piece is needed and five are in stock, so there is nothing to copy and the message takes
    // its place.
    Row(1, "*", "1", "Platte", "70", platte);
    Open();
    form->CopyShortages();
    EXPECT_EQ(messages, QStringList{"<b>Alle Bestände</b> sind ausreichend."});

    QTest::keyClick(form->DBGrid, Qt::Key_Escape);
    EXPECT_EQ(form->ModalResult(), mrCancel);
}

TEST_F(OrderProfit, ShortagesOnePerArticle)
{
    model = MakeLineGrid(kFields, 2);
    grid.SetGridModel(model.get());
    // Different prices keep these rows as two records, but a shortage is a matter of the article:
    // 2 + 3 - 0 in stock gives one line of 5. Its price is the purchase price of 40 and neither of
    // the selling prices.
    Row(1, "*", "2", "Winkel", "60", winkel);
    Row(2, "*", "3", "Winkel", "65", winkel);
    Open();
    EXPECT_EQ(form->Table().RecordCount(), 2);
    form->CopyShortages();
    TDataGridLines copied;
    copied.LoadFromClipboard(GlobalDataIdent());
    ASSERT_EQ(copied.Count(), 1);
    EXPECT_EQ(copied.Items(0).Stueck, "5");
    EXPECT_EQ(copied.Items(0).Einzelbetrag, "40");
    EXPECT_EQ(copied.Items(0).ID_Artikel, QString::number(winkel));
}

TEST_F(OrderProfit, BadInputShowsWhatReads)
{
    model = MakeLineGrid(kFields, 7);
    grid.SetGridModel(model.get());
    // Each row spoils something different: quantities that are no number or 0, prices beyond the
    // range of a double or "nan", a huge name, impossible article IDs and a damaged part list.
    // They must all still appear as records.
    Row(1, "*", "abc", "Text", "1e400", -1);
    Row(2, "*", "0", "Null", "nan", -1);
    Row(3, "*", "1", QString(10 * 1024 * 1024, QLatin1Char('x')), "5", -1);
    Row(4, "*", "1", "Minus", "5", -1);
    model->SetFieldCell("ID_Artikel", 4, "-5");
    Row(5, "*", "1", "Wort", "5", -1);
    model->SetFieldCell("ID_Artikel", 5, "abc");
    Row(6, "*", "1", "Gross", "5", -1);
    // This is 2 to the power of 40. Cut down to 32 bits it would become 0 and could pass for an
    // ID; expected is -1, as for a line without article.
    model->SetFieldCell("ID_Artikel", 6, "1099511627776");
    Row(7, "*", "1", "<b>Fett</b>", "5", -1);
    model->SetFieldCell("intern", 7, QString(5000, QLatin1Char('#')));
    Open();
    EXPECT_EQ(form->Table().RecordCount(), 7);
    EXPECT_EQ(Cell("Text", "Verkauf"), "0,00");
    for (const char* name : {"Minus", "Wort", "Gross"})
        EXPECT_EQ(Cell(name, "ID"), "-1") << name;
    EXPECT_EQ(Cell("<b>Fett</b>", "Stock"), "1");
    // a typed price that is no number keeps the old one
    TypeVerkauf("Minus", "abc");
    EXPECT_EQ(Cell("Minus", "Verkauf"), "5,00");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("kein gültiger Verkaufspreis"));
    // neither the refused price nor one typed as it stood leaves anything to write back:
    // closing the window asks nothing
    EXPECT_FALSE(form->PanelChanged->isVisible());
    TypeVerkauf("Wort", "5");
    EXPECT_FALSE(form->PanelChanged->isVisible());
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(messages.size(), 1) << messages.join("|").toStdString();

    // a channel object of the wrong type: an empty window
    std::unique_ptr<TFTorvelChannel> made = CreateChannelForm("TFOrderProfit");
    // Open puts pointers into these two fields. With a string and a number in their place the
    // window has to notice the wrong types and open without records.
    made->ChannelData = QStringLiteral("kein Muster");
    made->ChannelData2 = 5;
    made->show();
    QApplication::processEvents();
    EXPECT_EQ(static_cast<TFOrderProfit*>(made.get())->Table().RecordCount(), 0);
}

TEST_F(OrderProfit, ArticleTableLackingFields)
{
    db::TableDef def;
    def.name = "Kurz";
    def.fields = {db::FieldDef{"ID", db::FieldType::AutoInc, 0, false},
                  db::FieldDef{"BZK", db::FieldType::String, 50, false}};
    def.indexes = {db::IndexDef{"ID", {"ID"}, 0}};
    conn.CreateTable(def);
    // The new table has no fields for price, stock, group or number. The window gets it because
    // Open passes on whatever `articles` holds at that moment. A missing price then counts as 0
    // and a missing list price as "Leer", without a message.
    articles = std::make_unique<db::SqlTable>(&conn, "Kurz", "ID");
    articles->Open();
    articles->Append();
    articles->FieldByName("BZK")->SetAsString("X");
    articles->Post();
    model = MakeLineGrid(kFields, 1);
    grid.SetGridModel(model.get());
    Row(1, "*", "2", "X", "10", articles->FieldByName("ID")->AsInteger());
    Open();
    EXPECT_EQ(Cell("X", "Einkauf"), "0,00 €");
    EXPECT_EQ(Cell("X", "eklist"), "Leer");
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(OrderProfit, PrintGivesPdfAndCsvOfTheCalculation)
{
    testsupport::TempFolder pdf, csvFolder;
    const QString csv = csvFolder.file("gewinn.csv");
    Open();
    int waits = 0;
    PrintPdfAndCsv(pdf.path(), csv, waits);
    EXPECT_EQ(waits, 1);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Klicken Sie hier"));
    QString name;
    const QString shown = PrintedText(pdf.path(), &name);
    // "GEWINN-", date and time, and nothing dangling before the ending
    EXPECT_TRUE(QRegularExpression("^GEWINN-\\d{4}-\\d{2}-\\d{2}-\\d{6}\\.PDF$").match(name).hasMatch())
        << name.toStdString();
    for (const char* word : {"Gewinnkalkulation", "Menge", "VK/Netto", "Warnung", "Gewinnzone"})
        EXPECT_TRUE(shown.contains(word)) << word << "\n" << shown.toStdString();
    // the profit once, and the selling price with its currency as the purchase prices have it
    EXPECT_EQ(shown.count("Gewinn/Netto"), 1) << shown.toStdString();
    // the purchase sums of the window ("fix" may come out as its ligature)
    EXPECT_TRUE(QRegularExpression("Einkaufspreise= 233,00 € +\\+ Manuell oder \\S+ kalkuliert= 80,00 € +Gesamt= 313,00 €")
                    .match(shown)
                    .hasMatch())
        << shown.toStdString();
    const QString line = shown.split('\n').filter("Schraube M8").value(0);
    const QStringList lineWords = line.split(' ', Qt::SkipEmptyParts);
    // Amounts are recognised by their decimal comma, which quantity and stock do not have here.
    // There should be at least five: 50 for the price, 30 and 90 for the purchase, 28 from the
    // list and 60 profit.
    const qsizetype amounts = lineWords.filter(QRegularExpression("^-?[0-9.]+,[0-9]+$")).size();
    EXPECT_GE(amounts, 5);
    EXPECT_EQ(lineWords.count("€"), amounts) << "an amount without currency: " << line.toStdString();
    // a part list's print holds no order, payment or commission lines
    for (const char* word : {"Auftrag:", "Zahlbetrag", "Provision:"})
        EXPECT_FALSE(shown.contains(word)) << word << "\n" << shown.toStdString();
    // every column title stands whole inside its column: one word, or its parts one below the other
    const QList<pdfcheck::Word> words =
        pdfcheck::Words(QDir(QDir(pdf.path()).filePath("DB-PROFIT/Gewinn")).filePath(name));
    QList<pdfcheck::Word> titles;
    for (const char* title : {"Menge", "Bezeichnung", "Artikelnummer", "VK/Netto", "EK/Netto", "EK*Menge",
                              "Liste/EK(Netto)", "Gewinn/netto", "Warnung", "Methode", "Bestand", "Bestellen"}) {
        // A title may be broken into two words. The second part then has to lie below the first
        // and begin within 20 units of its left edge. The box found gets the wider right edge of
        // the two, so the check afterwards that neighbouring titles do not overlap covers both
        // parts.
        std::optional<pdfcheck::Word> box;
        for (const pdfcheck::Word& a : words) {
            if (a.Page != 1)
                continue;
            if (a.Text == title)
                box = a;
            for (const pdfcheck::Word& b : words)
                if (b.Page == 1 && a.Text + b.Text == title && b.YMin > a.YMax - 1 && std::abs(b.XMin - a.XMin) < 20) {
                    box = a;
                    box->XMax = std::max(a.XMax, b.XMax);
                }
            if (box)
                break;
        }
        EXPECT_TRUE(box) << title << "\n" << shown.toStdString();
        if (box)
            titles << *box;
    }
    for (qsizetype i = 1; i < titles.size(); ++i)
        EXPECT_LE(titles[i - 1].XMax, titles[i].XMin) << titles[i - 1].Text.toStdString();
    const QByteArray bytes = testsupport::ReadFile(csv);
    // The file begins directly with the first title, so no byte order mark is expected for these
    // texts. The test with "≥" expects one.
    EXPECT_TRUE(bytes.startsWith("\"Menge\";\"Bezeichnung\";\"Artikelnummer\";\"VK/Netto\";\"EK/Netto\";\"EK*Menge\";"
                                 "\"Liste/EK(Netto)\";\"Gewinn/netto\";\"Warnung\";\"Methode\";\"Bestand\";\"Bestellen\"\r\n"))
        << bytes.left(300).toStdString();
    EXPECT_TRUE(bytes.contains("\"Schraube M8\""));
    ClosePrinting();
}

// A line of 15 digits before the comma: its selling price and profit stand whole in the window's
// columns, the printed PDF and the CSV (no "123.456.789.012.345," and no "123.456.789.012.…").
TEST_F(OrderProfit, LargeAmountsStandWholeInTheColumnsThePdfAndTheCsv)
{
    // A purchase price of 0 makes the profit equal to the selling price, which is why the same
    // amount is expected twice, in the PDF row and in the CSV. It has 17 digits, more than the 15
    // a double is sure to keep.
    const int big = AddArticle("Groß", 0, 0, 0);
    model = MakeLineGrid(kFields, 1);
    grid.SetGridModel(model.get());
    Row(1, "*", "1", "Groß", "123456789012345,67", big);
    Open();
    EXPECT_EQ(Cell("Groß", "Verkauf"), "123456789012345,67");
    EXPECT_EQ(Cell("Groß", "Profit"), "123.456.789.012.345,67 €");

    testsupport::TempFolder pdf, csvFolder;
    const QString csv = csvFolder.file("gewinn.csv");
    int waits = 0;
    PrintPdfAndCsv(pdf.path(), csv, waits);
    const QString shown = PrintedText(pdf.path());
    const QString line = shown.split('\n').filter(QStringLiteral("Groß")).value(0);
    EXPECT_EQ(line.count("123.456.789.012.345,67 €"), 2) << shown.toStdString();   // VK/Netto, Gewinn/netto
    EXPECT_FALSE(shown.contains(QString::fromUtf8("…"))) << shown.toStdString();
    const QByteArray bytes = testsupport::ReadFile(csv);
    EXPECT_EQ(bytes.count("123.456.789.012.345,67"), 2) << bytes.toStdString();
    ClosePrinting();
}

// Entf on a record (the list is not being edited): the totals below the table follow the records
// left, and "Drucken" prints rows that add up to the totals it prints. A line's text with a
// character outside Windows-1252 ("≥") reaches the CSV as it is: UTF-8 behind its byte order mark.
TEST_F(OrderProfit, TotalsFollowTheRowsShownAndTheCsvKeepsEveryCharacter)
{
    grid.SetReadOnly(true);
    model->SetFieldCell("Bezeichnung1", 5, QStringLiteral("Platte ≥ 5 mm"));
    Open();
    ASSERT_EQ(form->LabelOld->text(), "Gewinn/Netto: 154,00 €");
    ASSERT_TRUE(form->Table().Locate("Bezeichnung1", "Montage"));
    QTest::keyClick(form->DBGrid, Qt::Key_Delete);
    EXPECT_EQ(form->Table().RecordCount(), 4);
    EXPECT_EQ(form->LabelBottom->text(),
              " Einkaufspreise= 233,00 €  + Manuell oder fix kalkuliert= 0,00 € Gesamt= 233,00 €");
    // Without Montage its profit of 20 goes, 154 - 20 = 134, and so does the manually calculated
    // 80.
    EXPECT_EQ(form->LabelOld->text(), "Gewinn/Netto: 134,00 €");
    EXPECT_EQ(form->LabelNew->text(), "Gewinn/Netto: 134,00 €");
    ASSERT_TRUE(form->Table().Locate("Bezeichnung1", "Set Regal"));
    QTest::keyClick(form->DBGrid, Qt::Key_Delete);
    EXPECT_EQ(form->LabelBottom->text(),
              " Einkaufspreise= 210,00 €  + Manuell oder fix kalkuliert= 0,00 € Gesamt= 210,00 €");
    // Without the set 134 - 77 = 57 remain, and the purchases fall by its parts, 233 - 23 = 210.
    EXPECT_EQ(form->LabelOld->text(), "Gewinn/Netto: 57,00 €");

    testsupport::TempFolder pdf, csvFolder;
    const QString csv = csvFolder.file("gewinn.csv");
    int waits = 0;
    PrintPdfAndCsv(pdf.path(), csv, waits);
    const QString shown = PrintedText(pdf.path());
    EXPECT_TRUE(shown.contains("Gewinn/Netto: 57,00 €")) << shown.toStdString();
    EXPECT_TRUE(QRegularExpression("Einkaufspreise= 210,00 € +\\+ Manuell oder \\S+ kalkuliert= 0,00 € +Gesamt= 210,00 €")
                    .match(shown)
                    .hasMatch())
        << shown.toStdString();
    for (const char* gone : {"Montage", "Set Regal"})
        EXPECT_FALSE(shown.contains(gone)) << gone;
    const QByteArray bytes = testsupport::ReadFile(csv);
    // The three bytes are the UTF-8 byte order mark, which is cut off below before the text is
    // decoded.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF\"Menge\";")) << bytes.left(40).toStdString();
    const QString text = QString::fromUtf8(bytes.mid(3));
    EXPECT_TRUE(text.contains("\"Platte ≥ 5 mm\"")) << text.toStdString();
    EXPECT_FALSE(text.contains("Montage"));
    // A question mark would be the usual trace of a character lost in a conversion to an 8-bit
    // code page.
    EXPECT_FALSE(text.contains('?')) << text.toStdString();
    ClosePrinting();
}

} // namespace

#include "test_orderprofit.moc"

// A price with more decimals than the window shows counts with all of them: 11 x (18,3951 - 13,39).
TEST_F(OrderProfit, PriceWithFourDecimalsCountsWhole)
{
    // 11 x 5,0051 is 55,0561, shown as 55,06. If the price were rounded to 18,40 first, the result
    // would be 11 x 5,01 = 55,11.
    model = MakeLineGrid(kFields, 1);
    grid.SetGridModel(model.get());
    Row(1, "*", "11", "Teil", "18,3951", AddArticle("Teil", 13.39, 0, 100));
    Open();
    EXPECT_EQ(Cell("Teil", "Profit"), QString::fromUtf8("55,06 €"));
    EXPECT_EQ(form->LabelOld->text(), QString::fromUtf8("Gewinn/Netto: 55,06 €"));
}

// A payment edit left with its calculator open takes the number typed there, as the
// article editor's prices do; Esc alone drops it.
TEST_F(OrderProfit, PaymentCalculatorTakenOnLeaving)
{
    pattern.NetAmount = 800;
    pattern.GrossAmount = 952;
    Open(0);
    EXPECT_EQ(form->EditOriginal->Text(), "952,00");
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), widgetkit::kStateWaitMs));
    enum Leave { Tab, ShiftTab, Esc };
    struct Case { TDCFloatEdit* edit; const char* typed; Leave leave; double percent; double payment; };
    // The cases build on one another, so their order matters. "5*2" is worked out to 10 % and
    // leaves 856,80 of 952; a payment of 761,60 is 80 % and sets the discount to 20; the 50
    // dropped with Esc must leave exactly these two values.
    const Case cases[] = {
        {form->EditPercent, "5*2", Tab, 10, 856.8},
        {form->EditPayment, "761,6", ShiftTab, 20, 761.6},
        {form->EditPercent, "50", Esc, 20, 761.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        c.edit->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QTest::keyClick(c.edit, Qt::Key_F2);
        QApplication::processEvents();
        // F2 opens the calculator of the edit. Without this check the digits would go into the
        // edit itself, and the test would pass without touching the calculator.
        ASSERT_TRUE(c.edit->IsDroppedDown());
        QTest::keyClicks(c.edit, c.typed);
        if (c.leave == Esc)
            QTest::keyClick(c.edit, Qt::Key_Escape);
        else
            QTest::keyClick(c.edit, c.leave == Tab ? Qt::Key_Tab : Qt::Key_Backtab,
                            c.leave == Tab ? Qt::NoModifier : Qt::ShiftModifier);
        QApplication::processEvents();
        EXPECT_FALSE(c.edit->IsDroppedDown());
        // Tab and Shift+Tab move on to another control, while Esc closes the calculator and leaves
        // the focus in the edit.
        EXPECT_EQ(QApplication::focusWidget() == c.edit, c.leave == Esc);
        EXPECT_DOUBLE_EQ(form->EditPercent->Value(), c.percent);
        EXPECT_DOUBLE_EQ(form->EditPayment->Value(), c.payment);
    }
}
