#include "partlines/partlistdocument.h"

#include "foundation/apperrors.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "partlines/currency.h"
#include "partlines/datagridmodel.h"
#include "partlines/linetotals.h"
#include "partlines/partlistconverter.h"
#include "partlines/partlistengine.h"
#include "partlines/partlisttable.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "platform/numfmt.h"

namespace {

const QString kEinzelbetrag = QStringLiteral("Einzelbetrag");
constexpr int kMainCurrencyMode = 1;

bool SeekArticle(db::SqlTable& cursor, int id) { return cursor.FindKey({id}); }

void CancelEdit(db::DataSet* table)
{
    if (!table || !table->Active())
        return;
    try {
        if (table->State() == db::DataSetState::Edit || table->State() == db::DataSetState::Insert)
            table->Cancel();
        table->Refresh();
    } catch (...) {
    }
}

// The cursor and the part-list table the document operations use, or the reason there is none.
struct Access {
    TLinkTableClass* lists = nullptr;
    db::SqlTable* cursor = nullptr;
};

Access AccessOf(db::DataSet* articles)
{
    Access a;
    a.lists = SharedPartListTable(articles);
    if (a.lists)
        a.cursor = SharedArticleCursor(articles);
    return a;
}

// Line amounts row by row, then one totals run.
long double NetTotal(TDataGridModel& grid, double taxRate1, double taxRate2)
{
    for (int row = 1; row < grid.RowCount(); ++row)
        CalcLineAmount(grid, kEinzelbetrag, row, kMainCurrencyMode);
    return CalcTotals(grid, -1, -1, kEinzelbetrag, kMainCurrencyMode, true, taxRate1, taxRate2).net;
}

} // namespace

TOpenedPartList OpenArticlePartList(db::DataSet* articles, int idOrgPart, TDataGridModel& grid, double taxRate1,
                                    double taxRate2)
{
    TOpenedPartList opened;
    const Access a = AccessOf(articles);
    const QString text = a.lists ? a.lists->ReadPartListText(idOrgPart) : QString();
    if (a.cursor && SeekArticle(*a.cursor, idOrgPart)) {
        opened.found = true;
        opened.VKEU = a.cursor->FieldByName(QStringLiteral("VKEU"))->AsFloat();
        opened.MWST = a.cursor->FieldByName(QStringLiteral("MWST"))->AsFloat();
        opened.BZK = a.cursor->FieldByName(QStringLiteral("BZK"))->AsString();
        opened.ARTN = a.cursor->FieldByName(QStringLiteral("ARTN"))->AsString();
    }
    TVisualDataTableClass converter(&grid);
    converter.SetText(text, false, true, 0, opened.found ? opened.VKEU : 0);
    opened.flags = converter.Flags();
    opened.oversized = converter.Oversized();
    opened.netTotal = NetTotal(grid, taxRate1, taxRate2);
    return opened;
}

QString SaveArticlePartList(db::DataSet* articles, int idOrgPart, TDataGridModel& grid, std::uint8_t flags)
{
    const Access a = AccessOf(articles);
    if (!a.lists)
        return QStringLiteral("PARTLIST kann nicht geöffnet werden.");
    if (!PartListTextFits(a.lists->ReadPartListText(idOrgPart)))
        return QStringLiteral("Die gespeicherte Stückliste ist zu umfangreich und wird nicht überschrieben.");
    RemoveEmptyLines(grid, true);
    const long double net = NetTotal(grid, 0, 0);
    TVisualDataTableClass converter(&grid);
    converter.SetFlags(flags);
    const QString text = converter.SaveToText();
    if (!PartListTextFits(text))
        return PartListSizeMessage(text.size());
    db::SqlTable* lists = a.lists->GetTable();
    QString message;
    try {
        lists->Connection()->RunInTransaction([&] {
            a.lists->StorePartListText(text, idOrgPart);
            if (SeekArticle(*a.cursor, idOrgPart)) {
                a.cursor->Edit();
                a.cursor->FieldByName(QStringLiteral("VKEU"))->SetAsFloat(double(RoundTo2Decimals(net)));
                a.cursor->Post();
            }
        });
    } catch (const std::exception& e) {
        CancelEdit(lists);
        CancelEdit(a.cursor);
        message = ExceptionText(e);
    }
    // the caller's articles show what is stored now (an edit of its own stays)
    try {
        if (articles->State() == db::DataSetState::Browse)
            articles->Refresh();
    } catch (...) {
    }
    return message;
}

