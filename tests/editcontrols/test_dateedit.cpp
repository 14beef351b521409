// Tests of the date edit: typing digits with real keys, its calendar, check box, leaving.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include "editcontrols/calendar.h"
#include "editcontrols/dateedit.h"
#include "editcontrols/editbuttons.h"
#include "platform/formatsettings.h"
#include "platform/seams.h"
#include "support/widgetkit.h"
#include "uikit/formbase.h"

using namespace widgetkit;

namespace {

TDateTime D(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

// Checks the digit model without a widget: text, selection and digit go in, the new text and caret
// come out.
TEST(DateTyping, DigitModelTable)
{
    struct Case {
        QString text;
        int start, length;
        char digit;
        TDateEditKind kind;
        QString result;
        int caret;
    };
    // Digits flow across the separators. Replacing the selected "11" of 11.12.2026 with 3 leaves
    // the digits 3122026, which are set again as 31.22.026 with the caret behind the 3. The model
    // does not check that the result is a real date. With dkDateTime the eighth digit also adds a
    // midnight time and puts the caret at 11, on the first hour digit, which the next digit then
    // overwrites.
    const Case cases[] = {
        {"", 0, 0, '1', dkDate, "1", 1},
        {"1", 1, 0, '1', dkDate, "11.", 3},
        {"11.1", 4, 0, '2', dkDate, "11.12.", 6},
        {"11.12.202", 9, 0, '6', dkDate, "11.12.2026", 10},
        {"11.12.2026", 10, 0, '7', dkDate, "11.12.2027", 10},        // full: the last digit replaced
        {"11.12.2026", 0, 2, '3', dkDate, "31.22.026", 1},           // selection replaced
        {"11.12.2026", 3, 0, '0', dkDate, "11.02.2026", 4},          // full: digit at the caret replaced
        {"11.12.202", 9, 0, '6', dkDateTime, "11.12.2026 00:00:00", 11},
        {"11.12.2026 00:00:00", 11, 0, '1', dkDateTime, "11.12.2026 10:00:00", 12},
    };
    for (const Case& c : cases) {
        // The separators are arguments, so this table does not depend on the global format record.
        const TDateTyping r = TypeDateDigit(c.text, c.start, c.length, QChar(c.digit), c.kind, '.', ':');
        EXPECT_EQ(r.Text, c.result) << c.text.toStdString() << " + " << c.digit;
        EXPECT_EQ(r.Caret, c.caret) << c.text.toStdString() << " + " << c.digit;
    }
    EXPECT_EQ(TypeDateDigit("11/1", 4, 0, '2', dkDate, '/', ':').Text, "11/12/");
    // Del drops the digit at the caret, or the selected ones.
    EXPECT_EQ(DeleteDateDigit("11.12.2026", 0, 0, dkDate, '.', ':').Text, "11.22.026");
    // Removing the four selected year digits keeps the separator after the month, just as typing
    // 1112 would have left it.
    EXPECT_EQ(DeleteDateDigit("11.12.2026", 6, 4, dkDate, '.', ':').Text, "11.12.");
    EXPECT_EQ(DeleteDateDigit("", 0, 0, dkDate, '.', ':').Text, "");
}

// Records the keys the edit hands on to its form instead of acting on them, so a test can tell
// whether a key was used up by the edit.
struct KeyForm : TForm {
    QList<int> keys;
    void DialogKey(int key) override { keys << key; }
};

// Two date edits on one form: the first is under test, the second gives the focus somewhere to go.
// Both belong to the form, which deletes them.
struct DateForm {
    KeyForm form;
    TDCDateEdit* edit;
    TDCDateEdit* after;
    DateForm()
    {
        // An edit without a usable date opens its calendar on today, so today has to be fixed.
        SetClockHook([] { return QDateTime(QDate(2026, 12, 11), QTime(9, 30)); });
        auto* layout = new QVBoxLayout(&form);
        edit = new TDCDateEdit(&form);
        after = new TDCDateEdit(&form);
        layout->addWidget(edit);
        layout->addWidget(after);
        form.setGeometry(200, 200, 240, 120);
        ShowOffscreen(&form);
        // The tests compare QApplication::focusWidget(), which needs an active window.
        form.activateWindow();
        edit->setFocus(Qt::TabFocusReason);
        ProcessEvents();
    }
    ~DateForm() { SetClockHook({}); }
};

// Lets queued work and short timers run out, with a 10 ms wait between two rounds of events.
// Checks after a focus change or a closing calendar depend on it.
void Settle()
{
    ProcessEvents();
    QTest::qWait(10);
    ProcessEvents();
}

TEST(DateEdit, TypingWithRealKeys)
{
    DateForm f;
    TDCDateEdit* e = f.edit;
    TypeText(e, "1");
    EXPECT_EQ(e->text(), "1");
    TypeText(e, "1");
    EXPECT_EQ(e->text(), "11.");
    TypeText(e, "12");
    EXPECT_EQ(e->text(), "11.12.");
    TypeText(e, "2026");
    EXPECT_EQ(e->text(), "11.12.2026");
    EXPECT_EQ(e->Date(), D(2026, 12, 11));
    // The text is full with the caret at its end, so the 7 takes the place of the last 6.
    TypeText(e, "7");
    EXPECT_EQ(e->text(), "11.12.2027");
    // Letters and a typed minus are dropped; separators come only from the digit model.
    TypeText(e, "ab-");
    EXPECT_EQ(e->text(), "11.12.2027");
    KeyClick(e, Qt::Key_Escape);
    // With no calendar open, Esc is passed on to the form.
    EXPECT_EQ(f.form.keys, QList<int>{Qt::Key_Escape});
    e->setCursorPosition(0);
    KeyClick(e, Qt::Key_Delete);
    // Removing the first 1 of 11.12.2027 leaves the digits 1122027, which close up over the
    // separators.
    EXPECT_EQ(e->text(), "11.22.027");

    e->SetDate(0);
    e->SetKind(dkDateTime);
    TypeText(e, "11122026");
    EXPECT_EQ(e->text(), "11.12.2026 00:00:00");
    // The caret was left behind the space, so this digit lands on the tens of the hour.
    TypeText(e, "1");
    EXPECT_EQ(e->text(), "11.12.2026 10:00:00");
    TypeText(e, "1234567890123");   // beyond the limit every digit replaces the last
    // Ten characters of date, a space and eight of time: the text never grows past 19.
    EXPECT_EQ(e->text().size(), 19);

    e->SetKind(dkDate);
    e->SetDate(0);
    // The edit takes the separator from the global record while typing. It is reset before the
    // check, and the typed text keeps its slashes.
    GlobalFormat().dateSeparator = '/';
    TypeText(e, "11122026");
    ResetGlobalFormat();
    EXPECT_EQ(e->text(), "11/12/2026");
}

TEST(DateEdit, DateReadAndWrite)
{
    DateForm f;
    TDCDateEdit* e = f.edit;
    e->SetDate(D(2026, 3, 5));
    EXPECT_EQ(e->text(), "05.03.2026");
    EXPECT_EQ(e->RememberedDate(), D(2026, 3, 5));
    e->SetDate(0);
    EXPECT_EQ(e->text(), "");
    // Date 0 stands for no date, and the edit returns it for a day the month lacks, for words, for
    // a five-digit year, for an empty text and for day 0.
    for (const char* text : {"31.02.2026", "abc", "1.1.10000", "", "00.01.2026"}) {
        e->setText(text);
        EXPECT_EQ(e->Date(), 0) << text;
    }
    // Values that are no calendar date are treated like 0 and empty the text.
    for (double bad : {std::nan(""), 1e12, -1e12}) {
        e->SetDate(bad);
        EXPECT_EQ(e->text(), "");
        EXPECT_EQ(e->Date(), 0);
    }
    e->setText(QString(1 << 20, '1'));
    EXPECT_EQ(e->Date(), 0);
    e->SetDate(D(2026, 3, 5));
    e->SetKind(dkDateTime);
    // Changing the kind rewrites the text from the date, here with a midnight time.
    EXPECT_EQ(e->text(), "05.03.2026 00:00:00");
}

TEST(DateEdit, CalendarOpensBelowAndReportsBack)
{
    DateForm f;
    TDCDateEdit* e = f.edit;
    struct Open {
        const char* text;
        TDateTime shown;
    };
    // An empty text and an impossible date both open on today; a valid date opens on itself.
    for (const Open& o : {Open{"", D(2026, 12, 11)}, Open{"31.02.2026", D(2026, 12, 11)},
                          Open{"05.03.2026", D(2026, 3, 5)}}) {
        e->setText(o.text);
        MouseClick(e, e->Button()->BoundsRect().center());
        ASSERT_TRUE(e->IsDroppedDown()) << o.text;
        TDCCustomCalendar* cal = e->Calendar();
        ASSERT_NE(cal, nullptr);
        EXPECT_EQ(cal->Date(), o.shown) << o.text;
        const QRect er(e->mapToGlobal(QPoint(0, 0)), e->size());
        EXPECT_EQ(cal->geometry().top(), er.bottom() + 1);
        EXPECT_EQ(cal->geometry().right(), er.right());
        KeyClick(e, Qt::Key_Escape);
        EXPECT_FALSE(e->IsDroppedDown());
        // Esc leaves even the impossible text as it was typed.
        EXPECT_EQ(e->text(), o.text);
        Settle();
    }
    EXPECT_TRUE(f.form.keys.isEmpty());   // Esc closed only the calendar

    // Navigation goes to the calendar; Enter accepts and selects the text.
    e->setText("05.03.2026");
    KeyClick(e, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(e->IsDroppedDown());
    // Keys go to the edit, which keeps the focus and hands navigation to the calendar: Right makes
    // 6 March, PageDown 6 April. The text follows only on Enter.
    KeyClick(e, Qt::Key_Right);
    KeyClick(e, Qt::Key_PageDown);
    EXPECT_EQ(e->text(), "05.03.2026");
    KeyClick(e, Qt::Key_Return);
    EXPECT_FALSE(e->IsDroppedDown());
    EXPECT_EQ(e->text(), "06.04.2026");
    EXPECT_EQ(e->selectedText(), "06.04.2026");
    EXPECT_EQ(e->RememberedDate(), D(2026, 4, 6));

    // Shift with a navigation key closes without change.
    KeyClick(e, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(e->IsDroppedDown());
    KeyClick(e, Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_FALSE(e->IsDroppedDown());
    EXPECT_EQ(e->text(), "06.04.2026");

    // A typed complete date moves the open calendar; a click on a day accepts it.
    e->setText("");
    KeyClick(e, Qt::Key_Down, Qt::AltModifier);
    TypeText(e, "01022026");
    ASSERT_TRUE(e->IsDroppedDown());
    TDCCustomCalendar* cal = e->Calendar();
    EXPECT_EQ(cal->Date(), D(2026, 2, 1));
    // The cell of the 9th depends on the month, so it is searched once the typed date has moved
    // the calendar to February 2026.
    QPoint nine;
    for (int r = 1; r <= 6; ++r)
        for (int c = 1; c <= 7; ++c)
            if (cal->DayOfCell(c, r) == 9)
                nine = cal->GetCellRect(c, r).center();
    MouseClick(cal, nine);
    Settle();
    EXPECT_FALSE(e->IsDroppedDown());
    EXPECT_EQ(e->text(), "09.02.2026");

    // A focus change closes.
    KeyClick(e, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(e->IsDroppedDown());
    f.after->setFocus(Qt::TabFocusReason);
    Settle();
    EXPECT_FALSE(e->IsDroppedDown());
}

TEST(DateEdit, PressOutsideClosesTheCalendarWhereTheFocusStays)
{
    DateForm f;
    TDCDateEdit* e = f.edit;
    // A plain QWidget has no focus policy, so a click on it cannot close the calendar by taking
    // the focus away.
    auto* pad = new QWidget(&f.form);   // takes no focus
    pad->setGeometry(0, 90, 240, 30);
    pad->show();
    e->setText("05.03.2026");
    KeyClick(e, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(e->IsDroppedDown());
    TDCCustomCalendar* cal = e->Calendar();
    // Presses inside the calendar keep it open.
    MouseClick(cal, QPoint(cal->width() / 2, 2));
    EXPECT_TRUE(e->IsDroppedDown());
    MouseClick(pad, QPoint(5, 5));
    // The focus has not moved, so the press itself closed the calendar.
    EXPECT_EQ(QApplication::focusWidget(), e);
    EXPECT_FALSE(e->IsDroppedDown());
    Settle();
    EXPECT_EQ(e->text(), "05.03.2026");
    // Closed, a press elsewhere leaves the edit alone; the edit reopens as before.
    MouseClick(pad, QPoint(5, 5));
    KeyClick(e, Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(e->IsDroppedDown());
}

TEST(DateEdit, CheckBoxSwitchesTheDate)
{
    DateForm f;
    TDCDateEdit* e = f.edit;
    int checks = 0;
    e->OnChecked = [&](QObject*) { ++checks; };
    e->SetDate(D(2026, 3, 11));
    e->SetChecked(false);   // ignored without the check box
    EXPECT_TRUE(e->Checked());
    e->SetShowCheckBox(true);
    ASSERT_FALSE(e->CheckGlyph().isNull());
    // x = 2 lies on the check glyph at the left edge.
    MouseClick(e, QPoint(2, e->height() / 2));
    EXPECT_FALSE(e->Checked());
    EXPECT_TRUE(e->isReadOnly());
    EXPECT_EQ(e->palette().color(QPalette::Text), ToQColor(tcolor::clInactiveCaption));
    EXPECT_EQ(checks, 1);
    // The unchecked edit is read-only and ignores the digit, but keeps its date.
    TypeText(e, "1");
    EXPECT_EQ(e->text(), "11.03.2026");

    // Opening the calendar checks again.
    MouseClick(e, e->Button()->BoundsRect().center());
    // Opening by the button checks the edit again and counts as the second change.
    EXPECT_TRUE(e->Checked());
    EXPECT_FALSE(e->isReadOnly());
    EXPECT_EQ(checks, 2);
    KeyClick(e, Qt::Key_Escape);

    // Unchecked and required: leaving fails with 0xED01.
    e->CanEmpty = false;
    e->SetChecked(false);
    KeyClick(e, Qt::Key_Tab);
    Settle();
    // The failed check keeps the focus in the edit.
    EXPECT_EQ(QApplication::focusWidget(), e);
    EXPECT_EQ(e->ErrorCode, 0xED01);
    e->HideErrorHint();
    Settle();

    // Week-day margin: glyph + 2 + two "W".
    int left = 0, right = 0;
    e->GetMargins(left, right);
    EXPECT_EQ(left, e->CheckGlyph().width() + 2 + 2 * GetTextWidth(e->font(), "W"));
    e->SetShowCheckBox(false);
    // Hiding the box checks the edit again; otherwise it would stay read-only with no box to
    // switch it on.
    EXPECT_TRUE(e->Checked());
    e->GetMargins(left, right);
    EXPECT_EQ(left, 2 * GetTextWidth(e->font(), "W"));
}

TEST(DateEdit, LeavingChecksAndNormalises)
{
    DateForm f;
    TDCDateEdit* e = f.edit;
    e->setText("32.13.2026");
    KeyClick(e, Qt::Key_Tab);
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), e);
    // Text that is no date fails with its own code, 0xED03, unlike the required but unchecked edit
    // with 0xED01.
    EXPECT_EQ(e->ErrorCode, 0xED03);
    e->HideErrorHint();
    Settle();
    // Leaving accepts the short form and rewrites it: day and month get a leading zero and the
    // year 26 becomes 2026.
    e->setText("1.2.26");
    KeyClick(e, Qt::Key_Tab);
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), f.after);
    EXPECT_EQ(e->text(), "01.02.2026");
    EXPECT_EQ(e->RememberedDate(), D(2026, 2, 1));
}

TEST(DateEdit, WeekDayIsPaintedFromTheRememberedDate)
{
    DateForm f;
    TDCDateEdit* e = f.edit;
    e->SetDate(D(2026, 3, 11));
    const QImage wednesday = Render(e);
    // 11 March 2026 is a Wednesday, entry 3 of the day names. Only that entry changes, so a
    // different picture shows that the name is read while painting.
    GlobalFormat().ShortDayNames[3] = "XX";
    const QImage changed = Render(e);
    ResetGlobalFormat();
    EXPECT_NE(wednesday, changed);
    e->SetShowWeekDay(false);
    const QImage none = Render(e);
    GlobalFormat().ShortDayNames[3] = "XX";
    const QImage noneChanged = Render(e);
    ResetGlobalFormat();
    // With the week day switched off the same change must leave no trace.
    EXPECT_EQ(none, noneChanged);
}

TEST(DateEdit, FreedWhileTheCalendarShows)
{
    // Held by pointer like the edit in it; the form outlives the edit that is deleted below.
    auto f = std::make_unique<DateForm>();
    f->edit->DropDown(2);
    // QPointer becomes null when the calendar is destroyed, so it can be checked afterwards
    // without touching freed memory.
    QPointer<TDCCustomCalendar> cal = f->edit->Calendar();
    ASSERT_TRUE(cal);
    // A deleted child leaves its Qt parent's list, so the form will not delete it again. f->edit
    // dangles from here on.
    delete f->edit;
    Settle();
    EXPECT_FALSE(cal);
}

} // namespace
