// The calculator pop-up: its drawn keys, display, keyboard and painting.
#include "editcontrols/calculator.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>

#include "platform/formatsettings.h"
#include "foundation/glyphs.h"

namespace {

// The tile has an even side length, so the one-pixel pattern continues without a seam when the
// brush repeats it.
QBrush Checker(TColor a, TColor b)
{
    QImage image(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            image.setPixel(x, y, ToQColor((x + y) % 2 ? a : b).rgb());
    return QBrush(image);
}

// Used for both the window background and the faces of the keys, so the keys blend into the
// pop-up.
const TColor CalcColor = 0xEFFFFF;

} // namespace

// ---- Keys -------------------------------------------------------------------------

void TCalcButton::DrawFrame(QPainter& painter, const QRect& rect)
{
    // Called after the face fill and before glyph and caption: a pressed key gets its face here.
    if (Enabled() && State() == 1) {
        // The checkered face is for grey keys only. AddKey gives its keys CalcColor, so they get
        // the plain fill.
        if (Color == tcolor::clSilver || Color == tcolor::clBtnFace)
            painter.fillRect(rect, Checker(tcolor::clWhite, tcolor::clBtnFace));
        else
            painter.fillRect(rect, ToQColor(tcolor::clBtnFace));
    }
    if (State() == 2) {
        painter.save();
        painter.setBrush(Qt::NoBrush);
        painter.setPen(Qt::black);
        // drawRect puts its right and bottom lines one pixel outside the given size, so the
        // rectangle is made smaller to keep the frame inside the key.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        painter.restore();
    }
}

// ---- Calculator ---------------------------------------------------------------------

TCalculatorPopup::TCalculatorPopup(QWidget* owner, TEditFamily family) : TClipPopupBase(owner, family)
{
    SetOptions(cpoCaptionBar);
    SetFrameStyle(2);
    SetPopupAlign(2);
    Buttons()->PaintActive = false;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(CalcColor));
    setPalette(pal);
    setAutoFillBackground(true);
    // The font has to be set before the measuring below, because the key sizes, and from them the
    // whole window, derive from it.
    if (owner)
        setFont(owner->font());
    const QFont f = font();
    // "sqrt" is the longest caption on a key of single width, so its size is used for every column
    // and row.
    keyWidth_ = GetTextWidth(f, QStringLiteral("sqrt")) + 8;
    keyHeight_ = GetTextHeight(f, QStringLiteral("sqrt")) + 2;
    displayHeight_ = keyHeight_ + 4;
    okRowHeight_ = keyHeight_ + 1;
    const QMargins m = Margins();
    const int bw = BorderWidth(), kw = keyWidth_, kh = keyHeight_;
    // Top left corner of the key area. The first column belongs to the memory box and the memory
    // keys, followed by a gap of 4 pixels and five more columns.
    const int x0 = bw + m.left() + 2, y0 = m.top() + bw + displayHeight_ + 6;

    AddKey(QStringLiteral("$BT_BKS"), QStringLiteral("Backspase"), CalcKey::Bks, x0 + kw + 4, y0, 3 * kw, kh);
    AddKey(QStringLiteral("$BT_DEL"), QStringLiteral("CE"), CalcKey::Del, x0 + 4 * kw + 4, y0, kw, kh);
    AddKey(QStringLiteral("$BT_C"), QStringLiteral("C"), CalcKey::C, x0 + 5 * kw + 4, y0, kw, kh);
    const char* const memory[] = {"MC", "MR", "MS", "M+"};
    const int memoryCodes[] = {CalcKey::MC, CalcKey::MR, CalcKey::MS, CalcKey::MPlus};
    // The memory keys stand beside the four rows of the number block and share their vertical
    // positions.
    for (int i = 0; i < 4; ++i)
        AddKey(QStringLiteral("$BT_") + QLatin1String(memory[i]), QLatin1String(memory[i]), memoryCodes[i], x0,
               y0 + kh + 4 + i * kh, kw, kh);
    const int okTop = y0 + kh + 4 + 4 * kh + 4;
    // OK covers five columns and the gap, so it ends exactly where Cancel begins.
    AddKey(QStringLiteral("$BT_OK"), QStringLiteral("&OK"), CalcKey::Ok, x0, okTop, 5 * kw + 4, okRowHeight_);
    TCalcButton* cancel =
        AddKey(QStringLiteral("$BT_Cancel"), QString(), CalcKey::Cancel, x0 + 5 * kw + 4, okTop, kw, okRowHeight_);
    cancel->SetGlyph(LoadGlyph(FamilyResource(family, family == TEditFamily::Grid ? QStringLiteral("BTNSHCANCEL")
                                                                                  : QStringLiteral("BTNCANCEL"))));

