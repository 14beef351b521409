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
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QPointer>
#include <QSocketNotifier>
#include <QSysInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Exchanges framed messages with a local peer over a Unix domain socket. Writes are queued, framed
// into one output buffer and sent by the event loop as the socket takes bytes, with a record per
// frame telling when it has gone. Received bytes pass through a reader that yields whole messages.
// The connect class on top reads a frame header from each, hands the message to its listener and
// to the pending request of the same number, and starts the hub program when no peer answers.
QString ComputerName()
{
    return QSysInfo::machineHostName();
}

QString LoginUserName()
{
    // A user id without a passwd entry is given as its number.
    if (const passwd* pw = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(::geteuid());
}

QString ComputerAndUser()
{
    return ComputerName() + QStringLiteral("<>") + LoginUserName();
}

namespace {

// Connects the non-blocking socket to `address` within `ms`: a listener whose queue
// is full is asked again until then.
bool ConnectWithin(int fd, const sockaddr_un& address, int ms)
{
    const qint64 deadline = TickCountMs() + ms;
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
            return true;
        if (errno == EINTR)
            continue;
        const qint64 left = deadline - TickCountMs();
        // The connection is still being made. poll reports the socket writable after a failure
        // too, so SO_ERROR has to tell whether it succeeded.
        if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof(error);
            return ::poll(&p, 1, int(std::max<qint64>(left, 0))) == 1 &&
                   ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
        // Only a full listener queue (EAGAIN) is worth another try after a short pause; a refusal
        // or a missing socket file ends the attempt at once.
        if (errno != EAGAIN || left <= 0)
            return false;
        ::poll(nullptr, 0, 10);
    }
}

} // namespace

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
    // Without a GUI application the cast gives null and there is no session end to listen for.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this, [this] {
            if (shuttingDown_)
                return;
            Disconnect();
            // From now on the connect class neither starts the hub nor reconnects after a break.
            shuttingDown_ = true;
        });
    }
}

TPipeClient::~TPipeClient()
{
    // Set before Disconnect, so that OnPipeDisconnect is not called for an object being destroyed.
    destroying_ = true;
    Disconnect();
}

void TPipeClient::SetPipeName(const QString& name)
{
    if (connected_)
        throw EPipeException(QStringLiteral("Cannot change property when client is connected!"));
    // The name becomes part of a socket path, so separators are refused; 63 characters pass, 64
    // raise.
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
    // Counts queued messages and framed ones not yet fully sent; 0 means the system has taken
    // everything.
    return queue_.Count() + int(inflight_.size());
}

bool TPipeClient::Connect()
{
    if (connected_)
        return true;
    // A Unix socket reaches this machine only, so another computer's name fails without an
    // attempt.
    if (!serverName_.isEmpty() && serverName_.compare(ComputerName(), Qt::CaseInsensitive) != 0)
        return false;
    QString path;
    try {
        path = LocalPipePath(pipeName_);
    } catch (const std::exception&) {
        return false;   // no pipe folder: the peer cannot be reached, as when it does not run
    }
    const QByteArray file = QFile::encodeName(path);
    sockaddr_un address{};
    // The comparison leaves room for the closing zero, which the zeroed address supplies: of the
    // 108 bytes on Linux, a path may use 107.
    if (file.size() >= qsizetype(sizeof(address.sun_path)))
        return false;   // longer than a socket address holds: no peer can listen there
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, file.constData(), size_t(file.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The peer must also pass the user id check before any byte is exchanged.
    if (!ConnectWithin(fd, address, 1000) || !PeerUidMatches(fd)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    pipe_ = quint32(fd);
    reader_->Clear();
    out_.clear();
    connected_ = true;
    readNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &TPipeClient::readData);
    writeNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    // An idle socket is nearly always writable and would fire without pause; pump switches the
    // notifier on when there is something to send.
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &TPipeClient::flushOut);
    if (queue_.Count() > 0)
        pump();
    return true;
}

// Ends the connection without calling any handler: messages not yet sent are discarded and the
// callers report the loss afterwards. The notifiers are set to null, which pump and flushOut test
// for.
void TPipeClient::dropSocket()
{
    connected_ = false;
    reader_->Clear();
    queue_.Clear();
    inflight_.clear();
    out_.clear();
    if (fd_ >= 0) {
        // the notifiers may be the ones whose signal runs now
        for (QSocketNotifier* notifier : {readNotifier_, writeNotifier_}) {
            // Switched off before the descriptor is closed, so no notifier watches a number the
            // system may hand out again.
            notifier->setEnabled(false);
            notifier->disconnect(this);
            notifier->deleteLater();
        }
        readNotifier_ = writeNotifier_ = nullptr;
        ::close(fd_);
        fd_ = -1;
    }
}

