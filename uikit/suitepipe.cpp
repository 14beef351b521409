// The suite link: its connection, message sending, input held off while modules run.
#include "uikit/suitepipe.h"
#include "foundation/apperrors.h"
#include "foundation/busycursor.h"
#include "foundation/folders.h"
#include "foundation/strutils.h"
#include "platform/seams.h"
#include "uikit/formbase.h"
#include "uikit/formlook.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace {

// Exchanges text messages with the suite's other programs over one shared connection, and runs
// external programs that answer through it. TPipeExChange obtains the connection, hooks its
// message handler, starts the program and then blocks in WaitForFlag. That loop keeps processing
// events, so handle() can unpack an incoming message and pass it to message(), which sets the
// flags the loop watches. The run counter, the link switch and the connection pointer are shared
// by all functions here, and the link must be switched on before a connection can be made.
int g_moduleRuns = 0;
bool g_linkEnabled = false;
// A QPointer turns null by itself when the connection is deleted elsewhere, so the null checks
// below stay meaningful.
QPointer<TTorvelPipeClientConnect> g_connection;

// Message fields are free text: " 12 " gives 12, while an empty, non-numeric or overflowing field
// gives 0 and cannot be told from a real 0.
int NumberOrZero(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Keeps user input away while an external program has the user's attention and
// notes a quit request, which is posted again after the wait.
class TWaitInputFilter : public QObject {
public:
    bool quit = false;
protected:
    // Installed on the application object, so it sees events before their receivers do, and
    // returning true drops them. Types not listed, such as timers and painting, must pass or the
    // wait would freeze the windows.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
            return true;
        case QEvent::Quit:
            quit = true;
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
    }
};

} // namespace

TExternalModuleScope::TExternalModuleScope()
{
    ++g_moduleRuns;
}

TExternalModuleScope::~TExternalModuleScope()
{
    --g_moduleRuns;
}

bool ExternalModuleRunning()
{
    return g_moduleRuns > 0;
}

void SetSuiteLinkEnabled(bool on)
{
    // Switching on only permits a connection, which EnsureSuiteConnection makes later; switching
    // off also drops a live one.
    g_linkEnabled = on;
    if (!on)
        FreeSuiteConnection();
}

TTorvelPipeClientConnect* SuiteConnection()
{
    return g_connection.data();
}

TTorvelPipeClientConnect* EnsureSuiteConnection(const QString& dataText)
{
    if (!g_linkEnabled)
        return nullptr;
    // A live connection is reused with the key it was created with, even when dataText differs
    // now.
    if (!g_connection) {
        g_connection = new TTorvelPipeClientConnect(nullptr, dataText);
        // A connection that did not come up is freed at once, so the caller gets null and the next
        // call tries again.
        if (!g_connection->Client()->Connected())
            FreeSuiteConnection();
    }
    return g_connection.data();
}

void FreeSuiteConnection()
{
    delete g_connection.data();
    g_connection = nullptr;
}

qint64 MainWindowHandle()
{
    QWidget* main = ApplicationMainForm();
    return main ? qint64(main->winId()) : 0;
}

bool SuiteSend(int id, int value, int number2, int requestNumber, qint64 window, const QString& data, int number3)
{
    TTorvelPipeClientConnect* c = g_connection.data();
    if (!c)
        return false;
    // The separator inside the data would shift the later fields, so "a<>b" travels as a,
    // character 8, b; handle() turns it back.
    QString sent = data;
    sent.replace(QStringLiteral("<>"), QString(QChar(8)));
    // number3 goes before the data although it is the last parameter. With key "X\" and window 77,
    // SuiteSend(6065, 1, 2, 0, 77, "d", 3) sends "6065<>1<>2<>3<>d<>X\<>77".
    const QStringList fields{QString::number(id),      QString::number(value), QString::number(number2),
                             QString::number(number3), sent,                   c->Key(),
                             QString::number(window)};
    return c->Send(5000, fields.join(QStringLiteral("<>")), requestNumber, 5000);
}

// ---------------------------------------------------------------------------

TTorvelPipeClientConnect::TTorvelPipeClientConnect(QObject* owner, const QString& dataText)
    : TPipeClientConnect(owner, 0, 0, TIdentity())
{
    key_ = dataText;
    // Keys are compared exactly in handle(), so both spellings must end up equal: "C:\Data" and
    // "c:\data\" both become "C:\DATA\".
    if (!key_.endsWith(QLatin1Char('\\')))
        key_ += QLatin1Char('\\');
    key_ = key_.toUpper();
    OnMessage = [this](const TFrameHeader& h, const TClientBackData* back, int, const QString& t20,
                       const QString& t19, QIODevice* stream) { handle(h, back, t20, t19, stream); };
}

