// Tests of the suggesting search box: matches, terms, history, paste, menu, starting a search.
#include <gtest/gtest.h>

#include "editcontrols/popupwindow.h"
#include "manager/suggestcombobox.h"
#include "support/storedtexts.h"
#include "support/testsupport.h"
#include "support/waits.h"
#include "support/widgetkit.h"
#include "foundation/messagebox.h"
#include "uikit/oxmenu.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QVBoxLayout>

using namespace widgetkit;

namespace {
// Drives the suggesting search box with keys, mouse and clipboard, and checks its popup rows,
// terms, context menu and history file. ComboForm hosts one box in an offscreen window, sets its
// history number before showing it and gives it the focus. Terms added under a number are saved to
// that number's file, from which a later box with the same number offers them again. Several tests
// rely on this by letting one form end before the next is made.
struct ComboForm {
    QWidget window;
    // The window is the parent and deletes the box. It must stay declared before this member,
    // whose initialiser takes its address.
    TSuggestComboBox* box = new TSuggestComboBox(&window);
    explicit ComboForm(int number = -1)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(box);
        window.resize(400, 200);
        box->SetHistoryNumber(number);
        ShowOffscreen(&window);
        box->setFocus();
    }
    void Add(const QStringList& terms)
    {
        TCallBackHelperFunc holder;
        holder.Lines() = terms;
        box->AddTerms(box->HistoryNumber, false, holder);
    }
    // Before a popup list exists the pointer is null, which reads as no rows.
    QStringList Rows() const { return box->List() ? box->List()->Items() : QStringList(); }
};
} // namespace

TEST(SuggestComboBox, TypingListsMatchesAndChoosing)
{
    ComboForm f(40);
    f.Add({"Schraube", "schwarz", "Mutter"});
    TypeText(f.box, "sch");
    ASSERT_TRUE(f.box->Dropped());
    // Matching ignores case, so "sch" finds both spellings, and each row keeps its own capitals.
    EXPECT_EQ(f.Rows(), QStringList({"Schraube", "schwarz"}));
    EXPECT_EQ(f.box->text(), "sch");
    // The part still to be typed is bold, not the three letters already entered.
    EXPECT_EQ(f.box->RowHtml("Schraube"), "Sch<b>raube</b>");
    EXPECT_EQ(f.box->RowHtml("schwarz"), "sch<b>warz</b>");

    KeyClick(f.box, Qt::Key_Escape);
    EXPECT_FALSE(f.box->Dropped());
    EXPECT_EQ(f.box->text(), "sch");

    KeyClick(f.box, Qt::Key_Backspace);   // reopens on "sc"
    ASSERT_TRUE(f.box->Dropped());
    KeyClick(f.box, Qt::Key_Down);
    // Moving to a row already puts its text into the box; Enter then only has to close the list.
    EXPECT_EQ(f.box->text(), "Schraube");
    KeyClick(f.box, Qt::Key_Return);
    EXPECT_FALSE(f.box->Dropped());
    EXPECT_EQ(f.box->text(), "Schraube");
}

TEST(SuggestComboBox, ThousandMatchesAndFifteenRows)
{
    ComboForm f(41);
    QStringList terms;
    for (int i = 0; i < 1500; ++i)
        terms << QString("Artikel %1").arg(i, 4, 10, QChar('0'));
    f.Add(terms);
    TypeText(f.box, "art");
    ASSERT_TRUE(f.box->Dropped());
    // All 1500 terms match "art", but the list stops at 1000.
    EXPECT_EQ(f.box->List()->Count(), 1000);
    // Fifteen rows plus the border at top and bottom; the other rows are reached by scrolling.
    EXPECT_EQ(f.box->List()->height(), 15 * f.box->List()->ItemHeight() + 2 * f.box->List()->BorderWidth());
}

