/*
 * Times two things: showing a message box of 21 lines with a help text until it closes, and
 * finding a channel class by name after 300 aliases were added. An event filter on the application
 * queues the help and the closing when a box is shown, so the loop runs without a user. main sets
 * the environment before it builds the QApplication, then prepares look and skins, and runs the
 * benchmarks last.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QShowEvent>
#include <QTemporaryDir>

#include "foundation/channels.h"
#include "foundation/classregistry.h"
#include "foundation/messagebox.h"
#include "foundation/messageboxform.h"
#include "uikit/flatbutton.h"
#include "uikit/formlook.h"
#include "uikit/skins.h"

namespace {
// Closes every box right after its show event, with the help opened first.
class CloseOnShow : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            if (auto* box = qobject_cast<TFSB_BOX*>(watched))
                QMetaObject::invokeMethod(box, [box] {
                    // Queued, so this runs from the event loop once the Show event is through;
                    // with the box as context, the call is dropped if the box is destroyed first.
                    box->ShowHelp(box->FBhelpS);
                    box->SetModalResult(mrOk);
                }, Qt::QueuedConnection);
        return false;
    }
};

void BM_MessageBoxCreateShowAndFree(benchmark::State& state)
{
    QStringList lines;
    for (int i = 1; i <= 21; ++i)
        lines << QStringLiteral("Zeile <b>%1</b> mit etwas Text, der die Breite füllt.").arg(i);
    const QString text = lines.join(QStringLiteral("<BR>"));
    const QString help = QStringLiteral("Hilfe:<BR>erste Zeile<BR>zweite Zeile");
    CloseOnShow closer;
    qApp->installEventFilter(&closer);
    SetMessageBoxHook({});
    for (auto _ : state)
        SBShowMessage(text, help);
    qApp->removeEventFilter(&closer);
}
BENCHMARK(BM_MessageBoxCreateShowAndFree)->Unit(benchmark::kMillisecond);

void BM_FindChannelClassAmong300(benchmark::State& state)
{
    RegisterChannelClasses();
    for (int i = 0; i < 300; ++i)
        RegisterClassAlias(&TFTorvelChannel::staticMetaObject, QStringLiteral("TBenchChannel%1").arg(i));
    // Differs only in case from the alias made for i = 150.
    const QString name = QStringLiteral("tbenchchannel150");
    for (auto _ : state) {
        TClass cls = nullptr;
        benchmark::DoNotOptimize(FindChannelClass(name, cls));
        benchmark::DoNotOptimize(cls);
    }
}
BENCHMARK(BM_FindChannelClassAmong300)->Unit(benchmark::kNanosecond);
}

int main(int argc, char** argv)
{
    // A platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    qputenv("TRAMVIK_PROGRAM_DIR", dir.path().toLocal8Bit());
    QApplication app(argc, argv);
    InitFormLook();
    InitSkins();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