void TPipeClient::Disconnect()
{
    if (!connected_)
        return;
    const quint32 pipe = pipe_;
    // what the socket takes at once still goes
    for (qsizetype sent = 0; fd_ >= 0 && sent < out_.size();) {
        const ssize_t n = ::send(fd_, out_.constData() + sent, size_t(out_.size() - sent), MSG_NOSIGNAL);
        if (n <= 0 && errno != EINTR)
            break;
        sent += std::max<ssize_t>(n, 0);
    }
    dropSocket();
    if (!destroying_ && OnPipeDisconnect)
        OnPipeDisconnect(this, pipe);
}

void TPipeClient::broken(int code)
{
    if (!connected_)
        return;
    // Kept in a local, because a disconnect handler may connect again and change pipe_; the error
    // still names the lost connection.
    const quint32 pipe = pipe_;
    dropSocket();
    // The disconnect handler may delete this client. The pointer then turns null and is tested
    // before any member is touched.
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
    // Only queues the message; the work is posted, so several writes in one turn of the event loop
    // share a single pump. True means accepted, not sent.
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
    // A null buffer is accepted only with size 0, which sends an empty message.
    if (size < 0 || (size > 0 && !buffer))
        return false;
    return Write(QByteArray(static_cast<const char*>(buffer), size));
}

void TPipeClient::pump()
{
    QByteArray item;
    while (connected_ && fd_ >= 0 && queue_.Pop(item)) {
        const QByteArray framed = EncodePipeMessage(item);
        // First the framed bytes still to go, then the size of the bare message, which OnPipeSent
        // reports.
        inflight_.emplace_back(framed.size(), int(item.size()));
        out_ += framed;
    }
    if (writeNotifier_ && !out_.isEmpty())
        writeNotifier_->setEnabled(true);
}

