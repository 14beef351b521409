// Tests of message boxes: text cuts, the hook, and real boxes answered by keys and clicks.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>

#include "foundation/htmllabel.h"
#include "foundation/messagebox.h"
#include "editcontrols/messageboxform.h"
#include "platform/seams.h"
#include "support/widgetkit.h"
#include "support/waits.h"
#include "uikit/flatbutton.h"
#include "uikit/flatcontrols.h"
#include "uikit/transparentcheckbox.h"

using namespace widgetkit;

namespace {
// Numbers joined by CR LF with no break at the end, so Lines(1, 3) is "1\r\n2\r\n3" and counts as
// exactly three lines.
QString Lines(int first, int last)
{
    QStringList l;
    for (int i = first; i <= last; ++i)
        l << QString::number(i);
    return l.join(QStringLiteral("\r\n"));
}

// The same numbers in the form PrepareBoxText gives back, with <br> between them.
QString Joined(int first, int last)
{
    QStringList l;
    for (int i = first; i <= last; ++i)
        l << QString::number(i);
    return l.join(QStringLiteral("<br>"));
}

// Lets the real box open and runs the steps on it from inside its modal loop,
// once it is shown and active; a box still open after 10 s is closed and fails the test.
class RealBox : public ::testing::Test {
protected:
    // A hook set by an earlier test stays installed. Without this reset the calls would be
    // answered by that hook and no real box would open.
    void SetUp() override { SetMessageBoxHook({}); }

    // Call this before the function that opens the box: that function returns only when the box is
    // closed, so the steps have to be waiting already. The timer ticks inside the box's own event
    // loop. Steps may capture the test's locals by reference, as long as these live until the box
    // call has returned.
    void WhenShown(std::function<void(TFSB_BOX*)> steps)
    {
        auto* poll = new QTimer;
        // WhenShown returns long before the last tick, so the counter lives on the heap and is
        // held by the lambda.
        auto started = std::make_shared<qint64>(0);
        QObject::connect(poll, &QTimer::timeout, [poll, steps, started] {
            *started += 10;
            auto* box = qobject_cast<TFSB_BOX*>(QApplication::activeModalWidget());
            if (box && box->isVisible()) {
                // The timer stops before the steps run, because waiting for the active window
                // handles events, and a further tick would run the steps a second time.
                poll->stop();
                poll->deleteLater();
                box->activateWindow();
                (void)QTest::qWaitForWindowActive(box, widgetkit::kStateWaitMs);
                steps(box);
                return;
            }
            // This adds up ticks of 10 ms and does not read a clock, so a busy event loop
            // stretches the limit.
            if (*started > 10000) {
                poll->stop();
                poll->deleteLater();
                ADD_FAILURE() << "no box appeared";
            }
        });
        poll->start(10);
    }

    // Closes a box that the steps left open, so that no test hangs.
    static void Ensure(TFSB_BOX* box)
    {
        // The box is the timer's context object: if it is deleted first, the callback is dropped
        // and never touches a dead box.
        QTimer::singleShot(widgetkit::kStateWaitMs, box, [box] {
            if (box->isVisible()) {
                ADD_FAILURE() << "box stayed open";
                box->SetModalResult(mrCancel);
            }
        });
    }

    // The focus widget is looked up anew for each key, so in a series such as Right, Return the
    // second key goes to the button that the first one moved to. A failed assertion leaves only
    // this function; the steps go on.
    static void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        KeyClick(target, key, mods);
    }
};
}

