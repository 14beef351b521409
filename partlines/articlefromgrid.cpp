// Filling an article from a grid line that has none of its own.
#include "partlines/articlefromgrid.h"

#include "foundation/settings.h"
#include "foundation/strutils.h"
#include "partlines/article.h"
#include "partlines/datagridmodel.h"
#include "foundation/pricegroups.h"

// Builds a stand-alone article from the cells of one grid row, starting from a reset object whose
// factor of price group 0 then turns the purchase price into the sales price. A row outside the
// grid is no error: its cells count as empty texts.
void PartFromGridRow(TPartClass& article, const TDataGridModel& grid, bool inSecondCurrency, int row, int lineRef,
                     bool netPrices)
{
    article.Reset(*GetTorvelSettings().PriceGroups, inSecondCurrency, netPrices);
    const bool inside = row >= 0 && row < grid.RowCount();
    auto cell = [&](const char* field) {
        return inside ? grid.FieldCell(QString::fromLatin1(field), row) : QString();
    };
    article.BZK = cell("Bezeichnung1");
    article.BZL.clear();
    article.LineRef = lineRef;
    article.EKEU = SafeStrToFloat(cell("Einzelbetrag"));
    // Needs both the factor set by Reset and the EKEU of the line before, so it has to stay behind
    // them.
    article.VKEU = ApplyFactor(article.CalcFactor, article.EKEU);
    article.MWST = SafeStrToFloat(cell("Steuer"));
    // Cells is called directly here, without the row check of the cell helper, so it needs its
    // own.
    article.Memo = inside ? TextToLines(grid.Cells(-2, row)) : QStringList();
    article.ARTN = cell("Artikelnummer");
    article.EINH = cell("Einheit");
    article.BSTN = cell("BestellNummer");
    article.GRUP = 0;
    article.LAART = true;
    article.NotFromGrid = false;
    article.FLAGA = 0;
    article.FlagB1 = false;
    article.WEIGHT = 0;
    article.PackUnit = TPartVPE();
    article.EAN.clear();
}
