#include "partlines/partlistdocument.h"

#include <QHash>
#include <QSet>
#include <optional>

#include "foundation/apperrors.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "foundation/currency.h"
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
// Below this many line articles to read, reading them per batch costs too little to weigh
// against one read of the whole article table.
constexpr qint64 kFewLineArticles = 1000;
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
                group.push_back({kPartListTable, loaded->listId, {{kData, loaded->data}}, {{kData, bytes}}});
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
    const double price = net.ToDouble();
    return StoreGuarded(articles, a, idOrgPart, text, &price, loaded, conflict, confirmed);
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
    TRenewResult r;
    const Access a = AccessOf(articles);
    if (!a.lists)
        return r;
    db::DbConnection& conn = *a.lists->Connection();
    const QString articleTable = a.cursor->TableName();
    QStringList lineFields{kVkeu};
    if (withTexts)
        lineFields << QStringLiteral("EINH") << QStringLiteral("BZK") << QStringLiteral("ARTN");
    // a list of the batch: what is written, and what the summary says of it
    struct Renewed {
        QString name;             // "BZK, ARTN"
        qint64 list = -1;         // the part-list record
        qint64 article = -1;
        double oldPrice = 0, newPrice = 0;
        QString text;             // the list as written
        QString protocol;         // its entry when the price changed
    };
    // the line articles of a batch: VKEU (and with texts EINH, BZK, ARTN) by identity
    struct LineArticle {
        double vkeu = 0;
        QString einh, bzk, artn;
    };
    // a batch of lists as read (with their articles) and parsed; the line articles it asks for
    struct Batch {
        std::vector<QVariantList> rows;
        std::vector<TGetDataGridDataPartList> parsed;
        std::vector<char> damaged;   // lines not in the format: the list is left as it is
        QSet<qint64> lineIds;      // not read before
        QSet<qint64> articles;     // every article its lists name: their own and their lines'
        bool listsAfter = false;   // the read of the next batch's lists is sent
        bool lineRead = false;     // the read of its line articles is sent
    };
    // a batch whose write is sent: what its result says of its lists
    struct Written {
        std::vector<Renewed> renewed;
        size_t lists = 0;
        bool sent = false;
    };
    try {
        {
            db::SqlTable count(&conn, kPartListTable);
            count.Open();
            r.total = count.RecordCount();
        }
        // the same tables in every batch: their definitions are read once
        db::DbConnection::SchemaScope schemas(conn);
        db::DbConnection::BulkWriteScope bulk(conn);
        // Reads and writes go to the server ahead of their use, so it works while the lists are
        // parsed and refreshed: the write of the last batch, the read of the next batch's lists and
        // of its line articles while this batch is refreshed and the next one parsed. Results
        // come back in the order sent.
        db::Pipeline pipe(conn);
        db::ReadPage page{QStringLiteral("ID"), QVariant(), RenewBatch()};
        const auto sendLists = [&](Batch& batch) {
            page.after = batch.rows.back().at(0);
            pipe.ReadWithLeftLookup(kPartListTable, {QStringLiteral("ID"), QStringLiteral("IdOrgPart"), kData},
                                    QStringLiteral("IdOrgPart"), articleTable, QStringLiteral("ID"),
                                    {QStringLiteral("ID"), QStringLiteral("BZK"), QStringLiteral("ARTN"), kVkeu}, {},
                                    &page);
            batch.listsAfter = true;
        };
        // prices this renewal set and has not committed yet, for the lists that hold those articles
        QHash<qint64, double> pendingPrices;
        // prices this renewal committed: they win over a read sent before their write
        QHash<qint64, double> committed;
        // the line articles read so far (each is read once per renewal), and the identities
        // that name no article
        QHash<qint64, LineArticle> found;
        QSet<qint64> absent;
        bool allRead = false;   // every article is read: what is not found is gone
        const auto parse = [&](Batch& batch) {
            batch.parsed = std::vector<TGetDataGridDataPartList>(batch.rows.size());
            batch.damaged.assign(batch.rows.size(), 0);
            for (size_t i = 0; i < batch.rows.size(); ++i) {
                if (batch.rows[i].at(3).isNull())
                    continue;   // the article is gone
                batch.articles.insert(batch.rows[i].at(3).toLongLong());
                const QString stored = PartListTextFromBytes(batch.rows[i].at(2).toByteArray());
                if (!DamagedPartListTextLines(stored).isEmpty()) {
                    batch.damaged[i] = 1;
                    continue;
                }
                batch.parsed[i].LoadText(stored);
                for (const TLine& line : batch.parsed[i].Lines()) {
                    bool isId = false;
                    const qint64 id = line[plfIDArtikel].trimmed().toLongLong(&isId);
                    if (!isId)
                        continue;
                    batch.articles.insert(id);
                    if (!allRead && !found.contains(id) && !absent.contains(id))
                        batch.lineIds.insert(id);
                }
            }
        };
        const auto sendArticles = [&](Batch& batch) {
            QVariantList keys;
            keys.reserve(batch.lineIds.size());
            for (qint64 id : std::as_const(batch.lineIds))
                if (!found.contains(id) && !absent.contains(id))   // read for an earlier batch meanwhile
                    keys << id;
            if (keys.isEmpty())
                return;
            pipe.ReadByKeys(articleTable, QStringLiteral("ID"), keys, lineFields);
            batch.lineRead = true;
        };
        // Where the lists name a good share of the articles, all articles are read at once: one
        // pass over the table costs the server far less than looking each one up, above all right
        // after a price import. The first batch tells how many the lists name.
        const auto namesManyArticles = [&](const Batch& first) {
            if (first.rows.empty())
                return false;
            const qint64 expected = qint64(first.lineIds.size()) * r.total / qint64(first.rows.size());
            if (expected < kFewLineArticles)
                return false;
            // the highest ID bounds the number of articles from above: one index lookup, where
            // counting them would pass over the whole table
            db::SqlTable last(&conn, articleTable, QStringLiteral("ID"));
            last.Open();
            last.Last();
            return !last.IsEmpty() && expected * 2 >= last.FieldByName(QStringLiteral("ID"))->AsLargeInt();
        };
        const auto takeArticles = [&](Batch& batch) {
            if (!batch.lineRead)
                return;
            QSet<qint64> ids = batch.lineIds;
            for (const QVariantList& row : pipe.TakeRows()) {
                const qint64 id = row.at(0).toLongLong();
                ids.remove(id);
                LineArticle& l = found[id];
                l.vkeu = committed.value(id, row.at(1).toDouble());
                if (withTexts) {
                    l.einh = row.at(2).toString();
                    l.bzk = row.at(3).toString();
                    l.artn = row.at(4).toString();
                }
            }
            for (qint64 id : std::as_const(ids))
                if (!found.contains(id))
                    absent.insert(id);
        };
        // Of the lists a write passed, those that already hold what it would write (another
        // renewal wrote them meanwhile): read again now.
        const auto alreadyRenewed = [&](const Written& w, const std::vector<bool>& written) {
            std::vector<bool> current(w.renewed.size(), false);
            QVariantList lists, listArticles;
            for (size_t i = 0; i < w.renewed.size(); ++i)
                if (!written[i]) {
                    lists << w.renewed[i].list;
                    listArticles << w.renewed[i].article;
                }
            if (lists.isEmpty())
                return current;
            QHash<qint64, QByteArray> data;
            QHash<qint64, double> prices;
            for (const QVariantList& row : db::ReadByKeys(conn, kPartListTable, QStringLiteral("ID"), lists, {kData}))
                data.insert(row.at(0).toLongLong(), row.at(1).toByteArray());
            for (const QVariantList& row : db::ReadByKeys(conn, articleTable, QStringLiteral("ID"), listArticles, {kVkeu}))
                prices.insert(row.at(0).toLongLong(), row.at(1).toDouble());
            for (size_t i = 0; i < w.renewed.size(); ++i) {
                const Renewed& n = w.renewed[i];
                const auto stored = data.constFind(n.list);
                const auto price = prices.constFind(n.article);
                current[i] = !written[i] && stored != data.constEnd() && price != prices.constEnd()
                             && price.value() == n.newPrice && PartListTextFromBytes(stored.value()) == n.text;
            }
            return current;
        };
        int walked = 0;
        const auto takeWritten = [&](Written& w) {
            const std::vector<bool> written = w.sent ? pipe.TakeWritten() : std::vector<bool>();
            const std::vector<bool> current = alreadyRenewed(w, written);
            for (size_t i = 0; i < w.renewed.size(); ++i) {
                const Renewed& n = w.renewed[i];
                if (!written[i] && !current[i]) {
                    r.skipped << n.name;
                    continue;
                }
                committed.insert(n.article, n.newPrice);
                const auto cached = found.find(n.article);
                if (cached != found.end())
                    cached->vkeu = n.newPrice;
                if (!written[i])
                    continue;   // up to date, as if read after the other's write: nothing of this renewal's
                r.changeSum += TCurrency::FromDouble(n.newPrice) - TCurrency::FromDouble(n.oldPrice);
                if (n.newPrice != n.oldPrice) {
                    r.changed << n.name;
                    r.protocol += n.protocol;
                } else if (withTexts) {
                    ++r.textsRenewed;
                }
            }
            for (size_t i = 0; i < w.lists; ++i) {
                r.done = ++walked;
                if (progress)
                    progress(walked, r.total);
            }
        };
        // whether a batch names an article whose price a write still on its way may change
        const auto dependsOn = [](const Batch& batch, const Written& w) {
            for (const Renewed& n : w.renewed)
                if (batch.articles.contains(n.article))
                    return true;
            return false;
        };
        // the lists of a batch refreshed; the groups to write of those that changed
        const auto refresh = [&](Batch& batch, Written& out) {
            std::vector<db::GuardedGroup> groups;
            out.lists = batch.rows.size();
            for (size_t i = 0; i < batch.rows.size(); ++i) {
                const QVariantList& row = batch.rows[i];
                if (row.at(3).isNull())
                    continue;
                const qint64 article = row.at(3).toLongLong();
                const QString bzk = row.at(4).toString(), artn = row.at(5).toString();
                const double oldPrice = committed.value(article, row.at(6).toDouble());
                if (onArticle)
                    onArticle(bzk + QLatin1Char(' ') + artn);
                if (batch.damaged[i]) {
                    r.damaged << bzk + QStringLiteral(", ") + artn;
                    continue;
                }
                TGetDataGridDataPartList& list = batch.parsed[i];
                if (list.Lines().isEmpty())
                    continue;   // no lines, or too large to read: left as stored
                for (TLine& line : list.Lines()) {
                    bool isId = false;
                    const qint64 id = line[plfIDArtikel].trimmed().toLongLong(&isId);
                    const auto it = isId ? found.constFind(id) : found.constEnd();
                    if (it == found.constEnd())
                        continue;
                    const auto pending = pendingPrices.constFind(id);
                    line[plfEinzelbetrag] = PriceText(pending != pendingPrices.constEnd() ? pending.value() : it->vkeu);
                    if (withTexts) {
                        line[plfEinheit] = it->einh;
                        line[plfBezeichnung1] = it->bzk;
                        line[plfArtikelnummer] = it->artn;
                    }
                }
                const QByteArray storedBytes = row.at(2).toByteArray();
                const QString text = list.GetText();
                const double newPrice = list.GetTotal().RoundedTo(2).ToDouble();
                const bool changed = newPrice != oldPrice;
                if (!changed && text == PartListTextFromBytes(storedBytes))
                    continue;
                db::GuardedGroup group;
                group.push_back({kPartListTable, row.at(0).toLongLong(), {{kData, storedBytes}}, {}});
                const QByteArray bytes = PartListTextToBytes(text);
                if (bytes != storedBytes)
                    group.back().set.push_back({kData, bytes});
                group.push_back({articleTable, article, {{kVkeu, oldPrice}}, {}});
                Renewed n{bzk + QStringLiteral(", ") + artn, row.at(0).toLongLong(), article, oldPrice, newPrice, text,
                          QString()};
                if (changed) {
                    group.back().set.push_back({kVkeu, newPrice});
                    pendingPrices.insert(article, newPrice);
                    QStringList lines;
                    for (const TLine& line : list.Lines())
                        lines << QStringLiteral("Menge: ") + line[plfStueck] + QStringLiteral(" Text: ") +
                                     line[plfBezeichnung1] + QStringLiteral(" Nummer: ") + line[plfArtikelnummer] +
                                     QStringLiteral(" Preis: ") + line[plfEinzelbetrag];
                    n.protocol = QStringLiteral("Artikel: ") + n.name + QStringLiteral("\r\nInhalt Stückliste: \r\n") +
                                 lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
                }
                groups.push_back(std::move(group));
                out.renewed.push_back(std::move(n));
            }
            pendingPrices.clear();
            return groups;
        };

        pipe.ReadWithLeftLookup(kPartListTable, {QStringLiteral("ID"), QStringLiteral("IdOrgPart"), kData},
                                QStringLiteral("IdOrgPart"), articleTable, QStringLiteral("ID"),
                                {QStringLiteral("ID"), QStringLiteral("BZK"), QStringLiteral("ARTN"), kVkeu}, {}, &page);
        Batch current;
        current.rows = pipe.TakeRows();
        parse(current);
        const bool readAll = namesManyArticles(current);
        if (!current.rows.empty())
            sendLists(current);
        if (readAll) {
            pipe.ReadAll(articleTable, QStringLiteral("ID"), lineFields);
            current.lineRead = true;
            allRead = true;
        } else {
            sendArticles(current);
        }
        std::optional<Written> last;   // the batch whose write is on its way
        while (!current.rows.empty()) {
            Batch next;
            if (current.listsAfter)
                next.rows = pipe.TakeRows();
            if (!next.rows.empty())
                sendLists(next);
            parse(next);
            takeArticles(current);
            // the last write runs on while this batch is refreshed, unless it may change a price
            // this batch reads
            if (last && dependsOn(current, *last)) {
                takeWritten(*last);
                last.reset();
            }
            sendArticles(next);
            Written now;
            const std::vector<db::GuardedGroup> groups = refresh(current, now);
            if (last)
                takeWritten(*last);
            // one transaction per batch; a list changed elsewhere since it was read stays as it is
            if (!groups.empty()) {
                pipe.WriteGuardedGroups(groups);
                now.sent = true;
            }
            last = std::move(now);
            current = std::move(next);
            if (cancelled && cancelled() && !current.rows.empty()) {
                // the reads sent for the next batch come before the write on its way, taken below
                if (current.listsAfter)
                    pipe.TakeRows();
                if (current.lineRead)
                    pipe.TakeRows();
                r.cancelled = true;
                break;
            }
        }
        if (last)
            takeWritten(*last);
    } catch (const std::exception& e) {
        r.error = ExceptionText(e);
    }
    if (!r.skipped.isEmpty()) {
        r.protocol += QStringLiteral("Nicht erneuert, an einem anderen Arbeitsplatz gesperrt oder inzwischen "
                                     "geändert:\r\n");
        for (const QString& name : r.skipped)
            r.protocol += QStringLiteral("Artikel: ") + name + QStringLiteral("\r\n");
    }
    if (!r.damaged.isEmpty()) {
        r.protocol += QStringLiteral("Nicht erneuert, beschädigt (Zeilen nicht im Format einer Stückliste):\r\n");
        for (const QString& name : r.damaged)
            r.protocol += QStringLiteral("Artikel: ") + name + QStringLiteral("\r\n");
    }
    try {
        if (articles->Active() && articles->State() == db::DataSetState::Browse)
            articles->Refresh();
    } catch (const std::exception& e) {
        // an error that stopped the renewal is in its summary already; this one shares its cause
        if (r.error.isEmpty())
            ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Die Preise sind erneuert; die Artikel "
                                                                     "konnten danach nicht neu gelesen werden.<BR>"));
    }
    return r;
}

