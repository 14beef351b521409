// Extra contact columns of addresses, address insert options and font sizes for rows.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class QFont;

// One extra contact column of addresses.
struct TColProp {
    QString Caption;
    std::uint8_t Style = 0;          // bold 1, italic 2, underline 4, strike-out 8
    int Width = 0;
    std::shared_ptr<QStringList> Values;   // line j labels data row j
    int FieldIndex = 0;              // field of a contact row, counted from 1
};

// The extra contact columns of addresses, configured once for the database
// (settings row 752: header text and a CSV memo).
class TAdressExtraSetup {
public:
    bool AnyValueList = false;
    int MaxValueCount = 0;
    bool NamesOnly = false;
    QStringList NameFields;
    std::uint8_t ShortMode = 0;

    // Replaces the column set; header "NamesOnly<br>name fields<br>short mode".
    // Never raises: an error keeps the columns read so far, then the defaults.
    void LoadFromStream(const QByteArray& stream, const QString& header);
    int Count() const { return int(columns_.size()); }
    // A copy of the column (the value list is shared); an empty column outside the set.
    TColProp GetColumn(int index) const;
    QString GetValue(int column, int line) const;
    // The five default columns when the set is empty.
    void EnsureDefaults();

private:
    void clear();
    std::vector<TColProp> columns_;
};

TAdressExtraSetup& GetAdressExtraSetup();

// Three options for inserting addresses (0, 2 and 3 until the settings load sets them).
void SetAdressInsertOptions(std::uint8_t a, std::uint8_t b, std::uint8_t c);
void GetAdressInsertOptions(std::uint8_t& a, std::uint8_t& b, std::uint8_t& c);

// A font size that never grows on screens above 96 dots per inch: the larger of
// size and Floor(size / (dpi / 96)).
int ScaleDownFontSize(int size, double dotsPerInch);
// The larger of size and Floor(factor * ScaleDownFontSize(size)).
int ScaleFontSizeToDpi(int size, double factor, double dotsPerInch);
// The row height a font needs: the height of "Wg" in it, times 1.4, rounded up.
int GetFontRowHeight(const QFont& font);
