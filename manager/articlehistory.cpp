// The article history: recently used and manual entries, kept in a file of the data folder.
#include "manager/articlehistory.h"

#include "foundation/apperrors.h"
#include "foundation/csvreader.h"
#include "foundation/fileutils.h"
#include "foundation/strutils.h"
#include "platform/db/sqltable.h"
#include "platform/filelock.h"
#include "uikit/progress.h"
#include "platform/numfmt.h"
#include "platform/seams.h"
#include "platform/textcodec.h"

#include <QFile>
#include <algorithm>

namespace {
// Keeps history entries in memory in the order they were added and mirrors them in a CSV text
// file. EnsureLoaded reads the file once, Touch adds or refreshes entries, and Save folds in what
// the file holds by then before writing it anew. Three members must stay in step: items_ owns the
// entries, index_ points to them by manual flag and article id, and loadedKeys_ tells an entry
// removed here from one added elsewhere.
constexpr int kLastSavedPosition = 2001;

QStringList SplitAddresses(const QString& text)
{
    QString t = text;
    // CR LF is folded before a lone CR; the other way round one line end would become two and
    // leave empty addresses in between. "12\r\n34\r\n" splits into 12, 34 and an empty last part,
    // which is dropped below.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool ReadWholeFile(const QString& fileName, QByteArray& data)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    data = f.readAll();
    return true;
}
} // namespace

TBaseStore::~TBaseStore()
{
    // Clearing has to happen here, while this class's DisposeItem still applies and deletes the
    // entries as TST; in the base destructor the override is already gone.
    Clear();
}

void TBaseStore::DisposeItem(void* item)
{
    delete static_cast<TST*>(item);
}

void TBaseStore::Clear()
{
    TBaseObject::Clear();
    index_.clear();
}

void TBaseStore::Append(TST* entry)
{
    items_.emplace_back(QString(), entry);
    const Key key = KeyOf(*entry);
    if (!index_.contains(key))
        index_.insert(key, entry);   // lookups find the first entry of a key
}

// Walks backwards because insert replaces the value of a present key, so the first entry in the
// list wins, the same rule as in Append. Needed after entries are removed, since index_ would
// otherwise keep pointers to deleted ones.
void TBaseStore::Reindex()
{
    index_.clear();
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        auto* e = static_cast<TST*>(it->second);
        index_.insert(KeyOf(*e), e);   // first entry of a key ends up in the index
    }
}

// Changes only the file name. It has to come before the first EnsureLoaded, because an active
// store without a name counts as loaded without having read anything.
void TBaseStore::SetFolder(const QString& dataFolder)
{
    const QString folder = AddTrailingBackslash(dataFolder) + QStringLiteral("partshis/");
    try {
        ForceDirectoryPath(folder);
    } catch (const EFileError&) {
        // a folder that cannot be made fails the history's save, which says so
    }
    FileName = folder + QStringLiteral("his001.txt");
}

void TBaseStore::EnsureLoaded()
{
    if (!Active || Loaded)
        return;
    Loaded = true;
    Clear();
    loadedKeys_.clear();
    ReadFile();
}

void TBaseStore::ReadFile()
{
    QByteArray data;
    if (!FileName.isEmpty() && ReadWholeFile(FileName, data))
        LoadFromStream(data, false);
    RememberSaved();
}

void TBaseStore::RememberSaved()
{
    loadedKeys_.clear();
    for (const auto& [name, item] : items_)
        loadedKeys_.insert(KeyOf(*static_cast<TST*>(item)));
}

TST* TBaseStore::Touch(const QString& name, const QString& number, bool manual, double when, qint32 addressId,
                       qint32 articleId)
{
    EnsureLoaded();
    TST* e = index_.value(Key{manual, articleId});
    if (!e) {
        e = new TST;
        e->Manual = manual;
        e->ArticleId = articleId;
        Append(e);
    }
    e->Name = name;
    e->Number = number;
    e->ArticleId = articleId;
    if (addressId > 0) {
        const QString a = QString::number(addressId);
        if (!e->Addresses.contains(a))
            e->Addresses << a;
    }
    // A given time only moves LastUse forward, so older movements fed in later don't age the
    // entry. A new entry starts at 0 and takes the first positive time.
    if (when == 0)
        e->LastUse = FromQDateTime(CurrentDateTime());
    else if (when > e->LastUse)
        e->LastUse = when;
    return e;
}