QString RenewSummaryText(const TRenewResult& result)
{
    // Above the changed lists, so the box never cuts it off: why the walk stopped, and what it left.
    QString text;
    if (!result.error.isEmpty())
        text = SBErrorPrefix() + result.error.toHtmlEscaped() + QStringLiteral("<br>");
    if (!result.error.isEmpty() || result.cancelled)
        text += QStringLiteral("Abgebrochen nach <b>%1</b> von %2 Stücklisten.<br>").arg(result.done).arg(result.total);
    // a count, why, and the first names
    const auto notRenewed = [&text](const QStringList& lists, const QString& why) {
        const qsizetype n = lists.size();
        if (n == 0)
            return;
        QStringList names;
        for (qsizetype i = 0; i < n && i < 5; ++i)
            names << lists[i].toHtmlEscaped();
        text += QStringLiteral("<b>Nicht erneuert: %1 %2</b> (%3): ")
                    .arg(n).arg(n == 1 ? QStringLiteral("Stückliste") : QStringLiteral("Stücklisten"), why) +
                names.join(QStringLiteral("; ")) + (n > 5 ? QStringLiteral("; …") : QString()) + QStringLiteral("<br>");
    };
    notRenewed(result.skipped, QStringLiteral("an einem anderen Arbeitsplatz gesperrt oder inzwischen geändert"));
    notRenewed(result.damaged, QStringLiteral("beschädigt: Zeilen nicht im Format einer Stückliste; öffnen Sie die "
                                              "Stückliste und prüfen Sie sie"));
    // what the renewal changed: the price sentence always, then the lists whose price changed,
    // and last the lists whose texts alone were renewed
    text += QStringLiteral("Preise geändert um <b>") + result.changeSum.Format(GetAmountFormat()) +
            QStringLiteral("<br></b>");
    const QString texts =
        result.textsRenewed > 0
            ? QStringLiteral("Texte erneuert in <b>%1</b> Stückliste(n) mit gleichem Preis.").arg(result.textsRenewed)
            : QString();
    // the changed lists below, as many as the box shows (21 lines): the last ones, ".." and the count
    const int above = int(text.count(QStringLiteral("<br>"), Qt::CaseInsensitive)) + (texts.isEmpty() ? 0 : 1);
    const int room = qMax(3, 21 - above);
    QStringList changed;
    for (const QString& entry : result.changed)
        changed << entry.toHtmlEscaped();
    if (changed.size() > room) {
        changed << QStringLiteral("..") << QStringLiteral("<b>%1</b> gesamt.").arg(result.changed.size());
        while (changed.size() > room)
            changed.removeFirst();
    }
    if (!texts.isEmpty())
        changed << texts;
    // no line end after the last line: an empty last line would make the box cut the text with a dotted line
    return text + changed.join(QStringLiteral("\r\n"));
}

QString RenewSummaryHelp() { return QStringLiteral("Ein ausführliches Protokoll liegt jetzt in der Zwischenablage."); }
