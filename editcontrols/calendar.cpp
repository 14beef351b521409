// Week dates and the calendar pop-up: layout, painting, mouse and keys.
#include "editcontrols/calendar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

#include "editcontrols/editbuttons.h"
#include "platform/formatsettings.h"
#include "platform/seams.h"
#include "foundation/glyphs.h"

// ---- Week dates ---------------------------------------------------------------

namespace {
// Civil dates of day counts since 30.12.1899, in integers (proleptic Gregorian).
constexpr qint64 kEpochShift = 25569;   // 30.12.1899 to 01.01.1970

// Years are counted from March, so a leap day comes last and the month lengths follow one formula.
// The date splits into 400-year eras of 146097 days and a day within the era. For 01.01.1970: y
// 1969, era 4, doy 306, doe 135080, and 584388 + 135080 - 719468 + 25569 = 25569.
qint64 DaysFromCivil(qint64 y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468 + kEpochShift;
}

// Runs the steps of DaysFromCivil backwards. January and February belong to the March year before,
// so the calendar year is one higher for them.
void CivilFromDays(qint64 z, int& year, int& month, int& day)
{
    z += 719468 - kEpochShift;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(qint64(yoe) + era * 400 + (month <= 2));
}
}

void CheckWeekDefinition(quint32& definition)
{
    if (definition == 0)
        definition = 0x41;
    bool valid;
    if (definition < 0x100) {
        const quint32 high = definition >> 4, low = definition & 0xF;
        valid = high >= 1 && high <= 7 && low >= 1 && low <= 7;
    } else {
        valid = definition <= 0x1FF;
    }
    if (!valid)
        throw EConvertError(QStringLiteral("%1 ist keine gültige Wochen-Definition.")
                                .arg(QString::number(definition, 16).toUpper().rightJustified(8, QLatin1Char('0'))));
}

void DecodeWeekDate(TDateTime date, quint32 definition, int& year, int& week, int& dayOfWeek)
{
    CheckWeekDefinition(definition);
    year = week = dayOfWeek = 0;
    static const qint64 first = DaysFromCivil(1, 1, 1), last = DaysFromCivil(9999, 12, 31);
    // The finite test is needed because NaN passes both comparisons. The bound last + 1 still
    // admits a time on 31.12.9999.
    if (!std::isfinite(date) || date < double(first) || date >= double(last + 1))
        return;
    const qint64 day = qint64(std::floor(date));
    int m, d;
    if (definition < 0x100) {
        const int high = int(definition >> 4), low = int(definition & 0xF);
        // The shift gives a number divisible by 7 on Mondays. Day 0, 30.12.1899, becomes 2415019,
        // remainder 5, so with low 1 it is day 6 of the week, a Saturday.
        const qint64 n = day + 2415019;
        dayOfWeek = int(((n + 8 - low) % 7 + 7) % 7) + 1;
        // A week belongs to the year that holds its day number 8 - high, the Thursday for 0x41.
        // 01.01.2021 is a Friday, dayOfWeek 5, so the deciding day is 31.12.2020 and the result is
        // week 53 of 2020. The clamp keeps that day within the years 1 to 9999.
        const qint64 deciding = std::clamp<qint64>(day - dayOfWeek + 8 - high, first, last);
        CivilFromDays(deciding, year, m, d);
        week = int((deciding - DaysFromCivil(year, 1, 1)) / 7) + 1;
        return;
    }
    CivilFromDays(day, year, m, d);
    if (m < 4 || (m == 4 && d < 6))
        --year;
    if (year < 1) {
        year = 0;
        return;
    }
    // Weeks run in sevens from 6 April whatever weekday that is, so dayOfWeek is the position in
    // such a week. The last one or two days of the year form week 53.
    const qint64 n = day - DaysFromCivil(year, 4, 6);
    week = int(n / 7) + 1;
    dayOfWeek = int(n % 7) + 1;
}

// Definition 0x41 starts weeks on Monday, so the day of the week is the column. The zeros
// DecodeWeekDate gives for a date outside its range become column 1.
int FirstColumnOfMonth(int year, int month)
{
    int y, w, dow;
    DecodeWeekDate(EncodeDate(year, month, 1), 0x41, y, w, dow);
    return dow < 1 ? 1 : dow;
}

