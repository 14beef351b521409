// Tests of the article editor: prices, new articles, required fields, long text, pictures, keys.
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <utility>

#include <QApplication>
#include <QBuffer>
#include <QTextImageFormat>
#include <QTextCursor>
#include <QCheckBox>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>

#include "editcontrols/calculator.h"
#include "editcontrols/dccombobox.h"
#include "editcontrols/dcedit.h"
#include "editcontrols/floatedit.h"
#include "uikit/channels.h"
#include "foundation/classregistry.h"
#include "foundation/htmllabel.h"
#include "foundation/messagebox.h"
#include "foundation/orderhelpers.h"
#include "foundation/settings.h"
#include "foundation/workstation.h"
#include "longtext/editor/defaulteditor.h"
#include "longtext/storage/l2data.h"
#include "longtext/storage/l2launch.h"
#include "manager/articleeditor.h"
#include "partlines/article.h"
#include "foundation/currency.h"
#include "manager/linecopy.h"
#include "foundation/strutils.h"
#include "foundation/pricegroups.h"
#include "platform/db/memtable.h"
#include "platform/db/query.h"
#include "platform/imagereading.h"
#include "support/commitcut.h"
#include "support/progressivejpeg.h"
#include "support/serveraway.h"
#include "support/settingsdb.h"
#include "support/testdatabase.h"
#include "support/widgetkit.h"
#include "support/waits.h"
#include "longtext/storage/l2body.h"
#include "uikit/flatbutton.h"
#include "uikit/richeditlinks.h"
#include "uikit/skins.h"
#include "support/testsupport.h"
#include "editcontrols/messagebubble.h"
#include "editcontrols/textbox.h"
#include "editcontrols/messagewindow.h"
#include "editcontrols/messageboxform.h"

namespace {

// The host's document window: adds the same scanned file twice.
class TFakeProspect : public TFTorvelChannel {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFakeProspect(QWidget* owner = nullptr) : TFTorvelChannel(owner) {}
};

double ReadNumberText(const QString& text) { return SafeStrToFloat(text); }

// Answers the boxes in order (questions "Ja" unless told) and keeps their texts.
struct Boxes {
    Boxes()
    {
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            texts << r.text;
            goodNews << r.information;
            TMessageBoxAnswer a;
            a.accepted = answers.isEmpty() ? true : answers.takeFirst();
            a.text = inputs.isEmpty() ? QString() : inputs.takeFirst();
            return a;
        });
    }
    ~Boxes() { SetMessageBoxHook({}); }
    QStringList texts;
    QList<bool> goodNews;   // per box: shown with the information symbol
    QList<bool> answers;
    QStringList inputs;
};

// The real boxes, answered in turn by the keys a user presses in them; their texts kept.
struct KeyedBoxes {
    explicit KeyedBoxes(QList<std::pair<Qt::Key, Qt::KeyboardModifiers>> pressed) : keys(std::move(pressed))
    {
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            texts << r.text;
            if (keys.isEmpty()) {
                ADD_FAILURE() << "a box not expected: " << r.text.toStdString();
                return TMessageBoxAnswer{};
            }
            const auto [key, modifiers] = keys.takeFirst();
            widgetkit::KeyIntoNextModal(key, modifiers);
            return RunMessageBoxForm(r);
        });
    }
    ~KeyedBoxes() { SetMessageBoxHook({}); }
    QList<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
    QStringList texts;
};

// A data folder with two price groups (the second sells by a matrix), tax rates
// 19 and 7 and an article table.
class ArticleEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.Row(650, QString(), {"Schrauben", "Elektro"});
        db.Row(651, QString(), {"*2", "*1,8"});
        db.Row(663, QString(), {QString(), "TFupartspriceupdaterClass.UseVKPriceMatrix=1\t"
                                           "TFupartspriceupdaterClass.VKPriceMatrix=0,10,2,10,100,EK*2+5"});
        db.Row(664, "1");   // method "VK/Fak berech."
        db.Row(949, "19");
        db.Row(950, "7");
        GetTorvelSettings().LoadFromTable(*db.table);
        GetTorvelSettings().PriceGroups->CalcMode = 1;
        GetTorvelSettings().TaxRate1 = 19;
        GetTorvelSettings().TaxRate2 = 7;
        GetTorvelSettings().PurchasePriceMode = 2;
        articles = std::make_unique<db::SqlTable>(&db.conn, suitetables::kArticleTable);
        articles->Open();
    }
    void TearDown() override
    {
        form.reset();
        GetTorvelSettings().SettingsTable = nullptr;
        GetTorvelSettings().ArticleNumberTemplate.clear();
        SetModalFormHook({});
    }

    // An article record with the fixture's prices.
    int AddArticle(const QString& artn, double ek = 10, double vk = 20, double midd = 0)
    {
        articles->Append();
        articles->FieldByName("ARTN")->SetAsString(artn);
        articles->FieldByName("BZK")->SetAsString("Schraube");
        articles->FieldByName("EKEU")->SetAsFloat(ek);
        articles->FieldByName("VKEU")->SetAsFloat(vk);
        articles->FieldByName("MiddEK")->SetAsFloat(midd);
        articles->FieldByName("MWST")->SetAsFloat(19);
        articles->FieldByName("GRUP")->SetAsInteger(0);
        articles->FieldByName("CFAC")->SetAsFloat(EncodeFactor("*2"));
        articles->Post();
        return articles->FieldByName("ID")->AsInteger();
    }
    // The editor on the current record, shown offscreen as the modal loop would.
    TFArtAppend* Open(int type, bool net = true, bool second = false)
    {
        LoadPartFromDataSet(article, *articles, second, net);
        form.reset(CreateForm<TFArtAppend>(&article, articles.get(), std::function<void(bool)>(), type == 2 ? 1 : 0,
                                           type));
        form->LoadArticle();
        form->setModal(true);
        widgetkit::ShowOffscreen(form.get());
        form->activateWindow();
        (void)QTest::qWaitForWindowActive(form.get(), widgetkit::kStateWaitMs);
        return form.get();
    }
    // The editor on a fresh article (type 0, 19 %), not shown.
    TFArtAppend* OpenNew()
    {
        article = TPartClass();
        article.Reset(*GetTorvelSettings().PriceGroups, false, true);
        article.MWST = 19;   // as EditArticle presets a new article
        form.reset(CreateForm<TFArtAppend>(&article, articles.get(), std::function<void(bool)>(), 0, 0));
        form->LoadArticle();
        return form.get();
    }
    // A picture whose JPEG stays above 100,000 bytes.
    static QImage NoiseImage()
    {
        QImage noise(600, 600, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, qRgb((x * 7919 + y * 104729) % 256, (x * y * 31) % 256, (x ^ y) % 256));
        return noise;
    }
    // Focuses an edit and replaces its text by typing.
    void Type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        widgetkit::ProcessEvents();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        widgetkit::ProcessEvents();
    }
    // "&Langtext" in a shown editor: the text replaced by `typed` and saved, deleted and saved
    // ("-"), or only read (empty)
    static void EditLongText(TFArtAppend* f, const QString& typed)
    {
        SetModalFormHook([&](TForm* form) -> std::optional<int> {
            auto* editor = qobject_cast<TDefaultLongTextEditor*>(form);
            if (!editor)
                return std::nullopt;
            QTimer::singleShot(0, editor, [editor, typed] {
                if (typed.isEmpty()) {
                    QTest::keyClick(editor->RV, Qt::Key_Escape);
                } else {
                    QTest::keyClick(editor->RV, Qt::Key_A, Qt::ControlModifier);
                    if (typed == QLatin1String("-"))
                        QTest::keyClick(editor->RV, Qt::Key_Delete);
                    else
                        widgetkit::TypeText(editor->RV, typed);
                    widgetkit::MouseClick(editor->FOK, QPoint(10, 10));
                }
                widgetkit::ProcessEvents();
                if (editor->isVisible())
                    editor->done(mrCancel);
            });
            return std::nullopt;
        });
        widgetkit::MouseClick(f->FPartL2, QPoint(10, 10));
        SetModalFormHook({});
    }
    // Lets the posted work and a short timer run, as between a user's keys.
    static void Settle()
    {
        widgetkit::ProcessEvents();
        QTest::qWait(5);
        widgetkit::ProcessEvents();
    }
    // Types into the field as a user does and leaves it with Tab.
    void TypeAndTab(QLineEdit* edit, const QString& text)
    {
        Type(edit, text);
        widgetkit::KeyClick(edit, Qt::Key_Tab);
        Settle();
    }
    // Enters the field by Tab and leaves it by Tab, changing nothing.
    static void TabThrough(QWidget* field)
    {
        field->setFocus(Qt::TabFocusReason);
        Settle();
        widgetkit::KeyClick(field, Qt::Key_Tab);
        Settle();
    }
    // The editor on a fresh article, shown and active, with its name and number typed.
    TFArtAppend* OpenNewTyped(const QString& name, const QString& number)
    {
        TFArtAppend* f = OpenNew();
        widgetkit::ShowOffscreen(f);
        f->activateWindow();
        (void)QTest::qWaitForWindowActive(f, widgetkit::kStateWaitMs);
        TypeAndTab(f->s3, name);
        TypeAndTab(f->s5, number);
        return f;
    }
    // "&Übernehmen" clicked as a user does: the editor stored the article `id`, whose record is
    // then the table's current one as stored.
    void SaveAs(TFArtAppend* f, int id)
    {
        Boxes boxes;
        QTest::mouseClick(f->Fok, Qt::LeftButton);
        Settle();
        EXPECT_EQ(f->Result(), id) << boxes.texts.join("|").toStdString();
        articles->Refresh();
        EXPECT_TRUE(articles->Locate("ID", id));
    }
    void Choose(TDCComboBox* box, const QString& item)
    {
        box->setFocus();
        widgetkit::ProcessEvents();
        box->SetItemIndex(box->Items().indexOf(item));
        widgetkit::ProcessEvents();
    }

    SettingsDb db;
    std::unique_ptr<db::SqlTable> articles;
    TPartClass article;
    std::unique_ptr<TFArtAppend> form;
};

} // namespace

TEST_F(ArticleEditor, PricesFollowEachOther)
{
    AddArticle("A-1");
    TFArtAppend* f = Open(2);
    EXPECT_EQ(f->windowTitle(), "Artikel bearbeiten");
    EXPECT_EQ(f->Fok->Caption(), "&Übernehmen");
    EXPECT_EQ(f->s8->text(), "10,00");
    EXPECT_EQ(f->s10->text(), "20,00");
    EXPECT_EQ(f->s11->text(), "23,80");
    EXPECT_EQ(f->s9->text(), "*2,00");

    // each from EK 10, VK 20, "Schrauben" "*2", 19 %; the method "VK/Fak berech." unless given
    using Fields = std::vector<std::pair<const char*, const char*>>;
    struct Case { const char* method; Fields input; Fields expected; };
    const Case cases[] = {
        {"", {{"s8", "12"}}, {{"s10", "24,00"}, {"s11", "28,56"}, {"LBtrue11", "[28,56]"}, {"lbekbrutto", "+St.:14,28"}}},
        {"", {{"s7", "07,00"}}, {{"s11", "21,40"}}},
        {"Aus", {{"s8", "12"}}, {{"s10", "20,00"}}},
        {"Aus", {{"s10", "30"}}, {{"s11", "35,70"}, {"s9", "*2,00"}}},
        {"EK berechnen", {{"s10", "30"}}, {{"s8", "15,00"}, {"s9", "*2,00"}}},
        {"", {{"s1", "Elektro"}}, {{"s9", "*1,80"}, {"Label18_ART", "Preismatrix"}, {"s10", "20,00"}}},
        {"", {{"s1", "Elektro"}, {"s8", "50"}}, {{"s10", "105,00"}}},
        {"", {{"s1", "Elektro"}, {"s8", "200"}}, {{"s10", "360,00"}, {"Label18_ART", "Kalkfaktor"}}},
        {"", {{"s11", "59,50"}}, {{"s10", "50,00"}, {"s9", "*5,00"}}},
        {"", {{"s8", "0"}, {"s10", "30"}}, {{"s9", "*2,00"}}},
    };
    for (const Case& c : cases) {
        f = Open(2);
        if (*c.method)
            Choose(f->DAutoCalcType, QString::fromUtf8(c.method));
        for (const auto& [name, text] : c.input) {
            if (auto* box = f->findChild<TDCComboBox*>(name))
                Choose(box, text);
            else
                Type(f->findChild<QLineEdit*>(name), text);
        }
        for (const auto& [name, text] : c.expected) {
            QString shown;
            if (auto* label = f->findChild<QLabel*>(name))
                shown = label->text();
            else
                shown = f->findChild<QLineEdit*>(name)->text();
            EXPECT_EQ(shown, QString::fromUtf8(text)) << c.method << " " << c.input.back().first << " " << name;
        }
    }

    // read-only purchase prices: VK edits keep EK, the factor still follows
    GetTorvelSettings().PurchasePriceMode = 0;
    f = Open(2);
    EXPECT_TRUE(f->s8->isReadOnly());
    Choose(f->DAutoCalcType, "EK berechnen");
    Type(f->s10, "30");
    EXPECT_EQ(f->s8->text(), "10,00");
    EXPECT_EQ(f->s9->text(), "*3,00");
    GetTorvelSettings().PurchasePriceMode = 2;

    // the matrix row struck out and explained in a bubble; outside the matrix the plain factor
    f = Open(2);
    Choose(f->s1, "Elektro");
    Type(f->s8, "50");
    EXPECT_TRUE(f->s9->font().strikeOut());
    HideMessageBubble();
    QTest::mouseClick(f->Label18_ART, Qt::LeftButton);
    ASSERT_NE(MessageBubble(), nullptr);
    EXPECT_TRUE(MessageBubble()->isVisible());
    Type(f->s8, "200");
    EXPECT_FALSE(f->s9->font().strikeOut());

    // a wrong number holds the edit with a hint naming it; the one from before stands
    f = Open(2);
    Type(f->s8, "abc");
    EXPECT_FALSE(f->s8->CheckExit());
    EXPECT_EQ(f->s8->text(), "10,00");
    f->s8->GetErrorHint();
    EXPECT_EQ(f->s8->ErrorHint, "„abc“ ist keine gültige Zahl (geschrieben wie 1.234,56 oder 1234,56). "
                                "Der bisherige Wert bleibt stehen.");
}

// The EK field shows the purchase price as stored and as the calculations work from it, in one
// format (the price decimals, more where the price has them): "EK berechnen" works out an EK of
// four decimals, which is stored so and shown so when the article is opened again, and
// "VK/Fak berech." then works from it, not from a display rounded to the cent.
TEST_F(ArticleEditor, ThePurchasePriceShowsWhatIsStoredAndWorksFromIt)
{
    const int id = AddArticle("A-1");
    TFArtAppend* f = Open(2);
    Choose(f->DAutoCalcType, "EK berechnen");
    TypeAndTab(f->s11, "17,12");   // net 14,3866, EK by the factor *2
    EXPECT_EQ(f->s8->text(), "7,1933");
    SaveAs(f, id);
    EXPECT_DOUBLE_EQ(articles->FieldByName("EKEU")->AsFloat(), 7.1933);

    f = Open(2);
    EXPECT_EQ(f->s8->text(), "7,1933");
    // entered and left unchanged, it stays as stored
    TabThrough(f->s8);
    EXPECT_EQ(f->s8->text(), "7,1933");
    EXPECT_EQ(TEditBalloon::Balloon(TEditFamily::Form), nullptr);
    Choose(f->DAutoCalcType, "VK/Fak berech.");
    TypeAndTab(f->s9, "*2");
    EXPECT_EQ(f->LNtrue10->text(), "[14,3866]");   // from 7,19 it was 14,38
    EXPECT_EQ(f->s11->text(), "17,12");
    SaveAs(f, id);
    EXPECT_DOUBLE_EQ(articles->FieldByName("EKEU")->AsFloat(), 7.1933);
    EXPECT_DOUBLE_EQ(articles->FieldByName("VKEU")->AsFloat(), 14.3866);

    // a purchase price of whole cents shows the price decimals, loaded or worked out
    f = Open(2);
    EXPECT_EQ(f->s8->text(), "7,1933");
    Choose(f->DAutoCalcType, "EK berechnen");
    TypeAndTab(f->s10, "30");
    EXPECT_EQ(f->s8->text(), "15,00");
}

// With the calculation "Aus" a selling price typed moves only the other selling price: the
// factor stays as loaded, on the screen and in the stored record.
TEST_F(ArticleEditor, WithoutCalculationTheFactorStays)
{
    const int id = AddArticle("A-1");
    TFArtAppend* f = Open(2);
    Choose(f->DAutoCalcType, "Aus");
    for (QLineEdit* price : {static_cast<QLineEdit*>(f->s10), static_cast<QLineEdit*>(f->s11)}) {
        TypeAndTab(price, price == f->s10 ? "9,40" : "11,19");
        EXPECT_EQ(f->s9->text(), "*2,00") << price->objectName().toStdString();
        EXPECT_EQ(f->s8->text(), "10,00");
    }
    SaveAs(f, id);
    EXPECT_EQ(DecodeFactor(articles->FieldByName("CFAC")->AsFloat()), "*2,00");
    EXPECT_DOUBLE_EQ(articles->FieldByName("EKEU")->AsFloat(), 10);
    EXPECT_NE(articles->FieldByName("VKEU")->AsFloat(), 20);
}

// "EK berechnen" takes EK back from the selling price by the factor as it stands: a surcharge or
// deduction stays one, so taking the price (Tab) and storing it gives the EK the factor says.
TEST_F(ArticleEditor, PurchasePriceWorkedOutKeepsASurcharge)
{
    struct Case { const char* factor; const char* net; const char* ek; double stored; };
    const Case cases[] = {
        {"+5", "30", "25,00", 25},   // loaded VK 20: another price, so EK is worked out
        {"-2", "30", "32,00", 32},
        {"+5", "40,00", "35,00", 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.factor) + " " + c.net);
        const int id = AddArticle(QStringLiteral("S-%1").arg(c.net));
        articles->Edit();
        articles->FieldByName("CFAC")->SetAsFloat(EncodeFactor(QString::fromUtf8(c.factor)));
        articles->Post();
        TFArtAppend* f = Open(2);
        const QString factor = f->s9->text();
        Choose(f->DAutoCalcType, "EK berechnen");
        TypeAndTab(f->s10, QString::fromUtf8(c.net));
        EXPECT_EQ(f->s8->text(), QString::fromUtf8(c.ek));
        EXPECT_EQ(f->s9->text(), factor);
        Boxes boxes;
        QTest::mouseClick(f->Fok, Qt::LeftButton);
        Settle();
        ASSERT_EQ(f->Result(), id) << boxes.texts.join("|").toStdString();
        articles->Refresh();
        ASSERT_TRUE(articles->Locate("ID", id));
        EXPECT_DOUBLE_EQ(articles->FieldByName("EKEU")->AsFloat(), c.stored);
        EXPECT_EQ(DecodeFactor(articles->FieldByName("CFAC")->AsFloat()), factor);
    }
}

