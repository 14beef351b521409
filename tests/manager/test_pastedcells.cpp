// Text from the clipboard in the part-list editor's grid: a cell takes one line, so a
// spreadsheet's rows never become one cell's text; Ctrl+V on the grid itself says what pastes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "foundation/currency.h"
#include "foundation/messagebox.h"
#include "manager/partlisteditor.h"
#include "manager/partlistmanager.h"
#include "manager/partlistpane.h"
#include "partlines/datagrid.h"
#include "partlines/datagridmodel.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "platform/textcodec.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "demowindowtest.h"
#include "uikit/flatbutton.h"
#include "uikit/formbase.h"

using namespace widgetkit;

namespace {

class PastedCells : public DemoWindowTest {
protected:
    // Every cell of every line, as the grid shows them.
    QStringList AllCells() const
    {
        QStringList cells;
        for (int row = 1; row < Model().RowCount(); ++row)
            for (int col = 1; col < Model().ColCount(); ++col)
                cells << Model().Cells(col, row);
        return cells;
    }
    // "Bearbeiten" and a click into the cell of `field` in the first line: its editor is open.
    void EditCell(const char* field)
    {
        Click(window->fedit, window->fedit->rect().center());
        ASSERT_EQ(window->fedit->Caption(), "&Speichern");
        ClickCell(field, 1);
        ASSERT_TRUE(Grid()->EditorMode() && Grid()->Editor());
    }
    void Save()
    {
        Click(window->fedit, window->fedit->rect().center());
        ASSERT_EQ(window->fedit->Caption(), "&Bearbeiten");
    }
    // The program started anew on the folder, the list `org` selected.
    void Reopen(int org)
    {
        Start();
        ASSERT_TRUE(window->PartListTable->Locate("IdOrgPart", QVariantList{org}));
        ProcessEvents();
    }
};

} // namespace

namespace {

const QString kSpreadsheetRows = QStringLiteral("Schraube M8\t2\t0,15\r\nMutter M8\t4\t0,05\r\n");

int StoredLineCount(const QByteArray& bytes) { return int(bytes.count("\r\n")); }

// A text with its tabs and line breaks written out, for a trace.
std::string Escaped(const char* field, const QString& text)
{
    return std::string(field) + " "
           + QString(text).replace('\t', "\\t").replace('\n', "\\n").replace('\r', "\\r").toStdString();
}

} // namespace

// "Bearbeiten", a click into a one-line cell, Ctrl+A and Ctrl+V of text with several lines
// or cells: the message says so, the cell keeps its text; Enter and "Speichern" store the
// list unchanged, and the program started anew shows every line and cell as before.
TEST_F(PastedCells, SeveralLinesOrCellsPastedIntoACellAreRefused)
{
    const char* fields[] = {"Bezeichnung1", "Einheit", "Artikelnummer"};
    const QString clips[] = {kSpreadsheetRows, QStringLiteral("Schraube M8\t2\t0,15"),
                             QStringLiteral("Schraube M8\nMutter M8"), QStringLiteral("Schraube M8\rMutter M8\r\n")};
    for (const char* field : fields) {
        for (const QString& clip : clips) {
            SCOPED_TRACE(Escaped(field, clip));
            boxes.clear();
            Start();
            const int org = window->PartListTable->FieldByName("IdOrgPart")->AsInteger();
            const int storedLines = StoredLineCount(StoredBytes());
            const QStringList before = AllCells();
            const QString cell = Model().FieldCell(field, 1);
            ASSERT_NO_FATAL_FAILURE(EditCell(field));
            QGuiApplication::clipboard()->setText(clip);
            KeyClick(KeyTarget(), Qt::Key_A, Qt::ControlModifier);
            KeyClick(KeyTarget(), Qt::Key_V, Qt::ControlModifier);
            ProcessEvents();
            ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
            EXPECT_TRUE(boxes[0].contains(QStringLiteral("nur eine Zeile Text"))) << boxes[0].toStdString();
            EXPECT_EQ(Model().FieldCell(field, 1), cell);
            KeyClick(KeyTarget(), Qt::Key_Return);
            ProcessEvents();
            Save();
            const QByteArray stored = StoredBytes();
            EXPECT_EQ(StoredLineCount(stored), storedLines);
            EXPECT_FALSE(stored.contains('\t'));
            EXPECT_FALSE(stored.contains("Schraube"));
            Reopen(org);
            EXPECT_EQ(AllCells(), before);
        }
    }
}