TWeekLabel CalendarWeekLabel(int year, int month, int row)
{
    TWeekLabel label;
    const int firstColumn = FirstColumnOfMonth(year, month);
    const int days = DaysInMonth(year, month);
    // The day numbers of the row's Monday and Sunday, the latter cut at the month's end. January
    // 2021 starts in column 5: row 1 spans -3 to 3, row 5 spans 25 to 31, and row 6 would start at
    // 32 and stays empty.
    const int firstDay = (row - 1) * 7 + 1 - firstColumn + 1;
    const int lastDay = std::min(row * 7 - firstColumn + 1, days);
    if (firstDay > days || lastDay < 1)
        return label;
    try {
        int weekYear, week, dow;
        // The days of a row share one ISO week, and the last one is sure to lie in the month. For
        // 03.01.2021 it is week 53 of 2020, so the label is grey in January 2021.
        DecodeWeekDate(EncodeDate(year, month, lastDay), 0x41, weekYear, week, dow);
        if (week < 1)
            return label;
        label.Text = QString::number(week) + QStringLiteral(". Woche");
        label.Grey = weekYear != year;
    } catch (const std::exception&) {
        // a date outside the calendar's range shows no week number
        label = TWeekLabel();
    }
    return label;
}

// ---- Month calendar ---------------------------------------------------------------

namespace {
// Milliseconds: the wait before the first repeat after a press, between later repeats, and after a
// double click.
constexpr int kRepeatFirst = 250, kRepeatNext = 400, kRepeatDouble = 700;
const char* const kGlyphs[] = {"DC_BTNPREV_2", "DC_BTNPREV_1", "DC_BTNNEXT_1", "DC_BTNNEXT_2", "DC_BTNTODAY",
                               "DC_BTNCANCEL"};

TDateTime Today()
{
    return std::floor(FromQDateTime(CurrentDateTime()));
}
}

