// The data-aware grid's columns and titles and their collection.
#include "tablegrids/gridcolumns.h"

#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <algorithm>

#include "editcontrols/editdraw.h"
#include "platform/db/dataset.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/griddatalink.h"
#include "foundation/glyphs.h"

namespace dbgrids {

namespace {

// Resolves what each grid column shows and where a change to it goes. Many properties pair a value
// with a has-flag: the getter returns the value while the flag is on, else a default worked out
// from the field or the grid. For a default column on an active link, some setters write to the
// dataset's field instead. Changes travel from title to column to collection, whose Update either
// refreshes one grid column or asks the grid for a new layout. BeginUpdate and EndUpdate hold
// these requests back, so a bulk change costs one layout.
db::DataSet* GridDataSet(TI_CustomDBGrid* grid)
{
    return grid && grid->DataLink() ? grid->DataLink()->dataSet() : nullptr;
}

bool LinkActive(TI_CustomDBGrid* grid)
{
    return grid && grid->DataLink() && grid->DataLink()->Active();
}

// Width of a caption as the tagged-text renderer lays it out (tags do not count).
int TaggedWidth(const QFont& font, const QString& text)
{
    // A one-pixel image is enough because only the measured size matters, not what gets painted.
    // The text is cut at 10000 characters and the large rectangle gives it room to spread.
    static QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&scratch);
    p.setFont(font);
    QSize size;
    DrawTaggedText(p, text.left(10000), QRect(0, 0, 100000, 100000), false, DT_NOPREFIX, nullptr, size);
    return size.width();
}

} // namespace

// ---------------------------------------------------------------------------
// TColumnTitle

Qt::Alignment TColumnTitle::Alignment() const { return hasAlignment_ ? alignment_ : Qt::AlignLeft; }

void TColumnTitle::SetAlignment(Qt::Alignment value)
{
    alignment_ = value;
    hasAlignment_ = true;
    column_->Changed();
}

QString TColumnTitle::DefaultCaption() const
{
    if (db::Field* f = column_->Field())
        return f->DisplayLabel();
    return column_->FieldName();
}

QString TColumnTitle::Caption() const { return hasCaption_ ? caption_ : DefaultCaption(); }

void TColumnTitle::SetCaption(const QString& value)
{
    // The field's display label takes the caption here, and hasCaption_ stays off, so Caption()
    // reads the new text back through DefaultCaption(). Without a field the caption is kept in the
    // title itself.
    if (column_->IsDefaultColumnWithActiveLink()) {
        if (db::Field* f = column_->Field()) {
            f->SetDisplayLabel(value);
            column_->Changed();
            return;
        }
    }
    caption_ = value;
    hasCaption_ = true;
    column_->Changed();
}

TColor TColumnTitle::DefaultColor() const
{
    TI_CustomDBGrid* g = column_->Grid();
    return g ? g->GetFixedColor() : tcolor::clBtnFace;
}

TColor TColumnTitle::Color() const { return hasColor_ ? color_ : DefaultColor(); }

void TColumnTitle::SetColor(TColor value)
{
    color_ = value;
    hasColor_ = true;
    column_->Changed();
}

TGridFont TColumnTitle::DefaultFont() const
{
    TI_CustomDBGrid* g = column_->Grid();
    return g ? g->TitleFont() : TGridFont{};
}

TGridFont TColumnTitle::Font() const
{
    if (!hasFont_)
        return DefaultFont();
    // Even an assigned font takes its point size from the grid's title font, so all titles scale
    // together; the face and colour remain the title's own.
    TGridFont f = font_;
    if (TI_CustomDBGrid* g = column_->Grid())
        f.Font.setPointSizeF(g->TitleFont().Font.pointSizeF());
    return f;
}

void TColumnTitle::SetFont(const TGridFont& value)
{
    font_ = value;
    hasFont_ = true;
    column_->Changed();
}

void TColumnTitle::RestoreDefaults()
{
    // Only the flags are cleared; the old values stay behind them unread. No change is reported
    // here, since TColumn::RestoreDefaults does that once for column and title together.
    hasAlignment_ = hasCaption_ = hasColor_ = hasFont_ = false;
}

