// Tests of send modules: result files, time-outs, failures, the file finder, the provider registry.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

#include "documents/sending/sendplugins.h"
#include "documents/spooler/senddestination.h"
#include "partlines/calcmodules.h"
#include "foundation/filefinder.h"
#include "foundation/messagebox.h"
#include "platform/seams.h"
#include "support/testsupport.h"

namespace {

// Puts a helper program in place under another name. An old target is removed first because
// QFile::copy does not overwrite. The default mode gives the owner read, write and execute and
// nothing to group and others.
QString Install(const QString& source, const QString& target, QFileDevice::Permissions mode = QFileDevice::Permissions(0x7500))
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    QFile::copy(source, target);
    QFile::setPermissions(target, mode);
    return target;
}

// Waits (events turning) until the file exists, at most `ms`.
bool WaitForFile(const QString& path, int ms)
{
    QElapsedTimer t;
    t.start();
    // The file is tested once more after the loop, so one that appears during the last pause still
    // counts.
    while (!QFile::exists(path) && t.elapsed() < ms) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return QFile::exists(path);
}

// The exchange made as the start list makes it, the module stand-in installed
// as "<prog>/mods/sendmod", boxes and the module's log recorded.
class SendPluginTest : public ::testing::Test {
protected:
    // Modules are real child processes that take their orders from environment variables, so these
    // are set or cleared before each test. With SENDMODULE_RESULT unset the module writes no
    // result file.
    void SetUp() override
    {
        InstallSendPlugins();
        exchange_ = SendPluginExChange();
        prog_ = testsupport::ProgramFolder();
        module_ = Install(testsupport::HelperProgram("sendmodule"), prog_ + "/mods/sendmod");
        dataFile_ = tmp_.file("job.json");
        log_ = tmp_.file("log");
        qputenv("SENDMODULE_LOG", log_.toLocal8Bit());
        qunsetenv("SENDMODULE_RESULT");
        qunsetenv("SENDMODULE_SLEEP");
        savedBox_ = MessageBoxHook();
        // Records the text and gives a default answer, so a failure box does not stop the test.
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            boxes_ << r.text;
            return TMessageBoxAnswer();
        });
        // The path is read when the provider runs, so a test can change dataFile_ after this and
        // get the file under the new name.
        exchange_->DataFileMethod = [this](const TProviderData&) {
            testsupport::WriteFile(dataFile_, "{\"job\":1}");
            return dataFile_;
        };
    }
    // Puts back the box hook found at the start and removes the exchange, whose lambda holds
    // `this`, before the fixture ends.
    void TearDown() override
    {
        SetMessageBoxHook(savedBox_);
        RemoveSendPlugins();
        qunsetenv("SENDMODULE_RESULT");
        qunsetenv("SENDMODULE_SLEEP");
    }
    // Returns the stored provider and not the local copy, so later changes, such as a working
    // folder, take effect in the registry. The time-out is in milliseconds.
    TProviderData& AddFax(const QString& module, qint32 timeOut = 2000)
    {
        TProviderData p;
        p.Name = "Fax-Dienst";
        p.Module = module;
        p.External = true;
        p.TimeOut = timeOut;
        // Blanks and quotes in the argument show that it reaches the module as one piece, neither
        // split nor unquoted.
        p.Argument = "a \"b\" c";
        return *exchange_->Providers().Add(p);
    }
    QStringList LogLines() const
    {
        return QString::fromUtf8(testsupport::ReadFile(log_)).split('\n', Qt::SkipEmptyParts);
    }
    // The box text expected for a failure code. Here 0 is used when nothing could be found to run,
    // 4 when the module failed or could not start, and 5 for a time-out. The name has to be passed
    // as it appears in the box, that is, already escaped.
    static QString Failed(const QString& name, int code)
    {
        return "Fehler bei \"<b>" + name + "</b>\":<br>" + SendProviderCodeText(code);
    }

    testsupport::TempFolder tmp_;
    TSendPluginExChange* exchange_ = nullptr;
    QString prog_, module_, dataFile_, log_;
    TMessageBoxHook savedBox_;
    QStringList boxes_;
};