// One spreadsheet cell copied comes with a line break at its end: the cell takes the text
// without it, stored and shown again as one line.
TEST_F(PastedCells, OneCopiedSpreadsheetCellIsTakenWithoutItsLineBreak)
{
    const char* fields[] = {"Bezeichnung1", "Einheit", "Artikelnummer"};
    for (const char* field : fields) {
        SCOPED_TRACE(field);
        boxes.clear();
        Start();
        const int org = window->PartListTable->FieldByName("IdOrgPart")->AsInteger();
        const int storedLines = StoredLineCount(StoredBytes());
        const int rows = Model().RowCount();
        Click(window->fedit, window->fedit->rect().center());
        ClickCell(field, 1);
        ASSERT_TRUE(Grid()->EditorMode() && Grid()->Editor());
        QGuiApplication::clipboard()->setText(QStringLiteral("Schraube M8\r\n"));
        KeyClick(KeyTarget(), Qt::Key_A, Qt::ControlModifier);
        KeyClick(KeyTarget(), Qt::Key_V, Qt::ControlModifier);
        KeyClick(KeyTarget(), Qt::Key_Return);
        ProcessEvents();
        EXPECT_EQ(Model().FieldCell(field, 1), "Schraube M8");
        Save();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        const QByteArray stored = StoredBytes();
        EXPECT_EQ(StoredLineCount(stored), storedLines);
        EXPECT_TRUE(stored.contains("\"Schraube M8\";")) << stored.toStdString();
        Reopen(org);
        EXPECT_EQ(Model().RowCount(), rows);
        EXPECT_EQ(Model().FieldCell(field, 1), "Schraube M8");
    }
}

// Text dragged from another program onto an open cell: rows of a table are refused while they
// are dragged (so a source that moves them, as a spreadsheet does, keeps them) and never reach
// the cell; one copied cell is taken without its line break where it is dropped. What is
// stored is what the cells showed.
TEST_F(PastedCells, TextDraggedOntoAnOpenCellTakesOneLine)
{
    struct Drag { QString text; QString taken; };   // taken empty: refused
    const Drag drags[] = {{kSpreadsheetRows, {}}, {QStringLiteral("Schraube M8\t2\t0,15"), {}},
                          {QStringLiteral("Schraube M8\nMutter M8"), {}}, {QStringLiteral("Schraube M8\r\n"), "Schraube M8"}};
    const char* fields[] = {"Bezeichnung1", "Artikelnummer"};
    for (const char* field : fields)
        for (const Drag& drag : drags) {
            SCOPED_TRACE(Escaped(field, drag.text));
            boxes.clear();
            Start();
            const int org = window->PartListTable->FieldByName("IdOrgPart")->AsInteger();
            const QStringList before = AllCells();
            const QString cell = Model().FieldCell(field, 1);
            ASSERT_NO_FATAL_FAILURE(EditCell(field));
            QWidget* editor = Grid()->Editor();
            if (!drag.taken.isEmpty()) {
                KeyClick(KeyTarget(), Qt::Key_A, Qt::ControlModifier);
                KeyClick(KeyTarget(), Qt::Key_Delete);
            }
            Qt::DropAction dropped = Qt::IgnoreAction;
            const Qt::DropAction answered =
                DragTextOver(editor, editor->rect().center(), drag.text, &dropped, Qt::MoveAction);
            ProcessEvents();
            if (drag.taken.isEmpty()) {
                EXPECT_EQ(answered, Qt::IgnoreAction);
                EXPECT_EQ(Model().FieldCell(field, 1), cell);
            } else {
                EXPECT_NE(answered, Qt::IgnoreAction);
                EXPECT_NE(dropped, Qt::IgnoreAction);
            }
            KeyClick(KeyTarget(), Qt::Key_Return);
            ProcessEvents();
            EXPECT_EQ(Model().FieldCell(field, 1), drag.taken.isEmpty() ? cell : drag.taken);
            Save();
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
            const QByteArray stored = StoredBytes();
            EXPECT_FALSE(stored.contains('\t'));
            EXPECT_FALSE(stored.contains("Mutter"));
            Reopen(org);
            QStringList expected = before;
            if (!drag.taken.isEmpty())
                expected[Model().IndexOfFieldName(QString::fromLatin1(field)) - 1] = drag.taken;   // row 1
            EXPECT_EQ(AllCells(), expected);
        }
}

