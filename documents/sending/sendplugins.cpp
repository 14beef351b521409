// Send providers: their registry, their icons in lists and running one as a module.
#include "documents/sending/sendplugins.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QProcess>
#include <QRect>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

#include "foundation/apperrors.h"
#include "documents/spooler/senddestination.h"
#include "foundation/busycursor.h"
#include "foundation/filefinder.h"
#include "foundation/fileutils.h"
#include "foundation/messagebox.h"
#include "foundation/modulelib.h"
#include "platform/programdir.h"
#include "uikit/dimming.h"

namespace {

// Shared by the lookup, list, drawing and run functions below. It is null before
// InstallSendPlugins and after RemoveSendPlugins; in that state lookups find nothing, lists gain
// no lines and nothing is drawn.
TSendPluginExChange* theExchange = nullptr;

// The limit is inclusive: a file of exactly 1048576 bytes is still read.
constexpr qint64 kMaxResultFileBytes = 1 << 20;

// An empty list means no restriction, so a provider without kinds fits every kind.
bool Allowed(const TIntegerList& list, int value)
{
    return list.isEmpty() || list.contains(value);
}

// A program we may start: a trusted regular file with the executable bit.
bool StartableModule(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable() && IsTrustedModuleFile(path);
}

// "\name": the first trusted program of that name below the program folder.
QString SearchModuleBelowProgram(const QString& modulePath)
{
    QString name = modulePath;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Only the last path part is searched for: "\send\fax" becomes "fax", and the folder given is
    // dropped.
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    return FindFileBelow(ProgramDir(), name, [](const QString& path) {
        if (StartableModule(path))
            return true;
        qWarning("Sendemodul übergangen (nicht vertrauenswürdig): %s", qUtf8Printable(path));
        return false;
    });
}

// The name=value lines of a result file: none when missing, not a plain file or too large.
QStringList ReadResultLines(const QString& fileName)
{
    QStringList lines;
    const QFileInfo info(fileName);
    if (!info.isFile() || info.size() > kMaxResultFileBytes)
        return lines;
    try {
        LoadListWithRetry(lines, fileName);
    } catch (const std::exception& e) {
        // Drops lines read before the error, so that a half-read file cannot report success.
        lines.clear();
        ShowExceptionMessage(e);
    }
    return lines;
}

// The first RESULT line decides and later ones are ignored. Case does not matter but blanks do:
// "Result=success" is a success, "RESULT= success" is not. Without a RESULT line the run counts as
// failed.
bool ResultIsSuccess(const QStringList& lines)
{
    for (const QString& line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (line.left(eq).compare(QLatin1String("RESULT"), Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).toUpper() == QLatin1String("SUCCESS");
    }
    return false;
}

void RemoveFile(const QString& fileName)
{
    if (!fileName.isEmpty() && !QFileInfo(fileName).isDir())
        QFile::remove(fileName);
}

} // namespace

TProviderData* TSendProviders::Items(int index) const
{
    return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

// Stores a copy. Each entry is its own heap object, so the returned pointer stays valid when more
// providers are added.
TProviderData* TSendProviders::Add(const TProviderData& data)
{
    items_.push_back(std::make_unique<TProviderData>(data));
    return items_.back().get();
}

// The comparison is case-sensitive, and of two providers with the same name the one added first is
// found.
TProviderData* TSendProviders::Find(const QString& name) const
{
    for (const auto& item : items_)
        if (item->Name == name)
            return item.get();
    return nullptr;
}

TSendPluginExChange::TSendPluginExChange(QObject* owner) : QObject(owner) {}

// The owner may delete the object as well as RemoveSendPlugins, so the shared pointer is cleared
// here to keep it from dangling.
TSendPluginExChange::~TSendPluginExChange()
{
    if (theExchange == this)
        theExchange = nullptr;
}

TSendPluginExChange* SendPluginExChange()
{
    return theExchange;
}

TExChangeServerHandle& ExChangeServerHandle()
{
    static TExChangeServerHandle handle;
    return handle;
}

TSendPluginDataDataModule& SendPluginDataDataModule()
{
    static TSendPluginDataDataModule module;
    return module;
}

static TProviderData* FindProvider(const QString& name)
{
    return theExchange ? theExchange->Providers().Find(name) : nullptr;
}

void AddSendProvidersToList(QStringList& list, int kind, int subKind)
{
    if (!theExchange)
        return;
    const TSendProviders& providers = theExchange->Providers();
    for (int i = 0; i < providers.Count(); ++i) {
        const TProviderData* p = providers.Items(i);
        // Prepending puts the providers before the existing lines in reverse order: A and B added
        // to a list holding X give B, A, X.
        if (Allowed(p->Kinds, kind) && Allowed(p->SubKinds, subKind))
            list.prepend(p->Name);
    }
}

// Returns false with nothing painted when no provider matches the text.
bool DrawSendProvider(const QString& text, const QRect& rect, QPainter& painter)
{
    if (!theExchange || text.isEmpty())
        return false;
    const TSendProviders& providers = theExchange->Providers();
    const TProviderData* found = nullptr;
    for (int i = 0; i < providers.Count() && !found; ++i) {
        const TProviderData* p = providers.Items(i);
        // Every text starts with an empty string, so a nameless provider would match nearly any
        // line.
        if (p->Name.isEmpty())
            continue;
        // The name may also follow a prefix of four or five characters: "01. Fax" matches "Fax"
        // from position 4. The first match in registry order wins.
        if (text == p->Name || text.mid(4).startsWith(p->Name) || text.mid(5).startsWith(p->Name))
            found = p;
    }
    if (!found)
        return false;
    const TImageList& images = SendPluginDataDataModule().ImageList;
    const QImage icon = images.Image(found->IconIndex < 0 ? 0 : found->IconIndex);
    QRect r = rect;
    const QPoint at = rect.topLeft() + QPoint(1, 1);
    if (!icon.isNull())
        painter.drawImage(at, icon);
    // The image list's width is used even when the icon is null, so the texts stay aligned. With
    // rect.left() 0 and images 16 wide, the text starts at 21.
    r.setLeft(at.x() + images.Width() + 4);
    painter.save();
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, qMax(0, r.width()));
    painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter.restore();
    return true;
}

QString SendProviderCodeText(int code)
{
    switch (code) {
    case 0: return QStringLiteral("Das Modul wurde nicht gefunden.");
    case 1: return QStringLiteral("Das Modul wurde ausgeführt, es wurde aber kein Ergebnis übermittelt.");
    case 2: return QStringLiteral("Das Modul hat Daten zurückgeschrieben.");
    case 3: return QStringLiteral("Das Modul hat Daten weitergeleitet.");
    case 4: return QStringLiteral("Das Modul konnte die Daten nicht weiterleiten.");
    case 5: return QStringLiteral("Zeitüberschreitung: Das Modul war zulange inaktiv.");
    default: return QStringLiteral("Das Modul meldete den unbekannten Wert %1.").arg(code);
    }
}

// Only code 3 counts as success. An unknown name returns false silently; any other outcome also
// shows a message. Code stays 0 when no method or runner is set.
bool RunSendProvider(const QString& name)
{
    const TProviderData* found = FindProvider(name);
    if (!found)
        return false;
    const TProviderData provider = *found;   // a host may change the registry meanwhile
    int code = 0;
    if (provider.External) {
        if (theExchange->DataFileMethod) {
            // Copied like the provider, because events are processed while the module runs and the
            // registered method could be replaced.
            const TSendDataFileMethod method = theExchange->DataFileMethod;
            const int result = RunSendModule(
                provider.Argument, provider.Module, provider.TimeOut, [&] { return method(provider); },
                provider.WorkingFolder);
            code = result == SendModuleSuccess ? 3 : result == SendModuleTimeOut ? 5 : 4;
        }
    } else if (theExchange->InternalRunner) {
        const TSendInternalRunner runner = theExchange->InternalRunner;
        code = runner(1, provider.Module);
    }
    if (code == 3)
        return true;
    SBShowMessage(QStringLiteral("Fehler bei \"<b>") + HtmlEscape(name) + QStringLiteral("</b>\":<br>") +
                  SendProviderCodeText(code));
    return false;
}

// The dot counts only after the last slash: "/tmp/job.dat" gives "/tmp/job.jsonresult", and
// "/tmp/a.b/job" gives "/tmp/a.b/job.jsonresult".
QString SendResultFileName(const QString& dataFile)
{
    const int slash = dataFile.lastIndexOf(QLatin1Char('/'));
    const int dot = dataFile.lastIndexOf(QLatin1Char('.'));
    return (dot > slash ? dataFile.left(dot) : dataFile) + QStringLiteral(".jsonresult");
}

// Starts the module detached, waits for its end or the timeout, then judges it by the result file
// beside the data file. The exit code plays no part.
int TSendQuerySync::Execute()
{
    pid_ = 0;
    if (!StartableModule(ModulePath)) {
        qWarning("Sendemodul nicht startbar: %s", qUtf8Printable(ModulePath));
        return SendModuleFailed;
    }
    const QString resultFile = SendResultFileName(DataFile);
    QProcess process;
    process.setProgram(QFileInfo(ModulePath).absoluteFilePath());
    process.setArguments({DataFile, QString::number(TimeOut), ExchangeText, Argument});
    process.setWorkingDirectory(QFileInfo(ModulePath).absolutePath());
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid) || pid <= 0)
        return SendModuleFailed;
    pid_ = pid;

    bool ended = false;
    bool timedOut = false;
    // A detached process is not our child and cannot be waited for in the usual way. A pidfd
    // becomes readable when the process ends, which lets the event loop watch it.
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    std::unique_ptr<QSocketNotifier> notifier;
    if (fd < 0) {
        ended = errno == ESRCH;   // gone before we looked
        if (!ended)
            return SendModuleFailed;
    } else {
        notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [&] { ended = true; });
    }
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { timedOut = true; });
    // Milliseconds; a negative value starts no timer and waits without limit.
    if (TimeOut >= 0)
        timer.start(TimeOut);
    QEventLoop loop;
    while (!ended && !timedOut) {
        // Sleeps until an event arrives, so painting goes on without busy waiting, while user
        // input is held back during the run.
        loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
        if (CurrentScreenCursor() != crAjax03)
            ShowBusyCursor();
    }
    // The notifier must go before its descriptor is closed, or it would watch an invalid one.
    notifier.reset();
    if (fd >= 0)
        ::close(fd);
    // An end seen together with the timeout counts as ended. On a real timeout both files stay,
    // since the detached module may still be using them.
    if (!ended)
        return SendModuleTimeOut;
    const int result = ResultIsSuccess(ReadResultLines(resultFile)) ? SendModuleSuccess : SendModuleFailed;
    RemoveFile(resultFile);
    RemoveFile(DataFile);
    return result;
}

