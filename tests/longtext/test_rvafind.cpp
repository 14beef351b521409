// Tests of finding and replacing in the long-text editor: dialogs, wrapping, replace all, errors.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <functional>
#include <string>

#include "longtext/actions/rvafind.h"
#include "rvatestkit.h"
#include "support/waits.h"

using rvatest::Boxes;
using rvatest::EditorWindow;

namespace {

// Drives the find, find-next and replace actions of the long-text editor through their real
// dialogs and checks what the user would see. FindWindow puts the three actions on one editor
// window; its helpers open a dialog and fill it in, and the tests then click buttons or send keys.
// Results are read from the editor's text and selection and from the message boxes that Boxes
// records. Those boxes pile up in Asked, so a test clears it before a step whose boxes it counts;
// a reply is queued in Answers, and a question with none queued counts as "Nein". Search scope,
// dialog texts and options stay set from one step to the next within a test.
struct FindWindow : EditorWindow {
    // The actions are created by member initialisers, after the EditorWindow base and before the
    // constructor body, so they exist by the time the panel gets its default control.
    TrvActionFind* Find = Add<TrvActionFind>();
    TrvActionFindNext* Next = Add<TrvActionFindNext>();
    TrvActionReplace* Replace = Add<TrvActionReplace>();
    // As the controller does for the active editor window.
    FindWindow() { Panel->SetDefaultControl(Edit()); }

    // The flags come in a different order from those of SetOptions, which takes match case, whole
    // word, down; a swapped pair of bools would still compile. FindDialog is read only after the
    // trigger, since that is what brings the dialog up.
    TrvaFindDialog* OpenFind(const QString& text, bool down = true, bool wholeWord = false, bool matchCase = false)
    {
        Find->trigger();
        Settle();
        Find->FindDialog->SetFindText(text);
        Find->FindDialog->SetOptions(matchCase, wholeWord, down);
        return Find->FindDialog;
    }
    // The editor gets the focus first, because a dialog opened earlier may still hold it. Whole
    // word is fixed to false, so a test that needs it has to call SetOptions itself.
    TrvaReplaceDialog* OpenReplace(const QString& text, const QString& by, bool down = true, bool matchCase = false)
    {
        Edit()->setFocus();
        Replace->trigger();
        Settle();
        Replace->ReplaceDialog->SetFindText(text);
        Replace->ReplaceDialog->SetReplaceText(by);
        Replace->ReplaceDialog->SetOptions(matchCase, false, down);
        return Replace->ReplaceDialog;
    }
    void SetScope(TrvSearchScope scope) { Panel->SetSearchScope(scope); }
};

// Compared word for word with the boxes shown, so a changed message has to be changed here too.
// Only this text has a placeholder; the tests fill it with arg().
const QString kNotFound = QStringLiteral("Suchtext '%1' nicht gefunden.");
const QString kAtEnd = QStringLiteral("Ende des Dokuments erreicht. Am Beginn des Dokuments fortsetzen?");
const QString kAtStart = QStringLiteral("Anfang des Dokuments erreicht. Am Ende des Dokuments fortsetzen?");

} // namespace

