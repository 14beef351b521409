// Local sockets standing in for the suite's named pipes, and their message framing.
#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <sys/types.h>

// Local sockets standing in for the suite's named pipes. Each pipe message
// travels as a UInt32 little-endian length followed by the message bytes.

// $XDG_RUNTIME_DIR when it is ours and closed to group and others, else the
// program's private temporary folder; no trailing "/".
QString LocalPipeFolder();
// LocalPipeFolder() + "/" + name.
QString LocalPipePath(const QString& pipeName);

// True when the process at the other end of the connected socket runs under
// the expected uid (geteuid() unless a test sets another).
bool PeerUidMatches(int fd);
void SetExpectedPeerUidHook(std::function<uid_t()> hook);   // empty: geteuid()

// Largest message accepted from a peer.
constexpr quint32 MaxPipeMessage = 16u * 1024u * 1024u;

// The length prefix and the message.
QByteArray EncodePipeMessage(const QByteArray& message);

// Collects pipe messages from a byte stream that arrives in pieces.
class TPipeMessageReader {
public:
    enum Result { NeedMore, Message, TooLong };
    void Append(const QByteArray& bytes) { buffer_.append(bytes); }
    // Takes the next whole message out of the collected bytes.
    Result Next(QByteArray& message);
    // Bytes of a message begun but not complete.
    bool HasPartial() const { return !buffer_.isEmpty(); }
    void Clear() { buffer_.clear(); }
private:
    QByteArray buffer_;
};

