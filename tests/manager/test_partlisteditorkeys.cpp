// The part-list editor in the main window, driven as a user drives it: real clicks
// through the window, real keys to the focused widget, the stored list read back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <functional>

#include "altletters.h"
#include "demowindowtest.h"
#include "editcontrols/dccombobox.h"
#include "editcontrols/editbuttons.h"
#include "editcontrols/listcombobox.h"
#include "editcontrols/messageboxform.h"
#include "foundation/messagebox.h"
#include "foundation/currency.h"
#include "foundation/settings.h"
#include "foundation/strutils.h"
#include "manager/findinterface.h"
#include "manager/partlisteditor.h"
#include "manager/partlistmanager.h"
#include "manager/partlistpane.h"
#include "partlines/cellnumber.h"
#include "partlines/datagrid.h"
#include "partlines/datagridlines.h"
#include "partlines/datagridmodel.h"
#include "partlines/inplaceeditors.h"
#include "partlines/partlistdocument.h"
#include "partlines/ownarticle.h"
#include "partlines/partlistbridge.h"
#include "partlines/partlisttable.h"
#include "editcontrols/messagebubble.h"
#include "editcontrols/messagewindow.h"
#include "partlines/partlistconverter.h"
#include "partlines/partlisttext.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "platform/numfmt.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "support/waits.h"
#include "tablegrids/dbgrid.h"
#include "uikit/flatbutton.h"

using namespace widgetkit;

namespace {

class EditorKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = dir.file("demo");
        ASSERT_EQ(testsupport::MakeDemoFolder(folder, 300, 20), "");
        SetMessageBoxHook([this](const TMessageBoxRequest& r) {
            boxes << r.text;
            TMessageBoxAnswer a;
            a.accepted = !answers.isEmpty() && answers.takeFirst();
            return a;
        });
    }
    void TearDown() override
    {
        window.reset();
        SetMessageBoxHook({});
    }
    // Each message shows as the real box and is closed with Space, as a user closes it.
    void CloseRealBoxesWithSpace() { CloseRealBoxesWith(Qt::Key_Space); }
    void CloseRealBoxesWith(Qt::Key key)
    {
        SetMessageBoxHook([this, key](const TMessageBoxRequest& r) {
            boxes << r.text;
            KeyIntoNextModal(key);
            return RunMessageBoxForm(r);
        });
    }
    void Open()
    {
        window = std::make_unique<TFExternalPartlistController>(QStringList{"partlist", folder, "1"});
        ShowOffscreen(window.get(), QSize(1100, 650));
        ASSERT_TRUE(QTest::qWaitFor([&] { return (window->Ready() && window->NamesChecked()) || window->StartFailed(); }, widgetkit::kStateWaitMs));
        ASSERT_TRUE(window->Ready()) << boxes.join("|").toStdString();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), widgetkit::kStateWaitMs));
    }

    TDataGrid* Grid() const { return window->Editor()->Grid(); }
    TDataGridModel& Model() const { return window->Editor()->Model(); }
    int ColOf(const char* field) const { return Model().IndexOfFieldName(QString::fromLatin1(field)); }
    // The middle of a cell's first text line (a row with a second line is taller).
    QPoint CellCenter(const char* field, int row) const
    {
        const QRect r = Grid()->CellRect(ColOf(field), row);
        return QPoint(r.center().x(), r.top() + Model().DefaultRowHeight() / 2);
    }

    // A click as the window system brings it, the button held a moment as a hand does.
    void Click(QWidget* widget, QPoint pos)
    {
        PointerClick(widget, pos, Qt::LeftButton, 100);
        ProcessEvents();
    }
    void Click(QWidget* widget) { Click(widget, widget->rect().center()); }
    void ClickCell(const char* field, int row) { Click(Grid()->viewport(), CellCenter(field, row)); }
    // Just below the line's first text: into its second line (below the last line when that shows none).
    void ClickSecondLine(int row)
    {
        const QRect cell = Grid()->CellRect(ColOf("Bezeichnung1"), row);
        const int def = Model().DefaultRowHeight();
        const int y = Model().RowHeights(row) >= def + 10 ? cell.top() + def + 5 : cell.bottom() + 6;
        Click(Grid()->viewport(), QPoint(cell.left() + 20, y));
    }
    void ClickList(int row)
    {
        TI_DBGrid* lists = window->DBG;
        Click(lists->viewport(), lists->CellRect(lists->IndicatorOffset(), lists->TitleOffset() + row).center());
    }
    QWidget* KeyTarget() const { return KeyTargetIn(window.get()); }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { KeyInto(window.get(), key, mods); }
    void Type(const QString& text) { TypeInto(window.get(), text); }
    // The list stored now for the list shown (read through a connection of its own).
    TPartListContent StoredList()
    {
        const int org = window->PartListTable->FieldByName("IdOrgPart")->AsInteger();
        db::DbConnection c;
        c.Open(folder, db::stLocal);
        db::SqlTable lists(&c, "PARTLIST", "IDORGPART");
        lists.Open();
        if (!lists.FindKey({org}))
            return {};
        return ReadPartListText(PartListTextFromBytes(lists.FieldByName("DATA")->AsBytes()));
    }
    TLineList Stored() { return StoredList().lines; }
    // The window opened, its first list selected and being edited; returns the list as stored.
    TLineList EditFirstList()
    {
        Open();
        ClickList(1);
        const TLineList stored = Stored();
        Click(window->fedit);
        EXPECT_EQ(window->fedit->Caption(), "&Speichern");
        return stored;
    }
    // One message, that `value` is no number, was shown.
    void ExpectOneRefusal(const QString& value) const
    {
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        EXPECT_TRUE(boxes[0].contains("keine gültige Zahl")) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains(HtmlEscape(ShownCellValue(value)))) << boxes[0].toStdString();
    }
    QString EditorText() const
    {
        if (auto* line = qobject_cast<QLineEdit*>(Grid()->Editor()))
            return line->text();
        if (auto* memo = qobject_cast<QPlainTextEdit*>(Grid()->Editor()))
            return memo->toPlainText();
        return {};
    }
    bool EditorShown() const
    {
        return Grid()->EditorMode() && Grid()->Editor() && Grid()->Editor()->isVisible();
    }

    testsupport::TempFolder dir;
    QString folder;
    std::unique_ptr<TFExternalPartlistController> window;
    QStringList boxes;
    QList<bool> answers;
};

// Every stored list of the folder holds its lines `times` over: longer than a page of the editor.
void RepeatStoredLines(const QString& folder, int times)
{
    db::DbConnection c;
    c.Open(folder, db::stLocal);
    db::SqlTable lists(&c, "PARTLIST");
    lists.Open();
    for (lists.First(); !lists.Eof(); lists.Next()) {
        const TPartListContent content = ReadPartListText(PartListTextFromBytes(lists.FieldByName("DATA")->AsBytes()));
        TLineList lines;
        for (int i = 0; i < times; ++i)
            lines += content.lines;
        lists.Edit();
        lists.FieldByName("DATA")->SetAsBytes(PartListTextToBytes(WritePartListText(content.flags, lines)));
        lists.Post();
    }
}

// What tells one line from another in the stored text.
QStringList Texts(const TLine& line)
{
    return {line[plfBezeichnung1], line[plfArtikelnummer], line[plfIDArtikel], line[plfSecond]};
}

} // namespace

