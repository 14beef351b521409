// "Link einfügen, ändern": the link dialog, its colour buttons and its replaceable base.
#pragma once
#include <QPointer>
#include <QToolButton>

#include "foundation/classregistry.h"
#include "platform/colors.h"
#include "uikit/formbase.h"

class QCheckBox;
class QLineEdit;
class QTabWidget;
class QPushButton;

// A colour choice button: shows the colour, opens the colour picker; its
// default choice ("Auto") is no colour.
class TRVColorButton : public QToolButton {
    Q_OBJECT
public:
    explicit TRVColorButton(QWidget* parent = nullptr);
    TColor Color() const { return color_; }
    void SetColor(TColor c);

Q_SIGNALS:
    void ColorChanged(TColor c);

private:
    void Pick();
    TColor color_ = tcolor::clNone;
};

// Base of the replaceable property dialogs, found by class name.
class TTBaseRVActionProperty : public TForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTBaseRVActionProperty(QWidget* parent = nullptr);
    QWidget* TextEdit = nullptr;
    QWidget* TargetEdit = nullptr;
    TColor TextColor = tcolor::clBlue;
    TColor HoverColor = tcolor::clBlue;
    TColor BackColor = tcolor::clNone;
    TColor HoverBackColor = tcolor::clNone;
    bool ReadOnly = false;
    // The window the dialog opens over (the editor's).
    QPointer<QWidget> ShownOver;

protected:
    void FormShow() override;
};

// "Link einfügen, ändern".
class TTRVActionPropertyHyperLink : public TTBaseRVActionProperty {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTRVActionPropertyHyperLink(QWidget* parent = nullptr);

    QPushButton* btnOk = nullptr;       // "Übernehmen"
    QPushButton* btnCancel = nullptr;   // "Abbrechen"
    QTabWidget* Pages = nullptr;
    QWidget* pgLink = nullptr;
    QWidget* pgAttributes = nullptr;
    QLineEdit* txtText = nullptr;
    QLineEdit* txtTarget = nullptr;
    QToolButton* btnTarget = nullptr;   // the target's open button
    QToolButton* btnClearTarget = nullptr;
    QCheckBox* cbDefault = nullptr;     // "Standard"
    TRVColorButton* cmbText = nullptr;
    TRVColorButton* cmbTextBack = nullptr;
    TRVColorButton* cmbHoverText = nullptr;
    TRVColorButton* cmbHoverTextBack = nullptr;

    void FormCreate();
    void TargetButtonClick();
    void ClearTargetClick();
    void DefaultClick();
    void OkClick();

protected:
    void FormShow() override;

private:
    void EditChanged();
};

// True when a class is registered under the name and descends from the base; cls gets what was found.
bool FindActionPropertyClass(const QString& name, TClass& cls);
QString GetControlText(QWidget* form, QWidget* control);
void SetControlText(QWidget* form, QWidget* control, const QString& text);
// Enters both dialog classes in the class registry.
void RegisterActionPropertyDialogs();
