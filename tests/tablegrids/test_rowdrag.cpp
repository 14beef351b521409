// Tests of dragging grid rows: the record layout, stream lengths, packed rows, the handler.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/db/memtable.h"
#include "tablegrids/recordstream.h"
#include "tablegrids/rowdrag.h"
#include "tablegrids/virtualdataset.h"

using namespace db;

// The record always has 64177 bytes: 21 for the type name, 64001 for the content, 51 and 32 for
// two texts, and 72 that stay zero here. The content therefore ends at 64022 and the texts at
// 64073 and 64105.
TEST(RowDrag, RecordLayout)
{
    TKVDragDropRecord r;
    // Exactly as long as the content may be.
    QByteArray content(64001, 'c');
    QBuffer stream(&content);
    stream.open(QIODevice::ReadOnly);
    stream.seek(100);   // read from the start
    EXPECT_TRUE(FillDragDropRecord(r, "TExDataGridLines", &stream));
    EXPECT_EQ(r.ToBytes().size(), 64177);
    EXPECT_EQ(r.ToBytes().left(21), QByteArray("TExDataGridLines") + QByteArray(5, '\0'));
    EXPECT_EQ(r.Content(), content);
    EXPECT_EQ(r.ToBytes().mid(64022), QByteArray(155, '\0'));

    // No stream is allowed and gives a record without content. The name is cut at 21 bytes with
    // one byte per character: ü is fc, where UTF-8 would need two.
    EXPECT_TRUE(FillDragDropRecord(r, "Ein Typname von über 21 Zeichen", nullptr));
    EXPECT_EQ(r.ToBytes().left(21), QByteArray("Ein Typname von \xfc" "ber "));
    EXPECT_EQ(r.TypeName(), "Ein Typname von über ");

    QByteArray tooLong(64002, 'c');
    QBuffer longStream(&tooLong);
    longStream.open(QIODevice::ReadOnly);
    // One byte too many is refused rather than cut, and no part of it stays in the record.
    EXPECT_FALSE(FillDragDropRecord(r, "x", &longStream));
    EXPECT_EQ(r.Content(), QByteArray(64001, '\0'));

    // Both texts are longer than their places, so 60 characters are cut to 51 and 40 to 32.
    // Neither may run into the next part.
    r.SetTexts(QString(60, QChar(0xe4)), QString(40, 'b'));
    EXPECT_EQ(r.ToBytes().mid(64022, 51), QByteArray(51, '\xe4'));
    EXPECT_EQ(r.ToBytes().mid(64073, 32), QByteArray(32, 'b'));
    EXPECT_EQ(r.ToBytes().mid(64105), QByteArray(72, '\0'));
    EXPECT_EQ(r.Text2(), QString(32, 'b'));

    TKVDragDropRecord back;
    // Input that is too short is accepted and filled up to the full size, but a single byte too
    // many is refused.
    EXPECT_TRUE(back.FromBytes(r.ToBytes().left(100)));
    EXPECT_EQ(back.ToBytes().size(), 64177);
    EXPECT_FALSE(back.FromBytes(QByteArray(64178, 'x')));
}

TEST(RowDrag, StreamStorageChecksEveryLength)
{
    TStreamStorage s;
    s.Add("Content", "abc");
    // An entry without a name or without a value is not an error, but it is left out: the saved
    // bytes hold Content alone. A name used twice throws.
    s.Add("", "x");
    s.Add("Leer", "");
    EXPECT_THROW(s.Add("Content", "d"), std::runtime_error);
    const QByteArray bytes = s.Save();
    // The name length counts bytes, 14 for seven UTF-16 characters, in four bytes; the value
    // length takes eight. The size is given because the literal contains zeros: 4 + 14 + 8 + 3 =
    // 29.
    EXPECT_EQ(bytes, QByteArray("\x0e\0\0\0C\0o\0n\0t\0e\0n\0t\0\x03\0\0\0\0\0\0\0abc", 4 + 14 + 8 + 3));
    TStreamStorage back;
    ASSERT_TRUE(back.Load(bytes + QByteArray(100, '\0')));   // zero padding of a record
    EXPECT_EQ(back.Value("Content"), "abc");
    QByteArray huge = bytes;
    // The value length starts at 18, after the name. It becomes the largest signed 64-bit number,
    // which would overflow if added to a position before being checked.
    huge.replace(18, 8, QByteArray("\xff\xff\xff\xff\xff\xff\xff\x7f", 8));
    EXPECT_FALSE(back.Load(huge));
    // Ends within the value length, which takes bytes 18 to 25.
    EXPECT_FALSE(back.Load(bytes.left(20)));
    EXPECT_FALSE(back.Load(QByteArray("\xff\xff\xff\xff", 4)));
    // Both halves are well formed, but the second brings the name Content again.
    EXPECT_FALSE(back.Load(bytes + bytes));
}

