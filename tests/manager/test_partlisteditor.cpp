// Tests of the part-list editor window: editing and storing, limits, leaving, order mode.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFontMetrics>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "editcontrols/editbuttons.h"
#include "editcontrols/listcombobox.h"
#include "uikit/channels.h"
#include "foundation/htmllabel.h"
#include "editcontrols/messageboxform.h"
#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "foundation/strutils.h"
#include "foundation/suitetables.h"
#include "foundation/usermode.h"
#include "manager/linecopy.h"
#include "manager/linepaste.h"
#include "manager/finderadapter.h"
#include "manager/orderprofit.h"
#include "tablegrids/dbgrid.h"
#include "platform/db/memtable.h"
#include "editcontrols/floatedit.h"
#include "manager/articleeditor.h"
#include "manager/partlisteditor.h"
#include "manager/startsettings.h"
#include "partlines/article.h"
#include "foundation/currency.h"
#include "partlines/datagrid.h"
#include "partlines/datagridmodel.h"
#include "partlines/partlistbridge.h"
#include "partlines/partlistconverter.h"
#include "partlines/partlistengine.h"
#include "partlines/partlisttable.h"
#include "partlines/partlisttext.h"
#include "partlines/pattern.h"
#include "platform/db/dbconnection.h"
#include "platform/db/query.h"
#include "platform/db/sqltable.h"
#include "platform/numfmt.h"
#include "platform/programdir.h"
#include "partlines/linegrid.h"
#include "otherworkstation.h"
#include "partlines/partlistdocument.h"
#include "support/serveraway.h"
#include "support/testdatabase.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "support/waits.h"
#include "uikit/flatbutton.h"
#include "uikit/formbase.h"
#include "editcontrols/textbox.h"

using namespace widgetkit;

namespace {

// Runs the demodata program on the folder and returns an empty text on success, so that callers
// can compare with "" and see the reason in the failure output. A program that cannot be started
// or needs more than two minutes gives the "did not finish" text; a non-zero exit code gives what
// it wrote to standard error.
QString MakeDemoData(const QString& folder, int articles, int lists, bool remote = false)
{
    QStringList args{folder, "--articles", QString::number(articles), "--partlists", QString::number(lists)};
    if (remote)
        args.insert(1, "--remote");
    QProcess p;
    p.start(QStringLiteral(TEST_BINARY_DIR) + "/tools/demodata", args);
    if (!p.waitForFinished(120000))
        return "demodata did not finish";
    return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardError());
}

// Waits inside the modal loop until the editor ran its start-up.
bool WaitStarted(TFPartListController* editor)
{
    // Polls for at most 400 * 5 ms, about two seconds plus the time the handlers take. Each wait
    // runs the event loop, without which the start-up could not proceed.
    for (int i = 0; i < 400 && !editor->Started(); ++i)
        QTest::qWait(5);
    ProcessEvents();
    return editor->Started();
}

// Runs `open` with `body` inside the editor's real modal loop; the editor is cancelled when
// `body` leaves it open. Returns what `open` returns.
template <typename Open>
auto InEditorModalLoop(const std::function<void(TFPartListController*)>& body, Open open)
{
    bool ran = false;
    // The hook sees each form about to run modally. Returning no value lets the form enter its own
    // loop, while a returned number ends the call with that result; other forms therefore pass
    // through here untouched.
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* editor = qobject_cast<TFPartListController*>(form);
        if (!editor)
            return std::nullopt;
        // The zero timer fires only once the modal loop turns, which is after this hook has
        // returned. Tying it to the editor drops the call if the editor is destroyed first.
        QTimer::singleShot(0, editor, [&, editor] {
            ran = WaitStarted(editor);
            body(editor);
            // A failed ASSERT_ inside `body` leaves only `body`, so control still arrives here.
            // Without the cancel an editor left open would keep `open` from returning and the test
            // would hang.
            if (editor->isVisible())
                editor->SetModalResult(mrCancel);
        });
        return std::nullopt;
    });
    const auto result = open();
    // The hook refers to locals of this function and has to go before they do. `body` may have put
    // its own hook in place meanwhile; that one is removed here too.
    SetModalFormHook({});
    // Stays false when no editor form came up or when it did not start in time, so a test whose
    // checks sit in `body` cannot pass without an editor.
    EXPECT_TRUE(ran);
    return result;
}

// Reads the text held by the grid's model, not what an open in-place editor shows. Data rows run
// from 1 to RowCount() - 1, which is why the tests count lines as RowCount() - 1.
QString Cell(TFPartListController* e, const char* field, int row)
{
    return e->Grid()->FieldCell(QString::fromLatin1(field), row);
}

// Types into a grid cell as a user does: the cell made current, the text typed, Enter.
void TypeIntoCell(TFPartListController* e, const char* field, int row, const QString& text)
{
    const int col = e->Grid()->IndexOfFieldName(QString::fromLatin1(field));
    e->DG->setFocus(Qt::OtherFocusReason);
    e->DG->FocusCell(false, col, row, true);
    ProcessEvents();
    // The keys go to whatever widget has the focus, because making the cell current may already
    // have opened an in-place editor. The grid is used when nothing has the focus.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : e->DG;
    QTest::keyClicks(target, text);
    ProcessEvents();
    // Typing can open an editor that takes the focus, so the target is looked up again. Enter sent
    // to the earlier widget could miss the editor and leave the text untaken.
    target = QApplication::focusWidget() ? QApplication::focusWidget() : e->DG;
    QTest::keyClick(target, Qt::Key_Return);
    ProcessEvents();
}

// Keeps only digits, comma and minus of the shown total, which drops the padding, the thousands
// dots and the currency sign: "  1.234,50 €  " becomes "1234,50" and then 1234.5. It measures the
// label the user sees, where ListTotal() gives the editor's own number.
double TotalOf(TFPartListController* e)
{
    return SafeStrToFloat(e->PS_RB_VALUE->text().trimmed().remove(QRegularExpression("[^0-9,-]")));
}

// Drives the editor on a demo folder of its own. A test calls OpenDemo, goes to an article, loads
// it into a TPartClass and passes that to EditParts, whose body works on the open window;
// afterwards the result code, the TPartClass and the stored list are compared. Boxes are answered
// from the answers queue, so a test has to fill the queue before the action that asks.
class PartListEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCurrencySettings();
        RegisterChannelClasses();
        RegisterPartListTable();
        RegisterPartListClasses();
        RegisterPartListEditor();
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            messages << r.text;
            requests << r;
            TMessageBoxAnswer a;
            // Answers are used up in the order of the questions. With an empty queue the box gets
            // a default-constructed answer, so an unexpected question does not block; it shows up
            // in messages and requests instead.
            if (!answers.isEmpty())
                a = answers.takeFirst();
            return a;
        });
    }
    // Both hooks may refer to the fixture or to a test's locals, so they are removed before the
    // members go. The part-list access is released here while the connection in start is still
    // open, since members are destroyed only after TearDown.
    void TearDown() override
    {
        SetModalFormHook({});
        SetMessageBoxHook({});
        ReleasePartListAccess();
    }
    void OpenDemo(int articlesCount = 300, int lists = 12)
    {
        // A failed ASSERT_ returns from OpenDemo only, not from the test that called it. articles
        // then stays null, so a later step must not be read as the first cause of a failure.
        ASSERT_EQ(MakeDemoData(folder.path(), articlesCount, lists), "");
        ASSERT_TRUE(ConnectAndLoadSettings({"partlist", folder.path(), "1"}, start));
        articles = std::make_unique<db::SqlTable>(start.Connection.get(), "ArtikelMain", "ID");
        articles->Open();
    }
    bool GoToArticle(const QString& artn)
    {
        return articles->Locate(QStringLiteral("ARTN"), artn);
    }
    // Runs EditArticlePartList with `body` inside the real modal loop.
    int EditParts(TPartClass& article, const std::function<void(TFPartListController*)>& body)
    {
        return InEditorModalLoop(body, [&] { return EditArticlePartList(articles.get(), start.Connection.get(), &article); });
    }

    testsupport::TempFolder folder;
    TStartData start;
    // Declared after start on purpose of order: members are destroyed in reverse, so the table
    // goes before the connection it was built on.
    std::unique_ptr<db::SqlTable> articles;
    QStringList messages;
    QList<TMessageBoxRequest> requests;
    QList<TMessageBoxAnswer> answers;
};

} // namespace

TEST_F(PartListEditor, EditsAndStoresADemoSetEndToEnd)
{
    OpenDemo();
    ASSERT_TRUE(GoToArticle("SET-00001"));
    TPartClass set;
    LoadPartFromDataSet(set, *articles, false, true);
    const double vkeu = set.VKEU;
    // A total of 0 would let the comparisons below hold for an empty or unpriced list, so the demo
    // set has to have a price.
    ASSERT_GT(vkeu, 0);
    TPartListResult stored;
    GetArticlePartListText(articles.get(), set.ID, false, stored);
    const TPartListContent content = ReadPartListText(stored.Text);
    ASSERT_GE(content.lines.size(), 2);
    double newTotal = 0;
    const int result = EditParts(set, [&](TFPartListController* e) {
        EXPECT_EQ(e->Mode(), pmParts | pmEditable);
        EXPECT_TRUE(e->HL->DisplayText().contains(HtmlEscape(set.BZK)));
        EXPECT_TRUE(e->HL->DisplayText().startsWith("Stückliste für Artikel:<b> "));
        ASSERT_EQ(e->Grid()->RowCount() - 1, content.lines.size());
        double sum = 0;
        for (int row = 1; row < e->Grid()->RowCount(); ++row)
            sum += SafeStrToFloat(Cell(e, "SummeBetrag", row));
        // The tolerance of 0.011 allows one cent of rounding plus the error of adding doubles; the
        // line amounts have to add up to the article's own price.
        EXPECT_NEAR(sum, vkeu, 0.011);
        EXPECT_EQ(e->PS_WW->text(), "Summe/Netto:");
        EXPECT_EQ(e->PS_RB_VALUE->text(), "  " + FormatFloat(e->TotalMask(), vkeu) + "  ");
        SaveScreenshot(e->grab().toImage(), "partlist-editor");

        // a quantity typed into row 1: sum and total follow
        const double price1 = SafeStrToFloat(Cell(e, "Einzelbetrag", 1));
        const double qty1 = SafeStrToFloat(Cell(e, "Stueck", 1));
        TypeIntoCell(e, "Stueck", 1, "3");
        EXPECT_EQ(SafeStrToFloat(Cell(e, "Stueck", 1)), 3);
        EXPECT_NEAR(SafeStrToFloat(Cell(e, "SummeBetrag", 1)), 3 * price1, 0.011);
        // Only the change of the quantity counts: with a total of 500, a price of 20 and an old
        // quantity of 1, typing 3 gives 500 + (3 - 1) * 20 = 540. The price and old quantity are
        // therefore read before the cell is changed.
        const double afterQty = vkeu + (3 - qty1) * price1;
        EXPECT_NEAR(TotalOf(e), afterQty, 0.011);

        // Down on the last row appends a row; a new line typed in
        const int last = e->Grid()->RowCount() - 1;
        e->DG->FocusCell(false, e->Grid()->IndexOfFieldName(u"Bezeichnung1"), last, true);
        ProcessEvents();
        QTest::keyClick(e->DG, Qt::Key_Down);
        ProcessEvents();
        ASSERT_EQ(e->Grid()->RowCount() - 1, last + 1);
        TypeIntoCell(e, "Bezeichnung1", last + 1, "Montage pauschal");
        TypeIntoCell(e, "Stueck", last + 1, "2");
        TypeIntoCell(e, "Einzelbetrag", last + 1, "45,00");
        // The new line brings 2 * 45,00 = 90 on top of the total after the first edit.
        EXPECT_NEAR(TotalOf(e), afterQty + 90, 0.011);
        // Taken before the click on OK, because the editor is closed by it and `e` must not be
        // used after this body.
        newTotal = double(e->ListTotal());
        MouseClick(e->fok, e->fok->rect().center());
    });
    EXPECT_EQ(result, 3);   // price changed
    // The edit hands the new total back in the TPartClass. The list text is read from the store
    // right after, before the test itself writes the article record further down.
    EXPECT_NEAR(set.VKEU, newTotal, 0.001);
    GetArticlePartListText(articles.get(), set.ID, false, stored);
    const TPartListContent after = ReadPartListText(stored.Text);
    ASSERT_EQ(after.lines.size(), content.lines.size() + 1);
    EXPECT_EQ(after.lines[0][plfStueck], "3");
    EXPECT_EQ(after.lines.last()[plfStueck], "2");
    EXPECT_EQ(after.lines.last()[plfBezeichnung1], "Montage pauschal");
    EXPECT_EQ(SafeStrToFloat(after.lines.last()[plfEinzelbetrag]), 45);

    // stored into the article table, the folder reopened: the same lines and total
    ASSERT_TRUE(GoToArticle("SET-00001"));
    // WritePartToDataSet fills the current record of the table, which is why the article is
    // located again first and the write is framed by Edit and Post.
    articles->Edit();
    ASSERT_EQ(WritePartToDataSet(set, *articles, false), "");
    articles->Post();
    // The cached access and the table are given up before the folder is opened a second time, so
    // what is read next comes through a new connection and not from objects of the first one.
    ReleasePartListAccess();
    articles.reset();
    TStartData again;
    ASSERT_TRUE(ConnectAndLoadSettings({"partlist", folder.path(), "1"}, again));
    articles = std::make_unique<db::SqlTable>(again.Connection.get(), "ArtikelMain", "ID");
    articles->Open();
    ASSERT_TRUE(GoToArticle("SET-00001"));
    TPartClass reread;
    LoadPartFromDataSet(reread, *articles, false, true);
    EXPECT_NEAR(reread.VKEU, newTotal, 0.001);
    bool sawRows = false;
    // EditParts is tied to start.Connection, so the second connection needs a hook of its own.
    // This one clicks OK without touching a line, which has to end in result 0, "nothing changed".
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* e = qobject_cast<TFPartListController*>(form);
        if (!e)
            return std::nullopt;
        QTimer::singleShot(0, e, [&, e] {
            WaitStarted(e);
            sawRows = e->Grid()->RowCount() - 1 == after.lines.size();
            EXPECT_NEAR(TotalOf(e), newTotal, 0.011);
            e->fok->Click();
        });
        return std::nullopt;
    });
    EXPECT_EQ(EditArticlePartList(articles.get(), again.Connection.get(), &reread), 0);   // untouched
    EXPECT_TRUE(sawRows);
    ReleasePartListAccess();
    // articles now hangs on the connection of `again`, a local that ends with this test while the
    // fixture member would live on. Both the access and the table therefore have to go here.
    articles.reset();
}