// F6 in a line's Bezeichnung1 cell, Down, "Speichern": the cut line is gone and every
// other line keeps its own texts (the line that moved up is not overwritten by the cut one).
TEST_F(EditorKeys, CutLineThenDownKeepsEveryOtherLine)
{
    Open();
    const struct Case {
        const char* what;
        int list;   // row in the list of part lists
        int row;    // line cut
    } cases[] = {{"the first line", 1, 1}, {"a middle line", 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClickList(c.list);
        const TLineList before = Stored();
        ASSERT_GE(before.size(), c.row + 1);
        Click(window->fedit);
        ASSERT_EQ(window->fedit->Caption(), "&Speichern");
        ClickCell("Bezeichnung1", c.row);
        ASSERT_TRUE(EditorShown());
        ASSERT_EQ(EditorText(), before[c.row - 1][plfBezeichnung1]);
        Key(Qt::Key_F6);
        EXPECT_EQ(Model().FieldCell("Bezeichnung1", c.row), before[c.row][plfBezeichnung1]);
        Key(Qt::Key_Down);
        Click(window->fedit);
        EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        const TLineList after = Stored();
        ASSERT_EQ(after.size(), before.size() - 1);
        for (int i = 0, j = 0; i < before.size(); ++i) {
            if (i == c.row - 1)
                continue;
            EXPECT_EQ(Texts(after[j]), Texts(before[i])) << "stored line " << j + 1;
            ++j;
        }
    }
}

// F3 where the direct insert has nothing to look up: in the text typed below a line, in a column
// without an article field and in an empty name cell it says where it looks and leaves the open
// cell and the line as they were; with an article number in its cell it takes the article.
TEST_F(EditorKeys, F3WhereNothingIsLookedUpSaysWhereItLooks)
{
    const TLineList stored = EditFirstList();
    ASSERT_FALSE(stored.isEmpty());
    SetMessageBubbleShowTime(widgetkit::kStateWaitMs * 10);
    const auto bubble = [] { return MessageBubble() && MessageBubble()->isVisible() ? MessageBubble()->Text() : QString(); };
    const int row = Model().RowCount() - 1;
    const QString article = Model().FieldCell("ID_Artikel", row);

    ClickSecondLine(row);
    ASSERT_TRUE(Grid()->EditorOnSecondLine());
    Type(QStringLiteral(" Zusatz 4711"));
    const QString typed = Model().Cells(-2, row);
    ASSERT_TRUE(typed.contains(QStringLiteral(" Zusatz 4711"))) << typed.toStdString();
    Key(Qt::Key_F3);
    EXPECT_TRUE(bubble().startsWith("F3 sucht den Artikel")) << bubble().toStdString();
    EXPECT_TRUE(EditorShown() && Grid()->EditorOnSecondLine());
    EXPECT_EQ(Model().Cells(-2, row), typed);
    EXPECT_EQ(Model().FieldCell("ID_Artikel", row), article);
    Key(Qt::Key_Escape);   // back to the line
    HideMessageBubble();

    ClickCell("Einheit", row);
    const QString unit = Model().FieldCell("Einheit", row);
    Key(Qt::Key_F3);
    EXPECT_TRUE(bubble().startsWith("F3 sucht den Artikel")) << bubble().toStdString();
    EXPECT_EQ(Model().FieldCell("Einheit", row), unit);
    HideMessageBubble();

    // a new line: its empty name, then its number
    ClickCell("Bezeichnung1", row);
    Key(Qt::Key_Down);
    const int added = Model().RowCount() - 1;
    ASSERT_EQ(Model().Row(), added);
    Key(Qt::Key_F3);
    EXPECT_TRUE(bubble().startsWith("F3 sucht den Artikel")) << bubble().toStdString();
    HideMessageBubble();
    ClickCell("Artikelnummer", added);
    Type(stored.first()[plfArtikelnummer]);
    Key(Qt::Key_F3);
    EXPECT_EQ(bubble(), "");
    EXPECT_EQ(Model().FieldCell("ID_Artikel", added), stored.first()[plfIDArtikel]);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    SetMessageBubbleShowTime(0);
}

// The lines of a list all deleted, article numbers typed into new lines and taken with F3:
// the new list is numbered from 1 on, as the lines of the stored lists are.
TEST_F(EditorKeys, ArticlesTakenWithF3IntoAnEmptiedListAreNumbered)
{
    const TLineList stored = EditFirstList();
    ASSERT_GE(stored.size(), 2);
    ClickCell("Bezeichnung1", 1);
    for (int left = Model().RowCount(); left > 1 && !IsEmptyPartListRow(Model(), 1); --left)
        Key(Qt::Key_Delete, Qt::ShiftModifier);   // "Lös."
    ASSERT_TRUE(IsEmptyPartListRow(Model(), 1));
    for (int i = 0; i < 2; ++i) {
        const int row = Model().RowCount() - 1;
        if (!IsEmptyPartListRow(Model(), row)) {
            ClickCell("Bezeichnung1", row);
            Key(Qt::Key_Down);   // a new line
        }
        const int added = Model().RowCount() - 1;
        ClickCell("Artikelnummer", added);
        Type(stored[i][plfArtikelnummer]);
        Key(Qt::Key_F3);
        ASSERT_EQ(Model().FieldCell("ID_Artikel", added), stored[i][plfIDArtikel]);
        EXPECT_EQ(Model().FieldCell("Pos.", added), QString::number(i + 1));
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
}

// A change typed into a line's second text line, then Esc twice (the first leaves the second
// line) or "Schliessen": the save question comes as for a change in a cell; "Ja" stores it.
TEST_F(EditorKeys, SecondLineEditAsksBeforeTheWindowCloses)
{
    const struct Case {
        const char* what;
        bool esc;
    } cases[] = {{"Esc", true}, {"Schliessen", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        ClickList(1);
        const TLineList before = Stored();
        ASSERT_FALSE(before.isEmpty());
        Click(window->fedit);
        ASSERT_EQ(window->fedit->Caption(), "&Speichern");
        const int row = Model().RowCount() - 1;
        ClickSecondLine(row);
        ASSERT_EQ(Grid()->Editor(), Grid()->SecondEdit());
        Type(QStringLiteral(" Zusatz ") + c.what);
        const QString typed = Model().Cells(-2, row);
        ASSERT_TRUE(typed.contains(QStringLiteral(" Zusatz ") + c.what)) << typed.toStdString();
        boxes.clear();
        answers = {true};
        if (c.esc) {
            Key(Qt::Key_Escape);   // leaves the second line
            ASSERT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
            Key(Qt::Key_Escape);
        } else
            Click(window->FlatButton_cancel);
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        EXPECT_TRUE(boxes[0].contains("Die Stückliste wurde geändert.")) << boxes[0].toStdString();
        EXPECT_FALSE(window->isVisible());
        const TLineList after = Stored();
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(after[row - 1][plfSecond], typed);
        EXPECT_NE(after[row - 1][plfSecond], before[row - 1][plfSecond]);
        window.reset();
    }
}

// A price typed key by key on a line with a huge quantity: no message while typing, the
// editor stays with what is typed; the value is checked when it is taken (Enter, Tab,
// a click into another cell), and the refused price leaves the one before.
TEST_F(EditorKeys, RangeIsCheckedWhenThePriceIsTaken)
{
    Open();
    ClickList(1);
    Click(window->fedit);
    ClickCell("Einzelbetrag", 1);
    Type("1,22");
    Key(Qt::Key_Return);
    ClickCell("Stueck", 1);
    Type("9999999999999");
    Key(Qt::Key_Return);
    ASSERT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    ASSERT_EQ(SafeStrToFloat(Model().FieldCell("Stueck", 1)), 9999999999999.0);
    const double amount = SafeStrToFloat(Model().FieldCell("SummeBetrag", 1));
    ASSERT_NEAR(amount, 9999999999999.0 * 1.22, 0.1);

    const struct Case {
        const char* what;
        std::function<void()> take;
    } cases[] = {
        {"Enter", [&] { Key(Qt::Key_Return); }},
        {"Tab", [&] { Key(Qt::Key_Tab); }},
        {"a click into another line", [&] { ClickCell("Bezeichnung1", 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClickCell("Einzelbetrag", 1);
        ASSERT_TRUE(EditorShown());
        QWidget* editor = Grid()->Editor();
        QString typed;
        for (QChar ch : QStringLiteral("237,88")) {
            typed += ch;
            Type(QString(ch));
            EXPECT_TRUE(boxes.isEmpty()) << "at " << typed.toStdString() << ": " << boxes.join("|").toStdString();
            EXPECT_TRUE(EditorShown()) << "at " << typed.toStdString();
            EXPECT_EQ(QApplication::focusWidget(), editor) << "at " << typed.toStdString();
            EXPECT_EQ(EditorText(), typed);
        }
        c.take();
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        EXPECT_TRUE(boxes[0].contains("außerhalb des möglichen Bereichs")) << boxes[0].toStdString();
        EXPECT_EQ(SafeStrToFloat(Model().FieldCell("Einzelbetrag", 1)), 1.22);
        EXPECT_NEAR(SafeStrToFloat(Model().FieldCell("SummeBetrag", 1)), amount, 0.001);
        boxes.clear();
    }
    // a price in range is taken as typed
    ClickCell("Einzelbetrag", 1);
    Type("2,5");
    Key(Qt::Key_Return);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_EQ(SafeStrToFloat(Model().FieldCell("Einzelbetrag", 1)), 2.5);
    EXPECT_NEAR(SafeStrToFloat(Model().FieldCell("SummeBetrag", 1)), 9999999999999.0 * 2.5, 0.1);
}

// A key with Alt or Ctrl that is no shortcut types nothing into a cell: the selected text stays
// and is stored as it was. The characters of a German keyboard's AltGr type (X11 brings them
// without Ctrl and Alt or with the group switch, Windows as Ctrl+Alt), and Ctrl+V pastes.
TEST_F(EditorKeys, KeysWithAltOrCtrlTypeNoLetter)
{
    Open();
    ClickList(1);
    const TLineList before = Stored();
    ASSERT_FALSE(before.isEmpty());
    Click(window->fedit);
    ASSERT_EQ(window->fedit->Caption(), "&Speichern");
    // an Alt letter of a button of the window presses that button, as it should
    QStringList buttonLetters;
    for (TFlatButton* b : window->findChildren<TFlatButton*>())
        if (b->isVisibleTo(window.get()))
            buttonLetters << QKeySequence::mnemonic(b->Caption()).toString();
    for (const char* field : {"Bezeichnung1", "Artikelnummer"}) {
        QList<TypedKey> keys = CommandKeys();
        keys.removeIf([&](const TypedKey& k) { return buttonLetters.contains(QKeySequence(k.mods | k.key).toString()); });
        keys += QList<TypedKey>{
            // (letters no button of the window takes)
            {"Alt+D", Qt::Key_D, QStringLiteral("d"), Qt::AltModifier},
            {"Alt+W", Qt::Key_W, QStringLiteral("w"), Qt::AltModifier},
            // the line-deleting keys of text inputs on X11
            {"Ctrl+U", Qt::Key_U, QStringLiteral("u"), Qt::ControlModifier},
            {"Ctrl+K", Qt::Key_K, QStringLiteral("k"), Qt::ControlModifier},
        };
        for (const TypedKey& c : keys) {
            SCOPED_TRACE(std::string(field) + " " + c.what);
            ClickCell(field, 1);
            ASSERT_TRUE(EditorShown());
            const QString shown = EditorText();
            SendKey(nullptr, c);
            EXPECT_EQ(EditorText(), shown);
            EXPECT_EQ(Model().FieldCell(field, 1), shown);
        }
    }
    ClickCell("Einzelbetrag", 1);
    Click(window->fedit);
    ASSERT_EQ(window->fedit->Caption(), "&Bearbeiten");
    const TLineList kept = Stored();
    ASSERT_EQ(kept.size(), before.size());
    EXPECT_EQ(Texts(kept[0]), Texts(before[0]));

    // AltGr characters replace the selection as any typed character, Ctrl+V pastes after them
    QApplication::clipboard()->setText(QStringLiteral(" Kiste"));
    Click(window->fedit);
    ClickCell("Bezeichnung1", 1);
    ASSERT_TRUE(EditorShown());
    Key(Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(qobject_cast<QLineEdit*>(Grid()->Editor())->selectedText(), before[0][plfBezeichnung1]);
    QString typed;
    for (const TypedKey& c : GermanAltGrKeys()) {
        typed += c.text;
        SendKey(nullptr, c);
        EXPECT_EQ(EditorText(), typed) << c.what;
    }
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(EditorText(), typed + " Kiste");
    ClickCell("Einzelbetrag", 1);
    Click(window->fedit);
    ASSERT_EQ(window->fedit->Caption(), "&Bearbeiten");
    EXPECT_EQ(Stored().value(0)[plfBezeichnung1], typed + " Kiste");
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
}

// In an open text cell Home, then Shift+End selects the cell's text: the keys stay in the
// cell, and the next key replaces what is selected.
TEST_F(EditorKeys, HomeThenShiftEndSelectsTheCellText)
{
    Open();
    ClickList(1);
    Click(window->fedit);
    for (const char* field : {"Bezeichnung1", "Artikelnummer"}) {
        SCOPED_TRACE(field);
        ClickCell(field, 1);
        ASSERT_TRUE(EditorShown());
        QWidget* editor = Grid()->Editor();
        const QString shown = EditorText();
        ASSERT_FALSE(shown.isEmpty());
        Key(Qt::Key_Home);
        Key(Qt::Key_End, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), editor);
        EXPECT_EQ(Grid()->Col(), ColOf(field));
        auto* line = qobject_cast<QLineEdit*>(editor);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->selectedText(), shown);
        Type("Neu");
        EXPECT_EQ(EditorText(), "Neu");
        Key(Qt::Key_Z, Qt::ControlModifier);
    }
}

// Only the print options changed, then Esc: the save question comes as for a changed
// line. "Ja" stores the options in the list's header; "Abbrechen" goes back to the edit.
TEST_F(EditorKeys, PrintOptionsChangedAskBeforeTheWindowCloses)
{
    const struct Case {
        const char* what;
        const char* answer;
        bool closed;
    } cases[] = {{"Ja", "Ja", true}, {"Abbrechen", "Abbrechen", false}};
    QString answer;
    SetMessageBoxHook([this, &answer](const TMessageBoxRequest& r) {
        boxes << r.text;
        TMessageBoxAnswer a;
        a.text = answer;
        a.accepted = answer == "Ja";
        return a;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        ClickList(1);
        const TPartListContent before = StoredList();
        Click(window->fedit);
        ASSERT_EQ(window->fedit->Caption(), "&Speichern");
        TDCListComboBox* options = window->Editor()->Controller()->dprintable;
        Click(options, options->Button()->BoundsRect().center());
        ASSERT_TRUE(options->IsDroppedDown());
        KeyClick(options, Qt::Key_Down);
        KeyClick(options, Qt::Key_Space);
        KeyClick(options, Qt::Key_Down);
        KeyClick(options, Qt::Key_Space);
        TDCPopupCheckListBox* list = options->List();
        for (int i = 0; i < list->FooterButtons()->Count(); ++i)
            if (list->FooterButtons()->Items(i)->Name == "#Close")
                Click(list, list->FooterButtons()->Items(i)->BoundsRect().center());
        ASSERT_FALSE(options->IsDroppedDown());
        const std::uint8_t ticked = window->Editor()->PrintFlags();
        ASSERT_NE(ticked, before.flags);
        ClickCell("Bezeichnung1", 1);
        boxes.clear();
        answer = QString::fromLatin1(c.answer);
        Key(Qt::Key_Escape);
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        EXPECT_TRUE(boxes[0].contains("Die Stückliste wurde geändert.")) << boxes[0].toStdString();
        EXPECT_EQ(window->isVisible(), !c.closed);
        const TPartListContent after = StoredList();
        EXPECT_EQ(after.flags, c.closed ? ticked : before.flags);
        ASSERT_EQ(after.lines.size(), before.lines.size());
        for (int i = 0; i < before.lines.size(); ++i)
            EXPECT_EQ(Texts(after.lines[i]), Texts(before.lines[i])) << "line " << i + 1;
        if (!c.closed) {
            EXPECT_EQ(window->fedit->Caption(), "&Speichern");
            EXPECT_EQ(window->Editor()->PrintFlags(), ticked);
        }
        window.reset();
    }
}

// Enter, Left and Right on "-", "a" and character-129 lines skip the hidden columns and
// enter the read-only "Summe"; Enter on the last column inserts a line below, on the
// last line appends one.
TEST_F(EditorKeys, EnterLeftRightOnTextLinesSkipHiddenColumns)
{
    Open();
    ClickList(1);
    Click(window->fedit);
    const QString codes[] = {QStringLiteral("-"), QStringLiteral("a"), QString(QChar(0x81))};
    for (const QString& code : codes) {
        for (const bool last : {false, true}) {
            SCOPED_TRACE(QString("code %1, %2 line").arg(code.at(0).unicode()).arg(last ? "last" : "middle").toStdString());
            const int row = last ? Model().RowCount() - 1 : 1;
            Model().SetCells(0, row, code);
            ClickCell("Bezeichnung1", row);
            const int rows = Model().RowCount();
            QList<int> visited;
            for (const char* field : {"Artikelnummer", "Seriennummer", "Einzelbetrag", "SummeBetrag"}) {
                Key(Qt::Key_Return);
                visited << Grid()->Col();
                EXPECT_EQ(Grid()->Col(), ColOf(field)) << "Enter towards " << field;
                EXPECT_EQ(Grid()->Row(), row);
            }
            Key(Qt::Key_Right);
            EXPECT_EQ(Grid()->Col(), ColOf("SummeBetrag"));
            Key(Qt::Key_Left);
            EXPECT_EQ(Grid()->Col(), ColOf("Einzelbetrag"));
            Key(Qt::Key_Right);
            EXPECT_EQ(Grid()->Col(), ColOf("SummeBetrag"));
            Key(Qt::Key_Return);
            EXPECT_EQ(Model().RowCount(), rows + 1);
            EXPECT_EQ(Grid()->Row(), row + 1);
            EXPECT_EQ(Grid()->Col(), ColOf("Pos."));
            EXPECT_GE(Grid()->ColWidths(Grid()->Col()), 16);
            // the new line goes again
            Model().DeleteLine(row + 1, true);
            ProcessEvents();
        }
    }
    // an ordinary line: Enter from the price skips the read-only "Summe" too
    Model().SetCells(0, 1, QStringLiteral("*"));
    ClickCell("Einzelbetrag", 1);
    const int rows = Model().RowCount();
    Key(Qt::Key_Return);
    EXPECT_EQ(Model().RowCount(), rows + 1);
    EXPECT_EQ(Grid()->Row(), 2);
    EXPECT_EQ(Grid()->Col(), ColOf("Pos."));
}

// Enter on the price of the last line opens a new empty line, as on every line's last cell.
// That line alone is no change: closing the window, "Abbrechen" or "Speichern" ask nothing
// and the list stays stored as it was; a text typed into it is a change that is asked for.
TEST_F(EditorKeys, EmptyLineFromEnterIsNoChange)
{
    const struct Case {
        const char* what;
        const char* typed;   // into the new line's Bezeichnung1 (nothing: left empty)
        bool close;          // "Schliessen", else "Abbrechen"
        const char* asked;   // the question that comes (nothing: none)
    } cases[] = {
        {"Schliessen", "", true, ""},
        {"Abbrechen", "", false, ""},
        {"Schliessen after typing", "Neu", true, "Die Stückliste wurde geändert."},
        {"Abbrechen after typing", "Neu", false, "Änderungen an der Stückliste verwerfen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TLineList before = EditFirstList();
        const int rows = Model().RowCount();
        ClickCell("Einzelbetrag", rows - 1);
        ASSERT_TRUE(EditorShown());
        Key(Qt::Key_Return);
        ASSERT_EQ(Model().RowCount(), rows + 1);
        EXPECT_EQ(Grid()->Row(), rows);
        if (*c.typed) {
            ClickCell("Bezeichnung1", rows);
            Type(QString::fromUtf8(c.typed));
            Key(Qt::Key_Return);
        }
        boxes.clear();
        answers = {false};   // "Nein": what was typed is not stored
        Click(c.close ? window->FlatButton_cancel : window->fcancel);
        if (*c.asked) {
            ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
            EXPECT_TRUE(boxes[0].contains(QString::fromUtf8(c.asked))) << boxes[0].toStdString();
        } else {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        }
        if (c.close)
            EXPECT_FALSE(window->isVisible());
        else
            EXPECT_EQ(window->fedit->Caption(), *c.asked ? "&Speichern" : "&Bearbeiten");
        const TLineList after = Stored();
        EXPECT_EQ(after.size(), before.size());
        for (int i = 0; i < std::min(after.size(), before.size()); ++i)
            EXPECT_EQ(Texts(after[i]), Texts(before[i])) << "line " << i + 1;
        window.reset();
    }
    // "Speichern" with the empty line: nothing asked, the list stored with its own lines only
    const TLineList before = EditFirstList();
    ClickCell("Einzelbetrag", Model().RowCount() - 1);
    Key(Qt::Key_Return);
    boxes.clear();
    Click(window->fedit);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_EQ(window->fedit->Caption(), "&Bearbeiten");
    const TLineList after = Stored();
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i)
        EXPECT_EQ(Texts(after[i]), Texts(before[i])) << "line " << i + 1;
}

// A click into a second text line puts the caret where the user clicked: the first key
// typed goes there and replaces nothing.
TEST_F(EditorKeys, ClickIntoSecondLinePutsTheCaretThere)
{
    Open();
    ClickList(1);
    Click(window->fedit);
    // the last line's second line becomes two text lines
    const int row = Model().RowCount() - 1;
    ClickSecondLine(row);
    ASSERT_EQ(Grid()->Editor(), Grid()->SecondEdit());
    Key(Qt::Key_A, Qt::ControlModifier);
    Type("Erste Zeile");
    Key(Qt::Key_Return);
    Type("Zweite Zeile");
    ClickCell("Bezeichnung1", 1);
    ASSERT_EQ(Model().Cells(-2, row), "Erste Zeile\r\nZweite Zeile");

    const QFontMetrics fm(Grid()->SecondFont);
    const struct Case {
        const char* what;
        int x;      // from the second line's left, -1: near its right end
        int line;   // text line clicked
        const char* expected;
    } cases[] = {
        {"right of the first text line", -1, 0, "Erste ZeileX\r\nZweite Zeile"},
        {"at the start of the second text line", 4, 1, "Erste ZeileX\r\nXZweite Zeile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid()->viewport()->repaint();
        ProcessEvents();
        const QRect second = Grid()->SecondLineRect(row, true);
        ASSERT_GE(second.height(), 2 * fm.height());
        const int x = c.x < 0 ? second.right() - 40 : second.left() + c.x;
        Click(Grid()->viewport(), QPoint(x, second.top() + 2 + c.line * fm.height() + fm.height() / 2));
        ASSERT_EQ(Grid()->Editor(), Grid()->SecondEdit());
        EXPECT_FALSE(Grid()->SecondEdit()->textCursor().hasSelection());
        Type("X");
        EXPECT_EQ(Model().Cells(-2, row), QString::fromLatin1(c.expected));
        ClickCell("Bezeichnung1", 1);
    }
}

namespace {

// The sales price of the shown list's article, read through a connection of its own.
double StoredVKEU(const QString& folder, int articleId)
{
    db::DbConnection c;
    c.Open(folder, db::stLocal);
    db::SqlTable articles(&c, "ArtikelMain", "ID");
    articles.Open();
    return articles.FindKey({articleId}) ? articles.FieldByName("VKEU")->AsFloat() : -1;
}

// A line's amount as the totals take it.
TExactAmount LineAmount(const QString& qty, const QString& price)
{
    return (TExactAmount::Parse(qty) * TExactAmount::Parse(price)).RoundedTo(2);
}

} // namespace

// A number pasted with Ctrl+V into Menge or Preis as a spreadsheet or another program
// gives it (a line break after it, thousands points), Enter, "Speichern": the line keeps the
// number and the article's VKEU follows it.
TEST_F(EditorKeys, PastedNumberIsStoredAndPricesTheArticle)
{
    Open();
    const struct Case {
        const char* field;
        const char* clipboard;
        const char* taken;
    } cases[] = {
        {"Stueck", "7\n", "7"},
        {"Stueck", "12\r\n", "12"},
        {"Stueck", "1.000", "1000"},
        {"Stueck", "1.234", "1234"},
        {"Stueck", " 2,5\t", "2,5"},
        {"Einzelbetrag", "1.234,56", "1234,56"},
        {"Einzelbetrag", "3,5\r\n", "3,5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + QString::fromLatin1(c.clipboard).toHtmlEscaped().toStdString());
        ClickList(1);
        const int article = window->PartListTable->FieldByName("IdOrgPart")->AsInteger();
        const TLineList before = Stored();
        ASSERT_FALSE(before.isEmpty());
        const double vkBefore = StoredVKEU(folder, article);
        Click(window->fedit);
        ASSERT_EQ(window->fedit->Caption(), "&Speichern");
        ClickCell(c.field, 1);
        ASSERT_TRUE(EditorShown());
        QApplication::clipboard()->setText(QString::fromLatin1(c.clipboard));
        Key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(EditorText(), QString::fromLatin1(c.clipboard).trimmed());
        Key(Qt::Key_Return);
        EXPECT_EQ(Model().FieldCell(c.field, 1), c.taken);
        Click(window->fedit);
        ASSERT_EQ(window->fedit->Caption(), "&Bearbeiten");
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        const TLineList after = Stored();
        ASSERT_EQ(after.size(), before.size());
        const bool qty = QByteArray(c.field) == "Stueck";
        EXPECT_EQ(TExactAmount::Parse(after[0][qty ? plfStueck : plfEinzelbetrag]), TExactAmount::Parse(QString::fromLatin1(c.taken)));
        const TExactAmount change = LineAmount(after[0][plfStueck], after[0][plfEinzelbetrag]) -
                                    LineAmount(before[0][plfStueck], before[0][plfEinzelbetrag]);
        EXPECT_NEAR(StoredVKEU(folder, article), vkBefore + change.ToDouble(), 0.001);
    }
}

// What is no number as the program writes it, pasted into Menge or Preis and taken (Enter,
// Tab): one message names the value, the cell and the line's amount keep what they had,
// and the stored list is not changed.
TEST_F(EditorKeys, PastedTextThatIsNoNumberIsRefusedWithAMessage)
{
    Open();
    ClickList(1);
    const TLineList before = Stored();
    ASSERT_FALSE(before.isEmpty());
    Click(window->fedit);
    const struct Case {
        const char* field;
        const char* clipboard;
    } cases[] = {
        {"Stueck", "1.5"},       {"Stueck", "7\n8"},          {"Stueck", "12,5,3"}, {"Stueck", "abc"},
        {"Stueck", "1.23,4"},    {"Stueck", "1.2345"},        {"Stueck", "-"},      {"Einzelbetrag", "12.50"},
        {"Einzelbetrag", "1,234.56"}, {"Einzelbetrag", "3,50 $"}, {"Einzelbetrag", "1E"},
    };
    for (const bool tab : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.field) + " " + c.clipboard + (tab ? " Tab" : " Enter"));
            const QString old = Model().FieldCell(c.field, 1);
            const QString amount = Model().FieldCell("SummeBetrag", 1);
            ClickCell(c.field, 1);
            ASSERT_TRUE(EditorShown());
            QApplication::clipboard()->setText(QString::fromUtf8(c.clipboard));
            Key(Qt::Key_V, Qt::ControlModifier);
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
            Key(tab ? Qt::Key_Tab : Qt::Key_Return);
            ExpectOneRefusal(QString::fromUtf8(c.clipboard));
            EXPECT_EQ(Model().FieldCell(c.field, 1), old);
            EXPECT_EQ(Model().FieldCell("SummeBetrag", 1), amount);
            boxes.clear();
        }
    }
    Click(window->fedit);
    ASSERT_EQ(window->fedit->Caption(), "&Bearbeiten");
    const TLineList after = Stored();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[0][plfStueck], before[0][plfStueck]);
    EXPECT_EQ(after[0][plfEinzelbetrag], before[0][plfEinzelbetrag]);
}

// Numbers typed key by key into Menge or Preis stay in the cell's editor as typed; taken
// (Enter, Tab), a number as the program writes it is stored as typed, anything else is
// refused with one message naming it, and the cell and the line's amount keep what they had.
TEST_F(EditorKeys, TypedNumbersAreCheckedWhenTaken)
{
    const TLineList before = EditFirstList();
    ASSERT_FALSE(before.isEmpty());
    const struct Case {
        const char* field;
        const char* typed;
        const char* taken;   // nullptr: refused
    } cases[] = {
        {"Stueck", "1,2,3", nullptr}, {"Stueck", "7x", nullptr},     {"Stueck", "2,5", "2,5"},
        {"Stueck", "1.000", "1000"},  {"Stueck", "-", nullptr},      {"Einzelbetrag", "12,5,0", nullptr},
        {"Einzelbetrag", "3 EUR", "3"}, {"Einzelbetrag", "3 $", nullptr},
        {"Einzelbetrag", "1.234,56", "1234,56"}, {"Einzelbetrag", "4,25", "4,25"},
        // more digits than the edit's own format keeps
        {"Stueck", "12,5", "12,5"},   {"Stueck", "0,125", "0,125"}, {"Einzelbetrag", "99,99", "99,99"},
    };
    // Left by Enter, by Tab, or by a click into another cell of the grid.
    for (const int leave : {0, 1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.field) + " " + c.typed + (leave == 0 ? " Enter" : leave == 1 ? " Tab" : " Klick"));
            const QString old = Model().FieldCell(c.field, 1);
            const QString amount = Model().FieldCell("SummeBetrag", 1);
            ClickCell(c.field, 1);
            ASSERT_TRUE(EditorShown());
            Type(QString::fromUtf8(c.typed));
            EXPECT_EQ(EditorText(), QString::fromUtf8(c.typed));
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
            if (leave == 2)
                ClickCell("Bezeichnung1", 1);
            else
                Key(leave == 1 ? Qt::Key_Tab : Qt::Key_Return);
            if (c.taken) {
                EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
                EXPECT_EQ(Model().FieldCell(c.field, 1), c.taken);
                // back to the value before, for the next case
                ClickCell(c.field, 1);
                Type(old);
                Key(Qt::Key_Return);
                ASSERT_EQ(Model().FieldCell(c.field, 1), old);
            } else {
                ExpectOneRefusal(QString::fromUtf8(c.typed));
                EXPECT_EQ(Model().FieldCell(c.field, 1), old);
                EXPECT_EQ(Model().FieldCell("SummeBetrag", 1), amount);
                // the cell shows the value that stands when it is entered again
                ProcessEvents();
                ClickCell(c.field, 1);
                ASSERT_TRUE(EditorShown());
                EXPECT_EQ(SafeStrToFloat(EditorText()), SafeStrToFloat(old)) << EditorText().toStdString();
                Key(Qt::Key_Return);
            }
            boxes.clear();
        }
    }
    Click(window->fedit);
    ASSERT_EQ(window->fedit->Caption(), "&Bearbeiten");
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    const TLineList after = Stored();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(TExactAmount::Parse(after[0][plfStueck]), TExactAmount::Parse(before[0][plfStueck]));
    EXPECT_EQ(TExactAmount::Parse(after[0][plfEinzelbetrag]), TExactAmount::Parse(before[0][plfEinzelbetrag]));
}

// A number cell clicked into and left by a click into another cell, nothing typed, keeps its
// text: the list is not "changed", the next Esc closes the window without the save question.
TEST_F(EditorKeys, NumberCellClickedThroughStaysAsItWas)
{
    EditFirstList();
    for (const char* field : {"Stueck", "Einzelbetrag"}) {
        SCOPED_TRACE(field);
        const QString old = Model().FieldCell(field, 1);
        ClickCell(field, 1);
        ASSERT_TRUE(EditorShown());
        ClickCell("Bezeichnung1", 1);
        EXPECT_EQ(Model().FieldCell(field, 1), old);
    }
    Key(Qt::Key_Escape);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_FALSE(window->isVisible());
}

// Esc in a cell being edited gives it the value it had when the edit began and closes the
// editor, without a message; what other cells took stays. The list is not "changed" by a
// cell Esc restored: the next Esc closes the window without the save question. After a
// real change the next Esc asks.
TEST_F(EditorKeys, EscRestoresTheCellAndTheNextEscIsTheWindows)
{
    const TLineList before = EditFirstList();
    ASSERT_GE(before.size(), 2);
    const struct Case {
        const char* field;
        const char* typed;
    } cases[] = {{"Stueck", "5"}, {"Stueck", "1,2,3"}, {"Einzelbetrag", "99,5"}, {"Einzelbetrag", "abc"},
                 {"Bezeichnung1", "Anders"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        const QString old = Model().FieldCell(c.field, 1);
        const QString amount = Model().FieldCell("SummeBetrag", 1);
        ClickCell(c.field, 1);
        ASSERT_TRUE(EditorShown());
        Type(QString::fromUtf8(c.typed));
        ASSERT_EQ(EditorText(), QString::fromUtf8(c.typed));
        Key(Qt::Key_Escape);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        EXPECT_FALSE(EditorShown());
        EXPECT_TRUE(window->Editor()->isVisible());
        EXPECT_EQ(window->fedit->Caption(), "&Speichern");
        EXPECT_EQ(Model().FieldCell(c.field, 1), old);
        EXPECT_EQ(Model().FieldCell("SummeBetrag", 1), amount);
        // the cell shows the old value when entered again
        ClickCell(c.field, 1);
        ASSERT_TRUE(EditorShown());
        if (QByteArray(c.field) == "Bezeichnung1")
            EXPECT_EQ(EditorText(), old);
        else
            EXPECT_EQ(SafeStrToFloat(EditorText()), SafeStrToFloat(old)) << EditorText().toStdString();
        Key(Qt::Key_Tab);
    }
    // An open calculator takes the first Esc itself; the next one gives the cell back.
    {
        const QString old = Model().FieldCell("Stueck", 1);
        ClickCell("Stueck", 1);
        Type("5");
        Key(Qt::Key_Down, Qt::AltModifier);
        auto* number = qobject_cast<TDCCustomChoiceEdit*>(Grid()->Editor());
        ASSERT_TRUE(number && number->IsDroppedDown());
        Key(Qt::Key_Escape);
        EXPECT_FALSE(number->IsDroppedDown());
        EXPECT_TRUE(EditorShown());
        EXPECT_EQ(SafeStrToFloat(EditorText()), 5.0) << EditorText().toStdString();
        Key(Qt::Key_Escape);
        EXPECT_FALSE(EditorShown());
        EXPECT_EQ(Model().FieldCell("Stueck", 1), old);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    }
    // Nothing changed: the next Esc is the window's, without a question.
    Key(Qt::Key_Escape);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(Stored(), before);
    window.reset();

    // A quantity taken on line 2, then Esc in line 1's price: line 2 keeps its quantity, and
    // the next Esc asks to save; "Ja" stores it.
    ASSERT_EQ(EditFirstList(), before);
    ClickCell("Stueck", 2);
    Type("3");
    Key(Qt::Key_Return);
    ASSERT_EQ(Model().FieldCell("Stueck", 2), "3");
    const QString price = Model().FieldCell("Einzelbetrag", 1);
    ClickCell("Einzelbetrag", 1);
    Type("77");
    Key(Qt::Key_Escape);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_EQ(Model().FieldCell("Einzelbetrag", 1), price);
    EXPECT_EQ(Model().FieldCell("Stueck", 2), "3");
    answers = {true};
    Key(Qt::Key_Escape);
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains("Die Stückliste wurde geändert.")) << boxes[0].toStdString();
    EXPECT_FALSE(window->isVisible());
    const TLineList after = Stored();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(TExactAmount::Parse(after[1][plfStueck]), TExactAmount::Parse(QStringLiteral("3")));
    EXPECT_EQ(TExactAmount::Parse(after[0][plfEinzelbetrag]), TExactAmount::Parse(before[0][plfEinzelbetrag]));
}

// A message while a cell is edited (here: a refused paste), shown as the real box and closed
// with Space: the keys go back to the grid's cell, never to a button of the window (where the
// next Space would open the profit window).
TEST_F(EditorKeys, KeysGoBackToTheCellAfterAMessage)
{
    Open();
    ClickList(1);
    Click(window->fedit);
    ASSERT_EQ(window->fedit->Caption(), "&Speichern");
    CloseRealBoxesWithSpace();
    ClickCell("Stueck", 1);
    ASSERT_TRUE(EditorShown());
    QApplication::clipboard()->setText(QStringLiteral("1.5"));
    Key(Qt::Key_V, Qt::ControlModifier);
    Key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.size() == 1 && !QApplication::activeModalWidget(); }, widgetkit::kStateWaitMs))
        << boxes.join("|").toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }, widgetkit::kStateWaitMs));
    ProcessEvents();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_TRUE(focus == Grid() || focus == Grid()->Editor())
        << focus->metaObject()->className() << " " << focus->objectName().toStdString();
}