// The grey labels beside both selling prices show the exact value in one format: the price
// decimals with a comma, more decimals only where the value has them.
TEST_F(ArticleEditor, ExactLabelsShareOneFormat)
{
    AddArticle("A-1");
    struct Case { const char* field; const char* typed; const char* net; const char* gross; };
    const Case cases[] = {
        {"", "", "[20,00]", "[23,80]"},               // as loaded
        {"s10", "23,8", "[23,80]", "[28,322]"},   // the gross worked out, exact
        {"s10", "7", "[7,00]", "[8,33]"},
        {"s11", "20", "[16,8067]", "[20,00]"},        // the net worked out keeps its decimals
        {"s11", "23,8", "[20,00]", "[23,80]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        TFArtAppend* f = Open(2);
        if (*c.field)
            TypeAndTab(f->findChild<QLineEdit*>(c.field), QString::fromUtf8(c.typed));
        EXPECT_EQ(f->LNtrue10->text(), QString::fromUtf8(c.net));
        EXPECT_EQ(f->LBtrue11->text(), QString::fromUtf8(c.gross));
    }
}

// While a price field's text is no number it takes (cells pasted from a spreadsheet, a number
// half typed), the other prices keep what they showed; a number typed on moves them as it
// grows, and Tab refusing the pasted cells leaves every price as it was.
TEST_F(ArticleEditor, APriceThatIsNoNumberYetMovesNoOtherPrice)
{
    AddArticle("A-1");
    struct Case {
        const char* field;
        const char* pasted;
        const char* method;
        std::vector<std::pair<const char*, const char*>> kept;
    };
    const std::vector<std::pair<const char*, const char*>> all = {
        {"s8", "10,00"}, {"s9", "*2,00"}, {"s10", "20,00"}, {"s11", "23,80"}, {"LNtrue10", "[20,00]"},
        {"LBtrue11", "[23,80]"}, {"lbekbrutto", "+St.:11,90"}};
    const std::vector<std::pair<const char*, const char*>> fields = {
        {"s8", "10,00"}, {"s9", "*2,00"}, {"s10", "20,00"}, {"s11", "23,80"}, {"lbekbrutto", "+St.:11,90"}};
    const Case cases[] = {
        {"s10", "12,50\t13,00", "", all},
        {"s11", "12,50\t13,00", "", all},
        {"s10", "12,50\t13,00", "EK berechnen", all},
        {"s8", "12,50\t13,00", "", fields},
        {"s10", "1e3", "", all},
        {"s10", "12,345", "", all},
    };
    const auto shown = [](TFArtAppend* f, const char* name) {
        if (auto* label = f->findChild<QLabel*>(name))
            return label->text();
        return f->findChild<QLineEdit*>(name)->text();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.pasted + " " + c.method);
        TFArtAppend* f = Open(2);
        if (*c.method)
            Choose(f->DAutoCalcType, QString::fromUtf8(c.method));
        auto* edit = f->findChild<QLineEdit*>(c.field);
        edit->setFocus();
        widgetkit::ProcessEvents();
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        Settle();
        // every cell shows, apart by a blank, as the refusal names them
        const QString pasted = QString::fromUtf8(c.pasted).replace(QLatin1Char('\t'), QLatin1Char(' '));
        ASSERT_EQ(edit->text(), pasted);
        for (const auto& [name, text] : c.kept)
            if (QString::fromLatin1(name) != QString::fromLatin1(c.field))
                EXPECT_EQ(shown(f, name), QString::fromUtf8(text)) << "pasted, " << name;
        widgetkit::KeyClick(edit, Qt::Key_Tab);
        Settle();
        EXPECT_EQ(QApplication::focusWidget(), edit);   // refused
        auto* number = static_cast<TDCFloatEdit*>(edit);
        number->GetErrorHint();
        EXPECT_TRUE(number->ErrorHint.startsWith(QStringLiteral("„") + pasted + QStringLiteral("“")))
            << number->ErrorHint.toStdString();
        for (const auto& [name, text] : c.kept)
            EXPECT_EQ(shown(f, name), QString::fromUtf8(text)) << "refused, " << name;
        TEditBalloon::Hide(TEditFamily::Form);
    }

    // typed on, the gross price follows each number the net one is, and only those
    TFArtAppend* f = Open(2);
    f->s10->setFocus();
    widgetkit::ProcessEvents();
    QTest::keyClick(f->s10, Qt::Key_A, Qt::ControlModifier);
    const std::pair<char, const char*> steps[] = {{'1', "1,19"}, {'2', "14,28"}, {',', "14,28"}, {'5', "14,88"}};
    for (const auto& [key, gross] : steps) {
        QTest::keyClicks(f->s10, QString(QLatin1Char(key)));
        Settle();
        EXPECT_EQ(f->s11->text(), QString::fromLatin1(gross)) << f->s10->text().toStdString();
    }
}

// A price computed in the calculator of a price edit (opened by its button or F2): the
// operation typed without "=" is finished when Enter or a click on OK takes it, and the
// other prices follow; Esc closes only the calculator and takes nothing.
TEST_F(ArticleEditor, CalculatorOfAPriceEditTakesTheFinishedOperation)
{
    AddArticle("A-1");
    TFArtAppend* f = Open(2);
    using Fields = std::vector<std::pair<const char*, const char*>>;
    enum Take { Enter, OkClick, Esc };
    struct Case { const char* edit; bool byF2; const char* typed; Take take; Fields expected; };
    const Case cases[] = {
        {"s8", false, "2,5*6", Enter, {{"s8", "15,00"}, {"s10", "30,00"}}},
        {"s10", true, "3*3", OkClick, {{"s10", "9,00"}, {"s11", "10,71"}}},
        {"s11", false, "5+3+", OkClick, {{"s11", "8,00"}}},
        {"s10", true, "7*7", Esc, {{"s10", "6,72"}, {"s11", "8,00"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + " " + c.typed);
        auto* edit = f->findChild<TDCFloatEdit*>(c.edit);
        ASSERT_NE(edit, nullptr);
        edit->setFocus(Qt::TabFocusReason);
        widgetkit::ProcessEvents();
        ASSERT_NE(edit->Button(), nullptr);
        if (c.byF2)
            QTest::keyClick(edit, Qt::Key_F2);
        else
            widgetkit::MouseClick(edit, edit->Button()->BoundsRect().center());
        widgetkit::ProcessEvents();
        TCalculatorPopup* calc = edit->Calculator();
        ASSERT_NE(calc, nullptr);
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        switch (c.take) {
        case Enter: QTest::keyClick(edit, Qt::Key_Return); break;
        case OkClick: widgetkit::MouseClick(calc, calc->Key(QStringLiteral("$BT_OK"))->BoundsRect().center()); break;
        case Esc: QTest::keyClick(edit, Qt::Key_Escape); break;
        }
        widgetkit::ProcessEvents();
        EXPECT_FALSE(edit->IsDroppedDown());
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), edit);
        QTest::keyClick(edit, Qt::Key_Tab);   // on to the next field: the price is taken
        widgetkit::ProcessEvents();
        for (const auto& [field, text] : c.expected)
            EXPECT_EQ(f->findChild<QLineEdit*>(field)->text(), QString::fromUtf8(text)) << field;
    }
}

// Leaving a price field with its calculator open takes the typed number, an operation
// finished as "=" would, and moves on; only Esc drops it.
TEST_F(ArticleEditor, LeavingAnOpenCalculatorTakesItsNumber)
{
    AddArticle("A-1");
    TFArtAppend* f = Open(2);
    enum Leave { Tab, ShiftTab, ClickElsewhere, Esc };
    struct Case { const char* typed; Leave leave; const char* ek; };
    const Case cases[] = {
        {"7,5", Tab, "7,50"}, {"2*3", ShiftTab, "6,00"}, {"30/4", ClickElsewhere, "7,50"}, {"9", Esc, "7,50"},
    };
    auto* ek = f->findChild<TDCFloatEdit*>("s8");
    auto* other = f->findChild<QLineEdit*>("s11");
    ASSERT_NE(ek, nullptr);
    ASSERT_NE(other, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Esc is tried last: it follows a taken 7,50
        ek->setFocus(Qt::TabFocusReason);
        widgetkit::ProcessEvents();
        QTest::keyClick(ek, Qt::Key_F2);
        widgetkit::ProcessEvents();
        ASSERT_TRUE(ek->IsDroppedDown());
        QTest::keyClicks(ek, QString::fromLatin1(c.typed));
        switch (c.leave) {
        case Tab: QTest::keyClick(ek, Qt::Key_Tab); break;
        case ShiftTab: QTest::keyClick(ek, Qt::Key_Backtab, Qt::ShiftModifier); break;
        case ClickElsewhere: QTest::mouseClick(other, Qt::LeftButton, {}, other->rect().center()); break;
        case Esc: QTest::keyClick(ek, Qt::Key_Escape); break;
        }
        widgetkit::ProcessEvents();
        EXPECT_FALSE(ek->IsDroppedDown());
        EXPECT_TRUE(f->isVisible());
        if (c.leave == Esc)
            EXPECT_EQ(QApplication::focusWidget(), ek);
        else
            EXPECT_NE(QApplication::focusWidget(), ek);
        EXPECT_EQ(ek->text(), QString::fromLatin1(c.ek));
    }
}

// VK/Netto reads like VK/Brutto ("0,00" beside "0,00"), unless decimals would be
// cut off; an untouched price is stored as it was.
TEST_F(ArticleEditor, NetPriceShownWithTheDecimalsOfTheGrossPrice)
{
    const struct Case {
        double vk;
        const char* net;
        const char* gross;
    } cases[] = {{0, "0,00", "0,00"}, {12.5, "12,50", "14,88"}, {12.3456, "12,3456", "14,69"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.net);
        AddArticle(QStringLiteral("N-%1").arg(c.vk), 10, c.vk);
        TFArtAppend* f = Open(2);
        EXPECT_EQ(f->s10->text(), c.net);
        EXPECT_EQ(f->s11->text(), c.gross);
        Boxes boxes;
        f->FokClick();
        EXPECT_GT(f->Result(), 0) << boxes.texts.join("|").toStdString();
        articles->Refresh();
        ASSERT_TRUE(articles->Locate("ID", f->Result()));
        EXPECT_DOUBLE_EQ(articles->FieldByName("VKEU")->AsFloat(), c.vk);
    }
}

TEST_F(ArticleEditor, GrossArticleInTheSecondCurrencyRoundTrips)
{
    GetTorvelSettings().AlterCurrency.Active = true;
    GetTorvelSettings().AlterCurrency.Factor = 2;
    KVCurrencySetup().AlterCurrency.Factor = 2;
    AddArticle("A-1", 10, 20, 12);
    const double before[] = {articles->FieldByName("EKEU")->AsFloat(), articles->FieldByName("VKEU")->AsFloat(),
                             articles->FieldByName("MiddEK")->AsFloat()};
    TFArtAppend* f = Open(2, false, true);
    EXPECT_EQ(f->s8->text(), "23,80");
    EXPECT_EQ(f->s10->text(), "40,00");
    EXPECT_EQ(f->s11->text(), "47,60");
    EXPECT_EQ(f->s15->text(), "24,00");
    EXPECT_EQ(f->LabelEK->text(), "Einkauf/Brutto");

    Boxes boxes;
    f->FokClick();
    EXPECT_EQ(f->Result(), 1) << boxes.texts.join("|").toStdString();
    articles->Refresh();
    EXPECT_EQ(articles->FieldByName("EKEU")->AsFloat(), before[0]);
    EXPECT_EQ(articles->FieldByName("VKEU")->AsFloat(), before[1]);
    EXPECT_EQ(articles->FieldByName("MiddEK")->AsFloat(), before[2]);

    f = Open(2, false, true);
    Type(f->s11, "59,50");
    Type(f->s15, "30");
    f->FokClick();
    articles->Refresh();
    EXPECT_NEAR(articles->FieldByName("VKEU")->AsFloat(), 25, 0.005);
    EXPECT_NEAR(articles->FieldByName("MiddEK")->AsFloat(), 15, 0.005);
    KVCurrencySetup().AlterCurrency.Factor = 0;
}

TEST_F(ArticleEditor, NewArticleGetsItsNumberAndIsSavedOnce)
{
    GetTorvelSettings().ArticleNumberTemplate = "ART-[z:5]";
    AddArticle("ART-00002");
    TFArtAppend* f = OpenNew();
    widgetkit::ShowOffscreen(f);
    EXPECT_EQ(f->windowTitle(), "Artikel anlegen");
    EXPECT_EQ(f->s1->text(), "Schrauben");
    EXPECT_EQ(f->s7->text(), "19,00");
    EXPECT_FALSE(f->Fok->isEnabled());
    EXPECT_EQ(f->MissingText->DisplayText(),
              "<font color=\"#FF0000\"></b>Ergänzen Sie die fehlenden Angaben:<b><br>Die Bezeichnung 1 fehlt.<br></font>");
    Type(f->s3, "Flachkopfschraube M5x20");
    EXPECT_TRUE(f->Fok->isEnabled());
    Type(f->s8, "0,40");
    EXPECT_EQ(f->s10->text(), "0,80");
    Type(f->EAN, "4006381333931");
    widgetkit::SaveScreenshot(widgetkit::Render(f), "article-editor");
    Boxes boxes;
    f->FokClick();
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
    EXPECT_EQ(f->Result(), 2);

    db::DbConnection second;
    second.Open(db.folder.path());
    db::SqlTable check(&second, suitetables::kArticleTable);
    check.Open();
    ASSERT_TRUE(check.Locate("ID", 2));
    EXPECT_EQ(check.FieldByName("ARTN")->AsString(), "ART-00003");   // the first try is taken
    EXPECT_EQ(check.FieldByName("GRUP")->AsInteger(), 0);
    EXPECT_DOUBLE_EQ(check.FieldByName("EKEU")->AsFloat(), 0.4);
    EXPECT_DOUBLE_EQ(check.FieldByName("VKEU")->AsFloat(), 0.8);
    EXPECT_DOUBLE_EQ(check.FieldByName("MWST")->AsFloat(), 19);
    EXPECT_EQ(check.FieldByName("EAN")->AsString(), "4006381333931");
    EXPECT_EQ(check.RecordCount(), 2);
}