// F3 with nothing to search for yet has to open the find dialog; once a find text is set, the same
// key searches without showing the dialog.
TEST(RvaFind, FindNextFirstOpensTheDialogThenSearches)
{
    FindWindow w;
    EXPECT_EQ(w.Find->text(), QStringLiteral("&Suchen..."));
    EXPECT_EQ(w.Next->shortcut(), QKeySequence(Qt::Key_F3));
    EXPECT_EQ(w.Replace->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
    w.SetText(QStringLiteral("Teile und Teil und Teil"));
    w.Key(w.Edit(), Qt::Key_F3);
    ASSERT_TRUE(w.Find->FindDialog);
    TrvaFindDialog* dialog = w.Find->FindDialog;
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Suchen"));
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->parentWidget(), w.Window.get());
    EXPECT_TRUE(dialog->DownButton->isChecked());
    EXPECT_FALSE(dialog->FindNextButton->isEnabled());   // no find text yet

    // Whole word: "Teil" skips "Teile".
    dialog->SetFindText(QStringLiteral("Teil"));
    dialog->SetOptions(false, true, true);
    EXPECT_TRUE(dialog->FindNextButton->isEnabled());
    widgetkit::KeyClick(dialog->FindEdit, Qt::Key_Return);   // Enter searches
    // "Teile" fills 0 to 4 and "und" 6 to 8, so the first whole word "Teil" starts at 10. A start
    // of 0 would mean that the whole-word option was ignored.
    EXPECT_EQ(w.Edit()->textCursor().selectionStart(), 10);
    EXPECT_EQ(w.Selected(), QStringLiteral("Teil"));
    // Esc hides the dialog; F3 in the editor goes on from there; the dialog comes back.
    widgetkit::KeyClick(dialog->FindEdit, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    // Hiding the dialog need not give activation back to the editor window at once, and F3 acts as
    // a shortcut only in the active window, hence the activation, the wait and the focus.
    w.Window->activateWindow();
    (void)QTest::qWaitForWindowActive(w.Window.get(), widgetkit::kStateWaitMs);
    w.Edit()->setFocus();
    w.Settle();
    w.Key(w.Edit(), Qt::Key_F3);
    // The search goes on behind the match at 10 to 13 and reaches the last "Teil" at 19, with the
    // whole-word option still in force.
    EXPECT_EQ(w.Edit()->textCursor().selectionStart(), 19);
    EXPECT_FALSE(dialog->isVisible());
    w.Find->trigger();
    // The dialog is hidden and shown again, not rebuilt, so the pointer taken at the start stays
    // valid.
    EXPECT_EQ(w.Find->FindDialog, dialog);
    EXPECT_TRUE(dialog->isVisible());
}

// Takes one text through the search scopes. Positions: "eins" starts at 0, "zwei" at 5, "drei" at
// 10; selecting 6 to 7 marks the "w", which leaves "eins" behind the cursor and "drei" ahead of
// it.
TEST(RvaFind, NotFoundAndWrapping)
{
    FindWindow w;
    Boxes boxes;
    w.SetText(QStringLiteral("eins zwei drei"));
    // The cursor stands at the very start, so a downward search covers the whole text in one pass
    // and there is nothing left to wrap to.
    w.Select(0, 0);
    TrvaFindDialog* dialog = w.OpenFind(QStringLiteral("xyz"));
    dialog->FindNextButton->click();
    ASSERT_EQ(boxes.Asked.size(), 1);   // from the very start: no question
    EXPECT_EQ(boxes.Asked[0].kind, TMessageBoxKind::Message);
    EXPECT_EQ(boxes.Asked[0].text, kNotFound.arg(QStringLiteral("xyz")));
    EXPECT_EQ(boxes.Asked[0].caption, QStringLiteral("Suche beendet"));

    // Global scope wraps silently.
    boxes.Asked.clear();
    w.SetScope(rvssGlobal);
    dialog->SetFindText(QStringLiteral("eins"));
    w.Select(6, 7);
    dialog->FindNextButton->click();
    EXPECT_TRUE(boxes.Asked.isEmpty());
    EXPECT_EQ(w.Edit()->textCursor().selectionStart(), 0);

    // From the cursor: never.
    w.SetScope(rvssFromCursor);
    w.Select(6, 7);
    dialog->FindNextButton->click();
    // "eins" is in the document but lies before the cursor, so this scope reports it as not found
    // and leaves the "w" selected.
    EXPECT_EQ(boxes.Texts(), QStringList{kNotFound.arg(QStringLiteral("eins"))});
    EXPECT_EQ(w.Selected(), QStringLiteral("w"));

    // Ask: "Nein" keeps the selection; "Ja" finds it.
    boxes.Asked.clear();
    w.SetScope(rvssAskUser);
    dialog->FindNextButton->click();
    // With no answer queued the question counts as declined, and the not-found message follows it.
    EXPECT_EQ(boxes.Texts(), (QStringList{kAtEnd, kNotFound.arg(QStringLiteral("eins"))}));
    EXPECT_EQ(boxes.Asked[0].kind, TMessageBoxKind::Question);
    EXPECT_EQ(w.Selected(), QStringLiteral("w"));
    boxes.Asked.clear();
    // One queued answer serves one question. The upward search further down is asked again and
    // gets no "Ja".
    boxes.Answers = {true};
    dialog->FindNextButton->click();
    EXPECT_EQ(boxes.Texts(), QStringList{kAtEnd});
    EXPECT_EQ(w.Selected(), QStringLiteral("eins"));

    // Upwards the other question.
    boxes.Asked.clear();
    dialog->SetFindText(QStringLiteral("drei"));
    dialog->SetOptions(false, false, false);
    // "drei" lies after the "w", so an upward search runs into the start of the document before it
    // could meet the word.
    w.Select(6, 7);
    dialog->FindNextButton->click();
    EXPECT_EQ(boxes.Texts(), (QStringList{kAtStart, kNotFound.arg(QStringLiteral("drei"))}));
    // Match case.
    boxes.Asked.clear();
    dialog->SetFindText(QStringLiteral("ZWEI"));
    dialog->SetOptions(true, false, true);
    // Searching from the start keeps the wrap question out, although the scope is still the asking
    // one. The single box therefore shows that "ZWEI" did not match "zwei".
    w.Select(0, 0);
    dialog->FindNextButton->click();
    EXPECT_EQ(boxes.Texts(), QStringList{kNotFound.arg(QStringLiteral("ZWEI"))});
}

// The find text is put into the not-found message, so markup, a null character and a very long
// text must each still give one box with its normal opening. "<b>" must not turn up there
// unescaped.
TEST(RvaFind, HostileFindTextsAreShownEscaped)
{
    FindWindow w;
    Boxes boxes;
    w.SetText(QStringLiteral("Text"));
    w.Select(0, 0);
    TrvaFindDialog* dialog = w.OpenFind(QString());
    const QString texts[] = {QStringLiteral("<b>"), QString(QChar(0)), QString(100000, QLatin1Char('x'))};
    for (const QString& t : texts) {
        boxes.Asked.clear();
        dialog->SetFindText(t);
        dialog->FindNextButton->click();
        ASSERT_EQ(boxes.Asked.size(), 1);
        EXPECT_TRUE(boxes.Asked[0].text.startsWith(QStringLiteral("Suchtext '")));
        EXPECT_FALSE(boxes.Asked[0].text.contains(QStringLiteral("<b>")));
    }
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("Text"));
}

