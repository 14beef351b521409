// The commit-cut relay: sockets, passing sessions through, dropping one at its COMMIT.
#include "support/commitcut.h"

#include <QHash>
#include <QList>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

namespace {

bool SendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool FillUnixAddress(sockaddr_un& address, const QByteArray& path)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= int(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

} // namespace

CommitCut::CommitCut()
    : host_(qgetenv("PGHOST")), port_(qEnvironmentVariableIsSet("PGPORT") ? qgetenv("PGPORT") : QByteArray("5432")),
      hadHost_(qEnvironmentVariableIsSet("PGHOST"))
{
    sockaddr_un address;
    const QByteArray path = folder_.path().toLocal8Bit() + "/.s.PGSQL." + port_;
    if (!FillUnixAddress(address, path)) {
        error_ = "the relay's socket path is too long: " + QString::fromLocal8Bit(path);
        return;
    }
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listen_, 16) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        error_ = QString("the relay does not listen: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    acceptor_ = std::thread([this] { Accept(); });
    qputenv("PGHOST", folder_.path().toLocal8Bit());
}

CommitCut::~CommitCut()
{
    if (hadHost_)
        qputenv("PGHOST", host_);
    else
        qunsetenv("PGHOST");
    stop_ = true;
    if (wake_[1] >= 0) {
        const char byte = 0;
        while (::write(wake_[1], &byte, 1) < 0 && errno == EINTR) {}
    }
    if (acceptor_.joinable())
        acceptor_.join();
    for (std::thread& pump : pumps_)
        pump.join();
    for (int fd : {listen_, wake_[0], wake_[1]})
        if (fd >= 0)
            ::close(fd);
}

void CommitCut::Arm(qint64 pid, bool away)
{
    passAnswer_ = false;
    awayAfter_ = away;
    cut_ = false;
    armed_ = pid;
}

void CommitCut::ArmAfterAnswer(qint64 pid, bool away)
{
    Arm(pid, away);
    passAnswer_ = true;
}

void CommitCut::HoldAnswers(qint64 pid)
{
    released_ = releasedByWrite_ = false;
    held_ = pid;
}

int CommitCut::ConnectToServer() const
{
    const QByteArray host = host_.isEmpty() ? QByteArray("/var/run/postgresql") : host_;
    if (host.startsWith('/')) {
        sockaddr_un address;
        if (!FillUnixAddress(address, host + "/.s.PGSQL." + port_))
            return -1;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.constData(), port_.constData(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

void CommitCut::Accept()
{
    while (!stop_) {
        pollfd fds[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (stop_ || (fds[1].revents & POLLIN))
            return;
        const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        const int server = away_ ? -1 : ConnectToServer();
        if (server < 0) {
            ::close(client);   // turned away, as by a server that is not there
            continue;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        pumps_.emplace_back([this, client, server] { Pump(client, server); });
    }
}

namespace {

bool WritingSql(const QByteArray& sql)
{
    const QByteArray upper = sql.toUpper();
    return upper.contains("UPDATE ") || upper.contains("INSERT ") || upper.contains("DELETE ");
}

// The client's messages: its first (the start-up) has no type byte. Notes which prepared
// statements write, sets `writing` when one is run or a writing text is sent, and at each Sync
// (or simple query) queues whether what it ends wrote: the server answers each with one
// ReadyForQuery, in the order they were sent, however many the client sent ahead.
void ReadClient(QByteArray& fromClient, bool& started, QHash<QByteArray, bool>& writes, bool& writing,
                std::deque<bool>& syncs)
{
    while (fromClient.size() >= (started ? 5 : 4)) {
        const int at = started ? 1 : 0;
        const qint64 size = at + qint64(qFromBigEndian<quint32>(fromClient.constData() + at));
        if (fromClient.size() < size)
            return;
        const QByteArray body = fromClient.mid(at + 4, int(size) - at - 4);
        if (started) {
            const char type = fromClient.at(0);
            const QList<QByteArray> parts = body.split('\0');
            if (type == 'Q')
                syncs.push_back(WritingSql(parts.value(0)));
            if (type == 'P') {
                writes[parts.value(0)] = WritingSql(parts.value(1));
                if (parts.value(0).isEmpty() && writes[parts.value(0)])
                    writing = true;
            }
            if (type == 'B' && writes.value(parts.value(1)))
                writing = true;
            if (type == 'S') {
                syncs.push_back(writing);
                writing = false;
            }
        }
        started = true;
        fromClient.remove(0, int(size));
    }
}

} // namespace

// Passes the client's bytes on as they come; the server's message by message (a type byte and
// a length), noting the session's process from its key data. A session is dropped at the
// answer to its COMMIT, or at the end of a write that ran outside a transaction: the
// ReadyForQuery that answers that write's own Sync, not one of reads sent before it. A server
// that ended takes nothing more, but what it sent before still reaches the workstation, as on a
// direct connection.
void CommitCut::Pump(int client, int server)
{
    QByteArray fromServer, fromClient;
    bool started = false, writing = false;
    bool answering = false;   // passing the answer to an armed commit on, before the cut
    QHash<QByteArray, bool> writes;
    std::deque<bool> syncs;   // per Sync (or simple query) sent and not yet answered: whether it wrote
    qint64 pid = -1;
    char buffer[65536];
    bool open = true;
    bool toServer = true, serverOpen = true;
    bool holding = false;   // the server's messages wait for the workstation's next unit
    // passes the server's whole messages on; false once the session is dropped or the workstation gone
    const auto pass = [&] {
        while (fromServer.size() >= 5) {
            const qint64 size = 1 + qFromBigEndian<quint32>(fromServer.constData() + 1);
            if (fromServer.size() < size)
                break;
            const char type = fromServer.at(0);
            if (type == 'K' && size >= 9)
                pid = qFromBigEndian<quint32>(fromServer.constData() + 5);
            // ready again, outside a transaction, after a write: committed. The start-up's
            // ReadyForQuery answers no Sync.
            bool wrote = false;
            if (type == 'Z' && !syncs.empty()) {
                wrote = syncs.front();
                syncs.pop_front();
            }
            const bool autoCommitted = type == 'Z' && size >= 6 && fromServer.at(5) == 'I' && wrote;
            const bool committed = pid >= 0 && pid == armed_ &&
                                   ((type == 'C' && fromServer.mid(5, 6) == "COMMIT") || autoCommitted);
            // the armed session goes here; new ones are turned away if asked
            const auto cut = [&] {
                armed_ = -1;
                if (awayAfter_)
                    away_ = true;
                cut_ = true;
            };
            if (committed && !passAnswer_) {
                cut();   // committed on the server; the answer never reaches the workstation
                return false;
            }
            if (committed)
                answering = true;
            if (!SendAll(client, fromServer.constData(), size_t(size)))
                return false;
            fromServer.remove(0, int(size));
            if (answering && type == 'Z') {
                cut();   // the answer passed whole, up to its ReadyForQuery
                return false;
            }
        }
        return true;
    };
    while (open && !stop_) {
        pollfd fds[3] = {{client, POLLIN, 0}, {serverOpen ? server : -1, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[2].revents & POLLIN)
            break;
        if (pid >= 0 && held_ == pid) {
            held_ = -1;
            holding = true;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            open = n > 0;
            if (open) {
                toServer = toServer && SendAll(server, buffer, size_t(n));
                fromClient.append(buffer, n);
                const size_t before = syncs.size();
                ReadClient(fromClient, started, writes, writing, syncs);
                if (holding && syncs.size() > before) {
                    releasedByWrite_ = syncs[before];
                    released_ = true;
                    holding = false;
                }
            }
        }
        if (open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
            serverOpen = n > 0;
            if (serverOpen)
                fromServer.append(buffer, n);
        }
        if (open && !holding)
            open = pass() && serverOpen;
    }
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
    ::close(server);
    if (pid >= 0) {
        std::lock_guard lock(mutex_);
        ended_.push_back(pid);
        endedChanged_.notify_all();
    }
}

bool CommitCut::AwaitEnded(qint64 pid)
{
    // a busy machine may take its time to run the pump
    std::unique_lock lock(mutex_);
    return endedChanged_.wait_for(lock, std::chrono::minutes(2), [&] {
        return std::find(ended_.begin(), ended_.end(), pid) != ended_.end();
    });
}

} // namespace testsupport
