// Open and save dialogs that remember folder, file type and size; the picture preview.
#pragma once
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include "foundation/filedialogs.h"

class QFileDialog;
class QLabel;
class QPainter;
class QWidget;
class TFlatSpeedButton;
class TForm;

// The open and save dialogs of the long-text editor and the document output:
// they remember per purpose the folder, the file type and the window size.

enum TDlgPosition { dlgpoDefault, dlgpoOwnerFormCenter, dlgpoMainFormCenter };

// An open dialog over the program's file-dialog seam.
class TDDOpenDialog : public QObject {
    Q_OBJECT
public:
    explicit TDDOpenDialog(QObject* owner = nullptr);

    TDlgPosition DlgPosition = dlgpoDefault;
    bool ShowDetails = false;
    // The owner given at creation when it is a form.
    QPointer<QWidget> OwnerForm;
    // The dialog window while it is shown.
    QPointer<QFileDialog> DialogWindow;

    QString Title;
    QString Filter;        // "Name|pattern;pattern|..."
    int FilterIndex = 1;   // 1-based
    QString DefaultExt;
    QString InitialDir;
    QString FileName;
    QStringList Files;
    bool MultiSelect = false;
    bool OverwritePrompt = false;
    bool MustExist = false;
    bool PathMustExist = false;   // save: the chosen file's folder must be there
    bool NoReadOnlyReturn = false;
    // The user switched the file type (1-based entry).
    std::function<void(int index)> OnTypeChange;

    // True when confirmed; FileName, Files and FilterIndex hold the choice.
    bool Execute();

protected:
    virtual TFileDialogKind Kind() const { return TFileDialogKind::Open; }
    // Extra controls of the real dialog.
    virtual void Prepare(QFileDialog* dialog);
    virtual void Closed() {}
};

class TDDSaveDialog : public TDDOpenDialog {
    Q_OBJECT
public:
    explicit TDDSaveDialog(QObject* owner = nullptr);

protected:
    TFileDialogKind Kind() const override { return TFileDialogKind::Save; }
};

// The open dialog with a picture preview right of the dialog's controls.
class TExOpenPictureDialog : public TDDOpenDialog {
    Q_OBJECT
public:
    explicit TExOpenPictureDialog(QObject* owner = nullptr);

    QImage Picture;     // the preview picture (at most 800 pixels a side)
    QSize PictureSize;  // the picture file's own size
    QPointer<QWidget> PicturePanel;
    QPointer<QLabel> PictureLabel;
    QPointer<TFlatSpeedButton> PreviewButton;
    QPointer<QWidget> PaintPanel;
    QPointer<QWidget> PaintBox;

    // Creates the preview controls on the parent (the dialog, else any widget).
    void CreatePreviewControls(QWidget* parent);
    // The current file changed: loads its picture into the preview.
    void DoSelectionChange(const QString& fileName);
    // Paints the preview into the paint box's rectangle.
    void PaintBoxPaint(QPainter& canvas, const QRect& box);
    // What the last painting showed: a text ("(Leer)", "(Beschädigt)") or the picture's rectangle.
    QString LastPaintText;
    QRect LastPaintRect;
    // The preview window ("PreviewForm"), shown modally.
    void PreviewClick();

    // Where a picture of the size is drawn into the box: larger ones fitted
    // keeping the aspect, smaller ones centred at their own size.
    static QRect PreviewRect(const QSize& picture, const QRect& box);

protected:
    void Prepare(QFileDialog* dialog) override;
    void Closed() override;
};

class TDDOpenPictureDialog : public TExOpenPictureDialog {
    Q_OBJECT
public:
    explicit TDDOpenPictureDialog(QObject* owner = nullptr);
};

// Keeps the current filter index of the dialog being shown.
class TDlgHelper : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void TypeChange(int index);
};

// The largest side the preview decodes a picture at.
inline constexpr int kMaxPreviewSide = 800;
// The largest picture file the preview reads.
inline constexpr qint64 kMaxPreviewFileSize = 64 * 1024 * 1024;

// Open or save, one or several files. FileName is empty when cancelled; the
// file list (when given) receives every chosen file.
void ExecuteOpenSaveDialog(const QString& dialogName, const QString& folderKey, const QString& filter,
                           QString& fileName, const QString& defaultFileName, QStringList* fileList,
                           QWidget* ownerWindow, bool save, const QString& defaultFolder, const QString& defaultExt);
// Open one picture (or several, one per line); FileNames unchanged when cancelled.
// FilterKind 0 without PNG, 1 with PNG first, 2 fax files.
void ExecuteOpenPictureDialog(const QString& dialogName, const QString& folderKey, bool multiSelect, int filterKind,
                              QString& fileNames);
// The filter texts of the picture dialog.
QString OpenPictureFilter(int filterKind);
