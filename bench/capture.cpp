// Screen capture: the capture form over two large screens, the dashed outline.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <sys/mman.h>

#include "longtext/capture/capturerect.h"
#include "longtext/capture/grabsource.h"
#include "qtbenchmain.h"

namespace {

// Screens side by side; each grab hands out a fresh copy of its pixels, as a real grab would.
struct BenchScreens : TGrabSource {
    QList<QRect> rects;
    QList<QImage> pictures;
    BenchScreens(int count, QSize size)
    {
        for (int i = 0; i < count; ++i) {
            rects << QRect(QPoint(i * size.width(), 0), size);
            QImage picture(size, QImage::Format_RGB32);
            picture.fill(i % 2 ? Qt::darkCyan : Qt::darkYellow);
            pictures << picture;
        }
    }
    QList<QRect> Screens() override { return rects; }
    QImage Grab(int index) override { return pictures.at(index).copy(); }
};

void WaitExposed(QWidget& w)
{
    for (int i = 0; i < 200 && !(w.windowHandle() && w.windowHandle()->isExposed()); ++i)
        QApplication::processEvents();
}

// Freezing two 2560 x 1440 screens into the form and showing it, first paint
// included. Argument 1: the heap keeps freed buffers (as in a program that has
// captured before), so the figure is the work without fresh pages.
void BM_CaptureFormTwoScreens2560x1440(benchmark::State& state)
{
    if (state.range(0) == 1) {
        mallopt(M_MMAP_THRESHOLD, 256 << 20);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
    BenchScreens screens(2, QSize(2560, 1440));
    SetGrabSource(&screens);
    for (auto _ : state) {
        std::unique_ptr<TCaptureRectForm> form(CreateForm<TCaptureRectForm>());
        form->Timer1()->stop();
        form->show();
        WaitExposed(*form);
        form->repaint();
        benchmark::DoNotOptimize(form->DesktopPicture().constBits());
        state.PauseTiming();
        form.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    SetGrabSource(nullptr);
}
BENCHMARK(BM_CaptureFormTwoScreens2560x1440)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// Beside it: what the memory alone costs on this machine, three desktop-sized
// buffers (the screen grabs, the frozen picture, the window's backing store)
// fresh from the system and written once, as the capture needs them.
void BM_FreshMemoryOfThreeDesktops(benchmark::State& state)
{
    const size_t bytes = size_t(5120) * 1440 * 4;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) {
                state.SkipWithError("no memory");
                return;
            }
            std::memset(p, 0, bytes);
            benchmark::DoNotOptimize(p);
            munmap(p, bytes);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 3 * int64_t(bytes));
}
BENCHMARK(BM_FreshMemoryOfThreeDesktops)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_CaptureFormTwoScreens2560x1440)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// One timer step over a 2000 x 1000 outline: the next phase walked and the band repainted at once.
void BM_OutlineTick2000x1000(benchmark::State& state)
{
    BenchScreens screens(1, QSize(2200, 1200));
    SetGrabSource(&screens);
    std::unique_ptr<TCaptureRectForm> form(CreateForm<TCaptureRectForm>());
    form->Timer1()->stop();
    form->show();
    WaitExposed(*form);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 50), QPointF(50, 50), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(form.get(), &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(2049, 1049), QPointF(2049, 1049), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(form.get(), &move);
    if (form->OutlineColors().size() != 2 * (2000 + 1000))
        state.SkipWithError("the outline is not 2000 x 1000");
    for (auto _ : state)
        form->Timer1Timer();
    form.reset();
    SetGrabSource(nullptr);
}
BENCHMARK(BM_OutlineTick2000x1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The real screens of the platform frozen into one picture (run under xvfb-run with
// QT_QPA_PLATFORM=xcb and a large screen to measure a real grab).
void BM_RealDesktopGrab(benchmark::State& state)
{
    for (auto _ : state) {
        const TDesktopPicture desktop = GrabDesktop();
        if (desktop.Picture.isNull()) {
            state.SkipWithError("the platform gives no screen picture");
            break;
        }
        state.counters["pixels"] = double(desktop.Picture.width()) * desktop.Picture.height();
    }
}
BENCHMARK(BM_RealDesktopGrab)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
