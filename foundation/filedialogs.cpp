#include "foundation/filedialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFileInfo>
#include <QPointer>
#include <QSortFilterProxyModel>

namespace {

std::function<QString(const TFileDialogRequest&)>& Hook()
{
    static std::function<QString(const TFileDialogRequest&)> hook;
    return hook;
}

const QString kExecutables = QStringLiteral("Ausführbare Dateien");

// Hides files without the executable bit while the executables filter is chosen.
class ExecutableFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    bool active = false;
protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        if (!active)
            return true;
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!files)
            return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        return info.isDir() || info.isExecutable();
    }
};

// "Name|pattern|Name|pattern" → Qt's "Name (pattern)" filters.
QStringList QtFilters(const QString& filters)
{
    const QStringList parts = filters.split(QLatin1Char('|'));
    QStringList result;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString name = parts.at(i);
        if (!name.contains(QLatin1Char('(')))
            name += QStringLiteral(" (") + patterns + QLatin1Char(')');
        result << name;
    }
    return result;
}

} // namespace

QString RunFileDialog(TFileDialogKind kind, const QString& caption, const QString& folder,
                      const QString& name, const QString& filters)
{
    if (auto hook = Hook())
        return hook(TFileDialogRequest { kind, caption, folder, name, filters });
    QFileDialog dialog(nullptr, caption, folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(kind == TFileDialogKind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(kind == TFileDialogKind::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    auto* proxy = new ExecutableFilter(&dialog);
    dialog.setProxyModel(proxy);
    const QStringList list = QtFilters(filters);
    if (!list.isEmpty())
        dialog.setNameFilters(list);
    auto choose = [proxy](const QString& filter) {
        proxy->active = filter.startsWith(kExecutables);
        proxy->invalidate();
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, proxy, choose);
    if (!list.isEmpty())
        choose(list.first());
    if (!name.isEmpty())
        dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

void SetFileDialogHook(std::function<QString(const TFileDialogRequest&)> hook)
{
    Hook() = std::move(hook);
}
