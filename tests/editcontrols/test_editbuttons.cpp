// Tests of the edits' buttons: clicks, states, anchoring, glyph layout, painting into the host.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPainter>
#include <QGridLayout>
#include <QLabel>
#include <QWidget>
#include <memory>

#include "editcontrols/editbuttons.h"
#include "editcontrols/editdraw.h"
#include "platform/formatsettings.h"
#include "support/widgetkit.h"
#include "foundation/glyphs.h"

namespace {
// A plain host with a collection and one or two buttons on its right side.
struct Host {
    // Declared before the collection so that it is destroyed after it; the collection holds a
    // pointer to this widget.
    QWidget widget;
    std::unique_ptr<TI_EditButtons> buttons;
    int clicks = 0;
    // One entry for each enter or leave, made of the button's name and the direction, in the order
    // they happen.
    QStringList events;

    // The white, filled background gives the painting tests a known colour wherever no button has
    // drawn.
    Host()
    {
        widget.setAutoFillBackground(true);
        QPalette pal = widget.palette();
        pal.setColor(QPalette::Window, Qt::white);
        widget.setPalette(pal);
        widget.resize(200, 30);
        // The collection attaches itself to the widget: tests send mouse events to the widget and
        // the buttons react, with no forwarding here.
        buttons = std::make_unique<TI_EditButtons>(&widget);
    }
    // The rectangle is in the widget's coordinates. Both handlers refer to this Host, so it must
    // stay in place as long as its buttons live.
    TI_EditButton* AddButton(QRect r)
    {
        TI_EditButton* b = buttons->Add();
        b->SetBounds(r.x(), r.y(), r.width(), r.height());
        b->SetGlyph(LoadGlyph(QStringLiteral("DC_BTNCOMBO")));
        b->OnClick = [this](TI_EditButton*) { ++clicks; };
        b->OnMouseEnterLeave = [this](TI_EditButton* s, int leaving) {
            events << s->Name + (leaving ? QStringLiteral(" leave") : QStringLiteral(" enter"));
        };
        return b;
    }
    void Show() { widgetkit::ShowOffscreen(&widget); }
};
// Chosen for the button most tests put at x 170 to 194 and y 2 to 25: the first point lies in it,
// the second well to its left at the same height.
const QPoint kInside(180, 12), kOutside(20, 12);
}

TEST(EditButton, PushButtonClicksOnceWhenReleasedInside)
{
    Host h;
    TI_EditButton* b = h.AddButton(QRect(170, 2, 25, 24));
    h.Show();
    widgetkit::MouseMove(&h.widget, kInside);
    // State 0 is up, 1 is down and 2 is hot, that is, under the mouse without being pressed.
    EXPECT_EQ(b->State(), 2);
    widgetkit::MousePress(&h.widget, kInside);
    EXPECT_EQ(b->State(), 1);
    EXPECT_TRUE(b->Pressed);
    EXPECT_TRUE(h.buttons->MouseDown);
    widgetkit::MouseMove(&h.widget, kOutside);
    // Dragged off, the button looks up but stays Pressed; that is why coming back with the mouse
    // button held shows it down again.
    EXPECT_EQ(b->State(), 0);
    widgetkit::MouseMove(&h.widget, kInside);
    EXPECT_EQ(b->State(), 1);
    widgetkit::MouseRelease(&h.widget, kInside);
    // The mouse is still over the button after the release, so it ends hot and not up.
    EXPECT_EQ(b->State(), 2);
    EXPECT_FALSE(b->Pressed);
    EXPECT_FALSE(h.buttons->MouseDown);
    EXPECT_EQ(h.clicks, 1);
    EXPECT_EQ(h.buttons->HotButton, b);
}

TEST(EditButton, PushButtonReleasedOutsideDoesNotClick)
{
    Host h;
    TI_EditButton* b = h.AddButton(QRect(170, 2, 25, 24));
    h.Show();
    // Pressed without a move before it, so the button need not be hot first to take a press.
    widgetkit::MousePress(&h.widget, kInside);
    widgetkit::MouseMove(&h.widget, kOutside);
    widgetkit::MouseRelease(&h.widget, kOutside);
    EXPECT_EQ(b->State(), 0);
    EXPECT_FALSE(b->Pressed);
    EXPECT_EQ(h.clicks, 0);
    // Coming back without the mouse button held: hot, no click.
    widgetkit::MouseMove(&h.widget, kInside);
    EXPECT_EQ(b->State(), 2);
    EXPECT_EQ(h.clicks, 0);
    // A press elsewhere, dragged in and released: no click.
    widgetkit::MousePress(&h.widget, kOutside);
    widgetkit::MouseMove(&h.widget, kInside);
    // The press did not begin on this button, so it turns hot like on a plain move and not down,
    // and the release has nothing to complete.
    EXPECT_EQ(b->State(), 2);
    widgetkit::MouseRelease(&h.widget, kInside);
    EXPECT_EQ(h.clicks, 0);
}