// A number refused in a cell shows the real box; Enter closes it and the keys typed next go into
// the cell again: also where the window system gives the keys to no window after the box (no
// window manager), and where the cell's editor was closed while the box stood (then the list
// takes the keys, not the button that comes first in the window).
TEST_F(EditorKeys, EnterClosesTheBoxOfACellAndTheNextKeysGoIntoTheCell)
{
    EditFirstList();
    CloseRealBoxesWith(Qt::Key_Return);
    for (const bool editorClosedMeanwhile : {false, true}) {
        SCOPED_TRACE(editorClosedMeanwhile ? "editor closed while the box stood" : "editor open");
        boxes.clear();
        // the window system: when the box's window goes, no window has the keys
        TEventWatch watch([&](QObject* o, QEvent* e) {
            if (!qobject_cast<TFSB_BOX*>(o))
                return;
            if (e->type() == QEvent::Show && editorClosedMeanwhile && Grid()->Editor())
                Grid()->Editor()->hide();
            else if (e->type() == QEvent::Hide)
                QApplication::setActiveWindow(nullptr);
        });
        const QString old = Model().FieldCell("Stueck", 1);
        ClickCell("Stueck", 1);
        ASSERT_TRUE(EditorShown());
        Type("7x");
        Key(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.size() == 1 && !QApplication::activeModalWidget(); },
                                    widgetkit::kStateWaitMs))
            << boxes.join("|").toStdString();
        ExpectOneRefusal("7x");
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }, widgetkit::kStateWaitMs));
        ProcessEvents();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && (focus == Grid() || Grid()->isAncestorOf(focus)))
            << (focus ? focus->metaObject()->className() : "no focus");
        KeyClick(focus, Qt::Key_3);
        KeyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(Model().FieldCell("Stueck", 1), "3");
        EXPECT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        // back to the value before, for the next case
        ClickCell("Stueck", 1);
        Type(old);
        Key(Qt::Key_Return);
        ASSERT_EQ(Model().FieldCell("Stueck", 1), old);
    }
}