TEST(SuggestComboBox, TermsAndPermutations)
{
    QStringList list;
    TSuggestComboBox::AddWordPermutations("Winkelverbinder  verzinkt", list, 5);
    // The double space yields no empty word, so two words give 2! = 2 orders.
    EXPECT_EQ(list, QStringList({"verzinkt Winkelverbinder", "Winkelverbinder verzinkt"}));
    list.clear();
    TSuggestComboBox::AddWordPermutations("Winkel mit Loch", list, 5);   // one long word
    EXPECT_TRUE(list.isEmpty());
    TSuggestComboBox::AddWordPermutations("Alphaa Bravoo Charly Deltaa Echooo Foxtro Golfff", list, 5);
    // 720 is 6!, while seven words would give 5040: only six words are permuted, and the entry
    // checked below leaves out "Golfff".
    EXPECT_EQ(list.size(), 720);
    // removeDuplicates returns how many entries it removed, so 0 means that all orders differ.
    EXPECT_EQ(list.removeDuplicates(), 0);
    EXPECT_TRUE(list.contains("Alphaa Bravoo Charly Deltaa Echooo Foxtro"));

    ComboForm three(3);
    three.Add({"ab", "Mutter"});
    EXPECT_EQ(three.box->Terms(), QStringList({"Mutter"}));
    ComboForm four(4);
    four.Add({"ab", " Mutter "});
    // Number 4 keeps the short "ab" that number 3 drops. The blanks around "Mutter" are trimmed,
    // and the capital M sorts before the small a.
    EXPECT_EQ(four.box->Terms(), QStringList({"Mutter", "ab"}));

    EXPECT_EQ(TSuggestComboBox::NormalizeSearchText("Schraube\r\n  M8 "), "Schraube M8");
}

TEST(SuggestComboBox, HistoryIsReadBackByANewBox)
{
    {
        ComboForm first(3);
        first.Add({"Schraube", "Winkel"});
        EXPECT_TRUE(QFile::exists(GetHistoryFileName(3)));
        ComboForm other(3);   // live: a later save reaches it
        first.Add({"Dübel"});
        // The two terms added first plus "Dübel" make three, though nothing was added through this
        // box.
        EXPECT_EQ(other.box->TermCount(), 3);
    }
    // Both earlier boxes are gone by now, so the row found below can only come from what was
    // saved.
    ComboForm later(3);
    TypeText(later.box, "sch");
    EXPECT_EQ(later.Rows(), QStringList({"Schraube"}));
    EXPECT_EQ(later.box->text(), "sch");
}

TEST(SuggestComboBox, PasteNormalises)
{
    ComboForm f(42);
    QApplication::clipboard()->setText("Schraube\r\n  M8 ");
    f.box->PasteSearchText();
    EXPECT_EQ(f.box->text(), "Schraube M8");
    QApplication::clipboard()->setText(QString(1 << 20, QChar('x')));
    // Emptied first, so that the length checked below comes from the second paste alone.
    f.box->clear();
    f.box->PasteSearchText();   // a huge clipboard: no crash
    EXPECT_LE(f.box->text().size(), f.box->maxLength());
}

TEST(SuggestComboBox, ContextMenu)
{
    ComboForm f;
    QApplication::clipboard()->setText("<b>Mutter</b>");
    TSuggestPopupMenu* menu = f.box->PopupMenu();
    // The paste item shows the clipboard's text, so the menu is updated after the clipboard is
    // set.
    menu->UpdateMenu();
    EXPECT_FALSE(menu->SymbolItem()->Visible());
    ASSERT_TRUE(menu->PasteSearchItem());
    EXPECT_EQ(menu->IndexOf(menu->PasteSearchItem()), 2);
    // The clipboard's angle brackets are escaped, so its text is displayed literally and cannot
    // format the caption.
    EXPECT_EQ(menu->PasteSearchItem()->Caption(),
              "<b>Einfügen & suchen nach <br></b><font color=\"#808080\">[&lt;b&gt;Mutter&lt;/b&gt;]");
    ASSERT_TRUE(menu->ClearItem());
    EXPECT_EQ(menu->ClearItem()->Tag(), 1);
    EXPECT_FALSE(menu->ClearItem()->Enabled());   // no history number

    ComboForm g(43);
    g.Add({"Schraube"});
    g.box->PopupMenu()->UpdateMenu();
    TMenuItem* clear = g.box->PopupMenu()->ClearItem();
    ASSERT_TRUE(clear->Enabled());
    g.box->setText("x");
    // Calling the handler directly stands in for a click; it empties the terms, the typed text and
    // the history file together.
    clear->OnClick(clear);
    EXPECT_EQ(g.box->TermCount(), 0);
    EXPECT_EQ(g.box->text(), "");
    EXPECT_EQ(testsupport::ReadFile(GetHistoryFileName(43)), QByteArray());
}

