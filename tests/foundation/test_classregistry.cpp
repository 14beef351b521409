// Tests of the class registry: lookup by name, channel and function bases, channel windows.
#include <gtest/gtest.h>

#include <QBuffer>

#include "uikit/channels.h"
#include "foundation/classregistry.h"
#include "foundation/docnames.h"

// Classes of the tests, registered under their own names.
class TTestChannel : public TFTorvelChannel {
    Q_OBJECT
public:
    // QMetaObject::newInstance finds only constructors marked Q_INVOKABLE, so without the mark the
    // class could not be created from its name.
    Q_INVOKABLE explicit TTestChannel(QWidget* owner = nullptr) : TFTorvelChannel(owner) {}
    void SetChannelText(const QString& text) override { header = text; }
    QString header;
};

// A form that derives from none of the channel bases: lookup by name finds it, but the channel
// functions must turn it down.
class TPlainTestForm : public TForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TPlainTestForm(QWidget* owner = nullptr) : TForm(owner) {}
};

class TTestSimpleChannel : public TFTorvelSimpleChannel {
    Q_OBJECT
public:
    Q_INVOKABLE TTestSimpleChannel(qint32 a, qint32 b, qint32 c, qint32 d, qint32 e, qint32 f, qint32 g, qint32 h)
        : TFTorvelSimpleChannel(a, b, c, d, e, f, g, h) {}
    // Keeps the eight numbers in order. A call from the base constructor would not reach this
    // override, so seen is filled only when Initialize is called on the finished object.
    void Initialize(qint32 a, qint32 b, qint32 c, qint32 d, qint32 e, qint32 f, qint32 g, qint32 h) override
    {
        seen = { a, b, c, d, e, f, g, h };
    }
    QList<qint32> seen;
};

class TTestFunction : public TFTorvelSimpleFunction {
    Q_OBJECT
public:
    // The work is done in the constructor, and the new name on the passed object is the visible
    // sign that it ran with the right argument.
    Q_INVOKABLE explicit TTestFunction(QObject* grid) : TFTorvelSimpleFunction(grid) { grid->setObjectName("done"); }
};

// The overrides do nothing, because the tests only look at this engine's base class and at its
// creation by name.
class TTestPartListEngine : public TPartListFunction {
    Q_OBJECT
public:
    Q_INVOKABLE TTestPartListEngine() = default;
    void GetPartList(db::DataSet*, int, TPartListResult&, bool) override {}
    void SavePartList(db::DataSet*, int, const QString&) override {}
    bool CalcCost(db::DataSet*, const QString&, TExactAmount&, const TExactAmount&, TExactAmount&,
                  const TProfitCallback&) override
    {
        return false;
    }
    bool ExpandBookItem(TBookItem&, const TBookItemCallback&) override { return false; }
};

// Its name holds a letter outside ASCII, for the test of the case rule; it is only looked up and
// never created.
class TÄst : public QObject {
    Q_OBJECT
};

namespace {
class Registry : public ::testing::Test {
protected:
    // Runs before each test, so the same classes are registered many times in one process, and
    // repeating it must be harmless.
    void SetUp() override
    {
        RegisterChannelClasses();
        RegisterPartListFunction();
        RegisterClass<TTestChannel>();
        RegisterClass<TPlainTestForm>();
        RegisterClass<TTestSimpleChannel>();
        RegisterClass<TTestFunction>();
        // Registered under the name the engine is asked for, not under its class name.
        RegisterClassAlias(&TTestPartListEngine::staticMetaObject, QStringLiteral("TPutPartList"));
    }
    // The hook would otherwise outlive its test and answer the windows of later ones.
    void TearDown() override { SetModalFormHook({}); }
};
}

