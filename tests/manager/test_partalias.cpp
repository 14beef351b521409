// Tests of part aliases: adding and finding names, the alias windows, the file read back.
#include <gtest/gtest.h>

#include "fuzz/roundtrip_texts.h"
#include "uikit/channels.h"
#include "foundation/classregistry.h"
#include "foundation/messagebox.h"
#include "manager/partalias.h"
#include "support/storedtexts.h"
#include "support/testsupport.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

namespace {
// Has to name the same file that TDIPartAlias(data.path()) reads and writes, because the tests
// prepare and compare its raw bytes here.
QString AliasFile(const testsupport::TempFolder& data)
{
    return data.path() + "/PartAlias/PAL.TXT";
}

// Records every box and answers with a fixed choice.
struct BoxRecorder {
    QList<TMessageBoxRequest> seen;
    // Left empty, the box is answered as not accepted; any other text is accepted and returned as
    // the single field.
    QString choice;
    BoxRecorder()
    {
        // The hook captures this, so the recorder must stay at its address until its destructor
        // clears the hook.
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            seen << r;
            TMessageBoxAnswer a;
            a.accepted = !choice.isEmpty();
            a.fields = {choice};
            return a;
        });
    }
    ~BoxRecorder() { SetMessageBoxHook({}); }
};
} // namespace

TEST(PartAlias, AddNormaliseAndFind)
{
    testsupport::TempFolder data;
    // The middle line has no "=" at all, yet it still counts as an entry when read, hence the
    // count of 3.
    testsupport::WriteFile(AliasFile(data), "set a=3,4=Bad=0\r\nx\r\nnum=5,x==1\r\n");
    TDIPartAlias aliases(data.path());
    ASSERT_EQ(aliases.Count(), 3);

    // "Set A" matches the stored "set a" whatever the case. The number 12 joins its list, the
    // description "Neu" is not taken over, and the null result says that no new alias was made.
    EXPECT_EQ(aliases.AddAlias("Set A", "Neu", true, false, 12), nullptr);   // existed
    // Saving sorts by name and drops the line "x", which holds only a name. The part "5,x" goes
    // back as it was typed, although "x" is no number.
    EXPECT_EQ(testsupport::ReadFile(AliasFile(data)), "num=5,x==1\r\nset a=3,4,12=Bad=0\r\n");
    // Adding 12 a second time must not put it in the list twice.
    aliases.AddAlias("SET A", "", true, false, 12);
    EXPECT_EQ(testsupport::ReadFile(AliasFile(data)), "num=5,x==1\r\nset a=3,4,12=Bad=0\r\n");

    // Blanks at the ends and the "=" are removed and the rest is lowercased, giving "seta". The
    // inner blank of "set a" counts, so this is a different name and a new alias. Quotes and "="
    // also leave the description, as they would clash with the line format.
    const TDIPartAlias::TAlias* made = aliases.AddAlias(" Set=A ", "Be\"sch=reibung", true, true, 7);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Name, "seta");
    EXPECT_EQ(made->Description, "Beschreibung");
    // Nothing is left of this name once blank, quote and "=" are gone, so no alias is made.
    EXPECT_EQ(aliases.AddAlias(" \"=", "", true, false, 1), nullptr);

    TIntegerList ids;
    // Starts at a value that is neither an index nor the -1 of a miss, so the check shows that
    // FindAlias really sets it.
    int pos = -2;
    EXPECT_TRUE(aliases.FindAlias("NUM", ids, &pos));
    // From "5,x" the part that is no number reads as 0 and is not skipped.
    EXPECT_EQ(ids, TIntegerList({5, 0}));
    EXPECT_EQ(pos, 0);
    // A miss has to clear ids and pos, which still hold the result of the search before.
    EXPECT_FALSE(aliases.FindAlias("nix", ids, &pos));
    EXPECT_TRUE(ids.isEmpty());
    EXPECT_EQ(pos, -1);
    EXPECT_EQ(aliases.GetNames(), QStringList({"num", "set a", "seta"}));
}

