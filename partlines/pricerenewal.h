// The renewal of every part list's prices, batch by batch on one pipeline to the server.
#pragma once
#include "foundation/currency.h"
#include "partlines/gridreaders.h"
#include "partlines/partlistdocument.h"
#include "partlines/partliststore.h"
#include "partlines/partlisttext.h"
#include "platform/db/dbtypes.h"
#include "platform/db/query.h"

#include <QHash>
#include <QSet>
#include <array>
#include <memory>
#include <optional>
#include <vector>

// One run of RenewPartListPrices over the lists in pages of `batchSize`. Reads and writes go to
// the server ahead of their use, so it works while the lists are parsed and refreshed: the write
// of the last batch, the read of the next batch's lists and of its line articles while this batch
// is refreshed and the next one parsed. Results come back in the order sent.
class TPriceRenewal {
public:
    TPriceRenewal(db::DataSet* articles, bool withTexts, int batchSize, const TRenewProgress& progress,
                  const std::function<void(const QString&)>& onArticle, const std::function<bool()>& cancelled);
    TPriceRenewal(const TPriceRenewal&) = delete;
    TPriceRenewal& operator=(const TPriceRenewal&) = delete;

    TRenewResult Run();

private:
    // a part list as read, with its article
    struct ListRow {
        qint64 id = -1;           // the part-list record
        QByteArray data;          // its DATA as stored: may point into the answer `held` keeps
        std::shared_ptr<const void> held;
        QString text;             // DATA decoded, once parsed (lists with an article), unless `inBytes`
        bool hasArticle = false;  // false: the article is gone
        qint64 article = -1;
        // of its article; of the list itself when the article is gone: in UTF-8 where `held`
        // keeps the answer, else as texts
        QByteArray bzkBytes, artnBytes;
        QString bzk, artn;
        TCurrency vkeu;           // its price, rounded once to four decimals
        // where `text` is as the writer leaves it: its lines where they stand and the article
        // each names, refreshed in place; otherwise parsed
        bool inPlace = false;
        // in place on DATA in Windows-1252 as stored (a byte a character): `lines` count its
        // bytes, and `text` is not decoded
        bool inBytes = false;
        std::vector<TPartListLineSpans> lines;
        std::vector<std::optional<qint64>> lineArticles;
        static ListRow From(const db::Row& columns);
        QString Name() const;     // "BZK, ARTN", or the record's number for an unnamed list without article
        QString Bzk() const;
        QString Artn() const;
    };
    // a line article's unit, name and number (read with texts)
    struct ArticleTexts {
        QString einh, bzk, artn;
    };
    // a line article: VKEU, and with texts where its texts stand; small, as there may be an
    // entry for every article
    struct LineArticle {
        std::optional<TCurrency> vkeu;   // none: outside the currency range
        qsizetype texts = -1;            // in texts_
    };
    // The line articles read so far. Where every article is read, those up to the highest ID
    // stand in tables by ID (a lookup per line, so no hashing): their prices apart from the
    // rest, so that the lookups of a page stay within the processor's caches; the others in a hash.
    class FoundArticles {
    public:
        // every article up to `highest` is to be read
        void ExpectAll(qint64 highest);
        std::optional<LineArticle> Find(qint64 id) const;
        // asks the processor to fetch what Find(id) reads, ahead of it
        void Prefetch(qint64 id) const;
        bool Contains(qint64 id) const;
        void Insert(qint64 id, const LineArticle& article);
        // the price of an article found
        void SetPrice(qint64 id, TCurrency price);

