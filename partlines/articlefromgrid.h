// Filling an article from a grid line that has no article of its own.
#pragma once

class TPartClass;
class TDataGridModel;

// Fills an article from a grid line that has no article of its own: name, unit price as
// purchase price, sales price by the factor of price group 0, tax rate, the second text
// line as memo, article and order number, unit; stock-kept, no flags, weight, packing
// unit or EAN.
void PartFromGridRow(TPartClass& article, const TDataGridModel& grid, bool inSecondCurrency, int row, int lineRef,
                     bool netPrices);
