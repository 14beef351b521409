// Tests of calculation modules: libraries and programs, results, their button and menu, trust.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <unistd.h>

#include "partlines/calcmodules.h"
#include "foundation/fileutils.h"
#include "foundation/messagebox.h"
#include "uikit/suitepipe.h"
#include "platform/db/memtable.h"
#include "platform/seams.h"
#include "support/testsupport.h"
#include "uikit/oxmenu.h"

namespace {

// Path of a module library built with the tests; TEST_BINARY_DIR is set by the build.
QString ModuleBinary(const QString& name)
{
    return QStringLiteral(TEST_BINARY_DIR) + "/tests/modules/" + name + ".so";
}

QString Install(const QString& source, const QString& target)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    // QFile::copy does not overwrite, so without this a file left by an earlier test would stay in
    // place.
    QFile::remove(target);
    QFile::copy(source, target);
    // The hex digits stand for owner, user, group and others: read, write and execute for the
    // owner, nothing for group and others.
    QFile::setPermissions(target, QFileDevice::Permissions(0x7500));
    return target;
}

// A context counting the caller's hooks.
class TestContext : public TCalcStrings {
public:
    // Each hook call adds a copy of Helper as it stood at that moment, so the lists show both how
    // often a hook ran and what it saw.
    QList<QStringList> inserted;
    QList<QStringList> afterRun;
    void InsertCalcResults() override { inserted << Helper; }
    void AfterRunWithoutWrite() override { afterRun << Helper; }
};

// A private temporary folder, unique mapping names, the module stand-ins in
// "CalcINI" and records of what they got.
class CalcModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // TMPDIR holds for the whole process, so its value is kept for TearDown.
        savedTmp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp_.path().toLocal8Bit());
        qputenv("MODULE_LOADS", files_.file("loads").toLocal8Bit());
        qputenv("CALCMODULE_RECORD", files_.file("record").toLocal8Bit());
        qputenv("CALCMODULE_MODE", "");
        qputenv("CALCMODULE_COMPRESS", "0");
        // The ticks start at the process id times 100000 and go up by one per call: process 1234
        // gets 123400001, 123400002 and so on. Two test processes running side by side therefore
        // do not share a tick until one has used up its 100000.
        const qint64 base = qint64(::getpid()) * 100000;
        SetTickHook([base, n = qint64(0)]() mutable { return base + ++n; });
        calcFolder_ = testsupport::ProgramFolder() + "/CalcINI";
        Install(ModuleBinary("testcalcmodule"), calcFolder_ + "/calc.so");
        Install(ModuleBinary("testplainlib"), calcFolder_ + "/plain.so");
        Install(testsupport::HelperProgram("calcmodule"), calcFolder_ + "/calcprog");
        savedBox_ = MessageBoxHook();
        // Records the text and answers at once, so no box waits for a click. The hook holds a
        // pointer to this fixture, which is why TearDown must put the earlier hook back.
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            boxes_ << r.text;
            return TMessageBoxAnswer();
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook(savedBox_);
        qputenv("TMPDIR", savedTmp_);
    }

    // Runs and checks what every run leaves: no mapping, no flag, the debug list.
    int Run(const QString& module, TCalcStrings* context = nullptr, bool compress = false)
    {
        befores_.clear();
        const int result = RunCalcModuleExchange(
            compress, module, context, 7,
            [this](void*, const QString& mapping, db::MemTable& table, QString& connectPath, int flag, int before,
                   bool) {
                // One entry per call of the callback, holding its "before" argument: 1 for the
                // call before the module runs, 0 for the further call after a module has written
                // results.
                befores_ << before;
                mapping_ = mapping;
                EXPECT_EQ(flag, 7);
                // Only the call before the run adds something: a longer path and one row "Eigen",
                // which must then show up in the module's record.
                if (before == 1) {
                    connectPath += "/Zusatz";
                    table.Append();
                    table.FieldByName("Ident")->SetAsString("Eigen");
                    table.FieldByName("ValueB")->SetAsString(extraValue_);
                    // The blob is set only by the test that needs an oversized table.
                    if (!extraBlob_.isEmpty())
                        table.FieldByName("ValueA")->SetAsBytes(extraBlob_);
                    table.Post();
                }
            },
            nullptr);
        EXPECT_FALSE(ExternalModuleRunning());
        // Shared memory shows up as files in /dev/shm, so a leftover mapping can be seen there.
        // The callback must have delivered the name: with an empty mapping_ this would test the
        // folder itself, which exists.
        EXPECT_FALSE(QFile::exists("/dev/shm/" + mapping_)) << mapping_.toStdString();
        const QStringList debug =
            QString::fromUtf8(testsupport::ReadFile(GetProgramTempFolder() + "DEBUGCALCMODULE.TXT"))
                .split("\r\n", Qt::SkipEmptyParts);
        // No debug list is accepted, but a list that is there must hold exactly two lines, the
        // mapping and the module as the caller named it.
        if (!debug.isEmpty())
            EXPECT_EQ(debug, (QStringList{mapping_, module}));
        return result;
    }
    // Takes the first quoted text of each line starting with a quote: "Verinfo",,"V5" gives
    // Verinfo. The line with the mapping name starts without a quote and is skipped.
    QStringList RecordedIdents() const
    {
        QStringList idents;
        const QString record = QString::fromLatin1(testsupport::ReadFile(files_.file("record")));
        for (const QString& line : record.split('\n'))
            if (line.startsWith('"'))
                idents << line.section('"', 1, 1);
        return idents;
    }
    // The test libraries add their name here when they are loaded, so an empty text shows that
    // none of them was loaded, not merely that no entry was called.
    QString Loads() const { return QString::fromUtf8(testsupport::ReadFile(files_.file("loads"))); }

    // tmp_ serves as TMPDIR for the code under test; files_ keeps the records apart from it.
    testsupport::TempFolder tmp_, files_;
    QByteArray savedTmp_;
    TMessageBoxHook savedBox_;
    QString calcFolder_;
    QString mapping_;
    QList<int> befores_;
    QStringList boxes_;
    QString extraValue_ = "vom Aufrufer";
    QByteArray extraBlob_;
};

