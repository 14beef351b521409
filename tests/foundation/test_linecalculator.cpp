// Tests of choosing a line-calculator provider: the list, its set-up, the settings it leaves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "uikit/linecalculator.h"
#include "foundation/strutils.h"
#include "uikit/suitepipe.h"
#include "support/testsupport.h"

namespace {

QString ModuleBinary(const QString& name)
{
    return QStringLiteral(TEST_BINARY_DIR) + "/tests/modules/" + name + ".so";
}

void Install(const QString& source, const QString& target)
{
    // QFile::copy creates no folders, so the target's folder has to exist first.
    QDir().mkpath(QFileInfo(target).absolutePath());
    // QFile::copy does not replace an existing file, so a copy already in place is kept.
    QFile::copy(source, target);
    QFile::setPermissions(target, QFileDevice::Permissions(0x7500));
}

// Holds its own copies of the texts, since the callback gets them by reference and the checks come
// after the enumeration.
struct Entry {
    QString description, file;
    int kind;
};

// Providers a.so (hidden by A.TXT), b.so and the program c.
class LineCalculatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Lies in the program folder and is shared by the tests, while files_ is new for each of
        // them.
        folder_ = testsupport::ProgramFolder() + "/LineCalculatorProviders";
        Install(ModuleBinary("testprovider"), folder_ + "/a.so");
        // Hides a.so although the letter case differs: the names are compared without regard to
        // case.
        testsupport::WriteFile(folder_ + "/A.TXT", "versteckt");
        Install(ModuleBinary("testprovider"), folder_ + "/b.so");
        Install(testsupport::HelperProgram("procprobe"), folder_ + "/c");
        // A text file without a library of its name, which must not be listed as a program.
        testsupport::WriteFile(folder_ + "/liesmich.txt", "kein Anbieter");
        // Set before any provider is loaded. The test provider reports through these two files,
        // which Loads() and Recorded() read back.
        qputenv("MODULE_LOADS", files_.file("loads").toLocal8Bit());
        qputenv("PROVIDER_RECORD", files_.file("record").toLocal8Bit());
        qputenv("PROVIDER_INFO", "<b>B-Rechner</b>");
    }
    // Removes the hook set by Show(), whose steps refer to local variables of the test that has
    // just ended.
    void TearDown() override { SetModalFormHook({}); }

    // Shows the form in its real modal loop and runs `steps` inside it.
    bool Show(TStringListEx& settings, const std::function<void(TLineCalculatorSetup*)>& steps)
    {
        // Returning no value lets the form run its real modal loop. The zero timer queued here
        // fires inside that loop, so the steps must close the form, or Show() does not return.
        SetModalFormHook([steps](TForm* form) -> std::optional<int> {
            QTimer::singleShot(0, form, [form, steps] { steps(static_cast<TLineCalculatorSetup*>(form)); });
            return std::nullopt;
        });
        // The false and the folder reach the provider as "Server=0" and
        // "ConnectPath=/daten/firma", and the first two texts as its prices.
        return ShowLineCalculatorSetup("9,50", "10=9,50\r\n50=8,90", settings, false, "/daten/firma");
    }
    QStringList Recorded() const
    {
        // Each set-up call leaves one block ended by a dashed line, so the size of the list is the
        // number of calls.
        return QString::fromLatin1(testsupport::ReadFile(files_.file("record"))).split("\n----\n", Qt::SkipEmptyParts);
    }
    int Loads() const { return int(testsupport::ReadFile(files_.file("loads")).count('\n')); }

    QString folder_;
    testsupport::TempFolder files_;
};

TStringListEx List(const QStringList& lines)
{
    TStringListEx list;
    list.Assign(lines);
    return list;
}

} // namespace

TEST_F(LineCalculatorTest, ListsLibrariesWithoutTextFileThenPrograms)
{
    std::vector<Entry> entries;
    const int count = EnumLineCalculatorProviders(
        [&](void*, const QString& d, const QString& f, int k) { entries.push_back({d, f, k}); }, nullptr);
    // The count leaves out the row for "none", which is why it is 2 while three entries arrive.
    EXPECT_EQ(count, 2);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].description, "<B>Keine</B><br>Schnittstelle benutzen");
    EXPECT_EQ(entries[0].kind, pkNone);
    EXPECT_EQ(entries[1].description, "<b>B-Rechner</b>");
    EXPECT_EQ(entries[1].file, "b.so");
    EXPECT_EQ(entries[1].kind, pkLibrary);
    EXPECT_EQ(entries[2].description, "<b>Unbekannte Anwendung</b>");
    EXPECT_EQ(entries[2].file, "c");
    EXPECT_EQ(entries[2].kind, pkProgram);
    // A library that gives no description of its own gets this fixed text.
    EXPECT_EQ(ProviderDescription(ModuleBinary("testplainlib")), "<b>Keine Beschreibung</b> der Funktionen");
}

