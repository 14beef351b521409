// Tests of salutations from contact names: entries, the names menu and its chooser, broken tables.
#include "foundation/adressextrasetup.h"
#include "documents/links/salutations.h"
#include "editcontrols/textblockparam.h"
#include "support/widgetkit.h"
#include "foundation/glyphs.h"
#include "uikit/oxmenu.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

// Each template ends in a comma, and in the results it stands after the name: "Sehr geehrte Frau,"
// with "Eva" gives "Sehr geehrte Frau Eva,".
const QStringList kTemplates{"Sehr geehrte Frau,", "Sehr geehrter Herr,"};

// Each test starts and ends with the default extra columns and no modal hook.
class Salutations : public ::testing::Test {
protected:
    // The header has three parts split by "<br>": "1" in the first gives names without templates,
    // the second lists the name fields, the third is the short name mode.
    void SetUp() override { Setup(QStringLiteral("0<br><br>0")); }
    void TearDown() override
    {
        // The hooks set by the tests hold references to locals of the test body, so none may
        // outlive the test.
        SetModalFormHook({});
        GetAdressExtraSetup().LoadFromStream(QByteArray(), QString());
    }
    // The arguments come in the reverse order of LoadFromStream. Leaving out the stream gives the
    // default columns that Persons() relies on.
    static void Setup(const QString& header, const QByteArray& stream = QByteArray())
    {
        GetAdressExtraSetup().LoadFromStream(stream, header);
    }
};

// One contact line per name, in the default columns (Name, Telefon, Fax, Email).
QString Persons(const QStringList& names)
{
    // Names go in unescaped, so a name containing "@|@" would move the columns behind it. No line
    // break follows the last person.
    QStringList lines;
    for (const QString& n : names)
        lines << n + QStringLiteral("@|@0711 1@|@@|@");
    return lines.join(QStringLiteral("\r\n"));
}

QStringList Numbered(int count)
{
    QStringList names;
    // Padding to two digits gives Person01 to Person99; from 100 on the number simply grows, so
    // the names stay distinct.
    for (int i = 1; i <= count; ++i)
        names << QStringLiteral("Person%1").arg(i, 2, 10, QLatin1Char('0'));
    return names;
}

// Given a list to fill, HasMoreSalutations must answer false, and each use of this helper checks
// that too. Its true answer belongs to calls that pass nullptr and only ask whether there would be
// entries.
QStringList Entries(const QString& table, const QStringList& templates = kTemplates)
{
    QStringList out;
    EXPECT_FALSE(HasMoreSalutations(table, &out, templates));
    return out;
}

} // namespace

