// Choosing files for a mail, by the open dialog or the document provider; links into edits.
#include "documents/sending/docprovider.h"

#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTextEdit>
#include <memory>

#include "uikit/channels.h"
#include "foundation/classregistry.h"
#include "foundation/filelinks.h"
#include "foundation/fileutils.h"
#include "foundation/settings.h"
#include "foundation/usermode.h"
#include "documents/opensavedialogs.h"
#include "platform/seams.h"

namespace {

// Lets the user choose files and delivers them as links in an edit, as result text or as lines of
// a list. AddFilesToList calls InsertFiles without a handle and merges the text it gets back; with
// a handle, the dialog's files go straight into the edit. Edits are known by numbers from
// RegisterInsertTarget, kept in one table of guarded pointers that become null when an edit is
// destroyed. The folder last used is remembered per purpose and serves as the next start folder.
QHash<qulonglong, QPointer<QWidget>>& InsertTargets()
{
    static QHash<qulonglong, QPointer<QWidget>> targets;
    return targets;
}

// Empty both when there is no printer definition and when its folder cannot be had.
QString PdfBackupFolder()
{
    try {
        if (TUserPrinterDef* def = GetTorvelSettings().PrinterDef.get())
            return def->GetPdfFolder();
    } catch (const std::exception&) {
        // no PDF folder set up: no backup folder is offered
    }
    return QString();
}

// The lines of a result text without empty ones.
QStringList ResultLines(const QString& text)
{
    QStringList lines;
    // An empty text splits into one empty line, which is dropped, so a cancelled choice yields no
    // lines.
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
        if (!line.isEmpty())
            lines << line;
    return lines;
}

} // namespace

QString ReadRememberedFolder(const QString& purpose)
{
    // The purpose is part of the key: "TFAttachmentsForm-1" is stored under
    // "DIRS_TFAttachmentsForm-1".
    return UserModeReadString(QStringLiteral("DIRS_") + purpose, QString());
}

void RememberFolder(const QString& purpose, const QString& folder)
{
    UserModeWriteString(QStringLiteral("DIRS_") + purpose, folder);
}

bool IsCtrlDown()
{
    return (GetKeyboardShiftState() & 4) != 0;
}

// An edit already in the table keeps its number, and entries of destroyed edits are removed on the
// way. Numbers only count up from 1, so an old one does not come to mean a newer edit; "0" stands
// for no edit.
QString RegisterInsertTarget(QWidget* edit)
{
    if (!edit)
        return QStringLiteral("0");
    static qulonglong next = 0;
    auto& targets = InsertTargets();
    for (auto it = targets.begin(); it != targets.end();) {
        if (it.value().isNull())
            it = targets.erase(it);
        else if (it.value() == edit)
            return QString::number(it.key());
        else
            ++it;
    }
    targets.insert(++next, edit);
    return QString::number(next);
}

QWidget* InsertTargetOf(const QString& handleText)
{
    bool ok = false;
    const qulonglong id = handleText.trimmed().toULongLong(&ok);
    if (!ok || id == 0)
        return nullptr;
    // An unknown number and a destroyed edit both give null.
    return InsertTargets().value(id).data();
}

void InsertFileLinksIntoEdit(const QString& handleText, const QStringList& files)
{
    QWidget* target = InsertTargetOf(handleText);
    if (!target || files.isEmpty())
        return;
    const QString text = MakeFileLinks(files, 3);
    // Inserts at the cursor and replaces a selection there. Widgets of other types are left
    // unchanged.
    if (auto* line = qobject_cast<QLineEdit*>(target))
        line->insert(text);
    else if (auto* edit = qobject_cast<QTextEdit*>(target))
        edit->textCursor().insertText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(target))
        plain->textCursor().insertText(text);
}

// With Ctrl held the document provider takes over and fills the result itself; otherwise the open
// dialog runs. The result is emptied first, so it stays empty after a cancel, without a usable
// provider, or when the dialog's files went into an edit.
void InsertFiles(const QString& handleText, const QString& listText, const QString& purpose, QString& result,
                 bool multiSelect, int addressNumber, const QString& filter)
{
    result.clear();
    if (IsCtrlDown()) {
        const TClass cls = FindClass(QStringLiteral("TDocumentProvider"));
        // The class is looked up by name, so its base is checked before an object is made. There
        // is no falling back to the dialog.
        if (!cls || !InheritsClass(cls, &TFTorvelSimpleFunction::staticMetaObject))
            return;
        std::unique_ptr<QObject> object(cls->newInstance());
        auto* provider = qobject_cast<TFTorvelSimpleFunction*>(object.get());
        if (!provider)
            return;
        const QString crlf = QStringLiteral("\r\n");
        const QString parameters = QStringLiteral("Filter=") + filter + crlf + QStringLiteral("Handle=") +
                                   handleText + crlf + QStringLiteral("PDF_BackupDir=") + PdfBackupFolder() + crlf +
                                   QStringLiteral("DirektorieID=") + purpose + crlf + QStringLiteral("Direktorie=") +
                                   ReadRememberedFolder(purpose) + crlf + QStringLiteral("MultiSelect=") +
                                   (multiSelect ? QStringLiteral("1") : QStringLiteral("0")) + crlf +
                                   QStringLiteral("AdressID=") + QString::number(addressNumber);
        provider->Execute(QString(), handleText, result, listText, parameters);
        return;
    }
    QString fileName;
    QStringList list;
    ExecuteOpenSaveDialog(QStringLiteral("InsertFiles"), QString(), filter, fileName, QString(),
                          multiSelect ? &list : nullptr, nullptr, false, ReadRememberedFolder(purpose), QString());
    // Brings both forms of the answer together: a single name becomes a list of one, and from a
    // list the first name is taken. If both are empty, nothing was chosen.
    if (list.isEmpty()) {
        if (!fileName.isEmpty())
            list << fileName;
    } else {
        fileName = list.first();
    }
    if (fileName.isEmpty())
        return;
    if (!handleText.isEmpty())
        InsertFileLinksIntoEdit(handleText, list);
    else
        result = list.join(QStringLiteral("\r\n"));
    // Only the first file's folder is remembered, and only on the dialog's way.
    if (!purpose.isEmpty())
        RememberFolder(purpose, ExtractFilePath(fileName));
}

// Lines already present are not added again, yet they count for the return value: with a and b in
// the list and b and c chosen, plain mode gives a, b, c. If only b was chosen, the list stays the
// same and the answer is still true.
bool AddFilesToList(const QString& purpose, const QString& filter, QStringList& list, bool asLinks)
{
    QString result;
    InsertFiles(QString(), list.join(QStringLiteral("\r\n")), purpose, result, true, 0, filter);
    const QStringList lines = ResultLines(result);
    for (const QString& line : lines) {
        if (asLinks)
            AddFileLink(line, list);
        else if (!list.contains(line))
            list << line;
    }
    return !lines.isEmpty();
}
