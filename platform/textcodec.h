// Windows-1252 conversion and text-file decoding with a UTF-8 or Windows-1252 choice.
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
// `size` Windows-1252 bytes as characters at `out`, a character each.
void WidenWin1252(const unsigned char* bytes, qsizetype size, char16_t* out);
// Characters without a Windows-1252 byte become '?'.
QByteArray ToWin1252(const QString& text);

// UTF-8 bytes as they stand: unlike QString::fromUtf8, a leading byte order mark stays in the text.
QString FromUtf8Text(const char* data, qsizetype size);

// Text from outside (files of other programs, the clipboard, user files): UTF-8 when
// the bytes are valid UTF-8 (a BOM is dropped), else Windows-1252. A guess: never
// use it for what this program wrote itself.
QString DecodeText(const QByteArray& bytes);
bool IsValidUtf8(const QByteArray& bytes);

// Reads a whole text file with DecodeText. Returns false when it cannot be read.
bool ReadTextFile(const QString& path, QString& text);

// Stored text (part lists, history, alias and menu files), the form the suite's
// other programs read: Windows-1252 when WrittenAsWin1252, else MarkedUtf8.
// Read back by DecodeSuiteText.
QByteArray EncodeSuiteText(const QString& text);
// Every character has a Windows-1252 byte, and the bytes do not begin as the mark
// does ("ï»¿" in Windows-1252).
bool WrittenAsWin1252(const QString& text);
// ToWin1252 of a text for which WrittenAsWin1252 holds, in one pass; false (and `out` left
// as it is) for any other.
bool ToWrittenWin1252(const QString& text, QByteArray& out);
// `text` in Windows-1252 appended to `out`; false, and `out` as it was, when a character has no byte there.
bool AppendWin1252(QStringView text, QByteArray& out);
// The UTF-8 byte order mark followed by the text in UTF-8.
QByteArray MarkedUtf8(const QString& text);
// Decided by the mark alone: after a UTF-8 byte order mark the rest is UTF-8 (a
// U+FEFF that follows stays in the text); without it the bytes are Windows-1252.
QString DecodeSuiteText(const QByteArray& bytes);
bool HasUtf8Mark(QByteArrayView bytes);
// Reads a whole file with DecodeSuiteText. Returns false when it cannot be read.
bool ReadSuiteTextFile(const QString& path, QString& text);