TEST(PartAlias, AddingAppliesToWhatTheFileHoldsNow)
{
    testsupport::TempFolder data;
    TDIPartAlias first(data.path());
    // Both readers exist before either one writes, so second has not seen "eins". Its AddAlias
    // must take in the file's present content, or saving would lose the line written by first.
    TDIPartAlias second(data.path());
    first.AddAlias("eins", "", true, false, 1);
    second.AddAlias("zwei", "", true, false, 2);
    EXPECT_EQ(testsupport::ReadFile(AliasFile(data)), "eins=1==0\r\nzwei=2==0\r\n");
}

TEST(PartAlias, AddArticleToAlias)
{
    testsupport::TempFolder data;
    {
        // With no alias file there is nothing to choose from, and just a message appears. The
        // inner block ends this recorder first; otherwise its destructor would later run after the
        // second recorder had set its hook.
        BoxRecorder boxes;
        AddArticleToAlias(data.path(), 12);
        ASSERT_EQ(boxes.seen.size(), 1);
        EXPECT_EQ(boxes.seen.first().text, PrepareBoxText("Es existiert noch <b>kein</b> Alias."));
    }
    testsupport::WriteFile(AliasFile(data), "set a=3==0\r\nb=1==0\r\n{x}=9==0\r\n");
    BoxRecorder boxes;
    boxes.choice = "set a";
    AddArticleToAlias(data.path(), 12);
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_EQ(boxes.seen.first().kind, TMessageBoxKind::Fields);
    // The names arrive sorted in one string, each within braces. The name "{x}" contains braces
    // itself and is not offered, but its line stays in the file.
    EXPECT_EQ(boxes.seen.first().items, QStringList({"{b}{set a}"}));
    EXPECT_EQ(testsupport::ReadFile(AliasFile(data)), "b=1==0\r\nset a=3,12==0\r\n{x}=9==0\r\n");
}

// Stand-ins for the two alias windows.
class TFakeAliasPicker : public TFTorvelChannel {
    Q_OBJECT
public:
    // Q_INVOKABLE lets the constructor be called through the meta-object, which is what creating a
    // window from a registered class needs.
    Q_INVOKABLE explicit TFakeAliasPicker(QWidget* owner = nullptr) : TFTorvelChannel(owner) {}
};
class TFakeAliasEditor : public TFTorvelChannel {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFakeAliasEditor(QWidget* owner = nullptr) : TFTorvelChannel(owner) {}
};

namespace {
struct AliasWindows {
    QStringList opened;
    // Taken from the front, one for each picker opened. In these tests 1 delivers the selection
    // and 6 leads to the editor and back to the picker; an empty list answers 2, which ends the
    // sequence.
    QList<int> pickerAnswers;
    AliasWindows()
    {
        RegisterChannelClasses();
        RegisterClassAlias(&TFakeAliasPicker::staticMetaObject, "TSimplePartAliasController");
        RegisterClassAlias(&TFakeAliasEditor::staticMetaObject, "TPartAliasController");
        SetModalFormHook([this](TForm* form) -> std::optional<int> {
            // The cast is unchecked, so while this hook is set only windows derived from
            // TFTorvelChannel may be opened.
            auto* channel = static_cast<TFTorvelChannel*>(form);
            if (qobject_cast<TFakeAliasPicker*>(form)) {
                opened << "picker";
                const int answer = pickerAnswers.isEmpty() ? 2 : pickerAnswers.takeFirst();
                if (auto* stack = ChannelPointer<TIntegerStack>(channel->ChannelData2))
                    stack->Ids << 7 << 9;
                channel->ChannelText = "gewählt";
                return answer;
            }
            // The incoming text is noted before it is replaced, which shows the test what name the
            // editor was given.
            opened << "editor:" + channel->ChannelText;
            channel->ChannelText = "bearbeitet";
            return 1;
        });
    }
    ~AliasWindows()
    {
        // The hook captures this and must go before the object does. Unregistering the fakes lets
        // the test go on to the case without windows.
        SetModalFormHook({});
        UnregisterClass(&TFakeAliasPicker::staticMetaObject);
        UnregisterClass(&TFakeAliasEditor::staticMetaObject);
    }
};
} // namespace