// A number refused when taken (Enter, Tab, Shift+Tab): after the real message the cursor stands
// in the refused cell, and what is typed next goes into it.
TEST_F(EditorKeys, RefusedNumberKeepsTheCursorInItsCell)
{
    EditFirstList();
    CloseRealBoxesWithSpace();
    const struct Case {
        const char* field;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* name;
    } cases[] = {
        {"Stueck", Qt::Key_Return, Qt::NoModifier, "Enter"},
        {"Stueck", Qt::Key_Tab, Qt::NoModifier, "Tab"},
        {"Einzelbetrag", Qt::Key_Return, Qt::NoModifier, "Enter"},
        {"Einzelbetrag", Qt::Key_Tab, Qt::NoModifier, "Tab"},
        {"Einzelbetrag", Qt::Key_Backtab, Qt::ShiftModifier, "Shift+Tab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.name);
        const QString old = Model().FieldCell(c.field, 1);
        ClickCell(c.field, 1);
        ASSERT_TRUE(EditorShown());
        Type("7x");
        Key(c.key, c.mods);
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.size() == 1 && !QApplication::activeModalWidget(); }, widgetkit::kStateWaitMs))
            << boxes.join("|").toStdString();
        ExpectOneRefusal("7x");
        ProcessEvents();
        EXPECT_EQ(Model().FieldCell(c.field, 1), old);
        EXPECT_EQ(Model().Col(), ColOf(c.field));
        EXPECT_EQ(Model().Row(), 1);
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus && (focus == Grid() || focus == Grid()->Editor()))
            << (focus ? focus->metaObject()->className() : "no focus");
        // typed again: into the refused cell, taken by Enter
        Type("3");
        Key(Qt::Key_Return);
        EXPECT_EQ(Model().FieldCell(c.field, 1), "3");
        EXPECT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        // back to the value before, for the next case
        ClickCell(c.field, 1);
        Type(old);
        Key(Qt::Key_Return);
        ASSERT_EQ(Model().FieldCell(c.field, 1), old);
        boxes.clear();
    }
}

