// Long-text editor commands on a 1,000-paragraph text (about 60,000
// characters): refreshing every command after a cursor move, find next
// across the text, replace-all of 5,000 occurrences and a copy and paste of
// all in the long-text format.
#include <benchmark/benchmark.h>

#include <QMimeData>
#include <QTextCursor>
#include <QVBoxLayout>
#include <memory>

#include "foundation/messagebox.h"
#include "longtext/actions/rvactionsresource.h"
#include "longtext/actions/rvaeditactions.h"
#include "longtext/actions/rvafind.h"
#include "qtbenchmain.h"

namespace {

// Every line has 59 characters, and with the line breaks the text comes to 59,999. Each line holds
// "Teil" five times and "Stück" once, in "Stückliste"; the checks and positions below rest on
// these numbers.
QString Text()
{
    QStringList lines;
    for (int i = 0; i < 1000; ++i)
        lines << QStringLiteral("Zeile %1 der Stückliste: Teil, Teil und Teil, Teil, Teil.").arg(i, 4, 10, QLatin1Char('0'));
    return lines.join(QLatin1Char('\n'));
}

// An editor window with the edit, find and replace commands.
struct Window {
    QWidget Widget;
    // The widget owns the edit as its child, so it has to be declared first. The actions belong to
    // Module in the same way.
    TLongTextEdit* Edit = new TLongTextEdit(&Widget);
    QObject Module;
    TRVAControlPanel Panel;
    TrvActionFind* Find = nullptr;
    TrvActionReplace* Replace = nullptr;
    Window()
    {
        // Done before the first action is created.
        InitRVActions();
        auto* layout = new QVBoxLayout(&Widget);
        layout->addWidget(Edit);
        Edit->setPlainText(Text());
        for (QAction* a : std::initializer_list<QAction*>{new TrvActionUndo(&Module), new TrvActionRedo(&Module),
                 new TrvActionCut(&Module), new TrvActionCopy(&Module), new TrvActionPaste(&Module),
                 new TrvActionPasteSpecial(&Module), new TrvActionSelectAll(&Module), new TrvActionCharCase(&Module),
                 new TrvActionFindNext(&Module)}) {
            // Each action gets its key and is added to the window, as a shortcut works only for an
            // action that belongs to a widget.
            ApplyRVActionKey(a);
            Widget.addAction(a);
        }
        // These two are kept in members because the benchmarks trigger them and use their dialogs.
        Find = new TrvActionFind(&Module);
        Replace = new TrvActionReplace(&Module);
        for (QAction* a : {static_cast<QAction*>(Find), static_cast<QAction*>(Replace)}) {
            ApplyRVActionKey(a);
            Widget.addAction(a);
        }
        Widget.resize(700, 500);
        ShowActiveWindow(Widget);
        Edit->setFocus();
        QApplication::processEvents();
        // A default answer is given to each message box, so a message at the end of a search or
        // replacement doesn't hold up the loop.
        SetMessageBoxHook([](const TMessageBoxRequest&) { return TMessageBoxAnswer{}; });
    }
    ~Window()
    {
        // The hook is global, so an empty one is set again when the window goes.
        SetMessageBoxHook({});
        qDeleteAll(Module.children());
    }
    // textCursor() returns a copy, so the moved cursor has to be set back. Moving it this way also
    // drops a selection.
    void Caret(int pos)
    {
        QTextCursor c = Edit->textCursor();
        c.setPosition(pos);
        Edit->setTextCursor(c);
    }
};

void BM_RefreshAllAfterCursorMove(benchmark::State& state)
{
    Window w;
    int pos = 0;
    for (auto _ : state) {
        // Steps of 997 jump through the text instead of walking along a line. After 61 steps 60817
        // wraps to 817, and the remainder is at most 59,999, the last position in the text.
        w.Caret(pos = (pos + 997) % 60000);
        RefreshAllActions();
    }
}
BENCHMARK(BM_RefreshAllAfterCursorMove)->Unit(benchmark::kMicrosecond);

void BM_FindNextAcrossTheText(benchmark::State& state)
{
    Window w;
    // The word looked for stands only at the very end, so each search passes over the whole text.
    QTextCursor end = w.Edit->textCursor();
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral(" Zielwort"));
    // The command is triggered before its dialog is used, because the pointer FindDialog is needed
    // in the next line.
    w.Find->trigger();
    w.Find->FindDialog->SetFindText(QStringLiteral("Zielwort"));
    for (auto _ : state) {
        // A successful search leaves the caret at the match, so it goes back to the start before
        // the next one.
        w.Caret(0);
        w.Find->FindNextInEditor();
    }
    if (w.Edit->textCursor().selectedText() != QStringLiteral("Zielwort"))
        state.SkipWithError("not found");
}
BENCHMARK(BM_FindNextAcrossTheText)->Unit(benchmark::kMillisecond);

void BM_ReplaceAll5000(benchmark::State& state)
{
    Window w;
    w.Replace->trigger();
    w.Replace->ReplaceDialog->SetFindText(QStringLiteral("Teil"));
    w.Replace->ReplaceDialog->SetReplaceText(QStringLiteral("Stück"));
    const QString text = Text();
    for (auto _ : state) {
        state.PauseTiming();
        // The last iteration has replaced every "Teil", so the text is put back, with the clock
        // stopped.
        w.Edit->setPlainText(text);
        w.Caret(0);
        state.ResumeTiming();
        w.Replace->ReplaceInEditor(true);
    }
    // 5,000 replacements and the 1,000 "Stück" already in "Stückliste" make 6,000.
    if (w.Edit->toPlainText().count(QStringLiteral("Stück")) != 6000)
        state.SkipWithError("wrong count");
}
BENCHMARK(BM_ReplaceAll5000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CopyPasteAllInTheLongTextFormat(benchmark::State& state)
{
    Window w;
    TLongTextEdit target;
    w.Edit->selectAll();
    for (auto _ : state) {
        // The caller owns the object that createMimeDataFromSelection returns, so it is freed in
        // each iteration.
        std::unique_ptr<QMimeData> data(w.Edit->createMimeDataFromSelection());
        // Emptying the target keeps the pastes from piling up, and the comparison of lengths after
        // the loop depends on it.
        target.clear();
        target.PasteLongText(data.get());
    }
    if (target.document()->characterCount() != w.Edit->document()->characterCount())
        state.SkipWithError("incomplete");
}
BENCHMARK(BM_CopyPasteAllInTheLongTextFormat)->Unit(benchmark::kMillisecond);

// The same as another process sees it: body bytes written and read.
void BM_CopyPasteAllAsBodyBytes(benchmark::State& state)
{
    Window w;
    TLongTextEdit target;
    w.Edit->selectAll();
    for (auto _ : state) {
        std::unique_ptr<QMimeData> copied(w.Edit->createMimeDataFromSelection());
        QMimeData bytes;
        // Only the bytes of this one format move to a plain QMimeData, so the paste has nothing
        // else to read. Asking for them inside the loop puts the writing of the body into the
        // measured time.
        bytes.setData(QLatin1String(kLongTextMimeType), copied->data(QLatin1String(kLongTextMimeType)));
        target.clear();
        target.PasteLongText(&bytes);
    }
    if (target.document()->characterCount() != w.Edit->document()->characterCount())
        state.SkipWithError("incomplete");
}
BENCHMARK(BM_CopyPasteAllAsBodyBytes)->Unit(benchmark::kMillisecond);

} // namespace
