// The combo box of the form family, and the drop-down-list field painting.
#pragma once
#include <QPointer>
#include <QStringList>

#include "editcontrols/dcedit.h"

class TDCPopupListBox;
class TPopupListBase;

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

// Draws the text of a drop-down-list style field instead of the default.
using TDrawFieldText = std::function<void(QPainter& painter, QObject* control, int index, const QRect& rect, int state)>;
// Paints the field of a choice edit in the drop-down-list style: the text area
// between check glyph and button, focus colours while focused and closed, then
// `onDrawText` or `shown` aligned by the edit's alignment.
void PaintChoiceListField(TDCCustomChoiceEdit& edit, QPainter& painter, bool open, int index, const QString& shown,
                          const TDrawFieldText& onDrawText);

// The combo box of the form family: a choice edit with a string list, a
// drop-down pop-up list, completion of typed text, stepping with the arrow
// keys and the wheel, and a list style that is a painted field showing the
// selected item.
class TDCCustomComboBox : public TDCCustomChoiceEdit {
    Q_OBJECT
public:
    explicit TDCCustomComboBox(QWidget* parent = nullptr, TEditFamily family = TEditFamily::Form);
    ~TDCCustomComboBox() override;

    const QStringList& Items() const { return items_; }
    void SetItems(const QStringList& items);
    // May hold an index outside the list (kept as given); every use checks it.
    int ItemIndex() const { return itemIndex_; }
    TComboBoxStyle Style() const { return style_; }
    virtual void SetStyle(TComboBoxStyle style);
    TDCPopupListBox* List() const { return list_; }
    bool IsOpen() const { return open_; }
    const QString& SavedText() const { return savedText_; }
    int SavedIndex() const { return savedIndex_; }
    int DropDownCount = 8;
    int DropDownWidth = 0;
    int ItemHeight = 0;
    // The search-text history records this box's texts by itself.
    bool AutoHistory = true;

    std::function<void(TPopupListBase* list, QPainter& painter, int index, const QRect& rect, int state)> OnDrawItem;
    std::function<void(TPopupListBase* list, int index, int& height)> OnMeasureItem;
    TDrawFieldText OnDrawText;
    std::function<void(QObject* control, const QRect& rect, int index, QImage& bitmap)> OnDrawBitmap;
    TNotifyEvent OnIndexChange, OnDropDown, OnAutoComplete;

    // Overrides.
    void InitButton() override;
    void ButtonClick(TI_EditButton* sender) override;
    void CloseUp(quint8 state, bool perform) override;
    bool IsDroppedDown() const override { return open_; }
    void ShowPopup() override;
    void ClosePopup() override { Popup(false); }
    void CheckClick(QObject* sender) override;
    int GetMinWidth() const override;
    void GetErrorHint() override;
    void DoKillFocus(bool& stay) override;
    bool IsFocusInPopup(QWidget* widget) const override;

    // New operations.
    virtual void AutoComplete();
    // True when an item starts with `ch`; the grid family opens the closed list when none does.
    virtual bool SelectByFirstChar(QChar ch);
    virtual void SetItemIndex(int index);
    virtual void DrawItemBitmap(int index);
    virtual void DoDropDown();
    // Runs with a new pop-up list before its items are set (the grid's combo editor fills it).
    virtual void PrepareList(TDCPopupListBox*) {}

    // Sets text and index when either differs; selection as an edit selects
    // (start -1 none, 0 and -1 all).
    void SetTextAndIndex(const QString& text, int index, int selStart, int selEnd);
    // The first item starting with (or, without prefix, equal to) the text,
    // compared after case folding; -1 when none.
    int FindItemByText(const QString& text, bool prefix) const;
    // Empties the items; the text stays.
    void Clear();
    // Opens (true) or closes the list.
    void Popup(bool open);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    bool ListStyle() const { return style_ == csDropDownList; }
    // Accepting and stepping write the list's selection (the grid family not when read-only).
    bool WritesSelection() const { return Family() != TEditFamily::Grid || !isReadOnly(); }
    void PaintListStyle(QPainter& painter);
    void StepList(int key);

    QStringList items_;
    int itemIndex_ = -1;
    TComboBoxStyle style_ = csDropDown;
    QPointer<TDCPopupListBox> list_;
    bool open_ = false;
    QString savedToolTip_;
    QString savedText_;
    int savedIndex_ = -1;
};

class TDCComboBox : public TDCCustomComboBox {
    Q_OBJECT
public:
    explicit TDCComboBox(QWidget* parent = nullptr) : TDCCustomComboBox(parent) {}
};
