// Round-trip properties of the table grids' stored formats (see roundtrip.h).
#pragma once
#include "platform/db/memtable.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/gridcolumns.h"
#include "tablegrids/recordstream.h"
#include "tablegrids/virtualdataset.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <memory>

namespace roundtrip {

// The record stream with its structure description: the description up to the
// first NUL byte, the records after it. What loads saves a description and records
// that load again and save the same bytes.
inline QByteArray SaveRecords(VirtualDataSet& ds)
{
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    BinaryStreamFormat format;
    ds.SaveToStream(&out, format);
    return out.data();
}

inline QString RecordStream(const QByteArray& bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    if (nul < 0)
        return QString();
    std::unique_ptr<VirtualDataSet> ds;
    try {
        ds = std::make_unique<VirtualDataSet>(ReadStructureDescription(bytes.left(nul)));
        ds->Open();
        QBuffer in;
        in.setData(bytes.mid(nul + 1));
        in.open(QIODevice::ReadOnly);
        BinaryStreamFormat format;
        ds->LoadFromStream(&in, format);
    } catch (const std::exception&) {
        return QString();
    }
    QByteArray records, structure;
    try {
        records = SaveRecords(*ds);
        QBuffer out;
        out.open(QIODevice::ReadWrite);
        ds->SaveStructureToStream(&out);
        structure = out.data();
    } catch (const std::exception& e) {
        return QStringLiteral("loaded records not saved: ") + QString::fromUtf8(e.what());
    }
    try {
        VirtualDataSet back(ReadStructureDescription(structure));
        back.Open();
        if (back.FieldDefs().size() != ds->FieldDefs().size())
            return QStringLiteral("written description reads back different");
        for (int i = 0; i < back.FieldDefs().size(); ++i)
            if (back.FieldDefs()[i].name != ds->FieldDefs()[i].name || back.FieldDefs()[i].type != ds->FieldDefs()[i].type
                || back.FieldDefs()[i].size != ds->FieldDefs()[i].size)
                return QStringLiteral("written description reads back different");
        QBuffer in;
        in.setData(records);
        in.open(QIODevice::ReadOnly);
        BinaryStreamFormat format;
        back.LoadFromStream(&in, format);
        if (back.RecordCount() != ds->RecordCount())
            return QStringLiteral("saved records read back a different count");
        if (SaveRecords(back) != records)
            return QStringLiteral("second save of the records differs");
    } catch (const std::exception& e) {
        return QStringLiteral("saved records refused: ") + QString::fromUtf8(e.what());
    }
    return QString();
}

// A column layout read into a grid over the fields A, B and C (its own columns, or
// the default columns of the fields): one load and save is the fixed point, a second
// cycle on a fresh grid writes the same bytes.
struct LayoutGrid {
    db::MemTable table{QList<db::FieldDef>{{"A", db::FieldType::String, 10, false},
                                           {"B", db::FieldType::Integer, 0, false},
                                           {"C", db::FieldType::Float, 0, false}}};
    db::DataSource source{&table};
    TI_DBGrid grid;
    explicit LayoutGrid(bool ownColumns = true)
    {
        table.Open();
        grid.setObjectName(QStringLiteral("FuzzGrid"));
        grid.SetDataSource(&source);
        if (ownColumns)
            for (const char* name : {"A", "B", "C"})
                grid.Columns()->Add()->SetFieldName(QString::fromLatin1(name));
        grid.resize(500, 200);
    }
    bool Read(QByteArray bytes)
    {
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        return grid.Columns()->ReadLayoutStream(&in);
    }
    QByteArray Write()
    {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        grid.Columns()->WriteLayoutStream(&out);
        return out.data();
    }
};

inline QString ColumnLayout(const QByteArray& bytes)
{
    for (bool ownColumns : {true, false}) {
        QByteArray first;
        {
            LayoutGrid g(ownColumns);
            if (!g.Read(bytes))
                return QString();
            first = g.Write();
        }
        LayoutGrid g(ownColumns);
        if (!g.Read(first))
            return QStringLiteral("written layout refused");
        if (g.Write() != first)
            return QStringLiteral("second cycle of the layout differs");
    }
    return QString();
}

} // namespace roundtrip
