// Where screen pictures come from, and the desktop frozen into one picture.
#pragma once
#include <QImage>
#include <QList>
#include <QRect>

// Where screen pictures come from: the screens with their geometry on the
// virtual desktop (logical pixels) and the picture of each (device pixels).
class TGrabSource {
public:
    virtual ~TGrabSource() = default;
    virtual QList<QRect> Screens() = 0;
    // The picture of screen `index`; null when the platform gives none.
    virtual QImage Grab(int index) = 0;
};

// The real screens: each QScreen grabbed whole. Under Wayland nothing can be
// read, so every grab is null there.
class TScreenGrabSource : public TGrabSource {
public:
    QList<QRect> Screens() override;
    QImage Grab(int index) override;
};

// The source in use; a test installs its own (nullptr restores the real one).
TGrabSource& GrabSource();
void SetGrabSource(TGrabSource* source);

// The virtual desktop frozen into one picture.
struct TDesktopPicture {
    QRect Desktop;         // union of the screens, logical pixels; empty without screens
    QImage Picture;        // null when no screen gave a picture
    qreal Ratio = 1.0;     // device pixels per logical pixel in Picture
};

// Grabs every screen and puts the pictures where the screens stand; parts of
// the desktop no screen covers are black.
TDesktopPicture GrabDesktop();