// From the event loop when the socket takes bytes.
void TPipeClient::flushOut()
{
    qsizetype sent = 0;
    while (fd_ >= 0 && sent < out_.size()) {
        const ssize_t n = ::send(fd_, out_.constData() + sent, size_t(out_.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        // The handlers called by broken may delete this object, so nothing may follow but the
        // return.
        broken(errno == EPIPE || errno == ECONNRESET ? PipeErrorBroken : PipeErrorOther);
        return;
    }
    // A partial send is normal: the rest stays at the front of the buffer and the notifier remains
    // on for it.
    out_.remove(0, sent);
    taken_ += sent;
    if (writeNotifier_)
        writeNotifier_->setEnabled(!out_.isEmpty());
    // Comes last, since a handler called from there may delete this object.
    if (sent > 0)
        written(sent);
}

// Spreads the sent bytes over the frames in order and reports each one that is complete. With
// frames of 30 and 50 bytes and 40 bytes sent, the first is reported and the second has 40 left.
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
            // Copied because pop_front ends the reference. The frame is removed before the handler
            // runs, so a handler that disconnects and clears the list does no harm to the loop.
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
    if (fd_ < 0)
        return;
    // At most 1 MiB per turn; the notifier calls again for the rest.
    QByteArray bytes;
    char buffer[65536];
    int ended = 0;   // 0: open; else the error code the end reports
    while (bytes.size() < 1024 * 1024) {
        const ssize_t n = ::recv(fd_, buffer, sizeof(buffer), 0);
        if (n > 0) {
            bytes.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The end is only noted here: whole messages received before it are still delivered below,
        // and the break is reported after them. A result of 0 is the peer's orderly close.
        if (n == 0 || errno == ECONNRESET)
            ended = PipeErrorBroken;
        else if (errno != EAGAIN && errno != EWOULDBLOCK)
            ended = PipeErrorOther;
        break;
    }
    reader_->Append(bytes);
    QPointer<TPipeClient> self(this);
    const quint32 pipe = pipe_;
    for (;;) {
        // Checked before each message, because the handler of the last one may have deleted or
        // disconnected this client.
        if (!self || !connected_)
            return;
        QByteArray message;
        const auto result = reader_->Next(message);
        if (result == TPipeMessageReader::NeedMore)
            break;
        if (result == TPipeMessageReader::TooLong) {
            // An overlong message ends the connection, and whatever else the reader holds is
            // dropped with it.
            broken(PipeErrorTooLong);
            return;
        }
        // The stream and its bytes live for this turn only; a handler must copy what it wants to
        // keep.
        QBuffer stream(&message);
        stream.open(QIODevice::ReadOnly);
        if (OnPipeMessage)
            OnPipeMessage(this, pipe, &stream);
    }
    if (ended)
        broken(ended);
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
    // The list is guarded by the mutex wherever it is touched, here as in clearing and
    // dispatching.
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
    // The general listener sees every dispatched message, also one that answers a pending request.
    if (OnMessage)
        OnMessage(header, backData, 0, text20, text19, stream);
    // Copied under the lock and called after its release, so a handler may itself add or clear
    // requests. The entry stays in the list: later messages with the same number reach it again,
    // and among duplicates the oldest wins.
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
        // The listener above may have moved the stream; the request handler starts right behind
        // the 24-byte header.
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
    // Follows the handlers, since waiting for the hub runs the event loop and messages may already
    // arrive then.
    ConnectStarting();
}

TPipeClientConnect::~TPipeClientConnect()
{
    // Set before the loop below runs events, so messages and errors arriving meanwhile are
    // ignored.
    destroying_ = true;
    client_->SetDestroying();
    // A peer that reads slowly (a busy machine) gets everything; one that takes nothing
    // for 10 s is given up.
    qint64 lastProgress = TickCountMs();
    qint64 taken = client_->BytesTaken();
    while (client_->Connected() && client_->WriteCount() > 0) {
        // Sending happens in the event loop, so it must run here; user input is left out because
        // this object is half gone.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const qint64 now = TickCountMs();
        if (client_->BytesTaken() != taken) {
            taken = client_->BytesTaken();
            // The 10 seconds count from the last progress, not from the start, so a slow peer that
            // keeps reading can take longer.
            lastProgress = now;
        } else if (now - lastProgress >= 10000) {
            break;
        }
        if (client_->WriteCount() > 0)
            SleepMs(1);
    }
    ClearPendingRequests();
    // Deleted here and not later as a child of QObject, while the members its handlers use still
    // exist.
    delete client_;
    client_ = nullptr;
}

bool TPipeClientConnect::ConnectStarting()
{
    if (client_->Connect())
        return true;
    const QString hub = ProgramFile(QStringLiteral("linkhub.exe"));
    if (QFileInfo::exists(hub) && !client_->ShuttingDown()) {
        // The hub is run only if it passes the same owner and mode check as a module file.
        if (!IsTrustedModuleFile(hub)) {
            qWarning("linkhub.exe nicht vertrauenswürdig, nicht gestartet: %s", qUtf8Printable(hub));
        } else if (RunProcess(hub, QStringList(), false) != 0) {
            const qint64 start = TickCountMs();
            // The new hub needs time to listen, so connecting is retried for about 10 seconds
            // while messages are still handled.
            while (!client_->Connect() && TickCountMs() - start < 10000)
                WaitWithMessages(100);
        }
    }
    // Returns true at once if the loop has connected, else makes one last attempt.
    return client_->Connect();
}

bool TPipeClientConnect::Send(int code, const QString& text, int requestNumber, int extra)
{
    // May block for seconds and run the event loop when the hub has to be started.
    if (!ConnectStarting())
        return false;
    TFastMemoryStream stream;
    stream.open(QIODevice::ReadWrite);
    TFrameHeader header;
    FillFrameHeader(header, code, requestNumber, extra, 1);
    // The header goes first and the message body behind it, the order in which received takes a
    // frame apart.
    stream.write(header.ToBytes());
    auto message = NewInternalMessage(Identity);
    message->Code = code;
    message->Params[3] = TVariant::String(text);
    message->Params[16] = TVariant::String(ComputerAndUser());
    WriteInternalMessage(*message, &stream);
    // True says the message is queued; it can still be lost if the connection breaks.
    return client_->Write(stream.data());
}

void TPipeClientConnect::received(QIODevice* stream)
{
    if (destroying_)
        return;
    TFrameHeader header;
    // Frames with an unreadable or foreign header, or of kind 0, are dropped without a report.
    if (!TFrameHeader::FromBytes(stream->read(24), header) || !IsFrameHeader(header) || header.Kind == 0)
        return;
    // Other kinds are passed on as a stream standing behind the header; kind 1 is parsed below and
    // dispatched with values and no stream.
    if (header.Kind != 1) {
        Dispatch(header, nullptr, QString(), QString(), stream);
        return;
    }
    const auto message = ReadInternalMessage(stream);
    // Starts with 21 empty texts, so entries 19 and 20 exist however few parameters came. With 5
    // parameters, entries 5 to 20 stay empty; with 25 the list grows to 25.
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
    // Only a broken connection leads to a reconnect, and no more once 20 attempts are used up.
    if (destroying_ || client_->ShuttingDown() || code != PipeErrorBroken || reconnecting_ || attempts_ >= 20)
        return;
    // The wait below runs the event loop, where another break may be reported; the flag keeps a
    // second reconnect from starting inside the first.
    reconnecting_ = true;
    QPointer<TPipeClientConnect> self(this);
    WaitWithMessages(1000);
    // This object may have been deleted during the wait.
    if (!self)
        return;
    ConnectStarting();
    ++attempts_;
    reconnecting_ = false;
    if (attempts_ == 20) {
        // Moved past 20 so that the message appears once.
        attempts_ = 21;
        SBShowMessage(QStringLiteral("Die internerne Kommunikation wurde unterbrochen.\r\n"
                                     "Das Programm \"linkhub.exe\" wird anscheinend durch Ihr System an der "
                                     "Ausführung gehindert."));
    }
}
