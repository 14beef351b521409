// An article's guarded save: the changed columns only, each while it holds what was loaded.
#include "partlines/articlestore.h"

#include "foundation/apperrors.h"
#include "foundation/currency.h"
#include "foundation/pricegroups.h"
#include "foundation/settings.h"
#include "foundation/strutils.h"
#include "partlines/article.h"
#include "platform/db/dbconnection.h"
#include "platform/db/memtable.h"
#include "platform/db/query.h"
#include "platform/db/sqltable.h"
#include "platform/numfmt.h"
#include "platform/textcodec.h"

#include <algorithm>

namespace {

// Saves an edited article by sending only the columns the user changed, each on condition that it
// still holds the loaded value. SaveArticleChanges finds those columns by writing the original and
// the edited article into in-memory records and comparing them. When the write does not go
// through, it reads the stored record again to tell a clash from a lost answer.
// MergeArticleChanges then combines a newer stored record with the user's changes, and
// TakeLostArticleSave settles a save whose result stayed unknown. Records are keyed by upper-case
// column names throughout; the last functions word a clash as HTML for the user.
const QString kId = QStringLiteral("ID");


// A value as a table's post binds it: empty text for none, bools as numbers.
QVariant StorageForm(db::FieldType type, const QVariant& v)
{
    // A missing value takes the form its column type is given: empty text, 0.0 for floats and
    // dates, 0 for other numbers, while memos and blobs stay without a value. The same form is
    // used for sending and for comparing with what is read back, so both have to follow one rule.
    if (!v.isValid() || v.isNull()) {
        if (db::IsTextType(type))
            return QString();
        if (db::IsMemoType(type) || db::IsBlobType(type))
            return QVariant();
        if (db::IsFloatType(type) || db::IsDateType(type))
            return 0.0;
        return qint64(0);
    }
    if (v.typeId() == QMetaType::Bool)
        return qint64(v.toBool() ? 1 : 0);
    return v;
}

// The record WritePartToDataSet writes for `a`, through an in-memory record with the columns of `like`.
TArticleRecord WrittenRecord(db::DataSet& like, const TPartClass& a, bool writePurchasePrice, QString* pictureError)
{
    // The original and the edited article go through the same writer, so its conversions affect
    // both alike: match codes "AB" and "AB " are both written as "AB" and do not count as a
    // change.
    db::MemTable table(like.FieldDefs());
    table.Open();
    table.Append();
    // Without writePurchasePrice EKEU is left as Append made it in both records, so it does not
    // show up as changed.
    const QString error = WritePartToDataSet(a, table, writePurchasePrice);
    if (pictureError)
        *pictureError = error;
    // The values have to be taken before Cancel discards the appended record.
    TArticleRecord record = CurrentArticleRecord(table);
    table.Cancel();
    return record;
}

db::FieldType TypeOf(db::DataSet& like, const QString& field)
{
    const db::Field* f = like.FindField(field);
    return f ? f->DataType() : db::FieldType::String;
}

bool Same(db::DataSet& like, const QString& field, const QVariant& a, const QVariant& b)
{
    return db::SameStoredValue(TypeOf(like, field), a, b);
}

// The columns in which `edited` is written otherwise than `original`.
QStringList ChangedColumns(db::DataSet& like, const TArticleRecord& original, const TArticleRecord& edited)
{
    QStringList changed;
    for (const db::FieldDef& def : like.FieldDefs()) {
        const QString field = def.name.toUpper();
        if (field == kId)
            continue;
        const QVariant a = original.value(field), b = edited.value(field);
        // A missing value against an existing one counts as a change even where the two would
        // compare equal.
        if (a.isNull() != b.isNull() || a != b)
            changed << field;
    }
    return changed;
}

TArticleSaveResult Result(TSaveOutcome outcome, const QString& message = {})
{
    TArticleSaveResult r;
    r.outcome = outcome;
    r.message = message;
    return r;
}

} // namespace

