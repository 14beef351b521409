// Copy and paste of linked files in the text pop-up menus.
#include "uikit/filelinkmenu.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "foundation/apperrors.h"
#include "foundation/busycursor.h"
#include "foundation/filedialogs.h"
#include "foundation/filelinks.h"
#include "foundation/fileutils.h"
#include "foundation/folders.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "foundation/usermode.h"
#include "uikit/oxmenu.h"

namespace {

QString ControlText(QWidget* control)
{
    if (auto* rich = qobject_cast<QTextEdit*>(control))
        return rich->toPlainText();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        return plain->toPlainText();
    if (auto* line = qobject_cast<QLineEdit*>(control))
        return line->text();
    return {};
}

// Calls `f` with the control as the text edit it is: line, rich and plain text edits have their
// own copy and paste.
template <typename F>
void WithTextControl(QWidget* control, const F& f)
{
    // These Qt classes share no base class that declares copy and paste, so f must be a generic
    // callable that compiles for each of them. A control of another class is left alone.
    if (auto* rich = qobject_cast<QTextEdit*>(control))
        f(rich);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        f(plain);
    else if (auto* line = qobject_cast<QLineEdit*>(control))
        f(line);
}

void ControlCopy(QWidget* control)
{
    WithTextControl(control, [](auto* edit) { edit->copy(); });
}

void ControlPaste(QWidget* control)
{
    WithTextControl(control, [](auto* edit) { edit->paste(); });
}

void CopyOneFile(const QString& file)
{
    const QString folder = UserModeReadString(QStringLiteral("XCopy_InitialDir"), QString());
    const QString target = RunFileDialog(TFileDialogKind::Save, QStringLiteral("Datei kopieren"), folder,
                                         QFileInfo(file).fileName(), QStringLiteral("Alle Dateien (*)|*"));
    if (target.isEmpty()) {
        CopyFilesToClipboard({ file });
        return;
    }
    // Stored before the overwrite question, so the folder is remembered even if the user then
    // declines.
    UserModeWriteString(QStringLiteral("XCopy_InitialDir"), QFileInfo(target).absolutePath());
    // The file name is escaped because the message carries markup, and a name containing "&" could
    // otherwise be misread.
    if (QFileInfo::exists(target)
        && !SBAskYesNo(HtmlEscape(QFileInfo(target).fileName())
                       + QStringLiteral("<BR>existiert bereits.<B> Überschreiben?")))
        return;
    try {
        CopyFileWithCursor(file, target);
    } catch (const std::exception& e) {
        // The cursor is reset before the message is shown, so that the user does not answer it
        // under a busy cursor.
        ResetScreenCursor();
        SBShowMessage(SBErrorPrefix() + HtmlEscape(ExceptionText(e)));
    }
}

} // namespace

void PopupMenuCopy(QWidget* control)
{
    if (!control)
        return;
    QStringList links;
    // The links come from the control's whole text, not just from its selection.
    ExtractLinkedFiles(ControlText(control), links);
    QStringList files;
    for (const QString& link : links) {
        const QString path = ResolveFileLink(link, true);
        // Links that resolve to nothing are dropped and repeats are merged, so the counts below
        // are of distinct files. Three links to one file leave a single entry and lead to
        // CopyOneFile.
        if (!path.isEmpty() && !files.contains(path))
            files << path;
    }
    if (files.size() >= 2)
        CopyFilesToClipboard(files);
    else if (files.size() == 1)
        CopyOneFile(files.first());
    else
        ControlCopy(control);
}

void PopupMenuCopy(ToxPopupMenu* menu)
{
    if (menu)
        PopupMenuCopy(menu->PopupComponent());
}

void PopupMenuPaste(QWidget* control)
{
    if (!control)
        return;
    auto* rich = qobject_cast<QTextEdit*>(control);
    QStringList files;
    // The clipboard is asked for files only once the target is known to be an editable rich text
    // edit. Inserting through the text cursor replaces the current selection.
    if (rich && !rich->isReadOnly() && GetFilesFromClipboard(files)) {
        rich->textCursor().insertText(MakeFileLinks(files, 3, 0));
        return;
    }
    ControlPaste(control);
}
