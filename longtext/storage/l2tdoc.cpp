// The lossless record of a long text's document, and the bounds of its nested tables.
#include "longtext/storage/l2tdoc.h"
#include "longtext/storage/l2append.h"

#include "foundation/messagebox.h"
#include "foundation/rtfreader.h"
#include "longtext/storage/l2bytes.h"
#include "longtext/storage/l2liststyles.h"

#include <QHash>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextOption>
#include <QTextTable>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

// Layout (numbers little-endian, texts as 32-bit length and UTF-8):
//   default font, indent width (double), text direction (int)
//   formats: count, each type and properties (id, kind byte, 32-bit length, value)
//   list style sheet: 32-bit length and bytes (count, each name, flags, levels)
//   lists: count, each a format index
//   root frame content: elements until kind 0
//     1 block: block format, block character format, list (-1 none), fragment
//       count, each format and text
//     2 table: format, rows, columns, cell count, each row, column, row span,
//       column span, format and content
//     3 frame: format and content

namespace {

// Turns a QTextDocument into a compact binary record and back, and measures whether nested tables
// stay within the limits for storing, inserting or pasting. Writing walks the content first,
// collecting formats and lists in WriteState, and then puts these tables ahead of the content that
// refers to them by index. Reading takes the same order through ReadState, checks each index and
// number, and rebuilds the document with a cursor. A failed read empties the document, and a
// failed append removes what was added. TableLoad weighs a finished document, while
// HtmlTablesWithin estimates table grids from markup before Qt builds them.
enum Kind : quint8 { KBool, KInt, KDouble, KText, KTextList, KBrush, KLength, KLengthList, KTabList, KIntList };
// The numbers of this enum and of Kind are stored in the record, so new values belong at the end;
// reordering would change the meaning of records already written. EEnd closes the content of the
// root, of a frame and of a cell alike.
enum Element : quint8 { EEnd, EBlock, ETable, EFrame };
constexpr int kMaxDepth = kMaxTableNesting;
constexpr double kMaxPointSize = 1638;
constexpr int kMaxPixelSize = 2184;   // 1638 points at 96 dpi
// Lengths (spacings, paddings, margins, widths, indents, tab stops) and other numbers
// of a stored format: beyond these Qt's layout overflows or never finishes.
constexpr double kMaxLength = 10000;
constexpr double kMaxPictureSide = 32767;
constexpr int kMaxIndentLevel = 100;
constexpr qint64 kMaxTableCells = 250000;
// Wider tables (from a column span, say) take Qt's layout seconds for each row.
constexpr quint32 kMaxTableColumns = 1000;
// The paragraphs read are weighed as they come, to stop early; the text read is
// weighed again as a whole (what reads writes a body that reads again).
constexpr qint64 kMaxReadingWeight = 2 * kMaxTableWeight;
constexpr double kMaxIndentWidth = 10000;
// UserProperty is 0x100000, so ids below 0x200000 are allowed. PutFormat leaves out higher ids and
// GetFormat refuses them; both must use the same limit, or a written record would not read back.
constexpr quint32 kPropertyIdLimit = 2 * quint32(QTextFormat::UserProperty);

using l2bytes::In;
using l2bytes::Out;

// --- properties -----------------------------------------------------------

bool ListOf(const QVariantList& list, int typeId)
{
    // An empty list passes for whatever type is asked. PutValue therefore tests for emptiness with
    // lengths and tabs, and an empty list ends up as an integer list with count 0.
    for (const QVariant& v : list)
        if (v.typeId() != typeId)
            return false;
    return true;
}

// The value's kind and bytes; false for kinds not written.
bool PutValue(const QVariant& v, quint8& kind, Out& o)
{
    const int t = v.typeId();
    if (t == QMetaType::Bool) {
        kind = KBool;
        o.U8(v.toBool() ? 1 : 0);
    } else if (t == QMetaType::Int || t == QMetaType::UInt || t == QMetaType::Short || t == QMetaType::UShort) {
        // The integer types share one 32-bit form and come back as int; the original width is not
        // recorded.
        kind = KInt;
        o.I32(v.toInt());
    } else if (t == QMetaType::Double || t == QMetaType::Float) {
        kind = KDouble;
        o.F64(v.toDouble());
    } else if (t == QMetaType::QString) {
        kind = KText;
        o.Text(v.toString());
    } else if (t == QMetaType::QStringList) {
        kind = KTextList;
        const QStringList list = v.toStringList();
        o.U32(quint32(list.size()));
        for (const QString& s : list)
            o.Text(s);
    } else if (t == QMetaType::QBrush) {
        const QBrush b = v.value<QBrush>();
        if (b.style() > Qt::DiagCrossPattern)
            return false;   // gradients and textures
        kind = KBrush;
        o.U32(quint32(b.style()));
        // The colour is kept as 8 bits for each of alpha, red, green and blue.
        o.U32(b.color().rgba());
    } else if (t == qMetaTypeId<QTextLength>()) {
        kind = KLength;
        const QTextLength l = v.value<QTextLength>();
        o.U32(quint32(l.type()));
        o.F64(l.rawValue());
    } else if (t == QMetaType::QVariantList) {
        const QVariantList list = v.toList();
        if (ListOf(list, qMetaTypeId<QTextLength>()) && !list.isEmpty()) {
            kind = KLengthList;
            o.U32(quint32(list.size()));
            for (const QVariant& e : list) {
                const QTextLength l = e.value<QTextLength>();
                o.U32(quint32(l.type()));
                o.F64(l.rawValue());
            }
        } else if (ListOf(list, qMetaTypeId<QTextOption::Tab>()) && !list.isEmpty()) {
            kind = KTabList;
            o.U32(quint32(list.size()));
            for (const QVariant& e : list) {
                const QTextOption::Tab tab = e.value<QTextOption::Tab>();
                o.F64(tab.position);
                o.U32(quint32(tab.type));
                o.U32(tab.delimiter.unicode());
            }
        } else if (ListOf(list, QMetaType::Int)) {
            kind = KIntList;
            o.U32(quint32(list.size()));
            for (const QVariant& e : list)
                o.I32(e.toInt());
        } else {
            return false;
        }
    } else if (t == qMetaTypeId<QList<int>>()) {
        // A QList<int> and a variant list of ints give the same bytes. Both are read back as a
        // variant list, which writes those bytes again.
        kind = KIntList;
        const QList<int> list = v.value<QList<int>>();
        o.U32(quint32(list.size()));
        for (int e : list)
            o.I32(e);
    } else {
        return false;
    }
    return true;
}

// Skip means a kind this reader does not know: the property is left out and reading goes on. Bad
// makes the whole record fail.
enum class Got { Value, Skip, Bad };

Got GetValue(quint8 kind, const QByteArray& bytes, QVariant& v)
{
    // The value is parsed from its own bytes, so a wrong inner count cannot run into the next
    // property.
    In in(bytes);
    switch (kind) {
    case KBool: {
        quint8 b = 0;
        // Only 0 and 1 are taken, which leaves a single stored form for each boolean.
        if (!in.U8(b) || b > 1)
            return Got::Bad;
        v = bool(b);
        break;
    }
    case KInt: {
        qint32 i = 0;
        if (!in.I32(i))
            return Got::Bad;
        v = int(i);
        break;
    }
    case KDouble: {
        double d = 0;
        if (!in.F64(d))
            return Got::Bad;
        v = d;
        break;
    }
    case KText: {
        QString s;
        if (!in.Text(s))
            return Got::Bad;
        v = s;
        break;
    }
    case KTextList: {
        quint32 n = 0;
        if (!in.Count(n, 4))
            return Got::Bad;
        QStringList list;
        for (quint32 k = 0; k < n; ++k) {
            QString s;
            if (!in.Text(s))
                return Got::Bad;
            list << s;
        }
        v = list;
        break;
    }
    case KBrush: {
        quint32 style = 0, rgba = 0;
        if (!in.U32(style) || !in.U32(rgba) || style > Qt::DiagCrossPattern)
            return Got::Bad;
        v = QBrush(QColor::fromRgba(rgba), Qt::BrushStyle(style));
        break;
    }
    case KLength: {
        quint32 type = 0;
        double d = 0;
        // The number is checked before it is cast, so no value outside the enumeration reaches
        // QTextLength.
        if (!in.U32(type) || !in.F64(d) || type > QTextLength::PercentageLength)
            return Got::Bad;
        v = QVariant::fromValue(QTextLength(QTextLength::Type(type), d));
        break;
    }
    case KLengthList: {
        quint32 n = 0;
        // One entry takes 12 bytes: 4 for the type and 8 for the number.
        if (!in.Count(n, 12))
            return Got::Bad;
        QVariantList list;
        for (quint32 k = 0; k < n; ++k) {
            quint32 type = 0;
            double d = 0;
            if (!in.U32(type) || !in.F64(d) || type > QTextLength::PercentageLength)
                return Got::Bad;
            list << QVariant::fromValue(QTextLength(QTextLength::Type(type), d));
        }
        v = list;
        break;
    }
    case KTabList: {
        quint32 n = 0;
        // One tab takes 16 bytes: 8 for the position, 4 for the type and 4 for the delimiter.
        if (!in.Count(n, 16))
            return Got::Bad;
        QVariantList list;
        for (quint32 k = 0; k < n; ++k) {
            double pos = 0;
            quint32 type = 0, delimiter = 0;
            if (!in.F64(pos) || !in.U32(type) || !in.U32(delimiter) || type > QTextOption::DelimiterTab
                || delimiter > 0xFFFF)
                return Got::Bad;
            list << QVariant::fromValue(QTextOption::Tab(pos, QTextOption::TabType(type), QChar(char16_t(delimiter))));
        }
        v = list;
        break;
    }
    case KIntList: {
        quint32 n = 0;
        if (!in.Count(n, 4))
            return Got::Bad;
        QVariantList list;
        for (quint32 k = 0; k < n; ++k) {
            qint32 i = 0;
            if (!in.I32(i))
                return Got::Bad;
            list << int(i);
        }
        v = list;
        break;
    }
    default:
        return Got::Skip;
    }
    // Bytes left over after the value count as damage, just like missing ones.
    return in.Left() == 0 ? Got::Value : Got::Bad;
}

bool LengthWithin(const QTextLength& l)
{
    // A NaN fails this comparison too, so it is refused together with lengths that are too large.
    return std::fabs(l.rawValue()) <= kMaxLength;
}

// Numbers of a format within what Qt lays out; the font size as it is set in the editor.
bool WithinBounds(quint32 id, const QVariant& v)
{
    switch (id) {
    case QTextFormat::FontPointSize:
        // The test for more than 0 also turns NaN away, since comparisons with it are false.
        return v.toDouble() > 0 && v.toDouble() <= kMaxPointSize;
    case QTextFormat::FontPixelSize:
        return v.toInt() > 0 && v.toInt() <= kMaxPixelSize;
    case QTextFormat::BlockIndent:
    case QTextFormat::ListIndent:
        return std::abs(v.toInt()) <= kMaxIndentLevel;
    case QTextFormat::ImageWidth:
    case QTextFormat::ImageHeight:
        return std::fabs(v.toDouble()) <= kMaxPictureSide;
    default:
        break;
    }
    const int t = v.typeId();
    if (t == QMetaType::Double)
        return std::fabs(v.toDouble()) <= kMaxLength;
    if (t == qMetaTypeId<QTextLength>())
        return LengthWithin(v.value<QTextLength>());
    if (t == QMetaType::QVariantList) {
        for (const QVariant& e : v.toList()) {
            if (e.typeId() == qMetaTypeId<QTextLength>() && !LengthWithin(e.value<QTextLength>()))
                return false;
            if (e.typeId() == qMetaTypeId<QTextOption::Tab>() && std::fabs(e.value<QTextOption::Tab>().position) > kMaxLength)
                return false;
        }
    }
    return true;
}

// The value brought within the reader's bounds: lengths and sizes at the nearest
// bound, a font size of 0 or less and numbers that are none (NaN) left out (false).
bool Clamp(quint32 id, QVariant& v)
{
    // An infinite number ends at the bound: 12000 and +infinity both become 10000, and -infinity
    // becomes -10000. Only NaN has no nearest bound and is reported as false.
    const auto clampDouble = [](double d, double bound, double& out) {
        if (std::isnan(d))
            return false;
        out = qBound(-bound, d, bound);
        return true;
    };
    const auto clampLength = [&](const QTextLength& l, QTextLength& out) {
        double d = 0;
        if (!clampDouble(l.rawValue(), kMaxLength, d))
            return false;
        out = QTextLength(l.type(), d);
        return true;
    };
    switch (id) {
    case QTextFormat::FontPointSize:
        // Written as a negation so that NaN is caught together with 0 and negative sizes.
        if (!(v.toDouble() > 0))
            return false;
        v = qMin(v.toDouble(), kMaxPointSize);
        return true;
    case QTextFormat::FontPixelSize:
        if (v.toInt() <= 0)
            return false;
        v = qMin(v.toInt(), kMaxPixelSize);
        return true;
    case QTextFormat::BlockIndent:
    case QTextFormat::ListIndent:
        v = qBound(-kMaxIndentLevel, v.toInt(), kMaxIndentLevel);
        return true;
    case QTextFormat::ImageWidth:
    case QTextFormat::ImageHeight: {
        double d = 0;
        if (!clampDouble(v.toDouble(), kMaxPictureSide, d))
            return false;
        v = d;
        return true;
    }
    default:
        break;
    }
    const int t = v.typeId();
    // A float is turned into a double here, so that WithinBounds, which looks only at doubles,
    // checks it as well.
    if (t == QMetaType::Double || t == QMetaType::Float) {
        double d = 0;
        if (!clampDouble(v.toDouble(), kMaxLength, d))
            return false;
        v = d;
    } else if (t == qMetaTypeId<QTextLength>()) {
        QTextLength l;
        if (!clampLength(v.value<QTextLength>(), l))
            return false;
        v = QVariant::fromValue(l);
    } else if (t == QMetaType::QVariantList) {
        QVariantList list = v.toList();
        // One NaN in a list drops the whole property, since leaving out a single column width or
        // tab would shift the others.
        for (QVariant& e : list) {
            if (e.typeId() == qMetaTypeId<QTextLength>()) {
                QTextLength l;
                if (!clampLength(e.value<QTextLength>(), l))
                    return false;
                e = QVariant::fromValue(l);
            } else if (e.typeId() == qMetaTypeId<QTextOption::Tab>()) {
                QTextOption::Tab tab = e.value<QTextOption::Tab>();
                if (!clampDouble(tab.position, kMaxLength, tab.position))
                    return false;
                e = QVariant::fromValue(tab);
            }
        }
        v = list;
    }
    return true;
}

void PutFormat(const QTextFormat& f, Out& o)
{
    o.I32(f.type());
    // The map is ordered by property id, so formats with equal properties give equal bytes.
    // WriteState depends on this when it merges formats.
    const QMap<int, QVariant> props = f.properties();
    Out body;
    quint32 count = 0;
    for (auto it = props.cbegin(); it != props.cend(); ++it) {
        if (it.key() == QTextFormat::ObjectIndex || quint32(it.key()) >= kPropertyIdLimit)
            continue;   // the index is given anew when the object is made
        QVariant v = it.value();
        // Clamping comes first, and the reader's own check follows on the result; a property that
        // would make the reader refuse the record is left out here.
        if (!Clamp(quint32(it.key()), v) || !WithinBounds(quint32(it.key()), v))
            continue;
        Out value;
        quint8 kind = 0;
        if (!PutValue(v, kind, value))
            continue;
        // The stored length lets a reader step over a kind it does not know. A boolean property
        // takes 4 + 1 + 4 + 1 = 10 bytes.
        body.U32(quint32(it.key()));
        body.U8(kind);
        body.U32(quint32(value.bytes.size()));
        body.bytes.append(value.bytes);
        ++count;
    }
    // The count is known only after unwritable properties have been dropped, which is why they are
    // gathered in a separate buffer first.
    o.U32(count);
    o.bytes.append(body.bytes);
}

bool GetFormat(In& in, QTextFormat& f)
{
    qint32 type = 0;
    quint32 count = 0;
    // The least size of a property is 9 bytes: id 4, kind 1 and length 4, with an empty value.
    if (!in.I32(type) || !in.Count(count, 9))
        return false;
    if (type < QTextFormat::InvalidFormat || type > QTextFormat::UserFormat + 0xFFFF)
        return false;
    f = QTextFormat(type);
    for (quint32 k = 0; k < count; ++k) {
        quint32 id = 0, length = 0;
        quint8 kind = 0;
        QByteArray bytes;
        if (!in.U32(id) || !in.U8(kind) || !in.U32(length) || !in.Bytes(length, bytes))
            return false;
        // An object index from the record would tie the format to whatever object has that number
        // in this document, so it is refused; the writer leaves it out.
        if (id == QTextFormat::ObjectIndex || id >= kPropertyIdLimit)
            return false;
        QVariant v;
        const Got got = GetValue(kind, bytes, v);
        if (got == Got::Bad)
            return false;
        // The value's bytes have already been taken from the stream, so the next property starts
        // at the right place.
        if (got == Got::Skip)
            continue;
        if (!WithinBounds(id, v))
            return false;
        f.setProperty(int(id), v);
    }
    return true;
}

// --- writing --------------------------------------------------------------

// Only the formats in use are written, each once, in the order of their first
// use: the record does not depend on the formats the document once had, and a
// text read back writes the same bytes.
struct WriteState {
    explicit WriteState(const QTextDocument* doc) : all(doc->allFormats()) {}
    const QList<QTextFormat> all;
    QList<QTextList*> lists;
    QHash<QTextList*, int> listIndex;
    QByteArray formats;   // written one after the other
    quint32 formatCount = 0;
    QHash<int, quint32> byIndex;         // the document's format index
    QHash<QByteArray, quint32> byBytes;  // formats that differ only where nothing is written are one

