// The column chooser of a table grid as a user opens it: a right click on a column title.
#pragma once
#include <QListWidget>
#include <functional>
#include <optional>

#include "support/widgetkit.h"
#include "tablegrids/colselector.h"
#include "tablegrids/dbgrid.h"
#include "uikit/flatcontrols.h"
#include "uikit/formbase.h"

// Runs `steps` inside the column chooser that `open` opens; false when none opened.
inline bool InColumnChooser(const std::function<void()>& open, const std::function<void(TFColSelectFrm*)>& steps)
{
    RegisterColumnChooser();
    bool opened = false;
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* chooser = qobject_cast<TFColSelectFrm*>(form);
        if (!chooser)
            return std::nullopt;
        opened = true;
        chooser->show();
        widgetkit::ProcessEvents();
        steps(chooser);
        chooser->hide();
        return chooser->ModalResult();
    });
    open();
    widgetkit::ProcessEvents();
    SetModalFormHook({});
    return opened;
}

// Right-clicks the title of the grid's first column, as a user opens the chooser.
inline bool DriveColumnChooser(TI_CustomDBGrid* grid, const std::function<void(TFColSelectFrm*)>& steps)
{
    return InColumnChooser(
        [grid] {
            widgetkit::MouseClick(grid->viewport(), grid->GetCellRect(grid->IndicatorOffset(), 0).center(),
                                  Qt::RightButton);
        },
        steps);
}

// The chooser's entry with the caption `text`, -1 when there is none.
inline int ChooserEntry(TFColSelectFrm* chooser, const QString& text)
{
    for (int i = 0; i < chooser->Lb->count(); ++i)
        if (chooser->Lb->item(i)->text() == text)
            return i;
    return -1;
}

// Selects the entry `row` by a click on its text.
inline void SelectEntry(TFColSelectFrm* chooser, int row)
{
    widgetkit::MouseClick(chooser->Lb->viewport(), chooser->Lb->visualItemRect(chooser->Lb->item(row)).center());
}

inline void ClickButton(TFlatSpeedButton* button) { widgetkit::MouseClick(button, button->rect().center()); }
