// The date edit: digit typing by template, reading and setting dates, the calendar.
#include "editcontrols/dateedit.h"

#include <QDate>
#include <QKeyEvent>
#include <QPainter>
#include <cmath>

#include "editcontrols/calendar.h"
#include "editcontrols/editbuttons.h"
#include "editcontrols/popupwindow.h"
#include "platform/formatsettings.h"
#include "platform/seams.h"
#include "foundation/glyphs.h"

// ---- Typing model -----------------------------------------------------------------

namespace {

// One position of a date template. literal holds a character only for the type Literal; AutoFill
// is a marker that takes no place in the text.
struct TTemplateItem {
    enum Type { Digit, Literal, AutoFill } type;
    QChar literal;
};

// 0 is a digit slot, |a the fill marker, and | before another character makes that character a
// literal. The rest are literals as they stand, also a | at the very end. 00|a.00 gives two
// digits, the marker, a point and two digits.
std::vector<TTemplateItem> ParseTemplate(const QString& tmpl)
{
    std::vector<TTemplateItem> items;
    for (qsizetype i = 0; i < tmpl.size(); ++i) {
        if (tmpl[i] == QLatin1Char('0')) {
            items.push_back({TTemplateItem::Digit, {}});
        } else if (tmpl[i] == QLatin1Char('|') && i + 1 < tmpl.size()) {
            ++i;
            if (tmpl[i] == QLatin1Char('a'))
                items.push_back({TTemplateItem::AutoFill, {}});
            else
                items.push_back({TTemplateItem::Literal, tmpl[i]});
        } else {
            items.push_back({TTemplateItem::Literal, tmpl[i]});
        }
    }
    return items;
}

int DigitLimit(TDateEditKind kind)
{
    return kind == dkDate ? 8 : 14;
}

// The text reduced to its digits; the selection moves with the dropped literals.
QString DigitCopy(const QString& text, const std::vector<TTemplateItem>& items, int& start, int& end)
{
    QString digits;
    const int origStart = start, origEnd = end;
    size_t j = 0;
    for (int i = 0; i < int(text.size()); ++i) {
        // The marker has no character in the text, so it is passed over before text and template
        // are compared.
        while (j < items.size() && items[j].type == TTemplateItem::AutoFill)
            ++j;
        const bool literal = j < items.size() && items[j].type == TTemplateItem::Literal && text[i] == items[j].literal;
        ++j;
        if (literal) {
            // Compared with the original bounds, since start and end shrink during the loop. In
            // 12.03.2024 with 3 to 4 selected, the first point moves this to 2 to 3 and the second
            // changes nothing.
            if (i < origStart)
                --start;
            if (i < origEnd)
                --end;
            continue;
        }
        digits += text[i];
    }
    start = std::clamp(start, 0, int(digits.size()));
    end = std::clamp(end, start, int(digits.size()));
    return digits;
}

// Lays the digits into the template; the caret (a digit index) maps to a text position.
TDateTyping Rebuild(const QString& digits, int caret, const std::vector<TTemplateItem>& items)
{
    TDateTyping out;
    out.Caret = -1;
    const int n = int(digits.size());
    int di = 0, slot = 0;
    bool fill = false, lastOut = false;
    for (const TTemplateItem& item : items) {
        if (item.type == TTemplateItem::AutoFill) {
            // The marker counts only when the digits end exactly here; the digit slots after it
            // are then filled with 0. With 00|a.00 the digits 12 become 12.00.
            if (di == n)
                fill = true;
            continue;
        }
        if (item.type == TTemplateItem::Literal) {
            // Literals are written right after a digit, so a full group brings its separator
            // along. With 00.00.0000 the digits 12 give "12." and the caret index 2 lands behind
            // the point, at 3.
            if (!lastOut)
                break;
            out.Text += item.literal;
            continue;
        }
        // Noted before the slot is written, which puts the caret in front of that digit and behind
        // any separator.
        if (slot == caret && out.Caret < 0)
            out.Caret = int(out.Text.size());
        if (di < n) {
            out.Text += digits[di++];
        } else if (fill) {
            out.Text += QLatin1Char('0');
        } else {
            lastOut = false;
            break;
        }
        ++slot;
        lastOut = true;
    }
    if (out.Caret < 0)
        out.Caret = int(out.Text.size());
    return out;
}
}