    quint32 Format(int documentIndex)
    {
        // Two lookups are used: the document's index avoids writing a format out twice, and the
        // bytes join formats whose written parts agree. If formats 7 and 12 differ only in a
        // gradient, which is not stored, both get the same number in the record.
        auto it = byIndex.constFind(documentIndex);
        if (it != byIndex.cend())
            return *it;
        Out o;
        PutFormat(all.value(documentIndex), o);
        auto same = byBytes.constFind(o.bytes);
        if (same == byBytes.cend()) {
            // The new number is the count before it is raised, which equals the position of these
            // bytes in the format table.
            same = byBytes.insert(o.bytes, formatCount++);
            formats.append(o.bytes);
        }
        byIndex.insert(documentIndex, *same);
        return *same;
    }
};

void PutFrameContent(QTextFrame::iterator it, Out& o, WriteState& s);

void PutBlock(const QTextBlock& block, Out& o, WriteState& s)
{
    o.U8(EBlock);
    o.U32(s.Format(block.blockFormatIndex()));
    o.U32(s.Format(block.charFormatIndex()));
    // Lists are numbered in the order in which their first paragraphs are met. Only the number is
    // written here; the list's format follows in the table TDocBytes builds from the same order.
    int list = -1;
    if (QTextList* l = block.textList()) {
        auto found = s.listIndex.constFind(l);
        if (found == s.listIndex.cend()) {
            found = s.listIndex.insert(l, int(s.lists.size()));
            s.lists << l;
        }
        list = *found;
    }
    o.I32(list);
    Out frags;
    quint32 count = 0;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        // Fragments are buffered because their count stands before them and invalid ones are left
        // out.
        if (!f.isValid())
            continue;
        frags.U32(s.Format(f.charFormatIndex()));
        frags.Text(f.text());
        ++count;
    }
    o.U32(count);
    o.bytes.append(frags.bytes);
}

