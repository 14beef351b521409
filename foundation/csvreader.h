// A reader of comma-separated rows from a stream, and the CSV field escapes.
#pragma once
#include <QByteArray>
#include <QString>
#include <vector>

class QIODevice;

// Reads comma-separated rows (CR LF row ends, double-quoted fields) from the
// rest of a stream. The whole data is loaded once; rows and fields are located
// in place and only GetField copies text. Bytes are decoded as UTF-8 when the
// whole data is valid UTF-8, else as Windows-1252.
//
// Usage: First(); while (!Eof()) { ... GetField(i) ...; Next(); }
class TCSVReader {
public:
    // Detect: UTF-8 when the whole data is valid UTF-8 (files of other programs);
    // Win1252: always Windows-1252 (for files whose fields may hold any byte, such as
    // enciphered texts); Suite: as DecodeSuiteText, UTF-8 after a UTF-8 byte order
    // mark, else Windows-1252 (files this program writes with EncodeSuiteText).
    enum class Encoding { Detect, Win1252, Suite };

    // Delimiter 0 means the list separator of the format setup: a comma.
    explicit TCSVReader(QIODevice& stream, char delimiter = 0, Encoding encoding = Encoding::Detect);
    explicit TCSVReader(const QByteArray& data, char delimiter = 0, Encoding encoding = Encoding::Detect);

    void First();
    // Raises std::runtime_error("Try to read past eof") when called after Eof was reported.
    void Next();
    bool Eof() const { return eof_; }
    int FieldCount() const { return fieldCount_; }
    int RowIndex() const { return rowIndex_; }
    // Field Index of the current row, unquoted; empty past FieldCount.
    QString GetField(int index) const;

private:
    struct Field { qsizetype start; qsizetype length; };
    void init(QByteArray data, char delimiter, Encoding encoding);
    void reset();
    void storeField(qsizetype start, qsizetype end);
    qsizetype skipQuoted(qsizetype p);

    QByteArray buffer_;       // data + CR + NUL
    qsizetype dataLength_ = 0;
    char delimiter_ = ',';
    bool utf8_ = true;
    qsizetype rowStart_ = 0;
    bool endOfData_ = false;
    bool eof_ = false;
    int rowIndex_ = -1;
    int fieldCount_ = 0;
    std::vector<Field> fields_;
};

// Field escapes of the stored CSV files: NUL, LF, CR and '%' as "%0", "%n", "%c", "%%".
QString EscapeCsvField(const QString& text);
QString UnescapeCsvField(const QString& text);
// As above, and the double quote as "%|" (mail-account file).
QString EscapeCsvFieldQ(const QString& text);
QString UnescapeCsvFieldQ(const QString& text);
// With quote set: doubles every double quote and encloses the text in double quotes.
QString QuoteCsvField(const QString& text, bool quote);