void TTorvelPipeClientConnect::handle(const TFrameHeader& header, const TClientBackData* backData,
                                      const QString& text20, const QString& text19, QIODevice* stream)
{
    if (header.Kind != 1)
        return;
    // Numbers below 5000 are not suite text: they go out unparsed and skip the origin and key
    // checks.
    if (header.RequestNumber < 5000) {
        if (OnRawMessage)
            OnRawMessage(header, backData, 0, text20, text19, stream);
        if (OnAfterMessage)
            OnAfterMessage();
        return;
    }
    if (!backData || backData->size() <= 16)
        return;
    // Entry 16 names the sender's computer and user; an empty one is accepted from anybody.
    const QString origin = (*backData)[16].AsString();
    if (!origin.isEmpty() && origin != ComputerAndUser())
        return;
    const QStringList fields = (*backData)[3].AsString().split(QStringLiteral("<>"));
    if (fields.size() < 6)
        return;
    QString data = fields[4];
    data.replace(QChar(8), QStringLiteral("<>"));
    // Runs before the key check, so this handler also hears messages meant for other keys.
    if (OnSuiteNotify)
        OnSuiteNotify(NumberOrZero(fields[0]), data, fields[5]);
    if (fields[5] != key_)
        return;
    const int id = NumberOrZero(fields[0]);
    bool ok = false;
    // The window is an optional seventh field; when it is absent or unreadable, ok stays false and
    // the window becomes 0.
    qint64 window = fields.size() > 6 ? fields[6].trimmed().toLongLong(&ok) : 0;
    if (!ok)
        window = 0;
    if (OnSuiteMessage)
        OnSuiteMessage(id, NumberOrZero(fields[1]), header.Extra, window, data, NumberOrZero(fields[3]),
                       NumberOrZero(fields[2]));
    if (OnSuiteMessageText)
        OnSuiteMessageText(id, fields[1], header.Extra, window, data, NumberOrZero(fields[3]),
                           NumberOrZero(fields[2]));
    if (OnAfterMessage)
        OnAfterMessage();
}

// ---------------------------------------------------------------------------

void WaitForFlag(const bool& flag, int timeOut, const std::function<bool()>& aliveCheck,
                 const std::function<void()>& onTick)
{
    TWaitInputFilter filter;
    QCoreApplication* app = QCoreApplication::instance();
    if (app)
        app->installEventFilter(&filter);
    qint64 start = TickCountMs();
    while (!flag) {
        SleepMs(1);
        // A sign of life restarts the time-out, which therefore measures silence and not the total
        // run time.
        if (aliveCheck && aliveCheck())
            start = TickCountMs();
        const qint64 elapsed = TickCountMs() - start;
        if (app)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (onTick && elapsed % 50 == 0)
            onTick();
        if (filter.quit)
            break;
        if (timeOut != 0 && elapsed > timeOut)
            break;
    }
    if (app) {
        // The filter must go before the quit is posted again, or it would swallow that event too.
        app->removeEventFilter(&filter);
        if (filter.quit)
            QCoreApplication::postEvent(app, new QEvent(QEvent::Quit));
    }
}

// ---------------------------------------------------------------------------

TPipeExChange::TPipeExChange(QObject* owner, int number, QStringList* dataList, const QString& dataText,
                             const QString& programFile, bool keepList)
    : QObject(owner), list_(dataList), keepList_(keepList)
{
    handle_ = MainWindowHandle();
    // Without a connection the program is still started, but no answer can arrive and only the
    // time-out or a quit ends the wait.
    if (TTorvelPipeClientConnect* c = EnsureSuiteConnection(dataText)) {
        c->OnSuiteMessage = [this](int id, int value, int extra, qint64 window, const QString& data, int n3,
                                   int n2) { message(id, value, extra, window, data, n3, n2); };
        handlerSet_ = true;
    }
    TExternalModuleScope running;
    try {
        ShowBusyCursor();
        const QStringList arguments{QString::number(handle_), QString::number(number), dataText,
                                    QString::number(GetFormMonitorIndex(ApplicationMainForm()))};
        started_ = RunProcess(programFile, arguments, false) != 0;
        if (started_) {
            // The constructor blocks here, so Started() and Changed() are final once it returns.
            WaitForFlag(finished_, 10000, [this] {
                // Each report is used up when read: one arriving after 7 seconds extends the wait
                // to about 17 seconds.
                const bool alive = alive_;
                alive_ = false;
                return alive;
            });
        }
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    removeHandler();
    if (QWidget* main = ApplicationMainForm()) {
        main->raise();
        main->activateWindow();
    }
    ResetScreenCursor();
}

TPipeExChange::~TPipeExChange()
{
    removeHandler();
}

void TPipeExChange::removeHandler()
{
    // The connection may have been freed during the wait. The flag makes the second call, from the
    // destructor, do nothing.
    if (handlerSet_ && g_connection)
        g_connection->OnSuiteMessage = nullptr;
    handlerSet_ = false;
}

void TPipeExChange::message(int id, int, int, qint64 window, const QString& data, int, int)
{
    // The started program got this handle as its first argument and has to send it back; other
    // windows' messages and late answers are dropped.
    if (window != handle_ || finished_)
        return;
    switch (id) {
    case 6065:
        SuiteSend(6066, 0, 0, 0, window, list_ ? StringListText(*list_) : QString(), 0);
        break;
    case 6067:
        // With keepList_ the list stays as it is and just a non-empty answer counts as a change;
        // 6069 below replaces the list in either mode.
        if (keepList_) {
            changed_ = !data.isEmpty();
        } else {
            if (list_)
                *list_ = TextToStringList(data);
            changed_ = true;
        }
        finished_ = true;
        break;
    case 6069:
        if (list_)
            *list_ = TextToStringList(data);
        changed_ = true;
        finished_ = true;
        break;
    case 6068:
        alive_ = true;
        break;
    // Ends the wait with changed_ still false, as the other places that set it finish the exchange
    // as well.
    case 6070:
        finished_ = true;
        break;
    default:
        break;
    }
}