TEST(VisualPartAlias, KeysAndClicksOpenPickerAndEditor)
{
    QWidget form;
    auto* button = new QPushButton("Alias", &form);
    // A child of a window that was never shown is not visible anyway, so without this the later
    // check of SetVisible(false) would prove nothing.
    form.show();
    TVisualPartAlias alias(button);
    TIntegerList selected;
    alias.OnSelect = [&](const TIntegerStack& s) { selected = s.Ids; };

    // Without a connection keys do nothing.
    EXPECT_FALSE(alias.HandleKey(Qt::Key_F3, Qt::ControlModifier));
    alias.Connection = reinterpret_cast<db::DbConnection*>(&form);   // only compared with none here

    {
        AliasWindows windows;
        windows.pickerAnswers = {1};
        EXPECT_TRUE(alias.HandleKey(Qt::Key_F3, Qt::ControlModifier));
        EXPECT_EQ(windows.opened, QStringList({"picker"}));
        EXPECT_EQ(selected, TIntegerList({7, 9}));
        EXPECT_EQ(alias.AliasName, "gewählt");

        windows.opened.clear();
        // Alt added to the shortcut skips the picker and opens the editor with the name picked
        // before.
        EXPECT_TRUE(alias.HandleKey(Qt::Key_F3, Qt::ControlModifier | Qt::AltModifier));
        EXPECT_EQ(windows.opened, QStringList({"editor:gewählt"}));
        // The modifiers must match exactly: an additional Shift makes the key unhandled.
        EXPECT_FALSE(alias.HandleKey(Qt::Key_F3, Qt::ShiftModifier | Qt::ControlModifier));
        EXPECT_FALSE(alias.HandleKey(Qt::Key_F4, Qt::ControlModifier));

        windows.opened.clear();
        QTest::mouseClick(button, Qt::LeftButton, Qt::AltModifier);
        // The text the editor returned last time has become the alias name, so it is what the
        // editor receives now.
        EXPECT_EQ(windows.opened, QStringList({"editor:bearbeitet"}));

        // The picker asks for the editor; after it the picker comes again.
        windows.opened.clear();
        windows.pickerAnswers = {6, 2};
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(windows.opened, QStringList({"picker", "editor:gewählt", "picker"}));
        EXPECT_EQ(alias.Tag, 0);
    }
    // Unregistered windows: nothing happens.
    selected.clear();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(selected.isEmpty());

    alias.SetVisible(false);
    EXPECT_FALSE(button->isVisible());
    // The connection is still set, so here it is the hidden button that turns the keys off.
    EXPECT_FALSE(alias.HandleKey(Qt::Key_F3, Qt::ControlModifier));
}

#include "test_partalias.moc"

// An alias file written and read again by a new reader: every name is found and
// every description is as typed.
TEST(PartAlias, NamesAndDescriptionsReadBackExactly)
{
    for (const testsupport::StoredTextCase& c : testsupport::kStoredTexts) {
        SCOPED_TRACE(c.name);
        testsupport::TempFolder data;
        TDIPartAlias(data.path()).AddAlias(c.text, c.text, true, false, 42);
        // A fresh object has nothing in memory, so what it finds must come from the file.
        const TDIPartAlias back(data.path());
        TIntegerList ids;
        ASSERT_TRUE(back.FindAlias(c.text, ids));
        EXPECT_EQ(ids, TIntegerList({42}));
        // The name is kept in its normalised form, whereas the description has to match letter for
        // letter.
        EXPECT_EQ(back.GetNames(), QStringList({TDIPartAlias::NormalizeName(c.text)}));
        ASSERT_EQ(back.Count(), 1);
        EXPECT_EQ(back.Get(0).Description, c.text);
    }
}

