// The article history: recently used and manual entries, kept in a file of the data folder.
#pragma once
#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include "foundation/itemlists.h"

class QByteArray;
namespace db {
class DbConnection;
}

// One entry of the article history.
struct TST {
    QString Name;            // BZK
    QString Number;          // ARTN
    qint32 ArticleId = -1;
    QStringList Addresses;   // address identities as decimal texts
    double LastUse = 0;
    bool Manual = false;
};

// The article history: automatic entries (articles taken, per address) and
// the user's manual list, kept in "partshis/his001.txt" of the data folder.
// Saving merges with what another program wrote meanwhile.
class TBaseStore : public TBaseObject {
public:
    TBaseStore() = default;
    ~TBaseStore() override;

    bool Active = false;
    bool Loaded = false;
    QString FileName;

    // FileName := DataFolder + "partshis/his001.txt"; the folder is made.
    void SetFolder(const QString& dataFolder);
    void EnsureLoaded();
    // The entry of (Manual, ArticleId), made when missing. When 0 means now.
    TST* Touch(const QString& name, const QString& number, bool manual, double when, qint32 addressId,
               qint32 articleId);
    void LoadFromStream(const QByteArray& data, bool clearFirst);
    // Newest first, at most 2002 lines.
    QByteArray SaveToStream(bool manualOnly) const;
    void Save();
    void RemoveManual();
    void KeepOnlyManual();

    int Count() const override { return int(items_.size()); }
    TST* Get(int index) const { return static_cast<TST*>(items_[size_t(index)].second); }
    // Entry positions sorted newest first (stable).
    QList<int> SortedByUse() const;
    void Delete(int index);

    void DisposeItem(void* item) override;
    void Clear() override;

    // One entry as its file line (with CR LF).
    static QString EntryLine(const TST& entry);

private:
    using Key = QPair<bool, qint32>;
    static Key KeyOf(const TST& e) { return {e.Manual, e.ArticleId}; }
    void Append(TST* entry);
    void Reindex();
    void ReadFile();
    void MergeFromFile(const QByteArray& data);
    void RememberSaved();

    QHash<Key, TST*> index_;
    QSet<Key> loadedKeys_;   // the keys the file held when this store last read or wrote it
};

// Keeps the manual entries and refills the automatic ones from the article
// movements ("ArtikelSub", newest first) with the names of "ArtikelMain";
// stops above 2000 entries. historyEmpty stays true when nothing was found.
void RebuildHistory(TBaseStore& store, db::DbConnection* connection, bool& historyEmpty);
