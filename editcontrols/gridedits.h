// The grid family of the edits, used by the line grid's in-place editors and dialogs.
#pragma once
#include "editcontrols/dccombobox.h"
#include "editcontrols/dcedit.h"
#include "editcontrols/floatedit.h"

// The grid family of the edits: the form-family classes in the grid family
// ("I_" pictures, own balloon), used by the line grid's in-place editors and
// the dialogs' currency edits.

class TI_CustomEdit : public TDCCustomEdit {
    Q_OBJECT
public:
    explicit TI_CustomEdit(QWidget* parent = nullptr) : TDCCustomEdit(parent, TEditFamily::Grid) {}
};

class TI_CustomMaskEdit : public TDCCustomMaskEdit {
    Q_OBJECT
public:
    explicit TI_CustomMaskEdit(QWidget* parent = nullptr) : TDCCustomMaskEdit(parent, TEditFamily::Grid) {}
};

class TI_ParentEdit : public TDCParentEdit {
    Q_OBJECT
public:
    explicit TI_ParentEdit(QWidget* parent = nullptr) : TDCParentEdit(parent, TEditFamily::Grid) {}
};

class TI_CustomChoiceEdit : public TDCCustomChoiceEdit {
    Q_OBJECT
public:
    explicit TI_CustomChoiceEdit(QWidget* parent = nullptr) : TDCCustomChoiceEdit(parent, TEditFamily::Grid) {}
};

class TI_ChoiceEdit : public TI_CustomChoiceEdit {
    Q_OBJECT
public:
    explicit TI_ChoiceEdit(QWidget* parent = nullptr) : TI_CustomChoiceEdit(parent) {}
};

// The grid family's combo box; the in-place combo editor sets style, items and events by code.
class TI_CustomComboBox : public TDCCustomComboBox {
    Q_OBJECT
public:
    explicit TI_CustomComboBox(QWidget* parent = nullptr) : TDCCustomComboBox(parent, TEditFamily::Grid) {}
};

// The grid family's data type: the characters a number of the kind may hold
// (integer: digits and "-"; float and currency: digits, "-", "E" and the
// decimal separator).
class TFloatDataType_ : public TFloatDataType {
public:
    bool IsAllowedChar(QChar ch) const;
};

// The grid family's numeric edit: typed text stays as typed, reformatting
// after programmatic changes (until the first key) and on leaving, where a
// text that is no number gives the last valid value back; limit events
// instead of exit errors.
class TI_CustomFloatEdit : public TDCCustomFloatEdit {
    Q_OBJECT
public:
    explicit TI_CustomFloatEdit(QWidget* parent = nullptr);

    TFloatDataType_* DataType() const { return static_cast<TFloatDataType_*>(TDCCustomFloatEdit::DataType()); }
    bool LimitCheck = false;
    double Min = 0;
    double Max = 0;
    // False: leaving the edit keeps the text as it stands (a grid cell checks it when it takes it).
    bool ReformatOnExit = true;
    TNotifyEvent OnInvalidValue, OnLimitMin, OnLimitMax;
    bool Typed() const { return typed_; }
    bool OutOfLimits() const { return outOfLimits_; }

    // The number of a valid float or currency text, else 0.
    double GetFloatValue() const;
    // Fixed-point text with Precision significant digits (18 when outside
    // 1..18) and Digits decimals (-1: the general form); integers rounded.
    virtual void SetFloatText(double value);
    double Value() const override;
    void SetValue(double value) override { SetFloatText(value); }
    // Trims the text; false when it is empty, holds a character the kind does
    // not allow, a minus sign anywhere but first, or only a minus sign.
    bool CheckChars();
    // Fires the invalid and limit events; true when the value is out of limits.
    bool CheckLimits();
    // Writes the value back in the kind's format; a text that is no number gets
    // the last valid text back.
    void Reformat();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The note on a typed character past the length the edit takes.
    QString TooLongText() const;
    // The text's number when it is valid for the kind.
    bool ReadNumber(const QString& text, double& value) const;
    bool typed_ = false;
    bool outOfLimits_ = false;
    bool reformatting_ = false;
    QString lastValid_;
};

class TI_FloatEdit : public TI_CustomFloatEdit {
    Q_OBJECT
public:
    explicit TI_FloatEdit(QWidget* parent = nullptr) : TI_CustomFloatEdit(parent) {}
};

// The currency and number edit of the dialogs.
class TI_CFloatEdit : public TI_FloatEdit {
    Q_OBJECT
public:
    explicit TI_CFloatEdit(QWidget* parent = nullptr) : TI_FloatEdit(parent) {}
};
