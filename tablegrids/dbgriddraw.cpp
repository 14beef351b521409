// Painting of the data-aware grid: fixed cells, titles, data cells with their
// owner-draw events, the strip right of the last column, the empty grid,
// hints and the picture of a dragged row.
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

#include "platform/db/dataset.h"
#include "platform/numfmt.h"
#include "editcontrols/fittednumber.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/griddatalink.h"
#include "foundation/glyphs.h"

using dbgrids::TColumn;

namespace {

// Selection background used by DrawDataCell and PaintCompleteLines when ListSelectionColor is on;
// otherwise both take the system highlight colour. The two must agree, or a selected row would
// change colour right of the last column.
constexpr TColor kListSelection = 13345682;      // RGB 146, 163, 203
constexpr TColor kUnfocusedSelection = 7987711;  // RGB 255, 225, 121
constexpr TColor kMarkedInRow = 8126463;         // RGB 255, 255, 123
constexpr TColor kSlideBlue = 16737843;          // RGB 51, 102, 255
// Upper limit for text handed to measuring and drawing. ColumnText, title captions, hints and drag
// texts are cut to it, so one huge memo value cannot stall a paint.
constexpr int kMaxCellText = 10000;

// Counts AcquireGridBitmap calls not yet matched by ReleaseGridBitmap. The image below is shared
// by the grids and lives until this count returns to zero.
int gLiveGrids = 0;
QImage* gShared = nullptr;

// Returns one scratch image that grows and never shrinks. Width and height grow separately: with
// 200 x 20 in place, a request for 50 x 40 gives 200 x 40. Callers must paint over the area they
// use, because old pixels stay in it, and must copy no more than that area.
QImage& SharedImage(QSize atLeast)
{
    if (!gShared)
        gShared = new QImage();
    if (gShared->width() < atLeast.width() || gShared->height() < atLeast.height())
        *gShared = QImage(std::max(gShared->width(), atLeast.width()), std::max(gShared->height(), atLeast.height()),
                          QImage::Format_ARGB32_Premultiplied);
    return *gShared;
}

bool SameColor(TColor a, TColor b) { return ColorToRGB(a) == ColorToRGB(b); }

} // namespace

void AcquireGridBitmap() { ++gLiveGrids; }

