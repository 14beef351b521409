// Stored texts turned into long-text bodies; the editor presets and default font.
#include "longtext/editor/textconvert.h"

#include <QBuffer>
#include <QFont>
#include <QTextDocument>
#include <QTextEdit>

#include "foundation/messagebox.h"
#include "foundation/rtfreader.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/storage/l2body.h"
#include "longtext/storage/l2order.h"
#include "platform/colors.h"
#include "platform/textcodec.h"

namespace {

// Turns stored bytes into a long-text body and gives editors their drop formats, font and text
// colour. StoredTextKind looks at the first bytes and the converter takes one of three paths: a
// body is read and written anew, RTF goes through a QTextDocument without an editor, and other
// bytes are decoded to a string and handed to PlainTextToBody. The result replaces the content of
// the caller's buffer; ConvertTextToBody puts a buffer of its own around the same steps.
const QByteArray kBodyTag("TVLTBODY");

QString DecodeStoredText(const QByteArray& bytes)
{
    // An odd last byte is dropped, since n counts whole pairs. Little endian 41 00 gives (0x00 <<
    // 8) | 0x41, the letter A; big endian needs 00 41 for the same.
    const auto utf16 = [](const QByteArray& b, bool bigEndian) {
        QString s;
        const qsizetype n = b.size() / 2;
        s.reserve(n);
        for (qsizetype i = 0; i < n; ++i) {
            const uchar first = uchar(b.at(2 * i)), second = uchar(b.at(2 * i + 1));
            s += QChar(bigEndian ? char16_t((first << 8) | second) : char16_t((second << 8) | first));
        }
        return s;
    };
    if (bytes.startsWith("\xFF\xFE"))
        return utf16(bytes.mid(2), false);
    if (bytes.startsWith("\xFE\xFF"))
        return utf16(bytes.mid(2), true);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // UTF-8 when every sequence is whole (also the last one), else Windows-1252.
    const QString utf8 = QString::fromUtf8(bytes);
    // fromUtf8 puts U+FFFD in place of broken sequences, so one in the result counts as damage
    // unless the bytes themselves hold it as EF BF BD. The bytes 4D FC 6C are not UTF-8 and are
    // read as Windows-1252, giving "Mül".
    const bool valid = !utf8.contains(QChar::ReplacementCharacter) || bytes.contains("\xEF\xBF\xBD");
    return valid && IsValidUtf8(bytes) ? utf8 : FromWin1252(bytes);
}

// Gives bytes.size() for empty or wholly blank input, which makes mid() at the callers return
// nothing.
qsizetype FirstNonBlank(const QByteArray& bytes)
{
    qsizetype i = 0;
    while (i < bytes.size() && (bytes.at(i) == ' ' || bytes.at(i) == '\t' || bytes.at(i) == '\r' ||
                                bytes.at(i) == '\n'))
        ++i;
    return i;
}

QByteArray RtfToBody(const QByteArray& rtf, const QFont& font, bool noMargins)
{
    // A document without layout reads the RTF several times faster than an editor.
    QTextDocument doc;
    doc.setUndoRedoEnabled(false);
    doc.setDefaultFont(font);
    SetPageMargins(&doc, noMargins ? 0 : 5);   // set while empty: cheap
    QBuffer in;
    in.setData(rtf);
    in.open(QIODevice::ReadOnly);
    TPictureReadingBudget budget;
    int leftOut = 0;
    int beyondCount = 0;
    QString refused;
    if (!StreamRtfIntoDocument(
            &doc, &in, [&doc, &budget](const QByteArray& bytes) { return AddOutsidePicture(&doc, bytes, budget); },
            &leftOut, &refused, &beyondCount)) {
        // the stored text stays as it is; what is shown of it is empty, and says why
        if (!refused.isEmpty())
            SBShowMessage(refused, QString(), QStringLiteral("Fehler"));
        return PlainTextToBody(QString(), font, !noMargins);
    }
    ShowPicturesLeftOut(leftOut, budget, beyondCount);
    return BodyBytes(&doc);
}

} // namespace

