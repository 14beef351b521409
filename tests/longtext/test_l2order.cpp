// Tests of an order's long-text folder: names, index, saving rows, failures, foreign texts.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTextCursor>
#include <QUuid>

#include "foundation/messagebox.h"
#include "longtext/storage/l2body.h"
#include "longtext/storage/l2data.h"
#include "longtext/storage/l2order.h"
#include "partlines/datagridmodel.h"
#include "support/testsupport.h"
#include "l2files.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Header values go by position: 0 is the not-printed mark and 1 the column span. Both are empty
// unless a test sets them.
QByteArray LongText(const QString& text, const QString& notPrinted = QString(), const QString& span = QString())
{
    return LongTextOf(text, {notPrinted, span});
}

QString TextOf(const QByteArray& fileBytes) { return ReadLongTextBytesAsText(fileBytes).text; }

std::unique_ptr<TDataGridModel> OrderGrid(int dataRows)
{
    auto grid = std::make_unique<TDataGridModel>();
    grid->SetRowCount(dataRows + 1);
    grid->SetL2DataClass([] { return std::make_unique<TOrderL2Data>(); });
    return grid;
}

// Null for any other data class; the factory installed by OrderGrid is what allows the tests to
// use the result unchecked.
TOrderL2Data* Row(TDataGridModel& grid, int row)
{
    return dynamic_cast<TOrderL2Data*>(grid.GetRowLongText(row)->Data());
}