QString DateTemplate(TDateEditKind kind, QChar dateSeparator, QChar timeSeparator)
{
    return QString::fromLatin1(kind == dkDate ? SDateMask : SDateTimeMask)
        .replace(QStringLiteral("%0:s"), QString(dateSeparator))
        .replace(QStringLiteral("%1:s"), QString(timeSeparator));
}

// The text is reduced to digits, changed there and laid into the template again. Below the limit
// the digit is inserted; at the limit it overwrites the one at the caret. With 00.00.0000, a 3
// typed at the start of 12.03.2024 gives 32.03.2024 with the caret at 1.
TDateTyping TypeDateDigit(const QString& text, int selStart, int selLength, QChar digit, TDateEditKind kind,
                          QChar dateSeparator, QChar timeSeparator)
{
    const auto items = ParseTemplate(DateTemplate(kind, dateSeparator, timeSeparator));
    selStart = std::clamp(selStart, 0, int(text.size()));
    int start = selStart, end = selStart + std::max(selLength, 1);
    QString digits = DigitCopy(text, items, start, end);
    // Removes the selected digits. Without a selection the bounds lie one digit apart, or together
    // at a separator or the end of the text, and nothing is removed.
    if (selLength > 0 || end != start + 1)
        digits.remove(start, end - start);
    const int limit = DigitLimit(kind);
    if (digits.size() > limit)
        digits.truncate(limit);
    int caret = std::min(start, int(digits.size()));
    if (digits.size() < limit) {
        digits.insert(caret, digit);
    } else {
        caret = std::min(caret, limit - 1);
        digits[caret] = digit;
    }
    return Rebuild(digits, caret + 1, items);
}

// Without a selection the digit at the caret goes, and a separator there is skipped. With
// 00.00.0000 and the caret at 2, 12.03.2024 loses the first digit of the month and becomes
// 12.32.024 with the caret at 3.
TDateTyping DeleteDateDigit(const QString& text, int selStart, int selLength, TDateEditKind kind,
                            QChar dateSeparator, QChar timeSeparator)
{
    const auto items = ParseTemplate(DateTemplate(kind, dateSeparator, timeSeparator));
    selStart = std::clamp(selStart, 0, int(text.size()));
    int start = selStart, end = selStart + std::max(selLength, 1);
    QString digits = DigitCopy(text, items, start, end);
    if (selLength <= 0)
        end = std::min(start + 1, int(digits.size()));
    digits.remove(start, end - start);
    digits.truncate(DigitLimit(kind));
    return Rebuild(digits, start, items);
}

// ---- Date edit ----------------------------------------------------------------------

namespace {
bool IsEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}
// These must be the keys TDCCustomCalendar::KeyDown handles, since the edit passes them on.
bool IsCalendarKey(int key)
{
    switch (key) {
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End:
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}
// The same bounds as in the calendar's MoveTo, so a date accepted here can also be shown there.
bool InDateRange(TDateTime value)
{
    return std::isfinite(value) && value >= EncodeDate(100, 1, 1) && value < EncodeDate(9999, 12, 31) + 1;
}
}

TDCCustomDateEdit::TDCCustomDateEdit(QWidget* parent) : TDCCustomChoiceEdit(parent)
{
    rememberedReadOnly_ = isReadOnly();
    savedFontColor_ = palette().color(QPalette::Text);
    TDCCustomChoiceEdit::SetShowCheckBox(false);
    InitButton();
}

TDCCustomDateEdit::~TDCCustomDateEdit()
{
    WatchOutsidePress(false);
    delete calendar_.data();
}

void TDCCustomDateEdit::InitButton()
{
    if (!Button() || initingButton_)
        return;
    initingButton_ = true;   // the glyph writer lays the edit out again
    SetButtonChoiceStyle(btsCustom);
    SetButtonStyle(esDropDown);
    SetGlyph(LoadGlyph(QStringLiteral("DC_BTNPOPUP")));
    initingButton_ = false;
}