void PutTable(QTextTable* table, Out& o, WriteState& s)
{
    o.U8(ETable);
    o.U32(s.Format(table->formatIndex()));
    o.U32(quint32(table->rows()));
    o.U32(quint32(table->columns()));
    Out cells;
    quint32 count = 0;
    for (int r = 0; r < table->rows(); ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // For a covered position cellAt returns the cell that covers it, whose own row or
            // column differs. In a 2 by 2 table whose top row is merged, position (0, 1) reports
            // column 0 and is skipped, so three cells are written.
            if (cell.row() != r || cell.column() != c)
                continue;   // covered by a span
            cells.U32(quint32(r));
            cells.U32(quint32(c));
            cells.U32(quint32(cell.rowSpan()));
            cells.U32(quint32(cell.columnSpan()));
            cells.U32(s.Format(cell.tableCellFormatIndex()));
            // Nested content goes into the cell buffer but shares the write state, so format and
            // list numbers hold throughout the whole record.
            PutFrameContent(cell.begin(), cells, s);
            ++count;
        }
    }
    o.U32(count);
    o.bytes.append(cells.bytes);
}

void PutFrameContent(QTextFrame::iterator it, Out& o, WriteState& s)
{
    for (; !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            // Tables are frames in Qt as well, so they have to be told apart before the plain
            // frame case.
            if (auto* table = qobject_cast<QTextTable*>(child)) {
                PutTable(table, o, s);
            } else {
                o.U8(EFrame);
                o.U32(s.Format(child->formatIndex()));
                PutFrameContent(child->begin(), o, s);
            }
        } else if (it.currentBlock().isValid()) {
            PutBlock(it.currentBlock(), o, s);
        }
    }
    o.U8(EEnd);
}

