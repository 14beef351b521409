// The remote server: PostgreSQL through libpq, one schema per data folder.
#include "platform/db/dbconnection.h"
#include "platform/db/guardedbatch.h"
#include "platform/db/predicate.h"
#include "platform/db/sqlbackend.h"
#include "platform/lazylibrary.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The remote server: PostgreSQL through libpq. A data folder names a schema;
// the table layer's "?" and ":name" placeholders become $1, $2, ... The exact
// definition of every table lives in the catalog table "__tables".
namespace db {

namespace {

// libpq, loaded when the first connection to the server is made.
#define PARTLIST_LIBPQ_FUNCTIONS(X) X(PQclear) X(PQcmdTuples) X(PQconnectdbParams) X(PQconsumeInput) X(PQdb) X(PQenterPipelineMode) X(PQerrorMessage) X(PQexec) X(PQexecParams) X(PQexecPrepared) X(PQexitPipelineMode) X(PQfinish) X(PQflush) X(PQfformat) X(PQfname) X(PQftype) X(PQgetResult) X(PQgetisnull) X(PQgetlength) X(PQgetvalue) X(PQhost) X(PQisBusy) X(PQnfields) X(PQntuples) X(PQpipelineStatus) X(PQpipelineSync) X(PQport) X(PQprepare) X(PQresultErrorField) X(PQresultErrorMessage) X(PQresultStatus) X(PQsendPrepare) X(PQsendQueryParams) X(PQsendQueryPrepared) X(PQsetNoticeProcessor) X(PQsetNoticeReceiver) X(PQsocket) X(PQstatus) X(PQtransactionStatus)
struct TLibPq {
    PARTLIST_LIBPQ_FUNCTIONS(PARTLIST_LAZY_MEMBER)
};

const TLibPq* LoadLibPq(QString* error)
{
    return LoadLazyTable<TLibPq>({"libpq.so.5"},
        [](TLazyLibrary& library, TLibPq& table) { PARTLIST_LIBPQ_FUNCTIONS(PARTLIST_LAZY_RESOLVE) }, error);
}

// Every other call has a connection or a result, so Connect loaded libpq before.
const TLibPq& Pq()
{
    static const TLibPq* const table = LoadLibPq(nullptr);
    return *table;
}

const Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
          kText = 25, kFloat8 = 701, kNumeric = 1700;
// arrays of numbers, as array_agg gives them
const Oid kInt2Array = 1005, kInt4Array = 1007, kInt8Array = 1016, kFloat4Array = 1021, kFloat8Array = 1022;
const int kMaxName = 63;
const char* kGuard = "SAVEPOINT \"$g\"";
// The session's snapshot: it changes whenever a transaction ends anywhere on the server.
const char* kSnapshotSql = "SELECT CAST(pg_current_snapshot() AS text)";
// Until the end of the transaction: the next statement's plan is the generic one, made once
// with its values as parameters, not planned anew with them.
const char* kGenericPlanSql = "SELECT set_config('plan_cache_mode', 'force_generic_plan', true)";

quint64 SnapshotStamp(const QString& snapshot)
{
    return quint64(qHash(snapshot)) & 0xffffffffu;
}
const char* kCatalog = "__tables";

// A broken session: a write (or a transaction) is lost, a read is only not done.
QString BrokenText(bool writing = true)
{
    return writing ? "Die Verbindung zum Datenbankserver ist abgebrochen. Der letzte Vorgang wurde nicht gespeichert."
                   : "Die Verbindung zum Datenbankserver ist abgebrochen. Die Daten konnten nicht gelesen werden.";
}

// "C:\Daten\Firma1" and "/srv/daten/Firma1/" name the schema "Firma1".
QString SchemaOfFolder(const QString& folder)
{
    QString f = folder;
    f.replace('\\', '/');
    while (f.endsWith('/'))
        f.chop(1);
    return f.section('/', -1);
}

void CheckSchemaName(const QString& schema, const QString& folder)
{
    bool bad = schema.isEmpty() || schema == "." || schema == ".." || schema.trimmed() != schema
               || schema.compare("pg_catalog", Qt::CaseInsensitive) == 0
               || schema.compare("information_schema", Qt::CaseInsensitive) == 0
               || schema.startsWith("pg_", Qt::CaseInsensitive);
    for (QChar c : schema)
        bad = bad || c.unicode() < 32 || c.unicode() == 127;
    if (bad)
        throw DbError(ErrorKind::InvalidValue,
            QString("Der Datenordner \"%1\" ergibt keinen gültigen Schemanamen auf dem Datenbankserver.").arg(folder.left(200)));
    if (schema.toUtf8().size() > kMaxName)
        throw DbError(ErrorKind::InvalidValue,
            QString("Der Name \"%1\" ist für den Datenbankserver zu lang (höchstens 63 Bytes).").arg(schema.left(100)));
}

void CheckNameLength(const QString& name)
{
    if (name.toUtf8().size() > kMaxName)
        throw DbError(ErrorKind::InvalidValue,
            QString("Der Name \"%1\" ist für den Datenbankserver zu lang (höchstens 63 Bytes).").arg(name.left(100)));
}

// Connects through libpq's own defaults (environment, service file, password file)
// with keepalives, so a vanished workstation's session and locks end within a minute.
PGconn* Connect(const QString& schema)
{
    // a row another session is writing is waited for at most 5 s, like SQLite's busy timeout
    const char* keys[] = {"client_encoding", "keepalives", "keepalives_idle", "keepalives_interval",
                          "keepalives_count", "connect_timeout", "application_name", "options", nullptr};
    const char* values[] = {"UTF8", "1", "30", "10", "3", "10", "partlist", "-c lock_timeout=5000", nullptr};
    QString missing;
    if (!LoadLibPq(&missing))
        throw DbError(ErrorKind::ServerUnreachable, "Der Datenbankserver ist nicht erreichbar. " + missing);
    PGconn* conn = Pq().PQconnectdbParams(keys, values, 0);
    if (conn && Pq().PQstatus(conn) == CONNECTION_OK) {
        Pq().PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);   // the server's notes are not shown
        return conn;
    }
    const QString message = conn ? QString::fromUtf8(Pq().PQerrorMessage(conn)) : QString();
    const QString where = conn ? QString("Server %1, Port %2, Datenbank %3, Schema %4")
                                     .arg(QString::fromUtf8(Pq().PQhost(conn)), QString::fromUtf8(Pq().PQport(conn)),
                                          QString::fromUtf8(Pq().PQdb(conn)), schema)
                               : QString("Schema %1").arg(schema);
    const bool login = message.contains("authentication", Qt::CaseInsensitive)
                       || message.contains("password", Qt::CaseInsensitive)
                       || message.contains("role", Qt::CaseInsensitive);
    Pq().PQfinish(conn);
    if (login)
        throw DbError(ErrorKind::ServerUnreachable, "Die Anmeldung am Datenbankserver ist fehlgeschlagen.");
    throw DbError(ErrorKind::ServerUnreachable, QString("Der Datenbankserver ist nicht erreichbar (%1).").arg(where));
}

// The longest a step waits for the server's answers, in ms: TRAMVIK_ANSWER_WAIT seconds
// (decimals allowed; 0 for no limit), 15 s without it or where it is no number.
int AnswerWaitFromEnvironment()
{
    QString text = qEnvironmentVariable("TRAMVIK_ANSWER_WAIT").trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0)
        return 15000;
    return int(std::min(seconds, 86400.0) * 1000);
}

// Gives up sessions whose answer does not come in time: at a watch's deadline its socket is shut
// down, so libpq's wait (whichever call waits) ends as if the server had closed the connection.
// A cancel would not do: a commit on its way would still be waited for.
class AnswerWatch {
public:
    static AnswerWatch& Instance()
    {
        static AnswerWatch* watch = new AnswerWatch;   // never ends: its thread runs to the process's end
        return *watch;
    }
    // Watches socket `fd` (-1: none yet) for `ms`; the watch's number (never 0). The watch keeps a
    // descriptor of its own for the socket, so a number libpq closed and another part reopened
    // is never shut.
    quint64 Arm(int fd, int ms)
    {
        std::lock_guard lock(mutex_);
        const quint64 id = ++next_;
        watches_[id] = {fd >= 0 ? ::dup(fd) : -1, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms), false};
        changed_.notify_one();
        return id;
    }
    // The watched session's socket is `fd` now (-1: closed); one opened after the deadline is shut at once.
    void Move(quint64 id, int fd)
    {
        std::lock_guard lock(mutex_);
        const auto w = watches_.find(id);
        if (w == watches_.end())
            return;
        if (w->second.fd >= 0)
            ::close(w->second.fd);
        w->second.fd = fd >= 0 ? ::dup(fd) : -1;
        if (w->second.fired && w->second.fd >= 0)
            ::shutdown(w->second.fd, SHUT_RDWR);
    }
    bool Fired(quint64 id) const
    {
        std::lock_guard lock(mutex_);
        const auto w = watches_.find(id);
        return w != watches_.end() && w->second.fired;
    }
    // Ends the watch: whether its deadline passed.
    bool Disarm(quint64 id)
    {
        std::lock_guard lock(mutex_);
        const auto w = watches_.find(id);
        if (w == watches_.end())
            return false;
        const bool fired = w->second.fired;
        if (w->second.fd >= 0)
            ::close(w->second.fd);
        watches_.erase(w);
        return fired;
    }

private:
    struct Watch {
        int fd = -1;
        std::chrono::steady_clock::time_point deadline;
        bool fired = false;
    };
    AnswerWatch()
    {
        std::thread([this] { run(); }).detach();
    }
    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            auto next = std::chrono::steady_clock::time_point::max();
            for (auto& [id, w] : watches_) {
                if (w.fired)
                    continue;
                if (w.deadline <= now) {
                    w.fired = true;
                    if (w.fd >= 0)
                        ::shutdown(w.fd, SHUT_RDWR);
                } else {
                    next = std::min(next, w.deadline);
                }
            }
            if (next == std::chrono::steady_clock::time_point::max())
                changed_.wait(lock);
            else
                changed_.wait_until(lock, next);
        }
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<quint64, Watch> watches_;
    quint64 next_ = 0;
};

// The connection handle shared by the backend and its statements, so a statement
// that outlives a closed connection does nothing on it.
struct PgLink {
    PGconn* conn = nullptr;
    QString schema;                       // the session's schema, as the server spells it
    // The session cannot go on although libpq may still call it open (a pipeline that cannot
    // be left, a result lost on its way): the next statement opens a new one.
    bool broken = false;
    bool writeStep = false;               // a write running outside a transaction: its reads are part of it
    QString sqlState;
    qint64 lastInsertId = -1;
    bool lastInsertKnown = false;
    int rowsChanged = 0;
    int nextStatement = 0;
    int generation = 0;                   // counts the sessions: a statement prepared in an older one is prepared again
    std::function<void()> reopen;         // opens a new session after the server ended the last one (throws)
    int snapshotPrepared = -1;            // the session (generation) in which "snapshot" is prepared
    int aheadSent = 0;                    // statements sent ahead whose results are still on the way
    std::deque<PGresult*> aheadResults;   // received and not yet taken (null: the connection broke)
    quint64 commitsSent = 0;              // statements that commit, sent to a session that had not ended before them
    bool endedByServer = false;           // the server said, unasked, that it ends the session
    quint64 watch = 0;                    // the AnswerWatch of the step running (0: none)
    int watchMs = 0;                      // its limit
    int eachAnswerMs = 0;                 // the longest one answer is awaited (0: no limit of its own)
    bool gaveUp = false;                  // an answer did not come within eachAnswerMs: the socket is shut
    const std::function<void()>* whileWaiting = nullptr;   // the connection's DbConnection::WhileWaiting
    bool GivenUp() const { return gaveUp || (watch != 0 && AnswerWatch::Instance().Fired(watch)); }
    const std::function<void()>& WhileWaiting() const
    {
        static const std::function<void()> none;
        return whileWaiting ? *whileWaiting : none;
    }
    // A unit sent whose results are not taken yet while its sender lets a read join its exchange:
    // whatever runs next on the session takes them first (TakeJoined).
    struct Joined {
        std::vector<PGresult*> results;
        bool received = false, synced = false;
    };
    Joined* joined = nullptr;
};

void LeavePipeline(PgLink& link);
bool InPipeline(const PgLink& link);

// A server's or libpq's text for a message: one line, at most 300 characters.
QString ServerText(const QString& text)
{
    const QString t = text.simplified();
    return t.size() > 300 ? t.left(299) + QChar(0x2026) : t;
}

// What a user without the right may not do (`what`, read or written), in German; the server's
// own text on a line of its own. `notSaved`: the step would have written (or ran in a transaction).
QString RightsText(const QString& what, bool read, bool notSaved, const QString& detail)
{
    return QString("Sie haben auf dem Datenbankserver keine Berechtigung, %1 zu %2.%3\nMeldung des Servers: %4")
        .arg(what, read ? QString("lesen") : QString("schreiben"),
             notSaved ? QString(" Der Vorgang wurde nicht gespeichert.") : QString(), detail);
}