    struct BlockKey { const char* name; const char* caption; int code; };
    // The caption is fixed when the pop-up is built, whereas the engine asks for the separator at
    // each key press. In the table, a null caption stands for this text.
    const QString sep(GlobalFormat().decimalSeparator);
    const BlockKey block[4][5] = {
        {{"7", "7", 7}, {"8", "8", 8}, {"9", "9", 9}, {"DIV", "/", CalcKey::Div}, {"SQRT", "sqrt", CalcKey::Sqrt}},
        {{"4", "4", 4}, {"5", "5", 5}, {"6", "6", 6}, {"MUL", "*", CalcKey::Mul}, {"PERC", "%", CalcKey::Perc}},
        {{"1", "1", 1}, {"2", "2", 2}, {"3", "3", 3}, {"SUB", "-", CalcKey::Sub}, {"INV", "1|x", CalcKey::Inv}},
        {{"0", "0", 0}, {"NEG", "+|-", CalcKey::Neg}, {"SEP", nullptr, CalcKey::Sep}, {"ADD", "+", CalcKey::Add},
         {"RES", "=", CalcKey::Res}},
    };
    // The block begins right of the memory column and below the row with Backspace, CE and C.
    const int bx = x0 + kw + 4, by = y0 + kh + 4;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) {
            const BlockKey& k = block[r][c];
            AddKey(QStringLiteral("$BT_") + QLatin1String(k.name), k.caption ? QString::fromUtf8(k.caption) : sep,
                   k.code, bx + c * kw, by + r * kh, kw, kh);
        }

    // The 8 is made of 2 pixels on the left, the 4-pixel gap and 2 on the right. In the height,
    // the 15 covers 6 below the display, two gaps of 4 and 1 pixel at the bottom. Changing an
    // offset above means changing these sums too.
    const int w = m.left() + m.right() + 6 * kw + 2 * bw + 8;
    const int h = m.top() + m.bottom() + 5 * kh + 2 * bw + displayHeight_ + okRowHeight_ + 15;
    AnchorRect = QRect(0, 0, w, h);
    resize(w, h);
}

TCalcButton* TCalculatorPopup::AddKey(const QString& name, const QString& caption, int code, int x, int y, int w,
                                      int h)
{
    auto* key = Buttons()->Add<TCalcButton>();
    key->Name = name;
    key->SetCaption(caption);
    // KeyClick reads the code from here and hands it to the engine, so it must be a CalcKey value
    // or a digit from 0 to 9.
    key->Tag = code;
    key->SetStyle(1);
    key->SetLayout(2);
    key->DisabledStyle = 0;
    key->Anchoring = 0;
    key->SetFont(font());
    key->Color = CalcColor;
    key->SetBounds(x, y, w, h);
    // The handler keeps a pointer to the pop-up, so a key must not be clicked after the pop-up is
    // gone.
    key->OnClick = [this](TI_EditButton* sender) { KeyClick(sender); };
    return key;
}

// Gives null for an unknown name and also for a button that is not a TCalcButton.
TCalcButton* TCalculatorPopup::Key(const QString& name) const
{
    return dynamic_cast<TCalcButton*>(Buttons()->FindByName(name));
}

// The text is not parsed here; the engine reads it only when a key needs its value. An unchanged
// text causes no repaint.
void TCalculatorPopup::SetDisplayText(const QString& text)
{
    if (text == engine_.Display())
        return;
    engine_.SetDisplay(text);
    update();
}

