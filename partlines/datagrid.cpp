// The line grid widget: editors per cell, keys, fonts and the painting of its lines.
#include "partlines/datagrid.h"

#include "partlines/cellnumber.h"

#include "foundation/currency.h"

#include "editcontrols/editdraw.h"
#include "editcontrols/fittednumber.h"
#include "foundation/apperrors.h"
#include "partlines/inplaceeditors.h"
#include "platform/numfmt.h"
#include "foundation/glyphs.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <cmath>

namespace {

// The lines of a TDataGridModel are shown and edited here, with the column's TColumn and the
// line's code from GetLineType choosing font, colour, editor and number format. GetCellEditor
// fills a shared in-place editor for the current cell, while DisplayText makes the text that
// painting, measuring, the cut-text hint and the plain-text copy have in common. KeyDown steps
// over cells that cannot be entered and may add, insert or delete lines through the model. Two
// steps run later from the event loop: second-line heights found while painting, and the external
// editor, which is started by a posted event. The model pointer grid_ may be null, so the methods
// have to cope without it.
constexpr QEvent::Type kExternalEditorEvent = QEvent::Type(QEvent::User + 0x81EA - 0x8000 + 100);
constexpr int kSecondMeasuredChars = 500;
constexpr TColor kEditorBackground = 0xD5D5D5;
constexpr TColor kCellFrame = 0xF3F1F2;

const QString kTextHint = QStringLiteral("Beliebige Daten");

// These codes (none, "*" and "d") mark the lines whose cells take the column's masks without being
// forced; DisplayText, GetCellEditor and CutCellText decide by it.
bool IsOrdinaryLine(const QString& code)
{
    return code.isEmpty() || code == u"*" || code == u"d";
}

// The mask a cell's editor writes its number with: one whole digit at least, so 0,16 shows as
// "0,16" (the price mask "#######.00" writes ",16"). Only the first section's whole digits count;
// quoted text is passed over.
QString EditorNumberMask(const QString& mask)
{
    // Holds the quote character that opened a literal, null outside one. A literal ends just at
    // the same character, so an apostrophe inside double quotes is passed over too.
    QChar quote;
    qsizetype lastHash = -1;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'0') {
            // A zero met before the decimal point already forces a whole digit, so the mask is
            // good as it is.
            return mask;
        } else if (c == u'#') {
            // The last "#" before the point is the units place: for "#######.00" that is index 6,
            // and the result becomes "######0.00".
            lastHash = i;
        } else if (c == u'.' || c == u';' || c == u'E' || c == u'e') {
            // Leaves the loop, so zeros among the decimals or in a later section are not taken for
            // a whole digit.
            break;
        }
    }
    // Without a "#" among the whole digits, as in an empty mask or ".00", there is no place to
    // turn into a zero.
    if (lastHash < 0)
        return mask;
    QString withDigit = mask;
    withDigit[lastHash] = u'0';
    return withDigit;
}

TAlignment ToAlignment(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return taRightJustify;
    if (a & Qt::AlignHCenter)
        return taCenter;
    return taLeftJustify;
}

// Lays out `text` word-wrapped in `width`; answers the lines that fit `height` (all when negative).
struct TWrapped {
    QStringList lines;
    int height = 0;
    // True when the height ran out before the text did; DrawWrapped then ends the last line with
    // an ellipsis.
    bool cut = false;
};

// The height is counted in whole font lines. With lines of 16 pixels and a height of 40, two lines
// (32) are kept, the third would reach 48, and cut is set. The first line is kept even if it is
// taller than the height, so text that is not empty gives at least one line.
TWrapped WrapText(const QString& text, const QFont& font, int width, int height)
{
    TWrapped out;
    // The text's own line ends break the layout (QTextLayout breaks only at the line separator).
    QString t = text;
    // The pair has to go first: replaced one by one, "\r\n" would become two separators and open
    // an empty line.
    t.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    t.replace(QLatin1Char('\r'), QChar::LineSeparator);
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(t, font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    opt.setTabStopDistance(QFontMetricsF(font).horizontalAdvance(QLatin1Char('x')) * 8);
    layout.setTextOption(opt);
    layout.beginLayout();
    const int lineHeight = QFontMetrics(font).height();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A column narrower than its margins can ask for zero or a negative width; one pixel still
        // lets the layout advance through the text.
        line.setLineWidth(std::max(1, width));
        if (height >= 0 && out.height + lineHeight > height && !out.lines.isEmpty()) {
            out.cut = true;
            break;
        }
        // Positions count in t, not in text, because replacing "\r\n" has shortened it. The
        // separator belongs to the line it ends and is taken out so that it is not drawn or
        // measured.
        out.lines << t.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
        out.height += lineHeight;
    }
    layout.endLayout();
    return out;
}

// Word-wrapped text with an end ellipsis on the last line that fits.
void DrawWrapped(QPainter& canvas, const QRect& rect, const QString& text, Qt::Alignment align)
{
    const QFont font = canvas.font();
    const QFontMetrics metrics(font);
    // Tabs are sent to the layout below as well, since their width depends on the tab stops and
    // not on the plain advance of the text.
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\t')) &&
        metrics.horizontalAdvance(text) <= rect.width()) {
        // One line that fits: no layout needed.
        canvas.drawText(QRect(rect.left(), rect.top(), rect.width(), metrics.height()),
                        (align & Qt::AlignHorizontal_Mask) | Qt::AlignTop, text);
        return;
    }
    TWrapped w = WrapText(text, font, rect.width(), rect.height());
    if (w.lines.isEmpty())
        return;
    const QFontMetrics fm(font);
    // The cut line may itself fit the width, and elidedText would then leave it unchanged. The
    // added dots make the cut visible: they show when there is room, otherwise the line is
    // shortened until an ellipsis fits.
    if (w.cut)
        w.lines.last() = fm.elidedText(w.lines.last() + QStringLiteral("\u2026\u2026"), Qt::ElideRight, rect.width());
    int y = rect.top();
    const Qt::Alignment h = align & Qt::AlignHorizontal_Mask;
    for (const QString& line : w.lines) {
        const QString shown = fm.horizontalAdvance(line) > rect.width() ? fm.elidedText(line, Qt::ElideRight, rect.width())
                                                                         : line;
        canvas.drawText(QRect(rect.left(), y, rect.width(), fm.height()), h | Qt::AlignTop | Qt::TextExpandTabs,
                        shown);
        y += fm.height();
    }
}