// --- reading --------------------------------------------------------------

struct ReadState {
    explicit ReadState(const QByteArray& bytes) : in(bytes) {}
    In in;
    // Added after the document's content: its settings stay, names and list
    // styles are taken over into it.
    bool append = false;
    // Null when a whole document is read. It points to the caller's function and is used only
    // during that call.
    const std::function<QString(const QString&)>* rename = nullptr;
    QList<TRVListStyle> addedStyles;
    QList<QTextFormat> formats;
    // This list and the one of QTextList pointers run in parallel under the record's list number;
    // a pointer stays null until the first paragraph of its list is read.
    QList<QTextListFormat> listFormats;
    QList<QTextList*> lists;
    qint64 weight = 0;   // of the paragraphs, as TableLoad counts it
    bool tooHeavy = false;   // read whole, but the document with it weighs too much
};

bool FormatAt(ReadState& s, bool (QTextFormat::*is)() const, QTextFormat& f)
{
    quint32 index = 0;
    // An index outside the table fails, and so does a format of the wrong type, which would
    // otherwise turn into an empty one without notice.
    if (!s.in.U32(index) || index >= quint32(s.formats.size()))
        return false;
    f = s.formats[index];
    return (f.*is)();
}

bool ReadFrameContent(ReadState& s, QTextCursor& c, int depth, bool cell = false, bool after = false);

// The first block of a table cell has the cell's format as its character format,
// read with the cell; the block's own entry does not overwrite it.
bool ReadBlock(ReadState& s, QTextCursor& c, bool first, bool cellStart, int depth)
{
    QTextFormat bf, cf;
    qint32 list = 0;
    quint32 count = 0;
    if (!FormatAt(s, &QTextFormat::isBlockFormat, bf) || !FormatAt(s, &QTextFormat::isCharFormat, cf)
        || !s.in.I32(list) || list < -1 || list >= s.lists.size() || !s.in.Count(count, 8))
        return false;
    // A new frame or cell, and the place after a table, already hold an empty paragraph. The first
    // block formats that one; inserting here would leave an empty paragraph in front of it.
    if (first) {
        c.setBlockFormat(bf.toBlockFormat());
        if (!cellStart)
            c.setBlockCharFormat(cf.toCharFormat());
    } else {
        c.insertBlock(bf.toBlockFormat(), cf.toCharFormat());
    }
    if (list >= 0) {
        // createList puts the current paragraph into the new list, and later paragraphs are added
        // to it. A list that no paragraph names is not created.
        if (!s.lists[list])
            s.lists[list] = c.createList(s.listFormats[list]);
        else
            s.lists[list]->add(c.block());
    }
    qint64 length = 1;   // the paragraph's end
    for (quint32 k = 0; k < count; ++k) {
        QTextFormat f;
        QString text;
        if (!FormatAt(s, &QTextFormat::isCharFormat, f) || !s.in.Text(text))
            return false;
        length += text.size();
        // The paragraph is weighed with the text so far before that text is inserted, so an
        // oversized one stops early. Its weight is added to the total once, after the loop.
        if (s.weight + BlockWeight(length, depth) > kMaxReadingWeight)
            return false;
        for (QChar ch : std::as_const(text)) {
            const char16_t u = ch.unicode();
            if (u == u'\n' || u == u'\r' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1)
                return false;   // block and frame marks come only as elements
        }
        // A picture the text flows around floats by an object Qt makes for it anew.
        const int side = f.isImageFormat() ? f.intProperty(QTextFormat::CssFloat) : 0;
        if (side == QTextFrameFormat::FloatLeft || side == QTextFrameFormat::FloatRight) {
            // Neighbouring pictures with one format can share a fragment. Two replacement
            // characters therefore lead to two insertImage calls, and each picture gets its own
            // floating object.
            for (QChar ch : std::as_const(text)) {
                if (ch == QChar::ObjectReplacementCharacter)
                    c.insertImage(f.toImageFormat(), QTextFrameFormat::Position(side));
                else
                    c.insertText(QString(ch), f.toCharFormat());
            }
            continue;
        }
        c.insertText(text, f.toCharFormat());
    }
    s.weight += BlockWeight(length, depth);
    return s.weight <= kMaxReadingWeight;
}

