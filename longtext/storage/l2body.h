// The long-text body: its document, reading, appending and writing its chunks.
#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QTextDocument>

class QIODevice;
struct TAddMessage;

// The document behind a long-text header: "TVLTBODY", version 2, then chunks
// (4-byte tag, 32-bit length, bytes): "TDOC" once (version 1: "HTML"), "IMAG"
// per picture, "PROP", any chunks we do not know, and "END ". All numbers
// little-endian.

inline constexpr qint64 kMaxBodySize = 64 * 1024 * 1024;

// A document that never loads a resource by itself: pictures are byte
// resources put in by the body reader or the editor; file and network
// addresses in pasted HTML stay empty.
class TL2Document : public QTextDocument {
    Q_OBJECT
public:
    explicit TL2Document(QObject* parent = nullptr);
    // Without a layout until one is asked for: HTML is read and checked before
    // anything is laid out.
    struct Unlaid {};
    explicit TL2Document(Unlaid, QObject* parent = nullptr);
    // Draws pictures from the byte resources only (again after a layout change).
    void InstallPictureHandler();
    void clear() override;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

// What a body holds besides the document: chunks and properties we do not know,
// written back unchanged.
struct TL2BodyExtras {
    QList<QPair<QByteArray, QByteArray>> UnknownChunks;
    QStringList UnknownProps;
};

enum class TBodyRead { Ok, Foreign, Damaged };

// Reads the body from the stream's position into the document. A body without
// our tag or of a later version is foreign, one that does not read whole damaged; the document is
// then left empty. An empty rest reads as an empty document.
TBodyRead ReadBody(QIODevice* stream, QTextDocument* doc, TL2BodyExtras* extras = nullptr);
// Writes the body at the stream's position; false when the stream refuses bytes.
bool WriteBody(QIODevice* stream, const QTextDocument* doc, const TL2BodyExtras& extras = {});
QByteArray BodyBytes(const QTextDocument* doc, const TL2BodyExtras& extras = {});
// As WriteBody, with `pageMargin` as the page margin of every side instead of the document's: an
// editor shows the text within margins of its own that are no part of the text.
bool WriteBodyWithPageMargin(QIODevice* stream, const QTextDocument* doc, const TL2BodyExtras& extras,
                             qreal pageMargin);

// The document as it reads back once saved, pictures included: lengths and sizes
// within the reader's bounds. False, with `to` left empty, when the reader would
// refuse it (tables nested too deep, too large a table).
bool ReadableCopy(const QTextDocument* from, QTextDocument* to);

// A whole long-text file's bytes: the header (none when null) and the body.
QByteArray LongTextFileBytes(const TAddMessage* header, const QTextDocument* doc);
// Header and body from a long-text file's bytes.
TBodyRead ReadLongTextBytes(const QByteArray& bytes, TAddMessage& header, QTextDocument* doc);

// No character, picture or table.
bool IsEmpty(const QTextDocument* doc);

// Pictures of the document in document order (tables cell by cell): resource
// name and height in pixels (the format's height when set, else the picture's).
struct TL2Picture {
    QString Name;
    int Height = 0;
};
QList<TL2Picture> DocumentPictures(const QTextDocument* doc);
// The picture's bytes as inserted (empty when unknown).
QByteArray PictureBytes(const QTextDocument* doc, const QString& name);
// Adds the bytes as a picture resource under a new name and returns the name.
QString AddPictureResource(QTextDocument* doc, const QByteArray& bytes);

// Page margins and background of the document (PROP).
void SetPageMargins(QTextDocument* doc, qreal margin);
