// Tests of entering the program into the host menu, the colour scheme, and start-up unit order.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QWidget>

#include "manager/install.h"
#include "app/startup.h"
#include "foundation/messagebox.h"
#include "programrun.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"

using namespace testsupport;

namespace {

QString Program() { return QStringLiteral(TEST_BINARY_DIR) + "/app/partlist"; }

// Runs the real program in the test's program folder; answers its exit code.
int RunProgram(const QStringList& args, QString* output = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(ProbeEnvironment());
    p.start(Program(), args);
    EXPECT_TRUE(p.waitForFinished(60000)) << args.join(' ').toStdString();
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QStringList MenuLines()
{
    QString text = QString::fromLatin1(ReadFile(ProgramFolder() + "/ZS.MNU"));
    EXPECT_TRUE(text.endsWith("\r\n"));
    text.chop(2);
    return text.split("\r\n");
}

QString Entry() { return Program() + ";Stücklisten verwalten."; }

} // namespace

// The real binary enters itself into the host menu, replacing its own line only.
TEST(Install, RealBinaryReplacesItsLineAndKeepsOrder)
{
    WriteFile(ProgramFolder() + "/ZS.MNU",
              QString("C:\\a\\ERSTES.EXE;Erstes\r\nC:\\alt\\VENDRO.EXE;  Stücklisten verwalten.  \r\nC:\\b\\DRITT.EXE;Drittes\r\n")
                  .toLatin1());
    EXPECT_EQ(RunProgram({"INSTALL"}), 0);
    QStringList lines = MenuLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "C:\\a\\ERSTES.EXE;Erstes");
    EXPECT_EQ(lines[1], Entry());
    EXPECT_EQ(lines[2], "C:\\b\\DRITT.EXE;Drittes");
    EXPECT_EQ(RunProgram({"INSTALL"}), 0);
    EXPECT_EQ(MenuLines().size(), 3);
    EXPECT_FALSE(QFile::exists(ProgramFolder() + "/tramvik.db"));
    EXPECT_FALSE(QFile::exists(ProgramFolder() + "/INSTALL"));
    EXPECT_TRUE(QString::fromUtf8(ReadFile(ProgramFolder() + "/UserMode.INI"))
                    .contains("TPartListProvider.ExternalProvider.ExeName=\"VENDRO.EXE\""));
    EXPECT_FALSE(QFile::exists(ProgramFolder() + "/PLUGINS/PS.COL"));
}

// "--help" and "-h" print how to start the program and end, touching no folder and no server.
TEST(Install, HelpArgumentPrintsUsage)
{
    for (const QString& arg : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        QString out;
        EXPECT_EQ(RunProgram({arg}, &out), 0) << arg.toStdString();
        EXPECT_TRUE(out.startsWith("Aufruf: partlist DATENORDNER [SERVER]")) << out.toStdString();
        EXPECT_TRUE(out.contains("partlist INSTALL")) << out.toStdString();
        EXPECT_FALSE(QFile::exists(ProgramFolder() + "/" + arg));
    }
}

// Lines that do not match (case, no separator) stay; the entry is appended; no file: one line.
TEST(Install, AppendsWhenNoLineMatches)
{
    struct Case { QByteArray file; int lines; };
    const Case cases[] = {
        {"C:\\x\\A.EXE;stücklisten verwalten.\r\n", 2},
        {"C:\\x\\A.EXE Stücklisten verwalten.\r\n", 2},
        {QByteArray(), 1},
    };
    for (const Case& c : cases) {
        QFile::remove(ProgramFolder() + "/ZS.MNU");
        if (!c.file.isNull())
            WriteFile(ProgramFolder() + "/ZS.MNU", QString::fromUtf8(c.file).toLatin1());
        ASSERT_TRUE(InstallIntoHostMenu(InstallMenuCaption(), "x", "", kInstallMinRelease, nullptr, {"p", "INSTALL"}));
        const QStringList lines = MenuLines();
        ASSERT_EQ(lines.size(), c.lines) << c.file.constData();
        EXPECT_EQ(lines.last(), Entry().replace(Program(), QCoreApplication::applicationFilePath()));
    }
}

