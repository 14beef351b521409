// The HTTP download component: one address per run on a worker thread, bounded and verified.
#include "longtext/pictures/webhttp.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QPointer>
#include <climits>

#include "longtext/pictures/webrun.h"
#include "platform/lazylibrary.h"
#include "platform/programdir.h"
#include "platform/seams.h"

namespace {

// Runs one HTTP request at a time for a component and turns its outcome into events. Execute opens
// the network module, copies the settings into a shared TWebRun and starts the worker, which
// passes that run to the module together with a table of callbacks into this program. When the
// thread ends, Complete judges status and byte count, settles the output file and calls the
// handlers. CleanUp then drops the run and clears busy_, which until then makes Execute refuse
// another start. The download limits are shared by the whole process behind a mutex, and the HTTP
// date parser stands on its own.
QMutex gLimitsLock;
// Returns a bare reference without locking, so a caller must hold gLimitsLock for as long as it
// uses the result.
TWebLimits& Limits()
{
    static TWebLimits limits;
    return limits;
}

} // namespace

TWebLimits WebLimits()
{
    // The copy is made while the lock is held, so a run works with one consistent set of limits
    // even if SetWebLimits is called meanwhile.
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

// Compares only the three-letter prefix, so "Nov" and "November" both give 11; 0 means the token
// is no month.
int MonthOf(const QString& token)
{
    for (int i = 0; i < 12; ++i)
        if (token.startsWith(QLatin1String(kMonthNames[i]), Qt::CaseInsensitive))
            return i + 1;
    return 0;
}

// On failure `value` is overwritten with 0, not left alone, so callers that want another default
// must set it again.
bool ToNumber(const QString& text, int& value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}

} // namespace

