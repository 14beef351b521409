// Base of the long-text editor's dialogs, and a choice from a list.
#pragma once
#include <QList>
#include <QString>

#include "uikit/formbase.h"
#include "uikit/placement.h"

class QBoxLayout;
class QLabel;
class QListWidget;

// Base of the editor's dialogs: shown centred in the work area of the active
// monitor and brought to the foreground; the dialog font of the control panel.
class TfrmRVBase : public TForm {
    Q_OBJECT
public:
    explicit TfrmRVBase(QWidget* parent = nullptr);

protected:
    void FormShow() override;
    // "OK" (default) and "Abbrechen" at the end of the layout, closing with mrOk and mrCancel;
    // the dialog's buttons get Alt letters its other controls leave free.
    void AddOkCancel(QBoxLayout* layout);
};

// A choice from a list: title, label, entries with codes, "OK" and "Abbrechen".
class TRVAListDialog : public TfrmRVBase {
    Q_OBJECT
public:
    TRVAListDialog(const QString& title, const QString& labelText, QWidget* parent = nullptr);
    void AddEntry(const QString& text, int code);
    int Count() const;
    QStringList Entries() const;
    QList<int> Codes() const { return codes_; }
    // The chosen entry's code; -1 for none.
    int SelectedCode() const;
    void SetSelectedIndex(int index);

    QLabel* Label = nullptr;
    QListWidget* List = nullptr;

private:
    QList<int> codes_;
};