// "Stückliste löschen?" in the real box opens on "Nein": Enter keeps the list and the
// editor; Alt+J deletes it and ends the edit.
TEST_F(PartListEditor, DeleteQuestionDefaultsToNein)
{
    OpenDemo();
    ASSERT_TRUE(GoToArticle("SET-00001"));
    TPartClass set;
    LoadPartFromDataSet(set, *articles, false, true);
    // A copy of the fixture's scripted hook, put back after the two questions. An empty hook in
    // between lets the box itself appear, which is the only way to see which button has the focus.
    const TMessageBoxHook scripted = MessageBoxHook();
    QString focused;
    bool keptByEnter = false, openAfterEnter = false;
    EditParts(set, [&](TFPartListController* e) {
        SetMessageBoxHook({});   // the real box
        // Has to be arranged before the click: the click does not return until the box is closed,
        // so a key sent after it would come too late.
        KeyIntoNextModal(Qt::Key_Return, Qt::NoModifier, &focused);
        MouseClick(e->fdelcpmplete, e->fdelcpmplete->rect().center());
        ProcessEvents();
        TPartListResult stored;
        GetArticlePartListText(articles.get(), set.ID, false, stored);
        keptByEnter = !stored.Text.isEmpty();
        openAfterEnter = e->isVisible();
        // The second round uses the accelerator of "Ja" instead of the default button, so the list
        // goes only on a deliberate key.
        KeyIntoNextModal(Qt::Key_J, Qt::AltModifier);
        MouseClick(e->fdelcpmplete, e->fdelcpmplete->rect().center());
        ProcessEvents();
        SetMessageBoxHook(scripted);
    });
    SetMessageBoxHook(scripted);
    // The name belongs to the button that had the focus when the box opened. Together with the
    // kept list it shows that Enter went to the refusing button and not merely that nothing was
    // deleted.
    EXPECT_EQ(focused, "FB_BREAK1");
    EXPECT_TRUE(keptByEnter);
    EXPECT_TRUE(openAfterEnter);
    TPartListResult stored;
    GetArticlePartListText(articles.get(), set.ID, false, stored);
    EXPECT_TRUE(stored.Text.isEmpty()) << stored.Text.toStdString();
}

TEST_F(PartListEditor, ProfitWindowWritesBackAndTheTotalFollows)
{
    RegisterOrderProfit();
    OpenDemo();
    ASSERT_TRUE(GoToArticle("SET-00001"));
    TPartClass set;
    LoadPartFromDataSet(set, *articles, false, true);
    double newTotal = 0;
    const int result = EditParts(set, [&](TFPartListController* e) {
        const double price1 = SafeStrToFloat(Cell(e, "Einzelbetrag", 1));
        const double qty1 = SafeStrToFloat(Cell(e, "Stueck", 1));
        const double discount1 = SafeStrToFloat(Cell(e, "Rabatt", 1));
        const double before = TotalOf(e);
        bool opened = false;
        // Replaces the hook that started this body, which has done its work by then. As it returns
        // a result, the profit window gets no modal loop: it is shown, driven with keys and read
        // off within the hook.
        SetModalFormHook([&](TForm* form) -> std::optional<int> {
            auto* profit = qobject_cast<TFOrderProfit*>(form);
            if (!profit)
                return std::nullopt;
            opened = true;
            profit->show();
            ProcessEvents();
            EXPECT_EQ(profit->Caption(), "Gewinn Stückliste");
            // These controls belong to the window's use for whole orders and have to be hidden
            // when it works on a part list.
            for (QWidget* w : std::initializer_list<QWidget*>{profit->CheckBoxNetto, profit->LabelProvision,
                                                              profit->ButtonInfo, profit->LabelProvisionCaption,
                                                              profit->EditOriginal, profit->EditPayment,
                                                              profit->EditPercent, profit->LabelOriginal,
                                                              profit->LabelDiscount})
                EXPECT_FALSE(w->isVisible());
            SaveScreenshot(profit->grab().toImage(), "profit-window");
            db::MemTable& t = profit->Table();
            t.First();
            // The profit table carries the number of the grid row each record came from; the
            // checks after the window closes look at grid row 1, so the first record has to be
            // that one.
            EXPECT_EQ(t.FieldByName("Row")->AsInteger(), 1);
            t.Edit();
            t.FieldByName("Verkauf")->SetAsString("123");
            t.Post();
            QTest::keyClick(profit->DBGrid, Qt::Key_F3);
            QTest::keyClick(profit->DBGrid, Qt::Key_Escape);
            return profit->ModalResult();
        });
        MouseClick(e->FlatButtonOBProfit, e->FlatButtonOBProfit->rect().center());
        ProcessEvents();
        EXPECT_TRUE(opened);
        // The selling price in the profit window is the one after discount, so the line gets the
        // price that gives 123 once its discount is taken off. With a discount of 10 % that is 123
        // / 0.9 = 136.67.
        const double written = double(GrossUpPercent(1, 123, discount1));
        EXPECT_NEAR(SafeStrToFloat(Cell(e, "Einzelbetrag", 1)), written, 0.001);
        // The total moves by the difference of the discounted prices times the quantity. For
        // quantity 2, price 100 and discount 10 % that is 2 * (123 - 90) = 66.
        EXPECT_NEAR(TotalOf(e), before + qty1 * (123 - double(SubtractPercent(1, price1, discount1))), 0.02);
        newTotal = double(e->ListTotal());
        MouseClick(e->fok, e->fok->rect().center());
    });
    EXPECT_EQ(result, 3);   // price changed
    EXPECT_NEAR(set.VKEU, newTotal, 0.001);
}

// A quantity or price whose line amount leaves the currency range is refused with a message
// when it is taken (Enter); the cell keeps the value it had before, and the amount and the
// total follow that value.
TEST_F(PartListEditor, AmountBeyondTheCurrencyRangeIsRefused)
{
    OpenDemo();
    ASSERT_TRUE(GoToArticle("SET-00001"));
    TPartClass set;
    LoadPartFromDataSet(set, *articles, false, true);
    // Each case first sets one factor to a value that is taken, then types the other one too
    // large. 9999999999999 * 237,88 is about 2.4e15 and 1000000000000 * 1000 is 1e15, both
    // refused. The first step of case two still finds the price 237,88 of case one in the row and
    // gives 2.3788e14, which is accepted.
    struct Case {
        const char* firstField;
        const char* firstText;
        const char* typedField;
        const char* typed;
    } cases[] = {
        {"Einzelbetrag", "237,88", "Stueck", "9999999999999"},
        {"Stueck", "1000000000000", "Einzelbetrag", "1000"},
    };
    EditParts(set, [&](TFPartListController* e) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            TypeIntoCell(e, c.firstField, 1, QString::fromLatin1(c.firstText));
            // The kept text and amount are read after the first value was taken, as they are what
            // the row has to show again once the second value is refused.
            const QString kept = Cell(e, c.typedField, 1);
            const double expected = SafeStrToFloat(Cell(e, "SummeBetrag", 1));
            messages.clear();
            TypeIntoCell(e, c.typedField, 1, QString::fromLatin1(c.typed));
            ASSERT_EQ(messages.size(), 1) << messages.join("|").toStdString();
            EXPECT_TRUE(messages[0].contains("außerhalb des möglichen Bereichs")) << messages[0].toStdString();
            EXPECT_EQ(Cell(e, c.typedField, 1), kept);
            const double amount = SafeStrToFloat(Cell(e, "SummeBetrag", 1));
            // The tolerance is relative because the amounts are so large: at 2.3788e14 it allows
            // about 24, far less than the change a wrongly accepted value would bring.
            EXPECT_NEAR(amount, expected, expected * 1e-13);
            double sum = 0;
            for (int row = 1; row < e->Grid()->RowCount(); ++row)
                sum += SafeStrToFloat(Cell(e, "SummeBetrag", row));
            // The total is compared with the lines as they stand now, which shows that the refused
            // amount was not left in the sum.
            EXPECT_NEAR(TotalOf(e), sum, sum * 1e-13);
        }
    });
}

// The "Stückliste" window of the article editor: a quantity typed, then Esc, "Schliessen" or
// the window's close button asks as the main window does. "Ja" stores, "Nein" drops the change,
// "Abbrechen" stays with it; a list left unchanged closes without a question. Esc while the cell
// is still open gives it its value back first.
TEST_F(PartListEditor, LeavingAChangedListAsksToSave)
{
    OpenDemo();
    ASSERT_TRUE(GoToArticle("SET-00001"));
    TPartClass set;
    LoadPartFromDataSet(set, *articles, false, true);
    const auto storedQuantity = [&] {
        TPartListResult stored;
        GetArticlePartListText(articles.get(), set.ID, true, stored);
        return ReadPartListText(stored.Text).lines.value(0)[plfStueck];
    };
    const struct Case {
        const char* what;
        const char* typed;   // into row 1's quantity; none: nothing changed
        bool enter;          // Enter after it, else the key comes while the cell is open
        const char* leave;   // "Esc", "Schliessen" or "close"
        QStringList answers;
        bool saved;
    } cases[] = {
        {"Esc in the open cell gives it back, the next Esc closes", "20", false, "Esc", {}, false},
        {"Esc, Ja", "21", true, "Esc", {"Ja"}, true},
        {"Esc, Abbrechen, again Esc, Nein", "22", true, "Esc", {"Abbrechen", "Nein"}, false},
        {"Schliessen, Nein", "23", true, "Schliessen", {"Nein"}, false},
        {"Schliessen, Abbrechen, again Schliessen, Ja", "25", true, "Schliessen", {"Abbrechen", "Ja"}, true},
        {"the close button, Ja", "24", true, "close", {"Ja"}, true},
        {"nothing changed, Esc", nullptr, true, "Esc", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString before = storedQuantity();
        // The typed quantity has to differ from the stored one, else the list would count as
        // unchanged and no question would come. The stored value moves from case to case, for
        // example to 21 after "Esc, Ja".
        ASSERT_NE(SafeStrToFloat(before), SafeStrToFloat(QString::fromLatin1(c.typed)));
        messages.clear();
        answers.clear();
        // "Nein" and "Abbrechen" are both not accepted, so the answer also carries the button's
        // text; without it the editor could not tell dropping the change from staying.
        for (const QString& a : c.answers)
            answers << TMessageBoxAnswer{a == "Ja", a, {}};
        bool stayed = false;
        EditParts(set, [&](TFPartListController* e) {
            const auto leave = [&] {
                // Comparing with a std::string compares the characters; two plain char pointers
                // would compare addresses.
                if (c.leave == std::string("Esc"))
                    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : e, Qt::Key_Escape);
                else if (c.leave == std::string("Schliessen"))
                    MouseClick(e->fbreak, e->fbreak->rect().center());
                else
                    e->close();
                ProcessEvents();
            };
            if (c.typed) {
                e->DG->FocusCell(false, e->Grid()->IndexOfFieldName(u"Stueck"), 1, true);
                ProcessEvents();
                QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.typed));
                if (c.enter)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                ProcessEvents();
            }
            if (c.typed && !c.enter) {
                // the first Esc is the open cell's: its value from before, no question
                leave();
                EXPECT_TRUE(e->isVisible());
                EXPECT_EQ(SafeStrToFloat(Cell(e, "Stueck", 1)), SafeStrToFloat(before));
                EXPECT_FALSE(e->DG->EditorMode());
            }
            leave();
            // After "Abbrechen" the window has to be open with the typed value still in the row.
            // The second leave() then uses the case's second answer.
            if (c.answers.value(0) == "Abbrechen") {
                stayed = e->isVisible();
                EXPECT_EQ(SafeStrToFloat(Cell(e, "Stueck", 1)), SafeStrToFloat(QString::fromLatin1(c.typed)));
                leave();
            }
            EXPECT_FALSE(e->isVisible());
        });
        // One box for each prepared answer: this catches a question that did not come as well as
        // one too many, such as a question on an unchanged list.
        ASSERT_EQ(messages.size(), c.answers.size()) << messages.join("|").toStdString();
        for (const QString& m : messages)
            EXPECT_TRUE(m.contains("Die Stückliste wurde geändert.")) << m.toStdString();
        EXPECT_EQ(stayed, c.answers.value(0) == "Abbrechen");
        EXPECT_EQ(SafeStrToFloat(storedQuantity()), SafeStrToFloat(c.saved ? QString::fromLatin1(c.typed) : before));
        // A saved or dropped edit can leave another price in `set` than the article table holds.
        // Loading it again gives the next case the table's state.
        LoadPartFromDataSet(set, *articles, false, true);
    }
}

