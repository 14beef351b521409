// The long-text body: its document, reading, appending and writing its chunks.
#include "longtext/storage/l2body.h"
#include "longtext/storage/l2append.h"

#include <functional>
#include <optional>

#include "foundation/lazylayout.h"
#include "longtext/storage/l2bytes.h"
#include "longtext/storage/l2data.h"
#include "longtext/storage/l2tdoc.h"
#include "longtext/storage/picturecache.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QtMath>
#include <QImageReader>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QUrl>
#include <QtEndian>
#include <set>

namespace {

// Keeps a long text as one self-contained body: a tag, a version, and then chunks of a
// four-character tag, a length and data. BodyBytesWith turns the document's text, pictures, page
// settings and the unknown parts carried in TL2BodyExtras into chunks; ReadBodyInto collects the
// chunks first and touches the text only once the end chunk is found. Pictures live in the
// document as byte resources under names the text refers to, and PictureHandler draws them from
// there through the shared picture cache. Both directions hold tables to the same bounds, so that
// what WriteBody accepts can be opened again.
const QByteArray kTag("TVLTBODY");
// The version written. The reader reports a higher one as Foreign, not as Damaged, so a newer text
// is not taken for a broken one.
constexpr quint32 kVersion = 2;
// Version 1 held the text as HTML, which loses formatting; it still reads.
constexpr quint32 kHtmlVersion = 1;
constexpr int kMaxNameLength = 4096;

void PutU32(QByteArray& out, quint32 v)
{
    char b[4];
    // The byte order is fixed whatever the machine: 2 is stored as 02 00 00 00.
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void PutChunk(QByteArray& out, const char* tag, const QByteArray& data)
{
    // Exactly four characters are taken, which is why the end tag carries a trailing space. The
    // length counts the data alone, so an empty chunk takes 8 bytes.
    out.append(tag, 4);
    PutU32(out, quint32(data.size()));
    out.append(data);
}

using l2bytes::In;

QString PropValue(qreal v) { return QString::number(v, 'g', 10); }

constexpr qreal kMaxPageMargin = 10000;

// A page margin as the reader takes it.
qreal PageMargin(qreal m)
{
    // Clamped because ApplyProps ignores a margin outside the range: -3 is written as 0 and 12000
    // as 10000. A value that is not a number fails the comparison and also gives 0.
    return m >= 0 ? qMin(m, kMaxPageMargin) : 0;
}

} // namespace

namespace {

// Pictures drawn from the document's byte resources, never from a file or
// address named in the document.
class PictureHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit PictureHandler(QObject* parent) : QObject(parent) {}

    // A size given in full is used without looking at the picture. With one side given, the other
    // follows the natural proportions: width 200 for a 400 by 300 picture gives height 150. The
    // natural size is that of the stored bytes, or 16 by 16 where they give none.
    QSizeF intrinsicSize(QTextDocument* doc, int, const QTextFormat& format) override
    {
        const QTextImageFormat f = format.toImageFormat();
        QSizeF size(f.width(), f.height());
        if (size.width() > 0 && size.height() > 0)
            return size;
        QByteArray bytes = PictureBytes(doc, f.name());
        QBuffer buf(&bytes);
        QImageReader reader(&buf);
        QSizeF natural = reader.size().isValid() ? QSizeF(reader.size()) : QSizeF(16, 16);
        if (size.width() > 0)
            return QSizeF(size.width(), natural.height() * size.width() / qMax<qreal>(1, natural.width()));
        if (size.height() > 0)
            return QSizeF(natural.width() * size.height() / qMax<qreal>(1, natural.height()), size.height());
        return natural;
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int, const QTextFormat& format) override
    {
        const QString name = format.toImageFormat().name();
        const QByteArray bytes = PictureBytes(doc, name);
        // Decoded at the size it covers on the device and kept in the bounded cache; the
        // screen keeps it at the print resolution too where that costs no decode more.
        // A printer's or PDF's pictures at most at the print resolution, kept only
        // within the budget.
        TPictureCache& cache = TPictureCache::Instance();
        // The handler passes itself along with the name, because names such as "l2pic/1" repeat
        // from one document to the next.
        const QImage image =
            OnScreen(painter)
                ? cache.Picture(this, name, bytes, DrawnSize(painter, rect), TPictureCache::TKeep::NewestAlways,
                                PrintSize(painter, rect))
                : cache.Picture(this, name, bytes, DrawnSize(painter, rect).boundedTo(PrintSize(painter, rect)),
                                TPictureCache::TKeep::WithinBudget);
        // A picture that is missing or cannot be decoded still fills its place, as a light grey
        // box.
        if (!image.isNull())
            painter->drawImage(rect, image);
        else
            painter->fillRect(rect, QColor(235, 235, 235));
    }

