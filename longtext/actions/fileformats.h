// Long texts read from and written to files: body format, RTF, text and HTML.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class QTextBlock;
class QTextDocument;
class TLongTextEdit;

// Reading and writing a long-text document in the file formats of the file
// commands: the body format (".rvf", also behind the long-text header), RTF, text
// (Windows-1252 or UTF-16LE) and HTML with or without style sheet.

inline constexpr qint64 kMaxRtfFileSize = 16 * 1024 * 1024;
inline constexpr qint64 kMaxHtmlFileSize = 16 * 1024 * 1024;
inline constexpr qint64 kMaxTextFileSize = 32 * 1024 * 1024;
// Pictures an inserted HTML file names: at most this large each.
inline constexpr qint64 kMaxHtmlPictureSize = 20 * 1024 * 1024;

enum class TTextFileKind { Ansi, Unicode, Auto };

// Every reader: with `insert` at the caret (replacing the selection) as one
// undo step, else into the editor's emptied document. False when the file is
// missing, too large or does not read; an open leaves the document empty then,
// an insert leaves it as it was.
// A body file may carry the long-text file header in front (a stored long text).
bool ReadBodyFile(TLongTextEdit* editor, const QString& fileName, bool insert);
// The body of a stored long text's bytes: those behind its header when it has one.
QByteArray BodyBehindHeader(QByteArray bytes);
// RTF whose reading is refused with a message (its tables) sets `told`; opened, it
// answers false as a file that does not read.
bool ReadRtfFile(TLongTextEdit* editor, const QString& fileName, bool insert, bool* told = nullptr);
// The text takes the caret's character and paragraph format.
bool ReadTextFileInto(TLongTextEdit* editor, const QString& fileName, TTextFileKind kind, bool insert);
// HTML at the caret; pictures only from the file's folder tree or data
// addresses, web addresses through the command set's picture import.
bool InsertHtmlFile(TLongTextEdit* editor, const QString& fileName);

// The text of bytes as the kind reads them (BOM rules, Windows-1252 or UTF-8).
QString DecodeTextFile(const QByteArray& bytes, TTextFileKind kind);
// Half the bytes at odd offsets of the first 4,096 are 0, or a BOM starts it.
bool LooksLikeUnicodeText(const QByteArray& bytes);

// The document as text: paragraphs and table rows end in CR LF, cells are
// separated by TAB, list items keep their marker, a horizontal line is 80 "-",
// pictures are left out. For Windows-1252 (`ansi`) the round and square bullets are "o" and "-".
QString DocumentFileText(const QTextDocument* doc, bool ansi = false);
// The mark a list item shows in front: its number ("2.") or a bullet; empty outside a list.
QString ListMark(const QTextBlock& block);
// Windows-1252 ("?" for characters without a byte) or UTF-16LE with BOM.
QByteArray DocumentTextBytes(const QTextDocument* doc, bool unicode);

// The document (a copy: its paragraph marks' formats are cleared) as HTML with
// style attributes: a list item's paragraph mark, which the editor shows only on
// an empty item, lends its format to no text, and each item has one style. As a
// fragment it carries the fragment marks of clipboard HTML.
QString DocumentCssHtml(QTextDocument* copy, bool asFragment = false);

// Plain HTML of our own writer (style attributes for highlights alone); `pictureAddress` gives
// the address written for a document picture name.
QByteArray DocumentFileHtml(const QTextDocument* doc, const QString& title,
                             const std::function<QString(const QString&)>& pictureAddress);

// Writes the HTML and its pictures. Pictures go into `pictureFolder`
// (absolute) as prefix + n + "." + extension and are referred to by
// `relativePrefix` + n + "." + extension. False on any write error (the
// HTML file is replaced only as a whole).
struct THtmlExportResult {
    QStringList PictureFiles;
};
bool ExportHtmlFile(const QTextDocument* doc, const QString& fileName, bool css, const QString& title,
                    const QString& pictureFolder, const QString& relativePrefix, const QString& filePrefix,
                    THtmlExportResult* result = nullptr);

// Writes bytes as a whole (temporary file and rename); a read-only target is
// refused. False on failure; the old file stays as it was.
bool WriteWholeFile(const QString& fileName, const QByteArray& bytes);
// The file's bytes when it is a regular file of at most `limit` bytes.
bool ReadCappedFile(const QString& fileName, qint64 limit, QByteArray& bytes);
