#include "manager/articletable.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "documents/adressextrasetup.h"
#include "foundation/formsetup.h"
#include "platform/db/dataset.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/gridcolumns.h"

void MoveDataSetByKey(db::DataSet* dataSet, int pageRows, int& key, Qt::KeyboardModifiers shift)
{
    if (!dataSet || !dataSet->Active())
        return;
    const Qt::KeyboardModifiers mods = shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods == Qt::NoModifier) {
        switch (key) {
        case Qt::Key_PageUp: dataSet->MoveBy(-pageRows); break;
        case Qt::Key_PageDown: dataSet->MoveBy(pageRows); break;
        case Qt::Key_Up: dataSet->Prior(); break;
        case Qt::Key_Down: dataSet->Next(); break;
        default: break;
        }
    } else if (mods & Qt::ControlModifier) {
        if (key == Qt::Key_End)
            dataSet->Last();
        else if (key == Qt::Key_Home)
            dataSet->First();
    }
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Up || key == Qt::Key_Down)
        key = 0;
}

void ScaleFinderGridFonts(const QList<TI_CustomDBGrid*>& grids, int baseSize)
{
    if (IsFormSetupDisabled())
        return;
    for (TI_CustomDBGrid* grid : grids) {
        if (!grid)
            continue;
        const QScreen* screen = grid->screen() ? grid->screen() : QGuiApplication::primaryScreen();
        const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
        const int size = ScaleFontSizeToDpi(baseSize, dpi / 96.0, dpi);
        dbgrids::TDBGridColumns* columns = grid->Columns();
        columns->BeginUpdate();
        dbgrids::TGridFont gridTitle = grid->TitleFont();   // column titles take their size from it
        gridTitle.Font.setPointSize(size);
        grid->SetTitleFont(gridTitle);
        for (int i = 0; i < columns->Count(); ++i) {
            dbgrids::TColumn* c = columns->Items(i);
            dbgrids::TGridFont title = c->Title()->Font();
            title.Font.setPointSize(size);
            c->Title()->SetFont(title);
            dbgrids::TGridFont font = c->Font();
            font.Font.setPointSize(size);
            c->SetFont(font);
        }
        columns->EndUpdate();
        if (columns->Count() == 0)
            continue;
        const int height = GetFontRowHeight(columns->Items(0)->Font().Font);
        if (height != grid->DefaultRowHeight()) {
            grid->SetOptions(grid->Options() | Opt(dgUserRowHeight));
            grid->SetDefaultRowHeight(height);
        }
    }
}

QWidget* ControlUnderPoint(const QList<QWidget*>& controls, const QPoint& globalPos)
{
    for (QWidget* w : controls) {
        if (!w || !w->isVisible() || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus)
            continue;
        const QPoint p = w->mapFromGlobal(globalPos);
        if (p.x() >= 0 && p.y() >= 0 && p.x() <= w->width() && p.y() <= w->height())
            return w;
    }
    return nullptr;
}

QWidget* ControlUnderCursor(const QList<QWidget*>& controls)
{
    return ControlUnderPoint(controls, QCursor::pos());
}

void SetMatchCode(db::DataSet* dataSet, const QString& text)
{
    dataSet->FieldByName("MATCH0")->SetAsString(text.trimmed());
}

QString GetMatchCode(db::DataSet* dataSet)
{
    return dataSet->FieldByName("MATCH0")->AsString();
}