    // The cache is shared and outlives the handler. Entries left behind could be found by a later
    // handler created at the same address.
    ~PictureHandler() override { Forget(); }
    void Forget() { TPictureCache::Instance().Forget(this); }

private:
    static QSize DrawnSize(const QPainter* painter, const QRectF& rect)
    {
        const QRectF device = painter->combinedTransform().mapRect(rect);
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1;
        // The small deduction keeps rounding noise from adding a pixel: 120.004 becomes 120, not
        // 121. The size is at least 1 by 1, so a tiny rectangle still asks for a valid picture.
        return {qMax(1, qCeil(device.width() * ratio - 0.01)), qMax(1, qCeil(device.height() * ratio - 0.01))};
    }
    // The size the rectangle covers when printed at the print resolution.
    static QSize PrintSize(const QPainter* painter, const QRectF& rect)
    {
        const QRectF device = painter->combinedTransform().mapRect(rect);
        const QPaintDevice* d = painter->device();
        // Converts device pixels to print pixels, with 96 dpi assumed where the device gives none.
        // A rectangle 96 pixels wide on a 96 dpi screen gives a width of kPrintDpi.
        const qreal sx = qreal(TPictureCache::kPrintDpi) / (d && d->logicalDpiX() > 0 ? d->logicalDpiX() : 96);
        const qreal sy = qreal(TPictureCache::kPrintDpi) / (d && d->logicalDpiY() > 0 ? d->logicalDpiY() : 96);
        return {qMax(1, qCeil(device.width() * sx - 0.01)), qMax(1, qCeil(device.height() * sy - 0.01))};
    }
    // Judged by the paint engine, so painting into a raster image counts as the screen too.
    // Without an engine the stricter print rules apply.
    static bool OnScreen(const QPainter* painter)
    {
        const QPaintEngine* engine = painter->paintEngine();
        return engine && (engine->type() == QPaintEngine::Raster || engine->type() == QPaintEngine::OpenGL2);
    }
};

} // namespace

TL2Document::TL2Document(QObject* parent) : QTextDocument(parent)
{
    InstallPictureHandler();
}

// Leaves out the picture handler, since asking for documentLayout() would create a layout. It
// suits a document that is only converted, like the one in HtmlAsTDoc.
TL2Document::TL2Document(Unlaid, QObject* parent) : QTextDocument(parent) {}

void TL2Document::clear()
{
    // After clearing, picture names are given out again from "l2pic/1", so cached images under the
    // old names must go first. A document made as Unlaid may have no handler to ask.
    if (auto* h = findChild<PictureHandler*>())
        h->Forget();
    QTextDocument::clear();
}

// The handler is registered with the current layout, so a replaced layout needs this call again.
// The existing handler is found as a child and reused, which keeps its cached pictures.
void TL2Document::InstallPictureHandler()
{
    auto* handler = findChild<PictureHandler*>();
    if (!handler)
        handler = new PictureHandler(this);
    documentLayout()->registerHandler(QTextFormat::ImageObject, handler);
}

// Qt asks here for a resource that was not added. The base class would try to load the name as a
// file; an empty answer keeps names inside the document, and it also tells AddPictureResource that
// a name is free.
QVariant TL2Document::loadResource(int, const QUrl&)
{
    return {};
}

// Stored bytes are returned untouched, so a picture keeps its original format when saved. A
// missing or null picture gives an empty array.
QByteArray PictureBytes(const QTextDocument* doc, const QString& name)
{
    const QVariant v = doc->resource(QTextDocument::ImageResource, QUrl(name));
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    if (v.canConvert<QImage>()) {
        // A picture put in as an image (not as bytes): stored as PNG.
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        const QImage img = v.value<QImage>();
        if (!img.isNull())
            img.save(&buf, "PNG");
        return png;
    }
    return {};
}