TEST(EditButton, DropDownButtonStates)
{
    // A button works without a collection; the test feeds it through MouseEvent directly.
    TI_EditButton b(nullptr);
    // This kind toggles: it clicks on the press and not on the release, and stays down until the
    // next press.
    b.Kind = 1;
    b.SetBounds(0, 0, 20, 20);
    int clicks = 0;
    b.OnClick = [&](TI_EditButton*) { ++clicks; };
    // The last two fields are the expected state and the running total of clicks after the step.
    // Each step starts from the state the one before it left, so their order matters.
    struct Step { int x; bool isMove; bool down; int state; int clicks; };
    const Step steps[] = {
        {5, true, false, 2, 0},    // hover
        {5, false, true, 1, 1},    // press: down, click
        {5, false, false, 1, 1},   // release keeps it down
        {5, true, true, 1, 1},     // moves with the button held change nothing
        {50, true, false, 1, 1},   // outside while down: stays down
        {5, false, true, 2, 2},    // second press: up (hot), click
        {5, false, false, 2, 2},
        {50, true, false, 0, 2},
        {5, false, true, 1, 3},    // from 0 the press goes down again
    };
    for (const Step& s : steps) {
        b.MouseEvent(s.x, 5, s.isMove, s.down);
        EXPECT_EQ(b.State(), s.state) << "x " << s.x << " move " << s.isMove << " down " << s.down;
        EXPECT_EQ(clicks, s.clicks);
    }
}

TEST(EditButton, HiddenButtonKeepsItsWidth)
{
    Host h;
    TI_EditButton* b = h.AddButton(QRect(170, 2, 25, 24));
    // Width keeps returning the stored value while LayoutWidth counts a hidden button as 0, so
    // neighbours can close the gap and the width is still there on showing it again.
    b->SetVisible(false);
    EXPECT_EQ(b->Width(), 25);
    EXPECT_EQ(b->LayoutWidth(), 0);
    EXPECT_FALSE(b->HitTest(180, 10));
    // The only button is hidden, so the collection covers no area at all.
    EXPECT_TRUE(h.buttons->BoundsRect().isNull());
    b->SetWidth(30);                  // written while hidden: kept for later
    EXPECT_EQ(b->LayoutWidth(), 0);
    b->SetVisible(true);
    EXPECT_EQ(b->Width(), 30);
    EXPECT_EQ(b->LayoutWidth(), 30);
    EXPECT_TRUE(b->HitTest(180, 10));
}

TEST(EditButton, DisabledButtonNeverHotOrDown)
{
    Host h;
    TI_EditButton* b = h.AddButton(QRect(170, 2, 25, 24));
    b->SetEnabled(false);
    h.Show();
    widgetkit::MouseMove(&h.widget, kInside);
    EXPECT_EQ(b->State(), 0);
    widgetkit::MouseClick(&h.widget, kInside);
    EXPECT_EQ(b->State(), 0);
    EXPECT_EQ(h.clicks, 0);
    EXPECT_EQ(h.buttons->HotButton, nullptr);
    EXPECT_FALSE(h.buttons->MouseDown);
    // OnHitTest may still claim the point.
    b->OnHitTest = [](TI_EditButton*, int, int, bool& inside) { inside = true; };
    // The point lies far outside the button, which is disabled too, so only the handler's answer
    // can make it hot.
    b->MouseEvent(5, 5, true, false);
    EXPECT_EQ(b->State(), 2);
}

