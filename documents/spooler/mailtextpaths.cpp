#include "documents/spooler/mailtextpaths.h"

#include "foundation/folders.h"

TMailTextConnectPath::TMailTextConnectPath() : Folder(IncludeBackslash(GetProgramFolder())) {}

QString TMailTextConnectPath::GetPath() const
{
    const QString folder = IncludeBackslash(Folder);
    return Prefix.isEmpty() ? folder : folder + Prefix + QLatin1Char('-');
}

void TMailTextConnectPath::ClearDocument()
{
    DocType.clear();
    Number.clear();
    CustomerNumber.clear();
    Reference.clear();
    Info.fill(QString());
    Date = 0;
}
