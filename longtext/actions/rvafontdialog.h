// The extended font dialog "Schriftart", with spin boxes that can be empty.
#pragma once
#include "longtext/actions/rvatext.h"
#include "longtext/editor/rvdialogs.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

// A spin box that can be empty (its lowest value shows as nothing).
QSpinBox* NewEmptySpin(QWidget* parent, int min, int max);
// Empty: the value is unknown.
bool SpinEmpty(const QSpinBox* spin);
void SetSpinEmpty(QSpinBox* spin);

// The extended font dialog "Schriftart": values with their mask bit shown,
// the others indeterminate; ReadInfo rebuilds the mask from what is determinate.
class TRVFontDialog : public TfrmRVBase {
    Q_OBJECT
public:
    explicit TRVFontDialog(QWidget* parent = nullptr);
    void SetInfo(const TRVFontInfo& info, const QString& sample);
    TRVFontInfo ReadInfo() const;

    QComboBox* NameBox = nullptr;
    QComboBox* SizeBox = nullptr;
    QCheckBox* BoldBox = nullptr;
    QCheckBox* ItalicBox = nullptr;
    QCheckBox* UnderlineBox = nullptr;
    QCheckBox* StrikeOutBox = nullptr;
    QCheckBox* OverlineBox = nullptr;
    QCheckBox* AllCapsBox = nullptr;
    QPushButton* ColorButton = nullptr;
    QSpinBox* ShiftSpin = nullptr;
    QComboBox* ShiftDirection = nullptr;   // "hoch", "tief"
    QSpinBox* ScaleSpin = nullptr;
    QSpinBox* SpacingSpin = nullptr;
    QComboBox* SpacingKind = nullptr;      // "erweitert", "schmal"
    QLabel* Preview = nullptr;

    bool ColorKnown = false;
    TColor ChosenColor = tcolor::clWindowText;

private:
    void ShowColor();
    void UpdatePreview();
};

// Runs the dialog (through the modal-form seam); true and the new values on OK.
bool ExecuteExtendedFontDialog(TRVFontInfo& info, const QString& sample);
