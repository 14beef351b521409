// The private cupsd: configuration, the PDF queue, start, stop and waiting for the device file.
#include "support/privatecups.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <cstring>
#include <cups/cups.h>
#include <functional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "support/testsupport.h"

namespace testsupport {

namespace {

// Checks first, then sleeps 100 ms between checks, and checks once more at the end: with `ms` 250
// it looks after 0, 100, 200 and 300 ms, with 0 just once. Only the sleeps are counted, so slow
// checks make the wait longer than `ms`. Handling events in between lets a QProcess notice that
// its program ended.
bool WaitUntil(const std::function<bool()>& done, int ms)
{
    for (int waited = 0; waited < ms; waited += 100) {
        if (done())
            return true;
        QCoreApplication::processEvents();
        QThread::msleep(100);
    }
    return done();
}

// The "-" in cupsFilter2 names no program at cost 0, so the PDF made for the queue reaches the
// device without a further conversion. The single page size is A4 in points, 595 x 842.
const char* const kPpd =
    "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
    "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"TRAMVIK.PPD\"\n"
    "*Manufacturer: \"Tramvik\"\n*Product: \"(Tramvik Test)\"\n*ModelName: \"Tramvik Test\"\n"
    "*ShortNickName: \"Tramvik Test\"\n*NickName: \"Tramvik Test PDF\"\n"
    "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n"
    "*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n"
    "*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
    "*cupsFilter2: \"application/vnd.cups-pdf application/pdf 0 -\"\n"
    "*OpenUI *PageSize/Page Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
    "*DefaultPageSize: A4\n*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
    "*CloseUI: *PageSize\n*OpenUI *PageRegion: PickOne\n"
    "*OrderDependency: 10 AnySetup *PageRegion\n*DefaultPageRegion: A4\n"
    "*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageRegion\n"
    "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"0 0 595 842\"\n"
    "*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n";

} // namespace

void UseCupsServer(const QByteArray& server)
{
    // The variable is set for the whole process, but the reset below reaches the calling thread
    // only: another thread that has used CUPS already has to make this call itself.
    if (server.isEmpty())
        qunsetenv("CUPS_SERVER");
    else
        qputenv("CUPS_SERVER", server);
    cupsSetServer(nullptr);
}

// Each step that fails leaves `ok_` false and a reason in `why_`. The configuration, queue and PPD
// have to be on disk before cupsd starts, as it reads them then.
PrivateCups::PrivateCups() : dir_(QDir::tempPath() + "/tramvikcups-XXXXXX")
{
    const QString exe = QStandardPaths::findExecutable("cupsd", {"/usr/sbin", "/sbin", "/usr/local/sbin"});
    if (exe.isEmpty()) {
        why_ = "cupsd is not installed";
        return;
    }
    if (!QFileInfo::exists("/usr/lib/cups/filter/pdftopdf")) {
        why_ = "the CUPS filters are not installed";
        return;
    }
    const QString d = dir_.path();
    socket_ = d + "/cups.sock";
    device_ = d + "/out/device.pdf";
    // mkpath makes the parents too, so "conf/ppd" also gives "conf" and "spool/tmp" gives "spool".
    for (const char* sub : {"conf/ppd", "spool/tmp", "cache", "state", "log", "out"})
        QDir().mkpath(d + "/" + sub);
    // the filters run as another user when cupsd runs as root
    for (const QString& f : {d, d + "/conf", d + "/conf/ppd", d + "/spool", d + "/cache", d + "/state", d + "/log"})
        QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                     QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    // Qt's permission flags take one hex digit each for owner, current user, group and others, so
    // 0x7777 lets everyone read, write and enter. Filters running as another user put their
    // temporary files here.
    QFile::setPermissions(d + "/spool/tmp", QFileDevice::Permissions(0x7777));
    // FileDevice Yes is what lets the queue use a "file:" address as its device.
    WriteFile(d + "/conf/cups-files.conf",
              QStringLiteral("FileDevice Yes\nServerRoot %1/conf\nRequestRoot %1/spool\n"
                             "TempDir %1/spool/tmp\nCacheDir %1/cache\nStateDir %1/state\n"
                             "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                             "AccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                             "PageLog %1/log/page_log\nPrintcap %1/printcap\n")
                  .arg(d)
                  .toUtf8());
    WriteFile(d + "/conf/cupsd.conf",
              QStringLiteral("Listen %1\nBrowsing Off\nWebInterface No\nLogLevel info\n"
                             "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                             "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n")
                  .arg(socket_)
                  .toUtf8());
    WriteFile(d + "/conf/printers.conf",
              QStringLiteral("<DefaultPrinter TramvikTest>\nInfo Tramvik Test\nDeviceURI file:%1\n"
                             "State Idle\nAccepting Yes\n</DefaultPrinter>\n")
                  .arg(device_)
                  .toUtf8());
    // cupsd finds a queue's PPD by the queue's name, so this file name and the one in
    // printers.conf have to change together.
    WriteFile(d + "/conf/ppd/TramvikTest.ppd", kPpd);
    // With -f cupsd stays in the foreground, so `cupsd_` follows the server itself; a cupsd that
    // went to the background would look ended here.
    cupsd_.start(exe, {"-f", "-c", d + "/conf/cupsd.conf", "-s", d + "/conf/cups-files.conf"});
    if (!cupsd_.waitForStarted(10000)) {
        why_ = "cupsd does not start";
        return;
    }
    // The socket file shows that cupsd listens. Waiting for its end as well reports a refused
    // configuration at once instead of after 15 seconds, and the second state check tells the two
    // outcomes apart.
    ok_ = WaitUntil([&] { return QFileInfo::exists(socket_) || cupsd_.state() == QProcess::NotRunning; }, 15000) &&
          cupsd_.state() == QProcess::Running;
    if (!ok_)
        why_ = "cupsd ended: " + ErrorLog();
}

// cupsd has to be gone before the members are destroyed, since `dir_` removes the folder it works
// in. It gets 10 seconds to end by itself before it is killed; the last wait returns at once if it
// has ended already.
PrivateCups::~PrivateCups()
{
    UseCupsServer({});
    if (cupsd_.state() != QProcess::NotRunning) {
        cupsd_.terminate();
        if (!cupsd_.waitForFinished(10000))
            cupsd_.kill();
        cupsd_.waitForFinished(5000);
    }
}

QString PrivateCups::ErrorLog() const
{
    return QString::fromUtf8(ReadFile(dir_.path() + "/log/error_log").right(2000));
}

void PrivateCups::Use() const
{
    UseCupsServer(socket_.toLocal8Bit());
}

// The device file grows while the job is written, so its beginning alone proves nothing: the end
// mark has to be there too, apart from white space after it.
bool PrivateCups::WaitForDevice(int ms) const
{
    return WaitUntil([&] {
        const QByteArray bytes = ReadFile(device_);
        return bytes.startsWith("%PDF") && bytes.trimmed().endsWith("%%EOF");
    }, ms);
}

namespace {

// Gives a listening or a connected socket that the caller closes, or -1 with nothing left open.
// The path has to be shorter than `sun_path`, so that the zeroed address still ends it with a null
// byte.
int UnixSocket(const QByteArray& path, bool listen)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || size_t(path.size()) >= sizeof address.sun_path) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const auto* a = reinterpret_cast<const sockaddr*>(&address);
    const bool done = listen ? ::bind(fd, a, sizeof address) == 0 && ::listen(fd, 16) == 0
                             : ::connect(fd, a, sizeof address) == 0;
    if (!done) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// send may take only part of the data, so it goes on from where the last call stopped.
// MSG_NOSIGNAL turns a closed peer into a false result instead of a SIGPIPE that would end the
// test program.
bool WriteAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// The longest end of `bytes` that begins `marker` (and is shorter than it).
qsizetype MarkerStartAtEnd(const QByteArray& bytes, const QByteArray& marker)
{
    // Tries the longest beginning first: for the marker "%%EOF" and bytes ending in "a%%" it tries
    // 4 and 3, then returns 2. Starting with the shortest would return 1 and let the first "%" go.
    for (qsizetype n = std::min(bytes.size(), marker.size() - 1); n > 0; --n)
        if (bytes.endsWith(marker.left(n)))
            return n;
    return 0;
}

} // namespace

StallingRelay::StallingRelay(const PrivateCups& cups, const QByteArray& marker, int holdMs)
    : server_(QFile::encodeName(cups.socket())), socket_(QFile::encodeName(cups.folder() + "/relay.sock")),
      marker_(marker), holdMs_(holdMs)
{
    listener_ = UnixSocket(socket_, true);
    // The socket listens before the thread starts, so ok() is settled and clients can connect as
    // soon as the constructor returns.
    if (listener_ >= 0)
        thread_ = std::thread([this] { Run(); });
}

// The thread polls `listener_` until it is joined, so the socket is closed only afterwards. The
// join takes up to one poll timeout, plus any hold under way.
StallingRelay::~StallingRelay()
{
    UseCupsServer({});
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listener_ >= 0)
        ::close(listener_);
}

