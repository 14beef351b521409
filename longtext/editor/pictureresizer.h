// Shrinking pictures in editors: on insert to the set limits, and all at once on request.
#pragma once
#include <QObject>
#include <QString>

#include "longtext/pictures/docpictures.h"

class QTextEdit;

// Shrinks every picture inserted into an editor to the letter-editor limits
// while the class is registered by its name.
class TRVPictureResizer : public QObject, public TPictureFilter {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TRVPictureResizer(QObject* parent = nullptr) : QObject(parent) {}
    // Fits the picture when a side exceeds its limit (JPEG stays JPEG, others become PNG).
    void Assign(TDocPicture& picture) override;
};

// The unit state: key prefix and default limits, and the switch of the menu item.
void SetPictureResizerDefaults(const QString& prefix, int defaultWidth, int defaultHeight);
void SetPictureResizerOff(bool off);
bool PictureResizerOff();
void RegisterPictureResizer();
void UnregisterPictureResizer();
bool PictureResizerRegistered();

// Takes the resizer out of the class registry for its lifetime and restores
// the state before (scopes nest).
class TPictureResizerScope {
public:
    TPictureResizerScope();
    ~TPictureResizerScope();
    TPictureResizerScope(const TPictureResizerScope&) = delete;
    TPictureResizerScope& operator=(const TPictureResizerScope&) = delete;

private:
    bool wasRegistered_;
};

// Asks for a maximum width and height and shrinks every picture of the editor.
void ShrinkAllPictures(QTextEdit* editor, const QString& prefix, int defaultWidth, int defaultHeight);
// Sets the shown size of every picture larger than the box (each one undo step).
void ShrinkPictures(QTextEdit* editor, int maxWidth, int maxHeight);