TEST(SuggestComboBox, EmptyHintAndDisabledColour)
{
    ComboForm f;
    f.box->clearFocus();
    QWidget other(&f.window);
    other.setFocusPolicy(Qt::StrongFocus);
    // Another widget takes the focus, so both pictures show an empty, unfocused box and differ
    // only by the hint.
    other.setFocus();
    ProcessEvents();
    const QImage withHint = Render(f.box);
    f.box->SetEmptyHintOff(true);
    const QImage without = Render(f.box);
    EXPECT_NE(withHint, without);
    f.box->setEnabled(false);
    EXPECT_EQ(f.box->palette().color(QPalette::Base), QColor(0xE9, 0xE7, 0xE2));
    f.box->setEnabled(true);
    EXPECT_NE(f.box->palette().color(QPalette::Base), QColor(0xE9, 0xE7, 0xE2));
}

TEST(SuggestComboBox, ClickAndPasteSearchStartTheSearch)
{
    ComboForm f(44);
    f.Add({"Schraube", "Schrank"});
    // The search window sees the Enter the box gets.
    struct EnterCounter : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return)
                ++count;
            // Returning false passes the event on, so the box still handles the Enter that is
            // counted here.
            return false;
        }
    } enters;
    f.box->installEventFilter(&enters);
    int& searches = enters.count;
    TypeText(f.box, "sch");
    ASSERT_TRUE(f.box->Dropped());
    TDCPopupListBox* list = f.box->List();
    const QPoint second = list->ItemRect(1).center();
    MouseMove(list->viewport(), second);
    MouseClick(list->viewport(), second);
    ProcessEvents();
    EXPECT_FALSE(f.box->Dropped());
    EXPECT_EQ(f.box->text(), "Schraube");   // ordinal order: "Schrank" first
    EXPECT_EQ(searches, 1);

    QApplication::clipboard()->setText("  Mutter\r\nM8 ");
    f.box->PopupMenu()->UpdateMenu();
    TMenuItem* item = f.box->PopupMenu()->PasteSearchItem();
    ASSERT_TRUE(item);
    item->OnClick(item);
    // A line break alone is joined to one line and searched; the table rows further down are
    // refused.
    EXPECT_EQ(f.box->text(), "Mutter M8");
    EXPECT_FALSE(f.box->Dropped());
    EXPECT_EQ(searches, 2);

    // rows copied from a table: refused with a message, the text stays and no search starts
    QStringList messages;
    // Answers the message box in place of a user and keeps its text. The hook refers to the local
    // list, so it has to be removed before the test ends.
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        messages << r.text;
        return TMessageBoxAnswer{true, {}, {}};
    });
    QApplication::clipboard()->setText("Mutter M8\tMUT-8\r\nMutter M6\tMUT-6\r\n");
    f.box->PopupMenu()->UpdateMenu();
    // Fetched again after the update, because the item belongs to the clipboard text the menu was
    // last updated for.
    item = f.box->PopupMenu()->PasteSearchItem();
    ASSERT_TRUE(item);
    item->OnClick(item);
    // The message may appear only after the click handler has returned, so the test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, kStateWaitMs));
    SetMessageBoxHook({});
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("nur eine Zeile Text")) << messages[0].toStdString();
    EXPECT_EQ(f.box->text(), "Mutter M8");
    EXPECT_EQ(searches, 2);
}

// Search terms are saved to the history file and a box made later offers each
// exactly as it was taken; a file of the suite's other programs (Windows-1252,
// no mark) reads as before.
TEST(SuggestComboBox, HistoryTermsReadBackExactly)
{
    for (const testsupport::StoredTextCase& c : testsupport::kStoredTexts) {
        SCOPED_TRACE(c.name);
        // Each case starts without a file, so the later box can offer just the one text.
        QFile::remove(GetHistoryFileName(6));
        {
            ComboForm first(6);
            first.Add({c.text});
        }
        ComboForm later(6);
        later.box->LoadHistory();
        EXPECT_EQ(later.box->Terms(), QStringList({c.text}));
    }
    // The bytes d8 bc and c3 bc would also be valid UTF-8 pairs, but fc df is not, so the file as
    // a whole is read one byte per character. The literal is split before the "e" because the hex
    // escape would otherwise take it as another digit.
    testsupport::WriteFile(GetHistoryFileName(6), "Rohr \xd8\xbc Zoll\r\nM\xc3\xbcller\r\nGr\xfc\xdf" "e\r\n");
    ComboForm old(6);
    old.box->LoadHistory();
    QStringList terms = old.box->Terms();
    // Sorted so that the comparison does not depend on the order in which the box keeps its terms.
    terms.sort();
    EXPECT_EQ(terms, QStringList({QString::fromUtf8("Grüße"), QString::fromUtf8("MÃ¼ller"), QString::fromUtf8("Rohr Ø¼ Zoll")}));
}