// The print options read as words when none is checked, and the drop-down's close button shows its whole caption.
TEST_F(PartListEditor, PrintOptionsComboReadsAndClosesInWords)
{
    OpenDemo();
    ASSERT_TRUE(GoToArticle("SET-00001"));
    TPartClass set;
    LoadPartFromDataSet(set, *articles, false, true);
    EditParts(set, [&](TFPartListController* e) {
        TDCListComboBox* combo = e->dprintable;
        // The first two options are cleared explicitly, as the text depends on both and the stored
        // list may have set either.
        combo->SetChecked(0, false);
        combo->SetChecked(1, false);
        EXPECT_EQ(combo->text(), "[Nicht drucken]");
        MouseClick(combo, combo->Button()->BoundsRect().center());
        ASSERT_TRUE(combo->IsDroppedDown());
        TDCPopupCheckListBox* list = combo->List();
        TI_EditButton* close = nullptr;
        // The footer button is found by its internal name, not by the caption whose width is
        // measured below.
        for (int i = 0; i < list->FooterButtons()->Count(); ++i)
            if (list->FooterButtons()->Items(i)->Name == "#Close")
                close = list->FooterButtons()->Items(i);
        ASSERT_TRUE(close);
        EXPECT_TRUE(close->Visible());
        // The button has to be at least 6 pixels wider than its caption in its own font; a fixed
        // width could cut the text when the font changes.
        EXPECT_GE(close->Width(), QFontMetrics(close->Font()).horizontalAdvance(close->Caption()) + 6);
        // Space checks the first option; "Schließen" closes and the text follows
        KeyClick(combo, Qt::Key_Down);
        KeyClick(combo, Qt::Key_Space);
        MouseClick(list, close->BoundsRect().center());
        EXPECT_FALSE(combo->IsDroppedDown());
        // The text is compared only after the list was closed: the option checked with Space has
        // to reach the combo's text by then.
        EXPECT_EQ(combo->text(), "[Drucken]");
    });
}

TEST_F(PartListEditor, OversizedListOpensReadOnlyAndIsNeverRewritten)
{
    OpenDemo(40, 2);
    ASSERT_TRUE(GoToArticle("SET-00001"));
    TPartClass set;
    LoadPartFromDataSet(set, *articles, false, true);
    TLine line;
    line[plfStueck] = "1";
    line[plfBezeichnung1] = QString(120000, 'x');
    const QString big = WritePartListText(0, {line});
    TLinkTableClass table(start.Connection.get(), true);
    // Creates the list record through the normal writer with a text it accepts. The record has to
    // exist before its DATA field can be replaced by hand in the next step.
    ASSERT_EQ(table.WritePartListText(big.left(99990), set.ID), "");   // fits
    {
        // Writes the long text straight into the field, past the writer and its size check. This
        // gives the state of a stored list that is larger than the editor takes.
        db::SqlTable t(start.Connection.get(), "PARTLIST", "IDORGPART");
        t.Open();
        ASSERT_TRUE(t.FindKey({set.ID}));
        t.Edit();
        t.FieldByName("DATA")->SetAsBytes(big.toUtf8());
        t.Post();
    }
    messages.clear();
    const int result = EditParts(set, [&](TFPartListController* e) {
        EXPECT_TRUE(e->Oversized());
        EXPECT_FALSE(e->fok->isEnabled());
        EXPECT_TRUE(e->Grid()->ReadOnly());
        // Called directly, because a click on the disabled button would do nothing. The handler
        // itself has to refuse too, and its refusal is the single message expected below.
        e->fokClick();   // refused
    });
    EXPECT_EQ(result, 0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("zu umfangreich"));
}

TEST_F(PartListEditor, TooLargeGridIsRefusedWithTheSizeMessage)
{
    OpenDemo(40, 2);
    ASSERT_TRUE(GoToArticle("SET-00001"));
    TPartClass set;
    LoadPartFromDataSet(set, *articles, false, true);
    TPartListResult before;
    GetArticlePartListText(articles.get(), set.ID, false, before);
    const double vkeu = set.VKEU;
    const int result = EditParts(set, [&](TFPartListController* e) {
        // The text is put straight into the model, so no cell editor can shorten or refuse it
        // first. 150,000 characters lie 50 % above 100,000, which is the figure named in the
        // message.
        e->Grid()->SetFieldCell("Bezeichnung1", 1, QString(150000, 'x'));
        e->fokClick();
        EXPECT_TRUE(e->isVisible());
    });
    // The refusal leaves the window open, the helper then cancels it, and a cancelled edit returns
    // 0. Price and stored text have to be as before.
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(messages.join("|").contains("Liste <b>zu umfangreich [50 %]</b>. Entfernen Sie Bitte einige Daten."))
        << messages.join("|").toStdString();
    EXPECT_EQ(set.VKEU, vkeu);
    TPartListResult after;
    GetArticlePartListText(articles.get(), set.ID, false, after);
    EXPECT_EQ(after.Text, before.Text);
}

TEST_F(PartListEditor, LockedRecordKeepsTheEditorAndASecondClickStores)
{
    OpenDemo(40, 2);
    ASSERT_TRUE(GoToArticle("SET-00001"));
    TPartClass set;
    LoadPartFromDataSet(set, *articles, false, true);
    const double vkeu = set.VKEU;
    int listId = 0;
    {
        // The helper process locks by the list's own ID, which differs from the article's ID it is
        // looked up with here. The inner block closes this table before the other process starts.
        db::SqlTable lists(start.Connection.get(), "PARTLIST", "IDORGPART");
        lists.Open();
        ASSERT_TRUE(lists.FindKey({set.ID}));
        listId = lists.FieldByName("ID")->AsInteger();
    }
    QProcess holder;
    // A separate process holds the lock, so the editor meets it as it would meet another
    // workstation and not as a lock of its own connection.
    holder.start(testsupport::HelperProgram("dbhelper"),
                 {"hold", folder.path(), "1", "PARTLIST", QString::number(listId), "INFO", "x"});
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    // The edit may start only once the lock is really held. The output can arrive in pieces, so it
    // is gathered until the word appears, for at most 15 seconds.
    while (!out.contains("LOCKED") && timer.elapsed() < 15000) {
        holder.waitForReadyRead(200);
        out += holder.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("LOCKED")) << out.constData();
    const int result = EditParts(set, [&](TFPartListController* e) {
        e->Grid()->SetFieldCell("Stueck", 1, "7");
        // SetFieldCell changes the model without the steps that follow typing, so the totals have
        // to be recomputed by hand. Otherwise the save would go on with the old total and the
        // price would not change.
        e->RecalculateEditorTotals();
        messages.clear();
        e->fokClick();
        EXPECT_TRUE(e->isVisible());
        EXPECT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.value(0).startsWith("<b>Die Stückliste wurde nicht gespeichert.</b>")) << messages.value(0).toStdString();
        // A failed save must not touch the article either: list and price change together or not
        // at all, and the typed quantity is still there for the next try.
        EXPECT_EQ(set.VKEU, vkeu);
        EXPECT_EQ(Cell(e, "Stueck", 1), "7");
        holder.write("\n");   // the helper posts and lets go
        // Waiting for the process to end makes sure that the lock is gone before the second click;
        // writing the line break alone would leave a race.
        holder.waitForFinished(10000);
        e->fokClick();
    });
    EXPECT_EQ(result, 3);
    EXPECT_NE(set.VKEU, vkeu);
}

// ---- order mode ----

namespace {

// An order of three lines whose second is a set: quantity 2, price 100, discount 10 %, tax 19. Its
// part list, held as text in the "intern" field, is worth 1 * 30 + 2 * 10 = 50, so it does not
// match the set's price and has to be scaled by the editor.
struct OrderGrid {
    TDataGridModel model;
    std::unique_ptr<QWidget> window;
    TDataGrid* grid;
    TMPattern pattern;
    OrderGrid()
    {
        model.Columns().Clear();
        for (const char* f : {"TColumn-1", "Stueck", "Bezeichnung1", "Einzelbetrag", "Rabatt", "Steuer",
                              "SummeBetrag", "intern", "ID_Artikel"}) {
            TColumn* c = model.Columns().Add();
            c->SetFieldName(QString::fromLatin1(f));
            c->SetWidth(60);
            if (QLatin1String(f) == QLatin1String("Steuer"))
                c->PickList() = QStringList{"19,00", "7,00"};
        }
        // Four rows are the heading row 0 and three order lines.
        model.SetRowCount(4);
        model.DataGridOptions = dgoAppendRow | dgoInsertRow | dgoDeleteRow;
        window = std::make_unique<QWidget>();
        // The window owns the grid as its Qt parent, so grid is a plain pointer that must not be
        // deleted separately.
        grid = new TDataGrid(window.get());
        grid->SetGridModel(&model);
        pattern.NetPrices = true;
        pattern.TaxRate1 = 19;
        pattern.TaxRate2 = 7;
        TLine a, b;
        a[plfStueck] = "1";
        a[plfBezeichnung1] = "Teil A";
        a[plfEinzelbetrag] = "30";
        b[plfStueck] = "2";
        b[plfBezeichnung1] = "Teil B";
        b[plfEinzelbetrag] = "10";
        Set(1, "1", "Vorher", "50", "0", "19", "");
        Set(2, "2", "Set", "100", "10", "19", WritePartListText(0, {a, b}));
        Set(3, "1", "Nachher", "20", "0", "7", "");
        model.Cells(-2, 2);
    }
    ~OrderGrid() { grid->SetGridModel(nullptr); }
    // Fills the fields of one order line straight in the model. The remaining fields, among them
    // ID_Artikel, stay as they are.
    void Set(int row, const char* qty, const char* name, const char* price, const char* discount, const char* tax,
             const QString& intern)
    {
        model.SetFieldCell("Stueck", row, qty);
        model.SetFieldCell("Bezeichnung1", row, name);
        model.SetFieldCell("Einzelbetrag", row, price);
        model.SetFieldCell("Rabatt", row, discount);
        model.SetFieldCell("Steuer", row, tax);
        model.SetFieldCell("intern", row, intern);
    }
};

} // namespace

class PartListEditorOrder : public PartListEditor {
protected:
    int EditOrder(OrderGrid& order, const std::function<void(TFPartListController*)>& body)
    {
        // Hands the order to the editor through its channel: "order" picks the mode, the data
        // fields carry the connection and the pattern, and ChannelNumber names the grid row to
        // edit, here the set in row 2. A form that could not be run gives -1, which no test
        // expects.
        return InEditorModalLoop(body, [&] {
            return RunChannelForm("TFPartListController", [&](TFTorvelChannel& form) {
                form.ChannelText = "order";
                form.ChannelData = start.Connection.get();
                form.ChannelData2 = &order.pattern;
                form.ChannelGrid = order.grid;
                form.ChannelNumber = 2;
            });
        }).value_or(-1);
    }
};

TEST_F(PartListEditorOrder, ScalesToTheSetPriceAndWritesTheOrderLine)
{
    OpenDemo(40, 2);
    OrderGrid order;
    const int result = EditOrder(order, [&](TFPartListController* e) {
        EXPECT_EQ(e->Mode(), pmOrder | pmEditable);
        ASSERT_EQ(e->Grid()->RowCount(), 3);
        // The set costs 100 less 10 % = 90, while its parts add up to 50. Each part price is
        // therefore multiplied by 90 / 50 = 1.8: 30 becomes 54 and 10 becomes 18, and 54 + 2 * 18
        // is 90 again.
        EXPECT_EQ(SafeStrToFloat(Cell(e, "Einzelbetrag", 1)), 54);
        EXPECT_EQ(SafeStrToFloat(Cell(e, "Einzelbetrag", 2)), 18);
        EXPECT_NEAR(double(e->ListTotal()), 90, 0.001);
        // Deleting the whole list is not offered in an order, moving its parts into the order is.
        EXPECT_FALSE(e->fdelcpmplete->isVisibleTo(e));
        EXPECT_TRUE(e->fmove->isVisibleTo(e));
        TypeIntoCell(e, "Stueck", 2, "3");
        // One more of the second part: 54 + 3 * 18 = 108.
        EXPECT_NEAR(double(e->ListTotal()), 108, 0.001);
        e->fok->Click();
    });
    EXPECT_EQ(result, 1);
    // The order line keeps its discount, so the price written back is the one before it: 108 / 0.9
    // = 120. Writing 108 would take the 10 % off twice.
    EXPECT_EQ(SafeStrToFloat(order.model.FieldCell("Einzelbetrag", 2)), 120);
    EXPECT_EQ(order.model.FieldCell("Steuer", 2), "19");
    const TPartListContent list = ReadPartListText(order.model.FieldCell("intern", 2));
    ASSERT_EQ(list.lines.size(), 2);
    EXPECT_EQ(list.lines[0][plfStueck], "1");
    // The list is written back with the scaled prices 54 and 18, not with the 30 and 10 it came
    // with.
    EXPECT_EQ(SafeStrToFloat(list.lines[0][plfEinzelbetrag]), 54);
    EXPECT_EQ(list.lines[1][plfStueck], "3");
    EXPECT_EQ(SafeStrToFloat(list.lines[1][plfEinzelbetrag]), 18);
}

