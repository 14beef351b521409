// The part-list store: load, guarded save with its outcome, lost answers read back, delete.
#include "partlines/partliststore.h"

#include "foundation/apperrors.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "partlines/datagridmodel.h"
#include "partlines/linetotals.h"
#include "partlines/partlistconverter.h"
#include "partlines/partlistengine.h"
#include "partlines/partlisttable.h"
#include "partlines/partlisttext.h"
#include "platform/db/dbconnection.h"
#include "platform/db/query.h"
#include "platform/db/sqltable.h"

namespace {

const QString kEinzelbetrag = QStringLiteral("Einzelbetrag");
const QString kVkeu = QStringLiteral("VKEU");
constexpr int kMainCurrencyMode = 1;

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
    return now.articleId == loaded.articleId && now.VKEU == TCurrency::FromDouble(*price);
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

} // namespace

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
        opened.VKEU = opened.stamp.VKEU.ToDouble();
        opened.MWST = a.cursor->FieldByName(QStringLiteral("MWST"))->AsFloat();
        opened.BZK = a.cursor->FieldByName(QStringLiteral("BZK"))->AsString();
        opened.ARTN = a.cursor->FieldByName(QStringLiteral("ARTN"))->AsString();
    }
    // read whole: the lines shown before make way
    grid.BeginUpdate();
    grid.ClearLines();
    grid.EndUpdate();
    TVisualDataTableClass converter(&grid);
    converter.SetText(text, false, true, 0, opened.found ? opened.VKEU : 0);
    opened.flags = converter.Flags();
    opened.oversized = converter.Oversized();
    opened.netTotal = NetTotal(grid, taxRate1, taxRate2).ToLongDouble();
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
    const double price = pending->price.value_or(0);
    if (HoldsWritten(now, loaded, pending->data, pending->price ? &price : nullptr)) {
        // the lost answer's save went in: it is this workstation's own write
        ownWrite = true;
        if (loaded.listId < 0)
            loaded.listId = now.listId;
        loaded.data = pending->data;
        if (pending->price && loaded.articleId >= 0)
            loaded.VKEU = TCurrency::FromDouble(*pending->price);
    }
    pending_.remove(idOrgPart);
    return std::nullopt;
}

TSaveResult TPartListStore::Finish(TSaveResult result) const
{
    if (!result.Stored()) {
        const Access a = AccessOf(articles_);
        result.serverAway = a.lists && a.lists->Connection() && a.lists->Connection()->SessionLost();
    }
    return result;
}

TSaveResult TPartListStore::Save(int idOrgPart, TPartListStamp* loaded, TDataGridModel& grid, std::uint8_t flags)
{
    const Access a = AccessOf(articles_);
    if (!a.lists)
        return Finish(Outcome(TSaveOutcome::Failed, NotOpenText()));
    bool ownWrite = false;
    if (loaded)
        if (std::optional<TSaveResult> unsettled = Settle(idOrgPart, *loaded, ownWrite))
            return Finish(*unsettled);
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
    } catch (const db::DbError& e) {
        return Finish(Outcome(IsRefusal(e) ? TSaveOutcome::Refused : TSaveOutcome::Failed, e.message()));
    } catch (const std::exception& e) {
        return Finish(Outcome(TSaveOutcome::Failed, ExceptionText(e)));
    }
    RemoveEmptyLines(grid, true);
    const TCurrency net = NetTotal(grid, 0, 0);
    TVisualDataTableClass converter(&grid);
    converter.SetFlags(flags);
    const QString text = converter.SaveToText();
    if (!PartListTextFits(text))
        return Finish(Outcome(TSaveOutcome::Refused, PartListSizeMessage(text.size())));
    // a list without lines has no total to give its article: the article keeps its price
    const double price = net.ToDouble();
    const double* written = converter.Lines().isEmpty() ? nullptr : &price;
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

