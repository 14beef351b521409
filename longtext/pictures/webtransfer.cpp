// The network module of the HTTP download: one request through Qt Network, opened on first use.
#include "longtext/pictures/webrun.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <cfenv>
#include <climits>
#include <cmath>

// Built as libpartlist_web.so with Qt Network, so that the program maps Qt Network
// (and the Kerberos and proxy libraries it brings) only for the first download.

namespace {

// Runs one HTTP or HTTPS request to its end on the calling thread. The address is checked and
// cleaned, a QNetworkRequest is built from the run's settings, and a local event loop then drives
// the transfer through callbacks. The headers settle status, length and destination before body
// chunks go to run.file or run.memory. The callbacks share a few flags: aborted means the thread
// was terminated and leads to abortProcedure, while stopped means the code here ended the transfer
// and the normal ending still follows. Event handlers held by the component are run through the
// host table's Synchronize.
constexpr int kPollMs = 50;
constexpr qint64 kReadAheadBytes = 1024 * 1024;

// Every byte below 32 or from 128 up, and space # % * + < >, as %XX.
QByteArray EscapeExtra(const QByteArray& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    // Reserved for the worst case, in which every byte turns into three characters.
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        // Plain char may be signed; without the cast a byte such as 0xC3 would be negative, pass
        // the b < 32 test by accident and give a wrong index into hex.
        const auto b = static_cast<unsigned char>(ch);
        if (b < 32 || b >= 128 || b == ' ' || b == '#' || b == '%' || b == '*' || b == '+' || b == '<' || b == '>') {
            out += '%';
            // High half first: 0xC3 gives 12 and 3, so "%C3". A percent sign is escaped too, so
            // the input must be decoded text; "%20" passed in would come out as "%2520".
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

// Rounds ties to the even neighbour: 2.5 gives 2 and 3.5 gives 4. nearbyint follows the thread's
// current rounding mode, so the mode is set for this one call and put back afterwards. The value
// must be finite and fit a qint64, or the cast is undefined.
qint64 RoundHalfEven(double v)
{
    const int old = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    std::fesetround(old);
    return static_cast<qint64>(r);
}

// Tests the host against a semicolon-separated list, ignoring case. With "<local>;*.example.org",
// the host "printer" matches because it has no dot and "a.example.org" matches the pattern, but
// "example.org" does not, since a pattern must cover the whole host. An empty list bypasses
// nothing.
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

// Other 3xx codes, such as 304, are not in the list and so count as final answers in onHeaders.
bool IsRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Picks the proxy for one address. The bypass list applies to a configured proxy and to the
// system's one alike, and credentials are set only when both user and password are present.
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
        // Takes the first proxy the system offers. An empty list gives a default-constructed proxy
        // of type DefaultProxy, which the test below turns into a direct connection.
        proxy = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url)).value(0);
        break;
    }
    // NoProxy is returned explicitly because DefaultProxy would let Qt fall back to the
    // application-wide proxy.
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

