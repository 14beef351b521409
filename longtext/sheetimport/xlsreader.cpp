// Excel 5 to 2003 workbooks (.xls) read from their BIFF records.
#include "longtext/sheetimport/xlsreader.h"

#include <QFile>
#include <QHash>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <iconv.h>

#include "longtext/sheetimport/libgsf.h"
#include "longtext/sheetimport/sheetcells.h"
#include "platform/textcodec.h"

namespace {

// Reads the worksheets of a BIFF5 or BIFF8 workbook into cell texts. ReadXlsFile copies the
// workbook stream out of its OLE container, and ReadXlsStream walks it: Reader::Globals first,
// since it collects the shared strings, formats, code page and sheet positions that Reader::Sheet
// relies on, then each worksheet from its own position. Records cuts the stream into records, and
// Pieces reads fields and strings from them, across CONTINUE records where needed. Both point into
// the stream's bytes, which have to outlive the Reader. Damaged lengths or indexes end the reading
// with ESheetImport.
enum : quint16 {
    kFormula = 0x0006,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kFormat = 0x041E,
    kBof = 0x0809,
};

[[noreturn]] void Fail()
{
    throw ESheetImport(TSheetError::NotReadable);
}

// A view into the stream's bytes; it owns nothing.
struct Record {
    quint16 id = 0;
    const uchar* data = nullptr;
    int size = 0;
};

// The record stream; every length is checked against what is left.
class Records {
public:
    explicit Records(const QByteArray& bytes)
        : base_(reinterpret_cast<const uchar*>(bytes.constData())), size_(bytes.size())
    {
    }
    qsizetype size() const { return size_; }
    bool AtEnd(qsizetype pos) const { return pos >= size_; }
    // Reads the record at pos and moves pos behind it: 4 bytes of id and length, then the data, so
    // a record with 14 bytes of data moves it by 18. As pos grows with each call, a walk without
    // an EOF record ends in Fail at the end of the stream.
    Record At(qsizetype& pos) const
    {
        if (pos < 0 || size_ - pos < 4)
            Fail();
        Record r;
        r.id = qFromLittleEndian<quint16>(base_ + pos);
        r.size = qFromLittleEndian<quint16>(base_ + pos + 2);
        if (size_ - pos - 4 < r.size)
            Fail();
        r.data = base_ + pos + 4;
        pos += 4 + r.size;
        return r;
    }
    quint16 PeekId(qsizetype pos) const
    {
        // 0 at the end of the stream, so looking ahead for a CONTINUE record there does not fail.
        return size_ - pos >= 4 ? qFromLittleEndian<quint16>(base_ + pos) : 0;
    }

private:
    const uchar* base_;
    qsizetype size_;
};

// Reads over a record and the CONTINUE records after it. Characters of a string
// that run into the next record go on behind a fresh option byte there.
class Pieces {
public:
    // Moves pos past the CONTINUE records it takes, so the caller's walk goes on with the record
    // after them.
    Pieces(const Records& records, const Record& first, qsizetype& pos)
    {
        pieces_.push_back(first);
        while (records.PeekId(pos) == kContinue)
            pieces_.push_back(records.At(pos));
    }
    // For records read on their own: fields past the record's end fail.
    explicit Pieces(const Record& only) { pieces_.push_back(only); }

