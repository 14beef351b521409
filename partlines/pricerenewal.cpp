// The price renewal's steps: reading lists and line articles, refreshing; the part-list store writes.
#include "partlines/pricerenewal.h"

#include "foundation/apperrors.h"
#include "foundation/currency.h"
#include "foundation/messagebox.h"
#include "partlines/datagridmodel.h"
#include "partlines/linetotals.h"
#include "partlines/partlistengine.h"
#include "partlines/partlisttable.h"
#include "partlines/partlisttext.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "platform/formatsettings.h"
#include "platform/heap.h"
#include "platform/textcodec.h"


#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

namespace {

const QString kId = QStringLiteral("ID");
const QString kVkeu = QStringLiteral("VKEU");
// Below this many line articles to read, reading them per batch costs too little to weigh
// against one read of the whole article table.
constexpr qint64 kFewLineArticles = 1000;

// The fields read of a line article after its ID, as ArticleRow takes them.
QStringList LineArticleFields(bool withTexts)
{
    QStringList fields{kVkeu};
    if (withTexts)
        fields << QStringLiteral("EINH") << QStringLiteral("BZK") << QStringLiteral("ARTN");
    return fields;
}

// The article a line names; none for an ID_Artikel that is no number.
std::optional<qint64> LineArticleId(QStringView idArtikel)
{
    bool isId = false;
    const qint64 id = idArtikel.trimmed().toLongLong(&isId);
    return isId ? std::optional<qint64>(id) : std::nullopt;
}

std::optional<qint64> LineArticleId(const TLine& line) { return LineArticleId(line[plfIDArtikel]); }

// The same for a field of Windows-1252 bytes that holds digits alone (at most 18, so no overflow),
// read without a text; none for any other field, which LineArticleId reads.
std::optional<qint64> DigitsId(const QByteArray& data, const TPartListLineSpans& line, int field)
{
    const auto [begin, end] = line.fields[size_t(field)];
    if (begin >= end || end - begin > 18 || (line.escaped & (1u << field)))
        return std::nullopt;
    qint64 id = 0;
    for (const char c : QByteArrayView(data).sliced(begin, end - begin)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        id = id * 10 + (c - '0');
    }
    return id;
}

// The characters of the Windows-1252 bytes from 0x80 on, looked up without a call.
const std::array<char16_t, 128> kHighWin1252 = [] {
    std::array<char16_t, 128> chars{};
    for (int b = 0; b < 128; ++b)
        chars[size_t(b)] = Win1252ToUnicode(static_cast<unsigned char>(0x80 + b));
    return chars;
}();

inline char16_t Win1252Char(unsigned char b) { return b < 0x80 ? char16_t(b) : kHighWin1252[b - 0x80u]; }

// Below this many bytes a field is widened byte by byte: WidenWin1252's blocks do not pay.
constexpr qsizetype kShortField = 16;

// Windows-1252 bytes widened into `out`, a character each.
inline void WidenBytes(const unsigned char* bytes, qsizetype size, char16_t* out)
{
    if (size >= kShortField) {
        WidenWin1252(bytes, size, out);
        return;
    }
    for (qsizetype k = 0; k < size; ++k)
        out[k] = Win1252Char(bytes[k]);
}

// A stored price rounded once to the currency's four decimals; none outside its range.
std::optional<TCurrency> StoredPrice(double value)
{
    try {
        return TCurrency::FromDouble(value);
    } catch (const ECurrencyRangeError&) {
        return std::nullopt;   // the lines that name such an article end the walk with the range error
    }
}

// The line's sum as the editor's grid shows and stores it (net, main currency, no discount).
QString LineSumText(const TLine& line)
{
    if (IsNoPriceCode(line[plfUnUsed]))
        return line[plfSummeBetrag];
    try {
        return LineAmountText(line[plfStueck], line[plfEinzelbetrag], QString(), 1);
    } catch (const ECurrencyRangeError&) {
        // beyond any amount: the grid shows no sum for such a line, and the stored one is never read
        return QString();
    }
}

// Windows-1252 bytes appended to `entry`, a character each.
void AppendWin1252Chars(const unsigned char* bytes, qsizetype size, QString& entry)
{
    const qsizetype at = entry.size();
    entry.resize(at + size);
    WidenWin1252(bytes, size, reinterpret_cast<char16_t*>(entry.data()) + at);
}

// `text` appended to `entry`, its length known without looking for its end.
template <qsizetype N>
void AppendLiteral(const char16_t (&text)[N], QString& entry)
{
    entry.append(QStringView(text, N - 1));
}

// The protocol entry of a list whose price changed into `entry` (its room kept): its article and
// every line, each field appended by `field(line, field, entry)`.
template <class Field>
void WriteProtocolEntry(QString& entry, const QString& name, qsizetype lines, const Field& field, qsizetype room = -1)
{
    entry.truncate(0);
    entry.reserve(room >= 0 ? room : name.size() + 32 + lines * 80);
    AppendLiteral(u"Artikel: ", entry);
    entry += name;
    AppendLiteral(u"\r\nInhalt St\u00FCckliste: \r\n", entry);
    for (qsizetype i = 0; i < lines; ++i) {
        if (i > 0)
            AppendLiteral(u"\r\n", entry);
        AppendLiteral(u"Menge: ", entry);
        field(i, plfStueck, entry);
        AppendLiteral(u" Text: ", entry);
        field(i, plfBezeichnung1, entry);
        AppendLiteral(u" Nummer: ", entry);
        field(i, plfArtikelnummer, entry);
        AppendLiteral(u" Preis: ", entry);
        field(i, plfEinzelbetrag, entry);
    }
    AppendLiteral(u"\r\n", entry);
}

QString ProtocolEntry(const QString& name, const TGetDataGridDataPartList& list)
{
    QString entry;
    WriteProtocolEntry(entry, name, list.Lines().size(), [&](qsizetype line, int field, QString& entry) {
        entry += list.Lines()[line][field];
    });
    return entry;
}

// The fields a line refreshed in place may take, in the order they stand.
constexpr int kRefreshedFields[] = {plfEinheit, plfBezeichnung1, plfArtikelnummer, plfEinzelbetrag, plfSummeBetrag};

// `ids` in order, each once. Where they lie close together, as a batch's article numbers do, they
// are marked in a table of bits (`marks`, kept for the next batch) and read out in order, which
// costs less than sorting them.
void SortUnique(std::vector<qint64>& ids, std::vector<quint64>& marks)
{
    if (ids.empty())
        return;
    const auto [lowest, highest] = std::minmax_element(ids.begin(), ids.end());
    const qint64 low = *lowest;
    if (low < 0 || (*highest - low) / 64 > qint64(ids.size()) * 4) {
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        return;
    }
    marks.assign(size_t((*highest - low) / 64 + 1), 0);
    for (const qint64 id : ids) {
        const auto k = quint64(id - low);
        marks[k / 64] |= quint64(1) << (k % 64);
    }
    ids.clear();
    for (size_t w = 0; w < marks.size(); ++w)
        for (quint64 bits = marks[w]; bits != 0; bits &= bits - 1)
            ids.push_back(low + qint64(w * 64) + std::countr_zero(bits));
}

// The lists left as they are, under `heading`, at the end of the protocol.
void AppendLeftOut(QString& protocol, const QStringList& names, const QString& heading)
{
    if (names.isEmpty())
        return;
    protocol += heading;
    for (const QString& name : names)
        protocol += QStringLiteral("Artikel: ") + name + QStringLiteral("\r\n");
}

}