// The rows every table starts with, in this order. Rows of the context and then of the caller
// follow, and "ACTION" comes last.
const QStringList kFixedRows{"Verinfo", "Screen", "Schweiz_EinzelpreisNOT5Rappenrundung",
                             "C.AlterCurrencySchweiz.Use", "C.AlterCurrSchweiz.EinzelpNOT5Rappen", "Servertype",
                             "APPLICATIONHANDLE"};

} // namespace

TEST_F(CalcModuleTest, LibrarySeesRowsInOrder)
{
    EXPECT_EQ(Run("calc.so"), CalcRan);
    // The module wrote no result, so the callback was not called a second time.
    EXPECT_EQ(befores_, QList<int>{1});
    EXPECT_TRUE(mapping_.endsWith("TORVEL-MAP"));
    const QString record = QString::fromLatin1(testsupport::ReadFile(files_.file("record")));
    EXPECT_TRUE(record.startsWith("name " + mapping_ + "\n"));
    EXPECT_EQ(RecordedIdents(), kFixedRows + QStringList({"Eigen", "ACTION"}));
    EXPECT_TRUE(record.contains("\"Verinfo\",,\"V5\"\r\n"));
    EXPECT_TRUE(record.contains("\"Servertype\",,\"1\"\r\n"));

    TestContext context;
    context.ConnectPath = "/daten/firma";
    context.CPAdressID = "A17";
    context.Helper = {"h1"};
    context.HelperFlags = {"f1"};
    // The old record goes first, so that the idents read below can come only from the second run.
    QFile::remove(files_.file("record"));
    EXPECT_EQ(Run("calc.so", &context), CalcRan);
    EXPECT_EQ(RecordedIdents(),
              kFixedRows + QStringList({"ConnectPath", "CPAdressID", "HelperFlags", "Helper", "Eigen", "ACTION"}));
    // The table came back as it went: its "Helper" row reaches the context again.
    EXPECT_TRUE(context.HelperFlags.isEmpty());
    // A run without written results calls this hook alone. Helper holds "h1" again, while
    // HelperFlags was emptied and not filled again.
    EXPECT_EQ(context.afterRun, QList<QStringList>{QStringList{"h1"}});
    EXPECT_TRUE(context.inserted.isEmpty());
}