// F9 with plain text on the clipboard (lines of a spreadsheet) pastes nothing and says so;
// a line copied with F7 is pasted by F9 as before.
TEST_F(EditorKeys, F9WithPlainTextSaysTheClipboardHoldsNoLines)
{
    EditFirstList();
    ClickCell("Bezeichnung1", 1);
    ASSERT_TRUE(EditorShown());
    const int rows = Model().RowCount();
    const QString first = Model().FieldCell("Bezeichnung1", 1);
    QApplication::clipboard()->setText(QStringLiteral("4711\tSchraube M6\t2\t1,50\n4712\tMutter M6\t4\t0,20\n"));
    Key(Qt::Key_F9);
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains("Die Zwischenablage enthält keine Stücklistenzeilen")) << boxes[0].toStdString();
    EXPECT_EQ(Model().RowCount(), rows);
    EXPECT_EQ(Model().FieldCell("Bezeichnung1", 1), first);
    EXPECT_EQ(QApplication::clipboard()->text(), "4711\tSchraube M6\t2\t1,50\n4712\tMutter M6\t4\t0,20\n");
    boxes.clear();
    Key(Qt::Key_F7);
    Key(Qt::Key_F9);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    ASSERT_EQ(Model().RowCount(), rows + 1);
    EXPECT_EQ(Model().FieldCell("Bezeichnung1", 2), first);
}

// F9 with text but no part-list lines on the clipboard shows the real box; Enter closes it and the
// next key goes to the grid where the user was (with and without the cell's editor open, and where
// the window system gives the keys to no window after the box), never to a button of the window.
TEST_F(EditorKeys, AfterTheBoxOfF9WithNoLinesTheNextKeyGoesToTheGrid)
{
    EditFirstList();
    CloseRealBoxesWith(Qt::Key_Return);
    for (const bool cellOpen : {true, false})
        for (const bool noWindowManager : {false, true}) {
            SCOPED_TRACE(std::string(cellOpen ? "cell open" : "grid") + (noWindowManager ? ", no window manager" : ""));
            boxes.clear();
            TEventWatch watch([&](QObject* o, QEvent* e) {
                if (noWindowManager && qobject_cast<TFSB_BOX*>(o) && e->type() == QEvent::Hide)
                    QApplication::setActiveWindow(nullptr);
            });
            ClickCell("Bezeichnung1", 1);
            if (!EditorShown())
                ClickCell("Bezeichnung1", 1);
            if (!cellOpen)
                Grid()->HideEditor();
            ASSERT_EQ(EditorShown(), cellOpen);
            ASSERT_EQ(Grid()->Row(), 1);
            QWidget* before = QApplication::focusWidget();
            ASSERT_TRUE(before == Grid() || (before && before == Grid()->Editor()))
                << (before ? before->metaObject()->className() : "none") << " " << boxes.join("|").toStdString();
            QApplication::clipboard()->setText(QStringLiteral("4711\tSchraube M6\t2\t1,50\n"));
            Key(Qt::Key_F9);
            ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.size() == 1 && !QApplication::activeModalWidget(); },
                                        widgetkit::kStateWaitMs))
                << boxes.join("|").toStdString();
            EXPECT_TRUE(boxes[0].contains("keine Stücklistenzeilen")) << boxes[0].toStdString();
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); },
                                        widgetkit::kStateWaitMs));
            ProcessEvents();
            QWidget* focus = QApplication::focusWidget();
            ASSERT_TRUE(focus);
            EXPECT_TRUE(focus == Grid() || focus == Grid()->Editor())
                << focus->metaObject()->className() << " " << focus->objectName().toStdString();
            Key(Qt::Key_Down);
            EXPECT_EQ(Grid()->Row(), 2);
            EXPECT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        }
}

// F9 with the program's own line format on the clipboard that cannot be read (cut short, a
// count past its bytes, no lines) pastes nothing and says so once; the lines stay as they were.
TEST_F(EditorKeys, F9WithDamagedLineDataSaysSoAndPastesNothing)
{
    EditFirstList();
    ClickCell("Bezeichnung1", 1);
    const int rows = Model().RowCount();
    const QString first = Model().FieldCell("Bezeichnung1", 1);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"cut short", QByteArray("\x10\x00", 2)},
        {"count past its bytes", QByteArray("\xff\x00\x00\x00" "abc", 7)},
        {"no lines", QByteArray(4, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* mime = new QMimeData;
        mime->setData(QStringLiteral("application/x-cf-datagriddata"), c.bytes);
        QApplication::clipboard()->setMimeData(mime);
        boxes.clear();
        Key(Qt::Key_F9);
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        EXPECT_TRUE(boxes[0].contains("Die Zeilen in der Zwischenablage konnten nicht gelesen werden; es wurde nichts "
                                      "eingefügt.")) << boxes[0].toStdString();
        EXPECT_EQ(Model().RowCount(), rows);
        EXPECT_EQ(Model().FieldCell("Bezeichnung1", 1), first);
    }
}

namespace {

// Writes `code` as the stored line type of line `line` of the list `org`, as an older program stored it.
void StoreLineCode(const QString& folder, int org, int line, const QString& code)
{
    db::DbConnection c;
    c.Open(folder, db::stLocal);
    db::SqlTable lists(&c, "PARTLIST", "IDORGPART");
    lists.Open();
    ASSERT_TRUE(lists.FindKey({org}));
    TPartListContent content = ReadPartListText(PartListTextFromBytes(lists.FieldByName("DATA")->AsBytes()));
    ASSERT_GT(content.lines.size(), line);
    content.lines[line][plfUnUsed] = code;
    lists.Edit();
    lists.FieldByName("DATA")->SetAsBytes(PartListTextToBytes(WritePartListText(content.flags, content.lines)));
    lists.Post();
}

} // namespace

// A line copied with F7 and pasted with F9 is stored with the line type a line made in the
// editor stores ("*", unpadded). A line stored padded ("*  ", as pasted lines were) reads as
// the article line it is, keeps its stored text, and its pasted copy is stored unpadded.
TEST_F(EditorKeys, PastedLinesStoreTheLineTypeOfTypedLines)
{
    Open();
    ClickList(1);
    const int org = window->PartListTable->FieldByName("IdOrgPart")->AsInteger();
    StoreLineCode(folder, org, 1, QStringLiteral("*  "));
    ClickList(2);
    ClickList(1);
    const TLineList before = Stored();
    ASSERT_GE(before.size(), 3);
    ASSERT_EQ(before[0][plfUnUsed], "*");
    ASSERT_EQ(before[1][plfUnUsed], "*  ");
    Click(window->fedit);
    ASSERT_EQ(window->fedit->Caption(), "&Speichern");
    EXPECT_EQ(Model().GetLineType(2), "*");
    EXPECT_FALSE(Model().IsUnpricedLine(2));
    // line 1 (as the editor made it) after itself, then line 2 (stored padded), now line 3, after itself
    for (const int row : {1, 3}) {
        SCOPED_TRACE(row);
        ClickCell("Bezeichnung1", row);
        Key(Qt::Key_F7);
        Key(Qt::Key_F9);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        ASSERT_EQ(Model().FieldCell("Bezeichnung1", row + 1), Model().FieldCell("Bezeichnung1", row));
        EXPECT_EQ(Model().Cells(0, row + 1), "*");
    }
    Click(window->fedit);
    ASSERT_EQ(window->fedit->Caption(), "&Bearbeiten");
    const TLineList after = Stored();
    ASSERT_EQ(after.size(), before.size() + 2);
    EXPECT_EQ(after[0][plfUnUsed], "*");
    EXPECT_EQ(after[1][plfUnUsed], "*");
    EXPECT_EQ(Texts(after[1]), Texts(before[0]));
    EXPECT_EQ(after[2][plfUnUsed], "*  ");
    EXPECT_EQ(Texts(after[2]), Texts(before[1]));
    EXPECT_EQ(after[3][plfUnUsed], "*");
    EXPECT_EQ(Texts(after[3]), Texts(before[1]));
}

