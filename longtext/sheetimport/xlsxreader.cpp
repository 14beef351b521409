// Excel 2007 workbooks (.xlsx) read from their ZIP package.
#include "longtext/sheetimport/xlsxreader.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QUrl>
#include <QXmlStreamReader>

#include "longtext/sheetimport/libgsf.h"
#include "longtext/sheetimport/sheetcells.h"
#include "platform/numfmt.h"

namespace {

[[noreturn]] void Fail()
{
    throw ESheetImport(TSheetError::NotReadable);
}

// The ZIP package; parts by their path from the root ("xl/workbook.xml").
class Package {
public:
    explicit Package(const QString& fileName)
    {
        const TLibGsf& gsf = LibGsf();
        file_.p = gsf.gsf_input_stdio_new(QFile::encodeName(fileName).constData(), nullptr);
        if (!file_.p)
            Fail();
        zip_.p = gsf.gsf_infile_zip_new(file_.p, nullptr);
        if (!zip_.p) {
            // A password-protected workbook is an OLE2 file holding the enciphered package.
            gsf.gsf_input_seek(file_.p, 0, G_SEEK_SET);
            GObjectPtr<GsfInfile> ole(gsf.gsf_infile_msole_new(file_.p, nullptr));
            if (ole.p) {
                GObjectPtr<GsfInput> package(gsf.gsf_infile_child_by_name(ole.p, "EncryptedPackage"));
                if (package.p)
                    throw ESheetImport(TSheetError::Encrypted);
            }
            Fail();
        }
    }
    // False when the part is missing; a part unpacking past the limit or cut is an error.
    bool Read(const QString& path, QByteArray& bytes)
    {
        const TLibGsf& gsf = LibGsf();
        const QList<QByteArray> names = path.toUtf8().split('/');
        std::vector<const char*> list;
        for (const QByteArray& n : names)
            list.push_back(n.constData());
        list.push_back(nullptr);
        GObjectPtr<GsfInput> part(gsf.gsf_infile_child_by_aname(zip_.p, list.data()));
        if (!part.p)
            return false;
        if (gsf.g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(part.p), gsf.gsf_infile_get_type())
            && gsf.gsf_infile_num_children(reinterpret_cast<GsfInfile*>(part.p)) >= 0)
            return false;   // a folder
        const gsf_off_t size = gsf.gsf_input_size(part.p);
        if (size < 0 || size > kMaxSheetPartBytes)
            Fail();
        bytes.resize(qsizetype(size));
        if (size > 0 && !gsf.gsf_input_read(part.p, size_t(size), reinterpret_cast<guint8*>(bytes.data())))
            Fail();
        return true;
    }

private:
    GObjectPtr<GsfInput> file_;
    GObjectPtr<GsfInfile> zip_;
};

// Forward-only XML without DTDs and with bounded nesting.
class Xml {
public:
    explicit Xml(const QByteArray& bytes) : r_(bytes) {}
    // False at the document's end.
    bool Next()
    {
        switch (r_.readNext()) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
        case QXmlStreamReader::Invalid:
            Fail();
        case QXmlStreamReader::StartElement:
            if (++depth_ > kMaxXmlDepth)
                Fail();
            return true;
        case QXmlStreamReader::EndElement:
            --depth_;
            return true;
        case QXmlStreamReader::EndDocument:
            return false;
        default:
            return true;
        }
    }
    bool Start(QLatin1StringView name) const { return r_.isStartElement() && r_.name() == name; }
    bool End(QLatin1StringView name) const { return r_.isEndElement() && r_.name() == name; }
    QStringView Attr(QLatin1StringView name) const { return r_.attributes().value(name); }
    // The text of the element just started; the reader stands on its end.
    QString Text()
    {
        QString text = r_.readElementText(QXmlStreamReader::SkipChildElements);
        if (r_.hasError())
            Fail();
        --depth_;
        return text;
    }
    const QXmlStreamReader& Reader() const { return r_; }

private:
    QXmlStreamReader r_;
    int depth_ = 0;
};

// "_x000D_" and the like stand for characters XML cannot carry.
QString Unescape(QString text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('_') && i + 6 < text.size() && text.at(i + 1) == QLatin1Char('x') &&
            text.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
            const uint code = text.mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

// "xl/" + target, with "." and ".." resolved; absolute targets from the root.
QString ResolvePart(const QString& base, const QString& target)
{
    const QString decoded = QUrl::fromPercentEncoding(target.toUtf8());
    const QString joined = decoded.startsWith(QLatin1Char('/')) ? decoded.mid(1) : base + decoded;
    QStringList parts;
    for (const QString& p : joined.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String("."))
            continue;
        if (p == QLatin1String("..")) {
            if (parts.isEmpty())
                Fail();
            parts.removeLast();
            continue;
        }
        parts << p;
    }
    if (parts.isEmpty())
        Fail();
    return parts.join(QLatin1Char('/'));
}