void RegisterClipGlyph()
{
    // The static runs the lambda once per process, although the constructor of every grid calls
    // this. A CLIP_G glyph that is registered already is kept.
    static const bool done = [] {
        if (!HasGlyph(QStringLiteral("CLIP_G")))
            RegisterGlyph(QStringLiteral("CLIP_G"), [] {
                QImage img(16, 16, QImage::Format_ARGB32);
                img.fill(Qt::transparent);
                QPainter p(&img);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QPen(ToQColor(tcolor::clNavy), 1.5));
                p.drawRoundedRect(QRectF(5, 2, 5, 11), 2.5, 2.5);
                p.drawLine(QPointF(7.5, 5), QPointF(7.5, 11));
                return img;
            });
        return true;
    }();
    (void)done;
}

}   // namespace

TDataGrid::TDataGrid(QWidget* parent) : T_StringGrid(parent)
{
    RegisterClipGlyph();
    GridEdit()->OnButtonClick = [this](QObject*) { ShowExternalEditor(); };
}

TDataGrid::~TDataGrid()
{
    // The model may have been given another view in the meantime; its pointer is cleared just when
    // it still leads to this grid, so that it does not dangle after the destruction.
    if (grid_ && grid_->View() == this)
        grid_->SetView(nullptr);
}

// The model is kept twice: grid_ gives access to columns, events and line codes, and SetModel
// hands the same object to the base grid. Passing null detaches it; the destructor here does not
// delete it.
void TDataGrid::SetGridModel(TDataGridModel* model)
{
    grid_ = model;
    SetModel(model);
}

// Answers null without a model and for an index outside the column list, including the -2 that
// stands for the second line. Callers test the result instead of the index.
TColumn* TDataGrid::Column(int col) const
{
    if (!grid_ || col < 0 || col >= grid_->Columns().Count())
        return nullptr;
    return grid_->Columns().Items(col);
}

void TDataGrid::SetPaintLocked(bool locked)
{
    if (!grid_)
        return;
    grid_->SetPaintLocked(locked);
    // Paint returns without drawing while the model is locked, so what was skipped is drawn at
    // once on unlocking.
    if (!locked)
        viewport()->repaint();
}

// A value set by SetPixelsPerInch goes before the screen's own; without a screen 96 is assumed.
// The result is at least 1, so ApplyAdjustGrid can divide by it.
int TDataGrid::PixelsPerInch() const
{
    if (pixelsPerInch_ > 0)
        return pixelsPerInch_;
    const QScreen* s = screen();
    return s ? std::max(1, int(std::lround(s->logicalDotsPerInch()))) : 96;
}

void TDataGrid::SetPixelsPerInch(int value)
{
    // Zero or a negative value removes the override and returns to the resolution of the screen.
    pixelsPerInch_ = std::max(0, value);
    InvalidateGrid();
}

void TDataGrid::SetAdjustGrid(const QString& value)
{
    if (!grid_)
        return;
    grid_->AdjustGrid = value;
    ApplyAdjustGrid();
}

// AdjustGrid holds a font size and a factor parted by blanks, the factor with comma or point;
// further words are ignored. The size sets the row height, the scaled size goes to the fonts of
// columns, titles and second line. It uses grid_ without a test, so callers check it first.
void TDataGrid::ApplyAdjustGrid()
{
    const QStringList words = grid_->AdjustGrid.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2)
        return;
    bool ok1 = false, ok2 = false;
    const int size = words[0].toInt(&ok1);
    const double factor = QString(words[1]).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok2);
    // A text that does not parse or is out of range (size 1 to 200, factor above 0 up to 20)
    // leaves fonts and heights as they are. Writing !(factor > 0) turns away a NaN too.
    if (!ok1 || !ok2 || size <= 0 || size > 200 || !(factor > 0) || factor > 20)
        return;
    const int ppi = PixelsPerInch();
    QFont first = Column(0) ? Column(0)->Font() : font();
    first.setPointSize(size);
    grid_->SetDefaultRowHeight(int(std::ceil(1.6 * QFontMetrics(first).boundingRect(QStringLiteral("Wg")).height())));
    // From 96 pixels per inch up the inner max yields the plain size: "10 1,5" gives 15 points at
    // 96 and at 144. Below that the size grows first: at 72, 10 * 96 / 72 is cut to 13, and 13 *
    // 1.5 to 19.
    const int scaled =
        std::max(size, int(std::floor(factor * std::max(size, int(std::floor(size * 96.0 / ppi))))));
    for (int i = 0; i < grid_->Columns().Count(); ++i) {
        TColumn* c = grid_->Columns()[i];
        QFont f = c->Font();
        f.setPointSize(scaled);
        c->SetFont(f);
        QFont t = c->Title().Font();
        t.setPointSize(scaled);
        c->Title().SetFont(t);
    }
    SecondFont.setPointSize(scaled);
    int maxSecond = int(std::floor(grid_->MaxSecondHeight() * factor));
    if (ppi > 96)
        maxSecond *= 2;
    grid_->SetMaxSecondHeight(maxSecond);
    // The cache key carries the font, so entries measured with the former size would no longer be
    // found and would just take up room.
    secondMeasures_.clear();
    InvalidateGrid();
}

void TDataGrid::SetGlobalFontName(const QString& name)
{
    if (!grid_ || name == grid_->GlobalFontName())
        return;
    grid_->SetGlobalFontName(name);
    for (int i = 0; i < grid_->Columns().Count(); ++i) {
        TColumn* c = grid_->Columns()[i];
        QFont f = c->Font();
        f.setFamily(name);
        c->SetFont(f);
        QFont t = c->Title().Font();
        t.setFamily(name);
        c->Title().SetFont(t);
    }
    SecondFont.setFamily(name);
    secondMeasures_.clear();
    // The row height comes from the metrics of the font, so it has to be worked out again for the
    // new family.
    if (!grid_->AdjustGrid.isEmpty())
        ApplyAdjustGrid();
    InvalidateGrid();
}

bool TDataGrid::IsEnterable(int col, int row) const
{
    TColumn* c = Column(col);
    // The column list may be longer than the columns the grid shows, hence the second test against
    // ColCount.
    if (!c || col >= ColCount())
        return false;
    // Narrow and hidden columns never; read-only ones only on lines without a price of their own.
    if (ColWidths(col) < 16)
        return false;
    return !c->ReadOnly() || IsNoPriceCode(grid_->GetLineType(row));
}

// ---- keys ----

