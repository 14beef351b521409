// The named column layouts of the list print, kept in "USERGRIDOUT.TXT".
#pragma once
#include <QByteArray>
#include <QString>

#include "platform/db/memtable.h"

// The named column layouts of the list print, per grid: a table of "Grid" (grid
// name and layout key), "User" (the layout's name), "ID", "Colums" (the column
// stream) and "Lines", kept in "USERGRIDOUT.TXT" in the program folder as UTF-8
// CSV: a header line, one CR LF line per record, every field quoted with its
// escapes, "Colums" in Base64.
class TGridOutLayouts {
public:
    TGridOutLayouts();

    db::MemTable& Table() { return table_; }
    static QString DefaultFileName();

    // Records that cannot be read are skipped; a missing file gives an empty table.
    void LoadFromFile(const QString& fileName);
    // Written whole; throws the file error.
    void SaveToFile(const QString& fileName);
    QByteArray SaveToBytes();
    void LoadFromBytes(const QByteArray& bytes);

    // Shows only the layouts of one grid.
    void ShowGrid(const QString& gridKey);
    // Appends a layout of the shown grid and makes it current.
    void Append(const QString& userName, const QByteArray& columns);
    // Swaps the current layout with its neighbour (-1 up, +1 down); false at the ends.
    bool Move(int direction);

private:
    int nextId();
    db::MemTable table_;
    QString gridKey_;
};
