// Test support: program and temporary folders, files, fixtures, helper programs, demo folders.
#pragma once
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// Shared helpers of every test program. Each test runs with a fresh temporary
// program folder (TRAMVIK_PROGRAM_DIR), set up by the shared test main.
namespace testsupport {

// The program folder of the running test.
QString ProgramFolder();

// A fresh temporary folder, removed when the object goes.
class TempFolder {
public:
    TempFolder();
    QString path() const;
    QString file(const QString& name) const;
    bool isValid() const;
private:
    std::unique_ptr<QTemporaryDir> dir_;
};

// Writes bytes to a file (folders created); returns the path.
QString WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);
// A fixture file from tests/data.
QString FixturePath(const QString& relative);
// The seed of a test's random source: PARTLIST_TEST_SEED when set, else a fresh one. It is
// printed, so a failing run can be replayed with PARTLIST_TEST_SEED=<seed>.
quint32 TestSeed();
// A helper program built from tests/helpers/<name>.cpp.
QString HelperProgram(const QString& name);
// Where a test may leave files for a reviewer (screenshots): <build>/test-output/.
QString OutputFolder();
// A demo data folder made by tools/demodata with that many articles and part lists (with
// `remote`, the schema of that name on the PostgreSQL server); empty when it was made, else what went wrong.
QString MakeDemoFolder(const QString& folder, int articles, int partLists, bool remote = false);

} // namespace testsupport