TEST_F(CalcModuleTest, WriteResultsReachCallerAndContext)
{
    // The flag passed to Run and the module's own setting must agree, so both change together in
    // each pass.
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress);
        qputenv("CALCMODULE_MODE", "WRITE");
        // The comma is deliberate: the value must come back as one Helper entry and not be split
        // into two.
        qputenv("CALCMODULE_HELPER", "4711,2");
        qputenv("CALCMODULE_COMPRESS", compress ? "1" : "0");
        TestContext context;
        EXPECT_EQ(Run("calc.so", &context, compress), CalcWrite);
        // First the call that fills the table, then the one after the module wrote its results.
        EXPECT_EQ(befores_, (QList<int>{1, 0}));
        EXPECT_EQ(context.inserted, QList<QStringList>{QStringList{"4711,2"}});
        EXPECT_TRUE(context.afterRun.isEmpty());
    }
}

TEST_F(CalcModuleTest, ProgramResultsAndLibraryWithoutEntry)
{
    // The result code and the hook are checked apart from each other. After "junk" and "shrink"
    // the module still counts as run, but the context's hook must not be called with what came
    // back.
    const struct {
        const char* module;
        const char* mode;
        int result;
        bool afterRun;
    } cases[] = {
        {"calcprog", "WRITEEXTERN", CalcWriteExtern, true},
        {"calcprog", "WRITEEXTERNERROR", CalcWriteExternError, true},
        {"plain.so", "WRITE", CalcRan, true},   // the table as written, "Helper" row included
        {"calc.so", "junk", CalcRan, false},
        {"calc.so", "shrink", CalcRan, false},
        {"calc.so", "", CalcRan, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.module) + " " + c.mode);
        qputenv("CALCMODULE_MODE", c.mode);
        qputenv("CALCMODULE_HELPER", "x");
        TestContext context;
        EXPECT_EQ(Run(c.module, &context), c.result);
        EXPECT_EQ(befores_, QList<int>{1});
        // Compares both ways, so a hook that ran when it should not fails as well as one that is
        // missing.
        EXPECT_EQ(!context.afterRun.isEmpty(), c.afterRun);
        EXPECT_TRUE(context.inserted.isEmpty());
    }
    EXPECT_TRUE(boxes_.isEmpty());
    // The library without an entry was really loaded, so its CalcRan does not come from skipping
    // it.
    EXPECT_TRUE(Loads().contains("testplainlib"));
}

TEST_F(CalcModuleTest, OversizedTableRunsNothing)
{
    // Base64 turns each group of 3 bytes, also a last incomplete one, into 4 characters: 760000
    // bytes make 253,334 groups.
    extraBlob_ = QByteArray(760000, 'z');   // 1,013,336 bytes as Base64
    EXPECT_EQ(Run("calc.so"), CalcNotRun);
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_EQ(boxes_[0], PrepareBoxText(SBErrorPrefix() + "Auftragsdaten sind zu umfangreich"));
    // The size is checked before the library is loaded.
    EXPECT_TRUE(Loads().isEmpty());
}