TEST_F(Salutations, EntriesByShortNameMode)
{
    struct Case { const char* header; QStringList names; QStringList want; };
    // Mode 2 takes the last word and mode 1 the first, both keeping "Dr." but dropping "Prof.":
    // "Prof. Dr. Hans Muster" becomes "Dr. Muster" in mode 2. Mode 0 keeps the whole name, and the
    // unknown mode 7 acts like 0. Two templates give two entries per distinct name.
    const Case cases[] = {
        {"0<br><br>2", {"Prof. Dr. Hans Muster"}, {"Sehr geehrte Frau Dr. Muster,", "Sehr geehrter Herr Dr. Muster,"}},
        {"0<br><br>1", {"van der Berg"}, {"Sehr geehrte Frau van der Berg,", "Sehr geehrter Herr van der Berg,"}},
        {"0<br><br>1", {"Hans Muster"}, {"Sehr geehrte Frau Hans,", "Sehr geehrter Herr Hans,"}},
        {"0<br><br>1", {"Dr."}, {"Sehr geehrte Frau Dr.,", "Sehr geehrter Herr Dr.,"}},
        {"0<br><br>0", {"Prof. Dr. Hans Muster"},
         {"Sehr geehrte Frau Prof. Dr. Hans Muster,", "Sehr geehrter Herr Prof. Dr. Hans Muster,"}},
        {"0<br><br>7", {"Hans  Muster"}, {"Sehr geehrte Frau Hans Muster,", "Sehr geehrter Herr Hans Muster,"}},
        // A template already in the name: the name alone, once.
        {"0<br><br>2", {"Sehr geehrter Herr Meier"}, {"Sehr geehrter Herr Meier,"}},
        // "Hr."/"Fr." leave no blanks behind; commas go.
        {"0<br><br>0", {"Hr. Meier"}, {"Sehr geehrte Frau Meier,", "Sehr geehrter Herr Meier,"}},
        {"0<br><br>2", {"FR.  Anna Meier, Köln"}, {"Sehr geehrte Frau Köln,", "Sehr geehrter Herr Köln,"}},
        // Equal entries in any case once; names of titles, commas and blanks none.
        {"0<br><br>0", {"Eva", "eva", "hr.", " , ,", ""}, {"Sehr geehrte Frau Eva,", "Sehr geehrter Herr Eva,"}},
    };
    for (const Case& c : cases) {
        // The setup is global, so each case has to load its own mode or it would run with the one
        // before.
        Setup(QLatin1String(c.header));
        EXPECT_EQ(Entries(Persons(c.names)), c.want) << c.names.join('|').toStdString();
    }
    // The word position counts from the particle.
    EXPECT_EQ(SalutationShortName("Klaus von Bergen", 1), "von Bergen");
    // The title stays in front and is not counted as the word at position 1, which is "Hans".
    EXPECT_EQ(SalutationShortName("Prof. Dr. Hans Muster", 1), "Dr. Hans");
    // A particle with no word after it keeps its trailing blank.
    EXPECT_EQ(SalutationShortName("Eva van de", 1), "van de ");
    EXPECT_EQ(SalutationShortName("A B C", 1), "A");
    EXPECT_EQ(SalutationShortName("", 2), "");
}

TEST_F(Salutations, NamesOnlyNameFieldsAndNoNames)
{
    // With names only, the templates and the short name mode have no effect on the text, and equal
    // names are kept, unlike entries built from templates.
    Setup(QStringLiteral("1<br><br>2"));
    EXPECT_EQ(Entries(Persons({"Eva Berg", "Eva Berg"})), QStringList({"Eva Berg,", "Eva Berg,"}));
    // With nullptr nothing is collected; the answer only says that there are names.
    EXPECT_TRUE(HasMoreSalutations(Persons({"Eva Berg"}), nullptr, kTemplates));

    // The name fields pick their columns in their order, whatever other name columns say.
    const QByteArray columns = "\"\",\"0\",\"0\",\"\",\"0\"\r\n"
                               "\"Firmenname\",\"100\",\"0\",\"\",\"1\"\r\n"
                               "\"nachname\",\"100\",\"0\",\"\",\"2\"\r\n"
                               "\"VORNAME\",\"100\",\"0\",\"\",\"3\"\r\n";
    // Field names match column titles in any case. "Vorname" is listed first, so the third
    // column's "Hans" comes before the second column's "Muster", and "Firmenname" is left out
    // because it isn't listed.
    Setup(QStringLiteral("0<br>Vorname\r\nNachname<br>0"), columns);
    EXPECT_EQ(Entries(QStringLiteral("Muster GmbH@|@Muster@|@Hans"), {"Hallo,"}), QStringList{"Hallo Hans Muster,"});
    // Without name fields every name column counts.
    Setup(QStringLiteral("0<br><br>0"), columns);
    EXPECT_EQ(Entries(QStringLiteral("Muster GmbH@|@Muster@|@Hans"), {"Hallo,"}),
              QStringList{"Hallo Muster GmbH Muster Hans,"});

    // No name columns: no entries, and the name hook answers false.
    const QByteArray noNames = "\"\",\"0\",\"0\",\"\",\"0\"\r\n\"Telefon\",\"60\",\"0\",\"\",\"1\"\r\n"
                               "\"Email\",\"60\",\"0\",\"\",\"2\"\r\n";
    Setup(QStringLiteral("0<br><br>0"), noNames);
    EXPECT_TRUE(Entries(QStringLiteral("0711 1@|@a@b.de")).isEmpty());
    InstallSalutationHooks();
    ASSERT_NE(SalutationNameHook(), nullptr);
    EXPECT_FALSE(SalutationNameHook()(QStringLiteral("0711 1@|@a@b.de"), nullptr, kTemplates));
    // The same hook now answers true, because it reads the column setup at each call and not when
    // it was installed.
    Setup(QStringLiteral("0<br><br>0"));
    EXPECT_TRUE(SalutationNameHook()(Persons({"Eva"}), nullptr, kTemplates));
    // Blank templates never count as contained; without templates there is nothing.
    EXPECT_EQ(Entries(Persons({"Eva"}), {" , ", "Liebe"}), QStringList({"Eva,", "Liebe Eva,"}));
    EXPECT_TRUE(Entries(Persons({"Eva"}), {}).isEmpty());
}

