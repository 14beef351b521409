// The extra address texts kept in an address's memo, and which one the settings choose.
#pragma once
#include <QString>
#include <array>

namespace db { class DataSet; }

// The extra address texts the suite keeps in an address's memo "MEMO" behind a
// marker line, and the date-time of its field "adr_47_".
class TAdressExObject {
public:
    static constexpr int TextCount = 21;
    static const QString Marker;   // "@@@TAdressExObject@@@##||//$75176"

    // Never raises: what cannot be read stays empty (and 0).
    void LoadFromRecord(db::DataSet& dataSet);
    QString GetText(int index) const;
    void SetText(int index, const QString& text);
    double DateTime = 0;
    // The memo as one text without line breaks.
    static QString GetPlainMemo(db::DataSet& dataSet);

private:
    std::array<QString, TextCount> texts_;
};

// The index (0 to 9) of the extra address text chosen by the settings, 21 for none.
void SetAddressExTextIndex(int index);
int AddressExTextIndex();
// The chosen extra address text of the dataset's current record; empty when no
// text is chosen (the record is then not read).
QString GetAddressExText(db::DataSet& dataSet);