// Uses a plain EditorWindow, which has no find action, so find-next has nothing to take its search
// from and reports that in a box.
TEST(RvaFind, FindNextWithoutFindAction)
{
    EditorWindow w;
    auto* next = w.Add<TrvActionFindNext>();
    Boxes boxes;
    next->trigger();
    ASSERT_EQ(boxes.Asked.size(), 1);
    EXPECT_TRUE(boxes.Asked[0].text.contains(QStringLiteral("TrvActionFind object is not assigned!")));
    // A linked find action of another owner serves.
    QObject other;
    auto* find = new TrvActionFind(&other);
    next->ActionFind = find;
    next->trigger();
    EXPECT_TRUE(find->FindDialog);
    // Deleting the linked action must clear ActionFind by itself; a pointer left behind would be
    // used at the next trigger. The delete also takes the action out of its parent's children, so
    // the parent does not delete it a second time.
    delete find;
    EXPECT_FALSE(next->ActionFind);
}

TEST(RvaReplace, ReplaceOneAndAll)
{
    FindWindow w;
    Boxes boxes;
    w.SetText(QStringLiteral("ABC abc"));
    // The selected "ABC" counts as a match for "abc" because match case is off, so the first click
    // replaces it at once instead of searching first.
    w.Select(0, 3);
    TrvaReplaceDialog* dialog = w.OpenReplace(QStringLiteral("abc"), QStringLiteral("xy"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Ersetzen"));
    dialog->ReplaceButton->click();
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("xy abc"));
    EXPECT_EQ(w.Selected(), QStringLiteral("abc"));   // the next one found
    EXPECT_TRUE(boxes.Asked.isEmpty());

    // Opening the find dialog hides the replace dialog and the other way round.
    w.Find->trigger();
    EXPECT_FALSE(dialog->isVisible());
    w.Replace->trigger();
    EXPECT_FALSE(w.Find->FindDialog->isVisible());

    w.SetText(QStringLiteral("eins abc"));
    w.Select(0, 0);
    dialog->ReplaceAllButton->click();
    // The singular text has no full stop while the plural one has; both are compared exactly.
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("1 Eintrag ersetzt")});
    boxes.Asked.clear();
    w.SetText(QStringLiteral("abc abc abc"));
    w.Select(0, 0);
    dialog->ReplaceAllButton->click();
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("3 Einträge ersetzt.")});
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("xy xy xy"));
    w.Edit()->undo();   // one undo step
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("abc abc abc"));

    // Upwards from the end.
    boxes.Asked.clear();
    dialog->SetOptions(false, false, false);
    // The undo brought back "abc abc abc", which is 11 characters long, so 11 is the end and the
    // upward pass meets the three matches without a wrap question.
    w.Select(11, 11);
    dialog->ReplaceAllButton->click();
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("xy xy xy"));
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("3 Einträge ersetzt.")});

    // Read-only: nothing changes.
    w.SetText(QStringLiteral("abc"));
    w.Edit()->setReadOnly(true);
    // The selection is a match, so it would be replaced if the read-only state were not respected.
    w.Select(0, 3);
    dialog->ReplaceButton->click();
    dialog->ReplaceAllButton->click();
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("abc"));
}

