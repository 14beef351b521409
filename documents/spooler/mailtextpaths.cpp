// Where a document kind's remembered mail texts lie; the subject template.
#include "documents/spooler/mailtextpaths.h"

#include "foundation/apperrors.h"
#include "foundation/fileutils.h"
#include "foundation/folders.h"
#include "foundation/strutils.h"
#include "platform/numfmt.h"

#include <QFileInfo>

// Locates, reads, writes and deletes small text files whose names carry a document prefix, and
// builds a mail subject from one of them. The file operations get their path from FilePath, so
// Folder and Prefix must be set first. The other document values matter only to BuildSubject,
// which puts them in place of bracketed placeholders. Standard exceptions from file access go to
// ShowExceptionMessage and do not reach the caller.
TMailTextConnectPath::TMailTextConnectPath() : Folder(IncludeBackslash(GetProgramFolder())) {}

QString TMailTextConnectPath::GetPath() const
{
    const QString folder = IncludeBackslash(Folder);
    return Prefix.isEmpty() ? folder : folder + Prefix + QLatin1Char('-');
}

void TMailTextConnectPath::ClearDocument()
{
    // Folder, DataFolder and Prefix stay as they are, so a caller that changes documents must set
    // Prefix itself.
    DocType.clear();
    Number.clear();
    CustomerNumber.clear();
    Reference.clear();
    Info.fill(QString());
    Date = 0;
}

QString TMailTextConnectPath::FilePath(const QString& fileName) const
{
    const QString folder = IncludeBackslash(Folder);
    // Cutting the folder off GetPath() leaves just the prefix and its "-"; this fits because both
    // sides pass Folder through IncludeBackslash.
    const QString name = GetPath().mid(folder.size()) + fileName;
    return FindPathNoCase(folder, name);
}

void TMailTextConnectPath::LoadList(QStringList& list, const QString& fileName) const
{
    try {
        const QString path = FilePath(fileName);
        // A missing file leaves the list as the caller passed it in.
        if (QFileInfo(path).isFile())
            LoadListWithRetry(list, path);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

void TMailTextConnectPath::SaveList(const QStringList& list, const QString& fileName) const
{
    try {
        SaveListWithRetry(list, FilePath(fileName));
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

void TMailTextConnectPath::DeleteFile(const QString& fileName) const
{
    try {
        DeleteFileIfExists(FilePath(fileName));
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

QString TMailTextConnectPath::BuildSubject(const QString& def) const
{
    QString subject = def;
    try {
        const QString path = FilePath(kSubjectUserTextFile);
        if (QFileInfo(path).isFile()) {
            QStringList lines;
            LoadListWithRetry(lines, path);
            QString text = StringListText(lines);
            ReplaceAllInText(text, QStringLiteral("[TYP]"), DocType);
            ReplaceAllInText(text, QStringLiteral("[NUMMER]"), Number);
            ReplaceAllInText(text, QStringLiteral("[KNR]"), CustomerNumber);
            ReplaceAllInText(text, QStringLiteral("[DATE]"), DateToStr(Date));
            ReplaceAllInText(text, QStringLiteral("[REF]"), Reference);
            // Placeholders count from 1: "[INFO1]" takes Info[0] and "[INFO10]" takes Info[9]. The
            // closing bracket keeps "[INFO1]" from matching inside "[INFO10]".
            for (size_t i = 0; i < Info.size(); ++i)
                ReplaceAllInText(text, QStringLiteral("[INFO%1]").arg(i + 1), Info[i]);
            text = text.trimmed();
            // 100 characters stay whole; 101 become 98 plus "..", which is 100 again.
            if (text.size() > 100)
                text = text.left(98) + QStringLiteral("..");
            // A template file that exists but is blank gives an empty subject; the default serves
            // when the file is missing or fails to load.
            subject = text;
        }
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
        subject = def;
    }
    // This applies to the default as well, and nothing takes the place of the break: "A\r\nB"
    // becomes "AB".
    subject.remove(QStringLiteral("\r\n"));
    return subject;
}

QString TMailTextConnectPath::LoadSubjectTemplate() const
{
    QStringList lines;
    LoadList(lines, kSubjectUserTextFile);
    return StringListText(lines).trimmed();
}

void TMailTextConnectPath::SaveSubjectTemplate(QStringList& list) const
{
    const QString text = StringListText(list).trimmed();
    list = TextToStringList(text);
    // Deleting the file instead of saving a blank one lets BuildSubject fall back to its default.
    if (text.isEmpty())
        DeleteFile(kSubjectUserTextFile);
    else
        SaveList(list, kSubjectUserTextFile);
}