TEST(BoxText, LinesBreaksAndTheCutAfterLine21)
{
    struct Case {
        QString in, out;
    } cases[] = {
        { Lines(1, 21), Joined(1, 21) },
        { Lines(1, 22), Joined(1, 21) + "<br>................<br>22" },
        { Lines(1, 300), Joined(1, 21) + "<br>................<br>300" },
        { "a<br>b", "a<br>b" },
        { "a<Br>b", "a<br>b" },
        { "a<BR>b", "a<br>b" },
        { "a\r\nb", "a<br>b" },
        { "a\nb\rc", "a<br>b<br>c" },
        { "\r\n\r\na", "a" },
        { "<br><BR>a<br>", "a<br>" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrepareBoxText(c.in), c.out) << c.in.left(40).toStdString();
}

TEST(BoxText, LeadingEmptyLinesStillCountTowardsTheCut)
{
    // Two empty lines and the numbers 3 to 22 make 22 lines, one more than 21, so the text is cut:
    // the first 21 are the empty ones and 3 to 21. The empty lines are removed from the result
    // after that. Removing them first would leave 20 lines and no cut.
    const QString text = "\r\n\r\n" + Lines(3, 22);
    EXPECT_EQ(PrepareBoxText(text), Joined(3, 21) + "<br>................<br>22");
}

TEST(BoxText, LargeTextsAreCutQuickly)
{
    const QString many = Lines(1, 100000);
    EXPECT_EQ(PrepareBoxText(many), Joined(1, 21) + "<br>................<br>100000");
    // A single line of 1048576 characters is under the line limit, so a second limit on length
    // applies: 2000 characters and "...". A text of exactly 2000 characters stays whole.
    const QString oneLine(1 << 20, QLatin1Char('x'));
    EXPECT_EQ(PrepareBoxText(oneLine), oneLine.left(2000) + "...");
    EXPECT_EQ(PrepareBoxText(QString(2000, 'y')), QString(2000, 'y'));
}

TEST(BoxHook, RequestsCarryThePreparedTextsAndAnswersComeBack)
{
    QList<TMessageBoxRequest> seen;
    // The hook stands in for the box: it receives the request and its answer is used as the
    // user's. This one accepts everything and gives the same text and a single field each time, so
    // the checks below show what each function takes from an answer.
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        seen << r;
        TMessageBoxAnswer a;
        a.accepted = true;
        a.text = QStringLiteral("42");
        a.fields = QStringList { QStringLiteral("eins") };
        return a;
    });
    SBShowMessage(QStringLiteral("a\r\nb"), QStringLiteral("Hilfe<BR>text"));
    EXPECT_TRUE(SBAskYesNo(QStringLiteral("Frage?"), QString(), QStringLiteral("Titel")));
    const QStringList items { "Ja", "Nein" };
    // The text of the answer comes back as it is, even with byIndex set; it is not looked up in
    // the items.
    EXPECT_EQ(SBInput(QStringLiteral("x"), QStringLiteral("Wert"), true, true, &items), "42");
    QStringList fields { "A", "B" };
    EXPECT_TRUE(SBInputFields(fields, QStringLiteral("Felder")));
    // The answer holds one field for two entries, so the first is replaced and "B" keeps its old
    // value.
    EXPECT_EQ(fields, (QStringList { "eins", "B" }));

    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0].kind, TMessageBoxKind::Message);
    EXPECT_EQ(seen[0].text, "a<br>b");
    EXPECT_EQ(seen[0].helpText, "Hilfe<br>text");
    // No caption was passed, so the request carries the application's title.
    EXPECT_EQ(seen[0].caption, ApplicationTitle());
    EXPECT_EQ(seen[1].kind, TMessageBoxKind::Question);
    EXPECT_EQ(seen[1].caption, "Titel");
    EXPECT_EQ(seen[2].kind, TMessageBoxKind::Input);
    EXPECT_EQ(seen[2].defaultText, "x");
    EXPECT_EQ(seen[2].items, items);
    EXPECT_TRUE(seen[2].hideCancel);
    EXPECT_TRUE(seen[2].byIndex);
    EXPECT_EQ(seen[3].kind, TMessageBoxKind::Fields);
    // The request was filled before the answer was written back, so it still shows "A" where the
    // caller's list now has "eins".
    EXPECT_EQ(seen[3].items, (QStringList { "A", "B" }));
}

TEST(BoxHook, CancelledInputsAnswerTheirCancelValues)
{
    SetMessageBoxHook([](const TMessageBoxRequest&) { return TMessageBoxAnswer {}; });
    const QStringList items { "Ja" };
    EXPECT_EQ(SBInput(QStringLiteral("x"), QStringLiteral("t")), "");
    // The cancel value depends on the list: by index with items it is "-1", but without items it
    // is an empty text, even when byIndex is true.
    EXPECT_EQ(SBInput(QStringLiteral("x"), QStringLiteral("t"), false, true, &items), "-1");
    EXPECT_EQ(SBInput(QStringLiteral("x"), QStringLiteral("t"), false, true, nullptr), "");
    EXPECT_FALSE(SBAskYesNo(QStringLiteral("?")));
    QStringList fields { "A" };
    EXPECT_FALSE(SBInputFields(fields, QStringLiteral("t")));
    // A cancelled call leaves the caller's list as it was.
    EXPECT_EQ(fields, QStringList { "A" });
}

TEST(BoxHook, NoFieldsAnswersFalseWithoutABox)
{
    int calls = 0;
    // This hook would accept, so a false result can only come from the empty list itself, and the
    // counter shows that the hook was not asked. The second call below runs without a hook, where
    // a real box would wait for an answer that nobody gives.
    SetMessageBoxHook([&](const TMessageBoxRequest&) { ++calls; return TMessageBoxAnswer { true, {}, {} }; });
    QStringList none;
    EXPECT_FALSE(SBInputFields(none, QStringLiteral("t")));
    EXPECT_EQ(calls, 0);
    SetMessageBoxHook({});
    EXPECT_FALSE(SBInputFields(none, QStringLiteral("t")));
}

TEST(BoxHook, OtherThreadsGetCancelAnswersAndTheirMessagesLater)
{
    QStringList shown;
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        shown << r.text;
        return TMessageBoxAnswer { true, QStringLiteral("x"), {} };
    });
    // Both start with values that differ from the expected cancel answers, so the checks prove
    // that the worker really received them.
    bool yes = true;
    QString input = QStringLiteral("?");
    QThread* worker = QThread::create([&] {
        SBShowMessage(QStringLiteral("vom Arbeiter"));
        yes = SBAskYesNo(QStringLiteral("Frage"));
        input = SBInput(QString(), QStringLiteral("Eingabe"));
    });
    worker->start();
    // Waiting blocks the main thread without running its event loop, so the worker's message
    // cannot be shown yet. It also means that the worker has finished writing before yes and input
    // are read here.
    worker->wait();
    delete worker;
    EXPECT_FALSE(yes);
    EXPECT_EQ(input, "");
    EXPECT_TRUE(shown.isEmpty());
    // Now the main thread handles events again and the queued message reaches the hook. The
    // question and the input do not follow, since they were already answered with their cancel
    // values on the worker.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, widgetkit::kStateWaitMs));
    EXPECT_EQ(shown, QStringList { "vom Arbeiter" });
}

TEST(BoxHook, ErrorPrefix)
{
    EXPECT_EQ(SBErrorPrefix(), QStringLiteral("<B>Möglicher Fehler:</B><BR>"));
}