// A text as an SQL string constant.
QString QuotedText(QString text)
{
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

QString SchemaTitle(const QString& schema)
{
    return QString("die Daten des Datenverzeichnisses (Schema \"%1\")").arg(schema);
}

// Asks the session of `link` a question of rights after a refusal: the answer of `sql` (one
// boolean; $1, $2 the texts); empty when it cannot be asked (a broken session, a failed
// transaction) or the server knows no answer. Results sent ahead wait for their taker.
std::optional<bool> AskSession(PgLink& link, const char* sql, const QByteArray& first, const QByteArray& second = {})
{
    if (!link.conn || link.broken || Pq().PQstatus(link.conn) != CONNECTION_OK)
        return std::nullopt;
    if (InPipeline(link))
        LeavePipeline(link);
    const PGTransactionStatusType t = Pq().PQtransactionStatus(link.conn);
    if (link.broken || (t != PQTRANS_IDLE && t != PQTRANS_INTRANS))
        return std::nullopt;
    const char* values[] = {first.constData(), second.constData()};
    PGresult* r = Pq().PQexecParams(link.conn, sql, second.isNull() ? 1 : 2, nullptr, values, nullptr, nullptr, 0);
    std::optional<bool> answer;
    if (Pq().PQresultStatus(r) == PGRES_TUPLES_OK && Pq().PQntuples(r) == 1 && !Pq().PQgetisnull(r, 0, 0))
        answer = *Pq().PQgetvalue(r, 0, 0) == 't';
    Pq().PQclear(r);
    return answer;
}

// Whether the session is gone or can no longer be trusted: the server ended it, the connection
// broke, or libpq failed on its own (no SQLSTATE: no result, a result lost on its way, a
// pipeline in a state no statement runs in).
bool SessionBroken(PGconn* conn, const QString& state)
{
    return !conn || Pq().PQstatus(conn) != CONNECTION_OK || state.isEmpty() || state.startsWith("08")
           || state == "57P01" || state == "57P02" || state == "57P03";
}

// Whether the server ended the session while it was idle (a stop, a restart): what it sent then,
// its last error and the end of the connection, is read without waiting. A statement sent after
// such an end never reaches the server.
bool EndedWhileIdle(PgLink& link)
{
    for (int i = 0; i < 3 && Pq().PQstatus(link.conn) == CONNECTION_OK; ++i)
        if (Pq().PQconsumeInput(link.conn) != 1)
            break;
    // an idle session takes what the server sent as a notice: its last error comes to NoteServerEnd
    if (Pq().PQstatus(link.conn) == CONNECTION_OK)
        Pq().PQisBusy(link.conn);
    return Pq().PQstatus(link.conn) != CONNECTION_OK || link.endedByServer;
}

// Whether `first`, the first result the server sent back for a unit, is the server ending the
// session (a stop, an ended backend): it answers in order, so none of the unit ran. A notice
// (a commit's wait for a standby given up) and libpq's own error of a closed socket do not tell that.
bool EndedBeforeAnswer(const PGresult* first)
{
    if (!first || Pq().PQresultStatus(first) != PGRES_FATAL_ERROR)
        return false;
    const char* severity = Pq().PQresultErrorField(first, PG_DIAG_SEVERITY_NONLOCALIZED);
    const char* state = Pq().PQresultErrorField(first, PG_DIAG_SQLSTATE);
    return severity && state && std::strcmp(severity, "FATAL") == 0 && std::strncmp(state, "57P", 3) == 0;
}

// The results of what was sent on its own (`sent`: libpq took it), as PQexec gives them: the last
// one; but the server's end of the session where that came first (PQexec would give libpq's
// closed socket after it). Null where nothing was sent.
PGresult* TakeSentResults(PGconn* conn, bool sent)
{
    PGresult* first = nullptr;
    PGresult* last = nullptr;
    while (PGresult* r = sent ? Pq().PQgetResult(conn) : nullptr) {
        if (first)
            Pq().PQclear(std::exchange(last, r));
        else
            first = r;
        const ExecStatusType st = Pq().PQresultStatus(r);
        if (st == PGRES_COPY_IN || st == PGRES_COPY_OUT || st == PGRES_COPY_BOTH || Pq().PQstatus(conn) == CONNECTION_BAD)
            break;
    }
    if (!last || EndedBeforeAnswer(first)) {
        Pq().PQclear(last);
        return first;
    }
    Pq().PQclear(first);
    return last;
}

// The server's notices are not shown; one that ends the session (a stop, a restart) is noted.
void NoteServerEnd(void* link, const PGresult* res)
{
    const QString state = QString::fromLatin1(Pq().PQresultErrorField(res, PG_DIAG_SQLSTATE));
    if (state.startsWith("57P0") || state.startsWith("08"))
        static_cast<PgLink*>(link)->endedByServer = true;
}

// The SQLSTATE of a failed result mapped to the layer's errors.
// `writing`: the step writes or runs in a transaction; `writes`: the statement itself writes.
// With `link`, a broken session is marked for a new one, and a refusal asks the session what
// it may do: a table missing from a schema it may not use, or a write it may not read for, is
// named as the missing right to read.
[[noreturn]] void ThrowResult(PGconn* conn, const PGresult* res, bool writing = true, bool writes = true,
                              PgLink* link = nullptr)
{
    const QString state = res ? QString::fromLatin1(Pq().PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QString();
    QString detail = res ? QString::fromUtf8(Pq().PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY)) : QString();
    if (detail.trimmed().isEmpty())
        detail = QString::fromUtf8(res ? Pq().PQresultErrorMessage(res) : Pq().PQerrorMessage(conn));
    detail = ServerText(detail);
    if (SessionBroken(conn, state)) {
        if (link)
            link->broken = true;
        if (link && link->GivenUp())
            throw DbError(ErrorKind::ServerUnreachable, DbConnection::NoAnswerText(link->watchMs));
        throw DbError(ErrorKind::ServerUnreachable, BrokenText(writing));
    }
    if (state == "23505")
        throw DbError(ErrorKind::KeyViolation, QString("Der Schlüssel ist bereits vorhanden (%1).").arg(detail));
    if (state.startsWith("23") || state.startsWith("22"))
        throw DbError(ErrorKind::InvalidValue, QString("Ungültiger Wert (%1).").arg(detail));
    if (state == "40001" || state == "40P01" || state == "55P03")
        throw DbError(ErrorKind::RecordLocked,
            "Die Datenbank ist im Augenblick gesperrt; ein anderer Benutzer schreibt gerade. "
            "Bitte wiederholen Sie den Vorgang.");
    if (state == "42P01") {
        // a schema the session may not use hides its tables
        if (link && !link->schema.isEmpty()
            && AskSession(*link, "SELECT has_schema_privilege(oid, 'USAGE') FROM pg_namespace WHERE nspname = $1",
                          link->schema.toUtf8()) == false)
            throw DbError(ErrorKind::NotWritable, RightsText(SchemaTitle(link->schema), true, writing, detail));
        throw DbError(ErrorKind::NoSuchTable, QString("Die Tabelle existiert nicht (%1).").arg(detail));
    }
    if (state == "42501") {
        static const QRegularExpression schema(QStringLiteral("permission denied for schema (\\S+)"));
        static const QRegularExpression table(QStringLiteral("permission denied for (?:table|relation|sequence) (\\S+)"));
        // without the right to use the schema nothing can be read, whatever the step was
        if (const QRegularExpressionMatch n = schema.match(detail); n.hasMatch())
            throw DbError(ErrorKind::NotWritable, RightsText(SchemaTitle(n.captured(1)), true, writing, detail));
        const QRegularExpressionMatch m = table.match(detail);
        if (!m.hasMatch())
            throw DbError(ErrorKind::NotWritable, RightsText("diese Daten", !writes, writing, detail));
        // a write reads the records it changes: without the right to read them that is what is missing
        bool read = !writes;
        if (!read && link && !link->schema.isEmpty())
            read = AskSession(*link,
                              "SELECT has_table_privilege(c.oid, 'SELECT') FROM pg_class c JOIN pg_namespace n "
                              "ON n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relname = $2",
                              link->schema.toUtf8(), m.captured(1).toUtf8()) == false;
        throw DbError(ErrorKind::NotWritable, RightsText(TableTitle(m.captured(1)), read, writing, detail));
    }
    throw DbError(ErrorKind::General, QString("Datenbankfehler: %1").arg(detail));
}

bool IsControl(const QString& sql)
{
    static const char* words[] = {"BEGIN", "COMMIT", "ROLLBACK", "SAVEPOINT", "RELEASE", "SET ", "SHOW "};
    for (const char* w : words)
        if (sql.startsWith(QLatin1String(w), Qt::CaseInsensitive))
            return true;
    return false;
}

// "?" and ":name" outside quoted text become $1, $2, ...; one name keeps one number.
QString NumberPlaceholders(const QString& sql, QHash<QString, int>& names, int& count)
{
    QString out;
    out.reserve(sql.size() + 16);
    QChar quote;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += '$' + QString::number(++count);
        } else if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
            out += "::";
            ++i;
        } else if (c == ':' && i + 1 < sql.size() && (sql[i + 1].isLetter() || sql[i + 1] == '_')
                   && (i == 0 || !sql[i - 1].isLetterOrNumber())) {
            int j = i + 1;
            while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == '_'))
                ++j;
            const QString name = sql.mid(i, j - i);
            int n = names.value(name);
            if (n == 0) {
                n = ++count;
                names.insert(name, n);
            }
            out += '$' + QString::number(n);
            i = j - 1;
        } else {
            out += c;
        }
    }
    return out;
}

// Words as SQLite's unicode61 sees them: runs of letters and digits.
QStringList Words(const QString& text)
{
    QStringList out;
    QString w;
    for (QChar c : text) {
        if (c.isLetterOrNumber()) {
            w += c;
        } else if (!w.isEmpty()) {
            out << w;
            w.clear();
        }
    }
    if (!w.isEmpty())
        out << w;
    return out;
}

QString TsQuote(const QString& word)
{
    QString w = word;
    w.replace('\'', "''");
    w.replace('\\', "\\\\");
    return '\'' + w + '\'';
}

// The tsquery text of a full-text tree; empty when the tree holds no word.
QString TsQueryText(const FullTextNode& n)
{
    switch (n.kind) {
    case FullTextNode::Kind::Term: {
        const QStringList words = Words(n.text);
        QStringList parts;
        for (int i = 0; i < words.size(); ++i)
            parts << TsQuote(words[i]) + (n.prefix && i == words.size() - 1 ? ":*" : "");
        return parts.size() > 1 ? "(" + parts.join(" <-> ") + ")" : parts.join(QString());
    }
    case FullTextNode::Kind::Not: {
        const QString inner = TsQueryText(n.children.front());
        return inner.isEmpty() ? QString() : "!(" + inner + ")";
    }
    default: {
        QStringList parts;
        for (const auto& c : n.children) {
            const QString t = TsQueryText(c);
            if (!t.isEmpty())
                parts << t;
        }
        if (parts.isEmpty())
            return QString();
        return "(" + parts.join(n.kind == FullTextNode::Kind::And ? " & " : " | ") + ")";
    }
    }
}

QString PgType(const FieldDef& f)
{
    const int size = f.size > 0 ? f.size : 255;
    switch (f.type) {
    case FieldType::String: case FieldType::FixedChar: case FieldType::WideString:
        return QString("varchar(%1) COLLATE \"C\" NOT NULL DEFAULT ''").arg(size);
    case FieldType::Smallint: return "smallint NOT NULL DEFAULT 0";
    case FieldType::Integer: case FieldType::Word: return "integer NOT NULL DEFAULT 0";
    case FieldType::Largeint: return "bigint NOT NULL DEFAULT 0";
    case FieldType::AutoInc: return "integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
    case FieldType::Boolean: return "boolean NOT NULL DEFAULT false";
    case FieldType::Memo: case FieldType::FmtMemo: return "text";
    default:
        if (IsBlobType(f.type))
            return "bytea";
        return "double precision NOT NULL DEFAULT 0";
    }
}

QJsonObject DefToJson(const TableDef& def)
{
    QJsonArray fields, indexes;
    for (const FieldDef& f : def.fields)
        fields.append(QJsonObject{{"n", f.name}, {"t", int(f.type)}, {"s", f.size}, {"r", f.required}});
    for (const IndexDef& ix : def.indexes)
        indexes.append(QJsonObject{{"n", ix.name}, {"f", QJsonArray::fromStringList(ix.fields)}, {"o", ix.options}});
    return QJsonObject{{"fields", fields}, {"indexes", indexes}};
}

TableDef DefFromJson(const QString& name, const QByteArray& json)
{
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    TableDef def;
    def.name = name;
    for (const QJsonValue& v : o.value("fields").toArray()) {
        const QJsonObject f = v.toObject();
        def.fields << FieldDef{f.value("n").toString(), FieldType(f.value("t").toInt()), f.value("s").toInt(),
                               f.value("r").toBool()};
    }
    for (const QJsonValue& v : o.value("indexes").toArray()) {
        const QJsonObject x = v.toObject();
        IndexDef ix;
        ix.name = x.value("n").toString();
        for (const QJsonValue& f : x.value("f").toArray())
            ix.fields << f.toString();
        ix.options = x.value("o").toInt();
        def.indexes << ix;
    }
    return def;
}


// Returns once the next result can be taken without blocking, running `whileWaiting` (else the
// link's) after each 25 ms in which nothing came; at once without one and without a limit for
// each answer, or when the connection fails (PQgetResult tells then). Where nothing came for
// PgLink::eachAnswerMs the session is given up: its socket is shut, as AnswerWatch does.
void AwaitResult(PgLink& link, const std::function<void()>& whileWaiting = {})
{
    PGconn* conn = link.conn;
    const std::function<void()>& run = whileWaiting ? whileWaiting : link.WhileWaiting();
    const int fd = conn && (run || link.eachAnswerMs > 0) ? Pq().PQsocket(conn) : -1;
    if (fd < 0 || Pq().PQflush(conn) != 0)
        return;
    auto lastHeard = std::chrono::steady_clock::now();
    while (Pq().PQisBusy(conn)) {
        pollfd ready{fd, POLLIN, 0};
        const int n = ::poll(&ready, 1, 25);
        if (n < 0 && errno != EINTR)
            return;
        if (n > 0) {
            if (Pq().PQconsumeInput(conn) != 1)
                return;
            lastHeard = std::chrono::steady_clock::now();
            continue;
        }
        if (link.eachAnswerMs > 0
            && std::chrono::steady_clock::now() - lastHeard >= std::chrono::milliseconds(link.eachAnswerMs)) {
            // closed, not cancelled: a commit on its way would still be waited for
            link.gaveUp = true;
            ::shutdown(fd, SHUT_RDWR);
            Pq().PQconsumeInput(conn);   // fails: PQgetResult says the connection is gone
            return;
        }
        if (n == 0 && run)
            run();
    }
}

// The results of one statement sent ahead, up to its sync: the statement's own result, or the
// first error (null when the connection broke).
PGresult* ReceiveAhead(PgLink& link, const std::function<void()>& whileWaiting = {})
{
    PGconn* conn = link.conn;
    PGresult* kept = nullptr;
    bool failed = false;
    bool synced = false;
    int ends = 0;
    for (;;) {
        AwaitResult(link, whileWaiting);
        PGresult* r = Pq().PQgetResult(conn);
        if (!r) {
            // a null ends each query's results; more than a unit holds means nothing is due
            if (Pq().PQstatus(conn) != CONNECTION_OK || ++ends > 3)
                break;
            continue;
        }
        ends = 0;
        const ExecStatusType st = Pq().PQresultStatus(r);
        if (st == PGRES_PIPELINE_SYNC) {
            Pq().PQclear(r);
            synced = true;
            break;
        }
        const bool error = st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK;
        if (failed) {
            Pq().PQclear(r);
            continue;
        }
        Pq().PQclear(kept);
        kept = r;
        failed = error;
    }
    // a unit that did not end with its sync leaves the session out of step with its results
    if (!synced)
        link.broken = true;
    if (Pq().PQstatus(conn) != CONNECTION_OK && !failed) {
        Pq().PQclear(kept);
        kept = nullptr;
    }
    return kept;
}

// The results of the queries of a pipeline's unit up to its sync (each query's results end with
// a null); false where the sync did not come.
bool ReceiveUnit(PgLink& link, std::vector<PGresult*>& results)
{
    for (int ends = 0; ends <= 3;) {
        AwaitResult(link);
        PGresult* r = Pq().PQgetResult(link.conn);
        if (!r) {
            if (Pq().PQstatus(link.conn) != CONNECTION_OK)
                break;
            ++ends;
            continue;
        }
        ends = 0;
        if (Pq().PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
            Pq().PQclear(r);
            return true;
        }
        results.push_back(r);
    }
    return false;
}

// The same, leaving the pipeline: false also where it cannot be left.
bool ReceiveUntilSync(PgLink& link, std::vector<PGresult*>& results)
{
    return ReceiveUnit(link, results) && Pq().PQexitPipelineMode(link.conn) == 1;
}

// The answer of a pipeline's unit of `expected` queries: its first error, else its last result
// (the statement's own); the others are cleared. Null, the session marked out of step, where
// results were lost on their way.
PGresult* UnitAnswer(PgLink& link, std::vector<PGresult*>& results, size_t expected)
{
    PGresult* answer = nullptr;
    if (!results.empty() && results.size() == expected) {
        const auto failed = std::find_if(results.begin(), results.end(), [](PGresult* r) {
            const ExecStatusType st = Pq().PQresultStatus(r);
            return st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK;
        });
        PGresult*& kept = failed != results.end() ? *failed : results.back();
        answer = kept;
        kept = nullptr;
    } else {
        link.broken = true;
    }
    for (PGresult* r : results)
        Pq().PQclear(r);
    return answer;
}

// Receives the results of the unit a read may join (PgLink::joined), for its sender.
void TakeJoined(PgLink& link)
{
    PgLink::Joined* joined = std::exchange(link.joined, nullptr);
    if (!joined || joined->received)
        return;
    joined->received = true;
    joined->synced = link.conn && !link.broken && ReceiveUnit(link, joined->results);
}

// Receives every result still due and leaves pipeline mode: statements run one by one again.
// A session that cannot leave it (results lost on their way, a connection that broke
// unnoticed) is marked broken, so the next statement opens a new one.
void LeavePipeline(PgLink& link)
{
    TakeJoined(link);
    if (!link.conn) {
        link.aheadSent = 0;
        return;
    }
    for (; link.aheadSent > 0; --link.aheadSent)
        link.aheadResults.push_back(link.broken ? nullptr : ReceiveAhead(link));
    if (Pq().PQpipelineStatus(link.conn) != PQ_PIPELINE_OFF && Pq().PQexitPipelineMode(link.conn) != 1)
        link.broken = true;
}

