// Pictures in a long text's document: decoding, inserting, alignment, finding and replacing.
#include "longtext/pictures/docpictures.h"

#include <QBuffer>
#include <QMetaObject>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <memory>

#include "foundation/classregistry.h"
#include "longtext/pictures/ipicture.h"
#include "longtext/storage/l2body.h"
#include "platform/jpegcodec.h"

namespace {

// Brings pictures into a QTextDocument and finds, measures, selects and replaces them there. A
// picture is one object replacement character whose image format names a resource with the bytes;
// ItemAt tests a position for that, and the caret, click, replace and walk functions build on it.
// Insertion decodes first, then lets the registered filter change the picture, and touches the
// document last, so a failure in those first steps leaves it as it was. The exact alignment is a
// property of its own, because Qt draws rvvaMiddle and rvvaAbsMiddle alike.
QTextCharFormat::VerticalAlignment QtAlignment(int vAlign)
{
    switch (vAlign) {
    case rvvaMiddle:
    case rvvaAbsMiddle:
        return QTextCharFormat::AlignMiddle;
    case rvvaAbsTop:
        return QTextCharFormat::AlignTop;
    case rvvaAbsBottom:
        return QTextCharFormat::AlignBottom;
    default:
        return QTextCharFormat::AlignBaseline;
    }
}

// Lets the registered picture filter work on the picture.
void RunRegisteredFilter(TDocPicture& picture)
{
    const TClass cls = FindClass(QString::fromLatin1(kPictureResizerClass));
    if (!cls)
        return;
    std::unique_ptr<QObject> object(cls->newInstance());
    // TPictureFilter is not a QObject, so the cast crosses to it at run time; an object of another
    // kind leaves the picture unchanged.
    if (auto* filter = dynamic_cast<TPictureFilter*>(object.get()))
        filter->Assign(picture);
}

TPictureItem ItemAt(const QTextDocument* doc, int position)
{
    // characterCount() includes the closing paragraph separator. A document with just one picture
    // counts 2, so position 0 passes and 1 is refused.
    if (position < 0 || position >= doc->characterCount() - 1)
        return {};
    QTextCursor c(const_cast<QTextDocument*>(doc));
    c.setPosition(position);
    // charFormat() reports the character before the cursor, so the cursor must end behind the one
    // asked about.
    c.setPosition(position + 1, QTextCursor::KeepAnchor);
    if (c.selectedText() != QString(QChar::ObjectReplacementCharacter))
        return {};
    const QTextCharFormat f = c.charFormat();
    if (!f.isImageFormat())
        return {};
    return {position, f.toImageFormat()};
}

} // namespace

TDocPicture MakeDocPicture(const QByteArray& bytes)
{
    TDocPicture p;
    p.Image = DecodePictureBytes(bytes);
    p.Bytes = bytes;
    p.IsJpeg = IsJpegBytes(bytes);
    return p;
}

QByteArray PictureImageBytes(const QImage& image, bool asJpeg)
{
    if (asJpeg)
        return EncodeJpeg(image, 100);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
    return png;
}

QString AddDocumentPicture(QTextDocument* doc, const QByteArray& bytes)
{
    CheckPictureBytes(bytes);
    return AddPictureResource(doc, bytes);
}

QString InsertDocumentPicture(QTextCursor& cursor, const QByteArray& bytes, int vAlign, const QString& itemName)
{
    TDocPicture picture = MakeDocPicture(bytes);
    RunRegisteredFilter(picture);
    // The filter may have emptied the bytes. From here on only Bytes counts, so a filter that
    // changes Image must write Bytes as well.
    if (picture.Bytes.isEmpty())
        throw EPictureError(QString::fromLatin1(kPictureInvalid));
    QTextDocument* doc = cursor.document();
    const QString name = AddPictureResource(doc, picture.Bytes);
    QTextImageFormat format;
    format.setName(name);
    SetPictureVAlign(format, vAlign);
    SetPictureItemName(format, itemName);
    cursor.insertImage(format);
    return name;
}

void SetPictureVAlign(QTextImageFormat& format, int vAlign)
{
    // Out of range values become the baseline before property and Qt alignment are set together: 7
    // is stored as 0.
    if (vAlign < rvvaBaseline || vAlign > rvvaAbsMiddle)
        vAlign = rvvaBaseline;
    format.setProperty(kPictureVAlignProperty, vAlign);
    format.setVerticalAlignment(QtAlignment(vAlign));
}

int PictureVAlign(const QTextImageFormat& format)
{
    // The property is asked first since Qt's value is coarser: a stored 4 is drawn as AlignMiddle,
    // from which alone 1 would come back.
    if (format.hasProperty(kPictureVAlignProperty)) {
        const int v = format.intProperty(kPictureVAlignProperty);
        if (v >= rvvaBaseline && v <= rvvaAbsMiddle)
            return v;
    }
    switch (format.verticalAlignment()) {
    case QTextCharFormat::AlignMiddle:
        return rvvaMiddle;
    case QTextCharFormat::AlignTop:
        return rvvaAbsTop;
    case QTextCharFormat::AlignBottom:
        return rvvaAbsBottom;
    default:
        return rvvaBaseline;
    }
}

QString PictureItemName(const QTextImageFormat& format)
{
    return format.stringProperty(QTextFormat::ImageTitle);
}

void SetPictureItemName(QTextImageFormat& format, const QString& name)
{
    if (name.isEmpty())
        format.clearProperty(QTextFormat::ImageTitle);
    else
        format.setProperty(QTextFormat::ImageTitle, name);
}

