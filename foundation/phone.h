// The canonical phone-number form of the workstation, and country dial codes.
#pragma once
#include <QString>

// The parts of the canonical phone-number form of this workstation, two sets of
// three texts kept in "KORVA.INI" (section "Canonical.<set>", keys "0", "1", "2"):
//   part 0: the own area code, put in front of a number that has none;
//   part 1: a prefix put in front of every result (e.g. the digit for an outside line);
//   part 2: "1" for the international form, anything else for the national form.
class TCanonical {
public:
    static constexpr int SetCount = 2;
    static constexpr int PartCount = 3;

    QString GetPart(int set, int part) const;
    void SetPart(int set, int part, const QString& text);

    // Missing keys give empty texts. Errors of the settings file reach the caller.
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName) const;

private:
    QString parts_[SetCount][PartCount];
};

// The workstation's parts, loaded from "KORVA.INI" in the program folder on first use.
TCanonical& GlobalCanonical();
// Reads the workstation's parts again (at program start); a file that cannot be read leaves them empty.
void LoadGlobalCanonical();

// The country calling code of the user's locale (LC_TELEPHONE); 49 when it cannot be read.
int GetCountryDialCode();
// "+" followed by the code and a blank.
QString GetCountryDialPrefix();

// The number in the canonical form of set 0 or 1 of the workstation's parts.
QString MakeCanonicalPhoneNumber(const QString& number, int set);
// The same with given parts and country calling code.
QString MakeCanonicalPhoneNumber(const TCanonical& parts, const QString& number, int set, int countryCode);
