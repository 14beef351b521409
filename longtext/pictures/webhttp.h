// The HTTP download component: one address per run on a worker thread, bounded and verified.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <memory>

#include "longtext/pictures/inetbase.h"
#include "longtext/pictures/inetthread.h"
#include "platform/numfmt.h"

// HTTP download component on Qt Network: one URL per run, fetched on a worker
// thread, results handed to event handlers on the main thread. Only http and
// https; certificates are always verified; bodies, redirects and time are
// bounded by the limits below.

// A small set of enumeration values.
template <class E>
class TacSet {
public:
    TacSet() = default;
    TacSet(std::initializer_list<E> values)
    {
        for (E v : values)
            Include(v);
    }
    bool Has(E v) const { return bits_ & (1u << unsigned(v)); }
    TacSet& Include(E v)
    {
        bits_ |= 1u << unsigned(v);
        return *this;
    }
    TacSet& Exclude(E v)
    {
        bits_ &= ~(1u << unsigned(v));
        return *this;
    }
    bool operator==(const TacSet& o) const { return bits_ == o.bits_; }
    bool operator!=(const TacSet& o) const { return bits_ != o.bits_; }

private:
    quint32 bits_ = 0;
};

enum class TacCacheOption {
    coAlwaysReload,
    coReloadIfNoExpireInformation,
    coReloadUpdatedObjects,
    coPragmaNoCache,
    coNoCacheWrite,
    coCreateTempFilesIfCantCache,
    coUseCacheIfNetFail,
};
using TacCacheOptions = TacSet<TacCacheOption>;

enum class TacInternetOption {
    ioIgnoreCertificateInvalid,       // not honoured: certificates are always verified
    ioIgnoreCertificateDateInvalid,   // not honoured
    ioIgnoreRedirectToHTTP,           // not honoured: https never goes back to http
    ioIgnoreRedirectToHTTPS,
    ioKeepConnection,
    ioNoAuthentication,
    ioNoAutoRedirect,
    ioNoCookies,
};
using TacInternetOptions = TacSet<TacInternetOption>;

enum class TacFileAttribute { atrArchive, atrHidden, atrReadOnly, atrSystem, atrTemporary, atrOffline };
using TacFileAttributes = TacSet<TacFileAttribute>;

enum class TWebHTTPRequestMethod { rmAutoDetect, rmGET, rmPOST };
enum class TWebHTTPAccessType { atPreconfig, atDirect, atUseProxy };

// Bounds of every download. Tests lower them.
struct TWebLimits {
    qint64 MaxBodyBytes = 20 * 1024 * 1024;   // counted as delivered (decompressed)
    int MaxRedirects = 5;
    int InactivityMs = 15000;                 // used when the time-outs are 0
    int RequestMs = 60000;                    // a whole request at most
    QList<QByteArray> ExtraCaCertificatesPem; // trusted besides the system's (tests)
};
TWebLimits WebLimits();
void SetWebLimits(const TWebLimits& limits);

// A date of the three HTTP forms as local time; 0 for anything else.
TDateTime HttpDateToDateTime(const QString& text);

class TacOutputFileAttributes : public TacPersistent {
public:
    using TacPersistent::TacPersistent;
    TacFileAttributes Complete{TacFileAttribute::atrArchive};
    TacFileAttributes Incomplete{TacFileAttribute::atrArchive, TacFileAttribute::atrTemporary};
    void SetComplete(TacFileAttributes v) { Complete = v; Changed(); }
    void SetIncomplete(TacFileAttributes v) { Incomplete = v; Changed(); }
    // Nothing resets the defaults; another object is copied.
    void Assign(const TacOutputFileAttributes* source);

private:
    void Changed() {}
};

class TWebHTTPProxy : public TacPersistent {
public:
    using TacPersistent::TacPersistent;
    TWebHTTPAccessType AccessType = TWebHTTPAccessType::atPreconfig;
    int ProxyPort = 8080;
    QString ProxyServer;
    QString ProxyBypass = QStringLiteral("127.0.0.1;");
    QString ProxyUsername;
    QString ProxyPassword;
    void Assign(const TWebHTTPProxy* source);
    // Server and bypass are stored only for a named proxy.
    bool StoresServer() const { return AccessType == TWebHTTPAccessType::atUseProxy; }
};

class TWebHTTPRange : public TacPersistent {
public:
    using TacPersistent::TacPersistent;
    quint32 StartRange = 0;
    quint32 EndRange = 0;
    void Assign(const TWebHTTPRange* source);
};

class TWebHTTPTimeouts : public TacPersistent {
public:
    using TacPersistent::TacPersistent;
    quint32 ConnectTimeout = 0;
    quint32 ReceiveTimeout = 0;
    quint32 SendTimeout = 0;
    void Assign(const TWebHTTPTimeouts* source);
};

class TWebCustomHTTP;
struct TWebRun;
struct TWebHost;
// The request body on the worker thread, in the network module (libpartlist_web.so, webrun.h):
// fetches run->url with Qt Network and fills run's results.
extern "C" void PartlistWebRunRequest(const TWebHost* host, TWebRun* run, TacEventThread* thread);

// Events; all but OnRedirected and OnStatus run on the main thread. A stream
// argument is the body read so far (nullptr when there is none).
using TWebHeaderInfoEvent = std::function<void(
    TWebCustomHTTP* sender, int errorCode, const QString& rawHeadersCRLF, const QString& contentType,
    const QString& contentLanguage, const QString& contentEncoding, qint64 contentLength, const QString& location,
    TDateTime date, TDateTime lastModified, TDateTime expires, const QString& eTag, bool& continueDownload)>;
