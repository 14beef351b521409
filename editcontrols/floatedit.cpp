// The numeric data type and the float edit: masks, values, limits and the calculator.
#include "editcontrols/floatedit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

#include "editcontrols/calculator.h"
#include "editcontrols/editbuttons.h"
#include "editcontrols/editdraw.h"
#include "editcontrols/numbertext.h"
#include "platform/formatsettings.h"
#include "platform/numfmt.h"
#include "foundation/currency.h"
#include "foundation/glyphs.h"
#include "foundation/strutils.h"

// ---- Data type ----------------------------------------------------------------------

void TFloatDataType::SetKind(TEditDataType_ kind)
{
    kind_ = kind;
    if (kind == deInteger || kind == deCurrency)
        precision_ = 0;
    Changed();
}

void TFloatDataType::SetPrecision(int precision)
{
    precision_ = precision;
    Changed();
}

void TFloatDataType::SetDigits(int digits)
{
    digits_ = digits;
    Changed();
}

void TFloatDataType::Assign(const TFloatDataType& other)
{
    kind_ = other.kind_;
    precision_ = other.precision_;
    digits_ = other.digits_;
    currencyRange_ = other.currencyRange_;
    Changed();
}

bool TFloatDataType::InRange(const QString& text) const
{
    TCurrency value;
    return !currencyRange_ || TCurrency::TryParse(text.trimmed(), value);
}

void TFloatDataType::SetIntegerRange(qint64 minimum, qint64 maximum)
{
    minInteger_ = minimum;
    maxInteger_ = maximum;
    Changed();
}

bool TFloatDataType::OutsideIntegerRange(const QString& text) const
{
    if (kind_ != deInteger)
        return false;
    QString written;
    switch (CheckNumberText(text, true, written)) {
    case TNumberTextCheck::Taken: {
        bool ok = false;
        const qint64 value = written.toLongLong(&ok);
        return ok && (value < minInteger_ || value > maxInteger_);
    }
    case TNumberTextCheck::OutOfRange: return true;
    case TNumberTextCheck::NoNumber: break;
    }
    return false;
}

QString TFloatDataType::Mask() const
{
    if (digits_ <= 0)
        return QString();
    if (precision_ <= 0)
        return QStringLiteral("9{%1}").arg(digits_);
    const QString sep(GlobalFormat().decimalSeparator);
    return QStringLiteral("9{%1}!(.,").arg(digits_ - precision_) + sep + QStringLiteral(")") + sep +
           QStringLiteral("9{%1}").arg(precision_);
}

bool TFloatDataType::Normalize(QString& text) const
{
    const auto fit = [this](QString& t) {
        switch (kind_) {
        case deInteger: return CheckIntegerText(t, digits_);
        case deFloat: return FitFloatText(t, precision_, digits_);
        case deCurrency: return FitCurrencyText(t, GlobalFormat().currencyDecimals, digits_);
        }
        return false;
    };
    QString t = text.trimmed();
    DropThousandsPoints(t);   // points elsewhere stay and fail the check
    if (fit(t)) {
        text = t;
        return true;
    }
    t = QStringLiteral("0");
    fit(t);
    text = t;
    return false;
}

int TFloatDataType::DecimalsHeld() const
{
    switch (kind_) {
    case deFloat: return precision_;
    case deCurrency: return GlobalFormat().currencyDecimals;
    case deInteger: break;
    }
    return -1;
}

bool TFloatDataType::HasMoreDecimals(const QString& text) const
{
    const int held = DecimalsHeld();
    int decimals = 0, length = 0;
    QString t = text.trimmed();
    DropThousandsPoints(t);
    const int kind = ScanNumberText(t, decimals, length);
    return held >= 0 && (kind == 2 || kind == 4) && decimals > held;
}

int TFloatDataType::ErrorCodeOfKind() const
{
    switch (kind_) {
    case deInteger: return EditErrorCodes::InvalidInteger;
    case deCurrency: return EditErrorCodes::InvalidCurrency;
    case deFloat: break;
    }
    return EditErrorCodes::InvalidFloat;
}

// ---- Float edit ----------------------------------------------------------------------

namespace {
// A number text as its plain exact text ("1E3" is "1000"); false for no number or one beyond
// the exact range, which only a float holds.
bool ExactNumberText(const QString& text, QString& exact)
{
    try {
        TExactAmount value;
        if (!TExactAmount::TryParse(text, value))
            return false;
        exact = value.ToText();
        return true;
    } catch (const ECurrencyRangeError&) {
        return false;
    }
}
} // namespace

