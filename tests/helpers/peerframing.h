// Framing of the pipe stand-ins, written apart from the client code under test:
// POSIX sockets, a UInt32 little-endian length, then the message.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace peer {

inline std::string SocketPath()
{
    if (const char* p = std::getenv("PIPEPEER_PATH"))
        return p;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return std::string(runtime ? runtime : "/tmp") + "/TorvelPipeServer001";
}

// send may accept only part of the data, so the loop resumes behind what was taken. MSG_NOSIGNAL
// turns a closed peer into a false result instead of a SIGPIPE that would end the process.
inline bool SendAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

inline bool SendFrame(int fd, const std::string& message)
{
    const uint32_t len = uint32_t(message.size());
    const unsigned char prefix[4] = {uint8_t(len), uint8_t(len >> 8), uint8_t(len >> 16), uint8_t(len >> 24)};
    return SendAll(fd, prefix, 4) && SendAll(fd, message.data(), message.size());
}

inline void PutInt(std::string& out, int32_t v)
{
    const uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(char((u >> (8 * i)) & 0xFF));
}

// Too few bytes also give 0, so callers must check the size where a real 0 matters, as TakeFrame
// does.
inline int32_t GetInt(const std::string& s, size_t at)
{
    if (s.size() < at + 4)
        return 0;
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= uint32_t(uint8_t(s[at + i])) << (8 * i);
    return int32_t(u);
}

inline std::string Header(int32_t code, int32_t request, int32_t extra, int32_t kind)
{
    std::string h;
    PutInt(h, 130599);
    PutInt(h, code);
    PutInt(h, request);
    PutInt(h, extra);
    PutInt(h, 0);
    PutInt(h, kind);
    return h;
}

// Takes the next whole message from `buffer`; false when more bytes are needed.
inline bool TakeFrame(std::string& buffer, std::string& message)
{
    if (buffer.size() < 4)
        return false;
    const uint32_t len = uint32_t(GetInt(buffer, 0));
    // A length of 24 needs 28 buffered bytes; until then the buffer stays untouched.
    if (buffer.size() < size_t(len) + 4)
        return false;
    message = buffer.substr(4, len);
    buffer.erase(0, size_t(len) + 4);
    return true;
}

inline int ConnectTo(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace peer