TArticleRecord CurrentArticleRecord(db::DataSet& articles)
{
    TArticleRecord record;
    for (int i = 0; i < articles.FieldCount(); ++i) {
        const db::Field* f = articles.Fields(i);
        if (f->Kind() == db::FieldKind::Data)
            record.insert(f->FieldName().toUpper(), f->Value());
    }
    return record;
}

// Reads the row by its ID through the connection, independent of the table's current record. An
// empty result means that there is no such row, which the callers test with isEmpty.
TArticleRecord ReadArticleRecord(db::SqlTable& articles, qint64 id)
{
    QStringList fields;
    for (const db::FieldDef& def : articles.FieldDefs())
        fields << def.name;
    TArticleRecord record;
    const std::vector<QVariantList> rows =
        db::ReadByKeys(*articles.Connection(), articles.TableName(), kId, {id}, fields);
    if (rows.empty())
        return record;
    // Field i is found at place i + 1 of the row, so fields[0] takes value(1). The order of the
    // requested fields must therefore match this loop.
    for (qsizetype i = 0; i < fields.size(); ++i)
        record.insert(fields[i].toUpper(), rows.front().value(i + 1));
    return record;
}

TPartClass ArticleFromRecord(db::DataSet& like, const TArticleRecord& record, bool inSecondCurrency, bool netPrices)
{
    db::MemTable table(like.FieldDefs());
    table.Open();
    table.Append();
    // Columns the table does not have are skipped.
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        if (db::Field* f = table.FindField(it.key()); f && it.key() != kId)
            f->SetValue(it.value());
    TPartClass a;
    // Loading swallows its errors, so a.Loaded shows whether the record was read to the end; the
    // ID is set below in either case.
    LoadPartFromDataSet(a, table, inSecondCurrency, netPrices);
    table.Cancel();
    a.ID = record.value(kId).toInt();   // the in-memory record numbers its own
    return a;
}

