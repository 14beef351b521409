// "Vorgaben" of the letter editor and its settings: picture limits, sharpening, table columns.
#pragma once
#include <QString>

#include "uikit/formbase.h"

class TDCFloatEdit;
class TFlatButton;
class TSBHTM;
class TsCheckBox;

// Letter-editor defaults in the user settings, each key after a caller's prefix.
void ClampPictureLimits(int& x, int& y);
// The picture limits (written back when missing), clamped to 0..1000.
void ReadPictureLimits(const QString& prefix, int defaultX, int defaultY, int& x, int& y);
// Clamps and writes the limits, and Y x 11 / 10 (halves to even) as the table column width.
void WritePictureLimits(int x, int y, const QString& prefix);
bool ReadPictureSharpen(const QString& prefix);
void WritePictureSharpen(bool value, const QString& prefix);
// 300 when missing (written back), then 50..500.
int ReadTableColWidth(const QString& prefix);
void WriteTableColWidth(int value, const QString& prefix);
bool ReadTablesBorderless(const QString& prefix);
void WriteTablesBorderless(bool value, const QString& prefix);
// Y x 11 / 10 in integers, an exact half to the even neighbour.
int TableColWidthForHeight(int y);

// The dialog "Vorgaben": picture limits, sharpening, table column borders.
class TSetupDlg : public TForm {
    Q_OBJECT
public:
    explicit TSetupDlg(QWidget* parent = nullptr);

    TSBHTM* HTMPictures = nullptr;
    TSBHTM* HTMWidth = nullptr;
    TSBHTM* HTMHeight = nullptr;
    TSBHTM* HTMTables = nullptr;
    TSBHTM* HTMCtrl = nullptr;
    TSBHTM* HTMNote = nullptr;
    TDCFloatEdit* DCFloatEditX = nullptr;
    TDCFloatEdit* DCFloatEditY = nullptr;
    TsCheckBox* sCheckBoxSharpen = nullptr;
    TsCheckBox* sCheckBoxTablesBorderLess = nullptr;
    TFlatButton* FCancel = nullptr;
    TFlatButton* fok = nullptr;

    QString KeyPrefix;
    int DefaultWidth = 0;
    int DefaultHeight = 0;

    void fokClick();
    void FCancelClick();

protected:
    void FormCreate();
    void FormShow() override;
    void keyPressEvent(QKeyEvent* event) override;
    // Esc in a number field closes the dialog like "Abbruch".
    void DialogKey(int key) override;
};

// Shows "Vorgaben" for the prefix and default limits; true when confirmed.
bool ShowSetupDlg(const QString& prefix, int defaultWidth, int defaultHeight);
