// The pipe client: connecting, queued writes, framed messages and pending requests.
#include "foundation/pipeclient.h"
#include "foundation/blobfields.h"
#include "foundation/folders.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "foundation/localpipe.h"
#include "foundation/modulelib.h"
#include "platform/programdir.h"
#include "platform/seams.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QMutexLocker>
#include <QPointer>
#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>

QString ComputerName()
{
    return QSysInfo::machineHostName();
}

QString LoginUserName()
{
    if (const passwd* pw = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(::geteuid());
}

QString ComputerAndUser()
{
    return ComputerName() + QStringLiteral("<>") + LoginUserName();
}

bool TWriteQueue::Pop(QByteArray& item)
{
    if (items_.empty())
        return false;
    item = std::move(items_.front());
    items_.pop_front();
    return true;
}

// ---------------------------------------------------------------------------

TPipeClient::TPipeClient(QObject* owner) : QObject(owner), reader_(std::make_unique<TPipeMessageReader>())
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this, [this] {
            if (shuttingDown_)
                return;
            Disconnect();
            shuttingDown_ = true;
        });
    }
}

TPipeClient::~TPipeClient()
{
    destroying_ = true;
    Disconnect();
}

void TPipeClient::SetPipeName(const QString& name)
{
    if (connected_)
        throw EPipeException(QStringLiteral("Cannot change property when client is connected!"));
    if (name.isEmpty() || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/')) || name.size() > 63)
        throw EPipeException(QStringLiteral("Invalid pipe name specified!"));
    pipeName_ = name;
}

void TPipeClient::SetServerName(const QString& name)
{
    if (connected_)
        throw EPipeException(QStringLiteral("Cannot change property when client is connected!"));
    serverName_ = name;
}

int TPipeClient::WriteCount() const
{
    return queue_.Count() + int(inflight_.size());
}

bool TPipeClient::Connect()
{
    if (connected_)
        return true;
    if (!serverName_.isEmpty() && serverName_.compare(ComputerName(), Qt::CaseInsensitive) != 0)
        return false;
    QString path;
    try {
        path = LocalPipePath(pipeName_);
    } catch (const std::exception&) {
        return false;   // no pipe folder: the peer cannot be reached, as when it does not run
    }
    auto* socket = new QLocalSocket(this);
    socket->connectToServer(path);
    if (!socket->waitForConnected(1000) || !PeerUidMatches(int(socket->socketDescriptor()))) {
        socket->abort();
        delete socket;
        return false;
    }
    socket_ = socket;
    pipe_ = quint32(socket->socketDescriptor());
    reader_->Clear();
    connected_ = true;
    connect(socket, &QLocalSocket::readyRead, this, &TPipeClient::readData);
    connect(socket, &QLocalSocket::bytesWritten, this, &TPipeClient::written);
    connect(socket, &QLocalSocket::disconnected, this, [this] { broken(PipeErrorBroken); });
    connect(socket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError error) {
        broken(error == QLocalSocket::PeerClosedError ? PipeErrorBroken : PipeErrorOther);
    });
    if (queue_.Count() > 0)
        pump();
    return true;
}