void ReleaseGridBitmap()
{
    // The test for a positive count makes a surplus release harmless. After the last release the
    // pointer is null again, so SharedImage builds a new image if a grid is painted later.
    if (gLiveGrids > 0 && --gLiveGrids == 0) {
        delete gShared;
        gShared = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Frame style, texts

int TI_CustomDBGrid::CellFrameStyle() const
{
    // With both kinds of grid lines the style depends on colours: a grid whose cells have the
    // fixed colour gets 2, the value for which DrawMarkerCell and PaintCompleteLines draw no
    // button frame. Without both lines, flat buttons give 3 and anything else gives 2.
    if (HasOpt(options_, dgColLines) && HasOpt(options_, dgRowLines)) {
        if (SameColor(color_, FixedColor()))
            return 2;
        return HasOpt(options_, dgFlatButtons) ? 1 : 0;
    }
    return HasOpt(options_, dgFlatButtons) ? 3 : 2;
}

int TI_CustomDBGrid::DragImageFrameStyle() { return CellFrameStyle(); }

// Builds the text a cell shows for the record currently in scope, so callers open an
// ActiveRecordScope for the wanted row first. A null column, a column without a field and an
// unreadable value all give an empty string.
QString TI_CustomDBGrid::ColumnText(TColumn* column)
{
    db::Field* f = column ? column->Field() : nullptr;
    if (!f)
        return {};
    QString text;
    try {
        if (!column->DisplayFormat().isEmpty()) {
            QVariant v;
            // Float fields go to the formatter as numbers, and a null float goes as 0.0, so with a
            // display format it is shown as a formatted zero and not as an empty cell. Other types
            // pass their display text.
            if (db::IsFloatType(f->DataType()))
                v = f->IsNull() ? QVariant(0.0) : QVariant(f->AsFloat());
            else
                v = f->DisplayText();
            // A format that cannot be applied falls back to the field's own display text, so the
            // value stays visible.
            if (!FormatOneValue(column->DisplayFormat(), v, text))
                text = f->DisplayText();
        } else {
            text = f->DisplayText();
        }
    } catch (const std::exception&) {
        // a value that cannot be read is drawn empty; drawing never stops for one cell
        return {};
    }
    if (text.size() > kMaxCellText)
        text.truncate(kMaxCellText);
    return text;
}

// Gives -1 when no column is showing; DragRowPicture then falls back to column 0.
int TI_CustomDBGrid::FirstVisibleColumnIndex() const
{
    for (int i = 0; i < columns_->Count(); ++i)
        if (columns_->Items(i)->Showing())
            return i;
    return -1;
}

// Draws a cell off screen and copies it in one step, so background and text appear together
// without flicker. Everything is painted from (0, 0) of the shared image and then moved to the
// cell's place.
void TI_CustomDBGrid::WriteCellText(TGridCanvas& canvas, const QRect& rect, const QString& text,
                                    Qt::Alignment alignment)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    QImage& img = SharedImage(rect.size());
    {
        QPainter p(&img);
        p.setFont(canvas.Font);
        // The fill has to come before the text: the shared image still holds whatever cell was
        // drawn last.
        p.fillRect(QRect(QPoint(0, 0), rect.size()), ToQColor(canvas.BrushColor));
        p.setPen(ToQColor(canvas.FontColor));
        unsigned format = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_END_ELLIPSIS;
        if (alignment & Qt::AlignRight)
            format |= DT_RIGHT;
        else if (alignment & Qt::AlignHCenter)
            format |= DT_CENTER;
        // Leaves two pixels at the left and top and one at the right and bottom. A cell of 100 x
        // 20 gets a text area of 97 x 17, covering x 2 to 98. DrawDataCell uses the same width
        // minus 3 to decide whether a number fits.
        QRect r(2, 2, rect.width() - 3, rect.height() - 3);
        if (r.width() > 0 && r.height() > 0)
            DrawTextRect(p, text, r, format);
    }
    canvas.Painter->drawImage(rect.topLeft(), img, QRect(QPoint(0, 0), rect.size()));
}

// ---------------------------------------------------------------------------
// Cells

void TI_CustomDBGrid::DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state)
{
    // While loading or being destroyed, columns and data link may not be usable, so the cell is
    // just filled and nothing else is touched.
    if (loading_ || destroying_) {
        painter.fillRect(rect, ToQColor(color_));
        return;
    }
    try {
        const int frameStyle = CellFrameStyle();
        // Grid coordinates include the indicator columns and title rows; data coordinates do not.
        // With indicatorOffset_ 2 and titleOffset_ 1, grid cell (3, 4) is data column 1, data row
        // 3. Negative values mean an indicator or a title cell, which is why those cases are
        // handled before the data cell.
        const int dataCol = col - indicatorOffset_, dataRow = row - titleOffset_;
        if (col < indicatorOffset_) {
            DrawIndicatorCell(painter, col, row, rect, state, frameStyle);
            return;
        }
        if (dataCol >= columns_->Count())
            return;
        if (dataRow < 0) {
            TColumn* column = columns_->Items(dataCol);
            if (!column->Showing())
                return;
            const bool pressed = PressedTitleColumn == col;
            // DrawColumnTitle reports the measured size through this; it matters to callers that
            // measure and is ignored when painting.
            QSize size;
            DrawColumnTitle(painter, dataCol, 0, rect, pressed, true, true, size);
            const bool bothLines = HasOpt(options_, dgColLines) && HasOpt(options_, dgRowLines);
            if (bothLines || HasOpt(options_, dgFlatButtons))
                DrawButtonFrame(painter, rect, frameStyle, FixedColor(),
                                pressed ? 1 : 0);
            return;
        }
        DrawDataCell(painter, col, row, rect, state);
    } catch (const std::exception&) {
        // a dataset error leaves the cell as it is; the step that reads the data reports it
    }
}

