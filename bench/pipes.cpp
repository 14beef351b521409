// Pipe link, calculation exchange and module listing: 1 KB round trips and one
// 10 MB message through an echo peer, a 900 KB exchange table into the mapping
// and back, listing 200 module files.
#include "qtbenchmain.h"
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "partlines/calcmodules.h"
#include "foundation/mappedstream.h"
#include "foundation/pipeclient.h"
#include "platform/db/memtable.h"
#include "platform/db/memtablecsv.h"
#include "foundation/localpipe.h"
#include "platform/textcodec.h"

namespace {

// An echo peer on its own thread: every length-framed message goes back as it came.
class EchoPeer {
public:
    // The socket is already listening when the thread starts, so a client can connect as soon as
    // the constructor returns, even before the thread first polls.
    explicit EchoPeer(const QString& path)
    {
        server_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The address was zeroed and one byte is held back, so the path stays terminated; a longer
        // path is cut.
        std::strncpy(addr.sun_path, QFile::encodeName(path).constData(), sizeof(addr.sun_path) - 1);
        ::bind(server_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        ::listen(server_, 4);
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters: the flag ends the loop, join waits for the thread, and only then is the
    // listening socket closed, so the thread never polls a descriptor closed under it. The wait
    // for an idle thread is about 50 ms at most.
    ~EchoPeer()
    {
        stop_ = true;
        thread_.join();
        ::close(server_);
    }

private:
    void serve()
    {
        int client = -1;
        QByteArray buffer;
        while (!stop_) {
            // A single entry is enough because one client is served: the listening socket is
            // watched until a client is accepted, and from then on just that client.
            pollfd p{client < 0 ? server_ : client, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            if (client < 0) {
                client = ::accept(server_, nullptr, nullptr);
                continue;
            }
            char chunk[1 << 16];
            const ssize_t n = ::recv(client, chunk, sizeof(chunk), 0);
            if (n <= 0)
                break;
            buffer.append(chunk, n);
            // A frame is a 4-byte length in the machine's byte order followed by that many bytes.
            // Reads do not follow frame borders, so whole frames are taken off the front and a
            // partial one waits for more data. The 10 MB message makes a frame of 10,485,764 bytes
            // and needs at least 161 reads of 64 KB.
            while (buffer.size() >= 4) {
                quint32 len = 0;
                std::memcpy(&len, buffer.constData(), 4);
                if (quint32(buffer.size()) < len + 4)
                    break;
                // send may take only part of the frame, so the loop goes on from where it stopped.
                // MSG_NOSIGNAL turns a closed connection into an error return instead of a signal
                // that would end the process.
                for (qsizetype sent = 0; sent < qsizetype(len) + 4;) {
                    const ssize_t w = ::send(client, buffer.constData() + sent, size_t(len + 4 - sent), MSG_NOSIGNAL);
                    if (w <= 0)
                        return;
                    sent += w;
                }
                buffer.remove(0, len + 4);
            }
        }
        if (client >= 0)
            ::close(client);
    }
    int server_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

// Sends one message at a time and waits for its echo before the next. Locals are destroyed in
// reverse order: the client goes first, then the peer with its thread, and last the folder.
void RoundTrips(benchmark::State& state, int size)
{
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The variable is set before the pipe path is asked for and before the client connects, so
    // both work with the temporary runtime folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    EchoPeer peer(LocalPipePath("TorvelPipeServer001"));
    TPipeClient client;
    int received = 0;
    // The callback only counts arrivals; the echoed content is not compared.
    client.OnPipeMessage = [&](TPipeClient*, quint32, QIODevice*) { ++received; };
    if (!client.Connect()) {
        state.SkipWithError("no connection");
        return;
    }
    const QByteArray message(size, 'm');
    for (auto _ : state) {
        const int before = received;
        client.Write(message);
        // Without a wait flag processEvents returns at once when nothing is pending, so this loop
        // spins until the echo is counted instead of sleeping.
        while (received == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    state.SetItemsProcessed(state.iterations());
    // Each message travels out and back, so a 1,024-byte round counts as 2,048 bytes.
    state.SetBytesProcessed(state.iterations() * qint64(size) * 2);
}

void BM_PipeRoundTrip1KB(benchmark::State& state)
{
    RoundTrips(state, 1024);
}
BENCHMARK(BM_PipeRoundTrip1KB)->Unit(benchmark::kMicrosecond);

void BM_PipeMessage10MB(benchmark::State& state)
{
    RoundTrips(state, 10 * 1024 * 1024);
}
BENCHMARK(BM_PipeMessage10MB)->Unit(benchmark::kMillisecond);

// The caller owns the returned table. With helperLines above 0, one more row named "Helper"
// follows the plain rows and carries the whole list as a blob.
db::MemTable* ExchangeTable(int rows, int helperLines)
{
    auto* table = new db::MemTable({{"Ident", db::FieldType::String, 50},
                                    {"ValueA", db::FieldType::Blob, 0},
                                    {"ValueB", db::FieldType::String, 200}});
    table->Open();
    for (int i = 0; i < rows; ++i) {
        table->Append();
        table->FieldByName("Ident")->SetAsString(QString("Zeile%1").arg(i));
        // The umlaut takes two bytes in UTF-8 but one in Windows-1252, so 4,500 rows bring 810,000
        // bytes of this column into the mapping.
        table->FieldByName("ValueB")->SetAsString(QString(180, QChar(u'ä')));
        table->Post();
    }
    if (helperLines > 0) {
        QStringList helper;
        for (int i = 0; i < helperLines; ++i)
            helper << QString("%1;Artikel %1;Stück;%2,50;").arg(i).arg(i % 97) + QString(300, QChar(u'x'));
        const QByteArray blob = CalcListToBlob(helper, false);
        table->Append();
        table->FieldByName("Ident")->SetAsString("Helper");
        table->FieldByName("ValueA")->SetAsBytes(blob);
        table->Post();
    }
    return table;
}

// An exchange table of about 900 KB written into the mapping and loaded back:
// arg 0 holds its data in a "Helper" list blob (20 rows), arg 1 in 4,500 rows.
void BM_MappedTable900KB(benchmark::State& state)
{
    std::unique_ptr<db::MemTable> table(state.range(0) == 0 ? ExchangeTable(20, 2000) : ExchangeTable(4500, 0));
    qint64 bytes = 0;
    int n = 0;
    for (auto _ : state) {
        // Process id and round number keep names apart: process 4711 uses 4711-2-BENCH-MAP in its
        // second round.
        const QString name = QString("%1-%2-BENCH-MAP").arg(::getpid()).arg(++n);
        {
            TMemoryMappedFileStream mapping(QString(), -1, name);
            const QByteArray csv = ToWin1252(QString::fromUtf8(db::SaveToCSVStream(*table)));
            bytes = csv.size();
            // The mapping gets its full size before the write, whatever the table needs, and the
            // same limit is passed when reading back.
            mapping.SetSize(MaxCalcTableBytes);
            mapping.write(csv);
            db::MemTable back({{"Ident", db::FieldType::String, 50},
                               {"ValueA", db::FieldType::Blob, 0},
                               {"ValueB", db::FieldType::String, 200}});
            back.Open();
            db::LoadFromCSVStream(back, mapping.ReadBack(MaxCalcTableBytes));
            benchmark::DoNotOptimize(back.RecordCount());
        }
        // The inner block has ended, so the stream object is destroyed before its name is removed.
        TMemoryMappedFileStream::UnlinkMapping(name);
    }
    state.counters["table_bytes"] = double(bytes);
}
BENCHMARK(BM_MappedTable900KB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ListModules200(benchmark::State& state)
{
    QTemporaryDir program;
    // Points the program folder at the temporary one before the popup object is created.
    qputenv("TRAMVIK_PROGRAM_DIR", QFile::encodeName(program.path()));
    QDir().mkpath(program.path() + "/CalcINI");
    for (int i = 0; i < 200; ++i) {
        // The number is padded to three digits, so module 7 becomes M007USERCALC.INI. The file
        // object closes at the end of each pass, which puts its text on disk before the listing
        // starts.
        QFile f(QString("%1/CalcINI/M%2USERCALC.INI").arg(program.path()).arg(i, 3, 10, QChar('0')));
        f.open(QIODevice::WriteOnly);
        f.write(QString("[GLOBAL]\r\nCaption=Modul %1\r\nDLL=modul%1.dll\r\nBitmap=modul%1.bmp\r\nPATHS=artikel\r\n")
                    .arg(i)
                    .toUtf8());
    }
    TPopupCalc popup;
    for (auto _ : state) {
        popup.ListModules("Artikel");
        benchmark::DoNotOptimize(popup.Modules().size());
    }
}
BENCHMARK(BM_ListModules200)->Unit(benchmark::kMillisecond);

} // namespace