void TColumnTitle::Assign(const TColumnTitle& source)
{
    alignment_ = source.alignment_;
    caption_ = source.caption_;
    color_ = source.color_;
    font_ = source.font_;
    hasAlignment_ = source.hasAlignment_;
    hasCaption_ = source.hasCaption_;
    hasColor_ = source.hasColor_;
    hasFont_ = source.hasFont_;
}

// ---------------------------------------------------------------------------
// TColumn

TColumn::TColumn(TDBGridColumns* collection) : collection_(collection) {}

TColumn::~TColumn() = default;

TI_CustomDBGrid* TColumn::Grid() const { return collection_ ? collection_->Grid() : nullptr; }

int TColumn::Index() const { return collection_ ? collection_->IndexOf(this) : -1; }

// Decides whether the caption, alignment, read-only and width setters write to the field. A stored
// column keeps its own values, and so does a default column while the link is inactive.
bool TColumn::IsDefaultColumnWithActiveLink() const { return !stored_ && LinkActive(Grid()); }

void TColumn::Changed()
{
    if (collection_)
        collection_->Update(this);
}

void TColumn::SetIndex(int value)
{
    if (!collection_)
        return;
    const int from = Index();
    value = std::clamp(value, 0, collection_->Count() - 1);
    if (from < 0 || from == value)
        return;
    if (!stored_) {
        // a default column: the columns become stored first; the dataset's field
        // order, shared by other views, stays as it is
        for (int i = 0; i < collection_->Count(); ++i) {
            TColumn* c = collection_->Items(i);
            if (!c->stored_) {
                // The width is read before hasWidth_ goes on, because RawWidth() returns width_
                // from then on. Pinning it keeps the column at its present width when it becomes
                // stored.
                const int w = c->RawWidth();
                c->stored_ = true;
                c->width_ = w;
                c->hasWidth_ = true;
            }
        }
    }
    collection_->Move(from, value);
}

db::Field* TColumn::Field()
{
    // The lookup waits for an active dataset, and a closed one leaves fieldLooked_ off so that a
    // later call tries again. A name that an open dataset doesn't have is remembered as a null
    // field until the name or field is reset.
    if (!fieldLooked_ && !fieldName_.isEmpty()) {
        db::DataSet* ds = GridDataSet(Grid());
        if (ds && ds->Active()) {
            field_ = ds->FindField(fieldName_);
            fieldLooked_ = true;
        }
    }
    return field_;
}

void TColumn::SetField(db::Field* field)
{
    field_ = field;
    // Passing null keeps the field name and leaves the lookup open, so the next Field() call
    // searches by name again.
    fieldLooked_ = field != nullptr;
    if (field)
        fieldName_ = field->FieldName();
}

void TColumn::SetFieldName(const QString& value)
{
    fieldName_ = value;
    field_ = nullptr;
    fieldLooked_ = false;
    TI_CustomDBGrid* g = Grid();
    // While the grid is loading the lookup is left to the first Field() call.
    if (!value.isEmpty() && !(g && g->IsLoading()))
        Field();
    Changed();
}

Qt::Alignment TColumn::DefaultAlignment() const
{
    // Only the horizontal bits pass, so a vertical flag in the field's alignment is dropped. This
    // reads field_ without a lookup, which is why Alignment() calls Field() first.
    if (field_)
        return field_->Alignment() & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter);
    return Qt::AlignLeft;
}

Qt::Alignment TColumn::Alignment() const
{
    if (hasAlignment_)
        return alignment_;
    const_cast<TColumn*>(this)->Field();
    return DefaultAlignment();
}

void TColumn::SetAlignment(Qt::Alignment value)
{
    if (IsDefaultColumnWithActiveLink()) {
        if (db::Field* f = Field()) {
            f->SetAlignment(value);
            Changed();
            return;
        }
    }
    alignment_ = value;
    hasAlignment_ = true;
    Changed();
}

