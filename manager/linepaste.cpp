// Pasting transfer lines into a grid, adapted to its prices; the clipboard line's preview.
#include "manager/linepaste.h"

#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "foundation/strutils.h"
#include "partlines/article.h"
#include "partlines/cellnumber.h"
#include "foundation/currency.h"
#include "partlines/datagridmodel.h"
#include "longtext/storage/l2data.h"
#include "platform/numfmt.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <cmath>

namespace {

// Turns transfer lines from the clipboard or a stream into grid rows and shows what the first of
// them holds. The paste loads the lines, lets a one-shot filter choose among them, then fits
// quantity, tax and price of each to the grid and writes it. ConvertPrice serves paste and preview
// alike, while long texts pass through PeerLongTextFile, which accepts only files under two
// folders. The filter lives in one static shared by the whole program: it has to be set before the
// paste that is to use it, and that paste's finishing step clears it.
TPasteFilter& Filter()
{
    static TPasteFilter filter;
    return filter;
}

// Only these six text columns count, so a row with just a quantity or a price still passes as
// empty. A negative index means the grid lacks the column. The paste asks this of a single data
// row, to fill it instead of leaving it blank above the pasted ones.
bool LineIsEmpty(const TDataGridModel& grid, const TLineColumnIndexes& c, int row)
{
    for (int col : {c.Bezeichnung1, c.Bezeichnung2, c.Artikelnummer, c.benutzer, c.Seriennummer, c.BestellNummer})
        if (col >= 0 && !grid.Cells(col, row).isEmpty())
            return false;
    return true;
}

// Net or gross, then main or second currency, as a pasted line's price, exactly.
TExactAmount ConvertPrice(const TDataGridLine& l, TExactAmount p, double rate, bool targetNet, bool targetSecond)
{
    // Tax comes first, currency second. A net price of 100 at 19 % becomes 119 for a gross grid, a
    // gross 119 becomes 100 for a net one; when both sides are alike the price passes untouched.
    if (l.Isnetto && !targetNet)
        p = AddPercent(1, p, TExactAmount::FromDouble(rate));
    else if (!l.Isnetto && targetNet)
        p = RemovePercent(1, p, TExactAmount::FromDouble(rate));
    if (l.DM && !targetSecond)
        p = DivideByCurrencyFactor(p);
    else if (!l.DM && targetSecond)
        p = MultiplyByCurrencyFactor(p);
    return p;
}

// A converted price in the amount format (rounded half away from zero), rounded as a typed unit price.
QString ConvertedPriceText(const TExactAmount& value)
{
    QString text = value.Format(GetAmountFormat());
    RoundPriceText(text, true, 1);
    return text;
}

// An unconverted price: its own decimals kept, rounded as a typed unit price.
QString UnitPriceText(const QString& price)
{
    QString text = FormatNumberTextKeepingDecimals(GetAmountFormat(), price);
    RoundPriceText(text, true, 1);
    return text;
}

// Qt keeps override cursors on a stack, so each set needs its restore; the destructor gives it on
// early returns and exceptions too. The cast keeps both calls away from a program that runs
// without a GUI application.
struct TBusyCursor {
    TBusyCursor()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~TBusyCursor()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::restoreOverrideCursor();
    }
};

}   // namespace

QString PeerLongTextFile(const QString& name, const QString& folder)
{
    if (name.isEmpty())
        return {};
    QString candidate = name;
    if (!folder.isEmpty() && !QFileInfo::exists(name)) {
        // Names may come with either kind of slash, so both split. With the folder /peer, the
        // missing name C:\work\ab12\text.rvf becomes /peer/ab12/text.rvf.
        const QStringList parts = name.split(QRegularExpression(QStringLiteral("[\\\\/]")));
        if (parts.size() < 2)
            return {};
        const QString dir = parts[parts.size() - 2], file = parts.last();
        for (const QString& part : {dir, file})
            if (part.isEmpty() || part == u"." || part == u"..")
                return {};
        candidate = QDir(folder).filePath(dir + QLatin1Char('/') + file);
    }
    // canonicalFilePath resolves links and dot parts and answers an empty text for a missing file,
    // so such a name ends here and the folder test below compares real locations.
    const QString canonical = QFileInfo(candidate).canonicalFilePath();
    if (canonical.isEmpty() || !canonical.endsWith(QLatin1String(".RVF"), Qt::CaseInsensitive))
        return {};
    for (const QString& root : {folder, GetL2TempFolder()}) {
        // An empty base must be skipped: its prefix would be a bare slash, with which any absolute
        // Unix path starts. The slash added to the base keeps /data/texts2/a.rvf from passing as a
        // file under /data/texts.
        const QString base = root.isEmpty() ? QString() : QFileInfo(root).canonicalFilePath();
        if (!base.isEmpty() && canonical.startsWith(base + QLatin1Char('/')))
            return canonical;
    }
    return {};
}

