// Tests that no form has overlapping controls or cut captions at its smallest size.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "documents/links/salutations.h"
#include "documents/printing/batchprint.h"
#include "documents/printing/pdfwait.h"
#include "documents/printing/printerselect.h"
#include "documents/printing/revisionlist.h"
#include "documents/sending/attachmentsform.h"
#include "documents/sending/senddlg.h"
#include "editcontrols/dccombobox.h"
#include "uikit/linecalculator.h"
#include "foundation/currency.h"
#include "foundation/messagebox.h"
#include "editcontrols/messageboxform.h"
#include "foundation/settings.h"
#include "foundation/strutils.h"
#include "formoverlap.h"
#include "longtext/actions/rvafind.h"
#include "longtext/actions/rvafontdialog.h"
#include "longtext/actions/rvalistgallery.h"
#include "longtext/actions/rvaparadialog.h"
#include "longtext/actions/tabledialogs.h"
#include "longtext/capture/capturedlg.h"
#include "longtext/editor/defaulteditor.h"
#include "longtext/editor/rvdialogs.h"
#include "longtext/editor/rvhyperlinkdialog.h"
#include "longtext/editor/rvtoolbar.h"
#include "longtext/editor/setupdlg.h"
#include "longtext/editor/spellchecker.h"
#include "longtext/editor/spelldialogs.h"
#include "longtext/pictures/picturedialogs.h"
#include "longtext/printing/rvpagesetup.h"
#include "longtext/printing/rvpreview.h"
#include "manager/articlechooser.h"
#include "manager/articleeditor.h"
#include "manager/findinterface.h"
#include "manager/orderprofit.h"
#include "manager/partlisteditor.h"
#include "manager/partlistmanager.h"
#include "manager/partlistpane.h"
#include "manager/partsfinder.h"
#include "manager/suggestcombobox.h"
#include "partlines/datagrid.h"
#include "partlines/datagridmodel.h"
#include "partlines/article.h"
#include "platform/db/sqltable.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "tablegrids/colselector.h"
#include "tablegrids/gridfinders.h"
#include "documents/gridprinterform.h"
#include "manager/managerwindow.h"
#include "uikit/formbase.h"
#include "uikit/progress.h"
#include "uikit/symboldlg.h"

using namespace widgetkit;

