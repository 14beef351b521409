// Shrinking pictures in editors: on insert to the set limits, and all at once on request.
#include "longtext/editor/pictureresizer.h"

#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>
#include <cmath>

#include "foundation/apperrors.h"
#include "foundation/classregistry.h"
#include "foundation/messagebox.h"
#include "foundation/usermode.h"
#include "longtext/editor/setupdlg.h"
#include "longtext/pictures/ipicture.h"
#include "longtext/pictures/picturefit.h"
#include "editcontrols/textbox.h"

namespace {

// Keeps pictures within limits in two ways. TRVPictureResizer re-encodes a single picture with
// fewer pixels, while ShrinkPictures changes the shown size in the document's image formats and
// leaves the stored bytes alone. The filter reads its key prefix, default limits and off switch
// from one state shared by all instances, so these have to be set before the first picture
// arrives. ShrinkAllPictures gets its prefix and defaults as arguments, asks for the limits and
// remembers them.
struct ResizerState {
    QString prefix;
    // 0 stands for "not set"; Assign then uses 300.
    int defaultWidth = 0;
    int defaultHeight = 0;
    bool off = false;
};

ResizerState& State()
{
    // Created on the first call, so it does not depend on the order in which static objects are
    // initialised.
    static ResizerState s;
    return s;
}

// " 250 " gives 250, while empty text or "12px" gives 100. The range is left to the caller.
int ReadNumber(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 100;
}

} // namespace

void SetPictureResizerDefaults(const QString& prefix, int defaultWidth, int defaultHeight)
{
    State().prefix = prefix;
    State().defaultWidth = defaultWidth;
    State().defaultHeight = defaultHeight;
}

void SetPictureResizerOff(bool off) { State().off = off; }
bool PictureResizerOff() { return State().off; }

void RegisterPictureResizer() { RegisterClass<TRVPictureResizer>(); }
void UnregisterPictureResizer() { UnregisterClass(&TRVPictureResizer::staticMetaObject); }
bool PictureResizerRegistered() { return FindClass(QString::fromLatin1(kPictureResizerClass)) != nullptr; }

// The state is recorded before the body unregisters the class.
TPictureResizerScope::TPictureResizerScope() : wasRegistered_(PictureResizerRegistered())
{
    UnregisterPictureResizer();
}

TPictureResizerScope::~TPictureResizerScope()
{
    // An inner scope has recorded false and leaves the class out; the outermost one brings it
    // back.
    if (wasRegistered_)
        RegisterPictureResizer();
}

// Each early return leaves the picture as it came.
void TRVPictureResizer::Assign(TDocPicture& picture)
{
    const ResizerState& s = State();
    if (s.off || picture.Image.isNull())
        return;
    const int dw = s.defaultWidth == 0 ? 300 : s.defaultWidth;
    const int dh = s.defaultHeight == 0 ? 300 : s.defaultHeight;
    int x = 0, y = 0;
    ReadPictureLimits(s.prefix, dw, dh, x, y);
    // A limit of zero or less turns the fitting off.
    if (x <= 0 || y <= 0)
        return;
    // A picture at the limit stays as it is.
    if (picture.Image.width() <= x && picture.Image.height() <= y)
        return;
    const QImage fitted = FitPictureToBox(picture.Image, x, y, ReadPictureSharpen(s.prefix));
    if (fitted.isNull())
        return;
    // Encoded before anything is assigned, so that Image and Bytes change together or not at all.
    const QByteArray bytes = PictureImageBytes(fitted, picture.IsJpeg);
    if (bytes.isEmpty())
        return;
    picture.Image = fitted;
    picture.Bytes = bytes;
}

void ShrinkPictures(QTextEdit* editor, int maxWidth, int maxHeight)
{
    if (!editor || maxWidth <= 0 || maxHeight <= 0)
        return;
    QTextDocument* doc = editor->document();
    editor->setUpdatesEnabled(false);
    try {
        ForEachPictureItem(doc, [&](const TPictureItem& item) {
            // Adding 0.5 rounds to the nearest pixel; a format without a size yields 0.
            int w0 = int(item.Format.width() + 0.5), h0 = int(item.Format.height() + 0.5);
            if (w0 <= 0 || h0 <= 0) {
                // A side missing in the format is taken from the picture data itself.
                const QSize own = PictureBytesSize(PictureItemBytes(doc, item));
                if (w0 <= 0)
                    w0 = own.width();
                if (h0 <= 0)
                    h0 = own.height();
            }
            if (w0 <= 0 || h0 <= 0)
                return true;
            // The side that exceeds its limit more sets the scale. 800 × 300 in a box of 400 × 200
            // gives ratios 2 and 1.5, so the width becomes 400 and the height 300 / 2 = 150.
            const double rw = double(w0) / maxWidth, rh = double(h0) / maxHeight;
            if (rw <= 1 && rh <= 1)
                return true;
            int w = maxWidth, h = maxHeight;
            if (rw > rh)
                h = int(std::trunc(h0 / rw));
            else
                w = int(std::trunc(w0 / rh));
            QTextImageFormat f = item.Format;
            // Very flat pictures would otherwise reach 0: 2000 × 3 at width 400 gives a height of
            // 0.6, cut to 0.
            f.setWidth(std::max(1, w));
            f.setHeight(std::max(1, h));
            QTextCursor c(doc);
            c.setPosition(item.Position);
            // A picture takes up one character in the document.
            c.setPosition(item.Position + 1, QTextCursor::KeepAnchor);
            c.setCharFormat(f);
            return true;
        });
    } catch (const std::exception& e) {
        // Caught here so that the editor's updates are switched on again below.
        ShowExceptionMessage(e);
    }
    editor->setUpdatesEnabled(true);
    doc->markContentsDirty(0, doc->characterCount());
    editor->viewport()->update();
}

void ShrinkAllPictures(QTextEdit* editor, const QString& prefix, int defaultWidth, int defaultHeight)
{
    if (!editor)
        return;
    if (editor->isReadOnly()) {
        MessageBeep(0);
        return;
    }
    const QString keyW = prefix + QLatin1String("w"), keyH = prefix + QLatin1String("h");
    int w = std::clamp(UserModeReadInteger(keyW, defaultWidth, QString(), true), 50, 1000);
    int h = std::clamp(UserModeReadInteger(keyH, defaultHeight, QString(), true), 50, 2000);
    // Each entry joins caption and starting value. ReadNumber needs the bare number afterwards, as
    // leftover caption text would give 100.
    QStringList fields{QStringLiteral("Breite:\r\n") + QString::number(w), QStringLiteral("Höhe:\r\n") + QString::number(h)};
    if (!SBInputFields(
            fields,
            QStringLiteral(
                "<b>Diese Funktion verringert die Größe aller Bilder.<br></b> Wenn Sie diesen Text in einen Auftrag "
                "einfügen, sollten enthaltene Bilder eine gewisse Höhe nicht überschreiten. Bei zu großen Bildern kann "
                "der Ausdruck optisch unsauber werden, oder es wird gar nichts gedruckt.<br><FONT "
                "color=\"#FF0000\">Empfohlene Werte: 50..400.</FONT><br>Neue Breite und Höhe eingeben:")))
        return;
    // Entries outside the range are moved to its edge: 20 becomes 50, 5000 becomes 1000.
    w = std::clamp(ReadNumber(fields.value(0)), 50, 1000);
    h = std::clamp(ReadNumber(fields.value(1)), 50, 2000);
    ShrinkPictures(editor, w, h);
    // The clamped values are stored, not the text as typed.
    UserModeWriteInteger(keyW, w);
    UserModeWriteInteger(keyH, h);
}