    private:
        enum : quint8 { kNotRead, kPriced, kNoPrice };
        bool inTable(qint64 id) const { return id >= 0 && id < qint64(state_.size()); }
        std::vector<quint8> state_;
        std::vector<qint64> units_;   // the price's units where kPriced
        std::vector<qint32> texts_;   // where any article has texts
        QHash<qint64, LineArticle> others_;
    };
    // a line article as read with texts, by identity
    struct ArticleRow {
        qint64 id = -1;
        std::optional<TCurrency> vkeu;
        ArticleTexts texts;
        static ArticleRow From(const db::Row& columns);
    };
    // a batch of lists as read (with their articles) and parsed; the line articles it asks for
    struct Batch {
        std::vector<ListRow> rows;
        std::vector<std::unique_ptr<TGetDataGridDataPartList>> parsed;   // the lists not refreshed in place
        // 1: lines not in the format, 2: a line holds the list's own article; the list is left as it is
        std::vector<char> damaged;
        // the names of its lists left as they are, for the summary once the batch counts
        QStringList leftDamaged, leftArticleGone;
        QStringList leftTooLarge;    // a total the price column does not keep exactly
        QStringList leftOwnArticle;  // a line holds the list's own article
        int asStored = 0;            // lists with an article that need no write, whatever the write does
        QSet<qint64> lineIds;        // not read before
        // every article its lists name, their own and their lines': sorted once parsed
        std::vector<qint64> articles;
        bool listsAfter = false;     // the read of the next batch's lists is sent
        bool lineRead = false;       // the read of its line articles is sent
    };
    // the walk over every batch; errors pass to Run
    void walk();
    // after an error (`lost`: the connection broke): the write on its way when it came, read
    // back; what it stored counts as renewed
    void readBackCut(bool lost);
    void countLists();
    Batch firstBatch();
    Batch nextBatch(const Batch& current);
    // refreshes `current` and sends its write, while the reads of `next` run on; false when the
    // user stopped the walk meanwhile (nothing sent)
    bool renew(Batch& current, Batch& next);
    void takeInFlight();
    bool stopBefore(const Batch& next);
    // the walk ends before `next`: its reads on their way are taken
    void stop(const Batch& next);

    // reading the lists and their line articles
    void readLists(const QVariant& after);
    void sendLists(Batch& batch);
    std::vector<ListRow> takeLists();
    void parse(Batch& batch);
    // the line vectors of a batch done, kept for the lists parsed after it
    void recycle(Batch& batch);
    // whether a line names `own`
    bool noteLineArticles(Batch& batch, const TGetDataGridDataPartList& list, qint64 own) const;
    void noteLineArticle(Batch& batch, const std::optional<qint64>& id) const;
    bool namesManyArticles(const Batch& first);
    void readAllArticles(Batch& first);
    void sendArticles(Batch& batch);
    void takeArticles(const Batch& batch);

    // refreshing a batch
    std::vector<TRenewedList> refresh(Batch& batch);
    void reserveProtocol(const Batch& batch, const std::vector<TRenewedList>& out);
    void refreshList(Batch& batch, size_t i, std::vector<TRenewedList>& out);
    // true when a line took a price that a list before it in the batch is to write
    bool refreshLines(TGetDataGridDataPartList& list) const;
    std::optional<TRenewedList> renewed(const ListRow& row, TGetDataGridDataPartList& list, TCurrency oldPrice);
    // the same for a list refreshed in place
    void refreshInPlace(Batch& batch, size_t i, TCurrency oldPrice, std::vector<TRenewedList>& out);
    // what a line refreshed in place takes: its price and sum when the price is another, the
    // texts of its article
    struct LineEdit {
        bool priced = false, summed = false;
        TCurrency value;   // the price, where `priced`
        char16_t price[kCurrencyTextChars] = {};
        int priceSize = 0;
        // the sum: its characters where WriteLineAmountText writes it, else the text
        char16_t sum[kCurrencyTextChars] = {};
        int sumSize = -1;
        QString sumText;
        const ArticleTexts* texts = nullptr;
        QStringView Price() const { return QStringView(price, priceSize); }
        QStringView Sum() const { return sumSize >= 0 ? QStringView(sum, sumSize) : QStringView(sumText); }
    };
    std::vector<LineEdit> edits_;
    // the field of a list refreshed in place, as PartListFieldView reads it
    // where fieldOf reads a field that is not a span of the list's text: a field of bytes
    // widened into `chars`, an escaped one into `text`; their room kept from field to field
    struct FieldScratch {
        std::vector<char16_t> chars;
        QString text;
    };
    static QStringView fieldOf(const ListRow& row, const TPartListLineSpans& line, int field, FieldScratch& scratch);
    // room for the protocol entry of a list refreshed in place
    qsizetype protocolRoom(const ListRow& row, const QString& name) const;
    QString protocolEntry(const ListRow& row, const QString& name, bool pooled);
    qsizetype writeProtocolEntry(const ListRow& row, const QString& name, char16_t* begin, char16_t* end);
    // whether the field reads as `value`
    bool fieldEquals(const ListRow& row, const TPartListLineSpans& line, int field, QStringView value);
    // the scratch of fieldOf in refreshInPlace and writeInPlace, kept from list to list
    FieldScratch fieldScratch_, quantityScratch_;
    std::vector<std::vector<TPartListLineSpans>> spareLines_;
    std::vector<std::vector<std::optional<qint64>>> spareIds_;
    // the table of bits that puts a batch's article numbers in order
    std::vector<quint64> marks_;
    // the text refreshed in place written anew: false when `row` is in bytes and a value has
    // no Windows-1252 byte (then nothing is set)
    bool writeInPlace(const ListRow& row, QString& written, QByteArray& bytes, bool& bytesMade);
    // The new DATA and protocol entries of a batch's lists refreshed in place, one after the other,
    // and the answer the lists were read with: each list holds them (its `held`) while it points
    // into them. Kept from batch to batch once no list holds them, with their room.
    struct BatchBuffers {
        std::shared_ptr<const void> answer;
        QByteArray bytes;
        QString protocol;
    };
    std::shared_ptr<BatchBuffers> buffers_;   // of the batch being refreshed
    std::vector<std::shared_ptr<BatchBuffers>> spareBuffers_;
    void takeBuffers(const Batch& batch);
    // `made` copied where a list keeps it: into the batch's buffers where `pooled`
    QByteArray kept(const QByteArray& made, bool pooled);
    QString kept(const QString& made, bool pooled);
    // what writeInPlace and the protocol entries are written into, their room kept
    QByteArray bytesScratch_;
    QString protocolScratch_;

