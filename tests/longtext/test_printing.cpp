// Tests of printing a long text: header and footer codes, print commands, preview, page set-up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QBuffer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>
#include <optional>

#include "documents/printing/cupsprint.h"
#include "documents/printing/printercache.h"
#include "documents/printing/printerlist.h"
#include "foundation/busycursor.h"
#include "foundation/fileutils.h"
#include "foundation/messagebox.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvactionsresource.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/printing/headerfooter.h"
#include "longtext/printing/printactions.h"
#include "longtext/printing/rvpagesetup.h"
#include "longtext/printing/rvpreview.h"
#include "longtext/printing/rvprint.h"
#include "longtext/printing/rvprinter.h"
#include "longtext/storage/l2body.h"
#include "pdfcheck.h"
#include "platform/seams.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "uikit/formbase.h"
#include "editcontrols/textbox.h"

namespace {

// Drives the long-text print code from command to finished PDF with no real printer or open
// dialog. Each test first builds a PrintWorld, which points process-wide hooks, environment
// variables and settings at a fake printer system, a capture folder and counters; declared first,
// it goes last and takes the hooks out again. A test then lets a print component or an action work
// on the document of a PrintEditor, with hooks answering the forms that would wait for a user.
// Results are read from the captured PDF and its JSON record, the message texts and beeps, or the
// shared header, footer and page-number settings.
class FakePrinters : public TPrinterSystem {
public:
    // Tests change this list and then pass the system to SetPrinterSystem again. With an empty
    // list, DefaultPrinterName returns an empty string instead of reading a first entry that is
    // not there.
    QStringList names{QStringLiteral("Erster"), QStringLiteral("Zweiter")};
    QStringList PrinterNames() override { return names; }
    QString DefaultPrinterName() override { return names.isEmpty() ? QString() : names.first(); }
    // The two lists run in parallel: "tray-2" at index 1 is the number for "Schacht 2" at index 1.
    // A printer that is not in names gives false and leaves both lists as they were.
    bool Bins(const QString& printer, QStringList& numbers, QStringList& binNames) override
    {
        if (!names.contains(printer))
            return false;
        numbers = {QStringLiteral("tray-1"), QStringLiteral("tray-2")};
        binNames = {QStringLiteral("Schacht 1"), QStringLiteral("Schacht 2")};
        return true;
    }
};

// Printers "Erster" and "Zweiter", prints captured in a folder, the clock at
// 05.03.2024 14:07, beeps counted, boxes answered, header and footer reset.
struct PrintWorld {
    // Shared, because the system is handed to SetPrinterSystem while the test goes on changing
    // names through this pointer.
    std::shared_ptr<FakePrinters> printers = std::make_shared<FakePrinters>();
    testsupport::TempFolder capture;
    // the program's temporary folder of its own (other tests watch the shared one)
    testsupport::TempFolder temp;
    // Member initialisers run before the constructor body, so this still reads the value that the
    // body then overwrites.
    QByteArray oldTemp = qgetenv("TMPDIR");
    QStringList boxes;
    int beeps = 0;