bool ReadTable(ReadState& s, QTextCursor& c, int depth)
{
    QTextFormat tf;
    quint32 rows = 0, cols = 0, count = 0;
    if (!FormatAt(s, &QTextFormat::isTableFormat, tf) || !s.in.U32(rows) || !s.in.U32(cols) || rows == 0
        || cols == 0 || cols > kMaxTableColumns)
        return false;
    // Each size alone first: their product must not overflow.
    const qint64 cellBound = qMin(kMaxTableCells, s.in.Left() / 4);
    // A cell takes at least 21 bytes: five 32-bit numbers for row, column, spans and format, and
    // one byte that ends its content.
    if (rows > cellBound || cols > cellBound || qint64(rows) * qint64(cols) > cellBound || !s.in.Count(count, 21)
        || qint64(count) > qint64(rows) * qint64(cols))
        return false;
    QTextTableFormat tableFormat = tf.toTableFormat();
    // More header rows than rows breaks the layout.
    if (tableFormat.headerRowCount() > int(rows) || tableFormat.headerRowCount() < 0)
        tableFormat.setHeaderRowCount(qBound(0, tableFormat.headerRowCount(), int(rows)));
    QTextTable* table = c.insertTable(int(rows), int(cols), tableFormat);
    for (quint32 k = 0; k < count; ++k) {
        quint32 r = 0, col = 0, rs = 0, cs = 0;
        QTextFormat cf;
        // Spans are compared with the rows and columns that remain, after the position itself has
        // been checked, so the subtraction cannot wrap. With 3 rows, a cell in row 2 may span only
        // 1.
        if (!s.in.U32(r) || !s.in.U32(col) || !s.in.U32(rs) || !s.in.U32(cs) || r >= rows || col >= cols || rs == 0
            || cs == 0 || rs > rows - r || cs > cols - col || !FormatAt(s, &QTextFormat::isTableCellFormat, cf))
            return false;
        // Cells are joined before their content is read. Joining later would bring the paragraphs
        // of the covered cells into text that is already in place.
        if (rs > 1 || cs > 1)
            table->mergeCells(int(r), int(col), int(rs), int(cs));
        QTextTableCell cell = table->cellAt(int(r), int(col));
        cell.setFormat(cf.toCharFormat());
        QTextCursor inCell = cell.firstCursorPosition();
        if (!ReadFrameContent(s, inCell, depth + 1, true))
            return false;
    }
    // Filling the cells used other cursors. This one moves to the paragraph Qt keeps behind the
    // table, where the surrounding content goes on.
    c.setPosition(table->lastPosition() + 1);
    return true;
}

// `after`: the frame has content already; what is read starts a paragraph of its own.
bool ReadFrameContent(ReadState& s, QTextCursor& c, int depth, bool cell, bool after)
{
    if (depth > kMaxDepth)
        return false;
    bool first = true;   // a frame starts with a block of its own
    bool cellStart = cell;
    for (;;) {
        quint8 kind = 0;
        if (!s.in.U8(kind))
            return false;
        switch (kind) {
        case EEnd:
            // The record had no block for a paragraph that Qt keeps anyway, so it is weighed as an
            // empty one; length 1 stands for its end mark.
            if (first)   // the frame's own paragraph, or the one after a table
                s.weight += BlockWeight(1, depth);
            return s.weight <= kMaxReadingWeight;
        case EBlock:
            // When appending, the paragraph at the cursor belongs to the existing text and must
            // not be reformatted, so the first block is inserted as a new one.
            if (!ReadBlock(s, c, first && !after, cellStart, depth))
                return false;
            first = false;
            cellStart = false;
            after = false;
            break;
        case ETable:
            if (after)
                c.insertBlock(QTextBlockFormat(), QTextCharFormat());
            after = false;
            // The depth is tested before the table is built, so a record nested too deeply is
            // refused without creating the table first.
            if (depth + 1 > kMaxDepth || !ReadTable(s, c, depth))
                return false;
            // Qt leaves a paragraph after the table, and the next block formats it. In the
            // sequence block, table, block, the second block therefore adds no empty line.
            first = true;
            cellStart = false;
            break;
        case EFrame: {
            QTextFormat ff;
            // a table format here would make a table without cells
            if (depth + 1 > kMaxDepth || !FormatAt(s, &QTextFormat::isFrameFormat, ff) || ff.isTableFormat())
                return false;
            if (after)
                c.insertBlock(QTextBlockFormat(), QTextCharFormat());
            after = false;
            // insertFrame leaves the cursor inside the new frame, so the same cursor reads its
            // content and is then set behind it.
            QTextFrame* frame = c.insertFrame(ff.toFrameFormat());
            if (!ReadFrameContent(s, c, depth + 1))
                return false;
            c.setPosition(frame->lastPosition() + 1);
            first = true;
            cellStart = false;
            break;
        }
        default:
            return false;
        }
    }
}

// The fonts a document holds: the first kMaxRtfFonts families met are taken, a
// format naming another takes the nearest taken one, the last met. (Qt compares
// each new family list with every one before it.)
void KeepFontsOfADocument(QList<QTextFormat>& formats)
{
    QSet<QStringList> taken;
    QStringList last;
    for (QTextFormat& f : formats) {
        // A family can be stored as a list or as a single string. A string converts to a list of
        // one, so both are compared in the same form.
        for (const int id : {int(QTextFormat::FontFamilies), int(QTextFormat::FontFamily)}) {
            if (!f.hasProperty(id))
                continue;
            const QVariant v = f.property(id);
            const QStringList families = v.toStringList();
            if (taken.contains(families))
                continue;
            if (taken.size() < kMaxRtfFonts) {
                taken.insert(families);
                // Changed only when a new family is taken; once the limit is reached, later
                // unknown families are replaced by the one taken last.
                last = families;
            } else if (v.typeId() == QMetaType::QString) {
                // The replacement keeps the property's type: a string property gets a string, a
                // list property gets a list.
                f.setProperty(id, last.value(0));
            } else {
                f.setProperty(id, last);
            }
        }
    }
}