TEST_F(SendPluginTest, ExternalModuleAnswersThroughItsResultFile)
{
    struct Case {
        const char* result;   // nullptr: the module writes no result file
        bool ok;
    };
    // The key and the word "success" count in any case and on any line, but the value has to match
    // exactly: one trailing blank makes it a failure. A missing or an empty result file fails as
    // well.
    const Case cases[] = {
        {"RESULT=success", true},
        {"Other=1\nresult=SUCCESS\n", true},
        {"RESULT=SUCCESS ", false},
        {nullptr, false},
        {"RESULT=FAILED", false},
        {"", false},
    };
    AddFax(module_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result ? c.result : "(none)");
        boxes_.clear();
        // The log is removed before each case, so its lines belong to this run.
        QFile::remove(log_);
        if (c.result)
            qputenv("SENDMODULE_RESULT", c.result);
        else
            qunsetenv("SENDMODULE_RESULT");
        EXPECT_EQ(RunSendProvider("Fax-Dienst"), c.ok);
        EXPECT_EQ(boxes_, c.ok ? QStringList() : QStringList{Failed("Fax-Dienst", 4)});
        // Once the module has ended, the data file and the result file are deleted, whether it
        // succeeded or not.
        EXPECT_FALSE(QFile::exists(dataFile_));
        EXPECT_FALSE(QFile::exists(tmp_.file("job.jsonresult")));
        // The log begins with the number of arguments, 4, followed by the arguments in brackets:
        // data file, time-out, an empty one and the provider's argument. The last line is the
        // folder it ran in, here the module's own.
        EXPECT_EQ(LogLines(), (QStringList{"4", "[" + dataFile_ + "]", "[2000]", "[]", "[a \"b\" c]", prog_ + "/mods"}));
    }
}

// The module sleeps 1500 ms but is given 300 ms. Returning in less than 1400 ms proves that the
// caller did not wait for its end.
TEST_F(SendPluginTest, TimeOutLeavesTheModuleRunningAndItsFiles)
{
    AddFax(module_, 300);
    qputenv("SENDMODULE_SLEEP", "1500");
    qputenv("SENDMODULE_RESULT", "RESULT=success");
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(RunSendProvider("Fax-Dienst"));
    EXPECT_LT(t.elapsed(), 1400);
    EXPECT_EQ(boxes_, QStringList{Failed("Fax-Dienst", 5)});
    // The module is still running and may yet read its data file, so a time-out must not delete
    // it.
    EXPECT_TRUE(QFile::exists(dataFile_));
    // The module logs after its sleep, so a missing log shows that it has not got there yet.
    EXPECT_FALSE(QFile::exists(log_));
    // Not killed: it goes on and answers later; nothing of it is deleted.
    EXPECT_TRUE(WaitForFile(tmp_.file("job.jsonresult"), 10000));
    EXPECT_TRUE(QFile::exists(dataFile_));
}

// Waiting for a module has to keep the event loop turning. In 400 ms a 20 ms timer could fire
// about 20 times; 5 are asked for, which leaves room on a slow machine.
TEST_F(SendPluginTest, TimersRunWhileWaiting)
{
    AddFax(module_);
    qputenv("SENDMODULE_SLEEP", "400");
    qputenv("SENDMODULE_RESULT", "RESULT=success");
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    EXPECT_TRUE(RunSendProvider("Fax-Dienst"));
    EXPECT_GE(ticks, 5);
}