bool InPipeline(const PgLink& link)
{
    return link.aheadSent > 0 || link.joined || (link.conn && Pq().PQpipelineStatus(link.conn) != PQ_PIPELINE_OFF);
}

class PgBackend;

// The bytes of the server's hex form of a bytea (two digits a byte, as it sends them).
QByteArray FromHexText(const char* p, int n)
{
    static const auto digits = [] {
        std::array<signed char, 256> t{};
        t.fill(-1);
        for (int c = 0; c < 10; ++c)
            t[size_t('0' + c)] = static_cast<signed char>(c);
        for (int c = 0; c < 6; ++c)
            t[size_t('a' + c)] = t[size_t('A' + c)] = static_cast<signed char>(10 + c);
        return t;
    }();
    if (n % 2 != 0)
        return QByteArray::fromHex(QByteArray::fromRawData(p, n));
    QByteArray out(n / 2, Qt::Uninitialized);
    char* d = out.data();
    for (int i = 0; i < n; i += 2) {
        const int hi = digits[uchar(p[i])], lo = digits[uchar(p[i + 1])];
        if ((hi | lo) < 0)
            return QByteArray::fromHex(QByteArray::fromRawData(p, n));
        d[i / 2] = char(hi << 4 | lo);
    }
    return out;
}

// A binary float4 or float8 of `n` bytes; none for another type or size.
std::optional<double> BinaryFloat(Oid type, const void* p, int n)
{
    if (type == kFloat8 && n == 8) {
        const quint64 bits = qFromBigEndian<quint64>(p);
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    if (type == kFloat4 && n == 4) {
        const quint32 bits = qFromBigEndian<quint32>(p);
        float f = 0;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    return std::nullopt;
}

class PgStatement : public Statement {
public:
    PgStatement(std::shared_ptr<PgLink> link, const QString& sql) : link_(std::move(link))
    {
        sql_ = NumberPlaceholders(sql, names_, count_).toUtf8();
        control_ = IsControl(sql);
        const QString head = sql.trimmed().left(8).toUpper();
        reading_ = head.startsWith("SELECT") || head.startsWith("SHOW") || head.startsWith("EXPLAIN");
        repeatable_ = reading_ || head.startsWith("BEGIN") || head.startsWith("SET ");
        insert_ = sql.startsWith("INSERT", Qt::CaseInsensitive);
        snapshot_ = sql_ == kSnapshotSql;
        values_.resize(size_t(count_));
        nulls_.assign(size_t(count_), 1);
        formats_.assign(size_t(count_), 0);
    }
    ~PgStatement() override
    {
        clear();
        if (!name_.isEmpty() && generation_ == link_->generation && link_->conn && Pq().PQstatus(link_->conn) == CONNECTION_OK) {
            if (InPipeline(*link_))
                LeavePipeline(*link_);
            Pq().PQclear(Pq().PQexec(link_->conn, ("DEALLOCATE " + name_).constData()));
        }
    }
    // Sends the statement with its values as bound, ahead of taking its result (PgBackend::TakeAhead).
    void sendAhead();
    // The same with binary values given here instead of bound (one per placeholder): libpq copies
    // them as they go out, so the caller may reuse them at once.
    void sendAhead(const std::vector<QByteArray>& binary);
    // Runs the statement as its first Step would, with the server's snapshot read just before it
    // in the same exchange (`snapshot`). False, and nothing sent, where the session is not idle.
    bool runStamped(QString& snapshot);
    // The bound values as libpq takes them: a null pointer for NULL.
    struct Bound {
        std::vector<const char*> values;
        std::vector<int> lengths;
    };
    Bound boundValues() const
    {
        Bound b{ std::vector<const char*>(size_t(count_)), std::vector<int>(size_t(count_)) };
        for (size_t i = 0; i < size_t(count_); ++i) {
            b.values[i] = nulls_[i] ? nullptr : values_[i].constData();
            b.lengths[i] = int(values_[i].size());
        }
        return b;
    }
    // Outside a transaction the statement runs on the server's generic plan from its first run
    // (prepared then), never on one planned with its values; the session's other statements keep
    // theirs. Inside one it runs as any statement.
    void keepGenericPlan() { genericPlan_ = true; }
    // The next run on the generic plan calls `whileSent` once it went out and before its answer
    // is taken: a read made then joins its exchange (executeJoined). Runs without the answer
    // taken no such run; a run that fails before it goes out does not call it.
    void whileSent(std::function<void()> whileSent) { whileSent_ = std::move(whileSent); }
    bool whileSentPending() const { return bool(whileSent_); }
    // A result received ahead, to step through.
    void adopt(PGresult* res)
    {
        clear();
        hold(res);
        executed_ = true;
        row_ = -1;
    }
    void DoReset() override
    {
        DoRewind();
        nulls_.assign(size_t(count_), 1);
    }
    void DoRewind() override
    {
        clear();
        executed_ = false;
    }
    void DoBind(int index, const QVariant& v) override;
    int ParameterIndex(const QString& name) const override { return names_.value(name); }
    int ParameterCount() const override { return count_; }
    bool DoStep() override
    {
        if (!executed_) {
            execute();
            executed_ = true;
            row_ = -1;
        }
        return res_ && ++row_ < rows_;
    }
    int ColumnCount() const override { return res_ ? fields_ : 0; }
    QString ColumnName(int col) const override { return res_ ? QString::fromUtf8(Pq().PQfname(res_, col)) : QString(); }
    qint64 ColumnInt(int col) const override
    {
        int n = 0;
        const char* p = value(col, n);
        if (!p)
            return 0;
        if (binaryAt(col))
            return binaryInt(col, p, n);
        if (typeOf(col) == kBool)
            return *p == 't' ? 1 : 0;
        if (kindOf(typeOf(col)) == Kind::Float)
            return qint64(std::llround(std::strtod(p, nullptr)));
        return std::strtoll(p, nullptr, 10);
    }
    double ColumnDouble(int col) const override
    {
        int n = 0;
        const char* p = value(col, n);
        if (!p)
            return 0;
        if (binaryAt(col))
            return binaryDouble(col, p, n);
        if (typeOf(col) == kBool)
            return *p == 't' ? 1 : 0;
        return QByteArray::fromRawData(p, n).toDouble();
    }
    Kind ColumnType(int col) const override
    {
        if (!value(col))
            return Kind::Null;
        return kindOf(typeOf(col));
    }
    QString ColumnText(int col) const override
    {
        int n = 0;
        const char* p = value(col, n);
        if (!p)
            return QString();
        if (typeOf(col) == kBytea)
            return QString::fromUtf8(ColumnBytes(col));
        if (binaryAt(col))
            return QString::fromUtf8(binaryAsText(col, p, n));   // a text's bytes as they are, numbers as text
        return QString::fromUtf8(p, n);
    }
    QByteArray ColumnBytes(int col) const override
    {
        int n = 0;
        const char* p = value(col, n);
        if (!p)
            return QByteArray("");
        if (binaryAt(col))
            return binaryAsText(col, p, n);
        if (typeOf(col) == kBytea && n >= 2 && p[0] == '\\' && p[1] == 'x')
            return FromHexText(p + 2, n - 2);
        return QByteArray(p, n);
    }

    std::optional<QByteArrayView> ColumnBytesHeld(int col) const override
    {
        int n = 0;
        const char* p = value(col, n);
        if (!p || !binaryAt(col))
            return std::nullopt;
        if (const Kind kind = kindOf(typeOf(col)); kind != Kind::Blob && kind != Kind::Text)
            return std::nullopt;
        return QByteArrayView(p, n);
    }

protected:
    // binary integer keys and float8 values, read where they stand: no call per value
    bool DoStepIntDouble(const IntDoubleBlock& each) override
    {
        if (executed_ && res_ && fields_ == 2 && binaryAt(0) && binaryAt(1) && (typeOf(0) == kInt4Array || typeOf(0) == kInt8Array))
            return stepArrays(each);
        if (!executed_ || !res_ || fields_ < 2 || !binaryAt(0) || !binaryAt(1) || typeOf(1) != kFloat8 ||
            (typeOf(0) != kInt8 && typeOf(0) != kInt4))
            return false;
        const bool wide = typeOf(0) == kInt8;
        const int idSize = wide ? 8 : 4;
        const TLibPq& pq = Pq();
        const PGresult* const res = res_;
        // as value() reads one: a null only where its length is 0
        const auto at = [&](int row, int col, int size) -> const char* {
            const int length = pq.PQgetlength(res, row, col);
            if (length == 0 && pq.PQgetisnull(res, row, col))
                return nullptr;
            if (length != size)
                unknownBinary(col);
            return pq.PQgetvalue(res, row, col);
        };
        std::array<qint64, kIntDoubleBlock> ids;
        std::array<double, kIntDoubleBlock> values;
        while (++row_ < rows_) {
            const int rows = int(std::min<qint64>(qint64(rows_ - row_), qint64(kIntDoubleBlock)));
            for (int k = 0; k < rows; ++k) {
                const char* id = at(row_ + k, 0, idSize);
                const char* value = at(row_ + k, 1, 8);
                double d = 0;
                if (value) {
                    const quint64 bits = qFromBigEndian<quint64>(value);
                    std::memcpy(&d, &bits, sizeof d);
                }
                values[size_t(k)] = d;
                ids[size_t(k)] = !id ? 0 : wide ? qFromBigEndian<qint64>(id) : qint64(qFromBigEndian<qint32>(id));
            }
            row_ += rows - 1;
            each(std::span(ids).first(size_t(rows)), std::span(values).first(size_t(rows)));
        }
        return true;
    }

private:
    // The pairs of a row of two arrays (KeyValueArraysSql): keys and values element by element,
    // the values as ColumnDouble reads them. Every length is checked against what is left.
    bool stepArrays(const IntDoubleBlock& each)
    {
        struct Elements {
            const uchar* p = nullptr;
            const uchar* end = nullptr;
            Oid type = 0;
            qint64 count = 0;
        };
        const auto open = [&](int col, Elements& e) {
            int n = 0;
            const char* p = value(col, n);
            if (!p)
                return;   // no rows aggregated: a null array
            e.p = reinterpret_cast<const uchar*>(p);
            e.end = e.p + n;
            if (n < 12)
                unknownBinary(col);
            const qint32 dims = qFromBigEndian<qint32>(e.p);
            e.type = qFromBigEndian<quint32>(e.p + 8);
            e.p += 12;
            if (dims == 0)
                return;
            if (dims != 1 || e.end - e.p < 8)
                unknownBinary(col);
            e.count = qFromBigEndian<qint32>(e.p);
            e.p += 8;
        };
        const auto next = [&](int col, Elements& e, int& size) -> const uchar* {
            if (e.end - e.p < 4)
                unknownBinary(col);
            size = qFromBigEndian<qint32>(e.p);
            e.p += 4;
            if (size < 0)
                return nullptr;
            if (e.end - e.p < size)
                unknownBinary(col);
            const uchar* at = e.p;
            e.p += size;
            return at;
        };
        std::array<qint64, kIntDoubleBlock> ids;
        std::array<double, kIntDoubleBlock> values;
        while (++row_ < rows_) {
            Elements keys, vals;
            open(0, keys);
            open(1, vals);
            if (keys.count != vals.count)
                unknownBinary(1);
            // the common shape, integer keys and float8 values: each element's length checked, no call
            const int idSize = keys.type == kInt8 ? 8 : keys.type == kInt4 ? 4 : 0;
            if (idSize > 0 && vals.type == kFloat8 && keys.end - keys.p == keys.count * (4 + idSize)) {
                for (qint64 done = 0; done < keys.count;) {
                    const size_t rows = size_t(std::min<qint64>(keys.count - done, qint64(kIntDoubleBlock)));
                    for (size_t k = 0; k < rows; ++k) {
                        if (qFromBigEndian<qint32>(keys.p) != idSize)
                            unknownBinary(0);
                        ids[k] = idSize == 8 ? qFromBigEndian<qint64>(keys.p + 4) : qFromBigEndian<qint32>(keys.p + 4);
                        keys.p += 4 + idSize;
                        int size = 0;
                        const uchar* v = next(1, vals, size);
                        values[k] = !v ? 0 : elementDouble(1, kFloat8, v, size);
                    }
                    done += qint64(rows);
                    each(std::span(ids).first(rows), std::span(values).first(rows));
                }
                continue;
            }
            for (qint64 done = 0; done < keys.count;) {
                const size_t rows = size_t(std::min<qint64>(keys.count - done, qint64(kIntDoubleBlock)));
                for (size_t k = 0; k < rows; ++k) {
                    int idSize = 0, valueSize = 0;
                    const uchar* id = next(0, keys, idSize);
                    const uchar* v = next(1, vals, valueSize);
                    ids[k] = !id ? 0 : elementInt(0, keys.type, id, idSize);
                    values[k] = !v ? 0 : elementDouble(1, vals.type, v, valueSize);
                }
                done += qint64(rows);
                each(std::span(ids).first(rows), std::span(values).first(rows));
            }
        }
        return true;
    }
    qint64 elementInt(int col, Oid type, const uchar* p, int n) const
    {
        if (type == kInt8 && n == 8)
            return qFromBigEndian<qint64>(p);
        if (type == kInt4 && n == 4)
            return qFromBigEndian<qint32>(p);
        if (type == kInt2 && n == 2)
            return qFromBigEndian<qint16>(p);
        unknownBinary(col);
    }
    double elementDouble(int col, Oid type, const uchar* p, int n) const
    {
        if (const std::optional<double> d = BinaryFloat(type, p, n))
            return *d;
        return double(elementInt(col, type, p, n));
    }
    // Results sent ahead come in the server's binary form: numbers big-endian, bytes and texts
    // as they are. A type this program's tables never hold is refused, not guessed.
    bool binaryAt(int col) const { return binary_[size_t(col)] != 0; }
    // the kind of a value of the type `type` that is not NULL
    static Kind kindOf(Oid type)
    {
        switch (type) {
        case kBool: case kInt2: case kInt4: case kInt8: case kOid: return Kind::Integer;
        case kFloat4: case kFloat8: case kNumeric: return Kind::Float;
        case kBytea: return Kind::Blob;
        default: return Kind::Text;
        }
    }
    Oid typeOf(int col) const { return types_[size_t(col)]; }
    [[noreturn]] void unknownBinary(int col) const
    {
        throw DbError(ErrorKind::General, QString("Die Spalte \"%1\" hat einen Typ (%2), den das Programm nicht liest.")
                                              .arg(ColumnName(col)).arg(typeOf(col)));
    }
    qint64 binaryInt(int col, const char* p, int n) const
    {
        const Oid type = typeOf(col);
        if (type == kBool && n == 1)
            return *p != 0 ? 1 : 0;
        if (type == kInt2 && n == 2)
            return qFromBigEndian<qint16>(p);
        if (type == kInt4 && n == 4)
            return qFromBigEndian<qint32>(p);
        if (type == kOid && n == 4)
            return qFromBigEndian<quint32>(p);
        if (type == kInt8 && n == 8)
            return qFromBigEndian<qint64>(p);
        if ((type == kFloat4 && n == 4) || (type == kFloat8 && n == 8))
            return qint64(std::llround(binaryDouble(col, p, n)));
        unknownBinary(col);
    }
    double binaryDouble(int col, const char* p, int n) const
    {
        const Oid type = typeOf(col);
        if (const std::optional<double> d = BinaryFloat(type, p, n))
            return *d;
        return double(binaryInt(col, p, n));
    }
    // a binary value as its text form reads (bytes and texts as they are)
    QByteArray binaryAsText(int col, const char* p, int n) const
    {
        switch (typeOf(col)) {
        case kBool: return *p != 0 ? "t" : "f";
        case kInt2: case kInt4: case kInt8: case kOid: return QByteArray::number(binaryInt(col, p, n));
        case kFloat4: case kFloat8: return QByteArray::number(binaryDouble(col, p, n), 'g', QLocale::FloatingPointShortest);
        case kNumeric: unknownBinary(col);
        default: return QByteArray(p, n);
        }
    }
    const char* value(int col) const
    {
        int n = 0;
        return value(col, n);
    }
    // the same with its length in bytes; only a value of none may be null
    const char* value(int col, int& length) const
    {
        if (!res_ || row_ < 0 || row_ >= rows_ || col < 0 || col >= fields_)
            return nullptr;
        length = Pq().PQgetlength(res_, row_, col);
        if (length == 0 && Pq().PQgetisnull(res_, row_, col))
            return nullptr;
        return Pq().PQgetvalue(res_, row_, col);
    }
    void clear()
    {
        if (res_)
            Pq().PQclear(res_);
        res_ = nullptr;
        row_ = -1;
        rows_ = fields_ = 0;
    }
    // A result to step through, with its shape read once: rows, columns, their types and forms.
    void hold(PGresult* res)
    {
        res_ = res;
        rows_ = res ? Pq().PQntuples(res) : 0;
        fields_ = res ? Pq().PQnfields(res) : 0;
        types_.resize(size_t(fields_));
        binary_.resize(size_t(fields_));
        for (int c = 0; c < fields_; ++c) {
            types_[size_t(c)] = Pq().PQftype(res, c);
            binary_[size_t(c)] = Pq().PQfformat(res, c) == 1 ? 1 : 0;
        }
    }
    void execute();
    void executeOnce(bool& retry);
    // A name prepared in an earlier session is gone with it.
    void forgetOldSession()
    {
        if (generation_ != link_->generation) {
            name_.clear();
            runs_ = 0;
            generation_ = link_->generation;
        }
    }
    PGresult* executeGuardedPipeline(PGconn* conn, const char* const* values, const int* lengths);
    PGresult* executeWithGenericPlan(PGconn* conn, const char* const* values, const int* lengths);
    PGresult* executeJoined(PGconn* conn, const char* const* values, const int* lengths);
    // The results of a pipeline's unit sent by this statement, with whileSent_ run between
    // sending and taking them; false where the sync did not come or the pipeline cannot be left.
    bool receiveSent(std::vector<PGresult*>& results);
    // The first result the server sent back for a write that is a transaction of its own (it
    // commits at its sync, after its own result): where that is the session's end, none of it
    // ran, and its commit counts as not sent.
    void noteFirstAnswer(const PGresult* first)
    {
        if (std::exchange(ownCommit_, false) && EndedBeforeAnswer(first)) {
            --link_->commitsSent;
            notRun_ = true;
        }
    }
    void sendAheadWith(const char* const* values, const int* lengths, const int* formats);
    void finishExecute(PGresult* res);

    std::shared_ptr<PgLink> link_;
    QByteArray sql_;
    QByteArray name_;            // prepared on the server from the second run on
    QHash<QString, int> names_;
    int count_ = 0;
    bool control_ = false;
    bool insert_ = false;
    bool snapshot_ = false;      // the change stamp's read: prepared although it has no values
    bool reading_ = false;       // reads only
    bool repeatable_ = false;    // may run again on a new session when the old one was found gone
    bool writing_ = true;        // this run writes or runs inside a transaction
    int generation_ = 0;
    int runs_ = 0;
    std::vector<QByteArray> values_;
    std::vector<char> nulls_;
    std::vector<int> formats_;
    PGresult* res_ = nullptr;
    int row_ = -1;
    int rows_ = 0, fields_ = 0;
    std::vector<Oid> types_;
    std::vector<char> binary_;
    bool executed_ = false;
    bool genericPlan_ = false;   // keepGenericPlan()
    bool ownCommit_ = false;     // this run is a write counted as a commit, its answer not noted yet
    bool notRun_ = false;        // this run's write met the session's end before any of it ran
    std::function<void()> whileSent_;
};

void PgStatement::DoBind(int index, const QVariant& v)
{
    if (index < 1 || index > count_)
        throw DbError(ErrorKind::InvalidValue, "Zu viele Werte für die Abfrage.");
    const size_t i = size_t(index - 1);
    formats_[i] = 0;
    nulls_[i] = 0;
    if (!v.isValid() || v.isNull()) {
        nulls_[i] = 1;
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        values_[i] = v.toBool() ? "1" : "0";
        break;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Long: case QMetaType::Short: case QMetaType::UShort:
        values_[i] = QByteArray::number(v.toLongLong());
        break;
    case QMetaType::Double: case QMetaType::Float: {
        const double d = v.toDouble();
        values_[i] = std::isnan(d) ? QByteArray("NaN") : std::isinf(d) ? QByteArray(d > 0 ? "Infinity" : "-Infinity")
                                                                       : QByteArray::number(d, 'g', 17);
        break;
    }
    case QMetaType::QByteArray:
        values_[i] = v.toByteArray();
        formats_[i] = 1;
        break;
    default: {
        const QString s = v.toString();
        if (s.contains(QChar(0)))
            throw DbError(ErrorKind::InvalidValue,
                "Der Text enthält ein Nullzeichen und kann auf dem Datenbankserver nicht gespeichert werden.");
        values_[i] = s.toUtf8();
        break;
    }
    }
}

// A session the server ended while it was idle (a restart, a stopped server) is found by the
// next statement: a read or the start of a transaction runs once more on a new session, and so
// does a write of its own whose session ended before any of it ran.
void PgStatement::execute()
{
    bool retry = false;
    try {
        executeOnce(retry);
    } catch (const DbError& e) {
        if (!(retry || notRun_) || e.kind() != ErrorKind::ServerUnreachable || !link_->reopen)
            throw;
        link_->reopen();
        executeOnce(retry);
    }
}

// While each answer has a limit of its own (PgLink::eachAnswerMs), a statement run at once is
// watched for that long, as a step is: its exchange waits in libpq, where no deadline is checked.
class StatementWatch {
public:
    explicit StatementWatch(PgLink& link) : link_(link)
    {
        if (link.eachAnswerMs > 0 && !link.watch && link.conn)
            id_ = link.watch = AnswerWatch::Instance().Arm(Pq().PQsocket(link.conn), link.eachAnswerMs);
    }
    ~StatementWatch()
    {
        if (!id_)
            return;
        link_.watch = 0;
        // given up: no new session opens until the step ends
        if (AnswerWatch::Instance().Disarm(id_))
            link_.gaveUp = link_.broken = true;
    }
    StatementWatch(const StatementWatch&) = delete;
    StatementWatch& operator=(const StatementWatch&) = delete;

private:
    PgLink& link_;
    quint64 id_ = 0;
};

void PgStatement::executeOnce(bool& retry)
{
    const bool again = retry;   // on a new session already
    ownCommit_ = notRun_ = false;
    forgetOldSession();
    const StatementWatch watch(*link_);
    PGconn* conn = link_->conn;
    if (conn && link_->joined && reading_ && !control_ && !link_->writeStep && !link_->broken
        && Pq().PQstatus(conn) == CONNECTION_OK) {
        // behind a unit on its way (a save's write): no retry, the session is not idle
        retry = false;
        writing_ = false;
        clear();
        const Bound bound = boundValues();
        finishExecute(executeJoined(conn, bound.values.data(), bound.lengths.data()));
        return;
    }
    if (conn && InPipeline(*link_))
        LeavePipeline(*link_);   // the results sent ahead wait for their taker
    const PGTransactionStatusType before = conn ? Pq().PQtransactionStatus(conn) : PQTRANS_UNKNOWN;
    writing_ = !reading_ || link_->writeStep || (before != PQTRANS_IDLE && before != PQTRANS_UNKNOWN);
    retry = repeatable_ && before == PQTRANS_IDLE && !retry;
    if (!conn || Pq().PQstatus(conn) != CONNECTION_OK || link_->broken)
        throw DbError(ErrorKind::ServerUnreachable, BrokenText(writing_));
    // a COMMIT, or a write outside a transaction, commits: once sent, its outcome is the server's.
    // A session ended before it was sent stored nothing; a write of its own runs on a new one.
    const bool commits = before == PQTRANS_IDLE ? !reading_ && !control_
                                                : control_ && sql_.startsWith("COMMIT");
    if (commits) {
        if (EndedWhileIdle(*link_)) {
            link_->broken = true;
            retry = before == PQTRANS_IDLE && !again;
            throw DbError(ErrorKind::ServerUnreachable, BrokenText(true));
        }
        ++link_->commitsSent;
        ownCommit_ = before == PQTRANS_IDLE;
    }
    clear();
    const Bound bound = boundValues();
    const std::vector<const char*>& values = bound.values;
    const std::vector<int>& lengths = bound.lengths;
    // a failing statement inside a transaction leaves the transaction usable
    const bool guard = !control_ && Pq().PQtransactionStatus(conn) == PQTRANS_INTRANS;
    const bool prepare = ++runs_ >= 2 && name_.isEmpty() && (count_ > 0 || snapshot_) && !control_;
    if (guard && !prepare && count_ > 0) {
        finishExecute(executeGuardedPipeline(conn, values.data(), lengths.data()));
        return;
    }
    if (genericPlan_ && before == PQTRANS_IDLE && count_ > 0 && !control_) {
        finishExecute(executeWithGenericPlan(conn, values.data(), lengths.data()));
        return;
    }
    if (guard) {
        PGresult* g = Pq().PQexec(conn, kGuard);
        const bool ok = Pq().PQresultStatus(g) == PGRES_COMMAND_OK;
        if (!ok) {
            try {
                ThrowResult(conn, g, true, true, link_.get());
            } catch (...) {
                Pq().PQclear(g);
                throw;
            }
        }
        Pq().PQclear(g);
    }
    PGresult* res = nullptr;
    if (prepare) {
        const QByteArray name = "s" + QByteArray::number(++link_->nextStatement);
        // a write of its own takes its results itself: the first tells whether the session had ended
        PGresult* p = ownCommit_ ? TakeSentResults(conn, Pq().PQsendPrepare(conn, name.constData(), sql_.constData(), count_, nullptr) == 1)
                                 : Pq().PQprepare(conn, name.constData(), sql_.constData(), count_, nullptr);
        if (Pq().PQresultStatus(p) != PGRES_COMMAND_OK)
            noteFirstAnswer(p);
        if (Pq().PQresultStatus(p) == PGRES_COMMAND_OK) {
            name_ = name;
            Pq().PQclear(p);
        } else if (guard) {
            res = p;   // the statement's own error; run now, it would only meet the failed transaction
        } else {
            Pq().PQclear(p);   // run unprepared, it says its error itself
        }
    }
    if (!res && count_ == 0 && name_.isEmpty()) {
        ownCommit_ = false;   // a simple query's write commits before its result is sent: its answer tells nothing
        res = Pq().PQexec(conn, sql_.constData());
    } else if (!res && ownCommit_) {
        const bool sent = (name_.isEmpty() ? Pq().PQsendQueryParams(conn, sql_.constData(), count_, nullptr, values.data(),
                                                                    lengths.data(), formats_.data(), 0)
                                           : Pq().PQsendQueryPrepared(conn, name_.constData(), count_, values.data(),
                                                                      lengths.data(), formats_.data(), 0))
                          == 1;
        res = TakeSentResults(conn, sent);
    } else if (!res && !name_.isEmpty()) {
        res = Pq().PQexecPrepared(conn, name_.constData(), count_, values.data(), lengths.data(), formats_.data(), 0);
    } else if (!res) {
        res = Pq().PQexecParams(conn, sql_.constData(), count_, nullptr, values.data(), lengths.data(), formats_.data(), 0);
    }
    noteFirstAnswer(res);
    const ExecStatusType st = res ? Pq().PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
        if (guard)
            Pq().PQclear(Pq().PQexec(conn, "RELEASE SAVEPOINT \"$g\""));
        finishExecute(res);
        return;
    }
    if (guard && Pq().PQstatus(conn) == CONNECTION_OK)
        Pq().PQclear(Pq().PQexec(conn, "ROLLBACK TO SAVEPOINT \"$g\"; RELEASE SAVEPOINT \"$g\""));
    finishExecute(res);
}

void PgStatement::sendAhead()
{
    const Bound bound = boundValues();
    sendAheadWith(bound.values.data(), bound.lengths.data(), formats_.data());
}

void PgStatement::sendAhead(const std::vector<QByteArray>& binary)
{
    if (binary.size() != size_t(count_))
        throw DbError(ErrorKind::General, "Die Zahl der Werte passt nicht zur Abfrage.");
    std::vector<const char*> values(binary.size());
    std::vector<int> lengths(binary.size()), formats(binary.size(), 1);
    for (size_t i = 0; i < binary.size(); ++i) {
        values[i] = binary[i].constData();
        lengths[i] = int(binary[i].size());
    }
    sendAheadWith(values.data(), lengths.data(), formats.data());
}

void PgStatement::sendAheadWith(const char* const* values, const int* lengths, const int* formats)
{
    forgetOldSession();
    PGconn* conn = link_->conn;
    if (!conn || Pq().PQstatus(conn) != CONNECTION_OK || link_->broken)
        throw DbError(ErrorKind::ServerUnreachable, BrokenText());
    if (Pq().PQpipelineStatus(conn) == PQ_PIPELINE_OFF && Pq().PQenterPipelineMode(conn) != 1)
        ThrowResult(conn, nullptr, true, true, link_.get());
    // prepared on the server with its first run; statement and sync are one unit of results
    bool sent = true;
    if (name_.isEmpty()) {
        const QByteArray name = "s" + QByteArray::number(++link_->nextStatement);
        sent = Pq().PQsendPrepare(conn, name.constData(), sql_.constData(), count_, nullptr) == 1;
        name_ = name;
    }
    // binary results: bytes as they are, numbers without text to parse
    sent = sent && Pq().PQsendQueryPrepared(conn, name_.constData(), count_, values, lengths, formats, 1) == 1
           && Pq().PQpipelineSync(conn) == 1;
    if (!sent)
        ThrowResult(conn, nullptr, true, true, link_.get());
    ++link_->aheadSent;
}

bool PgStatement::runStamped(QString& snapshot)
{
    PGconn* conn = link_->conn;
    forgetOldSession();
    if (executed_ || !reading_ || control_ || link_->writeStep || !conn || link_->broken
        || Pq().PQstatus(conn) != CONNECTION_OK || InPipeline(*link_) || Pq().PQtransactionStatus(conn) != PQTRANS_IDLE)
        return false;
    if (Pq().PQenterPipelineMode(conn) != 1)
        return false;
    writing_ = false;
    clear();
    const Bound bound = boundValues();
    const std::vector<const char*>& values = bound.values;
    const std::vector<int>& lengths = bound.lengths;
    // the snapshot first: a commit between it and the statement shows as a change later
    const bool prepare = ++runs_ >= 2 && name_.isEmpty() && count_ > 0;
    const QByteArray name = prepare ? "s" + QByteArray::number(++link_->nextStatement) : name_;
    const bool prepareSnapshot = link_->snapshotPrepared != link_->generation;
    bool sent = !prepareSnapshot || Pq().PQsendPrepare(conn, "snapshot", kSnapshotSql, 0, nullptr) == 1;
    sent = sent && Pq().PQsendQueryPrepared(conn, "snapshot", 0, nullptr, nullptr, nullptr, 0) == 1;
    if (sent && prepare)
        sent = Pq().PQsendPrepare(conn, name.constData(), sql_.constData(), count_, nullptr) == 1;
    if (sent)
        sent = (name.isEmpty() ? Pq().PQsendQueryParams(conn, sql_.constData(), count_, nullptr, values.data(),
                                                        lengths.data(), formats_.data(), 0)
                               : Pq().PQsendQueryPrepared(conn, name.constData(), count_, values.data(), lengths.data(),
                                                          formats_.data(), 0))
                   == 1
               && Pq().PQpipelineSync(conn) == 1;
    std::vector<PGresult*> results;
    if (!sent || !ReceiveUntilSync(*link_, results))
        link_->broken = true;
    const auto clearAll = [&results] {
        for (PGresult* r : results)
            Pq().PQclear(r);
    };
    // prepared even when the statement after it failed
    if (prepareSnapshot && !results.empty() && Pq().PQresultStatus(results.front()) == PGRES_COMMAND_OK)
        link_->snapshotPrepared = link_->generation;
    const size_t expected = 2 + (prepare ? 1 : 0) + (prepareSnapshot ? 1 : 0);
    const auto failed = std::find_if(results.begin(), results.end(), [](PGresult* r) {
        const ExecStatusType st = Pq().PQresultStatus(r);
        return st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK;
    });
    if (failed != results.end() || results.size() != expected) {
        PGresult* error = failed != results.end() ? *failed : nullptr;
        if (error)
            *failed = nullptr;
        clearAll();
        if (!error) {
            link_->broken = true;   // results lost on their way: the session is out of step
            throw DbError(ErrorKind::ServerUnreachable, BrokenText(false));
        }
        try {
            ThrowResult(conn, error, false, false, link_.get());
        } catch (...) {
            Pq().PQclear(error);
            throw;
        }
    }
    PGresult* stamp = results[prepareSnapshot ? 1 : 0];
    snapshot = Pq().PQntuples(stamp) > 0 ? QString::fromUtf8(Pq().PQgetvalue(stamp, 0, 0)) : QString();
    if (prepare)
        name_ = name;
    PGresult* statement = results.back();
    results.pop_back();
    clearAll();
    finishExecute(statement);
    executed_ = true;
    row_ = -1;
    return true;
}

// Keeps a successful result; throws the error of a failed one.
void PgStatement::finishExecute(PGresult* res)
{
    const ExecStatusType st = res ? Pq().PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
        link_->rowsChanged = QByteArray(Pq().PQcmdTuples(res)).toInt();
        if (insert_) {
            link_->lastInsertKnown = Pq().PQntuples(res) > 0 && Pq().PQnfields(res) > 0;
            link_->lastInsertId = link_->lastInsertKnown ? QByteArray(Pq().PQgetvalue(res, 0, 0)).toLongLong() : -1;
        }
        hold(res);
        return;
    }
    try {
        ThrowResult(link_->conn, res, writing_, !reading_, link_.get());
    } catch (...) {
        Pq().PQclear(res);
        throw;
    }
}

