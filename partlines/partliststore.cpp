// The part-list store: load, guarded save with its outcome, lost answers read back, delete.
#include "partlines/partliststore.h"

#include "foundation/apperrors.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "partlines/datagridmodel.h"
#include "partlines/linetotals.h"
#include "partlines/ownarticle.h"
#include "partlines/partlistconverter.h"
#include "partlines/partlistengine.h"
#include "partlines/partlisttable.h"
#include "partlines/partlisttext.h"
#include "platform/db/dbconnection.h"
#include "platform/db/query.h"
#include "platform/db/sqltable.h"
#include "platform/seams.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>
#include <algorithm>

namespace {

const QString kEinzelbetrag = QStringLiteral("Einzelbetrag");
const QString kVkeu = QStringLiteral("VKEU");
constexpr int kMainCurrencyMode = 1;

// Thrown inside a save's transaction when the stored list or price is no longer as loaded.
struct TChangedElsewhere {};

bool SeekArticle(db::SqlTable& cursor, int id) { return cursor.FindKey({id}); }

// Whether a transaction that failed and cannot be read back may yet be stored: on the remote
// server only once its commit went out (`commitsBefore`: the commits sent before it began).
bool CommitMayHaveReached(db::DbConnection& conn, quint64 commitsBefore)
{
    return !conn.IsRemote() || conn.CommitsSent() != commitsBefore;
}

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

// The part-list table and the article cursor the store uses; none for other datasets.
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
        stamp.VKEU = TCurrency::FromDouble(a.cursor->FieldByName(kVkeu)->AsFloat());
    }
    return stamp;
}

QString NotOpenText() { return QStringLiteral("PARTLIST kann nicht geöffnet werden."); }

QString LockedText()
{
    return QStringLiteral("Die Stückliste oder ihr Artikel ist gerade gesperrt: ein anderer Arbeitsplatz bearbeitet "
                          "oder speichert sie. Warten Sie einen Augenblick und wiederholen Sie den Vorgang.");
}

// Line amounts row by row, then one totals run.
TCurrency NetTotal(TDataGridModel& grid, double taxRate1, double taxRate2)
{
    CalcLineAmounts(grid, kEinzelbetrag, kMainCurrencyMode);
    return CalcTotals(grid, -1, -1, kEinzelbetrag, kMainCurrencyMode, true, taxRate1, taxRate2).net;
}

// True when `now` holds `bytes` as the list loaded (or as a list where none was) and, with
// `price`, that price as the article's VKEU: what a save writes is stored.
bool HoldsWritten(const TPartListStamp& now, const TPartListStamp& loaded, const QByteArray& bytes, const TCurrency* price)
{
    if (now.listId < 0 || (loaded.listId >= 0 && now.listId != loaded.listId) || now.data != bytes)
        return false;
    if (!price || loaded.articleId < 0)
        return true;
    return now.articleId == loaded.articleId && now.VKEU == *price;
}

// Whether two lines hold the same: their numbers (quantity, price, sum) as numbers, the rest as text.
bool SameLine(const TLine& a, const TLine& b)
{
    for (int f = 0; f < kPartListFieldCount; ++f) {
        if (a[f] == b[f])
            continue;
        if (f != plfStueck && f != plfEinzelbetrag && f != plfSummeBetrag)
            return false;
        TExactAmount x, y;
        try {
            if (!TExactAmount::TryParse(a[f], x) || !TExactAmount::TryParse(b[f], y) || x != y)
                return false;
        } catch (const ECurrencyRangeError&) {
            return false;   // no amount: the texts differ, so do the lines
        }
    }
    return true;
}

// `text` (the lines as the editor writes them) with each line that holds what a line of the list
// as loaded (`loadedData`) holds in that line's stored text: a line the user left keeps another
// program's number form ("443,2"), and a list saved unchanged is the list as stored.
QString KeepUntouchedLines(const QByteArray& loadedData, const QString& text)
{
    const TPartListContent stored = ReadPartListText(PartListTextFromBytes(loadedData));
    TPartListContent now = ReadPartListText(text);
    if (stored.oversized || now.oversized || stored.lines.isEmpty() || now.lines.isEmpty())
        return text;
    // the stored lines by their texts other than numbers; a line matches one of them not matched yet
    const auto textsOf = [](const TLine& line) {
        QString key;
        for (int f = 0; f < kPartListFieldCount; ++f)
            if (f != plfStueck && f != plfEinzelbetrag && f != plfSummeBetrag)
                key += line[f] + QChar(0x1f);
        return key;
    };
    QHash<QString, QList<qsizetype>> byTexts;
    for (qsizetype i = 0; i < stored.lines.size(); ++i)
        byTexts[textsOf(stored.lines[i])].push_back(i);
    std::vector<bool> used(size_t(stored.lines.size()), false);
    bool kept = false;
    for (TLine& line : now.lines) {
        const auto candidates = byTexts.constFind(textsOf(line));
        if (candidates == byTexts.cend())
            continue;
        for (qsizetype i : *candidates) {
            if (used[size_t(i)] || !SameLine(line, stored.lines[i]))
                continue;
            used[size_t(i)] = true;
            kept = kept || line != stored.lines[i];
            line = stored.lines[i];
            break;
        }
    }
    return kept ? WritePartListText(now.flags, now.lines) : text;
}

bool IsRefusal(const std::exception& e)
{
    const auto* x = dynamic_cast<const db::DbError*>(&e);
    return x && (x->kind() == db::ErrorKind::RecordLocked || x->kind() == db::ErrorKind::NotWritable);
}