// Blocks until the request is over and leaves its outcome in the run. The three pointers are
// dereferenced without a test, so they must be valid for the whole call. C linkage keeps the
// exported name unmangled, so it can be looked up by this plain name.
extern "C" void PartlistWebRunRequest(const TWebHost* host, TWebRun* runPointer, TacEventThread* thread)
{
    const TWebHost& h = *host;
    TWebRun& run = *runPointer;
    TacEventThread& t = *thread;
    TWebCustomHTTP* self = run.owner;
    bool aborted = false;
    // Latches: once the terminated flag has been seen, aborted stays true for the rest of the
    // call.
    auto check = [&] {
        if (t.Terminated())
            aborted = true;
        return aborted;
    };
    // The abort procedure: the stream goes, OnAborted on the main thread, no completion.
    auto abortProcedure = [&] {
        // The file is closed and released before the component's clean-up runs below, so this code
        // no longer holds it open by then.
        if (run.file) {
            run.file->close();
            run.file.reset();
        }
        run.DiscardStream();
        // The owner and the clean-up function are captured by value, so the method does not refer
        // to this stack frame. Clean-up comes before OnAborted, so the handler finds the component
        // already tidied.
        h.Synchronize(t, [self, cleanUp = h.CleanUpAfterAbort] {
            cleanUp(self);
            if (self->OnAborted)
                self->OnAborted(self);
        });
        t.Abandon();
    };

    // An early return leaves this -1 as the result. startTick is the base for both the
    // whole-request limit and the progress figures.
    run.status = -1;
    run.startTick = h.TickCount();
    run.continueDownload = true;

    // The address.
    QString address = run.url;
    if (!address.contains(QLatin1String("://")))
        address = QStringLiteral("http://") + address;
    // Looked for in the text itself and not in the parsed QUrl, which may hold such characters in
    // encoded form.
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
    // User and password fall back separately: an address with a user but no password uses that
    // user with the password from the settings.
    if (user.isEmpty())
        user = run.username;
    if (password.isEmpty())
        password = run.password;
    QUrl target = url;
    // Credentials leave the address here and are offered only when the server asks for them, in
    // the authentication handler. A fragment is not part of an HTTP request.
    target.setUserInfo(QString());
    target.setFragment(QString());
    // The query is decoded first so that nothing is escaped twice; "q=a b" goes out as "q=a%20b".
    // Strict mode takes the escaped text as it is, without Qt's tolerant corrections.
    if (url.hasQuery())
        target.setQuery(QString::fromLatin1(EscapeExtra(url.query(QUrl::FullyDecoded).toUtf8())), QUrl::StrictMode);
    if (check())
        return abortProcedure();

    QNetworkAccessManager nam;
    nam.setCookieJar(new QNetworkCookieJar(&nam));   // cookies live for this request only
    // The proxy is chosen once, for the first address; a redirect to another host keeps it.
    nam.setProxy(ChooseProxy(run, target));

    QNetworkRequest request(target);
    request.setHeader(QNetworkRequest::UserAgentHeader, run.agent);
    request.setRawHeader("Accept", run.acceptTypes.toUtf8());
    // Bodies arrive as sent, so every byte counted is a byte kept.
    request.setRawHeader("Accept-Encoding", "identity");
    if (!run.referer.isEmpty())
        request.setRawHeader("Referer", run.referer.toUtf8());
    // Working offline outranks coAlwaysReload: with both set, the request carries AlwaysCache.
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
    // Manual in both directions means cookies are neither sent nor stored, not even between the
    // redirects of this request.
    if (run.internetOptions.Has(TacInternetOption::ioNoCookies)) {
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    }
    const bool manualRedirects = run.internetOptions.Has(TacInternetOption::ioNoAutoRedirect);
    // With the manual policy a 3xx answer is final and reaches onHeaders like any other status.
    // Otherwise Qt follows it, and the redirected handler below applies its own count and scheme
    // test.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         manualRedirects ? QNetworkRequest::ManualRedirectPolicy
                                         : QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(run.limits.MaxRedirects);
    if (!run.limits.ExtraCaCertificatesPem.isEmpty()) {
        // The extra certificates are added to the default list, so the usual authorities stay
        // accepted. A block without readable PEM adds nothing.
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
            // Skips a line with no colon or with nothing before it.
            if (colon <= 0)
                continue;
            // Splits at the first colon, so "X-A: b:c" has the value "b:c". setRawHeader replaces
            // a header of the same name: an added Accept overrides the one set above, while the
            // Range and Content-Type set below override added ones.
            request.setRawHeader(line.left(colon).trimmed().toUtf8(), line.mid(colon + 1).trimmed().toUtf8());
        }
    }
    // Start 100 with end 0 gives "bytes=100-", and start 0 with end 499 gives "bytes=0-499", the
    // first 500 bytes, as the end is inclusive. Both zero asks for the whole body.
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

    // Zero means the default from the limits. The clamp keeps a large setting from turning
    // negative as an int: 4000000000 becomes 2147483647.
    const int inactivityMs = int(run.receiveTimeout ? std::min<quint32>(run.receiveTimeout, INT_MAX)
                                                    : quint32(run.limits.InactivityMs));
    // Without a connect timeout of its own, the wait for the headers uses the inactivity time.
    const int connectMs = run.connectTimeout ? int(std::min<quint32>(run.connectTimeout, INT_MAX)) : inactivityMs;
    bool headerSeen = false;
    bool streamReady = false;
    bool stopped = false;       // we ended the transfer ourselves
    int redirects = 0;
    bool triedCredentials = false;
    bool triedProxyCredentials = false;
    qint64 lastActivity = h.TickCount();
    QString currentScheme = scheme;

    run.Status(t, 20, "Connecting to server");
    QNetworkReply* reply = run.post ? nam.post(request, run.postData) : nam.get(request);
    // Qt reads ahead only this far, so a stopped endless body leaves its connection idle
    // (and the manager's own thread ends at once).
    reply->setReadBufferSize(kReadAheadBytes);
    QEventLoop loop;

    // The flag goes up before abort(), because abort() can emit signals before it returns and the
    // callbacks test the flag.
    auto stop = [&] {
        stopped = true;
        reply->abort();
    };

    auto openStream = [&] {
        streamReady = true;
        // The file is opened for 200 and 206 only. The body of any other status, such as a 404
        // page, goes to memory and leaves the output file untouched.
        if ((run.status == 200 || run.status == 206) && !run.outputFileName.isEmpty()) {
            try {
                run.file = h.OpenOutput(run.outputFileName, run.incomplete.Has(TacFileAttribute::atrReadOnly));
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
        // The announced length only sizes the allocation; onData counts the bytes that really
        // arrive.
        if (run.contentLength > 0)
            run.memory.reserve(int(std::min<qint64>(run.contentLength, run.limits.MaxBodyBytes)));
    };

    // Can be called from metaDataChanged, from onData and once more after the loop; headerSeen
    // lets the part below it run a single time. A call that comes before a status code exists
    // changes nothing, so a later one can still do the work.
    auto onHeaders = [&] {
        if (headerSeen || stopped || aborted)
            return;
        const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!code.isValid())
            return;
        const int status = code.toInt();
        if (!manualRedirects && IsRedirectStatus(status) && reply->hasRawHeader("Location"))
            return;   // the redirect is followed
        // From here on the poll timer measures silence against inactivityMs instead of connectMs.
        headerSeen = true;
        lastActivity = h.TickCount();
        run.status = status;
        run.Status(t, 40, "Receiving response");
        if (reply->hasRawHeader("Content-Type"))
            run.contentType = QString::fromLatin1(reply->rawHeader("Content-Type"));
        bool ok = false;
        run.contentLength = reply->hasRawHeader("Content-Length") ? reply->rawHeader("Content-Length").trimmed().toLongLong(&ok) : 0;
        // A missing, unreadable or negative length becomes 0, which the code below treats as
        // unknown.
        if (!ok || run.contentLength < 0)
            run.contentLength = 0;
        if (run.contentLength > run.limits.MaxBodyBytes) {
            run.cutOff = true;
            stop();
            return;
        }
        if (check()) {
            // Calls abort() directly and not stop(): the thread was terminated, so aborted is set
            // and the check at the end of the function runs abortProcedure.
            reply->abort();
            return;
        }
        if (run.hasHeaderInfo) {
            // Rebuilds a header block from Qt's parsed parts. The "HTTP/1.1" is fixed text and
            // does not tell which version the server spoke.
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
            const TDateTime date = h.HttpDate(header("Date"));
            const TDateTime lastModified = h.HttpDate(header("Last-Modified"));
            const TDateTime expires = h.HttpDate(header("Expires"));
            bool continueDownload = true;
            const bool ran = h.Synchronize(t, [&] {
                if (self->OnHeaderInfo)
                    self->OnHeaderInfo(self, status, raw, run.contentType, language, encoding, run.contentLength,
                                       location, date, lastModified, expires, eTag, continueDownload);
            });
            // The handler's answer counts only if it was run; otherwise the true set at the start
            // stands.
            if (ran)
                run.continueDownload = continueDownload;
            if (!run.continueDownload) {
                // A refusal ends here, before openStream, so no output file is created for it.
                stop();
                return;
            }
            // The thread may have been terminated while the handler was running.
            if (check()) {
                reply->abort();
                return;
            }
        }
        openStream();
    };

    auto onData = [&] {
        // Data may be signalled before the headers were handled; status and destination must be
        // settled first.
        if (!headerSeen)
            onHeaders();
        if (!streamReady || stopped || aborted)
            return;
        lastActivity = h.TickCount();
        // Both flags are tested again for each chunk, since the limit, a failed write or the check
        // at the bottom can set them inside the loop.
        while (reply->bytesAvailable() > 0 && !stopped && !aborted) {
            const QByteArray chunk = reply->read(run.bufferSize);
            if (chunk.isEmpty())
                break;
            // Tested before the chunk is stored: with a limit of 1000 and 900 bytes read, a chunk
            // of 100 is kept, while one of 200 stops the transfer and is dropped.
            if (run.bytesRead + chunk.size() > run.limits.MaxBodyBytes) {
                run.cutOff = true;
                stop();
                break;
            }
            run.bytesRead += chunk.size();
            if (run.file) {
                // A short write, for instance on a full disk, counts as a failed download.
                if (run.file->write(chunk) != chunk.size()) {
                    run.cutOff = true;
                    stop();
                    break;
                }
            } else {
                run.memory.append(chunk);
            }
            if (run.hasProgress) {
                h.Synchronize(t, [&] {
                    if (!self->OnProgress)
                        return;
                    const qint64 elapsed = (h.TickCount() - run.startTick) / 1000;
                    // Capped at 255 because more bytes than announced would otherwise wrap round
                    // in a quint8. 1 byte of 8 is 12.5 and is shown as 12.
                    const quint8 percents =
                        run.contentLength > 0
                            ? quint8(std::min<qint64>(255, RoundHalfEven(double(run.bytesRead) * 100.0 /
                                                                         double(run.contentLength))))
                            : 0;
                    // Scales the elapsed seconds to the full length: 250 of 1000 bytes in 10
                    // seconds gives 4 * 10 - 10 = 30 seconds left. bytesRead cannot be zero here,
                    // as a non-empty chunk was just counted.
                    const qint64 left =
                        run.contentLength > 0
                            ? RoundHalfEven(double(run.contentLength) / double(run.bytesRead) * double(elapsed)) - elapsed
                            : 0;
                    // KiB per second: 512000 bytes in 10 seconds give 500 / 10 = 50. Within the
                    // first second the plain KiB count stands in, which avoids dividing by zero.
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
    // Sending a long body counts as activity; otherwise the wait for the headers could run out
    // during the upload.
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [&](qint64, qint64) { lastActivity = h.TickCount(); });
    // Redirects: at most MaxRedirects, never from https to http (Qt refuses those itself).
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl& location) {
        const QUrl next = reply->url().resolved(location);
        const QString nextScheme = next.scheme().toLower();
        // The count goes up before the test: with a limit of 5 the sixth redirect is refused. The
        // status then stays -1, because onHeaders passed over the redirect answers.
        const bool allowed = ++redirects <= run.limits.MaxRedirects &&
                             (nextScheme == currentScheme ||
                              (currentScheme == QLatin1String("http") && nextScheme == QLatin1String("https")));
        if (!allowed) {
            stop();
            return;
        }
        currentScheme = nextScheme;
        lastActivity = h.TickCount();
        run.Status(t, 110, "Redirect");
        if (run.onRedirected && !t.Detached())
            run.onRedirected(self, next.toString());
    });
    QObject::connect(&nam, &QNetworkAccessManager::authenticationRequired, reply,
                     [&](QNetworkReply*, QAuthenticator* auth) {
                         // Leaving the authenticator untouched tells Qt to give up, and the 401
                         // answer is delivered as the result.
                         if (run.internetOptions.Has(TacInternetOption::ioNoAuthentication))
                             return;
                         // Known credentials are offered once. A second challenge means they were
                         // not accepted, so the handler is asked next.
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
                         h.Synchronize(t, [&] {
                             if (!self->OnPasswordRequest)
                                 return;
                             // The handler passes new credentials through the component's Username
                             // and Password, which are read back in the same synchronized call.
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
                         // The time spent in the handler does not count as silence, though it
                         // still counts towards the limit for the whole request.
                         lastActivity = h.TickCount();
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
                         // Works on copies, so the run's credentials change only when the handler
                         // asks for another try.
                         QString proxyUser = run.proxyUsername, proxyPassword = run.proxyPassword;
                         h.Synchronize(t, [&] {
                             if (self->OnProxyAuthenticationRequest)
                                 self->OnProxyAuthenticationRequest(self, proxyUser, proxyPassword, tryAgain);
                         });
                         if (tryAgain && !t.Terminated()) {
                             run.proxyUsername = proxyUser;
                             run.proxyPassword = proxyPassword;
                             auth->setUser(proxyUser);
                             auth->setPassword(proxyPassword);
                         }
                         lastActivity = h.TickCount();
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
        const qint64 now = h.TickCount();
        const int quiet = headerSeen ? inactivityMs : connectMs;
        if (now - lastActivity > quiet || now - run.startTick > run.limits.RequestMs) {
            // Running out of time before the headers leaves status -1. After them, the flag marks
            // the body received so far as not to be kept.
            if (headerSeen)
                run.cutOff = true;
            stop();
        }
    });
    // Termination and timeouts are noticed at these ticks, so about 50 ms late at worst while the
    // loop is free to run.
    poll.start(kPollMs);
    // A reply that is already finished would not emit finished() again, and the loop would then
    // have nothing to end it.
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
    // Takes whatever is still buffered when the loop ends, so that the tail of the body is not
    // lost.
    if (!aborted && !stopped && headerSeen && streamReady)
        onData();
    const QNetworkReply::NetworkError error = reply->error();
    // Without a length, a server may mark the end of the body by closing the connection, so
    // RemoteHostClosedError is no failure here. With a known length this flag is not set; a
    // shortfall shows in bytesRead against contentLength.
    if (headerSeen && !run.cutOff && !stopped && error != QNetworkReply::NoError &&
        (run.status == 200 || run.status == 206) && run.contentLength <= 0 &&
        error != QNetworkReply::RemoteHostClosedError) {
        run.cutOff = true;   // a read failure without a known length
    }
    run.Status(t, 100, "Request complete");
    // Its error code was read above. Deleting the reply also drops the handlers connected with it
    // as their context.
    delete reply;
    run.Status(t, 70, "Handle closing");
    // Termination that comes after a complete transfer still takes the abort route and discards
    // the result. On the normal path run.file stays open and belongs to the run.
    if (check())
        abortProcedure();
}