TDCCustomFloatEdit::TDCCustomFloatEdit(QWidget* parent, TEditFamily family) : TDCCustomChoiceEdit(parent, family)
{
    SetAlignment(taRightJustify);
    SetDataTypeObject(std::make_unique<TFloatDataType>());
    InitButton();
    connect(this, &QLineEdit::textChanged, this, [this] { FitShownNumber(); });
}

bool TDCCustomFloatEdit::ShowsWholeText() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
    return fontMetrics().horizontalAdvance(text()) <= contents.width() - 4;   // the line edit's own 2 px each side
}

void TDCCustomFloatEdit::RestoreFont()
{
    if (!ownFont_)
        return;
    const QFont own = *ownFont_;
    ownFont_.reset();
    setFont(own);
}

void TDCCustomFloatEdit::FitShownNumber()
{
    if (fitting_ || hasFocus() || open_)
        return;   // typed or worked out in the calculator: in the edit's own font
    fitting_ = true;
    RestoreFont();
    const QFont own = font();
    QFont smaller = own;
    while (!ShowsWholeText() && smaller.pointSizeF() > 6) {
        smaller.setPointSizeF(smaller.pointSizeF() - 0.5);
        if (!ownFont_)
            ownFont_ = own;
        setFont(smaller);
    }
    if (ownFont_)
        setCursorPosition(0);   // from its first digit
    fitting_ = false;
}

void TDCCustomFloatEdit::focusOutEvent(QFocusEvent* event)
{
    // an open calculator's result is taken first; one refused keeps the focus (DoKillFocus)
    leaving_ = true;
    TDCCustomChoiceEdit::focusOutEvent(event);
    leaving_ = false;
    FitShownNumber();
}

void TDCCustomFloatEdit::resizeEvent(QResizeEvent* event)
{
    TDCCustomChoiceEdit::resizeEvent(event);
    FitShownNumber();
}

TDCCustomFloatEdit::~TDCCustomFloatEdit()
{
    WatchOutsidePress(false);
    delete calc_.data();
}

void TDCCustomFloatEdit::SetDataTypeObject(std::unique_ptr<TFloatDataType> dataType)
{
    dataType_ = std::move(dataType);
    dataType_->OnChanged = [this] { RebuildMask(); };
    RebuildMask();
}

void TDCCustomFloatEdit::RebuildMask()
{
    SetEditMask(dataType_->Mask());
    ResetMask();
}

bool TDCCustomFloatEdit::IsMasked() const
{
    return Masked && CompiledMask().Count > 0;
}

void TDCCustomFloatEdit::ResetMask()
{
    if (CanEmpty && text().isEmpty())
        return;
    QString t = text();
    dataType_->Normalize(t);
    if (t != text())
        setText(t);
}

double TDCCustomFloatEdit::Value() const
{
    QString t = text();
    dataType_->Normalize(t);
    return StrToFloatDef(t, 0);
}

void TDCCustomFloatEdit::SetValue(double value)
{
    QString t = FloatToStr(value);
    dataType_->Normalize(t);
    setText(t);
    lastTaken_ = t;
}

void TDCCustomFloatEdit::InitButton()
{
    if (!Button() || glyphSet_)
        return;
    glyphSet_ = true;   // setting the glyph lays the edit out again, which comes back here
    SetGlyph(LoadGlyph(FamilyResource(Family(), QStringLiteral("BTNCALC"))));
    SetButtonStyle(esDropDown);
}

void TDCCustomFloatEdit::ButtonClick(TI_EditButton* sender)
{
    TogglePopupOnButton(sender, [this](bool open) { Popup(open); });
}

void TDCCustomFloatEdit::Popup(bool open)
{
    if (Family() == TEditFamily::Grid && RightClickSinceLastAsked())
        return;   // a request that follows a right click
    if (open) {
        if (open_)
            return;
        savedToolTip_ = toolTip();
        setToolTip(QString());
        TCalculatorPopup* calc = Family() == TEditFamily::Grid ? static_cast<TCalculatorPopup*>(new TI_CustomCalculator(this))
                                                               : new TDCCustomCalculator(this);
        calc->OnCloseUp = [this](quint8 state, bool perform) { CloseUp(state, perform); };
        if (IsNumberText(text()))
            calc->SetDisplayText(text());
        calc->ParseDisplay();
        calc_ = calc;
        HideCaret(true);
        ShowPopup();
        open_ = true;
        WatchOutsidePress(true);
        return;
    }
    if (!open_)
        return;
    open_ = false;
    WatchOutsidePress(false);
    if (TCalculatorPopup* calc = calc_) {
        calc_ = nullptr;
        calc->OnCloseUp = nullptr;
        calc->CloseUp();
        calc->deleteLater();   // a key click of the calculator may be running
    }
    setToolTip(savedToolTip_);
    HideCaret(false);
    update();
}

