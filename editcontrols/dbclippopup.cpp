// The grid's bookmark pop-up and its picture buttons.
#include "editcontrols/dbclippopup.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "editcontrols/editdraw.h"
#include "foundation/apperrors.h"
#include "foundation/glyphs.h"

// ---- Assist button -----------------------------------------------------------------

TI_AssistButton::TI_AssistButton(QWidget* host) : TI_EditButton(host)
{
    SetStyle(1);
}

// Lends the highlight colours to the inherited drawing through the Color and FontColor fields and
// puts the saved pair back afterwards. Without the restore, the next paint would take the
// highlight colours for the button's own. A disabled button keeps its own colours whatever its
// state.
void TI_AssistButton::DrawButton(QPainter& painter, const QRect& rect)
{
    const TColor color = Color, fontColor = FontColor;
    if (Enabled() && (State() == 1 || State() == 2)) {
        Color = tcolor::clHighlight;
        FontColor = tcolor::clHighlightText;
    }
    TI_EditButton::DrawButton(painter, rect);
    Color = color;
    FontColor = fontColor;
}

void TI_AssistButton::DrawFrame(QPainter& painter, const QRect& rect)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(ToQColor(tcolor::clBtnFace));
    // With a one-pixel pen drawRect covers one pixel more than the given width and height, hence
    // the extra -1 at the right and bottom: a 26 by 26 cell gets its outer line on pixels 0 to 25
    // and the inner one on 1 to 24.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.setPen(ToQColor(tcolor::clBtnShadow));
    painter.drawRect(rect.adjusted(1, 1, -2, -2));
    painter.restore();
}

// ---- Bookmark pop-up -------------------------------------------------------------

TDBClipPopup::TDBClipPopup(QWidget* grid, const QRect& topLeftCell) : TI_ClipPopup(grid)
{
    PopupAlign = 3;
    SetFrameStyle(2);
    QFont f = font();
    f.setPointSize(8);
    setFont(f);
    const QPoint at = topLeftCell.topLeft() + QPoint(0, topLeftCell.height());
    // The size of a pop-up without buttons: AddButton adds the cells to the same 6 and InfoHeight
    // + 8.
    AnchorRect = QRect(at, QSize(6, InfoHeight + 8));
    resize(AnchorRect.size());
}

// Places a button by cell and grows the pop-up to hold it. Column 2 in row 0 starts at x = 2 * 26
// + 3 = 55 and makes the window 3 * 26 + 6 = 84 wide. Buttons may be added in any order, because
// the size follows the largest row and column so far.
TI_AssistButton* TDBClipPopup::AddButton(const QString& name, const QString& glyphResource, int column, int row,
                                         const QString& infoText)
{
    auto* b = Buttons()->Add<TI_AssistButton>();
    b->Name = name;
    b->SetBounds(column * CellSize + 3, Margins().top() + row * CellSize + 3, CellSize, CellSize);
    b->SetGlyph(LoadGlyph(glyphResource));
    b->Color = tcolor::clWhite;
    b->SetLayout(2);
    b->SetFont(font());
    b->InfoText = infoText;
    b->OnMouseEnterLeave = [this](TI_EditButton* sender, int leaving) { ShowInfo(sender, leaving != 0); };
    b->OnClick = [this](TI_EditButton* sender) { ButtonClicked(sender); };
    MaxRow = std::max(MaxRow, row);
    MaxCol = std::max(MaxCol, column);
    int w = (MaxCol + 1) * CellSize + 6;
    int h = Margins().top() + (MaxRow + 1) * CellSize + InfoHeight + 8;
    const QRect desk = DesktopRect();
    // A null desktop rectangle means no limit. Otherwise only the window is cut to fit; the
    // buttons keep their cells.
    if (!desk.isNull()) {
        w = std::min(w, desk.width());
        h = std::min(h, desk.height());
    }
    SetPopupRect(AnchorRect.left(), AnchorRect.top(), w, h);
    return b;
}

