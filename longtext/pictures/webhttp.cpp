// The HTTP download component: one address per run on a worker thread, bounded and verified.
#include "longtext/pictures/webhttp.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <cfenv>
#include <climits>
#include <cmath>

#include "platform/seams.h"

namespace {

QMutex gLimitsLock;
TWebLimits& Limits()
{
    static TWebLimits limits;
    return limits;
}

constexpr int kPollMs = 50;
constexpr qint64 kReadAheadBytes = 1024 * 1024;

// Every byte below 32 or from 128 up, and space # % * + < >, as %XX.
QByteArray EscapeExtra(const QByteArray& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 32 || b >= 128 || b == ' ' || b == '#' || b == '%' || b == '*' || b == '+' || b == '<' || b == '>') {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

qint64 RoundHalfEven(double v)
{
    const int old = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    std::fesetround(old);
    return static_cast<qint64>(r);
}

bool HostBypassed(const QString& host, const QString& bypass)
{
    for (const QString& raw : bypass.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        if (entry.compare(QLatin1String("<local>"), Qt::CaseInsensitive) == 0) {
            if (!host.contains(QLatin1Char('.')))
                return true;
            continue;
        }
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(entry),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(host).hasMatch())
            return true;
    }
    return false;
}

bool IsRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

TWebLimits WebLimits()
{
    QMutexLocker lock(&gLimitsLock);
    return Limits();
}

void SetWebLimits(const TWebLimits& limits)
{
    QMutexLocker lock(&gLimitsLock);
    Limits() = limits;
}

// ---------------------------------------------------------------- dates

namespace {

const char* const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The text up to `sep` (leading blanks skipped); `rest` gets what follows the separator.
QString NextToken(QString& rest, QChar sep)
{
    int start = 0;
    while (start < rest.size() && rest.at(start) == QLatin1Char(' '))
        ++start;
    const int at = rest.indexOf(sep, start);
    QString token;
    if (at < 0) {
        token = rest.mid(start);
        rest.clear();
    } else {
        token = rest.mid(start, at - start);
        rest = rest.mid(at + 1);
    }
    return token;
}

int MonthOf(const QString& token)
{
    for (int i = 0; i < 12; ++i)
        if (token.startsWith(QLatin1String(kMonthNames[i]), Qt::CaseInsensitive))
            return i + 1;
    return 0;
}

bool ToNumber(const QString& text, int& value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}

} // namespace

TDateTime HttpDateToDateTime(const QString& input)
{
    QString text = input.trimmed();
    if (text.isEmpty() || text.size() > 200)
        return 0;
    text.replace(QLatin1Char(','), QLatin1Char(' '));
    for (const char* day : kDayNames) {
        if (text.left(2).compare(QLatin1String(day, 2), Qt::CaseInsensitive) == 0) {
            const int space = text.indexOf(QLatin1Char(' '));
            text = space < 0 ? QString() : text.mid(space).trimmed();
            break;
        }
    }
    const int firstSpace = text.indexOf(QLatin1Char(' '));
    const int dash = text.indexOf(QLatin1Char('-'));
    const QChar sep = dash >= 1 && (firstSpace < 0 || dash < firstSpace) ? QLatin1Char('-') : QLatin1Char(' ');

    QString rest = text;
    int day = 1;
    int month = 0;
    {
        QString probe = rest;
        const QString first = NextToken(probe, sep);
        if (MonthOf(first) > 0) {
            month = MonthOf(NextToken(rest, sep));
            if (!ToNumber(NextToken(rest, sep), day))
                day = 1;
        } else {
            if (!ToNumber(NextToken(rest, sep), day))
                day = 1;
            month = MonthOf(NextToken(rest, sep));
        }
    }
    if (month == 0)
        return 0;
    QString token = NextToken(rest, QLatin1Char(' '));
    int year = 0;
    if (!ToNumber(token, year) || year == 1900) {
        QString yearText = rest;
        if (!ToNumber(NextToken(yearText, QLatin1Char(' ')), year))
            return 0;
        rest = token;
    }
    if (year < 80)
        year += 2000;
    else if (year < 100)
        year += 1900;
    int hour = 0, minute = 0, second = 0;
    if (rest.contains(QLatin1Char(':'))) {
        const QStringList hms = NextToken(rest, QLatin1Char(' ')).split(QLatin1Char(':'));
        if (!ToNumber(hms.value(0), hour))
            hour = 0;
        if (!ToNumber(hms.value(1), minute))
            minute = 0;
        if (!ToNumber(hms.value(2), second))
            second = 0;
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return 0;
    QDateTime utc(date, time, Qt::UTC);
    const QString zone = rest.trimmed();
    if (zone.size() > 4 && (zone.at(0) == QLatin1Char('+') || zone.at(0) == QLatin1Char('-'))) {
        int zh = 0, zm = 0;
        if (!ToNumber(zone.mid(1, 2), zh) || !ToNumber(zone.mid(3, 2), zm))
            return 0;
        const int offset = (zh * 60 + zm) * 60;
        utc = utc.addSecs(zone.at(0) == QLatin1Char('+') ? -offset : offset);
    }
    return FromQDateTime(utc.toLocalTime());
}

// ---------------------------------------------------------------- settings objects

void TacOutputFileAttributes::Assign(const TacOutputFileAttributes* source)
{
    if (!source) {
        Complete = {TacFileAttribute::atrArchive};
        Incomplete = {TacFileAttribute::atrArchive, TacFileAttribute::atrTemporary};
    } else {
        Complete = source->Complete;
        Incomplete = source->Incomplete;
    }
    Changed();
}

void TWebHTTPProxy::Assign(const TWebHTTPProxy* source)
{
    if (!source) {
        AccessType = TWebHTTPAccessType::atPreconfig;
        ProxyPort = 8080;
        ProxyServer.clear();
        ProxyBypass = QStringLiteral("127.0.0.1;");
        ProxyUsername.clear();
        ProxyPassword.clear();
        return;
    }
    AccessType = source->AccessType;
    ProxyPort = source->ProxyPort;
    ProxyServer = source->ProxyServer;
    ProxyBypass = source->ProxyBypass;
    ProxyUsername = source->ProxyUsername;
    ProxyPassword = source->ProxyPassword;
}

void TWebHTTPRange::Assign(const TWebHTTPRange* source)
{
    StartRange = source ? source->StartRange : 0;
    EndRange = source ? source->EndRange : 0;
}

void TWebHTTPTimeouts::Assign(const TWebHTTPTimeouts* source)
{
    ConnectTimeout = source ? source->ConnectTimeout : 0;
    ReceiveTimeout = source ? source->ReceiveTimeout : 0;
    SendTimeout = source ? source->SendTimeout : 0;
}

// ---------------------------------------------------------------- one run

// Everything one request needs, copied when it starts, and what it found.
// Shared by the component and its worker; the worker touches the component
// only through Synchronize.
struct TWebRun {
    TWebCustomHTTP* owner = nullptr;
    // settings
    QString url;
    bool post = false;
    QByteArray postData;
    QString acceptTypes, agent, referer;
    QStringList addHeaders;
    QString username, password;
    TWebHTTPAccessType accessType = TWebHTTPAccessType::atPreconfig;
    int proxyPort = 8080;
    QString proxyServer, proxyBypass, proxyUsername, proxyPassword;
    quint32 startRange = 0, endRange = 0;
    quint32 connectTimeout = 0, receiveTimeout = 0;
    TacCacheOptions cacheOptions;
    TacInternetOptions internetOptions;
    QString outputFileName;
    TacFileAttributes incomplete, complete;
    int bufferSize = 4096;
    bool workOffline = false;
    TWebLimits limits;
    bool hasHeaderInfo = false, hasProgress = false, hasPasswordRequest = false, hasProxyAuthentication = false;
    TWebRedirectedEvent onRedirected;
    TWebStatusEvent onStatus;

    // results
    int status = -1;
    QString contentType;
    qint64 contentLength = 0;
    qint64 bytesRead = 0;
    qint64 startTick = 0;
    bool continueDownload = true;
    bool toFile = false;
    bool haveStream = true;
    bool cutOff = false;   // refused or stopped by a limit: nothing is kept
    QByteArray memory;
    std::unique_ptr<QFile> file;

    void Status(TacEventThread& t, int code, const char* text)
    {
        if (onStatus && !t.Detached())
            onStatus(owner, code, QString::fromLatin1(text));
    }
    void DiscardStream()
    {
        memory.clear();
        memory.squeeze();
    }
};

namespace {

void ApplyReadOnly(QFile& file, bool readOnly)
{
    QFileDevice::Permissions p = file.permissions();
    if (readOnly)
        p &= ~(QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup | QFileDevice::WriteOther);
    else
        p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    file.setPermissions(p);
}

QNetworkProxy ChooseProxy(const TWebRun& run, const QUrl& url)
{
    QNetworkProxy proxy(QNetworkProxy::NoProxy);
    switch (run.accessType) {
    case TWebHTTPAccessType::atDirect:
        return proxy;
    case TWebHTTPAccessType::atUseProxy:
        proxy = QNetworkProxy(QNetworkProxy::HttpProxy, run.proxyServer, quint16(run.proxyPort));
        break;
    case TWebHTTPAccessType::atPreconfig:
        proxy = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url)).value(0);
        break;
    }
    if (proxy.type() == QNetworkProxy::NoProxy || proxy.type() == QNetworkProxy::DefaultProxy)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    if (HostBypassed(url.host(), run.proxyBypass))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    if (!run.proxyUsername.isEmpty() && !run.proxyPassword.isEmpty()) {
        proxy.setUser(run.proxyUsername);
        proxy.setPassword(run.proxyPassword);
    }
    return proxy;
}

} // namespace

