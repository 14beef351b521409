// How article rows and cells are drawn, filled by the settings load.
#pragma once
#include "platform/colors.h"

#include <QString>

class TPartsGroup;

// The second currency's texts as the article cells show them.
struct TLocalCurrencyInfo {
    QString FinderText = QStringLiteral(" 2.W.");   // the configured text
    QString FieldText = QStringLiteral(" 2.W.");    // the marker text
};

// How article rows and cells are drawn; the settings load fills it.
struct TPartsDataDrawingSetup {
    bool HidePurchasePrices = false;
    TColor ZeroStockColor = 0x00FFC8;
    TColor StockKeptColor = 0x808468;
    TLocalCurrencyInfo CurrencyTexts;
    const TPartsGroup* PriceGroups = nullptr;
};

TPartsDataDrawingSetup& PartsDataDrawingSetup();