// "AB12" -> row 11, column 27 (from 0); past XFD1048576 refused.
void ParseRef(QStringView ref, int& row, int& col)
{
    qsizetype i = 0;
    int c = 0;
    while (i < ref.size() && ref.at(i).isLetter()) {
        const char16_t ch = ref.at(i).toUpper().unicode();
        if (ch < u'A' || ch > u'Z' || i >= 3)
            Fail();
        c = c * 26 + (ch - u'A' + 1);
        ++i;
    }
    qint64 r = 0;
    const qsizetype digits = i;
    while (i < ref.size() && ref.at(i).isDigit() && i - digits < 8) {
        r = r * 10 + (ref.at(i).unicode() - u'0');
        ++i;
    }
    if (c == 0 || i == digits || i != ref.size() || r < 1 || r > kMaxSheetRows || c > kMaxSheetCols)
        Fail();
    row = int(r - 1);
    col = c - 1;
}

struct Relation {
    QString type;
    QString target;
};

QHash<QString, Relation> ReadRelations(const QByteArray& bytes, const QString& base)
{
    QHash<QString, Relation> rels;
    Xml x(bytes);
    while (x.Next()) {
        if (!x.Start(QLatin1StringView("Relationship")))
            continue;
        if (x.Attr(QLatin1StringView("TargetMode")) == QLatin1String("External"))
            continue;
        const QString id = x.Attr(QLatin1StringView("Id")).toString();
        const QString target = x.Attr(QLatin1StringView("Target")).toString();
        if (id.isEmpty() || target.isEmpty())
            continue;
        rels.insert(id, Relation { x.Attr(QLatin1StringView("Type")).toString(), ResolvePart(base, target) });
    }
    return rels;
}

QString RelationOfType(const QHash<QString, Relation>& rels, QLatin1StringView suffix, const QString& fallback)
{
    for (const Relation& r : rels) {
        if (r.type.endsWith(suffix))
            return r.target;
    }
    return fallback;
}

// Text of a shared or inline string: plain, or the runs' texts; phonetic hints left out.
// Called on the start of "si" or "is"; returns on its end.
QString StringItem(Xml& x, QLatin1StringView element)
{
    QString text;
    int phonetic = 0;
    while (x.Next()) {
        if (x.End(element))
            break;
        if (x.Start(QLatin1StringView("rPh")))
            ++phonetic;
        else if (x.End(QLatin1StringView("rPh")))
            --phonetic;
        else if (x.Start(QLatin1StringView("t"))) {
            const QString piece = x.Text();
            if (phonetic == 0)
                text += piece;
        }
    }
    return Unescape(text);
}

struct Book {
    bool date1904 = false;
    std::vector<QString> strings;
    std::vector<TDateKind> xfKind;
    qint64 cellsHeld = 0;

    TDateKind KindOf(int xf) const
    {
        return xf >= 0 && size_t(xf) < xfKind.size() ? xfKind[size_t(xf)] : TDateKind::None;
    }
};

void ReadStyles(const QByteArray& bytes, Book& book)
{
    QHash<int, QString> codes;
    std::vector<int> xfFormat;
    bool inCellXfs = false;
    Xml x(bytes);
    while (x.Next()) {
        if (x.Start(QLatin1StringView("numFmt"))) {
            codes.insert(x.Attr(QLatin1StringView("numFmtId")).toInt(),
                         x.Attr(QLatin1StringView("formatCode")).toString());
        } else if (x.Start(QLatin1StringView("cellXfs"))) {
            inCellXfs = true;
        } else if (x.End(QLatin1StringView("cellXfs"))) {
            inCellXfs = false;
        } else if (inCellXfs && x.Start(QLatin1StringView("xf"))) {
            xfFormat.push_back(x.Attr(QLatin1StringView("numFmtId")).toInt());
        }
    }
    QHash<int, TDateKind> byFormat;
    for (int id : xfFormat) {
        auto it = byFormat.constFind(id);
        if (it == byFormat.constEnd())
            it = byFormat.insert(id, NumberFormatDateKind(id, codes.value(id)));
        book.xfKind.push_back(*it);
    }
}

void ReadSharedStrings(const QByteArray& bytes, Book& book)
{
    Xml x(bytes);
    while (x.Next()) {
        if (x.Start(QLatin1StringView("si")))
            book.strings.push_back(StringItem(x, QLatin1StringView("si")));
    }
}

