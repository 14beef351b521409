// The HTML text block of mails: the text and six layout values.
#pragma once
#include <QString>

class TSettingsRows;
namespace db { class DataSet; }

// The HTML text block of mails: the text and six layout values. Kept in two
// settings rows (text in one memo, values as six lines in another) or in the
// fields "HTML_TextPart" and "HTML_OtherPart" of a record.
class THTML {
public:
    QString Text;
    double Value1 = 0;
    double Value2 = 0;
    bool Switch1 = false;
    bool Switch2 = false;
    bool Switch3 = false;
    int Mode = 2;

    // Rows above 0 are settings rows; 0 means the record's field; a negative
    // values row leaves the values at 0. Errors are dropped.
    void LoadFromTable(db::DataSet& table, int textRow, int valuesRow);
    void LoadFromRows(TSettingsRows& rows, int textRow, int valuesRow);
    void SaveToTable(db::DataSet& table, int textRow, int valuesRow) const;

    // The six value lines and back.
    QString ValuesText() const;
    void SetValuesText(const QString& memo);
};
