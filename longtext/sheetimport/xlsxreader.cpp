// Excel 2007 workbooks (.xlsx) read from their ZIP package.
#include "longtext/sheetimport/xlsxreader.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QUrl>
#include <memory>

#include "longtext/sheetimport/libgsf.h"
#include "longtext/sheetimport/partxml.h"
#include "longtext/sheetimport/sheetcells.h"
#include "platform/numfmt.h"

namespace {

// Reads an .xlsx package into sheets of display text. ReadXlsxFile opens a Package, takes the
// sheet list from the workbook part, then the relations, shared strings and styles, and last the
// worksheets, whose cells refer back to what the earlier parts left in Book. Each Package::Open
// hands out a Part that unpacks piece by piece into an Xml reader, so sizes are checked before
// unpacking and a part is never held whole as bytes. Failures travel as ESheetImport; this helper
// throws the NotReadable kind for malformed content.
[[noreturn]] void Fail()
{
    throw ESheetImport(TSheetError::NotReadable);
}

// One part of the package, unpacked a piece at a time.
class Part {
public:
    // Takes over the caller's reference to the input. The counter is held by reference and belongs
    // to the Package, so a Part must not outlive the Package that opened it.
    Part(GsfInput* input, qint64 size, qint64& unpacked) : input_(input), left_(size), unpacked_(unpacked) {}
    // Appends the next piece; false when the part is read. A part cut short is an error.
    bool ReadPiece(QByteArray& to)
    {
        if (left_ == 0)
            return false;
        // A part of 150000 bytes comes as pieces of 65536, 65536 and 18928; the next call finds
        // nothing left and returns false.
        const qsizetype n = qsizetype(qMin<qint64>(left_, kPieceBytes));
        const qsizetype at = to.size();
        // The piece goes behind what the buffer already holds, so the room must be made before the
        // read writes into it.
        to.resize(at + n);
        if (!LibGsf().gsf_input_read(input_.p, size_t(n), reinterpret_cast<guint8*>(to.data() + at)))
            Fail();
        left_ -= n;
        // Counted only after a successful read, so the total covers delivered pieces and not sizes
        // merely announced.
        unpacked_ += n;
        return true;
    }

private:
    static constexpr qint64 kPieceBytes = 64 * 1024;
    GObjectPtr<GsfInput> input_;
    qint64 left_;
    qint64& unpacked_;
};

// The ZIP package; parts by their path from the root ("xl/workbook.xml"). What one
// reading unpacks is bounded part by part and in all.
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
    // Null when the part is missing. A part unpacking past the limits is too large:
    // the sheet's when `sheet` names one, else the file's.
    std::unique_ptr<Part> Open(const QString& path, const QString& sheet = QString());
    // The bytes unpacked so far.
    qint64 Unpacked() const { return unpacked_; }

private:
    GObjectPtr<GsfInput> file_;
    GObjectPtr<GsfInfile> zip_;
    // Open charges a part's whole size here before a byte is read, while the count below grows as
    // pieces arrive. A part that is opened and then abandoned has therefore used up its full share
    // of the budget.
    qint64 unpackedLeft_ = kMaxXlsxUnpackedBytes;
    qint64 unpacked_ = 0;
};

std::unique_ptr<Part> Package::Open(const QString& path, const QString& sheet)
{
    const TLibGsf& gsf = LibGsf();
    // These byte arrays must stay alive until the lookup is done, since the list below holds only
    // pointers into them.
    const QList<QByteArray> names = path.toUtf8().split('/');
    std::vector<const char*> list;
    for (const QByteArray& n : names)
        list.push_back(n.constData());
    // The lookup takes no count; the null entry marks the end of the path.
    list.push_back(nullptr);
    GsfInput* part = gsf.gsf_infile_child_by_aname(zip_.p, list.data());
    if (!part)
        return nullptr;
    // Holds the reference through the checks below, so that the early return and the throws
    // release it.
    GObjectPtr<GsfInput> owned(part);
    if (gsf.g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(part), gsf.gsf_infile_get_type())
        && gsf.gsf_infile_num_children(reinterpret_cast<GsfInfile*>(part)) >= 0)
        return nullptr;   // a folder
    const gsf_off_t size = gsf.gsf_input_size(part);
    if (size < 0)
        Fail();
    // Both limits are tested on the declared size before anything is unpacked. The second is what
    // the parts opened so far have left over, so many middling parts are refused just as one huge
    // part is.
    if (size > kMaxSheetPartBytes || size > unpackedLeft_)
        throw ESheetImport(TSheetError::TooLarge, sheet);
    unpackedLeft_ -= size;
    // The reference passes to the Part on the next line; without this both owners would release
    // it.
    owned.p = nullptr;
    return std::make_unique<Part>(part, size, unpacked_);
}

