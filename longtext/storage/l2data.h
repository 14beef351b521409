// Long-text files: their header, the working folder, and the file-based copy of a grid row.
#pragma once
#include <QString>
#include <cstdint>
#include <vector>

#include "foundation/variantstream.h"
#include "partlines/gridcells.h"

class QIODevice;

// The header values of a long-text file: 0 not printed ("1"), 1 column-span
// letter, 2 read-only ("1"), 3 to 20 unused and kept.
struct TAddMessage {
    std::vector<TVariant> Values;
    // The value's text; empty beyond the stored count or for a value without text form.
    QString Text(int index) const;
    // Stores a text, growing the list with empty texts when needed.
    void SetText(int index, const QString& text);
};
// 21 empty texts.
TAddMessage CreateAddMessage();

// The process's working folder of long texts: private (mode 0700) under
// "KVTempDir/_L2_Temp/", named by the tick count and a unique suffix, made on
// first use and removed with its files at program end.
QString GetL2TempFolder();
// Removes the working folder now (program end).
void FinalizeL2TempFolder();

// Copies a file in blocks through a file beside the target that replaces it
// when complete; the target's folder is created. A missing source raises
// EFileError and leaves no target; copying a file onto itself does nothing.
void CopyFileChunked(const QString& source, const QString& target);

// The same file after links are resolved (both must exist).
bool IsSameFile(const QString& a, const QString& b);

// The long text of one grid row, a file-based working copy.
class TOrderL2Data : public TCustomL2Data {
public:
    std::uint8_t State = 0;   // 0 none, 1 loaded or changed, 2 working file present, 3 deleted
    QString WorkFile;
    QString StoredFile;

    // ---- class operations ----
    static QString TempFolder();
    static QString NewTempFileName();
    static QString UniqueFileName(const QString& prefix);
    static QString AppendRVFExt(const QString& name);
    static QString RVFFileNameIn(const QString& folder, const QString& name);
    static bool RVFFileExists(const QString& folder, const QString& name);
    static void CopyFileIfExists(const QString& source, const QString& target);
    static QString CopyToNewTempFile(const QString& source);
    static bool HasSignature(QIODevice* stream);
    // Reads the header in front of the body; leaves the stream at the body.
    // A damaged packet gives 21 empty values and the body is looked for by its tag.
    static void ReadHeaderEx(QIODevice* stream, qint64& headerLength, TAddMessage& message);
    static void ReadHeader(QIODevice* stream, TAddMessage& message);
    // Writes signature and values at position 0; false when the stream refused bytes.
    static bool WriteHeader(QIODevice* stream, const TAddMessage& message);

    // ---- the row's operations ----
    void Clear() override;
    bool HasData() const override;
    void LoadFromFile(const QString& fileName) override;
    QString CopyToTempFile() override;
    QString CopyToFile(const QString& prefix) override;
    QString GetFileName() const override;
    void Assign(const TCustomL2Data* source) override;
    void DeleteTempFile() override;

    void Init(const QString& fileName, bool keepMissing);
    QString GetWorkFile();
    // 1 when copied; 0 without a working file or onto the working file itself.
    int SaveToFile(const QString& target);
    void MarkDeleted();
};

// The signature in front of a header.
QByteArray L2Signature();
