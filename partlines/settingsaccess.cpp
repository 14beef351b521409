#include "partlines/settingsaccess.h"

#include "partlines/currency.h"
#include "partlines/pricegroups.h"

// Until the settings object exists the groups are the built-in ones and the
// marker is the second currency's text of the currency setup.
const TPartsGroup& SettingsPriceGroups()
{
    static const TPartsGroup groups;
    return groups;
}

bool SecondCurrencySuffix(QString& suffix)
{
    suffix = KVCurrencySetup().AlterCurrency.Text;
    return true;
}
