#include "partlines/partlistdocument.h"

#include <QHash>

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
#include "platform/db/query.h"
#include "platform/db/sqltable.h"
#include "platform/numfmt.h"

namespace {

const QString kEinzelbetrag = QStringLiteral("Einzelbetrag");
const QString kPartListTable = QStringLiteral("PARTLIST");
const QString kData = QStringLiteral("DATA");
const QString kVkeu = QStringLiteral("VKEU");
constexpr int kMainCurrencyMode = 1;
int& RenewBatch()
{
    static int lists = 250;
    return lists;
}

// Thrown inside a save's transaction when the stored list or price is no longer as loaded.
struct TChangedElsewhere {};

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

// The stored list and VKEU of `idOrgPart`, read now. Errors pass to the caller.
TPartListStamp ReadStamp(const Access& a, int idOrgPart)
{
    TPartListStamp stamp;
    stamp.idOrgPart = idOrgPart;
    if (a.lists) {
        const TLinkTableClass::TStoredList stored = a.lists->ReadStoredList(idOrgPart);
        stamp.listId = stored.recordId;
        stamp.data = stored.data;
    }
    if (a.cursor && SeekArticle(*a.cursor, idOrgPart)) {
        stamp.articleId = a.cursor->FieldByName(QStringLiteral("ID"))->AsLargeInt();
        stamp.VKEU = a.cursor->FieldByName(kVkeu)->AsFloat();
    }
    return stamp;
}

QString LockedText()
{
    return QStringLiteral("Die Stückliste oder ihr Artikel ist gerade gesperrt: ein anderer Arbeitsplatz bearbeitet "
                          "oder speichert sie. Warten Sie einen Augenblick und wiederholen Sie den Vorgang.");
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
    opened.stamp.idOrgPart = idOrgPart;
    QString text;
    if (a.lists) {
        try {
            const TLinkTableClass::TStoredList stored = a.lists->ReadStoredList(idOrgPart);
            opened.stamp.listId = stored.recordId;
            opened.stamp.data = stored.data;
            text = PartListTextFromBytes(stored.data);
        } catch (const std::exception& e) {
            SBShowMessage(SBErrorPrefix() + ExceptionText(e).toHtmlEscaped());
        }
    }
    if (a.cursor && SeekArticle(*a.cursor, idOrgPart)) {
        opened.found = true;
        opened.stamp.articleId = a.cursor->FieldByName(QStringLiteral("ID"))->AsLargeInt();
        opened.stamp.VKEU = a.cursor->FieldByName(kVkeu)->AsFloat();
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

QString SaveArticlePartList(db::DataSet* articles, int idOrgPart, TDataGridModel& grid, std::uint8_t flags,
                            TPartListStamp* loaded, TPartListConflict* conflict)
{
    if (conflict)
        *conflict = {};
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
    const double price = double(RoundTo2Decimals(net));
    const QByteArray bytes = PartListTextToBytes(text);
    db::SqlTable* lists = a.lists->GetTable();
    db::DbConnection* conn = lists->Connection();
    QString message;
    try {
        conn->RunInTransaction([&] {
            if (loaded) {
                // written only while the list and the price are as loaded
                db::GuardedGroup group;
                if (loaded->listId >= 0)
                    group.push_back({kPartListTable, loaded->listId, {{kData, loaded->data}}, {{kData, bytes}}});
                if (loaded->articleId >= 0)
                    group.push_back({a.cursor->TableName(), loaded->articleId, {{kVkeu, loaded->VKEU}}, {{kVkeu, price}}});
                if (!db::WriteGuardedGroups(*conn, {group}).front())
                    throw TChangedElsewhere{};
                if (loaded->listId < 0) {
                    if (a.lists->ReadStoredList(idOrgPart).recordId >= 0)
                        throw TChangedElsewhere{};
                    a.lists->StorePartListText(text, idOrgPart);
                }
                return;
            }
            a.lists->StorePartListText(text, idOrgPart);
            if (SeekArticle(*a.cursor, idOrgPart)) {
                a.cursor->Edit();
                a.cursor->FieldByName(kVkeu)->SetAsFloat(price);
                a.cursor->Post();
            }
        });
        if (loaded) {
            if (loaded->listId < 0)
                loaded->listId = a.lists->ReadStoredList(idOrgPart).recordId;
            loaded->data = bytes;
            if (loaded->articleId >= 0)
                loaded->VKEU = price;
        }
    } catch (const TChangedElsewhere&) {
        CancelEdit(lists);
        CancelEdit(a.cursor);
        TPartListConflict found;
        try {
            found = ComparePartListStamps(*loaded, ReadStamp(a, idOrgPart));
        } catch (const std::exception& e) {
            message = ExceptionText(e);
        }
        if (message.isEmpty())
            message = found.Any() ? PartListConflictText(found, QString()) : LockedText();
        if (conflict)
            *conflict = found;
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

TPartListStamp ReadPartListStamp(db::DataSet* articles, int idOrgPart)
{
    return ReadStamp(AccessOf(articles), idOrgPart);
}

TPartListConflict ComparePartListStamps(const TPartListStamp& loaded, const TPartListStamp& now)
{
    TPartListConflict c;
    if (now.listId < 0 && loaded.listId >= 0)
        c.listGone = true;
    else if (now.listId != loaded.listId || now.data != loaded.data)
        c.listChanged = true;
    if (now.articleId < 0 && loaded.articleId >= 0) {
        c.articleGone = true;
    } else if (now.articleId >= 0 && loaded.articleId >= 0 && now.VKEU != loaded.VKEU) {
        c.priceChanged = true;
        c.oldVKEU = loaded.VKEU;
        c.newVKEU = now.VKEU;
    }
    return c;
}

QString PartListConflictText(const TPartListConflict& conflict, const QString& name)
{
    QString text = QStringLiteral("<b>Die Stückliste");
    if (!name.trimmed().isEmpty())
        text += QStringLiteral(" [") + name.trimmed().toHtmlEscaped() + QLatin1Char(']');
    text += QStringLiteral(" wurde inzwischen an einem anderen Arbeitsplatz geändert.</b><br>");
    if (conflict.listGone)
        text += QStringLiteral("Die Stückliste wurde gelöscht.<br>");
    if (conflict.listChanged)
        text += QStringLiteral("Die Zeilen der Stückliste wurden geändert.<br>");
    if (conflict.articleGone)
        text += QStringLiteral("Der Artikel wurde gelöscht.<br>");
    if (conflict.priceChanged)
        text += QStringLiteral("Der Verkaufspreis (VKEU) des Artikels wurde von ") +
                FormatFloat(GetThousandsFormatFlag() + GetAmountFormat(), conflict.oldVKEU) + QStringLiteral(" auf ") +
                FormatFloat(GetThousandsFormatFlag() + GetAmountFormat(), conflict.newVKEU) +
                QStringLiteral(" geändert.<br>");
    text += QStringLiteral("Ihre Änderungen wurden <b>nicht</b> gespeichert.");
    return text;
}

void SetRenewBatchSize(int lists) { RenewBatch() = qMax(1, lists); }

TRenewResult RenewPartListPrices(db::DataSet* articles, bool withTexts, const TRenewProgress& progress,
                                 const std::function<void(const QString&)>& onArticle)
{
    TRenewResult r;
    const Access a = AccessOf(articles);
    if (!a.lists)
        return r;
    db::DbConnection& conn = *a.lists->Connection();
    db::SqlTable walk(&conn, kPartListTable, QStringLiteral("ID"));
    // the lists of the current batch: what is written, and what the summary says of each
    struct Renewed {
        QString name;             // "BZK, ARTN"
        double oldPrice = 0, newPrice = 0;
        QString protocol;         // its entry when the price changed
    };
    std::vector<db::GuardedGroup> groups;
    std::vector<Renewed> renewed;
    // prices set by this renewal and not yet committed, for the lists that hold those articles
    QHash<qint64, double> pendingPrices;
    int walked = 0;
    // one transaction per batch; a list changed elsewhere since it was read stays as it is
    auto flush = [&] {
        const std::vector<bool> written = db::WriteGuardedGroups(conn, groups);
        for (size_t i = 0; i < renewed.size(); ++i) {
            const Renewed& n = renewed[i];
            if (!written[i]) {
                r.skipped << n.name;
                continue;
            }
            r.changeSum += n.newPrice - n.oldPrice;
            if (n.newPrice != n.oldPrice) {
                r.changed << n.name;
                r.protocol += n.protocol;
            }
        }
        groups.clear();
        renewed.clear();
        pendingPrices.clear();
        r.done = walked;
    };
    try {
        walk.Open();
        r.total = walk.RecordCount();
        db::Field* recordId = walk.FieldByName(QStringLiteral("ID"));
        db::Field* orgField = walk.FieldByName(QStringLiteral("IdOrgPart"));
        db::Field* data = walk.FieldByName(kData);
        db::Field* vkeu = a.cursor->FieldByName(kVkeu);
        db::Field* articleId = a.cursor->FieldByName(QStringLiteral("ID"));
        for (walk.First(); !walk.Eof(); walk.Next()) {
            const int id = orgField->AsInteger();
            if (SeekArticle(*a.cursor, id)) {
                const double oldPrice = vkeu->AsFloat();
                const qint64 article = articleId->AsLargeInt();
                const QString bzk = a.cursor->FieldByName(QStringLiteral("BZK"))->AsString();
                const QString artn = a.cursor->FieldByName(QStringLiteral("ARTN"))->AsString();
                if (onArticle)
                    onArticle(bzk + QLatin1Char(' ') + artn);
                // the engine's refreshed list, read on this walk's own cursor
                const QByteArray storedBytes = data->AsBytes();
                const QString stored = PartListTextFromBytes(storedBytes);
                TGetDataGridDataPartList parsed;
                parsed.LoadText(stored);
                if (RefreshPartListPrices(parsed, *a.cursor)) {
                    if (!pendingPrices.isEmpty())
                        for (TLine& line : parsed.Lines()) {
                            bool isId = false;
                            const auto it = pendingPrices.constFind(line[plfIDArtikel].trimmed().toLongLong(&isId));
                            if (isId && it != pendingPrices.constEnd())
                                line[plfEinzelbetrag] = FloatToStr(it.value());
                        }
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
                        db::GuardedGroup group;
                        group.push_back({kPartListTable, recordId->AsLargeInt(), {{kData, storedBytes}}, {}});
                        if (text != stored)
                            group.back().set.push_back({kData, PartListTextToBytes(text)});
                        group.push_back({a.cursor->TableName(), article, {{kVkeu, oldPrice}}, {}});
                        if (changed) {
                            group.back().set.push_back({kVkeu, newPrice});
                            pendingPrices.insert(article, newPrice);
                        }
                        Renewed n{bzk + QStringLiteral(", ") + artn, oldPrice, newPrice, QString()};
                        if (changed) {
                            QStringList lines;
                            for (const TLine& line : parsed.Lines())
                                lines << QStringLiteral("Menge: ") + line[plfStueck] + QStringLiteral(" Text: ") +
                                             line[plfBezeichnung1] + QStringLiteral(" Nummer: ") +
                                             line[plfArtikelnummer] + QStringLiteral(" Preis: ") + line[plfEinzelbetrag];
                            n.protocol = QStringLiteral("Artikel: ") + n.name + QStringLiteral("\r\nInhalt Stückliste: \r\n") +
                                         lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
                        }
                        groups.push_back(std::move(group));
                        renewed.push_back(std::move(n));
                    }
                }
            }
            ++walked;
            if (groups.size() >= size_t(RenewBatch()))
                flush();
            if (progress)
                progress(walked, r.total);
        }
        flush();
    } catch (const std::exception& e) {
        r.error = ExceptionText(e);
        CancelEdit(a.lists->GetTable());
        CancelEdit(a.cursor);
    }
    if (!r.skipped.isEmpty()) {
        r.protocol += QStringLiteral("Nicht erneuert, inzwischen an einem anderen Arbeitsplatz geändert:\r\n");
        for (const QString& name : r.skipped)
            r.protocol += QStringLiteral("Artikel: ") + name + QStringLiteral("\r\n");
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
    if (!result.skipped.isEmpty()) {
        text += QStringLiteral("<br><b>Nicht erneuert</b> (inzwischen an einem anderen Arbeitsplatz geändert):<br>");
        for (int i = 0; i < result.skipped.size() && i < 20; ++i)
            text += result.skipped[i].toHtmlEscaped() + QStringLiteral("\r\n");
        if (result.skipped.size() > 20)
            text += QStringLiteral("<b>%1</b> gesamt.").arg(result.skipped.size());
    }
    return text;
}

QString RenewSummaryHelp() { return QStringLiteral("Ein ausführliches Protokoll liegt jetzt in der Zwischenablage."); }
