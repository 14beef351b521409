// Tests of the table grid's cell editor: typing, Esc, pick lists, buttons, leaving the cell.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScreen>

#include "foundation/messagebox.h"
#include "platform/db/memtable.h"
#include "platform/seams.h"
#include "support/widgetkit.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/dbgridedit.h"

using namespace db;
using dbgrids::TColumn;

namespace {

// A grid over names and numbers with the cursor on the first data cell.
struct EditGrid {
    MemTable table{QList<FieldDef>{{"NAME", FieldType::String, 20, false}, {"NR", FieldType::Integer, 0, false}}};
    DataSource source{&table};
    TI_DBGrid grid;
    // With a parent, the parent is shown (it must outlive this).
    explicit EditGrid(QWidget* parent = nullptr) : grid(parent)
    {
        table.Open();
        for (const QString& n : {QStringLiteral("Adler"), QStringLiteral("Bolzen"), QStringLiteral("Mutter")}) {
            table.Append();
            table.Fields(0)->SetAsString(n);
            table.Fields(1)->SetAsInteger(int(n.size()));
            table.Post();
        }
        table.First();
        grid.SetOptions(kDefaultDBGridOptions);
        grid.SetDataSource(&source);
        TColumn* name = grid.Columns()->Add();
        name->SetFieldName("NAME");
        TColumn* nr = grid.Columns()->Add();
        nr->SetFieldName("NR");
        grid.resize(400, 250);
        widgetkit::ShowOffscreen(parent ? parent : &grid);
        grid.setFocus();
        widgetkit::ProcessEvents();
    }
    TColumn* Name() { return grid.Columns()->Items(0); }
    TDBGridInplaceEdit* Editor() { return grid.InplaceEditor(); }
    QWidget* Focus() { return QApplication::focusWidget() ? QApplication::focusWidget() : &grid; }
    // Types into what has the focus, as a user does.
    void Type(const QString& text)
    {
        for (QChar c : text)
            widgetkit::TypeText(Focus(), QString(c));
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { widgetkit::KeyClick(Focus(), key, mods); }
    QStringList Picks(int n)
    {
        QStringList list;
        for (int i = 0; i < n; ++i)
            list << QStringLiteral("Eintrag %1").arg(i);
        return list;
    }
};

} // namespace

TEST(DBGridEditor, TypingEditsTheCellAndEscUndoes)
{
    EditGrid g;
    EXPECT_FALSE(g.grid.EditorVisible());
    g.Type("Kopf");
    ASSERT_TRUE(g.grid.EditorVisible());
    EXPECT_EQ(g.Editor()->text(), "Kopf");
    EXPECT_EQ(g.Editor()->EditStyle(), TEditStyle::esSimple);
    EXPECT_EQ(g.table.State(), DataSetState::Edit);
    g.Key(Qt::Key_Return);                   // the text goes into the record, the editor closes
    EXPECT_FALSE(g.grid.EditorVisible());
    EXPECT_EQ(g.table.Fields(0)->AsString(), "Kopf");
    g.Key(Qt::Key_Down);                     // posted
    EXPECT_EQ(g.table.State(), DataSetState::Browse);
    g.table.First();
    EXPECT_EQ(g.table.Fields(0)->AsString(), "Kopf");

    g.Key(Qt::Key_F2);
    ASSERT_TRUE(g.grid.EditorVisible());
    EXPECT_EQ(g.Editor()->text(), "Kopf");
    widgetkit::TypeText(g.Editor(), "Nabe");
    g.Key(Qt::Key_Escape);
    EXPECT_FALSE(g.grid.EditorVisible());
    EXPECT_EQ(g.table.State(), DataSetState::Browse);
    EXPECT_EQ(g.table.Fields(0)->AsString(), "Kopf");

    // an integer column takes no letters; the text limit is the field size
    g.Key(Qt::Key_Tab);
    g.Type("1x2");
    ASSERT_TRUE(g.grid.EditorVisible());
    EXPECT_EQ(g.Editor()->text(), "12");
    g.Key(Qt::Key_Escape);
    g.Key(Qt::Key_Backtab);
    g.Key(Qt::Key_F2);
    EXPECT_EQ(g.Editor()->maxLength(), 20);

    // a read-only grid opens no editor on typing
    g.Key(Qt::Key_Escape);
    g.grid.SetReadOnly(true);
    widgetkit::TypeText(&g.grid, "Z");
    EXPECT_FALSE(g.grid.EditorVisible());
    EXPECT_EQ(g.table.Fields(0)->AsString(), "Kopf");
}

TEST(DBGridEditor, PickListHeightsAndPlace)
{
    EditGrid g;
    struct Case { int entries, rows, height; };
    for (const Case c : {Case{3, 7, 37}, Case{10, 7, 81}, Case{100000, 7, 81}}) {
        g.Name()->PickList() = g.Picks(c.entries);
        g.Name()->SetDropDownRows(c.rows);
        g.Key(Qt::Key_F2);
        ASSERT_TRUE(g.grid.EditorVisible());
        ASSERT_EQ(g.Editor()->EditStyle(), TEditStyle::esPickList) << c.entries;
        EXPECT_EQ(g.Editor()->ButtonWidth(), g.grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent));
        g.Key(Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(g.Editor()->ListVisible());
        TPopupListbox* list = g.Editor()->PickList();
        EXPECT_EQ(list->height(), c.height) << c.entries;
        EXPECT_EQ(list->ItemHeight(), 11);
        EXPECT_GE(list->width(), g.Editor()->width());
        EXPECT_EQ(list->geometry().top(), g.Editor()->mapToGlobal(QPoint(0, g.Editor()->height())).y());
        g.Key(Qt::Key_Up, Qt::AltModifier);
        EXPECT_FALSE(g.Editor()->ListVisible());
        g.Key(Qt::Key_Escape);
    }

    // near the screen's bottom the list opens above the cell
    const QRect screen = g.grid.screen()->geometry();
    g.grid.move(g.grid.x(), screen.bottom() - 60);
    widgetkit::ProcessEvents();
    g.Name()->PickList() = g.Picks(10);
    g.Key(Qt::Key_F2);
    g.Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(g.Editor()->ListVisible());
    EXPECT_EQ(g.Editor()->PickList()->geometry().bottom() + 1, g.Editor()->mapToGlobal(QPoint(0, 0)).y());
}

TEST(DBGridEditor, PickListTypeAheadTakesAndKeeps)
{
    EditGrid g;
    qint64 now = 100000;
    SetTickHook([&] { return now; });
    g.Name()->PickList() = {"Blech", "Achse", "Abdeckung", "Abstand", "Bolzen"};
    g.Key(Qt::Key_F2);
    g.Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(g.Editor()->ListVisible());
    TPopupListbox* list = g.Editor()->PickList();
    EXPECT_EQ(list->ItemIndex(), -1);        // "Adler" is no entry
    widgetkit::TypeText(g.Editor(), "a");
    EXPECT_EQ(list->ItemIndex(), 1);
    now += 500;
    widgetkit::TypeText(g.Editor(), "b");
    EXPECT_EQ(list->ItemIndex(), 2);         // "ab": Abdeckung
    EXPECT_EQ(list->SearchText(), "ab");
    now += 2100;
    widgetkit::TypeText(g.Editor(), "b");
    EXPECT_EQ(list->ItemIndex(), 0);         // starts anew: Blech
    EXPECT_EQ(list->SearchText(), "b");
    // at most 32 characters
    widgetkit::TypeText(g.Editor(), QString(40, u'x'));
    EXPECT_EQ(list->SearchText().size(), 32);

    // Esc closes and keeps the old value
    g.Key(Qt::Key_Escape);
    EXPECT_FALSE(g.Editor()->ListVisible());
    EXPECT_TRUE(g.grid.EditorVisible());
    EXPECT_EQ(g.table.Fields(0)->AsString(), "Adler");

    // Alt+Down opens, Down moves, Enter takes
    g.Key(Qt::Key_Down, Qt::AltModifier);
    g.Key(Qt::Key_Down);
    g.Key(Qt::Key_Down);
    EXPECT_EQ(list->ItemIndex(), 1);
    g.Key(Qt::Key_Return);
    EXPECT_FALSE(g.Editor()->ListVisible());
    EXPECT_EQ(g.table.Fields(0)->AsString(), "Achse");
    EXPECT_EQ(g.Editor()->text(), "Achse");
    // the open list marks the field's text; a click on an entry takes it
    g.Key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(list->ItemIndex(), 1);
    const QPoint item = list->ItemRect(4).center();
    widgetkit::MouseClick(list->viewport(), item);
    EXPECT_FALSE(g.Editor()->ListVisible());
    EXPECT_EQ(g.table.Fields(0)->AsString(), "Bolzen");
    SetTickHook({});
}

TEST(DBGridEditor, ButtonsAndReadOnlyColumns)
{
    EditGrid g;
    int clicks = 0;
    g.grid.OnEditButtonClick = [&](QObject*) { ++clicks; };
    g.Name()->SetButtonStyle(dbgrids::cbsEllipsis);
    g.Key(Qt::Key_F2);
    ASSERT_TRUE(g.grid.EditorVisible());
    EXPECT_EQ(g.Editor()->EditStyle(), TEditStyle::esEllipsis);
    g.Key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(g.Editor()->text(), "Adler");
    EXPECT_TRUE(g.grid.EditorVisible());
    // a click on the button calls it too
    const QPoint button = g.Editor()->ButtonRect().center();
    widgetkit::MouseClick(g.Editor(), button);
    EXPECT_EQ(clicks, 2);
    g.Key(Qt::Key_Escape);

    // a read-only column with entries has no button and takes no text
    g.Name()->SetButtonStyle(dbgrids::cbsAuto);
    g.Name()->PickList() = {"A", "B"};
    g.Name()->SetReadOnly(true);
    g.Key(Qt::Key_F2);
    ASSERT_TRUE(g.grid.EditorVisible());
    EXPECT_EQ(g.Editor()->EditStyle(), TEditStyle::esSimple);
    EXPECT_TRUE(g.Editor()->ButtonRect().isEmpty());
    widgetkit::TypeText(g.Editor(), "Q");
    EXPECT_EQ(g.Editor()->text(), "Adler");
    EXPECT_EQ(g.table.State(), DataSetState::Browse);
    // cbsNone gives a plain editor
    g.Key(Qt::Key_Escape);
    g.Name()->SetReadOnly(false);
    g.Name()->SetButtonStyle(dbgrids::cbsNone);
    g.Key(Qt::Key_F2);
    EXPECT_EQ(g.Editor()->EditStyle(), TEditStyle::esSimple);
}

TEST(DBGridEditor, LeavingWritesAndClicksOpen)
{
    QWidget host;
    host.resize(400, 300);
    EditGrid g(&host);
    QLineEdit other(&host);
    other.setGeometry(0, 260, 100, 20);
    other.show();
    g.grid.setFocus();
    // a click on the current cell opens the editor, a click elsewhere moves
    const QPoint cell = g.grid.CellRect(g.grid.IndicatorOffset(), g.grid.TitleOffset()).center();
    widgetkit::MouseClick(g.grid.viewport(), cell);
    ASSERT_TRUE(g.grid.EditorVisible());
    widgetkit::TypeText(g.Editor(), "Welle");
    const QPoint below = g.grid.CellRect(g.grid.IndicatorOffset(), g.grid.TitleOffset() + 1).center();
    widgetkit::MouseClick(g.grid.viewport(), below);
    EXPECT_FALSE(g.grid.EditorVisible());
    EXPECT_EQ(g.table.Fields(0)->AsString(), "Bolzen");
    g.table.First();
    EXPECT_EQ(g.table.Fields(0)->AsString(), "Welle");

    // the focus going elsewhere writes the text into the record
    g.Key(Qt::Key_F2);
    widgetkit::TypeText(g.Editor(), "Nut");
    other.setFocus();
    widgetkit::ProcessEvents();
    EXPECT_EQ(g.table.Fields(0)->AsString(), "Nut");
}
