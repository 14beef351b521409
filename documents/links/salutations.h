// Salutations for the persons of a contact table: short names, the menu and "Mehr Namen..".
#pragma once
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

#include "uikit/formbase.h"

class QListWidget;
class QWidget;
class TFlatButton;
class TMenuItem;
class ToxPopupMenu;

// Salutations for the persons of an address's contact table.

// The short name of a person by the setup's short-name mode (0: the name unchanged;
// 1: particle and the word at its position, or the first word; 2: particle and the last word).
QString SalutationShortName(const QString& name, int mode);

// With `result`: fills it with the salutation entries and answers false. Without:
// answers true as soon as there is one entry.
bool HasMoreSalutations(const QString& contactTable, QStringList* result, const QStringList& templates);

using TSalutationClick = std::function<void(TMenuItem* sender)>;

// Adds the entries as menu items (the first ten; the rest in the chooser "Mehr Namen.."
// or, without a target, as its sub-items) and `defaultText` on top as the default item.
void FillSalutationMenu(ToxPopupMenu* menu, const QString& contactTable, const QStringList& templates,
                        const QString& defaultText, const TSalutationClick& onClick);

// The two hooks the send dialog calls when they are set.
using TSalutationMenuHook = void (*)(ToxPopupMenu*, const QString&, const QStringList&, const QString&,
                                     const TSalutationClick&);
using TSalutationNameHook = bool (*)(const QString&, QStringList*, const QStringList&);
TSalutationMenuHook& SalutationMenuHook();
TSalutationNameHook& SalutationNameHook();
// Sets both hooks and makes the chooser; the end frees it.
void InstallSalutationHooks();
void FinalizeSalutations();

// The names beyond the menu's first ten and where a chosen one goes.
class TManySalutations {
public:
    QStringList Names;
    QPointer<QWidget> Target;
    QPoint CursorPos;

    void Prepare(ToxPopupMenu* menu);
    void Add(const QString& name) { Names << name; }
    // Shows the chooser at CursorPos; a chosen name replaces the target's selection.
    void ShowChooser();
};

// The chooser of the run (made on first use when the start did not make it).
TManySalutations& GetManySalutations();

// Replaces the selection of a line or text edit by the text; false for other widgets.
bool InsertIntoEdit(QWidget* target, const QString& text);

class TManySalutationsFrm : public TForm {
    Q_OBJECT
public:
    explicit TManySalutationsFrm(QWidget* parent = nullptr);

    QListWidget* LB = nullptr;
    QWidget* Panel = nullptr;
    TFlatButton* fclose = nullptr;
    int ItemHeight() const { return itemHeight_; }
    // 1 with a selected name, else 2.
    void Choose();

protected:
    void FormShow() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int itemHeight_ = 0;
};
