// The document-management program opened on an address's or an order's folder; its providers.
#include "documents/links/dmslink.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

#include "foundation/apperrors.h"
#include "partlines/calcmodules.h"
#include "foundation/fastinifile.h"
#include "foundation/filelinks.h"
#include "foundation/fileutils.h"
#include "foundation/folders.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "foundation/usermode.h"
#include "foundation/modulelib.h"
#include "platform/programdir.h"
#include "uikit/formbase.h"
#include "uikit/formlook.h"

namespace {

// Finds the document-management program among the provider programs that INI files describe, and
// starts it on the folder of an address or an order. Both starts look for the program first, then
// fill a TStartParameter, work out the folder and pass the record on as an argument list; without
// a program or a folder nothing is started. The provider list is not kept between calls: each
// lookup reads the INI files again, so a changed file counts from the next call on.
bool StartableProgram(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable() && IsTrustedModuleFile(path);
}

// A value going into a folder name: separators and control characters go,
// "." and ".." parts with them, so that it names one folder below its parent.
QString FolderValue(const QString& value)
{
    // Backslashes become slashes first, so one split handles both. The remaining parts are joined
    // without a separator: "A\..\B" gives "AB".
    QString clean;
    const QStringList parts = QString(value).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            continue;
        for (const QChar c : part)
            if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
                clean += c;
    }
    // Checked again on the joined text, because dropping a control character can leave a dot name:
    // a dot followed by a tab passes the test in the loop but ends up as "." here.
    if (clean == QLatin1String(".") || clean == QLatin1String(".."))
        clean.clear();
    return clean;
}

void StartDms(const QString& program, const TStartParameter& parameter)
{
    RunProcess(program, DmsArguments(parameter), false);
}

} // namespace

QString ExternProviderFolder()
{
    return ProgramFile(QStringLiteral("ExternAdressProviderPlugin")) + QLatin1Char('/');
}