namespace {

// Builds a form and hands its ownership to the caller as a plain QWidget, so that forms of
// unrelated classes fit the one signature of FormCase::make. Deleting through QWidget is sound
// because its destructor is virtual.
template <class T, class... Args>
std::unique_ptr<QWidget> Form(Args&&... args)
{
    return std::unique_ptr<QWidget>(CreateForm<T>(std::forward<Args>(args)...));
}

// Builds a message box of the given kind without running it, so the test can show and measure it
// like other forms. The texts go through PrepareBoxText before they are set, and the help text is
// set only on request.
std::unique_ptr<QWidget> Box(TMessageBoxKind kind, bool help, bool questionCancel = false)
{
    auto* box = CreateForm<TFSB_BOX>();
    box->SetKind(kind);
    box->SetQuestionCancel(questionCancel);
    box->SetText(PrepareBoxText(QStringLiteral("Die Stückliste wurde geändert. Jetzt speichern?")));
    if (help)
        box->SetHelpText(PrepareBoxText(QStringLiteral("Ein ausführliches Protokoll liegt in der Zwischenablage.")));
    // Two fields are added so that the box has neighbouring field rows whose positions can be
    // compared.
    if (kind == TMessageBoxKind::Fields) {
        box->AddField();
        box->AddField();
    }
    return std::unique_ptr<QWidget>(box);
}

// A named recipe for one form. The form is built only when `make` is called, so listing the cases
// opens nothing and each call gives a new form that the caller owns.
struct FormCase {
    // Shown in the failure trace, and also compared in the overlap test to pick the case with an
    // additional check, so renaming "Artikelsuche" there would silently drop that check.
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
};

// The forms of the long-text editor and its commands.
std::vector<FormCase> LongTextForms(TSpellChecker& spell)
{
    // The spelling cases keep a reference to the caller's checker, not a copy. The list may
    // outlive this call but not the checker, so callers declare the checker before the list.
    return {
        {"Text bearbeiten", [] { return Form<TDefaultLongTextEditor>(); }},
        {"Suchen", [] { return Form<TrvaSearchDialog>(false, nullptr); }},
        {"Ersetzen", [] { return Form<TrvaSearchDialog>(true, nullptr); }},
        {"Schrift", [] { return Form<TRVFontDialog>(); }},
        {"Aufzählung", [] { return Form<TRVListGalleryDialog>(); }},
        {"Absatz", [] { return Form<TRVParagraphDialog>(10, 10); }},
        {"Füllfarbe", [] { return Form<TRVFillColorDialog>(); }},
        {"Tabelle einfügen", [] { return Form<TRVInsertTableDialog>(); }},
        {"Zellen teilen", [] { return Form<TRVSplitCellsDialog>(); }},
        {"Eigenschaften", [] { return Form<TfrmRVItemProp>(); }},
        {"Tabellenhintergrund", [] { return Form<TfrmRVTableBack>(); }},
        {"Bildschirmfoto", [] { return Form<TCaptureTheRectDlg>(); }},
        {"Liste", [] { return Form<TRVAListDialog>(QStringLiteral("Stil"), QStringLiteral("Name:")); }},
        {"Verweis", [] { return Form<TTRVActionPropertyHyperLink>(); }},
        {"Werkzeuge", [] { return Form<TFToolbar>(); }},
        {"Einstellungen", [] { return Form<TSetupDlg>(); }},
        {"Rechtschreibung", [] { return Form<TSpellingForm>(); }},
        {"Rechtschreibung einstellen", [&] { return Form<TFSpellCheckConfigDialog>(&spell); }},
        {"Wörterbücher", [&] { return Form<TFCustomDictionariesDialog>(&spell); }},
        {"Neues Wörterbuch", [] { return Form<TFNewCustomDictionary>(); }},
        {"Wörterbuch bearbeiten",
         [&] { return Form<TFCustomDictionaryEditDialog>(&spell, QStringLiteral("eigene.dic")); }},
        {"Bild", [] { return Form<TPictureDialog>(); }},
        {"Seite einrichten", [] { return Form<TfrmRVPageSetup>(); }},
        {"Vorschau", [] { return Form<TfrmRVPreview>(); }},
    };
}

// The main window started on a small demo folder, its boxes noted and its modal forms
// answered with "Abbrechen"; all is undone when it goes.
struct StartedManager {
    // Declared first and therefore destroyed last: the folder must outlast the window that works
    // on the files in it.
    testsupport::TempFolder dir;
    QString folder;
    // The texts of the message boxes raised since the start. They are printed when the window does
    // not get ready, since they may tell the reason.
    QStringList boxes;
    std::unique_ptr<TFExternalPartlistController> main;

    // A separate void method because the ASSERT macros return from the function they stand in and
    // cannot be used in a constructor. The caller has to check for a fatal failure itself,
    // otherwise it would go on with `main` unset or not ready.
    void Start()
    {
        folder = dir.file("demo");
        ASSERT_TRUE(MakeDemoFolder(folder, 100, 5));
        // Both hooks are in place before the window is started, so a box or modal form raised
        // during the start is answered at once and does not wait for a user. This hook keeps
        // `this`, so the object must stay where it is until the hook is taken off.
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            boxes << r.text;
            return TMessageBoxAnswer();
        });
        SetModalFormHook([](TForm*) -> std::optional<int> { return mrCancel; });
        main = StartManagerWindow(folder);
        ASSERT_TRUE(main->Ready()) << boxes.join("|").toStdString();
    }
    ~StartedManager()
    {
        // The window goes first, while the hooks can still answer what it may ask on closing. Then
        // the hooks are removed, as one of them points into this object and both would otherwise
        // act on later tests. This also runs when Start stopped halfway.
        main.reset();
        SetModalFormHook({});
        SetMessageBoxHook({});
    }
};

} // namespace