// The differences between original and edited decide what is written, while loaded supplies the
// values the stored row must still hold. All three have to stem from the same read, or the guards
// check against the wrong state.
TArticleSaveResult SaveArticleChanges(db::SqlTable& articles, const TArticleRecord& loaded, const TPartClass& original,
                                      const TPartClass& edited, bool writePurchasePrice)
{
    QString pictureError;
    const TArticleRecord before = WrittenRecord(articles, original, writePurchasePrice, nullptr);
    const TArticleRecord after = WrittenRecord(articles, edited, writePurchasePrice, &pictureError);
    QStringList changed = ChangedColumns(articles, before, after);
    if (!pictureError.isEmpty())
        changed.removeAll(QStringLiteral("IMG"));   // a picture that cannot be stored leaves the stored one
    const qint64 id = loaded.value(kId).toLongLong();
    TArticleSaveResult result = Result(TSaveOutcome::Stored);
    result.pictureError = pictureError;
    // Nothing to write counts as Stored, with an empty written list and no access to the server.
    if (changed.isEmpty())
        return result;
    db::GuardedWrite write;
    write.table = articles.TableName();
    write.id = id;
    // Only changed columns are guarded. With VKEU loaded as 10 and edited to 12, the write expects
    // 10 and sets 12; a text changed elsewhere meanwhile neither blocks it nor is overwritten.
    for (const QString& field : changed) {
        write.expect.push_back({field, loaded.value(field)});
        write.set.push_back({field, StorageForm(TypeOf(articles, field), after.value(field))});
    }
    db::DbConnection& conn = *articles.Connection();
    // the write and its read back wait at most the set wait for the server
    const TStoreStep step(&conn);
    // Taken before the write, so that the error handling can tell whether a commit went out at
    // all.
    const quint64 commits = conn.CommitsSent();
    // Compares in storage form, since that is what was sent. A missing row counts as not written.
    const auto holdsWritten = [&](const TArticleRecord& now) {
        return !now.isEmpty() && std::all_of(changed.begin(), changed.end(), [&](const QString& field) {
                   return Same(articles, field, now.value(field), StorageForm(TypeOf(articles, field), after.value(field)));
               });
    };
    try {
        if (db::WriteGuardedGroups(conn, {db::GuardedGroup{write}}).front()) {
            result.written = changed;
            return result;
        }
    } catch (const std::exception& e) {
        result = Result(TSaveOutcome::Failed, ExceptionText(e));
        // Result made a new object, so the picture's error text has to be put in again.
        result.pictureError = pictureError;
        if (const auto* x = dynamic_cast<const db::DbError*>(&e);
            x && (x->kind() == db::ErrorKind::RecordLocked || x->kind() == db::ErrorKind::NotWritable))
            result.outcome = TSaveOutcome::Refused;
        // the answer to the commit may be what was lost: what is stored says whether it went in
        if (!conn.SessionLost() || conn.CommitsSent() == commits)
            return result;
        // Reached only when the session was lost after a commit was sent, so the write may have
        // gone in or not. If the row read back holds all the values, it did; otherwise the outcome
        // set above stands.
        try {
            if (holdsWritten(ReadArticleRecord(articles, id))) {
                result.outcome = TSaveOutcome::StoredReadBack;
                result.written = changed;
            }
        } catch (const db::DbError& again) {
            // Only an unreachable server leaves the question open; other database errors go to the
            // caller.
            if (again.kind() != db::ErrorKind::ServerUnreachable)
                throw;
            // The values sent are kept in storage form, so that TakeLostArticleSave can compare
            // them once the server answers again.
            result.outcome = TSaveOutcome::NotKnown;
            result.message = again.message();
            for (const QString& field : changed)
                result.sent.insert(field, StorageForm(TypeOf(articles, field), after.value(field)));
        }
        return result;
    }
    // not written: gone, changed elsewhere, or held by another connection
    const TArticleRecord now = ReadArticleRecord(articles, id);
    if (now.isEmpty())
        return Result(TSaveOutcome::Gone);
    // it holds what the user stores (this workstation's write whose answer was lost, or the same
    // values typed elsewhere): nothing is left to write
    if (holdsWritten(now))
        return result;
    result.outcome = TSaveOutcome::Changed;
    result.stored = now;
    // A column is a conflict only when the stored value differs from both the loaded and the
    // user's value. With 10 loaded and 12 entered, a stored 11 is a conflict, while a stored 10 or
    // 12 is not.
    for (const QString& field : changed) {
        const QVariant mine = StorageForm(TypeOf(articles, field), after.value(field));
        if (!Same(articles, field, now.value(field), loaded.value(field)) && !Same(articles, field, now.value(field), mine))
            result.conflicts.push_back({field, loaded.value(field), now.value(field), after.value(field)});
    }
    if (result.conflicts.empty())
        result.outcome = TSaveOutcome::Refused;   // held by another connection
    return result;
}

// Tells whether a save with outcome NotKnown went in after all. All sent columns have to match; if
// one differs or the row is gone, loaded stays untouched. Database errors pass to the caller.
bool TakeLostArticleSave(db::SqlTable& articles, const TArticleRecord& sent, TArticleRecord& loaded)
{
    const TStoreStep step(articles.Connection());
    const TArticleRecord now = ReadArticleRecord(articles, loaded.value(kId).toLongLong());
    const bool stored = !now.isEmpty() && std::all_of(sent.keyBegin(), sent.keyEnd(), [&](const QString& field) {
        return Same(articles, field, now.value(field), sent.value(field));
    });
    // From here on the next save has to expect the new values, so loaded takes them as the server
    // returned them. Its other columns keep their old state, so a change made there by others is
    // still noticed.
    if (stored)
        for (auto it = sent.cbegin(); it != sent.cend(); ++it)
            loaded.insert(it.key(), now.value(it.key()));
    return stored;
}