TEST_F(SendPluginTest, MissingOrUnusableModulesFail)
{
    // Each kind of module that cannot run: the data file stays.
    const QString folder = prog_ + "/mods/folder";
    QDir().mkpath(folder);
    // A named pipe exists and has execute permission for its owner, yet it is no regular file and
    // must not be run.
    const QString fifo = prog_ + "/mods/fifo";
    ::mkfifo(QFile::encodeName(fifo).constData(), 0700);
    // 0x6400 lets the owner read and write but not execute.
    const QString plain = Install(module_, prog_ + "/mods/plain", QFileDevice::Permissions(0x6400));
    // This one could be executed, but mode 0777 lets everybody change it, and that alone has to be
    // enough to refuse it. chmod is used because it sets the mode exactly, without regard to the
    // umask.
    const QString open = Install(module_, prog_ + "/mods/open", QFileDevice::Permissions(0x7500));
    ::chmod(QFile::encodeName(open).constData(), 0777);
    // One backslash and a name: such names are looked up below the program folder, and this one is
    // not there.
    const QString unknownBackslash = "\\NICHTDA";
    for (const QString& module : {prog_ + "/mods/nichtda", folder, fifo, plain, open, unknownBackslash}) {
        SCOPED_TRACE(module.toStdString());
        // The cases share the name "Fax-Dienst", so the previous provider is removed before the
        // next is added.
        exchange_->Providers().Clear();
        AddFax(module);
        boxes_.clear();
        EXPECT_FALSE(RunSendProvider("Fax-Dienst"));
        EXPECT_EQ(boxes_, QStringList{Failed("Fax-Dienst", 4)});
        // The data file was written before the start failed and stays. It is deleted after a
        // module that did run, so the two cases differ.
        EXPECT_TRUE(QFile::exists(dataFile_));
        EXPECT_FALSE(QFile::exists(log_));
    }
    exchange_->Providers().Clear();
    // An empty module name gets the same failure text as a module that cannot start.
    AddFax(QString());
    boxes_.clear();
    EXPECT_FALSE(RunSendProvider("Fax-Dienst"));
    EXPECT_EQ(boxes_, QStringList{Failed("Fax-Dienst", 4)});
}

// Two modules that do start but leave no result file: one kills itself with a signal, the other
// ends at once with exit code 0. The exit code does not make a success; without the result file
// both fail.
TEST_F(SendPluginTest, CrashingAndQuickModulesAreFailuresNotHangs)
{
    const QString crash = testsupport::WriteFile(prog_ + "/mods/crash", "#!/bin/sh\nkill -SEGV $$\n");
    const QString quick = testsupport::WriteFile(prog_ + "/mods/quick", "#!/bin/sh\nexit 0\n");
    // The scripts are written as plain files, so the permission to run them has to be added.
    QFile::setPermissions(crash, QFileDevice::Permissions(0x7500));
    QFile::setPermissions(quick, QFileDevice::Permissions(0x7500));
    for (const QString& module : {crash, quick}) {
        exchange_->Providers().Clear();
        AddFax(module);
        boxes_.clear();
        EXPECT_FALSE(RunSendProvider("Fax-Dienst"));
        EXPECT_EQ(boxes_, QStringList{Failed("Fax-Dienst", 4)});
        // These modules were started and have ended, so their data file is deleted, unlike that of
        // a module that could not start.
        EXPECT_FALSE(QFile::exists(dataFile_));
    }
}

