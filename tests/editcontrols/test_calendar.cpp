// Tests of week dates and the calendar pop-up: layout, day names, keys, mouse, wheel, font.
#include <gtest/gtest.h>

#include <QDate>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "editcontrols/calendar.h"
#include "editcontrols/editbuttons.h"
#include "platform/formatsettings.h"
#include "platform/seams.h"
#include "support/widgetkit.h"

using namespace widgetkit;

namespace {

TDateTime D(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

// The outputs are compared separately, so a failure names the definition and the date that went
// wrong.
TEST(WeekDate, TableOfDefinitionsAndDates)
{
    struct Case {
        quint32 definition;
        TDateTime date;
        int year, week, day;
    };
    // 1 January 2021 is a Friday and gives week 53 of 2020, day 5, under 0x41; definition 0 must
    // give the same. The 0x100 rows put the turn of the year between 5 and 6 April 2024: the 5th
    // is day 2 of week 53 and the 6th is day 1 of week 1, so the last week is cut short. A week
    // later, on 13 April, 0x1FF has reached week 2, day 1.
    const Case cases[] = {
        {0x41, D(2021, 1, 1), 2020, 53, 5},  {0x41, D(2021, 1, 4), 2021, 1, 1},
        {0x41, D(2024, 12, 31), 2025, 1, 2}, {0, D(2021, 1, 1), 2020, 53, 5},
        {0x100, D(2024, 4, 5), 2023, 53, 2}, {0x100, D(2024, 4, 6), 2024, 1, 1},
        {0x17, D(2023, 1, 1), 2023, 1, 1},   {0x1FF, D(2024, 4, 13), 2024, 2, 1},
    };
    for (const Case& c : cases) {
        int y, w, d;
        DecodeWeekDate(c.date, c.definition, y, w, d);
        EXPECT_EQ(y, c.year) << std::hex << c.definition << " " << c.date;
        EXPECT_EQ(w, c.week) << std::hex << c.definition << " " << c.date;
        EXPECT_EQ(d, c.day) << std::hex << c.definition << " " << c.date;
    }
}

TEST(WeekDate, InvalidDefinitionsRaiseTheGermanMessage)
{
    // The message shows the rejected value as eight upper-case hex digits with leading zeros, so
    // 0x48 appears as 00000048.
    const std::pair<quint32, const char*> cases[] = {
        {0x48, "00000048 ist keine gültige Wochen-Definition."},
        {0x08, "00000008 ist keine gültige Wochen-Definition."},
        {0x200, "00000200 ist keine gültige Wochen-Definition."},
        {0xFFFFFFFF, "FFFFFFFF ist keine gültige Wochen-Definition."},
    };
    for (const auto& [definition, message] : cases) {
        // CheckWeekDefinition takes a reference it may write to, and the loop's binding is const,
        // so it gets a copy.
        quint32 value = definition;
        try {
            CheckWeekDefinition(value);
            // Reached only when nothing was thrown; without it an accepted bad definition would
            // pass unnoticed.
            ADD_FAILURE() << std::hex << definition;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(message));
        }
    }
    // Zero is not an error: it is replaced in the caller's variable by 0x41.
    quint32 zero = 0;
    CheckWeekDefinition(zero);
    EXPECT_EQ(zero, 0x41u);
}

// Qt's weekNumber counts ISO weeks, which makes it an independent reference for definition 0x41
// over 201 years of single days.
TEST(WeekDate, IsoWeeksMatchQtFrom1900To2100)
{
    for (QDate d(1900, 1, 1); d <= QDate(2100, 12, 31); d = d.addDays(1)) {
        int y, w, dow, qy;
        DecodeWeekDate(FromQDate(d), 0x41, y, w, dow);
        const int qw = d.weekNumber(&qy);
        // ASSERT stops at the first wrong day; with EXPECT a systematic error would print tens of
        // thousands of failures.
        ASSERT_EQ(w, qw) << d.toString().toStdString();
        ASSERT_EQ(y, qy) << d.toString().toStdString();
        ASSERT_EQ(dow, d.dayOfWeek());
    }
}

TEST(WeekDate, DatesOutsideTheCalendarGiveZeros)
{
    for (double value : {std::nan(""), 1e12, -1e12}) {
        // The outputs start at 1 so that a call that leaves them untouched fails with a sum of 3.
        int y = 1, w = 1, d = 1;
        DecodeWeekDate(value, 0x41, y, w, d);
        EXPECT_EQ(y + w + d, 0);
    }
}

TEST(CalendarLayout, FirstColumnsAndWeekLabels)
{
    // Columns count from Monday as 1 to Sunday as 7: 1 January 2021 is a Friday, 1 March a Monday
    // and 1 August a Sunday.
    EXPECT_EQ(FirstColumnOfMonth(2021, 1), 5);
    EXPECT_EQ(FirstColumnOfMonth(2021, 3), 1);
    EXPECT_EQ(FirstColumnOfMonth(2021, 8), 7);
    // Row 1 of January 2021 holds only the 1st to the 3rd, which belong to week 53 of 2020. A
    // label is grey when its week counts to another year than the one shown; row 2 starts on the
    // 4th with week 1 and is not.
    TWeekLabel jan = CalendarWeekLabel(2021, 1, 1);
    EXPECT_EQ(jan.Text, "53. Woche");
    EXPECT_TRUE(jan.Grey);
    EXPECT_EQ(CalendarWeekLabel(2021, 1, 2).Text, "1. Woche");
    EXPECT_FALSE(CalendarWeekLabel(2021, 1, 2).Grey);
    // 1 December 2024 is a Sunday and fills row 1 alone, so row 6 holds the 30th and 31st, which
    // are in week 1 of 2025.
    TWeekLabel dec = CalendarWeekLabel(2024, 12, 6);
    EXPECT_EQ(dec.Text, "1. Woche");
    EXPECT_TRUE(dec.Grey);
    // August 2021 needs all six rows; March 2021 only five.
    EXPECT_FALSE(CalendarWeekLabel(2021, 8, 6).Text.isEmpty());
    // The month starts in column 1 and its 31 days fit into 35 cells, so row 6 stays without a
    // label. August starts in column 7 and needs 6 + 31 = 37 cells.
    EXPECT_TRUE(CalendarWeekLabel(2021, 3, 6).Text.isEmpty());
}

// Each test gets a fresh form, an owner widget on it and a calendar whose close-up call is
// recorded in closes, lastState and closedOn. The date is read inside the call, so closedOn shows
// what a handler would see at that moment.
struct CalendarFixture : ::testing::Test {
    QWidget form;
    // The form owns this widget as its Qt parent and deletes it; the reference must not be used
    // after the form is gone.
    QWidget& owner = *new QWidget(&form);
    std::unique_ptr<TDCCalendar> calendar;
    int closes = 0;
    // The tests expect 0 for cancelled and 1 for accepted, so 255 shows that no close was
    // reported.
    quint8 lastState = 255;
    TDateTime closedOn = 0;