void StallingRelay::Use() const
{
    UseCupsServer(socket_);
}

void StallingRelay::Run()
{
    // one client and its cupsd connection; `held` is a beginning of the marker at the end
    // of what the client sent so far, passed on once the rest shows whether it is one
    struct Pair {
        int client, server;
        QByteArray held;
    };
    std::vector<Pair> pairs;
    const auto closePair = [&](size_t i) {
        ::close(pairs[i].client);
        ::close(pairs[i].server);
        pairs.erase(pairs.begin() + qsizetype(i));
    };
    char buffer[65536];
    while (!stop_) {
        // Rebuilt each round because pairs come and go: the listener is at 0, pair i has its
        // client at 1 + 2i and its server at 2 + 2i.
        std::vector<pollfd> fds{{listener_, POLLIN, 0}};
        for (const Pair& p : pairs) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.server, POLLIN, 0});
        }
        // The timeout also bounds how long a set `stop_` goes unseen.
        const int ready = ::poll(fds.data(), fds.size(), 50);
        if (ready == 0) {
            // the client waits: what was held is no marker (a failed write shows as the
            // connection's end at the next poll)
            for (Pair& p : pairs) {
                // Without this, a client whose request happens to end like the start of the marker
                // would wait for an answer to bytes cupsd never got.
                WriteAll(p.server, p.held.constData(), p.held.size());
                p.held.clear();
            }
            continue;
        }
        if (ready < 0)
            continue;   // a signal: poll again
        // Runs backwards because closePair erases: only pairs already handled move, and the lower
        // indexes still match `fds`. Five entries mean two pairs, handled as 1, then 0.
        for (size_t i = (fds.size() - 1) / 2; i-- > 0;) {
            const pollfd& fromClient = fds[1 + 2 * i];
            const pollfd& fromServer = fds[2 + 2 * i];
            bool open = true;
            // A hang-up is read as well, since data may still be waiting; recv gives 0 once it is
            // used up, and then both sides are closed.
            if (fromServer.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(pairs[i].server, buffer, sizeof buffer, 0);
                open = n > 0 && WriteAll(pairs[i].client, buffer, n);
            }
            if (open && (fromClient.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(pairs[i].client, buffer, sizeof buffer, 0);
                open = n > 0;
                // Putting the held bytes in front finds a marker split over two reads: "%%" held
                // and "EOF" read now give "%%EOF".
                QByteArray bytes = pairs[i].held + QByteArray(buffer, open ? n : 0);
                pairs[i].held.clear();
                // For the marker "%%EOF", "ab%%EOFcd" sends "ab", waits, sends "%%EOF" and
                // searches on in "cd". The sleep is on the relay's only thread, so the other
                // connections stand still too.
                for (qsizetype at; open && (at = bytes.indexOf(marker_)) >= 0;) {
                    open = WriteAll(pairs[i].server, bytes.constData(), at);
                    ++holds_;
                    std::this_thread::sleep_for(std::chrono::milliseconds(holdMs_));
                    open = open && WriteAll(pairs[i].server, bytes.constData() + at, marker_.size());
                    bytes.remove(0, at + marker_.size());
                }
                // No whole marker is left here, so at most its length less one is kept back and
                // the rest goes on now.
                const qsizetype keep = MarkerStartAtEnd(bytes, marker_);
                pairs[i].held = bytes.right(keep);
                open = open && WriteAll(pairs[i].server, bytes.constData(), bytes.size() - keep);
            }
            if (!open)
                closePair(i);
        }
        // Accepting comes after the loop above, so that `pairs` still matches `fds` there. Each
        // client gets its own connection to cupsd; if that fails, the client is closed at once
        // rather than left waiting.
        if (fds[0].revents & POLLIN) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            const int server = client >= 0 ? UnixSocket(server_, false) : -1;
            if (server >= 0)
                pairs.push_back({client, server, {}});
            else if (client >= 0)
                ::close(client);
        }
    }
    while (!pairs.empty())
        closePair(pairs.size() - 1);
}

} // namespace testsupport