TColor TColumn::DefaultColor() const
{
    TI_CustomDBGrid* g = Grid();
    return g ? g->Color() : tcolor::clWindow;
}

TColor TColumn::Color() const { return hasColor_ ? color_ : DefaultColor(); }

void TColumn::SetColor(TColor value)
{
    color_ = value;
    hasColor_ = true;
    Changed();
}

void TColumn::SetExpanded(bool v)
{
    expanded_ = v;
    Changed();
}

TGridFont TColumn::DefaultFont() const
{
    TI_CustomDBGrid* g = Grid();
    return g ? g->GridFont() : TGridFont{};
}

TGridFont TColumn::Font() const { return hasFont_ ? font_ : DefaultFont(); }

void TColumn::SetFont(const TGridFont& value)
{
    font_ = value;
    hasFont_ = true;
    Changed();
}

void TColumn::SetImeMode(int v)
{
    // Setting 0 on an unassigned column leaves it unassigned; once assigned, 0 is stored like
    // other values.
    if (v != 0 || hasImeMode_) {
        imeMode_ = v;
        hasImeMode_ = true;
    }
}

void TColumn::SetImeName(const QString& v)
{
    if (!v.isEmpty() || hasImeName_) {
        imeName_ = v;
        hasImeName_ = true;
    }
}

QStringList& TColumn::PickList()
{
    if (!pickList_)
        pickList_ = std::make_unique<QStringList>();
    return *pickList_;
}

void TColumn::SetPopupMenu(QMenu* menu)
{
    popupMenu_ = menu;
    popupGuard_ = menu;
}

bool TColumn::DefaultReadOnly() const
{
    TI_CustomDBGrid* g = Grid();
    // A read-only grid settles the default before the field is asked. An assigned value, when
    // there is one, hides both.
    if (g && g->ReadOnly())
        return true;
    db::Field* f = const_cast<TColumn*>(this)->Field();
    return f && f->ReadOnly();
}

bool TColumn::ReadOnly() const { return hasReadOnly_ ? readOnly_ : DefaultReadOnly(); }

void TColumn::SetReadOnly(bool value)
{
    if (IsDefaultColumnWithActiveLink()) {
        if (db::Field* f = Field()) {
            f->SetReadOnly(value);
            Changed();
            return;
        }
    }
    readOnly_ = value;
    hasReadOnly_ = true;
    Changed();
}

int TColumn::DefaultWidth() const
{
    TI_CustomDBGrid* g = Grid();
    if (!g)
        return 64;
    db::Field* f = const_cast<TColumn*>(this)->Field();
    if (!f)
        return g->DefaultColWidth();
    const QFontMetrics fm(Font().Font);
    // The data part is the advance of "0" times the display width plus 4, and a wider title wins.
    // With a 7-pixel "0" and display width 10 the data needs 74; an 80-pixel caption needs 88, or
    // 99 when the column is indexed and titles are clickable, so the result is 99.
    int w = fm.horizontalAdvance(QLatin1Char('0')) * std::max(0, f->DisplayWidth()) + 4;
    if (HasOpt(g->Options(), dgTitles)) {
        int t = TaggedWidth(title_.Font().Font, title_.Caption()) + 8;
        if (indexed_ && HasOpt(g->Options(), dgTitleClicked))
            t += 11;
        if (g->Images() && itemIndex_ != -1)
            t += g->Images()->Width() + 2;
        w = std::max(w, t);
    }
    return w;
}

bool TColumn::Showing() const { return Visible() && !expanded_; }

bool TColumn::Visible() const { return visible_; }

void TColumn::SetVisible(bool value)
{
    if (visible_ == value)
        return;
    visible_ = value;
    Changed();
}

int TColumn::Width() const
{
    if (Showing())
        return RawWidth();
    TI_CustomDBGrid* g = Grid();
    // A column that isn't showing reports -1 when column lines are on and 0 when they are off.
    // SetWidth ignores both values, so handing a hidden column's width back doesn't overwrite its
    // real one.
    return (!g || HasOpt(g->Options(), dgColLines)) ? -1 : 0;
}

