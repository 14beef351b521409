// Document pictures decoded at their drawn size, kept in one bounded cache.
#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// The picture bytes decoded at `size` (pixels; at most the picture's own size,
// never above it): JPEG scaled while libjpeg decodes it, other kinds through
// Qt's reader at that size. Null when the bytes do not decode.
QImage DecodePictureAt(const QByteArray& bytes, QSize size);

// Pictures of documents as drawn on screen, decoded at the drawn size and kept
// in one cache of the process, bounded by the bytes of their pixels: the least
// recently drawn go first. An owner (a document's drawing) forgets its own
// when its pictures go.
class TPictureCache {
public:
    static TPictureCache& Instance();

    // The picture `name` of the owner with these bytes at `size`: from the
    // cache, else decoded and kept while it fits the budget.
    QImage Picture(const void* owner, const QString& name, const QByteArray& bytes, QSize size);
    void Forget(const void* owner);

    static constexpr qint64 kDefaultBudget = 64LL * 1024 * 1024;
    qint64 Budget() const;
    // A smaller budget drops the oldest at once.
    void SetBudget(qint64 bytes);
    // The bytes of the pixels kept, and how many pictures.
    qint64 CachedBytes() const;
    int Count() const;
    // The sizes of the pictures kept, most recently drawn first.
    QList<QSize> Sizes() const;

private:
    TPictureCache() = default;
    struct TEntry;
    struct TData;
    TData& D() const;
    void Trim();
};