void TCalculatorPopup::FinishOperation()
{
    // This has to be a copy: Display() returns a reference to the engine's own text, which would
    // change along with it and always compare equal.
    const QString before = engine_.Display();
    engine_.FinishOperation();
    if (before != engine_.Display())
        update();
}

// Only passes the outcome on, 1 for OK and 0 for Cancel, and does nothing when no handler is set.
void TCalculatorPopup::DoCloseUp(quint8 state)
{
    if (OnCloseUp)
        OnCloseUp(state, false);
}

// Mouse clicks and the keyboard, through PressKey, both end here. OK and Cancel are handled before
// the engine, which has no case for them.
void TCalculatorPopup::KeyClick(TI_EditButton* key)
{
    if (!key)
        return;
    if (key->Tag == CalcKey::Ok || key->Tag == CalcKey::Cancel) {
        // OK first completes "5 + 3" to 8, so the handler finds the result in the display. Cancel
        // skips this.
        if (key->Tag == CalcKey::Ok)
            FinishOperation();
        DoCloseUp(key->Tag == CalcKey::Ok ? 1 : 0);
        return;
    }
    const QString before = engine_.Display();
    // A memory key can switch the "M" mark while the display stays the same, so the text alone
    // does not tell whether to repaint.
    const bool memoryBefore = MemoryShown();
    engine_.Press(key->Tag);
    if (before != engine_.Display() || memoryBefore != MemoryShown())
        update();
}

// True means that the key exists, not that the engine did something with it: a digit in the error
// state is ignored but still returns true.
bool TCalculatorPopup::PressKey(const QString& name)
{
    TCalcButton* key = Key(name);
    if (key)
        KeyClick(key);
    return key != nullptr;
}

// The order of the checks decides: Alt first, then the editing keys, then Ctrl, the keypad
// separator, and typed characters last. The result tells whether a calculator key was found.
bool TCalculatorPopup::KeyDown(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool keypad = mods & Qt::KeypadModifier, shift = mods & Qt::ShiftModifier,
               ctrl = mods & Qt::ControlModifier, alt = mods & Qt::AltModifier;
    const QString typed = event->text();
    // Text that is empty or longer than one character leaves a null character, which ends the
    // search further down.
    const QChar ch = typed.size() == 1 ? typed[0] : QChar();
    if (alt) {
        // Accelerators of "&Ok" and "&Cancel".
        if (key == Qt::Key_O)
            return PressKey(QStringLiteral("$BT_OK"));
        if (key == Qt::Key_C)
            return PressKey(QStringLiteral("$BT_Cancel"));
        // Other Alt combinations stop here, so Alt+5 does not enter a 5.
        return false;
    }
    switch (key) {
    case Qt::Key_Backspace: return PressKey(QStringLiteral("$BT_BKS"));
    case Qt::Key_Return:
    case Qt::Key_Enter: return PressKey(QStringLiteral("$BT_OK"));
    case Qt::Key_Escape: return PressKey(QStringLiteral("$BT_Cancel"));
    case Qt::Key_Delete: return PressKey(QStringLiteral("$BT_DEL"));
    case Qt::Key_F9: return PressKey(QStringLiteral("$BT_INV"));
    default: break;
    }
    // Comes before the check for R, so Ctrl+R recalls the memory while R alone gives the
    // reciprocal. An unknown Ctrl combination ends here and types nothing.
    if (ctrl) {
        switch (key) {
        case Qt::Key_L: return PressKey(QStringLiteral("$BT_MC"));
        case Qt::Key_M: return PressKey(QStringLiteral("$BT_MS"));
        case Qt::Key_Q: return PressKey(QStringLiteral("$BT_M+"));
        case Qt::Key_R: return PressKey(QStringLiteral("$BT_MR"));
        default: return false;
        }
    }
    // Has to precede the character switch, where a comma or period would press the separator key
    // even with Shift held.
    if (keypad && (key == Qt::Key_Comma || key == Qt::Key_Period))
        return PressKey(shift ? QStringLiteral("$BT_DEL") : QStringLiteral("$BT_SEP"));
    if (key == Qt::Key_R)
        return PressKey(QStringLiteral("$BT_INV"));
    if (ch.isNull())
        return false;
    if (ch >= u'0' && ch <= u'9')
        return PressKey(QStringLiteral("$BT_") + ch);
    // Compares the typed character, not the key, so it works wherever the keyboard layout puts the
    // sign. Comma and period press the same key, which adds the configured separator: with a comma
    // set, typing "1.5" shows "1,5".
    switch (ch.unicode()) {
    case u'+': return PressKey(QStringLiteral("$BT_ADD"));
    case u'=': return PressKey(QStringLiteral("$BT_RES"));
    case u'-': return PressKey(QStringLiteral("$BT_SUB"));
    case u'/': return PressKey(QStringLiteral("$BT_DIV"));
    case u'*': return PressKey(QStringLiteral("$BT_MUL"));
    case u'%': return PressKey(QStringLiteral("$BT_PERC"));
    case u'@': return PressKey(QStringLiteral("$BT_SQRT"));
    case u',':
    case u'.': return PressKey(QStringLiteral("$BT_SEP"));
    default: return false;
    }
}