void TBaseStore::LoadFromStream(const QByteArray& data, bool clearFirst)
{
    if (clearFirst)
        Clear();
    try {
        TCSVReader reader(data, ',', TCSVReader::Encoding::Suite);
        reader.First();
        while (!reader.Eof()) {
            if (!reader.GetField(0).isEmpty()) {
                auto* e = new TST;
                e->Name = UnescapeCsvField(reader.GetField(0));
                e->Number = UnescapeCsvField(reader.GetField(1));
                bool ok = false;
                const qint32 id = reader.GetField(2).trimmed().toInt(&ok);
                // An id that is not a number becomes -1, the same as in a fresh TST.
                e->ArticleId = ok ? id : -1;
                e->LastUse = SafeStrToFloat(reader.GetField(3));
                e->Addresses = SplitAddresses(UnescapeCsvField(reader.GetField(4)));
                e->Manual = reader.GetField(5) == QStringLiteral("1");
                Append(e);
            }
            reader.Next();
        }
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Der Artikelverlauf konnte nicht gelesen werden.<BR>"));
    }
}

// The result holds positions in items_, which Delete, RemoveManual and KeepOnlyManual make stale.
QList<int> TBaseStore::SortedByUse() const
{
    QList<int> order(Count());
    for (int i = 0; i < Count(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return Get(a)->LastUse > Get(b)->LastUse; });
    return order;
}

// The field order must match the column numbers in LoadFromStream: name 0, number 1, id 2, last
// use 3, addresses 4, manual flag 5.
QString TBaseStore::EntryLine(const TST& e)
{
    return QuoteCsvField(EscapeCsvField(e.Name), true) + QLatin1Char(',') +
                         QuoteCsvField(EscapeCsvField(e.Number), true) + QLatin1Char(',') +
                         QuoteCsvField(QString::number(e.ArticleId), true) + QLatin1Char(',') +
                         QuoteCsvField(FloatToStr(e.LastUse), true) + QLatin1Char(',') +
                         QuoteCsvField(EscapeCsvField(StringListText(e.Addresses)), true) + QLatin1Char(',') +
                         QuoteCsvField(e.Manual ? QStringLiteral("1") : QStringLiteral("0"), true) +
                         QStringLiteral(",\r\n");
}

QByteArray TBaseStore::SaveToStream(bool manualOnly) const
{
    QString text;
    const QList<int> order = SortedByUse();
    for (int pos = 0; pos < order.size() && pos <= kLastSavedPosition; ++pos) {
        const TST& e = *Get(order[pos]);
        if (manualOnly && !e.Manual)
            continue;
        text += EntryLine(e);
    }
    return EncodeSuiteText(text);
}

void TBaseStore::MergeFromFile(const QByteArray& data)
{
    TBaseStore disk;
    disk.LoadFromStream(data, false);
    for (int i = 0; i < disk.Count(); ++i) {
        const TST& d = *disk.Get(i);
        const Key key = KeyOf(d);
        // The later use decides name and number, while the addresses of both sides are united.
        // With time 10 here and 12 in the file, the file's time and texts win; with 12 here and 10
        // there, ours stay.
        if (TST* mine = index_.value(key)) {
            if (d.LastUse > mine->LastUse) {
                mine->LastUse = d.LastUse;
                mine->Name = d.Name;
                mine->Number = d.Number;
            }
            for (const QString& a : d.Addresses)
                if (!mine->Addresses.contains(a))
                    mine->Addresses << a;
        } else if (!loadedKeys_.contains(key)) {
            // Neither in memory nor known from the last read or write, so another program added
            // it. A key that is known but gone from memory was removed here and stays out. The
            // copy is needed because disk deletes its own entries when it goes out of scope.
            Append(new TST(d));
        }
    }
}

void TBaseStore::Save()
{
    if (!Active || !Loaded || FileName.isEmpty())
        return;
    FileLock lock;
    const QString lockName = ExtractFilePath(FileName) + QStringLiteral("his001.lck");
    for (int attempt = 0; attempt < 50 && !lock.tryLock(lockName, FileLock::Mode::Exclusive, true); ++attempt)
        SleepMs(100);
    try {
        QByteArray data;
        // Merging comes before writing, because the write replaces the whole content and would
        // drop lines that others added since the last read.
        if (ReadWholeFile(FileName, data))
            MergeFromFile(data);
        WriteFileReplacing(FileName, SaveToStream(false));
        // What the file now holds is what a later save compares against.
        const QList<int> order = SortedByUse();
        loadedKeys_.clear();
        // Same order and limit as in SaveToStream: entries past the limit are in memory but not in
        // the file, so their keys must not count as saved.
        for (int pos = 0; pos < order.size() && pos <= kLastSavedPosition; ++pos)
            loadedKeys_.insert(KeyOf(*Get(order[pos])));
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Der Artikelverlauf konnte nicht gespeichert werden.<BR>"));
    }
}