TEST_F(RealBox, QuestionAnswersByKeys)
{
    // "Ja" has the focus at the start. Right moves it to "Nein" and Left moves it back, so Enter
    // answers for the button that has the focus, while Esc means no wherever the focus is.
    struct Case {
        const char* name;
        std::function<void()> keys;
        bool expected;
    } cases[] = {
        { "Enter on Ja", [] { Key(Qt::Key_Return); }, true },
        { "Right then Enter", [] { Key(Qt::Key_Right); Key(Qt::Key_Return); }, false },
        { "Right, Left, Enter", [] { Key(Qt::Key_Right); Key(Qt::Key_Left); Key(Qt::Key_Return); }, true },
        { "Esc", [] { Key(Qt::Key_Escape); }, false },
    };
    for (const Case& c : cases) {
        WhenShown([&](TFSB_BOX* box) {
            Ensure(box);
            EXPECT_TRUE(box->FB_OK->hasFocus()) << c.name;
            c.keys();
        });
        EXPECT_EQ(SBAskYesNo(QStringLiteral("Weiter?")), c.expected) << c.name;
    }
}

// The three-way question: Esc, closing and "Abbrechen" cancel, so a key meant to back out
// never answers "Nein"; the three buttons stand side by side in the box.
TEST_F(RealBox, QuestionWithCancelAnswersByKeysAndClicks)
{
    // The steps receive the box, because the mouse cases need its buttons and one case closes the
    // window itself. The arrows go round in a ring: one step Left from "Ja" lands on "Abbrechen",
    // just as two steps Right do.
    struct Case {
        const char* name;
        std::function<void(TFSB_BOX*)> steps;
        TBoxAnswer expected;
    } cases[] = {
        { "Enter on Ja", [](TFSB_BOX*) { Key(Qt::Key_Return); }, TBoxAnswer::Yes },
        { "Esc", [](TFSB_BOX*) { Key(Qt::Key_Escape); }, TBoxAnswer::Cancel },
        { "Right, Enter", [](TFSB_BOX*) { Key(Qt::Key_Right); Key(Qt::Key_Return); }, TBoxAnswer::No },
        { "Right, Right, Space", [](TFSB_BOX*) { Key(Qt::Key_Right); Key(Qt::Key_Right); Key(Qt::Key_Space); },
          TBoxAnswer::Cancel },
        { "Left, Enter", [](TFSB_BOX*) { Key(Qt::Key_Left); Key(Qt::Key_Return); }, TBoxAnswer::Cancel },
        { "click Nein", [](TFSB_BOX* b) { QTest::mouseClick(b->FB_BREAK1, Qt::LeftButton); }, TBoxAnswer::No },
        { "click Abbrechen", [](TFSB_BOX* b) { QTest::mouseClick(b->FB_QCANCEL, Qt::LeftButton); },
          TBoxAnswer::Cancel },
        { "close the window", [](TFSB_BOX* b) { b->close(); }, TBoxAnswer::Cancel },
        // each button answers to its Alt letter
        { "Alt+J", [](TFSB_BOX*) { Key(Qt::Key_J, Qt::AltModifier); }, TBoxAnswer::Yes },
        { "Alt+N", [](TFSB_BOX*) { Key(Qt::Key_N, Qt::AltModifier); }, TBoxAnswer::No },
        { "Right, Alt+A", [](TFSB_BOX*) { Key(Qt::Key_Right); Key(Qt::Key_A, Qt::AltModifier); },
          TBoxAnswer::Cancel },
    };
    for (const Case& c : cases) {
        WhenShown([&](TFSB_BOX* box) {
            Ensure(box);
            EXPECT_TRUE(box->FB_OK->hasFocus()) << c.name;
            const QList<TFlatButton*> row{box->FB_OK, box->FB_BREAK1, box->FB_QCANCEL};
            for (int i = 0; i < row.size(); ++i) {
                EXPECT_TRUE(row[i]->isVisible()) << c.name;
                if (i > 0)
                    EXPECT_LE(row[i - 1]->geometry().right(), row[i]->geometry().left()) << c.name;
            }
                        c.steps(box);
        });
        EXPECT_EQ(SBAskYesNoCancel(QStringLiteral("Die Stückliste wurde geändert. Jetzt speichern?")), c.expected)
            << c.name;
    }
    // the two-way question keeps its two buttons
    WhenShown([&](TFSB_BOX* box) {
        Ensure(box);
        EXPECT_FALSE(box->FB_QCANCEL->isVisible());
        QTest::mouseClick(box->FB_BREAK1, Qt::LeftButton);
    });
    EXPECT_FALSE(SBAskYesNo(QStringLiteral("Weiter?")));
}

TEST_F(RealBox, MessageClosesOnPlainKeysOnly)
{
    // A letter, Enter, Esc and an arrow key stand for the keys that close a message. Each gets a
    // box of its own, since the first one that works ends it.
    const Qt::Key closing[] = { Qt::Key_A, Qt::Key_Return, Qt::Key_Escape, Qt::Key_Down };
    for (Qt::Key k : closing) {
        bool closed = false;
        WhenShown([&](TFSB_BOX* box) {
            Ensure(box);
            // Modifier keys and F1 come first, while the box is still open; if one of them closed
            // it, the visibility check below would fail.
            for (Qt::Key stay : { Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_F1 })
                Key(stay, stay == Qt::Key_Shift ? Qt::ShiftModifier
                              : stay == Qt::Key_Control ? Qt::ControlModifier
                              : stay == Qt::Key_Alt ? Qt::AltModifier : Qt::NoModifier);
            EXPECT_TRUE(box->isVisible());
            // The key may close the box and delete it at once. The guarded pointer turns null in
            // that case, where asking the raw pointer for its visibility would read freed memory.
            QPointer<TFSB_BOX> guard(box);
            Key(k);
            closed = !guard || !guard->isVisible();
        });
        SBShowMessage(QStringLiteral("Hinweis"));
        EXPECT_TRUE(closed) << int(k);
    }
}

