// Edit-control hot paths: the mask routines, pop-up lists, balloons, forms of edits and completion.
#include "qtbenchmain.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStringList>

#include "editcontrols/dccombobox.h"
#include "editcontrols/editmask.h"
#include "editcontrols/messagewindow.h"
#include "editcontrols/popupwindow.h"
#include <QGridLayout>
#include <QKeyEvent>
#include <QWidget>

namespace {

// 100,000 texts fitted into a 20-position mask (a phone-number-like layout).
void BM_ApplyMask100000(benchmark::State& state)
{
    // Compiled once before the loop; only the fitting is timed.
    TCompiledMask mask;
    CompileMask(QStringLiteral("!#(0000!#)!-00000{4}!/99999"), mask);
    QStringList texts;
    // For i = 0 this gives (1000)-10000000/0, for i = 12345 it gives (4345)-10012345/12345. The
    // last part has one to five digits, so the texts differ in length.
    for (int i = 0; i < 100000; ++i)
        texts << QStringLiteral("(%1)-%2/%3").arg(1000 + i % 9000).arg(10000000 + i % 80000000).arg(i % 99999);
    for (auto _ : state) {
        int fitted = 0;
        for (const QString& t : texts) {
            // Works on a copy, so the list keeps its unfitted texts for the next iteration.
            QString text = t;
            int end = 0;
            // A result of zero or more counts as fitted; a negative one adds nothing.
            fitted += ApplyMask(text, mask, true, end) >= 0;
        }
        benchmark::DoNotOptimize(fitted);
        state.counters["fitted"] = fitted;
    }
}
BENCHMARK(BM_ApplyMask100000)->Unit(benchmark::kMillisecond);

// One typed key in the middle of a full 200-position mask.
void BM_InsertMaskText200(benchmark::State& state)
{
    TCompiledMask mask;
    // The positions add up to 200: 50 letters, then three groups of 49, each with a dash before
    // it.
    CompileMask(QStringLiteral("<l>L{50}!-a{49}!-9{49}!-c{49}"), mask);
    QString base;
    for (int i = 0; i < 50; ++i)
        base += QChar(u'A' + i % 26);
    // The text has 102 characters: 50 letters, a dash, 30 times x, a dash and 20 digits.
    base += u'-' + QString(30, u'x') + u'-' + QString(20, u'1');
    for (auto _ : state) {
        QString text = base;
        // Text and selection are set afresh, so every iteration types at the same place. Position
        // 60 lies within the x run, which covers 51 to 80, and equal start and end mean that
        // nothing is selected.
        int selStart = 60, selEnd = 60;
        benchmark::DoNotOptimize(InsertMaskText(text, QStringLiteral("k"), mask, selEnd, selStart));
    }
}
BENCHMARK(BM_InsertMaskText200)->Unit(benchmark::kMicrosecond);

// Make, fill, place and show a pop-up list of 10,000 items below an owner.
void BM_PopupList10000(benchmark::State& state)
{
    QWidget owner;
    owner.setGeometry(100, 100, 200, 24);
    owner.show();
    QStringList items;
    for (int i = 0; i < 10000; ++i)
        items << QStringLiteral("Artikel %1").arg(i);
    for (auto _ : state) {
        // The list lives for one iteration only, so its construction and its destruction are both
        // timed.
        TDCPopupListBox list(&owner);
        list.PopupAlign = 1;
        list.SetItems(items);
        list.SetItemIndex(5000);
        list.Popup();
        // Delivers the pending events within the timed part, so showing the list counts as well.
        QApplication::processEvents();
        benchmark::DoNotOptimize(list.TopIndex());
    }
}
BENCHMARK(BM_PopupList10000)->Unit(benchmark::kMillisecond);

// Lay out and paint a balloon of 200 tagged characters.
void BM_BalloonLayoutPaint(benchmark::State& state)
{
    QWidget owner;
    owner.setGeometry(100, 100, 200, 24);
    TDCMessageWindow balloon(&owner);
    balloon.SetMessageKind(1);
    balloon.SetShape(2);
    QString text;
    // One repeat is 68 characters long, tags included; three make 204, which the truncation cuts
    // to 200.
    while (text.size() < 200)
        text += QStringLiteral("/bFehler/b: Bitte einen /c{clRed}gültigen/c{clBlack} Wert eingeben. ");
    text.truncate(200);
    int n = 0;
    for (auto _ : state) {
        // The appended 0 or 1 makes each text differ from the one before, so the balloon never
        // gets the same text twice in a row.
        balloon.SetText(text + QString::number(n++ % 2));
        benchmark::DoNotOptimize(balloon.PaintBalloon().size());
    }
}
BENCHMARK(BM_BalloonLayoutPaint)->Unit(benchmark::kMillisecond);

// Create and lay out a form of 50 choice edits and 20 combo boxes.
void BM_FormOfEdits(benchmark::State& state)
{
    const QStringList items{"Berlin", "Bonn", "Bremen", "Hamburg"};
    for (auto _ : state) {
        // The form owns the edits, the combos and the layout, so their destruction at the end of
        // the pass is part of the time.
        QWidget form;
        auto* grid = new QGridLayout(&form);
        // The edits fill columns 0 and 1 with 25 rows each, the combos columns 2 and 3 with 10
        // rows each: edit 30 goes to row 5, column 1, combo 15 to row 5, column 3.
        for (int i = 0; i < 50; ++i)
            grid->addWidget(new TDCChoiceEdit(&form), i % 25, i / 25);
        for (int i = 0; i < 20; ++i) {
            auto* combo = new TDCComboBox(&form);
            combo->SetItems(items);
            grid->addWidget(combo, i % 10, 2 + i / 10);
        }
        form.resize(800, 700);
        form.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(form.children().size());
    }
}
BENCHMARK(BM_FormOfEdits)->Unit(benchmark::kMillisecond);

// One typed character with completion in a combo of 10,000 items.
void BM_ComboCompletion10000(benchmark::State& state)
{
    QWidget form;
    auto* combo = new TDCComboBox(&form);
    QStringList items;
    // Padding to five digits gives all items the same length, from Artikel 00000 to Artikel 09999.
    for (int i = 0; i < 10000; ++i)
        items << QStringLiteral("Artikel %1").arg(i, 5, 10, QLatin1Char('0'));
    combo->SetItems(items);
    form.show();
    combo->setFocus();
    for (auto _ : state) {
        // Putting the text back is untimed. The cursor must stand at the end with nothing
        // selected, so that the typed 9 makes Artikel 09999, the last item of the list. Before the
        // key, ten items share the text's beginning.
        state.PauseTiming();
        combo->setText(QStringLiteral("Artikel 0999"));
        combo->end(false);
        state.ResumeTiming();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_9, Qt::NoModifier, QStringLiteral("9"));
        // sendEvent delivers the key directly and returns when it is handled, so the completion
        // falls within the timed part.
        QApplication::sendEvent(combo, &key);
        benchmark::DoNotOptimize(combo->ItemIndex());
    }
}
BENCHMARK(BM_ComboCompletion10000)->Unit(benchmark::kMicrosecond);

} // namespace