// Paths and Items grow together, so one index names a program and its item; a file that fails a
// check adds to neither. The inner catch costs one file, the outer one ends the search and keeps
// what was collected so far.
void LoadExternProviders(TExternProviders& list)
{
    list.Clear();
    try {
        const QString folder = ExternProviderFolder();
        if (!IsExistingFolder(folder))
            ForceDirectoryPath(folder);
        const QString programFolder = AddTrailingBackslash(ProgramDir());
        QStringList files;
        ListFilesByMask(folder + QStringLiteral("*.INI"), files, false, folder);
        for (const QString& file : files) {
            try {
                TFastIniFile ini(file);
                const QString section = QStringLiteral("GLOBAL");
                TExternProviderItem item;
                item.Caption = ini.ReadString(section, QStringLiteral("Caption"), QStringLiteral("-"));
                QString dll = ini.ReadString(section, QStringLiteral("DLL"), QString());
                item.Parameters = ini.ReadString(section, QStringLiteral("Parameters"), QString());
                dll.replace(QLatin1Char('\\'), QLatin1Char('/'));
                // Just the file name is looked up in the two folders. Without a slash lastIndexOf
                // gives -1 and mid(0) returns the whole text; "..\Tools\X.EXE" is searched as
                // "X.EXE".
                const QString name = dll.mid(dll.lastIndexOf(QLatin1Char('/')) + 1);
                if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
                    continue;
                QString path;
                // The program folder wins over the provider folder, and both win over an absolute
                // path from the INI file. The first existing file is the sole candidate: if it
                // turns out not startable, the later places are not tried.
                if (QFileInfo::exists(programFolder + name))
                    path = programFolder + name;
                else if (QFileInfo::exists(folder + name))
                    path = folder + name;
                else if (QFileInfo(dll).isAbsolute())
                    path = dll;
                if (path.isEmpty() || !StartableProgram(path))
                    continue;
                list.Paths << path;
                list.Items << item;
            } catch (const std::exception& e) {
                ShowExceptionMessage(e);
            }
        }
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

// Each call walks the provider folder, so IsDmsAvailable costs as much as the lookup before a
// start and can show the same messages about unreadable files.
QString FindDmsProgram()
{
    TExternProviders list;
    LoadExternProviders(list);
    for (const QString& path : list.Paths)
        if (QFileInfo(path).fileName().toUpper() == QLatin1String("WQD2.EXE"))
            return path;
    return QString();
}

bool IsDmsAvailable()
{
    return !FindDmsProgram().isEmpty();
}

// Fills the placeholders of the user's folder format. With the default format, the data folder
// "/data/" and customer number 4711 the result is "/data/Dokumente/4711/".
QString AddressDmsFolder(const QString& dataFolder, const QString& knr, const QString& nname, const QString& abt,
                         const QString& ort, const QString& adr42)
{
    // The cleaned number is tested, so one made up of separators, dots or control characters
    // counts as missing too.
    const QString customer = FolderValue(knr);
    if (customer.isEmpty()) {
        SBShowMessage(QStringLiteral("Ohne Kundennummer Verzeichnis nicht möglich."));
        return QString();
    }
    const QString fullDbPath = AddTrailingBackslash(dataFolder);
    // [DBPATH] is the data folder squeezed into one name, without drive, colons and separators:
    // "C:\Daten\Firma\" becomes "DatenFirma".
    QString dbPath = fullDbPath;
    if (dbPath.size() >= 2 && dbPath.at(1) == QLatin1Char(':') && dbPath.at(0).isLetter())
        dbPath.remove(0, 2);
    dbPath.remove(QLatin1Char(':')).remove(QLatin1Char('\\')).remove(QLatin1Char('/'));
    const QString settingsFolder = ProgramFile(QStringLiteral("Adress.Plugin.DirLnk"));
    try {
        if (!IsExistingFolder(settingsFolder))
            ForceDirectoryPath(settingsFolder);
    } catch (const EFileError&) {
        // the settings are read with their defaults when the folder is missing
    }
    QString folder = UserModeReadString(QStringLiteral("Adress.Plugin.DirLnk.FormatDir"),
                                        QStringLiteral("[FULLDBPATH]Dokumente\\[KNR]"), settingsFolder, true);
    // Done before the values go in, so this touches the separators of the format itself.
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    ReplaceAllInText(folder, QStringLiteral("[KNR]"), customer);
    ReplaceAllInText(folder, QStringLiteral("[PLZ]"), FolderValue(adr42));
    ReplaceAllInText(folder, QStringLiteral("[ORT]"), FolderValue(ort));
    ReplaceAllInText(folder, QStringLiteral("[FIRMA]"), FolderValue(abt));
    ReplaceAllInText(folder, QStringLiteral("[NAME]"), FolderValue(nname));
    ReplaceAllInText(folder, QStringLiteral("[DBPATH]"), dbPath);
    // Filled last, so a data folder whose name looks like another placeholder stays as it is. The
    // opening bracket keeps [DBPATH] from matching inside this one.
    ReplaceAllInText(folder, QStringLiteral("[FULLDBPATH]"), fullDbPath);
    // A null character would end the path early in file calls that take C strings.
    folder.remove(QChar(0));
    // Without this check an empty result would turn into "/", the root folder, when the slash is
    // added below.
    if (folder.trimmed().isEmpty())
        return QString();
    folder = QDir::cleanPath(folder);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void StartDmsForAddress(const QString& dataFolder, int addressId, const QString& knr, int key, const QString& nname,
                        const QString& abt, const QString& ort, const QString& adr42)
{
    // Looked up before anything else: without the program there is no message about a missing
    // customer number and no document folder is created.
    const QString program = FindDmsProgram();
    if (program.isEmpty())
        return;
    TStartParameter p;
    p.DataFolder = dataFolder;
    p.DisplayName = (abt + QLatin1Char(' ') + nname).trimmed();
    p.DisplayName.replace(QChar(0x00AC), QLatin1Char(' ')).replace(QChar(0x00B6), QLatin1Char(' '));
    p.AddressId = addressId;
    p.KNR = knr;
    // A negative key wraps around: -1 is passed on as 4294967295.
    p.Key = quint32(key);
    p.Folder = AddressDmsFolder(dataFolder, knr, nname, abt, ort, adr42);
    if (p.Folder.isEmpty())
        return;
    // A folder that cannot be created is reported, but the program is started all the same.
    try {
        if (!IsExistingFolder(p.Folder))
            ForceDirectoryPath(p.Folder);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Der Ordner für die Dokumente konnte nicht angelegt werden.<BR>"));
    }
    StartDms(program, p);
}

// The hash gives a name of digits whatever characters the order number holds, and the same number
// leads to the same file again.
QString OrderLinkFileName(const QString& orderNumber)
{
    return GetProgramTempFolder() + QString::number(HashText(orderNumber)) + QStringLiteral(".INTERN");
}

// An empty order number writes nothing. A failure is shown here and not passed on, so the caller
// can carry on with its output.
void WriteOrderLinkFile(const QString& text, const QString& orderNumber)
{
    if (orderNumber.isEmpty())
        return;
    try {
        QStringList files;
        ExtractLinkedFiles(text, files);
        SaveListWithRetry(files, OrderLinkFileName(orderNumber));
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Die verknüpften Dateien konnten nicht gespeichert werden.<BR>"));
    }
}

// The number becomes one folder below the fixed parent: "2024/17" gives the folder "202417".
QString OrderDmsFolder(const QString& dataFolder, const QString& orderNumber)
{
    const QString number = FolderValue(orderNumber);
    if (number.isEmpty())
        return QString();
    return AddTrailingBackslash(dataFolder) + QStringLiteral("Dokumente Aufträge/") + number + QLatin1Char('/');
}

// AddressId and KNR keep their defaults here, so the program receives "0" and a blank in their
// places.
void StartDmsForOrder(const QString& dataFolder, const QString& orderNumber, const QString& orderText, int key)
{
    const QString program = FindDmsProgram();
    if (program.isEmpty())
        return;
    TStartParameter p;
    p.DataFolder = dataFolder;
    p.DisplayName = orderText;
    p.Key = quint32(key);
    p.Folder = OrderDmsFolder(dataFolder, orderNumber);
    if (p.Folder.isEmpty())
        return;
    StartDms(program, p);
}

QString GetProgramVersionText()
{
    static const QString version = QStringLiteral("12287");
    return version;
}

QStringList DmsArguments(const TStartParameter& p)
{
    const QWidget* mainForm = ApplicationMainForm();
    // The server type is cut to its low seven bits, so 0x82 is passed on as "2". The monitor index
    // at the end is -1 when there is no main form.
    QStringList args{p.DataFolder,
                     QString::number(Servertype().GetServerType() & 0x7F),
                     GetProgramVersionText(),
                     QString(),
                     QString::number(p.AddressId),
                     p.DisplayName,
                     QString::number(p.Number1),
                     QString::number(p.Number2),
                     p.KNR,
                     QString::number(p.Key),
                     p.Folder,
                     QString::number(mainForm ? GetFormMonitorIndex(mainForm) : -1)};
    // Runs over the finished list, so the fixed empty fourth argument is filled as well and the
    // values after it keep their positions.
    for (QString& arg : args)
        if (arg.isEmpty())
            arg = QStringLiteral(" ");
    return args;
}