// Paints the columns left of the data: the indicator in column 0, the marker in the last column
// before the data, and the corner cells above them. Each case returns after its own drawing;
// whatever is left gets a plain fixed-colour cell, framed if the options ask for it.
void TI_CustomDBGrid::DrawIndicatorCell(QPainter& painter, int col, int row, QRect rect, TGridDrawState state,
                                        int frameStyle)
{
    (void)state;
    painter.fillRect(rect, ToQColor(FixedColor()));
    const bool bothLines = HasOpt(options_, dgColLines) && HasOpt(options_, dgRowLines);
    const int dataRow = row - titleOffset_;
    const bool isIndicator = HasOpt(options_, dgIndicator) && col == 0;
    const bool isMarker = HasOpt(options_, dgMarker) && col == indicatorOffset_ - 1;
    auto drawCentred = [&](int index, QPoint shift) {
        const QImage img = indicators_->Image(index);
        if (img.isNull())
            return;
        painter.drawImage(QPoint(rect.left() + (rect.width() - img.width()) / 2 + shift.x(),
                                 rect.top() + (rect.height() - img.height()) / 2 + shift.y()),
                          img);
    };
    if (isIndicator && dataRow >= 0 && dataLink_->Active()) {
        // The scope ends with this block and puts the data link back, also when reading throws.
        db::ActiveRecordScope scope(dataLink_.get(), dataRow);
        bool red = false;
        const QString text = IndicatorText(dataRow, &red);
        if (!text.isEmpty()) {
            QFont f = painter.font();
            f.setPointSize(8);
            f.setBold(false);
            f.setItalic(false);
            painter.save();
            painter.setFont(f);
            painter.setPen(ToQColor(red ? tcolor::clRed : tcolor::clBlack));
            QRect r = rect.translated(1, 1);
            // The text is allowed to wrap because IndicatorText can return two lines, a plus sign
            // and a number.
            DrawTextRect(painter, text, r, DT_WORDBREAK | DT_END_ELLIPSIS | DT_NOPREFIX);
            painter.restore();
        }
        const bool marked = RowMarked(dataRow);
        const bool current = dataRow == dataLink_->ActiveRecord();
        // The grid row of the current record is noted as a by-product of painting its indicator
        // cell, so it is only refreshed when that cell is drawn.
        if (current)
            selectedRow_ = row;
        // Record numbers and state pictures share the same cell, so the pictures are left out when
        // numbers are on. An edit or insert state of the current row wins over a mark: a marked
        // current row shows picture 4 while browsing but picture 1 while being edited. A marked
        // row that is not current shows 3.
        if ((current || marked) && !showRecordNumbers_) {
            int index = 0;
            db::DataSet* ds = dataLink_->dataSet();
            const db::DataSetState st = ds ? ds->State() : db::DataSetState::Browse;
            if (current && st == db::DataSetState::Edit)
                index = 1;
            else if (current && st == db::DataSetState::Insert)
                index = 2;
            else if (marked)
                index = current ? 4 : 3;
            const QImage img = indicators_->Image(index);
            if (!img.isNull())
                painter.drawImage(QPoint(rect.right() + 1 - img.width(), rect.top() + (rect.height() - img.height()) / 2),
                                  img);
        }
        return;
    }
    if (isIndicator && dataRow < 0 && showMarksButton_) {
        // The picture moves one pixel with the pressed frame, but only when both kinds of grid
        // lines are on; without them it stays centred while the popup is open.
        const bool shift = ClipPopupOpen && bothLines;
        drawCentred(6, shift ? QPoint(1, 1) : QPoint(0, 0));
        DrawButtonFrame(painter, rect, frameStyle, FixedColor(), ClipPopupOpen ? 1 : 0);
        return;
    }
    if (isMarker && dataRow < 0) {
        drawCentred(10, QPoint(0, -1));
        DrawButtonFrame(painter, rect, frameStyle, FixedColor(), 0);
        return;
    }
    if (isMarker && dataRow >= 0) {
        DrawMarkerCell(painter, dataRow, rect, false, frameStyle);
        return;
    }
    // Reached by indicator cells that fit no case above, such as the corner without a marks button
    // or indicator rows while the dataset is closed.
    if (bothLines || HasOpt(options_, dgFlatButtons))
        DrawButtonFrame(painter, rect, frameStyle, FixedColor(), 0);
}

// Returns the record number for the indicator column, or an empty string when numbers are off or
// the row has no positive number. Sets red when the text also tells that more records lie above or
// below the visible rows.
QString TI_CustomDBGrid::IndicatorText(int dataRow, bool* red)
{
    if (red)
        *red = false;
    const int recNo = dataLink_->RowRecNo(dataRow);
    if (!showRecordNumbers_ || recNo <= 0)
        return {};
    const QString number = QString::number(recNo);
    // Ordinary rows have room for one digit, so record 127 shows as 7. Only a positive
    // SlideFontIncrement gives the full or two-line forms below.
    if (SlideFontIncrement <= 0)
        return number.right(1);
    // The scroll bar range is taken as the record count only when it starts at 1. Otherwise the
    // total is -1, which never exceeds the visible row count, so the plain number is returned.
    const int total = barMin_ == 1 ? barMax_ : -1;
    if (total <= VisibleRowCount())
        return number;
    // Drops the first digit of numbers with three or more digits to make room: 127 becomes 27. The
    // first visible row then shows a plus above it if records precede it, and the last grid row a
    // plus below it if records follow.
    const QString shortened = number.size() > 2 ? number.mid(1, 10) : number;
    if (dataRow == 0 && recNo > 1) {
        if (red)
            *red = true;
        return QStringLiteral("+\n") + shortened;
    }
    if (dataRow + titleOffset_ == RowCount() - 1 && recNo < total && dataRow < dataLink_->RecordCount()) {
        if (red)
            *red = true;
        return shortened + QStringLiteral("\n+");
    }
    return number;
}

void TI_CustomDBGrid::DrawMarkerCell(QPainter& painter, int dataRow, const QRect& cellRect, bool frozen,
                                     int frameStyle)
{
    QRect r = cellRect;
    // Frozen cells are painted one pixel higher and lower than the cell, which covers the grid
    // lines above and below.
    if (frozen)
        r.adjust(0, -1, 0, 1);
    painter.fillRect(r, ToQColor(FixedColor()));
    if (marks_.Count() > 0) {
        const db::RecordPtr rec = dataLink_->RowRecord(dataRow);
        int index = 0;
        // Marks are looked up by record id. A row without a record, or with a negative id, is
        // treated as unmarked; index is just the position Find reports and is not needed here.
        if (rec && rec->id >= 0 && marks_.Find(db::Bookmark{rec->id}, index)) {
            const QImage img = indicators_->Image(5);
            painter.drawImage(QPoint(r.right() + 1 - 11, r.top() + (r.height() - img.height()) / 2), img);
        }
    }
    if (frameStyle != 2)
        DrawButtonFrame(painter, r, frameStyle, FixedColor(), 0);
}

