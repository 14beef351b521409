// Tests of skins: rules by class, defaults, failing setters, junk files, colour schemes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/programdir.h"
#include "platform/textcodec.h"
#include "foundation/classregistry.h"
#include "support/testsupport.h"
#include "uikit/flatbutton.h"
#include "uikit/flatcontrols.h"
#include "uikit/formbase.h"
#include "uikit/formlook.h"
#include "uikit/skins.h"
#include "uikit/transparentcheckbox.h"

// A class whose name differs from a listed one only in case.
class TFlatbutton : public TFlatButton {
    Q_OBJECT
public:
    using TFlatButton::TFlatButton;
};

// A class whose skin setter fails.
class TListBox : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

namespace {
// Puts the text where the skin code looks for its file. It has to run before SetProperties or
// CreateForm, which read the file at that moment.
void WriteSkin(const QByteArray& text)
{
    testsupport::WriteFile(SkinFileName(), text);
}

// A form with a known tree: three buttons, a panel holding a fourth, and a check box. The form
// owns them all through Qt parents, so the raw pointers are valid as long as the form lives. The
// order of creation matters, since the debug list and the walk through the panel's children are
// compared against it.
struct SkinForm {
    std::unique_ptr<TForm> form;
    TFlatButton *btn1, *btn2, *btn3;
    TFlatPanel* frame;
    TFlatButton* inner;
    TsCheckBox* check;

    SkinForm()
    {
        form = std::make_unique<TForm>(nullptr, QStringLiteral("FMain"));
        form->SetSetupKind(TFormSetupKind::None);
        btn1 = new TFlatButton(form.get());
        btn1->setObjectName(QStringLiteral("Btn1"));
        btn2 = new TFlatButton(form.get());
        btn2->setObjectName(QStringLiteral("Btn2"));
        btn3 = new TFlatButton(form.get());
        btn3->setObjectName(QStringLiteral("Btn3"));
        // Gives Btn3 a margin of its own, so a rule of -1 that was applied by mistake would show.
        btn3->SetMargin(5);
        frame = new TFlatPanel(form.get());
        frame->setObjectName(QStringLiteral("Frame1"));
        inner = new TFlatButton(frame);
        inner->setObjectName(QStringLiteral("Inner"));
        check = new TsCheckBox(form.get());
        check->setObjectName(QStringLiteral("Check1"));
        // The start colour appears in no skin rule of these tests, so a button that still has it
        // was not touched.
        for (TFlatButton* b : { btn1, btn2, btn3, inner })
            b->SetColor(0x123456);
    }
};

// InitSkins runs before each test because the skin class may have been unregistered by the one
// before; FormLookAppliesTheSkinOnEverySetUp does that.
struct Skins : ::testing::Test {
    void SetUp() override { InitSkins(); }
};
}

TEST_F(Skins, ComponentRulesClassDefaultsAndTheDebugList)
{
    // Sets rules for single components against defaults for a class. Btn1 has a rule and takes it,
    // Btn2 has one with an unusable value and falls back to the class colour, Btn3 has none and
    // gets the class colour directly.
    WriteSkin("DEBUGOUTPUT\r\n"
              "FMain.Btn1|Color=$0000FF\r\n"
              "TFlatButton_Color=$00FF00\r\n"
              "FMain.Btn2|Color=keine Farbe\r\n"
              "TFlatButton_Margin=-1\r\n"
              "FMain.Btn1|Color=$FF0000\r\n"      // a later line of the same key does not count
              "fmain.inner|round=7\r\n"            // keys ignore case; keyed with the form's name
              "FMain.Check1|Visible=0\r\n"
              "FMain|Color=clWhite\r\n");
    SkinForm f;
    TColorWrapper().SetProperties(f.form.get());
    // A colour value holds blue, green and red from the high byte to the low one, so $0000FF is
    // pure red. The later line with $FF0000 would have made the button blue.
    EXPECT_EQ(ToQColor(f.btn1->Color()), QColor(255, 0, 0));
    EXPECT_EQ(f.btn2->Color(), 0x00FF00);   // nonsense value: class default
    EXPECT_EQ(f.btn3->Color(), 0x00FF00);
    EXPECT_EQ(f.btn3->Margin(), 5);         // -1 is no value
    EXPECT_EQ(f.inner->Round(), 7);
    EXPECT_FALSE(f.check->isHidden());      // only the colour of TsCheckBox is skinned
    EXPECT_EQ(f.form->Color(), tcolor::clWhite);

    const QString debug = ProgramFile(QStringLiteral("DEBUGSKIN/FMain-DEBUG.DAT"));
    ASSERT_TRUE(QFile::exists(debug));
    // Empty parts are skipped, so the comparison covers the names and their order but not blank
    // lines in the debug file.
    const QStringList lines = QString::fromLatin1(testsupport::ReadFile(debug)).split(QStringLiteral("\r\n"),
                                                                                     Qt::SkipEmptyParts);
    // The form's name with a full stop comes first. Inner is listed after its panel Frame1 and
    // before Check1, which was created later.
    EXPECT_EQ(lines, (QStringList { "FMain.", "Btn1", "Btn2", "Btn3", "Frame1", "Inner", "Check1" }));
}

