// Resampling an image to a new size with one of five kernels.
#include "longtext/pictures/resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Scales an image in two one-dimensional passes, one along rows and one along columns.
// MakeContributions first works out, for each axis, which source pixels feed a target pixel and
// with what fixed-point weights. Pass then applies such a table, spreading large jobs over threads
// that run PassRows on separate bands of rows, and Pack turns the sums back into pixels. All
// pixels in between are 32-bit premultiplied ARGB, which the pointer arithmetic and Pack rely on.
constexpr double kPi = 3.14159265358979323846;
// 1.0 is stored as 16384. This fits the signed 16-bit factors of the SSE2 multiplication and
// leaves room for weights somewhat above 1.
constexpr int kWeightBits = 14;

double Sinc(double x)
{
    // The limit at 0 is 1; the formula below would divide zero by zero.
    if (x == 0)
        return 1;
    x *= kPi;
    return std::sin(x) / x;
}

// The radius in source pixels beyond which Kernel returns 0. The two must agree: a smaller radius
// here would cut the kernel off.
double Support(TStretchFilter f)
{
    switch (f) {
    case sfNearest:
        return 0.5;
    case sfLinear:
        return 1;
    case sfSpline:
    case sfMitchell:
        return 2;
    case sfLanczos:
        return 3;
    }
    return 1;
}

double Kernel(TStretchFilter f, double x)
{
    x = std::fabs(x);
    switch (f) {
    case sfNearest:
        return x < 0.5 ? 1 : 0;
    case sfLinear:
        return x < 1 ? 1 - x : 0;
    // At distances 0 and 1 it weighs 2/3 and 1/6, so this kernel softens a picture even when the
    // size stays the same.
    case sfSpline:   // cubic B-spline
        if (x < 1)
            return (4 - 6 * x * x + 3 * x * x * x) / 6;
        if (x < 2)
            return (2 - x) * (2 - x) * (2 - x) / 6;
        return 0;
    // Negative between 1 and 2, which keeps edges crisp but can push sums below 0 or above 255;
    // Pack clamps them.
    case sfLanczos:
        return x < 3 ? Sinc(x) * Sinc(x / 3) : 0;
    case sfMitchell: {   // B = C = 1/3
        constexpr double B = 1.0 / 3, C = 1.0 / 3;
        if (x < 1)
            return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) / 6;
        if (x < 2)
            return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x + (8 * B + 24 * C)) /
                   6;
        return 0;
    }
    }
    return 0;
}

// For every target index: the first source index and its fixed-point weights (summing to 1 << kWeightBits).
struct Contributions {
    std::vector<int> first;
    std::vector<int> count;
    // Where the weights of a target index begin in the flat weights array; count entries follow,
    // for consecutive source pixels from first on.
    std::vector<int> offset;
    std::vector<int32_t> weights;
};

