// Tests of the pop-up menus: HTML captions, keys, the banner, measuring and drawing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/db/memtable.h"
#include "support/widgetkit.h"
#include "foundation/glyphs.h"
#include "uikit/menudraw.h"
#include "uikit/menuhtml.h"
#include "uikit/oxmenu.h"

namespace {

// Caption and state are set before the item joins the menu. The returned pointer lets a test
// compare or change the item later.
TMenuItem* AddItem(ToxPopupMenu& menu, const QString& caption, bool enabled = true)
{
    auto* item = new TMenuItem(&menu);
    item->SetCaption(caption);
    item->SetEnabled(enabled);
    menu.Add(item);
    return item;
}

// The look of the edit pop-ups: yellow, a grey vertical banner, a horizontal gradient.
void YellowLook(ToxPopupMenu& menu)
{
    menu.SetFont({MenuFontOf(QStringLiteral("Tahoma"), 11), tcolor::clWindowText});
    menu.SetOptions(OxmSet(oxmCustomFont) | OxmSet(oxmBanner) | OxmSet(oxmBackground) | OxmSet(oxmMultiLine));
    // Colours here hold red in the lowest byte: 0x00FFFF is yellow, and the gradient's 0xFFFBF0 is
    // red 240, green 251, blue 255.
    menu.SetColor(0x00FFFF);
    menu.Banner().SetColor(0x808080);
    menu.Banner().SetVertical(true);
    menu.SetCaption(QStringLiteral("Text bearbeiten"));
    menu.Background().SetStyle(oxmHorzGradient);
    menu.Background().SetGradient(0xFFFBF0);
}

// The rectangle is in the menu's own coordinates. The tests ask for it after popup() and
// ProcessEvents(), when the items have been laid out.
QRect ItemRect(ToxPopupMenu& menu, int i) { return menu.actionGeometry(menu.Items(i)); }

} // namespace

TEST(MenuHtml, HelpersByTable)
{
    // A ">" inside quotes does not end a tag, and one inside a comment does not end the comment. A
    // tag that is never closed swallows the rest, so "ab<c" gives "ab". In the last case the
    // backslash keeps the quote after it from closing the value.
    struct Strip { const char* in; const char* out; } strips[] = {
        {"<b>K</b>unde", "Kunde"}, {"<font color=\">\">x</font>", "x"}, {"a<!-- > -->b", "ab"}, {"ab<c", "ab"},
        {"<b></b>", ""}, {"<a href='x\\'>'>y</a>", "y"},
    };
    for (const auto& s : strips)
        EXPECT_EQ(StripHtmlTags(QString::fromUtf8(s.in)), QString::fromUtf8(s.out)) << s.in;

    // A single "&" becomes an underline around the next letter, "&&" becomes one escaped "&", and
    // an entity such as "&uuml;" is passed over, so that the mark in "&Neu" is still found. An "&"
    // at the end or before the last letter stays as it is. Disabled text is wrapped in grey.
    struct Drawn { const char* in; bool enabled; const char* out; } drawn[] = {
        {"Dat&ei", true, "Dat<u>e</u>i"}, {"A && B", true, "A &amp; B"}, {"ab&c", true, "ab&c"}, {"ab&", true, "ab&"},
        {"Dat&ei", false, "<FONT color=\"#808080\">Dat<u>e</u>i</Font>"},
        {"M&uuml;ll &Neu", true, "M&uuml;ll <u>N</u>eu"},
    };
    for (const auto& d : drawn)
        EXPECT_EQ(HtmlDrawText(QString::fromUtf8(d.in), d.enabled), QString::fromUtf8(d.out)) << d.in;
    // Text for measuring gets the same grey wrapping as text for drawing, but its "&" is left in
    // place.
    EXPECT_EQ(HtmlMeasureText(QStringLiteral("Dat&ei"), false), QStringLiteral("<FONT color=\"#808080\">Dat&ei</Font>"));

    QImage scratch(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&scratch);
    p.setFont(MenuFontOf(QStringLiteral("DejaVu Sans"), 11));
    QRect one(0, 0, 0, 0), line(0, 0, 0, 0);
    // With a width of 0 nothing is wrapped: 150 characters with a blank at position 10, where a
    // break would be possible, stay as high as a single "x". The width of 30 below does force a
    // break.
    MeasureHtmlText(p, true, QString(150, u'x').replace(10, 1, u' '), 0, one);
    MeasureHtmlText(p, true, QStringLiteral("x"), 0, line);
    EXPECT_EQ(one.height(), line.height());
    EXPECT_GT(one.width(), 800);
    QRect narrow(0, 0, 0, 0);
    MeasureHtmlText(p, true, QStringLiteral("Zeile eins Zeile zwei"), 30, narrow);
    EXPECT_GT(narrow.height(), line.height());

    QStringList words;
    // Blanks and brackets each end a word, so the blank and "(" after AND leave an empty entry
    // between them, and the closing ")" leaves one at the end. AND and OR stay in the list as
    // words.
    ExtractSearchWords(words, QStringLiteral("Schraube AND (M8 OR Stahl)"));
    EXPECT_EQ(words, (QStringList{"Schraube", "AND", "", "M8", "OR", "Stahl", ""}));
    // Inside the quotes the text is split at AND and not at the blanks, which is why "Welle "
    // keeps its blank. The two commas in a row give the empty entry.
    ExtractSearchWords(words, QStringLiteral("\"Welle AND Nabe\",,ab"), 0);
    EXPECT_EQ(words, (QStringList{"Welle ", "Nabe", "", "ab"}));
    // The last argument is the least length kept: with 2, "a" is dropped and "bc" stays. The list
    // is replaced by each call, not added to.
    ExtractSearchWords(words, QStringLiteral("a bc def"), 2);
    EXPECT_EQ(words, (QStringList{"bc", "def"}));

    // Words are found whatever their case, but the field's own spelling is kept. The field's "<"
    // and ">" are escaped, so its text cannot act as markup.
    EXPECT_EQ(HighlightedFieldHtml({"M8", "stahl"}, QStringLiteral("Stahl-Welle M8 <STAHL>")),
              QStringLiteral("</b><b>Stahl</b>-Welle <b>M8</b> &lt;<b>STAHL</b>&gt;"));
    // Without a hit the result is empty, not the unmarked text.
    EXPECT_EQ(HighlightedFieldHtml({"xyz"}, QStringLiteral("Stahl")), QString());
}

