// The platform's font and colour dialogs with hooks for tests; Qt's German texts.
#include "longtext/actions/rvasysdialogs.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QFontDialog>
#include <QLibraryInfo>
#include <QTranslator>

#include "foundation/keysback.h"

namespace {

TRVFontDialogHook& FontHook()
{
    static TRVFontDialogHook hook;
    return hook;
}

TRVColorDialogHook& ColorHook()
{
    static TRVColorDialogHook hook;
    return hook;
}

} // namespace

void SetFontDialogHook(TRVFontDialogHook hook)
{
    FontHook() = std::move(hook);
}

void SetColorDialogHook(TRVColorDialogHook hook)
{
    ColorHook() = std::move(hook);
}

std::optional<QFont> ExecuteFontDialog(const QFont& initial, QWidget* parent)
{
    if (FontHook())
        return FontHook()(initial);
    QFontDialog dialog(initial, parent);
    TKeysBack keys(&dialog);
    const bool ok = dialog.exec() == QDialog::Accepted;
    keys.Restore();
    return ok ? std::optional<QFont>(dialog.selectedFont()) : std::nullopt;
}

std::optional<QColor> ExecuteColorDialog(QColorDialog* dialog, const QColor& initial, QWidget* parent)
{
    if (ColorHook())
        return ColorHook()(initial);
    std::unique_ptr<QColorDialog> temporary;
    if (!dialog) {
        temporary = std::make_unique<QColorDialog>(parent);
        dialog = temporary.get();
    }
    dialog->setCurrentColor(initial);
    TKeysBack keys(dialog);
    const bool ok = dialog->exec() == QDialog::Accepted;
    keys.Restore();
    if (!ok)
        return std::nullopt;
    return dialog->currentColor();
}

bool LoadQtGermanTexts()
{
    if (!QCoreApplication::instance())
        return false;
    static QTranslator* translator = nullptr;
    if (translator)
        return true;
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    translator = t;
    return true;
}
