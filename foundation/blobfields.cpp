// Deflating and inflating memo and blob fields with zlib, and taking data as stored.
#include "foundation/blobfields.h"

#include "platform/db/dataset.h"

#include <QIODevice>
#include <zlib.h>

namespace {

// Packs data with zlib and unpacks it again, for devices, byte arrays and database fields.
// Unpacking first makes a dry run of InflateAll without a sink to see whether a format fits, and
// only then a second run that delivers the bytes, so data that breaks off halfway yields no
// partial output. Data that fits no format is an error for ZDecompressStream, while the byte array
// and field readers hand it back as stored.
const int kChunk = 65536;
// Indexed by levelIndex: no compression, fastest, zlib's default (-1) and best.
const int kLevels[] = { 0, 1, -1, 9 };
// Indexed by streamType: zlib wrapper, gzip wrapper (15 + 16) and raw deflate (negative).
const int kWindowBits[] = { 15, 31, -15 };

// Inflates `in` with the given window bits. `sink` receives the output (may be null:
// only checked). Answers whether the stream ended properly within the limit and sets
// `consumed` to the input used.
bool InflateAll(const QByteArray& in, int windowBits, qint64 maxOutput,
                const std::function<void(const char*, qint64)>& sink, qint64& consumed)
{
    z_stream zs{};
    if (inflateInit2(&zs, windowBits) != Z_OK)
        return false;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    zs.avail_in = uInt(in.size());
    char out[kChunk];
    qint64 produced = 0;
    int rc = Z_OK;
    bool ok = false;
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef*>(out);
        zs.avail_out = kChunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        const qint64 n = kChunk - zs.avail_out;
        produced += n;
        // Checked before the sink is called, so the block that crosses the limit is not delivered.
        // With a limit of 100000, a first block of 65536 passes and a second full one makes 131072
        // and ends the loop with ok still false.
        if (produced > maxOutput)
            break;
        if (n > 0 && sink)
            sink(out, n);
        if (rc == Z_STREAM_END) {
            ok = true;
            break;
        }
        if (rc != Z_OK)
            break;                   // data error, or no progress possible (truncated input)
        if (zs.avail_in == 0 && n == 0)
            break;
    }
    // Bytes behind the end of the stream don't count: 120 bytes of input with 20 left over give
    // 100.
    consumed = qint64(in.size()) - zs.avail_in;
    inflateEnd(&zs);
    if (ok && windowBits < 0 && consumed != in.size())
        ok = false;                  // raw deflate must use up the whole input
    return ok;
}

// The window bits under which the data inflates completely, or 0.
int DetectFormat(const QByteArray& in, qint64 maxOutput, qint64& consumed)
{
    if (in.isEmpty())
        return 0;
    // Raw deflate comes last because it has neither header nor checksum, so foreign bytes are more
    // easily mistaken for it.
    for (int bits : {15, 31, -15})
        if (InflateAll(in, bits, maxOutput, nullptr, consumed))
            return bits;
    return 0;
}

} // namespace