// A box opened by Enter in a cell and closed by Enter gives the keys back to that cell, also where
// the window system hands them to no window when the box goes (no window manager). When the
// cell's editor was closed while the box stood, its list takes the keys, never the button that
// comes next in the window (where Space or Enter would press it).
TEST_F(RealBox, EnterClosesTheBoxAndTheKeysGoBackWhereTheyWere)
{
    // The second round hides the cell while the box is open, so the widget that had the focus can
    // no longer take it back and its parent list is the expected target.
    for (const bool editorClosedMeanwhile : {false, true}) {
        SCOPED_TRACE(editorClosedMeanwhile ? "editor closed while the box stood" : "editor open");
        QWidget window;
        window.resize(300, 120);
        auto* list = new QWidget(&window);   // a grid with its cell editor
        list->setFocusPolicy(Qt::StrongFocus);
        list->setGeometry(10, 10, 200, 60);
        auto* cell = new QLineEdit(list);
        cell->setGeometry(5, 5, 100, 20);
        auto* save = new TFlatButton(&window);
        save->SetCaption(QStringLiteral("Speichern"));
        save->setGeometry(10, 80, 100, 25);
        save->SetTabStop(true);
        int refused = 0;
        // The cell opens the box from inside its own Enter handler, so the box runs while that key
        // event is still being handled.
        QObject::connect(cell, &QLineEdit::returnPressed, [&] {
            ++refused;
            SBShowMessage(QStringLiteral("Menge: „7x“ ist keine gültige Zahl."));
        });
        ShowOffscreen(&window);
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, widgetkit::kStateWaitMs));
        cell->setFocus();
        ProcessEvents();
        ASSERT_TRUE(cell->hasFocus());
        // The watch acts on the box's own show and hide. Clearing the active window on hide
        // imitates a window system that gives the keys to nobody, so the focus comes back only if
        // the code brings it back itself.
        TEventWatch watch([&](QObject* o, QEvent* e) {
            if (!qobject_cast<TFSB_BOX*>(o))
                return;
            if (e->type() == QEvent::Show && editorClosedMeanwhile)
                cell->hide();
            else if (e->type() == QEvent::Hide)
                QApplication::setActiveWindow(nullptr);
        });
        // This must be set up before the Enter below, because that KeyClick does not return until
        // the box is closed.
        KeyIntoNextModal(Qt::Key_Return);
        TypeText(cell, QStringLiteral("7x"));
        KeyClick(cell, Qt::Key_Return);
        // A count of 2 would mean that the Enter which closed the box had reached the cell as well
        // and been refused again.
        ASSERT_EQ(refused, 1);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, widgetkit::kStateWaitMs));
        ProcessEvents();
        QWidget* focus = QApplication::focusWidget();
        EXPECT_EQ(focus, editorClosedMeanwhile ? list : static_cast<QWidget*>(cell))
            << (focus ? focus->metaObject()->className() : "no focus");
        if (!editorClosedMeanwhile) {
            // The digit lands behind the text, so the caret kept its place and the text was not
            // selected; over a selection the result would be "3" and not "7x3".
            KeyClick(QApplication::focusWidget(), Qt::Key_3);
            EXPECT_EQ(cell->text(), "7x3");
        }
    }
}

// A box shown from a control's Space closes on the next Space press; the release that follows
// reaches the control again and must not act a second time (its press went to the box).
TEST_F(RealBox, SpaceClosingABoxDoesNotActOnTheControlBehindIt)
{
    QWidget window;
    window.resize(300, 100);
    auto* button = new TFlatButton(&window);
    button->SetCaption(QStringLiteral("Artikel übernehmen"));
    button->setGeometry(10, 10, 120, 25);
    button->SetTabStop(true);
    auto* check = new TsCheckBox(&window);
    check->setGeometry(10, 50, 120, 20);
    check->setFocusPolicy(Qt::StrongFocus);
    int acted = 0;
    // Only the first action of a round opens a box. Later ones are merely counted, so the full key
    // click at the end of the round does not open a box that no step would close.
    const auto showBox = [&](QObject*) {
        if (++acted == 1)
            SBShowMessage(QStringLiteral("Die Artikel wurden nicht übernommen."));
    };
    button->OnClick = showBox;
    check->OnClick = showBox;
    ShowOffscreen(&window);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, widgetkit::kStateWaitMs));
    // The button and the check box go through the same sequence, because each handles the Space
    // key in its own class.
    for (QWidget* control : { static_cast<QWidget*>(button), static_cast<QWidget*>(check) }) {
        acted = 0;
        control->setFocus();
        ProcessEvents();
        ASSERT_TRUE(control->hasFocus());
        bool closed = false;
        WhenShown([&](TFSB_BOX* box) {
            Ensure(box);
            QPointer<TFSB_BOX> guard(box);
            // Only the press is sent to the box, as when the key is still held down while the box
            // closes. The release is sent further down to the control.
            KeyPress(QApplication::focusWidget(), Qt::Key_Space);
            closed = !guard || !guard->isVisible();
        });
        KeyPress(control, Qt::Key_Space);
        KeyRelease(control, Qt::Key_Space);         // shows the box; Space closes it
        EXPECT_TRUE(closed) << control->metaObject()->className();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, widgetkit::kStateWaitMs));
        // The control needs the focus back before the late release, or the test would not show the
        // case it is about.
        ASSERT_TRUE(QTest::qWaitFor([&] { return control->hasFocus(); }, widgetkit::kStateWaitMs));
        KeyRelease(control, Qt::Key_Space);         // the release of the Space that closed the box
        // The count is still 1: the release had no press of its own on this control, so it did not
        // act.
        EXPECT_EQ(acted, 1) << control->metaObject()->className();
        KeyClick(control, Qt::Key_Space);           // a whole press and release acts again
        EXPECT_EQ(acted, 2) << control->metaObject()->className();
    }
}