TEST_F(CalcModuleTest, ModulesOutsideTheFoldersNeverLoad)
{
    testsupport::TempFolder outside;
    // This is the same library that runs from "CalcINI" in the other tests, so a refusal here
    // cannot come from the file's content.
    Install(ModuleBinary("testcalcmodule"), outside.file("x.so"));
    const QString openFolder = testsupport::ProgramFolder() + "/offen";
    Install(ModuleBinary("testcalcmodule"), openFolder + "/y.so");
    // Everyone may write to this folder, although it lies below the program folder.
    QFile::setPermissions(openFolder, QFileDevice::Permissions(0x7777));
    // A relative path that climbs out, an absolute path, the open folder, and a bare name that the
    // system's loader would find on its own search path.
    for (const QString& module :
         {QString("../../x.so"), outside.file("x.so"), QString("offen/y.so"), QString("libc.so.6")}) {
        EXPECT_EQ(Run(module), CalcNotRun) << module.toStdString();
    }
    EXPECT_TRUE(Loads().isEmpty());
    // These modules are refused without a message, unlike the oversized table.
    EXPECT_TRUE(boxes_.isEmpty());
}

// ---------------------------------------------------------------------------

namespace {
void WriteIni(const QString& path, const QString& body)
{
    testsupport::WriteFile(path, ("[GLOBAL]\r\n" + body).toUtf8());
}
} // namespace

TEST_F(CalcModuleTest, ButtonFromCalcIni)
{
    QPushButton button;
    // Made visible first, so that the hidden state below must come from InitButton.
    button.setVisible(true);
    TPopupCalc popup;
    popup.InitButton(QString(), &button, "Artikel");
    EXPECT_TRUE(button.isHidden());
    EXPECT_TRUE(popup.Modules().isEmpty());

    // This file gives the button its caption; each file ending in USERCALC.INI describes one
    // module.
    WriteIni(calcFolder_ + "/USERCALCMODULE.INI", "Caption=Kalkulation\r\n");
    // "calc.dll" was never installed, so the search must arrive at calc.so. PATHS lists where a
    // module is offered, and "artikel" matches "Artikel" despite the case.
    WriteIni(calcFolder_ + "/AUSERCALC.INI", "Caption=Artikelrechner\r\nDLL=calc.dll\r\nPATHS=artikel;auftrag\r\n");
    WriteIni(calcFolder_ + "/BUSERCALC.INI", "Caption=Immer\r\nDLL=calc.so\r\n");
    // PATHS names only "auftrag", so this module is missing from the list for "Artikel"; the one
    // before has no PATHS and is offered there too.
    WriteIni(calcFolder_ + "/CUSERCALC.INI", "Caption=Auftrag\r\nDLL=calc.so\r\nPATHS=auftrag\r\n");
    popup.InitButton(QString(), &button, "Artikel");
    EXPECT_FALSE(button.isHidden());
    EXPECT_EQ(button.text(), "&Kalkulation");
    EXPECT_EQ(button.width(), 50);
    QStringList captions;
    for (const QString& line : popup.Modules())
        captions << ModuleEntryField(0, line);
    EXPECT_EQ(captions, (QStringList{"Artikelrechner", "Immer"}));
    EXPECT_EQ(ModuleEntryField(1, popup.Modules()[0]), calcFolder_ + "/calc.so");
    EXPECT_EQ(ModuleEntryField(3, popup.Modules()[0]), "0");
    EXPECT_EQ(ModuleEntryField(4, popup.Modules()[0]), "Missing Handler");
    // The found file is written back.
    EXPECT_TRUE(testsupport::ReadFile(calcFolder_ + "/AUSERCALC.INI").contains((calcFolder_ + "/calc.so").toUtf8()));

    // With the number 7 the button and the list come from the files that carry this number, and
    // the USERCALC modules no longer appear.
    WriteIni(calcFolder_ + "/SPECIAL7SPECIAL.INI", "Caption=Sonder\r\nWidth=80\r\n");
    WriteIni(calcFolder_ + "/X7SPECIALCALC.INI", "Caption=Sieben\r\nDLL=calc.so\r\n");
    popup.InitButton("7", &button, QString());
    EXPECT_EQ(button.text(), "Sonder");
    EXPECT_EQ(button.width(), 80);
    ASSERT_EQ(popup.Modules().size(), 1);
    EXPECT_EQ(ModuleEntryField(0, popup.Modules()[0]), "Sieben");
}