TEST_F(PartListEditorOrder, ManualTaxModeAndAuto0Tax)
{
    OpenDemo(40, 2);
    // With this setting the user is asked for the tax rate when the list is taken over, instead of
    // the editor choosing it.
    UserModeWriteBool("PartListController.TaxMode.Manual", true);
    OrderGrid order;
    // The box answers with the position of the chosen entry, counted from 0, as text. "2" is
    // therefore the third entry, "Keine Steuer", and the line gets the rate "0".
    answers << TMessageBoxAnswer{true, "2", {}};
    EXPECT_EQ(EditOrder(order, [&](TFPartListController* e) { e->fok->Click(); }), 1);
    ASSERT_FALSE(requests.isEmpty());
    const TMessageBoxRequest& ask = requests.last();
    EXPECT_EQ(ask.items, QStringList({"7,00 %", "19,00 %", "Keine Steuer"}));
    EXPECT_EQ(ask.defaultText, "1");   // the list rate equals TaxRate1: the second entry
    EXPECT_EQ(order.model.FieldCell("Steuer", 2), "0");

    OrderGrid auto0;
    auto0.pattern.AdressExInfo.Auto0Tax = true;
    requests.clear();
    // The manual setting is still on, yet no question comes: Auto0Tax goes first and sets the rate
    // to 0 by itself. The requests are cleared before so that only this edit counts.
    EXPECT_EQ(EditOrder(auto0, [&](TFPartListController* e) { e->fok->Click(); }), 1);
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_EQ(auto0.model.FieldCell("Steuer", 2), "0");
}

TEST_F(PartListEditorOrder, ReadOnlyOrderGridAndMoveIntoSingleArticles)
{
    OpenDemo(40, 2);
    OrderGrid readOnly;
    readOnly.model.SetReadOnly(true);
    EXPECT_EQ(EditOrder(readOnly, [&](TFPartListController* e) {
                  // A read-only grid takes the editable flag away but still opens the list for
                  // viewing, so OK is disabled and moving the parts is not offered.
                  EXPECT_EQ(e->Mode(), pmOrder);
                  EXPECT_FALSE(e->fok->isEnabled());
                  EXPECT_FALSE(e->fmove->isVisibleTo(e));
                  e->dprintable->SetChecked(1, true);
                  e->fbreak->Click();
              }),
              2);
    // The print option is written to the list's header although the grid is read-only and the
    // window was left with its close button. The result 2 tells the caller that only such options
    // changed.
    EXPECT_EQ(ReadHeaderFlags(readOnly.model.FieldCell("intern", 2)), kPrintPrices);

    OrderGrid moving;
    EXPECT_EQ(EditOrder(moving, [&](TFPartListController* e) { e->fmove->Click(); }), 6);
    // the set line is replaced by its items, quantities doubled, at the dominant rate 19
    ASSERT_EQ(moving.model.RowCount(), 5);
    EXPECT_EQ(moving.model.FieldCell("Bezeichnung1", 1), "Vorher");
    EXPECT_EQ(moving.model.FieldCell("Bezeichnung1", 2), "Teil A");
    // The order asks for two sets, so each part is multiplied by 2: part A 1 * 2 = 2 and part B 2
    // * 2 = 4. Two lines take the place of one, which moves "Nachher" from row 3 to row 4.
    EXPECT_EQ(SafeStrToFloat(moving.model.FieldCell("Stueck", 2)), 2);
    EXPECT_EQ(SafeStrToFloat(moving.model.FieldCell("Stueck", 3)), 4);
    EXPECT_EQ(SafeStrToFloat(moving.model.FieldCell("Steuer", 3)), 19);
    EXPECT_EQ(moving.model.FieldCell("Bezeichnung1", 4), "Nachher");
}

// ---- stand-alone ----

namespace {

// An amount in cents as the total shows it: "12.199.999.999.998,78 €".
QString CentsText(qint64 cents)
{
    // Works on whole cents so that no rounding of a double can hide an error in the text under
    // test. Meant for amounts that are not negative.
    QString digits = QString::number(cents / 100);
    // The dots are set from the right, so the positions still to come do not shift. For the 13
    // digits of 1219999999998 they go in at 10, 7, 4 and 1 and give "1.219.999.999.998".
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char('.'));
    return digits + QStringLiteral(",%1").arg(cents % 100, 2, 10, QLatin1Char('0')) + GetMainCurrencyText();
}

// Dropping the comma turns an amount into cents: "1219999999998,78" becomes 121999999999878. This
// holds only for texts with exactly two decimals and no thousands dots; "12,5" would read as 125.
qint64 CentsOf(const QString& amount)
{
    QString digits = amount;
    digits.remove(QLatin1Char(','));
    return digits.toLongLong();
}

} // namespace

// A quantity and a price typed into a line: the line, the shown total and the saved list and
// price keep every cent of a total of the 15 digits a price keeps.
TEST_F(PartListEditor, LargeAmountsKeepEveryCent)
{
    OpenDemo();
    ASSERT_TRUE(GoToArticle("SET-00001"));
    TPartClass set;
    LoadPartFromDataSet(set, *articles, false, true);
    qint64 expected = 0;
    const int result = EditParts(set, [&](TFPartListController* e) {
        // the price first: the quantity alone times the line's old price would leave the range
        TypeIntoCell(e, "Einzelbetrag", 1, "1,22");
        // 999999999999 * 1,22 is 1219999999998,78 exactly. A product that lost precision on the
        // way would show in the last digits.
        TypeIntoCell(e, "Stueck", 1, "999999999999");
        EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
        EXPECT_EQ(Cell(e, "SummeBetrag", 1), "1219999999998,78");
        // The expected total is summed in cents from the lines as shown, so it covers the demo
        // set's other lines without knowing their amounts.
        expected = 0;
        for (int row = 1; row < e->Grid()->RowCount(); ++row)
            expected += CentsOf(Cell(e, "SummeBetrag", row));
        EXPECT_EQ(e->PS_WW->text(), "Summe/Netto:");
        EXPECT_EQ(e->PS_RB_VALUE->text().trimmed(), CentsText(expected));
        MouseClick(e->fok, e->fok->rect().center());
    });
    EXPECT_EQ(result, 3);   // price changed
    // A double still tells neighbouring cents apart at this size, so rounding the price times 100
    // gives the exact number of cents to compare.
    EXPECT_EQ(std::llround(set.VKEU * 100), expected);
    TPartListResult stored;
    GetArticlePartListText(articles.get(), set.ID, false, stored);
    const TPartListContent after = ReadPartListText(stored.Text);
    ASSERT_FALSE(after.lines.isEmpty());
    EXPECT_EQ(after.lines[0][plfStueck], "999999999999");
    EXPECT_EQ(after.lines[0][plfEinzelbetrag], "1,22");
    EXPECT_EQ(after.lines[0][plfSummeBetrag], "1219999999998,78");
}

TEST_F(PartListEditor, StandAloneInAPlainParent)
{
    OpenDemo(40, 2);
    QWidget parent;
    parent.resize(800, 500);
    auto* editor = new TFPartListController;
    int callbacks = 0;
    editor->OnChannelCallback = [&](const QString&, qint32, qint32) { ++callbacks; };
    // Only the connection is given; there is no channel text, grid or row. That makes the editor
    // stand-alone and its list read-only.
    editor->ChannelData = start.Connection.get();
    editor->EmbedInto(&parent);
    ShowOffscreen(&parent);
    ASSERT_TRUE(WaitStarted(editor));
    EXPECT_EQ(editor->Mode(), pmStandAlone);
    EXPECT_TRUE(editor->Grid()->ReadOnly());
    // Without an article there is nothing to take the list over into, so OK is disabled and the
    // long-text button hidden, while the button that deletes a whole list stays visible.
    EXPECT_FALSE(editor->fok->isEnabled());
    EXPECT_TRUE(editor->fdelcpmplete->isVisibleTo(editor));
    EXPECT_FALSE(editor->flong->isVisibleTo(editor));
    EXPECT_FALSE(editor->isWindow());
    // Inside a foreign parent Esc must not close the editor, as there is no window of its own to
    // close. The key is reported through the callback instead, exactly once.
    QTest::keyClick(editor->DG, Qt::Key_Escape);
    ProcessEvents();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(callbacks, 1);
    // The column widths are not stored in this mode. A modal edit that is closed does write this
    // file, which EscClosesANarrowedColumnStaysNarrow relies on.
    EXPECT_FALSE(QFile::exists(ProgramFile("PLUGINS/P0908.COL")));
}

// ---- the adapter ----

TEST(FinderAdapter, RequestTexts)
{
    // A request is a text of lines with fixed places: second currency, net, column, row, x, y,
    // field name, cell text. Lines left out take defaults, 1 for the numbers and an empty text for
    // the last two.
    const TFinderRequest one = TPartsFinderCustomInterface::ParseRequest("1");
    EXPECT_TRUE(one.SecondCurrency);
    EXPECT_FALSE(one.Net);
    EXPECT_EQ(one.Column, 1);
    EXPECT_EQ(one.Row, 1);
    EXPECT_EQ(one.ScreenPoint, QPoint(1, 1));
    EXPECT_EQ(one.FieldName, "");
    EXPECT_EQ(one.CellText, "");
    // The third line is the column; "abc" is no number and falls back to 1. Both "\n" and "\r\n"
    // end a line.
    EXPECT_EQ(TPartsFinderCustomInterface::ParseRequest("0\nabc\r\nabc").Column, 1);
    // The row is passed before the column, yet the text holds the column first: 2, 3 at the end of
    // the call become the lines "3" and "2". Swapping them would go unnoticed if both numbers were
    // equal.
    const QString built = TPartsFinderCustomInterface::BuildRequest(true, false, "4711", "Artikelnummer",
                                                                    QPoint(640, 480), 2, 3);
    EXPECT_EQ(built, "1\r\n0\r\n3\r\n2\r\n640\r\n480\r\nArtikelnummer\r\n4711");
    const TFinderRequest back = TPartsFinderCustomInterface::ParseRequest(built);
    EXPECT_EQ(back.Column, 3);
    EXPECT_EQ(back.Row, 2);
    EXPECT_EQ(back.ScreenPoint, QPoint(640, 480));
    EXPECT_EQ(back.FieldName, "Artikelnummer");
    EXPECT_EQ(back.CellText, "4711");
    // junk: 10,000 lines, numbers out of range
    QStringList junk(10000, "x");
    // The column gets a number beyond the integer range and has to fall back to 1 as other
    // unreadable text does. A lone "\r" also parts the lines here, and the thousands of lines
    // after the eighth are ignored.
    junk[2] = "99999999999999999999";
    const TFinderRequest j = TPartsFinderCustomInterface::ParseRequest(junk.join("\r"));
    EXPECT_EQ(j.Column, 1);
    EXPECT_EQ(j.FieldName, "x");
}

TEST(FinderAdapter, DefaultsAndNothingWithoutAWindow)
{
    testsupport::TempFolder folder;
    db::DbConnection conn;
    conn.Open(folder.path());
    conn.CreateTable(suitetables::ArtikelMainDef());
    db::SqlTable articles(&conn, "ArtikelMain", "ID");
    articles.Open();
    QStringList messages;
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        messages << r.text;
        return TMessageBoxAnswer{};
    });
    {
        TPartsFinderCustomInterface adapter;
        EXPECT_EQ(adapter.FinderClassName, "TPartsFinder");
        EXPECT_EQ(adapter.Options, 0x200u);
        // -1 stands for "nothing inserted yet"; after an insert LastRow names the row that took
        // the article, as LookupButtonInsertsFromTheSearch checks.
        EXPECT_EQ(adapter.LastRow, -1);
        EXPECT_EQ(adapter.Restrictions, 0);
        EXPECT_FALSE(adapter.NoArticleEdit);
        adapter.ArticleTable = &articles;
        // Set while the adapter holds the table, to see what becomes of the handler once the
        // adapter is gone.
        articles.AfterScroll = [](db::DataSet&) {};
        // No class is registered under the finder's name and no callback is set, so these calls
        // have to return quietly, without a message, and the price questions answer 0.
        adapter.ShowFinder("1");   // nothing registered: nothing happens
        adapter.InsertArticle(1, 1, false, 0, 0, false, &articles);   // no callback: nothing
        adapter.Changed(1);
        EXPECT_EQ(adapter.GetSpecialPrice(&articles), 0);
        EXPECT_EQ(adapter.GetTierInput(&articles), 0);
    }
    // Once the adapter is destroyed the table has no AfterScroll handler left. A handler that
    // outlived the adapter would be called at the next move of the table.
    EXPECT_FALSE(articles.AfterScroll);
    EXPECT_TRUE(messages.isEmpty());
    SetMessageBoxHook({});
}