// The request body on the worker thread.
void WebRunRequest(const std::shared_ptr<TWebRun>& shared, TacEventThread& t)
{
    TWebRun& run = *shared;
    TWebCustomHTTP* self = run.owner;
    bool aborted = false;
    auto check = [&] {
        if (t.Terminated())
            aborted = true;
        return aborted;
    };
    // The abort procedure: the stream goes, OnAborted on the main thread, no completion.
    auto abortProcedure = [&] {
        if (run.file) {
            run.file->close();
            run.file.reset();
        }
        run.DiscardStream();
        t.Synchronize([self] {
            self->CleanUpAfterAbort();
            if (self->OnAborted)
                self->OnAborted(self);
        });
        t.Abandon();
    };

    run.status = -1;
    run.startTick = TickCountMs();
    run.continueDownload = true;

    // The address.
    QString address = run.url;
    if (!address.contains(QLatin1String("://")))
        address = QStringLiteral("http://") + address;
    bool controls = false;
    for (QChar ch : address)
        controls = controls || ch.unicode() < 32 || ch.unicode() == 127;
    QUrl url(address, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    const bool schemeOk = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    // The lengths the address cracker takes.
    const bool sizesOk = url.scheme().size() <= 32 && url.host().size() <= 256 &&
                         url.userName(QUrl::FullyDecoded).size() <= 128 &&
                         url.password(QUrl::FullyDecoded).size() <= 128 &&
                         url.path(QUrl::FullyDecoded).size() <= 2048 && url.query(QUrl::FullyDecoded).size() <= 2048;
    if (!url.isValid() || !schemeOk || url.host().isEmpty() || !sizesOk || controls)
        return;   // status -1: unreachable, nothing read
    QString user = url.userName(QUrl::FullyDecoded);
    QString password = url.password(QUrl::FullyDecoded);
    if (user.isEmpty())
        user = run.username;
    if (password.isEmpty())
        password = run.password;
    QUrl target = url;
    target.setUserInfo(QString());
    target.setFragment(QString());
    if (url.hasQuery())
        target.setQuery(QString::fromLatin1(EscapeExtra(url.query(QUrl::FullyDecoded).toUtf8())), QUrl::StrictMode);
    if (check())
        return abortProcedure();

    QNetworkAccessManager nam;
    nam.setCookieJar(new QNetworkCookieJar(&nam));   // cookies live for this request only
    nam.setProxy(ChooseProxy(run, target));

    QNetworkRequest request(target);
    request.setHeader(QNetworkRequest::UserAgentHeader, run.agent);
    request.setRawHeader("Accept", run.acceptTypes.toUtf8());
    // Bodies arrive as sent, so every byte counted is a byte kept.
    request.setRawHeader("Accept-Encoding", "identity");
    if (!run.referer.isEmpty())
        request.setRawHeader("Referer", run.referer.toUtf8());
    if (run.workOffline)
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysCache);
    else if (run.cacheOptions.Has(TacCacheOption::coAlwaysReload))
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute,
                         !run.cacheOptions.Has(TacCacheOption::coNoCacheWrite));
    if (run.cacheOptions.Has(TacCacheOption::coPragmaNoCache))
        request.setRawHeader("Pragma", "no-cache");
    if (!run.internetOptions.Has(TacInternetOption::ioKeepConnection))
        request.setRawHeader("Connection", "close");
    if (run.internetOptions.Has(TacInternetOption::ioNoCookies)) {
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    }
    const bool manualRedirects = run.internetOptions.Has(TacInternetOption::ioNoAutoRedirect);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         manualRedirects ? QNetworkRequest::ManualRedirectPolicy
                                         : QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(run.limits.MaxRedirects);
    if (!run.limits.ExtraCaCertificatesPem.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        QList<QSslCertificate> cas = ssl.caCertificates();
        for (const QByteArray& pem : run.limits.ExtraCaCertificatesPem)
            cas += QSslCertificate::fromData(pem, QSsl::Pem);
        ssl.setCaCertificates(cas);
        request.setSslConfiguration(ssl);
    }
    // Extra header lines; a line holding CR LF gives several lines.
    for (const QString& entry : run.addHeaders) {
        for (const QString& line : entry.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
            const int colon = line.indexOf(QLatin1Char(':'));
            if (colon <= 0)
                continue;
            request.setRawHeader(line.left(colon).trimmed().toUtf8(), line.mid(colon + 1).trimmed().toUtf8());
        }
    }
    if (run.startRange != 0 || run.endRange != 0) {
        QByteArray range = "bytes=" + QByteArray::number(run.startRange) + '-';
        if (run.endRange != 0)
            range += QByteArray::number(run.endRange);
        request.setRawHeader("Range", range);
    }
    if (run.post)
        request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    if (check())
        return abortProcedure();

    const int inactivityMs = int(run.receiveTimeout ? std::min<quint32>(run.receiveTimeout, INT_MAX)
                                                    : quint32(run.limits.InactivityMs));
    const int connectMs = run.connectTimeout ? int(std::min<quint32>(run.connectTimeout, INT_MAX)) : inactivityMs;
    bool headerSeen = false;
    bool streamReady = false;
    bool stopped = false;       // we ended the transfer ourselves
    int redirects = 0;
    bool triedCredentials = false;
    bool triedProxyCredentials = false;
    qint64 lastActivity = TickCountMs();
    QString currentScheme = scheme;

    run.Status(t, 20, "Connecting to server");
    QNetworkReply* reply = run.post ? nam.post(request, run.postData) : nam.get(request);
    // Qt reads ahead only this far, so a stopped endless body leaves its connection idle
    // (and the manager's own thread ends at once).
    reply->setReadBufferSize(kReadAheadBytes);
    QEventLoop loop;

    auto stop = [&] {
        stopped = true;
        reply->abort();
    };

    auto openStream = [&] {
        streamReady = true;
        if ((run.status == 200 || run.status == 206) && !run.outputFileName.isEmpty()) {
            try {
                auto file = std::make_unique<TacFileStream>(run.outputFileName, true, TacFileStream::CreateAlways);
                if (run.incomplete.Has(TacFileAttribute::atrReadOnly))
                    ApplyReadOnly(*file, true);
                run.file = std::move(file);
                run.toFile = true;
                return;
            } catch (const std::exception&) {
                // no file to write into: a known length stops the download, else the body goes to memory
                if (run.contentLength > 0) {
                    run.haveStream = false;
                    stop();
                    return;
                }
            }
        }
        if (run.contentLength > 0)
            run.memory.reserve(int(std::min<qint64>(run.contentLength, run.limits.MaxBodyBytes)));
    };

    auto onHeaders = [&] {
        if (headerSeen || stopped || aborted)
            return;
        const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!code.isValid())
            return;
        const int status = code.toInt();
        if (!manualRedirects && IsRedirectStatus(status) && reply->hasRawHeader("Location"))
            return;   // the redirect is followed
        headerSeen = true;
        lastActivity = TickCountMs();
        run.status = status;
        run.Status(t, 40, "Receiving response");
        if (reply->hasRawHeader("Content-Type"))
            run.contentType = QString::fromLatin1(reply->rawHeader("Content-Type"));
        bool ok = false;
        run.contentLength = reply->hasRawHeader("Content-Length") ? reply->rawHeader("Content-Length").trimmed().toLongLong(&ok) : 0;
        if (!ok || run.contentLength < 0)
            run.contentLength = 0;
        if (run.contentLength > run.limits.MaxBodyBytes) {
            run.cutOff = true;
            stop();
            return;
        }
        if (check()) {
            reply->abort();
            return;
        }
        if (run.hasHeaderInfo) {
            QString raw = QStringLiteral("HTTP/1.1 %1 %2\r\n")
                              .arg(status)
                              .arg(QString::fromLatin1(
                                  reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray()));
            for (const auto& pair : reply->rawHeaderPairs())
                raw += QString::fromLatin1(pair.first) + QStringLiteral(": ") + QString::fromLatin1(pair.second) +
                       QStringLiteral("\r\n");
            auto header = [&](const char* name) { return QString::fromLatin1(reply->rawHeader(name)); };
            const QString language = header("Content-Language");
            const QString encoding = header("Content-Encoding");
            const QString location = header("Location");
            const QString eTag = header("ETag");
            const TDateTime date = HttpDateToDateTime(header("Date"));
            const TDateTime lastModified = HttpDateToDateTime(header("Last-Modified"));
            const TDateTime expires = HttpDateToDateTime(header("Expires"));
            bool continueDownload = true;
            const bool ran = t.Synchronize([&] {
                if (self->OnHeaderInfo)
                    self->OnHeaderInfo(self, status, raw, run.contentType, language, encoding, run.contentLength,
                                       location, date, lastModified, expires, eTag, continueDownload);
            });
            if (ran)
                run.continueDownload = continueDownload;
            if (!run.continueDownload) {
                stop();
                return;
            }
            if (check()) {
                reply->abort();
                return;
            }
        }
        openStream();
    };

    auto onData = [&] {
        if (!headerSeen)
            onHeaders();
        if (!streamReady || stopped || aborted)
            return;
        lastActivity = TickCountMs();
        while (reply->bytesAvailable() > 0 && !stopped && !aborted) {
            const QByteArray chunk = reply->read(run.bufferSize);
            if (chunk.isEmpty())
                break;
            if (run.bytesRead + chunk.size() > run.limits.MaxBodyBytes) {
                run.cutOff = true;
                stop();
                break;
            }
            run.bytesRead += chunk.size();
            if (run.file) {
                if (run.file->write(chunk) != chunk.size()) {
                    run.cutOff = true;
                    stop();
                    break;
                }
            } else {
                run.memory.append(chunk);
            }
            if (run.hasProgress) {
                t.Synchronize([&] {
                    if (!self->OnProgress)
                        return;
                    const qint64 elapsed = (TickCountMs() - run.startTick) / 1000;
                    const quint8 percents =
                        run.contentLength > 0
                            ? quint8(std::min<qint64>(255, RoundHalfEven(double(run.bytesRead) * 100.0 /
                                                                         double(run.contentLength))))
                            : 0;
                    const qint64 left =
                        run.contentLength > 0
                            ? RoundHalfEven(double(run.contentLength) / double(run.bytesRead) * double(elapsed)) - elapsed
                            : 0;
                    float rate = float(double(run.bytesRead) / 1024.0);
                    if (elapsed != 0)
                        rate /= float(elapsed);
                    self->transferRate_ = rate;
                    self->OnProgress(self, run.contentType, run.contentLength, run.bytesRead, elapsed, left, percents,
                                     rate, run.file ? nullptr : &run.memory);
                });
            }
            if (check())
                reply->abort();
        }
    };

    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, onHeaders);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, onData);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [&](qint64, qint64) { lastActivity = TickCountMs(); });
    // Redirects: at most MaxRedirects, never from https to http (Qt refuses those itself).
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl& location) {
        const QUrl next = reply->url().resolved(location);
        const QString nextScheme = next.scheme().toLower();
        const bool allowed = ++redirects <= run.limits.MaxRedirects &&
                             (nextScheme == currentScheme ||
                              (currentScheme == QLatin1String("http") && nextScheme == QLatin1String("https")));
        if (!allowed) {
            stop();
            return;
        }
        currentScheme = nextScheme;
        lastActivity = TickCountMs();
        run.Status(t, 110, "Redirect");
        if (run.onRedirected && !t.Detached())
            run.onRedirected(self, next.toString());
    });
    QObject::connect(&nam, &QNetworkAccessManager::authenticationRequired, reply,
                     [&](QNetworkReply*, QAuthenticator* auth) {
                         if (run.internetOptions.Has(TacInternetOption::ioNoAuthentication))
                             return;
                         if (!triedCredentials && (!user.isEmpty() || !password.isEmpty())) {
                             triedCredentials = true;
                             auth->setUser(user);
                             auth->setPassword(password);
                             return;
                         }
                         triedCredentials = true;
                         if (!run.hasPasswordRequest)
                             return;
                         bool tryAgain = false;
                         QString newUser, newPassword;
                         const QString realm = auth->realm();
                         t.Synchronize([&] {
                             if (!self->OnPasswordRequest)
                                 return;
                             self->OnPasswordRequest(self, realm, tryAgain);
                             newUser = self->Username;
                             newPassword = self->Password;
                         });
                         if (tryAgain && !t.Terminated()) {
                             user = newUser;
                             password = newPassword;
                             auth->setUser(user);
                             auth->setPassword(password);
                         }
                         lastActivity = TickCountMs();
                     });
    QObject::connect(&nam, &QNetworkAccessManager::proxyAuthenticationRequired, reply,
                     [&](const QNetworkProxy&, QAuthenticator* auth) {
                         if (run.internetOptions.Has(TacInternetOption::ioNoAuthentication))
                             return;
                         if (!triedProxyCredentials && !run.proxyUsername.isEmpty() && !run.proxyPassword.isEmpty()) {
                             triedProxyCredentials = true;
                             auth->setUser(run.proxyUsername);
                             auth->setPassword(run.proxyPassword);
                             return;
                         }
                         triedProxyCredentials = true;
                         if (!run.hasProxyAuthentication)
                             return;
                         bool tryAgain = false;
                         QString proxyUser = run.proxyUsername, proxyPassword = run.proxyPassword;
                         t.Synchronize([&] {
                             if (self->OnProxyAuthenticationRequest)
                                 self->OnProxyAuthenticationRequest(self, proxyUser, proxyPassword, tryAgain);
                         });
                         if (tryAgain && !t.Terminated()) {
                             run.proxyUsername = proxyUser;
                             run.proxyPassword = proxyPassword;
                             auth->setUser(proxyUser);
                             auth->setPassword(proxyPassword);
                         }
                         lastActivity = TickCountMs();
                     });

    // The watch: the terminated flag, silence and the whole request's time.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (reply->isFinished())
            return;
        if (check()) {
            reply->abort();
            return;
        }
        const qint64 now = TickCountMs();
        const int quiet = headerSeen ? inactivityMs : connectMs;
        if (now - lastActivity > quiet || now - run.startTick > run.limits.RequestMs) {
            if (headerSeen)
                run.cutOff = true;
            stop();
        }
    });
    poll.start(kPollMs);
    if (!reply->isFinished())
        loop.exec();
    poll.stop();

    if (!aborted && !stopped && !headerSeen) {
        // A reply that ended before its headers were seen (an error page of a refused request).
        const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (code.isValid() && reply->error() != QNetworkReply::OperationCanceledError) {
            onHeaders();
        }
    }
    if (!aborted && !stopped && headerSeen && streamReady)
        onData();
    const QNetworkReply::NetworkError error = reply->error();
    if (headerSeen && !run.cutOff && !stopped && error != QNetworkReply::NoError &&
        (run.status == 200 || run.status == 206) && run.contentLength <= 0 &&
        error != QNetworkReply::RemoteHostClosedError) {
        run.cutOff = true;   // a read failure without a known length
    }
    run.Status(t, 100, "Request complete");
    delete reply;
    run.Status(t, 70, "Handle closing");
    if (check())
        abortProcedure();
}