// Takes the lowest free number, so with "l2pic/1" and "l2pic/3" in use the new picture becomes
// "l2pic/2". Contents are not compared: the same bytes added twice get two names.
QString AddPictureResource(QTextDocument* doc, const QByteArray& bytes)
{
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("l2pic/%1").arg(n);
        if (doc->resource(QTextDocument::ImageResource, QUrl(name)).isNull()) {
            doc->addResource(QTextDocument::ImageResource, QUrl(name), bytes);
            return name;
        }
    }
}

QList<TL2Picture> DocumentPictures(const QTextDocument* doc)
{
    QList<TL2Picture> list;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid() || !f.charFormat().isImageFormat())
                continue;
            const QTextImageFormat img = f.charFormat().toImageFormat();
            TL2Picture p;
            p.Name = img.name();
            if (img.height() > 0) {
                // Rounded to the nearest whole number, so 99.6 becomes 100.
                p.Height = int(img.height() + 0.5);
            } else {
                QByteArray bytes = PictureBytes(doc, p.Name);
                QBuffer buf(&bytes);
                QImageReader reader(&buf);
                // The reader's size is invalid, with a height of -1, when the bytes are no known
                // picture; that is listed as 0.
                p.Height = qMax(0, reader.size().height());
            }
            // One fragment may hold several equal pictures.
            for (int k = 0; k < f.length(); ++k)
                list.append(p);
        }
    }
    return list;
}

bool IsEmpty(const QTextDocument* doc)
{
    return doc->isEmpty();
}

void SetPageMargins(QTextDocument* doc, qreal margin)
{
    QTextFrameFormat f = doc->rootFrame()->frameFormat();
    f.setLeftMargin(margin);
    f.setTopMargin(margin);
    f.setRightMargin(margin);
    f.setBottomMargin(margin);
    // Setting equal margins ends here, which spares a long text a new layout.
    if (f == doc->rootFrame()->frameFormat())
        return;
    // Every paragraph moves: the text is laid out again lazily.
    TLazyLayout lazy(doc);
    doc->rootFrame()->setFrameFormat(f);
}

namespace {

// The body's bytes; with `pageMargin` that margin on every side, else the document's own.
QByteArray BodyBytesWith(const QTextDocument* doc, const TL2BodyExtras& extras, std::optional<qreal> pageMargin)
{
    QByteArray out = kTag;
    PutU32(out, kVersion);
    PutChunk(out, "TDOC", TDocBytes(doc));
    // DocumentPictures lists each occurrence, but the bytes are needed once per name. The set is
    // shared with the frame backgrounds below, so a picture used in both places is stored once.
    std::set<QString> written;
    for (const TL2Picture& p : DocumentPictures(doc)) {
        if (!written.insert(p.Name).second)
            continue;
        const QByteArray name = p.Name.toUtf8();
        QByteArray chunk;
        // Only the name carries a length inside the chunk; what remains up to the chunk's end is
        // the picture.
        PutU32(chunk, quint32(name.size()));
        chunk.append(name);
        chunk.append(PictureBytes(doc, p.Name));
        PutChunk(out, "IMAG", chunk);
    }
    // Background pictures of frames and tables.
    std::function<void(QTextFrame*)> frameBacks = [&](QTextFrame* frame) {
        for (QTextFrame* child : frame->childFrames()) {
            const QString name = child->frameFormat().stringProperty(QTextFormat::BackgroundImageUrl);
            const QByteArray bytes = name.isEmpty() ? QByteArray() : PictureBytes(doc, name);
            // A background without bytes is left out, and its name is not marked as written.
            if (!bytes.isEmpty() && written.insert(name).second) {
                const QByteArray utf8 = name.toUtf8();
                QByteArray chunk;
                PutU32(chunk, quint32(utf8.size()));
                chunk.append(utf8);
                chunk.append(bytes);
                PutChunk(out, "IMAG", chunk);
            }
            // Frames and tables nest, so their children are searched as well. The root frame's own
            // background is handled with the page properties below.
            frameBacks(child);
        }
    };
    frameBacks(doc->rootFrame());
    const QTextFrameFormat f = doc->rootFrame()->frameFormat();
    // A given margin replaces all four of the document's own, and either kind is clamped on its
    // way out. The document itself is not changed.
    const auto margin = [&pageMargin](qreal own) { return PropValue(PageMargin(pageMargin.value_or(own))); };
    QStringList props{
        QStringLiteral("margin-left=") + margin(f.leftMargin()),
        QStringLiteral("margin-top=") + margin(f.topMargin()),
        QStringLiteral("margin-right=") + margin(f.rightMargin()),
        QStringLiteral("margin-bottom=") + margin(f.bottomMargin()),
    };
    if (f.background().style() != Qt::NoBrush)
        props << QStringLiteral("background=") + f.background().color().name();
    // Lines the reader did not recognise go back as they came, so saving does not lose them.
    props += extras.UnknownProps;
    PutChunk(out, "PROP", props.join(QLatin1Char('\n')).toUtf8());
    for (const auto& chunk : extras.UnknownChunks)
        if (chunk.first.size() == 4 && chunk.first != "TDOC" && chunk.first != "END ")
            PutChunk(out, chunk.first.constData(), chunk.second);
    PutChunk(out, "END ", {});
    return out;
}

bool WriteBodyBytes(QIODevice* stream, const QTextDocument* doc, const TL2BodyExtras& extras,
                    std::optional<qreal> pageMargin)
{
    // a body beyond the reader's table bounds would not open again
    if (!TableLoad(doc).Within())
        return false;
    const QByteArray bytes = BodyBytesWith(doc, extras, pageMargin);
    // A stream that takes only part of the body counts as a failure too. The bytes are built whole
    // first, so a refusal by the table check leaves the stream untouched.
    return stream->write(bytes) == bytes.size();
}

} // namespace