// Files of the suite's other programs: Windows-1252 without a mark, whether or not
// their bytes happen to form UTF-8.
TEST(PartAlias, UnmarkedWindows1252FileReadsAsBefore)
{
    // In the first case EF BB BF begins the second line, not the file, so it belongs to the name;
    // C2 B0 must give two characters, not one degree sign. The literals are split before "e" and
    // "C" because a hex escape would otherwise take these letters in as further digits.
    const struct {
        QByteArray file;
        QString name;
        QString description;
    } cases[] = {
        {"a=2==0\r\n\xef\xbb\xbf" "alias=1=\xc2\xb0" "C=0\r\n", QString::fromUtf8("ï»¿alias"), QString::fromUtf8("Â°C")},
        {"rohr \xd8\xbc zoll=1=M\xc3\xbcller=0\r\n", QString::fromUtf8("Rohr Ø¼ Zoll"), QString::fromUtf8("MÃ¼ller")},
        {"gr\xfc\xdf" "e=1=5\xb0=0\r\n", QString::fromUtf8("Grüße"), QString::fromUtf8("5°")},
    };
    for (const auto& c : cases) {
        // Shown as hex, since the raw bytes need not be printable text.
        SCOPED_TRACE(c.file.toHex().toStdString());
        testsupport::TempFolder data;
        testsupport::WriteFile(AliasFile(data), c.file);
        const TDIPartAlias aliases(data.path());
        TIntegerList ids;
        int pos = -1;
        ASSERT_TRUE(aliases.FindAlias(c.name, ids, &pos));
        EXPECT_EQ(ids, TIntegerList({1}));
        EXPECT_EQ(aliases.Get(pos).Description, c.description);
    }
}

// An alias line whose name has blanks inside its quotes (`" a "=1==0`): the name reads as "a",
// the name it keeps once written and read again. An article added to it, chosen among the
// offered names, extends that alias instead of making a second one.
TEST(PartAlias, AQuotedNameReadsAsItReadsBackAfterSaving)
{
    testsupport::TempFolder data;
    const QByteArray hostile =
        testsupport::ReadFile(testsupport::FixturePath("../../fuzz/seeds/textfiles/alias-quoted-blank-name"));
    // The seed has one byte ahead of the alias line, which is cut off; this check stops the test
    // if the rest ever changes.
    ASSERT_EQ(hostile.mid(1), QByteArray("\" a \"=1==0\r\n"));
    testsupport::WriteFile(AliasFile(data), hostile.mid(1));
    EXPECT_EQ(TDIPartAlias(data.path()).GetNames(), QStringList{"a"});
    QStringList offered;
    SetMessageBoxHook([&](const TMessageBoxRequest& r) {
        offered << r.items;
        TMessageBoxAnswer a;
        a.accepted = true;
        // Strips the outer braces, "{a}" to "a". This gives one name only while the file holds a
        // single alias.
        a.fields = {r.items.value(0).mid(1).chopped(1)};   // the first name offered
        return a;
    });
    AddArticleToAlias(data.path(), 12);
    // The second call works on the file as the first one saved it, now without quotes, and must
    // still find the same alias.
    AddArticleToAlias(data.path(), 13);
    SetMessageBoxHook({});
    EXPECT_EQ(offered, QStringList({"{a}", "{a}"}));
    EXPECT_EQ(testsupport::ReadFile(AliasFile(data)), "a=1,12,13==0\r\n");
    const TDIPartAlias back(data.path());
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.Get(0).Name, "a");
}

// The fuzz target's inputs (its seeds and what it found): read, written and read again, the
// alias list keeps its names and the written file is the fixed point.
TEST(PartAlias, FuzzInputsReadBackAsWritten)
{
    QStringList files;
    for (const QString& folder :
         {testsupport::FixturePath("fuzz/textfiles"), testsupport::FixturePath("../../fuzz/seeds/textfiles")}) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::Files))
            files << dir.filePath(name);
    }
    // A missing folder simply yields no entries, so without this check the loop below could pass
    // without testing anything.
    EXPECT_FALSE(files.isEmpty());
    // An empty result means the round trip held; any other text appears in the failure along with
    // the file name, and the remaining files are still tried.
    for (const QString& file : files)
        EXPECT_EQ(roundtrip::TextFile(testsupport::ReadFile(file)).toStdString(), "") << file.toStdString();
}