namespace {

// A stand-in for the article search: inserts the article named by its request's text.
class TFakeFinder : public TFTorvelChannel {
    Q_OBJECT
public:
    // The invokable constructor lets the form be created through its meta object from a registered
    // class name, as the editor knows no such type.
    Q_INVOKABLE explicit TFakeFinder(QWidget* owner = nullptr) : TFTorvelChannel(owner) {}
    Q_INVOKABLE void SetRequest(const QString& text) { Request = text; }
    // Static, because the editor creates the form itself and the test never holds the object: the
    // test sets Artn beforehand and reads FieldName and LastRow after the form is gone.
    static inline QString Request;
    static inline QString Artn;
    static inline int LastRow = 0;
    static inline QString FieldName;

protected:
    void FormShow() override
    {
        auto* adapter = ChannelPointer<TPartsFinderCustomInterface>(ChannelData);
        const TFinderRequest r = TPartsFinderCustomInterface::ParseRequest(Request);
        FieldName = r.FieldName;
        // InsertArticle takes its data from the table's current record, so the article is located
        // first. If it is not found, nothing is inserted and LastRow keeps its earlier value.
        if (adapter && adapter->ArticleTable && adapter->ArticleTable->Locate(QStringLiteral("ARTN"), Artn)) {
            adapter->InsertArticle(r.Column, r.Row, false, 0, 0, true, adapter->ArticleTable);
            LastRow = adapter->LastRow;
        }
        // Closing is queued, so it happens in the modal loop after the form was shown. A result
        // set within FormShow would come before that loop runs.
        QMetaObject::invokeMethod(this, [this] { SetModalResult(mrOk); }, Qt::QueuedConnection);
    }
};

} // namespace

TEST_F(PartListEditor, LookupButtonInsertsFromTheSearch)
{
    OpenDemo(60, 4);
    // Registered under the name the adapter uses by default. The registration is global, so it is
    // taken back at the end; otherwise later tests would find this form too.
    RegisterClassAlias(&TFakeFinder::staticMetaObject, "TPartsFinder");
    ASSERT_TRUE(GoToArticle("SET-00001"));
    TPartClass set;
    LoadPartFromDataSet(set, *articles, false, true);
    // a plain article and a set article of the demo folder
    articles->First();
    QString plainArtn;
    // The number of the first ordinary article is taken from the data instead of being fixed, so
    // the test does not depend on the order in which the demo data creates its articles.
    while (!articles->Eof()) {
        if (!articles->FieldByName("ARTN")->AsString().startsWith("SET-")) {
            plainArtn = articles->FieldByName("ARTN")->AsString();
            break;
        }
        articles->Next();
    }
    ASSERT_FALSE(plainArtn.isEmpty());
    const double plainPrice = articles->FieldByName("VKEU")->AsFloat();
    EditParts(set, [&](TFPartListController* e) {
        TDataGridModel* g = e->Grid();
        // Row 4 is the target, so the grid needs at least five rows including the heading. The row
        // is then emptied in the four fields that would make it count as filled.
        while (g->RowCount() < 5)
            g->AppendLine();
        const int row = 4;
        for (const char* f : {"Bezeichnung1", "Stueck", "Einzelbetrag", "ID_Artikel"})
            g->SetFieldCell(f, row, "");
        TFakeFinder::Artn = plainArtn;
        e->DGExternalDBGridEditor("", "Bezeichnung1", g->IndexOfFieldName(u"Bezeichnung1"), row, QPoint(10, 10));
        // The field whose lookup button was used reaches the search within the request text, and
        // the article comes back into the row that asked, with a quantity of 1 and its price.
        EXPECT_EQ(TFakeFinder::FieldName, "Bezeichnung1");
        EXPECT_EQ(TFakeFinder::LastRow, row);
        EXPECT_EQ(Cell(e, "Artikelnummer", row), plainArtn);
        EXPECT_EQ(Cell(e, "Stueck", row), "1");
        EXPECT_NEAR(SafeStrToFloat(Cell(e, "Einzelbetrag", row)), plainPrice, 0.005) << Cell(e, "Einzelbetrag", row).toStdString();
        // The lookup must not leave a filter on the article table, which the editor goes on using.
        EXPECT_FALSE(e->PartsDataSet()->Filtered());

        // a set article: asked, "Nein" keeps a filled row
        TFakeFinder::Artn = "SET-00002";
        messages.clear();
        answers << TMessageBoxAnswer{false, {}, {}};
        const int rows = g->RowCount();
        e->DGExternalDBGridEditor("", "Bezeichnung1", 4, row, QPoint(10, 10));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith("<b>Warnung: </b>Artikel ["));
        // Refusing leaves row 4 as it was, since it already holds the plain article. An empty row
        // would be removed, as the next step shows.
        EXPECT_EQ(g->RowCount(), rows);
        EXPECT_EQ(Cell(e, "Artikelnummer", row), plainArtn);
        // "Nein" removes an empty target row
        g->AppendLine();
        answers << TMessageBoxAnswer{false, {}, {}};
        e->DGExternalDBGridEditor("", "Bezeichnung1", 4, g->RowCount() - 1, QPoint(10, 10));
        EXPECT_EQ(g->RowCount(), rows);
    });
    UnregisterClass(&TFakeFinder::staticMetaObject);
}

// ---- paste and copy ----

TEST_F(PartListEditor, PasteDropsSetAndTextLinesOnlyAmongThePasted)
{
    OpenDemo(60, 4);
    ASSERT_TRUE(GoToArticle("SET-00002"));
    const int setId = articles->FieldByName("ID")->AsInteger();
    ASSERT_TRUE(GoToArticle("SET-00001"));
    TPartClass set;
    LoadPartFromDataSet(set, *articles, false, true);
    EditParts(set, [&](TFPartListController* e) {
        TDataGridModel* g = e->Grid();
        // the user's own rows: a "t" line and a set article
        g->ClearLines();
        g->SetRowCount(3);
        // A "t" in column 0 marks a text line. The editor's own rows hold one text line and one
        // set article, the two kinds that pasting drops.
        g->SetCells(0, 1, "t");
        g->SetFieldCell("Bezeichnung1", 1, "Zwischensumme");
        g->SetFieldCell("Bezeichnung1", 2, "Set selbst");
        g->SetFieldCell("ID_Artikel", 2, QString::number(setId));
        g->SetFieldCell("Stueck", 2, "1");
        g->SetFieldCell("Einzelbetrag", 2, "10");
        e->RecalculateEditorTotals();
        const double before = double(e->ListTotal());
        // copy three lines from a scratch grid: a set article, a "t" line, a plain line
        TDataGridModel scratch;
        scratch.Columns().Clear();
        // The scratch grid gets the same field names as the editor's grid, so that the copied
        // lines match its columns.
        for (int c = 0; c < g->Columns().Count(); ++c)
            scratch.Columns().Add()->SetFieldName(g->Columns()[c]->FieldName());
        scratch.SetRowCount(4);
        scratch.SetFieldCell("Bezeichnung1", 1, "Set");
        scratch.SetFieldCell("ID_Artikel", 1, QString::number(setId));
        scratch.SetFieldCell("Stueck", 1, "1");
        scratch.SetFieldCell("Einzelbetrag", 1, "10");
        scratch.SetCells(0, 2, "t");
        scratch.SetFieldCell("Bezeichnung1", 2, "Text");
        scratch.SetFieldCell("Bezeichnung1", 3, "Schraube");
        scratch.SetFieldCell("Stueck", 3, "2");
        scratch.SetFieldCell("Einzelbetrag", 3, "5");
        // All three lines reach the clipboard, so the ones not found later were dropped by the
        // paste and not by the copy.
        ASSERT_EQ(CopyDataGridLines(scratch, {}, true, false, false), 3);
        // The paste goes in below the current row, here row 2. Of the three lines only "Schraube"
        // is kept, which makes four rows with the heading and adds 2 * 5 = 10 to the total.
        g->FocusCell(4, 2);
        QTest::keyClick(e->DG, Qt::Key_F9);
        ProcessEvents();
        ASSERT_EQ(g->RowCount(), 4);
        EXPECT_EQ(Cell(e, "Bezeichnung1", 1), "Zwischensumme");
        EXPECT_EQ(Cell(e, "Bezeichnung1", 2), "Set selbst");
        EXPECT_EQ(Cell(e, "Bezeichnung1", 3), "Schraube");
        EXPECT_NEAR(double(e->ListTotal()), before + 10, 0.001);

        // F7 in gross display: the clipboard line carries the rate, the rows keep theirs
        e->Pattern()->NetPrices = false;
        // In gross display a line cannot be turned back into net without its rate, so the copy
        // takes the list's rate along while the row's own tax field stays empty.
        e->ListTaxRate = 19;
        g->FocusCell(4, 3);
        QTest::keyClick(e->DG, Qt::Key_F7);
        EXPECT_EQ(Cell(e, "Steuer", 3), "");
        // A second grid that receives the clipboard, so its content is checked through the normal
        // paste and not by reading the clipboard's format.
        TDataGridModel probe;
        probe.Columns().Clear();
        for (int c = 0; c < g->Columns().Count(); ++c)
            probe.Columns().Add()->SetFieldName(g->Columns()[c]->FieldName());
        probe.Columns()[probe.IndexOfFieldName(u"Steuer")]->PickList() = QStringList{"19,00", "7,00"};
        probe.SetRowCount(2);
        TPasteOptions options;
        options.TargetNet = false;
        PasteDataGridLines(probe, options);
        EXPECT_EQ(SafeStrToFloat(probe.FieldCell("Steuer", 1)), 19);

        // F6 cuts the line
        const int rows = g->RowCount();
        g->FocusCell(4, 3);
        // F6 removes the line it copies, where F7 above left the rows as they were.
        QTest::keyClick(e->DG, Qt::Key_F6);
        EXPECT_EQ(g->RowCount(), rows - 1);
    });
}

TEST_F(PartListEditor, ShiftDelLongTextAndTextButton)
{
    OpenDemo(40, 2);
    ASSERT_TRUE(GoToArticle("SET-00001"));
    TPartClass set;
    LoadPartFromDataSet(set, *articles, false, true);
    set.Memo = QStringList{"Hauptartikel"};
    const int result = EditParts(set, [&](TFPartListController* e) {
        TDataGridModel* g = e->Grid();
        const int rows = g->RowCount();
        const QString second = Cell(e, "Bezeichnung1", 2);
        g->FocusCell(4, 1);
        // Shift+Del removes the current row, not just a cell's text; the former second line has to
        // move up to row 1.
        QTest::keyClick(e->DG, Qt::Key_Delete, Qt::ShiftModifier);
        ProcessEvents();
        EXPECT_EQ(g->RowCount(), rows - 1);
        EXPECT_EQ(Cell(e, "Bezeichnung1", 1), second);
        // Column -2 holds the long text of a line. It is no visible column and therefore has no
        // field name to go by.
        g->SetCells(-2, 1, "Langtext eins");
        answers << TMessageBoxAnswer{true, {}, {}};
        e->flong->Click();
        // The long text is added below the article's own memo and taken out of the line, so it is
        // moved and not doubled. OK then hands the memo back in set.Memo.
        EXPECT_EQ(e->MainMemo.join("\n"), "Hauptartikel\nLangtext eins");
        EXPECT_EQ(g->Cells(-2, 1), "");
        e->fok->Click();
    });
    EXPECT_EQ(result, 3);   // memo and price changed
    EXPECT_EQ(set.Memo.join("\n"), "Hauptartikel\nLangtext eins");
}


// ---- keys, long text, layout, bad input ----

TEST_F(PartListEditor, CtrlF2EditsTheSecondLineInTheLargeTextWindow)
{
    OpenDemo(40, 2);
    RegisterFullMemoClasses();
    ASSERT_TRUE(GoToArticle("SET-00001"));
    TPartClass set;
    LoadPartFromDataSet(set, *articles, false, true);
    QString caption, key, shown;
    EditParts(set, [&](TFPartListController* e) {
        e->Grid()->SetCells(-2, 1, "alt");
        // Returning 1 accepts the text window without running it. The window's parameters point to
        // the lines being edited, so writing through that pointer is what a user's typing would
        // do.
        SetModalFormHook([&](TForm* form) -> std::optional<int> {
            auto* memo = qobject_cast<TFMemoAdrFullform*>(form);
            if (!memo || !memo->Params)
                return std::nullopt;
            caption = memo->Params->Caption;
            key = memo->Params->PlacementKey;
            shown = memo->Params->Lines->join("\n");
            *memo->Params->Lines = QStringList{"neu", "zweite Zeile"};
            return 1;
        });
        // Typing nothing sends only Enter, which may take the current cell elsewhere. The cell is
        // therefore made current again and its editor opened, as Ctrl+F2 is sent to that open
        // editor.
        TypeIntoCell(e, "Bezeichnung1", 1, "");   // Enter moves on; open the editor again
        e->DG->FocusCell(false, e->Grid()->IndexOfFieldName(u"Bezeichnung1"), 1, true);
        e->DG->ShowEditor();
        ProcessEvents();
        ASSERT_TRUE(e->DG->EditorMode());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2, Qt::ControlModifier);
        // The text window may come only after the key event was handled, so the test waits up to
        // 50 * 5 ms until the hook has noted a caption.
        for (int i = 0; i < 50 && caption.isEmpty(); ++i)
            QTest::qWait(5);
        // The edited lines are stored in the cell as one text joined with "\r\n".
        EXPECT_EQ(e->Grid()->Cells(-2, 1), "neu\r\nzweite Zeile");
    });
    EXPECT_EQ(caption, "Artikelbeschreibung bearbeiten");
    EXPECT_EQ(key, "PartListController.Long.Editor");
    EXPECT_EQ(shown, "alt");
}

