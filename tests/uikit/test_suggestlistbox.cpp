// Tests of the suggestion list under an edit: typing, matching, clicks, lifetimes, history.
#include <gtest/gtest.h>

#include "editcontrols/popupwindow.h"
#include "platform/colors.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "foundation/glyphs.h"
#include "editcontrols/suggestlistbox.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>
#include <memory>

using namespace widgetkit;

namespace {
// A form with one edit of type E and a box on it, typing through real keys.
template <class E>
struct Form {
    // The window owns the edit as its child. Members are destroyed in reverse order, so the box
    // goes first, while the edit it is attached to still exists.
    QWidget window;
    E* edit = new E(&window);
    std::unique_ptr<TSuggestListBox> box = std::make_unique<TSuggestListBox>();
    explicit Form(const QStringList& entries)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        window.resize(600, 300);
        // The window is shown before the edit asks for the focus, because a widget in a hidden
        // window does not get it yet.
        ShowOffscreen(&window);
        edit->setFocus();
        box->SetEdit(edit);
        for (const QString& e : entries)
            box->Entries.Add(e);
    }
    // The box may have no list before it first opens, and that counts as no rows. After a list has
    // closed for lack of matches, its items must be empty too, as MatchingRules expects.
    QStringList Rows() const { return box->List() ? box->List()->Items() : QStringList(); }
};

// Types any characters (QTest types ASCII only).
void TypeAny(QWidget* w, const QString& text)
{
    // The key code is 0 and the character travels as the event's text, which is enough for the
    // edits to insert it. Press and release both go out, as with a real key.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

// One name for reading the content, so that the typed tests need not know which edit class they
// run with.
QString Text(QLineEdit* e) { return e->text(); }
QString Text(QPlainTextEdit* e) { return e->toPlainText(); }
QString Text(QTextEdit* e) { return e->toPlainText(); }

template <class E>
class SuggestOnEdits : public ::testing::Test {};
using EditTypes = ::testing::Types<QLineEdit, QPlainTextEdit, QTextEdit>;
// Runs each TYPED_TEST of the suite once per edit class: single line, plain text and rich text.
TYPED_TEST_SUITE(SuggestOnEdits, EditTypes);
} // namespace

TYPED_TEST(SuggestOnEdits, TypingOpensAndEnterInserts)
{
    Form<TypeParam> f({"Müller", "Mustermann", "MUSIK"});
    TypeText(f.edit, "mu");
    EXPECT_FALSE(f.box->Shown());   // the minimum is 3 when unset
    TypeText(f.edit, "s");
    ASSERT_TRUE(f.box->Shown());
    // "Müller" is left out because "ü" does not count as "u". The other two match without regard
    // to case and keep the order in which they were added.
    EXPECT_EQ(f.Rows(), QStringList({"Mustermann", "MUSIK"}));
    EXPECT_EQ(f.box->SearchText(), "mus");
    EXPECT_TRUE(f.box->IsActive());

    // Nothing is selected when the list opens: the first Down goes to row 0, the second to row 1.
    // From there the selection wraps in both directions.
    KeyClick(f.edit, Qt::Key_Down);
    KeyClick(f.edit, Qt::Key_Down);
    EXPECT_EQ(f.box->List()->ItemIndex(), 1);
    KeyClick(f.edit, Qt::Key_Down);   // from the last row to the first
    EXPECT_EQ(f.box->List()->ItemIndex(), 0);
    KeyClick(f.edit, Qt::Key_Up);
    EXPECT_EQ(f.box->List()->ItemIndex(), 1);

    // Press and release are sent separately because they do different things: the press inserts
    // the entry and closes the list, the release ends the active state.
    KeyPress(f.edit, Qt::Key_Return);
    EXPECT_FALSE(f.box->Shown());
    EXPECT_TRUE(f.box->IsActive());   // until the Enter is released
    KeyRelease(f.edit, Qt::Key_Return);
    EXPECT_FALSE(f.box->IsActive());
    // The entry replaces the typed "mus" rather than being appended to it, and one blank follows.
    EXPECT_EQ(Text(f.edit), "MUSIK ");   // no line break in a memo
}