// Starts from the stored record and adds the user's changes where the column still holds the
// loaded value. Where both sides changed a column, the stored value wins: 10 loaded, 11 stored and
// 12 entered give 11. Nothing is written here.
TPartClass MergeArticleChanges(db::DataSet& like, const TArticleRecord& loaded, const TArticleRecord& stored,
                               const TPartClass& original, const TPartClass& edited, bool writePurchasePrice)
{
    const TArticleRecord before = WrittenRecord(like, original, writePurchasePrice, nullptr);
    const TArticleRecord after = WrittenRecord(like, edited, writePurchasePrice, nullptr);
    TArticleRecord merged = stored;
    const QStringList changed = ChangedColumns(like, before, after);
    // the factor is worked out from the prices: where a price the user changed takes the stored
    // value, so does the factor
    const bool priceTaken = std::any_of(changed.begin(), changed.end(), [&](const QString& field) {
        return (field == QLatin1String("VKEU") || field == QLatin1String("EKEU")) &&
               !Same(like, field, stored.value(field), loaded.value(field));
    });
    // CFAC is held back together with a taken price even if the stored factor itself is unchanged;
    // otherwise the user's factor would stand beside a price it was not worked out from.
    for (const QString& field : changed)
        if (Same(like, field, stored.value(field), loaded.value(field)) && !(priceTaken && field == QLatin1String("CFAC")))
            merged.insert(field, after.value(field));
    TPartClass a = ArticleFromRecord(like, merged, edited.InSecondCurrency, edited.NetPrices);
    // what the record does not hold stays the editor's
    a.LineRef = edited.LineRef;
    a.WindowMode = edited.WindowMode;
    a.NotFromGrid = edited.NotFromGrid;
    return a;
}

QString ArticleFieldCaption(const QString& field)
{
    // The keys must be upper case, as the lookup converts the name first. GCLASS and IMG share a
    // caption because both describe the picture.
    static const QHash<QString, QString> captions = {
        {"MATCH0", "Suchbegriff"},    {"BZK", "Bezeichnung1"},        {"BZL", "Bezeichnung2"},
        {"ARTN", "Artikelnummer"},    {"EINH", "Einheit"},            {"GR", "Info"},
        {"BSTN", "Bestellnummer"},    {"CFAC", "Kalkfaktor"},         {"GRUP", "Gruppe"},
        {"LAART", "Lagerartikel"},    {"EKEU", "Einkaufspreis (EKEU)"}, {"MWST", "Steuersatz"},
        {"VKEU", "Verkaufspreis (VKEU)"}, {"MIDDEK", "Einkauf/Liste"}, {"COLL1", "Dokumente"},
        {"FLAGA", "Mindestbestand"},  {"FLAGB", "Kein Skonto"},       {"WEIGHT", "Gewicht(kg)"},
        {"PACKUNIT", "VPE"},          {"EAN", "EAN"},                 {"MATRIX", "Matrix/Formel"},
        {"WORKER1", "Freifeld1"},     {"WORKER2", "Freifeld2"},       {"WORKER3", "Freifeld3"},
        {"WORKER4", "Freifeld4"},     {"WORKER5", "Freifeld5"},       {"INTERN", "Notiz"},
        {"MEM", "Text"},              {"GCLASS", "Bild"},             {"IMG", "Bild"},
    };
    // A column without an entry is shown under the name it was given.
    return captions.value(field.toUpper(), field);
}

