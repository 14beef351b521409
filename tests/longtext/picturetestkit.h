// Shared pieces of the picture command tests: modal forms answered through the
// seam, an editor holding a picture at its caret, the split folders.
#pragma once
#include <QDir>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextImageFormat>
#include <functional>
#include <optional>

#include "foundation/fileutils.h"
#include "foundation/messagebox.h"
#include "l2files.h"
#include "longtext/actions/picturecommands.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/pictures/docpictures.h"
#include "longtext/pictures/ipicture.h"
#include "support/widgetkit.h"
#include "uikit/formbase.h"

namespace picturetestkit {

// The system temporary folder, and with it "KVTempDir", private to the test:
// other programs on the machine use the shared one meanwhile.
struct PrivateTempFolder {
    QTemporaryDir dir;
    QByteArray old = qgetenv("TMPDIR");
    PrivateTempFolder() { qputenv("TMPDIR", dir.path().toLocal8Bit()); }
    ~PrivateTempFolder()
    {
        if (old.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", old);
    }
};

// Answers the next modal form of type D: shown window-modal, `act` types into
// it, whatever result it ends with is the answer (Abbruch when still open).
template <class D>
void AnswerForm(std::function<void(D*)> act)
{
    SetModalFormHook([act](TForm* f) -> std::optional<int> {
        auto* d = qobject_cast<D*>(f);
        if (!d)
            return std::nullopt;
        f->open();
        widgetkit::ProcessEvents();
        act(d);
        if (f->isVisible())
            f->done(mrCancel);
        return f->ModalResult();
    });
}

struct HookReset {
    ~HookReset()
    {
        SetModalFormHook({});
        SetMessageBoxHook({});
    }
};

// Every message box text, answered with OK.
inline QStringList* CollectMessages()
{
    auto* texts = new QStringList;
    SetMessageBoxHook([texts](const TMessageBoxRequest& r) {
        texts->append(r.text);
        TMessageBoxAnswer a;
        a.accepted = true;
        return a;
    });
    return texts;
}

inline QImage Solid(int w, int h, QColor c = Qt::red)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// An editor made the panel's DefaultControl, holding "a" and a picture with
// title, link and middle alignment.
struct PictureEditor {
    TLongTextEdit editor;
    TRVAControlPanel panel;
    int position = 1;
    PictureEditor(const QByteArray& bytes)
    {
        MakePictureCommands();
        panel.SetDefaultControl(&editor);
        QTextCursor c(editor.document());
        c.insertText(QStringLiteral("a"));
        InsertDocumentPicture(c, bytes, rvvaMiddle, QStringLiteral("Bild1"));
        // The picture becomes the current item, with a link.
        c.setPosition(position);
        c.setPosition(position + 1, QTextCursor::KeepAnchor);
        QTextCharFormat link;
        link.setAnchor(true);
        link.setAnchorHref(QStringLiteral("https://example.org/x"));
        c.mergeCharFormat(link);
        editor.setTextCursor(c);
        editor.document()->setUndoRedoEnabled(true);
    }
    ~PictureEditor()
    {
        panel.SetDefaultControl(nullptr);
        FreePictureCommands();
    }
    TPictureItem Item() const
    {
        QTextCursor c(editor.document());
        c.setPosition(position);
        c.setPosition(position + 1, QTextCursor::KeepAnchor);
        return c.charFormat().isImageFormat() ? TPictureItem{position, c.charFormat().toImageFormat()}
                                              : TPictureItem{};
    }
    QSize Size() const { return PictureBytesSize(PictureItemBytes(editor.document(), Item())); }
    // Shows the picture at another size than its pixels, selected as the current item.
    void ShowAt(QSize size)
    {
        QTextImageFormat f = Item().Format;
        f.setWidth(size.width());
        f.setHeight(size.height());
        QTextCursor c(editor.document());
        c.setPosition(position);
        c.setPosition(position + 1, QTextCursor::KeepAnchor);
        c.setCharFormat(f);
        editor.setTextCursor(c);
    }
};

inline QStringList SplitFolders()
{
    return QDir(GetProgramTempFolder()).entryList({QStringLiteral("Split*")}, QDir::Dirs);
}

} // namespace picturetestkit
