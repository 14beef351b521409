// Open and save dialogs: filter conversion, the executables filter and the test hooks.
#include "foundation/filedialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QSortFilterProxyModel>

#include "foundation/keysback.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "foundation/modaldialog.h"

namespace {

// Runs the open and save dialogs on Qt's own widget dialog, or hands the request to an installed
// hook instead. A filter string holds "Name|pattern;pattern" pairs, whose entries count from 1
// here, while the Qt filter lists built from them count from 0. RunFileDialog gives back one path,
// or an empty text on cancel. RunFileDialogEx gives back files, filter entry and dialog size, and
// for saving it then matches entry and extension to the typed name. The two hooks live in
// function-local statics that the setters overwrite, so a hook must be set before the dialog call
// it should answer.
std::function<QString(const TFileDialogRequest&)>& Hook()
{
    // Built on the first call, so a hook can be stored even while other globals are still being
    // initialised.
    static std::function<QString(const TFileDialogRequest&)> hook;
    return hook;
}

// Compared as a prefix of the chosen filter, so the patterns that QtFilters appends in parentheses
// do not disturb the match.
const QString kExecutables = QStringLiteral("Ausführbare Dateien");

// Hides files without the executable bit while the executables filter is chosen.
class ExecutableFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    bool active = false;
protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        // With any other filter chosen every row passes, and the file system is not asked.
        if (!active)
            return true;
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!files)
            return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        // Folders stay visible even with the filter on; otherwise the user could not walk down to
        // a program inside them.
        return info.isDir() || info.isExecutable();
    }
};

// "Name|pattern|Name|pattern" → Qt's "Name (pattern)" filters.
QStringList QtFilters(const QString& filters)
{
    const QStringList parts = filters.split(QLatin1Char('|'));
    QStringList result;
    // Steps over whole pairs, so a last name without a pattern is dropped and an empty filter text
    // gives an empty list.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString name = parts.at(i);
        // A name that already has a parenthesis is taken as it stands. Otherwise
        // "Bilder|*.png;*.jpg" becomes "Bilder (*.png *.jpg)", since Qt separates patterns by
        // blanks.
        if (!name.contains(QLatin1Char('(')))
            name += QStringLiteral(" (") + patterns + QLatin1Char(')');
        result << name;
    }
    return result;
}