TSaveResult Outcome(TSaveOutcome outcome, const QString& message = {})
{
    TSaveResult r;
    r.outcome = outcome;
    r.message = message;
    return r;
}

// A save that stored nothing because of `e`: refused, or failed (with the server away, when its
// session is what failed, also where the next statement opened a new one already).
TSaveResult NotStored(const std::exception& e)
{
    TSaveResult r = Outcome(IsRefusal(e) ? TSaveOutcome::Refused : TSaveOutcome::Failed, ExceptionText(e));
    const auto* x = dynamic_cast<const db::DbError*>(&e);
    r.serverAway = x && x->kind() == db::ErrorKind::ServerUnreachable;
    return r;
}

} // namespace

TStoreStep::TStoreStep(db::DbConnection* conn)
{
    if (conn)
        limit_.emplace(*conn);
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    cursor_ = app && QThread::currentThread() == app->thread();
    if (cursor_)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

TStoreStep::~TStoreStep()
{
    if (cursor_)
        QGuiApplication::restoreOverrideCursor();
}

TOpenedPartList TPartListStore::Load(int idOrgPart, TDataGridModel& grid, double taxRate1, double taxRate2)
{
    TOpenedPartList opened;
    const Access a = AccessOf(articles_);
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
        opened.stamp.VKEU = TCurrency::FromDouble(a.cursor->FieldByName(kVkeu)->AsFloat());
        opened.VKEU = opened.stamp.VKEU;
        opened.MWST = a.cursor->FieldByName(QStringLiteral("MWST"))->AsFloat();
        opened.BZK = a.cursor->FieldByName(QStringLiteral("BZK"))->AsString();
        opened.ARTN = a.cursor->FieldByName(QStringLiteral("ARTN"))->AsString();
    }
    // read whole: the lines shown before make way
    grid.BeginUpdate();
    grid.ClearLines();
    grid.EndUpdate();
    TVisualDataTableClass converter(&grid);
    converter.SetText(text, false, true, 0, opened.found ? opened.VKEU.Exact() : TExactAmount());
    opened.flags = converter.Flags();
    opened.oversized = converter.Oversized();
    opened.netTotal = NetTotal(grid, taxRate1, taxRate2);
    return opened;
}

TPartListStamp TPartListStore::Read(int idOrgPart) { return ReadStamp(AccessOf(articles_), idOrgPart); }

std::optional<TSaveResult> TPartListStore::Settle(int idOrgPart, TPartListStamp& loaded, bool& ownWrite)
{
    ownWrite = false;
    const auto pending = pending_.constFind(idOrgPart);
    if (pending == pending_.cend())
        return std::nullopt;
    TPartListStamp now;
    try {
        now = Read(idOrgPart);
    } catch (const db::DbError& e) {
        if (e.kind() == db::ErrorKind::ServerUnreachable)
            return Outcome(TSaveOutcome::NotKnown, e.message());
        return Outcome(IsRefusal(e) ? TSaveOutcome::Refused : TSaveOutcome::Failed, e.message());
    }
    // not found: kept, as the commit of a session given up may yet come
    ownWrite = TakeOwnWrite(idOrgPart, now, loaded);
    return std::nullopt;
}

bool TPartListStore::TakeLostSave(int idOrgPart, const TPartListStamp& now, TPartListStamp& loaded,
                                  const std::function<bool(const TPending&)>& held)
{
    for (const TPending& p : pending_.value(idOrgPart)) {
        if (!held(p))
            continue;
        if (loaded.listId < 0)
            loaded.listId = now.listId;
        loaded.data = p.data;
        if (p.price && loaded.articleId >= 0)
            loaded.VKEU = *p.price;
        pending_.remove(idOrgPart);
        return true;
    }
    return false;
}

bool TPartListStore::TakeOwnWrite(int idOrgPart, const TPartListStamp& now, TPartListStamp& loaded)
{
    return TakeLostSave(idOrgPart, now, loaded, [&](const TPending& p) {
        return HoldsWritten(now, loaded, p.data, p.price ? &*p.price : nullptr);
    });
}

TPartListConflict::EarlierSave TPartListStore::EarlierSaveIn(int idOrgPart, const TPartListStamp& now,
                                                            TPartListStamp& loaded)
{
    using Earlier = TPartListConflict::EarlierSave;
    if (!pending_.contains(idOrgPart))
        return Earlier::None;
    // the list and its price are written together: its lines stored, so was the save
    const bool stored = TakeLostSave(idOrgPart, now, loaded, [&](const TPending& p) {
        return p.data != loaded.data && HoldsWritten(now, loaded, p.data, nullptr);
    });
    return stored ? Earlier::Stored : Earlier::NotKnown;
}

std::optional<bool> TPartListStore::SettleLost(int idOrgPart, const TPartListStamp& loaded)
{
    const auto pending = pending_.constFind(idOrgPart);
    if (pending == pending_.cend())
        return std::nullopt;
    const TPartListStamp now = Read(idOrgPart);
    const bool stored = std::any_of(pending->begin(), pending->end(), [&](const TPending& p) {
        return HoldsWritten(now, loaded, p.data, p.price ? &*p.price : nullptr);
    });
    pending_.remove(idOrgPart);
    return stored;
}

TSaveResult TPartListStore::Finish(TSaveResult result) const
{
    if (!result.Stored()) {
        const Access a = AccessOf(articles_);
        result.serverAway = result.serverAway || (a.lists && a.lists->Connection() && a.lists->Connection()->SessionLost());
    }
    return result;
}