// The XML of a part, read as it is unpacked.
class Xml : public TPartXml {
public:
    // The reader pulls pieces through a reference to the part, so the Part has to live as long as
    // the Xml built on it.
    explicit Xml(Part& part) : TPartXml([&part](QByteArray& to) { return part.ReadPiece(to); }) {}
};

// "_x000D_" and the like stand for characters XML cannot carry.
QString Unescape(const QString& text)
{
    // Gives the value of a hex digit in either case, or -1 for other characters, which makes the
    // caller leave the text as it stands.
    const auto hex = [](char16_t c) {
        return c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                                 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
    };
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    QString out;
    qsizetype from = 0;
    // An escape is seven characters long. In "_x000D_" the digits give 13, so one carriage return
    // replaces all seven; an underscore that starts no complete escape is kept as plain text.
    for (qsizetype i = 0; i + 6 < n; ++i) {
        if (p[i] != u'_' || p[i + 1] != u'x' || p[i + 6] != u'_')
            continue;
        int code = 0;
        for (qsizetype k = i + 2; k < i + 6 && code >= 0; ++k)
            code = hex(p[k]) < 0 ? -1 : code * 16 + hex(p[k]);
        if (code < 0)
            continue;
        if (from == 0)
            out.reserve(n);
        out.append(QStringView(p + from, i - from));
        out += QChar(char16_t(code));
        from = i + 7;
        // Together with the loop's own step this goes past the closing underscore, so it cannot
        // open another escape: "_x005F_x000D_" becomes the literal text "_x000D_", not an
        // underscore and a carriage return.
        i += 6;
    }
    // After a replacement this is at least 7, so zero means that nothing was replaced and the text
    // can be returned as it came.
    if (from == 0)
        return text;
    out.append(QStringView(p + from, n - from));
    return out;
}

// "xl/" + target, with "." and ".." resolved; absolute targets from the root.
QString ResolvePart(const QString& base, const QString& target)
{
    // Decoded before the split, so that an encoded ".." is resolved like a plain one. With base
    // "xl/", "worksheets/a.xml" gives "xl/worksheets/a.xml" and "../a.xml" gives "a.xml".
    const QString decoded = QUrl::fromPercentEncoding(target.toUtf8());
    const QString joined = decoded.startsWith(QLatin1Char('/')) ? decoded.mid(1) : base + decoded;
    QStringList parts;
    for (const QString& p : joined.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String("."))
            continue;
        if (p == QLatin1String("..")) {
            // Climbing above the package root is an error and is not clamped to the root.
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
        // Letters count from 1 in base 26, with no zero digit: "AB" is 1, then 1 * 26 + 2 = 28,
        // stored as column 27. A fourth letter is refused above.
        c = c * 26 + (ch - u'A' + 1);
        ++i;
    }
    qint64 r = 0;
    const qsizetype digits = i;
    while (i < ref.size() && ref.at(i).isDigit() && i - digits < 8) {
        r = r * 10 + (ref.at(i).unicode() - u'0');
        ++i;
    }
    // The digit loop stops after eight digits, so a longer number leaves unread characters and is
    // refused here, as are a missing letter or digit part, row 0 and trailing text.
    if (c == 0 || i == digits || i != ref.size() || r < 1 || r > kMaxSheetRows || c > kMaxSheetCols)
        Fail();
    row = int(r - 1);
    col = c - 1;
}

struct Relation {
    QString type;
    QString target;
};

QHash<QString, Relation> ReadRelations(Part& part, const QString& base)
{
    QHash<QString, Relation> rels;
    Xml x(part);
    while (x.Next()) {
        if (!x.Start(QLatin1StringView("Relationship")))
            continue;
        // External targets lie outside the package, so they must not be resolved as part paths.
        if (x.Attr(QLatin1StringView("TargetMode")) == QLatin1String("External"))
            continue;
        const QString id = x.Attr(QLatin1StringView("Id"));
        const QString target = x.Attr(QLatin1StringView("Target"));
        if (id.isEmpty() || target.isEmpty())
            continue;
        // A repeated id replaces the earlier relation. One bad target fails the whole reading,
        // even if no sheet uses it.
        rels.insert(id, Relation { x.Attr(QLatin1StringView("Type")), ResolvePart(base, target) });
    }
    return rels;
}