TRenewResult RenewPartListPrices(db::DataSet* articles, bool withTexts, const TRenewProgress& progress,
                                 const std::function<void(const QString&)>& onArticle)
{
    TRenewResult r;
    const Access a = AccessOf(articles);
    if (!a.lists)
        return r;
    db::SqlTable walk(a.lists->Connection(), QStringLiteral("PARTLIST"), QStringLiteral("ID"));
    try {
        walk.Open();
        r.total = walk.RecordCount();
        db::Field* orgField = walk.FieldByName(QStringLiteral("IdOrgPart"));
        db::Field* data = walk.FieldByName(QStringLiteral("DATA"));
        db::Field* vkeu = a.cursor->FieldByName(QStringLiteral("VKEU"));
        for (walk.First(); !walk.Eof(); walk.Next()) {
            const int id = orgField->AsInteger();
            if (SeekArticle(*a.cursor, id)) {
                const double oldPrice = vkeu->AsFloat();
                const QString bzk = a.cursor->FieldByName(QStringLiteral("BZK"))->AsString();
                const QString artn = a.cursor->FieldByName(QStringLiteral("ARTN"))->AsString();
                if (onArticle)
                    onArticle(bzk + QLatin1Char(' ') + artn);
                // the engine's refreshed list, read on this walk's own cursor
                const QString stored = PartListTextFromBytes(data->AsBytes());
                TGetDataGridDataPartList parsed;
                parsed.LoadText(stored);
                if (RefreshPartListPrices(parsed, *a.cursor)) {
                    if (withTexts) {
                        for (TLine& line : parsed.Lines()) {
                            if (!SeekArticle(*a.cursor, line[plfIDArtikel]))
                                continue;
                            line[plfEinheit] = a.cursor->FieldByName(QStringLiteral("EINH"))->AsString();
                            line[plfBezeichnung1] = a.cursor->FieldByName(QStringLiteral("BZK"))->AsString();
                            line[plfArtikelnummer] = a.cursor->FieldByName(QStringLiteral("ARTN"))->AsString();
                        }
                    }
                    const QString text = parsed.GetText();
                    const double newPrice = double(RoundTo2Decimals(parsed.GetTotal()));
                    const bool changed = newPrice != oldPrice;
                    if (changed || text != stored) {
                        a.lists->Connection()->RunInTransaction([&] {
                            if (text != stored)
                                a.lists->StorePartListText(text, id);
                            if (changed && SeekArticle(*a.cursor, id)) {
                                a.cursor->Edit();
                                vkeu->SetAsFloat(newPrice);
                                a.cursor->Post();
                            }
                        });
                    }
                    r.changeSum += newPrice - oldPrice;
                    if (changed) {
                        r.changed << bzk + QStringLiteral(", ") + artn;
                        QStringList lines;
                        for (const TLine& line : parsed.Lines())
                            lines << QStringLiteral("Menge: ") + line[plfStueck] + QStringLiteral(" Text: ") +
                                         line[plfBezeichnung1] + QStringLiteral(" Nummer: ") +
                                         line[plfArtikelnummer] + QStringLiteral(" Preis: ") + line[plfEinzelbetrag];
                        r.protocol += QStringLiteral("Artikel: ") + bzk + QStringLiteral(", ") + artn +
                                      QStringLiteral("\r\nInhalt Stückliste: \r\n") + lines.join(QStringLiteral("\r\n")) +
                                      QStringLiteral("\r\n");
                    }
                }
            }
            ++r.done;
            if (progress)
                progress(r.done, r.total);
        }
    } catch (const std::exception& e) {
        r.error = ExceptionText(e);
        CancelEdit(a.lists->GetTable());
        CancelEdit(a.cursor);
    }
    try {
        if (articles->Active() && articles->State() == db::DataSetState::Browse)
            articles->Refresh();
    } catch (...) {
    }
    return r;
}

QString RenewSummaryText(const TRenewResult& result)
{
    QStringList changed;
    for (const QString& entry : result.changed)
        changed << entry.toHtmlEscaped();
    if (changed.size() > 20) {
        changed << QStringLiteral("..") << QStringLiteral("<b>%1</b> gesamt.").arg(result.changed.size());
        while (changed.size() > 20)
            changed.removeFirst();
    }
    QString text;
    if (!result.error.isEmpty())
        text = SBErrorPrefix() + result.error.toHtmlEscaped() +
               QStringLiteral("<br>Abgebrochen nach <b>%1</b> von %2 Stücklisten.<br>").arg(result.done).arg(result.total);
    text += QStringLiteral("Preise geändert um <b>") + FormatFloat(GetAmountFormat(), double(result.changeSum)) +
            QStringLiteral("<br></b>");
    for (const QString& line : changed)
        text += line + QStringLiteral("\r\n");
    return text;
}

QString RenewSummaryHelp() { return QStringLiteral("Ein ausführliches Protokoll liegt jetzt in der Zwischenablage."); }