// Paints one data cell in a fixed order: base colours, selection colours, the drawing events, the
// text, the after-draw events and last the focus rectangle. Later steps see and may override what
// earlier ones set, so moving a step changes which event has the final word.
void TI_CustomDBGrid::DrawDataCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state)
{
    const int dataCol = col - indicatorOffset_, dataRow = row - titleOffset_;
    // Columns with a data index above 255 are not painted at all.
    if (dataCol > 255)
        return;
    TColumn* column = columns_->Items(dataCol);
    if (!dataLink_->Active()) {
        if (column->Showing())
            painter.fillRect(rect, ToQColor(column->Color()));
        return;
    }
    if (!column->Showing())
        return;
    db::ActiveRecordScope scope(dataLink_.get(), dataRow);
    // Publishes the row being painted in paintedDataRow_ for as long as the cell is drawn. The
    // destructor resets it to -1 on every way out, including an exception that DrawCell catches,
    // so no stale row number remains after the paint.
    struct PaintedRow {
        int& at;
        PaintedRow(int& r, int v) : at(r) { at = v; }
        ~PaintedRow() { at = -1; }
    } paintedRow(paintedDataRow_, dataRow);
    const bool frozen = col < FixedCols();
    TGridCanvas canvas;
    canvas.Painter = &painter;
    // Frozen columns look like titles: they take font and colours from the column title instead of
    // the column.
    if (frozen) {
        canvas.Font = column->Title()->Font().Font;
        canvas.FontColor = column->Title()->Font().Color;
        canvas.BrushColor = column->Title()->Color();
    } else {
        canvas.Font = column->Font().Font;
        canvas.FontColor = column->Font().Color;
        canvas.BrushColor = column->Color();
    }
    QString text = ColumnText(column);
    const bool focused = GridFocused();
    const bool always = HasOpt(options_, dgAlwaysShowSelection);
    // HighlightCell gets the state as the base grid passed it. The selected and focused bits are
    // cleared afterwards and set again from the result, so the events see the selection this grid
    // really paints.
    const bool highlight = HighlightCell(dataCol, dataRow, text, state);
    const TColor selColor = ListSelectionColor ? kListSelection : tcolor::clHighlight;
    bool selected = false;
    state &= ~(gdSelected | gdFocused);
    auto selectionColours = [&] {
        // Without focus but with dgAlwaysShowSelection only the background changes and the
        // column's text colour stays, which tells a remembered selection from an active one.
        if (focused || !always) {
            canvas.BrushColor = selColor;
            canvas.FontColor = tcolor::clHighlightText;
        } else {
            canvas.BrushColor = kUnfocusedSelection;
        }
    };
    // Row highlighting has two layers: the cells of the current row get the selection colours,
    // then the highlighted cell is painted over with kMarkedInRow and red text, or green when the
    // grid lacks focus. If the grid has no focus and dgAlwaysShowSelection is off, neither layer
    // is applied.
    if (HasOpt(options_, dgHighlightRow)) {
        if (focused || always) {
            if (dataRow == dataLink_->ActiveRecord() && !frozen) {
                selectionColours();
                selected = true;
            }
            if (highlight) {
                canvas.BrushColor = kMarkedInRow;
                canvas.FontColor = (focused || !always) ? tcolor::clRed : tcolor::clGreen;
                state |= gdFocused;
            }
        }
    } else if (highlight) {
        selectionColours();
        selected = true;
    }
    if (selected)
        state |= gdSelected;
    // Comes after the selection colours so that a disabled grid shows grey text in selected cells
    // too.
    if (!isEnabled())
        canvas.FontColor = tcolor::clGrayText;
    db::Field* field = column->Field();
    db::DataSet* ds = dataLink_->dataSet();
    if (DefaultDrawing && rect.width() > 0) {
        if (ds && ds->Active()) {
            if (OnDrawColumn || rubber_) {
                // OnDrawColumn may recolour ordinary cells, but a selected cell gets its selection
                // colours back afterwards. The rubber_ object and OnDrawColumn2 run after this
                // restore, so their changes hold for selected cells as well.
                const TColor font = canvas.FontColor, brush = canvas.BrushColor;
                if (OnDrawColumn)
                    OnDrawColumn(ds, canvas, column);
                if (selected) {
                    canvas.FontColor = font;
                    canvas.BrushColor = brush;
                }
                if (rubber_)
                    rubber_->DrawCell(this, column, focused, selected, ds, canvas);
            }
            if (OnDrawColumn2)
                OnDrawColumn2(ds, canvas, column, rect, state);
        }
        // Runs after the colour events and before any text is drawn, so slide, rich-text and plain
        // drawing all receive the same text.
        if (OnDrawTextFormat)
            OnDrawTextFormat(field, text);
        bool drawn = false;
        // The product is zero when either setting is zero, and the cell is then drawn as an
        // ordinary one.
        if (OnDrawSlideText && SlideFontIncrement * SlideRowHeight > 0) {
            DrawSlideRow(canvas, field, rect, text, state);
            drawn = true;
        }
        // The handler is told through drawn whether the slide row has already painted the cell.
        // The plain text below follows only if drawn is still false.
        if (OnDrawRichText)
            OnDrawRichText(canvas, field, rect, text, drawn, state);
        if (!drawn) {
            // a number that does not fit shows as "###", never cut short into another number
            if (field && (db::IsFloatType(field->DataType()) || db::IsIntegerType(field->DataType())) &&
                IsShownNumber(text))
                text = FittedNumberText(QFontMetrics(canvas.Font), text, rect.width() - 3);
            WriteCellText(canvas, rect, text, column->Alignment());
        }
    }
    // These two events also fire when DefaultDrawing is off; the cell is then left entirely to
    // their handlers.
    if (OnDrawDataCell && ColumnsAreDefault())
        OnDrawDataCell(this, rect, field, state);
    if (OnDrawColumnCell)
        OnDrawColumnCell(this, rect, dataCol, column, state);
    // The dotted rectangle marks a single selected cell, so it is left out in row selection and
    // row highlighting, and while updates are locked. The test uses hasFocus() of the grid itself
    // in addition to GridFocused().
    if (DefaultDrawing && selected && (focused || always) && !HasOpt(options_, dgRowSelect)
        && !HasOpt(options_, dgHighlightRow) && updateLock_ == 0 && hasFocus()) {
        QPen pen(ToQColor(tcolor::clBlack));
        pen.setStyle(Qt::DotLine);
        painter.save();
        painter.setPen(pen);
        // drawRect with a one-pixel pen covers one pixel more than the given width and height, so
        // the rectangle is shrunk by one to stay inside the cell.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        painter.restore();
    }
}