// Reads the parts in the order TDocBytes wrote them, as each one refers to those before it:
// content to lists and formats, lists to formats and styles. A false result may leave part of the
// content in the document, and the callers clean that up.
bool ReadAll(ReadState& s, QTextDocument* doc)
{
    QString font;
    double indent = 0;
    qint32 direction = 0;
    QFont f;
    // The indent test is negated so that NaN is refused. These settings are read when appending
    // too, because the stream has to move past them, but then they are not applied.
    if (!s.in.Text(font) || !f.fromString(font) || !s.in.F64(indent) || !(indent >= 0) || indent > kMaxIndentWidth
        || !s.in.I32(direction) || direction < Qt::LeftToRight || direction > Qt::LayoutDirectionAuto)
        return false;
    if (!s.append) {
        doc->setDefaultFont(f);
        doc->setIndentWidth(indent);
        QTextOption option = doc->defaultTextOption();
        option.setTextDirection(Qt::LayoutDirection(direction));
        doc->setDefaultTextOption(option);
    }

    quint32 count = 0;
    if (!s.in.Count(count, 8))
        return false;
    s.formats.reserve(count);
    for (quint32 k = 0; k < count; ++k) {
        QTextFormat fmt;
        if (!GetFormat(s.in, fmt))
            return false;
        // Picture names are changed in the format table before any content uses it, so each
        // picture inserted later already carries its new name.
        if (s.rename) {
            if (fmt.hasProperty(QTextFormat::ImageName))
                fmt.setProperty(QTextFormat::ImageName, (*s.rename)(fmt.stringProperty(QTextFormat::ImageName)));
            if (fmt.hasProperty(QTextFormat::BackgroundImageUrl))
                fmt.setProperty(QTextFormat::BackgroundImageUrl,
                                (*s.rename)(fmt.stringProperty(QTextFormat::BackgroundImageUrl)));
        }
        s.formats << fmt;
    }
    KeepFontsOfADocument(s.formats);
    quint32 sheetLength = 0;
    QByteArray sheet;
    QList<TRVListStyle> styles;
    if (!s.in.U32(sheetLength) || !s.in.Bytes(sheetLength, sheet) || !ReadListStyleSheet(sheet, styles))
        return false;
    if (!s.in.Count(count, 4))
        return false;
    // Added styles follow the document's.
    const TRVListStyleSheet* own = ListStyleSheet(doc);
    // With three styles in the document, a list that names style 1 in the record becomes style 4.
    // This holds only if the added styles are later put directly behind the existing ones.
    const int styleOffset = s.append && own ? int(own->Styles.size()) : 0;
    for (quint32 k = 0; k < count; ++k) {
        QTextFormat lf;
        if (!FormatAt(s, &QTextFormat::isListFormat, lf))
            return false;
        // A list of the sheet names one of its styles and a level 0 to 8.
        if (lf.hasProperty(kListNumberProperty)) {
            const QVariant number = lf.property(kListNumberProperty), level = lf.property(kListLevelProperty);
            if (number.typeId() != QMetaType::Int || level.typeId() != QMetaType::Int || number.toInt() < 0
                || number.toInt() >= styles.size() || level.toInt() < 0 || level.toInt() >= kListLevels)
                return false;
            lf.setProperty(kListNumberProperty, number.toInt() + styleOffset);
        }
        s.listFormats << lf.toListFormat();
        // An empty place per list format keeps the list numbers used by the blocks valid before
        // any list exists.
        s.lists << nullptr;
    }
    QTextCursor c(doc);
    // The many insertions form one edit block, so the document reports one change. The result is
    // kept in a variable so that the block is also ended when reading fails.
    c.beginEditBlock();
    if (s.append)
        c.setPosition(doc->characterCount() - 1);
    const bool ok = ReadFrameContent(s, c, 0, false, s.append);
    c.endEditBlock();
    // Bytes after the root's end mark mean that the record is damaged.
    if (!ok || s.in.Left() != 0)
        return false;
    // This weighs the entire document, including text that was there before an append. Only this
    // refusal sets tooHeavy, so AppendTDocWeighed can tell a sound but too large record from a
    // damaged one.
    if (TableLoad(doc).Weight > kMaxTableWeight) {
        s.tooHeavy = true;
        return false;
    }
    // When appending, the styles are only handed back, and the caller adds them once it keeps the
    // text. Otherwise they replace the document's styles, and no sheet is made when neither side
    // has one.
    if (s.append)
        s.addedStyles = styles;
    else if (!styles.isEmpty() || ListStyleSheet(doc))
        EnsureListStyleSheet(doc)->Styles = styles;
    return true;
}

} // namespace

namespace {

// Returns the side for a picture that floats left or right, and 0 for a picture in the line or for
// a format that is not a picture.
int FloatSideOf(const QTextFormat& f)
{
    const int side = f.isImageFormat() ? f.intProperty(QTextFormat::CssFloat) : 0;
    return side == QTextFrameFormat::FloatLeft || side == QTextFrameFormat::FloatRight ? side : 0;
}

// The positions of the pictures from `from` to `to` that carry a side.
QList<int> SidedPictures(const QTextDocument* doc, int from, int to)
{
    QList<int> at;
    // The first paragraph may begin before the range, so each position is tested again. With from
    // 5, a fragment at 3 of length 4 gives only positions 5 and 6.
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() < to; b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.isValid() && FloatSideOf(f.charFormat()))
                for (int k = 0; k < f.length(); ++k)
                    if (f.position() + k >= from && f.position() + k < to)
                        at << f.position() + k;
        }
    return at;
}

} // namespace

// Puts floating pictures into the line as ordinary characters. Their format keeps the side, which
// lets FloatPictures make them float again later. The result tells whether pictures with a side
// were found.
bool UnfloatPictures(QTextDocument* doc)
{
    const QList<int> at = SidedPictures(doc, 0, doc->characterCount());
    QTextCursor c(doc);
    for (int position : at) {
        c.setPosition(position);
        // One character is replaced by one character, so the positions collected beforehand stay
        // valid through the loop.
        c.setPosition(position + 1, QTextCursor::KeepAnchor);
        if (c.selectedText() != QString(QChar::ObjectReplacementCharacter))
            continue;
        // put in anew: a changed format keeps its object
        QTextImageFormat f = c.charFormat().toImageFormat();
        f.clearProperty(QTextFormat::ObjectIndex);
        c.insertImage(f);
    }
    return !at.isEmpty();
}

void FloatPictures(QTextDocument* doc, int from, int to)
{
    QTextCursor c(doc);
    for (int position : SidedPictures(doc, from, to)) {
        c.setPosition(position);
        c.setPosition(position + 1, QTextCursor::KeepAnchor);
        if (c.selectedText() != QString(QChar::ObjectReplacementCharacter))
            continue;
        QTextImageFormat f = c.charFormat().toImageFormat();
        const int side = FloatSideOf(f);
        const auto* frame = qobject_cast<const QTextFrame*>(doc->objectForFormat(f));
        // A picture whose object already floats on the wanted side is left alone, so repeated
        // calls do not make new objects for it.
        if (frame && frame->frameFormat().position() == side)
            continue;
        // The old index is dropped because insertImage creates an object of its own for the given
        // side.
        f.clearProperty(QTextFormat::ObjectIndex);
        c.insertImage(f, QTextFrameFormat::Position(side));
    }
}