TEST_F(Skins, DebugWordInLowerCaseWritesNothingButRulesApply)
{
    // The debug word counts only in capitals; in lower case it is passed over like an unknown line
    // and the rules after it still work. The lines here end in a bare line feed, which is accepted
    // as well.
    WriteSkin("debugoutput\nTFlatButton_Color=clRed\nTFlatButton_Margin=3\n");
    SkinForm f;
    TColorWrapper().SetProperties(f.form.get());
    EXPECT_EQ(f.btn1->Color(), tcolor::clRed);
    EXPECT_EQ(f.btn1->Margin(), 3);
    EXPECT_FALSE(QDir(ProgramFile(QStringLiteral("DEBUGSKIN"))).exists());
}

TEST_F(Skins, ClassNamesMatchExactlyAndBlanksAreNotTrimmedFromKeys)
{
    WriteSkin("TFlatButton_Color=$0000FF\nFMain.Btn2 |Color=$00FF00\nFMain.Btn1|ROUND=150\n");
    SkinForm f;
    // Q_OBJECT gives this subclass a class name of its own in the meta object. It differs from
    // TFlatButton in one letter's case and gets no colour, so class names are compared exactly and
    // a base class's default is not inherited.
    auto* odd = new TFlatbutton(f.form.get());
    odd->setObjectName(QStringLiteral("Odd"));
    odd->SetColor(0x123456);
    TColorWrapper().SetProperties(f.form.get());
    EXPECT_EQ(odd->Color(), 0x123456);
    EXPECT_EQ(f.btn2->Color(), 0x0000FF);   // "Btn2 " is another name
    // A Round of 150 is cut to 100 rather than refused. The key is written in capitals and still
    // matches, unlike a class name.
    EXPECT_EQ(f.btn1->Round(), 100);
}

TEST_F(Skins, NoSkinFileOrAnEmptyOneKeepsTheDesignedLook)
{
    // The same form is walked twice, first without a skin file and then with an empty one; neither
    // may change a colour or raise an error.
    SkinForm f;
    TColorWrapper().SetProperties(f.form.get());
    EXPECT_EQ(f.btn1->Color(), 0x123456);
    WriteSkin("");
    TColorWrapper().SetProperties(f.form.get());
    EXPECT_EQ(f.btn1->Color(), 0x123456);
}

TEST_F(Skins, AFailingSetterEndsTheWalkOfItsOwnerOnly)
{
    // The adapter stands for the class of that name and throws as soon as a property is to be set.
    // SetProperties must keep the exception to itself, or the test would end there.
    RegisterSkinAdapter(QStringLiteral("TListBox"), [](QObject*, TSkinProperty, int) -> bool {
        throw std::runtime_error("kaputt");
    });
    WriteSkin("TListBox_Color=clRed\nTFlatButton_Color=clBlue\nTFlatPanel_Color=clLime\n");
    // SkinForm has already created Inner in the panel, so the panel's children are walked as
    // Inner, List, After. The throw at List leaves Inner coloured and After untouched.
    SkinForm f;
    // Inside the panel: the list box fails before the panel's later button.
    auto* list = new TListBox(f.frame);
    list->setObjectName(QStringLiteral("List"));
    auto* after = new TFlatButton(f.frame);
    after->setObjectName(QStringLiteral("After"));
    after->SetColor(0x123456);
    TColorWrapper().SetProperties(f.form.get());
    EXPECT_EQ(f.inner->Color(), tcolor::clBlue);   // before the failure
    EXPECT_EQ(after->Color(), 0x123456);           // rest of the panel's list skipped
    // The panel belongs to the form's list, not to its own, so it gets its colour although the
    // walk through its children broke off.
    EXPECT_EQ(f.frame->Color(), tcolor::clLime);
    EXPECT_EQ(f.btn1->Color(), tcolor::clBlue);
}

TEST_F(Skins, JunkHugeValuesAndWindows1252BytesDoNoHarm)
{
    QByteArray junk("\x00\x01\xff\xfe=\r\r\n");
    junk += "FMain.Btn1|Color=$1FFFFFFFFF\n";          // too large: no value
    junk += "TFlatButton_Color=99999999999\n";
    junk += "FMain.Btn2|Margin=2147483647\n";          // out of range: ignored
    junk += "FMain.Btn2|Spacing=-99999999999999\n";
    junk += "FMain.Btn3|ROUND=$7FFFFFFF\n";
    // The byte 0xFC is "ü" in Windows-1252 but no valid UTF-8 on its own, and neither this name
    // nor the class before it exists on the form. Both rules must simply find no target.
    junk += "TUnbekannt_Color=clRed\nFMain.Gr\xfc" "n|Color=clRed\n";
    // A single line of 200000 characters without an equals sign, followed by lines whose key or
    // value is empty.
    junk += QByteArray(200000, 'x') + "\n";
    junk += "=\n==\n|Color=1\n";
    WriteSkin(junk);
    SkinForm f;
    EXPECT_NO_THROW(TColorWrapper().SetProperties(f.form.get()));
    EXPECT_EQ(f.btn1->Color(), 0x123456);
    // Nothing set a margin or spacing on Btn2 before, so -1 and 4 are the button's own starting
    // values. Margin and spacing drop a value out of range, whereas Round cuts $7FFFFFFF down to
    // 100.
    EXPECT_EQ(f.btn2->Margin(), -1);
    EXPECT_EQ(f.btn2->Spacing(), 4);
    EXPECT_EQ(f.btn3->Round(), 100);
}