// Savepoint, statement and release go to the server as one pipeline: one round trip instead of
// three. A failed statement is rolled back to the savepoint, so the transaction stays usable.
// Returns the statement's result (null when the connection broke).
PGresult* PgStatement::executeGuardedPipeline(PGconn* conn, const char* const* values, const int* lengths)
{
    const char* release = "RELEASE SAVEPOINT \"$g\"";
    auto sendPlain = [conn](const char* sql) {
        return Pq().PQsendQueryParams(conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    };
    if (Pq().PQenterPipelineMode(conn) != 1) {
        link_->broken = true;
        throw DbError(ErrorKind::ServerUnreachable, BrokenText());
    }
    const bool sent = sendPlain(kGuard)
        && (name_.isEmpty()
                ? Pq().PQsendQueryParams(conn, sql_.constData(), count_, nullptr, values, lengths, formats_.data(), 0)
                : Pq().PQsendQueryPrepared(conn, name_.constData(), count_, values, lengths, formats_.data(), 0))
            == 1
        && sendPlain(release) && Pq().PQpipelineSync(conn) == 1;
    // The first result of each of the three queries; each query's results end with a null.
    PGresult* results[3] = {nullptr, nullptr, nullptr};
    int query = 0;
    while (sent && query <= 3) {
        AwaitResult(*link_);
        PGresult* r = Pq().PQgetResult(conn);
        if (!r) {
            if (Pq().PQstatus(conn) != CONNECTION_OK)
                break;
            ++query;
            continue;
        }
        const bool sync = Pq().PQresultStatus(r) == PGRES_PIPELINE_SYNC;
        if (!sync && query < 3 && !results[query])
            results[query] = r;
        else
            Pq().PQclear(r);
        if (sync)
            break;
    }
    Pq().PQexitPipelineMode(conn);
    PGresult* statement = results[1];
    const ExecStatusType guardState = results[0] ? Pq().PQresultStatus(results[0]) : PGRES_FATAL_ERROR;
    const ExecStatusType st = statement ? Pq().PQresultStatus(statement) : PGRES_FATAL_ERROR;
    if (guardState != PGRES_COMMAND_OK) {
        Pq().PQclear(statement);
        Pq().PQclear(results[2]);
        try {
            ThrowResult(conn, results[0], true, true, link_.get());
        } catch (...) {
            Pq().PQclear(results[0]);
            throw;
        }
    }
    Pq().PQclear(results[0]);
    Pq().PQclear(results[2]);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && Pq().PQstatus(conn) == CONNECTION_OK)
        Pq().PQclear(Pq().PQexec(conn, "ROLLBACK TO SAVEPOINT \"$g\"; RELEASE SAVEPOINT \"$g\""));
    return statement;
}