// value stays 0 unless the text can be normalised and parsed and lies in the range. Callers take 0
// as no date, so 30.12.1899 cannot be told from it.
bool TDCCustomDateEdit::ReadText(const QString& text, QString& normalized, TDateTime& value) const
{
    value = 0;
    if (!NormalizeDateText(text, normalized, kind_ == dkDate ? 0 : 1))
        return false;
    TDateTime v = 0;
    if (!TryStrToDateTime(normalized, v) || !InDateRange(v))
        return false;
    value = v;
    return true;
}

TDateTime TDCCustomDateEdit::Date() const
{
    QString normalized;
    TDateTime value = 0;
    ReadText(text(), normalized, value);
    return value;
}

void TDCCustomDateEdit::SetDate(TDateTime value)
{
    if (!InDateRange(value))
        value = 0;
    QString t;
    FormatDateValue(t, kind_ == dkDate ? 0 : 1, value);
    setText(t);
    // PaintExtra draws the weekday from this value, not from the text.
    remembered_ = value;
    update();
}

void TDCCustomDateEdit::SetKind(TDateEditKind kind)
{
    // Read while the old kind still applies, then written back in the format of the new one.
    const TDateTime value = Date();
    kind_ = kind;
    SetDate(value);
}

void TDCCustomDateEdit::SetShowWeekDay(bool show)
{
    showWeekDay_ = show;
    UpdateEditRect();
    update();
}

void TDCCustomDateEdit::SetShowCheckBox(bool show)
{
    if (show == ShowCheckBox())
        return;
    if (show) {
        TDCCustomChoiceEdit::SetShowCheckBox(true);
        UpdateCheckLook();
    } else {
        // Without a box the edit counts as checked, which brings back the normal text colour. Set
        // directly, so OnChecked does not fire.
        checked_ = true;
        UpdateCheckLook();
        TDCCustomChoiceEdit::SetShowCheckBox(false);
    }
    UpdateEditRect();
    update();
}

void TDCCustomDateEdit::SetChecked(bool checked)
{
    if (!ShowCheckBox() || checked == checked_ || rememberedReadOnly_)
        return;
    checked_ = checked;
    // setReadOnly raises ReadOnlyChange at once; the flag keeps changeEvent from taking it for a
    // state set from outside.
    settingReadOnly_ = true;
    setReadOnly(!checked);
    settingReadOnly_ = false;
    UpdateCheckLook();
    FireEvent(OnChecked, this);
    update();
}

void TDCCustomDateEdit::UpdateCheckLook()
{
    const char* glyph = checked_ ? (rememberedReadOnly_ ? "DC_BTCHECK_2" : "DC_BTCHECK_1")
                                 : (rememberedReadOnly_ ? "DC_BTCHECK_3" : "DC_BTCHECK_0");
    SetCheckGlyph(LoadGlyph(QString::fromLatin1(glyph)));
    QPalette pal = palette();
    pal.setColor(QPalette::Text, checked_ ? savedFontColor_ : ToQColor(tcolor::clInactiveCaption));
    settingColor_ = true;
    setPalette(pal);
    settingColor_ = false;
}

TDCCustomCalendar* TDCCustomDateEdit::CreateCalendar()
{
    return new TDCCalendar(this);
}

void TDCCustomDateEdit::Popup(bool open)
{
    if (open) {
        if (open_)
            return;
        // Opening the calendar ticks the box, which also makes an unchecked edit writable.
        SetChecked(true);
        savedToolTip_ = toolTip();
        setToolTip(QString());
        TDCCustomCalendar* calendar = CreateCalendar();
        calendar_ = calendar;
        calendar->setFont(font());
        calendar->OnCloseUp = [this](quint8 state, bool perform) { CloseUp(state, perform); };
        TDateTime value = 0;
        if (!text().trimmed().isEmpty())
            value = Date();
        // An empty or unreadable text opens the calendar on today.
        if (value == 0)
            value = std::floor(FromQDateTime(CurrentDateTime()));
        calendar->SetDate(value);
        ShowPopup();
        open_ = true;
        WatchOutsidePress(true);
        return;
    }
    if (!open_)
        return;
    open_ = false;
    WatchOutsidePress(false);
    if (TDCCustomCalendar* calendar = calendar_) {
        // The edit lets go of the calendar and its callback before closing it, so that closing
        // cannot run CloseUp again.
        calendar_ = nullptr;
        calendar->OnCloseUp = nullptr;
        calendar->CloseUp();
        calendar->deleteLater();   // the calendar may be inside its own mouse handling
    }
    setToolTip(savedToolTip_);
    update();
}

