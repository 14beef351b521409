// Settings files: the typed reader and writer base and the in-memory, locked INI file.
#pragma once
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

#include "platform/numfmt.h"

// Errors of file streams: the German message is what callers show.
class EFileStreamError : public std::runtime_error {
public:
    explicit EFileStreamError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }
private:
    QString message_;
};
// "Datei %s kann nicht geöffnet werden"
class EFOpenError : public EFileStreamError {
public:
    using EFileStreamError::EFileStreamError;
};
// "Datei %s kann nicht erstellt werden"
class EFCreateError : public EFileStreamError {
public:
    using EFileStreamError::EFileStreamError;
};

// Abstract settings file: a file name and the typed readers and writers on top of
// ReadString and WriteString. Typed values use the program's number and date format.
class TCustomIniFile {
public:
    explicit TCustomIniFile(const QString& fileName) : fileName_(fileName) {}
    virtual ~TCustomIniFile() = default;
    TCustomIniFile(const TCustomIniFile&) = delete;
    TCustomIniFile& operator=(const TCustomIniFile&) = delete;

    QString FileName() const { return fileName_; }

    virtual QString ReadString(const QString& section, const QString& key, const QString& def) = 0;
    virtual void WriteString(const QString& section, const QString& key, const QString& value) = 0;

    // Decimal text; "0x..." (more than two characters) is hexadecimal; anything else gives the default.
    int ReadInteger(const QString& section, const QString& key, int def);
    void WriteInteger(const QString& section, const QString& key, int value);
    // Written as "1"/"0"; read as an integer that is not 0.
    bool ReadBool(const QString& section, const QString& key, bool def);
    void WriteBool(const QString& section, const QString& key, bool value);
    TDateTime ReadDate(const QString& section, const QString& key, TDateTime def);
    TDateTime ReadDateTime(const QString& section, const QString& key, TDateTime def);
    double ReadFloat(const QString& section, const QString& key, double def);
    TDateTime ReadTime(const QString& section, const QString& key, TDateTime def);
    void WriteDate(const QString& section, const QString& key, TDateTime value);
    void WriteDateTime(const QString& section, const QString& key, TDateTime value);
    void WriteFloat(const QString& section, const QString& key, double value);
    void WriteTime(const QString& section, const QString& key, TDateTime value);

    virtual void ReadSection(const QString& section, QStringList& keys) = 0;
    virtual void ReadSections(QStringList& sections) = 0;
    virtual void ReadSectionValues(const QString& section, QStringList& values) = 0;
    virtual void EraseSection(const QString& section) = 0;
    virtual void DeleteKey(const QString& section, const QString& key) = 0;
    virtual void UpdateFile() = 0;

    // A section exists when it holds at least one key.
    virtual bool SectionExists(const QString& section);
    virtual bool ValueExists(const QString& section, const QString& key);

private:
    QString fileName_;
};

class TIniItems;

// Reads and writes a settings file held in memory as its lines in file order.
// Loads on first access; writes back on UpdateFile/FlushFile or destruction when
// something changed. Comments, blank and unknown lines keep their places.
// Section and key names compare without regard to case (Windows-1252 letters fold too).
//
// Opening waits up to 10 s while another program holds the file (advisory locks);
// the file is rewritten crash-safe (temporary file in the same folder, then rename).
class TFastIniFile : public TCustomIniFile {
public:
    explicit TFastIniFile(const QString& fileName);
    // Flushes (errors are dropped here: call UpdateFile first to see them), then releases.
    ~TFastIniFile() override;

    // A value is cut at its first ";" outside double quotes when read (default on).
    bool StripComments = true;
    // A read value enclosed in matching double or single quotes loses them (default off).
    bool StripQuotes = false;

    // Holds the file exclusively from the load until the next flush (or release), so a
    // read-change-write of this object cannot interleave with another writer.
    // Call before the first access.
    void LockForUpdate() { lockForUpdate_ = true; }

    bool Loaded() const;
    bool Modified() const;

    QString ReadString(const QString& section, const QString& key, const QString& def) override;
    void WriteString(const QString& section, const QString& key, const QString& value) override;
    void ReadSection(const QString& section, QStringList& keys) override;
    void ReadSections(QStringList& sections) override;
    void ReadSectionValues(const QString& section, QStringList& values) override;
    void EraseSection(const QString& section) override;
    void DeleteKey(const QString& section, const QString& key) override;
    void UpdateFile() override;
    bool SectionExists(const QString& section) override;
    bool ValueExists(const QString& section, const QString& key) override;

    virtual void ClearContent();
    // 1 when b has fewer items than a, -1 when a has fewer, else the first non-zero
    // case-sensitive comparison of items, or 0.
    virtual int CompareLists(const QStringList& a, const QStringList& b);
    virtual void FlushFile();
    virtual void LoadFile();

private:
    void ensureLoaded();
    void releaseUpdateLock();

    std::unique_ptr<TIniItems> items_;
    bool lockForUpdate_ = false;
    struct UpdateLock;
    std::unique_ptr<UpdateLock> updateLock_;
};

// Hash of a section or key name over its case-folded characters.
quint32 IniNameHash(const QString& name);
// Equal when the lengths match and the case-folded characters match; an empty name equals nothing.
bool IniSameName(const QString& a, const QString& b);