    PrintWorld()
    {
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        FinalizePrinterCache();
        SetPrinterSystem(printers);
        qputenv("TRAMVIK_PRINT_CAPTURE", capture.path().toLocal8Bit());
        // The fixed time makes the codes &d and &t testable: they must give 05.03.2024 and 14:07,
        // with the 30 seconds dropped.
        SetClockHook([] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 30)); });
        SetMessageBeepHook([this](int) { ++beeps; });
        // Stores the text and returns a default answer at once, so a message box cannot hold up
        // the test. The lambda keeps a pointer to this object, which is why the destructor has to
        // take it out.
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            boxes << r.text;
            return TMessageBoxAnswer{};
        });
        // Runs before the header and footer are assigned, so the tests start from the values below
        // whatever this call leaves there.
        InitRVActions();
        GetHeaderInfo() = THFInfo{QFont(QStringLiteral("DejaVu Sans"), 10), QString(), 2, true};
        GetFooterInfo() = THFInfo{QFont(QStringLiteral("DejaVu Sans"), 10), QString(), 2, true};
        RVAFirstPageNumber() = 1;
        LastPrintCopies() = 1;
    }
    // Also clears the hooks for forms, print dialog and print sink, which the constructor does not
    // set. Tests install those with lambdas that refer to their own local variables, and these are
    // gone by the time this runs.
    ~PrintWorld()
    {
        SetModalFormHook({});
        SetPrintDialogChoiceHook({});
        SetPrintSinkHook({});
        SetMessageBoxHook({});
        SetMessageBeepHook({});
        SetClockHook({});
        qunsetenv("TRAMVIK_PRINT_CAPTURE");
        // qgetenv returns an empty array for an unset variable as well as for an empty one, so
        // both end up unset here.
        if (oldTemp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTemp);
        FinalizePrinterCache();
        SetPrinterSystem(nullptr);
        RVAFirstPageNumber() = 1;
        GetHeaderInfo().Text = QStringLiteral(" &p von &P &d");
        GetFooterInfo().Text.clear();
    }
    // The captured prints in order: the PDF's path and its record.
    QList<std::pair<QString, QJsonObject>> Prints() const
    {
        QList<std::pair<QString, QJsonObject>> out;
        // Counts from 1 up to the first number without a JSON record: after two prints the loop
        // ends at n = 3. A record that does not parse gives an empty object, whose fields then
        // read as empty strings or 0.
        for (int n = 1;; ++n) {
            const QString base = capture.file(QStringLiteral("print-%1").arg(n));
            if (!QFile::exists(base + ".json"))
                break;
            out.append({base + ".pdf", QJsonDocument::fromJson(testsupport::ReadFile(base + ".json")).object()});
        }
        return out;
    }
};

// An editor in a window holding paragraphs, each after the first on a page of its own.
struct PrintEditor {
    QWidget window;
    // A child of window, which deletes it. The window is declared first, so it exists when this
    // initialiser runs.
    TLongTextEdit* edit = new TLongTextEdit(&window);
    explicit PrintEditor(const QStringList& pages)
    {
        window.resize(600, 400);
        edit->resize(600, 400);
        // The first text goes into the block that a new document already has, so three entries
        // need two inserted blocks. An empty list leaves one empty paragraph, which the tests use
        // as the document with nothing to print.
        QTextCursor c(edit->document());
        for (int i = 0; i < pages.size(); ++i) {
            if (i > 0) {
                QTextBlockFormat f;
                f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
                c.insertBlock(f);
            }
            c.insertText(pages.at(i));
        }
        widgetkit::ShowOffscreen(&window);
    }
};

// The first word differs from page to page, so a test can tell from the extracted text which page
// it is looking at.
const QStringList kThreePages{QStringLiteral("Erster Teil"), QStringLiteral("Zweiter Teil"),
                              QStringLiteral("Dritter Teil")};

} // namespace

// Codes are taken from left to right. In "&&p" the pair is used up first and gives "&", so the p
// stays a plain letter. "&&&&&" is two pairs and a single sign at the end: "&&" plus "&" gives
// "&&&".
TEST(HeaderFooter, CodesAreReplacedAndEverythingElseStays)
{
    PrintWorld world;
    const struct {
        const char* text;
        // page counts from 1 and first is the number that page 1 gets, so &p prints page + first -
        // 1: page 1 with first 5 gives 5.
        int page, pages, first;
        const char* want;
    } cases[] = {
        {"Seite &p.", 1, 1, 1, "Seite 1."},
        {"X", 1, 1, 1, "X"},
        {"&x", 1, 1, 1, "&x"},
        {"&&p", 1, 1, 1, "&p"},
        {"a&", 1, 1, 1, "a&"},
        {"&", 1, 1, 1, "&"},
        {"&&&&&", 1, 1, 1, "&&&"},
        {" &p von &P &d", 2, 5, 1, " 2 von 5 05.03.2024"},
        {"&p", 1, 1, 5, "5"},
        {"&t", 1, 1, 1, "14:07"},
    };
    for (const auto& c : cases) {
        // The first page number is a shared setting that ExpandHeaderText reads by itself, so it
        // must be set before the call.
        RVAFirstPageNumber() = c.first;
        EXPECT_EQ(ExpandHeaderText(QString::fromUtf8(c.text), c.page, c.pages), QString::fromUtf8(c.want)) << c.text;
    }
    // 100000 signs are 50000 pairs, and each pair shrinks to one sign.
    const QString huge(100000, QLatin1Char('&'));
    EXPECT_EQ(ExpandHeaderText(huge, 1, 1).size(), 50000);
}