TSaveResult TPartListStore::Save(int idOrgPart, TPartListStamp* loaded, TDataGridModel& grid, std::uint8_t flags)
{
    const Access a = AccessOf(articles_);
    if (!a.lists)
        return Finish(Outcome(TSaveOutcome::Failed, NotOpenText()));
    const TStoreStep step(a.lists->Connection());
    bool ownWrite = false;
    if (loaded) {
        if (std::optional<TSaveResult> unsettled = SettleMade(idOrgPart, *loaded))
            return Finish(*unsettled);
        if (std::optional<TSaveResult> unsettled = Settle(idOrgPart, *loaded, ownWrite))
            return Finish(*unsettled);
    }
    try {
        // a list loaded whole is overwritten only as loaded (the guard below), so it is not read again
        const bool loadedWhole = loaded && loaded->listId >= 0 && PartListTextFits(PartListTextFromBytes(loaded->data));
        if (!loadedWhole && !PartListTextFits(PartListTextFromBytes(a.lists->ReadStoredList(idOrgPart).data)))
            return Finish(Outcome(TSaveOutcome::Refused,
                           QStringLiteral("Die gespeicherte Stückliste ist zu umfangreich und wird nicht überschrieben.")));
        // without its article the list was loaded without prices: saving it would wipe the stored
        // ones (an article that went after loading fails the guard below)
        if ((!loaded || loaded->articleId < 0) && (!a.cursor || !SeekArticle(*a.cursor, idOrgPart)))
            return Finish(Outcome(TSaveOutcome::Refused, PartListArticleGoneText()));
    } catch (const std::exception& e) {
        return Finish(NotStored(e));
    }
    RemoveEmptyLines(grid, true);
    const TCurrency net = NetTotal(grid, 0, 0);
    TVisualDataTableClass converter(&grid);
    converter.SetFlags(flags);
    QString text = converter.SaveToText();
    if (loaded && loaded->listId >= 0)
        text = KeepUntouchedLines(loaded->data, text);
    if (!PartListTextFits(text))
        return Finish(Outcome(TSaveOutcome::Refused, PartListSizeMessage(text.size())));
    // a list without lines has no total to give its article: the article keeps its price
    const TCurrency* written = converter.Lines().isEmpty() ? nullptr : &net;
    // the lines of the save read back are stored already
    if (ownWrite && HoldsWritten(*loaded, *loaded, PartListTextToBytes(text), written))
        return Finish(Outcome(TSaveOutcome::StoredReadBack));
    return Finish(Write(idOrgPart, loaded, text, written));
}

TSaveResult TPartListStore::SaveText(int idOrgPart, TPartListStamp* loaded, const QString& text)
{
    const Access a = AccessOf(articles_);
    if (!a.lists)
        return Finish(Outcome(TSaveOutcome::Failed, NotOpenText()));
    const TStoreStep step(a.lists->Connection());
    if (!PartListTextFits(text))
        return Finish(Outcome(TSaveOutcome::Refused, PartListSizeMessage(text.size())));
    bool ownWrite = false;
    if (loaded) {
        try {
            // a list loaded without its article is not stored for it
            if (loaded->articleId < 0 && (!a.cursor || !SeekArticle(*a.cursor, idOrgPart)))
                return Finish(Outcome(TSaveOutcome::Refused, PartListArticleGoneText()));
        } catch (const std::exception& e) {
            return Finish(Outcome(TSaveOutcome::Failed, ExceptionText(e)));
        }
        if (std::optional<TSaveResult> unsettled = Settle(idOrgPart, *loaded, ownWrite))
            return Finish(*unsettled);
        if (ownWrite && HoldsWritten(*loaded, *loaded, PartListTextToBytes(text), nullptr))
            return Finish(Outcome(TSaveOutcome::StoredReadBack));
    }
    return Finish(Write(idOrgPart, loaded, text, nullptr));
}

TSaveResult TPartListStore::SaveTextAndPrice(int idOrgPart, TPartListStamp* loaded, const QString& text,
                                             const TCurrency* price)
{
    const Access a = AccessOf(articles_);
    if (!a.lists)
        return Finish(Outcome(TSaveOutcome::Failed, NotOpenText()));
    if (!PartListTextFits(text))
        return Finish(Outcome(TSaveOutcome::Refused, PartListSizeMessage(text.size())));
    const TStoreStep step(a.lists->Connection());
    try {
        // without its article there is no price to store with the list
        if ((!loaded || loaded->articleId < 0) && (!a.cursor || !SeekArticle(*a.cursor, idOrgPart)))
            return Finish(Outcome(TSaveOutcome::Refused, PartListArticleGoneText()));
    } catch (const std::exception& e) {
        return Finish(Outcome(TSaveOutcome::Failed, ExceptionText(e)));
    }
    bool ownWrite = false;
    if (loaded) {
        if (std::optional<TSaveResult> unsettled = Settle(idOrgPart, *loaded, ownWrite))
            return Finish(*unsettled);
        if (ownWrite && HoldsWritten(*loaded, *loaded, PartListTextToBytes(text), price))
            return Finish(Outcome(TSaveOutcome::StoredReadBack));
    }
    return Finish(Write(idOrgPart, loaded, text, price));
}