// ---------------------------------------------------------------- the component

TWebCustomHTTP::TWebCustomHTTP(QObject* owner)
    : TacLoginComponent(owner),
      fileAttributes_(std::make_unique<TacOutputFileAttributes>(this)),
      thread_(new TacCustomThread(this)),
      proxy_(std::make_unique<TWebHTTPProxy>(this)),
      range_(std::make_unique<TWebHTTPRange>(this)),
      timeouts_(std::make_unique<TWebHTTPTimeouts>(this))
{
    thread_->OnWaitTimeoutExpired = [this](TacCustomThread*, bool& terminate) { WaitTimeoutExpired(terminate); };
    thread_->SetOnException([this](TacCustomThread*, const QString&) {
        if (OnAnyError)
            OnAnyError(this);
    });
}

TWebCustomHTTP::~TWebCustomHTTP()
{
    // The worker is let go first; none of our handlers runs after this.
    delete thread_;
    thread_ = nullptr;
    CleanUp();
}

void TWebCustomHTTP::SetTransferBufferSize(qint64 size)
{
    bufferSize_ = int(std::clamp<qint64>(size, 255, INT_MAX));
}

TThreadPriority TWebCustomHTTP::ThreadPriority() const
{
    return thread_->Priority();
}

void TWebCustomHTTP::SetThreadPriority(TThreadPriority priority)
{
    thread_->SetPriority(priority);
}