// Compares only the end of the type, so the differing namespace prefixes of relation types do not
// matter. The suffix brings its own slash and so matches a whole last segment.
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
            // Read even inside a phonetic run, then dropped, so the text is consumed in both
            // cases.
            const QString piece = x.Text();
            if (phonetic == 0)
                text += piece;
            // Measured on the joined text, so many short runs cannot add up past the limit. The
            // error carries no sheet name here; ReadXlsxFile adds it when the string came from a
            // worksheet.
            if (text.size() > kMaxXmlTextChars)
                throw ESheetImport(TSheetError::TooLarge);
        }
    }
    return Unescape(text);
}

// What the cells of all sheets share. It must be filled before the first worksheet is read, since
// a cell holds only indexes into the strings and formats.
struct Book {
    bool date1904 = false;
    std::vector<QString> strings;
    std::vector<TDateKind> xfKind;
    // One counter for the whole workbook: ReadWorksheet hands this same field to the TSheetCells
    // of each sheet.
    qint64 cellsHeld = 0;

    TDateKind KindOf(int xf) const
    {
        // An index out of range counts as no date format, which also covers a workbook without a
        // styles part.
        return xf >= 0 && size_t(xf) < xfKind.size() ? xfKind[size_t(xf)] : TDateKind::None;
    }
};

void ReadStyles(Part& part, Book& book)
{
    QHash<int, QString> codes;
    std::vector<int> xfFormat;
    bool inCellXfs = false;
    Xml x(part);
    while (x.Next()) {
        if (x.Start(QLatin1StringView("numFmt"))) {
            codes.insert(x.Attr(QLatin1StringView("numFmtId")).toInt(),
                         x.Attr(QLatin1StringView("formatCode")));
        } else if (x.Start(QLatin1StringView("cellXfs"))) {
            inCellXfs = true;
        } else if (x.End(QLatin1StringView("cellXfs"))) {
            inCellXfs = false;
        } else if (inCellXfs && x.Start(QLatin1StringView("xf"))) {
            // Only the entries inside cellXfs count, because a cell's style number is a position
            // in that list; entries taken from other lists would shift the positions.
            xfFormat.push_back(x.Attr(QLatin1StringView("numFmtId")).toInt());
        }
    }
    QHash<int, TDateKind> byFormat;
    // Runs after the whole part is read, so the order of format codes and cell formats does not
    // matter. Formats 0, 14, 0 give three entries, so positions hold, but only two lookups.
    for (int id : xfFormat) {
        auto it = byFormat.constFind(id);
        if (it == byFormat.constEnd())
            it = byFormat.insert(id, NumberFormatDateKind(id, codes.value(id)));
        book.xfKind.push_back(*it);
    }
}

