// Multiple selection in a data-aware grid by a band, Ctrl+click, Shift and Ctrl+A.
#include "documents/printing/rubberhandler.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

#include "platform/colors.h"
#include "platform/db/dataset.h"
#include "tablegrids/griddatalink.h"

namespace {
// Keeps a multiple selection in a grid as a list of record numbers and paints it over the grid. A
// left press sets State and Start, moves stretch the band to Current, and the release turns the
// rows it touches into selected records through FinishBand; Ctrl+click and the keyboard edit the
// list directly. DrawCell and Paint only read this state, so a change to Selection has to be
// followed by Repaint and Changed to reach the screen and the OnChange listener.
constexpr TColor kBandColor = 0xC56A31;
constexpr TColor kSelectedFocused = 0xCBA392;
constexpr TColor kSelectedUnfocused = 0x79E1FF;
constexpr TColor kCurrentAmongMany = 0xEAEAFF;

// Dragging up or left puts the second point before the first. Corners (50,40) and (10,90) give
// left 10, top 40, right 50, bottom 90; two equal points give a 1 x 1 rectangle, so a plain click
// still touches a row.
QRect Normalised(QPoint a, QPoint b)
{
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}
} // namespace

int TBookMarkList::IndexOf(int RecordNumber) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == RecordNumber)
            return int(i);
    return -1;
}

void TBookMarkList::Remove(int Index)
{
    // An index outside the list is ignored, so the -1 of IndexOf does no harm here.
    if (Index >= 0 && Index < Count())
        items_.erase(items_.begin() + Index);
}

TRubberHandler::TRubberHandler(QObject* AOwner, TI_CustomDBGrid* Grid, int Option)
    : TAbstractRubberHandler(AOwner, Grid, Option), Grid(Grid), FirstColumnsOnly(Option)
{
    Fill = QImage(1, 1, QImage::Format_ARGB32);
    Fill.fill(ToQColor(kBandColor));
}

bool TRubberHandler::HasTitles() const
{
    return Grid && HasOpt(Grid->Options(), dgTitles);
}

bool TRubberHandler::Usable() const
{
    // Callers dereference the grid's link and data set right after this check, so it has to come
    // first in their conditions.
    if (!Grid || !Grid->DataSource())
        return false;
    db::DataSet* ds = Grid->DataLink()->dataSet();
    return ds && ds->Active() && !ds->IsEmpty();
}

bool TRubberHandler::BelowTitles(int Y) const
{
    // The title height is taken as one default row plus 5 pixels: with rows of 20, Y has to be at
    // least 26.
    return !HasTitles() || Y > Grid->DefaultRowHeight() + 5;
}

int TRubberHandler::MouseColumn(int X, int Y) const
{
    return Grid ? Grid->MouseCoord(X, Y).x() : -1;
}

int TRubberHandler::RecordOfRow(int i) const
{
    // Row i is counted without the title row, so callers subtract TitleOffset from a grid row
    // first.
    if (!Grid || i < 0)
        return -1;
    TGridDataLink* link = Grid->DataLink();
    if (!link->Active() || Grid->Row() < 0 || i >= link->RecordCount())
        return -1;
    return link->RowRecNo(i);
}

void TRubberHandler::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TRubberHandler::Repaint()
{
    if (Grid)
        Grid->InvalidateGrid();
}

void TRubberHandler::FocusChanged()
{
    if (Selection.Count() > 0)
        Repaint();
}

bool TRubberHandler::MouseDown(QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    if (!BelowTitles(Y) || !Usable() || Grid->DataLink()->dataSet()->RecordCount() <= 1)
        return false;
    // Ctrl toggles the record under the mouse and returns false with State untouched, so no band
    // starts; MouseUp then keeps the selection because Ctrl is still held.
    if (Shift & Qt::ControlModifier) {
        const int row = Grid->MouseCoord(X, Y).y() - Grid->TitleOffset();
        const int rec = RecordOfRow(row);
        if (rec > 0) {
            const int at = Selection.IndexOf(rec);
            if (at >= 0)
                Selection.Remove(at);
            else
                Selection.Add(rec);
        }
        Repaint();
        Changed();
        return false;
    }
    if (Button != Qt::LeftButton)
        return false;
    if (FirstColumnsOnly != 0 && MouseColumn(X, Y) >= 2)
        return false;
    State = 1;
    if (Shift & Qt::ShiftModifier)
        State |= 2;
    Start = Current = QPoint(X, Y);
    return true;
}

void TRubberHandler::MouseMove(QObject*, Qt::KeyboardModifiers, int X, int Y)
{
    if (!BelowTitles(Y) || !Usable() || !(State & 1))
        return;
    QToolTip::hideText();
    Current = QPoint(X, Y);
    Band = Normalised(Start, Current);
    // Current and Band are already up to date here; only the repaint is held back until the mouse
    // is further than the drag distance from the last painted point on one axis. With a distance
    // of 10, going from (100,100) to (108,109) paints nothing, to (111,100) it does.
    const int threshold = QApplication::startDragDistance();
    if (std::abs(LastPaint.x() - X) <= threshold && std::abs(LastPaint.y() - Y) <= threshold)
        return;
    LastPaint = Current;
    Repaint();
}

void TRubberHandler::MouseUp(QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int, int)
{
    // Releasing another button, or losing the data during the drag, drops the band and leaves the
    // selection alone.
    if (!Usable() || Button != Qt::LeftButton) {
        if (State & 1) {
            State = 0;
            Band = QRect();
            Repaint();
        }
        return;
    }
    if (State & 1)
        FinishBand();
    else if (!(Shift & Qt::ControlModifier))
        ClearSelection(true);
}

