#pragma once
#include <QPointer>

#include "uikit/formbase.h"

class TI_CustomDBGrid;

// The base of the column chooser the grid opens by its registered class name
// "TFColSelectFrm": it gets the grid and the layout key before it is shown.
class TColSelectBase : public TForm {
    Q_OBJECT
public:
    explicit TColSelectBase(QWidget* parent = nullptr, const QString& name = QString()) : TForm(parent, name) {}
    ~TColSelectBase() override;

    virtual void SetGrid(TI_CustomDBGrid* grid, const QString& layoutKey)
    {
        Grid = grid;
        LayoutKey = layoutKey;
    }
    TI_CustomDBGrid* Grid = nullptr;
    QString LayoutKey;
    bool HideLayoutButtons = false;

    // The chooser open at the moment in this process (none when closed).
    static TColSelectBase* Open();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