// A number field's value flows on to the other fields and into the record only once taken:
// a refused one (too many decimals, no number) leaves the one from before in the field, in
// VK/Brutto, in the hints beside them and in what is stored. "1.234,56" is taken as the grid takes it.
TEST_F(ArticleEditor, OnlyTakenNumbersFlowOnAndAreStored)
{
    const auto stored = [&](int id, const char* field) {
        articles->Refresh();
        EXPECT_TRUE(articles->Locate("ID", id));
        return articles->FieldByName(field)->AsFloat();
    };
    enum Save { Tab, AltA, Click };
    struct Case {
        const char* field; const char* taken; const char* refused; Save save;
        const char* shown; const char* reason; const char* column; double value;
        std::vector<std::pair<const char*, const char*>> others;
    };
    const std::vector<std::pair<const char*, const char*>> at10 = {
        {"s10", "10,00"}, {"s11", "11,90"}, {"LNtrue10", "[10,00]"}, {"LBtrue11", "[11,90]"}};
    const std::vector<std::pair<const char*, const char*>> fromGross = {
        {"s10", "10,00"}, {"s11", "11,90"}, {"LNtrue10", "[10,00]"}, {"LBtrue11", "[11,90]"}};
    const char* decimals = "“: Das Feld nimmt höchstens 2 Nachkommastellen. Der bisherige Wert bleibt stehen.";
    const char* noNumber = "“ ist keine gültige Zahl (geschrieben wie 1.234,56 oder 1234,56). Der bisherige Wert bleibt stehen.";
    const char* range = "“: Der Betrag liegt außerhalb des möglichen Bereichs von -922.337.203.685.477,58 bis "
                        "922.337.203.685.477,58 und wird nicht übernommen. Der bisherige Wert bleibt stehen.";
    const std::string keptWhy = ": Ein Preis wird mit höchstens 15 Stellen genau gespeichert (bis 9.999.999.999.999,99 "
                                "oder 99.999.999.999,9999). Der bisherige Wert bleibt stehen.";
    const std::string rangeWhy = ": Der Betrag liegt außerhalb des möglichen Bereichs von -922.337.203.685.477,58 bis "
                                 "922.337.203.685.477,58 und wird nicht übernommen. Der bisherige Wert bleibt stehen.";
    const char* minStockNegative = "“ ist negativ: Das Feld nimmt ganze Zahlen von 0 bis 2.147.483.647. Der bisherige Wert "
                                   "bleibt stehen.";
    const char* minStockLarge = "“ ist zu groß: Das Feld nimmt ganze Zahlen von 0 bis 2.147.483.647. Der bisherige Wert "
                                "bleibt stehen.";
    const std::string keptOwn = "“" + keptWhy;
    const char* kept = keptOwn.c_str();
    const std::string keptGross = "“ ergäbe VK/Brutto 11899999999998,81" + keptWhy;
    const std::string rangeGross = "“ ergäbe VK/Brutto 1071000000000000" + rangeWhy;
    const std::string rangeNet = "“ ergäbe VK/Netto 1000000000000000" + rangeWhy;
    const Case cases[] = {
        // more digits than a price column keeps, typed or worked out: refused, never stored a cent off
        {"s11", "11,90", "123.456.789.012.345,67", Tab, "11,90", kept, "VKEU", 10, fromGross},
        {"s10", "10", "555.555.555.555.555,55", AltA, "10,00", kept, "VKEU", 10, at10},
        {"s10", "10", "9.999.999.999.999", Tab, "10,00", keptGross.c_str(), "VKEU", 10, at10},
        {"s15", "5", "123.456.789.012.345,67", Click, "5,00", kept, "MiddEK", 5, {}},
        // kept exactly, but more digits than the field shows whole ("900000000000000,00")
        {"s15", "5", "900.000.000.000.000", Tab, "5,00", kept, "MiddEK", 5, {}},
        {"s15", "5", "922337203685477", AltA, "5,00", kept, "MiddEK", 5, {}},
        {"s8", "5", "90.000.000.000.000", Tab, "5,00", kept, "EKEU", 5, {{"s10", "10,00"}}},
        {"s10", "10", "10.000.000.000.000", Click, "10,00", kept, "VKEU", 10, at10},
        // a gross or net price the program would work out beyond the range: the typed one is refused
        {"s10", "10", "900.000.000.000.000", Tab, "10,00", rangeGross.c_str(), "VKEU", 10, at10},
        {"s10", "10", "900.000.000.000.000", Click, "10,00", rangeGross.c_str(), "VKEU", 10, at10},
        {"s8", "5", "500.000.000.000.000", Tab, "5,00", rangeNet.c_str(), "EKEU", 5, {{"s10", "10,00"}}},
        // beyond the currency range: nothing derived from it
        {"s11", "11,90", "12345678901234567890", Tab, "11,90", range, "VKEU", 10, fromGross},
        {"s11", "11,90", "12345678901234567890", Click, "11,90", range, "VKEU", 10, fromGross},
        {"s10", "10", "12345678901234567890", AltA, "10,00", range, "VKEU", 10, at10},
        {"s8", "5", "-1000000000000000", Tab, "5,00", range, "EKEU", 5, {{"s10", "10,00"}}},
        {"s10", "10", "7,12345", Tab, "10,00", decimals, "VKEU", 10, at10},
        {"s10", "10", "7,12345", AltA, "10,00", decimals, "VKEU", 10, at10},
        {"s10", "10", "7,12345", Click, "10,00", decimals, "VKEU", 10, at10},
        {"s10", "10", "1.234,5x", Tab, "10,00", noNumber, "VKEU", 10, at10},
        {"s10", "10", "1.23,56", AltA, "10,00", noNumber, "VKEU", 10, at10},
        // an exponent or a plus is no number as a grid cell takes it: never read as 1000
        {"s10", "10", "1e3", Tab, "10,00", noNumber, "VKEU", 10, at10},
        {"s10", "10", "1E3", AltA, "10,00", noNumber, "VKEU", 10, at10},
        {"s11", "11,90", "1,5e2", Click, "11,90", noNumber, "VKEU", 10, fromGross},
        {"s8", "5", "2e1", Tab, "5,00", noNumber, "EKEU", 5, {{"s10", "10,00"}}},
        {"s15", "5", "+7", AltA, "5,00", noNumber, "MiddEK", 5, {}},
        {"s15", "5", "7,", Tab, "5,00", noNumber, "MiddEK", 5, {}},
        {"s10", "10", "", Tab, "10,00", "", "VKEU", 10, at10},   // nothing refused
        {"s10", "1.234,56", "", Tab, "1234,56", "", "VKEU", 1234.56,
         {{"LNtrue10", "[1234,56]"}, {"LBtrue11", "[1469,1264]"}}},
        {"s10", "1.234,56", "", AltA, "1234,56", "", "VKEU", 1234.56, {}},
        {"s11", "11,90", "8,4769055", Tab, "11,90", decimals, "VKEU", 10, fromGross},
        {"s11", "11,90", "8,47x", AltA, "11,90", noNumber, "VKEU", 10, fromGross},
        {"s8", "5", "3,999", Tab, "5,00", decimals, "EKEU", 5, {{"s10", "10,00"}, {"lbekbrutto", "+St.:5,95"}}},
        {"s8", "5", "3,9x", AltA, "5,00", noNumber, "EKEU", 5, {{"s10", "10,00"}}},
        {"s15", "5", "2,555", Tab, "5,00", decimals, "MiddEK", 5, {}},
        {"Weight", "1,5", "1,23456", AltA, "1,500", "“: Das Feld nimmt höchstens 3 Nachkommastellen. Der bisherige Wert bleibt stehen.",
         "WEIGHT", 1.5, {}},
        {"MinStock", "4", "4,5", Tab, "4", "“ ist keine ganze Zahl (geschrieben wie 1.234 oder 1234). Der bisherige Wert bleibt stehen.",
         "FLAGA", 4, {}},
        {"MinStock", "1.000", "4x", AltA, "1000", "“ ist keine ganze Zahl (geschrieben wie 1.234 oder 1234). Der bisherige Wert bleibt stehen.",
         "FLAGA", 1000, {}},
        // a minimum stock is a whole number from 0 to what the article keeps (32 bits)
        {"MinStock", "12", "-7", Tab, "12", minStockNegative, "FLAGA", 12, {}},
        {"MinStock", "0", "-1", Click, "0", minStockNegative, "FLAGA", 0, {}},
        {"MinStock", "12", "99999999999", AltA, "12", minStockLarge, "FLAGA", 12, {}},
        {"MinStock", "12", "2.147.483.648", Click, "12", minStockLarge, "FLAGA", 12, {}},
        {"MinStock", "2.147.483.647", "", Tab, "2147483647", "", "FLAGA", 2147483647, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.taken + " " + c.refused + " " + std::to_string(int(c.save)));
        TFArtAppend* f = OpenNewTyped(QStringLiteral("Repro zwei"), QStringLiteral("R-%1").arg(++n));
        auto* edit = f->findChild<QLineEdit*>(c.field);
        ASSERT_NE(edit, nullptr);
        TypeAndTab(edit, QString::fromUtf8(c.taken));
        ASSERT_EQ(edit->text(), QString::fromUtf8(c.shown));
        ASSERT_NE(QApplication::focusWidget(), edit);

        Boxes boxes;
        if (*c.refused) {
            Type(edit, QString::fromUtf8(c.refused));
            if (c.save == Tab)
                widgetkit::KeyClick(edit, Qt::Key_Tab);
            else if (c.save == AltA)
                widgetkit::KeyClick(edit, Qt::Key_A, Qt::AltModifier);
            else
                QTest::mouseClick(f->Fok, Qt::LeftButton);
            Settle();
            // refused: the one from before stands, the message names the typed text and why
            EXPECT_EQ(QApplication::focusWidget(), edit);
            EXPECT_EQ(edit->text(), QString::fromUtf8(c.shown));
            TMessageWindowBase* balloon = TEditBalloon::Balloon(TEditFamily::Form);
            ASSERT_NE(balloon, nullptr);
            EXPECT_EQ(balloon->Text(), QStringLiteral("„") + QString::fromUtf8(c.refused) + QString::fromUtf8(c.reason));
            EXPECT_EQ(f->Result(), -1);   // nothing stored with a refused value
            TEditBalloon::Hide(TEditFamily::Form);
        }
        for (const auto& [name, text] : c.others) {
            QString shown;
            if (auto* label = f->findChild<QLabel*>(name))
                shown = label->text();
            else
                shown = f->findChild<QLineEdit*>(name)->text();
            EXPECT_EQ(shown, QString::fromUtf8(text)) << name;
        }
        widgetkit::KeyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);   // "&Anlegen"
        Settle();
        ASSERT_GT(f->Result(), 0) << boxes.texts.join("|").toStdString();
        EXPECT_DOUBLE_EQ(stored(f->Result(), c.column), c.value);
    }
}

// A result of the calculator of "Mindestbestand" that the field cannot take (beyond 32 bits, or
// below 0) leaves the last value standing and says why, taken by Enter or by a click elsewhere;
// nothing of it is stored.
TEST_F(ArticleEditor, AMinimumStockFromTheCalculatorIsCheckedAsATypedOne)
{
    const int id = AddArticle("A-1");
    TFArtAppend* f = Open(2);
    TypeAndTab(f->MinStock, "12");
    struct Case { const char* typed; bool enter; const char* said; };
    const Case cases[] = {
        {"99999*99999=", true, "„9999800001“ ist zu groß"},
        {"5-12", false, "„-7“ ist negativ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        f->MinStock->setFocus(Qt::TabFocusReason);
        Settle();
        widgetkit::MouseClick(f->MinStock, f->MinStock->Button()->BoundsRect().center());
        ASSERT_TRUE(f->MinStock->IsDroppedDown());
        widgetkit::TypeText(f->MinStock, QString::fromLatin1(c.typed));
        // the calculator shown and the activation back with the editor
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f->MinStock->Calculator()));
        QTRY_COMPARE(QApplication::activeWindow(), f);
        if (c.enter)
            widgetkit::KeyClick(f->MinStock, Qt::Key_Return);
        else
            QTest::mouseClick(f->s3, Qt::LeftButton);
        Settle();
        EXPECT_FALSE(f->MinStock->IsDroppedDown());
        EXPECT_EQ(f->MinStock->text(), "12");
        EXPECT_EQ(QApplication::focusWidget(), f->MinStock);
        TMessageWindowBase* balloon = TEditBalloon::Balloon(TEditFamily::Form);
        ASSERT_NE(balloon, nullptr);
        EXPECT_EQ(balloon->Text(), QString::fromUtf8(c.said) + ": Das Feld nimmt ganze Zahlen von 0 bis 2.147.483.647. "
                                                               "Der bisherige Wert bleibt stehen.");
        TEditBalloon::Hide(TEditFamily::Form);
    }
    SaveAs(f, id);
    EXPECT_EQ(articles->FieldByName("FLAGA")->AsInteger(), 12);
}

// A factor is taken only as the article can store it ("VK/Fak berech."): "/2", a third decimal or
// a billion would come back with another meaning, so leaving the field refuses them, naming the
// text, and the factor and the selling price from before stand; "+2,5" is stored, comes back as
// "+2,50" and goes on adding 2,50 to EK.
TEST_F(ArticleEditor, ATypedFactorComesBackAsTypedOrIsRefused)
{
    TFArtAppend* f = OpenNewTyped(QStringLiteral("Faktor"), QStringLiteral("F-1"));
    ASSERT_EQ(f->DAutoCalcType->text(), "VK/Fak berech.");
    TypeAndTab(f->s8, QStringLiteral("10"));
    const QString factorBefore = f->s9->text(), netBefore = f->s10->text();
    for (const char* typed : {"/2", "*2,555", "1000000000", "2x"}) {
        SCOPED_TRACE(typed);
        Type(f->s9, QString::fromLatin1(typed));
        widgetkit::KeyClick(f->s9, Qt::Key_Tab);
        Settle();
        EXPECT_EQ(QApplication::focusWidget(), f->s9);
        TMessageWindowBase* balloon = TEditBalloon::Balloon(TEditFamily::Form);
        ASSERT_NE(balloon, nullptr);
        EXPECT_EQ(balloon->Text(), QStringLiteral("„") + QString::fromLatin1(typed) +
                                       "“ ist kein Kalkfaktor, den der Artikel speichern kann: geschrieben wie *2,5, "
                                       "+10 oder -3, mit höchstens 2 Nachkommastellen, unter 1.000.000.000. Der "
                                       "bisherige Wert bleibt stehen.");
        EXPECT_EQ(f->s9->text(), factorBefore);
        EXPECT_EQ(f->s10->text(), netBefore);
        TEditBalloon::Hide(TEditFamily::Form);
    }
    TypeAndTab(f->s9, QStringLiteral("+2,5"));
    EXPECT_EQ(f->s10->text(), "12,50");
    Boxes boxes;
    widgetkit::KeyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);   // "&Anlegen"
    Settle();
    const int id = f->Result();
    ASSERT_GT(id, 0) << boxes.texts.join("|").toStdString();
    EXPECT_EQ(db::Query(db.conn, "SELECT CFAC FROM ArtikelMain WHERE ID = ?").Bind(id).Scalar().toDouble(), 1000000002.5);
    articles->Refresh();
    ASSERT_TRUE(articles->Locate("ID", id));
    TFArtAppend* g = Open(2);
    EXPECT_EQ(g->s9->text(), "+2,50");
    TypeAndTab(g->s8, QStringLiteral("20"));
    EXPECT_EQ(g->s10->text(), "22,50");
}

// A selling price typed after EK shows the factor VK/EK where the article stores it as a factor;
// a negative ratio (kept as a deduction "-1,25") or one of a billion (kept as a surcharge) leaves
// the factor as it was, so the factor stored and shown again means what it meant. Worked out,
// stored and reopened, it shows in one form.
TEST_F(ArticleEditor, AWorkedOutFactorIsOneTheArticleKeepsWithItsMeaning)
{
    struct Case {
        const char* ek;
        const char* net;
        const char* shown;   // the factor after the selling price, and reopened
    } cases[] = {
        {"10", "25", "*2,50"},
        {"10", "5", "*0,50"},
        {"10", "-12,5", "*2,00"},
        {"0,01", "15.000.000", "*2,00"},
        {"0,01", "9.000.000", "*900000000,00"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ek) + " " + c.net);
        TFArtAppend* f = OpenNewTyped(QStringLiteral("Faktor"), QStringLiteral("FV-%1").arg(++n));
        TypeAndTab(f->s8, QString::fromUtf8(c.ek));
        ASSERT_EQ(f->s9->text(), "*2,00");
        TypeAndTab(f->s10, QString::fromUtf8(c.net));
        EXPECT_EQ(f->s9->text(), QString::fromUtf8(c.shown));
        Boxes boxes;
        widgetkit::KeyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);   // "&Anlegen"
        Settle();
        const int id = f->Result();
        ASSERT_GT(id, 0) << boxes.texts.join("|").toStdString();
        articles->Refresh();
        ASSERT_TRUE(articles->Locate("ID", id));
        TFArtAppend* g = Open(2);
        EXPECT_EQ(g->s9->text(), QString::fromUtf8(c.shown));
    }
}

// The factor shows in one form, its operator and two decimals, however it came into the field:
// typed and taken, worked out by "EK berechnen", a group's, loaded from the stored article. A
// factor typed keeps its meaning ("+5" adds, "*1,8" and a bare "1,8" multiply), is stored with
// it and comes back in the same form.
TEST_F(ArticleEditor, TheFactorShowsInOneForm)
{
    struct Case { const char* typed; const char* shown; const char* net; };
    const Case cases[] = {
        {"*1,8", "*1,80", "18,00"}, {"1,8", "*1,80", "18,00"}, {"+5", "+5,00", "15,00"},
        {"-2", "-2,00", "8,00"},    {"*0,5", "*0,50", "5,00"}, {"*2,00", "*2,00", "20,00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const int id = AddArticle(QStringLiteral("F-%1").arg(QString::fromUtf8(c.typed)));
        TFArtAppend* f = Open(2);
        ASSERT_EQ(f->DAutoCalcType->text(), "VK/Fak berech.");
        TypeAndTab(f->s9, QString::fromUtf8(c.typed));
        EXPECT_EQ(f->s9->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(f->s10->text(), QString::fromUtf8(c.net));
        SaveAs(f, id);
        EXPECT_EQ(articles->FieldByName("CFAC")->AsFloat(), EncodeFactor(QString::fromUtf8(c.typed)));
        f = Open(2);
        EXPECT_EQ(f->s9->text(), QString::fromUtf8(c.shown));
        // taken again unchanged, it stays as it is
        TabThrough(f->s9);
        EXPECT_EQ(f->s9->text(), QString::fromUtf8(c.shown));
    }

    // worked out from the selling price, and a group's factor
    AddArticle("F-EK");
    TFArtAppend* f = Open(2);
    Choose(f->DAutoCalcType, "EK berechnen");
    TypeAndTab(f->s9, "1,8");
    TypeAndTab(f->s10, "36");
    EXPECT_EQ(f->s8->text(), "20,00");
    EXPECT_EQ(f->s9->text(), "*1,80");
    Choose(f->DAutoCalcType, "VK/Fak berech.");
    TypeAndTab(f->s10, "45");
    EXPECT_EQ(f->s9->text(), "*2,25");
    Choose(f->s1, "Elektro");
    EXPECT_EQ(f->s9->text(), "*1,80");
}

// A stored factor the user leaves alone is written back as it was, even where it has more
// decimals than the field shows; the article's other changes are stored.
TEST_F(ArticleEditor, AFactorLeftAloneKeepsItsStoredCode)
{
    for (const double code : {1.805, 1000000005.0, 0.5}) {
        SCOPED_TRACE(code);
        const int id = AddArticle(QStringLiteral("K-%1").arg(code));
        articles->Edit();
        articles->FieldByName("CFAC")->SetAsFloat(code);
        articles->Post();
        TFArtAppend* f = Open(2);
        const QString shown = f->s9->text();
        TabThrough(f->s9);
        EXPECT_EQ(f->s9->text(), shown);
        TypeAndTab(f->s4, "anders");
        SaveAs(f, id);
        EXPECT_EQ(articles->FieldByName("BZL")->AsString(), "anders");
        EXPECT_EQ(articles->FieldByName("CFAC")->AsFloat(), code);
    }
}

// "+St." beside EK shows the gross EK of the EK as stored, one rounding at the end: the same EK
// shows the same "+St." and is stored the same whether "EK berechnen" worked it out, it was
// loaded, or it was typed (again, or where the price decimals take it).
TEST_F(ArticleEditor, TheGrossPurchasePriceIsTheSameForTheSameStoredPrice)
{
    const int id = AddArticle("St-1");
    TFArtAppend* f = Open(2);
    Choose(f->DAutoCalcType, "EK berechnen");
    TypeAndTab(f->s9, "*1,8");
    TypeAndTab(f->s10, "50");
    ASSERT_EQ(f->s8->text(), "27,7778");
    EXPECT_EQ(f->lbekbrutto->text(), "+St.:33,06");
    SaveAs(f, id);
    EXPECT_DOUBLE_EQ(articles->FieldByName("EKEU")->AsFloat(), 27.7778);

    f = Open(2);
    EXPECT_EQ(f->lbekbrutto->text(), "+St.:33,06");
    Type(f->s8, "27,7778");
    EXPECT_EQ(f->lbekbrutto->text(), "+St.:33,06");   // never the "+St." of "27,77" typed on the way
    widgetkit::KeyClick(f->s8, Qt::Key_Tab);
    Settle();
    EXPECT_EQ(f->s8->text(), "27,7778");
    EXPECT_EQ(f->lbekbrutto->text(), "+St.:33,06");
    SaveAs(f, id);
    EXPECT_DOUBLE_EQ(articles->FieldByName("EKEU")->AsFloat(), 27.7778);

    // prices of four decimals: typed into another article
    struct FourDecimals {
        int was = std::exchange(CurrencyGlobals().PriceDecimalsMode, 4);
        ~FourDecimals() { CurrencyGlobals().PriceDecimalsMode = was; }
    } fourDecimals;
    const int other = AddArticle("St-2");
    f = Open(2);
    TypeAndTab(f->s8, "27,7778");
    EXPECT_EQ(f->s8->text(), "27,7778");
    EXPECT_EQ(f->lbekbrutto->text(), "+St.:33,06");
    SaveAs(f, other);
    EXPECT_DOUBLE_EQ(articles->FieldByName("EKEU")->AsFloat(), 27.7778);
}

// The method box is reached with the keys alone: Tab from "Kalkfaktor" gives it the focus, which
// it shows; its arrows step the method (the box refuses every move), Alt+Down and F4 open its
// list, where the arrows choose and Enter takes; Esc closes the list and keeps the method; Tab
// and Shift+Tab leave it in the order of the fields. The method chosen is the one that works.
TEST_F(ArticleEditor, TheMethodBoxIsReachedAndChangedWithTheKeys)
{
    AddArticle("M-1");
    TFArtAppend* f = Open(2);
    const auto highlighted = [f] {
        const QImage shown = widgetkit::Render(f->DAutoCalcType);
        return widgetkit::CountColor(shown, shown.rect(), ToQColor(tcolor::clHighlight)) > 0;
    };
    EXPECT_FALSE(highlighted());
    f->s8->setFocus(Qt::TabFocusReason);
    Settle();
    widgetkit::KeyClick(f->s8, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), f->s9);
    widgetkit::KeyClick(f->s9, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), f->DAutoCalcType);
    EXPECT_TRUE(highlighted());
    widgetkit::KeyClick(f->DAutoCalcType, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), f->s9);
    widgetkit::KeyClick(f->s9, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), f->DAutoCalcType);

    ASSERT_EQ(f->DAutoCalcType->text(), "VK/Fak berech.");
    widgetkit::KeyClick(f->DAutoCalcType, Qt::Key_Down);
    EXPECT_EQ(f->DAutoCalcType->text(), "EK berechnen");
    EXPECT_EQ(QApplication::focusWidget(), f->DAutoCalcType);
    widgetkit::KeyClick(f->DAutoCalcType, Qt::Key_Up);
    widgetkit::KeyClick(f->DAutoCalcType, Qt::Key_Up);
    EXPECT_EQ(f->DAutoCalcType->text(), "Aus");
    EXPECT_EQ(QApplication::focusWidget(), f->DAutoCalcType);

    for (const auto& [key, mods] : {std::pair{Qt::Key_Down, Qt::KeyboardModifiers(Qt::AltModifier)},
                                    std::pair{Qt::Key_F4, Qt::KeyboardModifiers()}}) {
        SCOPED_TRACE(int(key));
        widgetkit::KeyClick(f->DAutoCalcType, key, mods);
        Settle();
        ASSERT_TRUE(f->DAutoCalcType->IsOpen());
        EXPECT_EQ(QApplication::focusWidget(), f->DAutoCalcType);
        widgetkit::KeyClick(f->DAutoCalcType, Qt::Key_Escape);
        Settle();
        EXPECT_FALSE(f->DAutoCalcType->IsOpen());
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(f->DAutoCalcType->text(), "Aus");
    }
    widgetkit::KeyClick(f->DAutoCalcType, Qt::Key_F4);
    Settle();
    ASSERT_TRUE(f->DAutoCalcType->IsOpen());
    widgetkit::KeyClick(f->DAutoCalcType, Qt::Key_Down);
    widgetkit::KeyClick(f->DAutoCalcType, Qt::Key_Down);
    widgetkit::KeyClick(f->DAutoCalcType, Qt::Key_Return);
    Settle();
    EXPECT_FALSE(f->DAutoCalcType->IsOpen());
    EXPECT_EQ(f->DAutoCalcType->text(), "EK berechnen");
    EXPECT_EQ(QApplication::focusWidget(), f->DAutoCalcType);

    widgetkit::KeyClick(f->DAutoCalcType, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), f->s10);
    EXPECT_FALSE(highlighted());
    TypeAndTab(f->s10, "30");
    EXPECT_EQ(f->s8->text(), "15,00");   // worked out by the method chosen
}

