// Parts root folder, rounding text to two places, and the dominant tax rate.
#include "foundation/orderhelpers.h"

#include "foundation/fileutils.h"
#include "foundation/folders.h"
#include "foundation/strutils.h"
#include "platform/numfmt.h"

namespace {

// Lines without a price of their own: "a", "t", "-" and character 129.
bool HasOwnPrice(const QString& code)
{
    // A line without a code counts as priced; the test also keeps at(0) off an empty string.
    if (code.isEmpty())
        return true;
    const char16_t type = code.at(0).unicode();
    return type != u'a' && type != u't' && type != u'-' && type != 0x81;
}

double Round2(double value)
{
    // The rounding is that of the number format: the value is written as text and read back.
    return SafeStrToFloat(FormatFloat(QStringLiteral("##.00"), value));
}

bool SameRate(double a, double b)
{
    return IsNearZero(a - b);
}
}

QString GetPartsRootFolder(const QString& baseFolder)
{
    // Tested before the path is built, since an empty base would put the parts folder somewhere
    // unintended.
    if (baseFolder.isEmpty())
        throw EFileError(QStringLiteral("Das Verzeichnis kann nicht erstellt werden"), EFileError::PathNotFound);
    const QString folder = IncludeBackslash(baseFolder) + QStringLiteral("L2ROOT_PARTS/");
    if (!FolderExists(folder))
        ForceFolder(folder);
    return folder;
}

double RoundTextTo2(const QString& text)
{
    return Round2(SafeStrToFloat(text));
}

double GetDominantTaxRate(const IOrderLineSource& grid, double taxRate1, double taxRate2)
{
    const double rate1 = Round2(taxRate1);
    const double rate2 = Round2(taxRate2);
    int count1 = 0;
    int count2 = 0;
    const QString taxField = QStringLiteral("Steuer");
    for (int row = 1; row < grid.RowCount(); ++row) {
        if (!HasOwnPrice(grid.LineCode(row)))
            continue;
        const double t = RoundTextTo2(grid.FieldText(row, taxField));
        // Rate 2 is tested first, so when both rates round to the same value every match counts
        // for rate 2.
        if (SameRate(t, rate2))
            ++count2;
        else if (SameRate(t, rate1))
            ++count1;
    }
    // With rates 19 and 7 and cells 19, 19 and 7, count1 is 2 and count2 is 1, so 19 is the
    // answer. The caller's own value is returned, not the rounded one.
    if (count2 > count1)
        return taxRate2;
    if (count1 > count2)
        return taxRate1;
    return count2 > 0 ? taxRate2 : 0;
}