void TDCCustomFloatEdit::HideCaret(bool hide)
{
    // The line edit stops drawing its caret on a focus loss that a pop-up
    // causes (selection kept) and draws it again on the matching focus gain.
    if (hide == caretHidden_)
        return;
    caretHidden_ = hide;
    if (!hasFocus())
        return;
    QFocusEvent event(hide ? QEvent::FocusOut : QEvent::FocusIn, Qt::PopupFocusReason);
    if (hide)
        QLineEdit::focusOutEvent(&event);
    else
        QLineEdit::focusInEvent(&event);
}

void TDCCustomFloatEdit::focusInEvent(QFocusEvent* event)
{
    // Entered by the user (not the calculator or a window switch): the value a refused one gives back.
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::MouseFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        lastTaken_ = text();
        break;
    default: break;
    }
    RestoreFont();
    TDCCustomChoiceEdit::focusInEvent(event);
    if (caretHidden_) {
        // the activation went back to the form while the calculator is open
        QFocusEvent out(QEvent::FocusOut, Qt::PopupFocusReason);
        QLineEdit::focusOutEvent(&out);
    }
}

void TDCCustomFloatEdit::ShowPopup()
{
    if (calc_)
        calc_->Popup();
}

void TDCCustomFloatEdit::CloseUp(quint8 state, bool perform)
{
    if (state == 1 && calc_ && !calc_->IsError() && IsNumberText(calc_->DisplayText())) {
        const QString shown = calc_->DisplayText().trimmed();
        const qsizetype sep = shown.indexOf(GlobalFormat().decimalSeparator);
        double v = 0;
        if (Family() == TEditFamily::Grid) {
            // a grid cell takes the number as shown, every typed decimal (the cell checks it);
            // a result longer than that ("1/3") to the currency's four decimals
            QString taken = shown;
            TExactAmount exact;
            if ((shown.contains(QLatin1Char('E'), Qt::CaseInsensitive) || (sep >= 0 && shown.size() - sep - 1 > 4)) &&
                TExactAmount::TryParse(shown, exact))
                taken = exact.RoundedTo(4).ToText();
            if (taken.size() > maxLength())   // never cut: the cell checks it whole, as a paste
                setMaxLength(int(taken.size()));
            setText(taken);
            selectAll();
        } else if (QString exact; ExactNumberText(shown, exact)) {
            // the number as shown, rounded to the field's decimals as a number cell rounds (a
            // whole-number field's "29/3" is 10, a price's "2/3" 0,67)
            const int held = dataType_->Kind() == deInteger ? 0 : dataType_->DecimalsHeld();
            const qsizetype point = exact.indexOf(GlobalFormat().decimalSeparator);
            TExactAmount amount;
            if (held >= 0 && point >= 0 && exact.size() - point - 1 > held) {
                if (TExactAmount::TryParse(exact, amount))
                    exact = amount.RoundedTo(held).ToText();
                else
                    exact.truncate(held == 0 ? point : point + 1 + held);
            }
            if (exact == QLatin1String("-0"))
                exact = QStringLiteral("0");
            TakeCalculated(exact);
        } else if (TryStrToFloat(shown, v)) {
            // beyond the exact range: no field takes it, as none takes such a number typed
            RefuseCalculated(shown, EditErrorCodes::OutOfRange);
        }
    }
    TDCCustomChoiceEdit::CloseUp(state, perform);
}

void TDCCustomFloatEdit::TakeCalculated(const QString& calculated)
{
    QString t = calculated;
    if (dataType_->OutsideIntegerRange(t))
        return RefuseCalculated(calculated, EditErrorCodes::OutOfRange);
    if (!dataType_->Normalize(t))
        return RefuseCalculated(calculated, dataType_->ErrorCodeOfKind());
    if (!dataType_->InRange(t))
        return RefuseCalculated(calculated, EditErrorCodes::OutOfRange);
    const QString before = text();
    setText(t);
    if (OnCheckValue && t != lastTaken_) {
        const QString refusal = OnCheckValue(calculated);
        if (!refusal.isEmpty()) {
            ownerRefusal_ = refusal;
            setText(before);
            return RefuseCalculated(calculated, EditErrorCodes::RefusedByOwner);
        }
    }
    lastTaken_ = t;
    selectAll();
}