// A run that starts in the middle has two passes: from the cursor to the end, then, after "Ja",
// from the start to where it began. The second must stop there, because the text put in can itself
// match the find text.
TEST(RvaReplace, AllFromTheMiddleAsksAndEndsWhereItBegan)
{
    FindWindow w;
    Boxes boxes;
    w.SetText(QStringLiteral("abc abc abc"));
    // Position 3 is just behind the first "abc". The first pass replaces the matches at 4 and 8,
    // the second the one at 0, giving 2 and then 3.
    w.Select(3, 3);
    TrvaReplaceDialog* dialog = w.OpenReplace(QStringLiteral("abc"), QStringLiteral("ABC"));
    boxes.Answers = {true};
    dialog->ReplaceAllButton->click();
    ASSERT_EQ(boxes.Asked.size(), 2);
    EXPECT_EQ(boxes.Asked[0].kind, TMessageBoxKind::Question);
    // The interim count and the question share one box, so the text is checked at both ends.
    EXPECT_TRUE(boxes.Asked[0].text.startsWith(QStringLiteral("2 Einträge ersetzt.")));
    EXPECT_TRUE(boxes.Asked[0].text.endsWith(kAtEnd));
    // "ABC" matches "abc" when case is ignored, so a second pass over the whole text would count
    // the two replaced words again and report 5.
    EXPECT_EQ(boxes.Asked[1].text, QStringLiteral("3 Einträge ersetzt."));   // not counted twice
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("ABC ABC ABC"));

    // "a" → "aa" from the second "a": each once.
    boxes.Asked.clear();
    boxes.Answers = {true};
    w.SetText(QStringLiteral("a a a"));
    // Here the run starts on a selected match, which must be replaced in one of the two passes but
    // not in both. Since "aa" contains "a", going over a replaced spot again would make the text
    // longer still.
    w.Select(2, 3);
    dialog->SetFindText(QStringLiteral("a"));
    dialog->SetReplaceText(QStringLiteral("aa"));
    dialog->ReplaceAllButton->click();
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("aa aa aa"));
    EXPECT_EQ(boxes.Asked.last().text, QStringLiteral("3 Einträge ersetzt."));

    // "Nein": only the first pass; without the summary the question alone.
    boxes.Asked.clear();
    // With the summary off, the interim count disappears from the question as well, so the box
    // text equals kAtEnd exactly.
    w.Replace->ShowReplaceAllSummary = false;
    w.SetText(QStringLiteral("a a a"));
    w.Select(2, 2);
    dialog->ReplaceAllButton->click();
    EXPECT_EQ(boxes.Texts(), QStringList{kAtEnd});
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("a aa aa"));
}

