// Tests of the CSV reader and escapes: rows and fields, delimiters, streams, fuzz regressions.
#include <gtest/gtest.h>

#include "foundation/csvreader.h"
#include "fuzz/roundtrip.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QStringList>

namespace {

// All rows the usual caller loop sees: First, then while not Eof: fields, Next.
QList<QStringList> ReadAll(const QByteArray& data, char delimiter = 0)
{
    // A delimiter of 0 leaves the choice to the reader; the cases run this way are all split at
    // commas.
    TCSVReader r(data, delimiter);
    QList<QStringList> rows;
    r.First();
    while (!r.Eof()) {
        QStringList row;
        for (int i = 0; i < r.FieldCount(); ++i)
            row << r.GetField(i);
        rows << row;
        r.Next();
    }
    return rows;
}

} // namespace

TEST(CsvReader, RowsAndFields)
{
    struct Case {
        const char* name;
        QByteArray data;
        QList<QStringList> rows;
    };
    // A line break ends a row and does not start another, so "a,b" CR LF is one row, while an
    // empty line is a row without fields. A delimiter at the end does add an empty field. Data
    // holding a NUL needs its length, here 5 + 5 + 3 = 13 bytes, as a plain literal would stop at
    // the NUL. A byte order mark is dropped only at the very start.
    const QList<Case> cases = {
        {"quoted delimiter", "\"x,y\",z\r\n", {{"x,y", "z"}}},
        {"doubled quote", "\"a\"\"b\"\r\n", {{"a\"b"}}},
        {"quoted CR LF", "\"line1\r\nline2\",b\r\nc\r\n", {{"line1\r\nline2", "b"}, {"c"}}},
        {"trailing delimiter", "a,b,\r\n", {{"a", "b", ""}}},
        {"empty line", "a\r\n\r\nb\r\n", {{"a"}, {}, {"b"}}},
        {"no final line break", "a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"single row without break", "only", {{"only"}}},
        {"empty data", "", {}},
        {"only CR LF", "\r\n", {{}}},
        {"empty fields", ",,\r\n", {{"", "", ""}}},
        {"unterminated quote", "\"abc", {{"abc"}}},
        {"NUL ends the data", QByteArray("a,b\r\nc\0d\r\ne\r\n", 13), {{"a", "b"}, {"c"}}},
        {"UTF-8", "Gr\xc3\xbc\xc3\x9f,\xe2\x82\xac\r\n", {{QString::fromUtf8("Grüß"), QString::fromUtf8("€")}}},
        {"Windows-1252", "Gr\xfc\xdf,\x80\r\n", {{QString::fromUtf8("Grüß"), QString::fromUtf8("€")}}},
        {"UTF-8 BOM", "\xEF\xBB\xBFx,y\r\n", {{"x", "y"}}},
        {"byte order marks inside", "x,\xEF\xBB\xBF\xEF\xBB\xBF" "b\r\n",
         {{"x", QString(2, QChar(0xFEFF)) + "b"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadAll(c.data), c.rows) << c.name;
}

TEST(CsvReader, DelimiterAndFieldAccess)
{
    // With ';' as delimiter the quotes protect the inner one, giving three fields and not four.
    EXPECT_EQ(ReadAll("a;\"b;c\";d\r\n", ';'), (QList<QStringList>{{"a", "b;c", "d"}}));
    TCSVReader r(QByteArray("a,b\r\n"));
    r.First();
    ASSERT_EQ(r.FieldCount(), 2);
    // An index outside the row, on either side, gives an empty string and no exception.
    EXPECT_EQ(r.GetField(2), QString());
    EXPECT_EQ(r.GetField(-1), QString());
    EXPECT_EQ(r.RowIndex(), 0);
}

TEST(CsvReader, ManyFieldsGrowTheTable)
{
    // Each field holds its own index, so a field lost or moved while the table grows shows up at
    // its place.
    QStringList fields;
    for (int i = 0; i < 450; ++i)
        fields << QString::number(i);
    const auto rows = ReadAll(fields.join(',').toLatin1() + "\r\n");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], fields);
}

TEST(CsvReader, NextPastEofRaises)
{
    // Data with a final line break, without one, and no data at all must end in the same way.
    for (const QByteArray& data : {QByteArray("a\r\n"), QByteArray("a"), QByteArray()}) {
        TCSVReader r(data);
        r.First();
        while (!r.Eof())
            r.Next();
        EXPECT_EQ(r.FieldCount(), 0);
        try {
            r.Next();
            // Reached only when Next returned normally; FAIL then leaves the test function.
            FAIL() << "no exception for " << data.constData();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Try to read past eof");
        }
        // First starts over.
        r.First();
        // This holds even after the exception and for empty data.
        EXPECT_EQ(r.RowIndex(), 0);
    }
}

TEST(CsvReader, ReadsTheRestOfAStream)
{
    testsupport::TempFolder dir;
    const QString path = testsupport::WriteFile(dir.file("t.csv"), "skip\r\n1,2\r\n");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Moves the stream past "skip", so the reader, which starts at the current position, sees
    // "1,2" as its first row.
    f.readLine();
    TCSVReader r(f);
    r.First();
    ASSERT_FALSE(r.Eof());
    EXPECT_EQ(r.GetField(0), "1");
    EXPECT_EQ(r.GetField(1), "2");
}

TEST(CsvEscapes, RoundTrip)
{
    // The NUL is added separately because fromUtf8 would stop at it. The text also holds pieces
    // that look like finished escapes, such as "%0", which must not be mistaken for them on the
    // way back.
    const QString all = QString::fromUtf8("a%b\r\nc") + QChar(0) + QString::fromUtf8("\"ä%0%n%c%%|");
    // '%' is doubled, CR becomes %c, LF %n and NUL %0, so "a%b" CR LF "c" gives "a%%b%c%nc". The
    // variant with Q also turns the quote into %|.
    EXPECT_EQ(EscapeCsvField(all), QString::fromUtf8("a%%b%c%nc%0\"ä%%0%%n%%c%%%%|"));
    EXPECT_EQ(UnescapeCsvField(EscapeCsvField(all)), all);
    EXPECT_EQ(EscapeCsvFieldQ(all), QString::fromUtf8("a%%b%c%nc%0%|ä%%0%%n%%c%%%%|"));
    EXPECT_EQ(UnescapeCsvFieldQ(EscapeCsvFieldQ(all)), all);
    EXPECT_FALSE(EscapeCsvField(all).contains('\r'));
    EXPECT_FALSE(EscapeCsvFieldQ(all).contains('"'));
    // Texts without special characters stay as they are.
    EXPECT_EQ(EscapeCsvField("plain"), "plain");
    // Sequences the writer never makes are kept.
    EXPECT_EQ(UnescapeCsvField("50%x%"), "50%x%");
    // This escape belongs to the Q pair alone, so the plain function leaves it as it is.
    EXPECT_EQ(UnescapeCsvField("%|"), "%|");
    // The flag decides: true wraps the text in quotes and doubles the inner ones, false returns it
    // unchanged.
    EXPECT_EQ(QuoteCsvField("a\"b", true), "\"a\"\"b\"");
    EXPECT_EQ(QuoteCsvField("a\"b", false), "a\"b");
}

TEST(CsvEscapes, WrittenFieldsReadBack)
{
    // The fields are escaped first and quoted second, so the reader removes the quotes and the
    // unescaping follows. The NUL must be escaped as %0, because a raw one would end the data for
    // the reader.
    const QStringList values = {"x,y", "a\"b", QString("nul") + QChar(0) + "here", "cr\r\nlf", "100%", ""};
    QStringList quoted;
    for (const QString& v : values)
        quoted << QuoteCsvField(EscapeCsvField(v), true);
    const auto rows = ReadAll((quoted.join(',') + "\r\n").toUtf8());
    ASSERT_EQ(rows.size(), 1);
    ASSERT_EQ(rows[0].size(), values.size());
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(UnescapeCsvField(rows[0][i]), values[i]);
}

TEST(CsvReader, FuzzRegressionInputs)
{
    const QDir dir(testsupport::FixturePath("fuzz/csv"));
    const QStringList files = dir.entryList(QDir::Files);
    // Without this check an empty folder would let the test pass with nothing read.
    EXPECT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        const QByteArray data = testsupport::ReadFile(dir.filePath(name));
        for (char delim : {',', ';'}) {
            TCSVReader r(data, delim);
            r.First();
            int rows = 0;
            // The limit turns a reader that never reaches its end into a failed check below
            // instead of a test that hangs.
            while (!r.Eof() && rows < 1000000) {
                // Goes one index past the last field on purpose, as this access must be harmless
                // too.
                for (int i = 0; i <= r.FieldCount(); ++i)
                    (void)r.GetField(i);
                r.Next();
                ++rows;
            }
            EXPECT_TRUE(r.Eof()) << name.toStdString();
        }
        // The round trip returns a text, and an empty one means that it found nothing to report.
        EXPECT_EQ(roundtrip::Csv(data).toStdString(), "") << name.toStdString();
    }
}
