// Downloads over loopback: a 20 MB body through TWebHTTP beside a bare
// QNetworkAccessManager GET of the same body, and the Synchronize round trip.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <atomic>

#include "longtext/pictures/inetthread.h"
#include "longtext/pictures/webhttp.h"
#include "qtbenchmain.h"

namespace {

// 20,971,520 bytes. The server's body, its Content-Length header and the completeness checks of
// the benchmarks all use this value, so they change together.
constexpr qint64 kBodySize = 20 * 1024 * 1024;

// Answers every request with the same 20 MB body, on a thread of its own.
class BodyServer {
public:
    // The server is created here without a parent, which moveToThread requires, and then set up
    // inside its own thread. The blocking call returns only after the port is stored, so url() is
    // valid as soon as the constructor ends. It needs the thread's event loop running, hence the
    // earlier start.
    BodyServer()
    {
        body_ = QByteArray(kBodySize, 'x');
        thread_.start();
        server_ = new QTcpServer;
        server_->moveToThread(&thread_);
        QMetaObject::invokeMethod(
            server_,
            [this] {
                // Port 0 lets the system pick a free port; serverPort() then tells which one it
                // was.
                server_->listen(QHostAddress::LocalHost, 0);
                port_ = server_->serverPort();
                QObject::connect(server_, &QTcpServer::newConnection, server_, [this] {
                    // One newConnection signal can stand for several waiting connections, so all
                    // of them are taken.
                    while (QTcpSocket* s = server_->nextPendingConnection()) {
                        // Each socket has its own buffer, because a request header may arrive in
                        // several pieces. It lives until the socket disconnects.
                        auto* buffer = new QByteArray;
                        QObject::connect(s, &QTcpSocket::disconnected, s, [s, buffer] {
                            delete buffer;
                            s->deleteLater();
                        });
                        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                            *buffer += s->readAll();
                            // A blank line ends a request header, and each one found is answered.
                            // Two headers arriving in one read give two answers, while the start
                            // of a third stays in the buffer until its rest arrives.
                            while (buffer->contains("\r\n\r\n")) {
                                buffer->remove(0, buffer->indexOf("\r\n\r\n") + 4);
                                s->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                         "Content-Length: " + QByteArray::number(kBodySize) + "\r\n\r\n");
                                s->write(body_);
                            }
                        });
                    }
                });
            },
            Qt::BlockingQueuedConnection);
    }
    // The server has to be deleted in the thread it lives in, and that needs the event loop still
    // running. Only then is the loop ended and the thread waited for, before the members go.
    ~BodyServer()
    {
        QMetaObject::invokeMethod(server_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/body").arg(port_); }

private:
    QThread thread_;
    QTcpServer* server_ = nullptr;
    QByteArray body_;
    // Written in the server's thread and read by url() in the caller's.
    std::atomic<int> port_{0};
};

// Created on first use and shared by the download benchmarks. They ask for the URL before their
// loop, so building the body and starting the thread are not measured.
BodyServer& Server()
{
    static BodyServer server;
    return server;
}

void BM_Download20MB_TWebHTTP(benchmark::State& state)
{
    const QString url = Server().url();
    for (auto _ : state) {
        TWebHTTP http;
        qint64 got = 0;
        http.OnDone = [&](TWebCustomHTTP*, const QString&, qint64 size, const QByteArray*) { got = size; };
        http.URL = url;
        http.Execute(true);
        // The size is checked right after Execute(true), so OnDone must have run by then;
        // otherwise got is still 0 and the run is reported as incomplete.
        if (got != kBodySize)
            state.SkipWithError("incomplete body");
    }
    state.SetBytesProcessed(state.iterations() * kBodySize);
}
// Real time is used because much of the transfer happens on other threads, which the CPU time of
// the benchmark's thread would not show.
BENCHMARK(BM_Download20MB_TWebHTTP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// One bare GET: a fresh manager, the whole body read at the end.
qint64 BareGet(const QUrl& url)
{
    // A new manager for each GET means that no connection is reused from the iteration before.
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = nam.get(request);
    QEventLoop loop;
    // The finished signal arrives through this thread's event loop, so it cannot be lost between
    // get() and exec(). After a failed transfer readAll() gives fewer bytes, and the caller's size
    // check reports it.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const qint64 size = reply->readAll().size();
    delete reply;
    return size;
}

void BM_Download20MB_BareQNAM(benchmark::State& state)
{
    const QUrl url(Server().url());
    for (auto _ : state) {
        if (BareGet(url) != kBodySize)
            state.SkipWithError("incomplete body");
    }
    state.SetBytesProcessed(state.iterations() * kBodySize);
}
BENCHMARK(BM_Download20MB_BareQNAM)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The same bare GET on a thread of its own, as TWebHTTP runs it.
void BM_Download20MB_BareQNAMOnAThread(benchmark::State& state)
{
    const QUrl url(Server().url());
    for (auto _ : state) {
        qint64 size = 0;
        // Manager, reply and event loop are all created inside BareGet and so belong to the new
        // thread. The lambda refers to local variables, which is why wait() must come before size
        // is read and the thread deleted.
        QThread* t = QThread::create([&] { size = BareGet(url); });
        t->start();
        t->wait();
        delete t;
        if (size != kBodySize)
            state.SkipWithError("incomplete body");
    }
    state.SetBytesProcessed(state.iterations() * kBodySize);
}
BENCHMARK(BM_Download20MB_BareQNAMOnAThread)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);


// One Synchronize from the worker to the main thread and back, per iteration.
void BM_SynchronizeRoundTrip(benchmark::State& state)
{
    constexpr int kCalls = 2000;
    double totalUs = 0;
    qint64 calls = 0;
    for (auto _ : state) {
        TacCustomThread thread;
        std::atomic<qint64> ns{0};
        // The clock starts and stops inside the worker, so starting and ending the thread are not
        // part of the time.
        thread.SetOnExecute([&](TacEventThread& t) {
            QElapsedTimer timer;
            timer.start();
            int n = 0;
            for (int i = 0; i < kCalls; ++i)
                t.Synchronize([&n] { ++n; });
            ns = timer.nsecsElapsed();
        });
        // The time is read straight after Execute, so the call must not return before the worker
        // is done. Meanwhile the main thread has to keep serving the Synchronize calls, or both
        // threads would wait for each other.
        thread.WaitThread = true;
        thread.Execute();
        // The time of a single call in seconds: 40 ms for 2,000 calls give 0.00002 s, shown as 20
        // microseconds.
        state.SetIterationTime(double(ns.load()) / 1e9 / kCalls);
        totalUs += double(ns.load()) / 1000.0;
        calls += kCalls;
    }
    state.counters["us_per_call"] = totalUs / double(calls);
}
BENCHMARK(BM_SynchronizeRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

} // namespace