TEST_F(PartListEditor, EscClosesANarrowedColumnStaysNarrow)
{
    OpenDemo(40, 2);
    ASSERT_TRUE(GoToArticle("SET-00001"));
    TPartClass set;
    LoadPartFromDataSet(set, *articles, false, true);
    bool closed = false;
    int name = 0;
    EXPECT_EQ(EditParts(set,
                        [&](TFPartListController* e) {
                            const int col = e->Grid()->IndexOfFieldName(u"Artikelnummer");
                            e->Grid()->Columns()[col]->SetWidth(33);
                            // The name column's width is noted as the measure for the narrowed
                            // one: both are stored on closing, and only their ratio can be
                            // compared at the next start.
                            name = e->Grid()->Columns()[e->Grid()->IndexOfFieldName(u"Bezeichnung1")]->Width();
                            QTest::keyClick(e->DG, Qt::Key_Escape);
                            ProcessEvents();
                            closed = !e->isVisible();
                        }),
              0);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(QFile::exists(ProgramFile("PLUGINS/P0908.COL")));
    // the start fits the stored widths to the grid: the narrowed column keeps its share
    EditParts(set, [&](TFPartListController* e) {
        const double artn = e->Grid()->Columns()[e->Grid()->IndexOfFieldName(u"Artikelnummer")]->Width();
        const double bez = e->Grid()->Columns()[e->Grid()->IndexOfFieldName(u"Bezeichnung1")]->Width();
        // Widths of 33 and 200 fitted to a grid one and a half times as wide become 49.5 and 300;
        // the ratio 0.165 stays. The tolerance covers the rounding to whole pixels.
        EXPECT_NEAR(artn / bez, 33.0 / name, 0.02) << artn << " " << bez << " " << name;
    });
}

TEST_F(PartListEditor, BadChannelDataAndUnknownContext)
{
    OpenDemo(40, 2);
    // The two known contexts get unusable data, and the third text is no context at all. Each has
    // to end like a cancelled window.
    for (const char* context : {"parts", "order", "irgendwas"}) {
        messages.clear();
        bool ran = false;
        SetModalFormHook([&](TForm* form) -> std::optional<int> {
            auto* e = qobject_cast<TFPartListController*>(form);
            if (!e)
                return std::nullopt;
            // The editor has to close by itself here, so InEditorModalLoop, which would cancel it,
            // is not used. If it stays open this timer ends it with mrAbort, which the check below
            // tells apart from the expected mrCancel.
            QTimer::singleShot(widgetkit::kStateWaitMs, e, [e] { e->SetModalResult(mrAbort); });   // a safety net
            QTimer::singleShot(0, e, [&, e] { ran = WaitStarted(e); });
            return std::nullopt;
        });
        const auto result = RunChannelForm("TFPartListController", [&](TFTorvelChannel& form) {
            form.ChannelText = context;
            form.ChannelData = QString("keine Verbindung");   // a wrong type
            form.ChannelData2 = 42;
        });
        SetModalFormHook({});
        EXPECT_TRUE(ran) << context;
        EXPECT_EQ(result.value_or(-1), mrCancel) << context;   // closed, nothing written
    }
}

TEST_F(PartListEditor, GrossDisplayAndEscapedSetName)
{
    OpenDemo(60, 4);
    RegisterClassAlias(&TFakeFinder::staticMetaObject, "TPartsFinder");
    ASSERT_TRUE(GoToArticle("SET-00002"));
    articles->Edit();
    articles->FieldByName("BZK")->SetAsString("<i>Set</i>");
    articles->Post();
    ASSERT_TRUE(GoToArticle("SET-00001"));
    TPartClass set;
    // The last argument is false here and true in the net tests. Together with set.NetPrices =
    // false this makes the editor show and sum prices with tax.
    LoadPartFromDataSet(set, *articles, false, false);   // gross display
    set.NetPrices = false;
    articles->First();
    // There is no check for the end of the table: the loop relies on the demo folder holding at
    // least one article that is not a set.
    while (articles->FieldByName("ARTN")->AsString().startsWith("SET-"))
        articles->Next();
    const QString artn = articles->FieldByName("ARTN")->AsString();
    const double vk = articles->FieldByName("VKEU")->AsFloat();
    const double tax = articles->FieldByName("MWST")->AsFloat();
    EditParts(set, [&](TFPartListController* e) {
        EXPECT_EQ(e->PS_WW->text(), "Summe/Brutto:");
        TDataGridModel* g = e->Grid();
        g->AppendLine();
        const int row = g->RowCount() - 1;
        TFakeFinder::Artn = artn;
        e->DGExternalDBGridEditor("", "Artikelnummer", 5, row, QPoint(1, 1));
        // The table holds the net price, the row has to show it with the article's own tax: 100 at
        // 19 % becomes 119.
        EXPECT_NEAR(SafeStrToFloat(Cell(e, "Einzelbetrag", row)), double(AddPercent(1, vk, tax)), 0.005);
        TFakeFinder::Artn = "SET-00002";
        messages.clear();
        answers << TMessageBoxAnswer{true, {}, {}};
        e->DGExternalDBGridEditor("", "Artikelnummer", 5, row, QPoint(1, 1));
        ASSERT_EQ(messages.size(), 1);
        // The box shows its text as HTML, so the article's name has to be escaped or its tags
        // would format the message. The grid cell shows plain text and keeps the name unchanged.
        EXPECT_EQ(messages[0], "<b>Warnung: </b>Artikel [&lt;i&gt;Set&lt;/i&gt;] enthält Stückliste, trotzdem einfügen?");
        EXPECT_EQ(Cell(e, "Bezeichnung1", row), "<i>Set</i>");   // "Ja" inserts it
    });
    UnregisterClass(&TFakeFinder::staticMetaObject);
}

#include "test_partlisteditor.moc"

// ---- the article editor's part list on two workstations, both servers ----

namespace {

// Two workstations on one database, on each kind of server. A works through start.Connection,
// articles and the editor windows; B saves through `other` and otherArticles. Tests change data on
// one side, then read the outcome with Stored() or StoredArticle(), which use B's connection and
// so see only what A has really stored.
class PartsModeOn : public testsupport::BothServers {
protected:
    void SetUp() override
    {
        BothServers::SetUp();
        ResetCurrencySettings();
        RegisterChannelClasses();
        RegisterPartListTable();
        RegisterPartListClasses();
        RegisterPartListEditor();
        ASSERT_EQ(MakeDemoData(db->folder(), 300, 12, db->remote()), QString());
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            boxes << r.text;
            TMessageBoxAnswer a;
            // takeFirst runs only when the queue holds something. A question nobody prepared for
            // counts as refused and is still recorded in boxes.
            a.accepted = !answers.isEmpty() && answers.takeFirst();
            return a;
        });
        ASSERT_TRUE(ConnectAndLoadSettings({"partlist", db->folder(), db->serverTypesText()}, start));
        articles = std::make_unique<db::SqlTable>(start.Connection.get(), "ArtikelMain", "ID");
        articles->Open();
        ASSERT_TRUE(articles->Locate(QStringLiteral("ARTN"), QStringLiteral("SET-00001")));
        LoadPartFromDataSet(set, *articles, false, true);
        open(other);
        otherArticles = std::make_unique<db::SqlTable>(&other, "ArtikelMain", "ID");
        otherArticles->Open();
    }
    void TearDown() override
    {
        SetModalFormHook({});
        SetMessageBoxHook({});
        // lines a test rescued are asked for by every later main window while the clipboard holds them
        QApplication::clipboard()->clear();
        // The tables go first, then the shared access, then the connections they use. start also
        // holds a settings table on its connection, which therefore has to go before it.
        articles.reset();
        otherArticles.reset();
        ReleasePartListAccess();
        other.Close();
        start.SettingsTable.reset();
        start.Connection.reset();
        BothServers::TearDown();
    }
    // The article editor's "Stückliste" with `body` inside the real modal loop; its result.
    int EditParts(const std::function<void(TFPartListController*)>& body)
    {
        return InEditorModalLoop(body, [&] { return EditArticlePartList(articles.get(), start.Connection.get(), &set); });
    }
    static void ClickOk(TFPartListController* e)
    {
        MouseClick(e->fok, e->fok->rect().center());
        ProcessEvents();
    }
    // Workstation B: loads the list, sets a quantity and saves it with its price.
    void SaveOnB(int row, const QString& quantity) { SaveOnOtherWorkstation(*otherArticles, set.ID, row, quantity); }
    // The stored quantities and the article's price, read on B's connection.
    QString Stored()
    {
        // Builds one text of state, for example "1 19 2 = 500": the quantities in line order, then
        // the price, or "-" if the article is not found. Comparing two such texts shows at once
        // whether list or price changed.
        const QString quantities = StoredQuantities(other, set.ID);
        // B's table may still hold the record as it was read earlier; the refresh brings in what A
        // has stored since.
        otherArticles->Refresh();
        return quantities + " = " +
               (otherArticles->FindKey({set.ID}) ? FloatToStr(otherArticles->FieldByName("VKEU")->AsFloat()) : "-");
    }

    // The article editor on the set as "Artikel ändern" opens it, shown and active.
    std::unique_ptr<TFArtAppend> OpenArticleEditor()
    {
        // Another round or workstation may have changed the article, so A's table and `set` are
        // read again. The editor then starts from the stored price, and a later conflict can only
        // stem from the test's own steps.
        articles->Refresh();
        EXPECT_TRUE(articles->Locate(QStringLiteral("ID"), set.ID));
        LoadPartFromDataSet(set, *articles, false, true);
        std::unique_ptr<TFArtAppend> form(
            CreateForm<TFArtAppend>(&set, articles.get(), std::function<void(bool)>(), 1, 2));
        form->LoadArticle();
        ShowOffscreen(form.get());
        form->activateWindow();
        (void)QTest::qWaitForWindowActive(form.get(), widgetkit::kStateWaitMs);
        return form;
    }
    // Types into a field of the article editor as a user does and leaves it with Tab.
    static void TypeAndTab(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        ProcessEvents();
        // The old content is selected and deleted first, so the typed text replaces it and an
        // empty text clears the field. Tab then leaves the field, which is when its content is
        // taken.
        edit->selectAll();
        KeyClick(edit, Qt::Key_Delete);
        TypeText(edit, text);
        KeyClick(edit, Qt::Key_Tab);
        ProcessEvents();
    }
    static void Click(TFlatButton* button)
    {
        MouseClick(button, button->rect().center());
        ProcessEvents();
    }
    // A column of the set's article as stored, read on B's connection.
    QVariant StoredArticle(const char* field)
    {
        otherArticles->Refresh();
        // An article that is not found gives an invalid value, which equals no stored text or
        // price the tests expect.
        return otherArticles->FindKey({set.ID}) ? otherArticles->FieldByName(field)->Value() : QVariant();
    }
    // Formats a price with the thousands and amount settings in use, so it can be compared with
    // prices named in message texts.
    static QString AmountText(double value)
    {
        return TCurrency::FromDouble(value).Format(GetThousandsFormatFlag() + GetAmountFormat());
    }

    TStartData start;
    std::unique_ptr<db::SqlTable> articles;
    TPartClass set;
    db::DbConnection other;
    std::unique_ptr<db::SqlTable> otherArticles;
    QStringList boxes;
    QList<bool> answers;
};

} // namespace

INSTANTIATE_ON_BOTH_SERVERS(PartsModeOn);