TEST_F(RealBox, MessageLayoutAndHelpOpensOnce)
{
    WhenShown([&](TFSB_BOX* box) {
        Ensure(box);
        EXPECT_EQ(box->width(), 406);
        // The text area counts with at least 32 pixels, to which 24 and 37 are added: a text 20
        // pixels high gives 32 + 24 + 37 = 93, one of 50 gives 111.
        EXPECT_EQ(box->height(), std::max(box->TextLabel->height(), 32) + 24 + 37);
        EXPECT_GT(box->TextLabel->height(), 6);
        EXPECT_TRUE(box->FBhelpS->isVisible());
        const int before = box->height();
        // The position and height are taken before the click, since opening the help changes the
        // size of the box.
        const int panelBottom = box->Pmsg->y() + box->Pmsg->height();
        MouseClick(box->FBhelpS, QPoint(5, 5));
        EXPECT_TRUE(box->FP_help->isVisible());
        EXPECT_FALSE(box->FBhelpS->isEnabled());
        EXPECT_EQ(box->FP_help->y(), panelBottom);
        // The box grows by exactly the height of the help panel, which starts where the message
        // panel ends, so nothing above it moves.
        EXPECT_EQ(box->height(), before + box->FP_help->height());
        EXPECT_EQ(box->FP_help->height(), box->HelpLabel->height() + 5);
        // The help text gets the same preparation as the main text: its CR LF has become <br>.
        EXPECT_EQ(box->HelpLabel->DisplayText(), "Mehr<br>dazu");
        // The button is disabled by now, so a second click must not make the box grow again.
        MouseClick(box->FBhelpS, QPoint(5, 5));
        EXPECT_EQ(box->height(), before + box->FP_help->height());
        box->SetModalResult(mrOk);
    });
    SBShowMessage(QStringLiteral("Eine Zeile<BR>und noch eine"), QStringLiteral("Mehr\r\ndazu"));
}

