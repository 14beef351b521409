// "Druckerauswahl:": printer, copies, duplex and paper bin of one print.
#pragma once
#include "uikit/formbase.h"

class QLabel;
class QListWidget;
class TDCComboBox;
class TFlatButton;
class TFlatSpinEditInteger;
class TsCheckBox;

// "Druckerauswahl:": printer, copies, duplex and paper bin of one print.
// Modal result 1 print, 6 only a PDF, 2 cancelled.
class TFPrinterselect : public TForm {
    Q_OBJECT
public:
    explicit TFPrinterselect(QWidget* parent = nullptr);

    QLabel* lblPrinterName;
    TDCComboBox* cbxPrinterNames;
    QLabel* lblCopies;
    TFlatSpinEditInteger* edtCopies;
    QLabel* lbi768HZ;
    TDCComboBox* dcduplex;
    QLabel* lblPaperTray;
    QListWidget* lbxBinNames;
    TsCheckBox* scaddpdffile;
    TsCheckBox* scaddpdffileonly;
    TFlatButton* FlatButtonbreak;
    TFlatButton* FlatButton_change_faxnumber;

    QString PresetPrinterName;
    QString PresetBinName;

    void FillBinNames();
    void cbxPrinterNamesChange();
    void scaddpdffileonlyClick();
    void FlatButton_change_faxnumberClick();
    // Wheel notches over the focused copies edit: down adds one, up takes one.
    void FormMouseWheel(int angleDelta, QPoint globalPos);

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void Preselect();
    bool FormKeyDown(int key);

    int namesTag_ = 0;
};
