// The line clipboard between two programs on an X server of the test's own (Xvfb):
// one program copies and holds the clipboard, the other pastes into its grid.
#include <gtest/gtest.h>

#include <QDir>

#include "support/testsupport.h"
#include "support/xdisplay.h"

namespace {

using testsupport::Peer;

// One X server is shared by the suite. Each test starts a copying and a pasting process on its
// display and follows them through the lines they print.
class TwoProgramClipboard : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new testsupport::XServer; }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        // An empty display means the server did not start, so the tests are skipped instead of
        // failing.
        if (!server || server->display.isEmpty())
            GTEST_SKIP() << "Xvfb is needed for the clipboard between two programs";
    }

    // Starts the program that puts something on the clipboard; it holds it while it lives.
    std::unique_ptr<Peer> Put(const QStringList& args)
    {
        // Waiting for "copied" keeps a paste from starting before the clipboard is filled. Callers
        // must hold the returned pointer until they have pasted, since under X the owning program
        // hands out the data on request.
        auto peer = std::make_unique<Peer>(server->display, QStringLiteral("clipboardpeer"), args);
        EXPECT_FALSE(peer->WaitFor(QStringLiteral("copied")).isEmpty())
            << args.join(u' ').toStdString() << ": " << peer->Lines().join(u'\n').toStdString();
        return peer;
    }
    // Pastes in a second program; answers its "row" lines and sets `text` to the clipboard text.
    QStringList Paste(const QString& identity, QString* text = nullptr, const QString& folder = {})
    {
        // The folder goes in twice, as an argument of the paste command and as the last argument
        // of Peer.
        Peer peer(server->display, QStringLiteral("clipboardpeer"), {QStringLiteral("paste"), identity, folder},
                  folder);
        // Rows are read only after "done", so a slow paste is not taken for a short one.
        const QString done = peer.WaitFor(QStringLiteral("done"));
        EXPECT_FALSE(done.isEmpty()) << peer.Lines().join(u'\n').toStdString();
        // Five is the length of the prefix "text ", so only the clipboard text remains.
        if (text)
            *text = peer.WaitFor(QStringLiteral("text ")).mid(5);
        QStringList rows;
        for (const QString& line : peer.Lines())
            if (line.startsWith(QLatin1String("row ")))
                rows << line;
        return rows;
    }

    static inline testsupport::XServer* server = nullptr;
};

} // namespace