TEST_F(SendPluginTest, JunkResultFilesFail)
{
    // Result files the module leaves untouched: what lies there is read (or not).
    AddFax(module_);
    const QString result = tmp_.file("job.jsonresult");
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    // The byte arrays are given with their length because a zero byte would otherwise end them.
    // Without the 16 in the second case just "RESULT=SUCCESS" would be written, which is a valid
    // answer, and the test would check nothing.
    const Case cases[] = {
        {"junk", [&] { testsupport::WriteFile(result, QByteArray("\xff\xfe\x00junk=\x01\x02", 11)); }},
        {"nul", [&] { testsupport::WriteFile(result, QByteArray("RESULT=SUCCESS\0x", 16)); }},
        {"huge", [&] {
             // The first line alone would be a success. The file is then stretched to 2^30 bytes,
             // 1 GiB, so it is the size that has to make it fail, without the whole file being
             // taken in.
             testsupport::WriteFile(result, "RESULT=SUCCESS\n");
             QFile f(result);
             f.open(QIODevice::ReadWrite);
             f.resize(qint64(1) << 30);
         }},
        {"folder", [&] { QDir().mkpath(result); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        boxes_.clear();
        EXPECT_FALSE(RunSendProvider("Fax-Dienst"));
        EXPECT_EQ(boxes_, QStringList{Failed("Fax-Dienst", 4)});
        // What is left may be a folder or a file, so both ways of deleting are tried before the
        // next case.
        QDir(result).removeRecursively();
        QFile::remove(result);
    }
}

TEST_F(SendPluginTest, DataFileNames)
{
    const struct {
        const char* data;
        const char* result;
    } names[] = {
        {"/t/job.json", "/t/job.jsonresult"}, {"/t/x", "/t/x.jsonresult"},       {"/t.d/x", "/t.d/x.jsonresult"},
        {"/t/a.b.c", "/t/a.b.jsonresult"},    {"/t/.json", "/t/.jsonresult"},    {"x.", "x.jsonresult"},
    };
    for (const auto& n : names)
        EXPECT_EQ(SendResultFileName(n.data), n.result) << n.data;

    // Without an extension the module still finds its result file.
    AddFax(module_);
    // The lambda from SetUp reads dataFile_ at the call, so this is enough to change the name.
    dataFile_ = tmp_.file("x");
    qputenv("SENDMODULE_RESULT", "RESULT=success");
    EXPECT_TRUE(RunSendProvider("Fax-Dienst"));
    EXPECT_FALSE(QFile::exists(tmp_.file("x.jsonresult")));
    EXPECT_FALSE(QFile::exists(dataFile_));

    // A relative name counts from the provider's working folder.
    exchange_->Providers().Clear();
    // The reference points into the registry, so the working folder set here is the one the run
    // sees.
    TProviderData& p = AddFax(module_);
    p.WorkingFolder = tmp_.path();
    exchange_->DataFileMethod = [this](const TProviderData&) {
        testsupport::WriteFile(tmp_.file("rel.json"), "{}");
        return QStringLiteral("rel.json");
    };
    QFile::remove(log_);
    EXPECT_TRUE(RunSendProvider("Fax-Dienst"));
    // The module gets the full path although the method returned "rel.json", so it does not have
    // to know the folder.
    EXPECT_EQ(LogLines().value(1), "[" + tmp_.file("rel.json") + "]");
    EXPECT_FALSE(QFile::exists(tmp_.file("rel.json")));

    // An empty data-file name starts nothing.
    exchange_->DataFileMethod = [](const TProviderData&) { return QString(); };
    QFile::remove(log_);
    boxes_.clear();
    EXPECT_FALSE(RunSendProvider("Fax-Dienst"));
    EXPECT_EQ(boxes_, QStringList{Failed("Fax-Dienst", 4)});
    // The missing log proves that no module was started, which the failure text alone would not
    // show.
    EXPECT_FALSE(QFile::exists(log_));
}

TEST_F(SendPluginTest, WithoutDataFileMethodOrRunnerTheModuleIsNotFound)
{
    // Code 0 is expected twice: for an external provider with no method to make its data file, and
    // for an internal one with no runner set.
    AddFax(module_);
    exchange_->DataFileMethod = nullptr;
    EXPECT_FALSE(RunSendProvider("Fax-Dienst"));
    TProviderData internal;
    // External is left at its default, so this provider goes to the internal runner. The name
    // contains markup, because the box text is HTML and the name has to appear there escaped.
    internal.Name = "<i>Intern</i>";
    internal.Module = "calcprog";
    exchange_->Providers().Add(internal);
    EXPECT_FALSE(RunSendProvider("<i>Intern</i>"));
    EXPECT_EQ(boxes_, (QStringList{Failed("Fax-Dienst", 0), Failed("&lt;i&gt;Intern&lt;/i&gt;", 0)}));
    EXPECT_FALSE(QFile::exists(log_));

    boxes_.clear();
    // A name that is not registered is answered with false and no box at all, however long it is.
    EXPECT_FALSE(RunSendProvider("Unbekannt"));
    EXPECT_FALSE(RunSendProvider(QString(10000, 'x')));
    EXPECT_TRUE(boxes_.isEmpty());
}

TEST_F(SendPluginTest, BackslashNamesFindTheFirstTrustedProgramBelowTheProgramFolder)
{
    const QString sendmodule = testsupport::HelperProgram("sendmodule");
    // The search goes depth first in name order, so "a/B" comes before "c". The provider's name is
    // matched without regard to case.
    Install(sendmodule, prog_ + "/a/B/SENDMOD");
    Install(sendmodule, prog_ + "/c/sendmod");
    QDir().mkpath(prog_ + "/a/loop");
    // The link leads back to its own parent folder. A search that followed it would go round in
    // circles.
    QFile::link(prog_ + "/a", prog_ + "/a/loop/back");
    // This one would come first by name, but its folder is writable by the group, so it has to be
    // passed over.
    Install(sendmodule, prog_ + "/0/sendmod");
    ::chmod(QFile::encodeName(prog_ + "/0").constData(), 0775);
    // The copy from SetUp in "mods" would match too and is taken away.
    QFile::remove(module_);
    qputenv("SENDMODULE_RESULT", "RESULT=success");
    AddFax("\\SENDMOD");
    EXPECT_TRUE(RunSendProvider("Fax-Dienst"));
    // The working folder is the folder of the program that was run, and so tells which of the
    // candidates was chosen.
    EXPECT_EQ(LogLines().value(5), prog_ + "/a/B");

    // None trusted: the name stays and cannot start.
    ::chmod(QFile::encodeName(prog_ + "/a/B/SENDMOD").constData(), 0775);
    ::chmod(QFile::encodeName(prog_ + "/c").constData(), 0777);
    // By now each candidate is ruled out: two by the mode of their folder, one by its own mode.
    QFile::remove(log_);
    EXPECT_FALSE(RunSendProvider("Fax-Dienst"));
    // The code is 4 and not 0: the name stays as it is, is tried as a module and cannot be
    // started.
    EXPECT_EQ(boxes_, QStringList{Failed("Fax-Dienst", 4)});
    EXPECT_FALSE(QFile::exists(log_));
    ::chmod(QFile::encodeName(prog_ + "/c").constData(), 0700);
    ::chmod(QFile::encodeName(prog_ + "/0").constData(), 0700);
}

TEST(FileFinder, WalksDepthFirstInNameOrderWithoutFollowingLinks)
{
    testsupport::TempFolder tmp;
    // With the trailing slash, cutting root.size() characters leaves the names relative to the
    // folder.
    const QString root = tmp.path() + "/";
    for (const char* f : {"b.txt", "A/z.txt", "A/c/d.txt", "A/c/e.dat", "B2/f.TXT", "a0.txt"})
        testsupport::WriteFile(root + f, "x");
    // The link points to a folder above itself. It is expected in the list as a plain entry
    // without a trailing slash, and nothing below it.
    QFile::link(root + "A", root + "A/c/loop");

    TDIFileFinder finder;
    finder.SetSearchFolder(tmp.path());
    // The finder adds the trailing slash itself when it is missing.
    EXPECT_EQ(finder.SearchFolder(), root);
    finder.FolderFilter = true;
    QStringList all;
    // An empty string marks the end of the walk. The next call after it starts again from the top,
    // which is how the later loops can use the same finder.
    for (QString e = finder.Next(); !e.isEmpty(); e = finder.Next())
        all << e.mid(root.size());
    // A folder is reported before its contents and ends in a slash. The order ignores case: "A",
    // "a0", "b", "B2".
    EXPECT_EQ(all, (QStringList{"A/", "A/c/", "A/c/d.txt", "A/c/e.dat", "A/c/loop", "A/z.txt", "a0.txt", "b.txt",
                                "B2/", "B2/f.TXT"}));

    finder.FolderFilter = false;
    // The mask ignores case as well, so "f.TXT" is found. With FolderFilter off, folders are not
    // reported but are still entered.
    finder.FileFilter = "*.txt";
    QStringList txt;
    for (QString e = finder.Next(); !e.isEmpty(); e = finder.Next())
        txt << e.mid(root.size());
    EXPECT_EQ(txt, (QStringList{"A/c/d.txt", "A/z.txt", "a0.txt", "b.txt", "B2/f.TXT"}));

    // Without recursion the folders are listed but not entered.
    finder.Recurse = false;
    finder.FolderFilter = true;
    finder.FileFilter = "*";
    QStringList flat;
    for (QString e = finder.Next(); !e.isEmpty(); e = finder.Next())
        flat << e.mid(root.size());
    EXPECT_EQ(flat, (QStringList{"A/", "a0.txt", "b.txt", "B2/"}));

    // The stop flag set by the progress event after three entries ends the walk.
    finder.Recurse = true;
    QStringList seen;
    // The event comes before the entry is returned, and setting Stop there still lets that entry
    // out. So three entries are both seen and returned.
    finder.OnProgress = [&](TDICustomFileFinder& f, const QString& entry) {
        seen << entry;
        if (seen.size() == 3)
            f.Stop = true;
    };
    QStringList walked;
    for (QString e = finder.Next(); !e.isEmpty(); e = finder.Next())
        walked << e;
    EXPECT_EQ(walked.size(), 3);
    EXPECT_EQ(walked, seen);

    // Setting the folder starts afresh.
    finder.Stop = false;
    finder.OnProgress = nullptr;
    EXPECT_EQ(finder.Next(), root + "A/");
    finder.SetSearchFolder(root + "B2");
    // The walk through the root was at its first entry. Setting a new folder drops the rest of it.
    EXPECT_EQ(finder.Next(), root + "B2/f.TXT");
    EXPECT_EQ(finder.Next(), QString());

    // The name is found without regard to case, but the path comes back as it is spelled on disk.
    // A missing file, a missing folder and an empty name give an empty string.
    EXPECT_EQ(FindFileBelow(root, "D.TXT"), root + "A/c/d.txt");
    EXPECT_EQ(FindFileBelow(root, "nichtda"), QString());
    EXPECT_EQ(FindFileBelow(root + "fehlt", "d.txt"), QString());
    EXPECT_EQ(FindFileBelow(root, ""), QString());
}

// A finder that takes only files of one size: Accept decides per entry.
class SmallFiles : public TDICustomFileFinder {
protected:
    // Takes files of less than 3 bytes and refuses folders.
    bool Accept(const QString& path, bool isFolder) override { return !isFolder && QFileInfo(path).size() < 3; }
};

// "a" has 4 bytes and is refused, "s/b" has 1 and is taken. The folder "s" is refused as an entry
// and is searched all the same.
TEST(FileFinder, AcceptChoosesEntries)
{
    testsupport::TempFolder tmp;
    testsupport::WriteFile(tmp.file("a"), "xxxx");
    testsupport::WriteFile(tmp.file("s/b"), "x");
    SmallFiles finder;
    finder.FolderFilter = true;
    finder.SetSearchFolder(tmp.path());
    EXPECT_EQ(finder.Next(), tmp.file("s/b"));
    EXPECT_EQ(finder.Next(), QString());
}

// The registry as the send branch and the dialog see it.
class SendRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { InstallSendPlugins(); }
    // The icons lie in a separate data module that is not part of the registry, so they are
    // cleared here as well; otherwise they would show up in the next test.
    void TearDown() override
    {
        RemoveSendPlugins();
        SendPluginDataDataModule().ImageList.Clear();
    }
    // Registers a provider limited to the given kinds and sub-kinds. An empty list sets no limit.
    void Add(const QString& name, TIntegerList kinds, TIntegerList subKinds, int icon = -1)
    {
        TProviderData p;
        p.Name = name;
        p.Kinds = kinds;
        p.SubKinds = subKinds;
        p.IconIndex = icon;
        SendPluginExChange()->Providers().Add(p);
    }
};

TEST_F(SendRegistryTest, NoneRegisteredOffersNone)
{
    EXPECT_FALSE(IsSendProvider(""));
    EXPECT_FALSE(IsSendProvider("Fax"));
    QStringList list{"a@b.de"};
    // Calling an empty slot would throw, so the test stops here if the installation did not fill
    // it.
    ASSERT_TRUE(SendSlots().AddSendProviders);
    SendSlots().AddSendProviders(list, 1, 1);
    // With no provider registered the caller's list stays as it was.
    EXPECT_EQ(list, QStringList{"a@b.de"});
    QImage image(50, 20, QImage::Format_ARGB32);
    QPainter painter(&image);
    EXPECT_FALSE(DrawSendProvider("Fax", QRect(0, 0, 50, 20), painter));
    EXPECT_FALSE(RunSendProvider(""));
}

TEST_F(SendRegistryTest, ProvidersByKindAtTheTopAndDrawnWithTheirIcon)
{
    TIntegerList one;
    one.Add(1);
    TIntegerList two;
    two.Add(2);
    // P1 is for kind 1, P2 for everything, P3 for sub-kind 2.
    Add("P1", one, {});
    Add("P2", {}, {}, -1);
    Add("P3", {}, two);
    EXPECT_TRUE(IsSendProvider("P2"));
    // Names are compared exactly: neither another case nor a trailing blank is accepted.
    EXPECT_FALSE(IsSendProvider("p2"));
    EXPECT_FALSE(IsSendProvider("P2 "));
    QStringList list{"a@b.de"};
    SendSlots().AddSendProviders(list, 1, 1);
    // Each match is put at the top, so the provider registered last stands first: P1 is inserted,
    // then P2 above it. P3 is left out for sub-kind 1.
    EXPECT_EQ(list, (QStringList{"P2", "P1", "a@b.de"}));
    list = {};
    AddSendProvidersToList(list, 3, 2);
    // For kind 3 and sub-kind 2, P1 drops out because of its kind, while P3 and the unlimited P2
    // remain.
    EXPECT_EQ(list, (QStringList{"P3", "P2"}));

    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // P2 was registered with icon index -1 and is still drawn with this first image, as the pixel
    // checks below show.
    SendPluginDataDataModule().ImageList.Add(red);
    const struct {
        const char* text;
        // The dialog's lines may carry a number in brackets before the name, with one digit or
        // more. Any other text before the name means it is no provider line, and nothing is drawn.
        bool draws;
    } cases[] = {{"P2", true}, {"[1] P2", true}, {"[10] P2", true}, {"P", false}, {"xP2", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QImage image(200, 20, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        EXPECT_EQ(DrawSendProvider(c.text, QRect(0, 0, 200, 20), painter), c.draws);
        // The painter has to be finished before the image's pixels are read.
        painter.end();
        // The 16 pixel icon lies one pixel inside the rectangle: it covers 1 to 16 in both
        // directions, so (1,1) and (16,16) are red and (0,0) stays white.
        EXPECT_EQ(image.pixelColor(1, 1) == QColor(Qt::red), c.draws);
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
        EXPECT_EQ(image.pixelColor(16, 16) == QColor(Qt::red), c.draws);
    }

    // A long name is cut inside its rectangle.
    const QString longName = "L" + QString(300, 'W');
    Add(longName, {}, {});
    QImage image(400, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The rectangle is 120 pixels wide on an image of 400, so a dark pixel at x = 120 or beyond
    // would be text running out of it.
    EXPECT_TRUE(DrawSendProvider(longName, QRect(0, 0, 120, 20), painter));
    painter.end();
    bool inside = false, outside = false;
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 20; ++y)
            if (qGray(image.pixel(x, y)) < 128)
                (x < 120 ? inside : outside) = true;
    EXPECT_TRUE(inside);
    EXPECT_FALSE(outside);
}

// Internal providers through the calculation-module exchange, with the module
// program stand-in in "CalcINI".
class InternalProviderTest : public ::testing::Test {
protected:
    // The module exchange is pointed at temporary folders through the environment, which the
    // module program inherits. The old TMPDIR is kept for TearDown.
    void SetUp() override
    {
        InstallSendPlugins();
        savedTmp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp_.path().toLocal8Bit());
        qputenv("MODULE_LOADS", files_.file("loads").toLocal8Bit());
        qputenv("CALCMODULE_RECORD", files_.file("record").toLocal8Bit());
        // Each process gets its own range of ticks: process 1234 starts at 123450001, the next one
        // 100000 higher. So test processes running side by side do not get equal ticks before
        // 100000 calls.
        const qint64 base = qint64(::getpid()) * 100000 + 50000;
        SetTickHook([base, n = qint64(0)]() mutable { return base + ++n; });
        Install(testsupport::HelperProgram("calcmodule"), testsupport::ProgramFolder() + "/CalcINI/calcprog");
        savedBox_ = MessageBoxHook();
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            boxes_ << r.text;
            return TMessageBoxAnswer();
        });
        // External is not set, which makes this an internal provider: "calcprog" is a name for the
        // runner and not a path.
        TProviderData p;
        p.Name = "Archiv";
        p.Module = "calcprog";
        SendPluginExChange()->Providers().Add(p);
    }
    // Puts the hooks and the environment back, since both outlive the fixture and the box hook
    // holds `this`.
    void TearDown() override
    {
        SetMessageBoxHook(savedBox_);
        SetTickHook(nullptr);
        qputenv("TMPDIR", savedTmp_);
        qunsetenv("CALCMODULE_MODE");
        RemoveSendPlugins();
    }
    testsupport::TempFolder tmp_, files_;
    QByteArray savedTmp_;
    TMessageBoxHook savedBox_;
    QStringList boxes_;
};

