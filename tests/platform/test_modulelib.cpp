// Tests of loading module libraries: trusted files, the four folders, absolute paths only.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "foundation/modulelib.h"
#include "support/testsupport.h"

namespace {
QString ModuleBinary(const QString& name)
{
    return QStringLiteral(TEST_BINARY_DIR) + "/tests/modules/" + name + ".so";
}

// Copies the plain test library to `path`. The mode's hex digits stand for owner, user, group and
// others: 0x7500 gives the owner all rights, the user read and execute, and group and others
// nothing.
QString Put(const QString& path, QFileDevice::Permissions mode = QFileDevice::Permissions(0x7500))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QFile::copy does not overwrite, so a copy left by an earlier test has to go first. The mode
    // is set last because the copy brings its source's permissions along.
    QFile::remove(path);
    QFile::copy(ModuleBinary("testplainlib"), path);
    QFile::setPermissions(path, mode);
    return path;
}
} // namespace

TEST(ModuleLibrary, TrustedFiles)
{
    testsupport::TempFolder dir;
    const QString good = Put(dir.file("ok/a.so"));
    const QString groupWritable = Put(dir.file("ok/g.so"), QFileDevice::Permissions(0x7720));
    const QString openFolderFile = Put(dir.file("open/b.so"));
    // Opened up after the file is in place: b.so keeps 0x7500, so its refusal below comes from the
    // writable folder alone.
    QFile::setPermissions(dir.file("open"), QFileDevice::Permissions(0x7777));
    QFile::link(good, dir.file("ok/link.so"));
    // Both links lie in the good folder; their results differ because the target decides.
    QFile::link(openFolderFile, dir.file("ok/link-open.so"));
    const struct {
        QString path;
        bool trusted;
    } cases[] = {
        {good, true},
        {groupWritable, false},
        {openFolderFile, false},
        {dir.file("ok/link.so"), true},
        {dir.file("ok/link-open.so"), false},
        {dir.file("ok"), false},
        {dir.file("ok/fehlt.so"), false},
        {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsTrustedModuleFile(c.path), c.trusted) << c.path.toStdString();
}

TEST(ModuleLibrary, ResolvesInsideTheFourFoldersOnly)
{
    const QString program = testsupport::ProgramFolder();
    testsupport::TempFolder outside;
    Put(program + "/CalcINI/calc.so");
    Put(program + "/LineCalculatorProviders/prov.so");
    Put(program + "/AdressPlugin/adr.so");
    Put(program + "/sub/own.so");
    Put(program + "/CalcINI/open.so", QFileDevice::Permissions(0x7722));
    Put(outside.file("x.so"));
    // A foreign absolute path falls back to its file name: "C:\Programme\Torvel\prov.dll" is found
    // as prov.so in LineCalculatorProviders. open.so exists too, but its mode 0x7722 lets group
    // and others write, so it counts as not found.
    const struct {
        QString name;
        QString path;   // empty: not found
    } cases[] = {
        {"CalcINI\\calc.DLL", program + "/CalcINI/calc.so"},
        {"calc.dll", program + "/CalcINI/calc.so"},
        {"C:\\Programme\\Torvel\\prov.dll", program + "/LineCalculatorProviders/prov.so"},
        {"adr.so", program + "/AdressPlugin/adr.so"},
        {"sub/own.so", program + "/sub/own.so"},
        {program + "/sub/own.so", program + "/sub/own.so"},
        {"../" + QFileInfo(outside.path()).fileName() + "/x.so", ""},
        {outside.file("x.so"), ""},
        {"open.so", ""},
        {"fehlt.so", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        // Starts true so that a resolver that leaves the flag alone fails the rows without a path.
        bool found = true;
        const QString got = ResolveModuleFile(c.name, &found);
        EXPECT_EQ(found, !c.path.isEmpty()) << c.name.toStdString();
        EXPECT_EQ(got, c.path.isEmpty() ? c.name : c.path) << c.name.toStdString();
    }
}

TEST(ModuleLibrary, LoadsAbsolutePathsOnly)
{
    const QString file = Put(testsupport::ProgramFolder() + "/CalcINI/calc.so");
    TModuleLibrary relative("calc.so");
    EXPECT_FALSE(relative.Loaded());
    TModuleLibrary library(file);
    // Stops here on failure, since a null from Resolve would then say nothing about the symbol.
    ASSERT_TRUE(library.Loaded()) << library.ErrorText().toStdString();
    EXPECT_EQ(library.Resolve("CalcModuleRun"), nullptr);
    TModuleLibrary provider(ModuleBinary("testprovider"));
    EXPECT_NE(provider.Resolve("ExternalPriceProviderSetup"), nullptr);
}