// The host check's messages, and a menu file that cannot be read named as a file error.
TEST(Install, HostCheckAndFileErrorMessages)
{
    struct Case { QStringList args; QString text; };
    QDir().mkpath(ProgramFolder() + "/sub");
    const Case cases[] = {
        {{"p", "x", "y", "12339"}, "Das Programm benötigt mindestens Tramvik, Release 12340"},
        {{"p", "x", "y", ""}, "Starten Sie das Programm über zusätzlich > Stücklisten verwalten."},
        {{"p", "x", "y", "12340"}, QString()},
    };
    for (const Case& c : cases) {
        QStringList shown;
        SetMessageBoxHook([&](const TMessageBoxRequest& r) { shown << r.text; return TMessageBoxAnswer{}; });
        QWidget form;
        EXPECT_FALSE(InstallIntoHostMenu(InstallMenuCaption(), "x", "", kInstallMinRelease, &form, c.args));
        EXPECT_EQ(shown, c.text.isEmpty() ? QStringList() : QStringList{c.text});
    }
    QDir().mkpath(ProgramFolder() + "/ZS.MNU");
    QStringList shown;
    SetMessageBoxHook([&](const TMessageBoxRequest& r) { shown << r.text; return TMessageBoxAnswer{}; });
    EXPECT_FALSE(InstallIntoHostMenu(InstallMenuCaption(), "x", "", kInstallMinRelease, nullptr, {"p", "INSTALL"}));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(SBErrorPrefix().left(8))) << shown[0].toStdString();
    EXPECT_FALSE(shown[0].contains("Starten Sie"));
}

TEST(Install, SplitMenuLine)
{
    QString left = "L", right = "R";
    SplitMenuLine("ohne Trenner", ';', left, right);
    EXPECT_EQ(left, "L");
    EXPECT_EQ(right, "R");
    SplitMenuLine("C:\\a.exe;  Text; mehr  ", ';', left, right);
    EXPECT_EQ(left, "C:\\a.exe");
    EXPECT_EQ(right, "Text; mehr");
    SplitMenuLine("a;" + QString(300, 'x'), ';', left, right);
    EXPECT_EQ(right.size(), 200);
}

// The chosen colour scheme becomes the skin file; without a choice nothing is copied.
TEST(Install, ColourSchemeCopiedToSkin)
{
    WriteFile(ProgramFolder() + "/COLORSHEMA_Blau.DAT", "TForm.Color=clBlue\r\n");
    const QString skin = ProgramFolder() + "/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName() + ".SKM";
    CopyColorSchemeToSkin("", "");
    EXPECT_FALSE(QFile::exists(skin));
    WriteFile(ProgramFolder() + "/SHEMA.INI", "[ASHEMA]\r\nVALUE=blau\r\n");
    CopyColorSchemeToSkin("", "");
    EXPECT_EQ(ReadFile(skin), QByteArray("TForm.Color=clBlue\r\n"));
}

// Units count their starts: a unit in the table twice starts once and finalises
// once, after the units that follow it.
TEST(Startup, UnitsInitialiseOnceAndFinaliseInReverse)
{
    static QStringList calls;
    calls.clear();
    TUnitTable table;
    table.Add("A", [] { calls << "initA"; }, [] { calls << "finA"; });
    table.Add("B", [] { calls << "initB"; }, [] { calls << "finB"; });
    table.Add("A", [] { calls << "initA2"; }, [] { calls << "finA2"; });
    table.Add("C", [] { throw std::runtime_error("kaputt"); }, [] { calls << "finC"; });
    QStringList shown;
    SetMessageBoxHook([&](const TMessageBoxRequest& r) { shown << r.text; return TMessageBoxAnswer{}; });
    table.Initialize();
    EXPECT_EQ(calls, QStringList({"initA", "initB"}));
    EXPECT_EQ(shown, QStringList{"kaputt"});
    EXPECT_EQ(table.InitCount("A"), 2);
    table.Finalize();
    EXPECT_EQ(calls, QStringList({"initA", "initB", "finC", "finB", "finA"}));
    EXPECT_EQ(table.InitCount("A"), 0);
    EXPECT_EQ(GetWindowsVersionCode(), 0);
}

// The program's table names each registration of the start in order.
TEST(Startup, ProgramTableOrder)
{
    QStringList names;
    for (const TUnitTable::TUnit& u : ProgramUnits().Units())
        names << u.Name;
    const QStringList order = {"Channels", "DocNames", "AdressExInfo", "PartListTable", "GridReaders",
                               "PartListClasses", "PartListBridge", "JournalTables", "FindInterface",
                               "PartListReader", "PartListEngine", "Ghosting"};
    int last = -1;
    for (const QString& name : order) {
        const int at = int(names.indexOf(name));
        EXPECT_GT(at, last) << name.toStdString();
        last = at;
    }
}