void TDataGrid::KeyDown(int& key, Qt::KeyboardModifiers shift)
{
    // Setting key to 0 marks it as used up; a key still set at the end goes on to the base grid.
    // While the second line is being edited or a drag is running, the rules below do not apply and
    // the base gets the key directly.
    if (!grid_ || key == 0 || grid_->InSecondLine() || DragState() != TGridDragState::None) {
        T_StringGrid::KeyDown(key, shift);
        return;
    }
    const bool ctrl = shift & Qt::ControlModifier;
    const int col = Col(), row = Row(), last = ColCount() - 1, lastRow = RowCount() - 1;
    const bool readOnly = ReadOnly();
    const bool plain = !(shift & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier));
    // Clearing the key after the move keeps the base grid from moving the cell a second time.
    auto go = [&](int c, int r) {
        FocusCell(false, c, r, true);
        key = 0;
    };
    // Falls back to column 1 when the line has no enterable cell, so a new line still gets the
    // focus.
    auto firstEnterable = [&](int r) {
        for (int c = 1; c <= last; ++c)
            if (IsEnterable(c, r))
                return c;
        return 1;
    };
    int k = key;
    // In a right-to-left layout the arrows are swapped for the choice below; key itself keeps its
    // value for the base grid.
    if (isRightToLeft() && (k == Qt::Key_Left || k == Qt::Key_Right))
        k = k == Qt::Key_Left ? Qt::Key_Right : Qt::Key_Left;
    switch (k) {
    case Qt::Key_Left:
        if (!plain)
            break;
        for (int c = col - 1; c >= 1; --c)
            if (IsEnterable(c, row)) {
                // If the direct neighbour can be entered, the key stays set and the base grid
                // makes the ordinary step. The move is made here just when columns must be
                // skipped.
                if (c != col - 1)
                    go(c, row);
                break;
            }
        // With no enterable column to the left the key is swallowed, or the base grid would step
        // into a cell that cannot be entered.
        if (key != 0 && (col - 1 < 1 || !IsEnterable(col - 1, row)))
            key = 0;
        break;
    case Qt::Key_End: {
        // Ctrl+End: the last line, on its last enterable column as End finds it
        if (!plain && ((shift & ~Qt::KeypadModifier) != Qt::ControlModifier || lastRow < FixedRows()))
            break;
        const int r = plain ? row : lastRow;
        // The search stops at column 2 because column 1 is the fallback anyway, enterable or not.
        for (int c = last; c >= 2; --c)
            if (IsEnterable(c, r))
                return go(c, r);
        return go(1, r);
    }
    case Qt::Key_Right:
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (!plain && k == Qt::Key_Right)
            break;
        // Enter takes the same path as Right, also with modifiers held, and goes on to the line
        // handling below when the rest of the line has no enterable cell.
        for (int c = col + 1; c <= last; ++c)
            if (IsEnterable(c, row))
                return go(c, row);
        if (k == Qt::Key_Right) {
            key = 0;
            return;
        }
        // There is nothing to append in a read-only grid, so Enter at the end of a line returns to
        // column 1 of row 1.
        if (readOnly)
            return go(1, 1);
        if (!(grid_->DataGridOptions & dgoAppendRow)) {
            key = 0;
            return;
        }
        // RowCount is read again after AppendLine, so the focus goes to the line that is last now,
        // not to the old lastRow.
        if (row == lastRow) {
            grid_->AppendLine();
            return go(firstEnterable(RowCount() - 1), RowCount() - 1);
        }
        grid_->InsertLine(row + 1, true);
        // The focus moves down just when the row count has really grown; if InsertLine added
        // nothing, the cell stays where it is.
        if (RowCount() - 1 > lastRow)
            go(1, row + 1);
        key = 0;
        return;
    }
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        if ((shift & Qt::AltModifier) || !(Options() & goTabs))
            break;
        const bool forward = k == Qt::Key_Tab && !(shift & Qt::ShiftModifier);
        key = 0;
        // Walks cell by cell and wraps at the line ends: with last = 5, Tab from column 5 of row 2
        // tries column 1 of row 3. Leaving the range of lines ends the search and hands the focus
        // to another widget. With Ctrl held the loop is not entered and the grid is left at once.
        for (int c = col, r = row; !ctrl;) {
            c += forward ? 1 : -1;
            if (c > last) {
                c = 1;
                ++r;
            } else if (c < 1) {
                c = last;
                --r;
            }
            if (r < FixedRows() || r > lastRow)
                break;
            if (IsEnterable(c, r))
                return go(c, r);
        }
        LeaveByTab(forward);
        return;
    }
    case Qt::Key_Down:
        // The key is not cleared: the line is appended first, then the base grid handles Down and
        // finds a line below to move to.
        if (!ctrl && !readOnly && row == lastRow && (grid_->DataGridOptions & dgoAppendRow))
            grid_->AppendLine();
        break;
    case Qt::Key_Insert:
        if (ctrl && !readOnly && (grid_->DataGridOptions & dgoInsertRow)) {
            grid_->InsertLine(row, true);
            key = 0;
            return;
        }
        break;
    case Qt::Key_Delete:
        if (ctrl && !readOnly && (grid_->DataGridOptions & dgoDeleteRow)) {
            grid_->DeleteLine(row, true);
            key = 0;
            return;
        }
        // Ctrl+Delete that may not delete the line ends here, so the base grid does not handle it
        // as a plain Delete.
        if (ctrl)
            key = 0;
        break;
    default:
        break;
    }
    if (key != 0)
        T_StringGrid::KeyDown(key, shift);
}

// Goes round the window's focus chain until it is back at the grid. The grid's own children are
// passed over, or Tab would land in one of its editors; so are widgets of other windows and those
// hidden, disabled or without tab focus. If no widget fits, the focus stays.
void TDataGrid::LeaveByTab(bool forward)
{
    QWidget* w = this;
    do {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w && w != this && !isAncestorOf(w) && w->window() == window() && (w->focusPolicy() & Qt::TabFocus) &&
            w->isVisibleTo(window()) && w->isEnabled()) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    } while (w && w != this);
}

// True for Escape while an in-place combo with its list open has the focus, which lets a caller
// tell an Escape meant for the list from one meant for the window.
bool FilterGridEscapeKey(int key)
{
    if (key != Qt::Key_Escape)
        return false;
    auto* combo = qobject_cast<TI_InplaceComboEdit*>(QApplication::focusWidget());
    return combo && combo->IsDroppedDown();
}

// ---- editing ----

QFont TDataGrid::LineFont(const QFont& base, const QString& code) const
{
    QFont f = base;
    // For these two codes the four style flags replace those of the column: a bold column turns
    // normal here when SubtotalStyle lacks fsBold. The family and size stay.
    if (code == u"t" || code == u"-") {
        const TFontStyles s = grid_->SubtotalStyle;
        f.setBold(s & fsBold);
        f.setItalic(s & fsItalic);
        f.setUnderline(s & fsUnderline);
        f.setStrikeOut(s & fsStrikeOut);
    } else if (code == QString(QChar(kLineCode129))) {
        f.setBold(true);
    }
    return f;
}

// Colours that belong to a line code win; the fallback serves the other lines. Painting and
// SetupEditor both ask here, so a cell keeps its colour when its editor opens.
static TColor LineTextColor(const QString& code, TColor fallback)
{
    if (code == u"t")
        return tcolor::clRed;
    if (code == u"a")
        return tcolor::clGray;
    if (code == QString(QChar(kLineCode129)))
        return tcolor::clBlue;
    return fallback;
}