TEST(HeaderFooter, DrawnAboveAndBelowTheTextAreaWhateverTheFont)
{
    PrintWorld world;
    QImage img(600, 800, QImage::Format_RGB32);
    // Leaves a band 100 pixels high above the text area and one as high below it; header and
    // footer have to stay inside those bands.
    const QRect text(100, 100, 400, 600);
    const struct {
        const char* name;
        qreal points;
        int length;
    } cases[] = {{"normal", 10, 10}, {"tiny", 1, 10}, {"huge", 1000, 5}, {"long", 10, 100000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        img.fill(Qt::white);
        GetHeaderInfo().Font.setPointSizeF(c.points);
        GetHeaderInfo().Text = QString(c.length, QLatin1Char('H'));
        GetFooterInfo().Font.setPointSizeF(c.points);
        GetFooterInfo().Text = QString(c.length, QLatin1Char('F'));
        {
            // The painter lives only in this block, so it has finished drawing before the image is
            // examined.
            QPainter p(&img);
            DrawHeaderFooterOnPage(&p, 2, 3, text);
        }
        // nothing inside the text area
        EXPECT_FALSE(widgetkit::HasInk(img, text.adjusted(1, 1, -1, -1), Qt::white));
        // Only the two cases at 10 points must leave visible ink. At 1 or 1000 points the test
        // asks no more than that the text area stays free.
        if (c.points == 10) {
            EXPECT_TRUE(widgetkit::HasInk(img, QRect(0, 0, 600, 100), Qt::white));
            EXPECT_TRUE(widgetkit::HasInk(img, QRect(0, 701, 600, 99), Qt::white));
        }
    }
    // not on page 1 unless asked for
    img.fill(Qt::white);
    GetHeaderInfo().Font.setPointSizeF(10);
    // The header still holds the 100000 letters of the last case, so a blank image shows that the
    // first-page switch works and not that there was no text. The footer keeps its switch on and
    // is emptied instead.
    GetHeaderInfo().PrintOnFirstPage = false;
    GetFooterInfo().Text.clear();
    {
        QPainter p(&img);
        DrawHeaderFooterOnPage(&p, 1, 3, text);
    }
    EXPECT_FALSE(widgetkit::HasInk(img, img.rect(), Qt::white));
}

TEST(PrintComponent, LaysOutOnceAndDrawsAnyDevice)
{
    PrintWorld world;
    TRVPrint print;
    print.AssignSource(nullptr);
    EXPECT_EQ(print.FormatPages(), 0);

    PrintEditor editor(kThreePages);
    print.AssignSource(editor.edit->document());
    ASSERT_EQ(print.FormatPages(), 3);
    // The starts are character positions in the document. "Erster Teil" has 11 characters and a
    // paragraph end, so page 2 starts at 12; "Zweiter Teil" adds 12 + 1, so page 3 starts at 25.
    const QList<int> starts = print.PageStarts();
    ASSERT_EQ(starts.size(), 3);
    EXPECT_EQ(starts[1], editor.edit->document()->findBlockByNumber(1).position());
    EXPECT_EQ(starts[2], editor.edit->document()->findBlockByNumber(2).position());
    // the copy stays as it was while the editor changes
    editor.edit->setPlainText(QStringLiteral("anders"));
    EXPECT_EQ(print.FormatPages(), 3);

    // margins wider than the page leave a minimal text area and no crash
    print.LeftMarginMM = print.RightMarginMM = 500;
    // The exact count is left open, since so small a text area may break the text into many pages.
    EXPECT_GE(print.FormatPages(), 1);
    QImage img(100, 100, QImage::Format_RGB32);
    // Declared after the image, so the painter is destroyed before the image it draws on.
    QPainter p(&img);
    print.DrawPage(1, &p, true);
}

// The action draws header and footer by way of the component's OnPagePrepaint. A handler already
// there must still be called for the pages during the print, and must be the one in place
// afterwards.
TEST(PrintActions, QuickPrintDrawsHeaderAndFooterAndGivesTheHandlerBack)
{
    PrintWorld world;
    TRVAControlPanel panel;
    TRVPrint print;
    panel.SetRVPrint(&print);
    QList<int> earlier;
    print.OnPagePrepaint = [&](TRVPrint*, int page, QPainter*, bool preview, const QRect&, const QRect&) {
        EXPECT_FALSE(preview);
        earlier << page;
    };
    THFInfo& header = GetHeaderInfo();
    header.Text = QStringLiteral("Seite &p.");
    // Alignment 1 puts the text at the right margin, which the check of XMax below relies on.
    header.Alignment = 1;
    header.PrintOnFirstPage = false;
    THFInfo& footer = GetFooterInfo();
    footer.Text = QStringLiteral(" &p von &P");
    footer.Alignment = 2;
    // Numbers the three pages 5, 6 and 7. The total from &P is not shifted, hence "5 von 3" on the
    // first page.
    RVAFirstPageNumber() = 5;

    PrintEditor editor(kThreePages);
    TrvActionQuickPrint action;
    action.SetControl(editor.edit);
    action.Title = QStringLiteral("Langtext");
    action.RefreshState(nullptr);
    ASSERT_TRUE(action.isEnabled());
    action.ExecuteOn(nullptr);

    const auto prints = world.Prints();
    ASSERT_EQ(prints.size(), 1) << world.boxes.join('\n').toStdString();
    // Quick print asks for no printer, and the test sets none in the component. The record then
    // says "Default", not the fake system's default printer "Erster".
    EXPECT_EQ(prints[0].second["printer"].toString(), "Default");
    EXPECT_EQ(prints[0].second["title"].toString(), "Langtext");
    EXPECT_EQ(prints[0].second["copies"].toInt(), 1);
    EXPECT_EQ(prints[0].second["multiple-document-handling"].toString(), "separate-documents-uncollated-copies");
    const QString pdf = prints[0].first;
    QList<pdfcheck::Page> pages;
    const auto words = pdfcheck::Words(pdf, &pages);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_FALSE(pdfcheck::PageText(words, 1).contains("Seite"));
    EXPECT_TRUE(pdfcheck::PageText(words, 1).contains("5 von 3"));
    // The 20 mm margin in points: 20 / 25.4 * 72 is about 56.69.
    const double margin = 20 / 25.4 * 72;
    // Words are split at spaces, so of "Seite 6." the part "6." is looked for; page 2 with first
    // number 5 is 2 + 5 - 1 = 6.
    const pdfcheck::Word head = pdfcheck::Find(words, "6.", 2);
    ASSERT_EQ(head.Page, 2) << pdfcheck::PageText(words, 2).toStdString();
    EXPECT_EQ(pdfcheck::Find(words, "Seite", 2).Page, 2);
    // Y grows downwards from the top edge, so a header above the text ends before 56.69. Its right
    // end lies near 595.28 - 56.69 = 538.59.
    EXPECT_LT(head.YMax, margin);
    EXPECT_NEAR(head.XMax, 595.28 - margin, 2.0);
    const pdfcheck::Word foot = pdfcheck::Find(words, "7", 3);
    ASSERT_EQ(foot.Page, 3);
    // A footer below the text starts after 841.89 - 56.69 = 785.20.
    EXPECT_GT(foot.YMin, 841.89 - margin);
    EXPECT_TRUE(pdfcheck::PageText(words, 3).contains("7 von 3"));
    EXPECT_TRUE(pdfcheck::PageText(words, 2).contains("Zweiter Teil"));

    // Page 1 is in the list although its header is switched off: the earlier handler does not
    // depend on whether a header is drawn.
    EXPECT_EQ(earlier, (QList<int>{1, 2, 3}));
    ASSERT_TRUE(print.OnPagePrepaint);
    // Called by hand with a page number the print did not use and a null painter, which the test's
    // own lambda ignores.
    print.OnPagePrepaint(&print, 9, nullptr, false, {}, {});
    EXPECT_EQ(earlier.last(), 9);
    pdfcheck::PagePng(pdf, 2, testsupport::OutputFolder(), QStringLiteral("longtext-quickprint-page2"));
}

TEST(PrintActions, CaptionsHintsAndKeysFromTheMessageTable)
{
    PrintWorld world;
    TrvActionPrintPreview preview;
    TrvActionPrint print;
    TrvActionQuickPrint quick;
    TrvActionPageSetup setup;
    EXPECT_EQ(preview.text(), "Druck&vorschau");
    EXPECT_EQ(preview.toolTip(), "Druckvorschau");
    EXPECT_EQ(print.text(), "&Drucken...");
    // The key is not read from the bare action; it is applied in this separate step first.
    ApplyRVActionKey(&print);
    EXPECT_EQ(print.shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_EQ(quick.text(), "&Drucken");
    EXPECT_EQ(quick.statusTip(), "Druckt das Dokument");
    EXPECT_EQ(setup.text(), "S&eite einrichten..");
    // Page set-up works on the print component and not on an editor, so it accepts having no
    // target.
    EXPECT_TRUE(setup.AcceptsTarget(nullptr));
    EXPECT_EQ(setup.MarginsUnits, rvpmuMillimeters);
    EXPECT_FALSE(preview.Maximized);
}

TEST(PrintActions, EnabledStateFollowsDocumentPrintersAndPanel)
{
    PrintWorld world;
    TRVAControlPanel panel;
    TRVPrint print;
    PrintEditor filled(kThreePages);
    PrintEditor empty(QStringList{});
    const struct {
        const char* name;
        // want holds for the two print commands and previewWant for the preview. They differ only
        // in the row "no printer", because a preview can be shown without one.
        bool emptyDoc, printers, actionsEnabled, disabled, want, previewWant;
    } cases[] = {
        {"all there", false, true, true, false, true, true},
        {"empty document", true, true, true, false, false, false},
        {"no printer", false, false, true, false, false, true},
        {"actions off", false, true, false, false, false, false},
        {"disabled", false, true, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world.printers->names = c.printers ? QStringList{"Erster", "Zweiter"} : QStringList{};
        SetPrinterSystem(world.printers);
        panel.SetActionsEnabled(c.actionsEnabled);
        // New actions for each row, so that a disabled flag or control set for one row cannot
        // reach the next.
        TrvActionPrintPreview preview;
        TrvActionPrint printAction;
        TrvActionQuickPrint quick;
        for (TrvCustomPrintAction* a : std::initializer_list<TrvCustomPrintAction*>{&preview, &printAction, &quick}) {
            a->SetControl(c.emptyDoc ? empty.edit : filled.edit);
            a->SetDisabled(c.disabled);
            a->RefreshState(nullptr);
            EXPECT_EQ(a->isEnabled(), a == &preview ? c.previewWant : c.want) << a->metaObject()->className();
        }
        // Page set-up needs a component in the panel, so it is off while that is null. After that
        // only printers and the panel's switch count: it stays on for the empty document and in
        // the row "disabled", which switches off just the other actions.
        TrvActionPageSetup setup;
        panel.SetRVPrint(nullptr);
        setup.RefreshState(nullptr);
        EXPECT_FALSE(setup.isEnabled());
        panel.SetRVPrint(&print);
        setup.RefreshState(nullptr);
        EXPECT_EQ(setup.isEnabled(), c.printers && c.actionsEnabled);
    }
    panel.SetActionsEnabled(true);
}

TEST(PrintActions, PreviewOkRunsThePrintDialogAndPrintsTheChosenRange)
{
    PrintWorld world;
    TRVAControlPanel panel;
    TRVPrint print;
    panel.SetRVPrint(&print);
    PrintEditor editor(kThreePages);
    // The common parent and the same control are all that links the two actions; no pointer is
    // set. The parent also deletes them, so they live on the heap.
    QObject module;
    auto* preview = new TrvActionPrintPreview(&module);
    auto* printAction = new TrvActionPrint(&module);
    for (TrvAction* a : std::initializer_list<TrvAction*>{preview, printAction})
        a->SetControl(editor.edit);

    int previews = 0, previewPages = 0;
    bool printButton = false;
    // The hook reads this by reference, so changing it later decides how the next preview closes.
    std::optional<int> answer = mrOk;
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* window = qobject_cast<TfrmRVPreview*>(form);
        if (!window)
            return std::nullopt;
        ++previews;
        previewPages = window->PageCount();
        printButton = window->btnPrint->isEnabled();
        return answer;
    });
    QList<TPrintDialogRequest> asked;
    TPrintDialogChoice::TRange range = TPrintDialogChoice::PageRange;
    SetPrintDialogChoiceHook([&](const TPrintDialogRequest& r, TPrintDialogChoice& choice) {
        asked << r;
        choice.Printer = QStringLiteral("Zweiter");
        choice.Range = range;
        choice.From = 2;
        choice.To = 3;
        choice.Copies = 2;
        choice.Collate = true;
        return true;
    });
    preview->ExecuteOn(nullptr);
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(previewPages, 3);
    EXPECT_TRUE(printButton);
    ASSERT_EQ(asked.size(), 1);
    // The dialog is offered the whole document: 1 to 3 both as the limits and as the preset range.
    EXPECT_EQ(asked[0].MinPage, 1);
    EXPECT_EQ(asked[0].MaxPage, 3);
    EXPECT_EQ(asked[0].FromPage, 1);
    EXPECT_EQ(asked[0].ToPage, 3);
    auto prints = world.Prints();
    ASSERT_EQ(prints.size(), 1) << world.boxes.join('\n').toStdString();
    // The range 2 to 3 gives two pages, so the PDF's first page is the document's second. Copies
    // are passed on as a job setting and do not repeat pages in the file.
    EXPECT_EQ(pdfcheck::PageCount(prints[0].first), 2);
    const auto words = pdfcheck::Words(prints[0].first);
    EXPECT_TRUE(pdfcheck::PageText(words, 1).contains("Zweiter Teil"));
    EXPECT_EQ(prints[0].second["printer"].toString(), "Zweiter");
    EXPECT_EQ(prints[0].second["copies"].toInt(), 2);
    EXPECT_EQ(prints[0].second["multiple-document-handling"].toString(), "separate-documents-collated-copies");
    // the soft page breaks reach the editor
    EXPECT_EQ(editor.edit->SoftPageBreaks().size(), 2);

    // a selection prints nothing
    range = TPrintDialogChoice::Selection;
    printAction->ExecuteOn(nullptr);
    EXPECT_EQ(world.Prints().size(), 1);

    // OK without a print partner, and Cancel, open no dialog
    delete printAction;
    // Deleting the action took it out of module's children, so the parent will not delete it
    // again. The preview now finds no partner and OK ends there.
    preview->ExecuteOn(nullptr);
    answer = mrCancel;
    preview->ExecuteOn(nullptr);
    EXPECT_EQ(previews, 3);
    // One dialog came from the first preview and one from the run with the selection; the last two
    // previews added none.
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(world.Prints().size(), 1);
    EXPECT_EQ(CurrentScreenCursor(), crDefault);
}

TEST(PrintActions, PreviewOpensThePageSetupAndLaysOutAgain)
{
    PrintWorld world;
    TRVAControlPanel panel;
    TRVPrint print;
    panel.SetRVPrint(&print);
    PrintEditor editor(kThreePages);
    TrvActionPrintPreview preview;
    TrvActionPageSetup setup;
    preview.SetControl(editor.edit);
    preview.ActionPageSetup = &setup;
    preview.Maximized = true;
    QStringList steps;
    // Called a second time from within itself: the click on the page set-up button opens the other
    // form, which goes through this same hook. That gives the order preview, then setup.
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        if (auto* w = qobject_cast<TfrmRVPreview*>(form)) {
            steps << QStringLiteral("preview");
            EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
            EXPECT_TRUE(w->btnPageSetup->isVisibleTo(w));
            EXPECT_FALSE(w->btnPrint->isEnabled());   // no print partner
            w->btnPageSetup->click();
            // The click returns after the set-up form has closed. Landscape pages still number
            // three, because each paragraph after the first forces a page break.
            EXPECT_EQ(w->PageCount(), 3);
            return mrCancel;
        }
        if (auto* w = qobject_cast<TfrmRVPageSetup*>(form)) {
            steps << QStringLiteral("setup");
            w->rbLandscape->setChecked(true);
            // Goes through the button, so the form's own OK handling runs and decides the modal
            // result that is returned.
            w->btnOk->click();
            return w->ModalResult();
        }
        return std::nullopt;
    });
    preview.ExecuteOn(nullptr);
    EXPECT_EQ(steps, (QStringList{"preview", "setup"}));
    // The orientation is kept although the preview itself was cancelled.
    EXPECT_EQ(print.Orientation, QPageLayout::Landscape);
    EXPECT_TRUE(world.Prints().isEmpty());
}