TEST_F(CalcModuleTest, MenuSortedByPlainCaptionAndReadOnlyFolder)
{
    // By its raw text this caption would come first, since '<' sorts before 'A'; sorted without
    // the markup, Zeta comes after Alpha.
    WriteIni(calcFolder_ + "/ZUSERCALC.INI", "Caption=<b>Zeta</b>\r\nDLL=calc.dll\r\nBitmap=fehlt.bmp\r\n");
    WriteIni(calcFolder_ + "/AUSERCALC.INI", "Caption=Alpha\r\nDLL=calc.so\r\nCompress=1\r\n");
    // Without write permission the found file cannot be written back to the INI, and the menu must
    // still be built.
    QFile::setPermissions(calcFolder_, QFileDevice::Permissions(0x5500));
    ToxPopupMenu menu;
    TPopupCalc popup;
    popup.BuildMenu(&menu, QString(), nullptr, {}, nullptr);
    // Write permission comes back before the first ASSERT, because a failing ASSERT leaves the
    // test and would keep the folder locked for later ones.
    QFile::setPermissions(calcFolder_, QFileDevice::Permissions(0x7700));
    ASSERT_EQ(menu.Count(), 2);
    EXPECT_EQ(menu.Items(0)->Caption(), "Alpha");
    EXPECT_EQ(menu.Items(1)->Caption(), "<b>Zeta</b>");
    EXPECT_EQ(menu.Items(1)->ImageIndex(), 3);
    EXPECT_EQ(ModuleEntryField(3, popup.Modules()[0]), "1");
    EXPECT_TRUE(Loads().isEmpty());
    // Building the menu loaded nothing; the click is what runs the module.
    menu.Items(0)->OnClick(menu.Items(0));
    EXPECT_EQ(Loads(), "testcalcmodule\n");
}

TEST_F(CalcModuleTest, SingleModuleRunsAtOnce)
{
    WriteIni(calcFolder_ + "/AUSERCALC.INI", "Caption=Einzig\r\nDLL=calc.so\r\n");
    ToxPopupMenu menu;
    TPopupCalc popup;
    TestContext context;
    popup.BuildMenu(&menu, QString(), &context, {}, nullptr);
    // With one module there is nothing to choose, so BuildMenu runs it straight away and leaves
    // the menu empty.
    EXPECT_EQ(menu.Count(), 0);
    EXPECT_EQ(Loads(), "testcalcmodule\n");
}

TEST_F(CalcModuleTest, ModuleFilesPointingOutsideAreNeverLoaded)
{
    testsupport::TempFolder outside;
    Install(ModuleBinary("testcalcmodule"), outside.file("x.so"));
    WriteIni(calcFolder_ + "/AUSERCALC.INI", "Caption=Aussen\r\nDLL=../../x.so\r\n");
    // A second entry is needed here: with a single one BuildMenu would run it at once instead of
    // listing it.
    WriteIni(calcFolder_ + "/BUSERCALC.INI", "Caption=Absolut\r\nDLL=" + outside.file("x.so") + "\r\n");
    ToxPopupMenu menu;
    TPopupCalc popup;
    popup.BuildMenu(&menu, QString(), nullptr, {}, nullptr);
    ASSERT_EQ(menu.Count(), 2);
    // Both entries appear in the menu; the refusal comes when they are run.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(popup.RunEntry(popup.Modules()[i]), CalcNotRun);
    EXPECT_TRUE(Loads().isEmpty());
}