// A value refused in the other price field puts back what that field showed; the price typed
// before stays as typed, never worked out again from the shown rounding of the other one.
TEST_F(ArticleEditor, ARefusalInTheOtherPriceFieldKeepsTheTypedPrice)
{
    struct Case { const char* typedField; const char* typed; const char* otherField; double stored; };
    const Case cases[] = {
        {"s10", "9,99", "s11", 9.99},   // the gross shown is 11,89 of 11,8881
        {"s11", "9,99", "s10", 8.395},  // the net is kept to four decimals
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typedField);
        TFArtAppend* f = OpenNewTyped(QStringLiteral("Repro drei"), QStringLiteral("RA-%1").arg(++n));
        auto* typed = f->findChild<QLineEdit*>(c.typedField);
        auto* other = f->findChild<QLineEdit*>(c.otherField);
        TypeAndTab(typed, QStringLiteral("9,99"));
        const QString typedShown = typed->text(), otherShown = other->text();
        other->setFocus();
        Settle();
        Type(other, QStringLiteral("x"));
        widgetkit::KeyClick(other, Qt::Key_Tab);
        Settle();
        ASSERT_NE(TEditBalloon::Balloon(TEditFamily::Form), nullptr);
        TEditBalloon::Hide(TEditFamily::Form);
        EXPECT_EQ(other->text(), otherShown);
        EXPECT_EQ(typed->text(), typedShown);
        Boxes boxes;
        widgetkit::KeyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);   // "&Anlegen"
        Settle();
        ASSERT_GT(f->Result(), 0) << boxes.texts.join("|").toStdString();
        articles->Refresh();
        ASSERT_TRUE(articles->Locate("ID", f->Result()));
        EXPECT_DOUBLE_EQ(articles->FieldByName("VKEU")->AsFloat(), c.stored);
    }
}

// A selling price refused when taken leaves EK and the factor as they stood: "+2,5" is never
// replaced by the ratio of the prices ("1,25") and is stored as typed.
TEST_F(ArticleEditor, ARefusedSellingPriceKeepsTheFactor)
{
    struct Case { const char* field; const char* refused; };
    const Case cases[] = {
        {"s10", "7,12345"}, {"s10", "x"}, {"s11", "7,12345"}, {"s11", "1e3"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.refused);
        TFArtAppend* f = OpenNewTyped(QStringLiteral("Faktor bleibt"), QStringLiteral("FB-%1").arg(++n));
        TypeAndTab(f->s8, QStringLiteral("10"));
        TypeAndTab(f->s9, QStringLiteral("+2,5"));
        ASSERT_EQ(f->s10->text(), "12,50");
        const QString ek = f->s8->text(), factor = f->s9->text(), gross = f->s11->text();
        auto* price = f->findChild<QLineEdit*>(c.field);
        ASSERT_NE(price, nullptr);
        QTest::mouseClick(price, Qt::LeftButton);
        Settle();
        Type(price, QString::fromLatin1(c.refused));
        widgetkit::KeyClick(price, Qt::Key_Tab);
        Settle();
        ASSERT_NE(TEditBalloon::Balloon(TEditFamily::Form), nullptr);
        TEditBalloon::Hide(TEditFamily::Form);
        EXPECT_EQ(f->s8->text(), ek);
        EXPECT_EQ(f->s9->text(), factor);
        EXPECT_EQ(f->s10->text(), "12,50");
        EXPECT_EQ(f->s11->text(), gross);
        Boxes boxes;
        widgetkit::KeyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);   // "&Anlegen"
        Settle();
        const int id = f->Result();
        ASSERT_GT(id, 0) << boxes.texts.join("|").toStdString();
        EXPECT_EQ(db::Query(db.conn, "SELECT CFAC FROM ArtikelMain WHERE ID = ?").Bind(id).Scalar().toDouble(),
                  1000000002.5);
        EXPECT_EQ(db::Query(db.conn, "SELECT VKEU FROM ArtikelMain WHERE ID = ?").Bind(id).Scalar().toDouble(), 12.5);
    }
}

// A net price worked out from the gross one is kept to the currency's four decimals: the
// VK/Netto field shows it with its own decimals, the grey label and the stored row have it
// whole, and the reopened article shows the gross price as typed and takes its net price again.
TEST_F(ArticleEditor, NetFromGrossIsAPriceTheNetFieldTakes)
{
    enum Save { TabThenClick, Click, AltA };
    struct Case {
        const char* ek; const char* gross; Save save; const char* net; const char* hint; double vk; const char* factor;
        const char* reopenedNet; const char* reopenedGross;
    };
    const Case cases[] = {
        {"", "1.234,56", Click, "1037,45", "[1037,4454]", 1037.4454, "", "1037,4454", "1234,56"},
        {"", "1.234,56", TabThenClick, "1037,45", "[1037,4454]", 1037.4454, "", "1037,4454", "1234,56"},
        {"", "10", AltA, "8,40", "[8,4034]", 8.4034, "", "8,4034", "10,00"},
        {"100", "1.234,56", Click, "1037,45", "[1037,4454]", 1037.4454, "*10,37", "1037,4454", "1234,56"},
        {"", "0,01", Click, "0,01", "[0,0084]", 0.0084, "", "0,0084", "0,01"},
        {"", "9,99", AltA, "8,40", "[8,395]", 8.395, "", "8,395", "9,99"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ek) + " " + c.gross + " " + std::to_string(int(c.save)));
        TFArtAppend* f = OpenNewTyped(QStringLiteral("Brutto"), QStringLiteral("B-%1").arg(++n));
        if (*c.ek)
            TypeAndTab(f->s8, QString::fromUtf8(c.ek));
        Boxes boxes;
        Type(f->s11, QString::fromUtf8(c.gross));
        if (c.save == TabThenClick) {
            widgetkit::KeyClick(f->s11, Qt::Key_Tab);
            Settle();
            EXPECT_EQ(f->s10->text(), QString::fromUtf8(c.net));
            EXPECT_EQ(f->LNtrue10->text(), QString::fromUtf8(c.hint));
        }
        if (c.save == AltA)
            widgetkit::KeyClick(f->s11, Qt::Key_A, Qt::AltModifier);
        else
            QTest::mouseClick(f->Fok, Qt::LeftButton);
        Settle();
        const int id = f->Result();
        ASSERT_GT(id, 0) << boxes.texts.join("|").toStdString();
        articles->Refresh();
        ASSERT_TRUE(articles->Locate("ID", id));
        EXPECT_DOUBLE_EQ(articles->FieldByName("VKEU")->AsFloat(), c.vk);
        if (*c.factor)
            EXPECT_EQ(f->s9->text(), QString::fromUtf8(c.factor));

        // reopened: the gross price as typed; the net field shows the stored price and a Tab through it takes it
        TFArtAppend* g = Open(2);
        EXPECT_EQ(g->s11->text(), QString::fromUtf8(c.reopenedGross));
        EXPECT_EQ(g->s10->text(), QString::fromUtf8(c.reopenedNet));
        TabThrough(g->s10);
        EXPECT_NE(QApplication::focusWidget(), g->s10);
        EXPECT_EQ(TEditBalloon::Balloon(TEditFamily::Form), nullptr);
        QTest::mouseClick(g->Fok, Qt::LeftButton);
        Settle();
        ASSERT_GT(g->Result(), 0) << boxes.texts.join("|").toStdString();
        articles->Refresh();
        ASSERT_TRUE(articles->Locate("ID", id));
        EXPECT_DOUBLE_EQ(articles->FieldByName("VKEU")->AsFloat(), c.vk);
    }
}

// A gross price typed into a new article at either tax rate is stored as its net price to the
// currency's four decimals and reads back as typed: in the reopened editor and from the row.
TEST_F(ArticleEditor, TypedGrossPricesComeBackAsTyped)
{
    // every gross price from 0,01 to 100,00 at both rates: the net the editor keeps gives it back
    TFArtAppend* f = OpenNew();
    widgetkit::ShowOffscreen(f);
    f->activateWindow();
    (void)QTest::qWaitForWindowActive(f, widgetkit::kStateWaitMs);
    for (const char* rate : {"19,00", "07,00"}) {
        Choose(f->s7, QString::fromLatin1(rate));
        f->s11->setFocus(Qt::TabFocusReason);
        Settle();
        int changed = 0;
        for (int cents = 1; cents <= 10000; ++cents) {
            const TExactAmount gross = TExactAmount::FromInt(cents) / TExactAmount::FromInt(100);
            f->s11->setText(gross.Format(GetPriceFormat()));
            f->ReadFields();
            const TExactAmount net = TCurrency::FromDouble(article.VKEU).Exact();
            if (AddPercent(1, net, TExactAmount::Parse(QString::fromLatin1(rate))).RoundedTo(2) != gross)
                ++changed;
        }
        EXPECT_EQ(changed, 0) << rate;
    }

    const QString typed[] = {"9,99", "1.234,56", "99,99", "0,01", "0,07", "4,99", "19,99", "49,95", "100,00",
                             "12.345,67", "999.999,99", "2.147.483.648,01"};
    int n = 0;
    for (const char* rate : {"19,00", "07,00"}) {
        for (const QString& gross : typed) {
            SCOPED_TRACE((QString::fromLatin1(rate) + " " + gross).toStdString());
            f = OpenNewTyped(QStringLiteral("Testartikel Brutto"), QStringLiteral("TB-%1").arg(++n));
            Choose(f->s7, QString::fromLatin1(rate));
            TypeAndTab(f->s11, gross);
            Boxes boxes;
            widgetkit::KeyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);   // "&Anlegen"
            Settle();
            const int id = f->Result();
            ASSERT_GT(id, 0) << boxes.texts.join("|").toStdString();

            // the row as stored: the net price, which gives the typed gross price again
            const double vkeu = db::Query(db.conn, "SELECT VKEU FROM ArtikelMain WHERE ID = ?").Bind(id).Scalar().toDouble();
            const double mwst = db::Query(db.conn, "SELECT MWST FROM ArtikelMain WHERE ID = ?").Bind(id).Scalar().toDouble();
            const TExactAmount net = TCurrency::FromDouble(vkeu).Exact();
            EXPECT_EQ(net.RoundedTo(4), net);
            const TExactAmount shown = TExactAmount::Parse(QString(gross).remove(QLatin1Char('.')));
            EXPECT_EQ(AddPercent(1, net, TExactAmount::FromDouble(mwst)).RoundedTo(2), shown) << net.ToText().toStdString();

            TFArtAppend* g = Open(2);
            EXPECT_EQ(g->s7->text(), QString::fromLatin1(rate));
            EXPECT_EQ(g->s11->text(), shown.Format(GetPriceFormat()));
            const QString exact = net.RoundedTo(2) == net ? net.Format(GetPriceFormat()) : net.ToText();
            EXPECT_EQ(g->LNtrue10->text(), QStringLiteral("[") + exact + QStringLiteral("]"));
            // saved again untouched: the row stays
            QTest::mouseClick(g->Fok, Qt::LeftButton);
            Settle();
            ASSERT_EQ(g->Result(), id) << boxes.texts.join("|").toStdString();
            EXPECT_EQ(db::Query(db.conn, "SELECT VKEU FROM ArtikelMain WHERE ID = ?").Bind(id).Scalar().toDouble(), vkeu);
        }
    }
}

// Whole numbers of any size the currency range holds are taken by every number edit of the
// editor with the decimal separator and the field's zeros; Tab away and back changes nothing,
// and the article stores them.
TEST_F(ArticleEditor, LargeWholeNumbersKeepTheirDecimals)
{
    struct Case { const char* field; const char* typed; const char* taken; const char* column; double value; };
    const Case cases[] = {
        {"s10", "2147483647", "2147483647,00", "VKEU", 2147483647.0},
        {"s10", "2147483648", "2147483648,00", "VKEU", 2147483648.0},
        {"s10", "9999999999", "9999999999,00", "VKEU", 9999999999.0},
        {"s10", "999.999.999.999", "999999999999,00", "VKEU", 999999999999.0},
        {"s8", "3000000000", "3000000000,00", "EKEU", 3000000000.0},
        {"s15", "9999999999999", "9999999999999,00", "MiddEK", 9999999999999.0},
        {"Weight", "2147483648", "2147483648,000", "WEIGHT", 2147483648.0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        TFArtAppend* f = OpenNewTyped(QStringLiteral("Große Zahl"), QStringLiteral("G-%1").arg(++n));
        auto* edit = f->findChild<QLineEdit*>(c.field);
        ASSERT_NE(edit, nullptr);
        TypeAndTab(edit, QString::fromUtf8(c.typed));
        for (int round = 0; round < 3; ++round) {
            EXPECT_NE(QApplication::focusWidget(), edit) << round;
            EXPECT_EQ(edit->text(), QString::fromUtf8(c.taken)) << round;
            edit->setFocus(Qt::BacktabFocusReason);
            Settle();
            widgetkit::KeyClick(edit, Qt::Key_Tab);
            Settle();
        }
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.taken));
        Boxes boxes;
        widgetkit::KeyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
        Settle();
        const int id = f->Result();
        ASSERT_GT(id, 0) << boxes.texts.join("|").toStdString();
        const QString sql = QStringLiteral("SELECT %1 FROM ArtikelMain WHERE ID = ?").arg(QString::fromLatin1(c.column));
        EXPECT_EQ(db::Query(db.conn, sql).Bind(id).Scalar().toDouble(), c.value);
        TFArtAppend* g = Open(2);
        EXPECT_EQ(TExactAmount::Parse(g->findChild<QLineEdit*>(c.field)->text()), TExactAmount::Parse(QString::fromUtf8(c.taken)));
    }
}

// The grey labels beside the selling prices show the whole exact number after typing, and the
// balloon of a price beyond the range stays on the screen whole, its text wrapped.
TEST_F(ArticleEditor, ExactLabelsAndRangeBalloonShowWhole)
{
    TFArtAppend* f = OpenNew();
    widgetkit::ShowOffscreen(f);
    f->activateWindow();
    (void)QTest::qWaitForWindowActive(f, widgetkit::kStateWaitMs);
    TypeAndTab(f->s3, QStringLiteral("Etiketten"));
    for (const char* gross : {"1.234,56", "1", "98.765.432,10"}) {
        SCOPED_TRACE(gross);
        TypeAndTab(f->s11, QString::fromLatin1(gross));
        for (QLabel* label : {f->LNtrue10, f->LBtrue11}) {
            EXPECT_TRUE(label->text().startsWith(QLatin1Char('[')) && label->text().endsWith(QLatin1Char(']')))
                << label->text().toStdString();
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << label->text().toStdString();
        }
        EXPECT_LE(f->LNtrue10->geometry().right(), f->s11->geometry().left());
    }
    EXPECT_EQ(f->LNtrue10->text(), "[82996161,4286]");

    Type(f->s11, QStringLiteral("12345678901234567890"));
    widgetkit::KeyClick(f->s11, Qt::Key_Tab);
    Settle();
    TMessageWindowBase* balloon = TEditBalloon::Balloon(TEditFamily::Form);
    ASSERT_NE(balloon, nullptr);
    ASSERT_TRUE(balloon->isVisible());
    EXPECT_TRUE(balloon->Text().endsWith(QStringLiteral("und wird nicht übernommen. Der bisherige Wert bleibt stehen.")));
    const QRect screen = f->screen()->geometry();
    EXPECT_TRUE(screen.contains(balloon->frameGeometry())) << balloon->frameGeometry().x() << " " << balloon->width();
    EXPECT_LT(balloon->width(), f->width());
    TEditBalloon::Hide(TEditFamily::Form);
}

// A price field left with a number longer than it is wide shows the number whole in a smaller
// font, never without its first digits; the grey labels put back after a refusal in VK/Brutto are
// as wide as their numbers again.
TEST_F(ArticleEditor, AmountsShowWholeWhenLeftAndAfterARefusal)
{
    TFArtAppend* f = OpenNewTyped(QStringLiteral("Lange Preise"), QStringLiteral("LP-1"));
    const qreal own = f->s15->font().pointSizeF();
    TypeAndTab(f->s8, QStringLiteral("2.147.483.648"));
    TypeAndTab(f->s15, QStringLiteral("12.345.678.901,23"));
    TypeAndTab(f->s11, QStringLiteral("2.147.483.648,01"));
    for (TDCFloatEdit* edit : {f->s8, f->s10, f->s11, f->s15}) {
        SCOPED_TRACE(edit->objectName().toStdString() + " " + edit->text().toStdString());
        EXPECT_NE(QApplication::focusWidget(), edit);
        EXPECT_TRUE(edit->ShowsWholeText());
    }
    EXPECT_EQ(f->s8->text(), "2147483648,00");
    const QString net = f->LNtrue10->text(), gross = f->LBtrue11->text();
    EXPECT_EQ(net, "[1804608107,5714]");

    Type(f->s11, QStringLiteral("x"));
    widgetkit::KeyClick(f->s11, Qt::Key_Tab);
    Settle();
    ASSERT_NE(TEditBalloon::Balloon(TEditFamily::Form), nullptr);
    TEditBalloon::Hide(TEditFamily::Form);
    EXPECT_EQ(f->s11->text(), "2147483648,01");
    EXPECT_EQ(f->LNtrue10->text(), net);
    EXPECT_EQ(f->LBtrue11->text(), gross);
    for (QLabel* label : {f->LNtrue10, f->LBtrue11})
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << label->text().toStdString();
    // focused again, the field shows its number in its own font
    EXPECT_LT(f->s15->font().pointSizeF(), own);
    f->s15->setFocus(Qt::TabFocusReason);
    Settle();
    EXPECT_EQ(f->s15->font().pointSizeF(), own);
}