// Subfolders are left out, and sorting by name lets two listings be compared directly.
QStringList Files(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

TEST(OrderFolder, NamesIndexAndJoin)
{
    // The first three fields appear in decimal with dashes between them. The eight bytes follow in
    // decimal without padding or separators, so 0, 1, 2, 3, 4, 5, 6, 255 become 0123456255.
    QUuid g(7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 255);
    EXPECT_EQ(GuidFileName(g), QStringLiteral("7-8-9-0123456255.RVF"));
    // Two empty parts must stay empty, because empty folder names select the snapshot in
    // SaveToFolder and LoadFromFolder. Any other result ends with one separator, and one already
    // there is not doubled.
    EXPECT_EQ(JoinOrderFolder(QString(), QString()), QString());
    EXPECT_EQ(JoinOrderFolder(QStringLiteral("/a"), QStringLiteral("b")), QStringLiteral("/a/b/"));
    EXPECT_EQ(JoinOrderFolder(QStringLiteral("C:\\a\\"), QString()), QStringLiteral("C:\\a\\"));
    EXPECT_EQ(JoinOrderFolder(QString(), QStringLiteral("b")), QStringLiteral("b/"));
    TL2Index idx;
    // Rows are set out of order to show that the lines are sorted by number: 2 comes before 12,
    // where sorting as text would put 12 first. Setting an empty name removes the line of row 5.
    idx.SetRow(5, QStringLiteral("e.RVF"));
    idx.SetRow(2, QStringLiteral("b.RVF"));
    idx.SetRow(12, QStringLiteral("l.RVF"));
    idx.SetRow(5, QString());
    EXPECT_EQ(idx.Lines, (QStringList{QStringLiteral("2=b.RVF"), QStringLiteral("12=l.RVF")}));
    // Each name breaks the rule in its own way: a parent path, an absolute path, a backslash, a
    // drive, a wrong ending, and an ending without a name. The accepted name below shows that the
    // case of the ending does not matter.
    for (const char* bad : {"../../x.RVF", "/etc/passwd", "a\\b.RVF", "C:x.RVF", "x.txt", ".RVF"})
        EXPECT_FALSE(IsPlainRVFName(QLatin1String(bad))) << bad;
    EXPECT_TRUE(IsPlainRVFName(QStringLiteral("1-2-3-4.rvf")));
}

TEST(OrderFolder, SevenEdgeCasesInOneScenario)
{
    testsupport::TempFolder tmp;
    const QString base = tmp.file(QStringLiteral("orders"));
    const QString folder = base + QStringLiteral("/A1/");
    WriteFile(folder + QStringLiteral("a.RVF"), LongText(QStringLiteral("eins")));
    WriteFile(folder + QStringLiteral("b.RVF"), LongText(QStringLiteral("zwei")));
    WriteFile(folder + QStringLiteral("c.RVF"), LongText(QStringLiteral("fuenf")));
    WriteFile(folder + QStringLiteral("d.RVF"), LongText(QStringLiteral("sechs")));
    // From orders/A1 the index entry ../../x.RVF leads exactly to this file, so its survival shows
    // that the entry was not followed when files were deleted.
    const QString outside = WriteFile(tmp.file(QStringLiteral("x.RVF")), LongText(QStringLiteral("fremd")));
    // One case for each row: 1 stays unchanged, 2 will be edited, 3 names a missing file, 4 and 7
    // point outside the folder, 5 will be loaded anew and 6 emptied.
    WriteFile(folder + QStringLiteral("IDX.TXT"), "1=a.RVF\r\n2=b.RVF\r\n3=missing.RVF\r\n4=../../x.RVF\r\n"
                                                  "5=c.RVF\r\n6=d.RVF\r\n7=/etc/passwd\r\n");
    auto grid = OrderGrid(7);
    TExternalOrderLongDraw draw;
    draw.LoadFromFolder(grid.get(), base, QStringLiteral("A1"));
    // The folder is remembered because saving back into it keeps names and removes files no longer
    // used, while saving elsewhere does neither.
    EXPECT_EQ(draw.LoadedFolder, folder);
    EXPECT_EQ(Row(*grid, 1)->StoredFile, folder + QStringLiteral("a.RVF"));
    EXPECT_TRUE(Row(*grid, 3)->StoredFile.isEmpty());   // its file is missing
    EXPECT_TRUE(Row(*grid, 4)->StoredFile.isEmpty());   // outside the folder
    EXPECT_TRUE(Row(*grid, 7)->StoredFile.isEmpty());

    // Row 2 edited (state 2), row 5 loaded anew (state 1), row 6 emptied (state 3).
    WriteFile(Row(*grid, 2)->GetWorkFile(), LongText(QStringLiteral("zwei neu")));
    // Asking for the working file is what set the state; WriteFile knows nothing of the row.
    EXPECT_EQ(Row(*grid, 2)->State, 2);
    Row(*grid, 5)->LoadFromFile(WriteFile(tmp.file(QStringLiteral("new.RVF")), LongText(QStringLiteral("neu"))));
    // The working file is requested first, so the save meets a row that was opened and then
    // emptied, not one that never had a text.
    Row(*grid, 6)->GetWorkFile();
    Row(*grid, 6)->MarkDeleted();

    draw.SaveToFolder(grid.get(), base, QStringLiteral("A1"));
    // A reference, not a copy. After the save into A2 it shows that folder's index, so the
    // comparisons for A1 must come before it.
    const TL2Index& idx = draw.Index;
    EXPECT_EQ(idx.FileOf(1), QStringLiteral("a.RVF"));
    EXPECT_EQ(idx.FileOf(2), QStringLiteral("b.RVF"));
    EXPECT_EQ(TextOf(ReadFile(folder + QStringLiteral("b.RVF"))), QStringLiteral("zwei neu"));
    // A text loaded anew gets a new file name, while the edited row 2 kept b.RVF. The folder
    // listing below shows that c.RVF and d.RVF are gone.
    EXPECT_NE(idx.FileOf(5), QStringLiteral("c.RVF"));
    EXPECT_EQ(TextOf(ReadFile(folder + idx.FileOf(5))), QStringLiteral("neu"));
    EXPECT_TRUE(idx.FileOf(6).isEmpty());
    // Rows 1, 2 and 5 are left: 3, 4 and 7 had no usable file and 6 was emptied.
    EXPECT_EQ(idx.Lines.size(), 3);
    QStringList expected{QStringLiteral("IDX.TXT"), idx.FileOf(5), QStringLiteral("a.RVF"), QStringLiteral("b.RVF")};
    expected.sort();
    EXPECT_EQ(Files(folder), expected);
    EXPECT_TRUE(QFileInfo::exists(outside));   // hostile names are never deleted
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/etc/passwd")));
    TL2Index reread;
    reread.LoadFrom(folder);
    EXPECT_EQ(reread.Lines, idx.Lines);

    // Into another folder: every text under a new name, nothing deleted anywhere.
    const QStringList before = Files(folder);
    draw.SaveToFolder(grid.get(), base, QStringLiteral("A2"));
    const QString other = base + QStringLiteral("/A2/");
    EXPECT_EQ(Files(folder), before);
    EXPECT_EQ(draw.Index.Lines.size(), 3);
    // Three texts and IDX.TXT.
    EXPECT_EQ(Files(other).size(), 4);
    EXPECT_NE(draw.Index.FileOf(1), QStringLiteral("a.RVF"));
    EXPECT_EQ(TextOf(ReadFile(other + draw.Index.FileOf(1))), QStringLiteral("eins"));

    // Snapshot and restore with empty folder names (row 0 is not restored).
    grid->GetRowLongText(1)->SetSecondLineText(QStringLiteral("Zweite Zeile"));
    draw.SaveToFolder(grid.get(), QString(), QString());
    // Eight rows give three entries, matching the rows that still have a text: 1, 2 and 5.
    EXPECT_EQ(draw.Snapshot.size(), 3u);
    grid->GetRowLongText(1)->SetSecondLineText(QStringLiteral("geändert"));
    Row(*grid, 1)->Clear();
    draw.LoadFromFolder(grid.get(), QString(), QString());
    // The restored second line ends with a CRLF that the text set above did not have.
    EXPECT_EQ(grid->GetRowLongText(1)->SecondLineText(), QStringLiteral("Zweite Zeile\r\n"));
    EXPECT_EQ(TextOf(ReadFile(Row(*grid, 1)->GetFileName())), QStringLiteral("eins"));
    // Restoring uses the snapshot up.
    EXPECT_TRUE(draw.Snapshot.empty());

    // A grid without long texts saved into the folder it came from removes it.
    auto empty = OrderGrid(2);
    TExternalOrderLongDraw drawEmpty;
    // The index in A2 also names row 5, which this grid of two data rows lacks. The folder must go
    // all the same.
    drawEmpty.LoadFromFolder(empty.get(), base, QStringLiteral("A2"));
    for (int r = 1; r <= 2; ++r)
        Row(*empty, r)->Clear();
    drawEmpty.SaveToFolder(empty.get(), base, QStringLiteral("A2"));
    EXPECT_FALSE(QFileInfo::exists(other));
    EXPECT_TRUE(QFileInfo::exists(folder));
}

TEST(OrderFolder, FailureIsShownOnceAndJunkIndexIsHarmless)
{
    testsupport::TempFolder tmp;
    const QString folder = tmp.file(QStringLiteral("B/"));
    // A folder stands where the index file belongs, so opening it for writing fails whatever
    // rights the user has.
    QDir().mkpath(folder + QStringLiteral("IDX.TXT"));   // the index cannot be written
    auto grid = OrderGrid(3);
    for (int r = 1; r <= 3; ++r)
        Row(*grid, r)->LoadFromFile(WriteFile(tmp.file(QStringLiteral("s%1.RVF").arg(r)), LongText(QStringLiteral("t"))));
    QStringList shown;
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        shown << r.text;
        return TMessageBoxAnswer{};
    });
    TExternalOrderLongDraw draw;
    draw.SaveToFolder(grid.get(), tmp.path(), QStringLiteral("B"));
    // Three rows were saved but one message is expected. ASSERT stops here otherwise, because
    // shown[0] is read next.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("<b>Mindestens ein Langtext konnten nicht gespeichert werden:<br></b>"
                                                   "Systemfehlermeldung: ")));

    // Junk and very long lines in an index read as no long texts.
    const QString junk = tmp.file(QStringLiteral("J/"));
    // In order: a line of 1 MiB, bytes that are not valid UTF-8, a line with neither row nor name,
    // a row without a name, and a name with a path, even though that path leads back into J.
    QByteArray bytes = QByteArray(1 << 20, 'x') + "\r\n\xff\xfe=\r\n=\r\n1=\r\n2=../J/a.RVF\r\n";
    WriteFile(junk + QStringLiteral("IDX.TXT"), bytes);
    auto other = OrderGrid(2);
    draw.LoadFromFolder(other.get(), tmp.path(), QStringLiteral("J"));
    EXPECT_TRUE(Row(*other, 1)->StoredFile.isEmpty());
    EXPECT_TRUE(Row(*other, 2)->StoredFile.isEmpty());
}