void ZCompressStream(QIODevice& source, QIODevice& dest, int levelIndex, int streamType)
{
    if (levelIndex < 0 || levelIndex > 3 || streamType < 0 || streamType > 2)
        throw ECompressionError();
    z_stream zs{};
    if (deflateInit2(&zs, kLevels[levelIndex], Z_DEFLATED, kWindowBits[streamType], 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw ECompressionError();
    char in[kChunk];
    char out[kChunk];
    bool finished = false;
    try {
        while (!finished) {
            const qint64 n = source.read(in, kChunk);
            if (n < 0)
                throw ECompressionError();
            // A short read ends the stream only when the source is at its end; a read of 0 bytes
            // always does. A source of exactly 65536 bytes therefore takes two rounds: a full
            // block with Z_NO_FLUSH, then an empty one with Z_FINISH.
            const int flush = n < kChunk && source.atEnd() ? Z_FINISH : (n == 0 ? Z_FINISH : Z_NO_FLUSH);
            zs.next_in = reinterpret_cast<Bytef*>(in);
            zs.avail_in = uInt(n);
            // A completely filled output buffer means that deflate may hold more, so it is called
            // again before the next read overwrites the input.
            do {
                zs.next_out = reinterpret_cast<Bytef*>(out);
                zs.avail_out = kChunk;
                const int rc = deflate(&zs, flush);
                // Z_BUF_ERROR only says that this call could make no progress, as when the
                // previous one filled the buffer exactly; it is not fatal.
                if (rc < 0 && rc != Z_BUF_ERROR)
                    throw ECompressionError();
                const qint64 have = kChunk - zs.avail_out;
                if (have > 0 && dest.write(out, have) != have)
                    throw ECompressionError();
                if (rc == Z_STREAM_END)
                    finished = true;
            } while (zs.avail_out == 0 && !finished);
        }
    } catch (...) {
        deflateEnd(&zs);
        throw;
    }
    deflateEnd(&zs);
}

QByteArray ZCompressBytes(const QByteArray& data, int levelIndex, int streamType)
{
    QBuffer src;
    src.setData(data);
    src.open(QIODevice::ReadOnly);
    QBuffer dst;
    dst.open(QIODevice::WriteOnly);
    ZCompressStream(src, dst, levelIndex, streamType);
    return dst.data();
}

void ZDecompressStream(QIODevice& source, QIODevice& dest, qint64 maxOutput)
{
    // Remembered because readAll goes to the end: the source is put back here on failure, or just
    // behind the compressed stream, so that data following it can be read next.
    const qint64 start = source.pos();
    const QByteArray in = source.readAll();
    qint64 consumed = 0;
    const int bits = DetectFormat(in, maxOutput, consumed);
    if (bits == 0) {
        source.seek(start);
        throw EDecompressionError();
    }
    bool writeFailed = false;
    InflateAll(in, bits, maxOutput, [&](const char* p, qint64 n) {
        // Only noted here and raised after the run: an exception from the sink would leave
        // InflateAll before inflateEnd frees zlib's state.
        if (dest.write(p, n) != n) writeFailed = true;
    }, consumed);
    source.seek(start + consumed);
    if (writeFailed)
        throw EDecompressionError();
}

QByteArray InflateOrStored(const QByteArray& stored, qint64 maxOutput)
{
    qint64 consumed = 0;
    const int bits = DetectFormat(stored, maxOutput, consumed);
    // Also the way out for empty data and for data that would inflate beyond maxOutput.
    if (bits == 0)
        return stored;
    QByteArray out;
    InflateAll(stored, bits, maxOutput, [&](const char* p, qint64 n) { out.append(p, n); }, consumed);
    return out;
}

TFastMemoryStream::TFastMemoryStream() = default;

qint64 TFastMemoryStream::writeData(const char* data, qint64 len)
{
    QByteArray& b = buffer();
    const qint64 needed = pos() + len;
    if (needed > b.capacity()) {
        const qint64 old = b.capacity();
        // Spare room of half the old capacity, or 1 MiB once that is above 1048575, keeps many
        // small writes from reallocating each time. With a capacity of 1000 and 1200 needed, 1700
        // are reserved.
        const qint64 grow = old > 1048575 ? 1048576 : old / 2;
        b.reserve(needed + grow);
    }
    return QBuffer::writeData(data, len);
}

void SaveStreamToBlobCompressed(db::DataSet& dataSet, const QByteArray& source, const QString& fieldName)
{
    db::Field* field = dataSet.FieldByName(fieldName);
    auto stream = dataSet.CreateBlobStream(field, QIODevice::WriteOnly);
    QByteArray packed;
    try {
        // Fastest level with the zlib wrapper, the one format that LoadAdsMemoInflated also
        // unpacks.
        packed = ZCompressBytes(source, 1, 0);
    } catch (const EZlibError&) {
        // data that does not pack is stored unpacked, which every reader takes
        packed = source;
    }
    stream->write(packed);
    stream->close();
}

void LoadBlobDecompressed(db::DataSet& dataSet, const QString& fieldName, QByteArray& dest)
{
    dest.clear();
    try {
        db::Field* field = dataSet.FieldByName(fieldName);
        auto stream = dataSet.CreateBlobStream(field, QIODevice::ReadOnly);
        dest = InflateOrStored(stream->readAll());
    } catch (const std::exception&) {
        // never raises, as its callers expect: a field that is missing or cannot be read reads as empty
        dest.clear();
    }
}

// Unlike LoadBlobDecompressed, this catches nothing, so exceptions from the field access reach the
// caller, with dest already empty.
void LoadAdsMemoInflated(db::DataSet& dataSet, const QString& fieldName, QByteArray& dest)
{
    dest.clear();
    db::Field* field = dataSet.FieldByName(fieldName);
    const QByteArray stored = field->AsBytes();
    qint64 consumed = 0;
    QByteArray out;
    // Only the zlib wrapper is tried; gzip or raw deflate data comes back as stored.
    if (!stored.isEmpty() && InflateAll(stored, 15, kMaxInflatedSize, nullptr, consumed)) {
        InflateAll(stored, 15, kMaxInflatedSize, [&](const char* p, qint64 n) { out.append(p, n); }, consumed);
        dest = out;
    } else {
        dest = stored;
    }
}
