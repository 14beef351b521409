#pragma once
#include <QString>

class TPartsGroup;

// What the article objects take from the program's settings object: its price
// groups and the marker text of the second currency.
const TPartsGroup& SettingsPriceGroups();
// False when there is no settings object.
bool SecondCurrencySuffix(QString& suffix);