void TColumn::SetWidth(int value)
{
    if (value == -1 || value == 0)
        return;
    value = std::clamp(value, 1, 100000);
    TI_CustomDBGrid* g = Grid();
    if (IsDefaultColumnWithActiveLink()) {
        if (db::Field* f = Field()) {
            const QFontMetrics fm(Font().Font);
            const int avg = std::max(1, fm.averageCharWidth());
            // Turns pixels into characters, rounding by half a character after allowing 3 pixels.
            // With an average width of 7, a value of 100 gives (100 + 3 - 3) / 7 = 14 characters.
            f->SetDisplayWidth(std::max(0, (value + avg / 2 - 3) / avg));
        }
        // Inside a layout lock an unassigned width stays unassigned, so only the field's display
        // width changes. Outside it, or once a width was assigned, the exact pixels are kept as
        // well.
        if (!(g && g->InLayoutLock()) || hasWidth_) {
            width_ = value;
            hasWidth_ = true;
        }
        Changed();
        return;
    }
    // A width equal to the default isn't recorded on an unassigned column, which lets it go on
    // following the font, field and title.
    if (value != DefaultWidth() || hasWidth_) {
        width_ = value;
        hasWidth_ = true;
    }
    Changed();
}

void TColumn::RestoreDefaults()
{
    hasAlignment_ = hasColor_ = hasFont_ = hasReadOnly_ = hasWidth_ = hasImeMode_ = hasImeName_ = false;
    title_.RestoreDefaults();
    pickList_.reset();
    buttonStyle_ = cbsAuto;
    Changed();
}

void TColumn::Assign(const TColumn& source)
{
    if (collection_)
        collection_->BeginUpdate();
    fieldName_ = source.fieldName_;
    // The cached field belongs to the old name, so it is dropped and found again through this
    // column's own grid.
    field_ = nullptr;
    fieldLooked_ = false;
    alignment_ = source.alignment_;
    color_ = source.color_;
    font_ = source.font_;
    readOnly_ = source.readOnly_;
    width_ = source.width_;
    imeMode_ = source.imeMode_;
    imeName_ = source.imeName_;
    hasAlignment_ = source.hasAlignment_;
    hasColor_ = source.hasColor_;
    hasFont_ = source.hasFont_;
    hasReadOnly_ = source.hasReadOnly_;
    hasWidth_ = source.hasWidth_;
    hasImeMode_ = source.hasImeMode_;
    hasImeName_ = source.hasImeName_;
    title_.Assign(source.title_);
    dropDownRows_ = source.dropDownRows_;
    buttonStyle_ = source.buttonStyle_;
    // The list is copied, so later edits to one column's list don't reach the other. The popup
    // menu below is shared by pointer.
    if (source.pickList_)
        PickList() = *source.pickList_;
    else
        pickList_.reset();
    popupMenu_ = source.popupMenu_;
    popupGuard_ = source.popupGuard_;
    visible_ = source.visible_;
    expanded_ = source.expanded_;
    itemIndex_ = source.itemIndex_;
    indexed_ = source.indexed_;
    indexStyle_ = source.indexStyle_;
    displayFormat_ = source.displayFormat_;
    tag_ = source.tag_;
    resize_ = source.resize_;
    comment_ = source.comment_;
    wordBreak_ = source.wordBreak_;
    if (collection_) {
        // Inside the batch this only marks a full update as pending; EndUpdate then lays the grid
        // out once, unless an outer batch is still open. stored_ isn't copied here,
        // TDBGridColumns::Assign does that.
        collection_->Update(nullptr);
        collection_->EndUpdate();
    }
}

// ---------------------------------------------------------------------------
// TDBGridColumns

TDBGridColumns::~TDBGridColumns()
{
    // With no grid, Update returns at once, so nothing reaches the grid during teardown.
    grid_ = nullptr;
    items_.clear();
}

TColumn* TDBGridColumns::Add()
{
    items_.push_back(std::make_unique<TColumn>(this));
    Update(nullptr);
    return items_.back().get();
}