QByteArray BodyBytes(const QTextDocument* doc, const TL2BodyExtras& extras)
{
    return BodyBytesWith(doc, extras, std::nullopt);
}

bool WriteBody(QIODevice* stream, const QTextDocument* doc, const TL2BodyExtras& extras)
{
    return WriteBodyBytes(stream, doc, extras, std::nullopt);
}

bool WriteBodyWithPageMargin(QIODevice* stream, const QTextDocument* doc, const TL2BodyExtras& extras,
                             qreal pageMargin)
{
    return WriteBodyBytes(stream, doc, extras, pageMargin);
}

// Copies by writing the body and reading it back, so the copy holds what a saved text would hold.
// On failure the target ends up empty and does not keep its former text.
bool ReadableCopy(const QTextDocument* from, QTextDocument* to)
{
    if (!TableLoad(from).Within()) {
        to->clear();
        return false;
    }
    QByteArray bytes = BodyBytes(from);
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    return ReadBody(&buf, to) == TBodyRead::Ok;
}

QByteArray LongTextFileBytes(const TAddMessage* header, const QTextDocument* doc)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadWrite);
    if (header)
        TOrderL2Data::WriteHeader(&buf, *header);
    WriteBody(&buf, doc);
    return bytes;
}

TBodyRead ReadLongTextBytes(const QByteArray& bytes, TAddMessage& header, QTextDocument* doc)
{
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    // The body is measured from the stream's current position, so the header has to be read first,
    // leaving the buffer where the body begins.
    TOrderL2Data::ReadHeader(&buf, header);
    return ReadBody(&buf, doc);
}

