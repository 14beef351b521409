// Tests of the edits' context menu by control, and of the symbol dialog's cells and keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

#include "foundation/usermode.h"
#include "support/widgetkit.h"
#include "uikit/editpopup.h"
#include "uikit/symboldlg.h"

namespace {

// The enabled captions of the menu while it is open after a right click on the control.
QStringList EnabledAfterRightClick(QWidget* control, TTextoxPopupMenu& menu, bool* focused = nullptr)
{
    // The captions are collected by a zero timer queued before the click is sent. The timer needs
    // an event loop, so it fires inside the one that runs while the menu is open. The lambda holds
    // references to locals, so the menu has to keep sendEvent from returning until the timer has
    // run.
    QStringList enabled;
    QTimer::singleShot(0, &menu, [&] {
        for (int i = 0; i < menu.Count(); ++i)
            if (menu.Items(i)->isEnabled() && !menu.Items(i)->IsSeparator())
                enabled << menu.Items(i)->Caption();
        // An offscreen window may not be the active one, and hasFocus() is then false. The
        // window's own focusWidget() still names the control that would get the keys, so any of
        // the three answers counts.
        if (focused)
            *focused = control->hasFocus() || QApplication::focusWidget() == control || control->window()->focusWidget() == control;
        // Closing the menu ends its event loop; without this, sendEvent below would wait for a
        // user.
        menu.close();
    });
    // A right click reaches a scroll area through its viewport.
    QWidget* target = control;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(control))
        target = area->viewport();
    QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(3, 3), target->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(target, &ev);
    return enabled;
}

// The modal form hook outlives a single test, and the hooks set here are lambdas made for one
// case. TearDown replaces it with an empty one so that the next test starts without it.
class SymbolDialog : public ::testing::Test {
protected:
    void TearDown() override { SetModalFormHook({}); }
};

} // namespace