void TDCCustomFloatEdit::RefuseCalculated(const QString& text, int code)
{
    refused_ = text;
    ErrorCode = code;
    // a click elsewhere closes the calculator first and moves the focus right after, within the
    // same press: leaving the edit then keeps the focus here (DoKillFocus)
    calculatedRefusal_ = code;
    QTimer::singleShot(0, this, [this] { calculatedRefusal_ = 0; });
    selectAll();
    ShowErrorHint();
}

bool TDCCustomFloatEdit::AcceptPopupOnLeave()
{
    if (isReadOnly() || !open_ || !calc_)
        return false;
    // a grid cell's and a dialog field's calculator alike; as OK does: "30/4" gives 7,5, not the 4 shown
    calc_->FinishOperation();
    if (calc_->IsError() || !IsNumberText(calc_->DisplayText()))
        return false;
    CloseUp(1, true);
    return true;
}

TCalculatorPopup* TDCCustomFloatEdit::Calculator() const
{
    return calc_;
}

bool TDCCustomFloatEdit::IsFocusInPopup(QWidget* widget) const
{
    QWidget* calc = calc_;
    return widget && calc && (widget == calc || calc->isAncestorOf(widget));
}

void TDCCustomFloatEdit::GetErrorHint()
{
    // the kind codes have an empty built-in text; others start empty as well
    if (ErrorCode == EditErrorCodes::TooManyDecimals)
        ErrorHint = DecimalsRefusedText();
    else if (ErrorCode == EditErrorCodes::OutOfRange)
        ErrorHint = RangeRefusedText();
    else if (ErrorCode == EditErrorCodes::RefusedByOwner)
        ErrorHint = ownerRefusal_;
    else if (ErrorCode == dataType_->ErrorCodeOfKind() && !refused_.isEmpty())
        ErrorHint = KindRefusedText();
    else
        ErrorHint.clear();
    TDCCustomChoiceEdit::GetErrorHint();
}

QString TDCCustomFloatEdit::DecimalsRefusedText() const
{
    const QString shown = ShownRefusedText(refused_);
    const int held = dataType_->DecimalsHeld();
    const QString limit = held == 0   ? QStringLiteral("keine Nachkommastellen")
                          : held == 1 ? QStringLiteral("höchstens 1 Nachkommastelle")
                                      : QStringLiteral("höchstens %1 Nachkommastellen").arg(held);
    return QStringLiteral("„") + shown + QStringLiteral("“: Das Feld nimmt ") + limit +
           QStringLiteral(". Der bisherige Wert bleibt stehen.");
}

QString WholeRangeRefusedText(const QString& refused, qint64 minimum, qint64 maximum)
{
    const QString shown = QStringLiteral("„") + ShownRefusedText(refused) + QStringLiteral("“");
    const auto whole = [](qint64 v) { return FormatFloat(QStringLiteral("#,##0"), double(v)); };
    const bool below = refused.trimmed().startsWith(QLatin1Char('-'));
    const QString why = !below          ? QStringLiteral(" ist zu groß")
                        : minimum == 0 ? QStringLiteral(" ist negativ")
                                       : QStringLiteral(" ist zu klein");
    return shown + why + QStringLiteral(": Das Feld nimmt ganze Zahlen von ") + whole(minimum) +
           QStringLiteral(" bis ") + whole(maximum) + QStringLiteral(". Der bisherige Wert bleibt stehen.");
}

QString TDCCustomFloatEdit::RangeRefusedText() const
{
    const QString shown = QStringLiteral("„") + ShownRefusedText(refused_) + QStringLiteral("“");
    if (dataType_->Kind() != deInteger)
        return shown + QStringLiteral(": ") + ECurrencyRangeError().Text() + QStringLiteral(" Der bisherige Wert bleibt stehen.");
    return WholeRangeRefusedText(refused_, dataType_->MinInteger(), dataType_->MaxInteger());
}