void TDataGrid::SetupEditor(TDCCustomEdit* edit, TColumn* column, int row, const QString& hint)
{
    // Each property only when it changes: every change restyles the editor.
    const QString code = grid_->GetLineType(row);
    const QFont f = LineFont(column ? column->Font() : font(), code);
    if (edit->font() != f)
        edit->setFont(f);
    const QColor text = ToQColor(LineTextColor(code, tcolor::clWindowText));
    if (edit->palette().color(QPalette::Text) != text) {
        QPalette pal = edit->palette();
        pal.setColor(QPalette::Text, text);
        edit->setPalette(pal);
    }
    // The same rule as in IsEnterable: a read-only column can be written on lines whose code
    // IsNoPriceCode accepts, unless the grid as a whole is read-only.
    const bool readOnly = ReadOnly() || (column && column->ReadOnly() && !IsNoPriceCode(code));
    if (edit->ReadOnly() != readOnly)
        edit->SetReadOnly(readOnly);
    edit->CanEmpty = true;
    if (edit->Color() != kEditorBackground)
        edit->SetColor(kEditorBackground);
    const QString tip = readOnly ? QString() : hint;
    if (edit->toolTip() != tip)
        edit->setToolTip(tip);
    // the buttons do nothing in a read-only grid: greyed, they say so
    if (auto* choice = qobject_cast<TDCCustomChoiceEdit*>(edit))
        choice->SetButtonEnabled(!ReadOnly());
}

// Chooses the editor for the current cell, loads it and answers it in editor. It is shown just
// when show comes back true; with no columns, a locked or updating model, or a current column
// beyond the list, show is false and editor is left untouched.
void TDataGrid::GetCellEditor(bool& secondLine, QWidget*& editor, bool& show)
{
    show = false;
    if (!grid_ || grid_->PaintLocked() || grid_->Updating() || grid_->Columns().Count() == 0 ||
        Col() >= grid_->Columns().Count())
        return;
    try {
        const int col = Col(), row = Row();
        if (secondLine) {
            TI_InplaceSecondEdit* memo = SecondEdit();
            memo->setReadOnly(grid_->SecondReadOnly() || ReadOnly());
            memo->setFont(SecondFont);
            QPalette pal = memo->palette();
            pal.setColor(QPalette::Base, Qt::white);
            memo->setPalette(pal);
            memo->setToolTip(memo->isReadOnly() ? QString() : QStringLiteral("F8, F2/F4 bearbeiten"));
            memo->setPlainText(GetEditText(true, col, row));
            editor = memo;
            show = true;
            return;
        }
        TColumn* column = Column(col);
        const QString code = grid_->GetLineType(row);
        QString text = GetEditText(false, col, row);
        TDCCustomEdit* edit = nullptr;
        // Lines of own text skip the typed formats and fall through to the plain text editor,
        // whatever the column holds.
        if (!IsLineOfOwnText(code) && column->Format() == cfNumber) {
            TI_InplaceFloatEdit* f = FloatEdit();
            if (!numericChosen_) {
                numericChosen_ = true;
                QKeyEvent k(QEvent::KeyPress, Qt::Key_Help, Qt::NoModifier);
                QApplication::sendEvent(f, &k);
            }
            // One float editor serves the numeric columns, so kind, digits, precision, button and
            // alignment are set again for each cell; otherwise it would keep those of the previous
            // column.
            f->DataType()->SetKind(column->NumericKind);
            f->DataType()->SetDigits(column->NumericDigits);
            f->DataType()->SetPrecision(column->NumericPrecision);
            f->SetButtonExist(column->ButtonExists);
            f->SetAlignment(ToAlignment(column->Alignment()));
            f->LimitCheck = true;
            // Four characters allow integers up to 9999; the other kinds get 13, with separator
            // and sign counted in.
            f->setMaxLength(column->NumericKind == deInteger ? 4 : 13);
            SetupEditor(f, column, row, QStringLiteral("Numerische Daten"));
            if (IsOrdinaryLine(code) && (column->NumericKind == deFloat || column->NumericKind == deCurrency) &&
                !column->EditMask.isEmpty())
                // the mask's decimals, never fewer than the cell holds (leaving it must not round it)
                text = FormatNumberTextKeepingDecimals(EditorNumberMask(column->EditMask), text);
            edit = f;
        } else if (!IsLineOfOwnText(code) && column->Format() == cfdblocate) {
            TI_InplaceGridEdit* g = GridEdit();
            g->SetButtonExist(true);
            g->SetButtonChoiceStyle(btsEllipsis);
            g->SetButtonEnabled(true);
            SetupEditor(g, column, row, QStringLiteral("F2 F3"));
            edit = g;
        } else if (!IsLineOfOwnText(code) && column->Format() == cfcombo) {
            TI_InplaceComboEdit* c = ComboEdit();
            c->SetItems(column->PickList());
            c->FreeText = !column->LimitToList;
            c->SetButtonExist(column->ButtonExists);
            SetupEditor(c, column, row, QStringLiteral("F2"));
            // The handler runs after the column's own settings, so what it changes on the combo
            // stands.
            if (grid_->OnBeforeComboEditorSettings)
                grid_->OnBeforeComboEditorSettings(grid_, col, row, c);
            edit = c;
        } else {
            TI_InplaceChoiceEdit* t = ChoiceEdit();
            t->SetButtonExist(false);
            t->SetAlignment(IsLineOfOwnText(code) ? ToAlignment(column->Alignment()) : taLeftJustify);
            SetupEditor(t, column, row, kTextHint);
            edit = t;
        }
        // The text goes in last, once number kind, length limit and pick list are in place for
        // this cell.
        edit->setText(text);
        editor = edit;
        show = true;
    } catch (const std::exception& e) {
        // After an error no editor is shown, and the message replaces an exception that would
        // otherwise travel up into the caller.
        show = false;
        ShowExceptionMessage(e);
    }
}

// Uses the mask of the cell being edited, passed through EditorNumberMask as in GetCellEditor, so
// the number keeps its leading zero. Without a column the format is empty.
void TDataGrid::GetEditorDisplayFormat(QString& format)
{
    TColumn* c = Column(InplaceCol());
    format = c ? EditorNumberMask(c->EditMask) : QString();
}

QString TDataGrid::GetEditMask(int col, int row)
{
    return grid_ ? grid_->GetEditMask(col, row) : QString();
}

void TDataGrid::AfterCellEdit(int col, int row, bool equal, const QString&)
{
    if (grid_)
        grid_->AfterCellEdit(col, row, equal);
}

// ---- external editor ----