// The start and end handlers frame a whole replace-all run, while OnReplacing is called for a
// replacement. An exception from it must still leave the end handler called, the cursor restored
// and the document editable.
TEST(RvaReplace, ErrorsStillEndTheRun)
{
    FindWindow w;
    Boxes boxes;
    int started = 0, ended = 0;
    QString seen;
    w.Replace->OnReplaceAllStart = [&](TrvAction*, TLongTextEdit*) { ++started; };
    w.Replace->OnReplaceAllEnd = [&](TrvAction*, TLongTextEdit*) { ++ended; };
    // The text arrives by reference, so what the handler writes there goes into the document: "y"
    // comes in and "Z" is inserted.
    w.Replace->OnReplacing = [&](TrvAction*, TLongTextEdit* e, QString& text) {
        seen = text;
        EXPECT_EQ(e, w.Edit());
        text = QStringLiteral("Z");   // the handler may change the text
    };
    w.SetText(QStringLiteral("x x"));
    w.Select(0, 0);
    TrvaReplaceDialog* dialog = w.OpenReplace(QStringLiteral("x"), QStringLiteral("y"));
    dialog->ReplaceAllButton->click();
    EXPECT_EQ(seen, QStringLiteral("y"));
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("Z Z"));
    // Two matches were replaced, yet the start handler ran once, so it belongs to the run and not
    // to the single replacement.
    EXPECT_EQ(started, 1);
    EXPECT_EQ(ended, 1);

    boxes.Asked.clear();
    w.Replace->OnReplacing = [](TrvAction*, TLongTextEdit*, QString&) {
        throw std::runtime_error("Ersetzen abgelehnt");
    };
    w.SetText(QStringLiteral("x x"));
    w.Select(0, 0);
    dialog->ReplaceAllButton->click();
    // The count was 1 after the first run, so 2 shows that the end handler ran although the
    // replacement threw.
    EXPECT_EQ(ended, 2);
    // Null means that no override cursor is left on the application's stack; a leftover one would
    // stay over the windows after the error.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The error is the only box: a run that failed gives no summary as well.
    ASSERT_EQ(boxes.Asked.size(), 1);
    EXPECT_TRUE(boxes.Asked[0].text.contains(QStringLiteral("Ersetzen abgelehnt")));
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("x x"));
    // The document is usable afterwards (the edit block was closed).
    widgetkit::TypeText(w.Edit(), QStringLiteral("!"));
    w.Edit()->undo();
    EXPECT_EQ(w.Edit()->toPlainText(), QStringLiteral("x x"));
}

namespace {

// The Alt letters of the dialog's controls shown, a line each: the letter and the captions
// that carry it (buttons, check boxes, radio buttons, labels that lead to a field, group boxes).
std::string DialogLetters(QWidget* dialog)
{
    // Keyed by the shortcut text, such as "Alt+N", and sorted by it, so the lines do not depend on
    // the order in which the controls were created. Two controls with the same letter end up on
    // one line, which then differs from the expected one.
    QMap<QString, QStringList> letters;
    const auto add = [&](QWidget* w, const QString& caption) {
        const QString letter = QKeySequence::mnemonic(caption).toString();
        // isVisibleTo asks whether the control would show if the dialog did, which leaves out
        // controls hidden within this dialog. A caption without a mnemonic gives an empty sequence
        // and is skipped.
        if (w->isVisibleTo(dialog) && !letter.isEmpty())
            letters[letter] << caption;
    };
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            add(b, b->text());
        else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy())
            add(l, l->text());
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            add(g, g->title());
    }
    QStringList lines;
    for (auto it = letters.cbegin(); it != letters.cend(); ++it)
        lines << it.key() + QStringLiteral(" ") + it->join(QStringLiteral(" | "));
    return lines.join(u'\n').toStdString();
}

} // namespace

