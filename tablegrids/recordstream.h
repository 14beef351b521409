// How a virtual dataset's records are saved to and loaded from a byte stream.
#pragma once
#include "platform/db/dbtypes.h"

#include <QByteArray>
#include <QList>
#include <memory>

class QIODevice;
class TValueReader;
class TValueWriter;
class VirtualDataSet;

// How a virtual dataset's records are saved to and loaded from a byte stream.
// VirtualDataSet::SaveToStream and LoadFromStream call the operations in order.
class CustomStreamFormat {
public:
    virtual ~CustomStreamFormat();
    virtual void SetBufferSize(int size) = 0;
    virtual void BeginSave(VirtualDataSet& ds, QIODevice* device) = 0;
    virtual void Save(VirtualDataSet& ds) = 0;
    virtual void EndSave(VirtualDataSet& ds) = 0;
    virtual void BeginLoad(VirtualDataSet& ds, QIODevice* device) = 0;
    virtual int Load(VirtualDataSet& ds) = 0;            // answers the number of records read
    virtual void RestorePosition(VirtualDataSet& ds) = 0;
    virtual void EndLoad(VirtualDataSet& ds) = 0;
};

// The record stream: signature "TPF0", a list of records, each a list of the
// integer 0 and a null flag and value per data field.
class BinaryStreamFormat : public CustomStreamFormat {
public:
    static constexpr int DefaultBufferSize = 16384;
    BinaryStreamFormat();
    ~BinaryStreamFormat() override;

    int BufferSize() const { return bufferSize_; }
    void SetBufferSize(int size) override;               // below the default: the default
    void BeginSave(VirtualDataSet& ds, QIODevice* device) override;
    void Save(VirtualDataSet& ds) override;
    void EndSave(VirtualDataSet& ds) override;
    void BeginLoad(VirtualDataSet& ds, QIODevice* device) override;
    int Load(VirtualDataSet& ds) override;
    void RestorePosition(VirtualDataSet& ds) override;
    void EndLoad(VirtualDataSet& ds) override;

private:
    int readRecords(VirtualDataSet& ds);
    QIODevice* device_ = nullptr;
    int bufferSize_ = DefaultBufferSize;
    qint64 size_ = 0;
    bool throughCopy_ = false;
    std::unique_ptr<TValueWriter> writer_;
    std::unique_ptr<TValueReader> reader_;
};

// The field definitions of a structure description ("Name","1","40" per line).
// Throws db::DbError naming the line when a line is malformed, a type code is
// unknown or a size lies beyond 65535.
QList<db::FieldDef> ReadStructureDescription(const QByteArray& bytes);