// Quantity and price typed with more decimals than the price format shows: F7 puts them on the
// clipboard's text as the line holds them (a price with fewer decimals in the format's two), F9
// pastes the line back with every value unchanged, and both lines are stored alike.
TEST_F(EditorKeys, F7TextAndF9KeepEveryDigitTheLineHolds)
{
    EditFirstList();
    const struct Case {
        const char* qty;
        const char* price;
        const char* priceText;   // as the clipboard's text shows it
    } cases[] = {
        {"12,345", "12,345", "12,345"},
        {"2", "0,125", "0,125"},
        {"1,5", "3,1", "3,10"},
        {"7", "1234,5678", "1234,5678"},
        {"0,001", "99,99", "99,99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.qty) + " x " + c.price);
        const int rows = Model().RowCount();
        ClickCell("Stueck", 1);
        Type(QString::fromUtf8(c.qty));
        Key(Qt::Key_Return);
        ClickCell("Einzelbetrag", 1);
        Type(QString::fromUtf8(c.price));
        Key(Qt::Key_Backtab, Qt::ShiftModifier);
        ClickCell("Bezeichnung1", 1);
        ASSERT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        ASSERT_EQ(Model().FieldCell("Stueck", 1), c.qty);
        ASSERT_EQ(Model().FieldCell("Einzelbetrag", 1), c.price);
        Key(Qt::Key_F7);
        const QStringList text = QApplication::clipboard()->text().split("\r\n");
        EXPECT_TRUE(text.contains(QStringLiteral("Menge=") + c.qty)) << text.join("|").toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Einzelbetrag=") + c.priceText)) << text.join("|").toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Summebetrag=") + Model().FieldCell("SummeBetrag", 1)))
            << text.join("|").toStdString();
        Key(Qt::Key_F9);
        ASSERT_EQ(Model().RowCount(), rows + 1);
        EXPECT_EQ(TExactAmount::Parse(Model().FieldCell("Stueck", 2)), TExactAmount::Parse(QString::fromUtf8(c.qty)));
        EXPECT_EQ(TExactAmount::Parse(Model().FieldCell("Einzelbetrag", 2)), TExactAmount::Parse(QString::fromUtf8(c.price)));
        EXPECT_EQ(Model().FieldCell("SummeBetrag", 2), Model().FieldCell("SummeBetrag", 1));
        Click(window->fedit);
        ASSERT_EQ(window->fedit->Caption(), "&Bearbeiten");
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        const TLineList stored = Stored();
        ASSERT_GE(stored.size(), 2);
        for (const int f : {int(plfStueck), int(plfEinzelbetrag), int(plfSummeBetrag)})
            EXPECT_EQ(TExactAmount::Parse(stored[1][f]), TExactAmount::Parse(stored[0][f])) << f;
        EXPECT_EQ(TExactAmount::Parse(stored[1][plfEinzelbetrag]), TExactAmount::Parse(QString::fromUtf8(c.price)));
        // the pasted line off again, for the next case
        Click(window->fedit);
        ClickCell("Bezeichnung1", 2);
        Key(Qt::Key_F6);
        ASSERT_EQ(Model().RowCount(), rows);
    }
}

// Tab and Shift+Tab in the line grid take what was typed (as Enter does) and go to the next or
// previous cell, on to the next or previous line; a unit typed into "Einheit" stays as typed.
// Past the last cell Tab leaves the grid, with the typed value taken; a click outside the grid
// takes it too. "Speichern" stores every typed value.
TEST_F(EditorKeys, TabMovesFromCellToCellAndKeepsWhatWasTyped)
{
    const TLineList before = EditFirstList();
    ASSERT_GE(before.size(), 2);
    auto inGrid = [&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == Grid() || Grid()->isAncestorOf(focus));
    };
    const struct Case {
        const char* field;
        const char* typed;
        Qt::Key key;
        const char* next;   // where the cursor goes, on line 1
    } cases[] = {
        {"Einheit", "Karton", Qt::Key_Tab, "Bezeichnung1"},
        {"Einheit", "Rolle", Qt::Key_Backtab, "Stueck"},
        {"Pos.", "7a", Qt::Key_Tab, "Stueck"},
        {"Stueck", "4,5", Qt::Key_Tab, "Einheit"},
        {"Bezeichnung1", "Winkel", Qt::Key_Tab, "Artikelnummer"},
        {"Seriennummer", "SN-1", Qt::Key_Backtab, "Artikelnummer"},
        {"Einzelbetrag", "2,125", Qt::Key_Backtab, "Seriennummer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed + (c.key == Qt::Key_Tab ? " Tab" : " Shift+Tab"));
        ClickCell(c.field, 1);
        ASSERT_TRUE(EditorShown());
        Key(Qt::Key_A, Qt::ControlModifier);
        Type(QString::fromUtf8(c.typed));
        Key(c.key, c.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        EXPECT_EQ(Model().FieldCell(c.field, 1), c.typed);
        EXPECT_EQ(Model().Row(), 1);
        EXPECT_EQ(Model().Col(), ColOf(c.next));
        EXPECT_TRUE(inGrid());
    }
    // from the line's last cell to the next line's first, and back
    ClickCell("Einzelbetrag", 1);
    Key(Qt::Key_Tab);
    EXPECT_EQ(Model().Row(), 2);
    EXPECT_EQ(Model().Col(), ColOf("Pos."));
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Model().Row(), 1);
    EXPECT_EQ(Model().Col(), ColOf("Einzelbetrag"));
    EXPECT_TRUE(inGrid());
    // past the last cell of the last line the focus leaves the grid; the unit is taken
    const int last = Model().RowCount() - 1;
    ClickCell("Einheit", last);
    Key(Qt::Key_A, Qt::ControlModifier);
    Type("Sack");
    for (const char* field : {"Bezeichnung1", "Artikelnummer", "Seriennummer", "Einzelbetrag"}) {
        Key(Qt::Key_Tab);
        ASSERT_EQ(Model().Col(), ColOf(field));
    }
    Key(Qt::Key_Tab);
    EXPECT_FALSE(inGrid());
    EXPECT_EQ(Model().FieldCell("Einheit", last), "Sack");
    // a click outside the grid takes the typed unit as well
    ClickCell("Einheit", 2);
    Key(Qt::Key_A, Qt::ControlModifier);
    Type("Bund");
    Click(window->findChild<TDCListComboBox*>("dprintable"));
    EXPECT_FALSE(inGrid());
    EXPECT_EQ(Model().FieldCell("Einheit", 2), "Bund");
    Click(window->fedit);
    ASSERT_EQ(window->fedit->Caption(), "&Bearbeiten");
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    const TLineList after = Stored();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[0][plfEinheit], "Rolle");
    EXPECT_EQ(after[0][plfPos], "7a");
    EXPECT_EQ(after[0][plfStueck], "4,5");
    EXPECT_EQ(after[0][plfBezeichnung1], "Winkel");
    EXPECT_EQ(after[0][plfSeriennummer], "SN-1");
    EXPECT_EQ(TExactAmount::Parse(after[0][plfEinzelbetrag]), TExactAmount::Parse(QStringLiteral("2,125")));
    EXPECT_EQ(after[1][plfEinheit], "Bund");
    EXPECT_EQ(after.last()[plfEinheit], "Sack");
}

// While a list is edited every button of the editor has an Alt letter, none shared with another
// button shown in the window; Alt+7 copies the current line as F7 does, Alt+9 pastes it as F9.
TEST_F(EditorKeys, EditorButtonsHaveTheirOwnAltLetters)
{
    EditFirstList();
    for (TFlatButton* b : window->findChildren<TFlatButton*>())
        if (b->isVisibleTo(window.get()) && window->Editor()->isAncestorOf(b))
            EXPECT_FALSE(AltLetter(b->Caption()).isEmpty()) << b->objectName().toStdString();
    const QMap<QString, QStringList> shown = AltLetters(window.get());
    ExpectEachLetterOnce(shown);
    for (const char* letter : {"Alt+6", "Alt+7", "Alt+8", "Alt+9"})
        EXPECT_TRUE(shown.contains(letter)) << letter;

    const int rows = Model().RowCount();
    ClickCell("Bezeichnung1", 1);
    const QString name = Model().FieldCell("Bezeichnung1", 1);
    QApplication::clipboard()->clear();
    Key(Qt::Key_7, Qt::AltModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("Bezeichnung1=") + name));
    Key(Qt::Key_9, Qt::AltModifier);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    ASSERT_EQ(Model().RowCount(), rows + 1);
    EXPECT_EQ(Model().FieldCell("Bezeichnung1", 2), name);
}