// A edits the set's list in the article editor, B saves the list, A clicks "OK": A is told,
// nothing of B's is overwritten. "Nein" keeps A's lines; "Ja" puts them on the clipboard
// and loads B's list, which A then edits and saves.
TEST_P(PartsModeOn, OverlappingEditsAskAndKeepTheOtherSave)
{
    QString afterB;
    const int result = EditParts([&](TFPartListController* e) {
        TypeIntoCell(e, "Stueck", 1, "7");
        ASSERT_EQ(Cell(e, "Stueck", 1), "7");
        const QString row1 = Cell(e, "Bezeichnung1", 1);
        // B saves while A's window is open with an unsaved change: the overlap the following
        // checks are about.
        SaveOnB(2, "19");
        afterB = Stored();
        ASSERT_TRUE(afterB.contains(" 19")) << afterB.toStdString();

        answers = {false};
        ClickOk(e);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].contains("Die Stückliste [" + HtmlEscape(set.BZK))) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains("wurde inzwischen in einem anderen Fenster oder an einem anderen Arbeitsplatz geändert"));
        EXPECT_TRUE(boxes[0].contains("Die Zeilen der Stückliste wurden geändert."));
        EXPECT_TRUE(boxes[0].contains("Stückliste neu laden?"));
        EXPECT_TRUE(e->isVisible());
        EXPECT_EQ(Cell(e, "Stueck", 1), "7");
        // Asking alone must not store anything: after "Nein" the store is still what B left, and
        // A's 7 is still in the window.
        EXPECT_EQ(Stored(), afterB);

        // Emptied first, so that the line found on the clipboard afterwards can only come from the
        // answer "Ja".
        QApplication::clipboard()->clear();
        answers = {true};
        ClickOk(e);
        ASSERT_EQ(boxes.size(), 2);
        EXPECT_EQ(Stored(), afterB);
        EXPECT_TRUE(QApplication::clipboard()->text().contains(row1)) << QApplication::clipboard()->text().toStdString();
        EXPECT_EQ(Cell(e, "Stueck", 2), "19");
        EXPECT_NE(Cell(e, "Stueck", 1), "7");
        // The part before " = " has one quantity for each line, so "1 19 2 = 500" stands for three
        // rows. The reloaded grid must hold B's lines without A's among them.
        EXPECT_EQ(e->Grid()->RowCount() - 1, afterB.section(" = ", 0, 0).split(' ').size());
        EXPECT_TRUE(e->isVisible());

        // After the reload A works on B's state, so the same edit is now no conflict and is stored
        // without a third box, next to B's 19.
        TypeIntoCell(e, "Stueck", 1, "7");
        ClickOk(e);
        EXPECT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
    });
    EXPECT_NE(result, 0);
    EXPECT_TRUE(Stored().startsWith("7 19 ")) << Stored().toStdString();
}

// A new line takes an article by its number and F3 (the lookup leaves the article table on
// another order): "Übernehmen" stores the list with it and the new total as the price.
TEST_P(PartsModeOn, ArticleTakenWithF3IsStored)
{
    // B's table supplies the number of the article with ID 17, so A's own table is not moved by
    // the test before the lookup does it.
    ASSERT_TRUE(otherArticles->FindKey({17}));
    const QString artn = otherArticles->FieldByName("ARTN")->AsString();
    const int result = EditParts([&](TFPartListController* e) {
        e->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(e, widgetkit::kStateWaitMs));
        const auto key = [&](Qt::Key k) {
            KeyClick(QApplication::focusWidget() ? QApplication::focusWidget() : e->DG, k);
            ProcessEvents();
        };
        TDataGridModel& grid = *e->Grid();
        const int last = grid.RowCount() - 1;
        // the cell's first line (a second line of text may stand below it)
        MouseClick(e->DG->viewport(),
                   e->DG->CellRect(grid.IndexOfFieldName(u"Bezeichnung1"), last).topLeft() + QPoint(8, 6));
        ProcessEvents();
        // A list may already end in an empty line; then that one is used. Down on it would not be
        // needed, and the checks below require the current row to be the empty last one.
        if (!IsEmptyPartListRow(grid, last))
            key(Qt::Key_Down);   // a new line
        const int row = grid.RowCount() - 1;
        ASSERT_EQ(grid.Row(), row);
        ASSERT_TRUE(IsEmptyPartListRow(grid, row));
        // Right goes from the name to the column of the article number, which is where F3 looks up
        // the typed text.
        key(Qt::Key_Right);
        TypeText(QApplication::focusWidget() ? QApplication::focusWidget() : e->DG, artn);
        ProcessEvents();
        key(Qt::Key_F3);
        ASSERT_EQ(grid.GetArticleID(row), 17);
        ClickOk(e);
        EXPECT_FALSE(e->isVisible());
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_EQ(result, 3);   // the price follows the new total
    otherArticles->Refresh();
    db::SqlTable lists(&other, "PARTLIST", "IDORGPART");
    lists.Open();
    ASSERT_TRUE(lists.FindKey({set.ID}));
    // Read from the table on B's connection, so the check does not lean on anything A's side may
    // still hold in memory.
    const TPartListContent stored = ReadPartListText(PartListTextFromBytes(lists.FieldByName("DATA")->AsBytes()));
    ASSERT_FALSE(stored.lines.isEmpty());
    EXPECT_EQ(stored.lines.last()[plfArtikelnummer], artn);
}

// B renews the prices while A edits: A's "OK" is refused and names the new price; the
// renewal stays.
TEST_P(PartsModeOn, RenewalThenStaleSaveKeepsTheRenewal)
{
    QString renewed;
    const double before = set.VKEU;
    const int result = EditParts([&](TFPartListController* e) {
        TypeIntoCell(e, "Stueck", 1, "7");
        bool isId = false;
        // The renewal needs a line that refers to an article, as it raises that article's price
        // and lets the set's price follow.
        const int lineArticle = Cell(e, "ID_Artikel", 1).toInt(&isId);
        ASSERT_TRUE(isId);
        // A failed ASSERT_ in the helper would only leave the helper. The wrapper passes the
        // failure on, so the test does not go on without a renewal.
        ASSERT_NO_FATAL_FAILURE(RaisePriceAndRenewOnOtherWorkstation(*otherArticles, lineArticle));
        renewed = Stored();

        answers = {false};
        ClickOk(e);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].contains("Der Verkaufspreis (VKEU) des Artikels wurde von ")) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains("Stückliste neu laden?"));
        EXPECT_TRUE(e->isVisible());
        EXPECT_EQ(Cell(e, "Stueck", 1), "7");
    });
    // A's window stays open after "Nein" and is cancelled by the helper, hence 0. A's price in
    // memory is the old one, while the store keeps the renewed one.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(set.VKEU, before);
    EXPECT_EQ(Stored(), renewed);
}

// Nobody else wrote since the editor opened: "OK" saves without a question.
TEST_P(PartsModeOn, SaveGoesThroughWhenNothingElseChanged)
{
    const int result = EditParts([&](TFPartListController* e) {
        TypeIntoCell(e, "Stueck", 1, "7");
        ClickOk(e);
        EXPECT_FALSE(e->isVisible());
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_NE(result, 0);
    EXPECT_TRUE(Stored().startsWith("7 ")) << Stored().toStdString();
}

// The set's price set to 10000 elsewhere: the editor's total is that price, and "Übernehmen" without
// a change writes neither the list (its prices scaled on loading) nor the price.
TEST_P(PartsModeOn, UebernehmenWithoutAChangeWritesNothing)
{
    // The names are taken from the opened database and quoted, as the two kinds of server may
    // spell a table's name differently.
    const QString lists = db::QuoteIdentifier(other.TableSchema("PARTLIST").name);
    const QString articleTable = db::QuoteIdentifier(other.TableSchema("ArtikelMain").name);
    // Plain SQL changes the price alone, so the stored list no longer adds up to it. That forces
    // the editor to scale the prices when it loads the list.
    db::Query(other, "UPDATE " + articleTable + " SET \"VKEU\" = 10000 WHERE \"ID\" = ?").Bind(set.ID).Exec();
    articles->Refresh();
    ASSERT_TRUE(articles->Locate(QStringLiteral("ID"), set.ID));
    LoadPartFromDataSet(set, *articles, false, true);
    const auto storedList = [&] {
        return db::Query(other, "SELECT \"DATA\" FROM " + lists + " WHERE \"IdOrgPart\" = ?").Bind(set.ID).Scalar().toByteArray();
    };
    const QByteArray before = storedList();
    TCurrency total;
    const int result = EditParts([&](TFPartListController* e) {
        // Turned into a currency value, so that the comparison with "10000" is not upset by a tiny
        // error left from scaling.
        total = TCurrency::FromDouble(double(e->ListTotal()));
        ClickOk(e);
        EXPECT_FALSE(e->isVisible());
    });
    EXPECT_EQ(total.ToText(), "10000");
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_EQ(result, 0);
    // The bytes are compared, not the parsed lines: even a list rewritten with the same meaning
    // would count as a write.
    EXPECT_EQ(storedList().toStdString(), before.toStdString());
    EXPECT_EQ(TCurrency::FromDouble(StoredArticle("VKEU").toDouble()).ToText(), "10000");
}

// "Übernehmen" of a list whose total has more digits than the price column gives back: neither
// list nor price is stored, the box says why and the editor stays with the lines; a total the
// column keeps is then stored with its list.
TEST_P(PartsModeOn, ATotalThePriceColumnCannotKeepIsNotTaken)
{
    const QString before = Stored();
    const int result = EditParts([&](TFPartListController* e) {
        TypeIntoCell(e, "Stueck", 1, "1234567");
        // 1234567 * 12345678,91 is about 15.2 million millions: 14 digits before the comma and two
        // after it, one more than the 15 the column keeps.
        TypeIntoCell(e, "Einzelbetrag", 1, "12345678,91");
        ClickOk(e);
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        EXPECT_TRUE(boxes[0].startsWith("<b>Die Stückliste wurde nicht gespeichert.</b>")) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains("höchstens 15 Stellen")) << boxes[0].toStdString();
        EXPECT_TRUE(e->isVisible());
        EXPECT_EQ(e->Grid()->FieldCell("Stueck", 1), "1234567");
        EXPECT_EQ(Stored(), before);
        // With 1,23 the line is worth 1.518.517,41, which fits. The quantity typed earlier is
        // still in the row, so only the price has to be corrected.
        TypeIntoCell(e, "Einzelbetrag", 1, "1,23");
        ClickOk(e);
        EXPECT_FALSE(e->isVisible());
    });
    EXPECT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_NE(result, 0);
    EXPECT_TRUE(Stored().startsWith("1234567 ")) << Stored().toStdString();
}

// A opens the set in the article editor; B then stores a new price for it (a list save, a
// renewal). A changes only Bezeichnung2 and clicks "Übernehmen": Bezeichnung2 is stored, B's
// price and list stay, and nobody is asked.
TEST_P(PartsModeOn, ArticleEditorStoresOnlyWhatItsUserChanged)
{
    // The renewal has to hit an article used in the set, so the first line of the stored list
    // supplies its ID.
    const auto renewLineArticle = [this] {
        TPartListResult list;
        GetArticlePartListText(articles.get(), set.ID, true, list);
        const TPartListContent lines = ReadPartListText(list.Text);
        ASSERT_FALSE(lines.lines.isEmpty());
        ASSERT_NO_FATAL_FAILURE(RaisePriceAndRenewOnOtherWorkstation(*otherArticles, lines.lines[0][plfIDArtikel].toInt()));
    };
    const struct {
        const char* name;
        std::function<void()> other;
    } cases[] = {
        {"list saved on B", [this] { SaveOnB(2, "2"); }},
        {"renewal on B", renewLineArticle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TFArtAppend> form = OpenArticleEditor();
        const double loaded = set.VKEU;
        ASSERT_NO_FATAL_FAILURE(c.other());
        const QString afterB = Stored();
        const double price = StoredArticle("VKEU").toDouble();
        // If B's save left the price as it was, a wrongly restored old price could not be noticed,
        // so the two have to differ as shown to the user.
        ASSERT_NE(AmountText(price), AmountText(loaded));
        const QString name2 = QStringLiteral("Zweite Zeile %1").arg(c.name);
        TypeAndTab(form->s4, name2);
        Click(form->Fok);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        EXPECT_EQ(form->ModalResult(), mrOk);
        EXPECT_EQ(form->Result(), set.ID);
        EXPECT_EQ(StoredArticle("BZL").toString(), name2);
        // Only the changed field may be written. Storing the whole record as it was loaded would
        // bring back the old price and undo B's save.
        EXPECT_EQ(StoredArticle("VKEU").toDouble(), price);
        EXPECT_EQ(Stored(), afterB);
        boxes.clear();
    }
}

// A types a new VK/Netto while B stores another price: "Übernehmen" names the price as loaded
// and as stored and asks. "Nein" stores nothing and keeps the typed price; "Ja" shows the stored
// price and stores nothing; the next "Übernehmen" stores without a question and keeps B's price.
TEST_P(PartsModeOn, ArticleEditorAsksWhenAPriceItsUserTypedChangedElsewhere)
{
    std::unique_ptr<TFArtAppend> form = OpenArticleEditor();
    const double loaded = set.VKEU;
    const QString factor = form->s9->text();
    const QVariant storedFactor = StoredArticle("CFAC");
    // the method that works the factor out of a selling price ("Aus" keeps it)
    form->DAutoCalcType->setFocus();
    ProcessEvents();
    form->DAutoCalcType->SetItemIndex(form->DAutoCalcType->Items().indexOf(QStringLiteral("VK/Fak berech.")));
    ProcessEvents();
    TypeAndTab(form->s10, "4321,5");
    const QString typed = form->s10->text();
    // Without a changed factor the later check that it goes back would prove nothing.
    ASSERT_NE(form->s9->text(), factor);   // worked out from the typed price
    ASSERT_NO_FATAL_FAILURE(SaveOnB(2, "2"));
    const QString afterB = Stored();
    const double price = StoredArticle("VKEU").toDouble();

    answers = {false};
    Click(form->Fok);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("wurde inzwischen in einem anderen Fenster oder an einem anderen Arbeitsplatz geändert")) << boxes[0].toStdString();
    // The box names three values: the price as this window loaded it, the one stored now, and the
    // input, formatted as "4.321,50" although it was typed as "4321,5".
    EXPECT_TRUE(boxes[0].contains("<b>Verkaufspreis (VKEU)</b> wurde von " + AmountText(loaded) + " auf " +
                                  AmountText(price) + " geändert; Ihre Eingabe: 4.321,50"))
        << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains("Die gespeicherten Werte übernehmen?"));
    EXPECT_NE(form->ModalResult(), mrOk);
    EXPECT_EQ(form->s10->text(), typed);
    EXPECT_EQ(Stored(), afterB);

    answers = {true};
    Click(form->Fok);
    ASSERT_EQ(boxes.size(), 2) << boxes.join("\n|").toStdString();
    EXPECT_EQ(Stored(), afterB);
    EXPECT_NE(form->ModalResult(), mrOk);
    // The field shows thousands dots, which are removed before the text is read as a number.
    EXPECT_NEAR(SafeStrToFloat(QString(form->s10->text()).remove('.')), price, 0.005);
    // the factor worked out from the refused price goes with it
    EXPECT_EQ(form->s9->text(), factor);

    // The stored price is now the editor's starting value and no input of the user differs from
    // it, so this save meets no conflict.
    Click(form->Fok);
    EXPECT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
    EXPECT_EQ(form->ModalResult(), mrOk);
    EXPECT_EQ(Stored(), afterB);
    // Neither the price nor the factor derived from it may be written, since the user gave up the
    // price they came from.
    EXPECT_EQ(StoredArticle("CFAC"), storedFactor);
}

