// The platform's font and colour dialogs with hooks for tests; Qt's German texts.
#pragma once
#include <QColor>
#include <QFont>
#include <functional>
#include <optional>

class QColorDialog;
class QWidget;

// The platform's font and colour dialogs. A hook answers in their place
// (tests): the chosen value, or none for "Abbrechen".
using TRVFontDialogHook = std::function<std::optional<QFont>(const QFont& initial)>;
using TRVColorDialogHook = std::function<std::optional<QColor>(const QColor& initial)>;
void SetFontDialogHook(TRVFontDialogHook hook);
void SetColorDialogHook(TRVColorDialogHook hook);

std::optional<QFont> ExecuteFontDialog(const QFont& initial, QWidget* parent);
// The dialog given (the control panel's), else a temporary one.
std::optional<QColor> ExecuteColorDialog(QColorDialog* dialog, const QColor& initial, QWidget* parent);

// Loads the German texts of Qt's own dialogs ("qtbase_de"); false when the
// translation is not installed (the dialogs stay English).
bool LoadQtGermanTexts();