TDCCustomCalendar::TDCCustomCalendar(QWidget* owner) : TDCPopupWindow(owner)
{
    SetPopupAlign(2);
    setAutoFillBackground(false);
    QFont f = font();
    f.setBold(false);
    f.setItalic(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
    setFont(f);
    setMouseTracking(true);
    date_ = Today();
    setToolTipDuration(0);
    UpdateSize();
    int y, m, d;
    DecodeDate(date_, y, m, d);
    firstColumn_ = FirstColumnOfMonth(y, m);
    for (int i = 0; i < 6; ++i) {
        auto button = std::make_unique<TI_EditButton>(this);
        button->SetStyle(1);
        button->Color = tcolor::clBtnFace;
        button->SetGlyph(LoadGlyph(QString::fromLatin1(kGlyphs[i])));
        button->ShowCaption = i == btConfirm;
        button->TaggedCaption = false;
        button->SetEnabled(isEnabled());
        buttons_[size_t(i)] = std::move(button);
    }
    buttons_[btConfirm]->SetLayout(0);
    buttons_[btPrevYear]->OnClick = [this](TI_EditButton*) { StepYears(-1); };
    buttons_[btPrevMonth]->OnClick = [this](TI_EditButton*) { StepMonths(-1); };
    buttons_[btNextMonth]->OnClick = [this](TI_EditButton*) { StepMonths(1); };
    buttons_[btNextYear]->OnClick = [this](TI_EditButton*) { StepYears(1); };
    // The click only sets the date and the result; the calendar closes in mouseReleaseEvent once
    // result_ is no longer 100.
    buttons_[btConfirm]->OnClick = [this](TI_EditButton*) {
        date_ = Today();
        result_ = 1;
    };
    buttons_[btCancel]->OnClick = [this](TI_EditButton*) { result_ = 0; };
    buttons_[btConfirm]->SetCaption(ConfirmCaption());
    PlaceButtons();
}

TDCCustomCalendar::~TDCCustomCalendar()
{
    timer_.reset();
    for (auto& b : buttons_)
        b.reset();
}

// The layout is measured in this font, so bold or italic in the widget's font does not change the
// sizes.
QFont TDCCustomCalendar::PlainFont() const
{
    QFont f = font();
    f.setBold(false);
    f.setItalic(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
    return f;
}

void TDCCustomCalendar::SetDate(TDateTime value)
{
    if (!std::isfinite(value))
        return;
    if (MoveTo(value)) {
        int y, m, d;
        DecodeDate(date_, y, m, d);
        firstColumn_ = FirstColumnOfMonth(y, m);
        MarkCells();
    }
}

// Only stores the date with its time of day; the caller must bring the marks and the display up to
// date.
bool TDCCustomCalendar::MoveTo(TDateTime value)
{
    if (!std::isfinite(value) || value < EncodeDate(100, 1, 1) || value >= EncodeDate(9999, 12, 31) + 1)
        return false;
    date_ = value;
    return true;
}

void TDCCustomCalendar::UpdateSize()
{
    const QFont f = PlainFont();
    w_ = GetTextWidth(f, QStringLiteral("99"));
    h_ = GetTextHeight(f, QStringLiteral("99"));
    t_ = GetTextHeight(f, QStringLiteral("Wg"));
    titleHeight_ = std::max(t_ + 2, 16);
    bottomHeight_ = t_ + 2;
    weekWidth_ = GetTextWidth(f, QStringLiteral("56. Woche ")) + 2;
    const QSize grid = GetGridSize();
    // The 5 extra pixels are 3 above the grid, as in GetCellRect, and 2 below it. With w_, h_ and
    // t_ at 14 the height is 14 + 84 + 16 + 16 + 4 + 5 = 139.
    resize(2 * frame_ + grid.width() + weekWidth_, t_ + grid.height() + titleHeight_ + bottomHeight_ + 2 * frame_ + 5);
    PlaceButtons();
}

void TDCCustomCalendar::PlaceButtons()
{
    // UpdateSize also runs from the constructor before the buttons exist; the constructor places
    // them at its end.
    if (!buttons_[0])
        return;
    const int f = frame_, wd = width();
    buttons_[btPrevYear]->SetBounds(f, f + 1, 14, 14);
    buttons_[btPrevMonth]->SetBounds(f + 14, f + 1, 14, 14);
    buttons_[btNextYear]->SetBounds(wd - f - 14, f + 1, 14, 14);
    buttons_[btNextMonth]->SetBounds(wd - f - 28, f + 1, 14, 14);
    const int y = height() - bottomHeight_ - f;
    buttons_[btConfirm]->SetBounds(f, y, wd - 2 * f - 17, bottomHeight_);
    buttons_[btCancel]->SetBounds(wd - f - 17, y, 17, bottomHeight_);
}

QSize TDCCustomCalendar::GetGridSize() const
{
    return QSize(14 * w_, 6 * h_);
}

// Columns and rows count from 1. Painting and hit testing both use this rectangle, so an override
// moves them together.
QRect TDCCustomCalendar::GetCellRect(int column, int row) const
{
    const int left = frame_ + weekWidth_ + (2 * column - 2) * w_;
    const int top = t_ + titleHeight_ + frame_ + 3 + (row - 1) * h_;
    return QRect(left, top, 2 * w_, h_);
}

QPoint TDCCustomCalendar::CellAt(QPoint pos) const
{
    for (int r = 1; r <= 6; ++r)
        for (int c = 1; c <= 7; ++c)
            if (GetCellRect(c, r).contains(pos))
                return QPoint(c, r);
    return QPoint();
}

// firstColumn_ must belong to the month of date_. With 5, as in January 2021, row 1 column 5 gives
// day 1, and column 4 gives 0, which is no day.
int TDCCustomCalendar::DayOfCell(int column, int row) const
{
    if (column < 1 || row < 1)
        return -1;
    int y, m, d;
    DecodeDate(date_, y, m, d);
    const int n = (row - 1) * 7 + column - firstColumn_ + 1;
    return n >= 1 && n <= DaysInMonth(y, m) ? n : -1;
}

QString TDCCustomCalendar::TitleText() const
{
    int y, m, d;
    DecodeDate(date_, y, m, d);
    return QStringLiteral("%1 %2").arg(GlobalFormat().LongMonthNames[size_t(std::clamp(m, 1, 12) - 1)]).arg(y);
}

QString TDCCustomCalendar::ConfirmCaption() const
{
    QString today;
    FormatDateValue(today, 0, Today());
    return QStringLiteral("Bestätigen  ") + today.leftJustified(14, QLatin1Char(' '));
}

int TDCCustomCalendar::PaintCell(QPainter& painter, const QRect& rect, int column, int state, int row)
{
    painter.setFont(font());
    const int day = DayOfCell(column, row);
    const QColor fill = ToQColor(state == 2 ? tcolor::clBtnFace : brushColor_);
    painter.fillRect(rect.adjusted(1, 1, -1, -1), fill);
    // The frame takes the fill colour unless the cell is hot, so it shows only there.
    const QColor frame = state == 1 ? QColor(Qt::black) : fill;
    painter.setPen(frame);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    if (day > 0) {
        int y, m, d;
        DecodeDate(date_, y, m, d);
        const bool today = EncodeDate(y, m, day) == Today();
        painter.setPen(today ? ToQColor(0x0000A7) : palette().color(QPalette::WindowText));
        painter.drawText(rect, Qt::AlignCenter, QString::number(day));
    }
    return day;
}

void TDCCustomCalendar::PaintDayNames(QPainter& painter)
{
    const int y = frame_ + titleHeight_ + 1;
    painter.setFont(PlainFont());
    painter.setPen(palette().color(QPalette::WindowText));
    for (int i = 1; i <= 7; ++i) {
        const QRect r(frame_ + weekWidth_ + (2 * i - 2) * w_, y, 2 * w_, t_);
        painter.fillRect(r, ToQColor(brushColor_));
        // The names start with Sunday at index 0, so column 7 wraps to 0 and Monday is 1.
        painter.drawText(r, Qt::AlignCenter, GlobalFormat().ShortDayNames[size_t(i % 7)]);
    }
    DrawEdge(painter, QRect(frame_, y + t_, width() - 2 * frame_, 2), EDGE_ETCHED, BF_TOP);
}

void TDCCustomCalendar::PaintDays(QPainter& painter)
{
    int y, m, d;
    DecodeDate(date_, y, m, d);
    firstColumn_ = FirstColumnOfMonth(y, m);
    for (int r = 1; r <= 6; ++r) {
        const QRect first = GetCellRect(1, r);
        const QRect week(frame_, first.top(), weekWidth_ - 2, h_);
        painter.fillRect(week, ToQColor(tcolor::clInfoBk));
        const TWeekLabel label = CalendarWeekLabel(y, m, r);
        if (!label.Text.isEmpty()) {
            painter.setFont(font());
            painter.setPen(label.Grey ? ToQColor(tcolor::clGray) : palette().color(QPalette::WindowText));
            QRect text = week;
            DrawTextRect(painter, label.Text, text, DT_RIGHT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
        }
        for (int c = 1; c <= 7; ++c) {
            const QPoint cell(c, r);
            const int state = cell == selected_ ? 2 : cell == hot_ ? 1 : 0;
            PaintCell(painter, GetCellRect(c, r), c, state, r);
        }
    }
}

void TDCCustomCalendar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(brushColor_));
    DrawEdge(painter, rect(), EDGE_RAISED, BF_RECT);
    // Set at each paint, so the date in the caption follows the clock past midnight.
    buttons_[btConfirm]->SetCaption(ConfirmCaption());
    PaintDayNames(painter);
    const QRect band(frame_, frame_, width() - 2 * frame_, titleHeight_);
    painter.fillRect(band, ToQColor(tcolor::clBtnFace));
    painter.setFont(PlainFont());
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect title(frame_ + 28, frame_ + 1, width() - 2 * frame_ - 56, titleHeight_ - 1);
    painter.drawText(title, Qt::AlignHCenter | Qt::AlignTop, TitleText());
    painter.setPen(ToQColor(tcolor::clBtnFace));
    const int lineY = height() - bottomHeight_ - frame_ - 1;
    painter.drawLine(frame_, lineY, width() - frame_ - 1, lineY);
    PaintDays(painter);
}

// Works out the hot and selected cells from the mouse position and date_. While the mouse is held,
// leaving the days does not clear the hot cell, and a hot cell is moved onto the selected one.
void TDCCustomCalendar::MarkCells()
{
    const QPoint under = CellAt(mouse_);
    if (DayOfCell(under.x(), under.y()) > 0)
        hot_ = under;
    else if (!pressed_)
        hot_ = QPoint();
    int y, m, d;
    DecodeDate(date_, y, m, d);
    firstColumn_ = FirstColumnOfMonth(y, m);
    // Counted from 0, the cell index is d + firstColumn_ - 2. For 31.01.2021 with column 5 it is
    // 34, which gives column 7, row 5.
    selected_ = QPoint((d + firstColumn_ - 2) % 7 + 1, (d + firstColumn_ - 2) / 7 + 1);
    if (pressed_ && !hot_.isNull())
        hot_ = selected_;
    update();
}

void TDCCustomCalendar::DateStepped(TDateTime)
{
    MarkCells();
}

void TDCCustomCalendar::StepDays(int days)
{
    const TDateTime old = date_;
    if (MoveTo(date_ + days))
        DateStepped(old);
}

void TDCCustomCalendar::StepMonths(int months)
{
    int y, m, d;
    DecodeDate(date_, y, m, d);
    // Months are counted from year 0, so crossing a year end needs no special case: January 2021
    // minus 1 is 24251, which splits into 2020 and month 12.
    int index = y * 12 + (m - 1) + months;
    const int ny = index / 12, nm = index % 12 + 1;
    if (ny < 100 || ny > 9999)
        return;
    const TDateTime old = date_;
    // The day is cut to the length of the new month, so 31 January plus one month is 28 or 29
    // February. The time of day is added back.
    if (MoveTo(EncodeDate(ny, nm, std::min(d, DaysInMonth(ny, nm))) + (date_ - std::floor(date_))))
        DateStepped(old);
}

void TDCCustomCalendar::StepYears(int years)
{
    int y, m, d;
    DecodeDate(date_, y, m, d);
    const int ny = y + years;
    if (ny < 100 || ny > 9999)
        return;
    const TDateTime old = date_;
    if (MoveTo(EncodeDate(ny, m, std::min(d, DaysInMonth(ny, m))) + (date_ - std::floor(date_))))
        DateStepped(old);
}

// A used key returns true even when the step was refused at the end of the range.
bool TDCCustomCalendar::KeyDown(int key)
{
    switch (key) {
    case Qt::Key_PageUp: StepMonths(-1); break;
    case Qt::Key_PageDown: StepMonths(1); break;
    case Qt::Key_Home: StepYears(-1); break;
    case Qt::Key_End: StepYears(1); break;
    case Qt::Key_Left: StepDays(-1); break;
    case Qt::Key_Right: StepDays(1); break;
    case Qt::Key_Up: StepDays(-7); break;
    case Qt::Key_Down: StepDays(7); break;
    default: return false;
    }
    return true;
}

void TDCCustomCalendar::DoCloseUp(quint8 state)
{
    if (OnCloseUp)
        OnCloseUp(state, false);
}

void TDCCustomCalendar::ButtonsMouse(QPoint pos, bool isMove, bool down)
{
    for (auto& b : buttons_)
        if (b)
            b->MouseEvent(pos.x(), pos.y(), isMove, down);
}

void TDCCustomCalendar::StartRepeat(int firstInterval)
{
    timer_ = std::make_unique<QTimer>();
    timer_->setInterval(firstInterval);
    QObject::connect(timer_.get(), &QTimer::timeout, this, [this] { RepeatTick(); });
    timer_->start();
}

// The first tick changes the interval to kRepeatNext. The timer runs until the mouse is released,
// but a button steps only while it is pressed and in state 1.
void TDCCustomCalendar::RepeatTick()
{
    if (timer_)
        timer_->setInterval(kRepeatNext);
    for (int i = btPrevYear; i <= btNextYear; ++i) {
        TI_EditButton* b = buttons_[size_t(i)].get();
        if (b->Pressed && b->State() == 1 && b->OnClick)
            b->OnClick(b);
    }
}

// A press on a day moves the date at once, but the calendar stays open until the release, so the
// choice can still be dragged to another day.
void TDCCustomCalendar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    mouse_ = event->position().toPoint();
    pressed_ = true;
    ButtonsMouse(mouse_, false, true);
    const QPoint cell = CellAt(mouse_);
    const int day = DayOfCell(cell.x(), cell.y());
    if (day > 0) {
        int y, m, d;
        DecodeDate(date_, y, m, d);
        MoveTo(EncodeDate(y, m, day));
        selected_ = cell;
    }
    for (int i = btPrevYear; i <= btNextYear; ++i)
        if (buttons_[size_t(i)]->Pressed) {
            StartRepeat(kRepeatFirst);
            break;
        }
    MarkCells();
}

