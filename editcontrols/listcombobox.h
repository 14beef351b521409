// The list combo box and its drop-down of check boxes.
#pragma once
#include <QStringList>
#include <memory>
#include <vector>

#include "editcontrols/dccombobox.h"
#include "editcontrols/popupwindow.h"

class TDCCustomListComboBox;

// The footer buttons' message to the combo (a "Schließen" click).
inline constexpr int UM_CHECKLISTBUTTON = 0x0400 + 609;

// The drop-down of the list combo: check boxes in a top-most window that
// never takes the focus, with a caption bar, a size grip and a footer of
// buttons ("Schließen", "Alles markieren", "Alles demarkieren").
class TDCPopupCheckListBox : public TDCPopupListBox {
    Q_OBJECT
public:
    explicit TDCPopupCheckListBox(TDCCustomListComboBox* owner);
    ~TDCPopupCheckListBox() override;

    TDCCustomListComboBox* Combo() const { return combo_; }
    TI_EditButtons* FooterButtons() const { return buttons_.get(); }
    bool AllowGrayed = false;
    bool Footer() const { return footer_; }
    void SetFooter(bool on);
    // 0 grip, 1 caption bar, 2 frame, 3 list, 4 footer button, 5 footer strip.
    quint8 HitZone = 3;
    // Non-client margins inside the frame.
    QMargins Margins() const { return margins_; }
    // Called with a footer button before its action (assigned by nobody here).
    std::function<void(TI_EditButton* button)> OnButton;

    void SetItems(const QStringList& items);
    Qt::CheckState State(int index) const;
    void SetState(int index, Qt::CheckState state);
    bool Checked(int index) const { return State(index) == Qt::Checked; }
    void SetChecked(int index, bool value) { SetState(index, value ? Qt::Checked : Qt::Unchecked); }
    // Space on an item: unchecked -> checked (-> grayed) -> unchecked.
    void Toggle(int index);
    void CheckAll(bool value);

    void Popup() override;
    void SetFrameStyle(quint8 style);
    // Keeps at least 5 item heights and 80 pixels; the bounds become the anchor.
    void SetBounds(int left, int top, int width, int height);
    quint8 HitTest(QPoint pos);
    // The check box of an item in viewport coordinates.
    QRect CheckRect(const QRect& itemRect) const;
    void DrawItem(QPainter& painter, int index, const QRect& rect, int state) override;
    // Footer buttons at their places, each shown only when it fits.
    void LayoutFooter();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void UpdateMargins();
    void PaintNonClient();
    void FooterClick(TI_EditButton* button);
    void ShowComment(TI_EditButton* button, int leaving);

    TDCCustomListComboBox* combo_;
    std::unique_ptr<TI_EditButtons> buttons_;
    std::vector<Qt::CheckState> checks_;
    bool footer_ = true;
    QMargins margins_;
};

// A button edit whose drop-down is a check list; the edit shows the checked
// items as "[A, C]" and is never typed into.
class TDCCustomListComboBox : public TDCCustomChoiceEdit {
    Q_OBJECT
public:
    explicit TDCCustomListComboBox(QWidget* parent = nullptr);
    ~TDCCustomListComboBox() override;

    TDCPopupCheckListBox* List() const { return list_; }
    const QStringList& Items() const;
    void SetItems(const QStringList& items);
    int ItemIndex() const;
    bool AllowGrayed() const;
    void SetAllowGrayed(bool value);
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle style);
    int ItemHeight = 0;
    int DropDownWidth = 0;
    int DropDownCount = 8;

    bool GetChecked(int index) const;
    void SetChecked(int index, bool value);

    std::function<void(TPopupListBase* list, QPainter& painter, int index, const QRect& rect, int state)> OnDrawItem;
    std::function<void(TPopupListBase* list, int index, int& height)> OnMeasureItem;
    TDrawFieldText OnDrawText;
    // Called with the joined checked items before the text is set; may change them.
    std::function<void(QObject* sender, QString& value)> OnSetText;
    // Keys before the combo handles them; a key set to 0 is not handled.
    std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers modifiers)> OnKeyDown;

    // Joins the checked items into the text; selection as an edit selects
    // (start 0 and end -1 all, start -1 none).
    virtual void UpdateText(int selEnd, int selStart);
    void Clear();
    void CloseUp(quint8 state, bool perform) override;
    int GetMinWidth() const override;
    bool IsDroppedDown() const override { return open_; }
    void CheckClick(QObject* sender) override;
    void InitButton() override;
    void ButtonClick(TI_EditButton* sender) override;
    void ClosePopup() override { Popup(false); }
    bool IsFocusInPopup(QWidget* widget) const override;
    // The footer's message: the button with tag 1 closes accepting.
    void CheckListButton(TI_EditButton* button);
    // Opens (true) or closes the list.
    void Popup(bool open);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool ListStyle() const { return style_ == csDropDownList; }
    void SendKeyToList(int key, Qt::KeyboardModifiers mods);

    QPointer<TDCPopupCheckListBox> list_;
    TComboBoxStyle style_ = csDropDown;
    bool open_ = false;
    QString savedToolTip_;
};

class TDCListComboBox : public TDCCustomListComboBox {
    Q_OBJECT
public:
    explicit TDCListComboBox(QWidget* parent = nullptr) : TDCCustomListComboBox(parent) {}
};
