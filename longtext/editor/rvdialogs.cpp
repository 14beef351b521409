// Base of the long-text editor's dialogs, and a choice from a list.
#include "longtext/editor/rvdialogs.h"

#include <algorithm>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "longtext/actions/rvacontrolpanel.h"
#include "uikit/altletters.h"
#include "uikit/formlook.h"
#include "uikit/placement.h"

TfrmRVBase::TfrmRVBase(QWidget* parent) : TForm(parent)
{
    setFont(RVADialogFont());
    SetBorderStyle(bsDialog);
    SetEscapeCancels(true);
}

void TfrmRVBase::FormShow()
{
    TForm::FormShow();
    // also the buttons added after "OK" and "Abbrechen"
    GiveFreeAltLetters(this);
    CenterFormInWorkArea(this);
    PlaceFormOnMonitor(this, false);
    BringWindowToForeground(this);
}

// The layout should already hold the dialog's own controls, since the button row goes to its end
// and letters are given out among the controls that exist by then.
void TfrmRVBase::AddOkCancel(QBoxLayout* layout)
{
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { SetModalResult(mrOk); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { SetModalResult(mrCancel); });
    layout->addWidget(buttons);
    // letters the dialog's own controls leave free ("&OK", "&Abbrechen" where they can)
    GiveFreeAltLetters(this);
}

TRVAListDialog::TRVAListDialog(const QString& title, const QString& labelText, QWidget* parent)
    : TfrmRVBase(parent)
{
    SetCaption(title);
    auto* layout = new QVBoxLayout(this);
    Label = new QLabel(labelText, this);
    List = new QListWidget(this);
    Label->setBuddy(List);
    // A double click on an entry gives the same result as "OK".
    connect(List, &QListWidget::itemDoubleClicked, this, [this] { SetModalResult(mrOk); });
    layout->addWidget(Label);
    layout->addWidget(List, 1);
    AddOkCancel(layout);
    resize(300, 240);
}

// Text and code are appended together, so row i of List belongs to codes_[i]. Adding, removing or
// sorting entries directly through the public List would break that pairing, and SelectedCode
// would report another entry's code.
void TRVAListDialog::AddEntry(const QString& text, int code)
{
    List->addItem(text);
    codes_ << code;
}

int TRVAListDialog::Count() const { return int(codes_.size()); }

QStringList TRVAListDialog::Entries() const
{
    QStringList entries;
    for (int i = 0; i < List->count(); ++i)
        entries << List->item(i)->text();
    return entries;
}

int TRVAListDialog::SelectedCode() const
{
    const int row = List->currentRow();
    // currentRow is -1 while no row is current, which gives -1 here as well. With the codes 4 and
    // 7, row 1 returns 7. An entry should not carry the code -1, as it could not be told from no
    // choice.
    return row >= 0 && row < codes_.size() ? codes_.at(row) : -1;
}

void TRVAListDialog::SetSelectedIndex(int index)
{
    // An index of -1 leaves no row current, so SelectedCode then returns -1.
    List->setCurrentRow(index);
}