TEST_F(LineCalculatorTest, SetupAndAcceptKeepTheProvidersText)
{
    TStringListEx settings = List({"Provider=b.so", "EXPRESSION=x"});
    int startRow = -1;
    bool setupEnabled = false;
    const bool ok = Show(settings, [&](TLineCalculatorSetup* form) {
        startRow = form->LB->currentRow();
        setupEnabled = form->FSetup->isEnabled();
        // F4 opens the provider's set-up and Return then accepts the form. The rows are 0 for
        // none, 1 for b.so and 2 for c.
        QTest::keyClick(form->LB, Qt::Key_F4);
        QTest::keyClick(form->LB, Qt::Key_Return);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(startRow, 1);
    EXPECT_TRUE(setupEnabled);
    ASSERT_EQ(Recorded().size(), 1);
    // The step prices come as two lines but must stay one entry in the settings, so their line
    // break is passed as <br>.
    const QStringList got = TextToStringList(Recorded()[0]);
    for (const QString& line : {"Provider=b.so", "EXPRESSION=x", "PRICE=9,50", "ORGPRICE=9,50",
                                "STEPPRICE=10=9,50<br>50=8,90", "Verinfo=V5", "ConnectPath=/daten/firma",
                                "Server=0", "Screen=0"})
        EXPECT_TRUE(got.contains(line)) << line.toStdString();
    EXPECT_FALSE(got.join('\n').contains("Identy_RessourceName"));
    // The provider's own change replaces "EXPRESSION=x". The price entries were only lent to the
    // call and are taken out again, so reading them gives an empty text.
    EXPECT_TRUE(settings.contains("EXPRESSION=a*2"));
    EXPECT_TRUE(settings.contains("Provider=b.so"));
    EXPECT_EQ(settings.GetValue("PRICE"), "");
    EXPECT_EQ(settings.GetValue("ORGPRICE"), "");
    EXPECT_EQ(settings.GetValue("STEPPRICE"), "");
}

TEST_F(LineCalculatorTest, AnotherProviderDropsTheExpression)
{
    TStringListEx settings = List({"Provider=c", "EXPRESSION=alt"});
    int startRow = -1;
    Show(settings, [&](TLineCalculatorSetup* form) {
        startRow = form->LB->currentRow();
        // Moves from c to b.so before F4. The expression belongs to the old provider and must not
        // be handed to the new one.
        form->LB->setCurrentRow(1);
        QTest::keyClick(form->LB, Qt::Key_F4);
        QTest::keyClick(form->LB, Qt::Key_Escape);
    });
    EXPECT_EQ(startRow, 2);
    ASSERT_EQ(Recorded().size(), 1);
    EXPECT_FALSE(Recorded()[0].contains("EXPRESSION"));
    // Esc discards everything, even though the set-up of the other provider has already run.
    EXPECT_EQ(settings, List({"Provider=c", "EXPRESSION=alt"}));
}

TEST_F(LineCalculatorTest, NoneEmptiesTheSettings)
{
    // This provider is not in the folder, so the form opens with set-up disabled and F4 runs
    // nothing. Accepting that state empties the settings and still counts as success.
    TStringListEx settings = List({"Provider=weg.so", "EXPRESSION=x"});
    bool setupEnabled = true;
    EXPECT_TRUE(Show(settings, [&](TLineCalculatorSetup* form) {
        setupEnabled = form->FSetup->isEnabled();
        QTest::keyClick(form->LB, Qt::Key_F4);
        QTest::keyClick(form->LB, Qt::Key_Return);
    }));
    EXPECT_FALSE(setupEnabled);
    EXPECT_TRUE(settings.isEmpty());
    EXPECT_TRUE(Recorded().isEmpty());
}

TEST_F(LineCalculatorTest, ProviderSetupRefusesLongTextsAndOutsideFiles)
{
    testsupport::TempFolder outside;
    // A working provider in the wrong place, so its refusal can only come from the path and not
    // from the file.
    Install(ModuleBinary("testprovider"), outside.file("e.so"));
    const struct {
        QStringList settings;
    } cases[] = {
        {{"Provider=b.so", "EXPRESSION=" + QString(204801, 'x')}},
        {{"Provider=" + outside.file("e.so")}},
        {{"Provider=e.so"}},
        {{"EXPRESSION=x"}},
    };
    for (const auto& c : cases) {
        TStringListEx settings = List(c.settings);
        EXPECT_FALSE(RunProviderSetup(settings, "/daten", true));
        EXPECT_EQ(settings, List(c.settings));
    }
    // Checked before the valid call below, which raises the count to 1. It shows that the refusals
    // came before any library was loaded.
    EXPECT_EQ(Loads(), 0);
    EXPECT_FALSE(ExternalModuleRunning());
    TStringListEx settings = List({"Provider=b.so"});
    EXPECT_TRUE(RunProviderSetup(settings, "/daten", true));
    EXPECT_EQ(Loads(), 1);
    EXPECT_TRUE(Recorded()[0].contains("Server=1"));
}

// "Matrix/Formel" opens the set-up over the main window's centre, as the article editor
// stands there, not at the screen's corner; Esc leaves the settings as they were.
TEST_F(LineCalculatorTest, OpensCentredOnTheMainWindow)
{
    TForm main(nullptr, QStringLiteral("FMainForLineCalculator"));
    main.setGeometry(120, 90, 560, 420);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // The main window is registered only once it is exposed, so its geometry is real when the form
    // is placed.
    SetApplicationMainForm(&main);
    QPoint centre, mainCentre;
    TStringListEx settings = List({"Provider=b.so", "EXPRESSION=PRICE*2"});
    const bool changed = Show(settings, [&](TLineCalculatorSetup* f) {
        // Read inside the modal loop, while the form is on screen.
        centre = f->frameGeometry().center();
        mainCentre = main.frameGeometry().center();
        QTest::keyClick(f->LB, Qt::Key_Escape);
    });
    // Unregistered before main is destroyed at the end of the test, so no pointer to it stays
    // behind.
    SetApplicationMainForm(nullptr);
    EXPECT_FALSE(changed);
    // Sums the horizontal and vertical distance: 2 and 2 pixels pass, 3 and 2 do not. This leaves
    // room for rounding when sizes are halved.
    EXPECT_LE((centre - mainCentre).manhattanLength(), 4) << centre.x() << "," << centre.y();
    EXPECT_EQ(settings, QStringList({"Provider=b.so", "EXPRESSION=PRICE*2"}));
}
