// The picture items of the long-text context menu: rotate, resize and shred.
#pragma once
#include <QObject>

// The data objects of the three picture items of the context menu; one of
// each lives from InitRVActions to FinalizeRVActions.
class TPictureRotate : public QObject {
    Q_OBJECT
};
class TPictureSchredder : public QObject {
    Q_OBJECT
};
class TPictureSingleResize : public QObject {
    Q_OBJECT
};
TPictureRotate* PictureRotateCommand();
TPictureSchredder* PictureSchredderCommand();
TPictureSingleResize* PictureSingleResizeCommand();
void MakePictureCommands();
void FreePictureCommands();

// "Bild drehen..", "Bildgröße ändern..", "Bild schreddern..": the picture at
// the caret of the control panel's DefaultControl through its dialog; nothing
// without an editor, a changeable document or a picture at the caret.
void PictureRotateClick(QObject* sender = nullptr);
void PictureResizeClick(QObject* sender = nullptr);
void PictureSplitClick(QObject* sender = nullptr);
