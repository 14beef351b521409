// Round-trip properties of the stored formats, shared by the fuzz targets and the
// tests over their stored inputs: what a reader accepts, its writer writes back in a
// form that reads back equal, and the same bytes a second time. Each check gives an
// empty text when the property holds, else what broke.
#pragma once
#include "foundation/csvreader.h"
#include "foundation/rtfreader.h"
#include "foundation/rtfwriter.h"
#include "foundation/variantstream.h"
#include "platform/stream/componentstream.h"

#include <QBuffer>
#include <QImage>
#include <QUrl>
#include <QTextDocument>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace roundtrip {

inline QString ComponentStream(const QByteArray& bytes)
{
    TStreamObject o;
    if (!ReadComponentStream(bytes, o))
        return QString();
    const QByteArray again = WriteComponentStream(o);
    TStreamObject back;
    QString error;
    if (!ReadComponentStream(again, back, &error))
        return QStringLiteral("written stream refused: ") + error;
    if (!(back == o))
        return QStringLiteral("written stream reads back different");
    if (WriteComponentStream(back) != again)
        return QStringLiteral("second write differs");
    return QString();
}

// Rows of a stored CSV file: every field unquoted and unescaped.
using CsvRows = std::vector<QStringList>;

inline CsvRows ReadCsvRows(const QByteArray& bytes, char delimiter, bool quoteEscape)
{
    CsvRows rows;
    TCSVReader r(bytes, delimiter);
    r.First();
    while (!r.Eof()) {
        QStringList row;
        for (int i = 0; i < r.FieldCount(); ++i)
            row << (quoteEscape ? UnescapeCsvFieldQ(r.GetField(i)) : UnescapeCsvField(r.GetField(i)));
        rows.push_back(row);
        r.Next();
    }
    return rows;
}

inline QByteArray WriteCsvRows(const CsvRows& rows, char delimiter, bool quoteEscape)
{
    QString text;
    for (const QStringList& row : rows) {
        QStringList fields;
        for (const QString& v : row)
            fields << QuoteCsvField(quoteEscape ? EscapeCsvFieldQ(v) : EscapeCsvField(v), true);
        text += fields.join(QLatin1Char(delimiter)) + QLatin1String("\r\n");
    }
    return text.toUtf8();
}

inline QString Csv(const QByteArray& bytes)
{
    for (char delimiter : {',', ';', '\t'})
        for (bool quoteEscape : {false, true}) {
            const CsvRows rows = ReadCsvRows(bytes, delimiter, quoteEscape);
            const QByteArray again = WriteCsvRows(rows, delimiter, quoteEscape);
            const CsvRows back = ReadCsvRows(again, delimiter, quoteEscape);
            if (back != rows)
                return QStringLiteral("rows read back different (delimiter %1)").arg(int(delimiter));
            if (WriteCsvRows(back, delimiter, quoteEscape) != again)
                return QStringLiteral("second write differs (delimiter %1)").arg(int(delimiter));
        }
    return QString();
}

inline std::unique_ptr<TInternalMessage> ReadMessage(const QByteArray& bytes)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    return ReadInternalMessage(&buf);
}

inline QByteArray WriteMessage(const TInternalMessage& m)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    WriteInternalMessage(m, &buf);
    return buf.data();
}

// The message record, and the variants one after another as the long-text files hold them.
inline QString VariantStream(const QByteArray& bytes)
{
    const auto m = ReadMessage(bytes);
    const QByteArray again = WriteMessage(*m);
    const auto back = ReadMessage(again);
    if (!(*back == *m))
        return QStringLiteral("message reads back different");
    if (WriteMessage(*back) != again)
        return QStringLiteral("second write of the message differs");

    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    TVariant2StreamConverter reader(&in);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TVariant2StreamConverter writer(&out);
    std::vector<TVariant> values;
    try {
        while (!in.atEnd()) {
            TVariant v;
            reader.ReadVariant(QStringLiteral("v"), v);
            values.push_back(v);
        }
    } catch (const EVariantError&) {
    }
    try {
        for (const TVariant& v : values)
            writer.WriteVariant(QStringLiteral("v"), v);
    } catch (const EVariantError& e) {
        return QStringLiteral("variant not written: ") + e.Text();
    }
    QBuffer in2;
    in2.setData(out.data());
    in2.open(QIODevice::ReadOnly);
    TVariant2StreamConverter reader2(&in2);
    QBuffer out2;
    out2.open(QIODevice::WriteOnly);
    TVariant2StreamConverter writer2(&out2);
    for (size_t i = 0; i < values.size(); ++i) {
        TVariant v;
        try {
            reader2.ReadVariant(QStringLiteral("v"), v);
            writer2.WriteVariant(QStringLiteral("v"), v);
        } catch (const EVariantError& e) {
            return QStringLiteral("written variant %1 refused: ").arg(i) + e.Text();
        }
        if (v != values[i])
            return QStringLiteral("variant %1 reads back different").arg(i);
    }
    if (!in2.atEnd())
        return QStringLiteral("bytes left after the written variants");
    if (out2.data() != out.data())
        return QStringLiteral("second write of the variants differs");
    return QString();
}

// RTF, laid out: the text of what reads comes back through either writer, and the
// writer's bytes settle after one round. Pictures are taken as the editor takes
// them: those that decode; the plain writer leaves them out. A text ends as the
// editor opens it: with the paragraph its last mark closes.
inline bool ReadRtfBytes(QByteArray bytes, QTextDocument& doc)
{
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    int pictures = 0;
    const bool read = StreamRtfIntoDocument(&doc, &in, [&doc, &pictures](const QByteArray& picture) {
        QImage image;
        if (!image.loadFromData(picture))
            return QString();
        const QString name = QStringLiteral("rtfpic/%1").arg(++pictures);
        doc.addResource(QTextDocument::ImageResource, QUrl(name), picture);
        return name;
    });
    DropParagraphAfterFinalMark(&doc, bytes);
    doc.setTextWidth(600);
    (void)doc.size();
    return read;
}

inline QByteArray WriteRtfBytes(const QTextDocument& doc)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    WriteRtf(doc, &out);
    return bytes;
}

inline QString Rtf(const QByteArray& bytes)
{
    QTextDocument doc;
    if (!ReadRtfBytes(bytes, doc))
        return QString();
    const QByteArray written = WriteRtfBytes(doc);
    QTextDocument back;
    if (!ReadRtfBytes(written, back))
        return QStringLiteral("written RTF refused");
    if (back.toPlainText() != doc.toPlainText())
        return QStringLiteral("written RTF reads back different");
    QTextDocument plain;
    const QString withoutPictures = doc.toPlainText().remove(QChar::ObjectReplacementCharacter);
    if (!ReadRtfBytes(DocumentToRtf(doc), plain) || plain.toPlainText() != withoutPictures)
        return QStringLiteral("RTF of the plain writer reads back different");
    const QByteArray again = WriteRtfBytes(back);
    QTextDocument third;
    if (!ReadRtfBytes(again, third) || WriteRtfBytes(third) != again)
        return QStringLiteral("written RTF does not settle");
    return QString();
}

} // namespace roundtrip
