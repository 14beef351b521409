// Program start and manager on a demo folder of 100,000 articles and 10,000 part lists
// (tools/demodata, kept in the build folder as bench-data-100k-10k, or PARTLIST_BENCH_LISTS):
// the real `partlist` with the paint probe against the peers `startpeer` (a program of
// its own, Qt and SQLite only: one table of "PARTLIST", or the same first window), from
// process start to "painted" and to the end, alternately; the manager's search bar over every list; the
// chooser's search bar over every article; "Preise erneuern" against the renewal alone.
#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QSet>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/benchkit.h"
#include "bench/qtbenchmain.h"
#include "editcontrols/dccombobox.h"
#include "foundation/messagebox.h"
#include "manager/articlechooser.h"
#include "manager/findinterface.h"
#include "manager/partlistmanager.h"
#include "partlines/partlistdocument.h"
#include "platform/db/dbconnection.h"
#include "platform/db/query.h"
#include "platform/db/sqltable.h"
#include "uikit/formbase.h"

namespace {

QString& ListsFolder()
{
    static QString folder;
    return folder;
}

QString BuildFolder() { return QFileInfo(QCoreApplication::applicationDirPath()).absolutePath(); }

// The folder; made once (empty when that failed).
QString MakeListsFolder()
{
    const QString folder = qEnvironmentVariable("PARTLIST_BENCH_LISTS", BuildFolder() + "/bench-data-100k-10k");
    if (QFileInfo::exists(folder + "/tramvik.db"))
        return folder;
    QDir(folder).removeRecursively();
    std::printf("making the demo folder %s (100,000 articles, 10,000 lists)...\n", qPrintable(folder));
    if (QProcess::execute(BuildFolder() + "/tools/demodata",
                          {folder, "--articles", "100000", "--partlists", "10000"}) != 0) {
        std::fprintf(stderr, "demodata failed\n");
        return QString();
    }
    return folder;
}

double Median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// `partlist FOLDER 1` with the paint probe against two peers of its own (Qt and SQLite
// only, in the lists' index order): the bare `startpeer FOLDER`, a window of the same size
// with one table of the lists, and `startpeer FOLDER window`, the same first window of
// plain Qt widgets (buttons, search row, the lists, the first list's lines). Alternately
// ten times each after one start of each that is not counted; whole processes, timed to
// "painted" (every grid's rows drawn) and to their end, with the peak memory each names at
// its end. Counters are the medians and their ratios. A start that failed (exit code not 0),
// never painted or painted no rows refuses the run, on either side.
void BM_StartAgainstBare(benchmark::State& state)
{
    QTemporaryDir programDir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TRAMVIK_PROGRAM_DIR", programDir.path());
    env.insert("TRAMVIK_PAINT_PROBE", "quit");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const QString ours = BuildFolder() + "/app/partlist";
    const QString peer = BuildFolder() + "/bench/startpeer";
    const QStringList oursArgs{ListsFolder(), "1"}, bareArgs{ListsFolder()}, windowArgs{ListsFolder(), "window"};
    std::vector<double> a, b, w, aEnd, bEnd, wEnd, aPeak, bPeak, wPeak;
    // a start that failed, painted no rows or named no peak is not a start to time
    const auto refusal = [](const char* side, const TStartTimes& t) -> std::string {
        if (t.Started() && t.peakKb > 0)
            return std::string();
        return std::string(side) + (t.painted < 0 ? " never painted" : t.rows <= 0 ? " painted no rows"
                                    : t.exitCode != 0 ? " ended with exit code " + std::to_string(t.exitCode)
                                                      : " named no peak memory");
    };
    for (auto _ : state) {
        TimeStart(ours, oursArgs, env);
        TimeStart(peer, bareArgs, env);
        TimeStart(peer, windowArgs, env);
        for (int i = 0; i < 10; ++i) {
            const TStartTimes o = TimeStart(ours, oursArgs, env);
            const TStartTimes p = TimeStart(peer, bareArgs, env);
            const TStartTimes q = TimeStart(peer, windowArgs, env);
            for (const std::string& why : {refusal("the program", o), refusal("the bare peer", p),
                                           refusal("the window peer", q)})
                if (!why.empty()) {
                    state.SkipWithError(why.c_str());
                    return;
                }
            a.push_back(o.painted), aEnd.push_back(o.ended), aPeak.push_back(double(o.peakKb) / 1024);
            b.push_back(p.painted), bEnd.push_back(p.ended), bPeak.push_back(double(p.peakKb) / 1024);
            w.push_back(q.painted), wEnd.push_back(q.ended), wPeak.push_back(double(q.peakKb) / 1024);
        }
    }
    state.counters["ours_ms"] = Median(a);
    state.counters["bare_ms"] = Median(b);
    state.counters["window_ms"] = Median(w);
    state.counters["ratio"] = Median(a) / Median(b);
    state.counters["window_ratio"] = Median(a) / Median(w);
    state.counters["ours_end_ms"] = Median(aEnd);
    state.counters["bare_end_ms"] = Median(bEnd);
    state.counters["end_ratio"] = Median(aEnd) / Median(bEnd);
    state.counters["ours_peak_MiB"] = Median(aPeak);
    state.counters["bare_peak_MiB"] = Median(bPeak);
    state.counters["window_peak_MiB"] = Median(wPeak);
    state.counters["peak_ratio"] = Median(aPeak) / Median(bPeak);
}
BENCHMARK(BM_StartAgainstBare)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Answers every message box with its default.
void QuietBoxes()
{
    SetMessageBoxHook([](const TMessageBoxRequest&) { return TMessageBoxAnswer(); });
}

// The furthest a search bar's walk came: its progress bar, set every hundredth of the
// walk (and back to 0 when it ends).
struct WalkWatch {
    int reached = 0;
    QMetaObject::Connection link;
    explicit WalkWatch(QProgressBar* bar)
        : link(QObject::connect(bar, &QProgressBar::valueChanged, [this](int v) { reached = std::max(reached, v); }))
    {
    }
    ~WalkWatch() { QObject::disconnect(link); }
};

// Why a search bar's walk for a word no record holds is not to be reported: it did
// not end on "Nichts gefunden.", or it stopped before the last of `records` records.
// Empty when it did its work.
QString NoHitRefusal(TFFindInterfaceA& bar, const WalkWatch& walk, int records)
{
    const QString result = bar.Lbfullresult->text();
    if (result != QLatin1String("Nichts gefunden."))
        return QStringLiteral("the search ended with \"%1\", not \"Nichts gefunden.\"").arg(result);
    const int total = bar.DataSet() ? bar.DataSet()->RecordCount() : 0;
    const int step = qMax(1, total / 100);
    if (total != records || walk.reached <= total - step)
        return QStringLiteral("the walk read %1 of %2 records, not %3").arg(walk.reached).arg(total).arg(records);
    return QString();
}

// The ids of the records of `table` whose `fields`, joined, hold `word` (any case).
QSet<qint64> IdsHolding(db::DbConnection& conn, const QString& table, const QStringList& fields, const QString& word)
{
    QStringList parts;
    for (const QString& f : fields)
        parts << "ifnull(" + db::QuoteIdentifier(f) + ", '')";
    db::Query q(conn, "SELECT ID FROM " + db::QuoteIdentifier(table) + " WHERE (" + parts.join(" || ") +
                          ") LIKE ?");
    q.Bind("%" + word + "%");
    q.Exec();
    QSet<qint64> ids;
    while (q.Next())
        ids.insert(q.Value(0).toLongLong());
    return ids;
}

// Why a search bar's hits are not to be reported: the count is not that of the records
// holding the word (at most the bar's 200), or a hit is not among them or twice.
QString HitsRefusal(TFFindInterfaceA& bar, const QSet<qint64>& holding)
{
    const int expected = qMin(int(holding.size()), TSimpleBookmarkList::kMaxHits);
    const QString result = bar.Lbfullresult->text();
    if (expected == 0 || result != QString::number(expected) + QStringLiteral(" Einträge gefunden."))
        return QStringLiteral("the search ended with \"%1\", expected %2 hits").arg(result).arg(expected);
    db::DataSet* ds = bar.DataSet();
    QSet<qint64> seen;
    bar.Hits().First(ds);
    for (int i = 0; i < bar.Hits().Count(); ++i) {
        if (i > 0)
            bar.Hits().Next();
        const qint64 id = ds->FieldByName(QStringLiteral("ID"))->AsLargeInt();
        if (!holding.contains(id) || seen.contains(id))
            return QStringLiteral("hit %1 (id %2) does not hold the word or came twice").arg(i + 1).arg(id);
        seen.insert(id);
    }
    return QString();
}

// The manager's search bar through all 10,000 lists (DATA + BZK + ARTN): a word that no
// list holds, so the walk reads every list; the label is the bar's result.
void BM_ManagerSearchAllLists(benchmark::State& state)
{
    QTemporaryDir programDir;
    qputenv("TRAMVIK_PROGRAM_DIR", programDir.path().toUtf8());
    QuietBoxes();
    TFExternalPartlistController window(QStringList{"partlist", ListsFolder(), "1"});
    ShowActiveWindow(window);
    for (int i = 0; i < 2000 && !(window.Ready() && window.NamesChecked()) && !window.StartFailed(); ++i)
        QApplication::processEvents();
    if (!window.Ready()) {
        state.SkipWithError("the manager did not start");
        return;
    }
    TFFindInterfaceA* bar = window.SearchBar();
    WalkWatch walk(bar->fpfull);
    for (auto _ : state) {
        walk.reached = 0;
        bar->DCCfullS->setText(QStringLiteral("kein Treffer dieser Art"));
        bar->Search();
    }
    const QString refused = NoHitRefusal(*bar, walk, 10000);
    if (!refused.isEmpty()) {
        state.SkipWithError(qPrintable(refused));
        return;
    }
    state.SetLabel(bar->Lbfullresult->text().toStdString());
}
BENCHMARK(BM_ManagerSearchAllLists)->Unit(benchmark::kMillisecond)->Iterations(3);

// The chooser's search bar on 100,000 articles (MATCH0 + ARTN + BSTN + BZL + BZK): a word
// with hits and one that no article holds. It refuses to report when the hits are not
// records holding the word (as many as hold it, at most 200), or the word without hits
// was not looked for in every article.
void ChooserSearch(benchmark::State& state, const QString& word)
{
    QuietBoxes();
    db::DbConnection conn;
    conn.Open(ListsFolder(), db::stLocal);
    std::unique_ptr<TFFinder> finder(CreateForm<TFFinder>(nullptr));
    finder->AdsTableParts->SetConnection(&conn);
    finder->AdsTableParts->Open();
    finder->show();
    QApplication::processEvents();
    TFFindInterfaceA* bar = finder->SearchBar();
    WalkWatch walk(bar->fpfull);
    for (auto _ : state) {
        walk.reached = 0;
        finder->AdsTableParts->First();
        bar->DCCfullS->setText(word);
        bar->Search();
    }
    const QSet<qint64> holding = IdsHolding(conn, QStringLiteral("Artikelmain"),
        { QStringLiteral("MATCH0"), QStringLiteral("ARTN"), QStringLiteral("BSTN"), QStringLiteral("BZL"),
          QStringLiteral("BZK") }, word);
    const QString refused = holding.isEmpty() ? NoHitRefusal(*bar, walk, 100000) : HitsRefusal(*bar, holding);
    if (!refused.isEmpty()) {
        state.SkipWithError(qPrintable(refused));
        finder->close();
        return;
    }
    state.SetLabel(bar->Lbfullresult->text().toStdString());
    finder->close();
}
void BM_ChooserSearchHits(benchmark::State& state) { ChooserSearch(state, QStringLiteral("schraube")); }
void BM_ChooserSearchNoHit(benchmark::State& state) { ChooserSearch(state, QStringLiteral("kein Treffer dieser Art")); }
BENCHMARK(BM_ChooserSearchHits)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ChooserSearchNoHit)->Unit(benchmark::kMillisecond)->Iterations(3);

