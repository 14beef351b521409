// The cache of printers and their bins, filled once per process on a worker thread.
#include "documents/printing/printercache.h"

#include "documents/printing/printerlist.h"
#include "foundation/busycursor.h"
#include "platform/seams.h"

#include <QEventLoop>
#include <QTimer>

namespace {

int g_waitLimitMs = 30000;

// Holds null until DoInitPrinterList fills it. As a static inside the function it is built on
// first use, independent of the start order of other globals.
std::unique_ptr<TXPrinters>& Cache()
{
    static std::unique_ptr<TXPrinters> cache;
    return cache;
}

void Post(TXPrinters* window, std::shared_ptr<TXPrinter> record, bool endMark)
{
    // The queued call moves the record to the window's thread, so items_ and State are changed
    // there without a lock. Calls arrive in the order posted, which puts the end mark after all
    // records.
    QMetaObject::invokeMethod(
        window, [window, record = std::move(record), endMark] { window->Receive(record, endMark); },
        Qt::QueuedConnection);
}

} // namespace

TXPrinters::TXPrinters() : StartTime(TickCountMs()), Pool(std::make_unique<TWorkerThreadPool>(1, 5)) {}

TXPrinters::~TXPrinters()
{
    Closing = true;
    // The job holds a bare pointer to this object, so the pool has to go while the members still
    // exist.
    Pool.reset();   // a running enumeration ends first
    FreeItems();
}

void TXPrinters::SetWaitLimitMs(int ms)
{
    g_waitLimitMs = ms;
}

void TXPrinters::StartLoading()
{
    // State is 0 before loading, 1 while it runs and 2 when finished, so an object enumerates
    // once.
    if (State != 0)
        return;
    State = 1;
    FreeItems();
    Pool->AddJob(std::make_unique<TPrinterEnumJob>(this));
}

void TXPrinters::WaitLoaded()
{
    StartLoading();
    if (State == 2)
        return;
    // The records arrive as queued calls, so this thread must run an event loop; simply blocking
    // would hold them back. Reaching the limit returns with whatever has arrived. User input is
    // left out so that no click starts another action meanwhile.
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &TXPrinters::Loaded, &loop, &QEventLoop::quit);
    limit.start(g_waitLimitMs);
    if (State != 2)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

bool TXPrinters::GetItem(int index, TXPrinter& record) const
{
    // A wrong index leaves the record untouched.
    if (index < 0 || index >= Count())
        return false;
    record = items_[size_t(index)];
    return true;
}

void TXPrinters::FreeItems()
{
    items_.clear();
}

void TXPrinters::Receive(std::shared_ptr<TXPrinter> record, bool endMark)
{
    if (Closing)
        return;
    if (endMark) {
        State = 2;
        Q_EMIT Loaded();
        return;
    }
    if (State == 2 || !record)
        return;
    items_.push_back(*record);
    const qint64 elapsed = TickCountMs() - StartTime;
    Log << record->Name + QStringLiteral(" geladen") + QLatin1Char(' ') + QStringLiteral(" [")
               + QString::number((elapsed / 1000) % 60) + QLatin1Char('.') + QString::number(elapsed % 1000)
               + QLatin1Char(']');
}

void TPrinterEnumJob::Execute()
{
    try {
        TppPrinterSetup setup;
        const QStringList names = setup.GetPrinterNames();
        for (const QString& name : names) {
            // The printer is selected first, because the bins are asked of the setup's current
            // printer.
            setup.SetPrinterName(name);
            auto record = std::make_shared<TXPrinter>();
            record->Bins = setup.GetBinNames();
            record->Name = name;
            Post(Window, std::move(record), false);
        }
    } catch (const std::exception&) {
        // runs on a worker thread, where no box may open; printers not listed are not offered, and printing names the printer system's error
    }
    // Posted after a caught exception too; without it State would stay 1 and WaitLoaded would use
    // up its whole limit.
    Post(Window, nullptr, true);
}

TXPrinters& DoInitPrinterList()
{
    auto& cache = Cache();
    if (!cache) {
        cache = std::make_unique<TXPrinters>();
        // Returns at once while the worker thread fills the list.
        cache->StartLoading();
    }
    return *cache;
}

TXPrinters& GetPrinterCache()
{
    // A cache first created here was not prepared at program start, which the log notes.
    if (!Cache()) {
        DoInitPrinterList().Log << QStringLiteral("Speed up? Call \"DoInitPrinterList\" Application Startup!");
    }
    return *Cache();
}

TXPrinters& WaitForPrinterCache()
{
    TXPrinters& cache = GetPrinterCache();
    SetAjaxCursor04();
    cache.WaitLoaded();
    ResetScreenCursor();
    return cache;
}

void FinalizePrinterCache()
{
    // Waits for a running enumeration through the destructor. A later GetPrinterCache would build
    // a new cache.
    Cache().reset();
}