// Esc while a refused value's balloon shows takes the balloon away and keeps the window with
// what was typed; the next Esc leaves the window.
TEST_F(ArticleEditor, EscOverARefusalTakesOnlyTheBalloon)
{
    TFArtAppend* f = OpenNew();
    widgetkit::ShowOffscreen(f);
    f->activateWindow();
    (void)QTest::qWaitForWindowActive(f, widgetkit::kStateWaitMs);
    Type(f->s3, QStringLiteral("Getippter Name"));
    widgetkit::KeyClick(f->s3, Qt::Key_Tab);
    Type(f->s10, QStringLiteral("12,3456"));
    widgetkit::KeyClick(f->s10, Qt::Key_Tab);
    widgetkit::ProcessEvents();
    TMessageWindowBase* balloon = TEditBalloon::Balloon(TEditFamily::Form);
    ASSERT_NE(balloon, nullptr);
    ASSERT_TRUE(balloon->isVisible());
    widgetkit::KeyClick(QApplication::focusWidget(), Qt::Key_Escape);
    widgetkit::ProcessEvents();
    EXPECT_EQ(f->ModalResult(), 0);
    EXPECT_EQ(f->s3->text(), QStringLiteral("Getippter Name"));
    balloon = TEditBalloon::Balloon(TEditFamily::Form);
    EXPECT_TRUE(balloon == nullptr || !balloon->isVisible());
    widgetkit::KeyClick(QApplication::focusWidget(), Qt::Key_Escape);
    widgetkit::ProcessEvents();
    EXPECT_EQ(f->ModalResult(), mrCancel);
    EXPECT_EQ(f->Result(), -1);
}

TEST_F(ArticleEditor, RequiredFieldsAndDuplicateNumbers)
{
    for (int i = 0; i < 11; ++i)
        AddArticle("DUP");
    articles->First();
    TFArtAppend* f = Open(2);
    Type(f->s3, "");
    EXPECT_FALSE(f->Fok->isEnabled());
    EXPECT_TRUE(f->MissingText->DisplayText().contains("Die Bezeichnung 1 fehlt."));
    Type(f->s3, "Neu");
    Type(f->s5, "");
    EXPECT_FALSE(f->Fok->isEnabled());   // neither article nor order number
    EXPECT_TRUE(f->MissingText->DisplayText().contains("Die Artikelnummer oder Bestellnummer fehlt."));
    Type(f->s6, "B-1");
    EXPECT_TRUE(f->Fok->isEnabled());
    Type(f->s5, "DUP");
    Boxes boxes;
    boxes.answers = {false};
    f->FokClick();
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].contains("<B>10* </B>")) << boxes.texts[0].toStdString();   // its own record does not count
    EXPECT_EQ(f->Result(), -1);

    f = OpenNew();
    widgetkit::ShowOffscreen(f);
    f->activateWindow();
    (void)QTest::qWaitForWindowActive(f, widgetkit::kStateWaitMs);
    Type(f->s3, "Neu");
    Type(f->s5, "DUP");
    boxes.texts.clear();
    boxes.answers = {false};
    f->FokClick();
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].contains("<B>11* </B>"));
    EXPECT_EQ(f->focusWidget(), f->s5);
}

TEST_F(ArticleEditor, DeletedAndRefusedSaves)
{
    // the lock of another workstation: ArticleEditorOn below
    const int id = AddArticle("A-1");
    Boxes boxes;
    // deleted meanwhile
    TFArtAppend* f = Open(2);
    Type(f->s3, "Weg");
    {
        db::DbConnection other;
        other.Open(db.folder.path());
        db::SqlTable t(&other, suitetables::kArticleTable);
        t.Open();
        ASSERT_TRUE(t.Locate("ID", id));
        t.Delete();
    }
    boxes.texts.clear();
    f->FokClick();
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].contains("gelöscht"));
    EXPECT_EQ(articles->RecordCount(), 0);

    // type 1 without the lock state for an insert
    AddArticle("A-2");
    LoadPartFromDataSet(article, *articles, false, true);
    form.reset(CreateForm<TFArtAppend>(&article, articles.get(), std::function<void(bool)>(), 0, 1));
    form->LoadArticle();
    boxes.texts.clear();
    form->FokClick();
    ASSERT_EQ(boxes.texts.size(), 2);   // the number is taken (answered "Ja"), then the lock
    EXPECT_TRUE(boxes.texts[1].contains("gesperrt"));
    EXPECT_EQ(articles->RecordCount(), 1);
}

TEST_F(ArticleEditor, LongTextOfANewArticleAndAReadOnlyRoot)
{
    GetTorvelSettings().ArticleNumberTemplate = "ART-[z:5]";
    TFArtAppend* f = OpenNew();
    Type(f->s3, "Mit Langtext");
    f->LongTextFile = TOrderL2Data::NewTempFileName();
    testsupport::WriteFile(f->LongTextFile, "Hallo");
    f->LongTextState = 2;
    // a folder in the place of the long-text file makes step 6 fail after the post
    const QString root = GetPartsRootFolder(db.folder.path());
    ASSERT_TRUE(QDir().mkpath(root + "/1.RVF"));
    Boxes boxes;
    f->FokClick();
    QDir(root + "/1.RVF").removeRecursively();
    ASSERT_FALSE(boxes.texts.isEmpty());
    EXPECT_EQ(f->Result(), -1);
    EXPECT_EQ(f->windowTitle(), "Artikel bearbeiten");
    EXPECT_EQ(articles->RecordCount(), 1);
    EXPECT_TRUE(QFileInfo::exists(f->LongTextFile));

    boxes.texts.clear();
    f->FokClick();
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
    EXPECT_EQ(f->Result(), 1);
    EXPECT_EQ(articles->RecordCount(), 1);
    EXPECT_EQ(testsupport::ReadFile(root + "/1.RVF"), "Hallo");

    // state 3 deletes the file; closing leaves no working copy
    f = Open(2);
    const QString copy = TOrderL2Data::NewTempFileName();
    testsupport::WriteFile(copy, "x");
    f->LongTextFile = copy;
    f->LongTextState = 3;
    f->FokClick();
    EXPECT_FALSE(QFileInfo::exists(root + "/1.RVF"));
    form.reset();
    EXPECT_FALSE(QFileInfo::exists(copy));
}

// A long text written in "&Langtext" is stored only with the article: Esc asks
// before it is dropped, "Ja" saves it, "Nein" closes without saving.
TEST_F(ArticleEditor, EscAfterALongTextEditAsksToSave)
{
    RegisterLongTextEditors();
    const int id = AddArticle("A-1");
    const QString stored = TOrderL2Data::RVFFileNameIn(GetPartsRootFolder(db.folder.path()), QString::number(id));
    const auto writeLongText = [&](TFArtAppend* f, const QString& text) {
        SetModalFormHook([&](TForm* form) -> std::optional<int> {
            auto* editor = qobject_cast<TDefaultLongTextEditor*>(form);
            if (!editor)
                return std::nullopt;
            QTimer::singleShot(0, editor, [editor, text] {
                widgetkit::TypeText(editor->RV, text);
                widgetkit::MouseClick(editor->FOK, QPoint(10, 10));
                if (editor->isVisible())
                    editor->done(mrCancel);
            });
            return std::nullopt;
        });
        widgetkit::MouseClick(f->FPartL2, QPoint(10, 10));
        SetModalFormHook({});
    };
    const struct Case {
        const char* what;
        bool answer;
        bool saved;
    } cases[] = {
        {"Ja saves the article with its long text", true, true},
        {"Nein closes without saving", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(stored);
        articles->Refresh();
        ASSERT_TRUE(articles->Locate("ID", id));
        TFArtAppend* f = Open(2);
        writeLongText(f, "Langtext");
        EXPECT_EQ(f->LongTextState, 2);
        Boxes boxes;
        boxes.answers = {c.answer};
        QTest::keyClick(f->s3, Qt::Key_Escape);
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts[0].contains("Der Langtext wurde geändert.")) << boxes.texts[0].toStdString();
        EXPECT_FALSE(f->isVisible());
        if (c.saved)
            EXPECT_EQ(f->Result(), id);
        else
            EXPECT_EQ(f->ModalResult(), mrCancel);
        EXPECT_EQ(QFileInfo::exists(stored), c.saved);
    }
}

// "Speichern" in the long text of an article with a picture asks whether it becomes the
// article's picture: "Ja" takes it, "Nein" saves the text without it, Esc ("Abbrechen")
// saves nothing and leaves the user writing in the text at the caret.
TEST_F(ArticleEditor, EscAtTheArticlePictureQuestionGoesBackToTheText)
{
    RegisterLongTextEditors();
    const struct Case {
        const char* answer;
        bool saved;
        bool picture;
    } cases[] = {{"Ja", true, true}, {"Nein", true, false}, {"Abbrechen", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        AddArticle(QString::fromLatin1("B-%1").arg(c.answer));
        TFArtAppend* f = Open(2);
        QStringList asked;
        SetMessageBoxHook([&](const TMessageBoxRequest& r) {
            asked << r.text;
            TMessageBoxAnswer a;
            a.text = QString::fromLatin1(c.answer);
            a.accepted = a.text == QLatin1String("Ja");
            return a;
        });
        bool open = false;
        QWidget* focusAfter = nullptr;
        QString textAfter;
        SetModalFormHook([&](TForm* form) -> std::optional<int> {
            auto* editor = qobject_cast<TDefaultLongTextEditor*>(form);
            if (!editor)
                return std::nullopt;
            QTimer::singleShot(0, editor, [&, editor] {
                widgetkit::TypeText(editor->RV, QStringLiteral("AB"));
                QTextCursor caret = editor->RV->textCursor();
                QTextImageFormat picture;
                picture.setName(AddPictureResource(editor->RV->document(), widgetkit::FilledPng(QSize(20, 10), Qt::red)));
                caret.insertImage(picture);
                caret.setPosition(1);
                editor->RV->setTextCursor(caret);
                widgetkit::MouseClick(editor->FOK, QPoint(10, 10));
                widgetkit::ProcessEvents();
                open = editor->isVisible();
                if (!open)
                    return;
                focusAfter = QApplication::focusWidget();
                QTest::keyClick(focusAfter ? focusAfter : editor, Qt::Key_X);
                textAfter = editor->RV->toPlainText();
                editor->RV->document()->setModified(false);
                editor->done(mrCancel);
            });
            return std::nullopt;
        });
        widgetkit::MouseClick(f->FPartL2, QPoint(10, 10));
        SetModalFormHook({});
        SetMessageBoxHook({});
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_TRUE(asked.first().contains(QStringLiteral("als Artikelbild hinterlegt")));
        EXPECT_EQ(f->LongTextState, c.saved ? 2 : 0);
        EXPECT_EQ(!article.Picture.isEmpty(), c.picture);
        EXPECT_EQ(open, !c.saved);
        if (!c.saved) {
            ASSERT_TRUE(focusAfter);
            EXPECT_EQ(focusAfter->objectName(), QStringLiteral("RV"));
            EXPECT_TRUE(textAfter.startsWith(QStringLiteral("AxB"))) << textAfter.toStdString();
        }
    }
}

TEST_F(ArticleEditor, PicturesByTheirStreamSize)
{
    struct Case { int w, h; int kind; };
    // 24-bit BMP: 54 header bytes and rows padded to 4 bytes: 99,998 and 100,054 bytes
    for (const Case c : {Case{41, 806, 1}, Case{333, 100, 2}}) {
        QImage image(c.w, c.h, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        int kind = -1;
        const QByteArray stream = TFArtAppend::PictureStreamFor(image, kind);
        EXPECT_EQ(kind, c.kind) << c.w;
        if (kind == 2)
            EXPECT_TRUE(stream.startsWith("\xFF\xD8"));
    }
    const QImage noise = NoiseImage();
    int kind = -1;
    EXPECT_TRUE(TFArtAppend::PictureStreamFor(noise, kind).isEmpty());
    EXPECT_EQ(kind, 0);
}

TEST_F(ArticleEditor, DropsUnitsAndKeys)
{
    AddArticle("A-1");
    GetTorvelSettings().Units = {"Stk", "Karton", "Gebinde"};
    TFArtAppend* f = Open(2);
    Boxes boxes;
    EXPECT_TRUE(f->DropText("  Profil  ", f->s3->geometry().center()));
    EXPECT_EQ(f->s3->text(), "Profil");
    EXPECT_TRUE(f->DropText("1234567A", f->EAN->geometry().center()));
    EXPECT_EQ(boxes.texts, QStringList{PrepareBoxText("<b>EAN-8 oder EAN-13 kann nur Zahlen enthalten.")});
    EXPECT_TRUE(f->DropText(QString(1000000, 'x') + QChar(0) + "y", f->s4->geometry().center()));
    EXPECT_EQ(f->s4->text().size(), 20000);
    f->s8->SetReadOnly(true);
    EXPECT_FALSE(f->DropText("5", f->s8->geometry().center()));
    EXPECT_FALSE(f->DropText("5", QPoint(2, 2)));

    f->s2->setText("Stk");
    for (const auto& [unit, result] : {std::pair{"Karton", "10 Karton[10Stk]"}, std::pair{"Gebinde", "10 Gebinde[10Stk]"}}) {
        f->VPE->setText("10 Karton");
        boxes.inputs = {QString::number(GetTorvelSettings().Units.indexOf(unit))};
        f->ImproveUnitText();
        EXPECT_EQ(f->VPE->text(), result);
    }

    // keys: Down and Up wrap between the last info field and the group; Enter jumps
    f->Info[4]->setFocus();
    widgetkit::ProcessEvents();
    QTest::keyClick(f->Info[4], Qt::Key_Down);
    EXPECT_TRUE(f->s1->hasFocus());
    QTest::keyClick(f->s1, Qt::Key_Up);
    EXPECT_TRUE(f->Info[4]->hasFocus());
    f->s6->setFocus();
    QTest::keyClick(f->s6, Qt::Key_Return);
    EXPECT_TRUE(f->s7->hasFocus());
    f->s12->setFocus();
    QTest::keyClick(f->s12, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(f->s11->hasFocus());
    QTest::keyClick(f->s11, Qt::Key_F7);
    EXPECT_TRUE(f->DAutoCalcType->hasFocus());

    // F2 in the EAN field checks it; F8 opens the large text window on the article text
    f->EAN->setText("4006381333931");
    f->EAN->setFocus();
    boxes.texts.clear();
    QTest::keyClick(f->EAN, Qt::Key_F2);
    EXPECT_EQ(boxes.texts, QStringList{PrepareBoxText("<b>Ihre Eingabe ist wahrscheinlich ein Barcode!")});
    RegisterFullMemoClasses();
    QString memoCaption;
    SetModalFormHook([&](TForm* w) -> std::optional<int> {
        memoCaption = QString::fromLatin1(w->metaObject()->className());
        return mrCancel;
    });
    QTest::keyClick(f->EAN, Qt::Key_F8);
    SetModalFormHook({});
    EXPECT_EQ(memoCaption, "TFMemoAdrFullform");

    // Esc with the pending question asks it; "Abbrechen" keeps the window and the question,
    // "Nein" closes
    f->PendingQuestion = "Jetzt speichern?";
    boxes.texts.clear();
    boxes.answers = {false, false};
    boxes.inputs = {"Abbrechen", "Nein"};
    QTest::keyClick(f->s3, Qt::Key_Escape);
    EXPECT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(f->isVisible());
    QTest::keyClick(f->s3, Qt::Key_Escape);
    EXPECT_EQ(boxes.texts.size(), 2);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->ModalResult(), mrCancel);
}

// Letters and digits typed into the closed group, unit or tax combo open its list; a list's value
// changes only by the item the user takes (Enter), Esc leaves the value that stood before, and
// the unit keeps what is typed into it.
TEST_F(ArticleEditor, TypedKeysOpenTheClosedCombosListsAndTakeNothingUnchosen)
{
    const int id = AddArticle("A-1");
    GetTorvelSettings().Units = {"Stk", "Karton", "Gebinde"};
    TFArtAppend* f = Open(2);
    ASSERT_EQ(f->s7->text(), "19,00");
    const QString gross = f->s11->text();
    const auto typeKeys = [](QWidget* w, const char* keys) {
        for (const char* k = keys; *k; ++k)
            QTest::keyClick(w, *k);
        Settle();
    };

    // a price typed into the tax rate after Tab from the order number: the list opens, the rate stays
    f->s6->setFocus();
    Settle();
    widgetkit::KeyClick(f->s6, Qt::Key_Tab);
    Settle();
    ASSERT_TRUE(f->s7->hasFocus());
    typeKeys(f->s7, "1");
    EXPECT_TRUE(f->s7->IsOpen());
    EXPECT_EQ(f->s7->text(), "19,00");
    typeKeys(f->s7, "2,50");
    widgetkit::KeyClick(f->s7, Qt::Key_Down);
    Settle();
    EXPECT_TRUE(f->s7->IsOpen());
    EXPECT_EQ(f->s7->text(), "19,00");
    EXPECT_EQ(f->s11->text(), gross);
    widgetkit::KeyClick(f->s7, Qt::Key_Escape);
    Settle();
    EXPECT_FALSE(f->s7->IsOpen());
    EXPECT_TRUE(f->isVisible());   // Esc took only the list
    EXPECT_EQ(f->s7->text(), "19,00");
    EXPECT_EQ(f->s11->text(), gross);

    // the group likewise
    const QString group = f->s1->text();
    f->s1->setFocus();
    Settle();
    typeKeys(f->s1, "e");
    EXPECT_TRUE(f->s1->IsOpen());
    EXPECT_EQ(f->s1->text(), group);
    widgetkit::KeyClick(f->s1, Qt::Key_Escape);
    Settle();
    EXPECT_FALSE(f->s1->IsOpen());
    EXPECT_EQ(f->s1->text(), group);

    // the unit takes free text: the typed letters stand, Enter takes them, Esc puts back the text
    // from before the list opened
    f->s2->setFocus();
    Settle();
    typeKeys(f->s2, "Kiste");
    EXPECT_TRUE(f->s2->IsOpen());
    EXPECT_EQ(f->s2->text(), "Kiste");
    widgetkit::KeyClick(f->s2, Qt::Key_Return);
    Settle();
    EXPECT_FALSE(f->s2->IsOpen());
    EXPECT_EQ(f->s2->text(), "Kiste");
    f->s2->selectAll();
    typeKeys(f->s2, "G");
    EXPECT_TRUE(f->s2->IsOpen());
    EXPECT_TRUE(f->s2->text().startsWith("G")) << f->s2->text().toStdString();
    widgetkit::KeyClick(f->s2, Qt::Key_Escape);
    Settle();
    EXPECT_FALSE(f->s2->IsOpen());
    EXPECT_EQ(f->s2->text(), "Kiste");

    // a digit, then Enter takes the item the list marks
    f->s7->setFocus();
    Settle();
    typeKeys(f->s7, "0");
    ASSERT_TRUE(f->s7->IsOpen());
    EXPECT_EQ(f->s7->text(), "19,00");
    widgetkit::KeyClick(f->s7, Qt::Key_Return);
    Settle();
    EXPECT_FALSE(f->s7->IsOpen());
    EXPECT_EQ(f->s7->text(), "07,00");
    EXPECT_EQ(f->s11->text(), "21,40");
    SaveAs(f, id);
    EXPECT_EQ(articles->FieldByName("MWST")->AsFloat(), 7.0);
    EXPECT_EQ(articles->FieldByName("EINH")->AsString(), "Kiste");
    EXPECT_EQ(articles->FieldByName("GRUP")->AsInteger(), 0);
}

TEST_F(ArticleEditor, EntryThroughTheModalHelper)
{
    AddArticle("A-1");
    LoadPartFromDataSet(article, *articles, false, true);
    QString caption;
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* f = qobject_cast<TFArtAppend*>(form);
        if (!f)
            return std::nullopt;
        caption = f->windowTitle() + "|" + f->Fok->Caption();
        f->s3->setText("Über den Helfer");
        f->FokClick();
        return f->ModalResult();
    });
    EXPECT_EQ(EditArticle(false, &article, articles.get(), false, 0, {}, 1, 2), 1);
    EXPECT_EQ(caption, "Artikel bearbeiten|&Übernehmen");
    articles->Refresh();
    EXPECT_EQ(articles->FieldByName("BZK")->AsString(), "Über den Helfer");

    TPartClass copy;
    copy.Reset(*GetTorvelSettings().PriceGroups, false, true);
    ASSERT_TRUE(GetTorvelSettings().PrinterDef);
    GetTorvelSettings().PrinterDef->NewArtlager = false;
    copy.LAART = true;
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* f = qobject_cast<TFArtAppend*>(form);
        caption = f->windowTitle() + "|" + f->Fok->Caption() + "|" + f->s7->text() + "|"
                  + (f->s12->isChecked() ? "1" : "0");
        return mrCancel;
    });
    EXPECT_EQ(EditArticle(false, &copy, articles.get(), false, 0, {}, 0, 0), -1);
    EXPECT_EQ(caption, "Artikel anlegen|&Anlegen|19,00|0");
    GetTorvelSettings().PrinterDef->NewArtlager = true;
}

