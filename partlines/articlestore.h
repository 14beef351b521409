// An article's guarded save: only the columns its user changed, only while they hold what was loaded.
#pragma once
#include "partlines/partliststore.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

class TPartClass;
namespace db {
class DataSet;
class SqlTable;
}

// An article record as stored: each column's value by the column's name in upper case.
using TArticleRecord = QHash<QString, QVariant>;

// The current record of `articles`, every data column.
TArticleRecord CurrentArticleRecord(db::DataSet& articles);
// Record `id` of `articles` as stored now, read on its connection; empty when there is none.
TArticleRecord ReadArticleRecord(db::SqlTable& articles, qint64 id);
// The article a record holds, read as LoadPartFromDataSet reads the table's record.
TPartClass ArticleFromRecord(db::DataSet& like, const TArticleRecord& record, bool inSecondCurrency, bool netPrices);

// A column the user changed that another workstation changed too since it was loaded.
struct TArticleFieldConflict {
    QString field;
    QVariant loaded, stored, mine;   // as loaded, as stored now, as the user would store it
};

// What became of an article's save.
struct TArticleSaveResult {
    TSaveOutcome outcome = TSaveOutcome::Failed;   // Stored, StoredReadBack, Changed, Gone, Refused, NotKnown, Failed
    std::vector<TArticleFieldConflict> conflicts;   // Changed
    TArticleRecord stored;                          // Changed: the record as stored now
    QStringList written;                            // the columns written (none when nothing changed)
    QString message;                                // Refused, NotKnown, Failed: why (plain text)
    TArticleRecord sent;                            // NotKnown: the columns written, as written
    QString pictureError;                           // the picture could not be stored; the rest is
};

// Writes the columns in which `edited` differs from `original` (each as WritePartToDataSet
// writes it) into record `loaded` of `articles`, in one guarded write: only while each of them
// still holds its `loaded` value and no other connection holds the record. Columns the user did
// not change are never written. A write whose answer was lost is read back.
TArticleSaveResult SaveArticleChanges(db::SqlTable& articles, const TArticleRecord& loaded, const TPartClass& original,
                                      const TPartClass& edited, bool writePurchasePrice);

// Whether the article `loaded` names holds, as stored now, what a save whose outcome was not known
// wrote (`sent`): then that write is the user's own, and `loaded` takes its columns as loaded.
// Waits at most the set wait; throws where the record cannot be read.
bool TakeLostArticleSave(db::SqlTable& articles, const TArticleRecord& sent, TArticleRecord& loaded);

// The article to go on editing after a refused save: the record as `stored` now, with the user's
// changes of `edited` against `original` in every column another workstation did not change;
// where a price takes the stored value, the factor does too.
TPartClass MergeArticleChanges(db::DataSet& like, const TArticleRecord& loaded, const TArticleRecord& stored,
                               const TPartClass& original, const TPartClass& edited, bool writePurchasePrice);

// The editor's label of an article column ("Verkaufspreis (VKEU)"), the column's name where none.
QString ArticleFieldCaption(const QString& field);
// A stored value as a conflict names it: amounts with the amount mask, texts shortened and escaped.
QString ArticleValueText(const QString& field, const QVariant& value);
// The box text of a save refused because another workstation changed what the user changed.
QString ArticleConflictText(const TArticleSaveResult& result, const QString& name);