    quint8 U8()
    {
        Settle();
        if (index_ >= pieces_.size() || offset_ >= pieces_[index_].size)
            Fail();   // a record shorter than its fields
        return pieces_[index_].data[offset_++];
    }
    quint16 U16()
    {
        // The low byte is read in a statement of its own, as C++ does not fix which side of | is
        // evaluated first.
        const quint16 lo = U8();
        return quint16(lo | (U8() << 8));
    }
    quint32 U32()
    {
        const quint32 lo = U16();
        return lo | (quint32(U16()) << 16);
    }
    void Skip(qint64 n)
    {
        while (n > 0) {
            Settle();
            if (index_ >= pieces_.size())
                Fail();
            // After Settle nothing is left here only when the last piece is used up.
            const qint64 step = qMin<qint64>(n, pieces_[index_].size - offset_);
            if (step <= 0)
                Fail();   // past the last piece
            offset_ += int(step);
            n -= step;
        }
    }
    // cch characters, one or two bytes each by the option byte's bit 0.
    QString Chars(int cch, bool wide)
    {
        QString text;
        text.reserve(qMin(cch, 8224));
        while (cch > 0) {
            // Not left to Settle, which would take the next record's option byte for a character.
            if (index_ < pieces_.size() && offset_ >= pieces_[index_].size) {
                // the characters go on in the next record behind its option byte
                if (index_ + 1 >= pieces_.size())
                    Fail();
                ++index_;
                offset_ = 0;
                // The width may change at the border: of 10 two-byte characters with 8 bytes left,
                // 4 come from here, and the other 6 may follow as single bytes.
                wide = (U8() & 1) != 0;
            }
            if (index_ >= pieces_.size())
                Fail();
            const Record& r = pieces_[index_];
            const int avail = (r.size - offset_) / (wide ? 2 : 1);
            // Also when the record's end cuts a two-byte character in half.
            if (avail <= 0)
                Fail();
            const int n = qMin(cch, avail);
            const uchar* p = r.data + offset_;
            const qsizetype at = text.size();
            text.resize(at + n);
            QChar* out = text.data() + at;
            if (wide) {
                for (int i = 0; i < n; ++i)
                    out[i] = QChar(qFromLittleEndian<quint16>(p + 2 * i));
            } else {
                // A single byte is the low half of the UTF-16 unit, so 0xE4 is "ä"; the code page
                // plays no part in BIFF8.
                for (int i = 0; i < n; ++i)
                    out[i] = QChar(p[i]);
            }
            offset_ += n * (wide ? 2 : 1);
            cch -= n;
        }
        return text;
    }
    // A BIFF8 string: count (one or two bytes), options, rich runs and phonetic data skipped.
    QString Unicode(bool shortCount)
    {
        const int cch = shortCount ? U8() : U16();
        const quint8 options = U8();
        int runs = 0;
        quint32 ext = 0;
        // The sizes of the rich runs and phonetic data stand ahead of the characters, the data
        // itself behind them. Both have to be skipped, or the next string of the shared table
        // would be read from the wrong place.
        if (options & 0x08)
            runs = U16();
        if (options & 0x04)
            ext = U32();
        QString text = Chars(cch, options & 1);
        Skip(qint64(runs) * 4);
        Skip(ext);
        return text;
    }

private:
    // A finished piece gives way to the next for plain bytes.
    void Settle()
    {
        // Passes over empty pieces as well, but stays on the last one even when it is used up; U8
        // and Skip then find the end there.
        while (index_ + 1 < pieces_.size() && offset_ >= pieces_[index_].size) {
            ++index_;
            offset_ = 0;
        }
    }
    std::vector<Record> pieces_;
    size_t index_ = 0;
    int offset_ = 0;
};

// 8-bit text of BIFF5 in the workbook's code page.
class CodePage {
public:
    ~CodePage()
    {
        // iconv_t(-1) is what iconv_open returns on failure; here it also stands for no converter
        // opened.
        if (cd_ != iconv_t(-1))
            iconv_close(cd_);
    }
    void Set(int page)
    {
        // Set ahead of UsesTable, which looks at it.
        page_ = page;
        if (cd_ != iconv_t(-1)) {
            iconv_close(cd_);
            cd_ = iconv_t(-1);
        }
        if (UsesTable())
            return;
        // Page 1251, for example, becomes "CP1251".
        const QByteArray name = page == 10000 || page == 32768 ? QByteArray("MACINTOSH")
                                                               : "CP" + QByteArray::number(page);
        // A page iconv does not know leaves iconv_t(-1), and Decode falls back to Windows-1252.
        cd_ = iconv_open("UTF-16LE", name.constData());
    }
    QString Decode(const uchar* p, int n)
    {
        const QByteArray bytes(reinterpret_cast<const char*>(p), n);
        if (UsesTable() || cd_ == iconv_t(-1))
            return FromWin1252(bytes);
        QByteArray out(n * 4 + 4, Qt::Uninitialized);
        char* in = const_cast<char*>(bytes.constData());
        size_t inLeft = size_t(n);
        char* to = out.data();
        size_t outLeft = size_t(out.size());
        // Puts the converter back in its initial state, so nothing of the text before carries
        // over.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // One byte sequence that cannot be converted sends the whole text through Windows-1252.
        if (iconv(cd_, &in, &inLeft, &to, &outLeft) == size_t(-1))
            return FromWin1252(bytes);
        // outLeft is what remained unused; the rest is in bytes, two to a UTF-16 unit.
        const qsizetype written = out.size() - qsizetype(outLeft);
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(out.constData()), written / 2);
    }

private:
    // Pages decoded by FromWin1252 without a converter.
    bool UsesTable() const { return page_ == 1252 || page_ == 32769 || page_ == 367 || page_ == 1200 || page_ <= 0; }
    int page_ = 1252;
    iconv_t cd_ = iconv_t(-1);
};