bool TWebCustomHTTP::WaitThread() const
{
    return thread_->WaitThread;
}

void TWebCustomHTTP::SetWaitThread(bool value)
{
    thread_->WaitThread = value;
}

quint32 TWebCustomHTTP::WaitTimeout() const
{
    return thread_->WaitTimeout;
}

void TWebCustomHTTP::SetWaitTimeout(quint32 ms)
{
    thread_->WaitTimeout = ms;
}

bool TWebCustomHTTP::Execute(bool wait)
{
    if (busy_)
        return false;
    busy_ = true;
    inProgress_ = true;
    transferRate_ = -1;
    auto run = std::make_shared<TWebRun>();
    run->owner = this;
    run->url = URL;
    run->post = RequestMethod == TWebHTTPRequestMethod::rmPOST ||
                (RequestMethod == TWebHTTPRequestMethod::rmAutoDetect && !POSTData.isEmpty());
    run->postData = POSTData.toUtf8();
    run->acceptTypes = AcceptTypes;
    run->agent = Agent;
    run->referer = Referer;
    run->addHeaders = AddHeaders;
    run->username = Username;
    run->password = Password;
    run->accessType = proxy_->AccessType;
    run->proxyPort = proxy_->ProxyPort;
    run->proxyServer = proxy_->ProxyServer;
    run->proxyBypass = proxy_->ProxyBypass;
    run->proxyUsername = proxy_->ProxyUsername;
    run->proxyPassword = proxy_->ProxyPassword;
    run->startRange = range_->StartRange;
    run->endRange = range_->EndRange;
    run->connectTimeout = timeouts_->ConnectTimeout;
    run->receiveTimeout = timeouts_->ReceiveTimeout;
    run->cacheOptions = CacheOptions;
    run->internetOptions = InternetOptions;
    run->outputFileName = OutputFileName;
    run->incomplete = fileAttributes_->Incomplete;
    run->complete = fileAttributes_->Complete;
    run->bufferSize = bufferSize_;
    run->workOffline = WorkOffline;
    run->limits = WebLimits();
    run->hasHeaderInfo = bool(OnHeaderInfo);
    run->hasProgress = bool(OnProgress);
    run->hasPasswordRequest = bool(OnPasswordRequest);
    run->hasProxyAuthentication = bool(OnProxyAuthenticationRequest);
    run->onRedirected = OnRedirected;
    run->onStatus = OnStatus;
    run_ = run;
    thread_->SetOnExecute([run](TacEventThread& t) { WebRunRequest(run, t); });
    thread_->SetOnTerminate([this, run](TacCustomThread*) { Complete(run); });

    QPointer<TacCustomThread> thread(thread_);
    const bool oldWait = thread_->WaitThread;
    if (wait)
        thread_->WaitThread = true;
    const bool result = thread_->Execute();
    if (thread)
        thread->WaitThread = oldWait;
    return result;
}

