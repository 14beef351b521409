// The column model of the data-aware grid.
#pragma once
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/colors.h"

// Holds the columns of a data-aware grid as objects that know which of their settings were
// assigned and which follow the field or grid. A collection owns its columns, each column contains
// its title, and both point back to their owner without owning it. Those back pointers carry
// change reports up to the grid and let defaults be read from it. A collection can also exist
// without a grid, as in the streaming wrapper; it then keeps values but notifies nobody.
class QIODevice;
class QMenu;
class TI_CustomDBGrid;
namespace db { class Field; }

// The column model of the data-aware grid.
namespace dbgrids {

// A font as the grid uses it: the face and its colour.
struct TGridFont {
    QFont Font;
    TColor Color = tcolor::clWindowText;
    // Two fonts that differ only in colour count as different.
    bool operator==(const TGridFont& o) const { return Font == o.Font && Color == o.Color; }
};

enum TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone };
enum TColumnIndexStyle { idxNone, idxAscending, idxDescending };

class TColumn;
class TDBGridColumns;

// Lives inside its column and relies on it for the field, the grid and change reports, so it can't
// be used without one.
class TColumnTitle {
public:
    explicit TColumnTitle(TColumn* column) : column_(column) {}
    Qt::Alignment Alignment() const;
    void SetAlignment(Qt::Alignment value);
    QString Caption() const;
    void SetCaption(const QString& value);
    TColor Color() const;
    void SetColor(TColor value);
    TGridFont Font() const;
    void SetFont(const TGridFont& value);
    void RestoreDefaults();
    void Assign(const TColumnTitle& source);
    // True means the title has its own value; false means the getter works out the default at each
    // call.
    bool IsAlignmentAssigned() const { return hasAlignment_; }
    bool IsCaptionAssigned() const { return hasCaption_; }
    bool IsColorAssigned() const { return hasColor_; }
    bool IsFontAssigned() const { return hasFont_; }
    QString DefaultCaption() const;
    TColor DefaultColor() const;
    TGridFont DefaultFont() const;

private:
    // Not owned, and used without a null check.
    TColumn* column_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    QString caption_;
    TColor color_ = tcolor::clBtnFace;
    TGridFont font_;
    // Each flag says whether the value of the same name counts. The initial values above aren't
    // used while the flags are off.
    bool hasAlignment_ = false, hasCaption_ = false, hasColor_ = false, hasFont_ = false;
};

// A column is either stored, keeping its own settings, or a default one that passes some of them
// to the field while the link is active. Copying is disabled because the title holds a pointer to
// its column and the collection knows columns by address; use Assign to copy the settings.
class TColumn {
public:
    explicit TColumn(TDBGridColumns* collection);
    ~TColumn();
    TColumn(const TColumn&) = delete;
    TColumn& operator=(const TColumn&) = delete;

    TDBGridColumns* Collection() const { return collection_; }
    TI_CustomDBGrid* Grid() const;
    int Index() const;
    void SetIndex(int value);
    bool IsStored() const { return stored_; }
    // Sends no change report, so the caller must refresh the grid if it needs to.
    void SetStored(bool on) { stored_ = on; }