TEST_F(ArticleEditor, PasteArticleAndNumberCopies)
{
    AddArticle("A-1");
    AddArticle("A-2");
    articles->Append();
    for (const auto& [field, text] : {std::pair{"ARTN", "K-3"}, std::pair{"BSTN", "B-3"}, std::pair{"BZK", "Kabel"},
                                      std::pair{"BZL", "rot"}, std::pair{"EINH", "m"}, std::pair{"EAN", "96385074"},
                                      std::pair{"MEM", "Meterware"}})
        articles->FieldByName(field)->SetAsString(text);
    articles->FieldByName("VKEU")->SetAsFloat(3);
    articles->FieldByName("MWST")->SetAsFloat(19);
    articles->Post();
    CopyArticleToClipboard(*articles, 0);

    TFArtAppend* f = OpenNew();
    f->PasteArticle();
    EXPECT_EQ(f->s3->text(), "Kabel");
    EXPECT_EQ(f->s4->text(), "rot");
    EXPECT_EQ(f->s5->text(), "K-3");
    EXPECT_EQ(f->s6->text(), "B-3");
    EXPECT_EQ(f->s2->text(), "m");
    EXPECT_EQ(f->EAN->text(), "96385074");
    EXPECT_EQ(article.Memo, QStringList{"Meterware"});
    EXPECT_EQ(ReadNumberText(f->s10->text()), 3);
    EXPECT_EQ(f->s11->text(), "3,57");

    // float edits copy and paste plain numbers
    f->PopupMenu->SetPopupComponent(f->s8);
    f->s8->setText("12,50");
    f->PopupMenu->ItemClick(f->PopupMenu->CopyItem());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "12,5");
    QGuiApplication::clipboard()->setText(" 7,25 ");
    f->PopupMenu->ItemClick(f->PopupMenu->PasteItem());
    EXPECT_EQ(f->s8->text(), "7,25");
    QGuiApplication::clipboard()->setText("abc");
    f->PopupMenu->ItemClick(f->PopupMenu->PasteItem());
    EXPECT_EQ(f->s8->text(), "0");
}

TEST_F(ArticleEditor, ScannedDocumentsGoToTheArticlesFolder)
{
    GetTorvelSettings().ArticleNumberTemplate = "ART-[z:5]";
    TFArtAppend* f = OpenNew();
    widgetkit::ShowOffscreen(f);
    EXPECT_FALSE(f->fbprospekt->isVisible());   // no document window registered
    EXPECT_FALSE(f->fsprices->isVisible());
    form->hide();

    testsupport::TempFolder scans;
    const QString scan = testsupport::WriteFile(scans.file("scan.pdf"), "%PDF-1.4");
    RegisterClassAlias(&TFakeProspect::staticMetaObject, "TArtikelProspectClass");
    QString shownPath;
    SetModalFormHook([&](TForm* w) -> std::optional<int> {
        auto* channel = qobject_cast<TFTorvelChannel*>(w);
        shownPath = channel->ChannelText;
        channel->ChannelListText = scan + "\r\n" + scan + "\r\n";
        return mrOk;
    });
    widgetkit::ShowOffscreen(f);
    EXPECT_TRUE(f->fbprospekt->isVisible());
    f->fbprospekt->Click();
    UnregisterClass(&TFakeProspect::staticMetaObject);
    EXPECT_EQ(shownPath, QDir(db.folder.path()).filePath("Artikel/Gescannte Dokumente/"));
    EXPECT_EQ(f->ScannedDocuments, QStringList({scan, scan}));

    Type(f->s3, "Gescannt");
    Boxes boxes;
    f->FokClick();
    ASSERT_EQ(f->Result(), 1) << boxes.texts.join("|").toStdString();
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].startsWith("Es wurden Dokumente gescannt."));
    const QString folder = QDir(db.folder.path()).filePath("Artikel/Gescannte Dokumente/1");
    EXPECT_TRUE(QFileInfo::exists(folder + "/scan.pdf"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/scan[1].pdf"));
    articles->Refresh();
    EXPECT_EQ(TextToLines(articles->FieldByName("COLL1")->AsString()),
              QStringList({folder + "/scan.pdf", folder + "/scan[1].pdf"}));
    EXPECT_EQ(articles->FieldByName("ARTN")->AsString(), "ART-00001");
}

// Shift+F10 in the long text: every item of the context menu, the window's own list items
// too, has an Alt letter of its own, and that letter runs its item at once.
TEST_F(ArticleEditor, LongTextContextMenuLettersEachRunOneItem)
{
    RegisterLongTextEditors();
    AddArticle("A-1");
    TFArtAppend* f = Open(2);
    QMap<QString, QStringList> letters;
    QString numberingLetter;
    bool menuCame = false;
    bool numbered = false;
    SetModalFormHook([&](TForm* form) -> std::optional<int> {
        auto* editor = qobject_cast<TDefaultLongTextEditor*>(form);
        if (!editor)
            return std::nullopt;
        QTimer::singleShot(0, editor, [&, editor] {
            editor->activateWindow();
            (void)QTest::qWaitForWindowActive(editor, widgetkit::kStateWaitMs);
            editor->RV->setFocus();
            widgetkit::TypeText(editor->RV, QStringLiteral("Punkt"));
            // the menu runs its own loop: it is read and answered from inside; a letter that only
            // marked an item leaves it open, and the helper closes it
            menuCame = widgetkit::WithPopupMenu(
                [&] { QTest::keyClick(editor->windowHandle(), Qt::Key_F10, Qt::ShiftModifier); },
                [&](QMenu* menu) {
                    for (QAction* a : menu->actions())
                        if (a->isVisible() && !a->isSeparator()) {
                            const QString letter = QKeySequence::mnemonic(a->text()).toString();
                            letters[letter] << a->text();
                            if (QString(a->text()).remove(u'&') == QLatin1String("Nummerierung"))
                                numberingLetter = letter.right(1);
                        }
                    if (!numberingLetter.isEmpty())
                        QTest::keyClick(menu, numberingLetter.at(0).toLower().toLatin1());
                });
            widgetkit::ProcessEvents();
            numbered = editor->RV->textCursor().currentList() != nullptr;
            editor->RV->document()->setModified(false);
            editor->done(mrCancel);
        });
        return std::nullopt;
    });
    widgetkit::MouseClick(f->FPartL2, QPoint(10, 10));
    SetModalFormHook({});
    ASSERT_TRUE(menuCame);
    ASSERT_FALSE(letters.isEmpty());
    EXPECT_FALSE(letters.contains(QString())) << letters.value(QString()).join(" | ").toStdString();
    for (auto it = letters.cbegin(); it != letters.cend(); ++it)
        EXPECT_EQ(it->size(), 1) << it.key().toStdString() << ": " << it->join(" | ").toStdString();
    EXPECT_EQ(numberingLetter, QStringLiteral("N"));
    EXPECT_TRUE(numbered);
}

TEST_F(ArticleEditor, PictureOfferedByTheLongTextEditor)
{
    AddArticle("A-1");
    TFArtAppend* f = Open(2);
    auto encoded = [](const QImage& image) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    QImage small(41, 806, QImage::Format_RGB32);
    small.fill(Qt::red);
    Boxes boxes;
    boxes.answers = {false};
    f->TakePicture(encoded(small), "Bild übernehmen?");
    EXPECT_EQ(boxes.texts, QStringList{"Bild übernehmen?"});
    EXPECT_TRUE(article.Picture.isEmpty());
    f->TakePicture(encoded(small), "Bild übernehmen?");
    EXPECT_EQ(article.PictureKind, 1);
    EXPECT_TRUE(article.Picture.startsWith("BM"));
    EXPECT_EQ(f->FlBimg->Caption(), "&Bild bearbeiten");

    QImage large(333, 100, QImage::Format_RGB32);
    large.fill(Qt::blue);
    f->TakePicture(encoded(large), "Bild übernehmen?");
    EXPECT_EQ(article.PictureKind, 2);
    EXPECT_TRUE(article.Picture.startsWith("\xFF\xD8"));

    // a picture whose JPEG stays too large, bytes that are no picture and a JPEG of 3,000
    // scans (a pass over every block for each) are not offered
    const QImage noise = NoiseImage();
    boxes.texts.clear();
    f->TakePicture(encoded(noise), "Bild übernehmen?");
    f->TakePicture("kein Bild", "Bild übernehmen?");
    UseImageReaderLimit();   // as after any picture the program has read
    f->TakePicture(progressivejpeg::Make(800, 600, 3000), "Bild übernehmen?");
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_EQ(article.PictureKind, 2);
}

// A long text saved in its editor is stored only with the article, so closing asks. Esc in that
// question ("Abbrechen") goes back to the window with the name and the long text still there and
// the question still to come; "Nein" closes and stores nothing; "Ja" stores both. A "Ja" whose
// save does not complete (the name emptied) keeps the window and the question.
TEST_F(ArticleEditor, ClosingWithAnUnstoredLongTextDropsNothingUnasked)
{
    RegisterLongTextEditors();
    const auto storedLongText = [&](int id) {
        return QFileInfo::exists(TOrderL2Data::RVFFileNameIn(GetPartsRootFolder(db.folder.path()), QString::number(id)));
    };
    const auto storedName = [&](int id) {
        articles->Refresh();
        EXPECT_TRUE(articles->Locate("ID", id));
        return articles->FieldByName("BZK")->AsString();
    };
    const std::pair<Qt::Key, Qt::KeyboardModifiers> esc{Qt::Key_Escape, Qt::NoModifier},
        no{Qt::Key_N, Qt::AltModifier}, yes{Qt::Key_J, Qt::AltModifier};
    const struct Case {
        const char* what;
        QList<std::pair<Qt::Key, Qt::KeyboardModifiers>> answers;   // to the questions of the first and second Esc
        bool emptyName;   // the name emptied before the second Esc
        bool closed;
        bool stored;
    } cases[] = {
        {"Abbrechen, then Nein", {esc, no}, false, true, false},
        {"Abbrechen, then Ja", {esc, yes}, false, true, true},
        {"Ja with the name emptied, then Abbrechen", {yes, esc}, true, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int id = AddArticle(QStringLiteral("LT-%1").arg(++n));
        TFArtAppend* f = Open(2);
        EditLongText(f, QStringLiteral("Neuer Langtext"));
        ASSERT_EQ(f->LongTextState, 2);
        TypeAndTab(f->s3, QStringLiteral("Getippter Name"));
        if (c.emptyName)
            TypeAndTab(f->s3, QString());   // "Ja" then does not save: the name is missing
        KeyedBoxes boxes(c.answers);
        f->s3->setFocus();
        QTest::keyClick(f->s3, Qt::Key_Escape);
        Settle();
        ASSERT_TRUE(f->isVisible());
        EXPECT_EQ(f->s3->text(), c.emptyName ? QString() : QStringLiteral("Getippter Name"));
        EXPECT_EQ(f->LongTextState, 2);
        ASSERT_FALSE(boxes.texts.isEmpty());
        EXPECT_TRUE(boxes.texts[0].startsWith("Der Langtext wurde geändert.")) << boxes.texts[0].toStdString();
        EXPECT_TRUE(boxes.texts[0].contains("„Nein“ schließt das Fenster, ohne zu speichern")) << boxes.texts[0].toStdString();
        EXPECT_FALSE(storedLongText(id));
        EXPECT_EQ(storedName(id), "Schraube");

        // the second Esc asks again
        const qsizetype asked = boxes.texts.size();
        QTest::keyClick(f->s3, Qt::Key_Escape);
        Settle();
        ASSERT_EQ(boxes.texts.size(), asked + 1) << boxes.texts.join(u'|').toStdString();
        EXPECT_EQ(boxes.texts.last(), boxes.texts[0]);
        EXPECT_TRUE(boxes.keys.isEmpty());
        EXPECT_EQ(!f->isVisible(), c.closed);
        EXPECT_EQ(storedLongText(id), c.stored);
        EXPECT_EQ(storedName(id), c.stored ? "Getippter Name" : "Schraube");
        if (!c.closed) {
            EXPECT_EQ(f->LongTextState, 2);
            EXPECT_TRUE(f->isVisible());
        }
        form.reset();
    }
}

// Another workstation stores a field the user changed too: "Übernehmen" names the values as
// loaded, as stored and as typed the way the fields show them (decimal comma, thousands points).
TEST_F(ArticleEditor, AConflictNamesEveryValueAsItsFieldShowsIt)
{
    struct Case {
        const char* field;
        const char* typed;
        const char* column;
        QVariant other;
        const char* named;
    } cases[] = {
        {"s9", "*1,5", "CFAC", EncodeFactor("*2,5"), "<b>Kalkfaktor</b> wurde von *2,00 auf *2,50 geändert; Ihre Eingabe: *1,50"},
        {"s9", "+1250", "CFAC", EncodeFactor("*3"), "<b>Kalkfaktor</b> wurde von *2,00 auf *3,00 geändert; Ihre Eingabe: +1250,00"},
        {"Weight", "1234,5", "WEIGHT", QStringLiteral("2,25"),
         "<b>Gewicht(kg)</b> wurde von (leer) auf 2,250 geändert; Ihre Eingabe: 1.234,500"},
        {"MinStock", "2000", "FLAGA", 1500, "<b>Mindestbestand</b> wurde von 0 auf 1500 geändert; Ihre Eingabe: 2000"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        const int id = AddArticle(QStringLiteral("K-%1").arg(++n));
        TFArtAppend* f = Open(2);
        TypeAndTab(f->findChild<QLineEdit*>(c.field), QString::fromUtf8(c.typed));
        db::Query(db.conn, QStringLiteral("UPDATE ArtikelMain SET %1 = ? WHERE ID = ?").arg(QString::fromLatin1(c.column)))
            .Bind(c.other)
            .Bind(id)
            .Exec();
        Boxes boxes;
        boxes.answers = {false};
        QTest::mouseClick(f->Fok, Qt::LeftButton);
        Settle();
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts[0].contains("wurde inzwischen in einem anderen Fenster oder an einem anderen Arbeitsplatz geändert"))
            << boxes.texts[0].toStdString();
        EXPECT_TRUE(boxes.texts[0].contains(QString::fromUtf8(c.named))) << boxes.texts[0].toStdString();
        EXPECT_EQ(f->Result(), -1);
    }
}

// Two workstations on one article's long text: the one that saves second is asked when it
// changed the text too ("Ja" writes its own, "Nein" keeps the other's and stores the rest,
// "Abbrechen" stores nothing) and keeps the other's text when it only read its own copy.
TEST_F(ArticleEditor, ALongTextStoredElsewhereMeanwhileIsNotWrittenOverUnasked)
{
    RegisterLongTextEditors();
    const auto storedText = [&](int id) {
        TAddMessage header;
        QTextDocument doc;
        const QString file = TOrderL2Data::RVFFileNameIn(GetPartsRootFolder(db.folder.path()), QString::number(id));
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return QStringLiteral("(keine Datei)");
        ReadLongTextBytes(in.readAll(), header, &doc);
        return doc.toPlainText();
    };
    const struct Case {
        const char* what;
        const char* typedHere;   // empty: only read here; "-": deleted here
        const char* answer;      // to the question, none when it must not ask
        const char* stored;      // the long text stored in the end
        bool saved;              // the name typed here is stored
    } cases[] = {
        {"changed here, Ja writes it", "Text von hier", "Ja", "Text von hier", true},
        {"changed here, Nein keeps the other's", "Text von hier", "Nein", "Text von dort", true},
        {"changed here, Abbrechen stores nothing", "Text von hier", "Abbrechen", "Text von dort", false},
        {"only read here: the other's stays, no question", "", nullptr, "Text von dort", true},
        {"deleted here, Ja deletes the other's", "-", "Ja", "(keine Datei)", true},
        {"deleted here, Nein keeps the other's", "-", "Nein", "Text von dort", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int id = AddArticle(QStringLiteral("L-%1").arg(++n));
        {
            TL2Document doc;
            QTextCursor(&doc).insertText(QStringLiteral("Alter Langtext"));
            testsupport::WriteFile(TOrderL2Data::RVFFileNameIn(GetPartsRootFolder(db.folder.path()), QString::number(id)),
                                   LongTextFileBytes(nullptr, &doc));
        }
        TFArtAppend* f = Open(2);
        EditLongText(f, QString::fromUtf8(c.typedHere));
        ASSERT_EQ(f->LongTextState, !*c.typedHere ? 0 : *c.typedHere == '-' ? 3 : 2);

        // the other workstation opens the same article's long text, writes and stores it
        db::SqlTable otherTable(&db.conn, suitetables::kArticleTable);
        otherTable.Open();
        ASSERT_TRUE(otherTable.Locate("ID", id));
        TPartClass otherArticle;
        LoadPartFromDataSet(otherArticle, otherTable, false, true);
        {
            std::unique_ptr<TFArtAppend> other(
                CreateForm<TFArtAppend>(&otherArticle, &otherTable, std::function<void(bool)>(), 1, 2));
            other->LoadArticle();
            widgetkit::ShowOffscreen(other.get());
            other->activateWindow();
            (void)QTest::qWaitForWindowActive(other.get(), widgetkit::kStateWaitMs);
            EditLongText(other.get(), QStringLiteral("Text von dort"));
            Boxes none;
            QTest::mouseClick(other->Fok, Qt::LeftButton);
            Settle();
            ASSERT_EQ(other->Result(), id) << none.texts.join(u'|').toStdString();
        }
        ASSERT_EQ(storedText(id), QStringLiteral("Text von dort"));

        f->activateWindow();
        (void)QTest::qWaitForWindowActive(f, widgetkit::kStateWaitMs);
        TypeAndTab(f->s3, QStringLiteral("Hier benannt"));
        Boxes boxes;
        if (c.answer) {
            boxes.answers = {QString::fromLatin1(c.answer) == QLatin1String("Ja")};
            boxes.inputs = {QString::fromLatin1(c.answer)};
        }
        QTest::mouseClick(f->Fok, Qt::LeftButton);
        Settle();
        if (c.answer) {
            ASSERT_EQ(boxes.texts.size(), 1);
            // the second editor is a window of this program: the question names both places
            EXPECT_TRUE(boxes.texts[0].contains("Der Langtext des Artikels wurde inzwischen an anderer Stelle "
                                                "geändert</b> (in einem anderen Fenster oder an einem anderen "
                                                "Arbeitsplatz)."))
                << boxes.texts[0].toStdString();
        } else {
            EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'|').toStdString();
        }
        EXPECT_EQ(storedText(id), QString::fromUtf8(c.stored));
        EXPECT_EQ(f->Result(), c.saved ? id : -1);
        articles->Refresh();
        ASSERT_TRUE(articles->Locate("ID", id));
        EXPECT_EQ(articles->FieldByName("BZK")->AsString(), c.saved ? QStringLiteral("Hier benannt")
                                                                     : QStringLiteral("Schraube"));
        form.reset();
    }
}

// The lock of another workstation on both servers: the message, the values kept, and
// after the release one edit that keeps the other's change.
class ArticleEditorOn : public testsupport::BothServers {
protected:
    // The suite's tables, with one price group and its factor in the settings.
    static void MakeSuiteTables(db::DbConnection& conn)
    {
        suitetables::CreateSuiteTables(conn);
        db::SqlTable setup(&conn, suitetables::kSettingsTable);
        setup.Open();
        for (const auto& [ident, memo] : {std::pair{650, "Schrauben"}, std::pair{651, "*2"}}) {
            setup.Append();
            setup.FieldByName("Ident")->SetAsInteger(ident);
            setup.FieldByName("MemoItem")->SetAsString(memo);
            setup.Post();
        }
        GetTorvelSettings().LoadFromTable(setup);
        GetTorvelSettings().SettingsTable = nullptr;
    }
    void TearDown() override
    {
        GetTorvelSettings().SettingsTable = nullptr;
        BothServers::TearDown();
    }
    // The article "Alt" (A-12) appended to the open `articles`; its ID.
    static int AddOldArticle(db::SqlTable& articles)
    {
        articles.Append();
        articles.FieldByName("BZK")->SetAsString("Alt");
        articles.FieldByName("ARTN")->SetAsString("A-12");
        articles.FieldByName("MWST")->SetAsFloat(19);
        articles.Post();
        return articles.FieldByName("ID")->AsInteger();
    }
    // Types into the field as a user does and leaves it with Tab.
    static void TypeAndTab(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        widgetkit::ProcessEvents();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        widgetkit::KeyClick(edit, Qt::Key_Tab);
        widgetkit::ProcessEvents();
    }
    // A new article's window over `articles`, shown and active.
    static std::unique_ptr<TFArtAppend> ShowNewArticle(TPartClass& article, db::SqlTable& articles)
    {
        article.Reset(*GetTorvelSettings().PriceGroups, false, true);
        article.MWST = 19;
        auto form = std::make_unique<TFArtAppend>(&article, &articles, nullptr, 0, 0);
        form->LoadArticle();
        widgetkit::ShowOffscreen(form.get());
        form->activateWindow();
        (void)QTest::qWaitForWindowActive(form.get(), widgetkit::kStateWaitMs);
        return form;
    }
};

TEST_P(ArticleEditorOn, LockOfAnotherWorkstation)
{
    db::DbConnection conn;
    open(conn);
    MakeSuiteTables(conn);
    db::SqlTable articles(&conn, suitetables::kArticleTable);
    articles.Open();
    const int id = AddOldArticle(articles);
    TPartClass article;
    LoadPartFromDataSet(article, articles, false, true);
    TFArtAppend form(&article, &articles, {}, 1, 2);
    form.LoadArticle();
    form.s3->setText("Neu");

    db::DbConnection other;
    open(other);
    db::SqlTable holder(&other, suitetables::kArticleTable);
    holder.Open();
    ASSERT_TRUE(holder.Locate("ID", id));
    holder.Edit();
    holder.FieldByName("SRNS")->SetAsString("S1");
    Boxes boxes;
    form.FokClick();
    EXPECT_EQ(boxes.texts, QStringList{PrepareBoxText(
        "<B><FONT size=\"8\"><FONT color=\"#FF0000\">Der Zugriff auf die angegebenen Daten ist im Augenblick "
        "gesperrt.</FONT></B><BR><BR>Wahrscheinlich greift ein anderer Benutzer auf diese Daten gerade zu.<BR>"
        "Warten Sie einen Augenblick, und wiederholen dann den Vorgang.</FONT><BR>")});
    EXPECT_EQ(form.Result(), -1);
    EXPECT_EQ(form.s3->text(), "Neu");
    EXPECT_EQ(articles.State(), db::DataSetState::Browse);

    holder.Post();
    boxes.texts.clear();
    form.FokClick();
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_EQ(form.Result(), id);
    db::SqlTable check(&other, suitetables::kArticleTable);
    check.Open();
    ASSERT_TRUE(check.Locate("ID", id));
    EXPECT_EQ(check.FieldByName("BZK")->AsString(), "Neu");
    EXPECT_EQ(check.FieldByName("SRNS")->AsString(), "S1");
    EXPECT_EQ(articles.FieldByName("ID")->AsInteger(), id);
}

// "Übernehmen" while the server is away stores nothing: its box leads with that, without
// "Möglicher Fehler", and the server's socket folder in the reason stays on one line.
TEST_P(ArticleEditorOn, ASaveWhileTheServerIsAwaySaysFirstThatNothingWasStored)
{
    if (GetParam() != testsupport::DbBackend::PostgreSQL)
        GTEST_SKIP() << "the local server does not go away";
    db::DbConnection conn;
    open(conn);
    MakeSuiteTables(conn);
    db::SqlTable articles(&conn, suitetables::kArticleTable);
    articles.Open();
    const int id = AddOldArticle(articles);
    TPartClass article;
    LoadPartFromDataSet(article, articles, false, true);
    TFArtAppend form(&article, &articles, {}, 1, 2);
    form.LoadArticle();
    form.s3->setText("Neu");
    db::DbConnection admin;
    open(admin);
    Boxes boxes;
    {
        testsupport::ServerAway away(admin, {&conn});
        form.FokClick();
    }
    EXPECT_EQ(form.Result(), -1);
    ASSERT_EQ(boxes.texts.size(), 1);
    const QString text = boxes.texts[0];
    EXPECT_TRUE(text.startsWith("<b>Der Artikel wurde nicht gespeichert")) << text.toStdString();
    EXPECT_FALSE(text.contains("Möglicher Fehler")) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("\\(Server <nobr>/[^<\\s]+</nobr> Port"))) << text.toStdString();
    EXPECT_EQ(db::Query(admin, "SELECT \"BZK\" FROM \"ArtikelMain\" WHERE \"ID\" = ?").Bind(id).Scalar().toString(), "Alt");
}