TEST_F(InternalProviderTest, RunsThroughTheExchange)
{
    // The runner gets the mode from the exchange and passes it on unchanged. Its result decides
    // whether RunSendProvider succeeds and which text the box shows.
    SendPluginExChange()->InternalRunner = [](int mode, const QString& module) {
        return RunCalcModuleExchange(false, module, nullptr, mode, {}, nullptr);
    };
    qputenv("CALCMODULE_MODE", "WRITEEXTERN");
    EXPECT_TRUE(RunSendProvider("Archiv"));
    EXPECT_TRUE(boxes_.isEmpty());
    qputenv("CALCMODULE_MODE", "WRITEEXTERNERROR");
    EXPECT_FALSE(RunSendProvider("Archiv"));
    // The wording is written out here instead of being built from the code, so a changed message
    // text is noticed.
    EXPECT_EQ(boxes_, QStringList{"Fehler bei \"<b>Archiv</b>\":<br>Das Modul konnte die Daten nicht weiterleiten."});
    boxes_.clear();
    // Without a runner an internal provider cannot be run, and the box says that the module was
    // not found.
    SendPluginExChange()->InternalRunner = nullptr;
    EXPECT_FALSE(RunSendProvider("Archiv"));
    EXPECT_EQ(boxes_, QStringList{"Fehler bei \"<b>Archiv</b>\":<br>Das Modul wurde nicht gefunden."});
}

} // namespace