// Ctrl+V on the grid with no cell open (after Ctrl+Insert made a new line, after [F7] copied
// one): the message says what pastes where, and the lines stay as they are.
TEST_F(PastedCells, CtrlVOnTheGridItselfSaysWhatPastes)
{
    struct Case { Qt::Key key; Qt::KeyboardModifiers mods; const char* said; };
    const Case cases[] = {{Qt::Key_Insert, Qt::ControlModifier, "Text fügen Sie in eine Zelle ein"},
                          {Qt::Key_F7, Qt::NoModifier, "mit [F9] ein"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        boxes.clear();
        Start();
        Click(window->fedit, window->fedit->rect().center());
        ClickCell("Bezeichnung1", 1);
        if (c.key != Qt::Key_F7)
            QGuiApplication::clipboard()->setText(kSpreadsheetRows);
        KeyClick(KeyTarget(), c.key, c.mods);
        ProcessEvents();
        ASSERT_EQ(QApplication::focusWidget(), Grid());
        ASSERT_FALSE(Grid()->EditorMode());
        const QStringList before = AllCells();
        KeyClick(KeyTarget(), Qt::Key_V, Qt::ControlModifier);
        ProcessEvents();
        ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
        EXPECT_TRUE(boxes[0].contains(QString::fromUtf8(c.said))) << boxes[0].toStdString();
        EXPECT_EQ(AllCells(), before);
    }
}

// A currency cell copied from a spreadsheet ("12,50 €", "EUR 12,50") pasted into the price
// cell is its number: taken without a message, stored and shown again as that price. A number
// in another form ("12.5": the point is the thousands separator) or with another sign is
// refused as before and the cell keeps its price.
TEST_F(PastedCells, APastedCurrencyCellIsTakenAsItsNumber)
{
    struct Case { QString clip; const char* taken; };
    const Case cases[] = {
        {QStringLiteral("12,50 €\r\n"), "12,5"}, {QStringLiteral("EUR 1.234,5"), "1234,5"},
        {QStringLiteral("7\u00a0€"), "7"},       {QStringLiteral("12.5"), nullptr},
        {QStringLiteral("12,50 $"), nullptr},    {QStringLiteral("€"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Escaped("Einzelbetrag", c.clip));
        boxes.clear();
        Start();
        const int org = window->PartListTable->FieldByName("IdOrgPart")->AsInteger();
        const QString before = Model().FieldCell("Einzelbetrag", 1);
        ASSERT_NO_FATAL_FAILURE(EditCell("Einzelbetrag"));
        QGuiApplication::clipboard()->setText(c.clip);
        KeyClick(KeyTarget(), Qt::Key_A, Qt::ControlModifier);
        KeyClick(KeyTarget(), Qt::Key_V, Qt::ControlModifier);
        KeyClick(KeyTarget(), Qt::Key_Return);
        ProcessEvents();
        if (!c.taken) {
            ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
            EXPECT_TRUE(boxes[0].contains("keine gültige Zahl")) << boxes[0].toStdString();
            EXPECT_EQ(Model().FieldCell("Einzelbetrag", 1), before);
            continue;
        }
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        const auto price = [&] {
            TExactAmount v;
            return TExactAmount::TryParse(Model().FieldCell("Einzelbetrag", 1), v) ? v.Format(QStringLiteral("0.####"))
                                                                                    : QStringLiteral("?");
        };
        EXPECT_EQ(price(), QString::fromUtf8(c.taken)) << Model().FieldCell("Einzelbetrag", 1).toStdString();
        Save();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
        Reopen(org);
        EXPECT_EQ(price(), QString::fromUtf8(c.taken)) << Model().FieldCell("Einzelbetrag", 1).toStdString();
    }
}