// "&Hilfe" of each kind of box: Alt+H opens the help and leaves the box open with the focus
// where it was; a second Alt+H (the button now off) closes nothing. The box then answers its
// keys as before: a plain key closes a message (a plain H too), Enter answers the rest.
TEST_F(RealBox, AltHOpensTheHelpOfEveryKindOfBox)
{
    struct Case {
        const char* name;
        std::function<bool()> ask;   // the box's answer, true: accepted
        // A pointer to member names the help button before a box exists; each kind of box has its
        // own one, and it is resolved in the steps with box->*c.help.
        TFlatButton* TFSB_BOX::*help;
        Qt::Key closing;
        bool expected;
    } cases[] = {
        { "message", [] { SBShowMessage(QStringLiteral("Hinweis"), QStringLiteral("Mehr dazu")); return true; },
          &TFSB_BOX::FBhelpS, Qt::Key_H, true },
        { "question", [] { return SBAskYesNo(QStringLiteral("Weiter?"), QStringLiteral("Mehr dazu")); },
          &TFSB_BOX::FBhelpQ, Qt::Key_Return, true },
        { "input", [] {
              return SBInputHelp(QStringLiteral("vorgabe"), QStringLiteral("Name:"), QStringLiteral("Mehr dazu")) ==
                     "vorgabe";
          },
          &TFSB_BOX::FB_HELPI, Qt::Key_Return, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The steps record what they saw and the checks follow after the box has closed. The flags
        // start as false, so steps that never ran fail the test as well.
        bool helpShown = false, openAfterAltH = false, focusKept = false, closed = false;
        WhenShown([&](TFSB_BOX* box) {
            Ensure(box);
            TFlatButton* help = box->*c.help;
            EXPECT_EQ(help->Caption(), "&Hilfe");
            EXPECT_TRUE(help->isVisible());
            // The focus is remembered before the first Alt+H, so that a help button that took the
            // focus when opening the help would be noticed.
            QWidget* focus = QApplication::focusWidget();
            Key(Qt::Key_H, Qt::AltModifier);
            helpShown = box->FP_help->isVisible() && box->HelpLabel->DisplayText() == "Mehr dazu";
            EXPECT_FALSE(help->isEnabled());
            Key(Qt::Key_H, Qt::AltModifier);
            openAfterAltH = box->isVisible();
            focusKept = QApplication::focusWidget() == focus;
            QPointer<TFSB_BOX> guard(box);
            Key(c.closing);
            closed = !guard || !guard->isVisible();
        });
        EXPECT_EQ(c.ask(), c.expected);
        EXPECT_TRUE(helpShown);
        EXPECT_TRUE(openAfterAltH);
        EXPECT_TRUE(focusKept);
        EXPECT_TRUE(closed);
    }
    // without a help text there is no button: Alt+H neither opens anything nor closes the message
    bool open = false;
    WhenShown([&](TFSB_BOX* box) {
        Ensure(box);
        Key(Qt::Key_H, Qt::AltModifier);
        open = box->isVisible() && !box->FP_help->isVisible();
        Key(Qt::Key_Space);
    });
    SBShowMessage(QStringLiteral("Nur das"));
    EXPECT_TRUE(open);
}

// Messages and questions show a symbol left of the text, and neither touches the box's edge.
TEST_F(RealBox, SymbolBesideTheTextAndAMarginAround)
{
    for (const bool question : {false, true}) {
        SCOPED_TRACE(question ? "question" : "message");
        // Copied out of the box, because the box may no longer exist once the call below returns.
        // A default QRect is invalid, so a missing symbol is caught by the first assertion after
        // the call.
        QRect symbol, text;
        bool ink = false;
        int width = 0;
        WhenShown([&](TFSB_BOX* box) {
            Ensure(box);
            width = box->width();
            QWidget* shown = nullptr;
            // Several child widgets share the name "Symbol", one for each kind of box, so the
            // visible one has to be picked.
            for (QWidget* w : box->findChildren<QWidget*>(QStringLiteral("Symbol")))
                if (w->isVisible())
                    shown = w;
            text = box->TextLabel->geometry();
            if (shown) {
                symbol = shown->geometry();
                // A visible widget with a proper rectangle could still be blank; looking for
                // pixels that are not white shows that something is drawn there.
                ink = HasInk(Render(box), symbol, Qt::white);
            }
            SaveScreenshot(Render(box), question ? "messagebox-question" : "messagebox-message");
            box->SetModalResult(mrCancel);
        });
        if (question)
            SBAskYesNo(QStringLiteral("Soll die Datei <b>wirklich</b> gelöscht werden?"));
        else
            SBShowMessage(QStringLiteral("Die Datei kann nicht gelesen werden."));
        ASSERT_TRUE(symbol.isValid());
        EXPECT_TRUE(ink);
        EXPECT_GE(symbol.left(), 8);
        EXPECT_GE(symbol.top(), 8);
        // At least 8 pixels separate the symbol from the text, the same distance that is asked for
        // towards the edges of the box.
        EXPECT_GE(text.left(), symbol.right() + 8);
        EXPECT_GE(text.top(), 8);
        EXPECT_LE(text.right(), width - 8);
    }
}

// Good news shows the information symbol, a plain message the warning symbol, each alone; the
// hook is told which kind a message is.
TEST_F(RealBox, GoodNewsShowsTheInformationSymbol)
{
    // The kinds alternate and good news comes twice, so a symbol left over from the previous kind
    // would show up as a second or a wrong one.
    for (const bool good : {true, false, true}) {
        SCOPED_TRACE(good ? "good news" : "message");
        QList<QWidget*> shown;
        bool info = false, warning = false;
        WhenShown([&](TFSB_BOX* box) {
            Ensure(box);
            for (QWidget* w : box->findChildren<QWidget*>(QStringLiteral("Symbol")))
                if (w->isVisible())
                    shown << w;
            info = box->InfoSymbol->isVisible();
            warning = box->MessageSymbol->isVisible();
            box->SetModalResult(mrOk);
        });
        if (good)
            SBShowInfo(QStringLiteral("<b>Die Stückliste ist gespeichert.</b>"));
        else
            SBShowMessage(QStringLiteral("Die Stückliste wurde nicht gespeichert."));
        EXPECT_EQ(shown.size(), 1);
        EXPECT_EQ(info, good);
        EXPECT_EQ(warning, !good);
    }
    QList<bool> informations;
    // With a hook no box opens, so the kind of message is read from the request: true for
    // SBShowInfo, false for SBShowMessage.
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        informations << r.information;
        return TMessageBoxAnswer{};
    });
    SBShowInfo(QStringLiteral("gut"));
    SBShowMessage(QStringLiteral("schlecht"));
    SetMessageBoxHook({});
    EXPECT_EQ(informations, (QList<bool>{true, false}));
}

TEST_F(RealBox, MessageWithoutHelpHidesTheHelpButtonAndUsesTheTitle)
{
    WhenShown([&](TFSB_BOX* box) {
        Ensure(box);
        EXPECT_FALSE(box->FBhelpS->isVisible());
        EXPECT_EQ(box->Caption(), ApplicationTitle());
        // The closing button has the focus from the start, so the Enter below closes the box
        // without any step before it.
        EXPECT_TRUE(box->FB_BREAK2->hasFocus());
        EXPECT_TRUE(box->Pmsg->isVisible());
        EXPECT_FALSE(box->Pquestion->isVisible());
        EXPECT_FALSE(box->Pinput->isVisible());
        Key(Qt::Key_Return);
    });
    SBShowMessage(QStringLiteral("Nur das"));
}

TEST_F(RealBox, InputTextMode)
{
    // Each case types into whatever has the focus, which also proves that the field is ready for
    // input when the box opens. An empty result stands for cancelling. With hideCancel there is no
    // way to cancel, so Esc accepts the text typed so far.
    struct Case {
        const char* name;
        bool hideCancel;
        std::function<void(TFSB_BOX*)> steps;
        QString expected;
    } cases[] = {
        { "Übernehmen trims", false,
          [](TFSB_BOX* box) {
              QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("  abc  "));
              MouseClick(box->FB_IOK, QPoint(5, 5));
          },
          "abc" },
        { "Enter in the field", false,
          [](TFSB_BOX*) {
              QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("xy"));
              Key(Qt::Key_Return);
          },
          "xy" },
        { "Abbrechen", false,
          [](TFSB_BOX* box) {
              QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
              MouseClick(box->FB_ICANCEL, QPoint(5, 5));
          },
          "" },
        { "Esc cancels", false,
          [](TFSB_BOX*) {
              QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
              Key(Qt::Key_Escape);
          },
          "" },
        { "HideCancel: Esc accepts", true,
          [](TFSB_BOX* box) {
              EXPECT_FALSE(box->FB_ICANCEL->isVisible());
              QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
              Key(Qt::Key_Escape);
          },
          "abc" },
    };
    for (const Case& c : cases) {
        WhenShown([&](TFSB_BOX* box) {
            Ensure(box);
            // Unlike a message, an input box has no minimum of 32 for the text: a text 16 pixels
            // high gives 16 + 24 + 70 = 110.
            EXPECT_EQ(box->height(), box->TextLabel->height() + 24 + 70) << c.name;
            c.steps(box);
        });
        EXPECT_EQ(SBInput(QString(), QStringLiteral("Name:"), c.hideCancel), c.expected) << c.name;
    }
}