void TDataGrid::ShowExternalEditor()
{
    if (!grid_ || Editor() != GridEdit() || !grid_->OnExternalDBGridEditor)
        return;
    // Text and position are taken at the click, because the handler runs later, when editor or
    // scroll position may have changed. The point lies just below the cell, in screen coordinates.
    externalText_ = GridEdit()->text();
    const QRect r = CellRect(Col(), Row());
    externalPoint_ = viewport()->mapToGlobal(QPoint(r.left(), r.bottom() + 1));
    // Further clicks before the event arrives refresh text and point but post no second event, so
    // the handler runs once.
    if (!externalPending_) {
        externalPending_ = true;
        QCoreApplication::postEvent(this, new QEvent(kExternalEditorEvent));
    }
}

void TDataGrid::HandleExternalEditor()
{
    // Cleared before the handler runs, so a click made during the handler can post a new event.
    externalPending_ = false;
    if (!grid_ || !grid_->OnExternalDBGridEditor)
        return;
    TDataGridModel* m = grid_;
    // The handler gets this function to pass a record back. It holds the model and not the grid,
    // and does nothing when OnAppendRecord is not set.
    auto forward = [m](int col, int row, const QString& text, db::DataSet* dataSet) {
        if (m->OnAppendRecord)
            m->OnAppendRecord(m, col, row, text, dataSet);
    };
    const int col = Col(), row = Row();
    RunGuarded([&] {
        m->OnExternalDBGridEditor(externalText_, m->ColumnFieldName(col), col, row, externalPoint_, forward,
                                  m->EditorDataSet);
    });
}

bool TDataGrid::event(QEvent* event)
{
    if (event->type() == kExternalEditorEvent) {
        HandleExternalEditor();
        return true;
    }
    return T_StringGrid::event(event);
}

// A right click opens the menu of the column under the pointer. The row is not looked at, so a
// title opens the same menu as a line. CancelDrag comes first, so no drag is left running while
// the menu is open.
void TDataGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && grid_) {
        const QPoint cell = MouseToCell(event->position().toPoint().x(), event->position().toPoint().y());
        TColumn* c = Column(cell.x());
        if (cell.x() >= 0 && c && c->PopupMenu) {
            CancelDrag();
            c->PopupMenu->popup(event->globalPosition().toPoint());
            event->accept();
            return;
        }
    }
    T_StringGrid::mouseReleaseEvent(event);
}

void TDataGrid::focusInEvent(QFocusEvent* event)
{
    // When the current column has dropped out of the list or has a negative width, the focus would
    // sit on an invisible cell; the first column from 1 with a width that is not negative becomes
    // current instead.
    if (grid_ && !FocusFromEditor() && (Col() >= ColCount() || ColWidths(Col()) < 0)) {
        for (int c = 1; c < ColCount(); ++c)
            if (ColWidths(c) >= 0) {
                grid_->SetCurrentCell(c, Row(), false);
                break;
            }
    }
    T_StringGrid::focusInEvent(event);
}

// ---- painting ----

namespace {

// A price text with decimals beyond the currency's four: no typed price, a computed quotient.
bool IsComputedPrice(TColumn* column, const QString& text)
{
    if (column->FieldName().compare(QLatin1String("Einzelbetrag"), Qt::CaseInsensitive) != 0)
        return false;
    try {
        TExactAmount value;
        // The value is compared with itself rounded to four places: 3.3333 stays equal and counts
        // as a typed price, 3.33333 becomes 3.3333 and differs. Text that is no number gives
        // false.
        return TExactAmount::TryParse(text, value) && value.RoundedTo(4) != value;
    } catch (const ECurrencyRangeError&) {
        return false;   // beyond the exact range: the float text shows as it is
    }
}

} // namespace

// Turns the cell's stored text into the one shown. Without a mask, on an empty cell, or on a line
// that is not ordinary and not forced by the handler, the stored text comes back unchanged.
QString TDataGrid::DisplayText(TColumn* column, int col, int row, const QString& text) const
{
    if (text.isEmpty() || column->DisplayMask.isEmpty())
        return text;
    const QString code = grid_->GetLineType(row);
    bool apply = IsOrdinaryLine(code);
    if (!apply && grid_->OnForceFormatThisCell) {
        bool force = false;
        RunGuarded([&] { grid_->OnForceFormatThisCell(col, row, force); });
        apply = force;
    }
    if (!apply)
        return text;
    switch (column->Format()) {
    case cfNumber:
        // an ordinary line's every decimal: what is summed and stored is what shows; a price with
        // more decimals than an amount keeps is a quotient the program computed (a set price spread
        // over the lines), shown as a price while it keeps them
        return IsOrdinaryLine(code) && !IsComputedPrice(column, text)
                   ? FormatNumberTextShowingDecimals(column->DisplayMask, text)
                   : FormatNumberText(column->DisplayMask, text);
    case cfcombo:
        return FormatNumberText(column->DisplayMask, text);
    case cfDate: {
        TDateTime dt = 0;
        // A text that is no date is shown as it stands, so a wrong entry stays visible.
        return TryStrToDate(text, dt) ? FormatDateTime(column->DisplayMask, dt) : text;
    }
    default:
        return text;
    }
}

// Widens the given columns to their longest text with room taken from the others. The needs are
// summed first, then pixels are collected from the donors, then handed out, so the total width of
// the columns stays the same.
void TDataGrid::ShowColumnsWhole(const QList<int>& cols)
{
    if (!grid_)
        return;
    constexpr int kKeptWidth = 40;   // what a column that gives room keeps
    constexpr int kHidden = 16;      // narrower columns are hidden
    // what each column misses: its widest text as DrawCell sets it (2 pixels each side)
    QHash<int, int> missing;
    int total = 0;
    for (int col : cols) {
        TColumn* column = Column(col);
        const int width = grid_->ColWidths(col);
        if (!column || col < FixedCols() || width < kHidden)
            continue;
        int need = 0;
        for (int row = FixedRows(); row < RowCount(); ++row) {
            const QString text = DisplayText(column, col, row, grid_->Cells(col, row).left(4096));
            // Four pixels are the side margins DrawCell leaves, the fifth is spare. A text of 95
            // pixels needs 100; in a column 80 wide that makes 20 missing.
            if (!text.isEmpty())
                need = std::max(need, QFontMetrics(LineFont(column->Font(), grid_->GetLineType(row))).horizontalAdvance(text) + 5);
        }
        if (need > width) {
            missing.insert(col, need - width);
            total += need - width;
        }
    }
    if (total == 0)
        return;
    // a pixel at a time from the widest column that can give one
    QHash<int, int> widths;
    // A column gives room when it is not among the requested ones and is wider than 40 pixels;
    // narrower and hidden ones keep their width.
    for (int col = FixedCols(); col < ColCount(); ++col)
        if (!missing.contains(col) && !cols.contains(col) && grid_->ColWidths(col) > kKeptWidth)
            widths.insert(col, grid_->ColWidths(col));
    int freed = 0;
    // Taking from the widest evens the donors out: with widths 60 and 50 and 14 pixels wanted, the
    // first ten come from the 60, the other four from both, and each ends at 48. When the donors
    // are down to 40 the loop stops with less than was asked for.
    while (freed < total) {
        int widest = -1;
        for (auto it = widths.cbegin(); it != widths.cend(); ++it)
            if (it.value() > kKeptWidth && (widest < 0 || it.value() > widths.value(widest)))
                widest = it.key();
        if (widest < 0)
            break;
        --widths[widest];
        ++freed;
    }
    if (freed == 0)
        return;
    HideEditor();
    for (auto it = widths.cbegin(); it != widths.cend(); ++it)
        if (it.value() != grid_->ColWidths(it.key()))
            SetColWidth(it.key(), it.value());
    for (int col : cols) {
        // The room goes out in the order of cols. With 10 and 8 missing and 12 freed, the first
        // column gets 10 and the second 2. Columns that missed nothing read 0 here.
        const int more = std::min(missing.value(col), freed);
        if (more > 0)
            SetColWidth(col, grid_->ColWidths(col) + more);
        freed -= more;
    }
    ColWidthsChanged();
}