TEST_F(Skins, FormLookAppliesTheSkinOnEverySetUp)
{
    // From here on CreateForm runs the form set-up that applies the skin, so this test never calls
    // SetProperties itself.
    InitFormLook();
    WriteSkin("Form_Color=$00FFFF\n");
    std::unique_ptr<TForm> a(CreateForm<TForm>(nullptr, QStringLiteral("FA")));
    EXPECT_EQ(a->Color(), 0x00FFFF);
    WriteSkin("Form_Color=$FF00FF\n");   // read anew for the next form
    std::unique_ptr<TForm> b(CreateForm<TForm>(nullptr, QStringLiteral("FB")));
    EXPECT_EQ(b->Color(), 0xFF00FF);
    // Without the registered class there is no skin and no message.
    UnregisterClass(&TColorWrapper::staticMetaObject);
    std::unique_ptr<TForm> c(CreateForm<TForm>(nullptr, QStringLiteral("FC")));
    EXPECT_NE(c->Color(), 0xFF00FF);
    EXPECT_EQ(c->HelpContext(), 1);
    // Takes the form set-up back and registers the skin class again, so that later tests find the
    // usual state.
    FinalizeFormLook();
    InitSkins();
}

TEST(ColorSchemes, ListAndChosenIndex)
{
    testsupport::TempFolder dir;
    // The scheme name is what stands between the prefix and the extension, here "Blau" and "Grün".
    // The literals are UTF-8 and are converted explicitly to keep the umlaut.
    for (const char* name : { "COLORSHEMA_Blau.DAT", "COLORSHEMA_Grün.DAT" })
        testsupport::WriteFile(dir.file(QString::fromUtf8(name)), "TFlatButton_Color=clBlue\r\n");
    QDir().mkpath(dir.file(QStringLiteral("COLORSHEMA_Ordner.DAT")));   // folders are not listed
    testsupport::WriteFile(dir.file(QStringLiteral("anders.DAT")), "");
    QStringList list;
    ListColorSchemes(list, dir.path() + QLatin1Char('/'));
    // Three entries: the fixed "Kein Farbschema" in front and the two files. The folder has a
    // fitting name and anders.DAT is a file, but neither counts.
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.first(), QStringLiteral("Kein Farbschema"));
    // Compared as a set, because the order in which the files are found is not part of the test;
    // only the first entry has a fixed place.
    EXPECT_EQ(QSet<QString>(list.begin() + 1, list.end()), (QSet<QString> { "Blau", QString::fromUtf8("Grün") }));

    // Index 0 is "Kein Farbschema", the answer both for a missing choice file and for a scheme
    // that is not in the list, such as "Rot" below.
    EXPECT_EQ(GetColorSchemeIndex(list, dir.path()), 0);   // no SHEMA.INI
    testsupport::WriteFile(dir.file(QStringLiteral("SHEMA.INI")), "[ASHEMA]\r\nVALUE=blau\r\n");
    // "blau" finds "Blau", so case is ignored. The "GRÜN" further down shows the same for umlauts.
    EXPECT_EQ(GetColorSchemeIndex(list, dir.path()), list.indexOf(QStringLiteral("Blau")));
    testsupport::WriteFile(dir.file(QStringLiteral("SHEMA.INI")), "[ASHEMA]\r\nVALUE=Rot\r\n");
    EXPECT_EQ(GetColorSchemeIndex(list, dir.path()), 0);
    // Windows-1252 bytes in the choice file.
    testsupport::WriteFile(dir.file(QStringLiteral("SHEMA.INI")), "[ASHEMA]\r\nVALUE=GR\xdcN\r\n");
    EXPECT_EQ(GetColorSchemeIndex(list, dir.path()), list.indexOf(QString::fromUtf8("Grün")));
}

TEST(ColorSchemes, OneCharacterAfterThePrefixGivesAnEmptyNameAndTheProgramFolderIsTheDefault)
{
    // The name has an X where the underscore usually stands. That character is dropped whatever it
    // is, which leaves an empty scheme name that is listed all the same.
    testsupport::WriteFile(ProgramFile(QStringLiteral("COLORSHEMAX.DAT")), "");
    QStringList list;
    ListColorSchemes(list);
    EXPECT_EQ(list, (QStringList { "Kein Farbschema", "" }));
    QStringList missing;
    // A folder that does not exist is no error; the list then holds the fixed entry alone.
    ListColorSchemes(missing, QStringLiteral("/nicht/vorhanden/"));
    EXPECT_EQ(missing, QStringList { "Kein Farbschema" });
}

#include "test_skins.moc"
