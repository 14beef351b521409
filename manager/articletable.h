// Small routines of the article windows: paging, grid fonts, indexes and column searches.
#pragma once
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <Qt>

class QWidget;
class TI_CustomDBGrid;
namespace db { class DataSet; class Field; struct IndexDef; }
namespace dbgrids { class TColumn; }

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

// Index selection, keyed search and the column search of article grids: filters
// from a typed value and pick lists for the stock and group columns.

// Result of a column search: the text the grid shows afterwards and the flags.
struct TLocateResult {
    enum : int { lrFiltered = 1, lrHandled = 2, lrEmpty = 4 };
    QString Text;
    int Flags = 0;
};

void SetScoped(db::DataSet* dataSet, bool value);
QString GetIndexName(db::DataSet* dataSet);
void SetIndexName(db::DataSet* dataSet, const QString& name);
QList<db::IndexDef> GetIndexDefs(db::DataSet* dataSet);
// Mode 0: the value located in the field named like the active index, without
// regard to case and as a prefix; mode 1: exact; other modes and no index: false.
bool LocateOnIndex(db::DataSet* dataSet, const QVariant& value, int mode);
// A seek on the active index (mode 1 exact, else the nearest key); answers whether the key was found.
bool FindKeyText(db::DataSet* dataSet, const QString& text, int mode);
bool FindKeyVariant(db::DataSet* dataSet, const QVariant& value, int mode);

void SetColumnIndexed(dbgrids::TColumn* column);
// 0 none, 1 ascending, 2 descending; other values are ignored.
void SetColumnIndexStyle(dbgrids::TColumn* column, int style);
// Makes the first index named like the column's field (or like the index the name
// map gives for it: lines "FIELD=INDEX") active and marks the column; empty name
// when none matches.
void ActivateIndexForColumn(dbgrids::TColumn* column, const QStringList& nameMap, QString& indexName);

QString GetListFinderClassName();
QString GetEditFinderClassName();
// The column search's pick list of ARTN (when enabled), LAART and GRUP.
void BuildColumnPickList(QStringList& showValues, QStringList& keyValues, db::Field* field);
bool FieldNameInList(const QString& fieldName, const QString& list);
// The column search of article grids (see TLocateResult).
void LocateByColumnFilter(TI_CustomDBGrid* grid, bool secondCurrency, db::DataSet* dataSet, TLocateResult& result,
                          QString& text, bool& handled, const QVariant& value, const QString& fieldName);
// Sets the filter that the typed value gives for the field (none: the VK range);
// an invalid value keeps the previous filter. Answers whether records are left.
bool BuildColumnFilter(db::DataSet* dataSet, const QString& fieldName, const QString& value, bool partial,
                       bool secondCurrency);
