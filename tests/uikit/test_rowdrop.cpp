// Tests of dropping grid rows: payloads built and parsed, other windows, a second process.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDataStream>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIODevice>
#include <QMimeData>
#include <QProcess>
#include <QTableWidget>
#include <QVBoxLayout>

#include "foundation/messagebox.h"
#include "support/testsupport.h"
#include "uikit/rowdrop.h"

namespace {

// Writes the four payload fields in wire order (format, code, identity, text), so a test can spoil
// one of them and keep the rest valid. The defaults, code 1005 and format 1, match a good payload.
QByteArray HandMade(const QString& identity, const QString& text, qint32 code = 1005, quint32 format = 1)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The stream version decides how Qt encodes a QString, so writer and reader must set the same
    // one. The reader in BuildAndParseTable sets Qt_6_0 too.
    out.setVersion(QDataStream::Qt_6_0);
    out << format << code << identity << text;
    return bytes;
}

// Fills Kind and Number with values no case expects before parsing. A parser that returned early
// without setting them would leave 99 and 77 behind, and the comparison would fail.
TGridDropResult Parse(const QByteArray& payload, const QString& own)
{
    TGridDropResult r;
    r.Kind = 99;
    r.Number = 77;
    ParseGridDropData(payload, own, r);
    return r;
}

} // namespace

