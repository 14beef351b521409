// Tests of the HTTP component against a stub server: answers, bounds, log-in, HTTPS, proxies.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QTimeZone>

#include "httpstubkit.h"
#include "longtext/pictures/webhttp.h"

using namespace httpstubkit;

namespace {

// Everything one run reported, in order.
struct Outcome {
    QStringList events;
    qint64 doneSize = -1;
    QByteArray stream;
    int httpError = 0;
    qint64 lostFileSize = -1, lostBytesRead = -1;
    QList<int> percents;
    int headerStatus = 0;
    QString realm;
};

class Recorder {
public:
    explicit Recorder(TWebHTTP& http) : http_(http)
    {
        http.OnDone = [this](TWebCustomHTTP*, const QString&, qint64 size, const QByteArray* s) {
            out.events << "Done";
            out.doneSize = size;
            out.stream = s ? *s : QByteArray("<none>");
        };
        http.OnConnLost = [this](TWebCustomHTTP*, const QString&, qint64 file, qint64 read, const QByteArray* s) {
            out.events << "ConnLost";
            out.lostFileSize = file;
            out.lostBytesRead = read;
            out.stream = s ? *s : QByteArray();
        };
        http.OnHTTPError = [this](TWebCustomHTTP*, int code, const QByteArray* s) {
            out.events << "HTTPError";
            out.httpError = code;
            out.stream = s ? *s : QByteArray();
        };
        http.OnHostUnreachable = [this](TWebCustomHTTP*) { out.events << "HostUnreachable"; };
        http.OnAnyError = [this](TWebCustomHTTP*) { out.events << "AnyError"; };
        http.OnOutputFileError = [this](TWebCustomHTTP*) { out.events << "OutputFileError"; };
        http.OnDoneInterrupted = [this](TWebCustomHTTP*) { out.events << "DoneInterrupted"; };
        http.OnAborted = [this](TWebCustomHTTP*) { out.events << "Aborted"; };
        http.OnProgress = [this](TWebCustomHTTP*, const QString&, qint64, qint64, qint64, qint64, quint8 p, float,
                                 const QByteArray*) { out.percents << p; };
    }
    // Starts the run and processes events until it has ended.
    Outcome Run(int ms = 5000)
    {
        out = {};
        EXPECT_TRUE(http_.Execute());
        EXPECT_TRUE(WaitFor([&] { return !http_.Busy(); }, ms));
        WaitFor([] { return false; }, 20);
        return out;
    }
    Outcome out;

private:
    TWebHTTP& http_;
};

const char* kRoutes =
    "/a body=hallo\n"
    "/q body=q\n"
    "/big type=image/png size=20000\n"
    "/missing status=404 body=Seite%20fehlt\n"
    "/lost length=1000 size=1000 close=600\n"
    "/nolen size=5000 nolength\n"
    "/silent silence\n"
    "/huge length=26214400 size=100\n"
    "/endless endless\n"
    "/slow delay=800 body=langsam\n"
    "/secret auth=kasimo:geheim realm=Bereich%20B body=drin\n"
    "/post body=ok\n"
    "/many headers=10000 body=viele\n"
    "/short length=10 size=1000\n"
    "/gzip header=Content-Encoding:gzip body=%1f%8b%08%00roh\n"
    "/r0 status=302 location=/r1\n"
    "/r1 status=302 location=/r2\n"
    "/r2 status=302 location=/r3\n"
    "/r3 status=302 location=/r4\n"
    "/r4 status=302 location=/r5\n"
    "/r5 status=302 location=/r6\n"
    "/r6 body=ende\n"
    "/loop status=301 location=/loop\n";

class WebHTTP : public ::testing::Test {
protected:
    ShortLimits limits_;
    Stub stub_{kRoutes};
    TWebHTTP http_;
    Recorder rec_{http_};
};

TEST_F(WebHTTP, AddressesAreSentAsWritten)
{
    ASSERT_NE(stub_.port(), 0);
    struct Case {
        QString url;
        QByteArray requestLine;
    } cases[] = {
        {"127.0.0.1:" + QString::number(stub_.port()) + "/a", "GET /a HTTP/1.1"},
        {stub_.url("/q?x=%20+"), "GET /q?x=%20%2B HTTP/1.1"},
        {stub_.url("/q?u=http://h/b.png&n=ä"), "GET /q?u=http://h/b.png&n=%C3%A4 HTTP/1.1"},
        {stub_.url("/q?a=<b>*#frag"), "GET /q?a=%3Cb%3E%2A HTTP/1.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        http_.URL = c.url;
        const Outcome o = rec_.Run();
        EXPECT_EQ(o.events, QStringList({"Done"}));
        ASSERT_FALSE(stub_.requests().isEmpty());
        EXPECT_TRUE(stub_.requests().last().startsWith(c.requestLine)) << stub_.requests().last().constData();
    }
    EXPECT_TRUE(stub_.requests().last().contains("User-Agent: Spezies 8472\r\n"));
    EXPECT_TRUE(stub_.requests().last().contains("Accept: text/html, */*\r\n"));
}

TEST_F(WebHTTP, OutcomesByAnswer)
{
    http_.URL = stub_.url("/big");
    Outcome o = rec_.Run();
    EXPECT_EQ(o.events, QStringList({"Done"}));
    EXPECT_EQ(o.doneSize, 20000);
    EXPECT_EQ(o.stream.size(), 20000);
    ASSERT_FALSE(o.percents.isEmpty());
    EXPECT_EQ(o.percents.size(), 5);   // 4096-byte reads
    EXPECT_EQ(o.percents.first(), 20); // 4096 / 20000 = 20.48 %
    EXPECT_EQ(o.percents.last(), 100);

    http_.URL = stub_.url("/missing");
    o = rec_.Run();
    EXPECT_EQ(o.events, QStringList({"HTTPError", "AnyError"}));
    EXPECT_EQ(o.httpError, 404);
    EXPECT_EQ(o.stream, "Seite fehlt");

    http_.URL = stub_.url("/lost");
    o = rec_.Run();
    EXPECT_EQ(o.events, QStringList({"ConnLost", "AnyError"}));
    EXPECT_EQ(o.lostFileSize, 1000);
    EXPECT_EQ(o.lostBytesRead, 600);

    http_.URL = stub_.url("/nolen");
    o = rec_.Run();
    EXPECT_EQ(o.events, QStringList({"Done"}));
    EXPECT_EQ(o.doneSize, 5000);
    for (int p : o.percents)
        EXPECT_EQ(p, 0);
}

TEST_F(WebHTTP, SilenceEndsUnreachableWithinTheLimit)
{
    http_.URL = stub_.url("/silent");
    QElapsedTimer t;
    t.start();
    const Outcome o = rec_.Run(5000);
    EXPECT_EQ(o.events, QStringList({"HostUnreachable", "AnyError"}));
    EXPECT_LT(t.elapsed(), 4000);
    EXPECT_GE(t.elapsed(), 900);
}

TEST_F(WebHTTP, HeaderInfoCanStopTheBodyAndBusyRefusesASecondRun)
{
    int status = 0;
    qint64 length = -1;
    QString raw;
    http_.OnHeaderInfo = [&](TWebCustomHTTP*, int code, const QString& headers, const QString&, const QString&,
                             const QString&, qint64 len, const QString&, TDateTime, TDateTime, TDateTime,
                             const QString&, bool& cont) {
        status = code;
        length = len;
        raw = headers;
        cont = false;
    };
    http_.URL = stub_.url("/big");
    const Outcome o = rec_.Run();
    EXPECT_EQ(o.events, QStringList({"DoneInterrupted"}));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(length, 20000);
    EXPECT_TRUE(raw.startsWith("HTTP/1.1 200"));
    EXPECT_TRUE(raw.contains("Content-Length: 20000\r\n"));

    http_.OnHeaderInfo = nullptr;
    rec_.out = {};
    http_.URL = stub_.url("/slow");
    ASSERT_TRUE(http_.Execute());
    http_.URL = stub_.url("/a");
    EXPECT_FALSE(http_.Execute());
    ASSERT_TRUE(WaitFor([&] { return !http_.Busy(); }));
    EXPECT_EQ(rec_.out.events, QStringList({"Done"}));
    EXPECT_EQ(rec_.out.stream, "langsam");
    EXPECT_EQ(stub_.countRequests("GET /a "), 0);
}

TEST_F(WebHTTP, BoundsRefuseWithoutKeepingAnything)
{
    TlsFiles none;
    struct Case {
        QString url;
        QStringList events;
    } cases[] = {
        {stub_.url("/huge"), {"ConnLost", "AnyError"}},      // 25 MB announced
        {stub_.url("/r0"), {"HostUnreachable", "AnyError"}},   // six redirects
        {stub_.url("/loop"), {"HostUnreachable", "AnyError"}}, // a redirect loop
        {"file:///etc/passwd", {"HostUnreachable", "AnyError"}},
        {"ftp://127.0.0.1:" + QString::number(stub_.port()) + "/a", {"HostUnreachable", "AnyError"}},
        {"javascript:alert(1)", {"HostUnreachable", "AnyError"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        http_.URL = c.url;
        const Outcome o = rec_.Run();
        EXPECT_EQ(o.events, c.events);
        EXPECT_TRUE(o.stream.isEmpty());
    }
    EXPECT_EQ(stub_.countRequests("GET /r6 "), 0);
    EXPECT_EQ(stub_.countRequests("GET /r5 "), 1);

    // More bytes than allowed: the connection counts as lost, nothing kept.
    TWebLimits l = WebLimits();
    l.MaxBodyBytes = 100000;
    SetWebLimits(l);
    http_.URL = stub_.url("/endless");
    const Outcome o = rec_.Run();
    EXPECT_EQ(o.events, QStringList({"ConnLost", "AnyError"}));
    EXPECT_TRUE(o.stream.isEmpty());
    EXPECT_LE(o.lostBytesRead, 100000);
}

TEST_F(WebHTTP, RangePostAndExtraHeaderLinesAsTheServerSeesThem)
{
    http_.URL = stub_.url("/a");
    http_.Range().StartRange = 10;
    http_.Range().EndRange = 20;
    http_.AddHeaders = QStringList{"X-Eins: 1\r\nX-Zwei: 2", "Kaputt", "X-Drei: 3"};
    http_.Referer = "http://127.0.0.1/von";
    http_.InternetOptions.Exclude(TacInternetOption::ioKeepConnection);
    http_.CacheOptions.Include(TacCacheOption::coPragmaNoCache);
    rec_.Run();
    QByteArray r = stub_.requests().last();
    EXPECT_TRUE(r.contains("\r\nRange: bytes=10-20\r\n")) << r.constData();
    EXPECT_TRUE(r.contains("\r\nX-Eins: 1\r\n"));
    EXPECT_TRUE(r.contains("\r\nX-Zwei: 2\r\n"));
    EXPECT_TRUE(r.contains("\r\nX-Drei: 3\r\n"));
    EXPECT_FALSE(r.contains("Kaputt"));
    EXPECT_TRUE(r.contains("\r\nReferer: http://127.0.0.1/von\r\n"));
    EXPECT_TRUE(r.contains("\r\nConnection: close\r\n"));
    EXPECT_TRUE(r.contains("\r\nPragma: no-cache\r\n"));

    http_.Range().EndRange = 0;
    http_.Range().StartRange = 5;
    rec_.Run();
    EXPECT_TRUE(stub_.requests().last().contains("\r\nRange: bytes=5-\r\n"));

    http_.Range().Assign(nullptr);
    http_.AddHeaders.clear();
    http_.URL = stub_.url("/post");
    http_.POSTData = "name=Müller&x=1";
    const Outcome o = rec_.Run();
    EXPECT_EQ(o.events, QStringList({"Done"}));
    r = stub_.requests().last();
    EXPECT_TRUE(r.startsWith("POST /post HTTP/1.1\r\n")) << r.constData();
    EXPECT_TRUE(r.contains("\r\nContent-Type: application/x-www-form-urlencoded\r\n"));
    EXPECT_TRUE(r.endsWith("\r\n\r\nname=M\xc3\xbcller&x=1"));
    EXPECT_FALSE(r.contains("Range:"));

    http_.RequestMethod = TWebHTTPRequestMethod::rmGET;
    rec_.Run();
    EXPECT_TRUE(stub_.requests().last().startsWith("GET /post "));
}

TEST_F(WebHTTP, PasswordRequestRetriesWithTheNewLogIn)
{
    http_.URL = stub_.url("/secret");
    // Without a handler the 401 is an HTTP error.
    Outcome o = rec_.Run();
    EXPECT_EQ(o.events, QStringList({"HTTPError", "AnyError"}));
    EXPECT_EQ(o.httpError, 401);

    QStringList realms;
    http_.OnPasswordRequest = [&](TWebCustomHTTP* sender, const QString& realm, bool& tryAgain) {
        realms << realm;
        sender->Username = "kasimo";
        sender->Password = realms.size() == 1 ? "falsch" : "geheim";
        tryAgain = true;
    };
    o = rec_.Run();
    EXPECT_EQ(o.events, QStringList({"Done"}));
    EXPECT_EQ(o.stream, "drin");
    EXPECT_EQ(realms, QStringList({"Bereich B", "Bereich B"}));

    // Log-in in the address wins; no event needed.
    realms.clear();
    http_.Username.clear();
    http_.Password.clear();
    http_.URL = "http://kasimo:geheim@127.0.0.1:" + QString::number(stub_.port()) + "/secret";
    o = rec_.Run();
    EXPECT_EQ(o.events, QStringList({"Done"}));
    EXPECT_TRUE(realms.isEmpty());

    // No authentication: no event, the 401 stays.
    http_.URL = stub_.url("/secret");
    http_.InternetOptions.Include(TacInternetOption::ioNoAuthentication);
    o = rec_.Run();
    EXPECT_EQ(o.httpError, 401);
    EXPECT_TRUE(realms.isEmpty());
}

TEST_F(WebHTTP, OutputFileGetsTheBodyAndErrorsLeaveNone)
{
    testsupport::TempFolder dir;
    http_.OutputFileName = dir.file("ziel.bin");
    http_.URL = stub_.url("/big");
    Outcome o = rec_.Run();
    EXPECT_EQ(o.events, QStringList({"Done"}));
    EXPECT_EQ(o.stream, "<none>");
    EXPECT_EQ(QFileInfo(http_.OutputFileName).size(), 20000);

    http_.URL = stub_.url("/lost");
    o = rec_.Run();
    EXPECT_EQ(o.events, QStringList({"ConnLost", "AnyError"}));
    EXPECT_FALSE(QFileInfo::exists(http_.OutputFileName));

    // An uncreatable file with a known length: no stream at all.
    http_.OutputFileName = dir.file("kein/ordner/") ;
    http_.URL = stub_.url("/big");
    o = rec_.Run();
    EXPECT_EQ(o.events, QStringList({"AnyError", "OutputFileError"}));
    // Without a length the body goes to memory.
    http_.URL = stub_.url("/nolen");
    o = rec_.Run();
    EXPECT_EQ(o.events, QStringList({"Done"}));
    EXPECT_EQ(o.stream.size(), 5000);
}

TEST_F(WebHTTP, AbortAndDestructionMidRun)
{
    http_.URL = stub_.url("/slow");
    ASSERT_TRUE(http_.Execute());
    WaitFor([] { return false; }, 100);
    http_.Abort();
    ASSERT_TRUE(WaitFor([&] { return !http_.Busy(); }));
    WaitFor([] { return false; }, 50);
    EXPECT_EQ(rec_.out.events, QStringList({"Aborted"}));

    // Abort before the worker got going: aborted all the same, the component free again.
    rec_.out = {};
    ASSERT_TRUE(http_.Execute());
    http_.Abort();
    ASSERT_TRUE(WaitFor([&] { return !http_.Busy(); }));
    WaitFor([] { return false; }, 50);
    EXPECT_EQ(rec_.out.events, QStringList({"Aborted"}));

    bool anything = false;
    auto* other = new TWebHTTP;
    other->OnDone = [&](TWebCustomHTTP*, const QString&, qint64, const QByteArray*) { anything = true; };
    other->OnAnyError = [&](TWebCustomHTTP*) { anything = true; };
    other->OnProgress = [&](TWebCustomHTTP*, const QString&, qint64, qint64, qint64, qint64, quint8, float,
                            const QByteArray*) { anything = true; };
    other->URL = stub_.url("/slow");
    ASSERT_TRUE(other->Execute());
    WaitFor([] { return false; }, 100);
    delete other;
    WaitFor([] { return false; }, 700);
    EXPECT_FALSE(anything);
}

TEST_F(WebHTTP, WaitingExecuteAndItsTimeout)
{
    http_.URL = stub_.url("/a");
    EXPECT_TRUE(http_.Execute(true));
    EXPECT_FALSE(http_.Busy());
    EXPECT_EQ(rec_.out.events, QStringList({"Done"}));

    rec_.out = {};
    int expired = 0;
    http_.OnWaitTimeoutExpired = [&](TWebCustomHTTP*, bool&) { ++expired; };
    http_.SetWaitTimeout(100);
    http_.URL = stub_.url("/slow");
    EXPECT_FALSE(http_.Execute(true));
    EXPECT_EQ(expired, 1);
    EXPECT_FALSE(http_.Busy());
    WaitFor([] { return false; }, 600);
    EXPECT_TRUE(rec_.out.events.isEmpty());
    // The component is free for the next run.
    http_.SetWaitTimeout(0);
    http_.URL = stub_.url("/a");
    EXPECT_TRUE(http_.Execute(true));
    EXPECT_EQ(rec_.out.events, QStringList({"Done"}));
}

TEST_F(WebHTTP, StatusAndRedirectEventsOnTheWorker)
{
    QList<int> codes;
    QStringList redirects;
    QMutex lock;
    http_.OnStatus = [&](TWebCustomHTTP*, int code, const QString&) {
        QMutexLocker l(&lock);
        codes << code;
    };
    http_.OnRedirected = [&](TWebCustomHTTP*, const QString& url) {
        QMutexLocker l(&lock);
        redirects << url;
    };
    http_.URL = stub_.url("/r4");
    const Outcome o = rec_.Run();
    EXPECT_EQ(o.events, QStringList({"Done"}));
    EXPECT_EQ(o.stream, "ende");
    QMutexLocker l(&lock);
    EXPECT_EQ(redirects, QStringList({stub_.url("/r5"), stub_.url("/r6")}));
    EXPECT_EQ(codes, QList<int>({20, 110, 110, 40, 100, 70}));

    l.unlock();
    http_.InternetOptions.Include(TacInternetOption::ioNoAutoRedirect);
    const Outcome manual = rec_.Run();
    EXPECT_EQ(manual.events, QStringList({"HTTPError", "AnyError"}));
    EXPECT_EQ(manual.httpError, 302);
}

TEST_F(WebHTTP, BadAnswersAndLongAddressesEndCleanly)
{
    // Qt keeps the reply open after so many headers; the limits end it.
    http_.URL = stub_.url("/many");
    Outcome o = rec_.Run(10000);
    EXPECT_FALSE(o.events.isEmpty());
    EXPECT_FALSE(o.events.contains("Done"));
    // A length smaller than the body: the announced bytes only.
    http_.URL = stub_.url("/short");
    o = rec_.Run();
    EXPECT_EQ(o.events, QStringList({"Done"}));
    EXPECT_EQ(o.doneSize, 10);
    // Bodies are asked for unpacked; one sent packed anyway is kept as sent, never unpacked.
    http_.URL = stub_.url("/gzip");
    o = rec_.Run();
    EXPECT_EQ(o.events, QStringList({"Done"}));
    EXPECT_EQ(o.stream, QByteArray("\x1f\x8b\x08\x00roh", 7));
    EXPECT_TRUE(stub_.requests().last().contains("\r\nAccept-Encoding: identity\r\n"));
    http_.URL = stub_.url("/" + QString(100000, 'x'));
    o = rec_.Run();
    EXPECT_EQ(o.events, QStringList({"HostUnreachable", "AnyError"}));
}

TEST_F(WebHTTP, NamedProxyCarriesTheRequestUnlessBypassed)
{
    // The stub stands in for the proxy: it sees the absolute address (no name is looked up).
    http_.Proxy().AccessType = TWebHTTPAccessType::atUseProxy;
    http_.Proxy().ProxyServer = "127.0.0.1";
    http_.Proxy().ProxyPort = stub_.port();
    http_.Proxy().ProxyBypass = "";
    http_.URL = "http://bilder.invalid/a";
    Outcome o = rec_.Run();
    EXPECT_EQ(o.events, QStringList({"Done"}));
    EXPECT_EQ(o.stream, "hallo");
    ASSERT_FALSE(stub_.requests().isEmpty());
    EXPECT_TRUE(stub_.requests().last().startsWith("GET http://bilder.invalid/a HTTP/1.1")) << stub_.requests().last().constData();

    // A bypassed host goes direct: the stub then sees the plain path.
    http_.Proxy().ProxyBypass = "127.0.0.1;";
    http_.URL = stub_.url("/a");
    o = rec_.Run();
    EXPECT_EQ(o.events, QStringList({"Done"}));
    EXPECT_TRUE(stub_.requests().last().startsWith("GET /a HTTP/1.1"));
}

class WebHTTPS : public ::testing::Test {
protected:
    void SetUp() override
    {
        tls_ = MakeCertificate(dir_.path());
        if (tls_.cert.isEmpty())
            GTEST_SKIP() << "openssl could not make a certificate";
    }
    ShortLimits limits_{3000, 5000};   // handshakes under load
    testsupport::TempFolder dir_;
    TlsFiles tls_;
};

TEST_F(WebHTTPS, CertificatesAreAlwaysVerifiedAndHttpsNeverFallsBackToHttp)
{
    Stub plain{"/a body=klartext\n"};
    Stub secure{QString("/a body=sicher\n/down status=302 location=%1\n").arg(plain.url("/a")), &tls_};
    ASSERT_NE(secure.port(), 0);
    TWebHTTP http;
    Recorder rec(http);

    // Self-signed, not trusted: nothing is fetched, even when asked to ignore it.
    http.URL = secure.url("/a", "https");
    http.InternetOptions.Include(TacInternetOption::ioIgnoreCertificateInvalid);
    Outcome o = rec.Run();
    EXPECT_EQ(o.events, QStringList({"HostUnreachable", "AnyError"}));
    EXPECT_TRUE(secure.requests().isEmpty());

    // Trusted: fetched.
    TWebLimits l = WebLimits();
    l.ExtraCaCertificatesPem = {tls_.certPem()};
    SetWebLimits(l);
    o = rec.Run();
    EXPECT_EQ(o.events, QStringList({"Done"}));
    EXPECT_EQ(o.stream, "sicher");

    // A redirect from https to http is refused.
    http.URL = secure.url("/down", "https");
    o = rec.Run();
    EXPECT_EQ(o.events, QStringList({"HostUnreachable", "AnyError"}));
    EXPECT_EQ(secure.countRequests("GET /down "), 1);
    EXPECT_TRUE(plain.requests().isEmpty());
}

TEST(HttpDate, ThreeFormsOneInstant)
{
    const QDateTime utc(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    const TDateTime expected = FromQDateTime(utc.toLocalTime());
    struct Case {
        const char* text;
        TDateTime value;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", expected},
        {"Sunday, 06-Nov-94 08:49:37 GMT", expected},
        {"Sun Nov  6 08:49:37 1994", expected},
        {"  sun, 06 nov 1994 08:49:37 GMT  ", expected},
        {"Sun, 06 Nov 1994 08:49:37 +0200", FromQDateTime(utc.addSecs(-7200).toLocalTime())},
        {"Sun, 06 Nov 1994 08:49:37 -0130", FromQDateTime(utc.addSecs(5400).toLocalTime())},
        {"Friday, 06-Nov-20 08:49:37 GMT",
         FromQDateTime(QDateTime(QDate(2020, 11, 6), QTime(8, 49, 37), Qt::UTC).toLocalTime())},
        {"", 0},
        {"x", 0},
        {"Sun, 31 Feb 1994 08:49:37 GMT", 0},
        {"Sun, 06 Foo 1994 08:49:37 GMT", 0},
        {"Sun, 06 Nov abc", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_NEAR(HttpDateToDateTime(QString::fromLatin1(c.text)), c.value, 1e-9);
    }
    EXPECT_EQ(HttpDateToDateTime(QString(100000, '1')), 0);
}

TEST(WebHTTPSettings, DefaultsAndAssign)
{
    TWebHTTP http;
    EXPECT_EQ(http.AcceptTypes, "text/html, */*");
    EXPECT_EQ(http.Agent, "Spezies 8472");
    EXPECT_EQ(http.Proxy().ProxyPort, 8080);
    EXPECT_EQ(http.Proxy().ProxyBypass, "127.0.0.1;");
    EXPECT_EQ(http.TransferBufferSize(), 4096);
    http.SetTransferBufferSize(10);
    EXPECT_EQ(http.TransferBufferSize(), 255);
    http.SetTransferBufferSize(qint64(1) << 40);
    EXPECT_EQ(http.TransferBufferSize(), INT_MAX);
    EXPECT_TRUE(http.InternetOptions.Has(TacInternetOption::ioKeepConnection));
    EXPECT_TRUE(http.CacheOptions.Has(TacCacheOption::coReloadIfNoExpireInformation));
    EXPECT_FALSE(http.CacheOptions.Has(TacCacheOption::coAlwaysReload));
    EXPECT_EQ(http.TransferRate(), -1.0f);

    TWebHTTPProxy other;
    other.AccessType = TWebHTTPAccessType::atUseProxy;
    other.ProxyServer = "proxy";
    other.ProxyPort = 3128;
    other.ProxyUsername = "u";
    http.Proxy().Assign(&other);
    EXPECT_EQ(http.Proxy().ProxyServer, "proxy");
    EXPECT_EQ(http.Proxy().ProxyPort, 3128);
    EXPECT_EQ(http.Proxy().ProxyUsername, "u");
    http.Proxy().Assign(nullptr);
    EXPECT_EQ(http.Proxy().ProxyPort, 8080);
    EXPECT_TRUE(http.Proxy().ProxyServer.isEmpty());

    http.OutputFileAttributes().Complete = {TacFileAttribute::atrReadOnly};
    http.OutputFileAttributes().Assign(nullptr);
    EXPECT_TRUE(http.OutputFileAttributes().Complete == TacFileAttributes{TacFileAttribute::atrArchive});
    http.Timeouts().ConnectTimeout = 5;
    http.Timeouts().Assign(nullptr);
    EXPECT_EQ(http.Timeouts().ConnectTimeout, 0u);
}

} // namespace
