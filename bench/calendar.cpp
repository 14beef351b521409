// Week dates, the month calendar's painting and typing into the date edit.
#include "qtbenchmain.h"
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include "editcontrols/calendar.h"
#include "editcontrols/dateedit.h"

namespace {

// 1,000,000 dates through the ISO week routine.
void BM_DecodeWeekDate1000000(benchmark::State& state)
{
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < 1000000; ++i) {
            int y, w, d;
            DecodeWeekDate(double(40000 + i % 20000), 0x41, y, w, d);
            sum += w;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_DecodeWeekDate1000000)->Unit(benchmark::kMillisecond);

// One full paint of the calendar into an offscreen image.
void BM_PaintCalendar(benchmark::State& state)
{
    QWidget owner;
    TDCCalendar calendar(&owner);
    calendar.SetDate(EncodeDate(2026, 12, 11));
    QImage image(calendar.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        calendar.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_PaintCalendar)->Unit(benchmark::kMicrosecond);

// One typed digit in the date edit (the typing model and the text update).
void BM_DateEditDigit(benchmark::State& state)
{
    QWidget form;
    auto* edit = new TDCDateEdit(&form);
    edit->setText(QStringLiteral("11.12.202"));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_6, Qt::NoModifier, QStringLiteral("6"));
    for (auto _ : state) {
        edit->setCursorPosition(9);
        QApplication::sendEvent(edit, &key);
    }
}
BENCHMARK(BM_DateEditDigit)->Unit(benchmark::kMicrosecond);

} // namespace