void TPipeClient::dropSocket()
{
    connected_ = false;
    reader_->Clear();
    queue_.Clear();
    inflight_.clear();
    if (socket_) {
        QLocalSocket* socket = socket_;
        socket_ = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void TPipeClient::Disconnect()
{
    if (!connected_)
        return;
    const quint32 pipe = pipe_;
    if (socket_)
        socket_->flush();
    dropSocket();
    if (!destroying_ && OnPipeDisconnect)
        OnPipeDisconnect(this, pipe);
}

void TPipeClient::broken(int code)
{
    if (!connected_)
        return;
    const quint32 pipe = pipe_;
    dropSocket();
    QPointer<TPipeClient> self(this);
    if (!destroying_ && OnPipeDisconnect)
        OnPipeDisconnect(this, pipe);
    if (self && code != PipeErrorNotConnected && OnPipeError)
        OnPipeError(this, pipe, 1, code);
}

bool TPipeClient::Write(const QByteArray& buffer)
{
    if (!connected_)
        return false;
    queue_.Push(buffer);
    if (!pumpPosted_) {
        pumpPosted_ = true;
        QMetaObject::invokeMethod(this, [this] {
            pumpPosted_ = false;
            pump();
        }, Qt::QueuedConnection);
    }
    return true;
}

bool TPipeClient::Write(const void* buffer, int size)
{
    if (size < 0 || (size > 0 && !buffer))
        return false;
    return Write(QByteArray(static_cast<const char*>(buffer), size));
}

void TPipeClient::pump()
{
    QByteArray item;
    while (connected_ && socket_ && queue_.Pop(item)) {
        const QByteArray framed = EncodePipeMessage(item);
        inflight_.emplace_back(framed.size(), int(item.size()));
        if (socket_->write(framed) != framed.size()) {
            broken(PipeErrorOther);
            return;
        }
    }
}

void TPipeClient::written(qint64 bytes)
{
    const quint32 pipe = pipe_;
    QPointer<TPipeClient> self(this);
    while (bytes > 0 && !inflight_.empty()) {
        auto& front = inflight_.front();
        const qint64 take = qMin(bytes, front.first);
        front.first -= take;
        bytes -= take;
        if (front.first == 0) {
            const int size = front.second;
            inflight_.pop_front();
            if (OnPipeSent)
                OnPipeSent(this, pipe, size);
            if (!self)
                return;
        }
    }
}

void TPipeClient::readData()
{
    if (!socket_)
        return;
    reader_->Append(socket_->readAll());
    QPointer<TPipeClient> self(this);
    const quint32 pipe = pipe_;
    for (;;) {
        if (!self || !connected_)
            return;
        QByteArray message;
        const auto result = reader_->Next(message);
        if (result == TPipeMessageReader::NeedMore)
            return;
        if (result == TPipeMessageReader::TooLong) {
            broken(PipeErrorTooLong);
            return;
        }
        QBuffer stream(&message);
        stream.open(QIODevice::ReadOnly);
        if (OnPipeMessage)
            OnPipeMessage(this, pipe, &stream);
    }
}

// ---------------------------------------------------------------------------

TBaseClientConnect::TBaseClientConnect(QObject* owner, int a, int b, const TIdentity& identity)
    : QObject(owner), Identity(identity), A(a), B(b)
{
}

TBaseClientConnect::~TBaseClientConnect()
{
    ClearPendingRequests();
}

void TBaseClientConnect::AddPendingRequest(int requestNumber, TClientMessageHandler callback)
{
    QMutexLocker lock(&mutex_);
    pending_.emplace_back(requestNumber, std::move(callback));
}

void TBaseClientConnect::ClearPendingRequests()
{
    QMutexLocker lock(&mutex_);
    pending_.clear();
}

void TBaseClientConnect::Dispatch(const TFrameHeader& header, const TClientBackData* backData, const QString& text20,
                                  const QString& text19, QIODevice* stream)
{
    if (OnMessage)
        OnMessage(header, backData, 0, text20, text19, stream);
    TClientMessageHandler request;
    {
        QMutexLocker lock(&mutex_);
        for (const auto& [number, callback] : pending_) {
            if (number == header.RequestNumber) {
                request = callback;
                break;
            }
        }
    }
    if (request) {
        if (stream)
            stream->seek(24);
        request(header, backData, 0, text20, text19, stream);
    }
}

// ---------------------------------------------------------------------------

TPipeClientConnect::TPipeClientConnect(QObject* owner, int a, int b, const TIdentity& identity)
    : TBaseClientConnect(owner, a, b, identity), client_(new TPipeClient(this))
{
    client_->OnPipeMessage = [this](TPipeClient*, quint32, QIODevice* stream) { received(stream); };
    client_->OnPipeError = [this](TPipeClient*, quint32, int, int code) { pipeError(code); };
    ConnectStarting();
}

TPipeClientConnect::~TPipeClientConnect()
{
    destroying_ = true;
    client_->SetDestroying();
    const qint64 start = TickCountMs();
    while (client_->Connected() && client_->WriteCount() > 0 && TickCountMs() - start < 10000) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (client_->WriteCount() > 0)
            SleepMs(1);
    }
    ClearPendingRequests();
    delete client_;
    client_ = nullptr;
}

bool TPipeClientConnect::ConnectStarting()
{
    if (client_->Connect())
        return true;
    const QString hub = ProgramFile(QStringLiteral("linkhub.exe"));
    if (QFileInfo::exists(hub) && !client_->ShuttingDown()) {
        if (!IsTrustedModuleFile(hub)) {
            qWarning("linkhub.exe nicht vertrauenswürdig, nicht gestartet: %s", qUtf8Printable(hub));
        } else if (RunProcess(hub, QStringList(), false) != 0) {
            const qint64 start = TickCountMs();
            while (!client_->Connect() && TickCountMs() - start < 10000)
                WaitWithMessages(100);
        }
    }
    return client_->Connect();
}

bool TPipeClientConnect::Send(int code, const QString& text, int requestNumber, int extra)
{
    if (!ConnectStarting())
        return false;
    TFastMemoryStream stream;
    stream.open(QIODevice::ReadWrite);
    TFrameHeader header;
    FillFrameHeader(header, code, requestNumber, extra, 1);
    stream.write(header.ToBytes());
    auto message = NewInternalMessage(Identity);
    message->Code = code;
    message->Params[3] = TVariant::String(text);
    message->Params[16] = TVariant::String(ComputerAndUser());
    WriteInternalMessage(*message, &stream);
    return client_->Write(stream.data());
}

void TPipeClientConnect::received(QIODevice* stream)
{
    if (destroying_)
        return;
    TFrameHeader header;
    if (!TFrameHeader::FromBytes(stream->read(24), header) || !IsFrameHeader(header) || header.Kind == 0)
        return;
    if (header.Kind != 1) {
        Dispatch(header, nullptr, QString(), QString(), stream);
        return;
    }
    const auto message = ReadInternalMessage(stream);
    TClientBackData back(21, TVariant::String(QString()));
    for (size_t i = 0; i < message->Params.size(); ++i) {
        if (i < back.size())
            back[i] = message->Params[i];
        else
            back.push_back(message->Params[i]);
    }
    Dispatch(header, &back, back[20].AsString(), back[19].AsString(), nullptr);
}

void TPipeClientConnect::pipeError(int code)
{
    if (destroying_ || client_->ShuttingDown() || code != PipeErrorBroken || reconnecting_ || attempts_ >= 20)
        return;
    reconnecting_ = true;
    QPointer<TPipeClientConnect> self(this);
    WaitWithMessages(1000);
    if (!self)
        return;
    ConnectStarting();
    ++attempts_;
    reconnecting_ = false;
    if (attempts_ == 20) {
        attempts_ = 21;
        SBShowMessage(QStringLiteral("Die internerne Kommunikation wurde unterbrochen.\r\n"
                                     "Das Programm \"linkhub.exe\" wird anscheinend durch Ihr System an der "
                                     "Ausführung gehindert."));
    }
}