// Esc in a line's second text line (clicked into while editing) goes back to the line's
// Bezeichnung1 with the typed text kept; only the next Esc is the window's: it closes an
// unchanged list at once and asks before it closes a changed one.
TEST_F(EditorKeys, EscInTheSecondLineGoesBackToTheLineTheNextEscIsTheWindows)
{
    const struct Case {
        const char* what;
        const char* typed;   // nothing typed: the list stays unchanged
    } cases[] = {{"unchanged", ""}, {"typed", " Zusatz"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TLineList before = EditFirstList();
        const int row = Model().RowCount() - 1;
        ClickSecondLine(row);
        ASSERT_EQ(Grid()->Editor(), Grid()->SecondEdit());
        ASSERT_EQ(QApplication::focusWidget(), Grid()->SecondEdit());
        Type(QString::fromUtf8(c.typed));
        const QString second = Model().Cells(-2, row);
        boxes.clear();
        answers = {true};
        Key(Qt::Key_Escape);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        ASSERT_TRUE(window->isVisible());
        EXPECT_EQ(window->fedit->Caption(), "&Speichern");
        EXPECT_TRUE(EditorShown());
        EXPECT_NE(Grid()->Editor(), Grid()->SecondEdit());
        EXPECT_EQ(Model().Col(), ColOf("Bezeichnung1"));
        EXPECT_EQ(Model().Row(), row);
        EXPECT_EQ(Model().Cells(-2, row), second);
        EXPECT_EQ(EditorText(), Model().FieldCell("Bezeichnung1", row));

        Key(Qt::Key_Escape);
        EXPECT_FALSE(window->isVisible());
        const TLineList after = Stored();
        if (*c.typed) {
            ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
            EXPECT_TRUE(boxes[0].contains("Die Stückliste wurde geändert.")) << boxes[0].toStdString();
            ASSERT_EQ(after.size(), before.size());
            EXPECT_EQ(after[row - 1][plfSecond], second);
        } else {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
            EXPECT_EQ(after, before);
        }
        window.reset();
    }
}

// Alt+V in the main window starts the search of the text typed into the search box, also
// while the cursor is back in the list; Alt+O ("V&or") steps to the next hit, Alt+Z back.
TEST_F(EditorKeys, AltVSearchesAndAltOStepsThroughTheHits)
{
    Open();
    TFFindInterfaceA* bar = window->SearchBar();
    ASSERT_TRUE(bar);
    Click(bar->DCCfullS);
    Type(QStringLiteral("a"));
    ASSERT_TRUE(bar->flfinder->isEnabled());
    ClickList(1);
    Key(Qt::Key_V, Qt::AltModifier);
    ASSERT_GE(bar->Hits().Count(), 2);
    EXPECT_EQ(bar->Lbfullresult->text(), QString::number(bar->Hits().Count()) + QStringLiteral(" Einträge gefunden."));
    ASSERT_TRUE(bar->fbnext->isEnabled());
    EXPECT_FALSE(bar->fbprev->isEnabled());
    const int first = window->PartListTable->RecNo();
    Key(Qt::Key_O, Qt::AltModifier);
    EXPECT_NE(window->PartListTable->RecNo(), first);
    EXPECT_TRUE(bar->fbprev->isEnabled());
    Key(Qt::Key_Z, Qt::AltModifier);
    EXPECT_EQ(window->PartListTable->RecNo(), first);
}

// After "Speichern", by its Alt letter or by a click, the keys go on where the user worked: in
// the lines (Down moves their row; Alt+B and typing edit the line below), or, when the control
// worked in is off after the save (the toolbar's "[F9]"), in the list grid on the left (Down
// shows the next list). Keys go to the window as a keyboard brings them, to whatever has the focus.
TEST_F(EditorKeys, KeysAfterSavingGoWhereTheUserWorked)
{
    Open();
    TFPartListController* editor = window->Editor()->Controller();
    const auto keyIn = [&](Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(window->windowHandle(), key, mods);
        ProcessEvents();
    };
    const auto typeIn = [&](const QString& text) {
        for (QChar c : text)
            QTest::keyClick(window->windowHandle(), c.toLatin1());
        ProcessEvents();
    };
    const auto name = [](QWidget* w) {
        return w ? w->metaObject()->className() + std::string(" ") + w->objectName().toStdString() : std::string("none");
    };
    const auto typedIntoTheFirstLine = [](const TLineList& before, const TLineList& saved) {
        ASSERT_EQ(saved.size(), before.size());
        EXPECT_TRUE(saved[0][plfBezeichnung1].endsWith("Zusatz")) << saved[0][plfBezeichnung1].toStdString();
    };
    enum class Where { Lines, Lists };
    const struct Case {
        const char* what;
        std::function<void()> change;   // the list shown changed and saved
        std::function<void(const TLineList& before, const TLineList& saved)> stored;
        Where where;
    } cases[] = {
        // (each list opens with its first line's Bezeichnung1 current)
        {"keys only: Alt+B, a text typed into the cell, Enter, Alt+S",
         [&] {
             keyIn(Qt::Key_B, Qt::AltModifier);
             typeIn("Zusatz");
             keyIn(Qt::Key_Return);
             keyIn(Qt::Key_S, Qt::AltModifier);
         },
         typedIntoTheFirstLine, Where::Lines},
        {"keys only: Alt+B, a text typed into the open cell, Alt+S",
         [&] {
             keyIn(Qt::Key_B, Qt::AltModifier);
             typeIn("Zusatz");
             keyIn(Qt::Key_S, Qt::AltModifier);
         },
         typedIntoTheFirstLine, Where::Lines},
        {"a click into the cell, End, a text typed, a click on Speichern",
         [&] {
             Click(window->fedit);
             ClickCell("Bezeichnung1", 1);   // the caret lands where the click did: End puts it behind the text
             keyIn(Qt::Key_End);
             typeIn("Zusatz");
             Click(window->fedit);
         },
         typedIntoTheFirstLine, Where::Lines},
        {"a text typed, a click on [F9] with no lines to paste, Alt+S",
         [&] {
             QApplication::clipboard()->setText(QStringLiteral("kein Stücklistentext"));
             keyIn(Qt::Key_B, Qt::AltModifier);
             typeIn("Zusatz");
             keyIn(Qt::Key_Return);
             Click(editor->fpaste);
             ASSERT_EQ(boxes.size(), 1);
             EXPECT_TRUE(boxes[0].contains("keine Stücklistenzeilen")) << boxes[0].toStdString();
             boxes.clear();
             ASSERT_EQ(QApplication::focusWidget(), editor->fpaste);
             keyIn(Qt::Key_S, Qt::AltModifier);
         },
         typedIntoTheFirstLine, Where::Lists},
    };
    int list = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClickList(++list);   // a list of its own, loaded with its first line current
        ASSERT_EQ(Grid()->Row(), 1);
        const TLineList before = Stored();
        ASSERT_GE(before.size(), 2);
        const int listRow = window->DBG->Row();
        c.change();
        ASSERT_EQ(window->fedit->Caption(), "&Bearbeiten") << boxes.join("|").toStdString();
        ASSERT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        c.stored(before, Stored());

        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus) << "the keys reach no control";
        EXPECT_EQ(focus->window(), window.get()) << name(focus);
        EXPECT_TRUE(focus->isVisible()) << name(focus);
        EXPECT_TRUE(focus->isEnabled()) << name(focus);
        if (c.where == Where::Lists) {
            EXPECT_EQ(focus, window->DBG) << name(focus);
            const QString header = window->Editor()->Header();
            keyIn(Qt::Key_Down);
            EXPECT_EQ(window->DBG->Row(), listRow + 1);
            EXPECT_NE(window->Editor()->Header(), header);
            continue;
        }
        EXPECT_TRUE(focus == Grid() || Grid()->isAncestorOf(focus)) << name(focus);
        // letters typed after the save change no line: shown, they would be stored by the next save
        const TLineList saved = Stored();
        const QString cell = Grid()->Model()->Cells(Grid()->Col(), Grid()->Row());
        typeIn("qqq");
        EXPECT_EQ(Grid()->Model()->Cells(Grid()->Col(), Grid()->Row()), cell);
        keyIn(Qt::Key_B, Qt::AltModifier);
        keyIn(Qt::Key_S, Qt::AltModifier);
        ASSERT_EQ(window->fedit->Caption(), "&Bearbeiten") << boxes.join("|").toStdString();
        EXPECT_EQ(Stored(), saved);
        const int row = Grid()->Row();
        keyIn(Qt::Key_Down);
        ASSERT_EQ(Grid()->Row(), row + 1);
        EXPECT_EQ(window->DBG->Row(), listRow);
        // and on editing by keys alone: the line below gets the text typed
        keyIn(Qt::Key_B, Qt::AltModifier);
        ASSERT_EQ(window->fedit->Caption(), "&Speichern");
        typeIn("Weiter");
        keyIn(Qt::Key_S, Qt::AltModifier);
        ASSERT_EQ(window->fedit->Caption(), "&Bearbeiten") << boxes.join("|").toStdString();
        EXPECT_EQ(Stored().value(row)[plfBezeichnung1], "Weiter");
    }
}

// F7 and F8 do what [F7] and [F8] do wherever the keys go: in the list of part lists and in the
// search box (F3 goes there) they copy the shown list's current line and all its lines, each with
// the tax rate of the list's article; the focus and the selected list stay.
TEST_F(EditorKeys, F7AndF8CopyFromTheListOfListsAndTheSearchBox)
{
    {
        // a rate no line carries by itself
        db::DbConnection c;
        c.Open(folder, db::stLocal);
        c.Exec("UPDATE ArtikelMain SET MWST = 7");
    }
    Open();
    const auto keyIn = [&](Qt::Key key) {
        QTest::keyClick(window->windowHandle(), key);
        ProcessEvents();
    };
    const auto copied = [] {
        TDataGridLines lines;
        lines.LoadFromClipboard(GlobalDataIdent());
        QStringList names;
        for (int i = 0; i < lines.Count(); ++i) {
            names << lines.Items(i).Bezeichnung1;
            EXPECT_EQ(SafeStrToFloat(lines.Items(i).Steuer), 7.0) << "line " << i + 1;
        }
        return names.join(" | ").toStdString();
    };
    // the third line made current; the list of lists clicked again keeps the list shown
    ClickList(2);
    ClickCell("Bezeichnung1", 3);
    ClickList(2);
    ASSERT_EQ(Model().Row(), 3);
    const qint64 list = window->PartListTable->FieldByName("ID")->AsLargeInt();
    QStringList all;
    for (int row = 1; row < Model().RowCount(); ++row)
        all << Model().FieldCell("Bezeichnung1", row);
    ASSERT_GE(all.size(), 3);
    const struct Place {
        const char* what;
        std::function<void()> focus;
        QWidget* widget;
    } places[] = {
        {"the list of part lists", [] {}, window->DBG},
        {"the search box", [&] { keyIn(Qt::Key_F3); }, window->SearchBar()->DCCfullS},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.what);
        p.focus();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused == p.widget || p.widget->isAncestorOf(focused));
        QApplication::clipboard()->setText(QStringLiteral("vorher"));
        keyIn(Qt::Key_F7);
        EXPECT_EQ(copied(), all[2].toStdString());
        QApplication::clipboard()->setText(QStringLiteral("vorher"));
        keyIn(Qt::Key_F8);
        EXPECT_EQ(copied(), all.join(" | ").toStdString());
        EXPECT_EQ(QApplication::focusWidget(), focused);
        EXPECT_EQ(window->PartListTable->FieldByName("ID")->AsLargeInt(), list);
        EXPECT_EQ(Model().Row(), 3);
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
}

// PageDown and PageUp in an open cell of a list longer than a page: the cursor moves a page and
// the keys stay in the grid, so what is typed next goes into the cell reached, and Enter moves on
// in the line instead of reaching a button.
TEST_F(EditorKeys, PageKeysInAnOpenCellKeepTheKeysInTheGrid)
{
    RepeatStoredLines(folder, 12);
    const TLineList before = EditFirstList();
    ASSERT_GT(before.size(), 3 * Grid()->VisibleRowCount());
    auto inGrid = [&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == Grid() || Grid()->isAncestorOf(focus));
    };
    ClickCell("Bezeichnung1", 1);
    ASSERT_TRUE(EditorShown());
    const struct Step {
        Qt::Key key;
        const char* typed;
    } steps[] = {
        {Qt::Key_PageDown, "Eine Seite tiefer"},
        {Qt::Key_PageDown, "Zwei Seiten tiefer"},
        {Qt::Key_PageDown, "Drei Seiten tiefer"},
        {Qt::Key_PageUp, "Wieder eine Seite hoch"},
    };
    QMap<int, QString> typedAt;   // grid row: its Bezeichnung1 as typed last
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.key == Qt::Key_PageDown ? "PageDown to " : "PageUp to ") + s.typed);
        const int from = Grid()->Row();
        Key(s.key);
        ASSERT_TRUE(inGrid()) << (KeyTarget() ? KeyTarget()->objectName().toStdString() : "no focus");
        ASSERT_TRUE(EditorShown());
        EXPECT_EQ(QApplication::focusWidget(), Grid()->Editor());
        EXPECT_EQ(Grid()->Col(), ColOf("Bezeichnung1"));
        if (s.key == Qt::Key_PageDown)
            EXPECT_GT(Grid()->Row(), from + 1);
        else
            EXPECT_LT(Grid()->Row(), from - 1);
        Type(QString::fromUtf8(s.typed));
        EXPECT_EQ(EditorText(), QString::fromUtf8(s.typed));
        typedAt[Grid()->Row()] = QString::fromUtf8(s.typed);
    }
    const int row = Grid()->Row();
    Key(Qt::Key_Return);
    EXPECT_TRUE(inGrid());
    EXPECT_EQ(Grid()->Row(), row);
    EXPECT_EQ(Grid()->Col(), ColOf("Artikelnummer"));
    Click(window->fedit);
    ASSERT_EQ(window->fedit->Caption(), "&Bearbeiten");
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    const TLineList after = Stored();
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i][plfBezeichnung1], typedAt.value(i + 1, before[i][plfBezeichnung1])) << "line " << i + 1;
}

