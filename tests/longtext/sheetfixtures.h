// Builders of spreadsheet files for the import tests and benchmarks: BIFF
// records in an OLE2 container and ZIP packages, both written with libgsf.
#pragma once
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QtEndian>
#include <cstring>
#include <vector>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile-zip.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>

namespace sheetfixture {

// Only the low 16 bits of v survive, least significant byte first on any host, so 0x0809 becomes
// 09 08. Rows, columns and lengths passed here must lie within 0 to 65535.
inline QByteArray U16(int v)
{
    QByteArray b(2, 0);
    qToLittleEndian<quint16>(quint16(v), b.data());
    return b;
}
inline QByteArray U32(quint32 v)
{
    QByteArray b(4, 0);
    qToLittleEndian<quint32>(v, b.data());
    return b;
}
inline QByteArray F64(double v)
{
    quint64 bits;
    // Copies the bit pattern; converting v to an integer would drop its fraction, and a pointer
    // cast would break the aliasing rules.
    std::memcpy(&bits, &v, sizeof bits);
    QByteArray b(8, 0);
    qToLittleEndian<quint64>(bits, b.data());
    return b;
}
// The length field counts the body without the four header bytes, so an empty body gives id and 00
// 00. The body must fit the 16-bit length, since nothing here splits a long record.
inline QByteArray Rec(int id, const QByteArray& body)
{
    return U16(id) + U16(int(body.size())) + body;
}
// BIFF8 strings: two-byte count, option byte, characters one byte (Latin-1) or two.
inline QByteArray Str(const QString& text)
{
    bool wide = false;
    // One character above 0xFF switches the whole string to two bytes each: "AB" becomes 02 00 00
    // 41 42, while "A€" becomes 02 00 01 41 00 AC 20. The count is in UTF-16 units, so a surrogate
    // pair counts as two.
    for (QChar c : text)
        wide = wide || c.unicode() > 0xFF;
    QByteArray b = U16(int(text.size())) + QByteArray(1, wide ? 1 : 0);
    for (QChar c : text)
        b += wide ? U16(c.unicode()) : QByteArray(1, char(c.unicode()));
    return b;
}
inline QByteArray Cell(int row, int col, int xf = 0)
{
    return U16(row) + U16(col) + U16(xf);
}
// Stores just an index; the text must come from a shared string table that the caller puts into
// the globals.
inline QByteArray LabelSst(int row, int col, quint32 index)
{
    return Rec(0x00FD, Cell(row, col) + U32(index));
}
inline QByteArray Number(int row, int col, double v, int xf = 0)
{
    return Rec(0x0203, Cell(row, col, xf) + F64(v));
}
// Str writes the option byte in every case, so this record has the BIFF8 layout whatever
// XlsBuilder::biff8 says.
inline QByteArray Label(int row, int col, const QString& text)
{
    return Rec(0x0204, Cell(row, col) + Str(text));
}
// The last byte decides how value is read: (1, false) is TRUE, (7, true) is the error #DIV/0!.
inline QByteArray BoolErr(int row, int col, int value, bool error)
{
    return Rec(0x0205, Cell(row, col) + QByteArray(1, char(value)) + QByteArray(1, error ? 1 : 0));
}
// A formula's cached result: a number, or kind 0 text (a STRING follows), 1 Boolean, 2 error.
inline QByteArray Formula(int row, int col, double v, int xf = 0)
{
    // The zeros after the result are the options, an unused field and a formula length of 0. With
    // no formula tokens stored, a reader has nothing but the cached result to go by.
    return Rec(0x0006, Cell(row, col, xf) + F64(v) + U16(0) + U32(0) + U16(0));
}
inline QByteArray FormulaSpecial(int row, int col, int kind, int value)
{
    QByteArray result(8, 0);
    result[0] = char(kind);
    result[2] = char(value);
    // FF FF in the top two bytes would be a NaN as a double, so it cannot be mistaken for an
    // ordinary number. TRUE, for example, is 01 00 01 00 00 00 FF FF.
    result[6] = result[7] = char(0xFF);
    return Rec(0x0006, Cell(row, col) + result + U16(0) + U32(0) + U16(0));
}
// Cells refer to this record by its position among the XF records in the globals, and format
// refers to the id given to Format().
inline QByteArray Xf(int format)
{
    return Rec(0x00E0, U16(0) + U16(format) + QByteArray(16, 0));
}
inline QByteArray Format(int id, const QString& code)
{
    return Rec(0x041E, U16(id) + Str(code));
}

// A workbook stream: globals (BOF, the extra records, one BOUNDSHEET per
// sheet, EOF) then each sheet's BOF, records and EOF.
struct XlsBuilder {
    bool biff8 = true;
    QByteArray Globals;
    // The list order is the sheet order. A name's length is written as a single byte, so it must
    // not exceed 255.
    QList<QPair<QByteArray, QByteArray>> Sheets;   // name bytes (BIFF8: Latin-1), records

