// The part-list editor with a list of 1,000 lines in parts mode: opening (ShowModal to the
// channel callback, painted once), "&Übernehmen", a typed quantity digit with the totals,
// and pasting 1,000 lines with the drop of lines that have part lists of their own.
#include "qtbenchmain.h"

#include <QTemporaryDir>
#include <QKeyEvent>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "uikit/channels.h"
#include "foundation/messagebox.h"
#include "foundation/suitetables.h"
#include "manager/partlisteditor.h"
#include "partlines/article.h"
#include "foundation/currency.h"
#include "partlines/datagrid.h"
#include "partlines/datagridmodel.h"
#include "manager/linecopy.h"
#include "partlines/partlistbridge.h"
#include "partlines/partlistengine.h"
#include "partlines/partlisttable.h"
#include "partlines/partlisttext.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "screwarticles.h"
#include "uikit/flatbutton.h"
#include "uikit/formbase.h"

namespace {

// 1,000 articles and a set whose list holds a line for each.
struct EditorFolder {
    // Declared first and so destroyed last: the table and the connection are gone before the
    // folder is removed.
    QTemporaryDir dir;
    db::DbConnection conn;
    std::unique_ptr<db::SqlTable> articles;
    TPartClass set;
    QString text;

    EditorFolder()
    {
        RegisterChannelClasses();
        RegisterPartListTable();
        RegisterPartListClasses();
        RegisterPartListEditor();
        SetMessageBoxHook([](const TMessageBoxRequest&) { return TMessageBoxAnswer{}; });
        conn.Open(dir.path());
        // `articles` is empty until MakeScrewSet fills it, so the set can be loaded only after
        // this call.
        text = MakeScrewSet(conn, articles, 1000, false, QStringLiteral("SET-1")).text;
        LoadPartFromDataSet(set, *articles, false, true);
    }
    ~EditorFolder()
    {
        SetModalFormHook({});
        SetMessageBoxHook({});
        // Runs while the connection and the article table still exist, since members are destroyed
        // only after this body.
        ReleasePartListAccess();
    }
    // Runs the editor modally; `body` runs once it started.
    void Edit(const std::function<void(TFPartListController*)>& body)
    {
        // The hook only looks on: it gives no result for any form, so the editor still runs its
        // own modal loop, and the timer set here fires inside that loop.
        SetModalFormHook([&](TForm* form) -> std::optional<int> {
            auto* e = qobject_cast<TFPartListController*>(form);
            if (!e)
                return std::nullopt;
            QTimer::singleShot(0, e, [&, e] {
                // The timer can fire before the editor has started, so events are processed until
                // it has; `body` may then rely on a started editor.
                while (!e->Started())
                    QApplication::processEvents();
                body(e);
                // A body may have closed the editor itself. If it is still open, it is cancelled
                // here, as EditArticlePartList would otherwise not return.
                if (e->isVisible())
                    e->SetModalResult(mrCancel);
            });
            return std::nullopt;
        });
        EditArticlePartList(articles.get(), &conn, &set);
        // The hook refers to `body`, which may not outlive this call, so it is removed before
        // returning.
        SetModalFormHook({});
    }
};

void BM_EditorOpen1000(benchmark::State& state)
{
    EditorFolder f;
    for (auto _ : state) {
        QElapsedTimer t;
        double ms = 0;
        SetModalFormHook([&](TForm* form) -> std::optional<int> {
            auto* e = qobject_cast<TFPartListController*>(form);
            if (!e)
                return std::nullopt;
            // The form already exists when the hook sees it, so its construction is not in the
            // measured time.
            t.start();
            e->OnChannelCallback = [&, e](const QString&, qint32, qint32) {
                e->repaint();
                ms = double(t.nsecsElapsed()) / 1e6;
                // Closing is left to the event loop, so the callback returns to the editor before
                // the editor is ended.
                QTimer::singleShot(0, e, [e] { e->SetModalResult(mrCancel); });
            };
            return std::nullopt;
        });
        EditArticlePartList(f.articles.get(), &f.conn, &f.set);
        SetModalFormHook({});
        // SetIterationTime takes seconds: 250 ms are passed as 0.25.
        state.SetIterationTime(ms / 1000);
    }
}
BENCHMARK(BM_EditorOpen1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EditorAccept1000(benchmark::State& state)
{
    EditorFolder f;
    for (auto _ : state) {
        double ms = 0;
        f.Edit([&](TFPartListController* e) {
            e->Grid()->SetFieldCell(QStringLiteral("Stueck"), 1, QString::number(state.iterations() % 5 + 2));
            // The clock covers the click handler alone; opening the editor and changing the cell
            // lie before it.
            QElapsedTimer t;
            t.start();
            e->fokClick();
            ms = double(t.nsecsElapsed()) / 1e6;
        });
        state.SetIterationTime(ms / 1000);
    }
}
BENCHMARK(BM_EditorAccept1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A key press and release at the focused widget, as typing sends them.
void Key(Qt::Key key, const QString& text)
{
    // Without a focused widget nothing is sent.
    QWidget* target = QApplication::focusWidget();
    if (!target)
        return;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    // The press may move the focus, for instance into a cell editor, and the release then goes to
    // the newly focused widget; if nothing has the focus afterwards, it goes to the old one.
    target = QApplication::focusWidget() ? QApplication::focusWidget() : target;
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
    QApplication::processEvents();
}

void BM_EditorTypedDigit1000(benchmark::State& state)
{
    EditorFolder f;
    // Here the whole benchmark loop runs inside one Edit call, so the editor is opened once and
    // stays open for all keystrokes.
    f.Edit([&](TFPartListController* e) {
        const int col = e->Grid()->IndexOfFieldName(u"Stueck");
        e->DG->setFocus();
        int n = 0;
        for (auto _ : state) {
            state.PauseTiming();   // making the cell current is not part of the keystroke
            e->DG->FocusCell(false, col, 500, true);
            QApplication::processEvents();
            state.ResumeTiming();
            // Digits run from 1 to 8 and start over: n = 0 types 1, n = 7 types 8, n = 8 types 1
            // again. So each entry differs from the one before, and 0 is not typed.
            const QChar digit(char16_t(u'1' + n++ % 8));
            Key(Qt::Key(Qt::Key_0 + digit.digitValue()), digit);
            Key(Qt::Key_Return, QStringLiteral("\r"));
        }
    });
}
BENCHMARK(BM_EditorTypedDigit1000)->Unit(benchmark::kMillisecond);

void BM_EditorPaste1000(benchmark::State& state)
{
    EditorFolder f;
    for (auto _ : state) {
        double ms = 0;
        f.Edit([&](TFPartListController* e) {
            // Copying the lines and moving to the last row, RowCount() - 1, happen before the
            // clock starts; only the paste is measured.
            CopyDataGridLines(*e->Grid(), {}, true, false, false);
            e->Grid()->FocusCell(4, e->Grid()->RowCount() - 1);
            QElapsedTimer t;
            t.start();
            e->fpasteClick();
            ms = double(t.nsecsElapsed()) / 1e6;
        });
        state.SetIterationTime(ms / 1000);
    }
}
BENCHMARK(BM_EditorPaste1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