// Writes `text` as the list and, with `price`, the article's VKEU in one transaction; with
// `loaded` only while the stored list and VKEU are as loaded. A save whose answer was lost with
// the session is read back on the next session: stored, not stored, or (the server still away)
// not known yet, then remembered and read back at the next save.
TSaveResult TPartListStore::Write(int idOrgPart, TPartListStamp* loaded, const QString& text, const TCurrency* price)
{
    // a total the price column does not keep exactly is no price: neither it nor the list is written
    if (price && !KeptInFloatColumn(price->Exact()))
        return Outcome(TSaveOutcome::Refused, TotalNotKeptText(*price) +
                                                  QStringLiteral(" Ihre Zeilen bleiben im Editor; der Preis des Artikels "
                                                                 "bleibt, wie er gespeichert ist."));
    // a list holding its own article would take its price in again at every save and renewal
    if (const QString own = OwnArticleSaveText(text, idOrgPart); !own.isEmpty())
        return Outcome(TSaveOutcome::Refused, own);
    const Access a = AccessOf(articles_);
    const QByteArray bytes = PartListTextToBytes(text);
    db::SqlTable* lists = a.lists->GetTable();
    db::DbConnection* conn = lists->Connection();
    TSaveResult result = Outcome(TSaveOutcome::Stored);
    // the caller's articles read again (an edit of its own stays): an error is kept for the end
    bool readAfter = false;
    std::exception_ptr notRead;
    const auto readArticles = [&] {
        readAfter = true;
        try {
            if (articles_->State() == db::DataSetState::Browse)
                articles_->Refresh();
        } catch (const std::exception&) {
            notRead = std::current_exception();
        }
    };
    // only a commit that went out may have been stored
    const quint64 commits = conn->CommitsSent();
    bool ownEarlier = false;   // the list holds a save of this store whose answer was lost
    try {
        // written only while the list and the price are as loaded
        const auto writeGuarded = [&](const std::function<void()>& whileSent) {
            // what holds what was loaded is checked and not written again
            db::GuardedGroup group;
            if (loaded->listId >= 0) {
                group.push_back({kPartListTable, loaded->listId, {{kPartListData, loaded->data}}, {}});
                if (bytes != loaded->data)
                    group.back().set.push_back({kPartListData, bytes});
            }
            if (loaded->articleId >= 0) {
                group.push_back({a.cursor->TableName(), loaded->articleId, {{kVkeu, StoredValue(loaded->VKEU.Exact())}}, {}});
                if (price && *price != loaded->VKEU)
                    group.back().set.push_back({kVkeu, StoredValue(price->Exact())});
            }
            if (!db::WriteGuardedGroups(*conn, {group}, whileSent).front())
                throw TChangedElsewhere{};
        };
        // a list stored before takes one guarded write, which is a transaction of its own; its
        // statement is made from the definitions the open tables read, not read again per save.
        // On the remote server the articles are read while it is on its way: their answer comes
        // in its exchange, after its commit.
        if (loaded && loaded->listId >= 0) {
            db::DbConnection::SchemaScope schemas(*conn);
            if (lists->Active())
                schemas.Keep(lists->Schema());
            if (a.cursor && a.cursor->Active() && a.cursor->Connection() == conn)
                schemas.Keep(a.cursor->Schema());
            writeGuarded(conn->IsRemote() ? std::function<void()>(readArticles) : std::function<void()>());
        } else {
            conn->RunInTransaction([&] {
                if (loaded) {
                    writeGuarded({});
                    if (a.lists->ReadStoredList(idOrgPart).recordId >= 0)
                        throw TChangedElsewhere{};
                    a.lists->StorePartListText(text, idOrgPart);
                    return;
                }
                a.lists->StorePartListText(text, idOrgPart);
                if (price && SeekArticle(*a.cursor, idOrgPart)) {
                    a.cursor->Edit();
                    a.cursor->FieldByName(kVkeu)->SetAsFloat(StoredValue(price->Exact()));
                    a.cursor->Post();
                }
            });
        }
    } catch (const TChangedElsewhere&) {
        CancelEdit(lists);
        CancelEdit(a.cursor);
        try {
            const TPartListStamp now = ReadStamp(a, idOrgPart);
            ownEarlier = !HoldsWritten(now, *loaded, bytes, price) && TakeOwnWrite(idOrgPart, now, *loaded);
            if (!ownEarlier && !HoldsWritten(now, *loaded, bytes, price)) {
                const TPartListConflict::EarlierSave earlier = EarlierSaveIn(idOrgPart, now, *loaded);
                result.conflict = ComparePartListStamps(*loaded, now);
                result.conflict.earlierSave = earlier;
                if (result.conflict.listGone || result.conflict.articleGone)
                    result.outcome = TSaveOutcome::Gone;
                else if (result.conflict.Any())
                    result.outcome = TSaveOutcome::Changed;
                else
                    result = Outcome(TSaveOutcome::Refused, LockedText());
                if (result.conflict.Any())
                    result.message = PartListConflictText(result.conflict, QString());
            }
        } catch (const std::exception& e) {
            result = Outcome(TSaveOutcome::Failed, ExceptionText(e));
        }
    } catch (const std::exception& e) {
        // the answer to the commit may be what was lost; an error before it went out stored nothing
        const bool lost = conn->SessionLost() && conn->CommitsSent() != commits;
        CancelEdit(lists);
        CancelEdit(a.cursor);
        result = NotStored(e);
        if (loaded && lost) {
            // read on the session the next statement opens
            try {
                if (HoldsWritten(ReadStamp(a, idOrgPart), *loaded, bytes, price))
                    result = Outcome(TSaveOutcome::StoredReadBack);
            } catch (const db::DbError& again) {
                if (again.kind() == db::ErrorKind::ServerUnreachable) {
                    // the server may have stored it: read back at the next contact
                    result = Outcome(TSaveOutcome::NotKnown, again.message());
                    QList<TPending>& lost = pending_[idOrgPart];
                    lost.push_back({bytes, price ? std::optional<TCurrency>(*price) : std::nullopt});
                    if (lost.size() > kLostSavesKept)
                        lost.removeFirst();
                } else {
                    result.message += QStringLiteral("\n") + again.message();
                }
            }
        }
    }
    // the list holds an earlier save of this store: over it as loaded, the lines are written again
    if (ownEarlier)
        return HoldsWritten(*loaded, *loaded, bytes, price) ? Outcome(TSaveOutcome::StoredReadBack)
                                                            : Write(idOrgPart, loaded, text, price);
    if (result.Stored())
        pending_.remove(idOrgPart);   // stored over what was loaded: no earlier save is on its way
    if (result.Stored() && loaded) {
        try {
            if (loaded->listId < 0)
                loaded->listId = a.lists->ReadStoredList(idOrgPart).recordId;
            loaded->data = bytes;
            if (loaded->articleId >= 0 && price)
                loaded->VKEU = *price;
        } catch (const std::exception& e) {
            result = Outcome(TSaveOutcome::Failed, ExceptionText(e));
        }
    }
    // the caller's articles show what is stored now: read here where they were not read with the
    // write, or that read failed (its session may be a new one now)
    if (!readAfter || notRead) {
        notRead = nullptr;
        readArticles();
    }
    if (notRead) {
        try {
            std::rethrow_exception(notRead);
        } catch (const std::exception& e) {
            // after a failed store the caller shows that failure, whose cause this shares
            if (result.Stored() && !sayReadAfter_)
                result.notReadAfter = notRead;
            else if (result.Stored())
                ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Die Stückliste ist gespeichert; die Artikel "
                                                                         "konnten danach nicht neu gelesen werden.<BR>"));
        }
    }
    return result;
}