// The dialog's title and its own texts in German, whether Qt's translations are there
// or not; a dialog without a caption is "Speichern unter" or "Öffnen".
void GermanTexts(QFileDialog& dialog, bool save, const QString& caption)
{
    dialog.setWindowTitle(!caption.isEmpty() ? caption
                          : save             ? QStringLiteral("Speichern unter")
                                             : QStringLiteral("Öffnen"));
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Suchen in:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Datei&name:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Datei&typ:"));
    // Qt gives only the name's label its field: the type's "&" would show as such.
    auto* typeLabel = dialog.findChild<QLabel*>(QStringLiteral("fileTypeLabel"));
    auto* typeCombo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    if (typeLabel && typeCombo)
        typeLabel->setBuddy(typeCombo);
    else if (typeLabel)
        typeLabel->setText(QStringLiteral("Dateityp:"));
    dialog.setLabelText(QFileDialog::Accept, save ? QStringLiteral("&Speichern") : QStringLiteral("Ö&ffnen"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Abbrechen"));
}

std::function<TFileDialogAnswer(const TFileDialogRequest&)>& AnswerHook()
{
    static std::function<TFileDialogAnswer(const TFileDialogRequest&)> hook;
    return hook;
}

} // namespace

// The plain hook is asked first, then the answer hook, of whose files only the first counts;
// value(0) turns an empty list into an empty text, the same result as a cancelled dialog.
QString RunFileDialog(TFileDialogKind kind, const QString& caption, const QString& folder,
                      const QString& name, const QString& filters)
{
    TFileDialogRequest r;
    r.kind = kind;
    r.caption = caption;
    r.folder = folder;
    r.name = name;
    r.filters = filters;
    if (auto hook = Hook())
        return hook(r);
    if (auto hook = AnswerHook())
        return hook(r).files.value(0);
    QFileDialog dialog(nullptr, caption, folder);
    // A native dialog would ignore the proxy model and has no child widgets for GermanTexts to
    // find.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(kind == TFileDialogKind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(kind == TFileDialogKind::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    GermanTexts(dialog, kind == TFileDialogKind::Save, caption);
    auto* proxy = new ExecutableFilter(&dialog);
    dialog.setProxyModel(proxy);
    const QStringList list = QtFilters(filters);
    if (!list.isEmpty())
        dialog.setNameFilters(list);
    auto choose = [proxy](const QString& filter) {
        proxy->active = filter.startsWith(kExecutables);
        // The active flag is a plain field the model knows nothing of; without invalidate the rows
        // would keep the result of the previous filter.
        proxy->invalidate();
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, proxy, choose);
    // The signal reports only a change made by the user, so the filter shown at the start has to
    // be applied by hand.
    if (!list.isEmpty())
        choose(list.first());
    if (!name.isEmpty())
        dialog.selectFile(name);
    TKeysBack keys(&dialog);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    keys.Restore();
    if (!accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

// An empty function removes the hook again, because the dialog functions test it before calling.
void SetFileDialogHook(std::function<QString(const TFileDialogRequest&)> hook)
{
    Hook() = std::move(hook);
}

// Entries are pairs, so "A|*.a|B|*.b" with three bars gives (3 + 1) / 2 = 2. An empty text gives 1
// / 2 = 0, and an unpaired name at the end is not counted.
int FilterEntryCount(const QString& filters)
{
    return (int(filters.count(QLatin1Char('|'))) + 1) / 2;
}

QStringList FilterEntryPatterns(const QString& filters, int index)
{
    const QStringList parts = filters.split(QLatin1Char('|'));
    // Patterns sit at the odd places: entry 1 at 1, entry 2 at 3. An index below 1 or past the
    // last pair gives an empty list.
    const int at = 2 * (index - 1) + 1;
    if (index < 1 || at >= parts.size())
        return {};
    QStringList patterns;
    for (const QString& p : parts.at(at).split(QLatin1Char(';')))
        if (!p.trimmed().isEmpty())
            patterns << p.trimmed();
    return patterns;
}

// Finds the entry that fits the name's extension, ignoring case. With
// "RTF|*.rtf|HTML|*.htm;*.html", entry 1 chosen and "brief.html", the pattern "*.html" is missing
// in entry 1 and found in entry 2, so the result is 2. The chosen entry stays when it fits itself,
// when no entry fits, or when the name has no extension.
int FilterEntryForFile(const QString& filters, int chosen, const QString& fileName)
{
    const QString ext = QFileInfo(fileName).suffix();
    if (ext.isEmpty())
        return chosen;
    const QString pattern = QStringLiteral("*.") + ext;
    const auto names = [&](int index) {
        return FilterEntryPatterns(filters, index).contains(pattern, Qt::CaseInsensitive);
    };
    if (names(chosen))
        return chosen;
    const int entries = FilterEntryCount(filters);
    for (int i = 1; i <= entries; ++i)
        if (names(i))
            return i;
    return chosen;
}

namespace {

// "Name|pattern;pattern" entries as Qt's "Name (pattern pattern)" filters; the
// description stays as written.
QStringList EntryFilters(const QString& filters)
{
    QStringList result;
    const int n = FilterEntryCount(filters);
    const QStringList parts = filters.split(QLatin1Char('|'));
    for (int i = 1; i <= n; ++i) {
        const QString name = parts.value(2 * (i - 1)).trimmed();
        const QString patterns = FilterEntryPatterns(filters, i).join(QLatin1Char(' '));
        // Qt reads the patterns from the last parentheses of the text.
        result << QStringLiteral("%1 (%2)").arg(name.isEmpty() ? QStringLiteral("*") : name,
                                                patterns.isEmpty() ? QStringLiteral("*") : patterns);
    }
    return result;
}

// The extension of the entry's first pattern when that is "*.ext" ("*.htm;*.html": htm).
QString EntryExtension(const QString& filters, int index)
{
    const QStringList patterns = FilterEntryPatterns(filters, index);
    if (patterns.isEmpty() || !patterns.first().startsWith(QLatin1String("*.")))
        return {};
    const QString ext = patterns.first().mid(2);
    // A wildcard is no usable extension: "*.*" leaves "*" here and so gives an empty text, which
    // lets the callers fall back to the default extension.
    if (ext.isEmpty() || ext.contains(QLatin1Char('*')) || ext.contains(QLatin1Char('?')))
        return {};
    return ext;
}

} // namespace

namespace {

// A dialog that keeps itself open, saying why, while the chosen file's folder is not there.
class TPathCheckedDialog : public QFileDialog {
public:
    TPathCheckedDialog(QWidget* owner, const QString& caption, const QString& folder, bool pathMustExist)
        : QFileDialog(owner, caption, folder), pathMustExist_(pathMustExist)
    {
    }

    void accept() override
    {
        const QString chosen = selectedFiles().value(0);
        if (pathMustExist_ && !chosen.isEmpty()) {
            const QFileInfo file(chosen);
            // Only the parent folder is tested, since a new file need not exist yet. A chosen
            // folder goes straight to the base class.
            if (!file.isDir() && !QFileInfo(file.absolutePath()).isDir()) {
                SBShowMessage(QStringLiteral("Den Ordner \u201E%1\u201C gibt es nicht.<BR>Bitte einen vorhandenen Ordner wählen.")
                                  .arg(HtmlEscape(QDir::toNativeSeparators(file.absolutePath()))));
                // Returning without the base class's accept is what keeps the dialog open.
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    bool pathMustExist_;
};

TFileDialogAnswer RunRealDialog(const TFileDialogRequest& request, int startIndex)
{
    TFileDialogAnswer answer;
    answer.filterIndex = startIndex;
    TPathCheckedDialog dialog(request.owner, request.caption, request.folder,
                              request.pathMustExist && request.kind == TFileDialogKind::Save);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    const bool save = request.kind == TFileDialogKind::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save                  ? QFileDialog::AnyFile
                       : request.multiSelect ? QFileDialog::ExistingFiles
                                             : QFileDialog::ExistingFile);
    GermanTexts(dialog, save, request.caption);
    if (request.details)
        dialog.setViewMode(QFileDialog::Detail);
    const QStringList list = EntryFilters(request.filters);
    if (!list.isEmpty()) {
        dialog.setNameFilters(list);
        // The list starts at 0 and the entry index at 1. The caller has already brought the index
        // into range, so a list that is not empty has this item.
        dialog.selectNameFilter(list.at(startIndex - 1));
    }
    if (save) {
        // The dialog adds the type's extension itself, so that it asks before replacing that file.
        const auto suffixOf = [&request](int index) {
            const QString ext = EntryExtension(request.filters, index);
            return ext.isEmpty() ? request.defaultExt : ext;
        };
        dialog.setDefaultSuffix(suffixOf(startIndex));
        // The list is captured by reference and must therefore live as long as the dialog runs.
        // The signal's text may come with or without patterns, so "RTF (*.rtf)" is also compared
        // as "RTF".
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &list, suffixOf](const QString& f) {
            for (int i = 0; i < list.size(); ++i)
                if (f == list.at(i) || f == list.at(i).left(list.at(i).lastIndexOf(QLatin1String(" ("))).trimmed())
                    dialog.setDefaultSuffix(suffixOf(i + 1));
        });
    }
    if (!request.name.isEmpty())
        dialog.selectFile(request.name);
    // Called after the dialog is set up but before it is sized and centred, so that the position
    // is worked out from the final size.
    if (request.prepare)
        request.prepare(&dialog);
    if (request.size.width() > 0 && request.size.height() > 0)
        dialog.resize(request.size);
    if (request.owner) {
        const QRect owner = request.owner->frameGeometry();
        dialog.move(owner.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
    }
    const int result = ExecPlainDialog(&dialog);
    // Size and filter entry are reported after a cancel too; only the files then stay empty.
    answer.size = dialog.size();
    // The dialog may name the entry without its patterns (hidden details).
    const QString selected = dialog.selectedNameFilter();
    for (int i = 0; i < list.size(); ++i) {
        const QString& entry = list.at(i);
        if (selected == entry || selected == entry.left(entry.lastIndexOf(QLatin1String(" ("))).trimmed()) {
            answer.filterIndex = i + 1;
            break;
        }
    }
    if (result == QDialog::Accepted)
        answer.files = dialog.selectedFiles();
    return answer;
}

} // namespace

TFileDialogAnswer RunFileDialogEx(const TFileDialogRequest& request)
{
    const int entries = FilterEntryCount(request.filters);
    // An index outside the entries falls back to 1, also when there are no entries at all.
    const int startIndex = request.filterIndex >= 1 && request.filterIndex <= entries ? request.filterIndex : 1;
    TFileDialogAnswer answer;
    answer.filterIndex = startIndex;
    // Here the answer hook goes first, the reverse of RunFileDialog; the plain hook serves as
    // fallback and its empty text means cancelled.
    if (auto hook = AnswerHook()) {
        TFileDialogRequest r = request;
        r.filterIndex = startIndex;
        answer = hook(r);
    } else if (auto hook = Hook()) {
        const QString file = hook(request);
        if (!file.isEmpty())
            answer.files << file;
    } else {
        answer = RunRealDialog(request, startIndex);
    }
    if (request.kind == TFileDialogKind::Save) {
        // "brief.html" typed while the list says RTF is a HTML file, as its name tells
        if (answer.accepted())
            answer.filterIndex = FilterEntryForFile(request.filters, answer.filterIndex, answer.files.first());
        QString ext = EntryExtension(request.filters, answer.filterIndex);
        if (ext.isEmpty())
            ext = request.defaultExt;
        // Completes names that still lack an extension, such as those from a hook: "brief" under
        // "*.rtf" becomes "brief.rtf". Existing folders and names with a suffix stay unchanged.
        for (QString& f : answer.files)
            if (!ext.isEmpty() && QFileInfo(f).suffix().isEmpty() && !QFileInfo(f).isDir())
                f += QLatin1Char('.') + ext;
    }
    return answer;
}

void SetFileDialogAnswerHook(std::function<TFileDialogAnswer(const TFileDialogRequest&)> hook)
{
    AnswerHook() = std::move(hook);
}
