// The program folder and the files beside the executable.
#include "platform/programdir.h"

#include <QCoreApplication>
#include <QDir>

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