// In "Suchen" and "Ersetzen" each Alt letter belongs to one control, and Alt with it reaches
// that control: a field takes the focus, a box is ticked, a direction chosen, a button runs.
TEST(RvaFind, EachAltLetterOfTheDialogsReachesItsOwnControl)
{
    using Reached = std::function<bool(FindWindow&, TrvaSearchDialog*)>;
    // The checks take pointers to members, so the rows below can name a control before a dialog
    // exists, and one row type serves both dialogs.
    const auto focusIn = [](QLineEdit* TrvaSearchDialog::*field) {
        return Reached([field](FindWindow&, TrvaSearchDialog* d) { return QApplication::focusWidget() == d->*field; });
    };
    // A ticked box must also have the focus, whereas for the direction buttons the checked state
    // is enough.
    const auto ticked = [](QCheckBox* TrvaSearchDialog::*box) {
        return Reached([box](FindWindow&, TrvaSearchDialog* d) {
            return (d->*box)->isChecked() && QApplication::focusWidget() == d->*box;
        });
    };
    const auto chosen = [](QRadioButton* TrvaSearchDialog::*button) {
        return Reached([button](FindWindow&, TrvaSearchDialog* d) { return (d->*button)->isChecked(); });
    };
    const auto text = [](const char* expected) {
        return Reached([expected](FindWindow& w, TrvaSearchDialog*) {
            return w.Edit()->toPlainText() == QString::fromUtf8(expected);
        });
    };
    // Each row starts with the first "abc" of "abc abc" selected, so the next match starts at 4.
    const Reached foundNext = [](FindWindow& w, TrvaSearchDialog*) {
        return w.Edit()->textCursor().selectionStart() == 4 && w.Selected() == QStringLiteral("abc");
    };
    const Reached closed = [](FindWindow&, TrvaSearchDialog* d) { return !d->isVisible(); };
    // One declaration makes both tables. They differ in "A": it cancels the find dialog but
    // replaces all in the replace dialog, where cancelling moves to "B".
    const struct Row {
        char letter;
        const char* caption;
        Reached reached;
    } find[] = {
        {'N', "Suchen &nach:", focusIn(&TrvaSearchDialog::FindEdit)},
        {'G', "Nur &ganzes Wort suchen", ticked(&TrvaSearchDialog::WholeWordBox)},
        {'K', "Groß-/&Kleinschreibung beachten", ticked(&TrvaSearchDialog::MatchCaseBox)},
        {'O', "Nach &oben", chosen(&TrvaSearchDialog::UpButton)},
        {'U', "Nach &unten", chosen(&TrvaSearchDialog::DownButton)},
        {'W', "&Weitersuchen", foundNext},
        {'A', "&Abbrechen", closed},
    },
      replace[] = {
        {'N', "Suchen &nach:", focusIn(&TrvaSearchDialog::FindEdit)},
        {'D', "Ersetzen &durch:", focusIn(&TrvaSearchDialog::ReplaceEdit)},
        {'G', "Nur &ganzes Wort suchen", ticked(&TrvaSearchDialog::WholeWordBox)},
        {'K', "Groß-/&Kleinschreibung beachten", ticked(&TrvaSearchDialog::MatchCaseBox)},
        {'O', "Nach &oben", chosen(&TrvaSearchDialog::UpButton)},
        {'U', "Nach &unten", chosen(&TrvaSearchDialog::DownButton)},
        {'W', "&Weitersuchen", foundNext},
        {'E', "&Ersetzen", text("xy abc")},
        {'A', "&Alle ersetzen", text("xy xy")},
        {'B', "A&bbrechen", closed},
    };
    const struct {
        const char* name;
        std::function<TrvaSearchDialog*(FindWindow&)> open;
        QList<Row> rows;
    } dialogs[] = {
        {"Suchen", [](FindWindow& w) { return w.OpenFind(QStringLiteral("abc")); }, {std::begin(find), std::end(find)}},
        {"Ersetzen", [](FindWindow& w) { return w.OpenReplace(QStringLiteral("abc"), QStringLiteral("xy")); },
         {std::begin(replace), std::end(replace)}},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.name);
        FindWindow w;
        Boxes boxes;
        TrvaSearchDialog* dialog = d.open(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog, widgetkit::kStateWaitMs));
        // Built with the same key text and the same sorting as DialogLetters, so the two lists can
        // be compared as plain strings.
        QMap<QString, QString> expected;
        for (const Row& r : d.rows)
            expected[QKeySequence(Qt::ALT | Qt::Key(r.letter)).toString()] = QString::fromUtf8(r.caption);
        QStringList lines;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            lines << it.key() + QStringLiteral(" ") + *it;
        EXPECT_EQ(DialogLetters(dialog), lines.join(u'\n').toStdString());
        for (const Row& r : d.rows) {
            SCOPED_TRACE(r.caption);
            // Text, selection and dialog are set up afresh for each row, because the row before
            // may have replaced text, moved the selection or closed the dialog.
            w.SetText(QStringLiteral("abc abc"));
            w.Select(0, 3);
            d.open(w);
            // the other direction chosen, so that choosing this one shows
            dialog->SetOptions(false, false, r.letter != 'U');
            dialog->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog, widgetkit::kStateWaitMs));
            // The focus starts on a control that no focus check looks for, so finding it in a
            // field or box afterwards is the work of the key.
            dialog->CancelButton->setFocus();
            // The key is sent to the dialog's window and not to a control, so Qt has to find the
            // target through the Alt letter, as with a real key press.
            QTest::keyClick(dialog->windowHandle(), Qt::Key(r.letter), Qt::AltModifier);
            // a button letter clicks as a click shown briefly
            EXPECT_TRUE(QTest::qWaitFor([&] { return r.reached(w, dialog); }, widgetkit::kStateWaitMs));
        }
    }
}