TEST_F(Salutations, MenuWithChooser)
{
    InstallSalutationHooks();
    ASSERT_EQ(SalutationMenuHook(), &FillSalutationMenu);
    // "XX" starts at position 6 and is 2 long; it is selected further down so that the chosen
    // salutation replaces it.
    QLineEdit edit(QStringLiteral("Hallo XX Welt"));
    widgetkit::ShowOffscreen(&edit);
    ToxPopupMenu menu;
    // The component must be set before the menu is filled, since filling takes the target of the
    // chooser from it.
    menu.SetPopupComponent(&edit);
    QStringList clicked;
    // A known clipboard text lets the test show later that inserting a salutation leaves the
    // clipboard as it was.
    QApplication::clipboard()->setText(QStringLiteral("Ablage"));
    SalutationMenuHook()(&menu, Persons(Numbered(12)), {"Liebe"}, QStringLiteral("Standard"),
                         [&](TMenuItem* item) { clicked << item->Caption(); });

    // One default item, ten salutations and "Mehr Namen.." make 12; persons 11 and 12 go to the
    // chooser.
    ASSERT_EQ(menu.Count(), 12);
    EXPECT_EQ(menu.Items(0)->Caption(), "Standard");
    EXPECT_TRUE(menu.Items(0)->Default());
    EXPECT_EQ(menu.Items(1)->Caption(), "Liebe Person01,");
    EXPECT_EQ(menu.Items(11)->Caption(), "Mehr Namen..");
    // With a component to write to, the last item opens the chooser and so carries no sub-items.
    EXPECT_EQ(menu.Items(11)->Count(), 0);
    const QImage picture = LoadGlyph(QStringLiteral("UIADRESS0"));
    ASSERT_FALSE(picture.isNull());
    for (int i = 0; i < menu.Count(); ++i) {
        TMenuItem* item = menu.Items(i);
        EXPECT_EQ(item->Tag(), 10);
        EXPECT_TRUE(item->Enabled());
        EXPECT_EQ(item->Bitmap(), picture);
        EXPECT_EQ(item->Default(), i == 0);
    }
    EXPECT_EQ(GetManySalutations().Names, QStringList({"Liebe Person11,", "Liebe Person12,"}));
    EXPECT_EQ(GetManySalutations().Target, &edit);
    // An ordinary entry goes to the callback alone. The edit stays unchanged, as its text after
    // the chooser shows.
    menu.Items(3)->trigger();
    EXPECT_EQ(clicked, QStringList{"Liebe Person03,"});
    menu.popup(QPoint(0, 0));
    widgetkit::ProcessEvents();
    widgetkit::SaveScreenshot(widgetkit::Render(&menu), QStringLiteral("salutation-menu"));
    menu.hide();

    // "Mehr Namen..", Down, Enter: the second name replaces the selection.
    int shown = 0;
    QSize size;
    // The keys are captured by value because the parameter ends when this lambda returns, while
    // the hook runs later. The other captures are references to locals of the test.
    auto answer = [&](QList<int> keys) {
        SetModalFormHook([&, keys](TForm* form) -> std::optional<int> {
            auto* f = qobject_cast<TManySalutationsFrm*>(form);
            EXPECT_NE(f, nullptr);
            if (!f)
                return mrCancel;
            ++shown;
            EXPECT_EQ(f->Caption(), "Auswahl");
            f->show();
            widgetkit::ProcessEvents();
            // The first row is already current when the form opens, so a single Down reaches the
            // second name.
            EXPECT_EQ(f->LB->currentRow(), 0);
            size = f->size();
            if (shown == 1)
                widgetkit::SaveScreenshot(widgetkit::Render(f), QStringLiteral("salutation-chooser"));
            for (int key : keys)
                widgetkit::KeyClick(f->LB, Qt::Key(key));
            f->hide();
            return f->ModalResult();
        });
    };
    answer({Qt::Key_Down, Qt::Key_Return});
    edit.setSelection(6, 2);
    menu.Items(11)->trigger();
    EXPECT_EQ(shown, 1);
    // The chooser holds Person11 and Person12, so row 1 is Person12. Only the two selected
    // characters are replaced; the blanks around them stay.
    EXPECT_EQ(edit.text(), "Hallo Liebe Person12, Welt");
    EXPECT_GE(size.height(), 150);
    EXPECT_LE(size.height(), 600);
    EXPECT_EQ(QApplication::clipboard()->text(), "Ablage");

    // Escape closes the chooser without a choice, and the text from the first round must remain.
    answer({Qt::Key_Escape});
    menu.Items(11)->trigger();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(edit.text(), "Hallo Liebe Person12, Welt");

    // The target freed while the chooser is open: nothing is inserted.
    auto* gone = new QTextEdit;
    ToxPopupMenu second;
    second.SetPopupComponent(gone);
    // An empty default caption adds no default item: ten salutations and "Mehr Namen.." make 11.
    FillSalutationMenu(&second, Persons(Numbered(11)), {"Liebe"}, QString(), {});
    ASSERT_EQ(second.Count(), 11);
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        // The form is already open here, so the target disappears between opening the chooser and
        // choosing. Choose() must then cope with a target that is gone.
        delete gone;
        auto* f = qobject_cast<TManySalutationsFrm*>(form);
        f->LB->setCurrentRow(0);
        f->Choose();
        return f->ModalResult();
    });
    second.Items(10)->trigger();
    // The shared chooser data drops its pointer when the widget is destroyed and doesn't keep a
    // dangling one.
    EXPECT_EQ(GetManySalutations().Target, nullptr);
}

