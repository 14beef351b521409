// Opening, saving and stamping an article's part list, and renewing part-list prices.
#include "partlines/partlistdocument.h"

#include "foundation/apperrors.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "foundation/currency.h"
#include "partlines/datagridmodel.h"
#include "partlines/linetotals.h"
#include "partlines/partlistconverter.h"
#include "partlines/partlistengine.h"
#include "partlines/partlisttable.h"
#include "partlines/pricerenewal.h"
#include "platform/db/dbconnection.h"
#include "platform/db/query.h"
#include "platform/db/sqltable.h"
#include "platform/numfmt.h"

namespace {

const QString kEinzelbetrag = QStringLiteral("Einzelbetrag");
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
    } catch (const std::exception&) {
        // only called after a failed store, whose error the caller shows; this one shares its cause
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
TCurrency NetTotal(TDataGridModel& grid, double taxRate1, double taxRate2)
{
    for (int row = 1; row < grid.RowCount(); ++row)
        CalcLineAmount(grid, kEinzelbetrag, row, kMainCurrencyMode);
    return CalcTotals(grid, -1, -1, kEinzelbetrag, kMainCurrencyMode, true, taxRate1, taxRate2).net;
}

// True when `now` holds `bytes` as the list loaded (or as a list where none was) and, with
// `price`, that price as the article's VKEU: what a save writes is stored.
bool HoldsWritten(const TPartListStamp& now, const TPartListStamp& loaded, const QByteArray& bytes, const double* price)
{
    if (now.listId < 0 || (loaded.listId >= 0 && now.listId != loaded.listId) || now.data != bytes)
        return false;
    if (!price || loaded.articleId < 0)
        return true;
    return now.articleId == loaded.articleId && TCurrency::FromDouble(now.VKEU) == TCurrency::FromDouble(*price);
}

// Writes `text` as the list of `idOrgPart` and, with `price`, the article's VKEU in one
// transaction; with `loaded` only while the stored list and VKEU are as loaded (else nothing
// is written and `conflict` says what changed). Empty on success, else the German message.
// A save whose answer was lost with the session (the server may have committed it) and a
// save meeting a list that already holds what it writes are done when the stored list and
// price, read again, are what it writes; `confirmed` says so then.
QString StoreGuarded(db::DataSet* articles, const Access& a, int idOrgPart, const QString& text, const double* price,
                     TPartListStamp* loaded, TPartListConflict* conflict, bool* confirmed)
{
    const QByteArray bytes = PartListTextToBytes(text);
    db::SqlTable* lists = a.lists->GetTable();
    db::DbConnection* conn = lists->Connection();
    QString message;
    bool done = false;
    try {
        // written only while the list and the price are as loaded
        const auto writeGuarded = [&] {
            db::GuardedGroup group;
            if (loaded->listId >= 0)
                group.push_back({kPartListTable, loaded->listId, {{kPartListData, loaded->data}}, {{kPartListData, bytes}}});
            if (loaded->articleId >= 0) {
                group.push_back({a.cursor->TableName(), loaded->articleId, {{kVkeu, loaded->VKEU}}, {}});
                if (price)
                    group.back().set.push_back({kVkeu, *price});
            }
            if (!db::WriteGuardedGroups(*conn, {group}).front())
                throw TChangedElsewhere{};
        };
        // a list stored before takes one guarded write, which is a transaction of its own
        if (loaded && loaded->listId >= 0) {
            writeGuarded();
        } else {
            conn->RunInTransaction([&] {
                if (loaded) {
                    writeGuarded();
                    if (a.lists->ReadStoredList(idOrgPart).recordId >= 0)
                        throw TChangedElsewhere{};
                    a.lists->StorePartListText(text, idOrgPart);
                    return;
                }
                a.lists->StorePartListText(text, idOrgPart);
                if (price && SeekArticle(*a.cursor, idOrgPart)) {
                    a.cursor->Edit();
                    a.cursor->FieldByName(kVkeu)->SetAsFloat(*price);
                    a.cursor->Post();
                }
            });
        }
        done = true;
    } catch (const TChangedElsewhere&) {
        CancelEdit(lists);
        CancelEdit(a.cursor);
        TPartListConflict found;
        try {
            const TPartListStamp now = ReadStamp(a, idOrgPart);
            if (HoldsWritten(now, *loaded, bytes, price))
                done = true;
            else
                found = ComparePartListStamps(*loaded, now);
        } catch (const std::exception& e) {
            message = ExceptionText(e);
        }
        if (done) {
            if (confirmed)
                *confirmed = true;
        } else {
            if (message.isEmpty())
                message = found.Any() ? PartListConflictText(found, QString()) : LockedText();
            if (conflict)
                *conflict = found;
        }
    } catch (const std::exception& e) {
        // the answer to the commit may be what was lost
        const bool lost = conn->SessionLost();
        CancelEdit(lists);
        CancelEdit(a.cursor);
        message = ExceptionText(e);
        if (loaded && lost) {
            // read on the session the next statement opens
            try {
                done = HoldsWritten(ReadStamp(a, idOrgPart), *loaded, bytes, price);
            } catch (const db::DbError& again) {
                // a server that still does not answer is what the first error says
                if (again.kind() != db::ErrorKind::ServerUnreachable)
                    message += QStringLiteral("\n") + ExceptionText(again);
            }
            if (done) {
                message.clear();
                if (confirmed)
                    *confirmed = true;
            }
        }
    }
    if (done && loaded) {
        try {
            if (loaded->listId < 0)
                loaded->listId = a.lists->ReadStoredList(idOrgPart).recordId;
            loaded->data = bytes;
            if (loaded->articleId >= 0 && price)
                loaded->VKEU = *price;
        } catch (const std::exception& e) {
            message = ExceptionText(e);
        }
    }
    // the caller's articles show what is stored now (an edit of its own stays)
    try {
        if (articles->State() == db::DataSetState::Browse)
            articles->Refresh();
    } catch (const std::exception& e) {
        // after a failed store the caller shows that failure, whose cause this shares
        if (message.isEmpty())
            ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Die Stückliste ist gespeichert; die Artikel "
                                                                     "konnten danach nicht neu gelesen werden.<BR>"));
    }
    return message;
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
        const TLinkTableClass::TStoredList stored = a.lists->ReadStoredList(idOrgPart);
        opened.stamp.listId = stored.recordId;
        opened.stamp.data = stored.data;
        text = PartListTextFromBytes(stored.data);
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
    opened.netTotal = NetTotal(grid, taxRate1, taxRate2).ToLongDouble();
    return opened;
}