TDeleteResult TPartListStore::Delete(const TPartListStamp& shown)
{
    const Access a = AccessOf(articles_);
    if (!a.lists)
        return {TDeleteOutcome::NotDone, NotOpenText()};
    TDeleteResult result;
    db::SqlTable* lists = a.lists->GetTable();
    const TStoreStep step(lists->Connection());
    const quint64 commits = lists->Connection()->CommitsSent();
    try {
        lists->Connection()->RunInTransaction([&] {
            result.outcome = TDeleteOutcome::Gone;
            if (!lists->FindKey({shown.idOrgPart}) || lists->FieldByName(QStringLiteral("ID"))->AsLargeInt() != shown.listId)
                return;
            result.outcome = TDeleteOutcome::Changed;
            if (lists->FieldByName(kPartListData)->AsBytes() != shown.data)
                return;
            lists->Delete();
            result.outcome = TDeleteOutcome::Deleted;
        });
        return result;
    } catch (const std::exception& e) {
        CancelEdit(lists);
        result = {TDeleteOutcome::NotDone, ExceptionText(e)};
    }
    // the answer to the delete may be what was lost: what is stored now says whether it was done
    try {
        if (a.lists->ReadStoredList(shown.idOrgPart).recordId != shown.listId)
            result.outcome = TDeleteOutcome::DeletedReadBack;
    } catch (const std::exception& again) {
        // the server still does not answer: with the commit sent the outcome stays unknown, and
        // the first error's "not stored" may be untrue (the answer to a done delete was lost), so
        // the read's says why; before it went out nothing was deleted
        if (CommitMayHaveReached(*lists->Connection(), commits)) {
            result.outcome = TDeleteOutcome::NotKnown;
            result.message = ExceptionText(again);
        }
    }
    return result;
}

TCreateResult TPartListStore::CreateFor(int idOrgPart)
{
    const Access a = AccessOf(articles_);
    if (!a.lists)
        return {TCreateOutcome::NotDone, -1, NotOpenText()};
    TCreateResult result;
    TPendingMade made;
    db::SqlTable* lists = a.lists->GetTable();
    const TStoreStep step(lists->Connection());
    const quint64 commits = lists->Connection()->CommitsSent();
    try {
        lists->Connection()->RunInTransaction([&] {
            if (lists->FindKey({idOrgPart})) {
                result.outcome = TCreateOutcome::Exists;
                result.listId = lists->FieldByName(QStringLiteral("ID"))->AsLargeInt();
                return;
            }
            result.outcome = TCreateOutcome::ArticleGone;
            if (!a.cursor || !SeekArticle(*a.cursor, idOrgPart))
                return;
            made.articleId = a.cursor->FieldByName(QStringLiteral("ID"))->AsLargeInt();
            made.VKEU = TCurrency::FromDouble(a.cursor->FieldByName(kVkeu)->AsFloat());
            lists->Append();
            for (const QString& name : {QStringLiteral("BZK"), QStringLiteral("ARTN")})
                lists->FieldByName(name)->SetAsString(a.cursor->FieldByName(name)->AsString());
            lists->FieldByName(QStringLiteral("IdOrgPart"))->SetAsInteger(idOrgPart);
            lists->Post();
            result.outcome = TCreateOutcome::Created;
        });
        if (result.outcome == TCreateOutcome::Created)
            result.listId = a.lists->ReadStoredList(idOrgPart).recordId;
        return result;
    } catch (const std::exception& e) {
        CancelEdit(lists);
        result = {TCreateOutcome::NotDone, -1, ExceptionText(e)};
    }
    // the answer to the write may be what was lost: what is stored now says whether it was made
    try {
        result.listId = a.lists->ReadStoredList(idOrgPart).recordId;
        if (result.listId >= 0)
            result.outcome = TCreateOutcome::CreatedReadBack;
    } catch (const std::exception& again) {
        // as with a delete: unknown once the commit went out, the read's error says why
        if (CommitMayHaveReached(*lists->Connection(), commits)) {
            result.outcome = TCreateOutcome::NotKnown;
            result.message = ExceptionText(again);
            // a list found later may be this one: the next save reads it back
            if (made.articleId >= 0)
                pendingMade_.insert(idOrgPart, made);
        }
    }
    return result;
}

