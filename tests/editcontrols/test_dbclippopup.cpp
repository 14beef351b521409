// Tests of the grid's clip pop-up: buttons and sizes, info row, clicks, moving to the mark.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <vector>

#include "editcontrols/dbclippopup.h"
#include "platform/db/memtable.h"
#include "support/widgetkit.h"

using namespace widgetkit;

namespace {

// A plain widget stands for the grid; its top-left cell is 20 x 18.
struct Grid {
    QWidget widget;
    // In coordinates of the widget, not of the screen.
    QRect cell{0, 0, 20, 18};
    Grid()
    {
        widget.setGeometry(200, 200, 400, 300);
        ShowOffscreen(&widget);
    }
};

QPoint Center(TI_EditButton* b) { return b->BoundsRect().center(); }

} // namespace

TEST(DBClipPopup, ButtonsAndSizes)
{
    // Declared before the pop-up and so destroyed after it, as the pop-up refers to this widget.
    Grid grid;
    TDBClipPopup popup(&grid.widget, grid.cell);
    EXPECT_EQ(popup.PopupAlign, 3);
    EXPECT_EQ(popup.FrameStyle(), 2);
    EXPECT_EQ(popup.font().pointSize(), 8);
    // The anchor starts at the lower left corner of the 20 x 18 cell.
    EXPECT_EQ(popup.AnchorRect, QRect(0, 18, 6, 26));

    // Without captions one button remains, and its info text says that there is nothing to choose.
    popup.Fill({});
    ASSERT_EQ(popup.Buttons()->Count(), 1);
    EXPECT_EQ(popup.Buttons()->Items(0)->Name, "#goto");
    EXPECT_EQ(popup.Buttons()->Items(0)->InfoText, "Leer");
    EXPECT_EQ(popup.size(), QSize(32, 52));

    popup.Fill({"A", "B", "C"});
    ASSERT_EQ(popup.Buttons()->Count(), 4);
    // Four buttons of 26 and a margin of 3 on both sides give 4 * 26 + 6 = 110.
    EXPECT_EQ(popup.size(), QSize(110, 52));
    EXPECT_EQ(popup.Buttons()->Items(0)->InfoText, "Löschen");
    // The names count the captions from 0 while the buttons start with #goto, so button 3 carries
    // #Goto2.
    EXPECT_EQ(popup.Buttons()->Items(3)->Name, "#Goto2");
    EXPECT_EQ(popup.Buttons()->Items(3)->BoundsRect(), QRect(3 * 26 + 3, 3, 26, 26));
    // MaxCol is the index of the last column, not a count: four buttons in one row give 3.
    EXPECT_EQ(popup.MaxCol, 3);
    EXPECT_EQ(popup.MaxRow, 0);

    // At the point below the cell, in grid coordinates.
    popup.Popup();
    EXPECT_EQ(popup.pos(), grid.widget.mapToGlobal(QPoint(0, 18)));

    // A thousand captions: no crash, the pop-up stays on the desktop.
    QStringList many;
    for (int i = 0; i < 1000; ++i)
        many << QString::number(i);
    popup.Fill(many);
    EXPECT_EQ(popup.Buttons()->Count(), 1001);
    // In a single row 1001 buttons would need 1001 * 26 + 6 = 26032 pixels, so the width has to be
    // limited.
    EXPECT_LE(popup.width(), DesktopRect().width());
    popup.Clear();
    EXPECT_EQ(popup.Buttons()->Count(), 0);
    EXPECT_EQ(popup.MaxCol, 0);
}

TEST(DBClipPopup, InfoRowAndClicks)
{
    Grid grid;
    TDBClipPopup popup(&grid.widget, grid.cell);
    popup.Fill({"Merker 1", "Merker 2", "Merker 3"});
    QStringList clicked;
    popup.OnButtonClick = [&](TI_EditButton* b) { clicked << b->Name; };
    popup.Popup();
    ProcessEvents();

    TI_EditButton* third = popup.Buttons()->Items(2);
    MouseMove(&popup, Center(third));
    // Button 2 shows the second caption, since button 0 is #goto.
    EXPECT_EQ(popup.InfoShown(), "Merker 2");
    const QImage shown = Render(&popup);
    EXPECT_TRUE(HasInk(shown, popup.InfoRect(), ToQColor(tcolor::clBtnFace)));
    // y = 40 lies below the button row, which ends at 28, so the pointer is over no button and the
    // info goes away.
    MouseMove(&popup, QPoint(popup.width() - 3, 40));
    EXPECT_EQ(popup.InfoShown(), "");
    const QImage cleared = Render(&popup);
    EXPECT_FALSE(HasInk(cleared, popup.InfoRect(), ToQColor(tcolor::clBtnFace)));

    // A press elsewhere, released over a button, clicks it.
    MousePress(&popup, QPoint(popup.width() - 3, 40));
    MouseMove(&popup, Center(third));
    // The release decides which button is clicked, not the press.
    MouseRelease(&popup, Center(third));
    EXPECT_EQ(clicked, QStringList{"#Goto1"});
    // A plain click as well, once.
    MouseClick(&popup, Center(popup.Buttons()->Items(0)));
    // The list needs its own brackets, or the macro would take the comma as the start of another
    // argument.
    EXPECT_EQ(clicked, (QStringList{"#Goto1", "#goto"}));
}

TEST(DBClipPopup, HandshakeMovesTheTableToTheMark)
{
    using namespace db;
    MemTable table({{"ID", FieldType::Integer, 0, false}}, "T");
    table.Open();
    // ID equals the record number, so both can be checked after the jump.
    for (int i = 1; i <= 5; ++i) {
        table.Append();
        table.FieldByName("ID")->SetAsInteger(i);
        table.Post();
    }
    std::vector<Bookmark> marks;
    for (int rec : {2, 4, 5}) {
        table.SetRecNo(rec);
        marks.push_back(table.GetBookmark());
    }
    // Moves away from record 5, where the last mark was taken, so that the later position comes
    // from the click.
    table.First();

    Grid grid;
    TDBClipPopup popup(&grid.widget, grid.cell);
    int chosen = -1;
    // The grid: close, fill, anchor below the cell, hook the click, show.
    popup.CloseUp();
    popup.Fill({"A", "B", "C"});
    // Comes after Fill, because the width and height depend on the number of buttons.
    popup.SetPopupRect(0, 18, popup.width(), popup.height());
    popup.OnButtonClick = [&](TI_EditButton* b) {
        chosen = b->Index;
        // Button 0 drops the marks; button n stands for marks[n - 1]. The upper bound matters
        // because the buttons stay when the marks are cleared.
        if (b->Index == 0)
            marks.clear();
        else if (b->Index <= int(marks.size()))
            table.GotoBookmark(marks[size_t(b->Index - 1)]);
        popup.CloseUp();
    };
    popup.Popup();
    ProcessEvents();
    MouseClick(&popup, Center(popup.Buttons()->FindByName("#Goto1")));
    // #Goto1 is button 2 and so marks[1], taken at record 4.
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(table.RecNo(), 4);
    EXPECT_EQ(table.FieldByName("ID")->AsInteger(), 4);
    EXPECT_FALSE(popup.isVisible());

    // The buttons survive CloseUp, so the pop-up can be shown again without another Fill.
    popup.Popup();
    MouseClick(&popup, Center(popup.Buttons()->FindByName("#goto")));
    EXPECT_EQ(chosen, 0);
    EXPECT_TRUE(marks.empty());
}