TPictureItem PictureAtCaret(const QTextEdit* editor)
{
    if (!editor)
        return {};
    const QTextDocument* doc = editor->document();
    const QTextCursor c = editor->textCursor();
    if (c.hasSelection())
        return c.selectionEnd() - c.selectionStart() == 1 ? ItemAt(doc, c.selectionStart()) : TPictureItem{};
    // At a block end the next character is a separator, so the one before the caret is tried. In
    // an empty block that one would belong to the block above, hence the start test.
    if (c.atBlockEnd() && !c.atBlockStart())
        return ItemAt(doc, c.position() - 1);
    return ItemAt(doc, c.position());
}

bool SelectPictureAt(QTextEdit* editor, const QPoint& viewportPos)
{
    if (!editor)
        return false;
    const QTextCursor hit = editor->cursorForPosition(viewportPos);
    // The hit cursor stands before or after the picture, depending on the half clicked.
    for (int position : {hit.position(), hit.position() - 1}) {
        const TPictureItem item = ItemAt(editor->document(), position);
        if (!item.IsValid())
            continue;
        const QRect r = editor->cursorRect(QTextCursor([&] {
            QTextCursor c(editor->document());
            c.setPosition(position);
            return c;
        }()));
        const QSize size = PictureItemSize(editor->document(), item);
        // Built upwards from the bottom of the caret before the picture: left 10, bottom 100 and a
        // size of 40 x 30 give (10, 70, 40, 32). The test is needed because cursorForPosition also
        // answers for a click beside the picture.
        const QRect picture(r.left(), r.bottom() - size.height(), size.width(), size.height() + 2);
        if (!picture.adjusted(-2, -2, 2, 2).contains(viewportPos))
            continue;
        QTextCursor c(editor->document());
        c.setPosition(position);
        c.setPosition(position + 1, QTextCursor::KeepAnchor);
        editor->setTextCursor(c);
        return true;
    }
    return false;
}

namespace {

// Selects a clicked picture once the editor has placed its cursor.
class PictureClickFilter : public QObject {
public:
    explicit PictureClickFilter(QTextEdit* editor) : QObject(editor), editor_(editor)
    {
        setObjectName(QLatin1String(kName));
    }
    static constexpr char kName[] = "PictureClickSelection";

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonRelease) {
            auto* m = static_cast<QMouseEvent*>(e);
            const QTextCursor c = editor_->textCursor();
            // A drag over more than one character and a Shift click keep the selection the user
            // made.
            if (m->button() == Qt::LeftButton && !(m->modifiers() & Qt::ShiftModifier) &&
                c.selectionEnd() - c.selectionStart() <= 1)
                SelectPictureAt(editor_, m->position().toPoint());
        }
        return false;
    }

private:
    QTextEdit* editor_;
};

} // namespace

void InstallPictureClickSelection(QTextEdit* editor)
{
    // The filter is looked up by its object name, so a second call installs nothing. It sits on
    // the viewport, where the mouse events arrive.
    if (editor && !editor->findChild<QObject*>(QLatin1String(PictureClickFilter::kName), Qt::FindDirectChildrenOnly))
        editor->viewport()->installEventFilter(new PictureClickFilter(editor));
}

QByteArray PictureItemBytes(const QTextDocument* doc, const TPictureItem& item)
{
    return item.IsValid() ? PictureBytes(doc, item.Format.name()) : QByteArray();
}

QSize PictureItemSize(const QTextDocument* doc, const TPictureItem& item)
{
    int w = int(item.Format.width() + 0.5), h = int(item.Format.height() + 0.5);
    if (w > 0 && h > 0)
        return {w, h};
    const QSize own = PictureBytesSize(PictureItemBytes(doc, item));
    if (!own.isValid())
        return {qMax(w, 0), qMax(h, 0)};
    // With one side stored, the other follows the picture's own ratio. An own size of 400 x 300
    // and a width of 200 give a height of 300 * 200 / 400 = 150; the product is taken in 64 bits
    // so that it cannot overflow.
    if (w > 0)
        return {w, own.width() > 0 ? int(qint64(own.height()) * w / own.width()) : own.height()};
    if (h > 0)
        return {own.height() > 0 ? int(qint64(own.width()) * h / own.height()) : own.width(), h};
    return own;
}

void ReplacePictureAt(QTextDocument* doc, int position, const QByteArray& bytes, int vAlign)
{
    const TPictureItem item = ItemAt(doc, position);
    if (!item.IsValid())
        return;
    // This may throw, so it comes before the item is changed.
    const QString name = AddDocumentPicture(doc, bytes);
    QTextImageFormat format = item.Format;
    format.setName(name);
    format.clearProperty(QTextFormat::ImageWidth);
    format.clearProperty(QTextFormat::ImageHeight);
    if (vAlign >= 0)
        SetPictureVAlign(format, vAlign);
    QTextCursor c(doc);
    c.setPosition(position);
    c.setPosition(position + 1, QTextCursor::KeepAnchor);
    // The format is set, not merged: a merge would leave the cleared width and height in place.
    c.setCharFormat(format);
}

void ForEachPictureItem(const QTextDocument* doc, const std::function<bool(const TPictureItem&)>& fn)
{
    if (!doc)
        return;
    // Blocks come in document order; a table's cells hold their blocks row by row.
    QList<int> positions;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Neighbouring pictures of equal format share one fragment: position 5 and length 2
            // give the items 5 and 6.
            if (f.isValid() && f.charFormat().isImageFormat())
                for (int k = 0; k < f.length(); ++k)
                    positions.append(f.position() + k);
        }
    }
    // The positions are gathered before the first call, since a format change by fn can split or
    // join the fragments being walked. Each item is read afresh, and a position that no longer
    // holds a picture is passed over.
    for (int position : positions) {
        const TPictureItem item = ItemAt(doc, position);
        if (item.IsValid() && !fn(item))
            return;
    }
}
