// Picture dialogs: "Drehen", "Bild vertikal aufteilen" and "Größe ändern".
#pragma once
#include <QImage>
#include <QList>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include "uikit/formbase.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QSlider;
class TFlatButton;
class TFlatSpeedButton;
class TSBHTM;

// Shows an image scaled into its area (keeping the aspect) or at a scale.
class TPictureView : public QWidget {
    Q_OBJECT
public:
    explicit TPictureView(QWidget* parent = nullptr);
    void SetImage(const QImage& image);
    const QImage& Image() const { return image_; }
    // 0: fit into the area; else the display scale.
    void SetScale(double scale);
    double Scale() const { return scale_; }
    void SetBackground(const QColor& color) { background_ = color; update(); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage image_;
    double scale_ = 0;
    QColor background_ = Qt::white;
};

// The common frame of the picture dialogs: "Fertig" (1) and "Abbruch" (2),
// Enter or F3 for "Fertig", Esc closes.
class TPictureDialog : public TForm {
    Q_OBJECT
public:
    explicit TPictureDialog(QWidget* parent = nullptr);
    TFlatButton* FOK = nullptr;
    TFlatButton* FCancel = nullptr;
    virtual void FOKClick() { SetModalResult(mrOk); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The two buttons in the layout given.
    void AddButtons(QWidget* panel, class QHBoxLayout* layout);
};

// "Drehen": turns a picture in steps of 90 degrees.
class TRotateDlg : public TPictureDialog {
    Q_OBJECT
public:
    explicit TRotateDlg(QWidget* parent = nullptr);
    QWidget* Panel2 = nullptr;
    TFlatButton* FRotate = nullptr;
    QLabel* LabelKeys = nullptr;
    QWidget* PL = nullptr;
    QWidget* PR = nullptr;
    TPictureView* ImgSource = nullptr;
    TPictureView* ImgPreview = nullptr;
    int Angle = 0;

    void SetPicture(const QImage& image);
    // "Drehen" or D: 90 more, above 360 back to 90.
    void RotateClick();
    // The preview for the angle (source size, white at alpha 127 below).
    QImage DrawPreview(int angle) const;
    // The picture turned exactly by the angle.
    QImage Result() const;
    // The client size the dialog takes for a source on a screen.
    static QSize ClientSizeFor(QSize source, QSize screen, int panelHeight);
    // The preview's scale for the angle.
    static double PreviewScale(QSize source, int angle);

protected:
    void FormShow() override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QImage source_;
};

// "Bild vertikal aufteilen": cuts a tall picture into strips written as JPEG files.
class TPictureSchredderDlg : public TPictureDialog {
    Q_OBJECT
public:
    explicit TPictureSchredderDlg(QWidget* parent = nullptr);
    ~TPictureSchredderDlg() override;
    TSBHTM* HTMInfo = nullptr;
    TPictureView* ImgPic = nullptr;
    TSBHTM* HTMCount = nullptr;
    TFlatSpeedButton* FMin = nullptr;
    TFlatSpeedButton* FMore = nullptr;
    TFlatSpeedButton* FMany = nullptr;

    QStringList Files;          // written parts, top to bottom
    int Count = 1;              // number of parts
    int BaseCount = 1;
    QList<QSize> PartSizes;

    void SetPicture(const QImage& image);
    // Factor 1, 2 or 3 of the base count.
    void SetFactor(int factor);
    // The row where part i (0-based) ends.
    static int PartEnd(int height, int count, int i);
    // Writes the parts into the folder; false (message shown, no file left) on any error.
    bool Split(const QImage& bitmap, int count, int quality, const QString& folder, const QString& prefix);
    void FOKClick() override;
    // Deletes the parts and their folder.
    void RemoveFiles();
    QImage Preview() const { return preview_; }

private:
    void DrawCuts();
    QImage source_;
    QImage preview_;
    QString folder_;
};

// "Größe ändern": scales a picture with a chosen kernel.
class TResizeDlg : public TPictureDialog {
    Q_OBJECT
public:
    explicit TResizeDlg(QWidget* parent = nullptr);
    QLabel* LabelKeys = nullptr;
    QLabel* LabelSize = nullptr;   // the picture's size in pixels at the scale set
    QGroupBox* Filter = nullptr;
    QButtonGroup* FilterButtons = nullptr;
    QSlider* sbScale = nullptr;
    TPictureView* Image = nullptr;

    void SetPicture(const QImage& image);
    int FilterIndex() const;
    void SetFilterIndex(int index);
    // The picture's size at the scale set, as "Fertig" makes it.
    QSize ScaledSize() const;
    // Valid after "Fertig".
    QImage Result() const { return result_; }
    void FOKClick() override;

protected:
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowSize();
    QImage source_;
    QImage result_;
};
