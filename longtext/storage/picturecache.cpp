// Document pictures decoded at their drawn size, kept in one bounded cache.
#include "longtext/storage/picturecache.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <cstring>
#include <list>
#include <utility>

#include "longtext/pictures/ipicture.h"
#include "platform/imagereading.h"
#include "platform/jpegcodec.h"

namespace {

struct TKey {
    const void* Owner;
    QString Name;
    QSize Size;
    bool operator==(const TKey& o) const { return Owner == o.Owner && Size == o.Size && Name == o.Name; }
};

size_t qHash(const TKey& k, size_t seed = 0)
{
    return qHashMulti(seed, quintptr(k.Owner), k.Name, k.Size.width(), k.Size.height());
}

// What an entry costs the budget; a remembered failure counts as a small picture.
qint64 ImageBytes(const QImage& image)
{
    return std::max<qint64>(image.sizeInBytes(), 1024);
}

// Smooth scaling converts the whole picture to 32 bits first (200 MB for a 7000 x 7000
// mono picture); pictures of fewer bits a pixel are shrunk a band of rows at a time.
QImage ShrinkInBands(const QImage& source, QSize size)
{
    if (source.depth() >= 32)
        return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    const qint64 sw = source.width(), sh = source.height();
    // about 4 MB of source rows converted at a time
    const qint64 perBand = std::max<qint64>(1, (4LL << 20) / (sw * 4) * size.height() / sh);
    for (int ty = 0; ty < size.height();) {
        const int next = int(std::min<qint64>(size.height(), ty + perBand));
        const int sy = int(ty * sh / size.height());
        const int syEnd = std::max(sy + 1, int(next * sh / size.height()));
        const QImage band = source.copy(0, sy, int(sw), syEnd - sy)
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                .scaled(size.width(), next - ty, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (int y = ty; y < next; ++y)
            std::memcpy(out.scanLine(y), band.constScanLine(y - ty), size_t(size.width()) * 4);
        ty = next;
    }
    return out;
}

// Qt's reader scales 32-bit pictures while it reads them; others go through a 32-bit
// copy of the whole picture there.
bool ReaderScalesWell(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

QImage DecodePictureAt(const QByteArray& bytes, QSize size)
{
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    const QSize own = reader.size();
    if (!own.isValid() || own.isEmpty() || qint64(own.width()) * own.height() > kMaxPicturePixels)
        return QImage();
    size = size.isValid() && !size.isEmpty() ? size.boundedTo(own) : own;
    QImage image;
    if (IsJpegBytes(bytes)) {
        // libjpeg decodes at the eighth at or above the size; a picture with warnings whole.
        // What libjpeg refuses is damaged: no other reader gets it.
        if (DecodeJpegScaled(bytes, image, size) != TJpegDecode::Ok && DecodeJpeg(bytes, image) != TJpegDecode::Ok)
            return QImage();
    } else {
        if (size != own && reader.supportsOption(QImageIOHandler::ScaledSize) && ReaderScalesWell(reader.imageFormat()))
            reader.setScaledSize(size);
        UseImageReaderLimit();
        if (!reader.read(&image))
            return QImage();
    }
    if (!image.isNull() && image.size() != size)
        image = ShrinkInBands(image, size);
    return image;
}

struct TPictureCache::TEntry {
    const void* Owner = nullptr;
    QString Name;
    QSize Size;
    QByteArray Bytes;   // held, so that the same data pointer means the same bytes
    QImage Image;
    bool Large = false;   // alone above the budget: kept beside it
};

struct TPictureCache::TData {
    mutable QMutex Lock;
    std::list<TEntry> Entries;   // most recently drawn first
    QHash<TKey, std::list<TEntry>::iterator> Index;
    qint64 Budget = kDefaultBudget;
    qint64 Bytes = 0;   // of the entries within the budget
    int Decodes = 0;

    void Erase(std::list<TEntry>::iterator it)
    {
        if (!it->Large)
            Bytes -= ImageBytes(it->Image);
        Index.remove(TKey{it->Owner, it->Name, it->Size});
        Entries.erase(it);
    }
    // The least recently drawn go until the rest fits the budget.
    void Trim()
    {
        for (auto it = Entries.end(); it != Entries.begin() && Bytes > Budget;) {
            --it;
            if (!it->Large)
                Erase(std::exchange(it, std::next(it)));
        }
    }
};

TPictureCache& TPictureCache::Instance()
{
    static TPictureCache cache;
    return cache;
}

TPictureCache::TData& TPictureCache::D() const
{
    static TData data;
    return data;
}

QImage TPictureCache::Picture(const void* owner, const QString& name, const QByteArray& bytes, QSize size,
                              TKeep keep)
{
    TData& d = D();
    const TKey key{owner, name, size};
    {
        QMutexLocker lock(&d.Lock);
        if (auto found = d.Index.constFind(key); found != d.Index.cend()) {
            const auto it = *found;
            if (it->Bytes.constData() == bytes.constData() && it->Bytes.size() == bytes.size()) {
                d.Entries.splice(d.Entries.begin(), d.Entries, it);
                return it->Image;
            }
            d.Erase(it);   // the name holds other bytes now
        }
        ++d.Decodes;
    }
    const QImage image = DecodePictureAt(bytes, size);
    QMutexLocker lock(&d.Lock);
    const bool large = ImageBytes(image) > d.Budget;
    if ((large && keep == TKeep::WithinBudget) || d.Index.contains(key))
        return image;   // drawn, not kept
    if (large) {
        // one large picture at a time, beside the budget: the screen draws it again at each repaint
        for (auto it = d.Entries.begin(); it != d.Entries.end(); ++it)
            if (it->Large) {
                d.Erase(it);
                break;
            }
    }
    // a failed decode is kept too: it fails again at every drawing
    d.Entries.push_front({owner, name, size, bytes, image, large});
    d.Index.insert(key, d.Entries.begin());
    if (!large)
        d.Bytes += ImageBytes(image);
    d.Trim();
    return image;
}

void TPictureCache::Forget(const void* owner)
{
    TData& d = D();
    QMutexLocker lock(&d.Lock);
    for (auto it = d.Entries.begin(); it != d.Entries.end();) {
        const auto next = std::next(it);
        if (it->Owner == owner)
            d.Erase(it);
        it = next;
    }
}

qint64 TPictureCache::Budget() const
{
    QMutexLocker lock(&D().Lock);
    return D().Budget;
}

void TPictureCache::SetBudget(qint64 bytes)
{
    QMutexLocker lock(&D().Lock);
    TData& d = D();
    d.Budget = std::max<qint64>(0, bytes);
    d.Trim();
    for (auto it = d.Entries.begin(); it != d.Entries.end(); ++it)
        if (it->Large && ImageBytes(it->Image) > d.Budget) {
            d.Erase(it);
            break;
        }
}

qint64 TPictureCache::CachedBytes() const
{
    QMutexLocker lock(&D().Lock);
    return D().Bytes;
}

int TPictureCache::Count() const
{
    QMutexLocker lock(&D().Lock);
    return int(D().Entries.size());
}

int TPictureCache::Decodes() const
{
    QMutexLocker lock(&D().Lock);
    return D().Decodes;
}

QList<QSize> TPictureCache::Sizes() const
{
    QMutexLocker lock(&D().Lock);
    QList<QSize> sizes;
    for (const TEntry& e : D().Entries)
        sizes << e.Image.size();
    return sizes;
}
