// Tests of linked articles from the part links file and of the linked quantity rule.
#include <gtest/gtest.h>

#include "foundation/messagebox.h"
#include "manager/partlinks.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Each test writes raw bytes to Partlinks/PLINK.TXT below a temporary folder, builds a TDIPartLink
// on that folder and compares the links it returns as "id|quantity|fixed" texts. Message boxes are
// collected in messages, so a test can also prove that reading stayed silent.
class PartLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            messages << r.text;
            return TMessageBoxAnswer{};
        });
    }
    void TearDown() override { SetMessageBoxHook({}); }
    void Write(const QByteArray& bytes) { testsupport::WriteFile(dir.file("Partlinks/PLINK.TXT"), bytes); }
    // "id quantity fixed" of each link of the article.
    QStringList Links(TDIPartLink& links, int mainId)
    {
        TPartLinkStack stack;
        links.GetLinks(mainId, stack);
        QStringList out;
        for (int i = 0; i < stack.Count(); ++i)
            out << stack.Items(i)->LinkedId + "|" + stack.Items(i)->Quantity + "|" + stack.Items(i)->Fixed;
        return out;
    }
    testsupport::TempFolder dir;
    QStringList messages;
};

} // namespace

TEST_F(PartLinks, LinesOfTheFile)
{
    // "=" parts the fields and ";" the values in a field, which belong together by position:
    // "3=60;61=2;0,5=1;" gives article 3 the links 60 (quantity 2, fixed 1) and 61 (quantity 0,5,
    // nothing fixed). In "12=40;41=2" the second link has no quantity and gets an empty one.
    Write("12=40;41=2\r\n7=50=3=x\r\n5\r\nabc=9=1\r\n12=99=1\r\n\r\n99999999999=1=1\r\n3=60;61=2;0,5=1;\r\n=\r\n");
    TDIPartLink links(dir.path());
    EXPECT_EQ(Links(links, 12), QStringList({"40|2|", "41||"}));      // the first of two lines wins
    EXPECT_EQ(Links(links, 7), QStringList({"50|3|x"}));
    EXPECT_TRUE(Links(links, 5).isEmpty());
    EXPECT_EQ(Links(links, 3), QStringList({"60|2|1", "61|0,5|"}));
    EXPECT_GE(links.LastIndex, 0);
    EXPECT_TRUE(Links(links, 1234).isEmpty());
    EXPECT_EQ(links.LastIndex, -1);
    // "abc", an id beyond 32 bits and "=" alone read as article 0
    EXPECT_EQ(Links(links, 0), QStringList({"9|1|"}));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(PartLinks, MissingAndUnreadableFiles)
{
    {
        TDIPartLink links(dir.path());
        EXPECT_EQ(links.LineCount(), 0);
        EXPECT_TRUE(QFileInfo(dir.file("Partlinks")).isDir());
        EXPECT_EQ(links.GetFileName(), dir.file("Partlinks") + "/PLINK.TXT");
    }
    TDIPartLink remote(dir.file("nicht/da"));
    EXPECT_FALSE(QFileInfo::exists(dir.file("nicht")));
    EXPECT_TRUE(messages.isEmpty());

    // A folder under the file's name exists but cannot be read as a file. That is reported once,
    // while an absent file or base folder above gives no message.
    QDir().mkpath(dir.file("Partlinks/PLINK.TXT"));
    TDIPartLink folder(dir.path());
    EXPECT_EQ(folder.LineCount(), 0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("PLINK.TXT")) << messages[0].toStdString();
}

TEST_F(PartLinks, LargeAndWindows1252Files)
{
    // The first line holds 1,048,576 digits as its id text. The ten lines added after it also
    // begin with "8=" but carry only 1,048,574 digits, so the size checked at the end shows that
    // the first line was kept whole.
    QByteArray big = "8=" + QByteArray(1 << 20, '1') + "=2\r\n";
    for (int i = 0; i < 10; ++i)
        big += big.left(1 << 20) + "\r\n";
    big += "4=\xe4\xf6=1\r\n";
    Write(big);
    TDIPartLink links(dir.path());
    EXPECT_EQ(Links(links, 4), QStringList({QString::fromUtf8("äö|1|")}));
    EXPECT_EQ(links.FindLine(8)->Ids.size(), 1 << 20);
}

TEST(LinkQuantity, Rule)
{
    struct Case { const char* quantity; const char* fixed; double main; const char* expected; };
    // An empty, zero or unreadable quantity gives the fallback "7", even with a fixed mark. A
    // fixed quantity stays as it is (2), another is multiplied by the main one: 3 * 4 = 12 and 0,5
    // * 3 = 1,5.
    const Case cases[] = {
        {"", "", 4, "7"}, {"0", "x", 4, "7"}, {"2", "1", 4, "2"}, {"3", "", 4, "12"}, {"0,5", "", 3, "1,5"},
        {"abc", "", 3, "7"},
    };
    for (const Case& c : cases) {
        TPartLink link;
        link.Quantity = QString::fromUtf8(c.quantity);
        link.Fixed = QString::fromUtf8(c.fixed);
        EXPECT_EQ(LinkQuantityText(link, c.main, "7"), QString::fromUtf8(c.expected)) << c.quantity;
    }
}
