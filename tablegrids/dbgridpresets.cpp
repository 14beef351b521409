// List presets, font scaling, column fitting and row positions of the data-aware grid.
#include <QFontMetrics>
#include <QScreen>
#include <cmath>
#include <functional>

#include "platform/db/dataset.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/griddatalink.h"

using dbgrids::TColumn;

namespace {

// Changes the grid's title font, then every column's font and title font in one layout.
void ChangeFonts(TI_CustomDBGrid* grid, const std::function<void(QFont&)>& change,
                 const std::function<void()>& withinLayout = {})
{
    dbgrids::TGridFont tf = grid->TitleFont();
    change(tf.Font);
    grid->SetTitleFont(tf);
    grid->BeginLayout();
    // The callback runs before the column loop, so SetAdjustGrid can still read the first column's
    // font as it was before the change.
    if (withinLayout)
        withinLayout();
    for (int i = 0; i < grid->Columns()->Count(); ++i) {
        TColumn* c = grid->Columns()->Items(i);
        dbgrids::TGridFont cf = c->Font();
        change(cf.Font);
        c->SetFont(cf);
        dbgrids::TGridFont tcf = c->Title()->Font();
        change(tcf.Font);
        c->Title()->SetFont(tcf);
    }
    grid->EndLayout();
}

} // namespace

void TI_CustomDBGrid::SetImageColumn(int Width, const QString& FieldName)
{
    // The width is stored even with no columns, because FitImageColumn reads it later; the field
    // name needs a column and a positive width. Column 0 is taken as the image column.
    ImageColumnWidth = Width;
    if (columns_->Count() > 0 && Width > 0) {
        columns_->Items(0)->SetResize(false);
        ImageFieldName = FieldName;
    }
}

bool TI_CustomDBGrid::IsSlideColumn(const TColumn* Column, bool WithImageColumn) const
{
    if (!Column)
        return false;
    const QString name = Column->FieldName();
    for (const QString& s : SlideFieldNames)
        if (s.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    // An empty ImageFieldName matches nothing, so a column without a field name is not mistaken
    // for the image column.
    return WithImageColumn && !ImageFieldName.isEmpty() && ImageFieldName.compare(name, Qt::CaseInsensitive) == 0;
}

void TI_CustomDBGrid::FitColumnsToWidth()
{
    int visible = 0;
    for (int i = 0; i < columns_->Count(); ++i)
        if (columns_->Items(i)->Visible())
            ++visible;
    if (visible == 0)
        return;
    int w = width();
    if (HasOpt(options_, dgIndicator))
        w -= 12;
    if (HasOpt(options_, dgMarker))
        w -= 14;
    if (HasOpt(options_, dgColLines))
        w -= GridLineWidth() * visible;
    // Integer division: 640 pixels with indicator, marker, four visible columns and 1-pixel lines
    // leave 640 - 12 - 14 - 4 = 610, so each column gets 152 and 2 pixels stay unused.
    w /= visible;
    columns_->BeginUpdate();
    for (int i = 0; i < columns_->Count(); ++i)
        if (columns_->Items(i)->Visible())
            columns_->Items(i)->SetWidth(w);
    columns_->EndUpdate();
}

int TI_CustomDBGrid::GridPixelsPerInch() const
{
    if (PixelsPerInch > 0)
        return PixelsPerInch;
    const QScreen* s = screen();
    return s ? std::max(1, int(std::lround(s->logicalDotsPerInch()))) : 96;
}

void TI_CustomDBGrid::SetAdjustGrid(const QString& value)
{
    // Kept even when it cannot be parsed; SetGlobalFontName passes it in again after a font
    // change.
    adjustGrid_ = value;
    const QStringList words = value.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2)
        return;
    bool ok1 = false, ok2 = false;
    const int size = words[0].toInt(&ok1);
    const double factor = QString(words[1]).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok2);
    // Written as !(factor > 0) so that a NaN is refused too. Refused text leaves fonts and row
    // height unchanged.
    if (!ok1 || !ok2 || size <= 0 || size > 200 || !(factor > 0) || factor > 20)
        return;
    // Neither step goes below size. At 96 pixels per inch "10 1,5" gives 10 and then 15; at 72 it
    // gives floor(13.33) = 13 and then floor(19.5) = 19; at 144 the scaled value 6 is raised back
    // to 10.
    const int scaled = std::max(size, int(std::floor(size / (GridPixelsPerInch() / 96.0))));
    const int adjusted = std::max(size, int(std::floor(factor * scaled)));
    ChangeFonts(this, [adjusted](QFont& f) { f.setPointSize(adjusted); }, [&] {
        if (columns_->Count() > 0) {
            SetOptions(options_ | Opt(dgUserRowHeight));
            QFont f = columns_->Items(0)->Font().Font;
            f.setPointSize(size);
            // A line height of 16 pixels at the unscaled size gives a row of ceil(25.6) = 26.
            SetDefaultRowHeight(int(std::ceil(1.6 * QFontMetrics(f).height())));
        }
    });
    // Must follow the row height change, because the image column's width is limited by that
    // height.
    FitImageColumn();
}

void TI_CustomDBGrid::FitImageColumn()
{
    if (ImageColumnWidth > 0 && columns_->Count() > 0 && columns_->Items(0)->Width() != DefaultRowHeight())
        columns_->Items(0)->SetWidth(std::min(ImageColumnWidth, DefaultRowHeight()));
}