TEST_F(TwoProgramClipboard, LinesArriveAsSentAndForeignArticleLinksDrop)
{
    auto copier = Put({QStringLiteral("copy"), QStringLiteral("A")});
    // Expected code and article links for each pasting identity. The copier is A, so B gets blanks
    // while a second A keeps "*", 17 and 18.
    struct Case {
        const char* identity;
        const char* code;
        const char* id1;
        const char* id3;
    } cases[] = {{"B", "", "", ""}, {"A", "*", "17", "18"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identity);
        QString text;
        const QStringList rows = Paste(QString::fromLatin1(c.identity), &text);
        const QString tail = QStringLiteral("|intern=|benutzer=");
        // Joined into one string, so a mismatch prints all rows. Row 2 is a subtotal, whose 3,00
        // is 2 times 1,50; only row 1 carries a user field, so the other two share the empty tail.
        EXPECT_EQ(rows.join(u'\n').toStdString(), (QStringList{
                            QStringLiteral("row 1 code=%1|Pos.=1|Stueck=2|Einheit=Stk|Bezeichnung1=Schraube M8|"
                                           "Artikelnummer=4711|Einzelbetrag=1,50|Steuer=19|SummeBetrag=|"
                                           "ID_Artikel=%2|intern=|benutzer=EAN=400|l2=")
                                .arg(QLatin1String(c.code), QLatin1String(c.id1)),
                            QStringLiteral("row 2 code=t|Pos.=|Stueck=|Einheit=|Bezeichnung1=Zwischensumme|"
                                           "Artikelnummer=|Einzelbetrag=3,00|Steuer=|SummeBetrag=|ID_Artikel=") +
                                tail + QStringLiteral("|l2="),
                            QStringLiteral("row 3 code=|Pos.=2|Stueck=1,5|Einheit=m|Bezeichnung1=Maß \u03a9\u20ac|"
                                           "Artikelnummer=|Einzelbetrag=10,00|Steuer=7|SummeBetrag=|ID_Artikel=%1")
                                    .arg(QLatin1String(c.id3)) +
                                tail + QStringLiteral("|l2=")})
                                                        .join(u'\n')
                                                        .toStdString());
        // The plain text beside the block, CR LF shown as "|".
        EXPECT_TRUE(text.startsWith(QStringLiteral("Position=1|Menge=2|Einheit=Stk|Bezeichnung1=Schraube M8|"
                                                   "Bezeichnung2=|Bestellnummer=|Seriennummer=|Artikelnummer=4711|"
                                                   "Einzelbetrag=1,50|Steuer=19|Rabatt=|Summebetrag=3,00|"
                                                   "Beschreibung=|EAN=400|--------------------|")))
            << text.toStdString();
        // Omega and the euro sign lie outside Latin-1, so a narrowing conversion on the way would
        // show here.
        EXPECT_TRUE(text.contains(QStringLiteral("Bezeichnung1=Maß \u03a9\u20ac|"))) << text.toStdString();
        // One separator for each copied line, the subtotal included.
        EXPECT_EQ(text.count(QStringLiteral("--------------------|")), 3);
    }
}

TEST_F(TwoProgramClipboard, DamagedBlocksPasteNothing)
{
    // Both damaged forms must leave the grid with a single row whose fields are all empty.
    for (const char* mode : {"garbage", "short"}) {
        SCOPED_TRACE(mode);
        auto putter = Put({QString::fromLatin1(mode)});
        QString text;
        const QStringList rows = Paste(QStringLiteral("B"), &text);
        EXPECT_EQ(rows.join(u'\n').toStdString(), "row 1 code=|Pos.=|Stueck=|Einheit=|Bezeichnung1=|Artikelnummer=|"
                                                   "Einzelbetrag=|Steuer=|SummeBetrag=|ID_Artikel=|intern=|"
                                                   "benutzer=|l2=");
        // The plain text still arrives, which shows that the paste reached the clipboard and the
        // empty row comes from the refused block.
        EXPECT_EQ(text, QStringLiteral("Fremd"));
    }
}

TEST_F(TwoProgramClipboard, PeerLongTextsOutsideTheFoldersAreNotLoaded)
{
    testsupport::TempFolder root;
    const QString folder = root.file(QStringLiteral("a/b"));
    QDir().mkpath(folder);
    // The files outside the folder really exist, so an empty l2 means the path was refused and not
    // that there was nothing to read.
    testsupport::WriteFile(root.file(QStringLiteral("x.RVF")), "ueber dem Ordner");
    testsupport::WriteFile(root.file(QStringLiteral("a/x.RVF")), "ueber dem Ordner");
    testsupport::WriteFile(root.file(QStringLiteral("aussen/y.RVF")), "aussen");
    testsupport::WriteFile(folder + QStringLiteral("/sub/ok.RVF"), "im Ordner");
    // Both programs use identity A, so a difference of identity cannot be the reason for an empty
    // text.
    auto copier = Put({QStringLiteral("paths"), QStringLiteral("A"), root.path()});
    const QStringList rows = Paste(QStringLiteral("A"), nullptr, folder);
    // The three rows must exist before they are indexed below.
    ASSERT_EQ(rows.size(), 3) << rows.join(u'\n').toStdString();
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral("|l2="))) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].endsWith(QStringLiteral("|l2="))) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].endsWith(QStringLiteral("|l2=im Ordner"))) << rows[2].toStdString();
}