void TRubberHandler::FinishBand()
{
    // Bit 1 has to be read before State is reset. State is reset before ClearSelection because
    // that already calls OnChange, and IsActive should no longer report a band then.
    const bool adds = State & 2;
    State = 0;
    if (!adds)
        ClearSelection(true);
    const QRect band = Normalised(Start, Current);
    TGridDataLink* link = Grid->DataLink();
    // Column 1 is stretched to the scroll bar, so a band drawn far to the right of it still hits
    // the row.
    const int right = Grid->width() - Grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Grid);
    const int rows = link->RecordCount();
    QRect lastRow;
    for (int i = 0; i < rows; ++i) {
        const int rec = RecordOfRow(i);
        QRect r = Grid->GetCellRect(1, i + Grid->TitleOffset());
        r.setRight(right);
        lastRow = r;
        if (rec <= 0)
            continue;
        if (r.left() <= band.right() && r.right() >= band.left() && r.top() <= band.bottom()
            && r.bottom() >= band.top() && Selection.IndexOf(rec) < 0)
            Selection.Add(rec);
    }
    // One record is no multiple selection, so a simple click ends with an empty list. If the band
    // also reached below the last row, the data set moves forward to the record shown there.
    if (Selection.Count() == 1) {
        Selection.Clear();
        if (rows > 0 && band.bottom() > lastRow.bottom()) {
            const int last = RecordOfRow(rows - 1);
            db::DataSet* ds = link->dataSet();
            while (ds && !ds->Eof() && ds->RecNo() != last && ds->RecNo() > 0)
                ds->Next();
        }
    }
    Repaint();
    Changed();
    Band = QRect();
}

void TRubberHandler::KeyDown(QObject*, int& Key, Qt::KeyboardModifiers Shift)
{
    if (Key == Qt::Key_Escape) {
        if (Selection.Count() > 0)
            ClearSelection(true);
        return;
    }
    if (Key == Qt::Key_A && (Shift & Qt::ControlModifier)) {
        SelectAll();
        return;
    }
    // Shift with a key adds the record that is current at that moment; going back over it does not
    // remove it.
    if ((Shift & Qt::ShiftModifier) && Usable()) {
        const int rec = Grid->DataLink()->dataSet()->RecNo();
        if (rec > 0 && Selection.IndexOf(rec) < 0) {
            Selection.Add(rec);
            Repaint();
            Changed();
        }
    }
}

void TRubberHandler::DrawCell(QObject*, dbgrids::TColumn* Column, bool Focused, bool Selected, db::DataSet*,
                              TGridCanvas& Canvas)
{
    // A selected record is coloured first. While a selection exists, the grid's current row
    // outside it gets its column's normal colours back, so it does not look selected, or a tint of
    // its own once two or more records are selected and titles are shown.
    const int rec = Grid ? Grid->DataLink()->RowRecNo(Grid->PaintedDataRow()) : -1;
    if (rec > 0 && Selection.IndexOf(rec) >= 0) {
        Canvas.BrushColor = Focused ? kSelectedFocused : kSelectedUnfocused;
    } else if (Selection.Count() > 0 && Selected && Column) {
        Canvas.FontColor = Column->Font().Color;
        Canvas.BrushColor = Column->Color();
        if (HasTitles() && Selection.Count() > 1)
            Canvas.BrushColor = kCurrentAmongMany;
    }
}

// Works in two ways: with a callback it runs it once on the record at position RecordNumber,
// counted from 1; without one it selects every record. For 3 it goes to the first record, steps
// twice and calls. A position past the end calls nothing.
void TRubberHandler::VisitRecords(int RecordNumber, const std::function<void(db::DataSet*)>& Callback)
{
    db::DataSet* ds = Grid && Grid->DataLink()->Active() ? Grid->DataLink()->dataSet() : nullptr;
    if (!ds) {
        Changed();
        return;
    }
    // The row is saved before the walk moves the cursor, and restored before the controls are
    // enabled again, on the exception path too.
    Grid->SaveRowPosition();
    ds->DisableControls();
    try {
        ds->First();
        // Add does not look for duplicates, so records selected earlier would otherwise be listed
        // twice.
        if (!Callback)
            Selection.Clear();
        int n = 0;
        while (!ds->Eof()) {
            ++n;
            if (Callback) {
                if (n == RecordNumber) {
                    Callback(ds);
                    break;
                }
            } else {
                Selection.Add(n);
            }
            ds->Next();
        }
    } catch (...) {
        Grid->RestoreRowPosition();
        ds->EnableControls();
        Changed();
        throw;
    }
    Grid->RestoreRowPosition();
    ds->EnableControls();
    Changed();
}

void TRubberHandler::SelectAll()
{
    VisitRecords(-1, {});
}

void TRubberHandler::ClearSelection(bool Repaint_)
{
    Selection.Clear();
    if (Repaint_)
        Repaint();
    Changed();
}

bool TRubberHandler::CanStart(int X, int Y, bool Shift)
{
    return (FirstColumnsOnly == 0 || MouseColumn(X, Y) < 2) && !Shift;
}

bool TRubberHandler::IsActive()
{
    return State != 0 || Selection.Count() > 1;
}

void TRubberHandler::Paint(QObject*, QPainter& Canvas)
{
    if (Band.isEmpty() || !(State & 1))
        return;
    Canvas.save();
    // The constant alpha 127 gives an opacity of about 0.5 for the stretched 1 x 1 image; the
    // frame is drawn opaque.
    Canvas.setOpacity(Blend[2] / 255.0);
    Canvas.drawImage(Band, Fill);
    Canvas.setOpacity(1.0);
    Canvas.setPen(ToQColor(kBandColor));
    Canvas.setBrush(Qt::NoBrush);
    Canvas.drawRect(Band.adjusted(0, 0, -1, -1));
    Canvas.restore();
}