void TDataGrid::DrawTitle(QPainter& canvas, TColumn* column, const QRect& rect)
{
    DrawGradient(canvas, GradientStartColor, GradientEndColor, false, rect, 20);
    const QString caption = column->Title().Caption();
    if (!caption.isEmpty()) {
        canvas.setFont(column->Title().Font());
        canvas.setPen(ToQColor(column->Title().FontColor()));
        DrawWrapped(canvas, rect.adjusted(2, 2, -2, 0), caption, column->Title().Alignment());
    }
    canvas.setPen(ToQColor(tcolor::clGray));
    canvas.setBrush(Qt::NoBrush);
    // drawRect with a one pixel pen covers one pixel more than the rectangle's width and height,
    // so it is shrunk to stay inside the cell.
    canvas.drawRect(rect.adjusted(0, 0, -1, -1));
}

// Reads the code cell by position: the first character selects the sign, the second, third and
// fourth add marks. The order of drawing counts: yellow covers lime, and the coloured bar and the
// sign come on top. A text of "ahpj" gives a yellow cell with a red bar and the letter A.
void TDataGrid::DrawCode(QPainter& canvas, const QString& text, const QRect& rect)
{
    DrawGradient(canvas, GradientStartColor, GradientEndColor, false, rect, 20);
    if (text.isEmpty())
        return;
    if (text.size() > 1 && text[1] == u'h')
        canvas.fillRect(rect, ToQColor(tcolor::clLime));
    if (text.size() > 3 && text[3] == u'j')
        canvas.fillRect(rect, ToQColor(tcolor::clYellow));
    if (text.size() > 2 && (text[2] == u'p' || text[2] == u'g')) {
        canvas.setPen(QPen(ToQColor(text[2] == u'p' ? tcolor::clRed : tcolor::clGreen), 2));
        const int y = rect.bottom() - 2;
        canvas.drawLine(rect.left() + 2, y, rect.right() - 2, y);
    }
    QFont f(QStringLiteral("Tahoma"));
    int size = 8;
    if (PixelsPerInch() != 96) {
        TColumn* first = Column(0);
        size = std::max(8, (first ? first->Font().pointSize() : font().pointSize()) - 1);
    }
    f.setPointSize(size);
    // In a code column too narrow for a "W" with three pixels to spare, the sign is drawn one
    // point smaller.
    if (ColWidths(0) < QFontMetrics(f).horizontalAdvance(QLatin1Char('W')) + 3)
        f.setPointSize(std::max(1, size - 1));
    const QChar c = text[0];
    if (c.unicode() == kLineCode129) {
        canvas.setPen(QPen(ToQColor(tcolor::clNavy), 1));
        const int h = std::min(rect.height() - 4, DefaultRowHeight() - 4);
        // The sign for this code is a bracket open to the right, made of three lines: 6 pixels
        // wide, at least 4 high, and no taller than a default row even when the row is higher.
        const QRect b(rect.left() + rect.width() / 2 - 3, rect.top() + 2, 6, std::max(4, h));
        canvas.drawLine(b.topLeft(), b.topRight());
        canvas.drawLine(b.topLeft(), b.bottomLeft());
        canvas.drawLine(b.bottomLeft(), b.bottomRight());
        return;
    }
    QString letter;
    switch (c.unicode()) {
    case u'*': letter = QStringLiteral("S"); break;
    case u'-':
        letter = QStringLiteral("-");
        f.setPointSize(f.pointSize() + 4);
        break;
    case u'a': letter = QStringLiteral("A"); break;
    case u'd': letter = QStringLiteral("D"); break;
    case u't': letter = QStringLiteral("Z"); break;
    default: return;
    }
    canvas.setFont(f);
    canvas.setPen(ToQColor(tcolor::clNavy));
    // Centred in the height of a default row, so the letter stays beside the first line of text
    // when a second line makes the row taller.
    canvas.drawText(QRect(rect.left(), rect.top(), rect.width(), DefaultRowHeight()), Qt::AlignCenter, letter);
}

// Answers the row height needed to show the second line, or -1 when the row should keep its
// height: no second line in use, a row outside the lines, or neither text nor marker. capped, if
// given, tells that the text needs more than MaxSecondHeight allows.
int TDataGrid::SecondLineHeight(int row, bool* capped)
{
    if (capped)
        *capped = false;
    if (!grid_ || !grid_->UseSecondLine() || row < FixedRows() || row >= RowCount())
        return -1;
    QString text = grid_->Cells(-2, row);
    // the second line being typed: its editor's lines, the cell holds them without a closing break
    if (EditorOnSecondLine() && InplaceRow() == row)
        if (const auto* edit = qobject_cast<const QPlainTextEdit*>(Editor()); edit && edit->isVisible())
            text = edit->toPlainText();
    auto* obj = dynamic_cast<TLongTextObject2*>(grid_->Objects(0, row));
    const bool marker = grid_->LongDraw() && obj && obj->Data() && obj->Data()->HasData();
    const int markerHeight = marker ? grid_->LongDraw()->IconHeight() : 0;
    if (text.isEmpty())
        return marker ? markerHeight + DefaultRowHeight() : -1;
    const QRect span = SecondLineRect(row, false);
    const int iconWidth = marker ? grid_->LongDraw()->IconWidth() : 0;
    // The 4 pixels and the icon are the same room DrawSecondLine takes off; measuring with another
    // width would count other line breaks than are drawn.
    const int width = std::max(1, (span.isNull() ? viewport()->width() : span.width()) - 4 - iconWidth);
    // a closing line break opens the empty line the caret stands in: measured as a line too, or
    // the editor scrolls the lines above it out of the row
    QString shown = text.left(kSecondMeasuredChars);
    if (shown.endsWith(QLatin1Char('\n')))
        shown += QLatin1Char(' ');
    // Everything the measured height depends on is in the key, so a changed width, font or text
    // finds no old value. Texts alike in their first 500 characters share one entry.
    const QString key = QString::number(width) + QLatin1Char('|') + SecondFont.key() + QLatin1Char('|') + shown;
    auto it = secondMeasures_.constFind(key);
    int measured;
    if (it != secondMeasures_.constEnd()) {
        measured = *it;
    } else {
        measured = WrapText(shown, SecondFont, width, -1).height;
        // Emptied as a whole past 5000 entries, since typing in a second line adds a new key for
        // each text measured.
        if (secondMeasures_.size() > 5000)
            secondMeasures_.clear();
        secondMeasures_.insert(key, measured);
    }
    // With 48 pixels of text and a default row of 20 this is 78. If MaxSecondHeight is 60, capped
    // is set and the row gets 60; if it is 100, the row gets 78.
    const int settled = measured + DefaultRowHeight() + 10;
    if (capped)
        *capped = settled > grid_->MaxSecondHeight();
    return std::clamp(settled, std::max(DefaultRowHeight(), markerHeight), std::max(DefaultRowHeight(), grid_->MaxSecondHeight()));
}

