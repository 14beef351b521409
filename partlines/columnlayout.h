// The line grid's column layout and widths as component streams.
#pragma once
#include <QByteArray>

class TDataGridColumns;
class TDataGridModel;

// Carries a column collection through component streaming; it neither creates nor frees it.
class TColumnsWrapper {
public:
    explicit TColumnsWrapper(TDataGridColumns* columns) : Columns(columns) {}
    TDataGridColumns* Columns;
};

// The full layout of the grid's columns as a component stream ("TPF0", an unnamed
// TColumnsWrapper with its Columns collection).
QByteArray SaveColumnsToStream(TDataGridModel& grid);
// Merges (or with FullColumnsStreaming replaces) the stored columns; the stream is parsed
// whole first, so one that does not parse changes no column. Throws EReadError after the
// clean-up (widths applied, OnChangeColumnsLayout fired) when it does not parse.
void LoadColumnsFromStream(TDataGridModel& grid, const QByteArray& bytes);
// "FieldName=width" lines joined by CR LF; a later namesake replaces the earlier line.
QByteArray SaveWidthsToStream(const TDataGridModel& grid);
// Widths by field name (any case); non-numbers give 20; never raises.
void LoadWidthsFromStream(TDataGridModel& grid, const QByteArray& bytes, bool keepHidden);