void TDCCustomDateEdit::ShowPopup()
{
    if (calendar_)
        calendar_->Popup();
}

bool TDCCustomDateEdit::IsFocusInPopup(QWidget* widget) const
{
    QWidget* calendar = calendar_;
    return widget && calendar && (widget == calendar || calendar->isAncestorOf(widget));
}

void TDCCustomDateEdit::ButtonClick(TI_EditButton* sender)
{
    TogglePopupOnButton(sender, [this](bool open) { Popup(open); });
}

void TDCCustomDateEdit::CloseUp(quint8 state, bool perform)
{
    // The date is taken before the base method runs, because Popup(false) clears calendar_. State
    // 0 leaves the text as it was.
    if (state == 1 && !rememberedReadOnly_ && open_ && calendar_) {
        remembered_ = calendar_->Date();
        QString t;
        FormatDateValue(t, kind_ == dkDate ? 0 : 1, remembered_);
        setText(t);
        if (checked_)
            selectAll();
    }
    TDCCustomChoiceEdit::CloseUp(state, perform);
}

void TDCCustomDateEdit::CheckClick(QObject*)
{
    ErrorHintRequest(0, 0);
    FocusOnClick();
    // If the edit did not get the focus, the box stays as it is.
    if (!hasFocus())
        return;
    if (open_)
        CloseUp(0, true);
    SetChecked(!checked_);
    FireEvent(OnCheckClick, this);
}

void TDCCustomDateEdit::GetMargins(int& left, int& right)
{
    TDCCustomChoiceEdit::GetMargins(left, right);
    // Replaces the base's left margin by the check glyph plus the width of one W for each letter
    // of the first day name, so two letters reserve two W widths.
    if (showWeekDay_)
        left = (HasCheckGlyph() ? CheckGlyph().width() + 2 : 0) +
               GetTextWidth(font(), QStringLiteral("W")) * int(GlobalFormat().ShortDayNames[0].size());
}

void TDCCustomDateEdit::PaintExtra(QPainter& painter)
{
    if (!showWeekDay_ || remembered_ == 0 || !InDateRange(remembered_))
        return;
    QRect r = rect();
    if (HasCheckGlyph())
        r.setLeft(r.left() + CheckGlyph().width() + 2);
    const int inset = DrawStyle() == fsNone ? 1 : 3;
    r.adjust(inset, inset, -inset, -inset);
    if (DrawStyle() == fsNone)
        r.setLeft(r.left() - 1);
    painter.save();
    painter.setFont(font());
    painter.setPen(isEnabled() ? palette().color(QPalette::Text) : ToQColor(tcolor::clInactiveCaption));
    // Qt counts Monday 1 to Sunday 7 and the names start with Sunday at 0, so 7 wraps to 0.
    const int dow = ToQDateTime(remembered_).date().dayOfWeek() % 7;
    painter.drawText(r, Qt::AlignLeft | Qt::AlignTop, GlobalFormat().ShortDayNames[size_t(dow)]);
    painter.restore();
}

void TDCCustomDateEdit::GetErrorHint()
{
    ErrorHint.clear();
    TDCCustomChoiceEdit::GetErrorHint();
}

// Setting stay holds the focus, and ErrorCode gives the reason. Text that cannot be read leaves
// value at 0. The base method runs last and gets the outcome.
void TDCCustomDateEdit::DoKillFocus(bool& stay)
{
    QString normalized;
    TDateTime value = 0;
    const bool reads = ReadText(text(), normalized, value);
    const bool blank = text().trimmed().isEmpty();
    if (CanModify() && !stay && !CanEmpty && ((ShowCheckBox() && !checked_) || value == 0)) {
        stay = true;
        ErrorCode = EditErrorCodes::Empty;
    }
    if (CanModify() && !stay && !reads && !blank) {
        stay = true;
        ErrorCode = EditErrorCodes::InvalidDate;
    }
    if (!stay && CanModify()) {
        // Valid text is replaced by its normalised form and blanks alone by an empty text; an
        // equal text is not set again.
        const QString t = blank ? QString() : normalized;
        if (t != text())
            setText(t);
        if (showWeekDay_)
            update();
    }
    TDCCustomChoiceEdit::DoKillFocus(stay);
}