TEST(OrderFolder, PrintableTextSpanAndIcons)
{
    testsupport::TempFolder tmp;
    auto grid = OrderGrid(3);
    TExternalOrderLongDraw draw;
    Row(*grid, 1)->StoredFile = WriteFile(tmp.file(QStringLiteral("p.RVF")), LongText(QStringLiteral("Lang"), QStringLiteral("0"), QStringLiteral("B")));
    Row(*grid, 2)->StoredFile = WriteFile(tmp.file(QStringLiteral("n.RVF")), LongText(QStringLiteral("Nie"), QStringLiteral("1"), QStringLiteral("C")));
    // The span is read from the header whether or not the text is printed: row 2 is marked as not
    // printed and still reports C. Row 3 has no text and gives 0.
    EXPECT_EQ(draw.GetColSpanMode(grid->GetRowLongText(1)), u'B');
    EXPECT_EQ(draw.GetColSpanMode(grid->GetRowLongText(2)), u'C');
    EXPECT_EQ(draw.GetColSpanMode(grid->GetRowLongText(3)), char16_t(0));

    QString text = QStringLiteral("Zeile");
    // The row's text goes in and is replaced by a complete long text whose bytes are carried one
    // per character, hence the toLatin1 before it is read. Text already present comes first, on a
    // line of its own.
    draw.GetPlainText(grid->GetRowLongText(1), text, true);
    EXPECT_EQ(TextOf(text.toLatin1()), QStringLiteral("Zeile\nLang"));
    text = QString();
    draw.GetPlainText(grid->GetRowLongText(1), text, true);
    EXPECT_EQ(TextOf(text.toLatin1()), QStringLiteral("Lang"));
    text = QStringLiteral("Zeile");
    draw.GetPlainText(grid->GetRowLongText(2), text, true);   // not printed: the row text
    EXPECT_EQ(text, QStringLiteral("Zeile"));
    text = QStringLiteral("Nur Zeile");
    draw.GetPlainText(grid->GetRowLongText(3), text, true);
    EXPECT_EQ(text, QStringLiteral("Nur Zeile"));

    // The drawn area is three pixels wider and higher than the icon, which is 24 by 24.
    EXPECT_EQ(draw.IconWidth(), 27);
    EXPECT_EQ(draw.IconHeight(), 27);
    const QImage with = TRvLongDataModul::Instance().Icon(1, false).toImage();
    const QImage grey = TRvLongDataModul::Instance().Icon(1, true).toImage();
    EXPECT_EQ(with.size(), QSize(24, 24));
    EXPECT_NE(with, grey);
    EXPECT_NE(with, TRvLongDataModul::Instance().Icon(3, false).toImage());
}

TEST(OrderFolder, ForeignTextsKeepTheirBytes)
{
    testsupport::TempFolder tmp;
    // 21 empty header values (200 bytes), then a body of the suite's old editor.
    const QByteArray bytes = LongTextOf(QString(), std::vector<QString>(21)).left(200) +
                             QByteArray("-8 1 3\r\nalter Text\0\x01", 20);
    auto grid = OrderGrid(1);
    Row(*grid, 1)->StoredFile = WriteFile(tmp.file(QStringLiteral("alt.RVF")), bytes);
    TExternalOrderLongDraw draw;
    // Folder F is not where the text came from, so it is copied there under a new name and the
    // source must stay as it was.
    draw.SaveToFolder(grid.get(), tmp.path(), QStringLiteral("F"));
    const QString saved = draw.Index.FullPath(1, tmp.file(QStringLiteral("F/")));
    ASSERT_FALSE(saved.isEmpty());
    // The comparison includes the zero byte in the body: the explicit length of 20 covers 8 bytes
    // of first line with its CRLF, 10 of text, and the last two bytes.
    EXPECT_EQ(ReadFile(saved), bytes);
    EXPECT_EQ(ReadFile(Row(*grid, 1)->StoredFile), bytes);
}