// A fresh copy of the folder in `dir` with every article's VKEU raised 3 % (renewal writes);
// empty when the copy failed.
QString CopyOfListsFolder(const QTemporaryDir& dir)
{
    const QString copy = dir.filePath("lists");
    if (!QDir(copy).removeRecursively() || QProcess::execute("cp", {"-r", ListsFolder(), copy}) != 0)
        return QString();
    db::DbConnection conn;
    conn.Open(copy, db::stLocal);
    conn.Exec(QStringLiteral("UPDATE Artikelmain SET VKEU = ROUND(VKEU * 1.03, 2)"));
    return copy;
}

// Writes the database's files of `folder` and the folder itself to the disk (the copy, the raise, a
// window's start), so that neither side's timed renewal meets the writeback of its database written
// before it. The other files of the copy (the lists' texts) are left: a sync of each would cost more
// than the runs themselves on a busy disk, and the renewal touches none. False when that failed.
bool Settle(const QString& folder)
{
    QStringList paths{folder};
    for (const QString& name : QDir(folder).entryList({QStringLiteral("tramvik.db*")}, QDir::Files))
        paths << folder + QLatin1Char('/') + name;
    for (const QString& path : paths) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool written = ::fsync(fd) == 0;
        if (::close(fd) != 0 || !written)
            return false;
    }
    return true;
}