// The statement prepared (on its first run), the generic plan chosen for the transaction and the
// statement, one pipeline and one round trip; the setting ends with the statement's implicit
// transaction at the sync. Returns the statement's result, or the error that stopped it (the
// prepare's is the statement's own); null when the connection broke.
PGresult* PgStatement::executeWithGenericPlan(PGconn* conn, const char* const* values, const int* lengths)
{
    if (Pq().PQenterPipelineMode(conn) != 1) {
        link_->broken = true;
        throw DbError(ErrorKind::ServerUnreachable, BrokenText(writing_));
    }
    const bool prepare = name_.isEmpty();
    const QByteArray name = prepare ? "s" + QByteArray::number(++link_->nextStatement) : name_;
    const bool sent = (!prepare || Pq().PQsendPrepare(conn, name.constData(), sql_.constData(), count_, nullptr) == 1)
        && Pq().PQsendQueryParams(conn, kGenericPlanSql, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1
        && Pq().PQsendQueryPrepared(conn, name.constData(), count_, values, lengths, formats_.data(), 0) == 1
        && Pq().PQpipelineSync(conn) == 1;
    std::vector<PGresult*> results;
    if (!sent || !receiveSent(results))
        link_->broken = true;
    // prepared even when the statement failed
    if (prepare && !results.empty() && Pq().PQresultStatus(results.front()) == PGRES_COMMAND_OK)
        name_ = name;
    return UnitAnswer(*link_, results, prepare ? 3 : 2);
}

bool PgStatement::receiveSent(std::vector<PGresult*>& results)
{
    const std::function<void()> whileSent = std::exchange(whileSent_, nullptr);
    if (!whileSent) {
        const bool left = ReceiveUntilSync(*link_, results);
        noteFirstAnswer(results.empty() ? nullptr : results.front());
        return left;
    }
    PgLink::Joined unit;
    link_->joined = &unit;
    std::exception_ptr failed;
    try {
        whileSent();
    } catch (...) {
        failed = std::current_exception();   // thrown once the unit is taken: the session stays in step
    }
    TakeJoined(*link_);
    results = std::move(unit.results);
    noteFirstAnswer(results.empty() ? nullptr : results.front());
    const bool left = unit.synced && (Pq().PQpipelineStatus(link_->conn) == PQ_PIPELINE_OFF
                                      || Pq().PQexitPipelineMode(link_->conn) == 1);
    if (failed) {
        for (PGresult* r : results)
            Pq().PQclear(r);
        results.clear();
        if (!left)
            link_->broken = true;
        std::rethrow_exception(failed);
    }
    return left;
}

// A read sent behind the unit PgLink::joined names, before that is received: both answers come
// in one exchange, the unit's taken on the way for its sender. Prepared on its second run, in the
// same exchange. Returns the read's result, or the error that stopped it; null when the
// connection broke.
PGresult* PgStatement::executeJoined(PGconn* conn, const char* const* values, const int* lengths)
{
    const bool prepare = ++runs_ >= 2 && name_.isEmpty() && count_ > 0;
    const QByteArray name = prepare ? "s" + QByteArray::number(++link_->nextStatement) : name_;
    bool sent = !prepare || Pq().PQsendPrepare(conn, name.constData(), sql_.constData(), count_, nullptr) == 1;
    sent = sent
           && (name.isEmpty() ? Pq().PQsendQueryParams(conn, sql_.constData(), count_, nullptr, values, lengths,
                                                       formats_.data(), 0)
                              : Pq().PQsendQueryPrepared(conn, name.constData(), count_, values, lengths,
                                                         formats_.data(), 0))
                  == 1
           && Pq().PQpipelineSync(conn) == 1;
    TakeJoined(*link_);
    std::vector<PGresult*> results;
    if (!sent || link_->broken || !ReceiveUntilSync(*link_, results))
        link_->broken = true;
    if (prepare && !results.empty() && Pq().PQresultStatus(results.front()) == PGRES_COMMAND_OK)
        name_ = name;
    return UnitAnswer(*link_, results, prepare ? 2 : 1);
}

class PgBackend : public SqlBackend {
public:
    explicit PgBackend(DbConnection& conn) : conn_(conn), link_(std::make_shared<PgLink>())
    {
        link_->reopen = [this] { Reopen(); };
        link_->whileWaiting = &conn_.WhileWaiting();
    }
    ~PgBackend() override
    {
        link_->reopen = nullptr;
        link_->whileWaiting = nullptr;
        Close();
    }

    void Open(const QString& folder, bool create) override;
    void Close() override
    {
        endSession();
        folder_.clear();
    }
    // Open while a folder is chosen: a session the server ended is opened again by the next statement.
    bool IsOpen() const override { return link_->conn != nullptr || !folder_.isEmpty(); }
    bool Lost() const override
    {
        return !folder_.isEmpty() && (!link_->conn || link_->broken || Pq().PQstatus(link_->conn) != CONNECTION_OK);
    }
    quint64 CommitsSent() const override { return link_->commitsSent; }
    // A new session on the same schema; the old one's locks and prepared statements are gone
    // with it. Throws ServerUnreachable while the server does not answer (the folder stays chosen).
    void Reopen() override
    {
        if (folder_.isEmpty())
            throw DbError(ErrorKind::WrongState, "Keine Verbindung zur Datenbank.");
        // a step given up opens no new session: its time is over
        if (link_->GivenUp())
            throw DbError(ErrorKind::ServerUnreachable, DbConnection::NoAnswerText(link_->watchMs));
        endSession();
        connectSession(folder_);
        ++link_->generation;
        conn_.SessionReopened();
    }
    QString Path() const override { return folder_; }
    void BeginAnswerLimit(int ms, bool eachAnswer) override
    {
        if (ms <= 0 || link_->watch || link_->eachAnswerMs)
            return;
        link_->watchMs = ms;
        if (eachAnswer)
            link_->eachAnswerMs = ms;
        else
            link_->watch = AnswerWatch::Instance().Arm(link_->conn ? Pq().PQsocket(link_->conn) : -1, ms);
    }
    bool EndAnswerLimit() override
    {
        if (std::exchange(link_->eachAnswerMs, 0)) {
            const bool gaveUp = std::exchange(link_->gaveUp, false);
            if (gaveUp)
                link_->broken = true;
            return gaveUp;
        }
        if (!link_->watch)
            return false;
        const bool fired = AnswerWatch::Instance().Disarm(std::exchange(link_->watch, 0));
        // a socket shut as its answer came in: the next statement opens a new session
        if (fired)
            link_->broken = true;
        return fired;
    }
    bool AnswerLimitRanOut() const override { return link_->GivenUp(); }
    int AnswerWaitMs() const override { return answerWaitMs_; }
    std::shared_ptr<Statement> Prepare(const QString& sql) override
    {
        return std::make_shared<PgStatement>(link_, sql);
    }
    bool InTransaction() const override
    {
        if (InPipeline(*link_))
            LeavePipeline(*link_);   // a statement on its way reads as an open transaction
        const auto s = link_->conn ? Pq().PQtransactionStatus(link_->conn) : PQTRANS_UNKNOWN;
        return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
    }
    QString BeginSql() const override { return "BEGIN"; }
    void TransactionEnded() override
    {
        const QList<qint64> keys = pendingUnlocks_;
        pendingUnlocks_.clear();
        for (qint64 key : keys)
            unlock(key);
    }
    quint64 ChangeStamp() override
    {
        auto st = conn_.Prepare(kSnapshotSql);
        StatementUse use(st);
        return use->Step() ? SnapshotStamp(use->ColumnText(0)) : 0;
    }
    // The snapshot and the statement in one pipeline: one round trip instead of two. A session
    // the server ended while idle is found here; the plain way then opens a new one.
    bool StepStamped(Statement& st, quint64& stamp) override
    {
        if (auto* pg = dynamic_cast<PgStatement*>(&st)) {
            QString snapshot;
            bool ran = false;
            try {
                ran = pg->runStamped(snapshot);
            } catch (const DbError& e) {
                if (e.kind() != ErrorKind::ServerUnreachable || !link_->reopen)
                    throw;
            }
            if (ran) {
                stamp = SnapshotStamp(snapshot);
                return st.Step();   // the result is there: the first row
            }
        }
        return SqlBackend::StepStamped(st, stamp);
    }
    qint64 LastInsertId() override
    {
        if (link_->lastInsertKnown)
            return link_->lastInsertId;
        try {
            auto st = conn_.Prepare("SELECT lastval()");
            StatementUse use(st);
            return use->Step() ? use->ColumnInt(0) : -1;
        } catch (const DbError&) {
            return -1;   // no sequence used in this session yet: no last insert, as the contract says
        }
    }
    int RowsChanged() override { return link_->rowsChanged; }

    QString CanonicalTable(const QString& name) override
    {
        if (!hasCatalog())
            return QString();
        auto st = conn_.Prepare("SELECT name FROM __tables WHERE lower(name) = lower(CAST(? AS text))");
        StatementUse use(st);
        use->Bind(1, name);
        return use->Step() ? use->ColumnText(0) : QString();
    }
    QStringList TableNames() override
    {
        QStringList out;
        if (!hasCatalog())
            return out;
        auto st = conn_.Prepare("SELECT name FROM __tables ORDER BY name COLLATE \"C\"");
        StatementUse use(st);
        while (use->Step())
            out << use->ColumnText(0);
        return out;
    }
    // the name and the definition in one statement
    std::optional<TableDef> FindTableSchema(const QString& name) override
    {
        if (!hasCatalog())
            return std::nullopt;
        auto st = conn_.Prepare("SELECT name, def FROM __tables WHERE lower(name) = lower(CAST(? AS text))");
        StatementUse use(st);
        use->Bind(1, name);
        if (!use->Step())
            return std::nullopt;
        return DefFromJson(use->ColumnText(0), use->ColumnText(1).toUtf8());
    }
    TableDef TableSchema(const QString& table) override
    {
        auto st = conn_.Prepare("SELECT def FROM __tables WHERE name = ?");
        StatementUse use(st);
        use->Bind(1, table);
        if (!use->Step())
            throw DbError(ErrorKind::NoSuchTable, NoSuchTableText(table));
        return DefFromJson(table, use->ColumnText(0).toUtf8());
    }
    void CreateTable(const TableDef& def) override;
    void AddIndex(const TableDef& def, const IndexDef& index) override
    {
        CheckNameLength(def.name + "$" + index.name);
        conn_.Exec(indexSql(def, index));
        TableDef next = def;
        next.indexes << index;
        writeCatalog(next, false);
    }
    void DropTable(const TableDef& def) override
    {
        conn_.Exec("DROP TABLE " + QuoteIdentifier(def.name) + " CASCADE");
        for (const IndexDef& ix : def.indexes)
            if (ix.has(ixFullText))
                conn_.Exec("DROP FUNCTION IF EXISTS " + QuoteIdentifier(def.name + "$" + ix.name + "$fn") + "()");
        auto st = conn_.Prepare("DELETE FROM __tables WHERE name = ?");
        StatementUse use(st);
        use->Bind(1, def.name);
        use->Run();
        oids_.remove(def.name);
    }
    QString NoSuchTableText(const QString& table) const override
    {
        return QString("Die Tabelle \"%1\" existiert nicht im Datenverzeichnis \"%2\" (Schema \"%3\").")
            .arg(table.left(100), folder_, schema_);
    }

    // Record locks are session-level advisory locks keyed by (table oid, record
    // identity): the server drops them when a session ends.
    bool TryLock(const QString& table, qint64 rowId) override
    {
        const qint64 key = lockKey(table, rowId);
        if (held_.contains(key)) {
            pendingUnlocks_.removeAll(key);
            return true;
        }
        auto st = conn_.Prepare("SELECT pg_try_advisory_lock(CAST(? AS bigint))");
        StatementUse use(st);
        use->Bind(1, key);
        if (!use->Step() || use->ColumnInt(0) == 0)
            return false;
        held_.insert(key);
        return true;
    }
    // Inside a transaction the lock goes when it ends, so no other workstation
    // reads the record before its new values are committed.
    void Unlock(const QString& table, qint64 rowId) override
    {
        if (Lost()) {
            // the server dropped the session's locks with it
            held_.clear();
            pendingUnlocks_.clear();
            return;
        }
        const qint64 key = lockKey(table, rowId);
        if (InTransaction())
            pendingUnlocks_ << key;
        else
            unlock(key);
    }
    void unlock(qint64 key)
    {
        if (!held_.remove(key) || !link_->conn || Pq().PQstatus(link_->conn) != CONNECTION_OK)
            return;
        auto st = conn_.Prepare("SELECT pg_advisory_unlock(CAST(? AS bigint))");
        StatementUse use(st);
        use->Bind(1, key);
        use->Run();
    }
    bool IsLockedByOther(const QString& table, qint64 rowId) override
    {
        const quint64 key = quint64(lockKey(table, rowId));
        auto st = conn_.Prepare("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND granted "
                                "AND database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
                                "AND classid = CAST(? AS oid) AND objid = CAST(? AS oid) AND objsubid = 1 "
                                "AND pid <> pg_backend_pid()");
        StatementUse use(st);
        use->Bind(1, qint64(key >> 32));
        use->Bind(2, qint64(key & 0xffffffffu));
        return use->Step() && use->ColumnInt(0) > 0;
    }

    QString IdentityColumn(const TableDef& def) const override
    {
        for (const FieldDef& f : def.fields)
            if (f.type == FieldType::AutoInc)
                return QuoteIdentifier(f.name);
        return "\"$rid\"";
    }
    QString InsertSuffix(const TableDef& def) const override { return " RETURNING " + IdentityColumn(def); }
    // lower() under collation "C" folds ASCII only, like SQLite's NOCASE.
    QString CaseInsensitive(const QString& column) const override { return "lower(" + column + " COLLATE \"C\")"; }
    QString CaseInsensitiveArg() const override { return "lower(CAST(? AS text) COLLATE \"C\")"; }
    QString TextMatch(const QString& col, const QString& key, bool partial, bool ci, QVariantList& params) const override
    {
        bool ascii = true;
        for (QChar c : key)
            ascii = ascii && c.unicode() < 128;
        const QString coll = ascii ? "\"C\"" : "\"und-x-icu\"";
        const QString lhs = ci ? "lower(" + col + " COLLATE " + coll + ")" : col;
        const QString rhs = ci ? "lower(CAST(? AS text) COLLATE " + coll + ")" : "CAST(? AS text)";
        if (partial) {
            params << key << key;
            return "substr(" + lhs + ", 1, length(CAST(? AS text))) = " + rhs;
        }
        params << key;
        return lhs + " = " + rhs;
    }
    QString LikeInsensitive(const QString& column) const override
    {
        return "lower(" + column + " COLLATE \"C\") LIKE lower(CAST(? AS text) COLLATE \"C\") ESCAPE '\\'";
    }
    QString InSet(const QString& column, const QVariantList& values, QVariantList& params) const override
    {
        QStringList items;
        for (const QVariant& v : values) {
            if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
                items << QString::number(v.toLongLong());
            } else if (v.typeId() == QMetaType::Double) {
                items << QString::number(v.toDouble(), 'g', 17);
            } else {
                QString t = v.toString();
                t.replace('\\', "\\\\").replace('"', "\\\"");
                items << '"' + t + '"';
            }
        }
        params << "{" + items.join(',') + "}";
        return column + " = ANY(?)";
    }
    QString IdPosition(const QString& column, const QString& ids) const override
    {
        return QString("array_position(CAST('{%1}' AS bigint[]), CAST(%2 AS bigint))").arg(ids, column);
    }
    // Guarded groups of one shape in one statement: the records are locked (advisory and
    // row locks) and compared on the server, and every group that holds is written.
    bool WriteGuardedBatch(const std::vector<GuardedGroup>& groups, std::vector<bool>& written,
                           const std::function<void()>& whileSent) override
    {
        struct TWriteStep {
            PgLink& link;
            bool was = link.writeStep;
            ~TWriteStep() { link.writeStep = was; }
        } step{*link_};
        link_->writeStep = true;
        QString sql;
        // one group (a save) as single values: the server keeps the statement's plan from save
        // to save and copies no value of it into the plan or through the statement's steps
        const bool one = groups.size() == 1;
        if (!guardedBatchSql(groups, sql, false, one))
            return false;
        auto st = conn_.Prepare(sql);
        // a save's values would be folded into a plan made anew for each of a session's first saves
        if (one)
            static_cast<PgStatement&>(*st).keepGenericPlan();
        // what runs while the save's write is on its way is no part of it: its reads join the
        // write's exchange
        if (one && whileSent)
            static_cast<PgStatement&>(*st).whileSent([&] {
                TWriteStep outside{*link_};
                link_->writeStep = step.was;
                whileSent();
            });
        struct TOneShot {
            PgStatement& st;
            ~TOneShot() { st.whileSent(nullptr); }
        } oneShot{static_cast<PgStatement&>(*st)};
        StatementUse use(st);
        for (size_t a = 0; a < guardedArrays_.size(); ++a) {
            if (one)
                use->Bind(int(a) + 1, onlyElement(guardedArrays_[a]));
            else
                use->Bind(int(a) + 1, guardedArrays_[a]);   // binary
        }
        guardedArrays_.clear();   // the statement holds them now
        written.assign(groups.size(), false);
        while (use->Step()) {
            const qint64 g = use->ColumnInt(0);
            if (g >= 0 && g < qint64(written.size()))
                written[size_t(g)] = true;
        }
        return true;
    }
    bool SendAhead(const QString& sql, const QVariantList& params) override
    {
        if (!link_->conn || (!InPipeline(*link_) && InTransaction()))
            return false;
        PgStatement& st = aheadStatement(sql);
        st.Reset();
        st.BindAll(params);
        st.sendAhead();
        return true;
    }
    bool SendGuardedAhead(const std::vector<GuardedGroup>& groups, const std::function<void()>& beforeSend) override
    {
        if (!link_->conn || (!InPipeline(*link_) && InTransaction()))
            return false;
        QString sql;
        // a bulk job passes records another session holds (they are not written) instead of waiting
        if (!guardedBatchSql(groups, sql, true))
            return false;
        sendGuarded(sql, beforeSend);
        return true;
    }
    bool SendGuardedBatchAhead(const GuardedBatch& batch, const std::function<void()>& beforeSend) override
    {
        if (!link_->conn || (!InPipeline(*link_) && InTransaction()))
            return false;
        QString sql;
        if (!guardedBatchSql(batch, sql, true))
            return false;
        sendGuarded(sql, beforeSend);
        return true;
    }
    // Sends guardedBatchSql's statement with its arrays ahead.
    void sendGuarded(const QString& sql, const std::function<void()>& beforeSend)
    {
        if (beforeSend)
            beforeSend();
        PgStatement& st = aheadStatement(sql);
        st.Reset();
        st.sendAhead(guardedArrays_);
        if (conn_.Observed()) {
            QVariantList params;
            for (const QByteArray& a : guardedArrays_)
                params << a;
            conn_.Observe(sql, params);
        }
    }
    QString KeyValueArraysSql(const QString& table, const QString& key, const QString& value) const override
    {
        // one row instead of one per record: both aggregates take the rows in the same order
        return "SELECT array_agg(" + key + "), array_agg(" + value + ") FROM " + table;
    }
    std::shared_ptr<Statement> TakeAhead() override
    {
        PGresult* res = nullptr;
        if (!link_->aheadResults.empty()) {
            res = link_->aheadResults.front();
            link_->aheadResults.pop_front();
        } else if (link_->aheadSent > 0 && link_->conn) {
            res = ReceiveAhead(*link_, conn_.WhileWaiting());
            --link_->aheadSent;
        } else {
            throw DbError(ErrorKind::ServerUnreachable, BrokenText());
        }
        const ExecStatusType st = res ? Pq().PQresultStatus(res) : PGRES_FATAL_ERROR;
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            try {
                ThrowResult(link_->conn, res, true, true, link_.get());
            } catch (...) {
                Pq().PQclear(res);
                throw;
            }
        }
        auto out = std::make_shared<PgStatement>(link_, QString());
        out->adopt(res);
        return out;
    }
    void DropAhead() override
    {
        LeavePipeline(*link_);
        for (PGresult* r : link_->aheadResults)
            Pq().PQclear(r);
        link_->aheadResults.clear();
        aheadStatements_.clear();
        guardedArrays_.clear();   // their room is kept for one pipeline
    }
    // A part of a guarded batch's shape: its table, identity column and number, the fields
    // expected and those written.
    struct GuardedPart {
        TableDef def;
        QString rid;
        qint64 oid = 0;
        std::vector<FieldDef> expect, set;
    };
    // The statement that writes guarded groups of one shape, and their values in the server's
    // binary array form (guardedArrays_, one array per column, kept from batch to batch): false
    // where the groups differ in shape.
    bool guardedBatchSql(const std::vector<GuardedGroup>& groups, QString& sql, bool skipLocked = false, bool one = false)
    {
        if (groups.empty() || groups.front().empty())
            return false;
        // names as the groups give them: most often the very same text
        const auto sameName = [](const QString& a, const QString& b) {
            return a == b || a.compare(b, Qt::CaseInsensitive) == 0;
        };
        const GuardedGroup& first = groups.front();
        std::vector<GuardedPart> shape(first.size());
        for (size_t p = 0; p < first.size(); ++p) {
            GuardedPart& part = shape[p];
            part.def = conn_.TableSchema(first[p].table);
            part.rid = IdentityColumn(part.def);
            for (const auto& e : first[p].expect) {
                const FieldDef* f = guardedField(part.def, e.first);
                if (!f)
                    return false;
                part.expect.push_back(*f);
            }
        }
        // every group: the same tables and expected fields; written fields the same or none
        for (const GuardedGroup& g : groups) {
            if (g.size() != shape.size())
                return false;
            for (size_t p = 0; p < g.size(); ++p) {
                GuardedPart& part = shape[p];
                if (!sameName(g[p].table, first[p].table) || g[p].expect.size() != part.expect.size())
                    return false;
                for (size_t e = 0; e < part.expect.size(); ++e)
                    if (!sameName(g[p].expect[e].first, part.expect[e].name))
                        return false;
                if (g[p].set.empty())
                    continue;
                if (part.set.empty())
                    for (const auto& s : g[p].set) {
                        const FieldDef* f = guardedField(part.def, s.first);
                        if (!f)
                            return false;
                        part.set.push_back(*f);
                    }
                if (g[p].set.size() != part.set.size())
                    return false;
                for (size_t s = 0; s < part.set.size(); ++s)
                    if (!sameName(g[p].set[s].first, part.set[s].name))
                        return false;
            }
        }
        struct Source {
            const std::vector<GuardedGroup>& groups;
            qint64 id(size_t g, size_t p) const { return groups[g][p].id; }
            bool writes(size_t g, size_t p) const { return !groups[g][p].set.empty(); }
            const QVariant& expected(size_t g, size_t p, size_t e) const { return groups[g][p].expect[e].second; }
            const QVariant& set(size_t g, size_t p, size_t s) const { return groups[g][p].set[s].second; }
        };
        sql = guardedStatement(shape, skipLocked, one);
        guardedValues(shape, groups.size(), Source{groups}, !one);
        return true;
    }
    // The same for a batch given by columns: its fields named once, its values without QVariant.
    bool guardedBatchSql(const GuardedBatch& batch, QString& sql, bool skipLocked)
    {
        if (batch.Groups() == 0)
            return false;
        std::vector<GuardedPart> shape(batch.Parts().size());
        for (size_t p = 0; p < shape.size(); ++p) {
            const GuardedBatch::Part& given = batch.Parts()[p];
            GuardedPart& part = shape[p];
            part.def = conn_.TableSchema(given.table);
            part.rid = IdentityColumn(part.def);
            for (const QString& name : given.expect) {
                const FieldDef* f = guardedField(part.def, name);
                if (!f)
                    return false;
                part.expect.push_back(*f);
            }
            // a part no group writes has no written fields, as groups without them give it
            if (batch.AnyWrites(p))
                for (const QString& name : given.set) {
                    const FieldDef* f = guardedField(part.def, name);
                    if (!f)
                        return false;
                    part.set.push_back(*f);
                }
        }
        struct Source {
            const GuardedBatch& batch;
            qint64 id(size_t g, size_t p) const { return batch.Id(g, p); }
            bool writes(size_t g, size_t p) const { return batch.Writes(g, p); }
            const GuardedValue& expected(size_t g, size_t p, size_t e) const { return batch.Expected(g, p, e); }
            const GuardedValue& set(size_t g, size_t p, size_t s) const { return batch.Set(g, p, s); }
        };
        sql = guardedStatement(shape, skipLocked, false);
        guardedValues(shape, batch.Groups(), Source{batch});
        return true;
    }
    static const FieldDef* guardedField(const TableDef& def, const QString& name)
    {
        for (const FieldDef& f : def.fields)
            if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                return &f;
        return nullptr;
    }
    static Oid guardedElementType(FieldType t)
    {
        if (IsBlobType(t))
            return kBytea;
        if (IsTextType(t) || IsMemoType(t))
            return kText;
        if (IsIntegerType(t))
            return kInt8;
        return t == FieldType::Boolean ? kBool : kFloat8;
    }
    // The statement for one shape, made once per shape: the tables, their fields and types,
    // whether a record another session holds is passed, and whether it takes one group as single
    // values. Notes the tables' numbers in `shape`.
    QString guardedStatement(std::vector<GuardedPart>& shape, bool skipLocked, bool one)
    {
        // the numbers of the tables met for the first time, in one statement; a single group's
        // statement names its tables for the server to number (no exchange of its own)
        QStringList unknown;
        for (const GuardedPart& part : shape)
            if (!one && !oids_.contains(part.def.name) && !unknown.contains(part.def.name))
                unknown << part.def.name;
        if (unknown.size() > 1)
            readTableOids(unknown);
        if (!one)
            for (GuardedPart& part : shape)
                part.oid = tableOid(part.def.name);
        QString key = skipLocked ? QStringLiteral("s") : QStringLiteral("w");
        if (one)
            key += QLatin1Char('1') + schema_;   // names its tables in the schema
        for (const GuardedPart& part : shape) {
            key += QLatin1Char('|') + part.def.name + QLatin1Char(':') + part.rid;
            for (const FieldDef& f : part.expect)
                key += QLatin1Char(',') + f.name + QLatin1Char('=') + QString::number(int(f.type));
            key += QLatin1Char(';');
            for (const FieldDef& f : part.set)
                key += QLatin1Char(',') + f.name + QLatin1Char('=') + QString::number(int(f.type));
        }
        auto made = guardedSql_.constFind(key);
        if (made == guardedSql_.constEnd()) {
            if (guardedSql_.size() >= 32)
                guardedSql_.clear();   // shapes of a table whose fields changed meanwhile
            made = guardedSql_.insert(key, guardedSqlOf(shape, skipLocked, one));
        }
        return made.value();
    }
    // The values of `groups` groups of `shape` into guardedArrays_, from `source` (per group and
    // part its record, whether it is written, its values expected and set, as QVariant or
    // GuardedValue). The columns: the group's number; per part its record, lock key, whether it
    // is written, the values expected and those written.
    template <class Source>
    void guardedValues(const std::vector<GuardedPart>& shape, size_t groups, const Source& source, bool keys = true)
    {
        std::vector<Oid> elements{kInt8};
        struct Cols { size_t id, key, write; std::vector<size_t> expect, set; };
        std::vector<Cols> cols(shape.size());
        for (size_t p = 0; p < shape.size(); ++p) {
            cols[p].id = elements.size();
            if (keys) {
                cols[p].key = elements.size() + 1;
                cols[p].write = elements.size() + 2;
                elements.insert(elements.end(), {kInt8, kInt8, kBool});
            } else {
                cols[p].write = elements.size() + 1;
                elements.insert(elements.end(), {kInt8, kBool});
            }
            for (const FieldDef& f : shape[p].expect) {
                cols[p].expect.push_back(elements.size());
                elements.push_back(guardedElementType(f.type));
            }
            for (const FieldDef& f : shape[p].set) {
                cols[p].set.push_back(elements.size());
                elements.push_back(guardedElementType(f.type));
            }
        }
        // the arrays, kept with their room from batch to batch: no fresh pages per batch. Each
        // array's header (kArrayHeader bytes) stands before its elements from the start, so that
        // the body is the array as sent, without a copy.
        constexpr qsizetype kArrayHeader = 20;
        std::vector<QByteArray>& values = guardedArrays_;
        values.resize(elements.size());
        std::vector<char> nulls(elements.size(), 0);
        // each column's next element is written where `next` points, up to `end`: no call per element
        struct Out {
            char* next = nullptr;
            char* end = nullptr;
        };
        std::vector<Out> outs(values.size());
        // room for `n` more bytes of column `c`; a column longer than its room doubles it
        const auto take = [&](size_t c, qsizetype n) {
            Out& o = outs[c];
            if (o.end - o.next < n) {
                const qsizetype used = o.next - values[c].data();
                values[c].resize(std::max(2 * values[c].size(), used + n));
                o.next = values[c].data() + used;
                o.end = values[c].data() + values[c].size();
            }
            char* const at = o.next;
            o.next += n;
            return at;
        };
        const auto put32 = [&](size_t c, qint32 v) { qToBigEndian(v, take(c, 4)); };
        const auto putInt = [&](size_t c, qint64 v) {
            char* const b = take(c, 12);
            qToBigEndian<qint32>(8, b);
            qToBigEndian<quint64>(quint64(v), b + 4);
        };
        const auto putDouble = [&](size_t c, double d) {
            quint64 bits = 0;
            std::memcpy(&bits, &d, sizeof bits);
            putInt(c, qint64(bits));
        };
        const auto putBool = [&](size_t c, bool v) {
            char* const b = take(c, 5);
            qToBigEndian<qint32>(1, b);
            b[4] = char(v ? 1 : 0);
        };
        const auto putNull = [&](size_t c) {
            put32(c, -1);
            nulls[c] = 1;
        };
        const auto putBytes = [&](size_t c, QByteArrayView bytes) {
            char* const b = take(c, 4 + bytes.size());
            qToBigEndian<qint32>(qint32(bytes.size()), b);
            if (!bytes.isEmpty())
                std::memcpy(b + 4, bytes.data(), size_t(bytes.size()));
        };
        const auto variantElement = [&](size_t c, FieldType t, const QVariant& v) {
            const bool null = !v.isValid() || v.isNull();
            if (IsBlobType(t)) {
                if (null)
                    putBytes(c, QByteArrayView());
                else if (v.typeId() == QMetaType::QByteArray)   // the bytes where they stand
                    putBytes(c, *static_cast<const QByteArray*>(v.constData()));
                else
                    putBytes(c, v.toByteArray());
            } else if (IsTextType(t) || IsMemoType(t)) {
                const QByteArray text = null ? QByteArray() : v.toString().toUtf8();
                if (text.contains('\0'))
                    throw DbError(ErrorKind::InvalidValue,
                        "Der Text enthält ein Nullzeichen und kann auf dem Datenbankserver nicht gespeichert werden.");
                putBytes(c, text);
            } else if (null) {
                putNull(c);
            } else if (IsIntegerType(t)) {
                putInt(c, v.toLongLong());
            } else if (t == FieldType::Boolean) {
                putBool(c, v.toBool());
            } else {
                putDouble(c, v.toDouble());
            }
        };
        // a typed value as its QVariant would be written: bytes, integers and doubles of their
        // own columns directly, anything else through the QVariant
        const auto element = [&](size_t c, FieldType t, const auto& v) {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, QVariant>) {
                variantElement(c, t, v);
            } else {
                if (const QByteArray* b = std::get_if<QByteArray>(&v); b && IsBlobType(t))
                    putBytes(c, *b);
                else if (const double* d = std::get_if<double>(&v); d && guardedElementType(t) == kFloat8)
                    putDouble(c, *d);
                else if (const qint64* i = std::get_if<qint64>(&v); i && IsIntegerType(t))
                    putInt(c, *i);
                else
                    variantElement(c, t, ToVariant(v));
            }
        };
        const auto check = [&](const FieldDef& f, const auto& v) {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, QVariant>)
                CheckValue(f, v);
            else if (const QString* text = std::get_if<QString>(&v))
                CheckValue(f, QVariant(*text));
        };
        const auto bytesOf = [](const auto& v) -> qsizetype {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, QVariant>)
                return v.typeId() == QMetaType::QByteArray ? static_cast<const QByteArray*>(v.constData())->size() : 0;
            else
                return std::holds_alternative<QByteArray>(v) ? std::get<QByteArray>(v).size() : 0;
        };
        // room for every element at once: a blob's bytes as they are, other elements 12 bytes at
        // most (a text longer than that grows its column as it comes)
        std::vector<qsizetype> room(values.size(), kArrayHeader + qsizetype(groups) * 12);
        for (size_t g = 0; g < groups; ++g)
            for (size_t p = 0; p < shape.size(); ++p) {
                for (size_t e = 0; e < shape[p].expect.size(); ++e)
                    if (IsBlobType(shape[p].expect[e].type))
                        room[cols[p].expect[e]] += 4 + bytesOf(source.expected(g, p, e));
                if (source.writes(g, p))
                    for (size_t e = 0; e < shape[p].set.size(); ++e)
                        if (IsBlobType(shape[p].set[e].type))
                            room[cols[p].set[e]] += 4 + bytesOf(source.set(g, p, e));
            }
        for (size_t c = 0; c < values.size(); ++c) {
            values[c].resize(room[c]);   // the room kept from the last batch where it holds
            outs[c] = {values[c].data() + kArrayHeader, values[c].data() + values[c].size()};
        }
        for (size_t g = 0; g < groups; ++g) {
            putInt(0, qint64(g));
            for (size_t p = 0; p < shape.size(); ++p) {
                const GuardedPart& part = shape[p];
                const qint64 id = source.id(g, p);
                const bool writes = source.writes(g, p);
                putInt(cols[p].id, id);
                if (keys)
                    putInt(cols[p].key, qint64((quint64(part.oid) << 32) | quint64(quint32(id))));
                putBool(cols[p].write, writes);
                for (size_t e = 0; e < part.expect.size(); ++e)
                    element(cols[p].expect[e], part.expect[e].type, source.expected(g, p, e));
                for (size_t s = 0; s < part.set.size(); ++s) {
                    if (!writes) {
                        putNull(cols[p].set[s]);
                        continue;
                    }
                    check(part.set[s], source.set(g, p, s));
                    element(cols[p].set[s], part.set[s].type, source.set(g, p, s));
                }
            }
        }
        // one dimension, its null flag, the element type, its length and lower bound, the elements
        for (size_t c = 0; c < values.size(); ++c) {
            values[c].resize(outs[c].next - values[c].data());
            char* const header = values[c].data();
            qToBigEndian<qint32>(1, header);
            qToBigEndian<qint32>(nulls[c], header + 4);
            qToBigEndian<qint32>(qint32(elements[c]), header + 8);
            qToBigEndian<qint32>(qint32(groups), header + 12);
            qToBigEndian<qint32>(1, header + 16);
        }
    }
    // The only element of a one-dimensional binary array of guardedValues: its bytes in the
    // element type's binary form, or none (NULL).
    static QVariant onlyElement(const QByteArray& array)
    {
        constexpr qsizetype kArrayHeader = 20;
        const qint32 length = qFromBigEndian<qint32>(array.constData() + kArrayHeader);
        if (length < 0)
            return QVariant();
        return QByteArray(array.constData() + kArrayHeader + 4, length);
    }
    // The text of guardedBatchSql's statement for one shape (`shape`: per part its table, identity
    // column, fields expected and written). Each record is locked, present and as expected; a blob
    // is compared by its bytes, which the server compares by length first. The values come as one
    // array per column; with `one` as the single values of one group in the same order, each named
    // once and taken where it is used (no value is copied through the statement's steps).
    template <class Part>
    QString guardedSqlOf(const std::vector<Part>& shape, bool skipLocked, bool one) const
    {
        const auto valueType = [](FieldType t) -> QString {
            if (IsBlobType(t))
                return QStringLiteral("bytea");
            if (IsTextType(t) || IsMemoType(t))
                return QStringLiteral("text");
            if (IsIntegerType(t))
                return QStringLiteral("bigint");
            if (t == FieldType::Boolean)
                return QStringLiteral("boolean");
            return QStringLiteral("float8");
        };
        QStringList columns, casts;
        // a column of the values: its name where the group is checked (`i`, `v`)
        const auto column = [&](const QString& name, const QString& type) {
            columns << name;
            casts << (one ? "CAST(? AS " + type + ") AS " + name : "CAST(? AS " + type + "[])");
            return (one ? "v." : "i.") + name;
        };
        // the same where the group is written (`ok`, `v`)
        const auto written = [&](const QString& name) { return (one ? "v." : "ok.") + name; };
        column("g", "bigint");
        QStringList locks, holds;
        std::vector<QStringList> sets(shape.size());
        for (size_t p = 0; p < shape.size(); ++p) {
            const Part& part = shape[p];
            const QString n = QString::number(p);
            const QString id = column("id" + n, "bigint");
            QStringList same{"t." + part.rid + " = " + id};
            // the record's lock key as lockKey makes it: the table's number, the record's 32 bits
            if (one)
                locks << "pg_try_advisory_xact_lock((CAST(CAST(CAST(" +
                             QuotedText(QuoteIdentifier(schema_) + "." + QuoteIdentifier(part.def.name)) +
                             " AS regclass) AS oid) AS bigint) << 32) | (" + id + " & 4294967295))";
            else
                locks << "pg_try_advisory_xact_lock(" + column("k" + n, "bigint") + ")";
            column("w" + n, "boolean");
            for (size_t e = 0; e < part.expect.size(); ++e) {
                const FieldDef& f = part.expect[e];
                const QString col = "t." + QuoteIdentifier(f.name),
                              val = column(QString("e%1_%2").arg(p).arg(e), valueType(f.type));
                if (IsBlobType(f.type))
                    same << "coalesce(" + col + ", CAST('' AS bytea)) = " + val;
                else if (IsTextType(f.type) || IsMemoType(f.type))
                    same << "CAST(coalesce(" + col + ", '') AS text) = " + val;
                else if (IsFloatType(f.type))   // amounts of four decimals, as the program reads them;
                    // equal doubles round equally, so the same double is not rounded
                    same << "(" + col + " = " + val + " OR round(CAST(" + col +
                                " AS numeric), 4) IS NOT DISTINCT FROM round(CAST(" + val + " AS numeric), 4))";
                else
                    same << col + " IS NOT DISTINCT FROM " + val;
            }
            for (size_t s = 0; s < part.set.size(); ++s) {
                const FieldDef& f = part.set[s];
                const QString name = QString("s%1_%2").arg(p).arg(s);
                column(name, valueType(f.type));
                if (IsIntegerType(f.type) && f.type != FieldType::Largeint)
                    sets[p] << QuoteIdentifier(f.name) + " = CAST(" + written(name) + " AS integer)";
                else
                    sets[p] << QuoteIdentifier(f.name) + " = " + written(name);
            }
            holds << "EXISTS (SELECT 1 FROM " + QuoteIdentifier(part.def.name) + " t WHERE " + same.join(" AND ") +
                         (skipLocked ? " FOR UPDATE SKIP LOCKED)" : " FOR UPDATE)");
        }
        QString sql;
        if (one) {
            // the records are locked in the order the arrays' statement locks them: the keys first
            sql = "WITH v AS NOT MATERIALIZED (SELECT " + casts.join(", ") + "), ok AS MATERIALIZED (SELECT v.g FROM v "
                  "WHERE CASE WHEN " + locks.join(" AND ") + " THEN " + holds.join(" AND ") + " ELSE false END)";
        } else {
            QStringList all;
            for (qsizetype p = 0; p < locks.size(); ++p)
                all << locks[p] << holds[p];
            sql = "WITH i AS (SELECT * FROM unnest(" + casts.join(", ") + ") AS i(" + columns.join(", ") +
                  ")), ok AS MATERIALIZED (SELECT i.* FROM i WHERE " + all.join(" AND ") + ")";
        }
        for (size_t p = 0; p < shape.size(); ++p)
            if (!sets[p].isEmpty())
                sql += QString(", u%1 AS (UPDATE %2 t SET %3 FROM ok%4 WHERE t.%5 = %6 AND %7 RETURNING 1)")
                           .arg(p).arg(QuoteIdentifier(shape[p].def.name), sets[p].join(", "), one ? ", v" : "",
                                       shape[p].rid, written("id" + QString::number(p)), written("w" + QString::number(p)));
        sql += " SELECT g FROM ok";
        return sql;
    }
    // A bulk job leaves the merge of the full-text indexes' pending entries to autovacuum, up
    // to a limit the size of a large price import.
    void BulkWrites(bool on) override
    {
        conn_.Exec(on ? "SET gin_pending_list_limit = '64MB'" : "RESET gin_pending_list_limit");
    }
    bool FullTextNot() const override { return true; }
    QString FullTextMatch(const TableDef& def, const IndexDef& index, const QStringList& columns,
                          const FullTextNode& node, QVariantList& params) const override
    {
        const QString query = TsQueryText(node);
        if (query.isEmpty())
            return "1=0";
        params << query;
        const QString q = "to_tsquery('partlist_fts', CAST(? AS text))";
        if (columns.isEmpty())
            return QuoteIdentifier(def.name) + "." + QuoteIdentifier("$fts$" + index.name) + " @@ " + q;
        QStringList cols;
        for (const QString& c : columns)
            cols << QuoteIdentifier(c);
        return "to_tsvector('partlist_fts', " + documentSql(cols) + ") @@ " + q;
    }
    void CheckValue(const FieldDef& field, const QVariant& value) const override
    {
        if ((IsTextType(field.type) || IsMemoType(field.type)) && value.typeId() == QMetaType::QString
            && value.toString().contains(QChar(0)))
            throw DbError(ErrorKind::InvalidValue,
                QString("Der Text im Feld \"%1\" enthält ein Nullzeichen und kann auf dem Datenbankserver "
                        "nicht gespeichert werden.").arg(field.name));
    }