// "Stückliste" from the article editor, a quantity, "Übernehmen": the lines and their total as
// the article's price are stored together. Then "Abbrechen" and "Nein" (or the editor's
// "Übernehmen") keep both, the editor shows the stored price, and a question says what is stored.
TEST_P(PartsModeOn, ArticleEditorListIsStoredWithItsPrice)
{
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "Abbrechen, Nein" : "Übernehmen");
        std::unique_ptr<TFArtAppend> form = OpenArticleEditor();
        // The second round starts from the list the first one stored. A different quantity makes
        // sure that it is a change again.
        const QString quantity = cancel ? "7" : "8";
        double total = 0;
        InEditorModalLoop(
            [&](TFPartListController* e) {
                TypeIntoCell(e, "Stueck", 1, quantity);
                total = double(e->ListTotal());
                ClickOk(e);
                EXPECT_FALSE(e->isVisible());
            },
            [&] {
                // The click on "Stückliste" runs the part-list window and returns when it is
                // closed. The 0 is there only because the helper has to return something; the
                // checks look at the stored data.
                Click(form->fpartlist);
                return 0;
            });
        ASSERT_GT(total, 0);
        EXPECT_TRUE(Stored().startsWith(quantity + " ")) << Stored().toStdString();
        // Compared before the article editor itself is saved or cancelled: the price is stored by
        // the list's own "Übernehmen", not by the window around it.
        EXPECT_EQ(AmountText(StoredArticle("VKEU").toDouble()), AmountText(total));
        EXPECT_NEAR(SafeStrToFloat(QString(form->s10->text()).remove('.')), total, 0.005);
        answers = {false};
        Click(cancel ? form->FlatButton_cancel : form->Fok);
        // The question is allowed to come or not, but if it comes it has to say that list and
        // price are already stored, so that "Nein" is not taken for undoing them.
        for (const QString& box : boxes)
            EXPECT_TRUE(box.startsWith("Die Stückliste und ihre Summe als Verkaufspreis sind gespeichert.")) << box.toStdString();
        if (cancel && !boxes.isEmpty())
            Click(form->FlatButton_cancel);
        EXPECT_EQ(form->ModalResult(), cancel ? mrCancel : mrOk);
        EXPECT_TRUE(Stored().startsWith(quantity + " ")) << Stored().toStdString();
        EXPECT_EQ(AmountText(StoredArticle("VKEU").toDouble()), AmountText(total));
        boxes.clear();
    }
}

// B saves the list while A has it open from the article editor; A's "Übernehmen" there is
// refused, "Ja" loads B's list and price, A closes the window: the editor shows B's price and
// its "Übernehmen" keeps it. The purchase price A never touched stays as loaded, on the screen
// and in the store.
TEST_P(PartsModeOn, ArticleEditorTakesThePriceOfAListReloadedInItsWindow)
{
    std::unique_ptr<TFArtAppend> form = OpenArticleEditor();
    // The purchase price is noted as stored and as shown, since taking over B's selling price
    // could wrongly carry this field along.
    const QVariant purchase = StoredArticle("EKEU");
    const QString purchaseShown = form->s8->text();
    QString afterB;
    InEditorModalLoop(
        [&](TFPartListController* e) {
            ASSERT_NO_FATAL_FAILURE(SaveOnB(2, "2"));
            afterB = Stored();
            TypeIntoCell(e, "Stueck", 1, "7");
            // "Ja" reloads B's list, which drops A's 7 and leaves the list unchanged in this
            // window. Only B's price goes back to the article editor behind it.
            answers = {true};
            ClickOk(e);
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes[0].contains("Stückliste neu laden?"));
            EXPECT_EQ(Cell(e, "Stueck", 2), "2");
            MouseClick(e->fbreak, e->fbreak->rect().center());
            ProcessEvents();
            EXPECT_FALSE(e->isVisible());
        },
        [&] {
            Click(form->fpartlist);
            return 0;
        });
    const double price = StoredArticle("VKEU").toDouble();
    EXPECT_NEAR(SafeStrToFloat(QString(form->s10->text()).remove('.')), price, 0.005);
    EXPECT_EQ(form->s8->text(), purchaseShown);
    boxes.clear();
    // The refusal is there in case a question comes after all: it would then be recorded and not
    // accepted, and the check for an empty box list fails.
    answers = {false};
    Click(form->Fok);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_EQ(form->ModalResult(), mrOk);
    EXPECT_EQ(StoredArticle("VKEU").toDouble(), price);
    EXPECT_EQ(StoredArticle("EKEU"), purchase);
    EXPECT_EQ(Stored(), afterB);
}

// The server goes away while a new article is typed: "Anlegen" says first that the article was not
// stored and keeps the window and what was typed; once the server is back, "Anlegen" stores it once.
TEST_P(PartsModeOn, NewArticleWithTheServerAwaySaysNothingWasStored)
{
    // Only a remote server can be lost during a session; the local one would give the test nothing
    // to break.
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session to lose";
    TPartClass article;
    article.Reset(*GetTorvelSettings().PriceGroups, false, true);
    article.MWST = 19;
    std::unique_ptr<TFArtAppend> form(
        CreateForm<TFArtAppend>(&article, articles.get(), std::function<void(bool)>(), 0, 0));
    form->LoadArticle();
    ShowOffscreen(form.get());
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), widgetkit::kStateWaitMs));
    const QString name = QStringLiteral("Neu ohne Server");
    TypeAndTab(form->s3, name);
    // Counts by walking through the whole table on B's connection, so an article stored twice is
    // found as well as one not stored.
    const auto storedWithName = [&] {
        otherArticles->Refresh();
        int n = 0;
        for (otherArticles->First(); !otherArticles->Eof(); otherArticles->Next())
            n += otherArticles->FieldByName("BZK")->AsString() == name;
        return n;
    };
    {
        // Takes the server away from A's connection. The block ends before the first count, as
        // that count needs a server that answers.
        testsupport::ServerAway away(other, {start.Connection.get()});
        Click(form->Fok);
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        EXPECT_TRUE(boxes[0].contains("Der Artikel wurde nicht gespeichert.")) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains("Ihre Eingaben bleiben im Fenster")) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains("nicht erreichbar")) << boxes[0].toStdString();
        EXPECT_NE(form->ModalResult(), mrOk);
        EXPECT_EQ(form->s3->text(), name);
        away.Back();
    }
    EXPECT_EQ(storedWithName(), 0);
    Click(form->Fok);
    EXPECT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_EQ(form->ModalResult(), mrOk);
    // Exactly one: the attempt without a server must not have left a record that the second click
    // then doubles.
    EXPECT_EQ(storedWithName(), 1);
}

// The server goes away while the article editor is open: "Übernehmen" says that the article was
// not stored and keeps the window and what was typed, at every click; once the server is back,
// "Übernehmen" stores it. With an article number the check of the number meets the lost server
// first; without one, reading the record again before writing does.
TEST_P(PartsModeOn, ArticleEditorWithTheServerAwaySaysNothingWasStored)
{
    if (!db->remote())
        GTEST_SKIP() << "the local server has no session to lose";
    struct Case {
        const char* name;
        QString number;   // the article number typed before the server goes
    };
    const Case cases[] = {
        {"with an article number", QStringLiteral("A-4711")},
        {"without an article number", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        std::unique_ptr<TFArtAppend> form = OpenArticleEditor();
        const QVariant loaded = StoredArticle("BZL");
        const QString typed = QStringLiteral("Zweite Zeile ohne Server %1").arg(c.name);
        TypeAndTab(form->s6, QStringLiteral("B-0815"));
        TypeAndTab(form->s5, c.number);
        TypeAndTab(form->s4, typed);
        {
            testsupport::ServerAway away(other, {start.Connection.get()});
            // Two clicks, and one more box after each: the first failure must not leave the editor
            // in a state where the next click stays silent or closes the window.
            for (int attempt = 1; attempt <= 2; ++attempt) {
                Click(form->Fok);
                ASSERT_EQ(boxes.size(), attempt) << boxes.join("|").toStdString();
                EXPECT_TRUE(boxes.last().contains("Der Artikel wurde nicht gespeichert")) << boxes.last().toStdString();
                EXPECT_TRUE(boxes.last().contains("Ihre Eingaben bleiben im Fenster")) << boxes.last().toStdString();
                EXPECT_TRUE(boxes.last().contains("nicht erreichbar")) << boxes.last().toStdString();
                EXPECT_NE(form->ModalResult(), mrOk);
                EXPECT_EQ(form->s4->text(), typed);
                EXPECT_EQ(form->s5->text(), c.number);
            }
            away.Back();
            // The third click stores with the same window and input as the two before. No box is
            // added, so the count checked below stays at 2.
            Click(form->Fok);
        }
        EXPECT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
        EXPECT_EQ(form->ModalResult(), mrOk);
        EXPECT_NE(StoredArticle("BZL"), loaded);
        EXPECT_EQ(StoredArticle("BZL").toString(), typed);
        // In the second case the number typed in the first one has been cleared, so an empty
        // number is stored as well and not treated as "unchanged".
        EXPECT_EQ(StoredArticle("ARTN").toString(), c.number);
    }
}

// The article's part-list window: F9 with text but no lines on the clipboard shows the real box;
// Enter closes it and the next key goes to the grid the user was in.
TEST_F(PartListEditor, AfterTheBoxOfF9WithNoLinesTheKeysGoBackToTheGrid)
{
    OpenDemo();
    ASSERT_TRUE(GoToArticle("SET-00001"));
    TPartClass set;
    LoadPartFromDataSet(set, *articles, false, true);
    QStringList boxes;
    // Records the text, arranges the Enter key and then runs the box itself. The key has to be
    // arranged first, because running the box blocks until it is closed.
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        boxes << r.text;
        widgetkit::KeyIntoNextModal(Qt::Key_Return);
        return RunMessageBoxForm(r);
    });
    QString focusAfter;
    // -1 is no result of a single step down, so a body that ends early at one of its ASSERTs
    // cannot pass the last check.
    int rowAfter = -1;
    EditParts(set, [&](TFPartListController* e) {
        e->DG->setFocus(Qt::MouseFocusReason);
        ProcessEvents();
        ASSERT_TRUE(e->DG->hasFocus() || (QApplication::focusWidget() && e->DG->isAncestorOf(QApplication::focusWidget())));
        const int row = e->DG->Row();
        // Looks like a line with tabs, as copied from a table, but is not in the format the part
        // list copies its lines in. F9 therefore has to say that there are none.
        QApplication::clipboard()->setText(QStringLiteral("4711\tSchraube M6\t2\t1,50\n"));
        widgetkit::KeyClick(QApplication::focusWidget(), Qt::Key_F9);
        // The box is gone only when the editor is the active modal window again. Looking at the
        // focus earlier would find the box's button.
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.size() == 1 && QApplication::activeModalWidget() == e; },
                                    widgetkit::kStateWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == e; }, widgetkit::kStateWaitMs));
        ProcessEvents();
        QWidget* focus = QApplication::focusWidget();
        focusAfter = focus ? QString::fromLatin1(focus->metaObject()->className()) + " " + focus->objectName() : "none";
        EXPECT_TRUE(focus && (focus == e->DG || e->DG->isAncestorOf(focus))) << focusAfter.toStdString();
        // Sent to the widget that has the focus, as the window system would do. If the grid had
        // not got the focus back, the current row would not move by one.
        widgetkit::KeyClick(focus, Qt::Key_Down);
        ProcessEvents();
        rowAfter = e->DG->Row() - row;
    });
    // The hook refers to this test's local list and is removed before that list goes out of scope.
    SetMessageBoxHook({});
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains("keine Stücklistenzeilen")) << boxes[0].toStdString();
    EXPECT_EQ(rowAfter, 1) << focusAfter.toStdString();
}
