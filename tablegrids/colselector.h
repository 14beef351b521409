// The column chooser "Spalten auswählen" and the base the grid opens by name.
#pragma once
#include <QPointer>
#include <vector>

#include "uikit/formbase.h"

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QSlider;
class TFlatCheckBox;
class TFlatPanel;
class TFlatSpeedButton;
class TI_CustomDBGrid;
namespace dbgrids { class TColumn; }

// The base of the column chooser the grid opens by its registered class name
// "TFColSelectFrm": it gets the grid and a text before it is shown.
class TColSelectBase : public TForm {
    Q_OBJECT
public:
    explicit TColSelectBase(QWidget* parent = nullptr, const QString& name = QString()) : TForm(parent, name) {}
    ~TColSelectBase() override;

    virtual void SetGrid(TI_CustomDBGrid* grid, const QString& text)
    {
        Grid = grid;
        Text = text;
    }
    virtual void HideLayoutButtons() {}
    TI_CustomDBGrid* Grid = nullptr;
    QString Text;               // the opener's text (the grid's layout key), kept

    // The chooser open at the moment in this process (none when closed).
    static TColSelectBase* Open();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

// One entry of the chooser's list: the column and its index in the grid's columns.
struct TColumnIndex {
    int Index = -1;
    dbgrids::TColumn* Column = nullptr;
};

// The column chooser "Spalten auswählen".
class TFColSelectFrm : public TColSelectBase {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFColSelectFrm(QWidget* parent = nullptr);
    ~TFColSelectFrm() override;
    void HideLayoutButtons() override;

    QListWidget* Lb;
    QComboBox *alt, *ald;
    QLabel* lbpixel;
    QSlider* wc;
    TFlatSpeedButton *fdec, *finc, *ftop, *fbottom, *fequal, *bsave, *bload, *bclose;
    TFlatPanel* fpx;
    TFlatCheckBox *chcolsl, *scrowsl, *scautosize;
    const std::vector<TColumnIndex>& Entries() const { return entries_; }
    dbgrids::TColumn* CurrentColumn() const { return current_; }
    // Set when the dialog shows, cleared by Esc: visibility changes apply while set.
    static bool ApplyFlag;

protected:
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Places the controls so that every caption shows whole in the dialog's fonts.
    void Arrange();
    void FillList();
    void SelectEntry(int row);
    void SetTrackRange();
    void WidthChanged(int value);
    void ClickCheck(QListWidgetItem* item);
    bool ApplyVisibility();
    int CheckedCount() const;
    void MoveEntry(int direction);
    void SetGridOption(int option, bool on);
    void SaveLayout();
    void Escape();

    std::vector<TColumnIndex> entries_;
    dbgrids::TColumn* current_ = nullptr;
    bool filling_ = false;
};

// Opens the registered chooser for the grid (message when it is missing).
void OpenColumnChooser(TI_CustomDBGrid* Grid, const QString& Text, bool HideLayout);
// Registers "TFColSelectFrm" (at the program's start).
void RegisterColumnChooser();