// Writes `text` as the list and, with `price`, the article's VKEU in one transaction; with
// `loaded` only while the stored list and VKEU are as loaded. A save whose answer was lost with
// the session is read back on the next session: stored, not stored, or (the server still away)
// not known yet, then remembered and read back at the next save.
TSaveResult TPartListStore::Write(int idOrgPart, TPartListStamp* loaded, const QString& text, const double* price)
{
    const Access a = AccessOf(articles_);
    const QByteArray bytes = PartListTextToBytes(text);
    db::SqlTable* lists = a.lists->GetTable();
    db::DbConnection* conn = lists->Connection();
    TSaveResult result = Outcome(TSaveOutcome::Stored);
    // a session known lost and not opened again by the write never took it
    const bool lostBefore = conn->SessionLost();
    const quint64 session = conn->SessionNumber();
    try {
        // written only while the list and the price are as loaded
        const auto writeGuarded = [&] {
            db::GuardedGroup group;
            if (loaded->listId >= 0)
                group.push_back({kPartListTable, loaded->listId, {{kPartListData, loaded->data}}, {{kPartListData, bytes}}});
            if (loaded->articleId >= 0) {
                group.push_back({a.cursor->TableName(), loaded->articleId, {{kVkeu, loaded->VKEU.ToDouble()}}, {}});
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
    } catch (const TChangedElsewhere&) {
        CancelEdit(lists);
        CancelEdit(a.cursor);
        try {
            const TPartListStamp now = ReadStamp(a, idOrgPart);
            if (!HoldsWritten(now, *loaded, bytes, price)) {
                result.conflict = ComparePartListStamps(*loaded, now);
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
        // the answer to the commit may be what was lost
        const bool lost = conn->SessionLost() && !(lostBefore && conn->SessionNumber() == session);
        CancelEdit(lists);
        CancelEdit(a.cursor);
        result = Outcome(IsRefusal(e) ? TSaveOutcome::Refused : TSaveOutcome::Failed, ExceptionText(e));
        if (loaded && lost) {
            // read on the session the next statement opens
            try {
                if (HoldsWritten(ReadStamp(a, idOrgPart), *loaded, bytes, price))
                    result = Outcome(TSaveOutcome::StoredReadBack);
            } catch (const db::DbError& again) {
                if (again.kind() == db::ErrorKind::ServerUnreachable) {
                    // the server may have stored it: read back at the next contact
                    result = Outcome(TSaveOutcome::NotKnown, again.message());
                    pending_.insert(idOrgPart, {bytes, price ? std::optional<double>(*price) : std::nullopt});
                } else {
                    result.message += QStringLiteral("\n") + again.message();
                }
            }
        }
    }
    if (result.Stored() && loaded) {
        try {
            if (loaded->listId < 0)
                loaded->listId = a.lists->ReadStoredList(idOrgPart).recordId;
            loaded->data = bytes;
            if (loaded->articleId >= 0 && price)
                loaded->VKEU = TCurrency::FromDouble(*price);
        } catch (const std::exception& e) {
            result = Outcome(TSaveOutcome::Failed, ExceptionText(e));
        }
    }
    // the caller's articles show what is stored now (an edit of its own stays)
    try {
        if (articles_->State() == db::DataSetState::Browse)
            articles_->Refresh();
    } catch (const std::exception& e) {
        // after a failed store the caller shows that failure, whose cause this shares
        if (result.Stored())
            ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Die Stückliste ist gespeichert; die Artikel "
                                                                     "konnten danach nicht neu gelesen werden.<BR>"));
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
        // the server still does not answer: the outcome stays unknown, and the first error's
        // "not stored" may be untrue (the answer to a done delete was lost), so the read's says why
        result.outcome = TDeleteOutcome::NotKnown;
        result.message = ExceptionText(again);
    }
    return result;
}

TCreateResult TPartListStore::CreateFor(int idOrgPart)
{
    const Access a = AccessOf(articles_);
    if (!a.lists)
        return {TCreateOutcome::NotDone, -1, NotOpenText()};
    TCreateResult result;
    db::SqlTable* lists = a.lists->GetTable();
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
        // as with a delete: unknown, the read's error says why
        result.outcome = TCreateOutcome::NotKnown;
        result.message = ExceptionText(again);
    }
    return result;
}

QString PartListSaveText(const TSaveResult& result, const QString& button)
{
    const QString again = QStringLiteral("Ihre Zeilen bleiben im Editor. Klicken Sie wieder auf <b>") + button +
                          QStringLiteral("</b>, sobald der Datenbankserver erreichbar ist");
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
