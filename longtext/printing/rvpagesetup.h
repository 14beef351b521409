// "Seite einrichten": paper, orientation, margins, header, footer and first page number.
#pragma once
#include <QFont>

#include "uikit/formbase.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TRVPrint;

// "Seite einrichten": paper, orientation, margins, header, footer and the first
// page number of printing.
class TfrmRVPageSetup : public TForm {
    Q_OBJECT
public:
    explicit TfrmRVPageSetup(QWidget* parent = nullptr);

    QLabel* lblPaper = nullptr;
    QComboBox* cmbPaper = nullptr;
    QRadioButton* rbPortrait = nullptr;
    QRadioButton* rbLandscape = nullptr;
    QGroupBox* gbMargins = nullptr;
    QDoubleSpinBox* seLeft = nullptr;
    QDoubleSpinBox* seRight = nullptr;
    QDoubleSpinBox* seTop = nullptr;
    QDoubleSpinBox* seBottom = nullptr;
    struct THFControls {
        QGroupBox* Group = nullptr;
        QLineEdit* Text = nullptr;
        QPushButton* Font = nullptr;
        QComboBox* Alignment = nullptr;   // "Links", "Rechts", "Zentriert"
        QCheckBox* OnFirstPage = nullptr;
        QFont ChosenFont;
    };
    THFControls Header, Footer;
    QSpinBox* seFirstPage = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    // Margins shown in inches instead of millimetres.
    void SetInches(bool inches);
    bool Inches() const { return inches_; }
    // Fills the window from the component, the header and footer and the first
    // page number; false when the component is missing.
    bool Init(TRVPrint* print);
    // Applies the shown values to the component, header, footer and first page number.
    void Apply(TRVPrint* print);

    // OK: the text area must keep at least 1 cm each way (else a message).
    bool CheckMargins();

private:
    QSizeF PaperMM() const;
    bool inches_ = false;
    QList<int> paperIds_;
};