TEST_F(Registry, LookupIgnoresTheCaseOfAsciiLettersOnly)
{
    TClass cls = nullptr;
    EXPECT_TRUE(FindChannelClass(QStringLiteral("ttestchannel"), cls));
    EXPECT_EQ(cls, &TTestChannel::staticMetaObject);
    EXPECT_EQ(FindClass(QStringLiteral("TTESTCHANNEL")), &TTestChannel::staticMetaObject);

    RegisterClassAlias(&TÄst::staticMetaObject, QStringLiteral("TÄst"));
    // Only T, S and T change their case here, and the Ä is the same letter, so this matches. In
    // the next line ä stands for Ä, which counts as another letter.
    EXPECT_EQ(FindClass(QStringLiteral("tÄST")), &TÄst::staticMetaObject);
    EXPECT_EQ(FindClass(QStringLiteral("TäST")), nullptr);
}

TEST_F(Registry, ChannelTestAcceptsOnlyTheThreeBases)
{
    struct Case {
        const char* name;
        bool channel;
        TClass cls;
    } cases[] = {
        { "TPlainTestForm", false, &TPlainTestForm::staticMetaObject },
        { "TTestSimpleChannel", true, &TTestSimpleChannel::staticMetaObject },
        { "TTestFunction", true, &TTestFunction::staticMetaObject },
        { "TFTorvelChannel", true, &TFTorvelChannel::staticMetaObject },
        { "TForm", false, &TForm::staticMetaObject },
        { "TNirgends", false, nullptr },
        { "", false, nullptr },
    };
    for (const Case& c : cases) {
        // Starts with a class that is wrong for all the cases, so the function must set cls even
        // when it returns false: to the class found for "TPlainTestForm", to null for an unknown
        // or empty name.
        TClass cls = &TTestChannel::staticMetaObject;
        EXPECT_EQ(FindChannelClass(QString::fromUtf8(c.name), cls), c.channel) << c.name;
        EXPECT_EQ(cls, c.cls) << c.name;
    }
}

TEST_F(Registry, AncestorsAreRegisteredUpToTheFirstQtClass)
{
    // SetUp does not name TForm itself; it is known as an ancestor of registered forms. The Qt
    // classes further up must stay unknown.
    EXPECT_EQ(FindClass(QStringLiteral("TForm")), &TForm::staticMetaObject);
    EXPECT_EQ(FindClass(QStringLiteral("QDialog")), nullptr);
    EXPECT_EQ(FindClass(QStringLiteral("QObject")), nullptr);
    // Registering again changes nothing.
    RegisterClass<TTestChannel>();
    EXPECT_EQ(FindClass(QStringLiteral("TTestChannel")), &TTestChannel::staticMetaObject);
}

TEST_F(Registry, TheEngineIsTestedAgainstItsOwnBase)
{
    TClass cls = FindClass(QStringLiteral("TPutPartList"));
    ASSERT_NE(cls, nullptr);
    EXPECT_TRUE(InheritsClass(cls, &TPartListFunction::staticMetaObject));
    // The engine is registered but is no channel, so callers have to test it against
    // TPartListFunction instead.
    EXPECT_FALSE(FindChannelClass(QStringLiteral("TPutPartList"), cls));
    std::unique_ptr<QObject> engine(cls->newInstance());
    EXPECT_NE(qobject_cast<TPartListFunction*>(engine.get()), nullptr);
}

TEST_F(Registry, BadNamesFindNothing)
{
    // The name must be compared in full length: cut at the NUL it would equal a registered one.
    const QString withNul = QStringLiteral("TTestChannel") + QChar(0);
    const QString longName(10000, QLatin1Char('T'));
    EXPECT_EQ(FindClass(withNul), nullptr);
    EXPECT_EQ(FindClass(longName), nullptr);
    TClass cls = nullptr;
    EXPECT_FALSE(FindChannelClass(longName, cls));
    EXPECT_EQ(CreateChannelForm(withNul), nullptr);
}