void TDataGrid::DrawSecondLine(QPainter& canvas, int row, const QRect& rect)
{
    canvas.setBrush(Qt::NoBrush);
    canvas.setFont(SecondFont);
    canvas.setPen(palette().color(QPalette::Text));
    QRect r = rect.adjusted(2, 0, -2, 0);
    auto* obj = dynamic_cast<TLongTextObject2*>(grid_->Objects(0, row));
    if (grid_->LongDraw() && obj && obj->Data() && obj->Data()->HasData()) {
        TCustomExternalLongDraw* d = grid_->LongDraw();
        const QRect icon(r.left(), r.top(), d->IconWidth(), d->IconHeight());
        d->DrawIconOnCanvas(&canvas, 0, false, icon);
        // The text starts right of the icon, so its wrapping width shrinks by the icon's width, as
        // SecondLineHeight reckons.
        r.setLeft(icon.right() + 1);
    }
    const QString full = grid_->Cells(-2, row);
    if (full.isEmpty())
        return;
    bool capped = false;
    // Called for capped alone; the height is not used here. It is mostly answered from the cache,
    // as Paint has the same rows measured.
    SecondLineHeight(row, &capped);
    canvas.save();
    canvas.setClipRect(rect, Qt::IntersectClip);
    DrawWrapped(canvas, r, full.left(4096), Qt::AlignLeft);
    canvas.restore();
    if (capped) {
        // The clip sign for cut text is tied to the bottom of the row's first cell; when that cell
        // has no rectangle, the bottom of the drawn area serves.
        const int bottom = CellRect(1, row).isNull() ? rect.bottom() : CellRect(1, row).bottom();
        const QRect frame(rect.right() - 24, bottom - 28, 20, 20);
        canvas.fillRect(frame, Qt::white);
        canvas.setPen(ToQColor(tcolor::clNavy));
        canvas.drawRect(frame.adjusted(0, 0, -1, -1));
        const QImage clip = LoadGlyph(QStringLiteral("CLIP_G"));
        canvas.drawImage(frame.center() - QPoint(clip.width() / 2 - 1, clip.height() / 2 - 1), clip);
    }
}

void TDataGrid::DrawCell(QPainter& canvas, int col, int row, const QRect& rect, TGridDrawState_ state)
{
    if (!grid_) {
        T_StringGrid::DrawCell(canvas, col, row, rect, state);
        return;
    }
    // While the lines are being updated just the title rows are drawn, so no cell is read from a
    // half-changed model.
    if (grid_->Updating() && row >= FixedRows())
        return;
    canvas.save();
    if (col == -2) {
        DrawSecondLine(canvas, row, rect);
    } else if (TColumn* column = Column(col)) {
        const QString code = grid_->GetLineType(row);
        const QString raw = grid_->Cells(col, row).left(4096);
        // Title rows are tested before the fixed columns, so the corner cell is drawn as a title
        // and not as a line code.
        if (row < FixedRows()) {
            DrawTitle(canvas, column, rect);
        } else if (col < FixedCols()) {
            DrawCode(canvas, grid_->Cells(0, row), rect);
        } else {
            // With goRowSelect the whole selected row is highlighted, otherwise the focused cell
            // alone. The highlight's text colour then replaces that of the line code.
            const bool focused = (state & gdsFocused) || ((state & gdsSelected) && (Options() & goRowSelect));
            QColor textColor = ToQColor(LineTextColor(code, tcolor::clWindowText));
            if (focused) {
                canvas.fillRect(rect, palette().color(QPalette::Highlight));
                textColor = palette().color(QPalette::HighlightedText);
            } else {
                canvas.fillRect(rect, ToQColor(column->Color()));
            }
            const QString text = DisplayText(column, col, row, raw);
            if (!text.isEmpty()) {
                canvas.setClipRect(rect, Qt::IntersectClip);
                // The text keeps to the height of a default row, which leaves the rest of a taller
                // row to the second line.
                const QRect tr(rect.left() + 2, rect.top() + 2, rect.width() - 4,
                               std::min(rect.height(), DefaultRowHeight()) - 2);
                canvas.setFont(LineFont(column->Font(), code));
                canvas.setPen(textColor);
                // A centred column is drawn right-aligned in its lines; only its title is centred.
                const Qt::Alignment a =
                    (column->Alignment() & (Qt::AlignRight | Qt::AlignHCenter)) ? Qt::AlignRight : Qt::AlignLeft;
                // a number cut short reads as another number: it shows whole or as "###"
                const bool number = column->Format() == cfNumber && !IsLineOfOwnText(code) && IsShownNumber(text);
                DrawWrapped(canvas, tr, number ? FittedNumberText(canvas.fontMetrics(), text, tr.width()) : text, a);
                canvas.setPen(ToQColor(kCellFrame));
                canvas.setBrush(Qt::NoBrush);
                canvas.drawRect(QRect(rect.left(), rect.top(), rect.width() - 1,
                                      std::min(rect.height(), DefaultRowHeight()) - 1));
            }
        }
    }
    canvas.restore();
    // Comes after restore, so the base drawing gets the painter without this cell's clip, font and
    // pen.
    T_DrawGrid::DrawCell(canvas, col, row, rect, state);
}

