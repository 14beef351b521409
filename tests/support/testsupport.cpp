// Temporary folders, file reading and writing, fixture and helper paths, demo folders.
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <cstdio>

namespace testsupport {

// Gives tests their paths, files and demo data. Fixtures, helper programs and output lie below
// folders fixed at build time, while the program folder is read from the environment at each call,
// because the test main changes it for every test.
QString ProgramFolder()
{
    return QString::fromLocal8Bit(qgetenv("TRAMVIK_PROGRAM_DIR"));
}

TempFolder::TempFolder() : dir_(std::make_unique<QTemporaryDir>(QDir::tempPath() + "/tramvik-test-XXXXXX")) {}
QString TempFolder::path() const { return dir_->path(); }
QString TempFolder::file(const QString& name) const { return dir_->filePath(name); }
bool TempFolder::isValid() const { return dir_->isValid(); }

QString WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    return path;
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives the same empty result as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString FixturePath(const QString& relative)
{
    return QStringLiteral(TEST_DATA_DIR) + QLatin1Char('/') + relative;
}

QString HelperProgram(const QString& name)
{
    return QStringLiteral(TEST_BINARY_DIR) + QStringLiteral("/tests/") + name;
}

QString OutputFolder()
{
    const QString dir = QStringLiteral(TEST_BINARY_DIR) + QStringLiteral("/test-output");
    QDir().mkpath(dir);
    return dir;
}

QString MakeDemoFolder(const QString& folder, int articles, int partLists, bool remote)
{
    QStringList args{folder, "--articles", QString::number(articles), "--partlists", QString::number(partLists)};
    // The switch goes right behind the folder: folder, --remote, --articles and so on.
    if (remote)
        args.insert(1, QStringLiteral("--remote"));
    QProcess demo;
    demo.start(QStringLiteral(TEST_BINARY_DIR) + "/tools/demodata", args);
    // Also false when the program could not be started. A process still running after two minutes
    // is killed when `demo` goes.
    if (!demo.waitForFinished(120000))
        return QStringLiteral("demodata did not finish");
    return demo.exitCode() == 0 ? QString() : QString::fromUtf8(demo.readAllStandardError());
}

quint32 TestSeed()
{
    bool ok = false;
    // Unset or non-numeric text leaves `ok` false and draws a fresh seed; "0" is a valid seed and
    // is kept.
    quint32 seed = qEnvironmentVariable("PARTLIST_TEST_SEED").toUInt(&ok);
    if (!ok)
        seed = QRandomGenerator::global()->generate();
    std::printf("random seed %u (PARTLIST_TEST_SEED=%u replays it)\n", seed, seed);
    // Flushed at once, so the seed is not lost in the buffer if the test crashes.
    std::fflush(stdout);
    return seed;
}

} // namespace testsupport