// A string's place in the part is its index in the cells, so empty items are stored as well.
void ReadSharedStrings(Part& part, Book& book)
{
    Xml x(part);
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
    // A cell that has a style but no value is shown empty whatever its type, so this comes before
    // the index and number checks that would fail on it.
    if (!hasValue)
        return QString();
    if (type == QLatin1String("s")) {
        bool ok = false;
        const qint64 index = value.trimmed().toLongLong(&ok);
        if (!ok || index < 0 || index >= qint64(book.strings.size()))
            Fail();
        return book.strings[size_t(index)];
    }
    // Shared and inline strings were already unescaped by StringItem; these come straight from the
    // value element and are unescaped here.
    if (type == QLatin1String("str") || type == QLatin1String("e"))
        return Unescape(value);
    if (type == QLatin1String("b")) {
        const QString v = value.trimmed();
        return SheetBoolText(v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
    }
    if (type == QLatin1String("d")) {
        QDateTime dt = QDateTime::fromString(value.trimmed(), Qt::ISODate);
        if (!dt.isValid()) {
            // A value that is a time alone does not read as a date and time. It is put on 30
            // December 1899, day 0 of the TDateTime count, so that only the time of day remains.
            const QTime t = QTime::fromString(value.trimmed(), Qt::ISODate);
            if (!t.isValid())
                return value;
            return TimeToStr(FromQDateTime(QDateTime(QDate(1899, 12, 30), t)));
        }
        const TDateTime v = FromQDateTime(dt);
        TDateKind kind = book.KindOf(style);
        // The cell's format decides how the date is shown. Without a date format the value does:
        // midnight gives a date alone, another time gives date and time.
        if (kind == TDateKind::None)
            kind = dt.time() == QTime(0, 0) ? TDateKind::Date : TDateKind::DateTime;
        switch (kind) {
        case TDateKind::Time: return TimeToStr(v);
        case TDateKind::DateTime: return DateTimeToStr(v);
        default: return DateToStr(v);
        }
    }
    // A missing type means a number, like "n". An unknown type is refused instead of being shown
    // as a number.
    if (!type.isEmpty() && type != QLatin1String("n"))
        Fail();
    bool ok = false;
    const double v = value.trimmed().toDouble(&ok);
    if (!ok)
        Fail();
    return SheetNumberText(v, book.KindOf(style), book.date1904);
}

void ReadWorksheet(Part& part, Book& book, TSheet& sheet)
{
    TSheetCells cells(sheet, book.cellsHeld);
    Xml x(part);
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
            const QString r = x.Attr(QLatin1StringView("r"));
            // Row numbers may be left out, and such a row follows the previous one. Starting from
            // -1, the first becomes row 0.
            if (r.isEmpty()) {
                ++row;
            } else {
                bool ok = false;
                const qint64 n = r.toLongLong(&ok);
                if (!ok || n < 1 || n > kMaxSheetRows)
                    Fail();
                row = int(n - 1);
            }
            // Columns restart with each row. After this a cell without a reference is column 0,
            // one marked "D5" is column 3, and the next without a reference is column 4.
            col = -1;
        } else if (x.Start(QLatin1StringView("c"))) {
            const QString ref = x.Attr(QLatin1StringView("r"));
            if (ref.isEmpty()) {
                row = qMax(row, 0);
                ++col;
            } else {
                ParseRef(ref, row, col);
            }
            // The attributes belong to the current element, so they are taken before the loop
            // below moves the reader on.
            const QString type = x.Attr(QLatin1StringView("t"));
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

TWorkbook ReadXlsxFile(const QString& fileName, qint64* unpacked)
{
    Package package(fileName);
    // the count given back however the reading ends
    struct Count {
        const Package& package;
        qint64* to;
        // The object is declared after the package and so is destroyed first, while the package it
        // asks is still alive.
        ~Count()
        {
            if (to)
                *to = package.Unpacked();
        }
    } count {package, unpacked};
    Book book;
    struct Entry {
        QString name;
        QString id;
    };
    std::vector<Entry> entries;
    {
        const std::unique_ptr<Part> part = package.Open(QStringLiteral("xl/workbook.xml"));
        if (!part)
            Fail();
        Xml x(*part);
        while (x.Next()) {
            if (x.Start(QLatin1StringView("workbookPr"))) {
                const QString v = x.Attr(QLatin1StringView("date1904"));
                book.date1904 = v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
            } else if (x.Start(QLatin1StringView("sheet"))) {
                // The prefixed id names the relation that leads to the sheet's part. Entries keep
                // the workbook's order, which becomes the order of the sheets in the result.
                entries.push_back(Entry {x.Attr(QLatin1StringView("name")), x.PrefixedAttr(QLatin1StringView("id"))});
            }
        }
    }
    QHash<QString, Relation> rels;
    // Without this part the strings and styles are still looked for under their usual paths, but a
    // listed sheet then has no relation and fails below.
    if (const std::unique_ptr<Part> part = package.Open(QStringLiteral("xl/_rels/workbook.xml.rels")))
        rels = ReadRelations(*part, QStringLiteral("xl/"));
    const QString base = QStringLiteral("xl/");
    if (const std::unique_ptr<Part> part = package.Open(
            RelationOfType(rels, QLatin1StringView("/sharedStrings"), base + QLatin1String("sharedStrings.xml"))))
        ReadSharedStrings(*part, book);
    if (const std::unique_ptr<Part> part =
            package.Open(RelationOfType(rels, QLatin1StringView("/styles"), base + QLatin1String("styles.xml"))))
        ReadStyles(*part, book);

    TWorkbook result;
    for (const Entry& e : entries) {
        const auto rel = rels.constFind(e.id);
        if (rel == rels.constEnd())
            Fail();
        if (!rel->type.endsWith(QLatin1String("/worksheet")))
            continue;   // chart or dialog sheet
        const std::unique_ptr<Part> part = package.Open(rel->target, e.name);
        if (!part)
            Fail();
        TSheet sheet;
        sheet.Name = e.name;
        try {
            ReadWorksheet(*part, book, sheet);
        } catch (const ESheetImport& error) {
            // A limit hit inside the cells does not know its sheet, so the name is added here.
            // Other errors, and those already named, pass on unchanged.
            if (error.Kind == TSheetError::TooLarge && error.Sheet.isEmpty())
                throw ESheetImport(TSheetError::TooLarge, e.name);
            throw;
        }
        // Reached only by a sheet read to its end; an error in a later one discards the whole
        // result, so no partial workbook is returned.
        result.Sheets.push_back(std::move(sheet));
    }
    return result;
}
