// The private cupsd: configuration, the PDF queue, start, stop and waiting for the device file.
#include "support/privatecups.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <functional>

#include "support/testsupport.h"

namespace testsupport {

namespace {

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
    for (const char* sub : {"conf/ppd", "spool/tmp", "cache", "state", "log", "out"})
        QDir().mkpath(d + "/" + sub);
    // the filters run as another user when cupsd runs as root
    for (const QString& f : {d, d + "/conf", d + "/conf/ppd", d + "/spool", d + "/cache", d + "/state", d + "/log"})
        QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                     QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    QFile::setPermissions(d + "/spool/tmp", QFileDevice::Permissions(0x7777));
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
    WriteFile(d + "/conf/ppd/TramvikTest.ppd", kPpd);
    cupsd_.start(exe, {"-f", "-c", d + "/conf/cupsd.conf", "-s", d + "/conf/cups-files.conf"});
    if (!cupsd_.waitForStarted(10000)) {
        why_ = "cupsd does not start";
        return;
    }
    ok_ = WaitUntil([&] { return QFileInfo::exists(socket_) || cupsd_.state() == QProcess::NotRunning; }, 15000) &&
          cupsd_.state() == QProcess::Running;
    if (!ok_)
        why_ = "cupsd ended: " + ErrorLog();
}

PrivateCups::~PrivateCups()
{
    qunsetenv("CUPS_SERVER");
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
    qputenv("CUPS_SERVER", socket_.toLocal8Bit());
}

bool PrivateCups::WaitForDevice(int ms) const
{
    return WaitUntil([&] {
        const QByteArray bytes = ReadFile(device_);
        return bytes.startsWith("%PDF") && bytes.trimmed().endsWith("%%EOF");
    }, ms);
}

} // namespace testsupport