std::optional<TSaveResult> TPartListStore::SettleMade(int idOrgPart, TPartListStamp& loaded)
{
    const auto made = pendingMade_.constFind(idOrgPart);
    if (made == pendingMade_.cend())
        return std::nullopt;
    TPartListStamp now;
    try {
        now = Read(idOrgPart);
    } catch (const db::DbError& e) {
        // still not known: nothing of the lines is stored, and the make is read back next time
        return Outcome(IsRefusal(e) ? TSaveOutcome::Refused : TSaveOutcome::Failed, e.message());
    }
    // a list of the article holding nothing is the one made: writing the lines into it loses
    // nothing, also were it another workstation's new list; one with lines is guarded as ever
    if (now.listId >= 0 && now.listId != loaded.listId && now.data.isEmpty() && now.articleId == made->articleId) {
        loaded.listId = now.listId;
        loaded.data = now.data;
        loaded.articleId = made->articleId;
        loaded.VKEU = made->VKEU;
    }
    pendingMade_.remove(idOrgPart);
    return std::nullopt;
}

QString PartListTooLargeText(const QString& name)
{
    QString list = QStringLiteral("Die Stückliste");
    if (!name.trimmed().isEmpty())
        list += QStringLiteral(" [") + HtmlEscape(name.trimmed()) + QLatin1Char(']');
    return QStringLiteral("<b>") + list +
           QStringLiteral(" ist zu umfangreich und kann nicht geladen werden.</b><br>Sie wird nicht angezeigt und "
                          "bleibt unverändert gespeichert; bearbeiten, überschreiben oder erneuern lässt sie sich hier "
                          "nicht.");
}

QString OnceTheServerAnswers(const QString& again)
{
    return again + QStringLiteral(", sobald der Datenbankserver erreichbar ist");
}

QString ServerAwayMessage(const QString& failed, const std::exception& e, const QString& again)
{
    return QStringLiteral("<b>") + failed + QStringLiteral("</b><br>") + HtmlEscape(ExceptionText(e)) +
           QStringLiteral("<br><br>") + OnceTheServerAnswers(again) + QLatin1Char('.');
}

QString TotalNotKeptText(TCurrency total)
{
    return QStringLiteral("Die Summe der Stückliste, %1, wäre der Preis des Artikels (VKEU). ")
               .arg(FormatAmountText(total)) +
           FloatColumnDigitsText();
}

QString PartListSaveText(const TSaveResult& result, const QString& button)
{
    const QString again = QStringLiteral("Ihre Zeilen bleiben im Editor. ") +
                          OnceTheServerAnswers(QStringLiteral("Klicken Sie wieder auf <b>") + button +
                                               QStringLiteral("</b>"));
    switch (result.outcome) {
    case TSaveOutcome::Stored:
        return {};
    case TSaveOutcome::StoredReadBack:
        return QStringLiteral("<b>Die Stückliste ist gespeichert.</b><br>Die Verbindung zum Datenbankserver war "
                              "unterbrochen; die gespeicherte Stückliste ist die, die Sie gespeichert haben.");
    case TSaveOutcome::NotKnown:
        return QStringLiteral("<b>Ob die Stückliste gespeichert wurde, ist noch nicht bekannt:</b> der "
                              "Datenbankserver hat nicht geantwortet.<br>") +
               HtmlEscape(result.message) + QStringLiteral("<br><br>") + again +
               QStringLiteral("; dann wird zuerst gelesen, was gespeichert ist.");
    case TSaveOutcome::Changed:
    case TSaveOutcome::Gone:
    case TSaveOutcome::Refused:
    case TSaveOutcome::Failed:
        break;
    }
    // the size message is written for the box; other texts are data, led in by what they mean
    if (result.message.contains(QLatin1String("<b>")))
        return result.message;
    QString text = QStringLiteral("<b>Die Stückliste wurde nicht gespeichert.</b><br>") + HtmlEscape(result.message);
    if (result.serverAway)
        text += QStringLiteral("<br><br>") + again + QStringLiteral("; die Verbindung wird dann neu aufgebaut.");
    return text;
}

void SayPartListSave(const TSaveResult& result, const QString& button)
{
    const QString text = PartListSaveText(result, button);
    if (text.isEmpty())
        return;
    if (result.outcome == TSaveOutcome::StoredReadBack)
        SBShowInfo(text);
    else
        SBShowMessage(text);
}

// --- the price renewal's writes

