// Where a grid keeps its column layout files and options.
#pragma once
#include <QString>

class TI_CustomDBGrid;

// Where a grid keeps its column layout: "<name>.COL" (the column stream) and
// "<name>.COX" (four option lines) in "USERDEFCOLUMNS" in the program folder.
namespace dbgrids {

// The layout folder with a trailing "/".
QString GetLayoutFolder();
// The grid's ".COL" file: "<key>.COL" for an absolute key, else the executable's
// file name, the grid's name and the key in the layout folder (after
// ResolveLayoutFile). Empty when a relative key holds "/" or "\".
QString GetLayoutFileName(TI_CustomDBGrid* Grid, bool ForReading);
// Creates the layout folder and moves an older ".COL"/".COX" of that name from
// the program folder into it. Errors are swallowed.
void ResolveLayoutFile(const QString& FileName);
// The ".COX" beside a ".COL".
QString LayoutOptionsFileName(const QString& colFileName);
// Writes the four option lines of the grid (lines, current field, auto-size).
void SaveLayoutOptions(TI_CustomDBGrid* Grid, const QString& FileName);

} // namespace dbgrids
