#pragma once
#include <QByteArray>
#include <QString>

// Windows-1252 conversion through our own table, and text-file decoding as
// UTF-8 with a Windows-1252 fallback for files from the original suite.

// The Unicode character of a Windows-1252 byte (undefined bytes map to U+0080..U+009F as-is).
char16_t Win1252ToUnicode(unsigned char byte);
// The Windows-1252 byte of a character, or -1 when it has none.
int UnicodeToWin1252(char16_t ch);

QString FromWin1252(const QByteArray& bytes);
// Characters without a Windows-1252 byte become '?'.
QByteArray ToWin1252(const QString& text);

// UTF-8 bytes as they stand: unlike QString::fromUtf8, a leading byte order mark stays in the text.
QString FromUtf8Text(const char* data, qsizetype size);

// Windows-1252 when every character has a byte there, else UTF-8 (read back by DecodeText).
QByteArray EncodeText(const QString& text);

// UTF-8 when the bytes are valid UTF-8 (a BOM is dropped), else Windows-1252.
QString DecodeText(const QByteArray& bytes);
bool IsValidUtf8(const QByteArray& bytes);

// Reads a whole text file with DecodeText. Returns false when it cannot be read.
bool ReadTextFile(const QString& path, QString& text);