// Returns text ready to be placed in HTML, so every branch that shows free text has to escape it.
// Columns with a display form of their own are handled first; the rest ends in the quoted,
// shortened text at the bottom.
QString ArticleValueText(const QString& field, const QVariant& value)
{
    const QString upper = field.toUpper();
    if (upper == QLatin1String("EKEU") || upper == QLatin1String("VKEU") || upper == QLatin1String("MIDDEK") ||
        upper == QLatin1String("MWST")) {
        try {
            return TCurrency::FromDouble(value.toDouble()).Format(GetThousandsFormatFlag() + GetAmountFormat());
        } catch (const ECurrencyRangeError&) {
            // beyond the currency range (never written by this program): named as the number it is
            return HtmlEscape(FloatToStr(value.toDouble()));
        }
    }
    // numbers as their fields show them: decimal comma, thousands points
    const auto number = [](const QString& text, const QString& mask) {
        // Text that is no number leaves the block without an exception and is shown quoted, like
        // text beyond the range.
        try {
            TExactAmount v;
            if (TExactAmount::TryParse(text.trimmed(), v))
                return v.Format(GetThousandsFormatFlag() + mask);
        } catch (const ECurrencyRangeError&) {
            // beyond any amount: named as the text it is, below
        }
        return QStringLiteral("\"") + HtmlEscape(text.simplified()) + QStringLiteral("\"");
    };
    if (upper == QLatin1String("CFAC"))
        return HtmlEscape(DecodeFactor(value.toDouble()));
    // The weight is a text column but may also arrive as a double. A blank one skips this branch
    // and ends as "(leer)".
    if (upper == QLatin1String("WEIGHT") && !value.toString().trimmed().isEmpty())
        return number(value.typeId() == QMetaType::Double ? FloatToStr(value.toDouble()) : value.toString(),
                      QStringLiteral("0.000"));
    if (upper == QLatin1String("FLAGA"))   // as its field shows it: no thousands points
        return QString::number(value.toLongLong());
    if (upper == QLatin1String("GRUP")) {
        // Without price groups, or with an unknown or unnamed group, the bare id is shown; a name
        // appears in quotes.
        const TPartsGroup* groups = GetTorvelSettings().PriceGroups.get();
        const QString name = groups ? groups->GroupNameByID(value.toInt()) : QString();
        return name.trimmed().isEmpty() ? QString::number(value.toInt())
                                        : QStringLiteral("\"") + HtmlEscape(name.trimmed()) + QStringLiteral("\"");
    }
    if (upper == QLatin1String("LAART") || upper == QLatin1String("FLAGB")) {
        // FLAGB is tested the way LoadPartFromDataSet reads it: 2 gives "ja", 1 gives "nein".
        const bool on = upper == QLatin1String("LAART") ? value.toBool() : TestBit(value.toInt(), 1);
        return on ? QStringLiteral("ja") : QStringLiteral("nein");
    }
    // Has to come before the general byte array case, which would decode the image data as text.
    if (value.typeId() == QMetaType::QByteArray && upper == QLatin1String("IMG"))
        return value.toByteArray().isEmpty() ? QStringLiteral("kein Bild") : QStringLiteral("ein Bild");
    QString text = value.typeId() == QMetaType::QByteArray ? DecodeText(value.toByteArray()) : value.toString();
    // Line breaks and runs of blanks become single blanks, so a memo fits into one line of the
    // message.
    text = text.simplified();
    if (text.isEmpty())
        return QStringLiteral("(leer)");
    // 61 characters become 57 and three dots, 60 in all. Cutting comes before escaping, as it
    // could otherwise split an HTML entity.
    if (text.size() > 60)
        text = text.left(57) + QStringLiteral("...");
    return QStringLiteral("\"") + HtmlEscape(text) + QStringLiteral("\"");
}

QString ArticleConflictText(const TArticleSaveResult& result, const QString& name)
{
    QString text = QStringLiteral("<b>Der Artikel");
    if (!name.trimmed().isEmpty())
        text += QStringLiteral(" [") + HtmlEscape(name.trimmed()) + QLatin1Char(']');
    text += QStringLiteral(" wurde inzwischen in einem anderen Fenster oder an einem anderen Arbeitsplatz "
                           "geändert.</b><br>");
    // Each conflict gives the loaded value, the stored one and the user's entry. An outcome
    // without conflicts would leave only the opening and closing sentences, so the text is meant
    // for TSaveOutcome::Changed.
    for (const TArticleFieldConflict& c : result.conflicts)
        text += QStringLiteral("<b>") + HtmlEscape(ArticleFieldCaption(c.field)) + QStringLiteral("</b> wurde von ") +
                ArticleValueText(c.field, c.loaded) + QStringLiteral(" auf ") + ArticleValueText(c.field, c.stored) +
                QStringLiteral(" geändert; Ihre Eingabe: ") + ArticleValueText(c.field, c.mine) + QStringLiteral("<br>");
    text += QStringLiteral("Ihre Änderungen wurden <b>nicht</b> gespeichert.");
    return text;
}
