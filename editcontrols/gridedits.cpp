// The grid family's float edit: allowed characters, values, limits and reformatting.
#include "editcontrols/gridedits.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <cmath>

#include "platform/formatsettings.h"
#include "platform/numfmt.h"

// ---- Data type ------------------------------------------------------------------------

bool TFloatDataType_::IsAllowedChar(QChar ch) const
{
    if ((ch >= u'0' && ch <= u'9') || ch == u'-')
        return true;
    return Kind() != deInteger && (ch == u'E' || ch == GlobalFormat().decimalSeparator);
}

// ---- Float edit -------------------------------------------------------------------------

TI_CustomFloatEdit::TI_CustomFloatEdit(QWidget* parent) : TDCCustomFloatEdit(parent, TEditFamily::Grid)
{
    SetDataTypeObject(std::make_unique<TFloatDataType_>());
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!typed_)
            Reformat();
    });
}

bool TI_CustomFloatEdit::ReadNumber(const QString& text, double& value) const
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t == QLatin1String("-"))
        return false;
    for (int i = 0; i < t.size(); ++i)
        if (!DataType()->IsAllowedChar(t[i]) || (t[i] == u'-' && i > 0))
            return false;
    if (DataType()->Kind() == deInteger) {
        qint64 v = 0;
        if (!TryStrToInt64(t, v))
            return false;
        value = double(v);
        return true;
    }
    return TryStrToFloat(t, value);
}

bool TI_CustomFloatEdit::CheckChars()
{
    const QString t = text().trimmed();
    if (t != text()) {
        const bool old = reformatting_;
        reformatting_ = true;
        setText(t);
        reformatting_ = old;
    }
    double v = 0;
    return ReadNumber(t, v);
}

double TI_CustomFloatEdit::GetFloatValue() const
{
    double v = 0;
    if (DataType()->Kind() == deInteger || !ReadNumber(text(), v))
        return 0;
    return v;
}

double TI_CustomFloatEdit::Value() const
{
    double v = 0;
    return ReadNumber(text(), v) ? v : 0;
}

void TI_CustomFloatEdit::SetFloatText(double value)
{
    QString t;
    if (!std::isfinite(value))
        value = 0;
    if (DataType()->Kind() == deInteger) {
        t = QString::number(std::llround(std::clamp(value, -9.2e18, 9.2e18)));
    } else {
        const int precision = DataType()->Precision() <= 0 || DataType()->Precision() > 18 ? 18 : DataType()->Precision();
        t = DataType()->Digits() < 0 ? FloatToStr(value) : FloatToStrF(value, ffFixed, precision, DataType()->Digits());
    }
    const bool old = reformatting_;
    reformatting_ = true;
    setText(t);
    reformatting_ = old;
}

bool TI_CustomFloatEdit::CheckLimits()
{
    double v = 0;
    if (!CheckChars() || !ReadNumber(text(), v)) {
        FireEvent(OnInvalidValue, this);
        return true;
    }
    if (!LimitCheck)
        return false;
    if (v < Min) {
        FireEvent(OnLimitMin, this);
        return true;
    }
    if (v > Max) {
        FireEvent(OnLimitMax, this);
        return true;
    }
    return false;
}

void TI_CustomFloatEdit::Reformat()
{
    if (reformatting_)
        return;
    reformatting_ = true;
    outOfLimits_ = CheckLimits();
    reformatting_ = false;
    double v = 0;
    if (!ReadNumber(text(), v) && !text().trimmed().isEmpty() && !lastValid_.isEmpty()) {
        // A text that is no number is refused (OnInvalidValue): the last valid value stands.
        const bool old = reformatting_;
        reformatting_ = true;
        setText(lastValid_);
        reformatting_ = old;
        update();
        return;
    }
    SetFloatText(Value());
    lastValid_ = text();
    update();
}

void TI_CustomFloatEdit::keyPressEvent(QKeyEvent* event)
{
    typed_ = true;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((IsDroppedDown() && !PassingPopupKey()) || (mods & Qt::AltModifier)) {
        TDCCustomFloatEdit::keyPressEvent(event);
        return;
    }
    if (event == QKeySequence::Paste && !isReadOnly()) {
        // The clipboard text replaces the whole text, selected, unfiltered but trimmed (a
        // copied spreadsheet cell ends in a line break); never cut, the cell checks it whole.
        // A read-only edit (a cell in view mode) takes none: the line edit ignores the key.
        const QString t = QApplication::clipboard()->text().trimmed();
        if (t.size() > maxLength())
            setMaxLength(int(t.size()));
        setText(t);
        selectAll();
        event->accept();
        return;
    }
    // The number pad's decimal key types the decimal separator, whatever the keyboard layout.
    if ((event->modifiers() & Qt::KeypadModifier) && (event->key() == Qt::Key_Comma || event->key() == Qt::Key_Period) &&
        !(mods & (Qt::ControlModifier | Qt::MetaModifier))) {
        QKeyEvent sep(event->type(), event->key(), event->modifiers(), QString(GlobalFormat().decimalSeparator),
                      event->isAutoRepeat(), ushort(event->count()));
        TDCCustomFloatEdit::keyPressEvent(&sep);
        event->accept();
        return;
    }
    // A character past the length the cell takes is not taken, but never without a word.
    const QString typed = event->text();
    if (!typed.isEmpty() && typed[0].isPrint() && !(mods & (Qt::ControlModifier | Qt::MetaModifier)) &&
        text().size() - selectedText().size() + typed.size() > maxLength()) {
        TEditBalloon::Show(Family(), this, TooLongText(), DefaultHintTime(0), {});
        event->accept();
        return;
    }
    // Typed characters stay as typed: the value is checked when it is taken, never per key.
    TDCCustomFloatEdit::keyPressEvent(event);
}

QString TI_CustomFloatEdit::TooLongText() const
{
    return QStringLiteral("„") + ShownRefusedText(text()) +
           QStringLiteral("“: Die Eingabe ist zu lang. Das Feld nimmt höchstens %1 Zeichen; "
                          "weitere werden nicht angenommen.").arg(maxLength());
}

void TI_CustomFloatEdit::focusOutEvent(QFocusEvent* event)
{
    TDCCustomFloatEdit::focusOutEvent(event);
    if (ReformatOnExit && QApplication::focusWidget() != this)
        Reformat();
}
