// The message, question and input box form and its input field.
#pragma once
#include <QList>
#include <QStringList>

#include "editcontrols/dccombobox.h"
#include "foundation/messagebox.h"
#include "uikit/formbase.h"

class QLabel;
class TFlatButton;
class TFlatPanel;
class TSBHTM;

// The input field of the box: the form family's combo box with the empty text
// "Eingabe", a drop-down list only mode and the box's row drawing (odd rows
// yellow, 19 pixels high, at most 20 rows).
class TBoxComboBox : public TDCComboBox {
    Q_OBJECT
public:
    enum TStyle { csDropDown, csDropDownList };
    explicit TBoxComboBox(QWidget* parent = nullptr);
    void SetStyle(TStyle style);
    TStyle BoxStyle() const { return style_; }
    void SetItems(const QStringList& items);
    // In the list mode the item equal to the text (ignoring case) is selected.
    void SetText(const QString& text);
    // -1 or an index outside the list clears the selection.
    void SetItemIndex(int index) override;
private:
    TStyle style_ = csDropDown;
};

// The message, question and input box. Made, shown and freed by the SB… functions.
class TFSB_BOX : public TForm {
    Q_OBJECT
public:
    explicit TFSB_BOX(QWidget* owner = nullptr);

    TMessageBoxKind Kind() const { return kind_; }
    // Shows exactly one of the button panels.
    void SetKind(TMessageBoxKind kind);
    void SetText(const QString& prepared);
    // Prepared help text; empty hides the help buttons.
    void SetHelpText(const QString& prepared);
    void SetHideCancel(bool hide);
    // The question gets "Abbrechen" beside "Ja" and "Nein"; "Nein" then answers mrNo.
    void SetQuestionCancel(bool on);
    // The question opens with "Nein" focused (Enter answers "Nein").
    void SetDefaultNo(bool on) { defaultNo_ = on; }
    bool LinkClicked() const { return linkClicked_; }
    // Hilfe: shows the help below the buttons, once.
    void ShowHelp(QObject* sender);

    // The fields of SBInputFields, made in the input row side by side; a field with a
    // caption has it as a label at its left, within the field's share of the row.
    QList<TBoxComboBox*> Fields() const { return fields_; }
    TBoxComboBox* AddField(const QString& caption = QString());
    // The label of a field, null for a field without caption.
    QLabel* FieldLabel(int index) const { return fieldLabels_.value(index); }

    TFlatPanel *Pmsg, *Pquestion, *Pinput, *FlatPanel1, *FP_help;
    TFlatPanel *PmsgArea, *PinputArea;
    TFlatButton *FB_BREAK2, *FBhelpS, *FB_OK, *FB_BREAK1, *FBhelpQ, *FB_ICANCEL, *FB_IOK, *FB_HELPI;
    TFlatButton* FB_QCANCEL;
    QLabel* Label1;
    TBoxComboBox* FINPE;
    TSBHTM* TextLabel = nullptr;
    TSBHTM* HelpLabel = nullptr;
    // The symbols left of the text: the message's, the good news's and the question's.
    QWidget* MessageSymbol = nullptr;
    QWidget* InfoSymbol = nullptr;
    QWidget* QuestionSymbol = nullptr;
    // A message of good news shows the information symbol.
    void SetInformation(bool on);

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void FormCreate();
    void Realign();
    void LayoutFields();
    // Where the text starts (after the symbol) and the height of the text area with its margins.
    int TextLeft() const;
    int TextAreaHeight() const;
    TFlatPanel* VisiblePanel() const;
    bool InField(QWidget* w) const;
    bool FieldDroppedDown() const;
    bool HandleKey(QWidget* focus, class QKeyEvent* e);
    void WatchKeys(QWidget* w);
    void LinkClick();

    TMessageBoxKind kind_ = TMessageBoxKind::Message;
    QString helpText_;
    bool linkClicked_ = false;
    bool hideCancel_ = false;
    bool defaultNo_ = false;
    QList<TBoxComboBox*> fields_;
    QList<QLabel*> fieldLabels_;
};

// Shows the box for a request (prepared as the SB… functions prepare it) and answers as a hook does.
TMessageBoxAnswer RunMessageBoxForm(const TMessageBoxRequest& request);
// Makes the box the SB… functions' real box (program and test start).
void InstallMessageBoxForm();