    // what the store says of a list written
    void noteOutcome(const TRenewedList& n, TRenewOutcome outcome);

    // after the walk
    void noteLeftOut();
    void rereadArticles();

    db::DataSet* articles_;
    const bool withTexts_;
    const TRenewProgress& progress_;
    const std::function<void(const QString&)>& onArticle_;
    const std::function<bool()>& cancelled_;
    TRenewResult result_;
    db::DbConnection* conn_ = nullptr;
    QString articleTable_;
    QStringList lineFields_;
    db::ReadPage page_;
    db::Pipeline* pipe_ = nullptr;   // while walk() runs
    // Prices this renewal set and has not committed yet, for the lists that hold those articles.
    // A line looks its article up here only where a bit of its number's marks is set: few of a
    // page's line articles are lists' articles.
    class PendingPrices {
    public:
        void Insert(qint64 article, TCurrency price)
        {
            marks_[markOf(article) / 64] |= quint64(1) << (markOf(article) % 64);
            prices_.insert(article, price);
        }
        const TCurrency* Find(qint64 article) const
        {
            if (!(marks_[markOf(article) / 64] & (quint64(1) << (markOf(article) % 64))))
                return nullptr;
            const auto it = prices_.constFind(article);
            return it == prices_.constEnd() ? nullptr : &it.value();
        }
        void Clear()
        {
            prices_.clear();
            marks_.fill(0);
        }

    private:
        static size_t markOf(qint64 article) { return size_t(quint64(article) % (64 * 64)); }
        QHash<qint64, TCurrency> prices_;
        std::array<quint64, 64> marks_{};
    };
    PendingPrices pendingPrices_;
    // prices this renewal committed: they win over a read sent before their write
    QHash<qint64, TCurrency> committed_;
    // the line articles read so far (each is read once per renewal), and the identities that
    // name no article
    FoundArticles found_;
    std::vector<ArticleTexts> texts_;
    QSet<qint64> absent_;
    bool allRead_ = false;   // every article is read: what is not found is gone
    qint64 articlesAtMost_ = 0;   // the highest article ID, when read
    int walked_ = 0;
    // the protocol's entries of the lists an earlier renewal stored, read back; those of the lists
    // this renewal changed go into the result's protocol as they are written
    QString earlierProtocol_;
    // the batch whose write is on its way, until its result is taken: its lists, of those the
    // ones with an article (the lists it renews or names), and the names of those it leaves
    struct InFlight {
        size_t rows = 0;
        int withArticle = 0;
        QStringList damaged, articleGone;
        int asStored = 0;
        QStringList tooLarge;
        QStringList ownArticle;
    };
    // the batch on its way counts: its lists with an article go into `done`, those it left are named
    void count(const InFlight& batch);
    std::optional<InFlight> inFlight_;
    // the store's writes of this renewal
    std::unique_ptr<TPartListRenewal> writes_;
};
