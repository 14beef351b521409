// The in-place editors of the line grid built on the grid family of edits.
#pragma once
#include <QPlainTextEdit>

#include "editcontrols/gridedits.h"

class T_CustomGrid;
class QKeyEvent;

// The key table shared by the choice, grid, float and combo editors; true when the
// key was consumed. Keys that move between cells go to the grid.
bool InplaceKeyDown(T_CustomGrid* grid, TDCCustomChoiceEdit* edit, QKeyEvent* event);

// The message for a refused paste into a one-line cell.
QString OneLineCellPasteRefusal();

// What the four edit-family editors share: frameless, the change notification to the
// grid, Tab with goTabs, keys and releases first to the grid, the context menu only
// with Ctrl, double click to the grid's hook, the wheel to the grid.
template <class Base>
class TInplaceFamilyEdit : public Base {
public:
    explicit TInplaceFamilyEdit(T_CustomGrid* grid);
    T_CustomGrid* Grid() const { return grid_; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The editor's own handling of a key the shared table left set.
    virtual void OwnKeyPress(QKeyEvent* event) { Base::keyPressEvent(event); }
    // A paste of the clipboard text: one line is inserted, more are refused with a message.
    void PasteOneLine();

    T_CustomGrid* grid_;
};

// Plain text with an optional button.
class TI_InplaceChoiceEdit : public TInplaceFamilyEdit<TI_ChoiceEdit> {
    Q_OBJECT
public:
    explicit TI_InplaceChoiceEdit(T_CustomGrid* grid) : TInplaceFamilyEdit(grid) {}
    void ButtonClick(TI_EditButton* sender) override;
};

// Text with a button that raises OnButtonClick (also F2 without shift).
class TI_InplaceGridEdit : public TInplaceFamilyEdit<TI_ChoiceEdit> {
    Q_OBJECT
public:
    explicit TI_InplaceGridEdit(T_CustomGrid* grid) : TInplaceFamilyEdit(grid) {}
    void ButtonClick(TI_EditButton* sender) override;

protected:
    void OwnKeyPress(QKeyEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// Pick lists: list-only (searching by a contained character) or free text.
class TI_InplaceComboEdit : public TInplaceFamilyEdit<TI_CustomComboBox> {
    Q_OBJECT
public:
    explicit TI_InplaceComboEdit(T_CustomGrid* grid);
    bool FreeText = false;
    int SearchPos = -1;
    void ButtonClick(TI_EditButton* sender) override;
    void CloseUp(quint8 state, bool perform) override;
    // Chooses the first item (from the top) whose upper-cased text holds the character.
    void SearchChar(QChar ch);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void OwnKeyPress(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
};

// Numbers; deFloat and deCurrency values are shown in the grid's display format.
class TI_InplaceFloatEdit : public TInplaceFamilyEdit<TI_FloatEdit> {
    Q_OBJECT
public:
    // The focus can go to the grid (a click into another cell) before the cell takes the text:
    // the text stays as typed, never rounded to the data type's significant digits.
    explicit TI_InplaceFloatEdit(T_CustomGrid* grid) : TInplaceFamilyEdit(grid) { ReformatOnExit = false; }
    // A value of 0 with a display format shows as an empty text.
    bool AllowEmpty = false;
    void SetFloatText(double value) override;

protected:
    void OwnKeyPress(QKeyEvent* event) override;

private:
    bool formatting_ = false;
};

// The second-line memo: new lines with Enter, Tab only with Ctrl, the wheel by pages,
// the grey hint while empty, the long-text icon at its left.
class TCustomInplaceSecondEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TCustomInplaceSecondEdit(T_CustomGrid* grid);
    T_CustomGrid* Grid() const { return grid_; }
    bool OverIcon() const { return overIcon_; }
    static QString HintText();
    // The text area after the icon (when the row has a long text).
    void UpdateTextRect();
    int IconWidth() const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool RowHasLongText() const;
    T_CustomGrid* grid_;
    bool overIcon_ = false;
};

class TI_InplaceSecondEdit : public TCustomInplaceSecondEdit {
    Q_OBJECT
public:
    explicit TI_InplaceSecondEdit(T_CustomGrid* grid) : TCustomInplaceSecondEdit(grid) {}
};