// "Übernehmen" whose session stops answering as its save begins (its server process stopped, the
// server itself up) shows the wait cursor, gives the session up after the set wait and says that
// the article was not stored; the input stays. Once the process ran again, nothing of it is
// stored, and the next "Übernehmen" stores the input with what was typed since, without a question.
TEST_P(ArticleEditorOn, ASaveWhoseSessionDoesNotAnswerIsGivenUpAfterTheWait)
{
    if (GetParam() != testsupport::DbBackend::PostgreSQL)
        GTEST_SKIP() << "the local server has no session of its own";
    const testsupport::AnswerWaitOf wait("1,5");
    db::DbConnection conn;
    open(conn);
    MakeSuiteTables(conn);
    db::SqlTable articles(&conn, suitetables::kArticleTable);
    articles.Open();
    const int id = AddOldArticle(articles);
    const auto shown = [&](TPartClass& article) {
        EXPECT_TRUE(articles.Locate("ID", id));
        LoadPartFromDataSet(article, articles, false, true);
        auto form = std::make_unique<TFArtAppend>(&article, &articles, nullptr, 1, 2);
        form->LoadArticle();
        widgetkit::ShowOffscreen(form.get());
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get(), widgetkit::kStateWaitMs));
        return form;
    };
    // a first save of the name: the session knows the table, so the write is the next save's first step
    TPartClass first;
    {
        const std::unique_ptr<TFArtAppend> before = shown(first);
        TypeAndTab(before->s3, "Mittel");
        Boxes none;
        QTest::mouseClick(before->Fok, Qt::LeftButton);
        ASSERT_EQ(before->Result(), id) << none.texts.join("|").toStdString();
    }
    TPartClass article;
    const std::unique_ptr<TFArtAppend> shownForm = shown(article);
    TFArtAppend& form = *shownForm;
    TypeAndTab(form.s3, "Neu");
    db::DbConnection admin;
    open(admin);
    const auto stored = [&](const char* field) {
        return db::Query(admin, QString("SELECT \"%1\" FROM \"ArtikelMain\" WHERE \"ID\" = ?").arg(field))
            .Bind(id).Scalar().toString();
    };
    const qint64 pid = testsupport::SessionPid(conn);
    // without a limit the click would wait for the guard's SIGCONT, and then store
    constexpr int guardMs = 30000;
    std::optional<testsupport::StoppedSession> stopped;
    std::optional<QCursor> cursorWhileSent;
    // the process stops as the save begins
    db::DbConnection::SetPostHook([&] {
        cursorWhileSent = QGuiApplication::overrideCursor() ? *QGuiApplication::overrideCursor() : QCursor();
        if (!stopped)
            stopped.emplace(pid, guardMs);
    });
    Boxes boxes;
    {
        QElapsedTimer clicked;
        clicked.start();
        QTest::mouseClick(form.Fok, Qt::LeftButton);
        EXPECT_LT(clicked.elapsed(), guardMs);
        db::DbConnection::SetPostHook({});
        ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join("|").toStdString();
        const QString text = boxes.texts[0];
        EXPECT_TRUE(text.startsWith("<b>Der Artikel wurde nicht gespeichert.</b>")) << text.toStdString();
        EXPECT_TRUE(text.contains("1,5 Sekunden lang nicht geantwortet")) << text.toStdString();
        EXPECT_FALSE(boxes.goodNews.last());
        ASSERT_TRUE(cursorWhileSent.has_value());
        EXPECT_EQ(cursorWhileSent->shape(), Qt::WaitCursor);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(form.Result(), -1);
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.s3->text(), "Neu");
        EXPECT_EQ(stored("BZK"), "Mittel");   // nothing was written
        ASSERT_TRUE(stopped.has_value());
        stopped.reset();
    }
    // the process runs again and ends on the closed connection; nothing of the save went out
    testsupport::AwaitSessionEnd(admin, pid);
    ASSERT_EQ(stored("BZK"), "Mittel");

    boxes.texts.clear();
    TypeAndTab(form.s5, "A-13");
    QTest::mouseClick(form.Fok, Qt::LeftButton);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
    EXPECT_EQ(form.Result(), id);
    EXPECT_EQ(stored("BZK"), "Neu");
    EXPECT_EQ(stored("ARTN"), "A-13");
}

// "Übernehmen" while the session's server process is already stopped (the server itself up): the
// step before the write waits no longer than the set wait either, and nothing is stored.
TEST_P(ArticleEditorOn, ASaveWhoseSessionStoppedBeforeTheClickIsGivenUpAfterTheWait)
{
    if (GetParam() != testsupport::DbBackend::PostgreSQL)
        GTEST_SKIP() << "the local server has no session of its own";
    const testsupport::AnswerWaitOf wait("1,5");
    db::DbConnection conn;
    open(conn);
    MakeSuiteTables(conn);
    db::SqlTable articles(&conn, suitetables::kArticleTable);
    articles.Open();
    const int id = AddOldArticle(articles);
    ASSERT_TRUE(articles.Locate("ID", id));
    TPartClass article;
    LoadPartFromDataSet(article, articles, false, true);
    auto form = std::make_unique<TFArtAppend>(&article, &articles, nullptr, 1, 2);
    form->LoadArticle();
    widgetkit::ShowOffscreen(form.get());
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), widgetkit::kStateWaitMs));
    TypeAndTab(form->s3, "Neu");
    db::DbConnection admin;
    open(admin);
    constexpr int guardMs = 30000;
    Boxes boxes;
    {
        const testsupport::StoppedSession stopped(testsupport::SessionPid(conn), guardMs);
        QElapsedTimer clicked;
        clicked.start();
        QTest::mouseClick(form->Fok, Qt::LeftButton);
        EXPECT_LT(clicked.elapsed(), guardMs);
        ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join("|").toStdString();
        EXPECT_TRUE(boxes.texts[0].contains("1,5 Sekunden lang nicht geantwortet")) << boxes.texts[0].toStdString();
        EXPECT_EQ(form->Result(), -1);
        EXPECT_EQ(form->s3->text(), "Neu");
    }
    EXPECT_EQ(db::Query(admin, "SELECT \"BZK\" FROM \"ArtikelMain\" WHERE \"ID\" = ?").Bind(id).Scalar().toString(),
              "Alt");
}

// "Anlegen" of a new article whose session breaks as the server answers the COMMIT: the server
// stored it, so the window says that whether it was made is not known, keeps the input and asks
// for "Anlegen" again; that reads the article the insert made (no question about its own number,
// no second article) and stores what was typed since as a change of it. A session that broke
// before the COMMIT stored nothing: the window says so, and the next "Anlegen" makes the article.
TEST_P(ArticleEditorOn, ANewArticleWhoseCommitAnswerWasLostIsReadBackOnce)
{
    if (GetParam() != testsupport::DbBackend::PostgreSQL)
        GTEST_SKIP() << "the local server has no session to lose";
    testsupport::CommitCut relay;
    ASSERT_EQ(relay.error(), "");
    db::DbConnection conn, other;
    open(conn);
    open(other);
    MakeSuiteTables(conn);
    // every stored article of the number: "ID BZK"
    const auto stored = [&] {
        db::SqlTable check(&other, suitetables::kArticleTable);
        check.Open();
        QStringList rows;
        for (check.First(); !check.Eof(); check.Next())
            if (check.FieldByName("ARTN")->AsString() == "RT-0001")
                rows << QString::number(check.FieldByName("ID")->AsInteger()) + " " + check.FieldByName("BZK")->AsString();
        return rows;
    };
    const auto type = TypeAndTab;
    struct Case {
        const char* how;
        bool committed;   // the server committed before the session broke
    };
    for (const Case& c : {Case{"the COMMIT's answer lost", true}, Case{"the session ended before the COMMIT", false}}) {
        SCOPED_TRACE(c.how);
        db::Query(other, "DELETE FROM \"ArtikelMain\"").Exec();
        db::SqlTable articles(&conn, suitetables::kArticleTable);
        articles.Open();
        TPartClass article;
        const auto shown = ShowNewArticle(article, articles);
        TFArtAppend& form = *shown;
        type(form.s3, "Relaytest Artikel");
        type(form.s5, "RT-0001");
        type(form.s8, "10,00");
        const qint64 pid = testsupport::SessionPid(conn);
        if (c.committed)
            relay.Arm(pid, true);
        else
            db::DbConnection::SetPostHook([&] {
                // ended, and the end passed on by the relay before the COMMIT goes out
                testsupport::EndSession(other, pid);
                EXPECT_TRUE(relay.AwaitEnded(pid));
            });
        Boxes boxes;
        widgetkit::MouseClick(form.Fok, QPoint(10, 10));
        db::DbConnection::SetPostHook({});
        EXPECT_EQ(form.Result(), -1);
        ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join("|").toStdString();
        EXPECT_EQ(form.s3->text(), "Relaytest Artikel");
        EXPECT_EQ(form.Fok->Caption(), "&Anlegen");
        if (!c.committed) {
            EXPECT_TRUE(boxes.texts[0].contains("nicht gespeichert")) << boxes.texts[0].toStdString();
            EXPECT_FALSE(boxes.texts[0].contains("nicht bekannt")) << boxes.texts[0].toStdString();
            EXPECT_EQ(stored().join("|").toStdString(), "");
            boxes.texts.clear();
            widgetkit::MouseClick(form.Fok, QPoint(10, 10));
            EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
            const QStringList rows = stored();
            ASSERT_EQ(rows.size(), 1) << rows.join("|").toStdString();
            EXPECT_EQ(rows[0].toStdString(), QString::number(form.Result()).toStdString() + " Relaytest Artikel");
            continue;
        }
        ASSERT_TRUE(relay.Cut());
        EXPECT_TRUE(boxes.texts[0].contains("<b>Ob der Artikel angelegt wurde, ist noch nicht bekannt")) << boxes.texts[0].toStdString();
        EXPECT_TRUE(boxes.texts[0].contains("Ihre Eingaben bleiben im Fenster")) << boxes.texts[0].toStdString();
        EXPECT_FALSE(boxes.goodNews.back());
        EXPECT_FALSE(boxes.texts[0].contains("nicht gespeichert")) << boxes.texts[0].toStdString();
        const QStringList first = stored();   // the server committed
        ASSERT_EQ(first.size(), 1) << first.join("|").toStdString();
        const int id = first[0].section(' ', 0, 0).toInt();
        EXPECT_EQ(first[0].toStdString(), QString::number(id).toStdString() + " Relaytest Artikel");

        // still away: said again, nothing stored
        type(form.s3, "Relaytest Artikel 2");
        boxes.texts.clear();
        widgetkit::MouseClick(form.Fok, QPoint(10, 10));
        ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join("|").toStdString();
        EXPECT_TRUE(boxes.texts[0].contains("ist noch nicht bekannt")) << boxes.texts[0].toStdString();
        EXPECT_EQ(form.Result(), -1);

        // back: the article the insert made, with the name typed since; no question of its number
        relay.Back();
        boxes.texts.clear();
        widgetkit::MouseClick(form.Fok, QPoint(10, 10));
        ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join("|").toStdString();
        EXPECT_TRUE(boxes.texts[0].startsWith("<b>Der Artikel ist angelegt.</b>")) << boxes.texts[0].toStdString();
        EXPECT_TRUE(boxes.goodNews.back());   // good news: the information symbol
        EXPECT_EQ(form.Result(), id);
        EXPECT_EQ(stored().join("|").toStdString(), QString::number(id).toStdString() + " Relaytest Artikel 2");
        EXPECT_EQ(articles.FieldByName("ID")->AsInteger(), id);
    }
}