TEST(RowDrag, PackedRowReadsBack)
{
    MemTable table({ { "Name", FieldType::String, 40, false }, { "Menge", FieldType::Integer, 0, false } });
    table.Open();
    table.Append();
    table.FieldByName("Name")->SetAsString("Schraube M8");
    table.FieldByName("Menge")->SetAsInteger(12);
    table.Post();
    TKVDragDropRecord r;
    QString type;
    ASSERT_TRUE(PackDataSetRecord(&table, r, type));
    // The type name is filled with blanks to the 21 bytes of its place in the record.
    EXPECT_EQ(type, "TVirtualDataset      ");
    EXPECT_EQ(r.ToBytes().left(21), QByteArray("TVirtualDataset      "));
    TStreamStorage storage;
    ASSERT_TRUE(storage.Load(r.Content()));
    EXPECT_EQ(storage.Value("Struct"), "\"Name\",\"1\",\"40\"\r\n\"Menge\",\"3\",\"0\"\r\n");
    // The buffer works on this array without a copy, so it must live as long as the stream.
    QByteArray content = storage.Value("Content");
    QBuffer stream(&content);
    stream.open(QIODevice::ReadOnly);
    VirtualDataSet copy({ { "Name", FieldType::String, 40, false }, { "Menge", FieldType::Integer, 0, false } });
    copy.Open();
    BinaryStreamFormat format;
    EXPECT_EQ(copy.LoadFromStream(&stream, format), 1);
    copy.First();
    EXPECT_EQ(copy.FieldByName("Name")->AsString(), "Schraube M8");
    EXPECT_EQ(copy.FieldByName("Menge")->AsInteger(), 12);
}

// Field names are written as they are, "%1" to "%3" included.
TEST(RowDrag, FieldNamesWithPercentSignsKeepTheirNames)
{
    const QList<FieldDef> defs = { { "Wert%1", FieldType::String, 40, false }, { "Wert%3", FieldType::Integer, 0, false },
                                   { "%2%%", FieldType::Float, 0, false } };
    MemTable table(defs);
    table.Open();
    table.Append();
    table.FieldByName("Wert%3")->SetAsInteger(7);
    table.Post();
    TKVDragDropRecord r;
    QString type;
    ASSERT_TRUE(PackDataSetRecord(&table, r, type));
    TStreamStorage storage;
    ASSERT_TRUE(storage.Load(r.Content()));
    // Filling in name, type and size by chained calls of QString::arg would replace the marks
    // inside the names as well.
    EXPECT_EQ(storage.Value("Struct"), "\"Wert%1\",\"1\",\"40\"\r\n\"Wert%3\",\"3\",\"0\"\r\n\"%2%%\",\"6\",\"0\"\r\n");
    const QList<FieldDef> back = ReadStructureDescription(storage.Value("Struct"));
    ASSERT_EQ(back.size(), defs.size());
    for (int i = 0; i < defs.size(); ++i)
        EXPECT_EQ(back[i].name, defs[i].name);
}

TEST(RowDrag, HandlerOwnerImageAndTarget)
{
    QObject notAWidget;
    try {
        // The owner must be a widget; a plain QObject is refused by the constructor.
        TKVDragDropHandler bad(&notAWidget);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Owner not TWinControl");
    }
    // The long text would need far more room, so the width stops at 200.
    EXPECT_EQ(TKVDragDropHandler::DragImage(QString(200, 'W')).width(), 200);
    EXPECT_GE(TKVDragDropHandler::DragImage("x").height(), 20);

    QWidget form;
    auto* edit = new QLineEdit(&form);
    new QVBoxLayout(&form);
    form.layout()->addWidget(edit);
    // The handler is given only the form but must also serve the edit inside it, which already
    // exists at this point.
    TKVDragDropHandler handler(&form);
    TKVDragDropRecord r;
    // The caller owns the data. The events below only point to it, so it has to outlive them.
    std::unique_ptr<QMimeData> data(handler.MakeData("Schraube M8", &r));
    EXPECT_EQ(data->text(), "Schraube M8");
    EXPECT_EQ(data->data("application/x-cf-kvdragdropdata").size(), 64177);
    EXPECT_EQ(DragDropMimeType(), "application/x-cf-kvdragdropdata");
    form.show();
    for (QWidget* target : { static_cast<QWidget*>(&form), static_cast<QWidget*>(edit) }) {
        QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction | Qt::LinkAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        // Copy and link are both offered, and the handler must settle on copy.
        EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
        QDropEvent drop(QPointF(2, 2), Qt::CopyAction | Qt::LinkAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(target, &drop);
        EXPECT_TRUE(drop.isAccepted());
    }
    // A line edit would insert dropped text by itself. The empty text shows that the handler took
    // the event before the edit did.
    EXPECT_EQ(edit->text(), "");
}
