// Week numbering of dates and the calendar pop-up of the date edits.
#pragma once
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <memory>

#include "editcontrols/editdraw.h"
#include "editcontrols/popupwindow.h"

class QPainter;
class QTimer;
class TI_EditButton;

// ---- Week dates ---------------------------------------------------------------

// 0 becomes $41 (ISO 8601); below $100 both nibbles must lie in 1-7 (high:
// fewest days of a year's first week, low: first day of the week, 1 Monday);
// $100-$1FF counts weeks from 6 April. Anything else raises EConvertError.
void CheckWeekDefinition(quint32& definition);
// Year, week and day of week (1 = first day of the week) of a date. A date
// that is not a finite day of the years 1-9999 gives zeros.
void DecodeWeekDate(TDateTime date, quint32 definition, int& year, int& week, int& dayOfWeek);

// Column (1 Monday ... 7 Sunday) of the month's first day.
int FirstColumnOfMonth(int year, int month);
// The ISO week label of a calendar row (1-6): the week of the row's last day
// of the month, "53. Woche"; grey when that week belongs to another year.
// Empty when the row holds no day of the month.
struct TWeekLabel {
    QString Text;
    bool Grey = false;
};
TWeekLabel CalendarWeekLabel(int year, int month, int row);

// ---- Month calendar ---------------------------------------------------------------

// The drop-down month calendar of the date edit: a title with the month and
// year between step buttons, the day names, six rows of days with their week
// labels, and the confirm and cancel buttons. Closes through OnCloseUp with
// 1 (accept) or 0 (cancel).
class TDCCustomCalendar : public TDCPopupWindow {
    Q_OBJECT
public:
    enum Buttons { btPrevYear, btPrevMonth, btNextMonth, btNextYear, btConfirm, btCancel };

    explicit TDCCustomCalendar(QWidget* owner);
    ~TDCCustomCalendar() override;

    TDateTime Date() const { return date_; }
    void SetDate(TDateTime value);
    TColor BrushColor() const { return brushColor_; }
    void SetBrushColor(TColor color) { brushColor_ = color; }
    TCloseUpEvent OnCloseUp;

    virtual void DoCloseUp(quint8 state);
    virtual void PaintDayNames(QPainter& painter);
    virtual void PaintDays(QPainter& painter);
    virtual void UpdateSize();
    virtual QRect GetCellRect(int column, int row) const;
    virtual QSize GetGridSize() const;
    // Paints a cell in state 0 normal, 1 hot, 2 selected; returns its day or -1.
    virtual int PaintCell(QPainter& painter, const QRect& rect, int column, int state, int row);

    // PgUp/PgDn months, Home/End years, arrows days; true when the key was used.
    bool KeyDown(int key);

    // Inner state, read by the owner and by tests.
    int FirstColumn() const { return firstColumn_; }
    QPoint HotCell() const { return hot_; }
    QPoint SelectedCell() const { return selected_; }
    quint8 Result() const { return result_; }
    bool PressedFlag() const { return pressed_; }
    TI_EditButton* Button(int index) const { return buttons_[size_t(index)].get(); }
    QTimer* RepeatTimer() const { return timer_.get(); }
    // One tick of the repeat timer: steps every pressed navigation button.
    void RepeatTick();
    int FrameWidth() const { return frame_; }
    int TitleHeight() const { return titleHeight_; }
    int BottomHeight() const { return bottomHeight_; }
    int WeekWidth() const { return weekWidth_; }
    // The cell (column, row) at a client point, (0, 0) outside the grid.
    QPoint CellAt(QPoint pos) const;
    // The day shown in a cell, or -1.
    int DayOfCell(int column, int row) const;
    QString TitleText() const;
    QString ConfirmCaption() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont PlainFont() const;
    void PlaceButtons();
    void StepDays(int days);
    void StepMonths(int months);
    void StepYears(int years);
    // Sets the date when it lies within 01.01.0100 and 31.12.9999.
    bool MoveTo(TDateTime value);
    void DateStepped(TDateTime old);
    void MarkCells();
    void StartRepeat(int firstInterval);
    void ButtonsMouse(QPoint pos, bool isMove, bool down);

    TDateTime date_ = 0;
    TColor brushColor_ = 0xEFFFFF;
    int firstColumn_ = 1;
    QPoint hot_, selected_;
    QPoint mouse_{-1, -1};
    bool pressed_ = false;
    quint8 result_ = 100;
    std::unique_ptr<QTimer> timer_;
    int frame_ = 2;
    int titleHeight_ = 16, bottomHeight_ = 16, weekWidth_ = 60;
    int w_ = 14, h_ = 14, t_ = 14;
    std::array<std::unique_ptr<TI_EditButton>, 6> buttons_;
};

class TDCCalendar : public TDCCustomCalendar {
    Q_OBJECT
public:
    using TDCCustomCalendar::TDCCustomCalendar;
};