TYPED_TEST(SuggestOnEdits, ReadOnlyInsertsNothing)
{
    Form<TypeParam> f({"Schraube"});
    f.edit->setReadOnly(true);
    f.box->Entries.Add("Schrank");
    f.box->MinWordLength = 1;
    f.box->DblClickTrigger = true;
    f.box->F2Trigger = true;
    // The edit is empty, so F2 can only bring up a list because of this setting; it then shows all
    // entries, including the one added after the box was attached.
    f.box->ShowAllWhenEmpty = true;
    KeyClick(f.edit, Qt::Key_F2);
    ASSERT_TRUE(f.box->Shown());
    EXPECT_EQ(f.Rows(), QStringList({"Schraube", "Schrank"}));
    const QImage shot = Render(f.box->List());
    // A list for a read-only edit is painted in the button face colour. The screenshot is saved
    // only if the check fails, since GoogleTest evaluates the streamed part just then.
    EXPECT_GT(CountColor(shot, QRect(10, 2, 10, 10), ToQColor(tcolor::clBtnFace)), 0)
        << SaveScreenshot(shot, "suggest_readonly").toStdString();
    KeyClick(f.edit, Qt::Key_Return);
    EXPECT_EQ(Text(f.edit), "");
}

TEST(SuggestListBox, MatchingRules)
{
    Form<QLineEdit> f({"Müller", "Mustermann", "MUSIK", "Éclair", "max@x.de", "Max <max@x.de>", "éte"});
    // With a minimum of 1, single letters such as "é" already search.
    f.box->MinWordLength = 1;
    const struct {
        QString typed;
        QStringList rows;
    } cases[] = {
        {"mu", {"Mustermann", "MUSIK"}},
        {"MÜ", {"Müller"}},
        {"é", {"éte"}},   // the entry side lowers only A-Z, Ä, Ö and Ü
        {"É", {"éte"}},
        {"max@x", {"max@x.de"}},
        {"a.m", {"Müller", "Mustermann", "MUSIK", "max@x.de", "Max <max@x.de>"}},   // only the letter after the full stop
        {"zz", {}},
    };
    for (const auto& c : cases) {
        f.edit->clear();
        TypeAny(f.edit, c.typed);
        EXPECT_EQ(f.Rows(), c.rows) << c.typed.toStdString();
        // The list must be open exactly when there are rows, so "zz" also has to close what the
        // case before left open.
        EXPECT_EQ(f.box->Shown(), !c.rows.isEmpty());
    }
}

TEST(SuggestListBox, ThousandRowsTwentyHigh)
{
    Form<QLineEdit> f({});
    for (int i = 0; i < 1500; ++i)
        f.box->Entries.Add(QString("Artikel %1").arg(i));
    TypeText(f.edit, "art");
    ASSERT_TRUE(f.box->Shown());
    TDCPopupListBox* list = f.box->List();
    // All 1500 entries match "art", but the list stops at 1000 rows. It shows 20 of them at a
    // time, plus 2 pixels.
    EXPECT_EQ(list->Count(), 1000);
    EXPECT_EQ(list->height(), 20 * f.box->ItemHeight() + 2);
    EXPECT_GT(f.box->ItemHeight(), 0);
    KeyClick(f.edit, Qt::Key_PageDown);   // first press selects the first row
    KeyClick(f.edit, Qt::Key_PageDown);
    // A page is 20 rows, so the second press moves from row 0 to row 20. Escape then closes the
    // list and leaves the typed text alone.
    EXPECT_EQ(list->ItemIndex(), 20);
    KeyClick(f.edit, Qt::Key_Escape);
    EXPECT_FALSE(f.box->Shown());
    EXPECT_EQ(f.edit->text(), "art");
}

