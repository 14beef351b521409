#include "documents/sending/addresslines.h"

#include <QRegularExpression>

void ClearInstruction(TSDObject& instruction)
{
    instruction = TSDObject{};
    instruction.Priority = 1;
}

QString BuildAddressBlock(const TSDObject& instruction)
{
    TEmailLineParser p;
    const QString crlf = QStringLiteral("\r\n");
    return "to=" + p.FormatAddressList(instruction.ToAddresses) + crlf
         + "cc=" + p.FormatAddressList(instruction.CcAddresses) + crlf
         + "bcc=" + p.FormatAddressList(instruction.BccAddresses) + crlf
         + "ac=" + instruction.AccountName + crlf
         + "autobcc=" + p.FormatAddressList(instruction.AutoBcc) + crlf;
}

QString TEmailLineParser::Normalize(const QString& text)
{
    QString s = text;
    s.replace(',', ' ');
    s.removeIf([](QChar c) { return c == '<' || c == '>' || c == '"'; });
    return s;
}

void TEmailLineParser::SplitWords(const QString& text)
{
    words_.clear();
    int start = 0;
    while (start < text.size()) {
        int blank = text.indexOf(' ', start);
        if (blank < 0)
            blank = int(text.size());
        words_ << text.mid(start, blank - start);
        start = blank + 1;
    }
}

int TEmailLineParser::FirstInvalid(const QStringList& values, int last)
{
    for (int i = 0; i <= last && i < values.size(); ++i) {
        const QString v = Normalize(values.at(i));
        SplitWords(v);
        if (!v.contains('@')) {
            if (!words_.isEmpty())
                return i;
            continue;
        }
        for (const QString& w : std::as_const(words_))
            if (w == QLatin1String("@"))
                return i;
    }
    return -1;
}

QString TEmailLineParser::FormatAddressList(const QString& text)
{
    SplitWords(Normalize(text));
    QString out;
    qsizetype afterLast = -1;
    for (const QString& w : std::as_const(words_)) {
        if (w.contains('@')) {
            out += " <" + w + ">,";
            afterLast = out.size();
        } else if (!w.isEmpty()) {
            out += ' ' + w;
        }
    }
    if (out.endsWith(','))
        out.chop(1);
    else if (afterLast > 0)
        out.truncate(afterLast - 1);
    static const QRegularExpression blanks(QStringLiteral(" {2,}"));
    return out.trimmed().replace(blanks, QStringLiteral(" "));
}

void TEmailLineParser::SplitFirstAddress(const QString& text, QString& first, QString& rest)
{
    SplitWords(Normalize(text));
    QStringList pieces;
    QString piece;
    for (const QString& w : std::as_const(words_)) {
        piece += piece.isEmpty() ? w : ' ' + w;
        if (w.contains('@')) {
            pieces << piece.trimmed();
            piece.clear();
        }
    }
    first = pieces.value(0);
    rest = pieces.mid(1).join(' ');
}