    QByteArray Bof(int type) const
    {
        return Rec(0x0809, U16(biff8 ? 0x0600 : 0x0500) + U16(type) + U16(0) + U16(0) + U32(0) + U32(0));
    }
    // A sheet's offset is unknown until all globals are written, so each BOUNDSHEET first gets a
    // zero offset that the second loop fills in. The places are kept as indexes because s may
    // reallocate as it grows.
    QByteArray Stream() const
    {
        QByteArray s = Bof(0x0005) + Globals;
        std::vector<qsizetype> patch;
        for (const auto& sheet : Sheets) {
            // Skips the id and length of the record about to be added, so the index hits the
            // offset field. With empty Globals the BOF takes 20 bytes and the first index is 24.
            patch.push_back(s.size() + 4);
            QByteArray name = QByteArray(1, char(sheet.first.size()));
            if (biff8)
                name += QByteArray(1, 0);
            s += Rec(0x0085, U32(0) + QByteArray(2, 0) + name + sheet.first);
        }
        s += Rec(0x000A, {});
        for (int i = 0; i < Sheets.size(); ++i) {
            // Must run before the sheet's BOF is appended, while s.size() is still where that BOF
            // will start. One BIFF8 sheet "A" with empty Globals gives 20 + 13 + 4 = 37.
            qToLittleEndian<quint32>(quint32(s.size()), s.data() + patch[size_t(i)]);
            s += Bof(0x0010) + Sheets[i].second + Rec(0x000A, {});
        }
        return s;
    }
};

// An OLE2 file holding one stream.
inline bool WriteOle(const QString& path, const QByteArray& stream, const char* streamName = "Workbook")
{
    GsfOutput* out = gsf_output_stdio_new(QFile::encodeName(path).constData(), nullptr);
    if (!out)
        return false;
    GsfOutfile* ole = gsf_outfile_msole_new(out);
    GsfOutput* child = gsf_outfile_new_child(ole, streamName, FALSE);
    bool ok = gsf_output_write(child, size_t(stream.size()), reinterpret_cast<const guint8*>(stream.constData()));
    // The child is closed before its container. The close stands left of the && so that it runs
    // even after a failed write.
    ok = gsf_output_close(child) && ok;
    g_object_unref(child);
    ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
    g_object_unref(ole);
    // Closes the file only if closing the container has not already done so.
    if (!gsf_output_is_closed(out))
        gsf_output_close(out);
    g_object_unref(out);
    return ok;
}

// A ZIP package of the given parts ("xl/workbook.xml", bytes).
inline bool WriteZip(const QString& path, const QList<QPair<QString, QByteArray>>& parts)
{
    GsfOutput* out = gsf_output_stdio_new(QFile::encodeName(path).constData(), nullptr);
    if (!out)
        return false;
    GsfOutfile* zip = gsf_outfile_zip_new(out, nullptr);
    if (!zip) {
        g_object_unref(out);
        return false;
    }
    bool ok = true;
    for (const auto& part : parts) {
        // folders as children of their own
        const QList<QByteArray> names = part.first.toUtf8().split('/');
        // dirs is the chain of open folders with the package itself at index 0;
        // "xl/worksheets/sheet1.xml" adds "xl" and "worksheets" and puts the file into the last
        // one.
        std::vector<GsfOutfile*> dirs { zip };
        for (int i = 0; i + 1 < names.size(); ++i)
            dirs.push_back(GSF_OUTFILE(gsf_outfile_new_child(dirs.back(), names[i].constData(), TRUE)));
        GsfOutput* child = gsf_outfile_new_child(dirs.back(), names.last().constData(), FALSE);
        ok = gsf_output_write(child, size_t(part.second.size()),
                              reinterpret_cast<const guint8*>(part.second.constData())) && ok;
        ok = gsf_output_close(child) && ok;
        g_object_unref(child);
        // Folders close from the innermost outwards. Index 0 is left out because the package must
        // stay open for the next part.
        for (size_t i = dirs.size() - 1; i > 0; --i) {
            gsf_output_close(GSF_OUTPUT(dirs[i]));
            g_object_unref(dirs[i]);
        }
    }
    ok = gsf_output_close(GSF_OUTPUT(zip)) && ok;
    g_object_unref(zip);
    if (!gsf_output_is_closed(out))
        gsf_output_close(out);
    g_object_unref(out);
    return ok;
}

// The parts of a workbook with the given sheets (name, sheet XML), shared strings and styles.
inline QList<QPair<QString, QByteArray>> XlsxParts(const QList<QPair<QString, QByteArray>>& sheets,
                                                   const QByteArray& sharedStrings = {},
                                                   const QByteArray& styles = {}, bool date1904 = false)
{
    QByteArray book = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
    if (date1904)
        book += "<workbookPr date1904=\"1\"/>";
    book += "<sheets>";
    QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    QList<QPair<QString, QByteArray>> parts;
    for (int i = 0; i < sheets.size(); ++i) {
        // The same number links the sheet entry, its relationship id and the part's file name, so
        // sheet 2 is rId2 and sheet2.xml.
        const QByteArray n = QByteArray::number(i + 1);
        book += "<sheet name=\"" + sheets[i].first.toHtmlEscaped().toUtf8() + "\" sheetId=\"" + n + "\" r:id=\"rId" + n +
                "\"/>";
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"worksheets/sheet" + n + ".xml\"/>";
        parts << qMakePair(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), sheets[i].second);
    }
    book += "</sheets></workbook>";
    if (!sharedStrings.isEmpty()) {
        // "rIdS" cannot collide with the numbered ids of the sheets.
        rels += "<Relationship Id=\"rIdS\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                "Target=\"sharedStrings.xml\"/>";
        parts << qMakePair(QStringLiteral("xl/sharedStrings.xml"), sharedStrings);
    }
    if (!styles.isEmpty())
        parts << qMakePair(QStringLiteral("xl/styles.xml"), styles);
    rels += "</Relationships>";
    // These two parts are complete only after the loop, yet go to the front: the second prepend
    // puts the workbook first, followed by its relationships and the sheets.
    parts.prepend(qMakePair(QStringLiteral("xl/_rels/workbook.xml.rels"), rels));
    parts.prepend(qMakePair(QStringLiteral("xl/workbook.xml"), book));
    return parts;
}

// Sheet XML around the rows' XML.
inline QByteArray SheetXml(const QByteArray& rows)
{
    // The rows go in unchanged, so the caller supplies whole row elements with their text already
    // escaped.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
           rows + "</sheetData></worksheet>";
}

} // namespace sheetfixture
