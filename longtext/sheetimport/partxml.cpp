// XML of a workbook part fed to QXmlStreamReader piece by piece.
#include "longtext/sheetimport/partxml.h"

#include "longtext/sheetimport/sheetbook.h"

namespace {

[[noreturn]] void Fail()
{
    throw ESheetImport(TSheetError::NotReadable);
}

} // namespace

TPartXml::TPartXml(std::function<bool(QByteArray&)> read) : read_(std::move(read)) {}

// Hands over pieces: as many bytes as the token at hand has already taken, at least one
// piece. QXmlStreamReader scans a comment or CDATA section that is still open again from
// its start each time, so growing runs keep its work in step with the token's bytes.
// False when the part has nothing more.
bool TPartXml::Feed()
{
    if (fedSinceToken_ > kMaxXmlTokenBytes)
        throw ESheetImport(TSheetError::TooLarge);
    const qsizetype want = qMax<qsizetype>(1, qMin(fedSinceToken_, kMaxXmlTokenBytes + 1 - fedSinceToken_));
    qsizetype got = 0;
    QByteArray piece;
    while (got < want && !drained_) {
        piece.clear();
        if (!read_(piece)) {
            drained_ = true;
            break;
        }
        got += piece.size();
        reader_.addData(piece);
    }
    fedSinceToken_ += got;
    return got > 0;
}

// The next token, handing over pieces as the reader runs out of them.
QXmlStreamReader::TokenType TPartXml::Token()
{
    for (;;) {
        const QXmlStreamReader::TokenType token = reader_.readNext();
        if (token != QXmlStreamReader::Invalid) {
            fedSinceToken_ = 0;
            switch (token) {
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                Fail();
            case QXmlStreamReader::StartElement:
                if (++depth_ > kMaxXmlDepth)
                    Fail();
                break;
            case QXmlStreamReader::EndElement:
                rootClosed_ = --depth_ == 0;
                break;
            default:
                break;
            }
            return token;
        }
        if (reader_.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            Fail();
        if (!Feed()) {
            // Only what may follow the root element is left open: the document is read.
            if (rootClosed_)
                return QXmlStreamReader::EndDocument;
            Fail();
        }
    }
}

bool TPartXml::Next()
{
    while (!done_) {
        switch (Token()) {
        case QXmlStreamReader::StartElement:
        case QXmlStreamReader::EndElement:
            return true;
        case QXmlStreamReader::EndDocument:
            done_ = true;
            break;
        default:
            break;
        }
    }
    return false;
}

bool TPartXml::Start(QLatin1StringView localName) const
{
    return !done_ && reader_.isStartElement() && reader_.name() == localName;
}

bool TPartXml::End(QLatin1StringView localName) const
{
    return !done_ && reader_.isEndElement() && reader_.name() == localName;
}

QString TPartXml::Attr(QLatin1StringView name) const
{
    if (done_ || !reader_.isStartElement())
        return QString();
    return reader_.attributes().value(name).toString();
}

QString TPartXml::PrefixedAttr(QLatin1StringView localName) const
{
    if (done_ || !reader_.isStartElement())
        return QString();
    for (const QXmlStreamAttribute& a : reader_.attributes()) {
        if (!a.prefix().isEmpty() && a.name() == localName)
            return a.value().toString();
    }
    return QString();
}

// Gathered from the element's own Characters tokens (CDATA sections among them); a
// text that ended in one piece and goes on in the next comes as one token.
QString TPartXml::Text()
{
    if (done_ || !reader_.isStartElement())
        return QString();
    const int depth = depth_;
    QString text;
    while (depth_ >= depth) {
        const QXmlStreamReader::TokenType token = Token();
        if (token == QXmlStreamReader::EndDocument)
            Fail();
        if (token == QXmlStreamReader::Characters && depth_ == depth) {
            text += reader_.text();
            if (text.size() > kMaxXmlTextChars)
                throw ESheetImport(TSheetError::TooLarge);
        }
    }
    return text;
}