    void SetUp() override
    {
        // Fixes today at 11 December 2026, which the confirm button shows and takes.
        SetClockHook([] { return QDateTime(QDate(2026, 12, 11), QTime(9, 30)); });
        owner.setGeometry(300, 20, 200, 24);
        ShowOffscreen(&form, QSize(600, 400));
        calendar = std::make_unique<TDCCalendar>(&owner);
        calendar->OnCloseUp = [this](quint8 state, bool perform) {
            EXPECT_FALSE(perform);
            ++closes;
            lastState = state;
            closedOn = calendar->Date();
        };
    }
    void TearDown() override
    {
        // The calendar goes while its owner and the recording fields still exist.
        calendar.reset();
        // The hook is global; left in place it would give later tests the fixed date.
        SetClockHook({});
    }
    void Open(TDateTime date)
    {
        calendar->SetDate(date);
        calendar->Popup();
        ProcessEvents();
    }
    // Searches the six rows of seven cells, both counted from 1, for the cell that shows the day.
    // The result depends on the month shown, so call it after Open.
    QPoint CellCentre(int day) const
    {
        for (int r = 1; r <= 6; ++r)
            for (int c = 1; c <= 7; ++c)
                if (calendar->DayOfCell(c, r) == day)
                    return calendar->GetCellRect(c, r).center();
        // A day the month does not have gives the point (0, 0), which is no cell, so pass only
        // days of the month shown.
        return {};
    }
    QPoint ButtonCentre(int index) const { return calendar->Button(index)->BoundsRect().center(); }
};

// The expected sizes are computed from the calendar's own font, not written as pixels, so the test
// holds on machines with different fonts.
TEST_F(CalendarFixture, LayoutFollowsTheMeasuredFont)
{
    Open(D(2021, 1, 15));
    const QFont f = calendar->font();
    const int w = GetTextWidth(f, "99"), h = GetTextHeight(f, "99"), t = GetTextHeight(f, "Wg");
    const int week = GetTextWidth(f, "56. Woche ") + 2;
    EXPECT_EQ(calendar->TitleHeight(), std::max(t + 2, 16));
    EXPECT_EQ(calendar->BottomHeight(), t + 2);
    EXPECT_EQ(calendar->WeekWidth(), week);
    // Seven columns, each two widths of "99", make 14 w; the height is six rows even for a month
    // that needs five.
    EXPECT_EQ(calendar->GetGridSize(), QSize(14 * w, 6 * h));
    EXPECT_EQ(calendar->width(), 4 + 14 * w + week);
    EXPECT_EQ(calendar->height(), t + 6 * h + std::max(t + 2, 16) + t + 2 + 4 + 5);
    EXPECT_EQ(calendar->TitleText(), "Januar 2021");
    EXPECT_EQ(calendar->FirstColumn(), 5);
    EXPECT_EQ(calendar->DayOfCell(5, 1), 1);
    EXPECT_EQ(calendar->DayOfCell(4, 1), -1);
    // The caption carries today's date from the clock hook, not the selected 15 January.
    EXPECT_EQ(calendar->ConfirmCaption(), "Bestätigen  11.12.2026    ");
    // The cancel button sits at the right edge, the next-year button top right.
    EXPECT_EQ(calendar->Button(TDCCustomCalendar::btCancel)->BoundsRect().right(), calendar->width() - 3);
    EXPECT_EQ(calendar->Button(TDCCustomCalendar::btNextYear)->Left(), calendar->width() - 2 - 14);
    // Below the owner, right edges aligned.
    const QRect ownerRect(owner.mapToGlobal(QPoint(0, 0)), owner.size());
    EXPECT_EQ(calendar->geometry().right(), ownerRect.right());
    // QRect::bottom() is the last row inside the rectangle, so one more is the first row below the
    // owner.
    EXPECT_EQ(calendar->geometry().top(), ownerRect.bottom() + 1);

    // Painting: the selected cell in the button face, the others in the brush colour.
    const QImage image = Render(calendar.get());
    const QRect sel = calendar->GetCellRect(calendar->SelectedCell().x(), calendar->SelectedCell().y());
    EXPECT_EQ(PixelAt(image, sel.topLeft() + QPoint(2, 2)), ToQColor(tcolor::clBtnFace));
    // Cell (1, 1) is empty, because January 2021 starts in column 5, so it shows the plain
    // background.
    EXPECT_EQ(PixelAt(image, calendar->GetCellRect(1, 1).topLeft() + QPoint(2, 2)), ToQColor(0xEFFFFF));
    // The 15th lies 4 + 15 = 19 cells from the start of the grid: two full rows and then the fifth
    // column of row 3.
    EXPECT_EQ(calendar->SelectedCell(), QPoint(5, 3));
}

TEST_F(CalendarFixture, DayNamesComeFromTheFormatRecord)
{
    Open(D(2021, 1, 15));
    const QImage before = Render(calendar.get());
    // Only the format record changes between the two pictures, so a difference proves that the
    // names are read while painting and not kept from the time of opening.
    GlobalFormat().ShortDayNames[1] = "XX";
    const QImage after = Render(calendar.get());
    // Reset before the check, so the changed name is gone from the global record when the
    // comparison runs.
    ResetGlobalFormat();
    EXPECT_NE(before, after);
}

TEST_F(CalendarFixture, KeysStepDaysMonthsAndYears)
{
    struct Case {
        TDateTime from;
        int key;
        TDateTime to;
    };
    // Page keys step months, Home and End step years, the arrows step days and weeks. A day the
    // target month lacks is cut to its last one: 31 January becomes 29 February in 2024 and 28
    // February in 2023. A step past 31.12.9999 or before 01.01.0100 leaves the date as it is, and
    // so does a letter.
    const Case cases[] = {
        {D(2024, 1, 31), Qt::Key_PageDown, D(2024, 2, 29)}, {D(2023, 1, 31), Qt::Key_PageDown, D(2023, 2, 28)},
        {D(2024, 3, 31), Qt::Key_PageUp, D(2024, 2, 29)},   {D(2024, 2, 29), Qt::Key_End, D(2025, 2, 28)},
        {D(2024, 2, 29), Qt::Key_Home, D(2023, 2, 28)},     {D(2024, 1, 1), Qt::Key_Left, D(2023, 12, 31)},
        {D(2024, 1, 31), Qt::Key_Right, D(2024, 2, 1)},     {D(2024, 1, 3), Qt::Key_Up, D(2023, 12, 27)},
        {D(2024, 1, 3), Qt::Key_Down, D(2024, 1, 10)},      {D(9999, 12, 31), Qt::Key_Right, D(9999, 12, 31)},
        {D(9999, 12, 31), Qt::Key_End, D(9999, 12, 31)},    {D(100, 1, 1), Qt::Key_PageUp, D(100, 1, 1)},
        {D(2024, 1, 3), Qt::Key_A, D(2024, 1, 3)},
    };
    Open(D(2024, 1, 1));
    for (const Case& c : cases) {
        // Setting the start date anew keeps a wrong result from spreading into the next case.
        calendar->SetDate(c.from);
        calendar->KeyDown(c.key);
        EXPECT_EQ(calendar->Date(), c.to) << c.from << " key " << c.key;
    }
    calendar->SetDate(D(2024, 2, 29));
    calendar->KeyDown(Qt::Key_End);
    EXPECT_EQ(calendar->TitleText(), "Februar 2025");
    // Keys that only move the date must not report a close.
    EXPECT_EQ(closes, 0);
}

TEST_F(CalendarFixture, PressMoveReleaseAcceptsTheLastDay)
{
    Open(D(2026, 3, 1));
    MousePress(calendar.get(), CellCentre(5));
    // The press already selects the day; the close comes only with the release.
    EXPECT_EQ(calendar->Date(), D(2026, 3, 5));
    MouseMove(calendar.get(), CellCentre(7));
    MouseMove(calendar.get(), CellCentre(9));
    EXPECT_EQ(calendar->Date(), D(2026, 3, 9));
    MouseRelease(calendar.get(), CellCentre(9));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(lastState, 1);
    EXPECT_EQ(closedOn, D(2026, 3, 9));
}

TEST_F(CalendarFixture, ReleaseOutsideTheGridAcceptsNothing)
{
    Open(D(2026, 3, 1));
    MousePress(calendar.get(), CellCentre(5));
    MouseMove(calendar.get(), CellCentre(12));
    // The title is at least 16 pixels high, so y = 5 lies in it and above the day grid.
    const QPoint title(calendar->width() / 2, 5);
    MouseMove(calendar.get(), title);
    MouseRelease(calendar.get(), title);
    EXPECT_EQ(closes, 0);
    // Leaving the grid keeps the last day passed, here the 12th, but the release there reports
    // nothing.
    EXPECT_EQ(calendar->Date(), D(2026, 3, 12));
}

TEST_F(CalendarFixture, ConfirmTakesTodayAndCancelCloses)
{
    Open(D(2026, 3, 1));
    MouseClick(calendar.get(), ButtonCentre(TDCCustomCalendar::btConfirm));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(lastState, 1);
    // Today replaces the selected 1 March before the close is reported.
    EXPECT_EQ(closedOn, D(2026, 12, 11));

    // The second calendar reports into the same counters, so its close brings the count to 2.
    auto second = std::make_unique<TDCCalendar>(&owner);
    second->OnCloseUp = [this](quint8 state, bool) {
        ++closes;
        lastState = state;
    };
    second->SetDate(D(2026, 3, 1));
    second->Popup();
    ProcessEvents();
    MouseClick(second.get(), second->Button(TDCCustomCalendar::btCancel)->BoundsRect().center());
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(lastState, 0);
    EXPECT_EQ(second->Date(), D(2026, 3, 1));
}

// The ticks are called by hand, so the test does not wait for the real timer.
TEST_F(CalendarFixture, HoldingNextMonthRepeats)
{
    Open(D(2026, 1, 31));
    const QPoint next = ButtonCentre(TDCCustomCalendar::btNextMonth);
    MousePress(calendar.get(), next);
    ASSERT_NE(calendar->RepeatTimer(), nullptr);
    EXPECT_EQ(calendar->RepeatTimer()->interval(), 250);
    calendar->RepeatTick();
    EXPECT_EQ(calendar->RepeatTimer()->interval(), 400);
    calendar->RepeatTick();
    MouseRelease(calendar.get(), next);
    EXPECT_EQ(calendar->RepeatTimer(), nullptr);
    // The button and two ticks make three steps: 31 January, 28 February, 28 March, 28 April. The
    // 31st does not come back, since each step starts from the date already cut.
    EXPECT_EQ(calendar->Date(), D(2026, 4, 28));   // cut to 28 in February
    EXPECT_EQ(closes, 0);
}

TEST_F(CalendarFixture, WheelStepsOneDay)
{
    Open(D(2026, 3, 10));
    // Turning the wheel down, a negative delta, goes forward in time.
    Wheel(calendar.get(), -120);
    EXPECT_EQ(calendar->Date(), D(2026, 3, 11));
    Wheel(calendar.get(), 120);
    Wheel(calendar.get(), 120);
    EXPECT_EQ(calendar->Date(), D(2026, 3, 9));
}

TEST_F(CalendarFixture, FontChangeResizes)
{
    Open(D(2026, 3, 10));
    const QSize before = calendar->size();
    QFont big = calendar->font();
    big.setPointSize(big.pointSize() * 2);
    calendar->setFont(big);
    // The new size is read after pending events have run, so a resize that is queued counts too.
    ProcessEvents();
    EXPECT_GT(calendar->width(), before.width());
    EXPECT_GT(calendar->height(), before.height());
}

} // namespace