// Splits a tall cell in two and calls OnDrawSlideText twice: first for the lower strip with the
// cell's text, then for the upper area with an empty text and the flag set. With a cell 60 high
// and SlideRowHeight 20, the strip takes the lower 20 pixels and the upper area has 40.
void TI_CustomDBGrid::DrawSlideRow(TGridCanvas& canvas, db::Field* field, const QRect& rect, const QString& text,
                                   TGridDrawState state)
{
    canvas.Painter->fillRect(rect, ToQColor(canvas.BrushColor));
    const QRect lower(rect.left() + SlideMargin, rect.bottom() + 1 - SlideRowHeight,
                      rect.width() - 2 * SlideMargin, SlideRowHeight);
    OnDrawSlideText(this, canvas, field, lower, text, state, false, rect);
    // The upper area belongs to the row, not to this cell: it starts right of the fixed columns
    // and runs to the vertical scroll bar. Widths of fixed data columns are added up here; the
    // indicator and marker columns are skipped in the loop and count as 12 and 14.
    int left = 1;
    for (int c = 0; c < FixedCols(); ++c)
        if (c >= indicatorOffset_)
            left += std::max(0, ColWidths(c));
    if (HasOpt(options_, dgIndicator))
        left += 12;
    if (HasOpt(options_, dgMarker))
        left += 14;
    const int upperHeight = rect.height() - SlideRowHeight;
    QRect upper(left, rect.top(), width() - verticalScrollBar()->sizeHint().width() - left, upperHeight);
    upper.adjust(SlideMargin, SlideMargin, -SlideMargin, -SlideMargin);
    if (ImageColumnWidth > 0 && columns_->Count() > 0)
        upper.translate(std::max(0, columns_->Items(0)->Width()), 0);
    QFont f = canvas.Font;
    // The enlarged font never goes below one point and is capped at 80 percent of the upper
    // height. With 40 pixels the cap is 32; a taller font is switched to a pixel size of 32.
    f.setPointSizeF(std::max(1.0, f.pointSizeF() + SlideFontIncrement - 1));
    const int cap = std::max(1, upperHeight * 8 / 10);
    if (QFontMetrics(f).height() > cap)
        f.setPixelSize(cap);
    f.setBold(true);
    canvas.Font = f;
    if (!(state & gdSelected))
        canvas.FontColor = kSlideBlue;
    OnDrawSlideText(this, canvas, field, upper, QString(), state, true, rect);
    // On a row with a different background, two pixels in the grid colour along the lower edge
    // separate it from the next row.
    if (!SameColor(canvas.BrushColor, color_))
        canvas.Painter->fillRect(QRect(rect.left(), rect.bottom() - 1, rect.width(), 2), ToQColor(color_));
}

// ---------------------------------------------------------------------------
// Titles