// Qt sends this in place of the second press, so the buttons must be told here as well. With no
// step button pressed the timer ticks without effect.
void TDCCustomCalendar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    mouse_ = event->position().toPoint();
    pressed_ = true;
    ButtonsMouse(mouse_, false, true);
    StartRepeat(kRepeatDouble);
}

void TDCCustomCalendar::mouseMoveEvent(QMouseEvent* event)
{
    mouse_ = event->position().toPoint();
    const bool down = event->buttons() & Qt::LeftButton;
    ButtonsMouse(mouse_, true, down);
    const QPoint cell = CellAt(mouse_);
    const int day = DayOfCell(cell.x(), cell.y());
    // Nothing changes within one cell, and while the mouse is held a place without a day keeps the
    // last choice.
    if (cell == hot_ || (pressed_ && day <= 0))
        return;
    hot_ = day > 0 ? cell : QPoint();
    if (pressed_ && down && day > 0) {
        int y, m, d;
        DecodeDate(date_, y, m, d);
        MoveTo(EncodeDate(y, m, day));
        selected_ = cell;
    }
    update();
}

// The buttons come first, since a click on confirm or cancel sets result_. If it is still 100, a
// release on the selected day accepts that day.
void TDCCustomCalendar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    mouse_ = event->position().toPoint();
    pressed_ = false;
    ButtonsMouse(mouse_, false, false);
    const QPoint cell = CellAt(mouse_);
    if (result_ == 100 && !cell.isNull() && cell == selected_ && DayOfCell(cell.x(), cell.y()) > 0)
        result_ = 1;
    timer_.reset();
    MarkCells();
    // Kept last because the owner's callback may close the calendar and give it up.
    if (result_ != 100)
        DoCloseUp(result_);
}

