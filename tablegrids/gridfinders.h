// Column search dialogs that grids with automatic search open under the current cell.
#pragma once
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include "uikit/formbase.h"

class QLabel;
class QListWidget;
class QSizeGrip;
class QWheelEvent;
class TDCChoiceEdit;
class TDCComboBox;
class TDCDateEdit;
class TFlatButton;

// ---- Column search dialogs ------------------------------------------------------------
// A grid with automatic search opens one of these by class name under the
// current cell, shows it modally and takes the key, value and text picked.

// The base of the search dialogs: what the grid fills and reads, the caption,
// the one search window of the process, keys before the controls, and the
// closing on a press or an activation elsewhere in the program.
class TFCustomGridFinder : public TForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFCustomGridFinder(QWidget* parent = nullptr);
    ~TFCustomGridFinder() override;

    // Screen point of the current cell's top-left corner: Left and Top on show.
    QPoint CellPosition;
    QStringList Items;
    // One value per item; missing lines give an empty value.
    QStringList Values;
    QString FieldName;
    QString ResultValue;
    QString ResultText;
    // The desktop work area, read at creation.
    QRect WorkArea;

    // The key field: the start key before the dialog shows (none for a space),
    // 27 after it closed without OK.
    void SetStartKey(QChar key) { key_ = key; }
    // Answers the key field and resets it.
    QChar TakeResultKey();
    // The value belonging to the item (empty when Values is shorter).
    QString ValueAt(int index) const;

    // The search window of the process (none when no dialog lives).
    static TFCustomGridFinder* SearchWindow();

    void done(int r) override;

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A key before the focused control; true when it was used there.
    virtual bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    // Enter of the dialog ("&Suchen" too).
    virtual void Confirm() {}
    // A double click on one of the dialog's controls.
    virtual void ControlDoubleClick(QWidget* control) { Q_UNUSED(control); }
    // Puts the caret where the show wants it; runs again after the dialog's
    // first activation, whose focus-in selects the whole text.
    virtual void PlaceCaret() {}
    bool event(QEvent* event) override;
    // A wheel turn over the dialog; true when used.
    virtual bool WheelTurn(QWheelEvent* event)
    {
        Q_UNUSED(event);
        return false;
    }
    // Builds the button panel ("&Suchen", "Abbrechen") and lets every control
    // of the form pass its keys through FormKeyDown first.
    QWidget* MakeButtonPanel();
    void InstallKeyPreview();
    // Closes with OK when `ok`, else with cancel.
    void Finish(bool ok) { done(ok ? mrOk : mrCancel); }
    // A start key that types: above 32; else the clipboard's first line (at most 255 characters).
    QString StartText(QChar key) const;

public:
    TFlatButton* Ffind = nullptr;
    TFlatButton* fcancel = nullptr;

private:
    friend class TFinderOutsideFilter;
    // A press on another window's frame or another window's activation.
    void OutsideClose();
    QChar key_;
    bool closing_ = false;
    bool activated_ = false;
    QObject* outsideFilter_ = nullptr;
};

// One entry of a list with type-ahead search.
class TFGridFinderListClass : public TFCustomGridFinder {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFGridFinderListClass(QWidget* parent = nullptr);

    QListWidget* ListBox = nullptr;
    TDCChoiceEdit* DCF = nullptr;
    QSizeGrip* Grip = nullptr;
    // "TFGridFinderListClass." + MD5 of FieldName.
    QString PlacementKey() const;
    // Searches from the item after the last hit (F3); nothing without a hit.
    void SearchNext();

protected:
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers) override;
    void Confirm() override;
    void PlaceCaret() override;
    bool WheelTurn(QWheelEvent* event) override;

private:
    void SearchFrom(int start);
    void MoveSelection(int step);
    QStringList keys_;   // the items trimmed, in upper case
    int nextStart_ = -1;
};

// A free text.
class TFGridFinderEditClass : public TFCustomGridFinder {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFGridFinderEditClass(QWidget* parent = nullptr);
    TDCChoiceEdit* dctext = nullptr;

protected:
    void FormShow() override;
    void PlaceCaret() override;
    void Confirm() override;
};

// A text typed or chosen from a drop-down list.
class TFGridFinderComboClass : public TFCustomGridFinder {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFGridFinderComboClass(QWidget* parent = nullptr);
    TDCComboBox* dcc = nullptr;

protected:
    void FormShow() override;
    void PlaceCaret() override;
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers) override;
    void Confirm() override;
};

// A date.
class TFGridFinderDateClass : public TFCustomGridFinder {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFGridFinderDateClass(QWidget* parent = nullptr);
    QLabel* Label = nullptr;
    TDCDateEdit* IDateEdit = nullptr;

protected:
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers) override;
    void Confirm() override;
    void ControlDoubleClick(QWidget* control) override;
    void PlaceCaret() override;
};

// Type-ahead over keys (items trimmed, in upper case) for the upper-case
// search text from `start`: items beginning with it, items containing it,
// then both again from the first item. -1 when none matches.
int FindGridFinderItem(const QStringList& keys, const QString& search, int start);

// Registers the base and the four dialogs under their class names.
void RegisterGridFinders();

// What the grid hands a search dialog and what it gets back.
struct TGridFinderSearch {
    QPoint Position;
    QStringList Items;
    QStringList Values;
    QString FieldName;
    QChar Key;   // in: the start key (none for a space); out: the result key
    QString ResultValue;
    QString ResultText;
};
// The name is registered as a search dialog class.
bool IsGridFinderClass(const QString& className);
// Creates the registered dialog class, fills it, shows it modally, takes its
// results and frees it. False (nothing shown) when the name is no search dialog.
bool RunGridFinder(const QString& className, TGridFinderSearch& search);
