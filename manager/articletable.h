#pragma once
#include <QList>
#include <QPoint>
#include <QString>
#include <Qt>

class QWidget;
class TI_CustomDBGrid;
namespace db { class DataSet; }

// Small routines of the article windows: keyboard paging of a dataset, the
// finder grid's fonts, the control under the mouse and the match code of an
// article record.

// Pages an open dataset by a key: without modifiers PgUp/PgDn move pageRows
// records, Up/Down one; Ctrl+Home/Ctrl+End go to the first/last record. PgUp,
// PgDn, Up and Down are always swallowed (key := 0).
void MoveDataSetByKey(db::DataSet* dataSet, int pageRows, int& key, Qt::KeyboardModifiers shift);

// Every column's title and cell font get ScaleFontSizeToDpi(baseSize, screen dpi / 96);
// a row height the first column's font needs becomes the grid's fixed row height.
// Nothing while the form set-up is locked.
void ScaleFinderGridFonts(const QList<TI_CustomDBGrid*>& grids, int baseSize);

// The first control whose bounds (edges included) hold the point, or the mouse
// position, and that can take the focus; nullptr when none.
QWidget* ControlUnderPoint(const QList<QWidget*>& controls, const QPoint& globalPos);
QWidget* ControlUnderCursor(const QList<QWidget*>& controls);

// The modifier keys held now: GetKeyboardShiftState of platform/seams.

// The article's match code (field MATCH0); set trimmed.
void SetMatchCode(db::DataSet* dataSet, const QString& text);
QString GetMatchCode(db::DataSet* dataSet);