// The menu is checked in three steps: its fixed items, which of them are enabled for three kinds
// of control, and what the items do when clicked from code.
TEST(EditPopup, ItemsAndEnablingByControl)
{
    QWidget form;
    auto* line = new QLineEdit(&form);
    auto* memo = new QTextEdit(&form);
    auto* combo = new QComboBox(&form);
    combo->addItem(QStringLiteral("eins"));
    line->setGeometry(0, 0, 100, 20);
    memo->setGeometry(0, 30, 100, 60);
    combo->setGeometry(0, 100, 100, 20);
    widgetkit::ShowOffscreen(&form, QSize(200, 140));
    TTextoxPopupMenu menu(&form);
    EXPECT_EQ(menu.Caption(), QStringLiteral("Text bearbeiten"));
    // The separator counts as an item: five captions and "-" make six.
    EXPECT_EQ(menu.StandardItemCount(), 6);
    QStringList captions;
    for (int i = 0; i < menu.Count(); ++i)
        captions << menu.Items(i)->Caption();
    EXPECT_EQ(captions, (QStringList{"Ausschneiden", "Kopieren", "Einfügen", "-", "Alles markieren", "Symbol einfügen"}));
    EXPECT_FALSE(menu.CutItem()->Bitmap().isNull());

    for (QWidget* w : {static_cast<QWidget*>(line), static_cast<QWidget*>(memo), static_cast<QWidget*>(combo)})
        SetPopupMenu(w, &menu);
    line->setText(QStringLiteral("abc"));
    line->selectAll();
    memo->setPlainText(QStringLiteral("Notiz"));
    memo->selectAll();
    // Read-only comes after the text is set and selected. The memo then has a selection to copy
    // but nothing may change it, so cut, paste and symbol insertion are expected to be disabled.
    memo->setReadOnly(true);
    bool focused = false;
    EXPECT_EQ(EnabledAfterRightClick(line, menu, &focused), (QStringList{"Ausschneiden", "Kopieren", "Einfügen",
                                                                        "Alles markieren", "Symbol einfügen"}));
    EXPECT_EQ(menu.PopupComponent(), line);
    EXPECT_TRUE(focused);
    EXPECT_EQ(EnabledAfterRightClick(memo, menu), (QStringList{"Kopieren", "Alles markieren"}));
    // The combo box is not editable, so it has no text field to cut from or paste into; only
    // "Alles markieren" stays enabled.
    EXPECT_EQ(EnabledAfterRightClick(combo, menu), (QStringList{"Alles markieren"}));

    line->setText(QStringLiteral("abc"));
    // Start 1, length 1 selects the "b" of "abc", so cutting leaves "ac" and puts "b" on the
    // clipboard.
    line->setSelection(1, 1);
    // Naming the control directly replaces the right click, so ItemClick can act on it without
    // opening the menu.
    menu.SetPopupComponent(line);
    menu.ItemClick(menu.CutItem());
    EXPECT_EQ(line->text(), QStringLiteral("ac"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("b"));
    menu.ItemClick(menu.SelectAllItem());
    EXPECT_EQ(line->selectedText(), QStringLiteral("ac"));

    // The added item makes seven. ResetItems brings back the six standard ones, so the pointer is
    // not used after that call.
    TMenuItem* own = menu.AddItem(QStringLiteral("Eigener Punkt"), 7, nullptr, {});
    EXPECT_EQ(own->Tag(), 7);
    EXPECT_EQ(menu.Count(), 7);
    menu.ResetItems();
    EXPECT_EQ(menu.Count(), 6);
    menu.ClearItems();
    EXPECT_EQ(menu.Count(), 0);
    menu.ItemClick(nullptr);   // nothing to do, no crash
}

TEST_F(SymbolDialog, CellsAndSettings)
{
    // A bracketed group is one symbol and a character outside brackets is one by itself. In
    // "ab(cd" the bracket is not closed, and the rest, "cd", still becomes one symbol.
    EXPECT_EQ(TSymbolDlg::SplitSymbols(QStringLiteral("(m²)(m³)x")), (QStringList{"m²", "m³", "x"}));
    // The string has three symbols but nine characters. Three columns here and 100 for 10000
    // characters further down both agree with a square grid sized by string length, brackets
    // included.
    EXPECT_EQ(TSymbolDlg::ColumnsFor(QStringLiteral("(m²)(m³)x")), 3);
    EXPECT_EQ(TSymbolDlg::SplitSymbols(QStringLiteral("ab(cd")), (QStringList{"a", "b", "cd"}));
    const QString def = TSymbolDlg::DefaultSymbols();
    EXPECT_EQ(TSymbolDlg::ColumnsFor(def), 9);
    EXPECT_TRUE(def.contains(QChar(0x8D)));
    EXPECT_EQ(TSymbolDlg::SplitSymbols(def).size(), 62);
    EXPECT_FALSE(TSymbolDlg::Drawable(QString(QChar(0x8D))));
    EXPECT_FALSE(TSymbolDlg::Drawable(QStringLiteral(" \t")));
    EXPECT_TRUE(TSymbolDlg::Drawable(QString(QChar(0xAD))));   // the soft hyphen draws as "-"
    EXPECT_TRUE(TSymbolDlg::Drawable(QStringLiteral("m²")));

    // The stored cell size is limited to 20 to 50: 10 is raised to 20, 80 is lowered to 50, and 35
    // is used as it is.
    struct Case { int stored; int cell; } cases[] = {{10, 20}, {80, 50}, {35, 35}};
    for (const auto& c : cases) {
        UserModeWriteInteger(QStringLiteral("TSymbolDlg.Grid.XY"), c.stored);
        // The setting has to be written before the form is created, so each case gets a dialog of
        // its own.
        std::unique_ptr<TSymbolDlg> dlg(CreateForm<TSymbolDlg>());
        dlg->show();
        EXPECT_EQ(dlg->Grid->DefaultColWidth(), c.cell);
        EXPECT_EQ(dlg->Grid->rowHeight(0), c.cell);
        EXPECT_EQ(dlg->Grid->columnCount(), 9);
        int filled = 0;
        for (int r = 0; r < dlg->Grid->rowCount(); ++r)
            for (int col = 0; col < dlg->Grid->columnCount(); ++col)
                filled += !dlg->Grid->Cells(col, r).isEmpty();
        EXPECT_EQ(filled, 61);   // the byte 8D without a character stays empty
    }
    EXPECT_EQ(UserModeReadInt(QStringLiteral("TSymbolDlg.Grid.XY")), 35);
    EXPECT_FALSE(UserModeReadString(QStringLiteral("TSymbolDlg.ASCII.Chars"), QString()).isEmpty());

    UserModeWriteString(QStringLiteral("TSymbolDlg.ASCII.Chars"), QString(10000, u'x'));
    std::unique_ptr<TSymbolDlg> big(CreateForm<TSymbolDlg>());
    big->show();
    EXPECT_EQ(big->Grid->columnCount(), 100);
    EXPECT_EQ(big->Grid->rowCount(), 100);
}

// The cells of a glyph run that the font has no picture for (the missing-glyph box).
QStringList MissingGlyphCells(TSymbolDlg* dlg)
{
    // Each cell is laid out with the grid's font and the resulting glyph runs are searched for
    // glyph index 0, by convention the font's missing glyph. The list names the first character of
    // a cell, once for each run with a gap.
    QStringList missing;
    for (int r = 0; r < dlg->Grid->rowCount(); ++r)
        for (int c = 0; c < dlg->Grid->columnCount(); ++c) {
            const QString text = dlg->Grid->Cells(c, r);
            // Empty cells must be skipped, as at(0) below needs at least one character.
            if (text.isEmpty())
                continue;
            QTextLayout layout(text, dlg->Grid->font());
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            for (const QGlyphRun& run : layout.glyphRuns())
                if (run.glyphIndexes().contains(0))
                    missing << QStringLiteral("U+%1").arg(text.at(0).unicode(), 4, 16, QLatin1Char('0'));
        }
    return missing;
}

// The default set as shown: every cell draws a real character; the byte that has no
// character in Windows-1252 keeps its place as an empty cell, and choosing it inserts nothing.
TEST_F(SymbolDialog, EveryCellShowsACharacter)
{
    UserModeWriteString(QStringLiteral("TSymbolDlg.ASCII.Chars"), QString());
    std::unique_ptr<TSymbolDlg> dlg(CreateForm<TSymbolDlg>());
    dlg->show();
    widgetkit::ProcessEvents();
    const QStringList missing = MissingGlyphCells(dlg.get());
    EXPECT_TRUE(missing.isEmpty()) << missing.join(' ').toStdString();
    // 52 single symbols and m², m³ fill six rows of nine; the last row starts with the empty place.
    ASSERT_EQ(dlg->Grid->rowCount(), 7);
    // Cells takes the column first, while setCurrentCell below takes the row first. Cells(0, 6)
    // and setCurrentCell(6, 0) therefore mean the same cell, the one after the 6 * 9 = 54 filled
    // places.
    EXPECT_EQ(dlg->Grid->Cells(0, 6), QString());
    EXPECT_EQ(dlg->Grid->Cells(1, 6), QStringLiteral("¼"));

    QStringList chosen;
    dlg->Callback = [&](const QString& symbol, void*) { chosen << symbol; };
    dlg->Grid->setCurrentCell(6, 0);
    widgetkit::KeyClick(dlg->Grid, Qt::Key_Return);
    EXPECT_TRUE(chosen.isEmpty()) << chosen.join(' ').toStdString();
    dlg->Grid->setCurrentCell(6, 1);
    widgetkit::KeyClick(dlg->Grid, Qt::Key_Return);
    EXPECT_EQ(chosen, QStringList{QStringLiteral("¼")});
}

TEST_F(SymbolDialog, EnterInsertsEscInsertsNothing)
{
    UserModeWriteString(QStringLiteral("TSymbolDlg.ASCII.Chars"), QStringLiteral("(m²)(m³)x"));
    QWidget form;
    auto* line = new QLineEdit(&form);
    widgetkit::ShowOffscreen(&form, QSize(200, 40));
    TTextoxPopupMenu menu(&form);
    menu.SetPopupComponent(line);
    // A known clipboard text shows afterwards that the symbol goes into the edit without passing
    // through the clipboard.
    QApplication::clipboard()->setText(QStringLiteral("Zwischenablage"));
    auto run = [&](Qt::Key key) {
        // The hook stands in for the modal loop: it gets the form, presses the key and returns the
        // form's result. The key is captured by value because the hook stays installed after run()
        // has returned.
        SetModalFormHook([key](TForm* f) -> std::optional<int> {
            auto* dlg = qobject_cast<TSymbolDlg*>(f);
            EXPECT_NE(dlg, nullptr);
            // EXPECT_NE does not leave the lambda, so a null dialog has to be turned away here
            // before it is used.
            if (!dlg)
                return mrCancel;
            dlg->show();
            // Row 0, column 1 holds the second symbol, m³.
            dlg->Grid->setCurrentCell(0, 1);
            widgetkit::KeyClick(dlg->Grid, key);
            return dlg->ModalResult();
        });
        menu.ItemClick(menu.SymbolItem());
    };
    line->setText(QStringLiteral("abc"));
    // The selected "b" is replaced by the symbol, which turns "abc" into "am³c".
    line->setSelection(1, 1);
    run(Qt::Key_Return);
    EXPECT_EQ(line->text(), QStringLiteral("am³c"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Zwischenablage"));
    run(Qt::Key_Escape);
    EXPECT_EQ(line->text(), QStringLiteral("am³c"));
    // Enter still chooses a symbol in the dialog, but a read-only edit must keep its text.
    line->setReadOnly(true);
    run(Qt::Key_Return);
    EXPECT_EQ(line->text(), QStringLiteral("am³c"));
}