// What Globals collects for the whole workbook and Sheet looks up. xfFormat and xfKind share one
// index, the XF number a cell carries: the first gives its format id, the second the date kind
// derived from it.
struct Reader {
    explicit Reader(const QByteArray& stream) : records(stream) {}

    Records records;
    bool biff8 = true;
    bool date1904 = false;
    CodePage codePage;
    std::vector<QString> sst;
    QHash<int, QString> formats;
    std::vector<int> xfFormat;
    std::vector<TDateKind> xfKind;
    struct Bound {
        quint32 pos;
        quint8 type;
        QString name;
    };
    std::vector<Bound> bounds;
    // Shared by the TSheetCells of all sheets, so the limit holds for the workbook and not for
    // each sheet.
    qint64 cellsHeld = 0;

    QString ByteString(Pieces& in, int cch)
    {
        QByteArray bytes;
        bytes.resize(cch);
        // Byte by byte through U8, so a text running into a CONTINUE record is joined; unlike in
        // Chars, no option byte is expected there.
        for (int i = 0; i < cch; ++i)
            bytes[i] = char(in.U8());
        return codePage.Decode(reinterpret_cast<const uchar*>(bytes.constData()), cch);
    }
    // A cell's or format's text with a two-byte count.
    QString LongString(Pieces& in) { return biff8 ? in.Unicode(false) : ByteString(in, in.U16()); }

    void Globals();
    void Sheet(const Bound& bound, TSheet& sheet);
    // An XF number outside the table counts as a plain number format.
    TDateKind KindOf(int xf) const { return xf >= 0 && size_t(xf) < xfKind.size() ? xfKind[size_t(xf)] : TDateKind::None; }
};

void Reader::Globals()
{
    qsizetype pos = 0;
    Record bof = records.At(pos);
    if (bof.id != kBof || bof.size < 4)
        Fail();
    const quint16 version = qFromLittleEndian<quint16>(bof.data);
    const quint16 type = qFromLittleEndian<quint16>(bof.data + 2);
    if (type != 0x0005 || (version != 0x0600 && version != 0x0500))
        Fail();
    // Decides how the strings after it are laid out: BIFF8 strings carry an option byte, BIFF5
    // strings are bytes in the code page.
    biff8 = version == 0x0600;
    for (;;) {
        Record r = records.At(pos);
        if (r.id == kEof)
            break;
        // This record alone; only the shared strings below take their CONTINUE records along.
        Pieces in(r);
        switch (r.id) {
        case kFilePass:
            throw ESheetImport(TSheetError::Encrypted);
        case kCodePage:
            // Names and formats are decoded as they are met, so the page applies to those after
            // this record.
            codePage.Set(in.U16());
            break;
        case kDateMode:
            date1904 = in.U16() == 1;
            break;
        case kBoundSheet: {
            Bound b;
            // Where the sheet's own BOF record stands, counted from the start of the stream.
            b.pos = in.U32();
            in.U8();   // visibility
            b.type = in.U8();
            b.name = biff8 ? in.Unicode(true) : ByteString(in, in.U8());
            bounds.push_back(std::move(b));
            break;
        }
        case kFormat: {
            const int id = in.U16();
            formats.insert(id, biff8 ? in.Unicode(false) : ByteString(in, in.U8()));
            break;
        }
        case kXf: {
            in.U16();   // font
            // Kept in file order, as cells refer to an XF by its place.
            xfFormat.push_back(in.U16());
            break;
        }
        case kSst: {
            Pieces all(records, r, pos);
            all.U32();   // total count
            const quint32 unique = all.U32();
            // The count comes from the file, so the reservation is held to what the stream could
            // contain: a string takes at least 3 bytes, two for the count and one for the options.
            sst.reserve(qMin<qsizetype>(unique, records.size() / 3));
            // Empty strings are kept too, since cells refer to a string by its place.
            for (quint32 i = 0; i < unique; ++i)
                sst.push_back(all.Unicode(false));
            break;
        }
        default:
            break;
        }
    }
    // Only after the EOF record, so FORMAT and XF records may come in either order. Many XFs share
    // a format, so each format's code is scanned once.
    xfKind.reserve(xfFormat.size());
    QHash<int, TDateKind> byFormat;
    for (int id : xfFormat) {
        auto it = byFormat.constFind(id);
        if (it == byFormat.constEnd())
            it = byFormat.insert(id, NumberFormatDateKind(id, formats.value(id)));
        xfKind.push_back(*it);
    }
}