int RunSendModule(const QString& argument, const QString& modulePath, qint32 timeOut,
                  const std::function<QString()>& dataFileMethod, const QString& baseFolder)
{
    TBusyCursorScope busy;
    QString dataFile = dataFileMethod ? dataFileMethod() : QString();
    if (modulePath.isEmpty())
        return SendModuleFailed;
    if (dataFile.isEmpty() || dataFile.contains(QChar(0))) {
        qWarning("Sendemodul ohne gültige Datendatei: %s", qUtf8Printable(modulePath));
        return SendModuleFailed;
    }
    // The module runs in its own folder, so a relative name would point elsewhere there.
    // "out/job.dat" with base "/data" becomes "/data/out/job.dat".
    if (QFileInfo(dataFile).isRelative())
        dataFile = QDir::cleanPath(QDir(baseFolder.isEmpty() ? QDir::currentPath() : baseFolder).absoluteFilePath(dataFile));
    TFormRestore parked;
    ShowDimmedForm(1);
    // Lifts the dimming on every way out, exceptions included, and before parked is destroyed.
    struct Undim {
        ~Undim() { HideDimmedForm(); }
    } undim;
    QString module = modulePath;
    // A leading backslash asks for a search, and when that finds nothing the name goes on
    // unchanged to Execute's check. Other relative paths are resolved by ProgramFile; absolute
    // ones stay as they are.
    if (module.startsWith(QLatin1Char('\\'))) {
        const QString found = SearchModuleBelowProgram(module);
        if (!found.isEmpty())
            module = found;
    } else if (QFileInfo(module).isRelative()) {
        module = ProgramFile(module);
    }
    TSendQuerySync sync;
    sync.ModulePath = module;
    sync.DataFile = dataFile;
    sync.ExchangeText = ExChangeServerHandle().ExchangeText;
    sync.Argument = argument;
    sync.TimeOut = timeOut;
    return sync.Execute();
}

// Calling it again keeps the existing registry with its providers and only sets the slots anew.
void InstallSendPlugins()
{
    if (!theExchange)
        theExchange = new TSendPluginExChange(QCoreApplication::instance());
    SendSlots().IsSendProvider = [](const QString& name) { return FindProvider(name) != nullptr; };
    SendSlots().AddSendProviders = AddSendProvidersToList;
    SendSlots().RunSendProvider = RunSendProvider;
}

void RemoveSendPlugins()
{
    // The slots are emptied before the registry is deleted, so callers no longer reach these
    // functions through them.
    SendSlots().IsSendProvider = nullptr;
    SendSlots().AddSendProviders = nullptr;
    SendSlots().RunSendProvider = nullptr;
    delete theExchange;
    theExchange = nullptr;
}