private:
    // The words of a text as the full-text index sees them: every run of characters
    // that are not letters or digits becomes one blank; the first 100,000 characters.
    static QString documentSql(const QStringList& cols)
    {
        return "regexp_replace(left(concat_ws(' ', " + cols.join(", ")
               + "), 100000) COLLATE \"und-x-icu\", '[^[:alnum:]]+', ' ', 'g')";
    }
    bool hasCatalog()
    {
        if (catalog_)
            return true;
        auto st = conn_.Prepare("SELECT to_regclass(CAST(? AS text)) IS NOT NULL");
        StatementUse use(st);
        use->Bind(1, QuoteIdentifier(schema_) + "." + kCatalog);
        catalog_ = use->Step() && use->ColumnInt(0) != 0;
        return catalog_;
    }
    void writeCatalog(const TableDef& def, bool insert)
    {
        if (insert) {
            conn_.Exec("CREATE TABLE IF NOT EXISTS __tables (name text COLLATE \"C\" PRIMARY KEY, def text NOT NULL)");
            conn_.Exec("CREATE UNIQUE INDEX IF NOT EXISTS \"__tables$lower\" ON __tables (lower(name))");
            catalog_ = true;
        }
        auto st = conn_.Prepare(insert ? "INSERT INTO __tables (def, name) VALUES (?, ?)"
                                       : "UPDATE __tables SET def = ? WHERE name = ?");
        StatementUse use(st);
        use->Bind(1, QString::fromUtf8(QJsonDocument(DefToJson(def)).toJson(QJsonDocument::Compact)));
        use->Bind(2, def.name);
        use->Run();
    }
    QString indexSql(const TableDef& def, const IndexDef& ix) const
    {
        QStringList parts;
        for (const QString& fn : ix.fields)
            for (const FieldDef& f : def.fields)
                if (f.name.compare(fn, Qt::CaseInsensitive) == 0) {
                    QString p = QuoteIdentifier(f.name);
                    if (ix.has(ixCaseInsensitive) && IsTextType(f.type))
                        p = "(" + CaseInsensitive(p) + ")";
                    parts << p + (ix.has(ixDescending) ? " DESC" : "");
                }
        const bool unique = ix.has(ixUnique) || ix.has(ixPrimary);
        // the record identity ends every order, so a non-unique index carries it too
        if (!unique)
            parts << IdentityColumn(def) + (ix.has(ixDescending) ? " DESC" : "");
        return QString("CREATE %1INDEX %2 ON %3 (%4)")
            .arg(unique ? "UNIQUE " : "", QuoteIdentifier(def.name + "$" + ix.name), QuoteIdentifier(def.name),
                 parts.join(", "));
    }
    void ensureFullTextConfig(const QString& index);
    // The statement of `sql` kept for sending ahead (prepared on the server with its first send).
    PgStatement& aheadStatement(const QString& sql)
    {
        auto it = aheadStatements_.find(sql);
        if (it == aheadStatements_.end())
            it = aheadStatements_.insert(sql, std::make_shared<PgStatement>(link_, sql));
        return *it.value();
    }
    // The table's number on the server, the upper half of its records' lock keys.
    qint64 tableOid(const QString& table)
    {
        auto it = oids_.find(table);
        if (it == oids_.end()) {
            auto st = conn_.Prepare("SELECT CAST(CAST(to_regclass(CAST(? AS text)) AS oid) AS bigint)");
            StatementUse use(st);
            use->Bind(1, QuoteIdentifier(schema_) + "." + QuoteIdentifier(table));
            const qint64 oid = use->Step() ? use->ColumnInt(0) : 0;
            it = oids_.insert(table, oid);
        }
        return it.value();
    }
    // The numbers of `tables` on the server, kept as tableOid keeps one.
    void readTableOids(const QStringList& tables)
    {
        QStringList columns;
        for (qsizetype i = 0; i < tables.size(); ++i)
            columns << QStringLiteral("CAST(CAST(to_regclass(CAST(? AS text)) AS oid) AS bigint)");
        auto st = conn_.Prepare("SELECT " + columns.join(", "));
        StatementUse use(st);
        for (qsizetype i = 0; i < tables.size(); ++i)
            use->Bind(int(i) + 1, QuoteIdentifier(schema_) + "." + QuoteIdentifier(tables[i]));
        if (!use->Step())
            return;
        for (qsizetype i = 0; i < tables.size(); ++i)
            oids_.insert(tables[i], use->ColumnInt(int(i)));
    }
    qint64 lockKey(const QString& table, qint64 rowId)
    {
        return qint64((quint64(tableOid(table)) << 32) | quint64(quint32(rowId)));
    }

    void endSession()
    {
        if (!link_->conn)
            return;
        DropAhead();
        if (link_->watch)
            AnswerWatch::Instance().Move(link_->watch, -1);
        Pq().PQfinish(link_->conn);
        link_->conn = nullptr;
        link_->broken = false;
        link_->snapshotPrepared = -1;
        conn_.ClearStatements();   // their prepared statements went with the session
        held_.clear();
        pendingUnlocks_.clear();
        oids_.clear();
        catalog_ = false;
    }
    void connectSession(const QString& folder);

    DbConnection& conn_;
    std::shared_ptr<PgLink> link_;
    QString folder_;
    QString schema_;
    int answerWaitMs_ = 15000;
    bool catalog_ = false;
    QSet<qint64> held_;
    QList<qint64> pendingUnlocks_;
    QHash<QString, qint64> oids_;
    QHash<QString, std::shared_ptr<PgStatement>> aheadStatements_;
    QHash<QString, QString> guardedSql_;        // guardedBatchSql's statements, by shape
    std::vector<QByteArray> guardedArrays_;     // guardedBatchSql's values
};