TEST(EditButton, EnterAndLeaveEvents)
{
    Host h;
    h.AddButton(QRect(140, 2, 25, 24));
    // The buttons touch: the first covers x 140 to 164, the second starts at 165, so a move from
    // 151 to 170 crosses no free space.
    h.AddButton(QRect(165, 2, 25, 24));
    h.Show();
    widgetkit::MouseMove(&h.widget, QPoint(150, 10));
    widgetkit::MouseMove(&h.widget, QPoint(151, 10));   // still the same button: nothing new
    widgetkit::MouseMove(&h.widget, QPoint(170, 10));   // straight onto the second: only its enter
    widgetkit::MouseMove(&h.widget, QPoint(20, 10));
    // There is no "Button0 leave": the second button's enter stands for the change, and a leave is
    // only reported when the mouse reaches no other button.
    EXPECT_EQ(h.events, QStringList({"Button0 enter", "Button1 enter", "Button1 leave"}));
    // Leaving the host un-hots the buttons.
    widgetkit::MouseMove(&h.widget, QPoint(170, 10));
    EXPECT_EQ(h.buttons->Items(1)->State(), 2);
    // No move event tells the buttons that the mouse is gone, so the host's leave event has to
    // reset them.
    widgetkit::MouseLeave(&h.widget);
    EXPECT_EQ(h.buttons->Items(1)->State(), 0);
    EXPECT_EQ(h.buttons->HotButton, nullptr);
}

TEST(EditButton, RepaintRule)
{
    TI_EditButton b(nullptr);
    b.SetBounds(0, 0, 20, 20);
    b.SetStyle(0);
    // The result says whether the button must be repainted, not whether its state changed: here
    // the state goes from 0 to 2, but the picture stays the same.
    EXPECT_FALSE(b.MouseEvent(5, 5, true, false));    // 0 -> 2: style 0 looks the same hot
    EXPECT_TRUE(b.MouseEvent(5, 5, false, true));     // 2 -> 1
    EXPECT_TRUE(b.MouseEvent(5, 5, false, false));    // 1 -> 2
    EXPECT_FALSE(b.MouseEvent(50, 5, true, false));   // 2 -> 0
    b.SetStyle(1);
    // Style 1 draws a hot button differently, so the same move now asks for a repaint.
    EXPECT_TRUE(b.MouseEvent(5, 5, true, false));     // 0 -> 2
    b.SetAlwaysFramed(true);
    // The state does fall from 2 to 0 here, but a button that is framed anyway looks no different.
    EXPECT_FALSE(b.MouseEvent(50, 5, true, false));   // framed: looks the same
    EXPECT_FALSE(b.MouseEvent(50, 5, true, false));   // no change
    // The state is 0 after the moves above, so it is set to hot again to give the reset something
    // to clear.
    b.SetState(2);
    b.SetAlwaysFramed(false);                         // clearing it resets the state
    EXPECT_EQ(b.State(), 0);
}

TEST(EditButtons, AnchoringFollowsHostResize)
{
    Host h;
    struct Case { int anchoring; QRect after; };
    // The host grows by 10 and 6. Anchoring 1 to 3 move the button along with the right edge, the
    // lower edge or both; 4 to 8 stretch it in one direction or two. 9 moves it by half the extra
    // width, 100 + 10 / 2 = 105, and 10 by the full width and half the height, 4 + 6 / 2 = 7.
    const Case cases[] = {
        {0, QRect(100, 4, 20, 10)}, {1, QRect(110, 4, 20, 10)}, {2, QRect(100, 10, 20, 10)},
        {3, QRect(110, 10, 20, 10)}, {4, QRect(100, 4, 30, 10)}, {5, QRect(100, 10, 30, 10)},
        {6, QRect(100, 4, 20, 16)}, {7, QRect(110, 4, 20, 16)}, {8, QRect(100, 4, 30, 16)},
        {9, QRect(105, 4, 20, 10)}, {10, QRect(110, 7, 20, 10)},
    };
    // The buttons are added in the order of the cases, so the loop below can match them by index.
    // They all start on the same rectangle.
    for (const Case& c : cases) {
        TI_EditButton* b = h.AddButton(QRect(100, 4, 20, 10));
        b->Anchoring = quint8(c.anchoring);
    }
    // Shown at the starting size of 200 x 30, so the resize below is the only change the anchoring
    // sees.
    h.Show();
    h.widget.resize(210, 36);   // by (10, 6)
    for (int i = 0; i < h.buttons->Count(); ++i)
        EXPECT_EQ(QRect(h.buttons->Items(i)->Left(), h.buttons->Items(i)->Top(), h.buttons->Items(i)->Width(),
                        h.buttons->Items(i)->Height()),
                  cases[i].after)
            << "anchoring " << cases[i].anchoring;
}

