// Where screen pictures come from, and the desktop frozen into one picture.
#include "longtext/capture/grabsource.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <algorithm>

namespace {

// Reads the screens through a replaceable source and joins them into one desktop picture.
// GrabDesktop asks GrabSource for the screen rectangles and one picture per screen, takes the
// highest ratio of picture to logical pixels as the common scale and places each picture
// accordingly. Unless SetGrabSource has set another source, Qt's screens are used.
TGrabSource* g_source = nullptr;

bool IsWayland()
{
    // A prefix test, so that variants such as "wayland-egl" count too.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"), Qt::CaseInsensitive);
}

} // namespace

QList<QRect> TScreenGrabSource::Screens()
{
    QList<QRect> rects;
    for (const QScreen* screen : QGuiApplication::screens())
        rects << screen->geometry();
    return rects;
}

QImage TScreenGrabSource::Grab(int index)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    // The screen list is fetched afresh here and may have shrunk since Screens was called.
    if (index < 0 || index >= screens.size() || IsWayland())
        return {};
    QScreen* screen = screens.at(index);
    QImage image = screen->grabWindow(0).toImage();
    if (image.isNull())
        return {};
    // Some platforms grab the whole virtual desktop for window 0: keep this screen's part.
    const QSize expected = (QSizeF(screen->geometry().size()) * screen->devicePixelRatio()).toSize();
    if (image.size() != expected && image.width() >= expected.width() && image.height() >= expected.height()) {
        const QRect virt = screen->virtualGeometry();
        // Cut only if the size fits the whole desktop exactly. With two 1920 by 1080 screens side
        // by side at ratio 1, the second one's part starts at (1920,0) of a 3840 by 1080 picture.
        if (image.size() == (QSizeF(virt.size()) * screen->devicePixelRatio()).toSize()) {
            const QPoint at = (QPointF(screen->geometry().topLeft() - virt.topLeft()) * screen->devicePixelRatio())
                                  .toPoint();
            image = image.copy(QRect(at, expected));
        }
    }
    return image;
}

TGrabSource& GrabSource()
{
    static TScreenGrabSource real;
    return g_source ? *g_source : real;
}

// Only the pointer is kept: the source stays the caller's and must outlive its use. Null brings
// the real screens back.
void SetGrabSource(TGrabSource* source) { g_source = source; }

TDesktopPicture GrabDesktop()
{
    TDesktopPicture result;
    TGrabSource& source = GrabSource();
    const QList<QRect> screens = source.Screens();
    QList<QImage> pictures;
    for (int i = 0; i < screens.size(); ++i) {
        result.Desktop |= screens.at(i);
        QImage picture = source.Grab(i);
        // From here on sizes count in real pixels, with no hidden scaling by Qt when drawing.
        picture.setDevicePixelRatio(1.0);
        // Null pictures are kept too, so that the indexes match the screens.
        pictures << picture;
    }
    if (result.Desktop.isEmpty())
        return result;
    // The finest screen sets the scale, so no screen loses pixels.
    bool any = false;
    for (int i = 0; i < screens.size(); ++i) {
        const QImage& picture = pictures.at(i);
        if (picture.isNull() || screens.at(i).width() <= 0)
            continue;
        any = true;
        result.Ratio = std::max(result.Ratio, qreal(picture.width()) / screens.at(i).width());
    }
    // The desktop area is set but the picture stays null, which tells callers that the screens
    // exist but could not be read.
    if (!any)
        return result;
    // One screen is the desktop already.
    if (screens.size() == 1) {
        result.Picture = pictures.first();
        return result;
    }
    const qreal r = result.Ratio;
    result.Picture = QImage((QSizeF(result.Desktop.size()) * r).toSize(), QImage::Format_RGB32);
    if (result.Picture.isNull())
        return result;
    // Shows wherever no screen lies or a screen gave no picture.
    result.Picture.fill(Qt::black);
    QPainter p(&result.Picture);
    for (int i = 0; i < screens.size(); ++i) {
        const QImage& picture = pictures.at(i);
        if (picture.isNull())
            continue;
        const QRect& g = screens.at(i);
        // Measured from the desktop's upper left corner, which can be negative: with the desktop
        // starting at x -1280, a screen at 0 and scale 2 lands at 2560.
        const QRect target((QPointF(g.topLeft() - result.Desktop.topLeft()) * r).toPoint(),
                           (QSizeF(g.size()) * r).toSize());
        // Pictures that already fit are copied pixel for pixel; those of coarser screens are
        // stretched.
        if (picture.size() == target.size())
            p.drawImage(target.topLeft(), picture);
        else
            p.drawImage(target, picture);
    }
    return result;
}