TEST(RowDrop, BuildAndParseTable)
{
    const QString p3 = GridDropPrefix(3);
    QMimeData mime;
    ASSERT_TRUE(BuildGridDropData(&mime, "42", "1005", 3, "DB1"));
    const QByteArray payload = mime.data(GridDropMimeType());
    // Decodes the bytes by hand instead of through the parser, so a matching mistake in builder
    // and parser cannot hide a changed layout.
    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 format;
    qint32 code;
    QString identity, text;
    in >> format >> code >> identity >> text;
    // The text is the prefix of the kind, then the identity, then the number: "DB1" and "42" end
    // up as "DB142".
    EXPECT_EQ(text, p3 + "DB142");
    EXPECT_EQ(code, 1005);

    // Kind 0 stands for a sender with another identity, kind 1 for bytes that are no usable
    // payload; 2 and 3 come back as built. In the "longer sender identity" case the text ends in
    // "DB1242", which also begins with "DB1"; comparing starts alone would read the number 242, so
    // the whole identity has to count. A number too large for 32 bits keeps kind 3 and code 1005
    // but yields 0.
    struct Case { const char* name; QByteArray payload; QString own; int kind; int code; int number; };
    const Case cases[] = {
        {"same identity", payload, "DB1", 3, 1005, 42},
        {"other identity", payload, "DB2", 0, 0, 0},
        {"empty own identity", payload, "", 0, 0, 0},
        {"longer sender identity", GridDropPayload("42", "1005", 3, "DB12"), "DB1", 0, 0, 0},
        {"kind 2", GridDropPayload("7", "1005", 2, "DB1"), "DB1", 2, 1005, 7},
        {"another text", HandMade("DB1", "hello DB142"), "DB1", 1, 0, 0},
        {"261 characters", HandMade("DB1", p3 + "DB1" + QString(261 - p3.size() - 3, '1')), "DB1", 1, 0, 0},
        {"number beyond 32 bits", HandMade("DB1", p3 + "DB199999999999"), "DB1", 3, 1005, 0},
        {"another version", HandMade("DB1", p3 + "DB142", 1005, 2), "DB1", 1, 0, 0},
        {"truncated", payload.left(payload.size() - 3), "DB1", 1, 0, 0},
        {"garbage", QByteArray("\xff\xff\xff\xff garbage", 12), "DB1", 1, 0, 0},
        {"1 MB", QByteArray(1 << 20, 'x'), "DB1", 1, 0, 0},
        {"empty", QByteArray(), "DB1", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TGridDropResult r = Parse(c.payload, c.own);
        EXPECT_EQ(r.Kind, c.kind);
        EXPECT_EQ(r.Number, c.number);
        // For kinds 0 and 1 the code in the table is a filler and is not compared.
        if (c.kind >= 2)
            EXPECT_EQ(r.Code, c.code);
    }

    // Two calls in a row must differ, and the result must be a decimal string that survives
    // building and parsing.
    const QString first = NextGridDropNumber(), second = NextGridDropNumber();
    EXPECT_NE(first, second);
    EXPECT_EQ(Parse(GridDropPayload(second, "1005", 3, "DB1"), "DB1").Number, second.toInt());

    // Zero, letters and a number beyond 32 bits are refused. The same object serves all three
    // calls, so the last check shows that no refusal left a payload behind.
    QMimeData none;
    EXPECT_FALSE(BuildGridDropData(&none, "0", "1005", 3, "DB1"));
    EXPECT_FALSE(BuildGridDropData(&none, "abc", "1005", 3, "DB1"));
    EXPECT_FALSE(BuildGridDropData(&none, "99999999999", "1005", 3, "DB1"));
    EXPECT_FALSE(none.hasFormat(GridDropMimeType()));
    // A code that is not a number does not spoil the payload; it is parsed as -1.
    EXPECT_EQ(Parse(GridDropPayload("5", "x", 3, "DB1"), "DB1").Code, -1);
}

TEST(RowDrop, ReceiverTakesDropsFromOtherWindowsOnly)
{
    QWidget a, b;
    auto* gridA = new QTableWidget(3, 2, &a);
    auto* gridB = new QTableWidget(3, 2, &b);
    auto* otherB = new QWidget(&b);
    (new QVBoxLayout(&b))->addWidget(gridB);
    a.show();
    b.show();
    QList<int> kinds;
    // The callback records each kind it is given. Code and number are compared for kind 3 alone,
    // because the drop from another database at the end arrives as kind 0.
    auto* receiver = new TGridDropReceiver(gridB, [] { return QStringLiteral("DB1"); },
                                           [&](int kind, int code, int number) {
                                               kinds.append(kind);
                                               if (kind == 3) {
                                                   EXPECT_EQ(code, 1005);
                                                   EXPECT_EQ(number, 17);
                                               }
                                           });
    // Item views get their drag and drop events on the viewport, so the synthetic events go there
    // and not to the grid itself.
    QWidget* target = gridB->viewport();
    const QPoint at = target->rect().center();

    // A synthetic drag from the source widget: answers whether it entered.
    auto dragFrom = [&](QWidget* source) {
        QMimeData mime;
        EXPECT_TRUE(BuildGridDropData(&mime, "17", "1005", 3, "DB1", source));
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // The drop is sent even if the enter event was refused. So the case with otherB also shows
        // that the drop handler turns away a source in its own window. sendEvent is synchronous,
        // which lets both events point to the local mime object.
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return enter.isAccepted();
    };
    EXPECT_TRUE(dragFrom(gridA));
    EXPECT_EQ(kinds, QList<int>({3}));
    // otherB sits in the same window as the receiving grid, so neither the enter nor the drop may
    // get through and the list of kinds stays at one entry.
    EXPECT_FALSE(dragFrom(otherB));
    EXPECT_EQ(kinds.size(), 1);

    QMimeData plain;
    plain.setText("17");
    EXPECT_FALSE(receiver->Accepts(&plain, nullptr));

    // Direct sending needs no drag and reaches the same callback. A number of "0" and a null
    // receiver both answer false and add nothing, hence exactly one more 3 in the list.
    EXPECT_TRUE(SendGridDropData("17", "1005", 3, receiver, "DB1"));
    EXPECT_FALSE(SendGridDropData("0", "1005", 3, receiver, "DB1"));
    EXPECT_FALSE(SendGridDropData("17", "1005", 3, nullptr, "DB1"));
    EXPECT_EQ(kinds, QList<int>({3, 3}));

    // Another database: the receiving window says so.
    QStringList shown;
    SetMessageBoxHook([&](const TMessageBoxRequest& r) { shown.append(r.text); return TMessageBoxAnswer{}; });
    // Sending still answers true for identity "DB9": the result tells that the payload was
    // delivered, not that the databases match. The mismatch shows as one message and kind 0.
    EXPECT_TRUE(SendGridDropData("17", "1005", 3, receiver, "DB9"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("<b>gleichen Datenbanken</b>"));
    EXPECT_EQ(kinds.last(), 0);
}

TEST(RowDrop, PayloadOfASecondProcessParsesHere)
{
    QProcess p;
    // The helper takes identity and number as arguments and writes the raw payload to its standard
    // output. Parsing it here shows that a payload depends on nothing held in the memory of the
    // sending process.
    p.start(testsupport::HelperProgram("rowdropsender"), {"DB1", "42"});
    // Exit code and output mean nothing until the helper has ended, so a timeout of 30 seconds
    // stops the test at this point.
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0);
    const TGridDropResult r = Parse(p.readAllStandardOutput(), "DB1");
    EXPECT_EQ(r.Kind, 3);
    EXPECT_EQ(r.Number, 42);
    EXPECT_EQ(r.Code, 1005);
}
