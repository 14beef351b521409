// Document pictures decoded at their drawn size, kept in one bounded cache.
#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include "platform/imagereading.h"

// Pictures of documents as drawn, decoded at the drawn size and kept in one cache
// of the process, bounded by the bytes of their pixels: the least recently drawn
// go first. A picture that does not decode is remembered as such (null). An owner
// (a document's drawing) forgets its own when its pictures go.
class TPictureCache {
public:
    static TPictureCache& Instance();

    // The screen keeps pictures that alone are over the budget beside it (the
    // last drawn, two of the largest that decode: they are drawn again at each
    // repaint); a printer's pictures are kept only within the budget.
    enum class TKeep { NewestAlways, WithinBudget };

    // The picture `name` of the owner with these bytes at `size`: from the
    // cache, else decoded and kept as `keep` says. A printer's picture is taken
    // from a larger decode kept (shrunk when above 1.5 times the size). The
    // screen's decode of a picture that is read whole (not JPEG) is kept at
    // `printSize` as well while the budget has room, the first to go.
    QImage Picture(const void* owner, const QString& name, const QByteArray& bytes, QSize size,
                   TKeep keep = TKeep::NewestAlways, QSize printSize = {});
    void Forget(const void* owner);

    // Printed pictures are decoded at most at this resolution of their printed size.
    static constexpr int kPrintDpi = 300;

    static constexpr qint64 kDefaultBudget = 64LL * 1024 * 1024;
    qint64 Budget() const;
    // A smaller budget drops the oldest at once (a large picture too when over it).
    void SetBudget(qint64 bytes);
    // The bytes of the pixels kept within the budget, and how many pictures in all.
    qint64 CachedBytes() const;
    int Count() const;
    // The most bytes kept within the budget since ResetPeak (after each trim).
    qint64 PeakBytes() const;
    void ResetPeak();
    // How many times a picture was decoded since the start.
    int Decodes() const;
    // The sizes of the pictures kept, most recently drawn first.
    QList<QSize> Sizes() const;

private:
    TPictureCache() = default;
    struct TEntry;
    struct TData;
    TData& D() const;
};