void Reader::Sheet(const Bound& bound, TSheet& sheet)
{
    qsizetype pos = bound.pos;
    Record bof = records.At(pos);
    if (bof.id != kBof || bof.size < 4)
        Fail();
    // The sheet then stays without cells, but ReadXlsStream still lists it by name.
    if (qFromLittleEndian<quint16>(bof.data + 2) != 0x0010)
        return;   // chart, macro or module sheet
    TSheetCells cells(sheet, cellsHeld);
    // Counts open BOF records, the sheet's own among them. An embedded chart raises it to 2 and
    // its EOF brings it back to 1; the sheet's EOF makes it 0 and ends the walk.
    int depth = 1;
    // A formula with a text result does not hold the text; it follows in a STRING record, and
    // until then the cell's place is kept here.
    bool pendingString = false;
    int pendingRow = 0, pendingCol = 0;
    while (depth > 0) {
        Record r = records.At(pos);
        if (r.id == kBof) {
            ++depth;
            continue;
        }
        if (r.id == kEof) {
            --depth;
            continue;
        }
        if (depth > 1)
            continue;   // an embedded chart
        if (r.id == kFilePass)
            throw ESheetImport(TSheetError::Encrypted);
        if (r.id == kString) {
            Pieces in(records, r, pos);
            const QString text = LongString(in);
            if (pendingString)
                cells.Add(pendingRow, pendingCol, text);
            pendingString = false;
            continue;
        }
        switch (r.id) {
        case kNumber:
        case kRk:
        case kLabel:
        case kRString:
        case kLabelSst:
        case kBoolErr:
        case kMulRk:
        case kFormula:
            // The next cell record ends the wait, so a later STRING record is not put into the
            // earlier formula's cell. Records of other kinds in between leave it waiting.
            pendingString = false;
            break;
        default:
            continue;   // skipped by its length
        }
        // Only labels hold text that may run on into CONTINUE records.
        Pieces in = r.id == kLabel || r.id == kRString ? Pieces(records, r, pos) : Pieces(r);
        // All these records begin with row, column and XF; in a MULRK record they belong to its
        // first cell.
        const int row = in.U16();
        const int col = in.U16();
        const int xf = in.U16();
        switch (r.id) {
        case kNumber: {
            const quint32 lo = in.U32();
            // The 8 bytes of a double, low half first; memcpy carries the bits over unchanged.
            const quint64 bits = lo | (quint64(in.U32()) << 32);
            double v;
            std::memcpy(&v, &bits, sizeof v);
            cells.Add(row, col, SheetNumberText(v, KindOf(xf), date1904));
            break;
        }
        case kRk:
            cells.Add(row, col, SheetNumberText(RkValue(in.U32()), KindOf(xf), date1904));
            break;
        case kLabel:
        case kRString:
            cells.Add(row, col, LongString(in));
            break;
        case kLabelSst: {
            const quint32 index = in.U32();
            if (index >= sst.size())
                Fail();
            cells.Add(row, col, sst[index]);
            break;
        }
        case kBoolErr: {
            const int value = in.U8();
            // The second byte tells an error from a boolean: 7 with 1 gives "#DIV/0!", 1 with 0
            // gives "Ja".
            if (in.U8())
                cells.Add(row, col, SheetErrorText(value));
            else
                cells.Add(row, col, SheetBoolText(value != 0));
            break;
        }
        case kMulRk: {
            // 6 bytes for row, first and last column, and 6 for each cell's XF and RK value. A
            // size of 18 means 2 cells, so with first column 3 the last has to be 4.
            if (r.size < 6 || (r.size - 6) % 6 != 0)
                Fail();
            const int n = (r.size - 6) / 6;
            const int last = qFromLittleEndian<quint16>(r.data + r.size - 2);
            if (last - col + 1 != n)
                Fail();
            int x = xf;
            for (int i = 0; i < n; ++i) {
                // The first cell's XF was read with the row and column.
                if (i > 0)
                    x = in.U16();
                cells.Add(row, col + i, SheetNumberText(RkValue(in.U32()), KindOf(x), date1904));
            }
            break;
        }
        case kFormula: {
            quint8 result[8];
            for (quint8& b : result)
                b = in.U8();
            // 0xFFFF on top marks a result that is not a number. Byte 0 then gives its kind and
            // byte 2 the value: 1 and 1 make "Ja", 2 and 0x2A make "#N/A".
            if (result[6] == 0xFF && result[7] == 0xFF) {
                switch (result[0]) {
                case 0: pendingString = true, pendingRow = row, pendingCol = col; break;
                case 1: cells.Add(row, col, SheetBoolText(result[2] != 0)); break;
                case 2: cells.Add(row, col, SheetErrorText(result[2])); break;
                default: break;   // an empty text
                }
            } else {
                const quint64 bits = qFromLittleEndian<quint64>(result);
                double v;
                std::memcpy(&v, &bits, sizeof v);
                cells.Add(row, col, SheetNumberText(v, KindOf(xf), date1904));
            }
            break;
        }
        default:
            break;
        }
    }
    cells.Finish();
}

} // namespace