// The columns of readLists: ID, IdOrgPart, DATA, BZK, ARTN of the list, then ID, BZK, ARTN, VKEU
// of its article.
TPriceRenewal::ListRow TPriceRenewal::ListRow::From(const db::Row& columns)
{
    ListRow row;
    row.id = columns.Int(0);
    row.data = columns.BytesInAnswer(2);
    row.held = columns.Keeper();
    row.hasArticle = !columns.IsNull(5);
    row.article = columns.Int(5);
    const int names = row.hasArticle ? 6 : 3;
    if (row.held) {
        // UTF-8 where they stand, decoded when a list is named
        row.bzkBytes = columns.BytesInAnswer(names);
        row.artnBytes = columns.BytesInAnswer(names + 1);
    } else {
        row.bzk = columns.Text(names);
        row.artn = columns.Text(names + 1);
    }
    row.vkeu = TCurrency::FromDouble(columns.Double(8));
    return row;
}

QString TPriceRenewal::ListRow::Bzk() const
{
    return held ? QString::fromUtf8(bzkBytes) : bzk;
}

QString TPriceRenewal::ListRow::Artn() const
{
    return held ? QString::fromUtf8(artnBytes) : artn;
}

QString TPriceRenewal::ListRow::Name() const
{
    const bool named = held ? !(bzkBytes.isEmpty() && artnBytes.isEmpty()) : !(bzk.isEmpty() && artn.isEmpty());
    // a list made before lists took their article's names has none of its own
    if (!hasArticle && !named)
        return QStringLiteral("Stückliste Nr. %1").arg(id);
    if (held) {
        // ASCII names widened in one allocation; others decoded as any text
        const auto ascii = [](const QByteArray& b) {
            return std::all_of(b.begin(), b.end(), [](char c) { return uchar(c) < 0x80; });
        };
        if (!ascii(bzkBytes) || !ascii(artnBytes))
            return Bzk() + QStringLiteral(", ") + Artn();
        QString name(bzkBytes.size() + 2 + artnBytes.size(), Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(name.data());
        out = std::copy(bzkBytes.begin(), bzkBytes.end(), out);
        *out++ = u',';
        *out++ = u' ';
        std::copy(artnBytes.begin(), artnBytes.end(), out);
        return name;
    }
    // one allocation, where adding the three makes a text between
    QString name;
    name.reserve(bzk.size() + 2 + artn.size());
    name += bzk;
    name += u", ";
    name += artn;
    return name;
}

void TPriceRenewal::FoundArticles::ExpectAll(qint64 highest)
{
    // tables no larger than the hash that would hold every article
    constexpr qint64 kAtMost = qint64(1) << 24;
    if (!state_.empty() || highest <= 0 || highest >= kAtMost)
        return;
    state_.assign(size_t(highest) + 1, kNotRead);
    units_.assign(size_t(highest) + 1, 0);
}

std::optional<TPriceRenewal::LineArticle> TPriceRenewal::FoundArticles::Find(qint64 id) const
{
    if (inTable(id)) {
        const quint8 state = state_[size_t(id)];
        if (state == kNotRead)
            return std::nullopt;
        LineArticle a;
        if (state == kPriced)
            a.vkeu = TCurrency::FromUnits(units_[size_t(id)]);
        if (!texts_.empty())
            a.texts = texts_[size_t(id)];
        return a;
    }
    const auto it = others_.constFind(id);
    return it == others_.constEnd() ? std::nullopt : std::optional<LineArticle>(it.value());
}

void TPriceRenewal::FoundArticles::Prefetch(qint64 id) const
{
    if (!inTable(id))
        return;
    __builtin_prefetch(&state_[size_t(id)]);
    __builtin_prefetch(&units_[size_t(id)]);
    if (!texts_.empty())
        __builtin_prefetch(&texts_[size_t(id)]);
}

bool TPriceRenewal::FoundArticles::Contains(qint64 id) const
{
    return inTable(id) ? state_[size_t(id)] != kNotRead : others_.contains(id);
}

void TPriceRenewal::FoundArticles::Insert(qint64 id, const LineArticle& article)
{
    if (!inTable(id)) {
        others_.insert(id, article);
        return;
    }
    state_[size_t(id)] = article.vkeu ? kPriced : kNoPrice;
    units_[size_t(id)] = article.vkeu ? article.vkeu->Units() : 0;
    if (article.texts >= 0 && texts_.empty())
        texts_.assign(state_.size(), -1);
    if (!texts_.empty())
        texts_[size_t(id)] = qint32(article.texts);
}

void TPriceRenewal::FoundArticles::SetPrice(qint64 id, TCurrency price)
{
    if (inTable(id)) {
        if (state_[size_t(id)] == kNotRead)
            return;
        state_[size_t(id)] = kPriced;
        units_[size_t(id)] = price.Units();
        return;
    }
    const auto it = others_.find(id);
    if (it != others_.end())
        it->vkeu = price;
}

// The columns of a line article's read with texts: ID, then LineArticleFields.
TPriceRenewal::ArticleRow TPriceRenewal::ArticleRow::From(const db::Row& columns)
{
    ArticleRow row;
    row.id = columns.Int(0);
    row.vkeu = StoredPrice(columns.Double(1));
    row.texts = {columns.Text(2), columns.Text(3), columns.Text(4)};
    return row;
}

TPriceRenewal::TPriceRenewal(db::DataSet* articles, bool withTexts, int batchSize, const TRenewProgress& progress,
                             const std::function<void(const QString&)>& onArticle,
                             const std::function<bool()>& cancelled)
    : articles_(articles), withTexts_(withTexts), progress_(progress), onArticle_(onArticle), cancelled_(cancelled),
      lineFields_(LineArticleFields(withTexts)), page_{kId, QVariant(), batchSize}
{
}

TRenewResult TPriceRenewal::Run()
{
    try {
        writes_ = TPartListStore(articles_).Renew([this](const TRenewedList& n, TRenewOutcome outcome) {
            noteOutcome(n, outcome);
        });
    } catch (const std::exception& e) {
        result_.error = ExceptionText(e);   // nothing was read or written
        return result_;
    }
    if (!writes_)
        return result_;
    // every read and write on the articles' connection
    const auto* articles = static_cast<const db::SqlTable*>(articles_);
    conn_ = articles->Connection();
    articleTable_ = articles->TableName();
    try {
        writes_->ReadBackEarlier();
        walk();
    } catch (const std::exception& e) {
        result_.error = ExceptionText(e);
        pipe_ = nullptr;
        const auto* dbError = dynamic_cast<const db::DbError*>(&e);
        readBackCut(dbError && dbError->kind() == db::ErrorKind::ServerUnreachable);
    }
    noteLeftOut();
    rereadArticles();
    return result_;
}

void TPriceRenewal::readBackCut(bool lost)
{
    const std::optional<InFlight> cut = inFlight_;
    inFlight_.reset();
    const TPartListRenewal::TCut outcome = writes_->ReadBackCut();
    if (outcome != TPartListRenewal::TCut::Nothing && lost)
        result_.error = QStringLiteral("Die Verbindung zum Datenbankserver ist abgebrochen.");
    if (outcome == TPartListRenewal::TCut::ReadBack && cut) {
        walked_ += int(cut->rows);
        count(*cut);
    } else if (outcome == TPartListRenewal::TCut::NotKnown && cut) {
        // whether the write was stored is not known; its lists that needed none hold what this
        // renewal would leave them either way
        result_.current += cut->asStored;
    }
}

void TPriceRenewal::walk()
{
    countLists();
    // room for the price of every list at once, where growing list by list rehashes them
    committed_.reserve(std::max(result_.total, 0));
    // the same tables in every batch: their definitions are read once
    db::DbConnection::SchemaScope schemas(*conn_);
    db::DbConnection::BulkWriteScope bulk(*conn_);
    db::Pipeline pipe(*conn_);
    pipe_ = &pipe;
    Batch current = firstBatch();
    while (!current.rows.empty()) {
        Batch next = nextBatch(current);
        if (!renew(current, next)) {
            stop(next);
            break;
        }
        recycle(current);
        current = std::move(next);
        if (stopBefore(current))
            break;
    }
    takeInFlight();
    writes_->Recheck(true);
    pipe_ = nullptr;
}

void TPriceRenewal::countLists()
{
    db::SqlTable count(conn_, kPartListTable);
    count.Open();
    result_.total = count.RecordCount();
}

// The first page of lists, parsed; what its lines name tells whether every article is read at once.
TPriceRenewal::Batch TPriceRenewal::firstBatch()
{
    Batch first;
    readLists(QVariant());
    first.rows = takeLists();
    parse(first);
    const bool readAll = namesManyArticles(first);
    if (!first.rows.empty())
        sendLists(first);
    if (readAll)
        readAllArticles(first);
    else
        sendArticles(first);
    return first;
}

// The page after `current`, parsed, with the read of the page after it sent.
TPriceRenewal::Batch TPriceRenewal::nextBatch(const Batch& current)
{
    Batch next;
    if (current.listsAfter)
        next.rows = takeLists();
    if (!next.rows.empty())
        sendLists(next);
    parse(next);
    return next;
}

// The last write runs on while this batch is refreshed, unless it may change a price this batch
// reads; one transaction per batch, a list changed elsewhere since it was read stays as it is.
// False: the user stopped the walk while the last write was on its way, this batch is not sent.
bool TPriceRenewal::renew(Batch& current, Batch& next)
{
    takeArticles(current);
    if (writes_->Writes(current.articles))
        takeInFlight();
    if (writes_->Holds(current.articles))
        writes_->Recheck(false);
    sendArticles(next);
    std::vector<TRenewedList> lists = refresh(current);
    takeInFlight();
    if (cancelled_ && cancelled_())
        return false;
    writes_->Send(*pipe_, std::move(lists));
    const int withArticle = int(std::count_if(current.rows.begin(), current.rows.end(),
                                              [](const ListRow& row) { return row.hasArticle; }));
    inFlight_ = InFlight{current.rows.size(), withArticle, std::move(current.leftDamaged),
                         std::move(current.leftArticleGone), current.asStored, std::move(current.leftTooLarge),
                         std::move(current.leftOwnArticle)};
    return true;
}

// The result of the write on its way; it stays noted while its result is not known (an error).
void TPriceRenewal::takeInFlight()
{
    if (!inFlight_)
        return;
    writes_->Take(*pipe_);
    count(*inFlight_);
    for (size_t i = 0; i < inFlight_->rows; ++i) {
        ++walked_;
        if (progress_)
            progress_(walked_, result_.total);
    }
    inFlight_.reset();
}

// A list left as it is is named only with its batch counted: the summary names no list of a
// batch rolled back, not answered or not sent.
void TPriceRenewal::count(const InFlight& batch)
{
    result_.done += batch.withArticle;
    result_.damaged += batch.damaged;
    result_.articleGone += batch.articleGone;
    result_.tooLarge += batch.tooLarge;
    result_.ownArticle += batch.ownArticle;
}

// Whether the user stops the walk before `next`. Its reads come before the write on its way
// (taken after the walk), so they are taken first.
bool TPriceRenewal::stopBefore(const Batch& next)
{
    if (!(cancelled_ && cancelled_() && !next.rows.empty()))
        return false;
    stop(next);
    return true;
}

void TPriceRenewal::stop(const Batch& next)
{
    if (next.listsAfter)
        pipe_->TakeRows();
    if (next.lineRead)
        pipe_->TakeRows();
    result_.cancelled = true;
}

// Sends the read of the page of lists after the list `after` (the first page for none).
void TPriceRenewal::readLists(const QVariant& after)
{
    page_.after = after;
    pipe_->ReadWithLeftLookup(kPartListTable,
                              {kId, QStringLiteral("IdOrgPart"), kPartListData, QStringLiteral("BZK"), QStringLiteral("ARTN")},
                              QStringLiteral("IdOrgPart"),
                              articleTable_, kId, {kId, QStringLiteral("BZK"), QStringLiteral("ARTN"), kVkeu}, {},
                              &page_);
}

void TPriceRenewal::sendLists(Batch& batch)
{
    readLists(QVariant(batch.rows.back().id));
    batch.listsAfter = true;
}

std::vector<TPriceRenewal::ListRow> TPriceRenewal::takeLists()
{
    std::vector<ListRow> rows;
    rows.reserve(size_t(std::max(page_.limit, 0)));
    pipe_->TakeRows([&](const db::Row& columns) { rows.push_back(ListRow::From(columns)); });
    return rows;
}

void TPriceRenewal::recycle(Batch& batch)
{
    for (ListRow& row : batch.rows) {
        if (row.lines.capacity() > 0)
            spareLines_.push_back(std::move(row.lines));
        if (row.lineArticles.capacity() > 0)
            spareIds_.push_back(std::move(row.lineArticles));
    }
}

// Parses the lists whose article exists; a damaged one is only marked.
void TPriceRenewal::parse(Batch& batch)
{
    batch.parsed.resize(batch.rows.size());
    batch.damaged.assign(batch.rows.size(), 0);
    for (size_t i = 0; i < batch.rows.size(); ++i) {
        if (!batch.rows[i].hasArticle)
            continue;
        batch.articles.push_back(batch.rows[i].article);
        ListRow& row = batch.rows[i];
        // the vectors of a list done, their room kept
        if (!spareLines_.empty()) {
            row.lines = std::move(spareLines_.back());
            spareLines_.pop_back();
        }
        // Windows-1252 as the writer leaves it is read where it stands, without decoding
        row.inBytes = !HasUtf8Mark(row.data) && ReadWrittenPartListBytes(row.data, row.lines);
        row.inPlace = row.inBytes;
        if (!row.inPlace) {
            row.text = PartListTextFromBytes(row.data);
            row.inPlace = ReadWrittenPartListText(row.text, row.lines);
        }
        if (row.inPlace) {
            FieldScratch scratch;
            if (!spareIds_.empty()) {
                row.lineArticles = std::move(spareIds_.back());
                spareIds_.pop_back();
                row.lineArticles.clear();
            }
            row.lineArticles.reserve(row.lines.size());
            for (const TPartListLineSpans& line : row.lines) {
                std::optional<qint64> id = row.inBytes ? DigitsId(row.data, line, plfIDArtikel) : std::nullopt;
                if (!id)
                    id = LineArticleId(fieldOf(row, line, plfIDArtikel, scratch));
                row.lineArticles.push_back(id);
                if (id == row.article)
                    batch.damaged[i] = 2;
                noteLineArticle(batch, id);
            }
            continue;
        }
        row.lines.clear();
        if (!DamagedPartListTextLines(row.text).isEmpty()) {
            batch.damaged[i] = 1;
            continue;
        }
        batch.parsed[i] = std::make_unique<TGetDataGridDataPartList>();
        batch.parsed[i]->LoadText(row.text);
        if (noteLineArticles(batch, *batch.parsed[i], row.article))
            batch.damaged[i] = 2;
    }
    SortUnique(batch.articles, marks_);
}

// The articles the lines of `list` name, and of those the ones not read yet.
bool TPriceRenewal::noteLineArticles(Batch& batch, const TGetDataGridDataPartList& list, qint64 own) const
{
    bool namesOwn = false;
    for (const TLine& line : list.Lines()) {
        const std::optional<qint64> id = LineArticleId(line);
        namesOwn = namesOwn || id == own;
        noteLineArticle(batch, id);
    }
    return namesOwn;
}

void TPriceRenewal::noteLineArticle(Batch& batch, const std::optional<qint64>& id) const
{
    if (!id)
        return;
    batch.articles.push_back(*id);
    if (!allRead_ && !found_.Contains(*id) && !absent_.contains(*id))
        batch.lineIds.insert(*id);
}

// Where the lists name a good share of the articles, all articles are read at once: one pass
// over the table costs the server far less than looking each one up, above all right after a
// price import. The first batch tells how many the lists name.
bool TPriceRenewal::namesManyArticles(const Batch& first)
{
    if (first.rows.empty())
        return false;
    const qint64 expected = qint64(first.lineIds.size()) * result_.total / qint64(first.rows.size());
    if (expected < kFewLineArticles)
        return false;
    // the highest ID bounds the number of articles from above: one index lookup, where
    // counting them would pass over the whole table
    db::SqlTable last(conn_, articleTable_, kId);
    last.Open();
    last.Last();
    if (last.IsEmpty())
        return false;
    articlesAtMost_ = last.FieldByName(kId)->AsLargeInt();
    return expected * 2 >= articlesAtMost_;
}

void TPriceRenewal::readAllArticles(Batch& first)
{
    if (withTexts_)
        pipe_->ReadAll(articleTable_, kId, lineFields_);
    else
        pipe_->ReadAllKeyValues(articleTable_, kId, kVkeu);   // takeArticles reads them as pairs
    first.lineRead = true;
    allRead_ = true;
}

void TPriceRenewal::sendArticles(Batch& batch)
{
    QVariantList keys;
    keys.reserve(batch.lineIds.size());
    for (qint64 id : std::as_const(batch.lineIds))
        if (!found_.Contains(id) && !absent_.contains(id))   // read for an earlier batch meanwhile
            keys << id;
    if (keys.isEmpty())
        return;
    pipe_->ReadByKeys(articleTable_, kId, keys, lineFields_);
    batch.lineRead = true;
}

void TPriceRenewal::takeArticles(const Batch& batch)
{
    if (!batch.lineRead)
        return;
    if (allRead_)
        found_.ExpectAll(articlesAtMost_);
    const auto note = [&](qint64 id, std::optional<TCurrency> vkeu, ArticleTexts* texts) {
        LineArticle article{vkeu};
        // none committed yet (the first batch, which reads every article at once): no lookup
        if (!committed_.isEmpty()) {
            const auto committed = committed_.constFind(id);
            if (committed != committed_.constEnd())
                article.vkeu = committed.value();
        }
        if (texts) {
            article.texts = qsizetype(texts_.size());
            texts_.push_back(std::move(*texts));
        }
        found_.Insert(id, article);
    };
    if (!withTexts_) {
        // the ID and VKEU alone, read where they stand
        pipe_->TakeKeyValues([&](std::span<const qint64> ids, std::span<const double> vkeus) {
            for (size_t k = 0; k < ids.size(); ++k)
                note(ids[k], StoredPrice(vkeus[k]), nullptr);
        });
    } else {
        pipe_->TakeRows([&](const db::Row& columns) {
            ArticleRow row = ArticleRow::From(columns);
            note(row.id, row.vkeu, &row.texts);
        });
    }
    // every row read is found now: what was asked for and is not found names no article
    for (qint64 id : std::as_const(batch.lineIds))
        if (!found_.Contains(id))
            absent_.insert(id);
}

// The lists of a batch refreshed; those that changed, to write. A list whose article is gone is
// left as it is and noted with the batch.
std::vector<TRenewedList> TPriceRenewal::refresh(Batch& batch)
{
    std::vector<TRenewedList> out;
    out.reserve(batch.rows.size());
    takeBuffers(batch);
    // the line articles' entries lie far apart: those of the next list are fetched while this
    // one is refreshed, not one after the other as each is read
    const auto prefetch = [&](size_t i) {
        if (i < batch.rows.size())
            for (const std::optional<qint64>& id : batch.rows[i].lineArticles)
                if (id)
                    found_.Prefetch(*id);
    };
    prefetch(0);
    for (size_t i = 0; i < batch.rows.size(); ++i) {
        prefetch(i + 1);
        if (batch.rows[i].hasArticle)
            refreshList(batch, i, out);
        else
            batch.leftArticleGone << batch.rows[i].Name();
    }
    pendingPrices_.Clear();
    buffers_.reset();   // held by the lists that point into them
    reserveProtocol(batch, out);
    return out;
}

// Room for the protocol's entries of every list, at the size of those of the first batch that
// has any, and an eighth more: growing it later copies all entries written so far again.
void TPriceRenewal::reserveProtocol(const Batch& batch, const std::vector<TRenewedList>& out)
{
    if (result_.protocol.capacity() > 0 || batch.rows.empty())
        return;
    qsizetype chars = 0;
    for (const TRenewedList& n : out)
        chars += n.protocol.size();
    if (chars == 0)
        return;
    const qsizetype lists = std::max(qsizetype(result_.total), qsizetype(batch.rows.size()));
    const qsizetype perList = chars / qsizetype(batch.rows.size()) + 1;
    result_.protocol.reserve(perList * lists + perList * lists / 8 + chars);
    // the pages of the room it is expected to fill, mapped at once: the protocol is the
    // renewal's one large fresh buffer
    MapPagesAhead(result_.protocol.data(), size_t(perList * lists) * sizeof(QChar));
}

// The list `i` of a batch, named to onArticle first: left as it is (and noted with the batch)
// when damaged, left when without lines, else refreshed, and added to `out` when it changed.
void TPriceRenewal::refreshList(Batch& batch, size_t i, std::vector<TRenewedList>& out)
{
    const ListRow& row = batch.rows[i];
    const TCurrency oldPrice = committed_.value(row.article, row.vkeu);
    if (onArticle_)
        onArticle_(row.Bzk() + QLatin1Char(' ') + row.Artn());
    if (batch.damaged[i] != 0) {
        // a list holding its own article would take its price in again at every renewal
        (batch.damaged[i] == 2 ? batch.leftOwnArticle : batch.leftDamaged) << row.Name();
        return;
    }
    if (row.inPlace) {
        refreshInPlace(batch, i, oldPrice, out);
        return;
    }
    TGetDataGridDataPartList& list = *batch.parsed[i];
    if (list.Lines().isEmpty()) {
        ++batch.asStored;
        return;   // no lines, or too large to read: left as stored
    }
    const bool takesPending = refreshLines(list);
    // a total the price column would not give back is no price: the list is left as stored
    if (!KeptInFloatColumn(LinesAmountTotal(list.Lines()))) {
        batch.leftTooLarge << row.Name();
        return;
    }
    std::optional<TRenewedList> n = renewed(row, list, oldPrice);
    if (n)
        out.push_back(std::move(*n));
    else if (!takesPending)
        ++batch.asStored;
}

// Each line whose article is read takes its price (one set for a list before it in this batch
// first) and, with texts, its unit, name and number.
bool TPriceRenewal::refreshLines(TGetDataGridDataPartList& list) const
{
    bool takesPending = false;
    for (TLine& line : list.Lines()) {
        const std::optional<qint64> id = LineArticleId(line);
        const std::optional<LineArticle> it = id ? found_.Find(*id) : std::nullopt;
        if (!it)
            continue;
        // an article's price as a line takes it: its four decimals, as an inserted article's line holds it
        const TCurrency* pending = pendingPrices_.Find(*id);
        if (!pending && !it->vkeu)
            throw ECurrencyRangeError();
        takesPending = takesPending || pending;
        const QString price = (pending ? *pending : *it->vkeu).ToText();
        if (price != line[plfEinzelbetrag]) {
            line[plfEinzelbetrag] = price;
            line[plfSummeBetrag] = LineSumText(line);
        }
        if (it->texts >= 0) {
            const ArticleTexts& texts = texts_[size_t(it->texts)];
            line[plfEinheit] = texts.einh;
            line[plfBezeichnung1] = texts.bzk;
            line[plfArtikelnummer] = texts.artn;
        }
    }
    return takesPending;
}

// The refreshed list as written, with its price noted for the lists after it; none when the
// list and price are as stored.
std::optional<TRenewedList> TPriceRenewal::renewed(const ListRow& row, TGetDataGridDataPartList& list,
                                                   TCurrency oldPrice)
{
    const QString text = list.GetText();
    // the total the window shows and a save stores, so that neither moves the other by a cent
    const TCurrency newPrice = LinesAmountTotal(list.Lines()).ToCurrency();
    const bool changed = newPrice != oldPrice;
    if (!changed && text == row.text)
        return std::nullopt;
    TRenewedList n{row.Name(), row.id, row.article, row.data, oldPrice, newPrice, text, QByteArray(), QByteArray(), row.held};
    if (changed) {
        pendingPrices_.Insert(row.article, newPrice);
        n.protocol = ProtocolEntry(n.name, list);
    }
    return n;
}

QStringView TPriceRenewal::fieldOf(const ListRow& row, const TPartListLineSpans& line, int field,
                                   FieldScratch& scratch)
{
    if (!row.inBytes)
        return PartListFieldView(row.text, line, field, scratch.text);
    const auto [begin, end] = line.fields[size_t(field)];
    const auto* const raw = reinterpret_cast<const unsigned char*>(row.data.constData()) + begin;
    const qsizetype size = end - begin;
    if (line.escaped & (1u << field)) {
        // the escapes read as from the text: the span decoded alone, its spans from 0
        const QString decoded = FromWin1252(row.data.mid(begin, size));
        TPartListLineSpans one;
        one.fields[size_t(field)] = {0, qint32(size)};
        one.escaped = quint16(1u << field);
        scratch.text.truncate(0);
        AppendPartListField(decoded, one, field, scratch.text);
        return scratch.text;
    }
    // grown, never shrunk: the room stays from field to field
    if (scratch.chars.size() < size_t(size))
        scratch.chars.resize(size_t(size));
    WidenBytes(raw, size, scratch.chars.data());
    return QStringView(scratch.chars.data(), size);
}

bool TPriceRenewal::fieldEquals(const ListRow& row, const TPartListLineSpans& line, int field, QStringView value)
{
    if (!row.inBytes || (line.escaped & (1u << field)))
        return value == fieldOf(row, line, field, fieldScratch_);
    // compared on the bytes where they stand
    const auto [begin, end] = line.fields[size_t(field)];
    if (end - begin != value.size())
        return false;
    const auto* const raw = reinterpret_cast<const unsigned char*>(row.data.constData()) + begin;
    const char16_t* const chars = value.utf16();
    for (qsizetype k = 0; k < value.size(); ++k)
        if (Win1252Char(raw[k]) != chars[k])
            return false;
    return true;
}

// As refreshLines, renewed and the checks between them, on a list's lines where they stand:
// only the fields that take another value are written anew, the rest of the text is kept.
void TPriceRenewal::refreshInPlace(Batch& batch, size_t i, TCurrency oldPrice, std::vector<TRenewedList>& out)
{
    const ListRow& row = batch.rows[i];
    if (row.lines.empty()) {
        ++batch.asStored;
        return;   // no lines
    }
    // each line's edit emptied where it stands: the texts' room is kept, the characters are not
    // copied anew
    if (edits_.size() < row.lines.size())
        edits_.resize(row.lines.size());
    for (size_t l = 0; l < row.lines.size(); ++l) {
        LineEdit& edit = edits_[l];
        edit.priced = edit.summed = false;
        edit.value = TCurrency();
        edit.priceSize = 0;
        edit.sumSize = -1;
        if (!edit.sumText.isEmpty())
            edit.sumText.truncate(0);
        edit.texts = nullptr;
    }
    bool takesPending = false;
    TExactAmount total;
    const char16_t separator = GlobalFormat().decimalSeparator.unicode();
    // whether the mask writes a line's sum (WriteLineAmountText), read once for the list
    const bool sumsMasked = !RoundsPriceText(false, 1);
    for (size_t l = 0; l < row.lines.size(); ++l) {
        const TPartListLineSpans& line = row.lines[l];
        LineEdit& edit = edits_[l];
        const std::optional<qint64>& id = row.lineArticles[l];
        const std::optional<LineArticle> it = id ? found_.Find(*id) : std::nullopt;
        const QStringView code = fieldOf(row, line, plfUnUsed, fieldScratch_);
        const bool priced = !IsNoPriceCode(code);
        const bool counted = priced && code != u"t";
        std::optional<TCurrency> amount;   // the line's sum, where it is taken with a new price
        if (it) {
            // an article's price as a line takes it: its four decimals, as an inserted article's line holds it
            const TCurrency* pending = pendingPrices_.Find(*id);
            if (!pending && !it->vkeu)
                throw ECurrencyRangeError();
            takesPending = takesPending || pending;
            const TCurrency price = pending ? *pending : *it->vkeu;
            edit.priceSize = WriteCurrencyText(price, separator, edit.price);
            if (!fieldEquals(row, line, plfEinzelbetrag, edit.Price())) {
                edit.priced = true;
                edit.value = price;
                if (priced) {
                    edit.summed = true;
                    try {
                        amount = LineNetAmount(fieldOf(row, line, plfStueck, fieldScratch_), price);
                        edit.sumSize = sumsMasked ? WriteAmountMaskText(*amount, separator, edit.sum) : -1;
                        if (edit.sumSize < 0)
                            edit.sumText = LineAmountText(*amount, 1);
                    } catch (const ECurrencyRangeError&) {
                        // beyond any amount: the grid shows no sum for such a line, and the stored one is
                        // never read; the total below ends the walk with the range error
                    }
                }
            }
            if (it->texts >= 0)
                edit.texts = &texts_[size_t(it->texts)];
        }
        if (!counted)
            continue;
        if (amount) {
            total += amount->Exact();
        } else {
            const QStringView q = fieldOf(row, line, plfStueck, quantityScratch_);
            total += (edit.priced ? LineNetAmount(q, edit.value)
                                  : LineNetAmount(q, fieldOf(row, line, plfEinzelbetrag, fieldScratch_)))
                         .Exact();
        }
    }
    total = total.RoundedTo(2);
    // a total the price column would not give back is no price: the list is left as stored
    if (!KeptInFloatColumn(total)) {
        batch.leftTooLarge << row.Name();
        return;
    }
    // the total the window shows and a save stores, so that neither moves the other by a cent
    const TCurrency newPrice = total.ToCurrency();
    QString written;
    bytesScratch_.truncate(0);
    bool bytesMade = false;
    if (!writeInPlace(row, written, bytesScratch_, bytesMade)) {
        // a new value without a Windows-1252 byte: the list is written from its text (in UTF-8)
        ListRow& decoded = batch.rows[i];
        decoded.text = PartListTextFromBytes(decoded.data);
        decoded.inBytes = false;
        refreshInPlace(batch, i, oldPrice, out);
        return;
    }
    const bool changed = newPrice != oldPrice;
    if (!changed && !bytesMade && written.isNull()) {
        if (!takesPending)
            ++batch.asStored;
        return;
    }
    // the new DATA and protocol entry in the batch's buffers, where the list's answer is theirs
    const bool pooled = buffers_ && row.held == buffers_->answer;
    TRenewedList n{row.Name(), row.id, row.article, row.data, oldPrice, newPrice, QString(), QByteArray(), QByteArray(),
                   pooled ? std::shared_ptr<const void>(buffers_) : row.held};
    if (row.inBytes)
        n.bytes = bytesMade ? kept(bytesScratch_, pooled) : row.data;
    else
        n.text = written.isNull() ? row.text : written;
    if (!row.inBytes && !HasUtf8Mark(row.data) && row.data.size() == row.text.size())
        n.bytes = written.isNull() ? row.data : bytesMade ? kept(bytesScratch_, pooled) : QByteArray();
    if (changed) {
        pendingPrices_.Insert(row.article, newPrice);
        n.protocol = protocolEntry(row, n.name, pooled);
    }
    out.push_back(std::move(n));
}

// A copy of `made` that stays while the list holding it does: in the batch's buffer where it
// has room (no allocation per list), else on its own.
QByteArray TPriceRenewal::kept(const QByteArray& made, bool pooled)
{
    QByteArray& to = buffers_->bytes;
    if (pooled && to.capacity() - to.size() >= made.size()) {
        const qsizetype at = to.size();
        to.append(QByteArrayView(made));   // within its room: what the lists before point at stays
        return QByteArray::fromRawData(to.constData() + at, made.size());
    }
    return QByteArray(made.constData(), made.size());
}

QString TPriceRenewal::kept(const QString& made, bool pooled)
{
    QString& to = buffers_->protocol;
    if (pooled && to.capacity() - to.size() >= made.size()) {
        const qsizetype at = to.size();
        to.append(QStringView(made));
        return QString::fromRawData(to.constData() + at, made.size());
    }
    return QString(made.constData(), made.size());
}

// The protocol entry of a list refreshed in place (its lines' edits in edits_), written where it
// stays: into the batch's buffer where it has room (protocolRoom, no copy), else on its own.
QString TPriceRenewal::protocolEntry(const ListRow& row, const QString& name, bool pooled)
{
    const qsizetype room = protocolRoom(row, name);
    QString& to = buffers_->protocol;
    if (pooled && to.capacity() - to.size() >= room) {
        const qsizetype at = to.size();
        to.resize(at + room);   // within its room: what the lists before point at stays
        char16_t* const begin = reinterpret_cast<char16_t*>(to.data()) + at;
        const qsizetype size = writeProtocolEntry(row, name, begin, begin + room);
        if (size >= 0) {
            to.truncate(at + size);
            return QString::fromRawData(to.constData() + at, size);
        }
        to.truncate(at);
    }
    WriteProtocolEntry(protocolScratch_, name, qsizetype(row.lines.size()), [&](qsizetype l, int field, QString& entry) {
        const LineEdit& edit = edits_[size_t(l)];
        const TPartListLineSpans& line = row.lines[size_t(l)];
        if (field == plfEinzelbetrag && edit.priced) {
            entry += edit.Price();
        } else if (edit.texts && field == plfBezeichnung1) {
            entry += edit.texts->bzk;
        } else if (edit.texts && field == plfArtikelnummer) {
            entry += edit.texts->artn;
        } else if (row.inBytes && !(line.escaped & (1u << field))) {
            // the bytes where they stand
            const auto [begin, end] = line.fields[size_t(field)];
            AppendWin1252Chars(reinterpret_cast<const unsigned char*>(row.data.constData()) + begin, end - begin,
                               entry);
        } else {
            entry += fieldOf(row, line, field, fieldScratch_);
        }
    }, room);
    return kept(protocolScratch_, pooled);
}

// The same entry written from `out` up to `end` without a text between, as WriteProtocolEntry and
// the fields protocolEntry appends write it: its size, or -1 where it does not fit.
qsizetype TPriceRenewal::writeProtocolEntry(const ListRow& row, const QString& name, char16_t* const begin,
                                            char16_t* const end)
{
    char16_t* out = begin;
    bool fits = true;
    const auto put = [&](QStringView text) {
        if (end - out < text.size()) {
            fits = false;
            return;
        }
        out = std::copy(text.utf16(), text.utf16() + text.size(), out);
    };
    // a literal's characters, copied as a block of known size
    const auto putLiteral = [&](const auto& literal) {
        constexpr qsizetype n = qsizetype(std::extent_v<std::remove_reference_t<decltype(literal)>>) - 1;
        if (end - out < n) {
            fits = false;
            return;
        }
        std::memcpy(out, literal, size_t(n) * sizeof(char16_t));
        out += n;
    };
    putLiteral(u"Artikel: ");
    put(name);
    putLiteral(u"\r\nInhalt St\u00FCckliste: \r\n");
    const auto field = [&](const TPartListLineSpans& line, const LineEdit& edit, int field) {
        if (field == plfEinzelbetrag && edit.priced) {
            put(edit.Price());
        } else if (edit.texts && field == plfBezeichnung1) {
            put(edit.texts->bzk);
        } else if (edit.texts && field == plfArtikelnummer) {
            put(edit.texts->artn);
        } else if (row.inBytes && !(line.escaped & (1u << field))) {
            // the bytes where they stand
            const auto [from, to] = line.fields[size_t(field)];
            if (end - out < to - from) {
                fits = false;
                return;
            }
            WidenBytes(reinterpret_cast<const unsigned char*>(row.data.constData()) + from, to - from, out);
            out += to - from;
        } else {
            put(fieldOf(row, line, field, fieldScratch_));
        }
    };
    for (size_t l = 0; l < row.lines.size() && fits; ++l) {
        const TPartListLineSpans& line = row.lines[l];
        const LineEdit& edit = edits_[l];
        if (l > 0)
            putLiteral(u"\r\nMenge: ");
        else
            putLiteral(u"Menge: ");
        field(line, edit, plfStueck);
        putLiteral(u" Text: ");
        field(line, edit, plfBezeichnung1);
        putLiteral(u" Nummer: ");
        field(line, edit, plfArtikelnummer);
        putLiteral(u" Preis: ");
        field(line, edit, plfEinzelbetrag);
    }
    putLiteral(u"\r\n");
    return fits ? out - begin : -1;
}

// The buffers of the batch to refresh: those of an earlier batch once no list holds them, with
// their room, grown to what this batch's lists refreshed in place may take.
void TPriceRenewal::takeBuffers(const Batch& batch)
{
    buffers_.reset();
    for (const std::shared_ptr<BatchBuffers>& b : spareBuffers_)
        if (b.use_count() == 1) {
            buffers_ = b;
            break;
        }
    if (!buffers_) {
        buffers_ = std::make_shared<BatchBuffers>();
        spareBuffers_.push_back(buffers_);
    }
    buffers_->answer = batch.rows.empty() ? nullptr : batch.rows.front().held;
    buffers_->bytes.truncate(0);
    buffers_->protocol.truncate(0);
    qsizetype bytes = 0, chars = 0;
    for (const ListRow& row : batch.rows)
        if (row.hasArticle && row.inPlace) {
            // as writeInPlace reserves; the protocol entry holds less than the list but its heads
            bytes += row.data.size() + row.data.size() / 4 + 64;
            chars += row.data.size() + qsizetype(row.lines.size()) * (34 + kCurrencyTextChars) + 128 +
                     (row.held ? row.bzkBytes.size() + row.artnBytes.size() : row.bzk.size() + row.artn.size());
        }
    if (buffers_->bytes.capacity() < bytes)
        buffers_->bytes.reserve(bytes);
    if (buffers_->protocol.capacity() < chars)
        buffers_->protocol.reserve(chars);
}

// Room for a list's protocol entry as ProtocolEntry writes it, at least: a field as written
// takes at least the characters it reads as, a price taken at most kCurrencyTextChars.
qsizetype TPriceRenewal::protocolRoom(const ListRow& row, const QString& name) const
{
    constexpr qsizetype kFixed = 48;   // "Artikel: ", the heading, the end of the entry
    constexpr qsizetype kPerLine = 34; // "Menge: ", " Text: ", " Nummer: ", " Preis: ", CR LF
    qsizetype room = name.size() + kFixed + std::max(row.data.size(), row.text.size()) +
                     qsizetype(row.lines.size()) * (kPerLine + kCurrencyTextChars);
    if (withTexts_)
        for (size_t l = 0; l < row.lines.size(); ++l)
            if (const ArticleTexts* texts = edits_[l].texts)
                room += texts->bzk.size() + texts->artn.size();
    return room;
}

// The text with each field that takes another value written anew. Where DATA holds the text in
// Windows-1252 (a byte a character), its bytes so too, unless a new value has a character
// without a byte there: then, from the text, the text alone (written in UTF-8); from the bytes,
// false. Nothing is set where no field changes. The bytes go into `bytes` (emptied by the caller,
// its room kept), `bytesMade` tells whether they are made.
bool TPriceRenewal::writeInPlace(const ListRow& row, QString& written, QByteArray& bytes, bool& bytesMade)
{
    const bool inBytes = row.inBytes;
    const QString& text = row.text;
    bool plain = inBytes || (!HasUtf8Mark(row.data) && row.data.size() == text.size());
    qsizetype from = 0;
    qsizetype at = 0;   // the bytes made so far, at the start of `bytes`; cut to them at the end
    const auto room = [&](qsizetype n) {
        if (bytes.size() - at < n)
            bytes.resize(std::max(at + n, bytes.size() + bytes.size() / 2 + 64));
        return bytes.data() + at;
    };
    for (size_t l = 0; l < row.lines.size(); ++l) {
        const LineEdit& edit = edits_[l];
        if (!edit.priced && !edit.texts)
            continue;
        for (const int field : kRefreshedFields) {
            QStringView value;
            if (field == plfEinzelbetrag && edit.priced)
                value = edit.Price();
            else if (field == plfSummeBetrag && edit.summed)
                value = edit.Sum();
            else if (edit.texts && field == plfEinheit)
                value = edit.texts->einh;
            else if (edit.texts && field == plfBezeichnung1)
                value = edit.texts->bzk;
            else if (edit.texts && field == plfArtikelnummer)
                value = edit.texts->artn;
            else
                continue;
            // a price taken is one the field does not hold (refreshInPlace compared them)
            if (!(field == plfEinzelbetrag && edit.priced) && fieldEquals(row, row.lines[l], field, value))
                continue;
            // the field with its quotes, where it has any
            auto [begin, end] = row.lines[l].fields[size_t(field)];
            if (begin < end) {
                --begin;
                ++end;
            }
            if (!inBytes) {
                if (written.isNull())
                    written.reserve(text.size() + text.size() / 4 + 64);
                written += QStringView(text).mid(from, begin - from);
            }
            if (plain) {
                if (!bytesMade) {
                    bytesMade = true;
                    bytes.resize(row.data.size() + row.data.size() / 4 + 64);
                }
                std::memcpy(room(begin - from), row.data.constData() + from, size_t(begin - from));
                at += begin - from;
                const qsizetype put = PutWrittenFieldWin1252(value, room(value.size() * 2 + 2));
                plain = put >= 0;
                if (plain) {
                    at += put;
                } else {
                    bytes.truncate(0);
                    if (inBytes)
                        return false;
                }
            }
            if (!inBytes)
                AppendWrittenField(value, written);
            from = end;
        }
    }
    if (!written.isNull())
        written += QStringView(text).mid(from);
    if (!plain) {
        bytesMade = false;
    } else if (bytesMade) {
        std::memcpy(room(row.data.size() - from), row.data.constData() + from, size_t(row.data.size() - from));
        bytes.truncate(at + row.data.size() - from);
    }
    return true;
}

// What a list written adds to the result: one renewed here or already as it would write takes
// its new price for the lists after it; one this renewal wrote goes into the summary.
void TPriceRenewal::noteOutcome(const TRenewedList& n, TRenewOutcome outcome)
{
    if (outcome == TRenewOutcome::Skipped) {
        result_.skipped << n.name;
        return;
    }
    if (outcome == TRenewOutcome::NotKnown) {
        result_.notKnown << n.name;
        return;
    }
    // an earlier renewal's, read back before this one reads anything: named apart, not as this one's
    if (outcome == TRenewOutcome::NotFoundEarlier) {
        result_.earlierNotFound << n.name;
        return;
    }
    if (outcome == TRenewOutcome::NotStoredEarlier) {
        result_.earlierNotStored << n.name;
        return;
    }
    if (outcome == TRenewOutcome::StoredEarlier) {
        result_.earlierStored << n.name;
        result_.earlierSum += n.newPrice - n.oldPrice;
        if (n.protocol.isEmpty()) {
            earlierProtocol_ += u"Artikel: ";
            earlierProtocol_ += n.name;
            earlierProtocol_ += u"\r\n";
        } else {
            earlierProtocol_ += QStringView(n.protocol);   // a copy: the entry may lie in a batch's buffer
        }
        return;
    }
    committed_.insert(n.article, n.newPrice);
    found_.SetPrice(n.article, n.newPrice);
    if (outcome == TRenewOutcome::AlreadyRenewed)
        return;   // up to date, as if read after the other's write: nothing of this renewal's
    result_.changeSum += n.newPrice - n.oldPrice;
    if (n.newPrice != n.oldPrice) {
        result_.changed << n.name;
        // in the order written, ahead of what noteLeftOut adds
        QString& protocol = result_.protocol;
        if (protocol.capacity() - protocol.size() < n.protocol.size()) {
            // room for the entries of every list, at the size of those so far: growing entry by
            // entry would copy the protocol again and again
            const qsizetype entries = result_.changed.size();
            const qsizetype perEntry = (protocol.size() + n.protocol.size()) / entries + 1;
            const qsizetype lists = std::max(qsizetype(result_.total), entries) + 8;
            protocol.reserve(std::max({protocol.size() + n.protocol.size(), perEntry * lists + lists / 8 * perEntry,
                                       protocol.capacity() + protocol.capacity() / 2}));
        }
        protocol += QStringView(n.protocol);
    } else if (withTexts_) {
        ++result_.textsRenewed;
    } else {
        ++result_.linesRenewed;   // new line prices that add up to the price the article had
    }
}

void TPriceRenewal::noteLeftOut()
{
    // the entries of the lists this renewal changed are in the protocol already
    if (!earlierProtocol_.isEmpty())
        result_.protocol += QStringLiteral("Von der abgebrochenen Preiserneuerung gespeichert (nachgelesen):\r\n") +
                            earlierProtocol_;
    AppendLeftOut(result_.protocol, result_.earlierNotStored,
                  QStringLiteral("Von der abgebrochenen Preiserneuerung nicht gespeichert (nachgelesen, unverändert):\r\n"));
    AppendLeftOut(result_.protocol, result_.earlierNotFound,
                  QStringLiteral("Ob von der abgebrochenen Preiserneuerung gespeichert, ist nicht mehr festzustellen "
                                 "(inzwischen geändert oder nicht gespeichert):\r\n"));
    AppendLeftOut(result_.protocol, result_.skipped,
                  QStringLiteral("Nicht erneuert, an einem anderen Arbeitsplatz gesperrt oder inzwischen geändert:\r\n"));
    AppendLeftOut(result_.protocol, result_.articleGone, QStringLiteral("Nicht erneuert, der Artikel ist gelöscht:\r\n"));
    AppendLeftOut(result_.protocol, result_.damaged,
                  QStringLiteral("Nicht erneuert, beschädigt (Zeilen nicht im Format einer Stückliste):\r\n"));
    AppendLeftOut(result_.protocol, result_.tooLarge,
                  QStringLiteral("Nicht erneuert, die Summe hat mehr Stellen, als ein Preis genau speichert (%1):\r\n")
                      .arg(kFloatColumnDigits));
    AppendLeftOut(result_.protocol, result_.ownArticle,
                  QStringLiteral("Nicht erneuert, die Stückliste enthält ihren eigenen Artikel:\r\n"));
    AppendLeftOut(result_.protocol, result_.notKnown,
                  QStringLiteral("Ob erneuert, ist nicht bekannt (die Verbindung brach ab, bevor der Datenbankserver "
                                 "antwortete; die nächste Preiserneuerung liest es nach und nennt sie):\r\n"));
    // the room reserved for entries that did not come is given back, in place
    result_.protocol.squeeze();
}

// The articles' dataset shows the new prices.
void TPriceRenewal::rereadArticles()
{
    try {
        if (articles_->Active() && articles_->State() == db::DataSetState::Browse)
            articles_->Refresh();
    } catch (const std::exception& e) {
        // an error that stopped the renewal is in its summary already; this one shares its cause
        if (result_.error.isEmpty())
            ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Die Preise sind erneuert; die Artikel "
                                                                     "konnten danach nicht neu gelesen werden.<BR>"));
    }
}