TEST_F(Salutations, MenuDisabledAndSubItems)
{
    QLineEdit edit;
    edit.setReadOnly(true);
    ToxPopupMenu menu;
    menu.SetPopupComponent(&edit);
    // A read-only edit still gets its three entries, but they can't be chosen.
    FillSalutationMenu(&menu, Persons(Numbered(3)), {"Liebe"}, QString(), {});
    ASSERT_EQ(menu.Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(menu.Items(i)->Enabled());

    // Sixty persons without a component: ten items and 42 sub-items, all disabled.
    ToxPopupMenu loose;
    FillSalutationMenu(&loose, Persons(Numbered(60)), {"Liebe"}, QString(), {});
    ASSERT_EQ(loose.Count(), 11);
    TMenuItem* more = loose.Items(10);
    EXPECT_EQ(more->Caption(), "Mehr Namen..");
    // Sub-items stop at 42: of the 50 persons after the tenth, the last 8 are left out. Index 41
    // is therefore person 10 + 42 = 52.
    ASSERT_EQ(more->Count(), 42);
    EXPECT_EQ(more->Items(41)->Caption(), "Liebe Person52,");
    int disabled = 0;
    for (int i = 0; i < 10; ++i)
        disabled += loose.Items(i)->Enabled() ? 0 : 1;
    for (int i = 0; i < more->Count(); ++i)
        disabled += more->Items(i)->Enabled() ? 0 : 1;
    // 10 items and 42 sub-items; "Mehr Namen.." itself isn't counted.
    EXPECT_EQ(disabled, 52);
    EXPECT_TRUE(GetManySalutations().Names.isEmpty());

    // Without templates nothing is added, also with names only.
    Setup(QStringLiteral("1<br><br>0"));
    ToxPopupMenu none;
    // Neither the names nor the caption "Standard" bring an item when the template list is empty.
    FillSalutationMenu(&none, Persons(Numbered(3)), {}, QStringLiteral("Standard"), {});
    EXPECT_EQ(none.Count(), 0);
}

TEST_F(Salutations, LargeAndBrokenTables)
{
    // Broken CSV gives what can be read; nothing breaks.
    for (const QString& broken : {QStringLiteral("\"Hans, \"Eva\"\"\r\n\"offen"), QStringLiteral("\"\"\"\""),
                                  QStringLiteral("@|@@|@\r\n@|@"), QString(QChar(0)) + "x@|@y"})
        Entries(broken);

    Setup(QStringLiteral("1<br><br>0"));
    // The shorter prefix keeps the table small. Every one of the 10000 lines must give an entry.
    EXPECT_EQ(Entries(Persons(Numbered(10000)).replace("Person", "P")).size(), 10000);
    Setup(QStringLiteral("0<br><br>2"));
    const QString longName = QString(10 * 1024 * 1024, QLatin1Char('w'));
    const QStringList entries = Entries(Persons({longName}));
    ASSERT_EQ(entries.size(), 2);
    // 18 characters of template and blank, 10485760 of the name and the closing comma: nothing is
    // cut.
    EXPECT_EQ(entries[0].size(), QStringLiteral("Sehr geehrte Frau ").size() + longName.size() + 1);

    // With a target every entry beyond the tenth goes to the chooser.
    QLineEdit edit;
    ToxPopupMenu menu;
    menu.SetPopupComponent(&edit);
    FillSalutationMenu(&menu, Persons(Numbered(2000)), {"Hallo"}, QString(), {});
    EXPECT_EQ(menu.Count(), 11);
    // The limit of 42 applies to sub-items only; the chooser receives all 2000 - 10 = 1990 names.
    EXPECT_EQ(GetManySalutations().Names.size(), 1990);
}

TEST(TextBlockParam, CreateAssignAndDays)
{
    // These addresses point to no object. They only serve as distinct values to compare and must
    // not be dereferenced.
    auto* e1 = reinterpret_cast<TRichEditWithLinks*>(0x10);
    auto* e2 = reinterpret_cast<TRichEditWithLinks*>(0x20);
    // The constructor takes Value5 before Value4: the fifth number, 5, goes to Value5 and the
    // sixth, 6, to Value4.
    const TTextBlockParam p({e1, e2}, e1, 1, 2, 3, 4, 5, 6, 7);
    EXPECT_EQ(p.Value1, 1);
    EXPECT_EQ(p.Value3, 3);
    EXPECT_EQ(p.Flag1, 4);
    EXPECT_EQ(p.Value5, 5);
    EXPECT_EQ(p.Value4, 6);
    EXPECT_EQ(p.Flag2, 7);
    TTextBlockParam copy;
    copy.Assign(p);
    EXPECT_EQ(copy.Editors, (QVector<TRichEditWithLinks*>{e1, e2}));
    EXPECT_EQ(copy.Target, e1);
    // The fields are listed by name and not in constructor order, hence 6 before 5.
    EXPECT_EQ(std::tuple(copy.Value1, copy.Value2, copy.Value3, copy.Flag1, copy.Value4, copy.Value5, copy.Flag2),
              std::tuple(1, 2, 3, quint8(4), 6, 5, quint8(7)));

    // A TDateTime counts in days, so 0.5 is twelve hours.
    const TDateTime noon = EncodeDate(2024, 3, 12) + 0.5;
    // The fraction counts as well: noon on 12 March less one and a half days is midnight on 11
    // March.
    EXPECT_EQ(AddDaysToDate(-1.5, noon), EncodeDate(2024, 3, 11));
    EXPECT_EQ(AddDaysToDate(0, noon), noon);
}
