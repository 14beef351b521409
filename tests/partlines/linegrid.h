// Test support: a line grid with the part-list columns, and lines written into it.
#pragma once
#include "partlines/datagridmodel.h"

#include <QStringList>
#include <memory>

// A line grid with the code column and the given field columns, `rows` data rows.
inline std::unique_ptr<TDataGridModel> MakeLineGrid(const QStringList& fields, int rows = 1)
{
    auto grid = std::make_unique<TDataGridModel>();
    grid->Columns().Clear();
    grid->Columns().Add()->SetFieldName(QStringLiteral("TColumn-1"));
    for (const QString& f : fields)
        grid->Columns().Add()->SetFieldName(f);
    grid->SetRowCount(rows + 1);
    return grid;
}

inline const QStringList& PartListFields()
{
    static const QStringList fields = {"Pos.", "Stueck", "Einheit", "Bezeichnung1", "Artikelnummer", "Seriennummer",
                                       "Einzelbetrag", "SummeBetrag", "ID_Artikel", "intern", "Steuer"};
    return fields;
}

// Writes "field=value" pairs into a row.
inline void SetLine(TDataGridModel& grid, int row, std::initializer_list<std::pair<const char*, QString>> cells)
{
    for (const auto& [field, value] : cells) {
        if (QLatin1String(field) == QLatin1String("code"))
            grid.SetCells(0, row, value);
        else
            grid.SetFieldCell(QString::fromLatin1(field), row, value);
    }
}