    Qt::Alignment Alignment() const;
    void SetAlignment(Qt::Alignment value);
    TColumnButtonStyle ButtonStyle() const { return buttonStyle_; }
    void SetButtonStyle(TColumnButtonStyle v) { buttonStyle_ = v; Changed(); }
    TColor Color() const;
    void SetColor(TColor value);
    int DropDownRows() const { return dropDownRows_; }
    void SetDropDownRows(int v) { dropDownRows_ = v; }
    bool Expanded() const { return expanded_; }
    void SetExpanded(bool v);
    QString FieldName() const { return fieldName_; }
    void SetFieldName(const QString& value);
    TGridFont Font() const;
    void SetFont(const TGridFont& value);
    int ImeMode() const { return hasImeMode_ ? imeMode_ : 0; }
    void SetImeMode(int v);
    QString ImeName() const { return imeName_; }
    void SetImeName(const QString& v);
    // Creates the list on first use, so even reading through it makes HasPickList() true. Ask
    // HasPickList() first when only checking.
    QStringList& PickList();
    bool HasPickList() const { return pickList_ != nullptr; }
    // The guard turns null when the menu is destroyed, so a deleted menu comes back as nullptr,
    // not as a stale pointer.
    QMenu* PopupMenu() const { return popupGuard_ ? popupMenu_ : nullptr; }
    void SetPopupMenu(QMenu* menu);
    bool ReadOnly() const;
    void SetReadOnly(bool value);
    TColumnTitle* Title() { return &title_; }
    const TColumnTitle* Title() const { return &title_; }
    int FocusWidth() const { return focusWidth_; }
    void SetFocusWidth(int v) { focusWidth_ = v; }
    int Width() const;
    void SetWidth(int value);
    bool Visible() const;
    void SetVisible(bool value);
    TColumnIndexStyle IndexStyle() const { return indexStyle_; }
    void SetIndexStyle(TColumnIndexStyle v) { indexStyle_ = v; Changed(); }
    bool Indexed() const { return indexed_; }
    void SetIndexed(bool v) { indexed_ = v; Changed(); }
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int v) { itemIndex_ = v; Changed(); }
    QString DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const QString& v) { displayFormat_ = v; Changed(); }
    int Tag() const { return tag_; }
    void SetTag(int v) { tag_ = v; }
    bool Resize() const { return resize_; }
    void SetResize(bool v) { resize_ = v; }
    QString Comment() const { return comment_; }
    void SetComment(const QString& v) { comment_ = v; }
    bool WordBreak() const { return wordBreak_; }
    void SetWordBreak(bool v) { wordBreak_ = v; }

    // Nesting (kept for layout streams; the contract has no object fields).
    int Depth() const { return depth_; }
    void SetDepth(int d) { depth_ = d; }
    TColumn* ParentColumn() const { return nullptr; }
    bool Showing() const;

    // The field, looked up by name on first use and kept.
    db::Field* Field();
    void SetField(db::Field* field);
    // Forgets the cached pointer but keeps the name, so the next Field() call looks it up again.
    // Needed before the dataset's field objects go away, as field_ is a plain pointer.
    void DropField() { field_ = nullptr; fieldLooked_ = false; }
    int DefaultWidth() const;
    // The width whatever visibility says (assigned, else default).
    int RawWidth() const { return hasWidth_ ? width_ : DefaultWidth(); }
    TGridFont DefaultFont() const;
    TColor DefaultColor() const;
    Qt::Alignment DefaultAlignment() const;
    bool DefaultReadOnly() const;
    void RestoreDefaults();
    void Assign(const TColumn& source);
    // False means that RawWidth() computes the default afresh, so the width can change with the
    // font, field or title.
    bool IsWidthAssigned() const { return hasWidth_; }
    bool IsColorAssigned() const { return hasColor_; }
    bool IsFontAssigned() const { return hasFont_; }
    bool IsAlignmentAssigned() const { return hasAlignment_; }
    bool IsReadOnlyAssigned() const { return hasReadOnly_; }
    // The grid's edit state: tab stop as the layout set it.
    bool TabStop = true;

    void Changed();             // one column changed: its cell and width follow