// What a side's renewal cost beside its time, for telling the sides apart: the thread's CPU in
// user and kernel mode, its minor page faults, waits and preemptions; the whole process's CPU
// and faults (other threads); its read and write calls and the bytes it sent to the disk; the
// event loop's wake-ups; the WAL's frames not yet copied into the database when the clock
// starts (a checkpoint on the clock copies them), its bytes at the end, how often it began again
// from its start (after a full checkpoint), the frames it holds and how many of them a checkpoint
// copied back.
struct SideUsage {
    double userMs = 0, systemMs = 0, faults = 0, waits = 0, preemptions = 0;
    double processCpuMs = 0, processFaults = 0;
    double reads = 0, writes = 0, writtenKb = 0;
    double wakes = 0;
    double walPendingAtStart = 0, walKb = 0, walRestarts = 0, walFrames = 0, walBackfilled = 0;
};

// The named counter of /proc/self/io (0 when it cannot be read).
double ProcessIo(const QByteArray& data, const char* name)
{
    for (const QByteArray& line : data.split('\n'))
        if (line.startsWith(name) && line.size() > qsizetype(qstrlen(name)) && line[qstrlen(name)] == ':')
            return line.mid(qsizetype(qstrlen(name)) + 1).trimmed().toDouble();
    return 0;
}

