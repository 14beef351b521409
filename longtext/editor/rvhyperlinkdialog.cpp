// "Link einfügen, ändern": the link dialog, its colour buttons and its replaceable base.
#include "longtext/editor/rvhyperlinkdialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "foundation/filedialogs.h"
#include "foundation/filelinks.h"
#include "longtext/actions/rvacolorpicker.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/editor/rvdialogs.h"
#include "uikit/altletters.h"

// ---- TRVColorButton ----

TRVColorButton::TRVColorButton(QWidget* parent) : QToolButton(parent)
{
    setFixedSize(60, 22);
    connect(this, &QToolButton::clicked, this, [this] { Pick(); });
    // color_ already holds clNone; the call is needed to draw the first icon.
    SetColor(tcolor::clNone);
}

// Redraws the swatch and reports the colour, also when it is the one already set, so a slot on
// ColorChanged must not assume a real change.
void TRVColorButton::SetColor(TColor c)
{
    color_ = c;
    QPixmap pm(44, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    if (c == tcolor::clNone) {
        // An outline reaches one pixel beyond the given width and height, so 43 by 11 frames the
        // whole 44 by 12 pixmap. The diagonal marks "no colour", which an empty frame could not
        // tell from white.
        p.drawRect(0, 0, 43, 11);
        p.drawLine(0, 11, 43, 0);
    } else {
        p.fillRect(0, 0, 44, 12, ToQColor(c));
        p.drawRect(0, 0, 43, 11);
    }
    // Painting must end before the pixmap is copied into the icon.
    p.end();
    setIcon(QIcon(pm));
    setIconSize(pm.size());
    Q_EMIT ColorChanged(c);
}

void TRVColorButton::Pick()
{
    // The picker outlives this method and reports through Closed. It is released there with
    // deleteLater, because its own signal is still running at that point.
    auto* picker = new TRVColorPicker(this);
    // clWindowText stands for the automatic choice inside the picker and is turned back into
    // clNone on return, so this button does not hand on clWindowText as a picked colour.
    picker->SetAutoColor(tcolor::clWindowText);
    picker->SetColor(color_);
    connect(picker, &TRVColorPicker::Closed, this, [this, picker](bool chosen, TColor c) {
        // The default choice is no colour.
        if (chosen)
            SetColor(c == tcolor::clWindowText ? tcolor::clNone : c);
        picker->deleteLater();
    });
    picker->Popup(this);
}

// ---- dialogs ----

TTBaseRVActionProperty::TTBaseRVActionProperty(QWidget* parent) : TForm(parent, QStringLiteral("TBaseRVActionProperty"))
{
    resize(449, 226);
    setFont(RVADialogFont());
}

void TTBaseRVActionProperty::FormShow()
{
    TForm::FormShow();
    CenterOverWindow(this, ShownOver);
}

TTRVActionPropertyHyperLink::TTRVActionPropertyHyperLink(QWidget* parent) : TTBaseRVActionProperty(parent)
{
    SetEscapeCancels(true);   // Esc is "Abbrechen"
    SetName(QStringLiteral("TRVActionPropertyHyperLink"));
    SetCaption(QStringLiteral("Link einfügen, ändern"));
    SetBorderStyle(bsDialog);
    auto* layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    layout->addWidget(Pages, 1);

    // Both pages are made without a parent; addTab gives them to the tab widget.
    pgLink = new QWidget;
    auto* form = new QFormLayout(pgLink);
    txtText = new QLineEdit(pgLink);
    txtText->setObjectName(QStringLiteral("txtText"));
    txtText->setMaxLength(65536);
    form->addRow(QStringLiteral("T&ext:"), txtText);
    auto* targetRow = new QHBoxLayout;
    txtTarget = new QLineEdit(pgLink);
    txtTarget->setObjectName(QStringLiteral("txtTarget"));
    txtTarget->setMaxLength(65536);
    btnTarget = new QToolButton(pgLink);
    btnTarget->setText(QStringLiteral("..."));
    btnClearTarget = new QToolButton(pgLink);
    btnClearTarget->setText(QStringLiteral("\u00d7"));
    targetRow->addWidget(txtTarget, 1);
    targetRow->addWidget(btnTarget);
    targetRow->addWidget(btnClearTarget);
    auto* targetLabel = new QLabel(QStringLiteral("&Ziel:"), pgLink);
    targetLabel->setBuddy(txtTarget);
    form->addRow(targetLabel, targetRow);
    Pages->addTab(pgLink, QStringLiteral("Link"));

    pgAttributes = new QWidget;
    auto* attrs = new QVBoxLayout(pgAttributes);
    cbDefault = new QCheckBox(QStringLiteral("Standard"), pgAttributes);
    attrs->addWidget(cbDefault);
    auto* normal = new QGroupBox(QStringLiteral("Normal:"), pgAttributes);
    auto* normalForm = new QFormLayout(normal);
    cmbText = new TRVColorButton(normal);
    cmbTextBack = new TRVColorButton(normal);
    normalForm->addRow(QStringLiteral("&Text:"), cmbText);
    normalForm->addRow(QStringLiteral("&Hintergrund:"), cmbTextBack);
    auto* hover = new QGroupBox(QStringLiteral("Aktiv"), pgAttributes);
    auto* hoverForm = new QFormLayout(hover);
    cmbHoverText = new TRVColorButton(hover);
    cmbHoverTextBack = new TRVColorButton(hover);
    hoverForm->addRow(QStringLiteral("T&ext:"), cmbHoverText);
    hoverForm->addRow(QStringLiteral("H&intergrund:"), cmbHoverTextBack);
    auto* groups = new QHBoxLayout;
    groups->addWidget(normal);
    groups->addWidget(hover);
    attrs->addLayout(groups);
    Pages->addTab(pgAttributes, QStringLiteral("Text Attribute"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("Übernehmen"), this);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    connect(btnTarget, &QToolButton::clicked, this, [this] { TargetButtonClick(); });
    connect(btnClearTarget, &QToolButton::clicked, this, [this] { ClearTargetClick(); });
    // toggled also fires when code changes the check mark, so the hover buttons follow in that
    // case too.
    connect(cbDefault, &QCheckBox::toggled, this, [this] { DefaultClick(); });
    // textEdited reports typing but not setText. Methods that fill a field by code therefore call
    // EditChanged themselves.
    connect(txtText, &QLineEdit::textEdited, this, [this] { EditChanged(); });
    connect(txtTarget, &QLineEdit::textEdited, this, [this] { EditChanged(); });
    GiveFreeAltLetters(this);
    FormCreate();
}

// Points the base class's generic edit pointers at this dialog's fields, so that code knowing just
// TTBaseRVActionProperty can reach text and target, for instance through GetControlText and
// SetControlText.
void TTRVActionPropertyHyperLink::FormCreate()
{
    TextEdit = txtText;
    TargetEdit = txtTarget;
}

void TTRVActionPropertyHyperLink::FormShow()
{
    TTBaseRVActionProperty::FormShow();
    // The caller sets the colour fields and ReadOnly before showing. The buttons work on copies,
    // which OkClick writes back, so cancelling leaves the fields as they were.
    cmbText->SetColor(TextColor);
    cmbTextBack->SetColor(BackColor);
    cmbHoverText->SetColor(HoverColor);
    cmbHoverTextBack->SetColor(HoverBackColor);
    if (ReadOnly) {
        // removeTab takes the page out without deleting it, so the colour buttons on it stay
        // valid. At a second showing indexOf gives -1, which removeTab ignores.
        Pages->removeTab(Pages->indexOf(pgAttributes));
        pgAttributes->setVisible(false);
        txtText->setEnabled(false);
        txtTarget->setEnabled(false);
        btnTarget->setEnabled(false);
        btnClearTarget->setEnabled(false);
        btnOk->setEnabled(false);
    }
    // The keys start in the first field that takes them.
    for (QWidget* w : {static_cast<QWidget*>(txtText), static_cast<QWidget*>(txtTarget), static_cast<QWidget*>(btnCancel)})
        if (w->isEnabled()) {
            Pages->setCurrentWidget(pgLink);
            w->setFocus(Qt::TabFocusReason);
            break;
        }
}

void TTRVActionPropertyHyperLink::EditChanged()
{
    if (!ReadOnly)
        btnOk->setEnabled(true);
}

void TTRVActionPropertyHyperLink::TargetButtonClick()
{
    if (ReadOnly)
        return;
    const QString file = RunFileDialog(TFileDialogKind::Open, QString(), QString(), QString(),
                                       QStringLiteral("Alle Dateien (*.*)|*.*"));
    // An empty name means that no file was chosen; the old target stays.
    if (file.isEmpty())
        return;
    txtTarget->setText(MakeFileLink(file, 0));
    EditChanged();
}

void TTRVActionPropertyHyperLink::ClearTargetClick()
{
    if (ReadOnly)
        return;
    txtTarget->clear();
    EditChanged();
}

// Ticking "Standard" copies the normal colours into the hover buttons and locks them. Unticking
// unlocks them and keeps the copied colours as a starting point.
void TTRVActionPropertyHyperLink::DefaultClick()
{
    const bool standard = cbDefault->isChecked();
    if (standard) {
        cmbHoverText->SetColor(cmbText->Color());
        cmbHoverTextBack->SetColor(cmbTextBack->Color());
    }
    cmbHoverText->setEnabled(!standard);
    cmbHoverTextBack->setEnabled(!standard);
}

// The one place where the chosen colours reach the public fields. The texts are not copied; the
// caller reads them from the edits.
void TTRVActionPropertyHyperLink::OkClick()
{
    if (ReadOnly)
        return;
    TextColor = cmbText->Color();
    BackColor = cmbTextBack->Color();
    HoverColor = cmbHoverText->Color();
    HoverBackColor = cmbHoverTextBack->Color();
    SetModalResult(mrOk);
}

// cls is overwritten even when the answer is false, for example with a registered class of another
// family, so callers must test the result and not cls.
bool FindActionPropertyClass(const QString& name, TClass& cls)
{
    cls = FindClass(name);
    return cls && InheritsClass(cls, &TTBaseRVActionProperty::staticMetaObject);
}

// The form argument is not used. A line edit is read directly and another control through its
// "text" property; a control without that property, or none at all, gives an empty string.
QString GetControlText(QWidget*, QWidget* control)
{
    if (auto* line = qobject_cast<QLineEdit*>(control))
        return line->text();
    return control ? control->property("text").toString() : QString();
}

// Counterpart of GetControlText. On a control without a "text" property Qt stores the value as a
// dynamic property: nothing shows on screen, but GetControlText reads it back.
void SetControlText(QWidget*, QWidget* control, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(control))
        line->setText(text);
    else if (control)
        control->setProperty("text", text);
}

void RegisterActionPropertyDialogs()
{
    RegisterClass<TTBaseRVActionProperty>();
    RegisterClass<TTRVActionPropertyHyperLink>();
}
