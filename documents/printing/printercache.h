// The cache of printers and their bins, filled once per process on a worker thread.
#pragma once
#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

#include "foundation/workerpool.h"

// One cached printer: its name as listed and its bin names.
struct TXPrinter {
    QStringList Bins;
    QString Name;
};

// The printers and their bins, filled once per process by a job on a pool of
// its own; records reach the main thread one by one as queued calls.
class TXPrinters : public QObject {
    Q_OBJECT
public:
    TXPrinters();
    ~TXPrinters() override;

    qint64 StartTime = 0;    // tick count at creation
    bool Closing = false;
    int State = 0;           // 0 not loaded, 1 loading, 2 loaded
    std::unique_ptr<TWorkerThreadPool> Pool;
    QStringList Log;

    void StartLoading();
    // Starts loading and waits without user input until the end mark or the time limit.
    void WaitLoaded();
    int Count() const { return int(items_.size()); }
    // Copies record `index` (the bin list is shared with the cache); false when there is none.
    bool GetItem(int index, TXPrinter& record) const;
    void FreeItems();

    // What the enumeration hands over (main thread): a record, or the end mark.
    void Receive(std::shared_ptr<TXPrinter> record, bool endMark);

    // The longest wait for the end mark (30 s; tests lower it).
    static void SetWaitLimitMs(int ms);

Q_SIGNALS:
    void Loaded();

private:
    std::vector<TXPrinter> items_;
};

// Enumerates the printers and their bins on a worker thread.
class TPrinterEnumJob : public TWorkerThreadJob {
public:
    explicit TPrinterEnumJob(TXPrinters* window) : Window(window) {}
    TXPrinters* Window;
    void Execute() override;
};

// Makes the cache (its loading starts at once) when there is none.
TXPrinters& DoInitPrinterList();
// The cache; made on demand with a log line suggesting an early start.
TXPrinters& GetPrinterCache();
// The cache, loaded, under the busy cursor.
TXPrinters& WaitForPrinterCache();
// Frees the cache at program end (nothing when never made).
void FinalizePrinterCache();