// The WAL file's checkpoint sequence (counted up each time the WAL begins again at its start), 0
// when there is none yet.
double WalSequence(const QString& folder)
{
    QFile wal(folder + QStringLiteral("/tramvik.db-wal"));
    if (!wal.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray h = wal.read(16);
    if (h.size() < 16)
        return 0;
    const auto* b = reinterpret_cast<const uchar*>(h.constData());
    return double(quint32(b[12]) << 24 | quint32(b[13]) << 16 | quint32(b[14]) << 8 | b[15]);
}

// The WAL index's frames (mxFrame of its header) and of them those copied into the database
// (nBackfill, after the header's two copies); zeros without a WAL index.
std::pair<double, double> WalFrames(const QString& folder)
{
    QFile shm(folder + QStringLiteral("/tramvik.db-shm"));
    if (!shm.open(QIODevice::ReadOnly))
        return {0, 0};
    const QByteArray h = shm.read(100);
    if (h.size() < 100)
        return {0, 0};
    quint32 frames = 0, backfilled = 0;
    std::memcpy(&frames, h.constData() + 16, 4);
    std::memcpy(&backfilled, h.constData() + 96, 4);
    return {frames, backfilled};
}

// Counts a side's usage from Begin to End, on the calling thread.
class UsageProbe {
public:
    explicit UsageProbe(QString folder) : folder_(std::move(folder)) {}
    void Begin()
    {
        u_ = SideUsage();
        Add(-1);
        u_.walRestarts = -WalSequence(folder_);
        const auto [frames, backfilled] = WalFrames(folder_);
        u_.walPendingAtStart = frames - backfilled;
        wakes_ = 0;
        if (auto* d = QAbstractEventDispatcher::instance())
            link_ = QObject::connect(d, &QAbstractEventDispatcher::awake, [this] { ++wakes_; });
    }
    SideUsage End()
    {
        Add(1);
        QObject::disconnect(link_);
        u_.wakes = wakes_;
        u_.walRestarts += WalSequence(folder_);
        u_.walKb = double(QFileInfo(folder_ + QStringLiteral("/tramvik.db-wal")).size()) / 1024;
        std::tie(u_.walFrames, u_.walBackfilled) = WalFrames(folder_);
        return u_;
    }

private:
    void Add(double sign)
    {
        const ThreadUsage t = ReadThreadUsage();
        rusage p{};
        getrusage(RUSAGE_SELF, &p);
        u_.userMs += sign * t.userMs;
        u_.systemMs += sign * t.systemMs;
        u_.faults += sign * t.faults;
        u_.waits += sign * t.waits;
        u_.preemptions += sign * t.preemptions;
        u_.processCpuMs += sign * (RusageMs(p.ru_utime) + RusageMs(p.ru_stime));
        u_.processFaults += sign * double(p.ru_minflt + p.ru_majflt);
        QFile io(QStringLiteral("/proc/self/io"));
        const QByteArray data = io.open(QIODevice::ReadOnly) ? io.readAll() : QByteArray();
        u_.reads += sign * ProcessIo(data, "syscr");
        u_.writes += sign * ProcessIo(data, "syscw");
        u_.writtenKb += sign * ProcessIo(data, "write_bytes") / 1024;
    }

    QString folder_;
    SideUsage u_;
    int wakes_ = 0;
    QMetaObject::Connection link_;
};

void PrintUsage(const char* side, const SideUsage& u)
{
    std::printf("    %-18s user %.0f sys %.0f ms, faults %.0f, waits %.0f, preempted %.0f; process CPU %.0f ms, "
                "faults %.0f; reads %.0f, writes %.0f, %.0f KB to disk; wakes %.0f; WAL frames left before %.0f, then %.0f KB, "
                "restarts %.0f, frames %.0f, backfilled %.0f\n",
                side, u.userMs, u.systemMs, u.faults, u.waits, u.preemptions, u.processCpuMs, u.processFaults, u.reads,
                u.writes, u.writtenKb, u.wakes, u.walPendingAtStart, u.walKb, u.walRestarts, u.walFrames,
                u.walBackfilled);
}

// One side's renewal: its time and its thread's CPU time, or a negative time when it refused the run.
struct SideTimes {
    double ms = -1, cpuMs = 0;
    SideUsage usage;
};

// What a folder holds of a renewal's work: every list's DATA and every article's VKEU, hashed.
QByteArray StoredPrices(const QString& folder)
{
    db::DbConnection conn;
    conn.Open(folder, db::stLocal);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    db::Query lists(conn, QStringLiteral("SELECT ID, DATA FROM PARTLIST ORDER BY ID"));
    lists.Exec();
    while (lists.Next()) {
        hash.addData(QByteArray::number(lists.Value(0).toLongLong()));
        hash.addData(lists.Value(1).toByteArray());
    }
    db::Query prices(conn, QStringLiteral("SELECT ID, VKEU FROM Artikelmain ORDER BY ID"));
    prices.Exec();
    while (prices.Next()) {
        hash.addData(QByteArray::number(prices.Value(0).toLongLong()));
        hash.addData(QByteArray::number(prices.Value(1).toDouble(), 'g', 17));
    }
    return hash.result();
}

// "Preise erneuern" in the manager ("Ja" to the summary) against RenewPartListPrices alone
// (no window), in pairs: one pair that is not counted (the first window and the first renewal of
// the process pay what later ones find done), then five, the side going first alternating. Each
// side starts from the same point: a fresh copy of the folder with raised article prices (the
// manager's window started on it), settled on the disk; the clock runs from the click to the
// summary, and from opening the renewal's connection to the call's end (the manager opens its
// renewal's own connection after the click). Counters are the medians and their ratio, of the
// elapsed time and of the thread's CPU time (which other programs' load sways less). Both
// sides must leave the folder as the other does, and other than the raise left it, the manager
// with its summary shown: a side that renewed nothing refuses the run. Inside the renewal both
// sides run the same code to the same point; the manager adds its window's work (the bar, the panel
// read again, the summary) and keeps its window's own connection open on the folder while the
// renewal writes, as a user has it; the renewal alone has no other connection. Each pair prints what
// each side cost beside its time (SideUsage): both sides should start with no WAL frames left to copy
// and write, read and copy alike.
void BM_RenewAgainstHeadless(benchmark::State& state)
{
    constexpr int kPairs = 5;
    QTemporaryDir programDir, dataDir;
    qputenv("TRAMVIK_PROGRAM_DIR", programDir.path().toUtf8());
    // the last box's text; the hook goes with this benchmark
    QString lastBox;
    SetMessageBoxHook([&lastBox](const TMessageBoxRequest& r) {
        lastBox = r.text;
        TMessageBoxAnswer a;
        a.accepted = true;
        return a;
    });
    const std::unique_ptr<void, void (*)(void*)> quietAfter(&lastBox, [](void*) { QuietBoxes(); });
    std::vector<double> ours, headless, oursCpu, headlessCpu;
    int lists = 0, changed = 0;
    const QString first = CopyOfListsFolder(dataDir);
    if (first.isEmpty()) {
        state.SkipWithError("the folder could not be copied");
        return;
    }
    const QByteArray raised = StoredPrices(first);
    QByteArray renewed;
    // the folder after a side's renewal: changed, and as every other side left it
    const auto renewedAlike = [&](const QString& folder, const char* side) {
        const QByteArray now = StoredPrices(folder);
        if (renewed.isEmpty())
            renewed = now;
        if (now != raised && now == renewed)
            return true;
        const std::string why = std::string(side) + (now == raised ? " renewed nothing"
                                                                   : " stored other lists or prices than the other side");
        state.SkipWithError(why.c_str());
        return false;
    };
    const auto inManager = [&]() -> SideTimes {
        const QString folder = CopyOfListsFolder(dataDir);
        if (folder.isEmpty()) {
            state.SkipWithError("the folder could not be copied");
            return {};
        }
        SideTimes t;
        {
            TFExternalPartlistController window(QStringList{"partlist", folder, "1"});
            ShowActiveWindow(window);
            for (int k = 0; k < 2000 && !(window.Ready() && window.NamesChecked()) && !window.StartFailed(); ++k)
                QApplication::processEvents();
            if (!window.Ready()) {
                state.SkipWithError("the manager did not start");
                return {};
            }
            // what the start left to do is done before the clock runs, as it is long before a user
            // clicks: its events, and the paint of the whole window that the names' check leaves
            // pending (else the click's first progress step paints every grid of the window)
            QApplication::processEvents();
            window.repaint();
            if (!Settle(folder)) {
                state.SkipWithError("sync failed");
                return {};
            }
            lastBox.clear();
            UsageProbe probe(folder);
            probe.Begin();
            t.cpuMs = -ThreadCpuMs();
            const auto a = std::chrono::steady_clock::now();
            window.fupdateClick();
            t.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
            t.cpuMs += ThreadCpuMs();
            t.usage = probe.End();
            if (!lastBox.contains(QStringLiteral("Preise geändert um"))) {
                state.SkipWithError(("the manager ended with \"" + lastBox.left(200) + "\", not the summary")
                                        .toStdString()
                                        .c_str());
                return {};
            }
        }
        return renewedAlike(folder, "the manager's \"Preise erneuern\"") ? t : SideTimes{};
    };
    const auto alone = [&]() -> SideTimes {
        const QString folder = CopyOfListsFolder(dataDir);
        if (folder.isEmpty()) {
            state.SkipWithError("the folder could not be copied");
            return {};
        }
        SideTimes t;
        if (!Settle(folder)) {
            state.SkipWithError("sync failed");
            return {};
        }
        {
            // the renewal's own connection is opened on the clock, as the manager opens its own
            UsageProbe probe(folder);
            probe.Begin();
            t.cpuMs = -ThreadCpuMs();
            const auto a = std::chrono::steady_clock::now();
            db::DbConnection conn;
            conn.Open(folder, db::stLocal);
            db::SqlTable articles(&conn, QStringLiteral("Artikelmain"));
            articles.Open();
            const TRenewResult r = RenewPartListPrices(&articles, false);
            t.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
            t.cpuMs += ThreadCpuMs();
            t.usage = probe.End();
            lists = r.done;
            changed = int(r.changed.size());
        }
        return renewedAlike(folder, "the renewal alone") ? t : SideTimes{};
    };
    for (auto _ : state) {
        for (int i = 0; i <= kPairs; ++i) {
            const bool managerFirst = i % 2 == 0;
            const SideTimes a = managerFirst ? inManager() : alone();
            if (a.ms < 0)
                return;
            const SideTimes b = managerFirst ? alone() : inManager();
            if (b.ms < 0)
                return;
            const SideTimes m = managerFirst ? a : b, h = managerFirst ? b : a;
            if (i == 0) {
                std::printf("  not counted: the manager %.0f ms (CPU %.0f), the renewal alone %.0f ms (CPU %.0f)\n", m.ms,
                            m.cpuMs, h.ms, h.cpuMs);
            } else {
                ours.push_back(m.ms);
                headless.push_back(h.ms);
                oursCpu.push_back(m.cpuMs);
                headlessCpu.push_back(h.cpuMs);
                std::printf("  pair %d (%s first): the manager %.0f ms (CPU %.0f), the renewal alone %.0f ms (CPU %.0f), "
                            "%.2f x (CPU %.2f x)\n",
                            i, managerFirst ? "the manager" : "the renewal alone", m.ms, m.cpuMs, h.ms, h.cpuMs,
                            m.ms / h.ms, m.cpuMs / h.cpuMs);
            }
            PrintUsage("the manager:", m.usage);
            PrintUsage("the renewal alone:", h.usage);
            std::fflush(stdout);
        }
    }
    if (lists == 0 || changed == 0 || ours.empty()) {
        state.SkipWithError("the renewal renewed nothing");
        return;
    }
    state.counters["ours_ms"] = Median(ours);
    state.counters["headless_ms"] = Median(headless);
    state.counters["ratio"] = Median(ours) / Median(headless);
    state.counters["ours_cpu_ms"] = Median(oursCpu);
    state.counters["headless_cpu_ms"] = Median(headlessCpu);
    state.counters["cpu_ratio"] = Median(oursCpu) / Median(headlessCpu);
    state.SetLabel(std::to_string(lists) + " lists, " + std::to_string(changed) + " prices changed");
}
BENCHMARK(BM_RenewAgainstHeadless)->Unit(benchmark::kMillisecond)->Iterations(1);

const bool kSteps = SetBenchSteps([] {
    ListsFolder() = MakeListsFolder();
    return ListsFolder().isEmpty() ? 1 : -1;
});

} // namespace
