// Loading shared libraries, trusted-file checks and finding module files.
#include "foundation/modulelib.h"
#include "foundation/usermode.h"
#include "platform/programdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#include <cstdlib>

// Loads shared libraries through an owning handle and picks module files from disk. A configured
// name is normalised and turned into candidate paths, and the first one that passes the owner and
// mode check is returned. That check stands apart from loading: the library class itself asks only
// for an absolute path.
TModuleLibrary::~TModuleLibrary()
{
    Unload();
}

bool TModuleLibrary::Load(const QString& path)
{
    // The old library goes first, so a failed Load leaves nothing loaded, and symbols resolved
    // earlier must no longer be used.
    Unload();
    error_.clear();
    if (!QDir::isAbsolutePath(path)) {
        error_ = QStringLiteral("not an absolute path: %1").arg(path);
        return false;
    }
    handle_ = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        error_ = QString::fromLocal8Bit(::dlerror());
    return handle_ != nullptr;
}

void TModuleLibrary::Unload()
{
    if (handle_)
        ::dlclose(handle_);
    // Cleared so that a second Unload, or the destructor after one, does not close the handle
    // again.
    handle_ = nullptr;
}

void* TModuleLibrary::Resolve(const char* symbol) const
{
    return handle_ ? ::dlsym(handle_, symbol) : nullptr;
}

namespace {

bool SafeOwnerAndMode(const struct stat& st)
{
    // Mode 0755 passes; 0775 fails because of its group write bit.
    return (st.st_uid == 0 || st.st_uid == ::geteuid()) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The module name as a Linux file name.
QString LinuxModuleName(QString name)
{
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "Sub\Calc.DLL" has become "Sub/Calc.DLL" by now and ends as "Sub/Calc.so".
    if (name.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive))
        name = name.left(name.size() - 4) + QStringLiteral(".so");
    return name;
}

bool Usable(const QString& path)
{
    if (!QFileInfo::exists(path))
        return false;
    if (IsTrustedModuleFile(path))
        return true;
    qWarning("Modul nicht vertrauenswürdig, übergangen: %s", qUtf8Printable(path));
    return false;
}

} // namespace

bool IsTrustedModuleFile(const QString& path)
{
    // Links are resolved first, so that the owner, the mode and the folder checked below belong to
    // the target and not to the link.
    char real[PATH_MAX];
    if (path.isEmpty() || !::realpath(QFile::encodeName(path).constData(), real))
        return false;
    struct stat st{};
    if (::stat(real, &st) != 0 || !S_ISREG(st.st_mode) || !SafeOwnerAndMode(st))
        return false;
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(real)).absolutePath());
    struct stat dir{};
    return ::stat(folder.constData(), &dir) == 0 && S_ISDIR(dir.st_mode) && SafeOwnerAndMode(dir);
}

QString LineCalculatorProviderFolder()
{
    QString folder = UserModeReadString(QStringLiteral("LineCalculatorProviderPath.DebugPath"), QString());
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (folder.isEmpty())
        folder = ProgramFile(QStringLiteral("LineCalculatorProviders"));
    // ResolveModuleFile appends a bare file name, so the separator has to be there.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString ResolveModuleFile(const QString& name, bool* found)
{
    if (found)
        *found = false;
    const QString linuxName = LinuxModuleName(name);
    if (linuxName.isEmpty())
        return name;
    // For "calc.exe" all folders are searched under that name before "calc" is tried.
    QStringList names{linuxName};
    if (linuxName.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        names << linuxName.left(linuxName.size() - 4);
    const QString programDir = QDir::cleanPath(ProgramDir());
    for (const QString& n : names) {
        QStringList candidates;
        if (QDir::isAbsolutePath(n)) {
            const QString clean = QDir::cleanPath(n);
            // The added "/" keeps "/opt/app2/x" from counting as inside "/opt/app"; cleanPath has
            // folded any ".." before.
            if (clean.startsWith(programDir + QLatin1Char('/')))
                candidates << clean;
        } else if (!n.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
            // Only a whole ".." segment bars a name; "a..b" is still accepted.
            candidates << QDir::cleanPath(programDir + QLatin1Char('/') + n);
        }
        // An absolute name outside the program folder is still sought by its file name alone.
        const QString fileName = QFileInfo(n).fileName();
        if (!fileName.isEmpty() && fileName != QLatin1String("..") && fileName != QLatin1String(".")) {
            candidates << LineCalculatorProviderFolder() + fileName
                       << ProgramFile(QStringLiteral("CalcINI/") + fileName)
                       << ProgramFile(QStringLiteral("AdressPlugin/") + fileName);
        }
        for (const QString& c : candidates) {
            if (Usable(c)) {
                if (found)
                    *found = true;
                return c;
            }
        }
    }
    return name;
}
