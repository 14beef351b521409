// The paragraph dialog "Absatz": indents, spacing, keeping together and tabs.
#pragma once
#include "longtext/actions/rvapara.h"
#include "longtext/editor/rvdialogs.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTextEdit;

// The paragraph dialog "Absatz" (values in pixels; empty fields: mixed).
class TRVParagraphDialog : public TfrmRVBase {
    Q_OBJECT
public:
    // The margins give the lowest indents and, halved, the preview's.
    TRVParagraphDialog(int leftMargin, int rightMargin, QWidget* parent = nullptr);
    void SetInfo(const TRVParaInfo& info);
    // ValidProperties rebuilt from the determinate fields.
    TRVParaInfo ReadInfo() const;

    QTabWidget* Pages = nullptr;
    QComboBox* AlignmentBox = nullptr;   // -1: mixed
    QSpinBox* LeftSpin = nullptr;
    QSpinBox* RightSpin = nullptr;
    QSpinBox* FirstSpin = nullptr;
    QRadioButton* IndentedRadio = nullptr;   // "&Eingezogen"
    QRadioButton* HangingRadio = nullptr;    // "&Hängend"
    QSpinBox* BeforeSpin = nullptr;
    QSpinBox* AfterSpin = nullptr;
    QComboBox* SpacingBox = nullptr;     // "Einfach", "1.5 Zeilen", "Zweizeilig", "Mehrfach"
    QLineEdit* SpacingValue = nullptr;   // "&Wert:" as lines, decimal comma
    QCheckBox* KeepLinesBox = nullptr;
    QCheckBox* KeepWithNextBox = nullptr;
    QSpinBox* TabPosition = nullptr;
    QRadioButton* TabLeft = nullptr;
    QRadioButton* TabCenter = nullptr;
    QRadioButton* TabRight = nullptr;
    QLineEdit* TabLeader = nullptr;
    QListWidget* TabList = nullptr;
    QPushButton* TabSet = nullptr;
    QPushButton* TabDelete = nullptr;
    QPushButton* TabDeleteAll = nullptr;
    QTextEdit* Preview = nullptr;

private:
    void ShowTabs();
    void UpdatePreview();
    QList<TRVTab> tabs_;
    QList<int> deleted_;
    bool deleteAll_ = false;
    bool tabsUsed_ = false;
};

// Runs the dialog for the editor (through the modal-form seam); true and the
// new values on OK.
bool ExecuteParagraphDialog(TRVParaInfo& info, TLongTextEdit* editor);
