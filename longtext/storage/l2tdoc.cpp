#include "longtext/storage/l2tdoc.h"

#include "longtext/storage/l2bytes.h"
#include "longtext/storage/l2liststyles.h"

#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextOption>
#include <QTextTable>
#include <QtEndian>
#include <cmath>
#include <cstring>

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

enum Kind : quint8 { KBool, KInt, KDouble, KText, KTextList, KBrush, KLength, KLengthList, KTabList, KIntList };
enum Element : quint8 { EEnd, EBlock, ETable, EFrame };
// Qt's table insertion slows down steeply with nesting; 16 levels stay fast.
constexpr int kMaxDepth = 16;
constexpr double kMaxPointSize = 1638;
constexpr int kMaxPixelSize = 2184;   // 1638 points at 96 dpi
// Lengths (spacings, paddings, margins, widths, indents, tab stops) and other numbers
// of a stored format: beyond these Qt's layout overflows or never finishes.
constexpr double kMaxLength = 10000;
constexpr double kMaxPictureSide = 32767;
constexpr int kMaxIndentLevel = 100;
constexpr qint64 kMaxTableCells = 250000;

using l2bytes::In;
using l2bytes::Out;

// --- properties -----------------------------------------------------------

bool ListOf(const QVariantList& list, int typeId)
{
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

enum class Got { Value, Skip, Bad };

Got GetValue(quint8 kind, const QByteArray& bytes, QVariant& v)
{
    In in(bytes);
    switch (kind) {
    case KBool: {
        quint8 b = 0;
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
        if (!in.U32(type) || !in.F64(d) || type > QTextLength::PercentageLength)
            return Got::Bad;
        v = QVariant::fromValue(QTextLength(QTextLength::Type(type), d));
        break;
    }
    case KLengthList: {
        quint32 n = 0;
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
    return in.Left() == 0 ? Got::Value : Got::Bad;
}

void PutFormat(const QTextFormat& f, Out& o)
{
    o.I32(f.type());
    const QMap<int, QVariant> props = f.properties();
    Out body;
    quint32 count = 0;
    for (auto it = props.cbegin(); it != props.cend(); ++it) {
        if (it.key() == QTextFormat::ObjectIndex)
            continue;   // given anew when the object is made
        Out value;
        quint8 kind = 0;
        if (!PutValue(it.value(), kind, value))
            continue;
        body.U32(quint32(it.key()));
        body.U8(kind);
        body.U32(quint32(value.bytes.size()));
        body.bytes.append(value.bytes);
        ++count;
    }
    o.U32(count);
    o.bytes.append(body.bytes);
}

bool LengthWithin(const QTextLength& l)
{
    return std::fabs(l.rawValue()) <= kMaxLength;
}

// Numbers of a format within what Qt lays out; the font size as it is set in the editor.
bool WithinBounds(quint32 id, const QVariant& v)
{
    switch (id) {
    case QTextFormat::FontPointSize:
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

bool GetFormat(In& in, QTextFormat& f)
{
    qint32 type = 0;
    quint32 count = 0;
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
        if (id == QTextFormat::ObjectIndex || id >= 2 * quint32(QTextFormat::UserProperty))
            return false;
        QVariant v;
        const Got got = GetValue(kind, bytes, v);
        if (got == Got::Bad)
            return false;
        if (got == Got::Skip)
            continue;
        if (!WithinBounds(id, v))
            return false;
        f.setProperty(int(id), v);
    }
    return true;
}

// --- writing --------------------------------------------------------------

struct WriteState {
    QList<QTextList*> lists;
    QHash<QTextList*, int> listIndex;
};

void PutFrameContent(QTextFrame::iterator it, Out& o, WriteState& s);

void PutBlock(const QTextBlock& block, Out& o, WriteState& s)
{
    o.U8(EBlock);
    o.U32(quint32(block.blockFormatIndex()));
    o.U32(quint32(block.charFormatIndex()));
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
        if (!f.isValid())
            continue;
        frags.U32(quint32(f.charFormatIndex()));
        frags.Text(f.text());
        ++count;
    }
    o.U32(count);
    o.bytes.append(frags.bytes);
}

void PutTable(QTextTable* table, Out& o, WriteState& s)
{
    o.U8(ETable);
    o.U32(quint32(table->formatIndex()));
    o.U32(quint32(table->rows()));
    o.U32(quint32(table->columns()));
    Out cells;
    quint32 count = 0;
    for (int r = 0; r < table->rows(); ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() != r || cell.column() != c)
                continue;   // covered by a span
            cells.U32(quint32(r));
            cells.U32(quint32(c));
            cells.U32(quint32(cell.rowSpan()));
            cells.U32(quint32(cell.columnSpan()));
            cells.U32(quint32(cell.tableCellFormatIndex()));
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
            if (auto* table = qobject_cast<QTextTable*>(child)) {
                PutTable(table, o, s);
            } else {
                o.U8(EFrame);
                o.U32(quint32(child->formatIndex()));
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
    QList<QTextFormat> formats;
    QList<QTextListFormat> listFormats;
    QList<QTextList*> lists;
};

bool FormatAt(ReadState& s, bool (QTextFormat::*is)() const, QTextFormat& f)
{
    quint32 index = 0;
    if (!s.in.U32(index) || index >= quint32(s.formats.size()))
        return false;
    f = s.formats[index];
    return (f.*is)();
}

bool ReadFrameContent(ReadState& s, QTextCursor& c, int depth, bool cell = false);

// The first block of a table cell has the cell's format as its character format,
// read with the cell; the block's own entry does not overwrite it.
bool ReadBlock(ReadState& s, QTextCursor& c, bool first, bool cellStart)
{
    QTextFormat bf, cf;
    qint32 list = 0;
    quint32 count = 0;
    if (!FormatAt(s, &QTextFormat::isBlockFormat, bf) || !FormatAt(s, &QTextFormat::isCharFormat, cf)
        || !s.in.I32(list) || list < -1 || list >= s.lists.size() || !s.in.Count(count, 8))
        return false;
    if (first) {
        c.setBlockFormat(bf.toBlockFormat());
        if (!cellStart)
            c.setBlockCharFormat(cf.toCharFormat());
    } else {
        c.insertBlock(bf.toBlockFormat(), cf.toCharFormat());
    }
    if (list >= 0) {
        if (!s.lists[list])
            s.lists[list] = c.createList(s.listFormats[list]);
        else
            s.lists[list]->add(c.block());
    }
    for (quint32 k = 0; k < count; ++k) {
        QTextFormat f;
        QString text;
        if (!FormatAt(s, &QTextFormat::isCharFormat, f) || !s.in.Text(text))
            return false;
        for (QChar ch : std::as_const(text)) {
            const char16_t u = ch.unicode();
            if (u == u'\n' || u == u'\r' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1)
                return false;   // block and frame marks come only as elements
        }
        c.insertText(text, f.toCharFormat());
    }
    return true;
}

bool ReadTable(ReadState& s, QTextCursor& c, int depth)
{
    QTextFormat tf;
    quint32 rows = 0, cols = 0, count = 0;
    if (!FormatAt(s, &QTextFormat::isTableFormat, tf) || !s.in.U32(rows) || !s.in.U32(cols) || rows == 0
        || cols == 0 || qint64(rows) * cols > qMin(kMaxTableCells, s.in.Left() / 4) || !s.in.Count(count, 21)
        || qint64(count) > qint64(rows) * cols)
        return false;
    QTextTableFormat tableFormat = tf.toTableFormat();
    // More header rows than rows breaks the layout.
    if (tableFormat.headerRowCount() > int(rows) || tableFormat.headerRowCount() < 0)
        tableFormat.setHeaderRowCount(qBound(0, tableFormat.headerRowCount(), int(rows)));
    QTextTable* table = c.insertTable(int(rows), int(cols), tableFormat);
    for (quint32 k = 0; k < count; ++k) {
        quint32 r = 0, col = 0, rs = 0, cs = 0;
        QTextFormat cf;
        if (!s.in.U32(r) || !s.in.U32(col) || !s.in.U32(rs) || !s.in.U32(cs) || r >= rows || col >= cols || rs == 0
            || cs == 0 || rs > rows - r || cs > cols - col || !FormatAt(s, &QTextFormat::isTableCellFormat, cf))
            return false;
        if (rs > 1 || cs > 1)
            table->mergeCells(int(r), int(col), int(rs), int(cs));
        QTextTableCell cell = table->cellAt(int(r), int(col));
        cell.setFormat(cf.toCharFormat());
        QTextCursor inCell = cell.firstCursorPosition();
        if (!ReadFrameContent(s, inCell, depth + 1, true))
            return false;
    }
    c.setPosition(table->lastPosition() + 1);
    return true;
}

bool ReadFrameContent(ReadState& s, QTextCursor& c, int depth, bool cell)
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
            return true;
        case EBlock:
            if (!ReadBlock(s, c, first, cellStart))
                return false;
            first = false;
            cellStart = false;
            break;
        case ETable:
            if (depth + 1 > kMaxDepth || !ReadTable(s, c, depth))
                return false;
            first = true;
            cellStart = false;
            break;
        case EFrame: {
            QTextFormat ff;
            // a table format here would make a table without cells
            if (depth + 1 > kMaxDepth || !FormatAt(s, &QTextFormat::isFrameFormat, ff) || ff.isTableFormat())
                return false;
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

bool ReadAll(ReadState& s, QTextDocument* doc)
{
    QString font;
    double indent = 0;
    qint32 direction = 0;
    QFont f;
    if (!s.in.Text(font) || !f.fromString(font) || !s.in.F64(indent) || indent < 0 || indent > 10000
        || !s.in.I32(direction) || direction < Qt::LeftToRight || direction > Qt::LayoutDirectionAuto)
        return false;
    doc->setDefaultFont(f);
    doc->setIndentWidth(indent);
    QTextOption option = doc->defaultTextOption();
    option.setTextDirection(Qt::LayoutDirection(direction));
    doc->setDefaultTextOption(option);

    quint32 count = 0;
    if (!s.in.Count(count, 8))
        return false;
    s.formats.reserve(count);
    for (quint32 k = 0; k < count; ++k) {
        QTextFormat fmt;
        if (!GetFormat(s.in, fmt))
            return false;
        s.formats << fmt;
    }
    quint32 sheetLength = 0;
    QByteArray sheet;
    QList<TRVListStyle> styles;
    if (!s.in.U32(sheetLength) || !s.in.Bytes(sheetLength, sheet) || !ReadListStyleSheet(sheet, styles))
        return false;
    if (!s.in.Count(count, 4))
        return false;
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
        }
        s.listFormats << lf.toListFormat();
        s.lists << nullptr;
    }
    QTextCursor c(doc);
    c.beginEditBlock();
    const bool ok = ReadFrameContent(s, c, 0);
    c.endEditBlock();
    if (!ok || s.in.Left() != 0)
        return false;
    if (!styles.isEmpty() || ListStyleSheet(doc))
        EnsureListStyleSheet(doc)->Styles = styles;
    return true;
}

} // namespace

QByteArray TDocBytes(const QTextDocument* doc)
{
    Out o;
    o.Text(doc->defaultFont().toString());
    o.F64(doc->indentWidth());
    o.I32(doc->defaultTextOption().textDirection());
    const QList<QTextFormat> formats = doc->allFormats();
    o.U32(quint32(formats.size()));
    for (const QTextFormat& f : formats)
        PutFormat(f, o);
    WriteState s;
    Out content;
    PutFrameContent(doc->rootFrame()->begin(), content, s);
    const QByteArray sheet = ListStyleSheetBytes(doc);
    o.U32(quint32(sheet.size()));
    o.bytes.append(sheet);
    o.U32(quint32(s.lists.size()));
    for (QTextList* l : std::as_const(s.lists))
        o.U32(quint32(l->formatIndex()));
    o.bytes.append(content.bytes);
    return o.bytes;
}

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
