// The editors' shared controller: switching the active editor between two
// windows, filling the context menu with the caret in a 30 x 10 table of a
// 1,000-paragraph text, the key hook per keystroke in a 100-page text, and
// the tool bar's font list filled and drawn.
#include <benchmark/benchmark.h>

#include <QPainter>
#include <QTextCursor>
#include <QTextTable>
#include <QVBoxLayout>
#include <memory>

#include "editcontrols/popupwindow.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvactionsresource.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/editor/rvapopupmenu.h"
#include "longtext/editor/rvcontroller.h"
#include "longtext/editor/rvtoolbar.h"
#include "qtbenchmain.h"

namespace {

// A window with a tool-bar host and one registered editor.
struct Window {
    // Declared first because Host and Edit take it as their parent when they are created. As its
    // children they are deleted by Form's destructor, so the raw pointers need no delete.
    QWidget Form;
    QWidget* Host = new QWidget(&Form);
    TLongTextEdit* Edit = new TLongTextEdit(&Form);
    Window()
    {
        // Runs once per Window, so twice in BM_SwitchActiveEditor, and comes before the editor is
        // registered.
        InitRVActions();
        auto* layout = new QVBoxLayout(&Form);
        layout->addWidget(Host);
        layout->addWidget(Edit);
        RegisterRVEditors({Edit}, {Host}, {300}, {}, {}, Host, &Form, {}, nullptr);
        Form.resize(700, 500);
    }
};

void BM_SwitchActiveEditor(benchmark::State& state)
{
    Window a, b;
    ShowActiveWindow(a.Form);
    bool second = false;
    for (auto _ : state) {
        // The first pass takes a.Edit, the second b.Edit, the third a.Edit again. Without the
        // flip, later passes would ask for the editor that was activated last.
        ActivateRVEditor(second ? b.Edit : a.Edit);
        second = !second;
    }
}
BENCHMARK(BM_SwitchActiveEditor)->Unit(benchmark::kMicrosecond);

void BM_FillMenuInTable(benchmark::State& state)
{
    Window w;
    QTextCursor c(w.Edit->document());
    // Each text ends in a line break, so after 1,000 insertions the caret stands in an empty last
    // paragraph, and the table goes there.
    for (int i = 0; i < 1000; ++i)
        c.insertText(QStringLiteral("Absatz %1 mit etwas Text für das Menü.\n").arg(i));
    QTextTable* t = c.insertTable(30, 10);
    for (int r = 0; r < 30; ++r)
        for (int col = 0; col < 10; ++col)
            t->cellAt(r, col).firstCursorPosition().insertText(QStringLiteral("Zelle"));
    // Rows and columns count from 0, so this is the 16th row and 6th column, well inside the
    // table.
    w.Edit->setTextCursor(t->cellAt(15, 5).firstCursorPosition());
    TRVAPopupMenu* menu = GetRVController()->PopupMenu;
    // Set before the loop, since Prepare() takes no argument that names the editor.
    menu->SetPopupComponent(w.Edit);
    for (auto _ : state)
        menu->Prepare();
    state.counters["items"] = menu->Count();
}
BENCHMARK(BM_FillMenuInTable)->Unit(benchmark::kMillisecond);

void BM_KeyHookPerKeystroke(benchmark::State& state)
{
    Window w;
    QStringList lines;
    for (int i = 0; i < 5000; ++i)   // about 100 pages
        lines << QStringLiteral("Zeile %1: Schrauben, Muttern und Scheiben für die Montage.").arg(i);
    w.Edit->setPlainText(lines.join(QLatin1Char('\n')));
    w.Edit->moveCursor(QTextCursor::End);
    int hooks = 0;
    // Both lambdas hold a reference to the local hooks, so they must not outlive this function.
    RVEditorSeams().AutoCorrectWord = [&](TLongTextEdit*) { ++hooks; };
    RVEditorSeams().DetectURL = [&](TLongTextEdit*) { ++hooks; };
    const QString typed = QStringLiteral("ab, cd; ");
    int i = 0;
    for (auto _ : state) {
        // The eight characters repeat: pass 8 takes 'a' again. Letters, punctuation and blanks
        // alternate, so the hook sees both word characters and word ends.
        QChar key = typed.at(i++ % typed.size());
        // The hook runs while the character is not yet in the text; the next line inserts it at
        // the caret.
        w.Edit->OnKeyPress(w.Edit, key);
        w.Edit->textCursor().insertText(key);
    }
    // Drops the two lambdas before hooks goes out of scope; a later keystroke would otherwise
    // write to a dead variable.
    RVEditorSeams() = TRVEditorSeams();
    state.counters["hooks"] = hooks;
}
BENCHMARK(BM_KeyHookPerKeystroke)->Unit(benchmark::kMicrosecond);

void BM_FontListFilledAndDrawn(benchmark::State& state)
{
    Window w;
    int families = 0;
    for (auto _ : state) {
        // A new bar per pass makes the list fill from the start each time. Its creation and
        // deletion are part of the measured time.
        auto* bar = new TFToolbar(&w.Form);
        bar->Init(GetRVController(), nullptr);
        bar->FillFontNames();
        // A reference into the bar's own list, valid only until the delete below; the count is
        // copied into families for use after the loop.
        const QStringList& items = bar->FontName->Items();
        families = int(items.size());
        QImage canvas(210, 20, QImage::Format_RGB32);
        QPainter p(&canvas);
        // All rows are drawn at the same place, one over the other, and only row 0 is passed true
        // as the last argument.
        for (int k = 0; k < families; ++k)
            bar->FontName->OnDrawItem(nullptr, p, k, QRect(0, 0, 210, 20), k == 0);
        p.end();
        delete bar;
    }
    state.counters["fonts"] = families;
}
BENCHMARK(BM_FontListFilledAndDrawn)->Unit(benchmark::kMillisecond);

} // namespace