TColumn* TDBGridColumns::AddDefault()
{
    auto c = std::make_unique<TColumn>(this);
    // The flag is cleared before Update, so the layout it triggers already sees a default column.
    c->stored_ = false;
    items_.push_back(std::move(c));
    Update(nullptr);
    return items_.back().get();
}

void TDBGridColumns::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    // Erasing destroys the column, so pointers to it end here.
    items_.erase(items_.begin() + index);
    Update(nullptr);
}

void TDBGridColumns::Clear()
{
    if (items_.empty())
        return;
    items_.clear();
    Update(nullptr);
}

void TDBGridColumns::Move(int from, int to)
{
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to)
        return;
    // The target index counts positions after the removal, so the item ends up exactly at it.
    // Moving 0 to 2 in A B C D leaves B C D, then gives B C A D.
    auto item = std::move(items_[size_t(from)]);
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, std::move(item));
    Update(nullptr);
}

int TDBGridColumns::IndexOf(const TColumn* column) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == column)
            return int(i);
    return -1;
}

void TDBGridColumns::Assign(const TDBGridColumns& source)
{
    BeginUpdate();
    items_.clear();
    for (const auto& c : source.items_) {
        auto copy = std::make_unique<TColumn>(this);
        items_.push_back(std::move(copy));
        items_.back()->Assign(*c);
        items_.back()->stored_ = c->stored_;
    }
    // Set directly so that the grid is laid out even when the source is empty. Each column's own
    // batch nests in this one, taking the count from 1 to 2 and back, so no layout runs in
    // between.
    pendingAll_ = true;
    EndUpdate();
}

TDBGridColumnsState TDBGridColumns::State() const
{
    // The first column speaks for the whole collection, and an empty collection counts as default.
    return !items_.empty() && items_.front()->IsStored() ? TDBGridColumnsState::csCustomized
                                                          : TDBGridColumnsState::csDefault;
}

void TDBGridColumns::SetState(TDBGridColumnsState state)
{
    if (state == State())
        return;
    if (state == TDBGridColumnsState::csDefault)
        Clear();
    else
        RebuildColumns();
}

void TDBGridColumns::RebuildColumns()
{
    db::DataSet* ds = GridDataSet(grid_);
    BeginUpdate();
    items_.clear();
    // Without an active dataset the collection ends up empty, so State() still reports csDefault
    // after a request for csCustomized.
    if (ds && ds->Active())
        for (int i = 0; i < ds->FieldCount(); ++i) {
            items_.push_back(std::make_unique<TColumn>(this));
            items_.back()->SetFieldName(ds->Fields(i)->FieldName());
        }
    pendingAll_ = true;
    EndUpdate();
}

void TDBGridColumns::EndUpdate()
{
    if (updateCount_ > 0)
        --updateCount_;
    if (updateCount_ == 0 && pendingAll_) {
        // Cleared before the call, so a batch opened and closed during the layout doesn't start it
        // again.
        pendingAll_ = false;
        Update(nullptr);
    }
}

void TDBGridColumns::Update(TColumn* column)
{
    if (!grid_ || grid_->IsLoading())
        return;
    if (updateCount_ > 0) {
        // A change of a single column isn't remembered during a batch. Code that needs the grid
        // refreshed afterwards must request a full update, as TColumn::Assign does.
        if (!column)
            pendingAll_ = true;
        return;
    }
    if (!column) {
        grid_->LayoutChanged();
        return;
    }
    // Grid columns start with the indicator, if there is one: with an offset of 1, the
    // collection's column 2 is grid column 3. During a layout lock nothing is written to the grid.
    const int gridCol = IndexOf(column) + grid_->IndicatorOffset();
    if (gridCol < grid_->ColCount() && !grid_->InLayoutLock()) {
        grid_->InvalidateCol(gridCol);
        // A column that isn't showing is given -1 here whether or not column lines are on, unlike
        // Width(), which can return 0.
        grid_->SetColWidths(gridCol, column->Showing() ? column->Width() : -1);
    }
}

} // namespace dbgrids
