// The date edit with its typing model, check box, week day and calendar pop-up.
#pragma once
#include <QPointer>

#include "editcontrols/dcedit.h"

class TDCCustomCalendar;

// ---- Typing model -----------------------------------------------------------------

// The template of a kind with the separators filled in: "0" a digit, "|"
// followed by a literal character, "|a" the point from which the rest is
// filled in once the digits reach it.
QString DateTemplate(TDateEditKind kind, QChar dateSeparator, QChar timeSeparator);

struct TDateTyping {
    QString Text;
    int Caret = 0;
};
// A digit typed over text with the selection (start, length): the separators
// are placed by the template, a full text has the digit at the caret replaced.
TDateTyping TypeDateDigit(const QString& text, int selStart, int selLength, QChar digit, TDateEditKind kind,
                          QChar dateSeparator, QChar timeSeparator);
// Del: drops the selected digits, or the digit at the caret.
TDateTyping DeleteDateDigit(const QString& text, int selStart, int selLength, TDateEditKind kind,
                            QChar dateSeparator, QChar timeSeparator);

// ---- Date edit ----------------------------------------------------------------------

// The date input of the form family: digits only, the separators placed while
// typing, a drop-down month calendar, the week day's short name at the left
// and an optional check box that switches the date on and off.
class TDCCustomDateEdit : public TDCCustomChoiceEdit {
    Q_OBJECT
public:
    explicit TDCCustomDateEdit(QWidget* parent = nullptr);
    ~TDCCustomDateEdit() override;

    TDateEditKind Kind() const { return kind_; }
    void SetKind(TDateEditKind kind);
    bool ShowWeekDay() const { return showWeekDay_; }
    void SetShowWeekDay(bool show);
    bool ShowCheckBox() const { return TDCCustomChoiceEdit::ShowCheckBox(); }
    void SetShowCheckBox(bool show);
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    // 0 when the text does not read as a date.
    TDateTime Date() const;
    void SetDate(TDateTime value);
    TDateTime RememberedDate() const { return remembered_; }
    TDCCustomCalendar* Calendar() const { return calendar_; }
    TNotifyEvent OnChecked;

    // Overrides.
    void InitButton() override;
    void ButtonClick(TI_EditButton* sender) override;
    void CloseUp(quint8 state, bool perform) override;
    bool IsDroppedDown() const override { return open_; }
    void ShowPopup() override;
    bool IsFocusInPopup(QWidget* widget) const override;
    void ClosePopup() override { Popup(false); }
    void CheckClick(QObject* sender) override;
    void GetMargins(int& left, int& right) override;
    void PaintExtra(QPainter& painter) override;
    void GetErrorHint() override;
    bool IsMasked() const override { return false; }
    void DoKillFocus(bool& stay) override;
    virtual TDCCustomCalendar* CreateCalendar();

    // Opens (true) or frees (false) the calendar.
    void Popup(bool open);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void UpdateCheckLook();
    void ApplyTyping(const TDateTyping& typed);
    // The text read as a date of the kind: the normalised text, false when it is none.
    bool ReadText(const QString& text, QString& normalized, TDateTime& value) const;

    TDateEditKind kind_ = dkDate;
    bool showWeekDay_ = true;
    bool checked_ = true;
    bool rememberedReadOnly_ = false;
    bool settingReadOnly_ = false;
    bool settingColor_ = false;
    bool initingButton_ = false;
    QColor savedFontColor_;
    TDateTime remembered_ = 0;
    QPointer<TDCCustomCalendar> calendar_;
    bool open_ = false;
    QString savedToolTip_;
};

class TDCDateEdit : public TDCCustomDateEdit {
    Q_OBJECT
public:
    explicit TDCDateEdit(QWidget* parent = nullptr) : TDCCustomDateEdit(parent) {}
};