TEST_F(RealBox, InputButtonsTakeEnterAndArrows)
{
    WhenShown([&](TFSB_BOX* box) {
        Ensure(box);
        // The focus normally starts in the field, so the test puts it on the button first; the
        // arrows and Enter tried here are those of the buttons.
        box->FB_IOK->setFocus();
        Key(Qt::Key_Right);
        EXPECT_TRUE(box->FB_ICANCEL->hasFocus());
        Key(Qt::Key_Left);
        EXPECT_TRUE(box->FB_IOK->hasFocus());
        Key(Qt::Key_Return);
    });
    EXPECT_EQ(SBInput(QStringLiteral("vorgabe"), QStringLiteral("Name:")), "vorgabe");
    WhenShown([&](TFSB_BOX* box) {
        Ensure(box);
        // Enter belongs to the button with the focus: here it cancels, although the field still
        // holds "vorgabe".
        box->FB_ICANCEL->setFocus();
        Key(Qt::Key_Return);
    });
    EXPECT_EQ(SBInput(QStringLiteral("vorgabe"), QStringLiteral("Name:")), "");
}

TEST_F(RealBox, InputIndexMode)
{
    const QStringList items { "Ja", "Nein" };
    // The default text is looked up without regard to case and the position is returned, counted
    // from 0: "nein" gives "1", "JA" gives "0". A text that is not in the list gives "-1" even
    // when accepted, so the caller cannot tell it from cancelling.
    struct Case {
        QString def;
        bool accept;
        QString expected;
    } cases[] = {
        { "nein", true, "1" },
        { "JA", true, "0" },
        { "x", true, "-1" },
        { "nein", false, "-1" },
    };
    for (const Case& c : cases) {
        WhenShown([&](TFSB_BOX* box) {
            Ensure(box);
            MouseClick(c.accept ? box->FB_IOK : box->FB_ICANCEL, QPoint(5, 5));
        });
        EXPECT_EQ(SBInput(c.def, QStringLiteral("Wahl"), false, true, &items), c.expected) << c.def.toStdString();
    }
}

TEST_F(RealBox, InputListShowsAtMostTwentyRowsAndDrawsOddRowsYellow)
{
    QStringList items;
    // Thirty entries are more than the 20 rows that the open list may show, so the limit has an
    // effect.
    for (int i = 0; i < 30; ++i)
        items << QStringLiteral("Eintrag %1").arg(i);
    WhenShown([&](TFSB_BOX* box) {
        Ensure(box);
        EXPECT_EQ(box->FINPE->DropDownCount, 20);
        EXPECT_EQ(box->FINPE->Text(), "Eintrag 3");
        box->FINPE->Popup(true);
        EXPECT_TRUE(box->FINPE->IsDroppedDown());
        ProcessEvents();
        if (TDCPopupListBox* list = box->FINPE->List()) {
            const QImage rows = Render(list->viewport());
            const auto rowColour = [&](int row) {
                const QRect r = list->ItemRect(row);
                // The sample lies 2 pixels from the left edge at half the height of the row, to
                // hit the background and not the letters.
                return PixelAt(rows, QPoint(r.left() + 2, r.center().y()));
            };
            // Rows count from 0, so 1 and 5 are odd and yellow while 2 is white. Row 3 holds the
            // current entry and is left out.
            EXPECT_EQ(rowColour(1), QColor(254, 245, 188));
            EXPECT_EQ(rowColour(2), QColor(Qt::white));
            EXPECT_EQ(rowColour(5), QColor(254, 245, 188));
            EXPECT_EQ(list->ItemRect(0).height(), 19);
        } else {
            ADD_FAILURE() << "no list";
        }
        // Esc only closes the open list.
        KeyClick(box->FINPE, Qt::Key_Escape);
        EXPECT_FALSE(box->FINPE->IsDroppedDown());
        EXPECT_TRUE(box->isVisible());
        MouseClick(box->FB_IOK, QPoint(5, 5));
    });
    EXPECT_EQ(SBInput(QStringLiteral("Eintrag 3"), QStringLiteral("Wahl"), false, false, &items), "Eintrag 3");
}