TRVTextRVFConverter::TRVTextRVFConverter(QBuffer* stream, bool noMargins, const QFont* font)
{
    // data() gives the whole buffer wherever the stream stands, so the caller need not rewind it
    // first.
    const QByteArray bytes = stream->data();
    const QFont textFont = font ? *font : QFont(QStringLiteral("Arial"), 10);
    QByteArray body;
    const TStoredText kind = StoredTextKind(bytes);
    if (kind == TStoredText::Body) {
        body = bytes;
    } else if (kind == TStoredText::Rtf) {
        body = RtfToBody(bytes.mid(FirstNonBlank(bytes)), textFont, noMargins);
    } else {
        QString text = DecodeStoredText(bytes);
        // Pairs go first: were lone carriage returns replaced before them, "a\r\nb" would get two
        // line breaks instead of one.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        text.replace(QChar(0), QChar(' '));
        body = PlainTextToBody(text, textFont, !noMargins);
    }
    if (kind == TStoredText::Body) {
        // Read back so that margins apply and a damaged body leaves an empty document.
        TL2Document doc;
        TL2BodyExtras extras;
        QBuffer in(&body);
        in.open(QIODevice::ReadOnly);
        if (ReadBody(&in, &doc, &extras) != TBodyRead::Ok) {
            // A read that fails may have filled the document in part, so both the text and the
            // extras are reset before writing.
            doc.clear();
            extras = {};
        }
        if (noMargins)
            SetPageMargins(&doc, 0);
        body = BodyBytes(&doc, extras);
    }
    // QBuffer refuses setData while it is open, hence close, set and reopen in this order.
    stream->close();
    stream->setData(body);
    stream->open(QIODevice::ReadWrite);
    stream->seek(0);
}

// The body tag must stand at the very first byte, while RTF may follow blanks: "\r\n{\rtf1" has
// its first non-blank at 2 and counts as RTF. Empty input is Text.
TStoredText StoredTextKind(const QByteArray& bytes)
{
    if (bytes.startsWith(kBodyTag))
        return TStoredText::Body;
    return bytes.mid(FirstNonBlank(bytes), 5) == "{\\rtf" ? TStoredText::Rtf : TStoredText::Text;
}

QByteArray ConvertTextToBody(const QByteArray& bytes, bool noMargins, const QFont* font)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadWrite);
    TRVTextRVFConverter(&buf, noMargins, font);
    return buf.data();
}

void PresetLongTextEditor(TLongTextEdit* editor)
{
    editor->AcceptDragDropFormats = {QLatin1String(kLongTextMimeType),
                                     QStringLiteral("text/rtf"),
                                     QStringLiteral("application/rtf"),
                                     QStringLiteral("text/plain"),
                                     QStringLiteral("image/png"),
                                     QStringLiteral("image/jpeg"),
                                     QStringLiteral("image/bmp"),
                                     QStringLiteral("application/x-qt-image"),
                                     QStringLiteral("text/uri-list")};
    editor->setAcceptRichText(true);
}

TFontInfo ResetStyleSheets(const QList<QTextEdit*>& styles, const TDefaultFont& defaultFont)
{
    QFont font(defaultFont.Name, defaultFont.Size > 0 ? defaultFont.Size : 10);
    // Style is a set of bits: 5 is 1 + 4, bold and underlined. The result keeps the lowest four,
    // so 21 comes back as 5.
    font.setBold(defaultFont.Style & 1);
    font.setItalic(defaultFont.Style & 2);
    font.setUnderline(defaultFont.Style & 4);
    font.setStrikeOut(defaultFont.Style & 8);
    for (QTextEdit* editor : styles) {
        if (!editor)
            continue;
        editor->document()->setDefaultFont(font);
        QPalette pal = editor->palette();
        pal.setColor(QPalette::Text, ToQColor(defaultFont.Color));
        editor->setPalette(pal);
    }
    // These values come from the font built here, not from an editor, so an empty list gives them
    // too.
    return TFontInfo{font.family(), font.pointSize(), defaultFont.Color, defaultFont.Style & 15};
}