TEST(PrintActions, PrintErrorIsShownAndTheNextPrintWorks)
{
    PrintWorld world;
    TRVAControlPanel panel;
    TRVPrint print;
    panel.SetRVPrint(&print);
    bool earlierRan = false;
    print.OnPagePrepaint = [&](TRVPrint*, int, QPainter*, bool, const QRect&, const QRect&) { earlierRan = true; };
    PrintEditor editor(kThreePages);
    TrvActionQuickPrint action;
    action.SetControl(editor.edit);
    // Takes the place of the sink and fails like a printer would, after the pages have been made.
    SetPrintSinkHook([](const TPrintSink&, const QString&) {
        throw EPrintError(QStringLiteral("Drucker <nicht> erreichbar"));
    });
    action.ExecuteOn(nullptr);
    ASSERT_EQ(world.boxes.size(), 1);
    // The box text is marked up, so the angle brackets in the error message must arrive escaped.
    EXPECT_EQ(world.boxes[0], "Druckerfehler: Drucker &lt;nicht&gt; erreichbar");
    EXPECT_EQ(CurrentScreenCursor(), crDefault);
    // Reset because the failed print may already have called the handler for its pages; only the
    // call by hand should count.
    earlierRan = false;
    print.OnPagePrepaint(&print, 1, nullptr, false, {}, {});
    EXPECT_TRUE(earlierRan);
    // The failed print must not leave its PDF behind. The temporary folder belongs to this test
    // alone, so other files cannot disturb the check.
    EXPECT_TRUE(QDir(GetProgramTempFolder()).entryList({"*.pdf"}).isEmpty());

    SetPrintSinkHook({});
    action.ExecuteOn(nullptr);
    EXPECT_EQ(world.Prints().size(), 1);
    EXPECT_EQ(world.boxes.size(), 1);
    EXPECT_TRUE(QDir(GetProgramTempFolder()).entryList({"*.pdf"}).isEmpty());
}