QString SaveArticlePartList(db::DataSet* articles, int idOrgPart, TDataGridModel& grid, std::uint8_t flags,
                            TPartListStamp* loaded, TPartListConflict* conflict, bool* confirmed)
{
    if (conflict)
        *conflict = {};
    if (confirmed)
        *confirmed = false;
    const Access a = AccessOf(articles);
    if (!a.lists)
        return QStringLiteral("PARTLIST kann nicht geöffnet werden.");
    try {
        // a list loaded whole is overwritten only as loaded (the guard below), so it is not read again
        const bool loadedWhole =
            loaded && loaded->listId >= 0 && PartListTextFits(PartListTextFromBytes(loaded->data));
        if (!loadedWhole && !PartListTextFits(PartListTextFromBytes(a.lists->ReadStoredList(idOrgPart).data)))
            return QStringLiteral("Die gespeicherte Stückliste ist zu umfangreich und wird nicht überschrieben.");
        // without its article the list was loaded without prices: saving it would wipe the stored
        // ones (an article that went after loading fails the guard below)
        if ((!loaded || loaded->articleId < 0) && (!a.cursor || !SeekArticle(*a.cursor, idOrgPart)))
            return PartListArticleGoneText();
    } catch (const std::exception& e) {
        return ExceptionText(e);
    }
    RemoveEmptyLines(grid, true);
    const TCurrency net = NetTotal(grid, 0, 0);
    TVisualDataTableClass converter(&grid);
    converter.SetFlags(flags);
    const QString text = converter.SaveToText();
    if (!PartListTextFits(text))
        return PartListSizeMessage(text.size());
    // a list without lines has no total to give its article: the article keeps its price
    const double price = net.ToDouble();
    return StoreGuarded(articles, a, idOrgPart, text, converter.Lines().isEmpty() ? nullptr : &price, loaded, conflict,
                        confirmed);
}

