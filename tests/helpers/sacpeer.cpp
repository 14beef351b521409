// Reads an account file as the suite's mail program does, with its own splitting:
//   sacpeer <file> [key]
// prints the outgoing server, user and password of the first line, one a line.
#include "foundation/cipher.h"
#include "platform/textcodec.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <cstdio>

namespace {

// The quoted values of one line: "value","value",...
QList<QByteArray> SplitLine(const QByteArray& line)
{
    QList<QByteArray> values;
    // A field that doesn't open with a quote ends the split there, so a malformed line gives too
    // few values and the count check in main catches it.
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i] != '"')
            break;
        QByteArray value;
        ++i;
        while (i < line.size()) {
            if (line[i] == '"') {
                // A doubled quote inside a value stands for one quote and a single one closes the
                // value: "a""b" gives a"b.
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    value += '"';
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            value += line[i++];
        }
        values << value;
        if (i < line.size() && line[i] == ',')
            ++i;
    }
    return values;
}

// Turns %0, %n, %c and %% into NUL, line feed, carriage return and percent in one pass, so "%%n"
// becomes the text "%n" and not a line feed. Any other pair, and a percent at the very end, stays
// as it is.
QByteArray Unescape(const QByteArray& s)
{
    QByteArray out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 1 < s.size()) {
            const char d = s[i + 1];
            if (d == '0' || d == 'n' || d == 'c' || d == '%') {
                out += d == '0' ? '\0' : d == 'n' ? '\n' : d == 'c' ? '\r' : '%';
                ++i;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 3;
    const QByteArray key = argc > 2 ? QByteArray(argv[2]) : QByteArray("k4mw2t7qe");
    const QByteArray data = file.readAll();
    // The line end is searched before quotes are looked at, so a raw CR LF inside a value would
    // cut the line too.
    const qsizetype end = data.indexOf("\r\n");
    if (end < 0)
        return 4;
    const QList<QByteArray> values = SplitLine(data.left(end));
    // The exact count also keeps the fixed indexes below within range.
    if (values.size() != 37)
        return 5;
    // The escapes lie around the encrypted bytes, so they must be undone before decrypting.
    const QByteArray password = DecryptBytes(Unescape(values[9]), key);
    std::printf("%s\n%s\n%s\n", FromWin1252(Unescape(values[6])).toUtf8().constData(),
                FromWin1252(Unescape(values[7])).toUtf8().constData(), FromWin1252(password).toUtf8().constData());
    return 0;
}