TEST(PrintActions, PrinterUnknownToCupsIsAPrintError)
{
    PrintWorld world;
    // Without the capture folder the job is really sent to CUPS, where the made-up queue name
    // makes it fail.
    qunsetenv("TRAMVIK_PRINT_CAPTURE");
    TRVAControlPanel panel;
    TRVPrint print;
    print.Sink.Printer = QStringLiteral("GibtEsNicht-4711");
    panel.SetRVPrint(&print);
    PrintEditor editor(kThreePages);
    TrvActionQuickPrint action;
    action.SetControl(editor.edit);
    action.ExecuteOn(nullptr);
    ASSERT_EQ(world.boxes.size(), 1);
    // Only the start is compared, since the rest of the message depends on the CUPS that answers.
    EXPECT_TRUE(world.boxes[0].startsWith("Druckerfehler: ")) << world.boxes[0].toStdString();
    EXPECT_EQ(CurrentScreenCursor(), crDefault);
    EXPECT_TRUE(QDir(GetProgramTempFolder()).entryList({"*.pdf"}).isEmpty());
}

TEST(PrintActions, EmptyLayoutBeepsAndPrintsNothing)
{
    PrintWorld world;
    TRVAControlPanel panel;
    panel.SetRVPrint(nullptr);
    PrintEditor editor(QStringList{});
    TrvActionQuickPrint action;
    action.SetControl(editor.edit);
    // Runs the command without asking first whether it is enabled, so the command itself has to
    // notice that there is nothing to print.
    action.ExecuteOn(nullptr);
    EXPECT_EQ(world.beeps, 1);
    EXPECT_TRUE(world.Prints().isEmpty());
    // the component made for the command went with it
    EXPECT_TRUE(editor.window.findChildren<TRVPrint*>().isEmpty());
}

