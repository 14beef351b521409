// The program folder and the files beside the executable.
#include "platform/programdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// Both folder lookups let a non-empty environment variable win; the fallback here is the
// application's folder, or the current directory while no QCoreApplication exists.
QString ProgramDir()
{
    const QByteArray env = qgetenv("TRAMVIK_PROGRAM_DIR");
    if (!env.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(env));
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString ProgramFile(const QString& name)
{
    return ProgramDir() + QLatin1Char('/') + name;
}

QByteArray ModuleFile(const char* name)
{
    QByteArray folder = qgetenv("TRAMVIK_MODULE_DIR");
    // Resolving the /proc/self/exe link needs no QCoreApplication, so this works before one is
    // created.
    if (folder.isEmpty())
        folder = QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
    return folder + '/' + name;
}