void TCalculatorPopup::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    // Plain arrows go on to KeyDown, which has no use for them.
    if (arrow && (event->modifiers() & Qt::ControlModifier))
        TClipPopupBase::keyPressEvent(event);   // moves the pop-up
    else
        KeyDown(event);
    // Accepted even when no calculator key matched, so stray keys do not travel on to the parent
    // widget.
    event->accept();
}

void TCalculatorPopup::enterEvent(QEnterEvent* event)
{
    TClipPopupBase::enterEvent(event);
    // The mouse button was released outside the pop-up, so MouseDown still says pressed. It is
    // cleared before Dispatch, so that the position is handled as a plain hover and not as a held
    // press.
    if (Buttons()->MouseDown && !(QApplication::mouseButtons() & Qt::LeftButton)) {
        Buttons()->MouseDown = false;
        Buttons()->Dispatch(QCursor::pos(), true);
    }
}

void TCalculatorPopup::leaveEvent(QEvent* event)
{
    TClipPopupBase::leaveEvent(event);
    // A point far away from all keys, so that no key counts as being under the mouse after it has
    // left.
    Buttons()->Dispatch(QPoint(-100000, -100000), true);
}

void TCalculatorPopup::PaintClient(QPainter& painter)
{
    const QPoint origin = contentsRect().topLeft();
    const int clientWidth = contentsRect().width();
    painter.save();
    // From here on the coordinates count from the corner of the contents area, so the frame need
    // not be added to each rectangle.
    painter.translate(origin);
    // Display.
    const QRect display(QPoint(2, 2), QPoint(clientWidth - 4, displayHeight_));
    painter.fillRect(display, Checker(tcolor::clWhite, tcolor::clBtnFace));
    painter.setPen(ToQColor(tcolor::clBtnFace));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(display.adjusted(0, 0, -1, -1));
    painter.setPen(ToQColor(tcolor::clBtnText));
    painter.setFont(font());
    QSize size;
    DrawTaggedText(painter, engine_.Display(), display.adjusted(4, 2, -4, -2), true,
                   DT_RIGHT | DT_VCENTER | DT_SINGLELINE, nullptr, size);
    // Memory indicator.
    const QRect memory(QPoint(2, displayHeight_ + 6), QPoint(keyWidth_ + 2, displayHeight_ + keyHeight_ + 6));
    // The box fills the first column left of Backspace, directly above MC. It is painted even when
    // the memory is empty; only the letter depends on MemoryShown.
    painter.fillRect(memory, Checker(0xDEFFFF, 0xE6E6E6));
    painter.setPen(ToQColor(tcolor::clBtnShadow));
    painter.drawRect(memory.adjusted(0, 0, -1, -1));
    if (MemoryShown()) {
        painter.setPen(ToQColor(tcolor::clBtnText));
        painter.drawText(memory, Qt::AlignCenter, QStringLiteral("M"));
    }
    painter.restore();
}
