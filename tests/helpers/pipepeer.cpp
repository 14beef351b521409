// The suite's pipe server as a stand-in. Listens on $PIPEPEER_PATH (default
// $XDG_RUNTIME_DIR/TorvelPipeServer001), accepts only clients of its own uid and
// appends every message it receives, as received (length first), to $PIPEPEER_LOG.
// Its pid goes to $PIPEPEER_PIDFILE; each start and each accepted connection
// add a line to $PIPEPEER_STARTS and $PIPEPEER_ACCEPTS. Mode: first argument or $PIPEPEER_MODE:
//   hub            relays each message to the other clients (default)
//   echo           sends each message back
//   send-big       sends a 100,000-byte kind-2 message to each client, then echoes
//   die-mid-frame  sends 100 bytes of a 1,000-byte message and exits
//   garbage        sends a kind-1 message of junk and a 3-byte message, then echoes
//   oversized      sends the length 0x41414141 and stays
//   close-at-once  closes every connection at once
//   stall          accepts and never reads
//   stall-until-usr1  reads nothing until SIGUSR1 comes, then logs as hub
#include "peerframing.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <map>
#include <poll.h>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace {

std::string g_mode = "hub";
volatile sig_atomic_t g_released = 0;

void Release(int)
{
    g_released = 1;
}

bool Stalled()
{
    return g_mode == "stall" || (g_mode == "stall-until-usr1" && !g_released);
}

void LogMessage(const std::string& message)
{
    const char* log = std::getenv("PIPEPEER_LOG");
    if (!log)
        return;
    if (FILE* f = std::fopen(log, "ab")) {
        const std::string prefix = [&] {
            std::string p;
            peer::PutInt(p, int32_t(message.size()));
            return p;
        }();
        std::fwrite(prefix.data(), 1, prefix.size(), f);
        std::fwrite(message.data(), 1, message.size(), f);
        std::fclose(f);
    }
}

void AppendLine(const char* variable)
{
    if (const char* name = std::getenv(variable)) {
        if (FILE* f = std::fopen(name, "a")) {
            std::fprintf(f, "%d\n", int(::getpid()));
            std::fclose(f);
        }
    }
}

bool Greet(int fd)
{
    if (g_mode == "send-big") {
        std::string m = peer::Header(7, 0, 0, 2);
        for (size_t i = m.size(); i < 100000; ++i)
            m.push_back(char('a' + i % 26));
        return peer::SendFrame(fd, m);
    }
    if (g_mode == "die-mid-frame") {
        std::string part;
        peer::PutInt(part, 1000);
        part += peer::Header(5000, 0, 0, 1);
        part.resize(104, 'x');
        peer::SendAll(fd, part.data(), part.size());
        ::_exit(0);
    }
    if (g_mode == "garbage") {
        return peer::SendFrame(fd, peer::Header(5000, 0, 0, 1) + std::string("\x07\x20\0\0junkjunkjunk", 16))
            && peer::SendFrame(fd, "abc");
    }
    if (g_mode == "oversized") {
        peer::SendAll(fd, "AAAAxxxxxxxxxxxx", 16);
        return true;
    }
    return g_mode != "close-at-once";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        g_mode = argv[1];
    else if (const char* m = std::getenv("PIPEPEER_MODE"))
        g_mode = m;
    if (const char* pidFile = std::getenv("PIPEPEER_PIDFILE")) {
        if (FILE* f = std::fopen(pidFile, "w")) {
            std::fprintf(f, "%d\n", int(::getpid()));
            std::fclose(f);
        }
    }
    if (g_mode == "stall-until-usr1")
        std::signal(SIGUSR1, &Release);
    AppendLine("PIPEPEER_STARTS");
    const std::string path = peer::SocketPath();
    const std::string temp = path + ".new";
    ::unlink(temp.c_str());
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, temp.c_str(), sizeof(addr.sun_path) - 1);
    if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0
        || ::listen(server, 64) != 0)
        return 2;
    ::chmod(temp.c_str(), 0600);
    // Appears only when it listens.
    if (::rename(temp.c_str(), path.c_str()) != 0)
        return 2;

    std::map<int, std::string> clients;   // fd -> bytes collected
    for (;;) {
        std::vector<pollfd> fds{{server, POLLIN, 0}};
        for (const auto& c : clients)
            if (!Stalled())
                fds.push_back({c.first, POLLIN, 0});
        // a stalled peer looks for its release now and then
        const int timeout = g_mode == "stall-until-usr1" && !g_released ? 20 : -1;
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR)
                continue;
            return 3;
        }
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                AppendLine("PIPEPEER_ACCEPTS");
                ucred cred{};
                socklen_t len = sizeof(cred);
                if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()
                    || !Greet(fd))
                    ::close(fd);
                else
                    clients[fd];
            }
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const int fd = fds[i].fd;
            char buf[65536];
            const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
            if (n <= 0) {
                ::close(fd);
                clients.erase(fd);
                continue;
            }
            std::string& buffer = clients[fd];
            buffer.append(buf, size_t(n));
            std::string message;
            while (peer::TakeFrame(buffer, message)) {
                LogMessage(message);
                if (g_mode == "hub" || g_mode == "stall-until-usr1") {
                    for (const auto& c : clients)
                        if (c.first != fd)
                            peer::SendFrame(c.first, message);
                } else {
                    peer::SendFrame(fd, message);
                }
            }
        }
    }
}
