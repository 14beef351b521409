// Document pictures decoded at their drawn size, kept in one bounded cache.
#include "longtext/storage/picturecache.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <list>
#include <utility>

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

// The pixels of the large pictures kept beside the budget: two of the largest that decode.
constexpr qint64 kLargeBytes = 2 * kMaxDecodedPixels * 4;

} // namespace

struct TPictureCache::TEntry {
    const void* Owner = nullptr;
    QString Name;
    QSize Size;
    QByteArray Bytes;   // held, so that the same data pointer means the same bytes
    QImage Image;
    bool Large = false;   // alone above the budget: kept beside it
    bool Spare = false;   // kept for printing, the first to go
    bool Whole = false;   // the picture at its own size

    // The same picture, in whichever document (a print copies its document).
    bool Holds(const QByteArray& bytes) const
    {
        return Bytes.size() == bytes.size() && (Bytes.constData() == bytes.constData() || Bytes == bytes);
    }
};

struct TPictureCache::TData {
    mutable QMutex Lock;
    std::list<TEntry> Entries;   // most recently drawn first
    QHash<TKey, std::list<TEntry>::iterator> Index;
    qint64 Budget = kDefaultBudget;
    qint64 Bytes = 0;   // of the entries within the budget
    qint64 Peak = 0;    // of Bytes once trimmed
    int Decodes = 0;

    void Erase(std::list<TEntry>::iterator it)
    {
        if (!it->Large)
            Bytes -= ImageBytes(it->Image);
        Index.remove(TKey{it->Owner, it->Name, it->Size});
        Entries.erase(it);
    }
    // The least recently drawn go until the rest fits the budget, the spares first.
    void Trim()
    {
        for (bool spares : {true, false})
            for (auto it = Entries.end(); it != Entries.begin() && Bytes > Budget;) {
                --it;
                if (!it->Large && it->Spare == spares)
                    Erase(std::exchange(it, std::next(it)));
            }
        Peak = std::max(Peak, Bytes);
    }
    void Keep(TEntry entry)
    {
        const TKey key{entry.Owner, entry.Name, entry.Size};
        if (Index.contains(key))
            return;
        if (entry.Large) {
            // Large pictures beside the budget, the most recently drawn while they fit kLargeBytes
            // together: two of the largest, so that a view showing the end of one and the start of
            // the next decodes neither again at each repaint.
            qint64 large = ImageBytes(entry.Image);
            for (auto it = Entries.begin(); it != Entries.end();) {
                const auto next = std::next(it);
                if (it->Large && (large += ImageBytes(it->Image)) > kLargeBytes)
                    Erase(it);
                it = next;
            }
        } else {
            Bytes += ImageBytes(entry.Image);
        }
        Entries.push_front(std::move(entry));
        Index.insert(key, Entries.begin());
        Trim();
    }
    // The smallest kept decode of the picture that covers `size`: at least that large, or whole.
    std::list<TEntry>::iterator Covering(const QByteArray& bytes, QSize size)
    {
        auto best = Entries.end();
        for (auto it = Entries.begin(); it != Entries.end(); ++it)
            if (!it->Image.isNull() && it->Holds(bytes) &&
                (it->Whole || (it->Image.width() >= size.width() && it->Image.height() >= size.height())) &&
                (best == Entries.end() || it->Image.width() < best->Image.width()))
                best = it;
        return best;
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
                              TKeep keep, QSize printSize)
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
        if (keep == TKeep::WithinBudget) {
            // a printer takes a larger decode the screen kept, shrunk when much larger
            if (const auto it = d.Covering(bytes, size); it != d.Entries.end()) {
                d.Entries.splice(d.Entries.begin(), d.Entries, it);
                const QImage kept = it->Image;
                lock.unlock();
                if (kept.width() * 2 <= size.width() * 3 && kept.height() * 2 <= size.height() * 3)
                    return kept;
                return ShrinkPicture(kept, size.boundedTo(kept.size()));
            }
        }
        ++d.Decodes;
    }
    // A picture other than JPEG is decoded whole whatever the size: the screen keeps it at
    // the print size too, so that printing it decodes nothing.
    const QSize own = ImageHeaderSize(bytes);
    const bool spare = keep == TKeep::NewestAlways && printSize.width() > size.width() &&
                       printSize.height() > size.height() && own.width() > size.width() &&
                       own.height() > size.height() && !IsJpegBytes(bytes);
    const QImage printed = spare ? DecodePictureAt(bytes, printSize) : QImage();
    const QImage image = !spare             ? DecodePictureAt(bytes, size)
                         : printed.isNull() ? printed
                                            : ShrinkPicture(printed, size);
    QMutexLocker lock(&d.Lock);
    const bool large = ImageBytes(image) > d.Budget;
    if (large && keep == TKeep::WithinBudget)
        return image;   // drawn, not kept
    // a failed decode is kept too: it fails again at every drawing
    d.Keep({owner, name, size, bytes, image, large, false, image.size() == own});
    if (spare && !printed.isNull() && printed.size() != image.size() && ImageBytes(printed) <= d.Budget)
        d.Keep({owner, name, printed.size(), bytes, printed, false, true, printed.size() == own});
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
    for (auto it = d.Entries.begin(); it != d.Entries.end();) {
        const auto next = std::next(it);
        if (it->Large && ImageBytes(it->Image) > d.Budget)
            d.Erase(it);
        it = next;
    }
}

qint64 TPictureCache::PeakBytes() const
{
    QMutexLocker lock(&D().Lock);
    return D().Peak;
}

void TPictureCache::ResetPeak()
{
    QMutexLocker lock(&D().Lock);
    D().Peak = D().Bytes;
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