// Every form the program opens, at its smallest size: no two visible controls of one parent overlap.
TEST(Forms, NoTwoControlsOverlapAtTheSmallestSize)
{
    // Declared before everything that uses the window's connection. Locals are destroyed in
    // reverse order, so the article table, the adapter and the cases are gone before the window
    // and its folder.
    StartedManager started;
    ASSERT_NO_FATAL_FAILURE(started.Start());
    const QString& folder = started.folder;
    std::unique_ptr<TFExternalPartlistController>& main = started.main;
    db::SqlTable articles(main->PartListTable->Connection(), "ArtikelMain", "ID");
    articles.Open();
    // The article, the checker, the calculator settings and the adapter are captured by reference
    // in the cases below, so they have to be declared before the list and live as long as it does.
    TPartClass article;
    LoadPartFromDataSet(article, articles, false, true);
    TSpellChecker spell;
    TStringListEx calcSettings;
    TPartsFinderCustomInterface finderAdapter;
    // The adapter is given the address of the local table and its connection. It is filled here,
    // before a case hands it to the search window.
    finderAdapter.ArticleTable = &articles;
    finderAdapter.Connection = articles.Connection();

    // Nothing is created here, the lambdas run one by one in the loop further down. Forms that
    // need data before they are shown get it inside their lambda, after CreateForm and before they
    // are returned.
    std::vector<FormCase> forms = {
        {"Stückliste", [] { return Form<TFPartListController>(); }},
        {"Artikel wählen", [] { return Form<TFFinder>(); }},
        {"Artikelsuche",
         [&] {
             auto* finder = CreateForm<TPartsFinder>();
             finder->ChannelData = static_cast<TPartsFinderCustomInterface*>(&finderAdapter);
             finder->SetRequest(TPartsFinderCustomInterface::BuildRequest(false, true, {}, "Bezeichnung1",
                                                                          QPoint(20, 20), 1, -1));
             return std::unique_ptr<QWidget>(finder);
         }},
        {"Artikel anlegen",
         [&] {
             // This case and the next build the same class and differ in the last two arguments,
             // so both arrangements of the form are measured. Both work on the same `article`
             // object, and LoadArticle fills the form before it is shown.
             auto* form = CreateForm<TFArtAppend>(&article, &articles, std::function<void(bool)>(), 0, 0);
             form->LoadArticle();
             return std::unique_ptr<QWidget>(form);
         }},
        {"Artikel bearbeiten",
         [&] {
             auto* form = CreateForm<TFArtAppend>(&article, &articles, std::function<void(bool)>(), 1, 2);
             form->LoadArticle();
             return std::unique_ptr<QWidget>(form);
         }},
        {"Gewinn",
         [] {
             auto* form = CreateForm<TFOrderProfit>();
             form->ChannelNumber = 1;
             return std::unique_ptr<QWidget>(form);
         }},
        {"Meldung", [] { return Box(TMessageBoxKind::Message, false); }},
        {"Meldung mit Hilfe", [] { return Box(TMessageBoxKind::Message, true); }},
        {"Frage", [] { return Box(TMessageBoxKind::Question, true); }},
        {"Frage mit Abbrechen", [] { return Box(TMessageBoxKind::Question, true, true); }},
        {"Eingabe", [] { return Box(TMessageBoxKind::Input, true); }},
        {"Eingabefelder", [] { return Box(TMessageBoxKind::Fields, false); }},
        {"Rechner einstellen", [&] { return Form<TLineCalculatorSetup>(calcSettings, false, folder); }},
        {"Liste drucken", [] { return Form<TFGridPrinterClass>(); }},
        {"Spalten wählen", [] { return Form<TFColSelectFrm>(); }},
        {"Spaltensuche Liste", [] { return Form<TFGridFinderListClass>(); }},
        {"Spaltensuche Text", [] { return Form<TFGridFinderEditClass>(); }},
        {"Spaltensuche Auswahl", [] { return Form<TFGridFinderComboClass>(); }},
        {"Spaltensuche Datum", [] { return Form<TFGridFinderDateClass>(); }},
        {"Fortschritt", [] { return Form<TFPercenter>(); }},
        {"Sonderzeichen", [] { return Form<TSymbolDlg>(); }},
        {"Senden", [] { return Form<TSendDlg>(); }},
        {"Anlagen", [] { return Form<TFAttachmentsForm>(); }},
        {"Stapeldruck", [] { return Form<TFBatchPrintSetup>(); }},
        {"PDF warten", [] { return Form<TFPDFWait>(); }},
        {"Drucker wählen", [] { return Form<TFPrinterselect>(); }},
        {"Anreden", [] { return Form<TManySalutationsFrm>(); }},
        {"Revisionen", [] { return Form<TOrdersRevsions>(); }},
    };
    // The returned list lives until this loop ends, so its entries can be moved out. What they
    // captured is the checker above and not the list, so they stay valid.
    for (FormCase& c : LongTextForms(spell))
        forms.push_back(std::move(c));
    {
        // The main window already stands and is not built from a case, so it is measured apart.
        // The block ends its trace before the loop sets its own.
        SCOPED_TRACE("Stücklisten");
        // Takes the larger value in each direction: a minimum of 800 x 0 and a hint of 600 x 400
        // give 800 x 400.
        main->resize(main->minimumSize().expandedTo(main->minimumSizeHint()));
        ProcessEvents();
        const QStringList overlaps = OverlappingSiblings(main.get());
        EXPECT_TRUE(overlaps.isEmpty()) << overlaps.join("\n").toStdString();
    }
    for (const FormCase& c : forms) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> form = c.make();
        ASSERT_TRUE(form);
        // Shown before the sizes are read: a layout can set a window's minimum size when it is
        // activated, so the value before that may still be zero.
        form->show();
        ProcessEvents();
        QSize smallest = form->minimumSize();
        // A size counts as empty as soon as one side is zero, so a minimum of 300 x 0 is replaced
        // as a whole by the hint and its 300 is not kept.
        if (smallest.isEmpty())
            smallest = form->minimumSizeHint();
        form->resize(smallest);
        // Lets the layout place the controls for the new size. Without it the geometries compared
        // next could still be those of the opening size.
        ProcessEvents();
        const QStringList overlaps = OverlappingSiblings(form.get());
        EXPECT_TRUE(overlaps.isEmpty()) << overlaps.join("\n").toStdString();
        // The search window must also show the captions of two of its buttons whole at this size.
        // CutCaptions starts each entry with the control's name and a colon, so the anchored
        // pattern keeps the entries of flOk and flappend and drops the rest.
        if (QByteArray(c.name) == "Artikelsuche") {
            const QStringList cut = CutCaptions(form.get()).filter(QRegularExpression("^fl(Ok|append):"));
            EXPECT_TRUE(cut.isEmpty()) << cut.join("\n").toStdString();
        }
        // The form is deleted and the events left over are handled before the next one is built,
        // so that forms do not influence each other and the objects they refer to still exist.
        form->hide();
        form.reset();
        ProcessEvents();
    }
}