void PgBackend::Open(const QString& folder, bool /*create: the schema is never made here*/)
{
    Close();
    answerWaitMs_ = AnswerWaitFromEnvironment();
    connectSession(folder);
    folder_ = folder;
}

void PgBackend::connectSession(const QString& folder)
{
    const QString schema = SchemaOfFolder(folder);
    CheckSchemaName(schema, folder);
    link_->conn = Connect(schema);
    link_->endedByServer = false;
    if (link_->watch)
        AnswerWatch::Instance().Move(link_->watch, Pq().PQsocket(link_->conn));
    Pq().PQsetNoticeReceiver(link_->conn, NoteServerEnd, link_.get());
    PGconn* c = link_->conn;
    auto fail = [&](ErrorKind kind, const QString& text) {
        if (link_->watch)
            AnswerWatch::Instance().Move(link_->watch, -1);
        Pq().PQfinish(link_->conn);
        link_->conn = nullptr;
        throw DbError(kind, text);
    };
    auto scalar = [&](const char* sql, const QByteArray& param = QByteArray()) -> QStringList {
        const char* values[] = {param.constData()};
        PGresult* r = Pq().PQexecParams(c, sql, param.isNull() ? 0 : 1, nullptr, values, nullptr, nullptr, 0);
        QStringList out;
        if (Pq().PQresultStatus(r) != PGRES_TUPLES_OK) {
            const QString msg = QString::fromUtf8(Pq().PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
            Pq().PQclear(r);
            fail(ErrorKind::ServerUnreachable, QString("Der Datenbankserver ist nicht erreichbar (%1).").arg(msg));
        }
        for (int i = 0; i < Pq().PQntuples(r); ++i)
            out << QString::fromUtf8(Pq().PQgetvalue(r, i, 0));
        Pq().PQclear(r);
        return out;
    };
    if (scalar("SHOW server_encoding").value(0) != "UTF8")
        fail(ErrorKind::General, "Die Datenbank auf dem Server verwendet nicht die Zeichenkodierung UTF8.");
    if (scalar("SELECT collname FROM pg_collation WHERE collname = 'und-x-icu'").isEmpty())
        fail(ErrorKind::General, "Der Datenbankserver bietet die Sortierung \"und-x-icu\" (ICU) nicht an.");
    const QStringList found = scalar("SELECT nspname FROM pg_namespace WHERE lower(nspname) = lower($1)", schema.toUtf8());
    const QString where = QString("Server %1, Port %2, Datenbank %3, Schema %4")
                              .arg(QString::fromUtf8(Pq().PQhost(c)), QString::fromUtf8(Pq().PQport(c)), QString::fromUtf8(Pq().PQdb(c)), schema);
    if (found.isEmpty())
        fail(ErrorKind::FolderMissing,
             QString("Das Datenverzeichnis \"%1\" existiert auf dem Datenbankserver nicht (Schema \"%2\").")
                 .arg(folder.left(200), schema));
    if (found.size() > 1)
        fail(ErrorKind::InvalidValue,
             QString("Auf dem Datenbankserver (%1) gibt es mehrere Schemas \"%2\", die sich nur in der "
                     "Groß-/Kleinschreibung unterscheiden.").arg(where, schema));
    schema_ = found.front();
    link_->schema = schema_;
    // long values (a part list's text) are compressed with lz4 where the server offers it: a third
    // of the time pglz takes to store a list of 1,000 lines; any session reads either
    PGresult* r = Pq().PQexec(c, ("SET search_path TO " + QuoteIdentifier(schema_) +
                                  "; SELECT set_config(name, 'lz4', false) FROM pg_settings "
                                  "WHERE name = 'default_toast_compression' AND 'lz4' = ANY(enumvals)")
                                     .toUtf8()
                                     .constData());
    const bool ok = Pq().PQresultStatus(r) == PGRES_TUPLES_OK;
    Pq().PQclear(r);
    if (!ok)
        fail(ErrorKind::ServerUnreachable, QString("Der Datenbankserver ist nicht erreichbar (%1).").arg(where));
    catalog_ = false;
}

void PgBackend::ensureFullTextConfig(const QString& index)
{
    auto count = [&](const QString& sql) {
        auto st = conn_.Prepare(sql);
        StatementUse use(st);
        return use->Step() ? use->ColumnInt(0) : 0;
    };
    const QString dictSql = "SELECT count(*) FROM pg_ts_dict WHERE dictname = 'unaccent'";
    if (count(dictSql) == 0) {
        QString reason;
        for (const char* sql : {"CREATE EXTENSION IF NOT EXISTS unaccent SCHEMA public",
                                "CREATE EXTENSION IF NOT EXISTS unaccent"}) {
            try {
                conn_.Exec(sql);
                break;
            } catch (const DbError& e) {
                reason = e.message();   // the second form is tried; the reason is named if both fail
            }
        }
        if (count(dictSql) == 0)
            throw DbError(ErrorKind::General,
                QString("Der Volltextindex \"%1\" kann nicht angelegt werden: der Datenbankserver erlaubt die "
                        "Erweiterung \"unaccent\" nicht (%2).").arg(index, reason));
    }
    if (count("SELECT count(*) FROM pg_ts_config WHERE cfgname = 'partlist_fts' "
              "AND cfgnamespace = CAST(CAST(current_schema() AS regnamespace) AS oid)") > 0)
        return;
    QString dict;
    {
        auto st = conn_.Prepare("SELECT quote_ident(n.nspname) || '.unaccent' FROM pg_ts_dict d "
                                "JOIN pg_namespace n ON n.oid = d.dictnamespace WHERE d.dictname = 'unaccent' LIMIT 1");
        StatementUse use(st);
        dict = use->Step() ? use->ColumnText(0) : QString("unaccent");
    }
    conn_.Exec("CREATE TEXT SEARCH CONFIGURATION partlist_fts (COPY = pg_catalog.simple)");
    conn_.Exec("ALTER TEXT SEARCH CONFIGURATION partlist_fts ALTER MAPPING FOR asciiword, word, numword, "
               "asciihword, hword, numhword, hword_asciipart, hword_part, hword_numpart, int, uint, float, "
               "sfloat, version WITH " + dict + ", pg_catalog.simple");
}

// An ascending unique index on the auto-increment column alone: the column's primary key
// serves it, a second index would only be written on every insert and moved row.
bool IsIdentityKey(const TableDef& def, const IndexDef& ix)
{
    if (!(ix.has(ixUnique) || ix.has(ixPrimary)) || ix.has(ixDescending) || ix.has(ixFullText) || ix.fields.size() != 1)
        return false;
    for (const FieldDef& f : def.fields)
        if (f.type == FieldType::AutoInc)
            return f.name.compare(ix.fields.first(), Qt::CaseInsensitive) == 0;
    return false;
}

void PgBackend::CreateTable(const TableDef& def)
{
    CheckNameLength(def.name);
    QStringList cols;
    bool autoinc = false;
    for (const FieldDef& f : def.fields) {
        CheckNameLength(f.name);
        cols << QuoteIdentifier(f.name) + " " + PgType(f);
        autoinc = autoinc || f.type == FieldType::AutoInc;
    }
    if (!autoinc)
        cols << "\"$rid\" integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
    for (const IndexDef& ix : def.indexes) {
        CheckNameLength(def.name + "$" + ix.name + "$fn");
        if (ix.has(ixFullText))
            cols << QuoteIdentifier("$fts$" + ix.name) + " tsvector";
    }
    conn_.Exec("CREATE TABLE " + QuoteIdentifier(def.name) + " (" + cols.join(", ") + ")");
    for (const IndexDef& ix : def.indexes) {
        if (IsIdentityKey(def, ix))
            continue;   // the primary key of the auto-increment column is that index already
        if (!ix.has(ixFullText)) {
            conn_.Exec(indexSql(def, ix));
            continue;
        }
        ensureFullTextConfig(ix.name);
        QStringList fields, columns;
        for (const QString& fn : ix.fields)
            for (const FieldDef& f : def.fields)
                if (f.name.compare(fn, Qt::CaseInsensitive) == 0) {
                    fields << "NEW." + QuoteIdentifier(f.name);
                    columns << QuoteIdentifier(f.name);
                }
        const QString fn = QuoteIdentifier(def.name + "$" + ix.name + "$fn");
        // a trigger keeps the words of rows written by any client; an update that sets
        // none of the index's columns (a price) leaves them as they are
        conn_.Exec("CREATE FUNCTION " + fn + "() RETURNS trigger LANGUAGE plpgsql SET search_path FROM CURRENT AS "
                   "$partlist$ BEGIN NEW." + QuoteIdentifier("$fts$" + ix.name) + " := to_tsvector('partlist_fts', "
                   + documentSql(fields) + "); RETURN NEW; END $partlist$");
        conn_.Exec("CREATE TRIGGER " + QuoteIdentifier(def.name + "$" + ix.name + "$tr") + " BEFORE INSERT OR UPDATE OF "
                   + columns.join(", ") + " ON " + QuoteIdentifier(def.name) + " FOR EACH ROW EXECUTE FUNCTION " + fn
                   + "()");
        conn_.Exec("CREATE INDEX " + QuoteIdentifier(def.name + "$" + ix.name) + " ON " + QuoteIdentifier(def.name)
                   + " USING gin (" + QuoteIdentifier("$fts$" + ix.name) + ")");
    }
    writeCatalog(def, true);
}

} // namespace

std::unique_ptr<SqlBackend> MakePgBackend(DbConnection& conn)
{
    return std::make_unique<PgBackend>(conn);
}

namespace {

// A short administrative session on the server (schemas of data folders).
void RunAdmin(const QString& folder, const std::function<QString(const QString&)>& sqlOf)
{
    const QString schema = SchemaOfFolder(folder);
    CheckSchemaName(schema, folder);
    PGconn* c = Connect(schema);
    PGresult* r = Pq().PQexec(c, sqlOf(QuoteIdentifier(schema)).toUtf8().constData());
    const bool ok = Pq().PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) {
        try {
            ThrowResult(c, r);
        } catch (...) {
            Pq().PQclear(r);
            Pq().PQfinish(c);
            throw;
        }
    }
    Pq().PQclear(r);
    Pq().PQfinish(c);
}

} // namespace

void DbConnection::CreateServerSchema(const QString& folder)
{
    RunAdmin(folder, [](const QString& s) { return "CREATE SCHEMA IF NOT EXISTS " + s; });
}

void DbConnection::DropServerSchema(const QString& folder)
{
    RunAdmin(folder, [](const QString& s) { return "DROP SCHEMA IF EXISTS " + s + " CASCADE"; });
}

} // namespace db
