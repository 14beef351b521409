// Helpers shared by the part-list editor, the article editor and the article search.
#pragma once
#include <QString>

// Helpers shared by the part-list editor, the article editor and the article search.

// The rows of an order or part-list grid as the tax-rate choice reads them
// (the line grid implements it): row 0 holds the titles.
class IOrderLineSource {
public:
    virtual ~IOrderLineSource() = default;
    virtual int RowCount() const = 0;
    // The line code of column 0 (its first character is the line type).
    virtual QString LineCode(int row) const = 0;
    // The text of a field's cell ("Steuer"); empty when the grid lacks the field.
    virtual QString FieldText(int row, const QString& fieldName) const = 0;
};

// base folder + "L2ROOT_PARTS/", created with its parents when missing; an empty
// base raises EFileError "Das Verzeichnis kann nicht erstellt werden".
QString GetPartsRootFolder(const QString& baseFolder);
// The text read as a number (unreadable: 0), formatted with "##.00" and read back.
double RoundTextTo2(const QString& text);
// The tax rate most priced lines use: taxRate2 when more lines carry it, taxRate1
// when more carry that, taxRate2 on a tie with lines counted, 0 when none has
// either. Rates compare after rounding to two decimals, within 0.001.
double GetDominantTaxRate(const IOrderLineSource& grid, double taxRate1, double taxRate2);