void TDCCustomDateEdit::ApplyTyping(const TDateTyping& typed)
{
    setText(typed.Text);
    // Set after the text, because setText moves the cursor to the end.
    setCursorPosition(typed.Caret);
    // Only a complete ten-character date moves the open calendar, and one that reads as 0 does
    // not.
    if (open_ && calendar_ && kind_ == dkDate && typed.Text.size() == 10) {
        TDateTime value = Date();
        if (value != 0)
            calendar_->SetDate(value);
    }
}

void TDCCustomDateEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Keys on the number pad carry this modifier and should count as plain keys.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const FormatSettings& fs = GlobalFormat();
    // With the calendar open, Enter takes its date, Escape drops it and the movement keys steer
    // it. Digits fall through to the typing below, which can move the calendar too.
    if (open_) {
        if (IsEnterKey(key)) {
            event->accept();
            CloseUp(1, false);
            return;
        }
        if (key == Qt::Key_Escape) {
            event->accept();
            CloseUp(0, true);
            return;
        }
        if (IsCalendarKey(key)) {
            event->accept();
            if (mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
                CloseUp(0, false);
            else if (calendar_)
                calendar_->KeyDown(key);
            return;
        }
    } else {
        if ((mods & Qt::AltModifier) && key == Qt::Key_Down) {
            event->accept();
            DropDown(2);
            return;
        }
        if (key == Qt::Key_Delete && mods == Qt::NoModifier) {
            event->accept();
            if (!isReadOnly()) {
                const int start = hasSelectedText() ? selectionStart() : cursorPosition();
                const int length = hasSelectedText() ? int(selectedText().size()) : 0;
                ApplyTyping(DeleteDateDigit(text(), start, length, kind_, fs.dateSeparator, fs.timeSeparator));
            }
            return;
        }
    }
    const QString typed = event->text();
    const QChar ch = typed.size() == 1 ? typed[0] : QChar();
    // These do not count as typing and go to the base, except Backspace in a read-only edit.
    if (IsEnterKey(key) || key == Qt::Key_Escape || key == Qt::Key_Backspace || key == Qt::Key_Tab) {
        if (isReadOnly() && key == Qt::Key_Backspace) {
            event->accept();
            return;
        }
        TDCCustomChoiceEdit::keyPressEvent(event);
        return;
    }
    // Compared by code, so digits of other scripts end up with the refused characters below. Ctrl
    // and Alt combinations go on to the base.
    if (ch.unicode() >= '0' && ch.unicode() <= '9' && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        event->accept();
        if (isReadOnly())
            return;
        const int start = hasSelectedText() ? selectionStart() : cursorPosition();
        const int length = hasSelectedText() ? int(selectedText().size()) : 0;
        ApplyTyping(TypeDateDigit(text(), start, length, ch, kind_, fs.dateSeparator, fs.timeSeparator));
        return;
    }
    if (!ch.isNull() && ch.isPrint() && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        event->accept();   // letters and signs are refused
        return;
    }
    TDCCustomChoiceEdit::keyPressEvent(event);
}

void TDCCustomDateEdit::focusInEvent(QFocusEvent* event)
{
    TDCCustomChoiceEdit::focusInEvent(event);
    remembered_ = Date();
}

void TDCCustomDateEdit::focusOutEvent(QFocusEvent* event)
{
    TDCCustomChoiceEdit::focusOutEvent(event);
    remembered_ = Date();
    update();
}

void TDCCustomDateEdit::changeEvent(QEvent* event)
{
    TDCCustomChoiceEdit::changeEvent(event);
    switch (event->type()) {
    case QEvent::ReadOnlyChange:
        if (!settingReadOnly_) {
            rememberedReadOnly_ = isReadOnly();
            if (ShowCheckBox())
                UpdateCheckLook();
        }
        break;
    case QEvent::FontChange:
    case QEvent::PaletteChange:
        // The grey of an unchecked edit must not be saved as the normal colour, nor one that
        // UpdateCheckLook is just setting.
        if (!settingColor_ && checked_ && isVisible())
            savedFontColor_ = palette().color(QPalette::Text);
        break;
    default:
        break;
    }
}