TEST(MenuHtml, FieldsByType)
{
    db::MemTable table({{"Name", db::FieldType::String, 40, false}, {"Nr", db::FieldType::Integer, 0, false},
                        {"Notiz", db::FieldType::Memo, 0, false}});
    table.Open();
    table.Append();
    table.FieldByName("Name")->SetAsString(QStringLiteral("Welle"));
    table.FieldByName("Nr")->SetAsString(QStringLiteral("88"));
    table.FieldByName("Notiz")->SetAsString(QStringLiteral("aus gehärtetem Stahl"));
    table.Post();
    db::Field* name = table.FieldByName("Name");
    db::Field* nr = table.FieldByName("Nr");
    db::Field* memo = table.FieldByName("Notiz");
    // The memo is searched without regard to case, umlauts included. The integer field is passed
    // over even though its text is exactly "88", and an empty word matches nothing.
    EXPECT_TRUE(FieldsContainSearchWord({"GEHÄRTET"}, {nr, memo}));
    EXPECT_FALSE(FieldsContainSearchWord({"88"}, {nr}));
    EXPECT_FALSE(FieldsContainSearchWord({""}, {name}));

    QImage img(200, 30, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    bool drawn = false;
    // The integer field leaves the flag as it was, at false. The string field then sets it, which
    // tells the caller that the cell has been painted.
    DrawHighlightedField({"88"}, p, nr, true, 0, drawn, img.rect());
    EXPECT_FALSE(drawn);
    DrawHighlightedField({"well"}, p, name, true, 1, drawn, img.rect());
    p.end();
    EXPECT_TRUE(drawn);
    // A pixel near the corner, away from the letters, shows the green behind the text.
    EXPECT_EQ(img.pixelColor(1, 1), QColor(0, 128, 0));
}

TEST(MenuHtml, PicturesOfTheImageList)
{
    TImageList images;
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    images.Add(red);
    images.Add(red);
    QImage img(200, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setFont(MenuFontOf(QStringLiteral("DejaVu Sans"), 11));
    // Measures from an empty rectangle with width 0, so the result is the width of the text on one
    // line.
    auto width = [&](const QString& text, const TImageList* list) {
        QRect r(0, 0, 0, 0);
        MeasureHtmlCaption(p, true, text, 0, r, list);
        return r.width();
    };
    // The width of "AB" alone is the base; each case states how many pixels its tag may add to it.
    // A picture that is drawn adds its own 16, and a dropped one adds nothing. With two pictures
    // in the list, index 2 is the first one outside.
    const int plain = width(QStringLiteral("AB"), nullptr);
    struct Case { const char* text; bool withList; int extra; } cases[] = {
        {"A<IMG src=\"idx:1\" align=\"middle\">B", true, 16},
        {"A<img src=\"idx:0\">B", true, 16},
        {"A<IMG src=\"idx:1\" align=\"middle\">B", false, 0},   // no list: dropped
        {"A<IMG src=\"idx:2\">B", true, 0},                      // outside the list
        {"A<IMG src=\"idx:0\" width=\"4000\" height=\"4000\">B", true, 16},   // only the alignment is kept
    };
    for (const Case& c : cases)
        EXPECT_EQ(width(QString::fromUtf8(c.text), c.withList ? &images : nullptr), plain + c.extra) << c.text;
    // An indent of 40 pixels, made of blanks: within half a blank of 40.
    const qreal blank = QFontMetricsF(p.font()).horizontalAdvance(u' ');
    // Only whole blanks can be used, so the nearest number of them misses 40 by at most half a
    // blank. The extra 1 allows for widths rounded to whole pixels.
    EXPECT_NEAR(width(QStringLiteral("A<IND x=\"40\">B"), nullptr) - plain, 40, blank / 2 + 1);

    auto reds = [&](const TImageList* list) {
        img.fill(Qt::white);
        DrawHtmlCaption(p, true, QStringLiteral("A<IMG src=\"idx:0\" align=\"middle\">B"), img.rect(), false, list);
        return widgetkit::CountColor(img, img.rect(), Qt::red);
    };
    // All 256 red pixels must arrive, so the picture is neither scaled nor clipped nor covered by
    // the letters.
    EXPECT_EQ(reds(&images), 16 * 16);
    EXPECT_EQ(reds(nullptr), 0);
}

TEST(MenuHtml, LinksAreBlueAfterTextsWithout)
{
    QImage img(200, 30, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setFont(MenuFontOf(QStringLiteral("DejaVu Sans"), 14));
    p.setPen(Qt::black);
    // The order matters: a link, a text without one, then a link again in capitals. A colour left
    // over from the text before would show in the second or third round.
    for (const char* text : {"<a href=\"x\">WWWW</a>", "<b>WWWW</b>", "<A HREF=\"x\">WWWW</A>"}) {
        img.fill(Qt::white);
        DrawHtmlText(p, true, QString::fromUtf8(text), img.rect(), false);
        // The limits leave room for smoothed edges, where the blue is mixed with the background.
        // White has a red of 255 and black a blue of 0, so neither is counted.
        const int blue = widgetkit::CountPixels(img, img.rect(), [](QColor c) { return c.blue() > 200 && c.red() < 80; });
        EXPECT_EQ(blue > 10, QByteArray(text).toLower().contains("href")) << text;
    }
}

TEST(MenuKeys, PopupAndMainMenuRules)
{
    using A = TMenuCharAction;
    const QStringList popup{"Kopieren", "<b>K</b>unde", "Kasse"};
    const QVector<bool> en{true, true, false};
    // hi is the highlighted item, -1 for none. Several hits only move the highlight, to the next
    // one and round again: with Kopieren and Kunde, "k" goes from 0 to 1 and from 1 to 0. A single
    // hit is executed. Disabled items and captions without text are passed over in a popup. In a
    // main menu a letter marked by "&" goes before a plain first letter, so "d" runs Datei
    // although Dokument is enabled too; "&&" is no mark.
    struct Case { bool main; QStringList caps; QVector<bool> en; int hi; char c; A action; int index; } cases[] = {
        {false, popup, en, 0, 'k', A::Select, 1},
        {false, popup, en, 1, 'k', A::Select, 0},
        {false, popup, en, -1, 'K', A::Select, 0},
        {false, popup, en, -1, 'u', A::Ignore, -1},
        {false, {"<b></b>", "Bild"}, {true, true}, -1, 'b', A::Execute, 1},
        {true, {"&Datei", "&Drucken", "Dokument"}, {true, false, true}, -1, 'd', A::Execute, 0},
        {true, {"&Datei"}, {false}, -1, 'd', A::Close, -1},
        {true, {"Bild", "Bearbeiten"}, {true, false}, -1, 'b', A::Close, 1},
        {true, {"&Anzeigen", "&Ablage"}, {true, true}, 0, 'a', A::Select, 1},
        {true, {"Anzeigen", "A&&B"}, {true, true}, -1, 'a', A::Select, 0},
    };
    for (const auto& c : cases) {
        const TMenuCharResult r = MenuCharSelect(c.main, c.caps, c.en, c.hi, QChar(c.c));
        EXPECT_EQ(int(r.action), int(c.action)) << c.caps.join(',').toStdString() << " " << c.c;
        // For Ignore the index has no meaning, so it is not compared.
        if (c.action != A::Ignore)
            EXPECT_EQ(r.index, c.index) << c.caps.join(',').toStdString();
    }
}

TEST(MenuKeys, RealPopup)
{
    ToxPopupMenu menu;
    AddItem(menu, QStringLiteral("Kopieren"));
    TMenuItem* kunde = AddItem(menu, QStringLiteral("<b>K</b>unde"));
    menu.popup(QPoint(20, 20));
    widgetkit::ProcessEvents();
    // With Kopieren highlighted, "k" has to move on to Kunde. Its tags must be skipped for its
    // first letter to be seen as K.
    menu.setActiveAction(menu.Items(0));
    widgetkit::TypeText(&menu, QStringLiteral("k"));
    EXPECT_EQ(menu.activeAction(), kunde);
    menu.close();

    ToxPopupMenu second;
    AddItem(second, QStringLiteral("Kopieren"));
    TMenuItem* all = AddItem(second, QStringLiteral("Alles markieren"));
    int clicks = 0;
    all->OnClick = [&](TMenuItem*) { ++clicks; };
    second.popup(QPoint(20, 20));
    widgetkit::ProcessEvents();
    // Only one caption begins with "a", so the key runs the item at once and closes the menu, with
    // no Enter needed.
    widgetkit::TypeText(&second, QStringLiteral("a"));
    widgetkit::ProcessEvents();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(second.isVisible());
}

TEST(MenuModel, RegistryBannerAndLines)
{
    // Counted first, because menus living elsewhere in the process would be in the registry too.
    // Only the difference is tested.
    const int before = RegisteredPopupMenuCount();
    {
        ToxPopupMenu a;
        EXPECT_TRUE(PopupMenuRegistryExists());
        EXPECT_EQ(RegisteredPopupMenuCount(), before + 1);
        int changes = 0;
        a.Banner().OnChange = [&] { ++changes; };
        a.Banner().SetWidth(17);          // the value it has: nothing happens
        // The colour is the one a new banner has already, so like the width above it reports no
        // change.
        a.Banner().SetColor(0x808080);
        EXPECT_EQ(changes, 0);
        ToxBanner other;
        other.SetCaption(QStringLiteral("Suche"));
        other.SetWidth(30);
        // Assign changes both caption and width but reports once, so a menu listening to it is not
        // told of a half-copied banner.
        a.Banner().Assign(other);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(a.Banner().Width(), 30);
        EXPECT_EQ(a.Banner().Caption(), QStringLiteral("Suche"));
    }
    // The registry goes away with the last menu, which can only be seen here if no menu was
    // registered beforehand.
    if (before == 0)
        EXPECT_FALSE(PopupMenuRegistryExists());

    ToxPopupMenu menu;
    auto* item = new ToxMenuItem(&menu);
    // "||" in a caption separates its lines. TMenuStrings below edits the same caption as a list
    // of lines and writes each change back to the item.
    item->SetCaption(QStringLiteral("Zeile 1||Zeile 2"));
    menu.Add(item);
    EXPECT_EQ(item->Lines(), (QStringList{"Zeile 1", "Zeile 2"}));
    TMenuStrings lines(item);
    // The line break at the end closes the second line and does not open an empty third one.
    lines.SetText(QStringLiteral("a\r\nb\r\n"));
    EXPECT_EQ(item->Caption(), QStringLiteral("a||b"));
    // The joined text would be 1 + 2 + 300 + 2 + 1 = 306 characters; the caption is cut to 255.
    lines.Insert(1, QString(300, u'x'));
    EXPECT_EQ(item->Caption().size(), 255);

    // Overrides follow the menu while their switches are on.
    auto* child = new ToxMenuItem(&menu);
    child->SetCaption(QStringLiteral("Unterpunkt"));
    item->Add(child);
    menu.SetColor(0x123456);
    EXPECT_EQ(item->SubMenuColor(), 0x123456);
    // Setting a colour of its own turns the item's parent switch off. The child has no colour of
    // its own and now follows the item, so a later change of the menu's colour reaches neither.
    item->SetSubMenuColor(0x00FF00);
    EXPECT_FALSE(item->ParentSwitch(ToxMenuItem::ParentSubMenuColor));
    EXPECT_EQ(child->SubMenuColor(), 0x00FF00);
    menu.SetColor(0x654321);
    EXPECT_EQ(item->SubMenuColor(), 0x00FF00);
    // Turning the switch on again gives up the item's own colour at once: item and child take the
    // colour the menu has now, not the one it had before.
    item->SetParentSwitch(ToxMenuItem::ParentSubMenuColor, true);
    EXPECT_EQ(item->SubMenuColor(), 0x654321);
    EXPECT_EQ(child->SubMenuColor(), 0x654321);
    // The menu has to be empty here, as the parent added next is freed by index 0.
    ClearMenuItems(&menu);
    EXPECT_EQ(menu.Count(), 0);

    // An item with several sub-items frees each of them once.
    auto* parent = new TMenuItem(&menu);
    menu.Add(parent);
    // A QPointer turns null when its object is destroyed, so the test can see that the sub-items
    // are gone without touching freed memory.
    QList<QPointer<TMenuItem>> subs;
    for (int i = 0; i < 5; ++i) {
        subs << new TMenuItem(&menu);
        parent->Add(subs.last());
    }
    EXPECT_EQ(parent->Count(), 5);
    FreeMenuItem(&menu, 0);
    for (const QPointer<TMenuItem>& sub : subs)
        EXPECT_TRUE(sub.isNull());
}

TEST(MenuDraw, Measuring)
{
    InstallMenuHtml();
    ToxPopupMenu menu;
    YellowLook(menu);
    for (const char* c : {"Ausschneiden", "Kopieren", "Einfügen"})
        AddItem(menu, QString::fromUtf8(c));
    AddItem(menu, QStringLiteral("-"));
    TMenuItem* two = AddItem(menu, QStringLiteral("Zeile 1||Zeile 2"));
    menu.popup(QPoint(0, 0));
    widgetkit::ProcessEvents();
    // Kept for later, when the same menu is shown without its banner. The difference must be the
    // banner's 17 pixels.
    const int withBanner = ItemRect(menu, 0).width();
    EXPECT_EQ(ItemRect(menu, 3).height(), 8);
    const int lineH = ItemRect(menu, 1).height();
    // The item with two lines must be more than 8 pixels higher than one with a single line.
    EXPECT_GT(ItemRect(menu, 4).height(), lineH + 8);
    (void)two;
    menu.close();
    // The menu is closed first and opened again afterwards, so that its items are measured anew
    // without the banner.
    menu.Banner().SetEnabled(false);
    menu.popup(QPoint(0, 0));
    widgetkit::ProcessEvents();
    EXPECT_EQ(withBanner - ItemRect(menu, 0).width(), 17);
    menu.close();

    ToxMenuData data(nullptr);
    TMenuItem plain;
    plain.SetCaption(QStringLiteral("Bearbeiten"));
    const QSize w95 = MeasureMenuItem(data, &plain, nullptr);
    data.Style = oxmWin97;
    const QSize w97 = MeasureMenuItem(data, &plain, nullptr);
    // The Win97 style adds a column as wide as the item is high, a square in front of the text.
    EXPECT_EQ(w97.width() - w95.width(), w95.height());

    TImageList five(16, 16);
    QImage pic(16, 16, QImage::Format_ARGB32);
    pic.fill(Qt::red);
    for (int i = 0; i < 5; ++i)
        five.Add(pic);
    data.Style = oxmWin95;
    data.ImageList = &five;
    // The list holds indexes 0 to 4. An index of 7 must draw no picture; the index 2 set further
    // down must draw one.
    plain.SetImageIndex(7);
    QImage img(200, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
        // The block ends the painter before the image is read or painted on again.
        QPainter p(&img);
        DrawMenuItem(data, &plain, p, QRect(0, 0, 200, 40), false, false, nullptr);
    }
    EXPECT_EQ(widgetkit::CountColor(img, img.rect(), Qt::red), 0);
    plain.SetImageIndex(2);
    {
        QPainter p(&img);
        DrawMenuItem(data, &plain, p, QRect(0, 0, 200, 40), false, false, nullptr);
    }
    // The picture has 256 red pixels; the limit of 200 leaves some room for what is drawn around
    // it.
    EXPECT_GT(widgetkit::CountColor(img, img.rect(), Qt::red), 200);
    // The list is declared after data and so is destroyed before it. Without this line data would
    // hold a pointer to a list that is gone.
    data.ImageList = nullptr;
}

TEST(MenuDraw, GradientTextAndCaches)
{
    TGradient g;
    g.SetStartColor(0x00FFFF);
    g.SetEndColor(0xFFFBF0);
    // The entries run from the end colour back to the start colour. Entry 64 lies half-way: red
    // between 240 and 255 gives 248, green 253, blue 127. Entry 127 is the last and stops one step
    // short of the start colour, which leaves a blue of 2.
    EXPECT_EQ(ToQColor(g.Entry(0)), QColor(240, 251, 255));
    EXPECT_EQ(ToQColor(g.Entry(64)), QColor(248, 253, 127));
    EXPECT_EQ(ToQColor(g.Entry(127)), QColor(255, 255, 2));
    EXPECT_THROW(g.Entry(128), std::out_of_range);
    EXPECT_THROW(g.Entry(-1), std::out_of_range);

    const QFontMetrics fm(MenuFontOf(QStringLiteral("DejaVu Sans"), 11));
    // The three dots count towards the width, so the whole result fits into 40 pixels. If not even
    // the dots fit, as with 1 below, they are returned all the same.
    const QString shortText = ShortenText(fm, QStringLiteral("Text bearbeiten"), 40);
    EXPECT_TRUE(shortText.endsWith(QLatin1String("...")));
    EXPECT_LE(fm.horizontalAdvance(shortText), 40);
    EXPECT_EQ(ShortenText(fm, QStringLiteral("Text"), 1), QStringLiteral("..."));

    InstallMenuHtml();
    ToxPopupMenu menu;
    YellowLook(menu);
    AddItem(menu, QStringLiteral("Ausschneiden"));
    AddItem(menu, QStringLiteral("Kopieren"), false);
    AddItem(menu, QStringLiteral("Einfügen"));
    menu.popup(QPoint(0, 0));
    widgetkit::ProcessEvents();
    menu.setActiveAction(menu.Items(2));
    widgetkit::ProcessEvents();
    const QImage shot = widgetkit::Render(&menu);
    const QRect r0 = ItemRect(menu, 0), r2 = ItemRect(menu, 2);
    // The left edge of the menu belongs to the vertical banner. The right edge shows the last
    // gradient entry, so the menu's own colour lies on the right and the gradient's colour on the
    // left.
    EXPECT_EQ(widgetkit::PixelAt(shot, QPoint(0, r0.center().y())), QColor(128, 128, 128));
    EXPECT_EQ(widgetkit::PixelAt(shot, QPoint(r0.right(), r0.center().y())), QColor(255, 255, 2));
    // Taken one pixel inside the corner, where the highlighted item shows its fill and no letters.
    EXPECT_EQ(widgetkit::PixelAt(shot, QPoint(r2.right() - 1, r2.bottom() - 1)), ToQColor(tcolor::clHighlight));
    // The first drawing has filled the cache already, so drawing again adds nothing. A new menu
    // colour costs exactly one more render, although the menu has three items.
    const int renders = MenuCacheRenderCount();
    widgetkit::Render(&menu);
    EXPECT_EQ(MenuCacheRenderCount(), renders);
    menu.SetColor(0x0080FF);
    widgetkit::Render(&menu);
    EXPECT_EQ(MenuCacheRenderCount(), renders + 1);
    menu.close();
}

TEST(MenuHtml, BadInputIsDrawnOrCutNeverRun)
{
    QImage img(300, 60, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setFont(MenuFontOf(QStringLiteral("DejaVu Sans"), 11));
    QString nested;
    // 10000 tags opened and never closed, to show that deep nesting neither fails nor takes long.
    for (int i = 0; i < 10000; ++i)
        nested += QStringLiteral("<b>");
    nested += u'x';
    // Covers a very long word, a tag cut off inside a quote, a null character inside the text, a
    // picture named by a file path, an odd number of "&" and an indent far wider than the image.
    // The null is added as a QChar, since inside a literal it could end the text early.
    const QString inputs[] = {QString(100000, u'a'), QStringLiteral("<font color=\"x"), nested,
                              QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
                              QStringLiteral("<img src=\"file:///etc/passwd\">Bild"), QStringLiteral("&&&&&"),
                              QStringLiteral("<IND x=\"99999\">x<IMG src=\"idx:3\">")};
    for (const QString& in : inputs) {
        QElapsedTimer t;
        t.start();
        QRect r(0, 0, 0, 0);
        EXPECT_TRUE(MeasureHtmlText(p, false, in, 0, r));
        EXPECT_TRUE(DrawHtmlText(p, true, in, QRect(0, 0, 300, 60), true));
        (void)StripHtmlTags(in);
        (void)HtmlDrawText(in, false);
        // The limit holds for the four calls on one input together, as the clock is started anew
        // for each.
        EXPECT_LT(t.elapsed(), 2000) << in.left(20).toStdString();
    }
    EXPECT_EQ(StripHtmlTags(nested), QStringLiteral("x"));
    QStringList words;
    // 100000 commas separate 100001 empty words, and all of them are kept.
    ExtractSearchWords(words, QString(100000, u','));
    EXPECT_EQ(words.size(), 100001);
}

TEST(MenuDraw, GrayedItemsAndMainMenuDropDowns)
{
    // The plain-text path: without the HTML hook a grayed item gets the 3D effects.
    SetMenuHtmlHook(nullptr);
    ToxMenuData data(nullptr);
    data.Options = OxmSet(oxmMultiLine) | OxmSet(oxmCustomFont);
    data.Font.Font = MenuFontOf(QStringLiteral("DejaVu Sans"), 14, true);
    // Without smoothing the letters consist of the exact colours, which the counting below looks
    // for.
    data.Font.Font.setStyleStrategy(QFont::NoAntialias);
    TMenuItem item;
    item.SetCaption(QStringLiteral("Drucken"));
    item.SetEnabled(false);
    auto render = [&](bool selected) {
        QImage img(160, 30, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::black);
        QPainter p(&img);
        DrawMenuItem(data, &item, p, QRect(0, 0, 160, 30), selected, true, nullptr);
        return img;
    };
    const QColor light = ToQColor(tcolor::clBtnHighlight), shadow = ToQColor(tcolor::clBtnShadow);
    const QImage plain = render(false);
    EXPECT_GT(widgetkit::CountColor(plain, plain.rect(), light), 10);    // ox3Disabled: a light copy
    EXPECT_GT(widgetkit::CountColor(plain, plain.rect(), shadow), 10);
    const QImage selected = render(true);
    EXPECT_EQ(widgetkit::CountColor(selected, selected.rect(), light), 0);   // ox3Flat: shadow only
    EXPECT_GT(widgetkit::CountColor(selected, selected.rect(), shadow), 10);
    // The hook is shared by all menus of the process, so it is put back for whatever is drawn
    // after this.
    InstallMenuHtml();

    QWidget form;
    ToxMenu bar(&form);
    auto* file = new TMenuItem(&bar);
    file->SetCaption(QStringLiteral("&Datei"));
    bar.Add(file);
    auto* open = new TMenuItem(&bar);
    open->SetCaption(QStringLiteral("Ö&ffnen"));
    auto* print = new TMenuItem(&bar);
    print->SetCaption(QStringLiteral("&Drucken"));
    file->Add(open);
    file->Add(print);
    ToxPopupMenu* drop = file->SubMenu();
    // An ASSERT, as the lines below use the pointer.
    ASSERT_NE(drop, nullptr);
    EXPECT_TRUE(drop->MainMenuMode());
    // The drop-down uses the bar's own settings rather than a copy, which is why the colour set on
    // the bar shows up in it straight away.
    EXPECT_EQ(drop->Data(), bar.Data());
    EXPECT_EQ(print->MenuIndex(), 1);
    bar.SetColor(0x00FFFF);
    EXPECT_EQ(drop->Color(), 0x00FFFF);
    int printed = 0;
    print->OnClick = [&](TMenuItem*) { ++printed; };
    drop->popup(QPoint(0, 0));
    widgetkit::ProcessEvents();
    // "d" is the marked letter of the second item only, so the key runs it at once.
    widgetkit::TypeText(drop, QStringLiteral("d"));
    widgetkit::ProcessEvents();
    EXPECT_EQ(printed, 1);
}

// A caption's "&" marks its letter: the letter is drawn underlined, the "&" not at all,
// in plain text and through the HTML caption engine the program draws menus with.
TEST(MenuDraw, TheAltLetterIsUnderlined)
{
    ToxMenuData data(nullptr);
    data.Options = OxmSet(oxmCustomFont);
    data.Font.Font = MenuFontOf(QStringLiteral("DejaVu Sans"), 13);
    data.Font.Color = tcolor::clBlack;
    TMenuItem item;
    // The same item is used for each text, so two pictures can differ by the caption alone.
    const auto draw = [&](const QString& text) {
        item.SetCaption(text);
        QImage image(160, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        DrawMenuItem(data, &item, p, image.rect(), false, false, nullptr);
        return image;
    };
    // The rightmost column with ink.
    const auto inkRight = [](const QImage& image) {
        for (int x = image.width() - 1; x >= 0; --x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixel(x, y) != qRgb(255, 255, 255))
                    return x;
        return -1;
    };
    // Both ways of drawing must follow the same rule, so the hook is set or removed before each
    // round.
    for (const bool html : {false, true}) {
        SCOPED_TRACE(html ? "HTML engine" : "plain text");
        if (html)
            InstallMenuHtml();
        else
            SetMenuHtmlHook(nullptr);
        const QImage marked = draw(QStringLiteral("&Neu")), plain = draw(QStringLiteral("Neu"));
        // Rules out two blank images, for which -1 would equal -1 in the next check.
        EXPECT_NE(inkRight(plain), -1);
        // Ending in the same column shows that the "&" takes up no room; the images must still
        // differ, and that difference is the underline.
        EXPECT_EQ(inkRight(marked), inkRight(plain));
        EXPECT_NE(marked, plain);
    }
    InstallMenuHtml();
}

// The title the keyboard marks (Alt alone, Left and Right) is drawn marked, as is the one whose menu is open.
TEST(MenuDraw, TheMenuBarShowsTheTitleTheKeysMarked)
{
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    ToxMenu bar(&form);
    layout->setMenuBar(&bar);
    layout->addWidget(new QWidget(&form));
    for (const char* caption : {"&Datei", "&Bearbeiten"}) {
        auto* top = new TMenuItem(&bar);
        top->SetCaption(QString::fromUtf8(caption));
        bar.Add(top);
        auto* inner = new TMenuItem(&bar);
        inner->SetCaption(QStringLiteral("&Neu"));
        top->Add(inner);
    }
    form.resize(300, 100);
    widgetkit::ShowOffscreen(&form);
    widgetkit::ProcessEvents();
    const QRect title = bar.actionGeometry(bar.Items(0));
    // Taken before any title is marked, as the picture the later ones are compared with.
    const QImage unmarked = bar.grab(title).toImage();
    bar.setActiveAction(nullptr);
    // An edit field holds the focus, as in a form being filled in. The keys are sent to it, and
    // Escape has to give the focus back to it.
    QWidget* focus = new QLineEdit(&form);
    layout->addWidget(focus);
    focus->show();
    focus->setFocus();
    widgetkit::ProcessEvents();
    // Alt is pressed and released with no other key in between; that alone marks the first title,
    // without opening its menu.
    QTest::keyPress(focus, Qt::Key_Alt);
    QTest::keyRelease(focus, Qt::Key_Alt);
    widgetkit::ProcessEvents();
    ASSERT_EQ(bar.activeAction(), bar.Items(0));
    EXPECT_FALSE(QApplication::activePopupWidget());
    EXPECT_NE(bar.grab(title).toImage(), unmarked);
    // Escape goes to the bar, which is the one handling keys now. Afterwards nothing is marked,
    // the title looks as it did at the start, and the edit field has the focus again.
    QTest::keyClick(&bar, Qt::Key_Escape);
    widgetkit::ProcessEvents();
    EXPECT_EQ(bar.activeAction(), nullptr);
    EXPECT_EQ(bar.grab(title).toImage(), unmarked);
    EXPECT_EQ(QApplication::focusWidget(), focus);
}
