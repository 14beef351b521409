// The picture items of the long-text context menu: rotate, resize and shred.
#include "longtext/actions/picturecommands.h"

#include <QFileInfo>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/apperrors.h"
#include "foundation/messagebox.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/editor/pictureresizer.h"
#include "longtext/pictures/docpictures.h"
#include "longtext/pictures/ipicture.h"
#include "longtext/pictures/picturedialogs.h"

namespace {

struct Commands {
    std::unique_ptr<TPictureRotate> rotate;
    std::unique_ptr<TPictureSchredder> schredder;
    std::unique_ptr<TPictureSingleResize> resize;
};

Commands& TheCommands()
{
    static Commands c;
    return c;
}

// The editor, its picture at the caret decoded and the picture's alignment.
struct PictureTarget {
    QPointer<TLongTextEdit> editor;
    QImage image;
    int vAlign = rvvaBaseline;
};

// False when there is no changeable editor or no picture at its caret.
bool PictureToEdit(PictureTarget& target)
{
    target.editor = RVASettings().DefaultControl;
    if (!target.editor || !target.editor->CanChange())
        return false;
    const TPictureItem item = PictureAtCaret(target.editor);
    if (!item.IsValid())
        return false;
    try {
        target.image = DecodePictureBytes(PictureItemBytes(target.editor->document(), item));
    } catch (const EPictureError&) {
        // not a picture that can be read: the command has nothing to work on
        return false;
    }
    target.vAlign = PictureVAlign(item.Format);
    return true;
}

// Replaces the picture at the caret by the image (a lossless bitmap) as one undo step. A picture
// shown at another size than its pixels keeps that scale; turned by a quarter, its axes swap.
void ReplaceAtCaret(TLongTextEdit* editor, const QImage& image, QSize pixelsBefore, int vAlign)
{
    const TPictureItem now = PictureAtCaret(editor);
    if (!now.IsValid() || image.isNull())
        return;
    const QTextImageFormat before = now.Format;
    QTextCursor c = editor->StepCursor();
    c.beginEditBlock();
    try {
        ReplacePictureAt(editor->document(), now.Position, PictureImageBytes(image, false), vAlign);
    } catch (const EPictureError& e) {
        c.endEditBlock();
        ShowExceptionMessage(e);
        return;
    }
    if ((before.hasProperty(QTextFormat::ImageWidth) || before.hasProperty(QTextFormat::ImageHeight)) &&
        pixelsBefore.width() > 0 && pixelsBefore.height() > 0) {
        const double shownW = before.width() > 0 ? before.width() : pixelsBefore.width();
        const double shownH = before.height() > 0 ? before.height() : pixelsBefore.height();
        double sx = shownW / pixelsBefore.width(), sy = shownH / pixelsBefore.height();
        if (image.size() == pixelsBefore.transposed() && image.width() != image.height())
            std::swap(sx, sy);
        QTextImageFormat shown = PictureAtCaret(editor).Format;
        shown.setWidth(std::max(1.0, std::round(image.width() * sx)));
        shown.setHeight(std::max(1.0, std::round(image.height() * sy)));
        QTextCursor at(editor->document());
        at.setPosition(now.Position);
        at.setPosition(now.Position + 1, QTextCursor::KeepAnchor);
        at.setCharFormat(shown);
    }
    c.endEditBlock();
    // The caret right after the picture, nothing selected: the keys typed next do not replace it.
    QTextCursor after(editor->document());
    after.setPosition(now.Position + 1);
    editor->setTextCursor(after);
}

// Rotate and resize: the dialog's result replaces the picture on OK.
template <class Dialog>
void RunReplacingDialog()
{
    PictureTarget t;
    if (!PictureToEdit(t))
        return;
    Dialog dlg;
    dlg.SetPicture(t.image);
    if (dlg.ShowModal() == mrOk && t.editor)
        ReplaceAtCaret(t.editor, dlg.Result(), t.image.size(), t.vAlign);
}

QByteArray ReadPart(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxPictureBytes)
        throw EPictureError(QString::fromLatin1(kPictureInvalid));
    return f.readAll();
}

} // namespace

TPictureRotate* PictureRotateCommand() { return TheCommands().rotate.get(); }
TPictureSchredder* PictureSchredderCommand() { return TheCommands().schredder.get(); }
TPictureSingleResize* PictureSingleResizeCommand() { return TheCommands().resize.get(); }

void MakePictureCommands()
{
    Commands& c = TheCommands();
    c.rotate = std::make_unique<TPictureRotate>();
    c.schredder = std::make_unique<TPictureSchredder>();
    c.resize = std::make_unique<TPictureSingleResize>();
}

void FreePictureCommands()
{
    Commands& c = TheCommands();
    c.rotate.reset();
    c.schredder.reset();
    c.resize.reset();
}

void PictureRotateClick(QObject*)
{
    RunReplacingDialog<TRotateDlg>();
}

void PictureResizeClick(QObject*)
{
    RunReplacingDialog<TResizeDlg>();
}

void PictureSplitClick(QObject*)
{
    PictureTarget t;
    if (!PictureToEdit(t))
        return;
    const int vAlign = t.vAlign;
    // The parts are inserted as they are, not shrunk.
    TPictureResizerScope noResizer;
    TPictureSchredderDlg dlg;
    dlg.SetPicture(t.image);
    if (dlg.ShowModal() != mrOk || !t.editor) {
        dlg.RemoveFiles();
        return;
    }
    TLongTextEdit* editor = t.editor;
    const TPictureItem now = PictureAtCaret(editor);
    if (now.IsValid()) {
        QTextDocument* doc = editor->document();
        QTextCursor c = editor->StepCursor();
        c.beginEditBlock();
        c.setPosition(now.Position + 1);
        try {
            for (int i = 0; i < dlg.Files.size(); ++i) {
                const QString& file = dlg.Files.at(i);
                if (!QFileInfo::exists(file))
                    continue;
                const QByteArray bytes = ReadPart(file);
                if (i == 0) {
                    ReplacePictureAt(doc, now.Position, bytes, vAlign);
                    continue;
                }
                c.insertBlock(c.blockFormat(), QTextCharFormat());
                InsertDocumentPicture(c, bytes, rvvaBaseline, QString());
            }
        } catch (const EPictureError&) {
            // A part that does not load ends the split with the parts so far.
        }
        if (dlg.Files.size() > 1)
            c.insertBlock(c.blockFormat(), QTextCharFormat());
        c.endEditBlock();
        editor->setTextCursor(c);
    }
    dlg.RemoveFiles();
}