Contributions MakeContributions(int sourceSize, int targetSize, TStretchFilter filter)
{
    Contributions c;
    c.first.resize(size_t(targetSize));
    c.count.resize(size_t(targetSize));
    c.offset.resize(size_t(targetSize));
    const double scale = double(targetSize) / sourceSize;
    // When shrinking, the kernel is stretched so that the source pixels between two targets still
    // count. From 400 to 100 pixels it is 4 times as wide, and Lanczos reaches 12 source pixels to
    // each side. When enlarging it keeps its own width.
    const double widen = scale < 1 ? 1 / scale : 1;
    const double support = Support(filter) * widen;
    std::vector<double> w;
    for (int i = 0; i < targetSize; ++i) {
        // Pixel centres lie at half positions: from 4 to 2 pixels, target 0 is centred at 1.0, on
        // the border between source pixels 0 and 1.
        const double center = (i + 0.5) / scale;
        if (filter == sfNearest) {
            const int s = std::clamp(int(std::floor(center)), 0, sourceSize - 1);
            c.first[size_t(i)] = s;
            c.count[size_t(i)] = 1;
            c.offset[size_t(i)] = int(c.weights.size());
            c.weights.push_back(1 << kWeightBits);
            continue;
        }
        int lo = int(std::floor(center - support));
        int hi = int(std::ceil(center + support));
        // Pixels beyond the edge are left out, not repeated; dividing by the sum of the remaining
        // weights makes up for them.
        lo = std::max(lo, 0);
        hi = std::min(hi, sourceSize - 1);
        w.clear();
        double sum = 0;
        for (int s = lo; s <= hi; ++s) {
            const double v = Kernel(filter, (s + 0.5 - center) / widen);
            w.push_back(v);
            sum += v;
        }
        // If no pixel in reach has weight, the one at the centre is taken alone, which also avoids
        // dividing by zero.
        if (sum == 0) {
            lo = hi = std::clamp(int(center), 0, sourceSize - 1);
            w.assign(1, 1.0);
            sum = 1;
        }
        c.first[size_t(i)] = lo;
        c.count[size_t(i)] = int(w.size());
        c.offset[size_t(i)] = int(c.weights.size());
        int32_t total = 0;
        size_t biggest = 0;
        for (size_t k = 0; k < w.size(); ++k) {
            // Rounding can miss the total: three equal weights give 3 x 5461 = 16383, and the
            // missing 1 is added to one of them below.
            const auto q = int32_t(std::lround(w[k] / sum * (1 << kWeightBits)));
            c.weights.push_back(q);
            total += q;
            if (std::abs(w[k]) > std::abs(w[biggest]))
                biggest = k;
        }
        // The rounding rest goes to the largest weight, so flat areas stay flat.
        c.weights[size_t(c.offset[size_t(i)]) + biggest] += (1 << kWeightBits) - total;
    }
    return c;
}

// Rounds the sums back to bytes. Colours are limited to alpha and not to 255, because a
// premultiplied colour must not exceed its alpha.
inline uint32_t Pack(int32_t a, int32_t r, int32_t g, int32_t b)
{
    constexpr int32_t half = 1 << (kWeightBits - 1);
    a = std::clamp((a + half) >> kWeightBits, 0, 255);
    r = std::clamp((r + half) >> kWeightBits, 0, a);
    g = std::clamp((g + half) >> kWeightBits, 0, a);
    b = std::clamp((b + half) >> kWeightBits, 0, a);
    return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

// Rows [from, to) of one pass along rows (horizontal) or columns (vertical).
void PassRows(const uint32_t* s, qsizetype srcStride, uchar* bits, qsizetype stride, int width,
              const Contributions& c, bool horizontal, int from, int to)
{
    for (int y = from; y < to; ++y) {
        auto* line = reinterpret_cast<uint32_t*>(bits + stride * y);
        for (int x = 0; x < width; ++x) {
            // The table is indexed by target column in the horizontal pass and by target row in
            // the vertical one; the source pointer then moves by one pixel or by one row per tap.
            const int i = horizontal ? x : y;
            const int32_t* w = c.weights.data() + c.offset[size_t(i)];
            const int n = c.count[size_t(i)];
            const uint32_t* p = horizontal ? s + srcStride * y + c.first[size_t(i)] : s + srcStride * c.first[size_t(i)] + x;
            const qsizetype step = horizontal ? 1 : srcStride;
            int32_t a = 0, r = 0, g = 0, b = 0;
            int k = 0;
#ifdef __SSE2__
            // Two taps at a time: the channels of both pixels side by side as 16-bit pairs.
            const __m128i zero = _mm_setzero_si128();
            __m128i sum = zero;
            // Stops before an odd last tap, which the plain loop below picks up with k and p as
            // they stand. Without SSE2 that loop does all the taps.
            for (; k + 1 < n; k += 2, p += 2 * step) {
                const __m128i both = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p[0])), _mm_cvtsi32_si128(int(p[step])));
                const __m128i wide = _mm_unpacklo_epi8(both, zero);
                // The low half holds the weight of p[0], the high half that of p[step], matching
                // the interleaved bytes. The casts to 16 bits keep the sign of a negative first
                // weight from spilling into the second.
                const __m128i weights = _mm_set1_epi32(int((uint32_t(uint16_t(w[k + 1])) << 16) | uint16_t(w[k])));
                sum = _mm_add_epi32(sum, _mm_madd_epi16(wide, weights));
            }
            alignas(16) int32_t lanes[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum);
            // Blue is the lowest byte of a pixel, so it ends up in lane 0 and alpha in lane 3.
            b = lanes[0];
            g = lanes[1];
            r = lanes[2];
            a = lanes[3];
#endif
            for (; k < n; ++k, p += step) {
                const uint32_t px = *p;
                const int32_t wk = w[k];
                a += int32_t(px >> 24) * wk;
                r += int32_t((px >> 16) & 0xFF) * wk;
                g += int32_t((px >> 8) & 0xFF) * wk;
                b += int32_t(px & 0xFF) * wk;
            }
            line[x] = Pack(a, r, g, b);
        }
    }
}