namespace {

// Whether the empty text of a search box is shown whole beside its button.
bool EmptyTextFits(TDCCustomChoiceEdit* box, const QString& text)
{
    // Measures with a copy of the box's font in the point size used for the empty text, which
    // depends on the vertical resolution. The box's own font size could give a different width.
    QFont hint = box->font();
    hint.setPointSize(TDCCustomChoiceEdit::EmptyTextPointSize(box->logicalDpiY()));
    // The choice button takes its width from the box and 4 pixels are kept free: a box of 200 with
    // a button of 20 leaves 180, so the text may be 176 wide at most.
    return QFontMetrics(hint).horizontalAdvance(text) + 4 <= box->width() - box->ChoiceButtonWidth();
}

} // namespace

// The main window at its smallest size shows its header whole and every line's price and
// amount whole; the chooser's search box at its smallest size and the article search
// window's at its default size show their empty texts whole (as far as the screen allows).
TEST(Forms, HeaderAmountsAndSearchBoxesWholeAtTheirSmallestSize)
{
    StartedManager started;
    ASSERT_NO_FATAL_FAILURE(started.Start());
    const QString& folder = started.folder;
    std::unique_ptr<TFExternalPartlistController>& main = started.main;
    // Only the minimum size set on the window counts here. The layout hint is not taken into
    // account as it is in the overlap test.
    main->resize(main->minimumSize());
    ProcessEvents();
    {
        SCOPED_TRACE("Stücklisten");
        const QStringList cut = CutCaptions(main.get());
        EXPECT_TRUE(cut.isEmpty()) << cut.join("\n").toStdString();
        // The grid and the model are fetched once and used for every list, so this relies on the
        // editor keeping the same two objects when another part list is loaded.
        TDataGrid* grid = main->Editor()->Grid();
        TDataGridModel& lines = main->Editor()->Model();
        // Record numbers run from 1 to the count inclusive. Moving the table only selects a list.
        // LoadSelectedPartList then brings its lines into the editor, and the events are handled
        // before anything is measured.
        for (int list = 1; list <= main->PartListTable->RecordCount(); ++list) {
            main->PartListTable->SetRecNo(list);
            main->LoadSelectedPartList();
            ProcessEvents();
            for (const char* field : {"Einzelbetrag", "SummeBetrag"}) {
                // The column is looked up by field name so the test does not depend on the column
                // order. An unknown field gives a negative index, which must stop the test before
                // it is used to reach a column.
                const int col = lines.IndexOfFieldName(QString::fromLatin1(field));
                ASSERT_GE(col, 0);
                const QFontMetrics fm(grid->Column(col)->Font());
                // Row 0 is left out: with a RowCount of 4, rows 1 to 3 are measured.
                for (int row = 1; row < lines.RowCount(); ++row) {
                    const QString raw = lines.FieldCell(QString::fromLatin1(field), row);
                    // Lines without an amount have nothing to measure and are skipped before the
                    // conversion to a number.
                    if (raw.isEmpty())
                        continue;
                    // The cell holds the raw value, so it is formatted first and the width of the
                    // resulting text is what counts. With the 4 pixels added below, a text of 66
                    // needs a column of at least 70. EXPECT lets the loop go on, so one run lists
                    // all amounts that are too wide.
                    const QString shown = FormatAmountText(SafeStrToFloat(raw));
                    EXPECT_LE(fm.horizontalAdvance(shown) + 4, grid->ColWidths(col))
                        << "list " << list << " row " << row << ": " << shown.toStdString();
                }
            }
        }
    }
    {
        SCOPED_TRACE("Artikel wählen");
        std::unique_ptr<TFFinder> chooser(CreateForm<TFFinder>());
        chooser->show();
        chooser->resize(chooser->minimumSize());
        ProcessEvents();
        TDCComboBox* box = chooser->SearchBar()->DCCfullS;
        // The empty text of the search box is checked separately because CutCaptions reads the
        // captions of labels, buttons and the like, not the hint inside an edit box.
        EXPECT_TRUE(EmptyTextFits(box, box->EmptyText())) << box->width();
        const QStringList cut = CutCaptions(chooser.get());
        EXPECT_TRUE(cut.isEmpty()) << cut.join("\n").toStdString();
    }
    {
        SCOPED_TRACE("Artikelsuche");
        // Table and adapter are declared before the search window that uses them, so the window is
        // destroyed first at the end of the block.
        db::SqlTable articles(main->PartListTable->Connection(), "ArtikelMain", "ID");
        articles.Open();
        TPartsFinderCustomInterface adapter;
        adapter.ArticleTable = &articles;
        adapter.Connection = articles.Connection();
        std::unique_ptr<TPartsFinder> finder(CreateForm<TPartsFinder>());
        finder->ChannelData = static_cast<TPartsFinderCustomInterface*>(&adapter);
        finder->SetRequest(TPartsFinderCustomInterface::BuildRequest(false, true, {}, "Bezeichnung1", QPoint(20, 20), 1, -1));
        // Shown after the adapter and the request are set, and not resized afterwards, since this
        // window is judged at the size it opens with.
        finder->show();
        ProcessEvents();
        // a screen too narrow for that leaves the window as wide as it allows
        const int screenRoom = QGuiApplication::primaryScreen()->availableGeometry().width() - 60;
        // Both modes are tried on the same window, and text and box width are read anew after each
        // switch. No events are handled in between, so SetScannerMode has to bring the box to its
        // new state by itself.
        for (bool scanner : {false, true}) {
            finder->SetScannerMode(scanner);
            // A cut text is accepted only when the window already fills the room on the screen.
            // With 800 pixels available that room is 740: a window 700 wide with a cut text fails,
            // one 740 wide passes.
            if (!EmptyTextFits(finder->FindBox, finder->FindBox->EmptyText()))
                EXPECT_GE(finder->width(), screenRoom)
                    << finder->FindBox->EmptyText().toStdString() << " in " << finder->FindBox->width();
        }
        finder->hide();
    }
}

