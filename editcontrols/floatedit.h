// The number kind of a numeric edit, and the float edit with its calculator.
#pragma once
#include <QFont>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "editcontrols/dcedit.h"
#include "editcontrols/editdatatype.h"

class TCalculatorPopup;

// Number kind, decimals and length of a numeric edit. Every writer rebuilds
// the owner's mask through `OnChanged`.
class TFloatDataType {
public:
    TFloatDataType() = default;
    virtual ~TFloatDataType() = default;
    TFloatDataType(const TFloatDataType&) = delete;
    TFloatDataType& operator=(const TFloatDataType&) = delete;

    TEditDataType_ Kind() const { return kind_; }
    // deInteger and deCurrency set Precision 0.
    virtual void SetKind(TEditDataType_ kind);
    int Precision() const { return precision_; }
    void SetPrecision(int precision);
    int Digits() const { return digits_; }
    void SetDigits(int digits);
    // Copies kind, precision, digits and the currency range.
    void Assign(const TFloatDataType& other);
    // A value beyond the currency type's range is refused on leaving.
    bool CurrencyRange() const { return currencyRange_; }
    void SetCurrencyRange(bool on) { currencyRange_ = on; }
    // False for a number text the range refuses.
    bool InRange(const QString& text) const;
    // The whole numbers an integer edit takes (those of 32 bits unless set otherwise).
    qint64 MinInteger() const { return minInteger_; }
    qint64 MaxInteger() const { return maxInteger_; }
    void SetIntegerRange(qint64 minimum, qint64 maximum);
    // True when the edit is an integer edit and `text` a whole number beyond its range (also one
    // beyond 64 bits); false for any text that is no whole number as the program writes it.
    bool OutsideIntegerRange(const QString& text) const;

    // "9{Digits}" without decimals, else "9{Digits-Precision}!(.,S)S9{Precision}"; empty without Digits.
    QString Mask() const;
    // True when `text` passes the kind's check; `text` becomes its normalised
    // form, or the normalised zero when it fails.
    bool Normalize(QString& text) const;
    // The exit error code of the kind.
    int ErrorCodeOfKind() const;
    // The decimals a float or currency text may have (-1 any).
    int DecimalsHeld() const;
    // True when `text` is a decimal number with more decimals than DecimalsHeld,
    // which Normalize would cut.
    bool HasMoreDecimals(const QString& text) const;

    std::function<void()> OnChanged;

protected:
    void Changed()
    {
        if (OnChanged)
            OnChanged();
    }

private:
    TEditDataType_ kind_ = deFloat;
    int precision_ = -1;
    int digits_ = -1;
    bool currencyRange_ = false;
    qint64 minInteger_ = -2147483647;   // what the integer check takes
    qint64 maxInteger_ = 2147483647;
};

// The form family's numeric edit: right-aligned, normalised for its data type
// on leaving, with a calculator drop-down.
class TDCCustomFloatEdit : public TDCCustomChoiceEdit {
    Q_OBJECT
public:
    explicit TDCCustomFloatEdit(QWidget* parent = nullptr, TEditFamily family = TEditFamily::Form);
    ~TDCCustomFloatEdit() override;

    TFloatDataType* DataType() const { return dataType_.get(); }
    void SetDataType(const TFloatDataType& dataType) { dataType_->Assign(dataType); }
    bool Masked = false;
    // The owner's check of a value the user changed, when it is taken (after the edit's own, the
    // text already normalised; it gets the text as typed): an empty answer takes it; any other is
    // the balloon's text, and the value from before stands.
    std::function<QString(const QString& text)> OnCheckValue;
    // The normalised text as a number (0 when it does not read).
    virtual double Value() const;
    virtual void SetValue(double value);
    TCalculatorPopup* Calculator() const;

    void InitButton() override;
    void ButtonClick(TI_EditButton* sender) override;
    void CloseUp(quint8 state, bool perform) override;
    // The grid family's calculator hands a number on its display over: what is typed there
    // is never dropped by leaving the cell.
    bool AcceptPopupOnLeave() override;
    bool IsDroppedDown() const override { return open_; }
    void ShowPopup() override;
    void ClosePopup() override { Popup(false); }
    void GetErrorHint() override;
    bool IsMasked() const override;
    void ResetMask() override;
    void DoKillFocus(bool& stay) override;
    bool IsFocusInPopup(QWidget* widget) const override;

    // Opens (true) or closes the calculator.
    void Popup(bool open);
    // True when the text fits the edit in its font, nothing of the number scrolled away.
    bool ShowsWholeText() const;

protected:
    // Replaces the data type (the grid family's has allowed characters).
    void SetDataTypeObject(std::unique_ptr<TFloatDataType> dataType);
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A typed character that goes on to the edit while the calculator is open.
    bool PassingPopupKey() const { return passing_; }

private:
    void RebuildMask();
    // Unfocused, a number too long for the edit is shown whole in a smaller font (down to 6
    // points); focused, in the edit's own font.
    void FitShownNumber();
    void RestoreFont();
    // The message of a refused value with more decimals than the edit holds.
    QString DecimalsRefusedText() const;
    // The message of a refused text that is no number of the edit's kind.
    QString KindRefusedText() const;
    // The message of a refused number beyond the range of the edit's kind.
    QString RangeRefusedText() const;
    // Takes a calculator result (`calculated`, rounded to the edit's decimals) as leaving the edit
    // takes a typed value; one the edit refuses leaves the value from before and says why.
    void TakeCalculated(const QString& calculated);
    // Refuses `text`: the error code and the text its message names, the balloon shown.
    void RefuseCalculated(const QString& text, int code);
    // Hides (true) or shows again the focused edit's caret.
    void HideCaret(bool hide);

    std::unique_ptr<TFloatDataType> dataType_;
    QPointer<TCalculatorPopup> calc_;
    bool open_ = false;
    bool glyphSet_ = false;
    bool caretHidden_ = false;
    bool passing_ = false;
    QString savedToolTip_;
    QString lastTaken_;   // the text as last entered or taken, which a refused one gives back
    QString refused_;     // the text the decimals or kind check refused last
    QString ownerRefusal_;   // the owner's text for the value it refused last
    int calculatedRefusal_ = 0;   // the error code of a calculator result refused just now
    bool leaving_ = false;        // in the focus loss: a refused result keeps the focus
    std::optional<QFont> ownFont_;   // the edit's font while a smaller one shows a long number
    bool fitting_ = false;
};

// The message of a whole number beyond `minimum` .. `maximum` that a field refused.
QString WholeRangeRefusedText(const QString& refused, qint64 minimum, qint64 maximum);

class TDCFloatEdit : public TDCCustomFloatEdit {
    Q_OBJECT
public:
    explicit TDCFloatEdit(QWidget* parent = nullptr) : TDCCustomFloatEdit(parent) {}
};