void TDBClipPopup::Clear()
{
    Buttons()->Clear();
    // The extents restart here, so the next AddButton measures the new set and not the old one.
    MaxRow = 0;
    MaxCol = 0;
    info_.clear();
}

QRect TDBClipPopup::InfoRect() const
{
    const int b = BorderWidth();
    const int top = (MaxRow + 1) * CellSize + 5;
    // QRect takes both corners as inclusive, hence each -1. With one row the strip begins at 31 +
    // b and is InfoHeight - 3 = 15 pixels high.
    return QRect(QPoint(2 + b, top + b), QPoint(width() - 6 + b - 1, top + InfoHeight - 3 + b - 1));
}

void TDBClipPopup::ShowInfo(TI_EditButton* button, bool leaving)
{
    info_ = leaving || !button ? QString() : button->InfoText;
    infoEnabled_ = !button || button->Enabled();
    update(InfoRect());
}

void TDBClipPopup::ButtonClicked(TI_EditButton* button)
{
    if (OnButtonClick)
        RunGuarded([&] { OnButtonClick(button); });
}

// Handlers tell the buttons apart by Name. The number in it counts captions from 0 while the
// column is one higher, so captions[0] becomes "#Goto0" in column 1.
void TDBClipPopup::Fill(const QStringList& captions)
{
    Clear();
    if (captions.isEmpty()) {
        AddButton(QStringLiteral("#goto"), QStringLiteral("I_DBQUERY"), 0, 0, QStringLiteral("Leer"));
        return;
    }
    AddButton(QStringLiteral("#goto"), QStringLiteral("I_DBQUERY"), 0, 0, QStringLiteral("Löschen"));
    for (int i = 0; i < captions.size(); ++i)
        AddButton(QStringLiteral("#Goto%1").arg(i), QStringLiteral("I_DBFIND"), i + 1, 0, captions[i]);
}

void TDBClipPopup::DrawFrame(QPainter& painter)
{
    TI_ClipPopup::DrawFrame(painter);
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    // bottom() is the last row inside, so + 1 - InfoHeight yields exactly InfoHeight rows: in a
    // window 52 high, rows 32 to 49.
    DrawEdge(painter, QRect(inner.left(), inner.bottom() + 1 - InfoHeight, inner.width(), InfoHeight),
             BDR_SUNKENOUTER, BF_RECT);
}

void TDBClipPopup::PaintClient(QPainter& painter)
{
    const QRect r = InfoRect();
    // Filled before the test for text, so that leaving a button wipes its old text.
    painter.fillRect(r, palette().color(QPalette::Window));
    if (info_.isEmpty())
        return;
    painter.setFont(font());
    painter.setPen(infoEnabled_ ? palette().color(QPalette::WindowText) : QColor(0xD5, 0xD5, 0xD5));
    QRect box = r.adjusted(2, 0, 0, 0);
    DrawTextRect(painter, info_, box, DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
}

void TDBClipPopup::keyPressEvent(QKeyEvent* event)
{
    event->ignore();
}

void TDBClipPopup::mousePressEvent(QMouseEvent* event)
{
    TI_EditButton* over = nullptr;
    pressedOutside_ = event->button() == Qt::LeftButton && !Buttons()->HitTest(event->globalPosition().toPoint(), over);
    TI_ClipPopup::mousePressEvent(event);
}

void TDBClipPopup::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that began elsewhere and is released over a button clicks it;
    // when the pointer already made it hot, its own state machine does not.
    TI_EditButton* over = nullptr;
    if (event->button() == Qt::LeftButton && pressedOutside_ &&
        Buttons()->HitTest(event->globalPosition().toPoint(), over) && over->State() == 2) {
        // The flag drops before Click(), whose handler may close or refill the pop-up; neither the
        // button nor the pop-up is touched afterwards.
        pressedOutside_ = false;
        over->Click();
        return;
    }
    pressedOutside_ = false;
    TI_ClipPopup::mouseReleaseEvent(event);
}