// loadedKeys_ keeps the key of the removed entry; that is what stops MergeFromFile from bringing
// its line back at the next save. Positions after index move down by one.
void TBaseStore::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    DisposeItem(items_[size_t(index)].second);
    items_.erase(items_.begin() + index);
    Reindex();
}

void TBaseStore::RemoveManual()
{
    std::vector<std::pair<QString, void*>> kept;
    for (auto& item : items_) {
        if (static_cast<TST*>(item.second)->Manual)
            DisposeItem(item.second);
        else
            kept.push_back(item);
    }
    items_.swap(kept);
    Reindex();
}

// Goes through the file format, so the manual entries come back as new objects, newest first, and
// pointers taken earlier from Get or Touch no longer hold.
void TBaseStore::KeepOnlyManual()
{
    const QByteArray manual = SaveToStream(true);
    Clear();
    LoadFromStream(manual, false);
}

void RebuildHistory(TBaseStore& store, db::DbConnection* connection, bool& historyEmpty)
{
    // Loading has to happen first; otherwise the first Touch would load, clear the list and bring
    // the file's old automatic entries back.
    store.EnsureLoaded();
    store.KeepOnlyManual();
    historyEmpty = true;
    if (!connection)
        return;
    // Closes the progress on a normal end, on break and on an exception, in the last case before
    // the handler shows its message.
    struct ProgressCloser {
        ~ProgressCloser() { CloseProgress(); }
    };
    try {
        db::SqlTable sub(connection, QStringLiteral("ArtikelSub"));
        db::SqlTable main(connection, QStringLiteral("ArtikelMain"), QStringLiteral("ID"));
        sub.Open();
        main.Open();
        const int total = sub.RecordCount();
        ProgressCloser closer;
        ShowProgress(QStringLiteral("<b>Artikel</b> suchen.."), 0, total, 0);
        // About a hundred steps for large tables, but at least 100 rows apart: 50000 rows give
        // 500, 3000 rows give 100.
        const int step = std::max(total / 100, 100);
        db::Field* win = sub.FieldByName(QStringLiteral("WIN"));
        db::Field* idArt = sub.FieldByName(QStringLiteral("ID_ART"));
        db::Field* date = sub.FieldByName(QStringLiteral("DATE_"));
        db::Field* adr = sub.FieldByName(QStringLiteral("ADR_ID"));
        db::Field* bzk = main.FieldByName(QStringLiteral("BZK"));
        db::Field* artn = main.FieldByName(QStringLiteral("ARTN"));
        db::Field* id = main.FieldByName(QStringLiteral("ID"));
        // Each article is sought once; a movement list names few articles many times.
        struct Article {
            bool found = false;
            QString name, number;
            qint32 id = 0;
        };
        QHash<qint32, Article> seen;
        int done = 0;
        for (sub.Last(); !sub.Bof() && !sub.IsEmpty(); sub.Prior()) {
            const qint32 articleId = idArt->AsInteger();
            if (win->AsInteger() != 1 || articleId <= 0) {
                if (++done % step == 0)
                    StepProgress(QString(), done);
                continue;
            }
            auto it = seen.find(articleId);
            // A failed search is kept in seen as well, so a missing article costs one lookup
            // however many rows name it.
            if (it == seen.end()) {
                Article a;
                if (main.FindKey({articleId})) {
                    a.found = true;
                    a.name = bzk->AsString();
                    a.number = artn->AsString();
                    a.id = id->AsInteger();
                }
                it = seen.insert(articleId, a);
            }
            if (it->found) {
                historyEmpty = false;
                store.Touch(it->name, it->number, false, date->AsDateTime(), adr->AsInteger(), it->id);
                // Manual entries count too. An article that comes up again only refreshes its
                // entry and doesn't raise the count.
                if (store.Count() > 2000)
                    break;
            }
            if (++done % step == 0)
                StepProgress(QString(), done);
        }
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Der Artikelverlauf konnte nicht aus den Artikelbewegungen aufgebaut werden.<BR>"));
    }
}
