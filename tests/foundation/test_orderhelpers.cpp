// Tests of the order helpers: the dominant tax rate of grid lines, rounding, the parts folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QVector>

#include "foundation/fileutils.h"
#include "foundation/orderhelpers.h"
#include "support/testsupport.h"

using namespace testsupport;

namespace {

// Grid rows as (line code, "Steuer"); row 0 is the title row.
class RowFixture : public IOrderLineSource {
public:
    // The title row goes in first, so the first pair passed lands on row 1 and an empty list still
    // gives RowCount() 1.
    RowFixture(std::initializer_list<std::pair<const char*, const char*>> rows)
    {
        rows_.append({QStringLiteral("Code"), QStringLiteral("Steuer")});
        for (const auto& r : rows)
            rows_.append({QString::fromUtf8(r.first), QString::fromUtf8(r.second)});
    }
    int RowCount() const override { return rows_.size(); }
    QString LineCode(int row) const override { return rows_.at(row).first; }
    QString FieldText(int row, const QString& field) const override
    {
        // A field name other than "Steuer" reads as empty text.
        return field == QLatin1String("Steuer") ? rows_.at(row).second : QString();
    }

private:
    QVector<QPair<QString, QString>> rows_;
};

} // namespace

TEST(OrderHelpers, DominantTaxRate)
{
    // Each case gives the lines as (code, tax text), the two rates to count and the rate expected
    // back. In "unreadable text counts as 0" both "abc" and "19.0" fail to read, the latter for
    // its point, so the single 7 wins by one to none. With rate 1 at 19.004, the lines "19,004"
    // and "19" both match after rounding to two decimals, yet the result is the rate as passed in,
    // not 19.
    const struct {
        const char* what;
        RowFixture rows;
        double rate1, rate2, expected;
    } cases[] = {
        {"19, 19, 7", {{"*", "19"}, {"*", "19"}, {"*", "7"}}, 19, 7, 19},
        {"tie goes to rate 2", {{"*", "19"}, {" ", "7"}}, 19, 7, 7},
        {"more at rate 2", {{"*", "7,00"}, {"*", "7"}, {"*", "19"}}, 19, 7, 7},
        {"only other rates", {{"*", "16"}, {"*", "16"}}, 19, 7, 0},
        {"no lines", {}, 19, 7, 0},
        {"19,004 counts as 19", {{"*", "19,004"}, {"*", "7"}, {"*", "19,004"}}, 19, 7, 19},
        {"unreadable text counts as 0", {{"*", "abc"}, {"*", "19.0"}, {"*", "7"}}, 19, 7, 7},
        {"lines without own price are skipped", {{"a", "19"}, {"t", "19"}, {"-", "19"}, {"*", "7"}}, 19, 7, 7},
        {"a three-decimal rate matches its rounded line", {{"*", "19,004"}, {"*", "19"}, {"*", "7"}}, 19.004, 7, 19.004},
        {"a zero rate 2 counts untaxed lines", {{"*", "0"}, {"*", ""}, {"*", "19"}}, 19, 0, 0},
        {"detail lines count", {{"d", "19"}, {"*", "7"}, {"*", "19"}}, 19, 7, 19},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(GetDominantTaxRate(c.rows, c.rate1, c.rate2), c.expected) << c.what;

    // Lines of code 129 have no price of their own either.
    class WithChar129 : public RowFixture {
    public:
        using RowFixture::RowFixture;
        QString LineCode(int row) const override
        {
            // Row 1 is the line taxed at 7. If it were counted, 7 and 19 would tie and rate 2
            // would win, so the expected 19 shows that it was skipped.
            return row == 1 ? QString(QChar(0x81)) : RowFixture::LineCode(row);
        }
    };
    WithChar129 only129{{"*", "7"}, {"*", "19"}};
    EXPECT_DOUBLE_EQ(GetDominantTaxRate(only129, 19, 7), 19);
}

TEST(OrderHelpers, RoundTextTo2)
{
    // The comma is the decimal sign. "12,345678" rounds up to 12.35, while the point in "1.234,50"
    // makes the whole text unreadable and gives 0, not 1234.5.
    const struct { const char* text; double expected; } cases[] = {
        {"19,004", 19.0}, {"7", 7.0}, {"0,5", 0.5}, {"-3,333", -3.33}, {"12,345678", 12.35},
        {"", 0.0}, {"abc", 0.0}, {"1.234,50", 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(RoundTextTo2(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(OrderHelpers, PartsRootFolder)
{
    TempFolder dir;
    const QString base = dir.file("daten/texte");
    EXPECT_EQ(GetPartsRootFolder(base), base + "/L2ROOT_PARTS/");
    EXPECT_TRUE(QDir(base + "/L2ROOT_PARTS").exists());
    // A trailing slash on the base must not be doubled, and a parts folder that exists already is
    // no error.
    EXPECT_EQ(GetPartsRootFolder(base + "/"), base + "/L2ROOT_PARTS/");
    try {
        GetPartsRootFolder(QString());
        FAIL() << "no error for an empty folder";
    } catch (const EFileError& e) {
        EXPECT_EQ(e.message(), QString("Das Verzeichnis kann nicht erstellt werden"));
    }
}