private:
    // The title calls the private test for a default column when it sets a caption; the collection
    // writes stored_ directly.
    friend class TColumnTitle;
    friend class TDBGridColumns;
    bool IsDefaultColumnWithActiveLink() const;

    // May be null: the column then has no grid, its index is -1 and changes are reported to
    // nobody.
    TDBGridColumns* collection_;
    bool stored_ = true;
    TColumnTitle title_{this};
    QString fieldName_;
    db::Field* field_ = nullptr;
    // Tells "not searched yet" from "searched and not found", since field_ is null in both cases.
    bool fieldLooked_ = false;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    TColumnButtonStyle buttonStyle_ = cbsAuto;
    TColor color_ = tcolor::clWindow;
    int dropDownRows_ = 7;
    bool expanded_ = false;
    TGridFont font_;
    int imeMode_ = 0;
    QString imeName_;
    std::unique_ptr<QStringList> pickList_;
    QMenu* popupMenu_ = nullptr;
    // Watches the menu's lifetime. Being a pointer to QObject, it needs only the forward
    // declaration of QMenu in this header.
    QPointer<QObject> popupGuard_;
    bool readOnly_ = false;
    int focusWidth_ = 0;
    int width_ = 64;
    bool visible_ = true;
    TColumnIndexStyle indexStyle_ = idxNone;
    bool indexed_ = false;
    // -1 means no image, and the default width then reserves no room for one.
    int itemIndex_ = -1;
    QString displayFormat_;
    int tag_ = 0;
    bool resize_ = true;
    QString comment_;
    bool wordBreak_ = false;
    int depth_ = 0;
    // RestoreDefaults() clears these flags and leaves the values; Assign() copies both. A new
    // property with a default needs its flag handled in both places.
    bool hasAlignment_ = false, hasColor_ = false, hasFont_ = false, hasReadOnly_ = false, hasWidth_ = false,
         hasImeMode_ = false, hasImeName_ = false;
};

enum class TDBGridColumnsState { csDefault, csCustomized };

// Owns the columns in display order and is the one place from which changes reach the grid.
class TDBGridColumns {
public:
    explicit TDBGridColumns(TI_CustomDBGrid* grid = nullptr) : grid_(grid) {}
    ~TDBGridColumns();
    TDBGridColumns(const TDBGridColumns&) = delete;
    TDBGridColumns& operator=(const TDBGridColumns&) = delete;

    TI_CustomDBGrid* Grid() const { return grid_; }
    int Count() const { return int(items_.size()); }
    // An index out of range, negative ones included, throws std::out_of_range.
    TColumn* Items(int index) const { return items_.at(size_t(index)).get(); }
    TColumn* operator[](int index) const { return Items(index); }
    TColumn* Add();                      // a stored column
    TColumn* AddDefault();               // a default column (not stored)
    void Delete(int index);
    void Clear();
    void Move(int from, int to);
    int IndexOf(const TColumn* column) const;
    void Assign(const TDBGridColumns& source);

    TDBGridColumnsState State() const;
    void SetState(TDBGridColumnsState state);
    void RebuildColumns();
    bool LayoutLoaded = false;
    // Column layouts: the grid's ".COX" and ".COL" files (once unless forced),
    // a column stream merged by field name, the columns as a stream and as a file.
    void LoadLayout(bool Force);
    bool ReadLayoutStream(QIODevice* Stream);
    void WriteLayoutStream(QIODevice* Stream);
    // Creation and write errors pass on.
    void SaveLayoutToFile(const QString& FileName);

    // Calls nest, and each needs its own EndUpdate(); the pending layout waits for the outermost
    // one.
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    bool Updating() const { return updateCount_ > 0; }
    // A change of one column, or (nullptr) of all.
    void Update(TColumn* column);

private:
    TI_CustomDBGrid* grid_;
    // Held by pointer so that a column keeps its address when the list grows or is reordered.
    // TColumn pointers handed out stay valid until that column is removed.
    std::vector<std::unique_ptr<TColumn>> items_;
    int updateCount_ = 0;
    // Set when a full update was asked for during a batch; EndUpdate() acts on it when the count
    // is back at 0.
    bool pendingAll_ = false;
};

// A component that streams a column collection.
class TColumnsWrapper_ : public QObject {
public:
    explicit TColumnsWrapper_(QObject* owner = nullptr) : QObject(owner) {}
    TDBGridColumns* Columns() { return &columns_; }
    void SetColumns(const TDBGridColumns& value) { columns_.Assign(value); }
private:
    // Has no grid, so its columns find no field and fall back to fixed defaults, such as a width
    // of 64, where nothing is assigned.
    TDBGridColumns columns_;
};

} // namespace dbgrids