void TDCCustomCalendar::enterEvent(QEnterEvent* event)
{
    TDCPopupWindow::enterEvent(event);
    if (AnyControlDragging())
        return;
    // If the left button is already up on return, its release did not arrive here, so the pressed
    // state is dropped now.
    if (pressed_ && !(QApplication::mouseButtons() & Qt::LeftButton)) {
        pressed_ = false;
        for (auto& b : buttons_)
            b->ResetState();
    }
}

void TDCCustomCalendar::leaveEvent(QEvent* event)
{
    TDCPopupWindow::leaveEvent(event);
    for (auto& b : buttons_)
        if (b->State() == 2) {
            b->SetState(0);
            b->Invalidate();
        }
}

void TDCCustomCalendar::wheelEvent(QWheelEvent* event)
{
    // One day per event whatever the size of the turn; a purely sideways turn gives 0 and does
    // nothing.
    const int delta = event->angleDelta().y();
    if (delta < 0)
        StepDays(1);
    else if (delta > 0)
        StepDays(-1);
    event->accept();
}

void TDCCustomCalendar::changeEvent(QEvent* event)
{
    TDCPopupWindow::changeEvent(event);
    // The date edit sets the font after construction, and this is where the layout follows it.
    if (event->type() == QEvent::FontChange) {
        UpdateSize();
        update();
    } else if (event->type() == QEvent::EnabledChange) {
        for (auto& b : buttons_)
            if (b)
                b->SetEnabled(isEnabled());
    }
}
