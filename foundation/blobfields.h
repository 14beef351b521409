// Compressed memo and blob fields: zlib writing, reading zlib, gzip or raw deflate.
#pragma once
#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <stdexcept>

class QIODevice;
namespace db { class DataSet; }

// Compressed memo and blob fields: written with zlib level 1 and a zlib header;
// read back from zlib, gzip or raw deflate data; data that does not inflate
// completely is taken as stored.

class EZlibError : public std::runtime_error {
public:
    EZlibError() : std::runtime_error("error") {}
};
class ECompressionError : public EZlibError {};
class EDecompressionError : public EZlibError {};

// Inflating stops here; a larger result counts as not inflatable.
constexpr qint64 kMaxInflatedSize = 256LL * 1024 * 1024;

// Level index 0..3 (zlib 0, 1, default, 9); stream type index 0 zlib, 1 gzip, 2 raw deflate.
// Deflates the source from its position to its end into the destination at its position.
void ZCompressStream(QIODevice& source, QIODevice& dest, int levelIndex = 1, int streamType = 0);
QByteArray ZCompressBytes(const QByteArray& data, int levelIndex = 1, int streamType = 0);

// Inflates the source from its position into the destination, detecting zlib, gzip or
// raw deflate. Accepted only when the stream ends with its checksum (raw deflate: when
// it uses up the whole input) and stays within maxOutput bytes; otherwise raises
// EDecompressionError and writes nothing. The source ends right behind the data.
void ZDecompressStream(QIODevice& source, QIODevice& dest, qint64 maxOutput = kMaxInflatedSize);

// The decompress-or-copy step: the inflated bytes, or the bytes as stored.
QByteArray InflateOrStored(const QByteArray& stored, qint64 maxOutput = kMaxInflatedSize);

// A memory stream that grows by half its capacity (at most 1 MB per step) when a
// write needs more room.
class TFastMemoryStream : public QBuffer {
public:
    TFastMemoryStream();
protected:
    qint64 writeData(const char* data, qint64 len) override;
};

// Stores the whole source compressed (level index 1, zlib) into the field through
// its blob stream; a failing compression stores the uncompressed bytes. Errors of
// the dataset (missing field, not in edit mode) pass to the caller.
void SaveStreamToBlobCompressed(db::DataSet& dataSet, const QByteArray& source, const QString& fieldName);
// The field's content inflated, or as stored when it does not inflate. Never raises:
// any error (unknown field, closed dataset) leaves the destination empty.
void LoadBlobDecompressed(db::DataSet& dataSet, const QString& fieldName, QByteArray& dest);
// Reads a memo or binary field of the current record directly and inflates it as a
// zlib stream; a field that is no complete zlib stream gives its stored bytes.
// Dataset errors pass to the caller.
void LoadAdsMemoInflated(db::DataSet& dataSet, const QString& fieldName, QByteArray& dest);