// Answers the full text of a cell that cannot show it whole, and an empty string when nothing is
// hidden or the cell is a title, a fixed column or outside the grid.
QString TDataGrid::CutCellText(int col, int row) const
{
    TColumn* column = grid_ && col >= FixedCols() && row >= FixedRows() && row < RowCount() ? Column(col) : nullptr;
    if (!column)
        return {};
    const QString raw = grid_->Cells(col, row).left(4096);
    // a computed price shows as a price; its hint holds every decimal it keeps
    if (column->Format() == cfNumber && !column->DisplayMask.isEmpty() && IsOrdinaryLine(grid_->GetLineType(row)) &&
        IsComputedPrice(column, raw))
        return FormatNumberTextShowingDecimals(column->DisplayMask, raw);
    const QString text = DisplayText(column, col, row, raw);
    // DrawCell's one line of text, 2 pixels in from each side
    const int width = CellRect(col, row).width() - 4;
    // The same test by which DrawWrapped takes its one-line path: a text with line breaks or tabs
    // counts as cut whatever its width.
    const bool whole = !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) &&
                       !text.contains(QLatin1Char('\t')) &&
                       QFontMetrics(LineFont(column->Font(), grid_->GetLineType(row))).horizontalAdvance(text) <= width;
    return whole ? QString() : text;
}

// The column count matters because DrawCell fills nothing for a column without a TColumn; the old
// content would show through there.
bool TDataGrid::CellsPaintBackground() const
{
    // Every cell fills its rectangle, except while the lines are being updated.
    return grid_ && !grid_->Updating() && grid_->Columns().Count() >= ColCount();
}

void TDataGrid::Paint(QPainter& canvas, const QRect& area)
{
    if (!grid_) {
        T_StringGrid::Paint(canvas, area);
        return;
    }
    if (grid_->PaintLocked())
        return;
    T_StringGrid::Paint(canvas, area);
    if (grid_->Updating() || !grid_->UseSecondLine())
        return;
    // Second-line heights are applied after the paint; a row without text or marker keeps its height.
    int y = 0;
    // The visible lines start below the fixed rows, so their heights are added up first; the loop
    // then follows the same positions down from TopRow.
    for (int r = 0; r < FixedRows(); ++r)
        y += std::max(0, RowHeights(r)) + GridLineWidth();
    for (int r = TopRow(); r < RowCount() && y <= area.bottom(); ++r) {
        const int extent = std::max(0, RowHeights(r)) + GridLineWidth();
        // Rows above the painted area just add to y and are not measured. A row that already has
        // its height is not queued, which ends the cycle of painting, resizing and painting again.
        if (y + extent > area.top()) {
            const int h = SecondLineHeight(r);
            if (h > 0 && h != RowHeights(r))
                pendingHeights_.emplace_back(r, h);
        }
        y += extent;
    }
    // Several paints may come before the timer fires; they add to the same list, and the flag
    // keeps it to one timer. With this as context the call is dropped if the grid is destroyed
    // first.
    if (!pendingHeights_.empty() && !heightsQueued_) {
        heightsQueued_ = true;
        QTimer::singleShot(0, this, [this] { ApplySecondHeights(); });
    }
}

void TDataGrid::ApplySecondHeights()
{
    heightsQueued_ = false;
    // The list is moved out before the loop, so heights queued by a paint that SetRowHeight sets
    // off go into a fresh list and do not disturb the one being walked.
    auto pending = std::move(pendingHeights_);
    pendingHeights_.clear();
    // Model and rows may have changed since the paint, so both are tested again. A row queued
    // twice with the same height is set once.
    for (const auto& [row, height] : pending)
        if (grid_ && row < RowCount() && RowHeights(row) != height)
            SetRowHeight(row, height);
}

// For position 3 and the name "Schraube" the text is "Pos.3 Schraube" after four blanks. A line
// without a position shows the name alone, and one with neither gets the general caption.
QString TDataGrid::RowDragText(int row) const
{
    if (!grid_)
        return QStringLiteral("    Verschieben..");
    const QString pos = grid_->FieldCell(QStringLiteral("Pos."), row);
    QString text = (pos.isEmpty() ? QString() : QStringLiteral("Pos.") + pos + QLatin1Char(' ')) +
                   grid_->FieldCell(QStringLiteral("Bezeichnung1"), row);
    text = text.trimmed();
    return text.isEmpty() ? QStringLiteral("    Verschieben..") : QStringLiteral("    ") + text;
}

// Gives the shown columns as text parted by tabs, one line for each row, formatted as DisplayText
// shows them. Cells are taken in full here, without the 4096 character limit used for drawing.
QString TDataGrid::ShownLinesText() const
{
    if (!grid_)
        return {};
    constexpr int kHidden = 16;   // narrower columns are hidden
    // a cell's text on its line: tabs and line breaks would make other columns and lines
    const auto flat = [](QString text) {
        // The pair is replaced first, so that a Windows line end becomes one blank and not two.
        text.replace(QLatin1String("\r\n"), QLatin1String(" "));
        for (QChar c : {QChar(u'\r'), QChar(u'\n'), QChar(u'\t')})
            text.replace(c, QLatin1Char(' '));
        return text;
    };
    bool secondLines = false;
    // One second line that is not blank is enough to add the column to all rows, so that the rows
    // keep the same number of fields.
    for (int row = FixedRows(); row < RowCount() && !secondLines; ++row)
        secondLines = !grid_->Cells(-2, row).trimmed().isEmpty();
    QString out;
    for (int row = FixedRows(); row < RowCount(); ++row) {
        QStringList cells;
        for (int col = FixedCols(); col < ColCount(); ++col) {
            TColumn* column = Column(col);
            if (column && grid_->ColWidths(col) >= kHidden)
                cells << flat(DisplayText(column, col, row, grid_->Cells(col, row)));
        }
        if (secondLines)
            cells << flat(grid_->Cells(-2, row).trimmed());
        // The last row ends with a line break too; a grid without lines gives an empty text.
        out += cells.join(QLatin1Char('\t')) + QLatin1String("\r\n");
    }
    return out;
}

void TDataGrid::DrawRowDragImage(QPainter& canvas, int row, const QRect& rect)
{
    canvas.fillRect(rect, ToQColor(FixedColor));
    QFont f = font();
    f.setBold(false);
    f.setItalic(false);
    canvas.setFont(f);
    canvas.setPen(Qt::black);
    canvas.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, RowDragText(row));
}

void TDataGrid::DrawColumnDragImage(QPainter& canvas, int col, const QRect& rect)
{
    canvas.fillRect(rect, ToQColor(FixedColor));
    TColumn* c = Column(col);
    // A column index without a TColumn leaves the plain background as the drag image.
    if (!c)
        return;
    canvas.setFont(c->Title().Font());
    canvas.setPen(ToQColor(c->Title().FontColor()));
    canvas.drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignVCenter | c->Title().Alignment(), c->Title().Caption());
}