QString TDCCustomFloatEdit::KindRefusedText() const
{
    QString t = refused_.trimmed();
    DropThousandsPoints(t);
    int decimals = 0, length = 0;
    const int scanned = ScanNumberText(t, decimals, length);
    const bool integer = dataType_->Kind() == deInteger;
    QString reason;
    if (dataType_->Digits() > 0 && (integer ? scanned == 1 : scanned != 0) && length > dataType_->Digits())
        reason = QStringLiteral(" ist zu lang: Das Feld nimmt höchstens %1 Ziffern.").arg(dataType_->Digits());
    else if (integer)
        reason = QStringLiteral(" ist keine ganze Zahl (geschrieben wie 1.234 oder 1234).");
    else
        reason = QStringLiteral(" ist keine gültige Zahl (geschrieben wie 1.234,56 oder 1234,56).");
    return QStringLiteral("„") + ShownRefusedText(refused_) + QStringLiteral("“") + reason +
           QStringLiteral(" Der bisherige Wert bleibt stehen.");
}

void TDCCustomFloatEdit::DoKillFocus(bool& stay)
{
    if (leaving_ && calculatedRefusal_ && !stay) {
        // the calculator's result was refused as the edit was left: its message is up
        ErrorCode = calculatedRefusal_;
        stay = true;
    }
    calculatedRefusal_ = 0;
    // The grid family checks the kind only against its mask.
    const bool check = Family() == TEditFamily::Form || IsMasked();
    if (check && CanModify() && !stay && !text().trimmed().isEmpty()) {
        // a pasted currency cell ("12,50 €") is its number
        QString t = dataType_->Kind() == deInteger ? text() : WithoutCurrencySign(text());
        // Never cut: a refused value leaves the one from before standing, the edit keeps the
        // focus and the message names the refused text.
        const auto refuse = [&](int code) {
            refused_ = text();
            setText(lastTaken_);
            selectAll();
            stay = true;
            ErrorCode = code;
        };
        // typed: only a number as the program writes it, as a number cell takes it ("1e3" is none)
        QString written;
        const TNumberTextCheck form = t == lastTaken_ ? TNumberTextCheck::Taken
                                                      : CheckNumberText(t, dataType_->Kind() == deInteger, written);
        if (dataType_->HasMoreDecimals(t) && t == lastTaken_) {
            // a value the program wrote, not typed: kept whole, never cut
        } else if (form == TNumberTextCheck::NoNumber) {
            refuse(dataType_->ErrorCodeOfKind());
        } else if (t != lastTaken_ && dataType_->OutsideIntegerRange(t)) {
            refuse(EditErrorCodes::OutOfRange);   // a whole number, but beyond what the field takes
        } else if (form == TNumberTextCheck::OutOfRange && dataType_->Kind() != deInteger) {
            refuse(EditErrorCodes::OutOfRange);
        } else if (dataType_->HasMoreDecimals(t)) {
            refuse(EditErrorCodes::TooManyDecimals);
        } else if (!dataType_->Normalize(t)) {
            refuse(dataType_->ErrorCodeOfKind());
        } else if (!dataType_->InRange(t)) {
            refuse(EditErrorCodes::OutOfRange);
        } else {
            const QString typed = text();
            if (t != typed)
                setText(t);
            if (OnCheckValue && t != lastTaken_) {
                const QString refusal = OnCheckValue(typed);
                if (!refusal.isEmpty()) {
                    ownerRefusal_ = refusal;
                    refuse(EditErrorCodes::RefusedByOwner);
                    refused_ = typed;
                }
            }
        }
    }
    TDCCustomChoiceEdit::DoKillFocus(stay);
    if (!stay)
        lastTaken_ = text();
}

void TDCCustomFloatEdit::keyPressEvent(QKeyEvent* event)
{
    if (open_ && !passing_) {
        if (calc_)
            QCoreApplication::sendEvent(calc_, event);
        event->accept();
        const QString typed = event->text();
        const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (!PassPopupKeys || command || typed.isEmpty() || !typed[0].isPrint())
            return;
        // the typed character goes on to the edit's own typing rules
        passing_ = true;
        QPointer<TDCCustomFloatEdit> guard(this);
        keyPressEvent(event);
        if (guard)
            passing_ = false;
        return;
    }
    if ((event->modifiers() & Qt::AltModifier) && event->key() == Qt::Key_Down) {
        DropDown(2);
        event->accept();
        return;
    }
    TDCCustomChoiceEdit::keyPressEvent(event);
}