void SetPasteFilter(TPasteFilter filter) { Filter() = std::move(filter); }

int PasteDataGridLines(TDataGridModel& grid, const TPasteOptions& o)
{
    int last = 1;
    if (grid.Row() < grid.FixedRows() || grid.Row() >= grid.RowCount())
        return last;
    TBusyCursor busy;
    TLineColumnIndexes c;
    GetLineColumnIndexes(grid, c);
    TExDataGridLines lines;
    lines.LoadFromClipboard(GlobalDataIdent(), o.Stream);
    const int count = lines.Count();
    // When the discount column has a negative width and at least one line carries a discount,
    // discounts are worked into the prices of the whole paste: 100 less 10 % goes in as 90, and
    // the discount cell is not written.
    bool fold = false;
    if (c.Rabatt >= 0 && grid.ColWidths(c.Rabatt) < 0)
        for (int i = 0; i < count && !fold; ++i)
            fold = !TExactAmount::Parse(lines.Items(i).Rabatt).IsZero();
    // Progress calls start above 50 lines: (0, -1, count) opens them, (row, 0, 0) follows each row
    // written, (0, i + 1, count) each line done, and (0, 0, 0) from finish closes them.
    const bool report = o.OnProgress && count > 50;
    if (report)
        o.OnProgress(0, -1, count);
    // Painting is locked here only when it is not locked yet, and finish releases only this own
    // lock; an outer one stays in force.
    const bool lockPaint = grid.View() && !grid.PaintLocked();
    if (lockPaint)
        grid.SetPaintLocked(true);
    QList<int> include, exclude;
    if (Filter())
        Filter()(lines, include, exclude);
    auto set = [&](int col, int row, const QString& value) {
        if (col >= 0)
            grid.SetCells(col, row, value);
    };
    // A pasted number as its cell takes it; one that is no number, or a number beyond what the
    // cell or its line's amount holds, leaves the cell empty and is named once the paste is done.
    QStringList refused, outOfRange;
    auto name = [&](QStringList& list, int col, const QString& text) {
        list << HtmlEscape(grid.Columns()[col]->Title().Caption() + QStringLiteral(" „") + ShownCellValue(text) +
                           QStringLiteral("“"));
    };
    // Answers false only when a number column refuses the text, which is then emptied. The price
    // alone uses the answer: a refused one must skip the conversion below, which would write a
    // number into the cell again.
    auto number = [&](int col, QString& text) {
        if (col < 0 || grid.Columns()[col]->Format() != cfNumber)
            return true;
        QString taken;
        switch (CheckCellNumberText(text, grid.Columns()[col]->NumericKind, taken)) {
        case TCellNumberCheck::Taken:
            text = taken;
            return true;
        case TCellNumberCheck::NoNumber:
            name(refused, col, text);
            break;
        case TCellNumberCheck::OutOfRange:
            name(outOfRange, col, text);
            break;
        }
        text.clear();
        return false;
    };
    // Runs after the last line and also when an exception cuts the loop short. An exception
    // between BeginUpdate and EndUpdate leaves the update open, hence the check; it is closed
    // before painting resumes and before the callback gets the grid.
    auto finish = [&] {
        if (grid.Updating())
            grid.EndUpdate();
        if (report)
            o.OnProgress(0, 0, 0);
        if (lockPaint)
            grid.SetPaintLocked(false);
        if (o.OnDone)
            o.OnDone(&grid);
        if (grid.View())
            grid.View()->FocusGrid(false);
        Filter() = nullptr;
    };
    try {
        for (int i = 0; i < count; ++i) {
            TDataGridLine l = lines.Items(i);
            // the line's code; one padded with blanks (as stored by earlier pastes) is the same
            const QString type = CodeWithoutPadding(l.TypeLine);
            if ((o.OnlyArticles && type != u"*") || (!include.isEmpty() && !include.contains(i)) ||
                (!exclude.isEmpty() && exclude.contains(i)))
                continue;
            bool priceTaken = true;
            if (!IsLineOfOwnText(type)) {
                number(c.Stueck, l.Stueck);
                priceTaken = number(c.Einzelbetrag, l.Einzelbetrag);
                number(c.Rabatt, l.Rabatt);
                number(c.Seriennummer, l.Seriennummer);
                number(c.BestellNummer, l.BestellNummer);
                number(c.Pos, l.Pos);
            }
            // Packing units.
            QString stueck = l.Stueck, unit = l.Einheit, price = l.Einzelbetrag, user = l.User;
            bool priceChanged = false;
            bool ok = false;
            const int vpe = TDataGridModel::GetTextValue(user, QStringLiteral("VPE")).toInt(&ok);
            // With VPE 12, mode 0 turns 3 packs into 36 pieces, leaves the price and empties the
            // three pack entries, so that a later paste does not multiply again. Mode 1 turns 36
            // pieces into 3 packs and a piece price of 2 into 24.
            if (ok && vpe > 0 && o.PackMode == 0) {
                stueck = (TExactAmount::Parse(stueck) * TExactAmount::FromInt(vpe)).ToText();
                unit = TDataGridModel::GetTextValue(user, QStringLiteral("VPEOU"));
                for (const char* key : {"VPE", "VPEU", "VPEOU"})
                    TDataGridModel::SetTextValue(user, QString::fromLatin1(key), QString());
            } else if (ok && vpe > 0 && o.PackMode == 1) {
                stueck = (TExactAmount::Parse(stueck) / TExactAmount::FromInt(vpe)).ToText();
                price = (TExactAmount::Parse(price) * TExactAmount::FromInt(vpe)).ToText();
                priceChanged = true;
                unit = TDataGridModel::GetTextValue(user, QStringLiteral("VPEU"));
            }
            // Target row.
            int row = grid.Row();
            const bool onlyEmpty = grid.RowCount() - grid.FixedRows() == 1 && LineIsEmpty(grid, c, grid.FixedRows());
            if (onlyEmpty) {
                row = grid.FixedRows();
                grid.BeginUpdate();
            } else {
                grid.BeginUpdate();
                const bool canInsert =
                    (grid.DataGridOptions & dgoAppendRow) && (grid.DataGridOptions & dgoInsertRow);
                if (row == grid.RowCount() - 1 || !canInsert) {
                    grid.AppendLine();
                    row = grid.RowCount() - 1;
                } else {
                    grid.InsertLine(row + 1, false);
                    row = row + 1;
                }
            }
            // Focusing the new row makes it the current one, from which the next line is placed;
            // this keeps the lines in their order. The column stays unless it lies among the fixed
            // ones.
            grid.FocusCell(std::max(grid.Col(), grid.FixedCols()), row);
            set(0, row, l.TypeLine);
            set(c.Bezeichnung1, row, l.Bezeichnung1);
            set(c.Bezeichnung2, row, l.Bezeichnung2);
            set(c.BestellNummer, row, l.BestellNummer);
            set(c.Seriennummer, row, l.Seriennummer);
            set(c.Artikelnummer, row, l.Artikelnummer);
            set(c.intern, row, l.intern);
            set(c.benutzer, row, user);
            set(c.Pos, row, l.Pos);
            // Tax rate.
            double rate = 0;
            // Rates match by thousandths, so 19 and 19,00 are the same. A rate the pick list lacks
            // gives way to the first configured rate when that option is set, else the cell keeps
            // what the new row has. The rate is read back from the cell, as the price must convert
            // with the tax the row really carries.
            if (c.Steuer >= 0) {
                const double lineRate = StrToFloatDef(l.Steuer, 0);
                bool match = false;
                for (const QString& entry : grid.Columns()[c.Steuer]->PickList())
                    match = match || std::llround(StrToFloatDef(entry, 0) * 1000) == std::llround(lineRate * 1000);
                if (match)
                    set(c.Steuer, row, l.Steuer);
                else if (o.UseDefaultRate && lineRate > 0)
                    set(c.Steuer, row, FormatFloat(QStringLiteral("##.00"), KVCurrencySetup().TaxRate1));
                rate = StrToFloatDef(grid.Cells(c.Steuer, row), 0);
            }
            // Price: net or gross, then currency.
            const TExactAmount p = ConvertPrice(l, TExactAmount::Parse(price), rate, o.TargetNet, o.TargetSecondCurrency);
            // Three ways to a price: unpriced lines take their text as it stands, an unconverted
            // price keeps its decimals, and a converted or discounted one is rounded to the amount
            // format. A refused price takes none of them.
            if (grid.GetLineType(row) == u"t" || IsNoPriceCode(type))
                set(c.Einzelbetrag, row, priceChanged ? price : l.Einzelbetrag);
            else if (priceTaken && !fold && l.Isnetto == o.TargetNet && l.DM == o.TargetSecondCurrency)
                // nothing to convert: the price as the line holds it, never cut to the format's decimals
                set(c.Einzelbetrag, row, UnitPriceText(price));
            else if (priceTaken)
                set(c.Einzelbetrag, row,
                    ConvertedPriceText(fold ? SubtractPercent(1, p, TExactAmount::Parse(l.Rabatt)) : p));
            set(c.intern, row, l.intern);
            set(c.ID_Artikel, row, l.ID_Artikel);
            set(0, row, l.TypeLine);
            if (!fold)
                set(c.Rabatt, row, l.Rabatt);
            grid.SetCells(-2, row, l.Second);
            if (!l.L2.isEmpty() && grid.GetL2DataClass()) {
                const QString file = PeerLongTextFile(l.L2, o.LongTextFolder);
                TLongTextObject2* text = grid.GetRowLongText(row);
                if (!file.isEmpty() && text && text->Data())
                    text->Data()->LoadFromFile(file);
            }
            set(c.Einheit, row, unit);
            // The quantity is written last, outside the update and with the price in place, in a
            // try of its own: a range error then costs this one cell and the paste goes on.
            grid.EndUpdate();
            try {
                set(c.Stueck, row, stueck);
            } catch (const ECurrencyRangeError&) {
                // the quantity would take the line's amount out of the range: the cell stays empty
                name(outOfRange, c.Stueck, stueck);
            }
            if (report)
                o.OnProgress(row, 0, 0);
            if (type == u"-" || type == QString(QChar(kLineCode129))) {
                if (c.SummeBetrag < 0 || StrToFloatDef(grid.Cells(c.SummeBetrag, row), 0) == 0) {
                    set(c.Einzelbetrag, row, l.Einzelbetrag);
                    set(c.SummeBetrag, row, l.SummeBetrag);
                    set(c.Steuer, row, l.Steuer);
                }
            }
            if (report)
                o.OnProgress(0, i + 1, count);
            else if ((i + 1) % 60 == 0)
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            last = row;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    QStringList said;
    if (!refused.isEmpty())
        said << QStringLiteral("Keine gültige Zahl (geschrieben wie 1.234,56 oder 1234,56), "
                               "die Zelle bleibt leer:<br>") +
                    refused.join(QStringLiteral("<br>"));
    if (!outOfRange.isEmpty())
        said << QStringLiteral("Außerhalb des Bereichs, den die Zelle oder der Betrag der Zeile aufnimmt "
                               "(höchstens 922.337.203.685.477,58), die Zelle bleibt leer:<br>") +
                    outOfRange.join(QStringLiteral("<br>"));
    if (!said.isEmpty())
        SBShowMessage(said.join(QStringLiteral("<br><br>")));
    return last;
}

int PrepareGotoArticleItem(QAction* item)
{
    TBusyCursor busy;
    TExDataGridLines lines;
    lines.LoadFromClipboard(GlobalDataIdent());
    int id = 0;
    if (lines.Count() > 0) {
        bool ok = false;
        const int v = lines.Items(0).ID_Artikel.trimmed().toInt(&ok);
        id = ok && v > 0 ? v : 0;
    }
    if (item) {
        item->setEnabled(id != 0);
        item->setText(id != 0 ? QStringLiteral("Gehe zu \"") + lines.Items(0).Bezeichnung1.toHtmlEscaped() +
                                    QLatin1Char('"')
                              : QStringLiteral("Kein Artikel in der Zwischenablage"));
    }
    return id;
}

void PreviewClipboardLine(bool targetNet, bool targetSecondCurrency,
                          const std::function<void(QObject* menu, const QString& text, int code)>& callback,
                          QObject* menu)
{
    TExDataGridLines lines;
    lines.LoadFromClipboard(GlobalDataIdent());
    if (!callback || lines.Count() == 0)
        return;
    const TDataGridLine& l = lines.Items(0);
    const double rate = StrToFloatDef(l.Steuer, 0);
    // Only the two configured rates are shown; with another one code 9 gets 0, though the price is
    // still converted with the line's own rate. Unlike the paste, the preview takes the discount
    // off each time.
    const bool known = rate == KVCurrencySetup().TaxRate1 || rate == KVCurrencySetup().TaxRate2;
    const TExactAmount price = SubtractPercent(
        1, ConvertPrice(l, TExactAmount::Parse(l.Einzelbetrag), rate, targetNet, targetSecondCurrency),
        TExactAmount::Parse(l.Rabatt));
    TPartVPE vpe;
    vpe.Count = TDataGridModel::GetTextValue(l.User, QStringLiteral("VPE")).toInt();
    vpe.UnitText = TDataGridModel::GetTextValue(l.User, QStringLiteral("VPEU"));
    const std::pair<int, QString> items[] = {
        {3, l.Bezeichnung1}, {4, l.Bezeichnung2}, {5, l.BestellNummer}, {6, l.Seriennummer}, {7, l.Artikelnummer},
        {0, l.Second}, {1, l.Stueck}, {2, l.Einheit}, {14, l.Pos},
        {9, FormatFloat(QStringLiteral("##.00"), known ? rate : 0)}, {8, ConvertedPriceText(price)}, {500, l.ExtraData},
        {501, l.L2}};
    for (const auto& [code, text] : items)
        callback(menu, text, code);
    if (vpe.Count > 0)
        callback(menu, PartVPEToStr(vpe), 502);
    callback(menu, TDataGridModel::GetTextValue(l.User, QStringLiteral("EAN")), 503);
}
