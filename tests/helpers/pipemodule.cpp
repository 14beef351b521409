// A module's side of the suite exchange as a stand-in. Started with the main
// window handle, the number, the data text and the monitor; connects to the hub,
// asks for the data (6065), reports alive (6068) every 300 ms and after
// $PIPEMODULE_ANSWER_MS (default 2000) answers $PIPEMODULE_ID (default 6067)
// with $PIPEMODULE_RESULT. $PIPEMODULE_MODE changes the answer's address:
// other-handle, other-user, other-key; silent sends nothing at all.
// What it receives (parameter 3, CR and LF written as \r and \n) goes to
// $PIPEMODULE_LOG, one line each.
#include "peerframing.h"
#include "foundation/variantstream.h"

#include <QBuffer>
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <poll.h>
#include <pwd.h>
#include <string>

namespace {

// Plays one module session: main derives the reply address from its arguments and the mode,
// connects, requests its data and then runs one loop that both logs incoming messages and sends on
// a timer. Every outgoing text is built by the fields lambda and wrapped by SendText, which adds
// the sender's origin. The session ends with 0 once the answer is sent, or with 4 when the
// connection closes first.
std::string Env(const char* name, const char* def)
{
    const char* v = std::getenv(name);
    return v ? v : def;
}

std::string Origin(const std::string& mode)
{
    if (mode == "other-user")
        return "anderer<>nutzer";
    char host[256] = {};
    ::gethostname(host, sizeof(host) - 1);
    const passwd* pw = ::getpwuid(::geteuid());
    return std::string(host) + "<>" + (pw ? pw->pw_name : "");
}

// The text travels in parameter 3 and the origin in parameter 16; the serialized message follows a
// 24-byte header, and SendFrame puts the length before both.
bool SendText(int fd, const std::string& text, const std::string& origin)
{
    auto message = NewEmptyInternalMessage();
    message->Code = 5000;
    message->Params[3] = TVariant::String(QString::fromStdString(text));
    message->Params[16] = TVariant::String(QString::fromStdString(origin));
    QBuffer body;
    body.open(QIODevice::WriteOnly);
    WriteInternalMessage(*message, &body);
    return peer::SendFrame(fd, peer::Header(5000, 5000, 5000, 1) + body.data().toStdString());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return 2;
    const std::string mode = Env("PIPEMODULE_MODE", "answer");
    const std::string handle = argv[1];
    std::string key = argv[3];
    // The key ends in exactly one added backslash at most and is upper case: both "abc" and "abc\"
    // become "ABC\". Going through QString also raises non-ASCII letters, which a bytewise
    // conversion would miss.
    if (key.empty() || key.back() != '\\')
        key += '\\';
    key = QString::fromStdString(key).toUpper().toStdString();
    if (mode == "other-key")
        key = "ANDERER\\";
    // Only this mode parses the handle as a number, so 41 is answered as 42; otherwise the text is
    // passed on unchanged.
    const std::string window = mode == "other-handle" ? std::to_string(std::stoll(handle) + 1) : handle;
    const std::string origin = Origin(mode);
    const std::string logName = Env("PIPEMODULE_LOG", "");
    auto log = [&](const std::string& line) {
        if (logName.empty())
            return;
        std::string escaped;
        for (char ch : line)
            escaped += ch == '\r' ? std::string("\\r") : ch == '\n' ? std::string("\\n") : std::string(1, ch);
        if (FILE* f = std::fopen(logName.c_str(), "ab")) {
            std::fwrite(escaped.data(), 1, escaped.size(), f);
            std::fputc('\n', f);
            std::fclose(f);
        }
    };
    // Logged before the silent check, so even a silent run leaves a trace of its start.
    log("args " + handle + "|" + argv[2] + "|" + argv[3] + "|" + argv[4]);
    if (mode == "silent")
        return 0;

    const int fd = peer::ConnectTo(peer::SocketPath());
    if (fd < 0)
        return 3;
    // With key "ABC\" and window 41, an alive text reads 6068<>0<>0<>0<><>ABC\<>41; the empty data
    // field keeps its place.
    auto fields = [&](int id, const std::string& data) {
        return std::to_string(id) + "<>0<>0<>0<>" + data + "<>" + key + "<>" + window;
    };
    SendText(fd, fields(6065, ""), origin);
    const auto start = std::chrono::steady_clock::now();
    auto lastAlive = start;
    const int answerMs = std::stoi(Env("PIPEMODULE_ANSWER_MS", "2000"));
    const int answerId = std::stoi(Env("PIPEMODULE_ID", "6067"));
    std::string buffer;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The 20 ms timeout lets the timers below run even when nothing arrives.
        if (::poll(&p, 1, 20) > 0) {
            char buf[65536];
            const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
            if (n <= 0)
                return 4;
            buffer.append(buf, size_t(n));
            std::string frame;
            // One read can bring several messages or only part of one; the rest waits in the
            // buffer, which outlives the loop pass.
            while (peer::TakeFrame(buffer, frame)) {
                QByteArray body = QByteArray::fromStdString(frame.substr(24));
                QBuffer in(&body);
                in.open(QIODevice::ReadOnly);
                const auto m = ReadInternalMessage(&in);
                if (m->Params.size() > 3)
                    log("got " + m->Params[3].AsString().toStdString());
            }
        }
        const auto now = std::chrono::steady_clock::now();
        // Counting restarts from the actual send time, so delays shift later reports; with the
        // default 2000 ms about six go out before the answer.
        if (now - lastAlive >= std::chrono::milliseconds(300)) {
            lastAlive = now;
            SendText(fd, fields(6068, ""), origin);
        }
        if (now - start >= std::chrono::milliseconds(answerMs)) {
            std::string result = Env("PIPEMODULE_RESULT", "");
            // A separator inside the result would split the data field and shift key and window,
            // so "a<>b" is sent as a, byte 8, b.
            for (size_t at; (at = result.find("<>")) != std::string::npos;)
                result.replace(at, 2, "\x08");
            SendText(fd, fields(answerId, result), origin);
            ::usleep(200000);
            return 0;
        }
    }
}