TEST(SuggestListBox, LineBreakEntriesAndHtml)
{
    Form<QPlainTextEdit> f({"a<br>b", "<b>X</b> & Co"});
    f.box->MinWordLength = 1;
    TypeText(f.edit, "a");
    ASSERT_TRUE(f.box->Shown());
    KeyClick(f.edit, Qt::Key_Return);
    // "<br>" in an entry turns into a real line break on insertion, the reverse of what
    // AddSelectionToHistory stores. The second entry does not match "a", so Enter takes the first.
    EXPECT_EQ(f.edit->toPlainText(), "a\nb ");
}

TEST(SuggestListBox, ClickAccepts)
{
    Form<QLineEdit> f({"Schraube", "Schrank"});
    TypeText(f.edit, "Sch");
    ASSERT_TRUE(f.box->Shown());
    TDCPopupListBox* list = f.box->List();
    const QRect second = list->ItemRect(1);
    // ItemRect gives viewport coordinates, so the mouse events go to the viewport. The pointer
    // moves onto the second row before it clicks, as a user's would.
    MouseMove(list->viewport(), second.center());
    MouseClick(list->viewport(), second.center());
    // Lets events queued by the click run before text and list are checked.
    ProcessEvents();
    EXPECT_EQ(f.edit->text(), "Schrank ");
    EXPECT_FALSE(f.box->Shown());
}

TEST(SuggestListBox, LifetimesDoNotCrash)
{
    {
        Form<QLineEdit> f({"Schraube"});
        TypeText(f.edit, "Sch");
        ASSERT_TRUE(f.box->Shown());
        // After this the edit must work as a plain one: nothing may still point to the box that
        // was attached to it.
        f.box.reset();   // box first, list open
        TypeText(f.edit, "r");
        EXPECT_EQ(f.edit->text(), "Schr");
    }
    {
        Form<QTextEdit> f({"Schraube"});
        TypeText(f.edit, "Sch");
        ASSERT_TRUE(f.box->Shown());
        // Deleting the child also takes it out of the window, so it is not deleted twice. The box
        // is still alive, and its calls below must cope with having no edit.
        delete f.edit;   // edit destroyed while its list shows
        f.box->TextChanged();
        f.box->CloseList();
        ProcessEvents();
    }
}

TEST(SuggestListBox, HistoryFileFeedsTheBox)
{
    const QString file = GetHistoryFileName(21);
    testsupport::WriteFile(file, "Winkel\r\nWinde\r\n");
    Form<QLineEdit> f({});
    // The box gets no entries and no explicit load, just the number. Typing has to make it read
    // the history file by itself.
    f.box->HistoryNumber = 21;
    TypeText(f.edit, "win");
    EXPECT_EQ(f.Rows(), QStringList({"Winkel", "Winde"}));
}

TEST(SuggestListBox, ContextMenuOnlyWithAnEditor)
{
    // What this editor does is irrelevant; its presence alone adds the two commands to the menu.
    struct Editor : TSuggestionEditor {
        bool EditSuggestions(TSuggestHistory&, QStringList&, int, int, int&) override { return false; }
    };
    Form<QLineEdit> f({});
    // The caller owns the menu it is given, hence the unique_ptr.
    std::unique_ptr<QMenu> plain(f.box->CreateContextMenu());
    auto captions = [](QMenu* m) {
        QStringList list;
        for (QAction* a : m->actions())
            list << a->text();
        return list;
    };
    EXPECT_FALSE(captions(plain.get()).contains("Vorschläge manuell bearbeiten"));
    f.box->Editor = std::make_unique<Editor>();
    f.edit->setText("Text");
    // The command that takes over the selection is expected to be enabled, so there must be
    // selected text.
    f.edit->selectAll();
    std::unique_ptr<QMenu> menu(f.box->CreateContextMenu());
    const QStringList c = captions(menu.get());
    // Stops before the last two captions are cut out. The extra commands are compared from the
    // end, so the standard entries before them may vary.
    ASSERT_GE(c.size(), 2);
    EXPECT_EQ(c.mid(c.size() - 2), QStringList({"Vorschläge manuell bearbeiten", "Markierung als Vorschlag übernehmen"}));
    EXPECT_TRUE(menu->actions().last()->isEnabled());
    EXPECT_NE(GetSuggestPopupDataModul()->ImageListEmptyFind->Count(), 0);
}
