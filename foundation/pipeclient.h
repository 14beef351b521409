// The client end of the suite's pipe and the connection that frames and matches requests.
#pragma once
#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <stdexcept>
#include <vector>
#include "foundation/variantstream.h"

class QIODevice;
class QSocketNotifier;
class TPipeMessageReader;

class EPipeException : public std::runtime_error {
public:
    explicit EPipeException(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    QString Text() const { return text_; }
private:
    QString text_;
};

// Error codes reported through OnPipeError.
enum : int { PipeErrorBroken = 109, PipeErrorTooLong = 13, PipeErrorOther = 31, PipeErrorNotConnected = 233 };

// Writes waiting for the connection, first in first out.
class TWriteQueue {
public:
    void Push(QByteArray item) { items_.push_back(std::move(item)); }
    bool Pop(QByteArray& item);
    int Count() const { return int(items_.size()); }
    void Clear() { items_.clear(); }
private:
    std::deque<QByteArray> items_;
};

// The client end of the suite's pipe: a local (Unix domain) socket in the main
// thread. Every event is delivered from the event loop, never inside Write or Connect.
class TPipeClient : public QObject {
public:
    explicit TPipeClient(QObject* owner = nullptr);
    ~TPipeClient() override;

    QString PipeName() const { return pipeName_; }
    void SetPipeName(const QString& name);
    QString ServerName() const { return serverName_; }
    void SetServerName(const QString& name);
    // Writes queued or not yet taken by the peer's socket.
    int WriteCount() const;
    // Bytes the socket has taken since the client was made: grows while the peer reads.
    qint64 BytesTaken() const { return taken_; }
    bool Connected() const { return connected_; }
    bool ShuttingDown() const { return shuttingDown_; }

    // This computer only (no server name, or ours in any case); at most 1,000 ms;
    // a peer of another user is refused.
    bool Connect();
    void Disconnect();
    // Copies the bytes into the write queue; false when not connected.
    bool Write(const QByteArray& buffer);
    bool Write(const void* buffer, int size);

    std::function<void(TPipeClient*, quint32 pipe)> OnPipeDisconnect;
    std::function<void(TPipeClient*, quint32 pipe, QIODevice* stream)> OnPipeMessage;
    std::function<void(TPipeClient*, quint32 pipe, int size)> OnPipeSent;
    std::function<void(TPipeClient*, quint32 pipe, int context, int errorCode)> OnPipeError;

    // Set by an owner going away: no disconnect event any more.
    void SetDestroying() { destroying_ = true; }

private:
    void readData();
    void pump();
    void flushOut();
    void written(qint64 bytes);
    void broken(int code);
    void dropSocket();

    QString pipeName_ = QStringLiteral("TorvelPipeServer001");
    QString serverName_;
    int fd_ = -1;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
    QByteArray out_;   // framed bytes not yet taken by the socket
    std::unique_ptr<TPipeMessageReader> reader_;
    TWriteQueue queue_;
    std::deque<std::pair<qint64, int>> inflight_;   // bytes still to go, message size
    qint64 taken_ = 0;
    quint32 pipe_ = 0;
    bool connected_ = false;
    bool shuttingDown_ = false;
    bool destroying_ = false;
    bool pumpPosted_ = false;
};

// What a connection's handler and its pending requests receive.
using TClientMessageHandler = std::function<void(const TFrameHeader& header, const TClientBackData* backData,
                                                 int reserved, const QString& text20, const QString& text19,
                                                 QIODevice* stream)>;

// A client connection with a table of pending requests (matched on the frame's
// request number).
class TBaseClientConnect : public QObject {
public:
    TBaseClientConnect(QObject* owner, int a, int b, const TIdentity& identity);
    ~TBaseClientConnect() override;

    TIdentity Identity;
    int A = 0, B = 0;
    TClientMessageHandler OnMessage;

    void AddPendingRequest(int requestNumber, TClientMessageHandler callback);
    void ClearPendingRequests();

protected:
    void Dispatch(const TFrameHeader& header, const TClientBackData* backData, const QString& text20,
                  const QString& text19, QIODevice* stream);
    bool destroying_ = false;

private:
    QMutex mutex_;
    std::vector<std::pair<int, TClientMessageHandler>> pending_;
};

// "linkhub.exe" beside the executable serves the pipe; this connection starts
// it when nothing listens, frames messages and reconnects after a break.
class TPipeClientConnect : public TBaseClientConnect {
public:
    TPipeClientConnect(QObject* owner, int a, int b, const TIdentity& identity);
    // Sends what is queued first; gives up on a peer that takes nothing for 10,000 ms.
    ~TPipeClientConnect() override;

    bool ConnectStarting();
    bool Send(int code, const QString& text, int requestNumber, int extra);
    TPipeClient* Client() const { return client_; }
    int Attempts() const { return attempts_; }

private:
    void received(QIODevice* stream);
    void pipeError(int code);

    TPipeClient* client_ = nullptr;
    int attempts_ = 0;
    bool reconnecting_ = false;
};

// Parameter 16 of every message: this computer and this user.
QString ComputerName();
QString LoginUserName();
QString ComputerAndUser();