void TI_CustomDBGrid::SetGlobalFontName(const QString& name)
{
    if (name == globalFontName_)
        return;
    globalFontName_ = name;
    ChangeFonts(this, [&name](QFont& f) { f.setFamily(name); });
    // The row height comes from font metrics, so a new family means working out the stored
    // adjustment again.
    if (!adjustGrid_.isEmpty())
        SetAdjustGrid(adjustGrid_);
}

// Fonts and options are set before SetAdjustGrid, which changes only the fonts' size and adds
// dgUserRowHeight to the options; setting them afterwards would undo that. If AdjustText cannot be
// used, the 12-pixel sizes stay.
void SetupReadOnlyListGrid(TI_CustomDBGrid* Grid, bool WithTitles, const QString& AdjustText,
                           const QStringList& SlideNames, const QString& ImageField, int ImageWidth,
                           const TDrawSlideText& OnDrawSlideText)
{
    if (!Grid)
        return;
    Grid->DataDraggingEnabled = false;
    Grid->UseCustomizeDialog = true;
    Grid->AutoSearch = false;
    Grid->FirstCharUpperAdress = false;
    dbgrids::TGridFont font;
    font.Font = QFont(QStringLiteral("Verdana"));
    font.Font.setPixelSize(12);
    font.Color = tcolor::clWindowText;
    Grid->SetGridFont(font);
    TDBGridOptions options = Opt(dgColumnResize) | Opt(dgRowSelect) | Opt(dgAlwaysShowSelection)
        | Opt(dgConfirmDelete) | Opt(dgCancelOnExit) | Opt(dgFlatButtons) | Opt(dgCompleteLines) | Opt(dgAutoSize);
    if (WithTitles)
        options |= Opt(dgTitles);
    Grid->SetOptions(options);
    Grid->SetShowMarksButton(false);
    Grid->SetReadOnly(true);
    dbgrids::TGridFont title;
    title.Font = QFont(QStringLiteral("Tahoma"));
    title.Font.setPixelSize(12);
    title.Color = tcolor::clWindowText;
    Grid->SetTitleFont(title);
    Grid->OnDrawSlideText = OnDrawSlideText;
    Grid->SetShowRecordNumbers(true);
    Grid->SlideMargin = 5;
    Grid->SlideFontIncrement = 1;
    Grid->ListSelectionColor = true;
    // Needed ahead of SetAdjustGrid, whose FitImageColumn call reads it.
    Grid->ImageColumnWidth = ImageWidth;
    Grid->SetAdjustGrid(AdjustText);
    if (ImageWidth != 0)
        Grid->SetImageColumn(ImageWidth, ImageField);
    if (!SlideNames.isEmpty())
        Grid->SlideFieldNames = SlideNames;
}

// ---------------------------------------------------------------------------
// Row positions

bool TI_CustomDBGrid::SavedPositionValid(const db::Bookmark& bookmark)
{
    db::DataSet* ds = dataLink_->dataSet();
    try {
        return ds && bookmark.isValid() && !(ds->Bof() && ds->Eof()) && ds->BookmarkValid(bookmark);
    } catch (const std::exception&) {
        // a position that cannot be checked counts as gone: the grid shows the dataset's own
        return false;
    }
}

void TI_CustomDBGrid::SaveRowPosition()
{
    db::DataSet* ds = dataLink_->dataSet();
    savedPrior_ = {};
    savedCurrent_ = {};
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    const int row = Row();
    ds->DisableControls();
    try {
        // The previous row is saved as a fallback in case the current one is gone at restore time.
        // If Prior ends at Bof, there is no fallback and no step back with Next.
        ds->Prior();
        if (!ds->Bof()) {
            savedPrior_ = {row, ds->GetBookmark()};
            ds->Next();
        }
        savedCurrent_ = {row, ds->GetBookmark()};
    } catch (const std::exception&) {
        // nothing saved: restoring later leaves the grid where the dataset is
        savedPrior_ = savedCurrent_ = {};
    }
    ds->EnableControls();
}

void TI_CustomDBGrid::RestoreRowPosition()
{
    db::DataSet* ds = dataLink_->dataSet();
    if (!ds || !ds->Active())
        return;
    const TSavedRow* target = SavedPositionValid(savedCurrent_.bookmark) ? &savedCurrent_
        : SavedPositionValid(savedPrior_.bookmark)                       ? &savedPrior_
                                                                         : nullptr;
    BeginUpdateLock();
    try {
        if (!target) {
            ds->First();
        } else {
            ds->CheckBrowseMode();
            ds->GotoBookmark(target->bookmark);
            // Grid rows include the title offset, which is taken off to compare with ActiveRecord.
            const int want = target->row - titleOffset_;
            const int now = dataLink_->ActiveRecord();
            if (now < want) {
                // Moving up by want rows and back scrolls the record down to its old row. The way
                // back uses the distance really covered: if only 3 of 5 rows exist above, MoveBy
                // gives -3 and the return is 3.
                const int back = -ds->MoveBy(-want);
                ds->MoveBy(back);
            } else if (now > want) {
                // The same from the other end: with 12 rows and a target at row 4, 12 - 4 - 1 = 7
                // rows lie beneath, so going 7 down and back lifts the record to row 4.
                const int forward = ds->MoveBy(RowCount() - target->row - 1);
                ds->MoveBy(-forward);
            }
        }
    } catch (const std::exception&) {
        // only where the row stands on screen: the grid stays where the dataset is
    }
    EndUpdateLock();
    InvalidateGrid();
}