// The server answers the new article's COMMIT, then the session breaks before the article is read
// back: the window says it is stored, never "not stored"; Esc asks before it drops the window; once
// the server answers, "Anlegen" reads that article instead of making a second one.
TEST_P(ArticleEditorOn, ANewArticleStoredButNotReadBackIsNotMadeTwice)
{
    if (GetParam() != testsupport::DbBackend::PostgreSQL)
        GTEST_SKIP() << "the local server has no session to lose";
    testsupport::CommitCut relay;
    ASSERT_EQ(relay.error(), "");
    db::DbConnection conn, other;
    open(conn);
    open(other);
    MakeSuiteTables(conn);
    const auto stored = [&] {
        return db::Query(other, "SELECT string_agg(CAST(\"ID\" AS text) || ' ' || \"BZK\", '|' ORDER BY \"ID\") "
                                "FROM \"ArtikelMain\" WHERE \"ARTN\" = 'RT-0002'")
            .Scalar()
            .toString();
    };
    db::SqlTable articles(&conn, suitetables::kArticleTable);
    articles.Open();
    TPartClass article;
    const auto shown = ShowNewArticle(article, articles);
    TFArtAppend& form = *shown;
    for (const auto& [edit, text] : {std::pair{form.s3, "Angelegt Artikel"}, std::pair{form.s5, "RT-0002"}}) {
        edit->setFocus();
        QTest::keyClicks(edit, text);
        widgetkit::KeyClick(edit, Qt::Key_Tab);
    }
    relay.ArmAfterAnswer(testsupport::SessionPid(conn), true);
    Boxes boxes;
    widgetkit::MouseClick(form.Fok, QPoint(10, 10));
    ASSERT_TRUE(relay.Cut());
    ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join("|").toStdString();
    EXPECT_TRUE(boxes.texts[0].startsWith("<b>Der Artikel ist angelegt;</b>")) << boxes.texts[0].toStdString();
    EXPECT_FALSE(boxes.texts[0].contains("nicht gespeichert")) << boxes.texts[0].toStdString();
    const QString first = stored();
    ASSERT_TRUE(first.endsWith(" Angelegt Artikel") && !first.contains('|')) << first.toStdString();
    EXPECT_EQ(form.Result(), -1);

    // Esc: asked, "Nein" keeps the window and what was typed
    boxes.texts.clear();
    boxes.answers = {false};
    QTest::keyClick(&form, Qt::Key_Escape);
    ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join("|").toStdString();
    EXPECT_TRUE(boxes.texts[0].contains("Das Fenster trotzdem schließen?")) << boxes.texts[0].toStdString();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.s3->text(), "Angelegt Artikel");

    // the server answers again: the stored article is taken, no second one
    relay.Back();
    boxes.texts.clear();
    widgetkit::MouseClick(form.Fok, QPoint(10, 10));
    ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join("|").toStdString();
    EXPECT_TRUE(boxes.texts[0].startsWith("<b>Der Artikel ist angelegt.</b>")) << boxes.texts[0].toStdString();
    EXPECT_EQ(stored(), first);
    EXPECT_EQ(QString::number(form.Result()), first.section(' ', 0, 0));
}

INSTANTIATE_ON_BOTH_SERVERS(ArticleEditorOn);

#include "test_articleeditor.moc"

// Text from another program into the one-line fields by Ctrl+V, Shift+Insert, the context
// menu's "Einfügen" or a drag onto the field: a copied spreadsheet cell is taken without its final
// line break; several lines or cells are refused with a message, or while they are dragged (so a
// source that moves them keeps them), and the field keeps its text. What is stored is what the
// fields showed.
TEST_F(ArticleEditor, PastedTextTakesOneLineAsTheFieldShowsIt)
{
    enum class Way { CtrlV, ShiftInsert, Menu, Drop };
    const Way ways[] = {Way::CtrlV, Way::ShiftInsert, Way::Menu, Way::Drop};
    struct Clip { QString text; QString taken; };   // taken empty: refused
    const Clip clips[] = {{"Winkel 90\n", "Winkel 90"}, {"Winkel 90\r\n", "Winkel 90"},
                          {"Schraube M6\tSCH-999\t12,50\n", {}}, {"Zeile eins\nZeile zwei", {}},
                          {"Zeile eins\r\nZeile zwei\r\n", {}}};
    const char* fields[] = {"BZL", "BSTN", "EINH", "Worker1"};
    int made = 0;
    for (const Way way : ways)
        for (const Clip& clip : clips)
            for (const char* field : fields) {
                SCOPED_TRACE(std::to_string(int(way)) + " " + field + " "
                             + QString(clip.text).replace('\t', "\\t").replace('\n', "\\n").replace('\r', "\\r").toStdString());
                TFArtAppend* f = OpenNewTyped("Winkelverbinder", "W-" + QString::number(++made));
                QLineEdit* edit = QString(field) == "BZL" ? static_cast<QLineEdit*>(f->s4)
                                  : QString(field) == "BSTN" ? static_cast<QLineEdit*>(f->s6)
                                  : QString(field) == "EINH" ? static_cast<QLineEdit*>(f->s2)
                                                             : static_cast<QLineEdit*>(f->Info[0]);
                // the unit is no drop target; the menu's click leaves no selection to replace
                if (way == Way::Drop && edit == f->s2) {
                    form.reset();
                    continue;
                }
                const QString before = way == Way::Menu && !clip.taken.isEmpty() ? QString() : QStringLiteral("vorher");
                TypeAndTab(edit, before);
                Boxes boxes;
                QGuiApplication::clipboard()->setText(clip.text);
                edit->setFocus();
                widgetkit::ProcessEvents();
                edit->selectAll();
                if (way == Way::CtrlV) {
                    widgetkit::KeyClick(edit, Qt::Key_V, Qt::ControlModifier);
                } else if (way == Way::ShiftInsert) {
                    widgetkit::KeyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
                } else if (way == Way::Menu) {
                    ASSERT_TRUE(widgetkit::ClickContextMenuItem(edit, edit->rect().center(), QStringLiteral("Einfügen")));
                } else {
                    Qt::DropAction dropped = Qt::IgnoreAction;
                    const Qt::DropAction answered =
                        widgetkit::DragTextOver(edit, edit->rect().center(), clip.text, &dropped, Qt::MoveAction);
                    EXPECT_EQ(answered == Qt::IgnoreAction, clip.taken.isEmpty());
                    EXPECT_EQ(dropped == Qt::IgnoreAction, clip.taken.isEmpty());
                }
                Settle();
                if (clip.taken.isEmpty() && way == Way::Drop) {
                    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
                    EXPECT_EQ(edit->text(), before);
                } else if (clip.taken.isEmpty()) {
                    ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join("|").toStdString();
                    EXPECT_TRUE(boxes.texts[0].contains("nur eine Zeile Text")) << boxes.texts[0].toStdString();
                    EXPECT_EQ(edit->text(), before);
                } else {
                    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
                    EXPECT_EQ(edit->text(), clip.taken);
                }
                const QString shown = edit->text();
                f->FokClick();
                ASSERT_GT(f->Result(), 0) << boxes.texts.join("|").toStdString();

                db::DbConnection second;
                second.Open(db.folder.path());
                db::SqlTable check(&second, suitetables::kArticleTable);
                check.Open();
                ASSERT_TRUE(check.Locate("ID", f->Result()));
                EXPECT_EQ(check.FieldByName(field)->AsString(), shown);
                EXPECT_EQ(check.FieldByName("BZK")->AsString(), "Winkelverbinder");
                form.reset();
            }

    // the list boxes (group, tax rate, calculation) take no text, by key or by the menu's
    // "Einfügen" (which put the clipboard text into them)
    TFArtAppend* f = OpenNewTyped("Winkelverbinder", "W-LIST");
    Boxes boxes;
    QGuiApplication::clipboard()->setText("Winkel 90\n");
    for (TDCComboBox* box : {f->s1, f->s7, f->DAutoCalcType}) {
        SCOPED_TRACE(box->objectName().toStdString());
        const QString shown = box->text();
        box->setFocus();
        widgetkit::ProcessEvents();
        widgetkit::KeyClick(box, Qt::Key_V, Qt::ControlModifier);
        widgetkit::KeyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
        f->PopupMenu->SetPopupComponent(box);
        f->PopupMenu->ItemClick(f->PopupMenu->PasteItem());
        Settle();
        EXPECT_EQ(box->text(), shown);
    }
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

// "Text bearbeiten": a text pasted into the window is what "Fertig" and "Übernehmen" store, one
// line break each as the store writes them; a last break pasted makes no empty line more, an
// empty line pasted at the end stays, and opening and "Fertig" again change nothing.
TEST_F(ArticleEditor, PastedMemoTextIsStoredAsPasted)
{
    struct Case { const char* pasted; const char* stored; };
    const Case cases[] = {
        {"A\nB\n", "A\r\nB\r\n"},
        {"A\r\nB\r\n", "A\r\nB\r\n"},
        {"A\nB", "A\r\nB\r\n"},
        {"A\n\n", "A\r\n\r\n"},
        {"\n", "\r\n"},
    };
    RegisterFullMemoClasses();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromLatin1(c.pasted).replace('\n', "\\n").replace('\r', "\\r").toStdString());
        const int id = AddArticle(QStringLiteral("M-%1").arg(++n));
        const auto stored = [&] {
            return db::Query(db.conn, "SELECT MEM FROM ArtikelMain WHERE ID = ?").Bind(id).Scalar().toString();
        };
        // the window opened by the button; `paste` puts the clipboard in place of its text
        const auto editMemo = [&](TFArtAppend* f, bool paste) {
            bool shown = false;
            SetModalFormHook([&](TForm* form) -> std::optional<int> {
                auto* memo = qobject_cast<TFMemoAdrFullform*>(form);
                if (!memo)
                    return std::nullopt;
                QTimer::singleShot(0, memo, [memo, paste, &shown] {
                    shown = true;
                    QWidget* text = memo->Editor();
                    text->setFocus();
                    if (paste) {
                        QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
                        QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
                    }
                    widgetkit::MouseClick(memo->FlatButton2, memo->FlatButton2->rect().center());   // "Fertig"
                    widgetkit::ProcessEvents();
                    if (memo->isVisible())
                        memo->done(mrCancel);
                });
                return std::nullopt;
            });
            widgetkit::MouseClick(f->FlbMemo, f->FlbMemo->rect().center());
            SetModalFormHook({});
            EXPECT_TRUE(shown);
        };
        Boxes boxes;
        QGuiApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
        TFArtAppend* f = Open(2);
        editMemo(f, true);
        f->FokClick();
        ASSERT_EQ(f->Result(), id) << boxes.texts.join("|").toStdString();
        EXPECT_EQ(stored(), QString::fromLatin1(c.stored));
        form.reset();

        // opened again and closed with "Fertig": the same text
        articles->Refresh();
        ASSERT_TRUE(articles->Locate("ID", id));
        f = Open(2);
        editMemo(f, false);
        f->FokClick();
        ASSERT_EQ(f->Result(), id) << boxes.texts.join("|").toStdString();
        EXPECT_EQ(stored(), QString::fromLatin1(c.stored));
        form.reset();
    }
}

// A currency cell pasted from a spreadsheet ("12,50 €", with or without a blank, "EUR" before or
// after) is taken as its number when the field is left, shown and stored as such; anything else
// about a number is refused as before, the price from before standing ("12.5": the point is the
// thousands separator; another currency's sign).
TEST_F(ArticleEditor, APastedCurrencyCellIsTakenAsItsNumber)
{
    struct Case { const char* field; const char* pasted; const char* shown; double vkeu; };
    const Case cases[] = {
        {"s10", "12,50 €\n", "12,50", 12.5},
        {"s10", "12,50\u00a0€", "12,50", 12.5},
        {"s10", "€ 1.234,50", "1234,50", 1234.5},
        {"s10", "12,50EUR", "12,50", 12.5},
        {"s10", "EUR 7", "7,00", 7},
        {"s10", "-3,25 €", "-3,25", -3.25},
        {"s11", "11,90 €", "11,90", 10},
        {"s10", "12.5", nullptr, 20},
        {"s10", "12,50 $", nullptr, 20},
        {"s10", "€", nullptr, 20},
        {"s10", "12,50 € €", nullptr, 20},
        {"s10", "12 € 50", nullptr, 20},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.pasted);
        const int id = AddArticle(QStringLiteral("C-%1").arg(++n));
        TFArtAppend* f = Open(2);
        auto* edit = f->findChild<QLineEdit*>(c.field);
        ASSERT_NE(edit, nullptr);
        const QString before = edit->text();
        Boxes boxes;
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
        edit->setFocus();
        widgetkit::ProcessEvents();
        edit->selectAll();
        widgetkit::KeyClick(edit, Qt::Key_V, Qt::ControlModifier);
        Settle();
        widgetkit::KeyClick(edit, Qt::Key_Tab);
        Settle();
        TMessageWindowBase* balloon = TEditBalloon::Balloon(TEditFamily::Form);
        const bool refused = balloon && balloon->isVisible();
        if (c.shown) {
            EXPECT_FALSE(refused) << balloon->Text().toStdString();
            EXPECT_EQ(edit->text(), QString::fromUtf8(c.shown));
        } else {
            EXPECT_TRUE(refused);
            EXPECT_EQ(QApplication::focusWidget(), edit);
            EXPECT_EQ(edit->text(), before);
            TEditBalloon::Hide(TEditFamily::Form);
        }
        f->FokClick();
        Settle();
        if (c.shown)
            ASSERT_EQ(f->Result(), id) << boxes.texts.join("|").toStdString();
        EXPECT_DOUBLE_EQ(db::Query(db.conn, "SELECT VKEU FROM ArtikelMain WHERE ID = ?").Bind(id).Scalar().toDouble(), c.vkeu);
        form.reset();
    }
}

namespace {

// The widget's rectangle on the screen.
QRect OnScreen(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

} // namespace

// On the screen the program has, the editor's frame lies within the screen's free area; the
// wheel brings every field and button into sight within it, Tab does so for a field, and a click
// on "Abbrechen" where it shows closes the editor. A screen that holds the whole form shows it
// at its full size, nothing to scroll.
TEST_F(ArticleEditor, EveryFieldAndButtonIsReachedOnTheScreen)
{
    TFArtAppend* f = OpenNew();
    f->setModal(true);
    widgetkit::ShowOffscreen(f);
    f->activateWindow();
    (void)QTest::qWaitForWindowActive(f, widgetkit::kStateWaitMs);
    const QRect area = f->screen()->availableGeometry();
    if (const QByteArray asked = qgetenv("PARTLIST_TEST_SCREEN"); !asked.isEmpty())
        ASSERT_EQ(QStringLiteral("%1x%2").arg(area.width()).arg(area.height()), QString::fromLatin1(asked));
    const QRect frame = f->frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << frame.y() << " + " << frame.height() << " in " << area.height();
    const QSize full = f->Fields->widget()->size();
    const bool fits = f->frameGeometry().height() - f->height() + full.height() <= area.height();
    if (fits) {
        EXPECT_EQ(f->size(), full);
        EXPECT_FALSE(f->Fields->verticalScrollBar()->isVisible());
    }
    EXPECT_FALSE(f->Fields->horizontalScrollBar()->isVisible());   // the page is never narrower than its fields
    // a window the user moves partly off the screen stays where it is put
    const QPoint placed = f->pos();
    f->move(area.right() - 100, placed.y());
    widgetkit::ProcessEvents();
    EXPECT_EQ(f->pos(), QPoint(area.right() - 100, placed.y()));
    f->move(placed);
    widgetkit::ProcessEvents();

    const QRect page(f->Fields->viewport()->mapToGlobal(QPoint(0, 0)), f->Fields->viewport()->size());
    const QList<QWidget*> reached = {f->s1, f->FlbMemo, f->Note, f->Info[4], f->EAN, f->Fok, f->FlatButton_cancel, f->s3};
    for (QWidget* w : reached) {
        SCOPED_TRACE(w->objectName().toStdString());
        // downwards first, then back up to the first field
        const int turn = w == f->s3 ? 120 : -120;
        for (int i = 0; i < 40 && !page.contains(OnScreen(w)); ++i) {
            widgetkit::Wheel(f->Fields->viewport(), turn);
            widgetkit::ProcessEvents();
        }
        EXPECT_TRUE(page.contains(OnScreen(w)));
        EXPECT_TRUE(area.contains(OnScreen(w)));
    }
    TypeAndTab(f->s3, QStringLiteral("Schraube"));
    f->Info[3]->setFocus();
    widgetkit::KeyClick(f->Info[3], Qt::Key_Tab);
    Settle();
    ASSERT_EQ(QApplication::focusWidget(), f->Info[4]);
    EXPECT_TRUE(page.contains(OnScreen(f->Info[4])));

    for (int i = 0; i < 40 && !page.contains(OnScreen(f->FlatButton_cancel)); ++i) {
        widgetkit::Wheel(f->Fields->viewport(), -120);
        widgetkit::ProcessEvents();
    }
    Boxes boxes;
    widgetkit::PointerClick(f, f->FlatButton_cancel->mapTo(f, f->FlatButton_cancel->rect().center()));
    Settle();
    EXPECT_FALSE(f->isVisible());
}

// The same on a netbook's screen of 1024 x 600: the program once more, on that screen.
TEST(ArticleEditorScreens, ALowScreenScrollsThePage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile config(dir.filePath("screen.json"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"screens": [{"name": "netbook", "x": 0, "y": 0, "width": 1024, "height": 600,
                     "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName());
    env.insert("PARTLIST_TEST_SCREEN", "1024x600");
    // the one test asked for runs whichever shard of the whole program this one runs in
    env.remove("GTEST_SHARD_INDEX");
    env.remove("GTEST_TOTAL_SHARDS");
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=ArticleEditor.EveryFieldAndButtonIsReachedOnTheScreen"});
    ASSERT_TRUE(run.waitForFinished(240000));
    const QString output = QString::fromLocal8Bit(run.readAll());
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
}

// A skin's rule for a field or button of the editor reaches it on the scrolling page.
TEST_F(ArticleEditor, ASkinReachesTheFieldsOnThePage)
{
    InitSkins();
    testsupport::WriteFile(SkinFileName(), "FArtAppend.Fok|Color=$0000FF\r\n");
    TFArtAppend* f = OpenNew();
    const TColor cancel = f->FlatButton_cancel->Color();
    TColorWrapper().SetProperties(f);
    EXPECT_EQ(ToQColor(f->Fok->Color()), QColor(255, 0, 0));
    EXPECT_EQ(f->FlatButton_cancel->Color(), cancel);   // no rule for it
}