QString StoreArticlePartListText(db::DataSet* articles, int idOrgPart, const QString& text, TPartListStamp* loaded,
                                 TPartListConflict* conflict, bool* confirmed)
{
    if (conflict)
        *conflict = {};
    if (confirmed)
        *confirmed = false;
    const Access a = AccessOf(articles);
    if (!a.lists)
        return QStringLiteral("PARTLIST kann nicht geöffnet werden.");
    if (!PartListTextFits(text))
        return PartListSizeMessage(text.size());
    return StoreGuarded(articles, a, idOrgPart, text, nullptr, loaded, conflict, confirmed);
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

bool AskDeletePartList()
{
    return SBAskYesNo(QStringLiteral("<b>Stückliste löschen?"), QStringLiteral("Es wird nur die Stückliste gelöscht."),
                      QString(), TBoxDefault::No);
}

QString PartListArticleGoneText()
{
    return QStringLiteral("<b>Der Artikel dieser Stückliste wurde gelöscht.</b><br>Ohne ihn hat die Stückliste keine "
                          "Preise; sie wird nicht gespeichert, damit ihre gespeicherten Preise erhalten bleiben.");
}

QString PartListReloadQuestion(const TPartListConflict& conflict, const QString& name)
{
    return PartListConflictText(conflict, name) + QStringLiteral("<br><br><b>Stückliste neu laden?</b>");
}

QString PartListReloadHelp()
{
    return QStringLiteral("Ja: Die gespeicherte Stückliste wird geladen; Ihre Zeilen liegen in der Zwischenablage und "
                          "lassen sich mit [F9] einfügen. Nein: Sie bearbeiten Ihre Zeilen weiter; es wurde nichts "
                          "gespeichert.");
}

void SetRenewBatchSize(int lists) { RenewBatch() = qMax(1, lists); }

TRenewResult RenewPartListPrices(db::DataSet* articles, bool withTexts, const TRenewProgress& progress,
                                 const std::function<void(const QString&)>& onArticle,
                                 const std::function<bool()>& cancelled)
{
    return TPriceRenewal(articles, withTexts, RenewBatch(), progress, onArticle, cancelled).Run();
}

namespace {
// A count as the summary shows it, with thousands points: "10.000".
QString Count(qint64 n) { return FormatFloat(QStringLiteral(",0"), double(n)); }
} // namespace

QString RenewSummaryText(const TRenewResult& result)
{
    // Above the changed lists, so the box never cuts it off: why the walk stopped, and what it left.
    QString text;
    if (!result.error.isEmpty()) {
        // the lists walked are stored; an error stops the walk before the next batch is
        text = result.done == 0
                   ? QStringLiteral("<b>Es wurde kein Preis erneuert.</b><br>")
                   : QStringLiteral("<b>Die Preiserneuerung brach ab.</b> Erneuert sind <b>%1</b> von %2 Stücklisten%3; "
                                    "die übrigen %4 wurden nicht erneuert.<br>")
                         .arg(Count(result.done), Count(result.total),
                              result.skipped.isEmpty() && result.damaged.isEmpty() ? QString()
                                                                                   : QStringLiteral(" (außer den unten genannten)"),
                              Count(qMax(0, result.total - result.done)));
        text += result.error.toHtmlEscaped() + QStringLiteral("<br>");
    } else if (result.cancelled) {
        text += QStringLiteral("Abgebrochen nach <b>%1</b> von %2 Stücklisten.<br>").arg(Count(result.done), Count(result.total));
    }
    // a count, why, and the first names
    const auto notRenewed = [&text](const QStringList& lists, const QString& why) {
        const qsizetype n = lists.size();
        if (n == 0)
            return;
        QStringList names;
        for (qsizetype i = 0; i < n && i < 5; ++i)
            names << lists[i].toHtmlEscaped();
        text += QStringLiteral("<b>Nicht erneuert: %1 %2</b> (%3): ")
                    .arg(Count(n)).arg(n == 1 ? QStringLiteral("Stückliste") : QStringLiteral("Stücklisten"), why) +
                names.join(QStringLiteral("; ")) + (n > 5 ? QStringLiteral("; …") : QString()) + QStringLiteral("<br>");
    };
    notRenewed(result.skipped, QStringLiteral("an einem anderen Arbeitsplatz gesperrt oder inzwischen geändert"));
    notRenewed(result.damaged, QStringLiteral("beschädigt: Zeilen nicht im Format einer Stückliste; öffnen Sie die "
                                              "Stückliste und prüfen Sie sie"));
    if (!result.notKnown.isEmpty())
        text += QStringLiteral("<b>Ob %1 weitere %2 erneuert wurden, ist nicht bekannt</b>: der Datenbankserver antwortete "
                               "nicht mehr. Die nächste Preiserneuerung liest es nach und nennt sie.<br>")
                    .arg(Count(result.notKnown.size()),
                         result.notKnown.size() == 1 ? QStringLiteral("Stückliste") : QStringLiteral("Stücklisten"));
    // what the renewal changed: the price sentence always, then the lists whose price changed,
    // and last the lists whose texts alone were renewed
    text += QStringLiteral("Preise geändert um <b>") + result.changeSum.Format(GetThousandsFormatFlag() + GetAmountFormat()) +
            QStringLiteral("<br></b>");
    const QString texts =
        result.textsRenewed > 0
            ? QStringLiteral("Texte erneuert in <b>%1</b> Stückliste(n) mit gleichem Preis.").arg(Count(result.textsRenewed))
            : QString();
    // the changed lists below, as many as the box shows (21 lines): the last ones, ".." and the count
    const int above = int(text.count(QStringLiteral("<br>"), Qt::CaseInsensitive)) + (texts.isEmpty() ? 0 : 1);
    const int room = qMax(3, 21 - above);
    QStringList changed;
    for (const QString& entry : result.changed)
        changed << entry.toHtmlEscaped();
    if (changed.size() > room) {
        changed << QStringLiteral("..") << QStringLiteral("<b>%1</b> gesamt.").arg(Count(result.changed.size()));
        while (changed.size() > room)
            changed.removeFirst();
    }
    if (!texts.isEmpty())
        changed << texts;
    // no line end after the last line: an empty last line would make the box cut the text with a dotted line
    return text + changed.join(QStringLiteral("\r\n"));
}

QString RenewSummaryHelp() { return QStringLiteral("Ein ausführliches Protokoll liegt jetzt in der Zwischenablage."); }
