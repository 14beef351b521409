// Document pictures decoded at their drawn size, kept in one bounded cache.
#include "longtext/storage/picturecache.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <list>

#include "longtext/pictures/ipicture.h"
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

qint64 ImageBytes(const QImage& image)
{
    return image.sizeInBytes();
}

} // namespace

QImage DecodePictureAt(const QByteArray& bytes, QSize size)
{
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    const QSize own = reader.size();
    if (own.isValid() && size.isValid() && !size.isEmpty())
        size = size.boundedTo(own);
    else
        size = own;
    QImage image;
    if (IsJpegBytes(bytes) && size.isValid() && DecodeJpegScaled(bytes, image, size) == TJpegDecode::Ok) {
        // libjpeg decodes at the eighth at or above the size; the rest is scaled here.
    } else {
        image = QImage();
        if (size.isValid() && size != own)
            reader.setScaledSize(size);
        reader.read(&image);
    }
    if (!image.isNull() && size.isValid() && image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

struct TPictureCache::TEntry {
    const void* Owner = nullptr;
    QString Name;
    QSize Size;
    QByteArray Bytes;   // held, so that the same data pointer means the same bytes
    QImage Image;
};

struct TPictureCache::TData {
    mutable QMutex Lock;
    std::list<TEntry> Entries;   // most recently drawn first
    QHash<TKey, std::list<TEntry>::iterator> Index;
    qint64 Budget = kDefaultBudget;
    qint64 Bytes = 0;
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

void TPictureCache::Trim()
{
    TData& d = D();
    while (d.Bytes > d.Budget && !d.Entries.empty()) {
        const TEntry& last = d.Entries.back();
        d.Bytes -= ImageBytes(last.Image);
        d.Index.remove(TKey{last.Owner, last.Name, last.Size});
        d.Entries.pop_back();
    }
}

QImage TPictureCache::Picture(const void* owner, const QString& name, const QByteArray& bytes, QSize size)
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
            // the name holds other bytes now
            d.Bytes -= ImageBytes(it->Image);
            d.Index.remove(key);
            d.Entries.erase(it);
        }
    }
    const QImage image = DecodePictureAt(bytes, size);
    if (image.isNull())
        return image;
    QMutexLocker lock(&d.Lock);
    if (ImageBytes(image) > d.Budget || d.Index.contains(key))
        return image;   // drawn, not kept
    d.Entries.push_front({owner, name, size, bytes, image});
    d.Index.insert(key, d.Entries.begin());
    d.Bytes += ImageBytes(image);
    Trim();
    return image;
}

void TPictureCache::Forget(const void* owner)
{
    TData& d = D();
    QMutexLocker lock(&d.Lock);
    for (auto it = d.Entries.begin(); it != d.Entries.end();) {
        if (it->Owner == owner) {
            d.Bytes -= ImageBytes(it->Image);
            d.Index.remove(TKey{it->Owner, it->Name, it->Size});
            it = d.Entries.erase(it);
        } else {
            ++it;
        }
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
    D().Budget = std::max<qint64>(0, bytes);
    Trim();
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

QList<QSize> TPictureCache::Sizes() const
{
    QMutexLocker lock(&D().Lock);
    QList<QSize> sizes;
    for (const TEntry& e : D().Entries)
        sizes << e.Image.size();
    return sizes;
}
