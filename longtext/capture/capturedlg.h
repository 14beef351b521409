// "Fotoapparat": the screen capture dialog and its picture view.
#pragma once
#include <QImage>
#include <QPoint>

#include "uikit/formbase.h"

class QScrollArea;
class QWidget;
class TFlatButton;
class TSBHTM;
class TWave;
class TsCheckBox;
class TCaptureImage;

// "Fotoapparat": explains the screen capture, captures on "Auslösen" (F5),
// shows the picture and puts it on the clipboard on "Fertig" (F3, result 1);
// Esc and "FCancel" give 2.
class TCaptureTheRectDlg : public TForm {
    Q_OBJECT
public:
    explicit TCaptureTheRectDlg(QWidget* parent = nullptr);
    ~TCaptureTheRectDlg() override;

    QScrollArea* ScrollBox1 = nullptr;
    TSBHTM* HTMLabel1 = nullptr;
    TCaptureImage* Image1 = nullptr;
    TsCheckBox* HideProgram = nullptr;   // "Tramvik verstecken"
    TsCheckBox* NoDialog = nullptr;      // "Dieses Fenster nicht zeigen"
    TFlatButton* FCancel = nullptr;
    TFlatButton* FGO = nullptr;
    TFlatButton* fok = nullptr;
    TWave* Wave1 = nullptr;
    TWave* Wave2 = nullptr;

    // The last captured picture; null before the first capture.
    const QImage& Picture() const { return picture_; }

    void FGOClick();
    void fokClick();

protected:
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool HandleKey(int key);
    // Sizes the box's content to the help text or the picture.
    void Relayout();

    QWidget* content_ = nullptr;
    QImage picture_;
};

// The picture of the dialog: its own size, a hand cursor while the box
// scrolls, and dragging with the left button moves the view.
class TCaptureImage : public QWidget {
    Q_OBJECT
public:
    explicit TCaptureImage(QScrollArea* box, QWidget* parent = nullptr);
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return picture_; }
    QSize sizeHint() const override { return picture_.size(); }
    void UpdateCursor();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    QScrollArea* box_;
    QImage picture_;
    QPoint grabbed_;
};

// Runs the dialog modally for the editor; 1 when a picture is on the clipboard.
int ShowCaptureDialog(QWidget* owner);

// The help text of "HTMLabel1".
QString CaptureHelpText();
