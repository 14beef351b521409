// Local socket folder and paths, peer checks and pipe message framing.
#include "foundation/localpipe.h"
#include "foundation/fileutils.h"

#include <QtEndian>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The hook lives inside the function, so it is constructed at first use, even when that happens
// during static initialization. The reference lets the setter and the check share one object.
std::function<uid_t()>& uidHook()
{
    static std::function<uid_t()> hook;
    return hook;
}
} // namespace

QString LocalPipeFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        struct stat st{};
        // Mode 0700 passes; 0750 fails on its group bits, and the program's temporary folder is
        // taken instead.
        if (::lstat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
            && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0) {
            QString folder = QFile::decodeName(runtime);
            // A lone "/" is kept, since chopping it would leave no path at all.
            while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
                folder.chop(1);
            return folder;
        }
    }
    QString folder = GetProgramTempFolder();
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString LocalPipePath(const QString& pipeName)
{
    return LocalPipeFolder() + QLatin1Char('/') + pipeName;
}

void SetExpectedPeerUidHook(std::function<uid_t()> hook)
{
    uidHook() = std::move(hook);
}

bool PeerUidMatches(int fd)
{
    if (fd < 0)
        return false;
    struct ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return false;
    const uid_t expected = uidHook() ? uidHook()() : ::geteuid();
    return cred.uid == expected;
}

QByteArray EncodePipeMessage(const QByteArray& message)
{
    QByteArray out;
    out.reserve(message.size() + 4);
    const quint32 len = qToLittleEndian(quint32(message.size()));
    out.append(reinterpret_cast<const char*>(&len), 4);
    out.append(message);
    return out;
}

// One Append can bring several messages, so call this until it stops returning Message; the output
// is written only with that result.
TPipeMessageReader::Result TPipeMessageReader::Next(QByteArray& message)
{
    if (buffer_.size() < 4)
        return NeedMore;
    const quint32 len = qFromLittleEndian<quint32>(buffer_.constData());
    // Tested before waiting for the body, so an oversized message is not collected first. The
    // bytes stay in the buffer, and further calls give TooLong until Clear.
    if (len > MaxPipeMessage)
        return TooLong;
    // With a length of 5, 8 collected bytes are too few (9 are needed); from 12 the message is
    // taken and 3 stay as the start of the next.
    if (quint64(buffer_.size()) < quint64(len) + 4)
        return NeedMore;
    message = buffer_.mid(4, len);
    buffer_.remove(0, qsizetype(len) + 4);
    return Message;
}