namespace {

const QString kListId = QStringLiteral("ID");

// per connection, the renewal batch whose answer was lost while the server did not answer
QHash<QString, std::vector<TRenewedList>>& LostRenewals()
{
    static QHash<QString, std::vector<TRenewedList>> lost;
    return lost;
}

// Bytes as they are: the same bytes where both stand in one place.
bool SameBytes(const QByteArray& a, const QByteArray& b)
{
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

}

qsizetype LostRenewalLists(const db::DbConnection& conn)
{
    const auto lost = LostRenewals().constFind(conn.ConnectionId());
    return lost == LostRenewals().constEnd() ? 0 : qsizetype(lost->size());
}

QString TRenewedList::Text() const
{
    return text.isNull() && !bytes.isNull() ? PartListTextFromBytes(bytes) : text;
}

std::unique_ptr<TPartListRenewal> TPartListStore::Renew(const TRenewReport& report)
{
    // on the articles' own connection (a renewal's own one): the shared table and cursor of
    // the windows' connection stay as they are
    auto* articles = dynamic_cast<db::SqlTable*>(articles_);
    if (!articles || !articles->Connection() || !articles->Connection()->TableExists(kPartListTable))
        return nullptr;
    return std::make_unique<TPartListRenewal>(*articles->Connection(), articles->TableName(), report);
}

void TPartListStore::Rename(const std::vector<TListNames>& lists)
{
    const Access a = AccessOf(articles_);
    if (!a.lists || lists.empty())
        return;
    std::vector<db::GuardedGroup> groups;
    for (const TListNames& r : lists)
        groups.push_back({{kPartListTable, r.list,
                           {{QStringLiteral("BZK"), r.oldBzk}, {QStringLiteral("ARTN"), r.oldArtn}},
                           {{QStringLiteral("BZK"), r.bzk}, {QStringLiteral("ARTN"), r.artn}}}});
    try {
        db::Pipeline pipe(*a.lists->Connection());
        pipe.WriteGuardedGroups(groups);
        pipe.TakeWritten();
    } catch (const db::DbError& e) {
        // the local server locks the whole database: the names wait for the next check there too
        if (e.kind() != db::ErrorKind::RecordLocked)
            throw;
    }
}

QString TPartListStore::Put(int idOrgPart, const QString& text)
{
    const Access a = AccessOf(articles_);
    if (!a.lists)
        return dynamic_cast<db::SqlTable*>(articles_) ? NotOpenText() : QString();
    return a.lists->WritePartListText(text, idOrgPart);
}

TPartListRenewal::TPartListRenewal(db::DbConnection& conn, QString articleTable, TRenewReport report)
    : conn_(conn), articleTable_(std::move(articleTable)), report_(std::move(report)),
      writes_({{kPartListTable, {kPartListData}, {kPartListData}}, {articleTable_, {kVkeu}, {kVkeu}}})
{
}

void TPartListRenewal::ReadBackEarlier()
{
    const auto lost = LostRenewals().constFind(conn_.ConnectionId());
    if (lost == LostRenewals().constEnd())
        return;
    const std::vector<TRenewedList> lists = lost.value();
    const std::vector<bool> stored = alreadyRenewed(lists, std::vector<bool>(lists.size(), false));
    const std::vector<bool> old = asRead(lists);
    LostRenewals().remove(conn_.ConnectionId());
    for (size_t i = 0; i < lists.size(); ++i)
        report_(lists[i], stored[i] ? TRenewOutcome::StoredEarlier
                          : old[i]  ? TRenewOutcome::NotStoredEarlier
                                    : TRenewOutcome::NotFoundEarlier);
}

void TPartListRenewal::Send(db::Pipeline& pipe, std::vector<TRenewedList> lists)
{
    if (lists.empty())
        return;
    // each list while the list and the price are as read: DATA where its bytes differ, VKEU where
    // the price does
    writes_.Clear();
    writes_.Reserve(lists.size());
    for (const TRenewedList& n : lists) {
        QByteArray bytes = n.bytes.isNull() ? PartListTextToBytes(n.text) : n.bytes;
        if (SameBytes(bytes, n.readData))
            writes_.Add(n.list, {n.readData});
        else
            writes_.Add(n.list, {n.readData}, {std::move(bytes)});
        const double oldPrice = StoredValue(n.oldPrice.Exact());
        if (n.newPrice != n.oldPrice)
            writes_.Add(n.article, {oldPrice}, {StoredValue(n.newPrice.Exact())});
        else
            writes_.Add(n.article, {oldPrice});
    }
    pipe.WriteGuardedBatch(writes_);
    writes_.Clear();   // the bytes read are kept by the lists alone
    inFlight_ = std::move(lists);
}

void TPartListRenewal::Take(db::Pipeline& pipe)
{
    if (!inFlight_)
        return;
    // an error in either read leaves the batch on its way, for ReadBackCut
    const std::vector<bool> written = pipe.TakeWritten();
    const std::vector<bool> current = alreadyRenewed(*inFlight_, written);
    std::vector<TRenewedList> lists = std::move(*inFlight_);
    inFlight_.reset();
    for (size_t i = 0; i < lists.size(); ++i) {
        if (written[i])
            report_(lists[i], TRenewOutcome::Renewed);
        else if (current[i])
            report_(lists[i], TRenewOutcome::AlreadyRenewed);
        else
            held_.push_back(std::move(lists[i]));
    }
}

bool TPartListRenewal::Writes(const std::vector<qint64>& articles) const
{
    return inFlight_ && std::any_of(inFlight_->begin(), inFlight_->end(), [&](const TRenewedList& n) {
               return std::binary_search(articles.begin(), articles.end(), n.article);
           });
}

bool TPartListRenewal::Holds(const std::vector<qint64>& articles) const
{
    return std::any_of(held_.begin(), held_.end(), [&](const TRenewedList& n) {
        return std::binary_search(articles.begin(), articles.end(), n.article);
    });
}

// A held list may yet be renewed by another renewal that commits later: read again before a
// batch that reads its price, and after the walk; then, while another connection holds one of
// them, again after a moment (a batch's write takes far less than the 5 s waited at most).
void TPartListRenewal::Recheck(bool last)
{
    constexpr int kWaitMs = 50, kWaitsAtMost = 100;
    QString lists;   // as the server names the table in its locks
    for (int wait = 0; !held_.empty(); ++wait) {
        const std::vector<bool> current = alreadyRenewed(held_, std::vector<bool>(held_.size(), false));
        std::vector<TRenewedList> still;
        for (size_t i = 0; i < held_.size(); ++i) {
            if (current[i])
                report_(held_[i], TRenewOutcome::AlreadyRenewed);
            else
                still.push_back(std::move(held_[i]));
        }
        held_ = std::move(still);
        if (!last)
            return;
        if (held_.empty())
            break;
        if (lists.isEmpty())
            lists = conn_.TableSchema(kPartListTable).name;
        const bool heldElsewhere = wait < kWaitsAtMost && std::any_of(held_.begin(), held_.end(), [&](const TRenewedList& n) {
                                       return conn_.IsLockedByOther(lists, n.list);
                                   });
        if (!heldElsewhere)
            break;
        SleepMs(kWaitMs);
    }
    for (const TRenewedList& n : held_)
        report_(n, TRenewOutcome::Skipped);
    held_.clear();
}

TPartListRenewal::TCut TPartListRenewal::ReadBackCut()
{
    std::optional<std::vector<TRenewedList>> cut = std::move(inFlight_);
    inFlight_.reset();
    std::vector<bool> stored;
    try {
        Recheck(true);
        if (!cut)
            return TCut::Nothing;
        stored = alreadyRenewed(*cut, std::vector<bool>(cut->size(), false));
    } catch (const std::exception&) {
        // the server does not answer (the error that ended the walk says so): what it holds is
        // not known; the next renewal on this connection reads it back and reports it
        for (const TRenewedList& n : held_)
            report_(n, TRenewOutcome::Skipped);
        held_.clear();
        if (!cut)
            return TCut::Nothing;
        // kept past this renewal: their bytes and protocol entries copied out of the answer
        // and the buffers `held` keeps
        std::vector<TRenewedList> lost = *cut;
        for (TRenewedList& n : lost) {
            n.readData.detach();
            if (!n.bytes.isNull())
                n.bytes.detach();
            if (!n.protocol.isNull())
                n.protocol.detach();
            n.held.reset();
        }
        LostRenewals().insert(conn_.ConnectionId(), std::move(lost));
        for (const TRenewedList& n : *cut)
            report_(n, TRenewOutcome::NotKnown);
        return TCut::NotKnown;
    }
    if (std::find(stored.begin(), stored.end(), true) == stored.end())
        return TCut::Nothing;   // nothing of it was stored: the walk ended before it
    // the server committed it: each list holds what was sent, or was passed as changed elsewhere
    for (size_t i = 0; i < cut->size(); ++i)
        report_((*cut)[i], stored[i] ? TRenewOutcome::Renewed : TRenewOutcome::Skipped);
    return TCut::ReadBack;
}

// Of `lists` those not `written` that hold what this renewal would write: read now.
std::vector<bool> TPartListRenewal::alreadyRenewed(const std::vector<TRenewedList>& lists,
                                                   const std::vector<bool>& written)
{
    std::vector<bool> current(lists.size(), false);
    QVariantList ids, listArticles;
    for (size_t i = 0; i < lists.size(); ++i)
        if (!written[i]) {
            ids << lists[i].list;
            listArticles << lists[i].article;
        }
    if (ids.isEmpty())
        return current;
    const QHash<qint64, QByteArray> data = storedLists(ids);
    const QHash<qint64, TCurrency> prices = storedPrices(listArticles);
    for (size_t i = 0; i < lists.size(); ++i) {
        const TRenewedList& n = lists[i];
        const auto stored = data.constFind(n.list);
        const auto price = prices.constFind(n.article);
        current[i] = !written[i] && stored != data.constEnd() && price != prices.constEnd() &&
                     price.value() == n.newPrice && PartListTextFromBytes(stored.value()) == n.Text();
    }
    return current;
}

// Of `lists` those whose DATA and price are still as the renewal read them: its write, which
// changes one of them, was not stored (the server rolled it back, or never had it).
std::vector<bool> TPartListRenewal::asRead(const std::vector<TRenewedList>& lists)
{
    QVariantList ids, listArticles;
    for (const TRenewedList& n : lists) {
        ids << n.list;
        listArticles << n.article;
    }
    std::vector<bool> old(lists.size(), false);
    if (ids.isEmpty())
        return old;
    const QHash<qint64, QByteArray> data = storedLists(ids);
    const QHash<qint64, TCurrency> prices = storedPrices(listArticles);
    for (size_t i = 0; i < lists.size(); ++i) {
        const auto stored = data.constFind(lists[i].list);
        const auto price = prices.constFind(lists[i].article);
        old[i] = stored != data.constEnd() && price != prices.constEnd() && stored.value() == lists[i].readData &&
                 price.value() == lists[i].oldPrice;
    }
    return old;
}

QHash<qint64, QByteArray> TPartListRenewal::storedLists(const QVariantList& ids)
{
    QHash<qint64, QByteArray> data;
    for (const QVariantList& row : db::ReadByKeys(conn_, kPartListTable, kListId, ids, {kPartListData}))
        data.insert(row.at(0).toLongLong(), row.at(1).toByteArray());
    return data;
}

QHash<qint64, TCurrency> TPartListRenewal::storedPrices(const QVariantList& ids)
{
    QHash<qint64, TCurrency> prices;
    for (const QVariantList& row : db::ReadByKeys(conn_, articleTable_, kListId, ids, {kVkeu})) {
        try {
            prices.insert(row.at(0).toLongLong(), TCurrency::FromDouble(row.at(1).toDouble()));
        } catch (const ECurrencyRangeError&) {
            // outside the currency range: no price a renewal writes, so the list is not renewed already
        }
    }
    return prices;
}