void TI_CustomDBGrid::DrawColumnTitle(QPainter& canvas, int columnIndex, int level, const QRect& rect,
                                      bool pressed, bool buffered, bool paint, QSize& size)
{
    (void)level;
    // An index outside the columns is treated as an empty fixed cell, and its size is simply the
    // given rectangle.
    if (columnIndex < 0 || columnIndex >= columns_->Count()) {
        if (buffered && paint)
            canvas.fillRect(rect, ToQColor(FixedColor()));
        size = rect.size();
        return;
    }
    TColumn* column = columns_->Items(columnIndex);
    const dbgrids::TGridFont font = column->Title()->Font();
    canvas.save();
    canvas.setFont(font.Font);
    canvas.setPen(ToQColor(ColorToRGB(font.Color)));
    if (buffered && paint)
        canvas.fillRect(rect, ToQColor(column->Title()->Color()));
    // A pressed title moves one pixel right and down. offsets collects everything left of the
    // text, so the size can be reported even when nothing is painted.
    int x = rect.left() + (pressed ? 3 : 2);
    const int y = rect.top() + (pressed ? 1 : 0);
    int offsets = x - rect.left();
    // The image is used only if it ends before the right edge. If it does not fit, the caption
    // starts at the left as if the column had none.
    if (images_ && column->ItemIndex() != -1 && x + images_->Width() < rect.right()) {
        if (paint) {
            const QImage img = images_->Image(column->ItemIndex());
            if (!img.isNull())
                canvas.drawImage(QPoint(x, y + (rect.height() - img.height()) / 2), img);
        }
        x += images_->Width() + 2;
        offsets += images_->Width() + 2;
    }
    QSize textSize(0, 0);
    const QString caption = column->Title()->Caption().left(kMaxCellText);
    if (x < rect.right()) {
        const QRect area(x, y, rect.right() + 1 - x, rect.bottom() + 1 - y);
        const Qt::Alignment a = column->Title()->Alignment();
        if (a & (Qt::AlignRight | Qt::AlignHCenter))
            DrawMultiLineTitle(canvas, area, caption, textSize, true, paint, (a & Qt::AlignHCenter) ? 2 : 1);
        else
            DrawTaggedText(canvas, caption, area, paint, DT_END_ELLIPSIS | DT_NOPREFIX, images_, textSize);
    }
    // With no image, a caption 50 wide gives 2 + 50 + 2 = 54. An image 16 wide adds 18, making 72,
    // and the sort arrow adds 9 more, making 81.
    size = QSize(textSize.width() + offsets + 2, textSize.height());
    // Measuring reserves room for the arrow of any indexed column, even one not sorted at the
    // moment, so a column fitted to its title keeps its width when sorting starts. Painting needs
    // an actual sort style and enough room after the text.
    if (column->Indexed()
        && (!paint || (column->IndexStyle() != dbgrids::idxNone && x + textSize.width() + 11 <= rect.right()))) {
        if (paint) {
            const int index = column->IndexStyle() == dbgrids::idxAscending ? 7
                : column->IndexStyle() == dbgrids::idxDescending             ? 8
                                                                             : 9;
            const QImage img = indicators_->Image(index);
            if (!img.isNull())
                canvas.drawImage(QPoint(x + textSize.width() + 2, rect.top() + (rect.height() - img.height()) / 2),
                                 img);
        }
        size.setWidth(size.width() - 2 + 11);
    }
    canvas.restore();
}

// ---------------------------------------------------------------------------
// Whole surface

void TI_CustomDBGrid::Paint(QPainter& painter)
{
    const int vw = viewport()->width(), vh = viewport()->height();
    const bool complete = HasOpt(options_, dgCompleteLines) && !HasOpt(options_, dgAutoSize);
    const int right = ColumnsRight();
    if (complete && right < vw) {
        painter.save();
        // The base grid must not paint into the strip right of the last column, which
        // PaintCompleteLines fills in the next step.
        painter.setClipRect(QRect(0, 0, right, vh), Qt::IntersectClip);
        TI_CustomGrid::Paint(painter);
        painter.restore();
        PaintCompleteLines(painter);
    } else {
        TI_CustomGrid::Paint(painter);
        if (right < vw)
            painter.fillRect(QRect(right, 0, vw - right, vh), ToQColor(color_));
    }
    const int bottom = RowsBottom();
    // Without complete lines the area right of the columns was already filled over its full
    // height, so the fill below the rows stops at the last column.
    if (bottom < vh)
        painter.fillRect(QRect(0, bottom, complete ? vw : std::min(vw, right), vh - bottom), ToQColor(color_));
    lastColumnsRight_ = right;
    // Drawn last so that it lies on top of cells and fills.
    if (rubber_)
        rubber_->Paint(this, painter);
}