TEST_F(Registry, ChannelWindowRunsThroughTheModalFormSeam)
{
    QBuffer stream;
    // Stands in for showing the window, so no event loop runs. The first function given to
    // RunChannelForm fills the form, then this hook sees it, then the second function reads it.
    SetModalFormHook([](TForm* form) -> std::optional<int> {
        auto* channel = qobject_cast<TFTorvelChannel*>(form);
        EXPECT_NE(channel, nullptr);
        // EXPECT_NE does not stop the test, so this return keeps the lines below from using a null
        // pointer.
        if (!channel)
            return mrCancel;
        EXPECT_EQ(channel->ChannelText, "parts");
        EXPECT_EQ(channel->ChannelNumber, 7);
        // Changes the text as a user would in the window: "alt" becomes "alt;neu", and the reading
        // function must see the longer one.
        channel->ChannelListText = channel->ChannelListText + ";neu";
        return 1;
    });
    QString list;
    QString header;
    const std::optional<int> result = RunChannelForm(
        QStringLiteral("ttestchannel"),
        [&](TFTorvelChannel& c) {
            c.ChannelText = QStringLiteral("parts");
            c.ChannelNumber = 7;
            c.ChannelListText = QStringLiteral("alt");
            c.ChannelStream = &stream;
            c.SetChannelText(QStringLiteral("Kopf"));
        },
        [&](TFTorvelChannel& c) {
            list = c.ChannelListText;
            // The cast is valid because the name given above creates a TTestChannel.
            header = static_cast<TTestChannel&>(c).header;
        });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, 1);
    EXPECT_EQ(list, "alt;neu");
    EXPECT_EQ(header, "Kopf");
    // An unknown name and a form that is no channel both give an empty result, which differs from
    // any number a window returns.
    EXPECT_FALSE(RunChannelForm(QStringLiteral("TArtikelPictureClass"), {}).has_value());
    EXPECT_FALSE(RunChannelForm(QStringLiteral("TPlainTestForm"), {}).has_value());
}

TEST_F(Registry, ChannelDataReadsAsTheExpectedTypeOnly)
{
    auto form = CreateChannelForm(QStringLiteral("TTestChannel"));
    ASSERT_NE(form, nullptr);
    QStringList list { "a" };
    form->ChannelData = &list;
    form->ChannelData2 = 5;
    // The pointer comes back only for the type it was stored as; another pointer type, a number or
    // an unset field gives null instead of a wrongly typed pointer.
    EXPECT_EQ(ChannelPointer<QStringList>(form->ChannelData), &list);
    EXPECT_EQ(ChannelPointer<QString>(form->ChannelData), nullptr);
    EXPECT_EQ(ChannelPointer<QStringList>(form->ChannelData2), nullptr);
    EXPECT_EQ(ChannelPointer<QStringList>(form->ChannelData3), nullptr);
}

TEST_F(Registry, CallbackRunsOnlyWhenSet)
{
    auto form = CreateChannelForm(QStringLiteral("TTestChannel"));
    ASSERT_NE(form, nullptr);
    // No callback is set yet, so this call must simply return.
    form->DoChannelCallback(QStringLiteral("x"), 1, 2);
    QString text;
    int a = 0, b = 0;
    form->OnChannelCallback = [&](const QString& t, qint32 x, qint32 y) {
        text = t;
        a = x;
        b = y;
    };
    form->DoChannelCallback(QStringLiteral("x"), 1, 2);
    EXPECT_EQ(text, "x");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
}

TEST_F(Registry, SimpleChannelAndFunctionByName)
{
    auto simple = CreateSimpleChannel(QStringLiteral("TTestSimpleChannel"), 1, 2, 3, 4, 5, 6, 7, 8);
    ASSERT_NE(simple, nullptr);
    EXPECT_EQ(static_cast<TTestSimpleChannel*>(simple.get())->seen, (QList<qint32> { 1, 2, 3, 4, 5, 6, 7, 8 }));
    // The class is a channel, but not a simple one, so the creation by eight numbers must refuse
    // it.
    EXPECT_EQ(CreateSimpleChannel(QStringLiteral("TTestChannel"), 1, 2, 3, 4, 5, 6, 7, 8), nullptr);

    TClass cls = nullptr;
    ASSERT_TRUE(FindChannelClass(QStringLiteral("TTestFunction"), cls));
    QObject grid;
    // Q_ARG must name the type exactly as the constructor declares it, since newInstance picks the
    // constructor by the type names.
    std::unique_ptr<QObject> fn(cls->newInstance(Q_ARG(QObject*, &grid)));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(grid.objectName(), "done");
}

#include "test_classregistry.moc"