// Writes the record, but not in the order in which it is gathered. The content comes first into
// its own buffer because it collects formats and lists; the list formats follow, as they may add
// formats too. Only then is the format count final and can be placed ahead of both.
QByteArray TDocBytes(const QTextDocument* doc)
{
    Out o;
    o.Text(doc->defaultFont().toString());
    const double indent = doc->indentWidth();
    // A negative or NaN indent is written as 0 and a larger one is cut to the limit, so the reader
    // accepts the value.
    o.F64(indent >= 0 ? qMin(indent, kMaxIndentWidth) : 0);
    o.I32(doc->defaultTextOption().textDirection());
    WriteState s(doc);
    Out content;
    PutFrameContent(doc->rootFrame()->begin(), content, s);
    Out lists;
    lists.U32(quint32(s.lists.size()));
    for (QTextList* l : std::as_const(s.lists))
        lists.U32(s.Format(l->formatIndex()));
    o.U32(s.formatCount);
    o.bytes.append(s.formats);
    const QByteArray sheet = ListStyleSheetBytes(doc);
    o.U32(quint32(sheet.size()));
    o.bytes.append(sheet);
    o.bytes.append(lists.bytes);
    o.bytes.append(content.bytes);
    return o.bytes;
}

// Replaces the content of a document by a record; on failure the document is cleared, so no
// half-read text remains. Turning undo off discards the existing history, and the read itself
// cannot be undone.
bool ReadTDoc(const QByteArray& bytes, QTextDocument* doc)
{
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    ReadState s(bytes);
    const bool ok = ReadAll(s, doc);
    if (!ok)
        doc->clear();
    doc->setUndoRedoEnabled(undo);
    return ok;
}

TAppendRead AppendTDocWeighed(const QByteArray& bytes, QTextDocument* doc,
                              const std::function<QString(const QString&)>& rename)
{
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    // The last cursor position before anything is added; what comes after it can be taken out
    // again as one selection.
    const int end = doc->characterCount() - 1;
    ReadState s(bytes);
    s.append = true;
    s.rename = &rename;
    const bool ok = ReadAll(s, doc);
    // Nothing read, or an empty paragraph only: the document as it was.
    if (!ok || doc->characterCount() - 1 <= end + 1) {
        // For the text "abc", end is 3. An appended empty paragraph moves the last position to 4
        // and is removed, while a paragraph holding "x" moves it to 5 and stays. The selection
        // starts at end, so the added paragraph break goes too. A sound but empty record still
        // returns Ok.
        QTextCursor c(doc);
        c.beginEditBlock();
        c.setPosition(end);
        c.setPosition(doc->characterCount() - 1, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        c.endEditBlock();
    } else if (!s.addedStyles.isEmpty()) {
        // The order matters: the list numbers read above were shifted by the size of the sheet
        // before this addition.
        EnsureListStyleSheet(doc)->Styles += s.addedStyles;
    }
    doc->setUndoRedoEnabled(undo);
    if (ok)
        return TAppendRead::Ok;
    return s.tooHeavy ? TAppendRead::TooLarge : TAppendRead::Damaged;
}

namespace {

// `depth`: the frames around the frame's own paragraphs.
void Load(const QTextFrame* frame, int depth, int base, TTableLoad& load)
{
    // Depth is counted relative to the base, while the weight uses the full depth, so the same
    // text is weighed by where it would stand. The depth is noted before the return below, so a
    // document that is too deep still reports a value above the limit.
    load.Depth = qMax(load.Depth, depth - base);
    if (depth - base > kMaxTableNesting)
        return;
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (const QTextFrame* child = it.currentFrame())
            Load(child, depth + 1, base, load);
        else if (it.currentBlock().isValid())
            load.Weight += BlockWeight(it.currentBlock().length(), depth);
        if (load.Depth - base > kMaxTableNesting)
            return;
    }
}

// The tag's name at `i` (just after '<'), lower case, with a leading '/' kept.
QString TagName(const QString& html, qsizetype i)
{
    QString name;
    for (; i < html.size() && html.at(i).isSpace(); ++i) {
    }
    if (i < html.size() && html.at(i) == QLatin1Char('/'))
        name += html.at(i++);
    // The name is cut at 7 characters, one more than "/table" has. A longer name such as "/tables"
    // therefore does not match, and "thead" is not taken for "th".
    for (; i < html.size() && name.size() < 7 && html.at(i).isLetter(); ++i)
        name += html.at(i).toLower();
    return name;
}

// The whole number a cell's attribute (e.g. "colspan") in the tag from `i` to `end` gives, as
// Qt reads it: 1 when it is missing, not a number or below 1.
int SpanAttribute(const QString& html, qsizetype i, qsizetype end, QLatin1String name)
{
    for (qsizetype at = i; (at = html.indexOf(name, at, Qt::CaseInsensitive)) >= 0 && at < end; at += name.size()) {
        qsizetype v = at + name.size();
        for (; v < end && html.at(v).isSpace(); ++v) {
        }
        // The name must follow a space and be followed by "=", so the end of a longer name such as
        // "data-colspan" is passed over and the search goes on.
        if (v >= end || html.at(v) != QLatin1Char('=') || !html.at(at - 1).isSpace())
            continue;
        for (++v; v < end && html.at(v).isSpace(); ++v) {
        }
        qsizetype stop = v;
        if (v < end && (html.at(v) == QLatin1Char('"') || html.at(v) == QLatin1Char('\''))) {
            const QChar quote = html.at(v++);
            stop = html.indexOf(quote, v);
            // A quoted value without its closing quote ends with the tag.
            if (stop < 0 || stop > end)
                stop = end;
        } else {
            for (; stop < end && !html.at(stop).isSpace() && html.at(stop) != QLatin1Char('/'); ++stop) {
            }
        }
        bool ok = false;
        const int n = QStringView(html).mid(v, stop - v).toInt(&ok);
        // The first matching attribute decides. "3" gives 3, while "0" and "abc" both give 1.
        return ok ? qMax(1, n) : 1;
    }
    return 1;
}

// The grid of one table being looked at, as Qt builds it: cells of a row take the
// columns rows above leave free, spans included, and each row is filled up to the
// widest.
struct THtmlGrid {
    std::vector<qint64> busyUntil; // per column: the last row a cell above covers
    // Starts at -1 so that the first row tag makes it 0; a table without rows or cells then counts
    // (−1 + 1) times 0 cells.
    qint64 row = -1;
    // The next column to try in the current row; the member below keeps the widest row so far.
    qint64 column = 0;
    qint64 columns = 0;
};

} // namespace

// Measures a document as if it stood inside `depth` frames. For depth 2 and a table within a
// table, Depth is 2, but the innermost text is weighed at depth 4; callers add their own depth
// when they compare the nesting.
TTableLoad TableLoad(const QTextDocument* doc, int depth)
{
    TTableLoad load;
    Load(doc->rootFrame(), depth, depth, load);
    return load;
}