void TI_CustomDBGrid::PaintCompleteLines(QPainter& painter)
{
    const int vw = viewport()->width();
    const int right = ColumnsRight();
    const QRect strip(right, 0, vw - right, viewport()->height());
    if (strip.width() <= 0)
        return;
    const int frameStyle = CellFrameStyle();
    // Silver row lines would vanish on a silver grid, so grey is used there.
    const TColor rowLine = SameColor(color_, tcolor::clSilver) ? tcolor::clGray : tcolor::clSilver;
    for (int r = 0; r < titleOffset_; ++r) {
        const QRect cell = CellRect(0, r);
        const QRect rr(right, cell.top(), strip.width(), cell.height());
        const TColor c = columns_->Count() ? columns_->Items(columns_->Count() - 1)->Title()->Color() : FixedColor();
        painter.fillRect(rr, ToQColor(c));
        // Style 3 gets a rectangle one pixel wider, which pushes the frame's right edge outside
        // the viewport.
        if (frameStyle != 2)
            DrawButtonFrame(painter, frameStyle == 3 ? rr.adjusted(0, 0, 1, 0) : rr, frameStyle, c, 0);
        if (HasOpt(options_, dgRowLines)) {
            painter.setPen(ToQColor(HasOpt(options_, dgFlatButtons) ? FixedColor() : tcolor::clBlack));
            painter.drawLine(rr.left(), rr.bottom() + 1, rr.right(), rr.bottom() + 1);
        }
    }
    const bool focused = GridFocused();
    const bool always = HasOpt(options_, dgAlwaysShowSelection);
    const TColor selColor = ListSelectionColor ? kListSelection : tcolor::clHighlight;
    int lastBottom = FixedHeight();
    for (int r = titleOffset_; r < RowCount(); ++r) {
        // The cell only supplies the row's top and height. Without indicator columns, column 0 may
        // be scrolled away, so the first visible column is asked instead. A null rectangle means
        // the row is out of view and ends the loop.
        const QRect cell = CellRect(indicatorOffset_ > 0 ? 0 : LeftCol(), r);
        if (cell.isNull())
            break;
        const QRect rr(right, cell.top(), strip.width(), cell.height());
        TColor fill = color_;
        if (r - titleOffset_ == dataLink_->ActiveRecord() && dataLink_->Active()
            && (HasOpt(options_, dgRowSelect) || HasOpt(options_, dgHighlightRow)) && (focused || always))
            fill = (focused || !always) ? selColor : kUnfocusedSelection;
        bool defaultDrawing = true;
        // The handler can change the fill through the canvas brush, or paint the strip itself and
        // clear defaultDrawing. The row line is drawn in both cases.
        if (OnDrawCompleteLine) {
            TGridCanvas canvas;
            canvas.Painter = &painter;
            canvas.Font = font_.Font;
            canvas.FontColor = font_.Color;
            canvas.BrushColor = fill;
            OnDrawCompleteLine(this, canvas, rr, focused, r - titleOffset_, defaultDrawing);
            fill = canvas.BrushColor;
        }
        if (defaultDrawing)
            painter.fillRect(rr, ToQColor(fill));
        if (HasOpt(options_, dgRowLines)) {
            painter.setPen(ToQColor(rowLine));
            painter.drawLine(rr.left(), rr.bottom() + 1, rr.right(), rr.bottom() + 1);
        }
        // Points just below the row line. A row with top 20 and height 18 ends at 37, its line
        // lies at 38, and the next free pixel is 39. If no row was visible, the fill below starts
        // right under the fixed rows.
        lastBottom = rr.bottom() + 2;
    }
    if (lastBottom < strip.bottom())
        painter.fillRect(QRect(right, lastBottom, strip.width(), strip.bottom() + 1 - lastBottom), ToQColor(color_));
}