using TWebProgressEvent = std::function<void(TWebCustomHTTP* sender, const QString& contentType, qint64 dataSize,
                                             qint64 bytesRead, qint64 elapsedTime, qint64 estimatedTimeLeft,
                                             quint8 percentsDone, float transferRate, const QByteArray* stream)>;
using TWebDoneEvent = std::function<void(TWebCustomHTTP* sender, const QString& contentType, qint64 fileSize,
                                         const QByteArray* stream)>;
using TWebConnLostEvent = std::function<void(TWebCustomHTTP* sender, const QString& contentType, qint64 fileSize,
                                             qint64 bytesRead, const QByteArray* stream)>;
using TWebHTTPErrorEvent = std::function<void(TWebCustomHTTP* sender, int errorCode, const QByteArray* stream)>;
using TWebNotifyEvent = std::function<void(TWebCustomHTTP* sender)>;
using TWebPasswordRequestEvent = std::function<void(TWebCustomHTTP* sender, const QString& realm, bool& tryAgain)>;
using TWebProxyAuthenticationEvent = std::function<void(TWebCustomHTTP* sender, QString& proxyUsername,
                                                        QString& proxyPassword, bool& tryAgain)>;
using TWebRedirectedEvent = std::function<void(TWebCustomHTTP* sender, const QString& newURL)>;
using TWebWaitTimeoutEvent = std::function<void(TWebCustomHTTP* sender, bool& terminateThread)>;
using TWebStatusEvent = std::function<void(TWebCustomHTTP* sender, int statusCode, const QString& statusText)>;

class TWebCustomHTTP : public TacLoginComponent {
    Q_OBJECT
public:
    explicit TWebCustomHTTP(QObject* owner = nullptr);
    ~TWebCustomHTTP() override;

    // False at once while a run is busy, or when the network module cannot be
    // opened (ErrorText says why); otherwise starts it (with `wait` this call
    // waits for it, events processed meanwhile).
    bool Execute(bool wait = false);
    // Why the last Execute could not start, in German; empty when it started.
    const QString& ErrorText() const { return errorText_; }
    // Asks the running request to stop; OnAborted follows.
    void Abort();
    bool Busy() const { return busy_; }
    bool InProgress() const { return inProgress_; }
    // -1 from Execute until the first progress.
    float TransferRate() const { return transferRate_; }
    // The abort's clean-up on the main thread (called by the worker through Synchronize).
    void CleanUpAfterAbort();

    QString URL;
    TWebHTTPRequestMethod RequestMethod = TWebHTTPRequestMethod::rmAutoDetect;
    QString POSTData;
    QString AcceptTypes = QStringLiteral("text/html, */*");
    QString Agent = QStringLiteral("Spezies 8472");
    QString Referer;
    QStringList AddHeaders;
    TWebHTTPProxy& Proxy() { return *proxy_; }
    TWebHTTPRange& Range() { return *range_; }
    TWebHTTPTimeouts& Timeouts() { return *timeouts_; }
    TacOutputFileAttributes& OutputFileAttributes() { return *fileAttributes_; }
    TacCacheOptions CacheOptions{TacCacheOption::coReloadIfNoExpireInformation, TacCacheOption::coReloadUpdatedObjects,
                                 TacCacheOption::coCreateTempFilesIfCantCache};
    TacInternetOptions InternetOptions{TacInternetOption::ioKeepConnection};
    QString OutputFileName;
    int TransferBufferSize() const { return bufferSize_; }
    void SetTransferBufferSize(qint64 size);   // kept within 255 .. 2^31 - 1
    TThreadPriority ThreadPriority() const;
    void SetThreadPriority(TThreadPriority priority);
    bool WaitThread() const;
    void SetWaitThread(bool value);
    quint32 WaitTimeout() const;
    void SetWaitTimeout(quint32 ms);
    bool WorkOffline = false;

    TWebHeaderInfoEvent OnHeaderInfo;
    TWebProgressEvent OnProgress;
    TWebDoneEvent OnDone;
    TWebNotifyEvent OnDoneInterrupted;
    TWebConnLostEvent OnConnLost;
    TWebHTTPErrorEvent OnHTTPError;
    TWebNotifyEvent OnHostUnreachable;
    TWebNotifyEvent OnAnyError;
    TWebNotifyEvent OnOutputFileError;
    TWebNotifyEvent OnAborted;
    TWebPasswordRequestEvent OnPasswordRequest;
    TWebProxyAuthenticationEvent OnProxyAuthenticationRequest;
    TWebRedirectedEvent OnRedirected;   // worker thread
    TWebWaitTimeoutEvent OnWaitTimeoutExpired;
    TWebStatusEvent OnStatus;           // worker thread

    TacCustomThread& Thread() { return *thread_; }

private:
    friend struct TWebRun;
    friend void ::PartlistWebRunRequest(const TWebHost* host, TWebRun* run, TacEventThread* thread);
    void Complete(const std::shared_ptr<TWebRun>& run);
    void CleanUp();
    void WaitTimeoutExpired(bool& terminateThread);

    std::unique_ptr<TacOutputFileAttributes> fileAttributes_;
    TacCustomThread* thread_;
    std::unique_ptr<TWebHTTPProxy> proxy_;
    std::unique_ptr<TWebHTTPRange> range_;
    std::unique_ptr<TWebHTTPTimeouts> timeouts_;
    int bufferSize_ = 4096;
    bool busy_ = false;
    bool inProgress_ = false;
    float transferRate_ = -1;
    QString errorText_;
    std::shared_ptr<TWebRun> run_;
};

// The published form.
class TWebHTTP : public TWebCustomHTTP {
    Q_OBJECT
public:
    using TWebCustomHTTP::TWebCustomHTTP;
};