QString CellText(const Book& book, QStringView type, int style, const QString& value, bool hasValue,
                 const QString& inlineText, bool hasInline)
{
    if (type == QLatin1String("inlineStr"))
        return hasInline ? inlineText : value;
    if (!hasValue)
        return QString();
    if (type == QLatin1String("s")) {
        bool ok = false;
        const qint64 index = value.trimmed().toLongLong(&ok);
        if (!ok || index < 0 || index >= qint64(book.strings.size()))
            Fail();
        return book.strings[size_t(index)];
    }
    if (type == QLatin1String("str") || type == QLatin1String("e"))
        return Unescape(value);
    if (type == QLatin1String("b")) {
        const QString v = value.trimmed();
        return SheetBoolText(v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
    }
    if (type == QLatin1String("d")) {
        QDateTime dt = QDateTime::fromString(value.trimmed(), Qt::ISODate);
        if (!dt.isValid()) {
            const QTime t = QTime::fromString(value.trimmed(), Qt::ISODate);
            if (!t.isValid())
                return value;
            return TimeToStr(FromQDateTime(QDateTime(QDate(1899, 12, 30), t)));
        }
        const TDateTime v = FromQDateTime(dt);
        TDateKind kind = book.KindOf(style);
        if (kind == TDateKind::None)
            kind = dt.time() == QTime(0, 0) ? TDateKind::Date : TDateKind::DateTime;
        switch (kind) {
        case TDateKind::Time: return TimeToStr(v);
        case TDateKind::DateTime: return DateTimeToStr(v);
        default: return DateToStr(v);
        }
    }
    if (!type.isEmpty() && type != QLatin1String("n"))
        Fail();
    bool ok = false;
    const double v = value.trimmed().toDouble(&ok);
    if (!ok)
        Fail();
    return SheetNumberText(v, book.KindOf(style), book.date1904);
}

void ReadWorksheet(const QByteArray& bytes, Book& book, TSheet& sheet)
{
    TSheetCells cells(sheet, book.cellsHeld);
    Xml x(bytes);
    int row = -1, col = -1;
    bool inSheetData = false;
    while (x.Next()) {
        if (x.Start(QLatin1StringView("sheetData"))) {
            inSheetData = true;
            continue;
        }
        if (!inSheetData)
            continue;
        if (x.End(QLatin1StringView("sheetData"))) {
            inSheetData = false;
        } else if (x.Start(QLatin1StringView("row"))) {
            const QStringView r = x.Attr(QLatin1StringView("r"));
            if (r.isEmpty()) {
                ++row;
            } else {
                bool ok = false;
                const qint64 n = r.toLongLong(&ok);
                if (!ok || n < 1 || n > kMaxSheetRows)
                    Fail();
                row = int(n - 1);
            }
            col = -1;
        } else if (x.Start(QLatin1StringView("c"))) {
            const QStringView ref = x.Attr(QLatin1StringView("r"));
            if (ref.isEmpty()) {
                row = qMax(row, 0);
                ++col;
            } else {
                ParseRef(ref, row, col);
            }
            const QString type = x.Attr(QLatin1StringView("t")).toString();
            const int style = x.Attr(QLatin1StringView("s")).toInt();
            QString value, inlineText;
            bool hasValue = false, hasInline = false;
            while (x.Next()) {
                if (x.End(QLatin1StringView("c")))
                    break;
                if (x.Start(QLatin1StringView("v"))) {
                    value = x.Text();
                    hasValue = true;
                } else if (x.Start(QLatin1StringView("is"))) {
                    inlineText = StringItem(x, QLatin1StringView("is"));
                    hasInline = true;
                }
            }
            cells.Add(row, col, CellText(book, type, style, value, hasValue, inlineText, hasInline));
        }
    }
    cells.Finish();
}

} // namespace

TWorkbook ReadXlsxFile(const QString& fileName)
{
    Package package(fileName);
    QByteArray bytes;
    if (!package.Read(QStringLiteral("xl/workbook.xml"), bytes))
        Fail();
    Book book;
    struct Entry {
        QString name;
        QString id;
    };
    std::vector<Entry> entries;
    {
        Xml x(bytes);
        while (x.Next()) {
            if (x.Start(QLatin1StringView("workbookPr"))) {
                const QStringView v = x.Attr(QLatin1StringView("date1904"));
                book.date1904 = v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
            } else if (x.Start(QLatin1StringView("sheet"))) {
                Entry e;
                e.name = x.Attr(QLatin1StringView("name")).toString();
                for (const QXmlStreamAttribute& a : x.Reader().attributes()) {
                    if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
                        e.id = a.value().toString();
                }
                entries.push_back(e);
            }
        }
    }
    QHash<QString, Relation> rels;
    if (package.Read(QStringLiteral("xl/_rels/workbook.xml.rels"), bytes))
        rels = ReadRelations(bytes, QStringLiteral("xl/"));
    const QString base = QStringLiteral("xl/");
    if (package.Read(RelationOfType(rels, QLatin1StringView("/sharedStrings"), base + QLatin1String("sharedStrings.xml")),
                     bytes))
        ReadSharedStrings(bytes, book);
    if (package.Read(RelationOfType(rels, QLatin1StringView("/styles"), base + QLatin1String("styles.xml")), bytes))
        ReadStyles(bytes, book);

    TWorkbook result;
    for (const Entry& e : entries) {
        const auto rel = rels.constFind(e.id);
        if (rel == rels.constEnd())
            Fail();
        if (!rel->type.endsWith(QLatin1String("/worksheet")))
            continue;   // chart or dialog sheet
        if (!package.Read(rel->target, bytes))
            Fail();
        TSheet sheet;
        sheet.Name = e.name;
        ReadWorksheet(bytes, book, sheet);
        result.Sheets.push_back(std::move(sheet));
    }
    return result;
}