TWorkbook ReadXlsStream(const QByteArray& stream)
{
    Reader reader(stream);
    reader.Globals();
    TWorkbook book;
    for (const Reader::Bound& b : reader.bounds) {
        // Type 0 is a worksheet; others are left out of the workbook. Visibility is not looked at,
        // so hidden sheets come along.
        if (b.type != 0)
            continue;
        TSheet sheet;
        sheet.Name = b.name;
        reader.Sheet(b, sheet);
        book.Sheets.push_back(std::move(sheet));
    }
    return book;
}

namespace {

bool SameName(const char* a, const char* b)
{
    // An entry without a name matches nothing.
    return a && LibGsf().g_ascii_strcasecmp(a, b) == 0;
}

} // namespace

TWorkbook ReadXlsFile(const QString& fileName)
{
    const TLibGsf& gsf = LibGsf();
    QByteArray bytes;
    {
        // The block lets go of the stream, the container and the file, in that order, before the
        // parsing starts; only the bytes remain.
        GObjectPtr<GsfInput> file;
        file.p = gsf.gsf_input_stdio_new(QFile::encodeName(fileName).constData(), nullptr);
        if (!file.p)
            Fail();
        GObjectPtr<GsfInfile> ole;
        ole.p = gsf.gsf_infile_msole_new(file.p, nullptr);
        if (!ole.p)
            Fail();
        const int n = gsf.gsf_infile_num_children(ole.p);
        int found = -1;
        // "Workbook" is looked for among all entries before "Book", so it wins in a file holding
        // both, whatever their order.
        for (const char* want : {"Workbook", "Book"}) {
            for (int i = 0; i < n && found < 0; ++i) {
                if (SameName(gsf.gsf_infile_name_by_index(ole.p, i), want))
                    found = i;
            }
        }
        if (found < 0)
            Fail();
        GObjectPtr<GsfInput> stream;
        stream.p = gsf.gsf_infile_child_by_index(ole.p, found);
        if (!stream.p)
            Fail();
        const gsf_off_t size = gsf.gsf_input_size(stream.p);
        // Checked before the buffer is made, so a size from the file cannot ask for more than
        // kMaxSheetPartBytes.
        if (size <= 0 || size > kMaxSheetPartBytes)
            Fail();
        bytes.resize(qsizetype(size));
        if (!gsf.gsf_input_read(stream.p, size_t(size), reinterpret_cast<guint8*>(bytes.data())))
            Fail();
    }
    return ReadXlsStream(bytes);
}