// Accepts "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6
// 08:49:37 1994". The text is eaten from the left: weekday, day and month in either order, year,
// time, zone. A missing or invalid date yields 0, so callers must treat 0 as "no date".
TDateTime HttpDateToDateTime(const QString& input)
{
    QString text = input.trimmed();
    if (text.isEmpty() || text.size() > 200)
        return 0;
    text.replace(QLatin1Char(','), QLatin1Char(' '));
    for (const char* day : kDayNames) {
        // Two letters are enough to tell a weekday from a month, since no month name begins with
        // any of these pairs. Everything up to the first blank goes, so long names such as
        // "Sunday" are dropped whole.
        if (text.left(2).compare(QLatin1String(day, 2), Qt::CaseInsensitive) == 0) {
            const int space = text.indexOf(QLatin1Char(' '));
            text = space < 0 ? QString() : text.mid(space).trimmed();
            break;
        }
    }
    const int firstSpace = text.indexOf(QLatin1Char(' '));
    const int dash = text.indexOf(QLatin1Char('-'));
    // The dash counts as separator only if it comes before the first blank, as in "06-Nov-94
    // 08:49:37". A later dash, as in the zone "-0500", must not switch the mode.
    const QChar sep = dash >= 1 && (firstSpace < 0 || dash < firstSpace) ? QLatin1Char('-') : QLatin1Char(' ');

    QString rest = text;
    int day = 1;
    int month = 0;
    {
        // The first token is read from a copy, so that `rest` is still complete when the order of
        // day and month has been decided.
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
    // In the form "Nov  6 08:49:37 1994" the token after the day is the time, which is not a
    // number. The year is then taken from the text behind it, and the time is put back into `rest`
    // for the step below.
    if (!ToNumber(token, year) || year == 1900) {
        QString yearText = rest;
        if (!ToNumber(NextToken(yearText, QLatin1Char(' ')), year))
            return 0;
        rest = token;
    }
    // Two-digit years turn at 80: 79 becomes 2079, 80 becomes 1980 and 94 becomes 1994. Years from
    // 100 up stay as they are.
    if (year < 80)
        year += 2000;
    else if (year < 100)
        year += 1900;
    int hour = 0, minute = 0, second = 0;
    if (rest.contains(QLatin1Char(':'))) {
        // value() gives an empty string for a missing part, so "08:49" is read as 08:49:00. Parts
        // out of range are caught by the validity check below.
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
    // A numeric zone is the distance from UTC and is taken off again: "+0130" gives 5400 seconds,
    // so 10:00 becomes 08:30 UTC. Names such as "GMT" are too short for this branch and leave the
    // time as UTC.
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
    // These values repeat the member initialisers in the class and must be changed together with
    // them.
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
    // A null source restores the defaults, which repeat the initialisers in the class and must
    // stay in step with them.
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

namespace {

// Not symmetrical: setting read-only removes every write bit, while clearing it gives write access
// back to the owner and current user but not to group or others.
void ApplyReadOnly(QFile& file, bool readOnly)
{
    QFileDevice::Permissions p = file.permissions();
    if (readOnly)
        p &= ~(QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup | QFileDevice::WriteOther);
    else
        p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    file.setPermissions(p);
}

// The request itself runs in libpartlist_web.so, opened for the first download.
#define PARTLIST_WEB_FUNCTIONS(X) X(PartlistWebRunRequest)
// Built from the same function list that WebModule resolves, so a function added to
// PARTLIST_WEB_FUNCTIONS gets both its member and its lookup.
struct TWebModule {
    PARTLIST_WEB_FUNCTIONS(PARTLIST_LAZY_MEMBER)
};

const TWebModule* WebModule(QString* error)
{
    // Static, so that the pointer from constData() stays valid after the call returns.
    static const QByteArray file = ModuleFile("libpartlist_web.so");
    return LoadLazyTable<TWebModule>(
        {file.constData()},
        [](TLazyLibrary& library, TWebModule& table) { PARTLIST_WEB_FUNCTIONS(PARTLIST_LAZY_RESOLVE) }, error);
}

// What the network module may call in this program. The entries are matched by position, so their
// order must follow the fields of TWebHost.
const TWebHost kWebHost = {
    [](TacEventThread& thread, const TacThreadMethod& method) { return thread.Synchronize(method); },
    [](TWebCustomHTTP* owner) { owner->CleanUpAfterAbort(); },
    &TickCountMs,
    &HttpDateToDateTime,
    [](const QString& fileName, bool readOnly) -> std::unique_ptr<QFile> {
        auto file = std::make_unique<TacFileStream>(fileName, true, TacFileStream::CreateAlways);
        // Applied after the stream has been created: the system checks write permission when a
        // file is opened, so an open handle can go on writing.
        if (readOnly)
            ApplyReadOnly(*file, true);
        return file;
    },
};

// Execute has opened the module before the run started.
void WebRunRequest(const std::shared_ptr<TWebRun>& run, TacEventThread& thread)
{
    // The result is not tested for null, which relies on Execute having refused to start without
    // the module. The module gets a raw pointer; the reference held by the thread's handler keeps
    // the run alive.
    WebModule(nullptr)->PartlistWebRunRequest(&kWebHost, run.get(), &thread);
}

} // namespace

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
    // Closes the run's file and drops the run, so it has to wait until the worker is gone.
    CleanUp();
}

void TWebCustomHTTP::SetTransferBufferSize(qint64 size)
{
    // The wide parameter lets oversized values be clamped instead of wrapping in int: 3000000000
    // becomes 2147483647, and 100 becomes 255.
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
    // Returns before errorText_ is cleared, so a call refused for being busy leaves the earlier
    // text in place.
    if (busy_)
        return false;
    errorText_.clear();
    if (!WebModule(&errorText_)) {
        errorText_ = QStringLiteral("Internet-Adressen lassen sich nicht laden: der Programmteil "
                                    "\"libpartlist_web.so\" fehlt oder ist beschädigt.\n") + errorText_;
        return false;
    }
    busy_ = true;
    inProgress_ = true;
    transferRate_ = -1;
    // The settings are copied into the run, so changing those properties afterwards affects the
    // next run and not this one.
    auto run = std::make_shared<TWebRun>();
    run->owner = this;
    run->url = URL;
    // With rmAutoDetect the data decides: a non-empty POSTData makes it a POST. With rmPOST it is
    // a POST even if the body is empty.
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
    // Records which handlers exist at the start; one attached later does not change these flags.
    run->hasHeaderInfo = bool(OnHeaderInfo);
    run->hasProgress = bool(OnProgress);
    run->hasPasswordRequest = bool(OnPasswordRequest);
    run->hasProxyAuthentication = bool(OnProxyAuthenticationRequest);
    // These two are called on the worker thread, so the run carries its own copies and the main
    // thread can reassign the members meanwhile.
    run->onRedirected = OnRedirected;
    run->onStatus = OnStatus;
    run_ = run;
    // Both handlers capture the shared pointer by value, so the run outlives the reset of run_ in
    // CleanUp. Complete also needs it to tell its own run from a newer one.
    thread_->SetOnExecute([run](TacEventThread& t) { WebRunRequest(run, t); });
    thread_->SetOnTerminate([this, run](TacCustomThread*) { Complete(run); });

    // While waiting, events are processed and a handler may delete this component along with its
    // thread. The guarded pointer prevents a write to a dead thread, and nothing after Execute
    // touches a member.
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
    // busy_ is not cleared here; that is left to CleanUp, so Execute keeps refusing until the
    // aborted run has been cleaned up.
    if (busy_)
        thread_->Terminate(false);
}

void TWebCustomHTTP::CleanUpAfterAbort()
{
    CleanUp();
}

// Can be called repeatedly, since without a run it just clears the flags. It closes the output
// file but does not delete it; that is up to Complete.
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
    // The handler may change the decision through the reference; without a handler the caller's
    // value stands.
    if (OnWaitTimeoutExpired)
        OnWaitTimeoutExpired(this, terminateThread);
    if (terminateThread)
        CleanUp();
}

void TWebCustomHTTP::Complete(const std::shared_ptr<TWebRun>& shared)
{
    TWebRun& run = *shared;
    // Any handler below may delete this component, so `self` is tested before members are used
    // again after a call.
    QPointer<TWebCustomHTTP> self(this);
    // busy_ stays set while the result handlers run, so Execute called from OnDone or OnConnLost
    // returns false.
    inProgress_ = false;
    const bool haveStream = run.haveStream && (run.file || !run.cutOff);
    bool success = (run.status == 200 || run.status == 206) && !run.cutOff;
    // A body of the wrong length counts as a failure despite its good status: 600 bytes read of an
    // announced 1000 ends in OnConnLost. A length of 0 or less announces nothing and is not
    // compared.
    if (success && run.contentLength > 0 && haveStream && run.bytesRead != run.contentLength)
        success = false;
    // Makes the file writable again before deleting it, as it may have been created read-only.
    // Without a file it does nothing, so the cut-off path below can call it twice.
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
            // A good status without a stream to hold the body is reported as an output error, and
            // OnDone is not called.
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
                // Closed before OnDone, so the handler finds a finished file under its name. It
                // gets a null stream then, because the body is on disk and not in memory.
                run.file->close();
                // Of the attributes only read-only has an effect here: if Complete has it and
                // Incomplete does not, the file becomes read-only once finished.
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
            // Chosen before the removeFile calls below, so a partial file still gives a null
            // stream after its deletion. After a cut-off the file is already gone and the pointer
            // refers to run.memory.
            const QByteArray* stream = run.file ? nullptr : &run.memory;
            // A good status can get here only through a cut-off or a wrong length, hence the
            // report as a lost connection. The partial file is deleted before the handler runs.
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
            // Follows the specific event, so a handler for OnAnyError alone still learns of each
            // failure in this branch.
            if (self && OnAnyError)
                OnAnyError(this);
        }
    }
    if (!self)
        return;
    // After a wait time-out the run may already have been cleaned up and another one started; that
    // newer run must not be torn down here.
    if (run_ == shared)
        CleanUp();
    // Comes after CleanUp, so this handler can start the next run with Execute.
    if (!run.continueDownload && OnDoneInterrupted)
        OnDoneInterrupted(this);
}