TEST(EditButtons, NamesAcceleratorsAndDefaults)
{
    Host h;
    // Taken over by a button when it is added, so it has to be set first.
    h.buttons->DefaultAnchoring = 3;
    TI_EditButton* a = h.AddButton(QRect(0, 0, 10, 10));
    TI_EditButton* b = h.AddButton(QRect(10, 0, 10, 10));
    EXPECT_EQ(a->Name, QStringLiteral("Button0"));
    EXPECT_EQ(b->Index, 1);
    EXPECT_EQ(b->Anchoring, 3);
    EXPECT_TRUE(b->WindowCoordinates);
    EXPECT_EQ(a->Buttons(), h.buttons.get());
    // The search ignores case: the button is called "Button1".
    EXPECT_EQ(h.buttons->FindByName(QStringLiteral("BUTTON1")), b);
    EXPECT_EQ(h.buttons->FindByName(QStringLiteral("nope")), nullptr);

    a->SetCaption(QStringLiteral("&Speichern"));
    // A doubled ampersand stands for a literal one, so the accelerator is the C behind the single
    // ampersand.
    b->SetCaption(QStringLiteral("Fish && &Chips"));
    TI_EditButton* found = nullptr;
    EXPECT_TRUE(h.buttons->FindAccelerator(QLatin1Char('s'), found));
    EXPECT_EQ(found, a);
    EXPECT_TRUE(h.buttons->FindAccelerator(QLatin1Char('C'), found));
    EXPECT_EQ(found, b);
    found = nullptr;
    // The h occurs in "Chips" but has no ampersand before it; only the marked letter counts.
    EXPECT_FALSE(h.buttons->FindAccelerator(QLatin1Char('h'), found));
    a->SetEnabled(false);
    EXPECT_FALSE(h.buttons->FindAccelerator(QLatin1Char('s'), found));

    // Buttons still on the old default colour follow a new default.
    EXPECT_EQ(a->Color, tcolor::clBtnFace);
    // A colour of its own takes this button out of the group that follows the default.
    b->Color = tcolor::clRed;
    h.buttons->SetDefaultColor(tcolor::clYellow);
    EXPECT_EQ(a->Color, tcolor::clYellow);
    EXPECT_EQ(b->Color, tcolor::clRed);

    h.buttons->Clear();
    EXPECT_EQ(h.buttons->Count(), 0);
    // After Clear the collection may not point to a button it has given up; a and b are not used
    // from here on either.
    EXPECT_EQ(h.buttons->HotButton, nullptr);
}

TEST(EditButton, GlyphAndCaptionLayout)
{
    TI_EditButton b(nullptr);
    QImage glyph(16, 12, QImage::Format_ARGB32);
    glyph.fill(Qt::black);
    b.SetGlyph(glyph);
    QRect g, c;
    const QSize size(60, 30);
    // Glyph only.
    b.SetLayout(0);
    b.CalcLayout(size, g, c);
    // The glyph keeps a margin of 3 at the left and is centred in height: (30 - 12) / 2 = 9.
    EXPECT_EQ(g, QRect(3, 9, 16, 12));
    b.SetLayout(1);
    b.CalcLayout(size, g, c);
    EXPECT_EQ(g.topLeft(), QPoint(60 - 16 - 3, 9));
    b.SetLayout(2);
    b.CalcLayout(size, g, c);
    // Layout 2 centres glyph and caption as one block. The 0 is the missing caption's width and
    // the 6 the two margins, which gives 38 / 2 + 3 = 22.
    EXPECT_EQ(g.left(), (60 - 16 - 0 - 6) / 2 + 3);
    b.SetLayout(3);
    b.CalcLayout(size, g, c);
    // Layout 3 stacks glyph over caption, so the height is shared out the same way: 12 / 2 + 3 =
    // 9.
    EXPECT_EQ(g.topLeft(), QPoint((60 - 16 - 6) / 2 + 3, (30 - 12 - 0 - 6) / 2 + 3));

    // With a caption: gap 3 between glyph and caption.
    b.SetCaption(QStringLiteral("Text"));
    const QSize cs = b.CaptionSize();
    ASSERT_GT(cs.width(), 0);
    b.SetLayout(0);
    b.CalcLayout(size, g, c);
    EXPECT_EQ(c.left(), 3 + 16 + 3);
    EXPECT_EQ(c.width(), cs.width() + 2);   // moved by (1, 1) and grown by 1
    EXPECT_EQ(c.top(), (30 - cs.height()) / 2);
    b.SetLayout(3);
    b.CalcLayout(QSize(60, 60), g, c);
    // The 9 is made of two margins of 3 and the gap of 3. With a caption 15 high the glyph starts
    // at 24 / 2 + 3 = 15.
    EXPECT_EQ(g.top(), (60 - 12 - cs.height() - 9) / 2 + 3);
    // QRect::bottom() is the last row inside the rectangle, so 1 is added before the gap: a glyph
    // from 15 to 26 puts the caption at 30.
    EXPECT_EQ(c.top(), g.bottom() + 1 + 3);
    EXPECT_EQ(c.left(), (3 + 57 - cs.width()) / 2);

    // Without a glyph the glyph rectangle is the empty one at (3, 3).
    b.SetGlyph(QImage());
    b.SetLayout(0);
    b.CalcLayout(size, g, c);
    EXPECT_EQ(g, QRect(3, 3, 0, 0));
    // Without a glyph the gap goes as well: the caption starts at the margin, not at 6.
    EXPECT_EQ(c.left(), 3);
}