void TWebCustomHTTP::Abort()
{
    if (busy_)
        thread_->Terminate(false);
}

void TWebCustomHTTP::CleanUpAfterAbort()
{
    CleanUp();
}

void TWebCustomHTTP::CleanUp()
{
    if (run_) {
        if (run_->file) {
            run_->file->close();
            run_->file.reset();
        }
        run_->DiscardStream();
        run_.reset();
    }
    busy_ = false;
    inProgress_ = false;
}

void TWebCustomHTTP::WaitTimeoutExpired(bool& terminateThread)
{
    if (OnWaitTimeoutExpired)
        OnWaitTimeoutExpired(this, terminateThread);
    if (terminateThread)
        CleanUp();
}

void TWebCustomHTTP::Complete(const std::shared_ptr<TWebRun>& shared)
{
    TWebRun& run = *shared;
    QPointer<TWebCustomHTTP> self(this);
    inProgress_ = false;
    const bool haveStream = run.haveStream && (run.file || !run.cutOff);
    bool success = (run.status == 200 || run.status == 206) && !run.cutOff;
    if (success && run.contentLength > 0 && haveStream && run.bytesRead != run.contentLength)
        success = false;
    auto removeFile = [&] {
        if (run.file) {
            run.file->close();
            ApplyReadOnly(*run.file, false);
            run.file->remove();
            run.file.reset();
        }
    };

    if (run.continueDownload) {
        if (success) {
            if (!run.haveStream) {
                if (OnAnyError)
                    OnAnyError(this);
                if (self && OnOutputFileError)
                    OnOutputFileError(this);
                if (self)
                    CleanUp();
                return;
            }
            const QByteArray* stream = &run.memory;
            if (run.file) {
                run.file->close();
                if (run.complete != run.incomplete)
                    ApplyReadOnly(*run.file, run.complete.Has(TacFileAttribute::atrReadOnly));
                run.file.reset();
                stream = nullptr;
            }
            if (OnDone)
                OnDone(this, run.contentType, run.bytesRead, stream);
        } else {
            if (run.cutOff) {
                run.DiscardStream();   // nothing of a refused body is kept
                removeFile();
            }
            const QByteArray* stream = run.file ? nullptr : &run.memory;
            if (run.status == 200 || run.status == 206) {
                removeFile();
                if (OnConnLost)
                    OnConnLost(this, run.contentType, run.contentLength, run.bytesRead, stream);
            } else if (run.status == -1) {
                if (OnHostUnreachable)
                    OnHostUnreachable(this);
            } else {
                removeFile();
                if (OnHTTPError)
                    OnHTTPError(this, run.status, &run.memory);
            }
            if (self && OnAnyError)
                OnAnyError(this);
        }
    }
    if (!self)
        return;
    if (run_ == shared)
        CleanUp();
    if (!run.continueDownload && OnDoneInterrupted)
        OnDoneInterrupted(this);
}