TEST_F(RealBox, FieldsChoiceLayoutAndCancel)
{
    // Three forms of an entry. Choices in braces are followed by a start value, where 0 picks the
    // second choice. A hint can be followed by the start text and then by the list items, here
    // "Meier" before "Müller" and "Schulze". A hint alone gives an empty field.
    QStringList fields { "{Ja}{Nein}\r\n0", "Name\r\nMeier\r\nMüller\r\nSchulze", "Ort" };
    WhenShown([&](TFSB_BOX* box) {
        Ensure(box);
        const QList<TBoxComboBox*> made = box->Fields();
        ASSERT_EQ(made.size(), 3);
        EXPECT_FALSE(box->FINPE->isVisible());
        EXPECT_FALSE(box->Label1->isVisible());
        // Each entry has a share of 131 pixels; a hint stands as a label left of its field.
        const int lefts[] = { 1, 133, 265 };
        const char* captions[] = { nullptr, "Name", "Ort" };
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            // Every field ends at the right edge of its share, with or without a label: 1 + 131 =
            // 132, 133 + 131 = 264 and 265 + 131 = 396. The next share starts one pixel further
            // on.
            EXPECT_EQ(made[i]->x() + made[i]->width(), lefts[i] + 131);
            EXPECT_EQ(made[i]->y(), 2);
            EXPECT_EQ(made[i]->height(), 21);
            QLabel* label = box->FieldLabel(i);
            if (!captions[i]) {
                // Choices carry no hint, so there is no label and the field takes the whole share.
                EXPECT_EQ(label, nullptr);
                EXPECT_EQ(made[i]->x(), lefts[i]);
                continue;
            }
            ASSERT_NE(label, nullptr);
            EXPECT_TRUE(label->isVisible());
            EXPECT_EQ(label->text(), QString::fromUtf8(captions[i]));
            EXPECT_GE(label->x(), lefts[i]);
            EXPECT_LT(label->geometry().right(), made[i]->x());
            // The label has to be wide enough for its full text, and the field beside it must
            // still keep 80 of the 131 pixels.
            EXPECT_GE(label->width(), label->sizeHint().width());
            EXPECT_GE(made[i]->width(), 80);
        }
        EXPECT_EQ(made[0]->Text(), "Nein");
        EXPECT_EQ(made[0]->Items(), (QStringList { "Ja", "Nein" }));
        EXPECT_EQ(made[1]->Text(), "Meier");
        EXPECT_EQ(made[1]->Items(), (QStringList { "Müller", "Schulze" }));
        EXPECT_EQ(made[2]->Text(), "");
        EXPECT_TRUE(made[0]->hasFocus());
        MouseClick(box->FB_ICANCEL, QPoint(5, 5));
    });
    // Cancelling must leave the raw entries with their hints and choices untouched. The second box
    // below is built from the same list and depends on that.
    const QStringList before = fields;
    EXPECT_FALSE(SBInputFields(fields, QStringLiteral("Angaben")));
    EXPECT_EQ(fields, before);

    WhenShown([&](TFSB_BOX* box) {
        Ensure(box);
        box->Fields()[2]->setFocus();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Bonn"));
        Key(Qt::Key_Return);
    });
    EXPECT_TRUE(SBInputFields(fields, QStringLiteral("Angaben")));
    // Accepting replaces each entry by its plain value; the hints, choices and items are gone, so
    // the list would have to be filled again before another call.
    EXPECT_EQ(fields, (QStringList { "Nein", "Meier", "Bonn" }));
}

TEST_F(RealBox, ChoiceStartValues)
{
    // The start value 1 means the first choice and 0 the second. Otherwise the value is compared
    // with the choices, whose surrounding spaces are dropped. Whatever finds no match falls back
    // to the first choice: an unknown text, a missing value, or 0 where there is only one choice.
    struct Case {
        QString entry, expected;
    } cases[] = {
        { "{Ja}{Nein}\r\n1", "Ja" },
        { "{ Ja }{ Nein }\r\nNein", "Nein" },
        { "{Ja}{Nein}\r\nvielleicht", "Ja" },
        { "{Ja}\r\n0", "Ja" },
        { "{Ja}{Nein}", "Ja" },
    };
    for (const Case& c : cases) {
        QStringList fields { c.entry };
        WhenShown([&](TFSB_BOX* box) {
            Ensure(box);
            Key(Qt::Key_Return);
        });
        EXPECT_TRUE(SBInputFields(fields, QStringLiteral("Wahl")));
        EXPECT_EQ(fields.value(0), c.expected) << c.entry.toStdString();
    }
}

TEST_F(RealBox, HugeTextsAndListsOpenAndClose)
{
    QStringList items;
    for (int i = 0; i < 100000; ++i)
        items << QString::number(i);
    QString words;
    for (int i = 0; i < 100000; ++i)
        words += QStringLiteral("Wort%1 ").arg(i);
    QString nul = QStringLiteral("<b>offen <font color=\"red\">");
    nul += QChar(0);
    // Four difficult texts: one endless word, very many words, very many lines, and open tags
    // followed by a NUL character. Each must still give a box within its maximum height whose
    // button can be clicked.
    for (const QString& text : { QString(1 << 20, QLatin1Char('x')), words, Lines(1, 100000), nul }) {
        WhenShown([&](TFSB_BOX* box) {
            Ensure(box);
            EXPECT_LE(box->height(), box->maximumHeight());
            MouseClick(box->FB_IOK, QPoint(5, 5));
        });
        // The items are the numbers from 0 upwards, so the text "7" stands at position 7 and comes
        // back as the index "7".
        EXPECT_EQ(SBInput(QStringLiteral("7"), text, false, true, &items), "7");
    }
}

TEST_F(RealBox, ManyFieldsAreAtLeastOnePixelWide)
{
    QStringList fields;
    // Three fields get 131 pixels each, 393 in all. Shared among 500, that is less than 0.8 pixels
    // each, which would round down to a width of 0 without a lower limit.
    for (int i = 0; i < 500; ++i)
        fields << QStringLiteral("F%1").arg(i);
    WhenShown([&](TFSB_BOX* box) {
        Ensure(box);
        for (TBoxComboBox* f : box->Fields())
            EXPECT_GE(f->width(), 1);
        // The result is set directly, so closing does not depend on any button being within reach
        // among so many fields.
        box->SetModalResult(mrCancel);
    });
    EXPECT_FALSE(SBInputFields(fields, QStringLiteral("Viele")));
}
