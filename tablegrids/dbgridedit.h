// The data-aware grid's in-place editor and its pick list.
#pragma once
#include <QLineEdit>
#include <QPointer>

#include "editcontrols/popupwindow.h"

class TI_CustomDBGrid;

// The pick list of the grid's editor: fixed texts with type-ahead.
class TPopupListbox : public TI_PopupListBox {
    Q_OBJECT
public:
    explicit TPopupListbox(QWidget* owner);
    const QString& SearchText() const { return searchText_; }
    static constexpr int kItemHeight = 11;
    static constexpr int kMaxSearch = 32;
    static constexpr qint64 kSearchRestartMs = 2000;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString searchText_;
    qint64 lastKey_ = 0;
};

enum class TEditStyle { esSimple, esEllipsis, esPickList, esDataList };

// The editor the grid places over the current cell, with a button at its
// right edge: an ellipsis that calls the grid's EditButtonClick, or an arrow
// that opens the pick list.
class TDBGridInplaceEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDBGridInplaceEdit(TI_CustomDBGrid* grid);
    ~TDBGridInplaceEdit() override;

    TI_CustomDBGrid* Grid() const { return grid_; }
    TEditStyle EditStyle() const { return editStyle_; }
    int ButtonWidth() const { return buttonWidth_; }
    QRect ButtonRect() const;
    TPopupListbox* PickList() const { return pickList_; }
    TPopupListBase* ActiveList() const;
    bool ListVisible() const { return listVisible_; }
    bool Pressed() const { return pressed_; }

    // Style, text and font from the current cell.
    void UpdateContents();
    void DropDown();
    void CloseUp(bool Accept);
    void BoundsChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void SetEditStyle(TEditStyle style);
    bool DropDownKey(QKeyEvent* event);
    void StopTracking();
    void PaintButton(QPainter& painter);
    bool ModifyingKey(const QKeyEvent* event) const;

    TI_CustomDBGrid* grid_;
    int buttonWidth_;
    TEditStyle editStyle_ = TEditStyle::esSimple;
    QPointer<TPopupListbox> pickList_;
    bool listVisible_ = false;
    bool tracking_ = false, pressed_ = false;
    bool loading_ = false;
};