namespace {

// A version-1 text: its HTML as the record of a document, lengths within the
// reader's bounds, and its page margins and background on the document; one
// `appended` to the document's text takes neither its font nor its page. False
// when its tables nest too deep or weigh too much.
bool HtmlAsTDoc(QByteArray& text, QTextDocument* doc, bool appended)
{
    const QString html = QString::fromUtf8(text);
    // Releases the raw bytes before the conversion, and leaves no HTML in the variable if it
    // fails.
    text.clear();
    // Checked on the source before setHtml builds the tables, which is the costly step; the
    // resulting document is weighed again below.
    if (!HtmlTablesWithin(html))
        return false;
    TL2Document page{TL2Document::Unlaid()};
    // Set before the HTML is read, so text that names no font of its own is converted with the
    // target's font.
    if (!appended)
        page.setDefaultFont(doc->defaultFont());
    page.setHtml(html);
    if (!TableLoad(&page).Within())
        return false;
    // From here on the text has the same form as a version 2 text, so the caller passes both to
    // the same reader.
    text = TDocBytes(&page);
    if (appended)
        return true;
    const QTextFrameFormat from = page.rootFrame()->frameFormat();
    QTextFrameFormat f = doc->rootFrame()->frameFormat();
    f.setLeftMargin(PageMargin(from.leftMargin()));
    f.setTopMargin(PageMargin(from.topMargin()));
    f.setRightMargin(PageMargin(from.rightMargin()));
    f.setBottomMargin(PageMargin(from.bottomMargin()));
    if (from.background().style() != Qt::NoBrush)
        f.setBackground(from.background().color());
    doc->rootFrame()->setFrameFormat(f);
    return true;
}

void ApplyProps(QTextDocument* doc, const QByteArray& data, TL2BodyExtras& extras)
{
    QTextFrameFormat f = doc->rootFrame()->frameFormat();
    for (const QString& line : QString::fromUtf8(data).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Splits at the first equals sign, so a value may contain others. Without one the whole
        // line is the name and the value is empty.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString name = line.left(eq);
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        bool ok = false;
        const qreal number = value.toDouble(&ok);
        // Out of range values are ignored, not clamped. A line such as "margin-left=-5" changes
        // nothing and is not kept as unknown either, while "zoom=2" goes to the extras and is
        // written back on saving.
        const bool margin = ok && number >= 0 && number <= kMaxPageMargin;
        if (name == QLatin1String("margin-left") && margin)
            f.setLeftMargin(number);
        else if (name == QLatin1String("margin-top") && margin)
            f.setTopMargin(number);
        else if (name == QLatin1String("margin-right") && margin)
            f.setRightMargin(number);
        else if (name == QLatin1String("margin-bottom") && margin)
            f.setBottomMargin(number);
        else if (name == QLatin1String("background") && QColor::isValidColorName(value))
            f.setBackground(QColor::fromString(value));
        else if (!name.startsWith(QLatin1String("margin-")) && name != QLatin1String("background"))
            extras.UnknownProps << line;
    }
    doc->rootFrame()->setFrameFormat(f);
}

// The body read into the document, or with `append` added after its content.
// With `append`, `tooLarge` tells a body that reads but would make the whole too large.
TBodyRead ReadBodyInto(QIODevice* stream, QTextDocument* doc, TL2BodyExtras* extrasOut, bool append,
                       bool* tooLarge = nullptr)
{
    // Laid out once read, lazily: the first page at once.
    TLazyLayout lazy(doc);
    // Cleared before the stream is looked at, so an empty stream gives an empty document and Ok,
    // and a refused body leaves no old text behind.
    if (!append)
        doc->clear();
    const qint64 left = stream->isSequential() ? stream->bytesAvailable() : stream->size() - stream->pos();
    if (left <= 0)
        return TBodyRead::Ok;
    // Only peeks, so a stream that starts with something else stays at its position.
    if (left < kTag.size() || stream->peek(kTag.size()) != kTag)
        return TBodyRead::Foreign;
    // Tested before the read, so an oversized length never leads to an allocation of that size.
    if (left > kMaxBodySize)
        return TBodyRead::Damaged;
    const QByteArray data = stream->read(left);
    if (data.size() != left)
        return TBodyRead::Damaged;

    In r(data);
    QByteArray skip;
    quint32 version = 0;
    r.Bytes(kTag.size(), skip);
    // Version 0 is Damaged, 1 and 2 are read, and 3 or more is Foreign.
    if (!r.U32(version) || version < kHtmlVersion)
        return TBodyRead::Damaged;
    if (version > kVersion)
        return TBodyRead::Foreign;
    const QByteArray textTag = version == kHtmlVersion ? QByteArray("HTML") : QByteArray("TDOC");

    TL2BodyExtras extras;
    QList<QPair<QString, QByteArray>> pictures;
    QByteArray text, props;
    bool haveText = false, haveEnd = false;
    while (!haveEnd) {
        QByteArray tag, bytes;
        quint32 length = 0;
        // A body that stops before its end chunk fails here, since the next tag cannot be read.
        // Bytes after the end chunk are not looked at.
        if (!r.Bytes(4, tag) || !r.U32(length) || !r.Bytes(length, bytes))
            return TBodyRead::Damaged;
        if (tag == textTag) {
            if (haveText)
                return TBodyRead::Damaged;
            haveText = true;
            text = bytes;
        } else if (tag == "IMAG") {
            In p(bytes);
            quint32 nameLength = 0;
            QByteArray name;
            if (!p.U32(nameLength) || nameLength > kMaxNameLength || !p.Bytes(nameLength, name))
                return TBodyRead::Damaged;
            QByteArray picture;
            // The rest of the chunk is the picture and may be empty: the writer stores a picture's
            // name even when it has no bytes.
            p.Bytes(p.Left(), picture);
            pictures.append({QString::fromUtf8(name), picture});
        } else if (tag == "PROP") {
            // Kept until the loop is done, because the properties are applied after the HTML
            // whatever the order of the chunks. A later chunk of this kind replaces an earlier
            // one.
            props = bytes;
        } else if (tag == "END ") {
            haveEnd = true;
        } else if (tag == "TDOC") {
            // a version-1 body's: written back, it would be a second text
        } else {
            extras.UnknownChunks.append({tag, bytes});
        }
    }
    if (!haveText)
        return TBodyRead::Damaged;
    if (append) {
        // The text goes after the document's: its pictures under names free there.
        if (version == kHtmlVersion && !HtmlAsTDoc(text, doc, true))
            return TBodyRead::Damaged;
        // Maps the names in the body to names in the document. If both hold an "l2pic/1", the
        // added one becomes for example "l2pic/2", and the rename function below changes the
        // references in the text to match.
        QHash<QString, QString> names;
        for (const auto& p : pictures) {
            auto it = names.constFind(p.first);
            if (it == names.cend())
                it = names.insert(p.first, AddPictureResource(doc, p.second));
            else
                doc->addResource(QTextDocument::ImageResource, QUrl(*it), p.second);
        }
        // A name without picture bytes is kept for nothing: no other picture takes it.
        const std::function<QString(const QString&)> rename = [&](const QString& name) {
            auto it = names.constFind(name);
            if (it != names.cend())
                return *it;
            const QUrl url(name);
            if (!doc->resource(QTextDocument::ImageResource, url).isNull())
                return *names.insert(name, AddPictureResource(doc, QByteArray()));
            // The name is free in the document, so it is reserved with empty bytes and stays as it
            // is. A picture added later then skips it and does not show up in this place.
            doc->addResource(QTextDocument::ImageResource, url, QByteArray());
            return *names.insert(name, name);
        };
        // The page properties and unknown chunks of an added body are not used: the document keeps
        // its own page.
        const TAppendRead read = AppendTDocWeighed(text, doc, rename);
        if (tooLarge)
            *tooLarge = read == TAppendRead::TooLarge;
        return read == TAppendRead::Ok ? TBodyRead::Ok : TBodyRead::Damaged;
    }
    // Pictures go in before the text, so their sizes are known when the text that refers to them
    // is laid out.
    for (const auto& p : pictures)
        doc->addResource(QTextDocument::ImageResource, QUrl(p.first), p.second);
    // The page before the text: the text is laid out once.
    if (version == kHtmlVersion && !HtmlAsTDoc(text, doc, false))
        return TBodyRead::Damaged;
    // Comes after the HTML conversion, so page properties stored in the body win over those taken
    // from the HTML.
    ApplyProps(doc, props, extras);
    if (!ReadTDoc(text, doc)) {
        doc->clear();
        return TBodyRead::Damaged;
    }
    // Handed over only on success; after a failure the caller's extras are as they were.
    if (extrasOut)
        *extrasOut = std::move(extras);
    return TBodyRead::Ok;
}

} // namespace

TBodyRead ReadBody(QIODevice* stream, QTextDocument* doc, TL2BodyExtras* extrasOut)
{
    return ReadBodyInto(stream, doc, extrasOut, false);
}

TAppendRead AppendBodyWeighed(QIODevice* stream, QTextDocument* doc)
{
    // Stays false when the body fails before the append step, so a foreign, cut or unreadable body
    // is reported as Damaged.
    bool tooLarge = false;
    if (ReadBodyInto(stream, doc, nullptr, true, &tooLarge) == TBodyRead::Ok)
        return TAppendRead::Ok;
    return tooLarge ? TAppendRead::TooLarge : TAppendRead::Damaged;
}

#include "l2body.moc"
