// The list font setting, and list texts turned into RTF in that font.
#include "documents/gridprinter.h"

#include <QBuffer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "foundation/messagebox.h"
#include "foundation/rtfreader.h"
#include "foundation/rtfwriter.h"
#include "foundation/usermode.h"
#include "platform/colors.h"
#include "platform/numfmt.h"
#include "platform/textcodec.h"

namespace {
const QString kListFontKey = QStringLiteral("TFGridPrinterClass.Text.Default.Font");
// In the order ParseListFont reads: family, size, colour, style.
const QString kListFontDefault = QStringLiteral("TAHOMA,10,clblack,bold");
// Every group closes, none closes early (escaped braces skipped).
bool GroupsBalanced(const QString& rtf)
{
    // The depth must not fall below 0 on the way, as "}{" would also end at 0.
    int depth = 0;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const QChar c = rtf.at(i);
        if (c == QLatin1Char('\\'))
            ++i;
        else if (c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char('}') && --depth < 0)
            return false;
    }
    return depth == 0;
}

} // namespace

TGridListFont ParseListFont(const QString& setting)
{
    TGridListFont result;
    const QStringList parts = setting.split(QLatin1Char(','));
    // A missing part reads as empty, so a shortened setting works too: "Arial" alone gives that
    // family in 10 points and not bold.
    const auto part = [&](int i) { return i < parts.size() ? parts[i].trimmed() : QString(); };
    result.Font.setFamily(part(0));
    int size = 0;
    // Text that is no number, 0 and negative sizes all give 10.
    result.Font.setPointSize(TryStrToInt(part(1), size) && size > 0 ? size : 10);
    if (!part(2).isEmpty()) {
        TColor color = tcolor::clBlack;
        // Family and size are already set at this point and are kept; the style part is no longer
        // read. An empty colour, in contrast, is skipped and the style still counts.
        if (!TryStringToColor(part(2), color))
            return result;   // an invalid colour ends the reading
        result.Color = ToQColor(color);
    }
    result.Font.setBold(part(3).contains(QLatin1String("bold"), Qt::CaseInsensitive));
    return result;
}

TGridListFont ReadListFont()
{
    return ParseListFont(UserModeReadString(kListFontKey, kListFontDefault, QString(), true));
}

namespace {

// The pictures in the document.
int Pictures(const QTextDocument& document)
{
    int pictures = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                pictures += int(it.fragment().length());
    // Each picture takes up one character, and neighbouring pictures of the same format can share
    // a fragment, so the length is added and not just 1.
    return pictures;
}

} // namespace

// Both kinds of text are loaded into one document, which then gets the list font and is written
// out as RTF. When RTF input is turned down, the result is empty and Stream is not touched.
QString PlainTextToRtf(const QString& Text, QIODevice* Stream, QString* notRead, QString* leftOut)
{
    // Serves only to hold the document and is never shown. Being a widget, it needs a running
    // QApplication and the GUI thread.
    QTextEdit edit;
    // Only a text that begins exactly like this is read as RTF; with a blank in front it is taken
    // as plain text, control words included.
    if (Text.startsWith(QLatin1String("{\\rtf"))) {
        if (!GroupsBalanced(Text)) {
            if (notRead)
                *notRead = QStringLiteral("Der RTF-Text ist unvollständig: Seine Gruppen sind nicht richtig "
                                          "geschlossen.");
            return QString();
        }
        // The buffer reads directly from this array, which therefore has to outlive it.
        QByteArray bytes = ToWin1252(Text);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QString refused;
        QString left;
        if (!StreamRtfIntoRichEdit(&edit, &buffer, &refused, &left)) {
            if (notRead)
                *notRead = refused.isEmpty() ? QStringLiteral("Der RTF-Text kann nicht gelesen werden.") : refused;
            else if (!refused.isEmpty())
                SBShowMessage(refused, QString(), QStringLiteral("Fehler"));
            return QString();
        }
        // the RTF of the list holds no pictures: those read go too
        if (const int taken = Pictures(*edit.document()); taken > 0)
            left += QStringLiteral("%1%2 Bild(er) des Textes wurden nicht übernommen: Der Text über oder unter "
                                   "einer Liste nimmt keine Bilder auf.")
                        .arg(left.isEmpty() ? QString() : QStringLiteral("\n"))
                        .arg(taken);
        if (leftOut)
            *leftOut = left;
        else if (!left.isEmpty())
            SBShowMessage(left, QString(), QStringLiteral("Hinweis"));
    } else {
        QString plain = Text;
        // CR LF goes first, otherwise each pair would turn into two line breaks.
        plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        edit.setPlainText(plain);
    }
    const TGridListFont listFont = ReadListFont();
    // Only family, size, weight and colour are set. Merging replaces just these, so italics or
    // underlining read from an RTF text remain, while its own bold gives way to the setting.
    QTextCharFormat format;
    format.setFontFamilies({listFont.Font.family()});
    format.setFontPointSize(listFont.Font.pointSizeF());
    format.setFontWeight(listFont.Font.bold() ? QFont::Bold : QFont::Normal);
    format.setForeground(listFont.Color);
    QTextCursor cursor(edit.document());
    cursor.select(QTextCursor::Document);
    cursor.mergeCharFormat(format);
    const QByteArray rtf = DocumentToRtf(*edit.document());
    if (Stream) {
        Stream->write(rtf);
        // Back to the start, so the caller can read at once. The stream must be open for writing
        // and allow seeking.
        Stream->seek(0);
    }
    // Latin-1 maps each byte to one character, so the string matches the bytes written to the
    // stream.
    return QString::fromLatin1(rtf);
}