// Ctrl+End with no cell open goes to the last line's last column a user can type into (the
// price), as End finds it on a line, never to a hidden one; what is typed there is stored.
TEST_F(EditorKeys, CtrlEndGoesToTheLastCellThatTakesTyping)
{
    Open();
    ClickList(1);
    const TLineList before = Stored();
    Key(Qt::Key_B, Qt::AltModifier);   // "Bearbeiten"
    ASSERT_EQ(window->fedit->Caption(), "&Speichern");
    const int last = Model().RowCount() - 1;
    ASSERT_EQ(last, before.size());
    // the cell opened by "Bearbeiten" closed again: a letter typed and taken back by Esc
    ASSERT_TRUE(EditorShown());
    Type("x");
    Key(Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    ASSERT_FALSE(EditorShown());
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Grid()->Row(), last);
    ASSERT_EQ(Grid()->Col(), ColOf("Einzelbetrag"));
    Type("2345");
    ASSERT_TRUE(EditorShown());
    EXPECT_EQ(EditorText(), "2345");
    Key(Qt::Key_Tab);
    EXPECT_EQ(TExactAmount::Parse(Model().FieldCell("Einzelbetrag", last)), TExactAmount::Parse(QStringLiteral("2345")));
    Click(window->fedit);
    ASSERT_EQ(window->fedit->Caption(), "&Bearbeiten");
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    const TLineList after = Stored();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(TExactAmount::Parse(after.last()[plfEinzelbetrag]), TExactAmount::Parse(QStringLiteral("2345")));
}

// Ctrl+End in an open cell takes the cell's value as Tab does and goes on as with no cell open,
// to the last line's last cell that takes typing; a value the cell refuses keeps the cursor in
// it with the message, and the cell keeps its value from before.
TEST_F(EditorKeys, CtrlEndInAnOpenCellTakesItAndGoesToTheLastCell)
{
    struct Case {
        const char* field;
        const char* typed;
        bool taken;
    } cases[] = {
        {"Bezeichnung1", "Neu getippt", true},
        {"Stueck", "3", true},
        {"Stueck", "1e3", false},
        {"Einzelbetrag", "12,5x", false},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        boxes.clear();
        ClickList(1);
        const TLineList before = Stored();
        ASSERT_GT(before.size(), 1);
        Click(window->fedit);
        ASSERT_EQ(window->fedit->Caption(), "&Speichern");
        const int last = Model().RowCount() - 1;
        ClickCell(c.field, 1);
        ASSERT_TRUE(EditorShown());
        Key(Qt::Key_A, Qt::ControlModifier);
        Type(QString::fromUtf8(c.typed));
        Key(Qt::Key_End, Qt::ControlModifier);
        if (!c.taken) {
            ExpectOneRefusal(QString::fromUtf8(c.typed));
            EXPECT_EQ(Grid()->Row(), 1);
            EXPECT_EQ(Grid()->Col(), ColOf(c.field));
            EXPECT_EQ(Model().FieldCell(c.field, 1), before[0][PartListFieldIndex(QString::fromLatin1(c.field))]);
            boxes.clear();
            Key(Qt::Key_End, Qt::ControlModifier);   // now with no cell open
        }
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        EXPECT_EQ(Grid()->Row(), last);
        ASSERT_EQ(Grid()->Col(), ColOf("Einzelbetrag"));
        Type("2345");
        ASSERT_TRUE(EditorShown());
        EXPECT_EQ(EditorText(), "2345");
        Key(Qt::Key_Tab);
        Click(window->fedit);
        ASSERT_EQ(window->fedit->Caption(), "&Bearbeiten");
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        const TLineList after = Stored();
        ASSERT_EQ(after.size(), before.size());
        const int field = PartListFieldIndex(QString::fromLatin1(c.field));
        if (c.taken && field == plfBezeichnung1)
            EXPECT_EQ(after[0][field], QString::fromUtf8(c.typed));
        else if (c.taken)
            EXPECT_EQ(TExactAmount::Parse(after[0][field]), TExactAmount::Parse(QString::fromUtf8(c.typed)));
        else
            EXPECT_EQ(after[0][field], before[0][field]);
        EXPECT_EQ(TExactAmount::Parse(after.last()[plfEinzelbetrag]), TExactAmount::Parse(QStringLiteral("2345")));
    }
}

namespace {

// The stored list of `org` with a line of `article` added, as another program might have stored it.
void StoreLineOfArticle(const QString& folder, int org, int article, const QString& name)
{
    db::DbConnection c;
    c.Open(folder, db::stLocal);
    db::SqlTable lists(&c, "PARTLIST", "IDORGPART");
    lists.Open();
    ASSERT_TRUE(lists.FindKey({org}));
    TPartListContent content = ReadPartListText(PartListTextFromBytes(lists.FieldByName("DATA")->AsBytes()));
    TLine line;
    line[plfUnUsed] = "*";
    line[plfStueck] = "1";
    line[plfBezeichnung1] = name;
    line[plfEinzelbetrag] = "1";
    line[plfIDArtikel] = QString::number(article);
    content.lines << line;
    lists.Edit();
    lists.FieldByName("DATA")->SetAsBytes(PartListTextToBytes(WritePartListText(content.flags, content.lines)));
    lists.Post();
}

struct StoredArticle {
    int id = 0;
    QString bzk, artn;
    double vkeu = 0;
};

StoredArticle ReadArticle(const QString& folder, int id)
{
    db::DbConnection c;
    c.Open(folder, db::stLocal);
    db::SqlTable articles(&c, "ArtikelMain", "ID");
    articles.Open();
    if (!articles.FindKey({id}))
        return {};
    return {id, articles.FieldByName("BZK")->AsString(), articles.FieldByName("ARTN")->AsString(),
            articles.FieldByName("VKEU")->AsFloat()};
}

} // namespace

// A list never takes its own article, nor one whose own stored list holds it: the number typed
// into a new line and taken with F3, or the lines of such a list copied with F8 and pasted with
// F9, are refused with a message naming the article, and the line stays as typed.
TEST_F(EditorKeys, TheListsOwnArticleIsRefusedWhateverWayItComes)
{
    RegisterPartListClasses();   // as the program's start does: the lists of the lines' articles are read
    Open();
    ClickList(1);
    const StoredArticle own = ReadArticle(folder, window->PartListTable->FieldByName("IdOrgPart")->AsInteger());
    int otherRow = 2;
    ClickList(otherRow);
    const StoredArticle other = ReadArticle(folder, window->PartListTable->FieldByName("IdOrgPart")->AsInteger());
    ASSERT_NE(own.id, 0);
    ASSERT_NE(other.id, own.id);
    // the other article's list holds this list's article: a cycle of two
    StoreLineOfArticle(folder, other.id, own.id, own.bzk);

    ClickList(1);
    Click(window->fedit);
    const struct {
        const char* what;
        QString artn, message;
    } cases[] = {
        {"its own article", own.artn, OwnArticleInsertText(HtmlEscape(own.bzk))},
        {"an article whose list holds it", other.artn, OwnArticleCycleText(HtmlEscape(other.bzk))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int last = Model().RowCount() - 1;
        ClickCell("Bezeichnung1", last);
        if (!IsEmptyPartListRow(Model(), last))
            Key(Qt::Key_Down);   // a new line
        const int added = Model().RowCount() - 1;
        ClickCell("Artikelnummer", added);
        Type(c.artn);
        boxes.clear();
        Key(Qt::Key_F3);
        EXPECT_EQ(boxes, QStringList{c.message});
        EXPECT_EQ(Model().FieldCell("Artikelnummer", added), c.artn);
        EXPECT_EQ(Model().FieldCell("ID_Artikel", added), "");
        EXPECT_EQ(Model().FieldCell("Stueck", added), "");
        EXPECT_EQ(Model().FieldCell("Einzelbetrag", added), "");
    }
    answers << true;   // "Die Änderungen an der Stückliste verwerfen?"
    Click(window->fcancel);
    ASSERT_EQ(window->fedit->Caption(), "&Bearbeiten");

    // F8 on the other list copies its lines, the line of this list's article among them
    for (otherRow = 1; otherRow <= 20; ++otherRow) {
        ClickList(otherRow);
        if (window->PartListTable->FieldByName("IdOrgPart")->AsInteger() == other.id)
            break;
    }
    ASSERT_EQ(window->PartListTable->FieldByName("IdOrgPart")->AsInteger(), other.id);
    QTest::keyClick(window->windowHandle(), Qt::Key_F8);
    ProcessEvents();
    ClickList(1);
    Click(window->fedit);
    ClickCell("Bezeichnung1", 1);
    boxes.clear();
    Key(Qt::Key_F9);
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains(OwnArticleInsertText(HtmlEscape(own.bzk)))) << boxes[0].toStdString();
    for (int row = 1; row < Model().RowCount(); ++row)
        EXPECT_NE(Model().FieldCell("ID_Artikel", row), QString::number(own.id)) << "row " << row;
}

// A list stored with a line of its own article is not stored again so: "Speichern" names the
// line, the list and the article's price stay as stored, and the lines stay in the editor.
TEST_F(EditorKeys, AListHoldingItsOwnArticleIsNotSaved)
{
    Open();
    ClickList(1);
    const StoredArticle own = ReadArticle(folder, window->PartListTable->FieldByName("IdOrgPart")->AsInteger());
    StoreLineOfArticle(folder, own.id, own.id, own.bzk);
    // the list shown again as stored now
    ClickList(2);
    ClickList(1);
    const TLineList stored = Stored();
    Click(window->fedit);
    ASSERT_EQ(stored.last()[plfIDArtikel], QString::number(own.id));
    ClickCell("Stueck", 1);
    Type("13");   // a quantity no demo line has: a change
    Key(Qt::Key_Return);
    boxes.clear();
    Click(window->fedit);
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains(HtmlEscape(OwnArticleInsertText(own.bzk)) +
                                  QStringLiteral(" Entfernen Sie die Zeile %1").arg(stored.size())))
        << boxes[0].toStdString();
    EXPECT_EQ(window->fedit->Caption(), "&Speichern");
    EXPECT_EQ(Model().RowCount() - 1, stored.size());
    EXPECT_EQ(Stored(), stored);
    EXPECT_EQ(ReadArticle(folder, own.id).vkeu, own.vkeu);
}
