#include "longtext/actions/picturecommands.h"

#include <QFileInfo>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <memory>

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

// The editor and its picture at the caret with the decoded image; false when there is none.
bool PictureToEdit(QPointer<TLongTextEdit>& editor, TPictureItem& item, QImage& image)
{
    editor = RVASettings().DefaultControl;
    if (!editor || !editor->CanChange())
        return false;
    item = PictureAtCaret(editor);
    if (!item.IsValid())
        return false;
    try {
        image = DecodePictureBytes(PictureItemBytes(editor->document(), item));
    } catch (const EPictureError&) {
        return false;
    }
    return true;
}

// Replaces the picture at the caret by the image (a lossless bitmap) as one undo step.
void ReplaceAtCaret(TLongTextEdit* editor, const QImage& image, int vAlign)
{
    const TPictureItem now = PictureAtCaret(editor);
    if (!now.IsValid() || image.isNull())
        return;
    QTextCursor c(editor->document());
    c.beginEditBlock();
    try {
        ReplacePictureAt(editor->document(), now.Position, PictureImageBytes(image, false), vAlign);
    } catch (const EPictureError&) {
    }
    c.endEditBlock();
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
    QPointer<TLongTextEdit> editor;
    TPictureItem item;
    QImage image;
    if (!PictureToEdit(editor, item, image))
        return;
    const int vAlign = PictureVAlign(item.Format);
    TRotateDlg dlg;
    dlg.SetPicture(image);
    if (dlg.ShowModal() == mrOk && editor)
        ReplaceAtCaret(editor, dlg.Result(), vAlign);
}

void PictureResizeClick(QObject*)
{
    QPointer<TLongTextEdit> editor;
    TPictureItem item;
    QImage image;
    if (!PictureToEdit(editor, item, image))
        return;
    const int vAlign = PictureVAlign(item.Format);
    TResizeDlg dlg;
    dlg.SetPicture(image);
    if (dlg.ShowModal() == mrOk && editor)
        ReplaceAtCaret(editor, dlg.Result(), vAlign);
}

void PictureSplitClick(QObject*)
{
    QPointer<TLongTextEdit> editor;
    TPictureItem item;
    QImage image;
    if (!PictureToEdit(editor, item, image))
        return;
    const int vAlign = PictureVAlign(item.Format);
    // The parts are inserted as they are, not shrunk.
    TPictureResizerScope noResizer;
    TPictureSchredderDlg dlg;
    dlg.SetPicture(image);
    if (dlg.ShowModal() != mrOk || !editor) {
        dlg.RemoveFiles();
        return;
    }
    const TPictureItem now = PictureAtCaret(editor);
    if (now.IsValid()) {
        QTextDocument* doc = editor->document();
        QTextCursor c(doc);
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
