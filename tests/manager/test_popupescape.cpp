// Esc in an open pop-up of the main window (a cell's calculator or pick list, the print
// options' list) closes only the pop-up; the next Esc is the window's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "demowindowtest.h"
#include "editcontrols/dcedit.h"
#include "editcontrols/editbuttons.h"
#include "editcontrols/listcombobox.h"

namespace {

// Counts the close requests that reach a window.
class CloseCounter : public QObject {
public:
    explicit CloseCounter(QWidget* window) { window->installEventFilter(this); }
    int closes = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            ++closes;
        return false;
    }
};

class PopupEscape : public DemoWindowTest {
protected:
    // The window started, its first list being edited.
    void EditFirstList()
    {
        Start();
        Click(window->fedit, window->fedit->rect().center());
        ASSERT_EQ(window->fedit->Caption(), "&Speichern");
    }
    TDCCustomChoiceEdit* CellEditor() const { return qobject_cast<TDCCustomChoiceEdit*>(Grid()->Editor()); }
};

// A cell's pop-up opened by the keyboard; Esc closes it and leaves the cell as it was, in the
// window; the next Esc (nothing changed) ends the window without a question.
TEST_F(PopupEscape, EscClosesTheCellsPopupOnlyAndTheNextEscIsTheWindows)
{
    struct Case {
        const char* what;
        const char* field;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    const Case cases[] = {
        {"price, Alt+Down", "Einzelbetrag", Qt::Key_Down, Qt::AltModifier},
        {"quantity, Alt+Down", "Stueck", Qt::Key_Down, Qt::AltModifier},
        {"unit, Alt+Down", "Einheit", Qt::Key_Down, Qt::AltModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(EditFirstList());
        CloseCounter counter(window.get());
        const QString old = Model().FieldCell(c.field, 1);
        ClickCell(c.field, 1);
        TDCCustomChoiceEdit* edit = CellEditor();
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(edit->isVisible());
        const QString shown = edit->text();
        Key(c.key, c.mods);
        ASSERT_TRUE(edit->IsDroppedDown());
        Key(Qt::Key_Escape);
        EXPECT_FALSE(edit->IsDroppedDown());
        EXPECT_EQ(counter.closes, 0);
        ASSERT_TRUE(window->isVisible());
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        EXPECT_EQ(window->fedit->Caption(), "&Speichern");
        EXPECT_EQ(QApplication::focusWidget(), edit);
        EXPECT_TRUE(Grid()->EditorMode());
        EXPECT_EQ(edit->text(), shown);
        EXPECT_EQ(Model().FieldCell(c.field, 1), old);
        // no pop-up open, nothing changed: Esc ends the window at once
        Key(Qt::Key_Escape);
        if (Grid()->EditorMode())
            Key(Qt::Key_Escape);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        EXPECT_FALSE(window->isVisible());
        window.reset();
    }
}

// With the list changed, the Esc after the pop-up's asks first; "Abbrechen" keeps editing.
TEST_F(PopupEscape, EscAfterThePopupOfAChangedListAsks)
{
    ASSERT_NO_FATAL_FAILURE(EditFirstList());
    ClickCell("Stueck", 1);
    Type("4");
    Key(Qt::Key_Return);
    ASSERT_EQ(Model().FieldCell("Stueck", 1), "4");
    const QString price = Model().FieldCell("Einzelbetrag", 1);
    ClickCell("Einzelbetrag", 1);
    TDCCustomChoiceEdit* edit = CellEditor();
    ASSERT_NE(edit, nullptr);
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(edit->IsDroppedDown());
    Key(Qt::Key_Escape);
    EXPECT_FALSE(edit->IsDroppedDown());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(Model().FieldCell("Einzelbetrag", 1), price);
    SetMessageBoxHook([this](const TMessageBoxRequest& r) {
        boxes << r.text;
        return TMessageBoxAnswer{false, QStringLiteral("Abbrechen"), {}};
    });
    Key(Qt::Key_Escape);
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains("Die Stückliste wurde geändert.")) << boxes[0].toStdString();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->fedit->Caption(), "&Speichern");
    EXPECT_EQ(Model().FieldCell("Stueck", 1), "4");
}

// The print options' list opened from the keyboard: Esc closes the list, the window stays.
TEST_F(PopupEscape, EscClosesThePrintOptionsListOnly)
{
    ASSERT_NO_FATAL_FAILURE(EditFirstList());
    CloseCounter counter(window.get());
    TDCListComboBox* options = window->Editor()->Controller()->dprintable;
    options->setFocus(Qt::TabFocusReason);
    widgetkit::ProcessEvents();
    ASSERT_EQ(QApplication::focusWidget(), options);
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(options->IsDroppedDown());
    Key(Qt::Key_Escape);
    EXPECT_FALSE(options->IsDroppedDown());
    EXPECT_EQ(counter.closes, 0);
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), options);
    Key(Qt::Key_Escape);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_FALSE(window->isVisible());
}

} // namespace
