// An address's contact table in a grid of extra address columns; its fax numbers and mail.
#pragma once
#include <QString>
#include <functional>
#include <memory>

class TDataGridModel;

// An address's contact table in a detached line grid with the extra address columns:
// column 0 a narrow key column, columns 1 onward the extra columns, contact rows from row 1.
class TAdressDataGrid {
public:
    TAdressDataGrid();
    ~TAdressDataGrid();

    // The grid columns from the extra address setup; `gridWidth` is shared among the
    // columns after the key column, `dotsPerInch` scales the font down.
    void SetupColumns(int gridWidth = 0, double dotsPerInch = 96);
    // One contact per line, fields separated by "@|@"; other text is read as CSV.
    void Load(const QString& contactTable);
    QString Cells(int col, int row) const;
    QString ColumnCaption(int col) const;
    int ColCount() const;
    int RowCount() const;
    TDataGridModel& Grid() { return *grid_; }

private:
    std::unique_ptr<TDataGridModel> grid_;
};

// A column of a person's name: its caption holds "name", "vorname", "ansprech",
// "contact", "anrede", "title" or a like word, in any case.
bool IsNameColumn(const QString& caption);

// Calls `callback` once per fax number or mail address of the contact table, as
// "Name, number" (the person's name columns, a comma, a blank and the entry).
void ForEachFaxOrMail(const QString& contactTable, const std::function<void(const QString& entry)>& callback);