// Counts the frames around the cursor up to the root: 0 in the main text, 1 in a cell of an outer
// table, since the cell itself is not a frame. A null cursor gives 0.
int FrameNestingAt(const QTextCursor& cursor)
{
    int depth = 0;
    const QTextDocument* doc = cursor.document();
    for (const QTextFrame* f = cursor.currentFrame(); f && doc && f != doc->rootFrame(); f = f->parentFrame())
        ++depth;
    return depth;
}

bool TablesFitAt(const QTextCursor& at, const QTextDocument* inserted)
{
    const QTextDocument* doc = at.document();
    if (!doc || !inserted)
        return false;
    const int depth = FrameNestingAt(at);
    // The inserted text is weighed at the depth it will have here and not as it stands in its own
    // document. The sum must fit together with the weight of what the document already holds.
    const TTableLoad adding = TableLoad(inserted, depth);
    return depth + adding.Depth <= kMaxTableNesting
        && TableLoad(doc).Weight + adding.Weight <= kMaxInsertedTableWeight;
}

bool TablesFitWhole(const QTextDocument* doc)
{
    // Judges the document as one that stands alone, starting at depth 0, against the same weight
    // limit as an insertion.
    const TTableLoad load = TableLoad(doc);
    return load.Depth <= kMaxTableNesting && load.Weight <= kMaxInsertedTableWeight;
}

bool TableFitsAt(const QTextCursor& at, int rows, int columns)
{
    const QTextDocument* doc = at.document();
    const int depth = FrameNestingAt(at);
    // Each new cell brings one empty paragraph one level deeper, so 3 rows and 4 columns add 12
    // times the weight of such a paragraph. The product is formed in 64 bits so that large counts
    // do not overflow.
    return doc && depth + 1 <= kMaxTableNesting
        && TableLoad(doc).Weight + qint64(rows) * columns * BlockWeight(1, depth + 1) <= kMaxInsertedTableWeight;
}

void ShowTablesRefused()
{
    SBShowMessage(QStringLiteral("Der Text wurde nicht eingefügt: Seine Tabellen stehen zu tief ineinander (ein "
                                 "Langtext hält höchstens %1 Ebenen), es sind zu viele, oder sie enthalten an dieser "
                                 "Stelle zu viel Text.")
                      .arg(kMaxTableNesting),
                  QString(), QStringLiteral("Fehler"));
}

// Scans the markup once without building a document and returns false as soon as a limit is
// passed. `depth` is the number of tables that may be open inside one another. Other tags are
// passed over, and a grid is kept for each open table.
bool HtmlTablesWithin(const QString& html, int depth)
{
    int tables = 0;
    std::vector<THtmlGrid> open;
    THtmlGrid loose; // rows and cells outside any table: Qt makes a table of them
    // A closed table's cells as the record counts them: rows times columns.
    const auto close = [&open] {
        // A table with three rows whose widest row has four columns counts (2 + 1) * 4 = 12 cells,
        // even if other rows are shorter.
        const qint64 cells = (open.back().row + 1) * open.back().columns;
        open.pop_back();
        return cells <= kMaxTableCells;
    };
    for (qsizetype i = html.indexOf(QLatin1Char('<')); i >= 0; i = html.indexOf(QLatin1Char('<'), i)) {
        // Tags inside a comment are not counted; a comment without an end stops the scan, and what
        // was found before it is still judged.
        if (QStringView(html).mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype end = html.indexOf(QLatin1String("-->"), i + 4);
            if (end < 0)
                break;
            i = end + 3;
            continue;
        }
        // The tag's start is kept for the attribute search, since the index moves on to its
        // closing bracket.
        const qsizetype start = i;
        const QString name = TagName(html, i + 1);
        // on to the tag's end, past values quoted after "="
        QChar quote, last;
        for (++i; i < html.size(); ++i) {
            const QChar ch = html.at(i);
            if (!quote.isNull()) {
                if (ch == quote)
                    quote = QChar();
                continue;
            }
            // A quote opens a value only directly after "=", spaces aside. A ">" inside such a
            // value does not end the tag, and a stray apostrophe elsewhere does not hide the
            // markup that follows.
            if ((ch == QLatin1Char('"') || ch == QLatin1Char('\'')) && last == QLatin1Char('='))
                quote = ch;
            else if (ch == QLatin1Char('>'))
                break;
            if (!ch.isSpace())
                last = ch;
        }
        if (name == QLatin1String("table")) {
            // The size is compared before the new table is pushed, so a depth of 1 refuses a table
            // inside a table. The second test counts the tables of the whole text, closed ones
            // included.
            if (int(open.size()) >= depth || ++tables > kMaxHtmlTables)
                return false;
            open.emplace_back();
        } else if (name == QLatin1String("/table") && !open.empty()) {
            if (!close())
                return false;
        } else if (name == QLatin1String("tr")) {
            THtmlGrid& g = open.empty() ? loose : open.back();
            ++g.row;
            g.column = 0;
        } else if (name == QLatin1String("td") || name == QLatin1String("th")) {
            // Qt takes a span wider than the record's columns too: the text would
            // not open again, and Qt spends seconds on such a table's cells.
            THtmlGrid& g = open.empty() ? loose : open.back();
            // A cell without a row tag before it belongs to row 0.
            g.row = qMax<qint64>(g.row, 0);
            // Columns still covered from above are passed over. After a first cell with rowspan 2
            // in row 0, column 0 is busy until row 1, so the first cell of row 1 goes to column 1.
            while (g.column < qint64(g.busyUntil.size()) && g.busyUntil[size_t(g.column)] >= g.row)
                ++g.column;
            const qint64 span = SpanAttribute(html, start, i, QLatin1String("colspan"));
            const qint64 rows = SpanAttribute(html, start, i, QLatin1String("rowspan"));
            // Tested before the vector grows, so a huge colspan cannot make it allocate more than
            // kMaxTableColumns entries.
            if (g.column + span > kMaxTableColumns)
                return false;
            if (rows > 1) {
                // The vector only grows; new columns start at -1, which counts as free in each
                // row.
                g.busyUntil.resize(qMax(g.busyUntil.size(), size_t(g.column + span)), -1);
                for (qint64 c = g.column; c < g.column + span; ++c)
                    g.busyUntil[size_t(c)] = g.row + rows - 1;
            }
            g.column += span;
            g.columns = qMax(g.columns, g.column);
        }
    }
    // Tables whose end tag is missing are closed here, so that their cells are checked as well.
    while (!open.empty())
        if (!close())
            return false;
    return (loose.row + 1) * loose.columns <= kMaxTableCells;
}