TEST(EditButton, PaintsIntoTheHost)
{
    Host h;
    TI_EditButton* b = h.AddButton(QRect(170, 2, 25, 24));
    b->Color = RGBToTColor(0, 200, 0);
    h.Show();
    QImage img = widgetkit::Render(&h.widget);
    // The face inside the frame, the glyph at the centre, the host around it.
    EXPECT_EQ(img.pixelColor(174, 5), QColor(0, 200, 0));
    EXPECT_EQ(img.pixelColor(100, 10), QColor(Qt::white));
    EXPECT_TRUE(widgetkit::HasInk(img, QRect(176, 10, 14, 8), QColor(0, 200, 0)));
    // Hidden: the host's background shows.
    b->SetVisible(false);
    img = widgetkit::Render(&h.widget);
    // Every one of the 600 pixels must be white, so a hidden button may not leave even its frame
    // behind.
    EXPECT_EQ(widgetkit::CountColor(img, QRect(170, 2, 25, 24), Qt::white), 25 * 24);
    // Transparent: no face, the host shows behind frame and glyph.
    b->SetVisible(true);
    b->SetTransparent(true);
    img = widgetkit::Render(&h.widget);
    EXPECT_EQ(img.pixelColor(174, 5), QColor(Qt::white));
}

TEST(EditButtons, ClipRegionAndExcludedArea)
{
    Host h;
    TI_EditButton* a = h.AddButton(QRect(100, 2, 20, 24));
    TI_EditButton* b = h.AddButton(QRect(170, 2, 25, 24));
    a->Color = b->Color = RGBToTColor(0, 200, 0);
    // The area spans both buttons and the space between them: from 100 to 170 + 25, which is 95
    // wide.
    EXPECT_EQ(h.buttons->BoundsRect(), QRect(100, 2, 95, 24));
    b->SetTransparent(true);
    QRegion region(h.widget.rect());
    // Cuts the buttons out of the region passed in, so a host can paint its background without
    // painting over them.
    h.buttons->ExcludeButtons(region);
    EXPECT_FALSE(region.contains(QPoint(110, 10)));
    EXPECT_TRUE(region.contains(QPoint(180, 10)));   // transparent buttons stay in

    // Painting is clipped to the region the collection asks for.
    h.buttons->OnGetClipRegion = [](TI_EditButtons*, QRegion& clip, bool& use) {
        clip = QRegion(0, 0, 110, 30);
        use = true;
    };
    h.Show();
    const QImage img = widgetkit::Render(&h.widget);
    EXPECT_EQ(img.pixelColor(104, 5), QColor(0, 200, 0));
    EXPECT_EQ(img.pixelColor(115, 5), QColor(Qt::white));
}

TEST(EditButton, DisabledLooks)
{
    Host h;
    TI_EditButton* b = h.AddButton(QRect(10, 2, 30, 24));
    b->Color = tcolor::clBtnFace;
    b->SetGlyph(LoadGlyph(QStringLiteral("DC_BTNCALC")));
    h.Show();
    // Cuts out just the button's rectangle, so differences between two pictures come from the
    // button alone.
    auto shot = [&] { return widgetkit::Render(&h.widget).copy(10, 2, 30, 24); };
    const QImage enabled = shot();
    b->SetEnabled(false);
    QImage looks[4];
    for (int style = 0; style < 4; ++style) {
        b->DisabledStyle = quint8(style);
        looks[style] = shot();
        EXPECT_NE(looks[style], enabled) << style;   // the disabled frame at least
    }
    // Compares each pair once, six in all, so no two disabled styles may look alike.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            EXPECT_NE(looks[i], looks[j]) << i << " " << j;
}