void TI_CustomDBGrid::PaintEmpty(QPainter& painter)
{
    const QRect all = viewport()->rect();
    // At least 1 x 1, because a painter cannot work on an image without size.
    QImage img(all.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    img.fill(ToQColor(color_));
    {
        QPainter p(&img);
        TGridCanvas canvas;
        canvas.Painter = &p;
        canvas.Font = QFont(QStringLiteral("Tahoma"), 10, QFont::Bold);
        canvas.FontColor = tcolor::clGray;
        canvas.BrushColor = color_;
        const QString message = QStringLiteral("Keine Daten");
        // A handler takes over the whole message; the default text is drawn only when none is set.
        if (OnPaintEmptyMessage) {
            OnPaintEmptyMessage(this, canvas, all, message);
        } else {
            p.setFont(canvas.Font);
            p.setPen(ToQColor(tcolor::clGray));
            QSize size;
            DrawTaggedText(p, message, all.adjusted(5, 5, -5, -5), true, DT_CENTER | DT_WORDBREAK | DT_END_ELLIPSIS,
                           nullptr, size);
        }
    }
    painter.drawImage(0, 0, img);
}

void TI_CustomDBGrid::paintEvent(QPaintEvent* event)
{
    if (!HasContent()) {
        QPainter painter(viewport());
        PaintEmpty(painter);
        return;
    }
    try {
        TI_CustomGrid::paintEvent(event);
    } catch (const std::exception&) {
        // a dataset error while painting leaves the cells as they are; a message box inside a paint would paint again
    }
}

bool TI_CustomDBGrid::event(QEvent* event)
{
    // This handles the paint of the outer widget; the cells are painted through the viewport's
    // events and are not affected. Returning true keeps the base class from drawing over the edge.
    if (event->type() == QEvent::Paint && HasOpt(options_, dgFlatButtons) && frameShape() == QFrame::NoFrame) {
        // the flat one-pixel edge round the cells
        QPainter p(this);
        const QRect r = rect();
        p.setPen(ToQColor(tcolor::clBtnShadow));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(ToQColor(tcolor::clBtnHighlight));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        return true;
    }
    return TI_CustomGrid::event(event);
}

// ---------------------------------------------------------------------------
// Hints, comments, drag picture

QString TI_CustomDBGrid::CellHint(QPoint pos, QRect* cellRect)
{
    if (!HasContent() || !dataLink_->Active() || CurrentDragState() == DragState::Data)
        return {};
    const QPoint cell = MouseCoord(pos.x(), pos.y());
    const int dataCol = cell.x() - indicatorOffset_, dataRow = cell.y() - titleOffset_;
    if (cell.x() < 0 || dataCol < 0 || dataRow < 0 || dataCol >= columns_->Count())
        return {};
    TColumn* column = columns_->Items(dataCol);
    db::Field* field = column->Field();
    if (!field)
        return {};
    const QRect rect = CellRect(cell.x(), cell.y());
    QString text;
    {
        // The record scope also covers OnBeforeHint, so a handler that reads other fields gets
        // those of the row under the mouse.
        db::ActiveRecordScope scope(dataLink_.get(), dataRow);
        try {
            text = field->AsString();
        } catch (const std::exception&) {
            // a value without a plain text form shows its display text, or nothing
            try {
                text = field->DisplayText();
            } catch (const std::exception&) {
                text.clear();
            }
        }
        text.truncate(kMaxCellText);
        if (OnBeforeHint)
            OnBeforeHint(field, text);
    }
    const QFontMetrics fm(font_.Font);
    // The huge rectangle prevents wrapping, so the text's natural size is measured. A hint appears
    // only when the cell is too small: text of 140 x 16 in a cell of 100 x 20 gives one, text of
    // 90 x 16 does not.
    const QRect need = fm.boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop, text);
    if (need.width() <= rect.width() && need.height() <= rect.height())
        return {};
    if (cellRect)
        *cellRect = rect;
    return text;
}

bool TI_CustomDBGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QRect rect;
        const QString text = CellHint(help->pos(), &rect);
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // Passing the cell rectangle makes Qt hide the tip as soon as the mouse leaves that
            // cell, so the next cell can ask for its own.
            QToolTip::showText(viewport()->mapToGlobal(rect.topLeft()), text, viewport(), rect);
        }
        return true;
    }
    // Leaving the viewport is reported with a null column, and the event still goes on to the base
    // class.
    if (event->type() == QEvent::Leave)
        DoColumnComment(161, nullptr);
    return TI_CustomGrid::viewportEvent(event);
}

// Returns a null image for a title row or a grid without columns, and BuildDragImage then adds
// nothing. OnGetDragText, when set, replaces the text of the first visible column.
QImage TI_CustomDBGrid::DragRowPicture(int row)
{
    const int dataRow = row - titleOffset_;
    if (dataRow < 0 || columns_->Count() == 0)
        return {};
    QString text;
    if (OnGetDragText) {
        OnGetDragText(text);
    } else if (dataLink_->Active()) {
        db::ActiveRecordScope scope(dataLink_.get(), dataRow);
        const int first = FirstVisibleColumnIndex();
        text = ColumnText(columns_->Items(first >= 0 ? first : 0));
    }
    text.truncate(kMaxCellText);
    QFont f = font_.Font;
    f.setPointSize(10);
    f.setBold(false);
    f.setItalic(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
    // A painter needs a device even for measuring, so a single pixel serves while paint is false.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QSize measured;
    {
        QPainter p(&scratch);
        p.setFont(f);
        DrawTaggedText(p, text, QRect(0, 0, 100000, 100000), false, DT_NOPREFIX, nullptr, measured);
    }
    // The picture is the text plus 27 pixels, at most 200 wide and at least 22 high. Text of 120
    // gives 147; text of 300 gives 200 and is cut with an ellipsis in the 190 pixels between the
    // margins.
    const int w = std::clamp(measured.width() + 27, 1, 200);
    const int h = std::max(measured.height(), 22);
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(ToQColor(FixedColor()));
    {
        QPainter p(&img);
        DrawEdge(p, img.rect(), BDR_RAISEDINNER, BF_RECT);
        p.setFont(f);
        p.setPen(ToQColor(font_.Color));
        QRect r(5, 0, w - 10, h);
        DrawTextRect(p, text, r, DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    return img;
}

void TI_CustomDBGrid::BuildDragImage(int col, int row, std::unique_ptr<TImageList>& images)
{
    (void)col;
    const QImage img = DragRowPicture(row);
    if (img.isNull())
        return;
    InvalidateGrid();
    // A list passed in by the caller is kept and extended; a new one takes the size of this
    // picture.
    if (!images)
        images = std::make_unique<TImageList>(img.width(), img.height());
    images->Add(img, tcolor::clNone);
}