TEST(PageSetup, AppliesMarginsHeaderFooterAndFirstPageNumber)
{
    PrintWorld world;
    TRVAControlPanel panel;
    TRVPrint print;
    panel.SetRVPrint(&print);
    TrvActionPageSetup action;
    QStringList events;
    action.OnExProp = [&](QObject* s) { events << QStringLiteral("prop:") + s->metaObject()->className(); };
    action.OnChange = [&](QObject* s) { events << QStringLiteral("change:") + s->metaObject()->className(); };
    action.OnExChange = [&](QObject* s) { events << QStringLiteral("exchange:") + s->metaObject()->className(); };
    int shown = 0;
    // Holds what the "user" does in the form; it is exchanged between the runs while the hook
    // stays installed.
    std::function<void(TfrmRVPageSetup&)> act;
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* w = qobject_cast<TfrmRVPageSetup*>(form);
        if (!w)
            return std::nullopt;
        ++shown;
        act(*w);
        w->btnOk->click();
        return w->ModalResult();
    });
    act = [](TfrmRVPageSetup& w) {
        EXPECT_EQ(w.Caption(), "Seite einrichten");
        EXPECT_EQ(w.gbMargins->title(), "Ränder (mm)");
        EXPECT_DOUBLE_EQ(w.seLeft->value(), 20);
        w.seLeft->setValue(30);
        w.rbLandscape->setChecked(true);
        w.Header.Text->setText(QStringLiteral("Kopf &p"));
        w.Header.Alignment->setCurrentIndex(1);
        w.Header.OnFirstPage->setChecked(false);
        w.Footer.Text->setText(QStringLiteral("Fuß"));
        w.Footer.Alignment->setCurrentIndex(0);
        w.seFirstPage->setValue(7);
    };
    action.ExecuteOn(nullptr);
    EXPECT_EQ(shown, 1);
    EXPECT_DOUBLE_EQ(print.LeftMarginMM, 30);
    EXPECT_EQ(print.Orientation, QPageLayout::Landscape);
    EXPECT_EQ(GetHeaderInfo().Text, "Kopf &p");
    EXPECT_EQ(GetHeaderInfo().Alignment, 1);
    EXPECT_FALSE(GetHeaderInfo().PrintOnFirstPage);
    EXPECT_EQ(GetFooterInfo().Text, "Fuß");
    EXPECT_EQ(GetFooterInfo().Alignment, 0);
    EXPECT_EQ(RVAFirstPageNumber(), 7);
    // The first event comes on opening, the other two after the form is accepted. OnChange
    // receives the action as sender, the others the form.
    EXPECT_EQ(events, (QStringList{"prop:TfrmRVPageSetup", "change:TrvActionPageSetup", "exchange:TfrmRVPageSetup"}));

    // inches; margins that leave less than 1 cm are refused
    action.MarginsUnits = rvpmuInches;
    act = [](TfrmRVPageSetup& w) {
        EXPECT_EQ(w.gbMargins->title(), "Ränder (Zoll)");
        // 30 mm from the first run are about 1.18 inches; the tolerance allows for the rounding of
        // the field.
        EXPECT_NEAR(w.seLeft->value(), 30 / 25.4, 0.01);
        // 12 inches are 304.8 mm, more than the 297 mm width of an A4 page in landscape, so the
        // form has to refuse it.
        w.seLeft->setValue(12);
    };
    events.clear();
    action.ExecuteOn(nullptr);
    EXPECT_DOUBLE_EQ(print.LeftMarginMM, 30);
    EXPECT_TRUE(world.boxes.last().contains("1 cm"));
    EXPECT_EQ(events, (QStringList{"prop:TfrmRVPageSetup"}));

    // without a print component nothing is shown
    panel.SetRVPrint(nullptr);
    action.ExecuteOn(nullptr);
    // Still the two forms of the earlier runs; the action returns before it opens a third.
    EXPECT_EQ(shown, 2);
}