// One pass; large pictures are cut into bands of rows worked on side by side.
QImage Pass(const QImage& src, int width, int height, const Contributions& c, bool horizontal)
{
    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    // Pixel pointers taken once: no QImage call inside the bands.
    const auto* s = reinterpret_cast<const uint32_t*>(src.constBits());
    // Counted in pixels, since the source is read through 32-bit pointers; the target stride stays
    // in bytes.
    const qsizetype srcStride = src.bytesPerLine() / 4;
    uchar* bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    // Pixels times average taps per pixel: 1000 x 1000 with 6 taps makes 6 million and is shared
    // out, while below 4 million one thread does it.
    const qint64 work = qint64(width) * height * qint64(c.weights.size() / std::max<size_t>(1, c.count.size()));
    // hardware_concurrency may return 0 when the number is unknown; the clamp turns that into 1.
    const int threads = work < 4000000 ? 1 : int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    if (threads == 1) {
        PassRows(s, srcStride, bits, stride, width, c, horizontal, 0, height);
        return out;
    }
    std::vector<std::thread> bands;
    // Rounded up so that no row is left over: 10 rows on 4 threads make bands of 3, 3, 3 and 1.
    const int rows = (height + threads - 1) / threads;
    // The bands write to separate rows and only read the shared source and table, so they need no
    // lock.
    for (int from = 0; from < height; from += rows)
        bands.emplace_back(PassRows, s, srcStride, bits, stride, width, std::cref(c), horizontal, from,
                           std::min(height, from + rows));
    // The threads use the buffer of out and the table by reference, so they must end before this
    // function returns.
    for (std::thread& t : bands)
        t.join();
    return out;
}

} // namespace

QImage ResampleImage(const QImage& source, int width, int height, TStretchFilter filter)
{
    if (source.isNull())
        return {};
    width = std::max(width, 1);
    height = std::max(height, 1);
    // With premultiplied colours, transparent pixels add no colour of their own to their
    // neighbours.
    const QImage src = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const Contributions cx = MakeContributions(src.width(), width, filter);
    const Contributions cy = MakeContributions(src.height(), height, filter);
    // The axis that shrinks more goes first, so the second pass has less to do.
    const double fx = double(width) / src.width(), fy = double(height) / src.height();
    // From 4000 x 1000 to 400 x 500 the factors are 0.1 and 0.5, so the rows go first and the
    // second pass reads 400 x 1000 pixels instead of 4000 x 500.
    if (fx <= fy) {
        const QImage h = Pass(src, width, src.height(), cx, true);
        return Pass(h, width, height, cy, false);
    }
    const QImage v = Pass(src, src.width(), height, cy, false);
    return Pass(v, width, height, cx, true);
}