TEST(EditButtons, UnitSetsFourDigitShortDateFormat)
{
    GlobalFormat().dateSeparator = QLatin1Char('-');
    GlobalFormat().shortDateFormat = QStringLiteral("d.m.yy");
    UseFourDigitShortDateFormat();
    // The separator comes from the global settings, which is why the dots of the old format turn
    // into dashes.
    EXPECT_EQ(GlobalFormat().shortDateFormat, QStringLiteral("dd-mm-yyyy"));
}

// One edit with each button kind, in its states, written as a picture for a reviewer.
TEST(EditButtons, ScreenshotOfEditsWithEachButtonKind)
{
    QWidget form;
    form.setAutoFillBackground(true);
    auto* layout = new QGridLayout(&form);
    const char* states[] = {"oben", "heiß", "gedrückt", "gesperrt"};
    for (int state = 0; state < 4; ++state)
        layout->addWidget(new QLabel(QString::fromUtf8(states[state]), &form), 0, state);
    int row = 0;
    struct Kind { const char* text; const char* glyph; int kind; bool spin; };
    const Kind kinds[] = {
        {"Auswahl …", "DC_BTNELLIPSIS", 0, false}, {"Drop-down", "DC_BTNCOMBO", 1, false},
        {"12", "", 0, true},                       {"1.234,50", "DC_BTNCALC", 0, false},
        {"01.02.2024", "DC_BTNCALENDAR", 0, false}, {"Ordner", "DC_BTNFOLDER", 0, false},
    };
    // Declared after the form and so destroyed before it, while the edits the collections are
    // attached to still exist.
    std::vector<std::unique_ptr<TI_EditButtons>> collections;
    std::vector<QLineEdit*> edits;
    for (const Kind& k : kinds) {
        ++row;
        for (int state = 0; state < 4; ++state) {   // up, hot, down, disabled
            auto* edit = new QLineEdit(QString::fromUtf8(k.text), &form);
            edit->setFixedSize(180, 22);
            // Keeps the text clear of the button, which begins at 162 of 180 pixels.
            edit->setTextMargins(0, 0, 20, 0);
            layout->addWidget(edit, row, state);
            edits.push_back(edit);
            auto buttons = std::make_unique<TI_EditButtons>(edit);
            buttons->DefaultAnchoring = 1;
            // The spin kind needs two buttons of height 10, one above the other, in the space a
            // single button of height 20 takes up in the other kinds.
            if (k.spin) {
                TI_EditButton* up = buttons->Add();
                up->SetBounds(180 - 18, 1, 17, 10);
                up->SetGlyph(LoadGlyph(QStringLiteral("DC_BTNUP")));
                TI_EditButton* down = buttons->Add();
                down->SetBounds(180 - 18, 11, 17, 10);
                down->SetGlyph(LoadGlyph(QStringLiteral("DC_BTNDOWN")));
            } else {
                TI_EditButton* b = buttons->Add();
                // From 162 to 178 in an edit of 180, so the edit's border on the right stays
                // visible.
                b->SetBounds(180 - 18, 1, 17, 20);
                b->SetGlyph(LoadGlyph(QString::fromUtf8(k.glyph)));
                b->Kind = quint8(k.kind);
                b->SetStyle(state == 0 ? 0 : 1);
            }
            for (int i = 0; i < buttons->Count(); ++i) {
                TI_EditButton* b = buttons->Items(i);
                // The states are set directly, because a single mouse could not hold several
                // buttons hot or down for one picture.
                if (state == 1)
                    b->SetState(2);
                if (state == 2)
                    b->SetState(1);
                if (state == 3)
                    b->SetEnabled(false);
            }
            collections.push_back(std::move(buttons));
        }
    }
    widgetkit::ShowOffscreen(&form);
    const QImage shot = widgetkit::Render(&form);
    const QString path = widgetkit::SaveScreenshot(shot, QStringLiteral("edit_buttons"));
    EXPECT_FALSE(QImage(path).isNull());
    // Every edit shows ink where its button sits.
    for (QLineEdit* edit : edits) {
        const QRect area(edit->mapTo(&form, QPoint(162, 1)), QSize(17, 20));
        // The background colour is read from the area itself, 2 pixels in from its corner, because
        // the face may differ between the states.
        EXPECT_TRUE(widgetkit::HasInk(shot, area, shot.pixelColor(area.topLeft() + QPoint(2, 2))));
    }
}
