// Pictures in a long text's document: decoding, inserting, alignment, finding and replacing.
#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTextImageFormat>
#include <functional>

class QTextCursor;
class QTextDocument;
class QTextEdit;

// The five vertical alignments of a picture item, kept as a picture property
// and drawn as Qt's baseline, middle, top, bottom (absolute middle as middle).
enum TRVVAlign { rvvaBaseline = 0, rvvaMiddle = 1, rvvaAbsTop = 2, rvvaAbsBottom = 3, rvvaAbsMiddle = 4 };
// The picture property holding the alignment.
inline constexpr int kPictureVAlignProperty = QTextFormat::UserProperty + 0x4701;

// A picture on its way into a document: the bytes kept for the body and the decoded image.
struct TDocPicture {
    QByteArray Bytes;
    QImage Image;
    bool IsJpeg = false;
};

// What a registered picture filter does to a picture before it is inserted
// (the resizer registers one under its class name).
class TPictureFilter {
public:
    virtual ~TPictureFilter() = default;
    virtual void Assign(TDocPicture& picture) = 0;
};
// The class name under which the insertion looks for its filter.
inline constexpr char kPictureResizerClass[] = "TRVPictureResizer";

// Bytes to a picture (raises EPictureError, see DecodePictureBytes).
TDocPicture MakeDocPicture(const QByteArray& bytes);
// The image as picture bytes: JPEG (quality 100) or PNG.
QByteArray PictureImageBytes(const QImage& image, bool asJpeg);

// Decodes the bytes and adds them as a resource of the document under a new
// name (the bytes are what the body writes). Raises EPictureError.
QString AddDocumentPicture(QTextDocument* doc, const QByteArray& bytes);
// The one entry for pictures from outside: decodes, lets the registered
// resizer fit the picture, adds it and inserts it at the cursor with the
// alignment and item name. Raises EPictureError; nothing is inserted then.
QString InsertDocumentPicture(QTextCursor& cursor, const QByteArray& bytes, int vAlign = rvvaBaseline,
                              const QString& itemName = QString());

// The picture format's parts.
void SetPictureVAlign(QTextImageFormat& format, int vAlign);
int PictureVAlign(const QTextImageFormat& format);
QString PictureItemName(const QTextImageFormat& format);
void SetPictureItemName(QTextImageFormat& format, const QString& name);

// A picture item of a document: its position and format.
struct TPictureItem {
    int Position = -1;
    QTextImageFormat Format;
    bool IsValid() const { return Position >= 0; }
};

// The current item of the editor when it is a picture: the one selected
// character, else the one after the caret, before it at a block end.
TPictureItem PictureAtCaret(const QTextEdit* editor);
// Selects the picture at the point of the viewport; false when there is none.
bool SelectPictureAt(QTextEdit* editor, const QPoint& viewportPos);
// From now on a click on a picture of the editor selects it.
void InstallPictureClickSelection(QTextEdit* editor);
// The picture's bytes and size.
QByteArray PictureItemBytes(const QTextDocument* doc, const TPictureItem& item);
// The picture's shown size: the stored one, else measured from the bytes.
QSize PictureItemSize(const QTextDocument* doc, const TPictureItem& item);
// Replaces the picture at the position (one undo step in the cursor's edit
// block when the caller opens one): name, link target and alignment kept,
// stored display size cleared. Raises EPictureError for bytes that do not decode.
// A vAlign of -1 keeps the picture's own.
void ReplacePictureAt(QTextDocument* doc, int position, const QByteArray& bytes, int vAlign = -1);
// Every picture item in document order, table cells row by row at any depth;
// `fn` answers false to stop. Positions stay valid when `fn` changes formats only.
void ForEachPictureItem(const QTextDocument* doc, const std::function<bool(const TPictureItem&)>& fn);