// Every form of the long-text editor as it opens, and every menu of the editor:
// no caption is cut, and the vertical banner of each menu shows its text whole.
TEST(Forms, LongTextFormsAndMenusShowTheirCaptionsWhole)
{
    // No main window is started here, so the test sets its own hooks. Box texts are not kept, and
    // questions get the default answer and modal forms a cancel.
    SetMessageBoxHook([](const TMessageBoxRequest&) { return TMessageBoxAnswer(); });
    SetModalFormHook([](TForm*) -> std::optional<int> { return mrCancel; });
    TSpellChecker spell;
    // The list is a temporary that lives until the loop ends, and the checker it refers to is
    // declared before it.
    for (const FormCase& c : LongTextForms(spell)) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> form = c.make();
        ASSERT_TRUE(form);
        // The form keeps its opening size. Events are handled before measuring so that the layout
        // has placed the controls.
        form->show();
        ProcessEvents();
        const QStringList cut = CutCaptions(form.get());
        EXPECT_TRUE(cut.isEmpty()) << cut.join("\n").toStdString();
        // The cast gives null for the other forms, so the menu checks run only for the editor
        // itself.
        if (auto* editor = qobject_cast<TDefaultLongTextEditor*>(form.get())) {
            const TMenuFont font = editor->MainMenu->Banner().Font();
            for (TMenuItem* top : {editor->MNU_FILE, editor->MNU_RVEDIT, editor->MNU_TEMPLATES}) {
                ASSERT_TRUE(top && top->SubMenu());
                // Adds the menu's caption to the trace of the form, so a failure names both.
                SCOPED_TRACE(top->Caption().toStdString());
                // An item of class ToxMenuItem brings a banner for its submenu, any other item
                // uses the main menu's. The reference avoids a copy and is valid as long as the
                // editor, which is deleted only after this loop.
                ToxBanner& own = qobject_cast<ToxMenuItem*>(top) ? qobject_cast<ToxMenuItem*>(top)->SubMenuBanner()
                                                                 : editor->MainMenu->Banner();
                // A banner without a caption falls back to the main menu's caption, but it is
                // still measured in the font of the banner chosen above.
                const QString text = !own.Caption().isEmpty() ? own.Caption() : editor->MainMenu->Caption();
                // The banner's text runs upwards along the menu, so its length is compared with
                // the menu's height. The size hint gives that height without opening the menu. A
                // text 110 long needs a menu at least 120 high.
                const int height = top->SubMenu()->sizeHint().height();
                EXPECT_LE(QFontMetrics(own.Font().Font).horizontalAdvance(text) + 10, height) << text.toStdString();
            }
        }
        form->hide();
        form.reset();
        ProcessEvents();
    }
    // The hooks are global and would otherwise go on answering boxes and modal forms in later
    // tests of the same process.
    SetModalFormHook({});
    SetMessageBoxHook({});
}
