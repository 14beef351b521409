// Document kind names, output folders, PDF file names, booking items and the engine base class.
#include "foundation/docnames.h"

#include "foundation/classregistry.h"
#include "foundation/fileutils.h"
#include "platform/programdir.h"

// Maps document kinds to their names, finds and creates the output folders, and turns free text
// into PDF file names. The folder getters build their paths on the program folder, which also
// stands in when the common folder can't be had. The kind names are one static list handed out by
// reference, so a caller's change shows in every later lookup.
QStringList& DocumentKindNames()
{
    static QStringList names = {
        QStringLiteral("RECHNUNG"),    QStringLiteral("ANGEBOT"),      QStringLiteral("BESTELLUNG"),
        QStringLiteral("BRIEF"),       QStringLiteral("GUTSCHRIFT"),   QStringLiteral("LIEFERSCHEIN"),
        QStringLiteral("AUFTRAGSBESTÄTIGUNG"), QStringLiteral("FREIER TYP1"), QStringLiteral("FREIER TYP2"),
        QStringLiteral("FREIER TYP3"), QStringLiteral("FREIER TYP4"),  QStringLiteral("FREIER TYP5"),
        QStringLiteral("MULTI"),
    };
    return names;
}

QString DocumentKindName(int kind)
{
    const QStringList& names = DocumentKindNames();
    // Kinds count from 1: kind 1 gives "RECHNUNG", 13 gives "MULTI", and 0 or 14 gives an empty
    // text.
    return kind >= 1 && kind <= names.size() ? names.at(kind - 1) : QString();
}

QString GetCommonFolder(int folderId, const QString& subFolder)
{
    const QString programFolder = GetExeFolder();
    try {
        const QString base = LookupSpecialFolder(folderId);
        if (base.isEmpty())
            return programFolder;
        const QString folder = AddTrailingBackslash(AddTrailingBackslash(base) + subFolder);
        // The fallback is the bare program folder, without subFolder.
        return ForceDirectoryPath(folder) ? folder : programFolder;
    } catch (const EFileError&) {
        return programFolder;   // a folder that cannot be made falls back to the program folder
    }
}

QString GetPdfCommonFolder()
{
    return GetCommonFolder(CSIDL_COMMON_DOCUMENTS, QStringLiteral("PDF-Dateien"));
}

QString GetProgramFolderPath()
{
    return GetExeFolder();
}

namespace {
QString ProgramSubFolder(const QString& relative)
{
    // `relative` is appended as it is, so the separator between the two must come from
    // GetExeFolder.
    const QString folder = GetExeFolder() + relative;
    ForceDirectoryPath(folder);
    return folder;
}
}

QString GetSpoolerFolder()
{
    return ProgramSubFolder(QStringLiteral("SPOOLER/"));
}

QString GetPdfSpoolFolder()
{
    return ProgramSubFolder(QStringLiteral("SPOOLER/PDFX/"));
}

QString MakeValidFileName(const QString& text, int maxLength)
{
    static const QString invalid = QStringLiteral("\\?|><:/*\"");
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        // Line breaks, tabs, NUL and every other control character go.
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            continue;
        // Forbidden characters keep their place as an underscore, while control characters vanish:
        // "A/B", a tab and "1" become "A_B1".
        result.append(invalid.contains(c.toLower()) ? QChar(u'_') : c);
    }
    // A maxLength of 0 or less means no limit.
    if (maxLength > 0 && result.size() > maxLength)
        result.truncate(maxLength);
    return result;
}

QString MakePdfFileName(const QString& text, int number)
{
    QString name = MakeValidFileName(text, 0);
    // The number follows without a separator, so "Brief" with 12 gives "Brief12.PDF"; 0 and
    // negative numbers are left out.
    if (number > 0)
        name += QString::number(number);
    return name + QStringLiteral(".PDF");
}

std::unique_ptr<TBookItem> NewBookItem()
{
    return std::make_unique<TBookItem>();
}

void RegisterPartListFunction()
{
    // The static's initializer runs on the first call only, so repeated calls register the class
    // once.
    static const bool once = [] {
        RegisterClass<TPartListFunction>();
        return true;
    }();
    (void)once;
}
