// Creating, skinning and placing a form with 200 flat controls; the message box and the class lookup.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QShowEvent>
#include <QTemporaryDir>

#include "uikit/channels.h"
#include "foundation/classregistry.h"
#include "foundation/messagebox.h"
#include "editcontrols/messageboxform.h"
#include "uikit/flatbutton.h"
#include "uikit/flatcontrols.h"
#include "uikit/formbase.h"
#include "uikit/formlook.h"
#include "uikit/skins.h"
#include "uikit/transparentcheckbox.h"

namespace {
void WriteSkin(int componentRules)
{
    // Truncate drops the rules of an earlier call, so each benchmark sees just the number of
    // component rules it asked for.
    QFile f(SkinFileName());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QByteArray text = "Form_Color=$F0F0F0\r\nTFlatButton_Color=$E1EAEB\r\nTFlatButton_ColorFocused=$FFFFFF\r\n"
                      "TFlatButton_Margin=2\r\nTFlatPanel_Color=$F0E0D0\r\nTFlatCheckBox_Color=clWindow\r\n"
                      "TsCheckBox_Color=clBtnFace\r\nTFlatSpeedButton_Color=$C0C0C0\r\n";
    // Rules name one control each and give it its own colour in hexadecimal: i = 10 writes
    // FBench.Ctl10|Color=$10000a. BuildForm makes Ctl0 to Ctl199, so with 2,000 rules the last
    // 1,800 match no control and only lengthen the file.
    for (int i = 0; i < componentRules; ++i)
        text += "FBench.Ctl" + QByteArray::number(i) + "|Color=$" + QByteArray::number(0x100000 + i, 16) + "\r\n";
    f.write(text);
}

TForm* BuildForm()
{
    // The name must stay FBench and the controls Ctl plus their number, as the rules of WriteSkin
    // refer to them. The caller owns the returned form.
    auto* form = new TForm(nullptr, QStringLiteral("FBench"));
    form->SetPosition(poScreenCenter);
    form->resize(800, 600);
    QWidget* parent = form;
    for (int i = 0; i < 200; ++i) {
        QWidget* w = nullptr;
        // Every fifth control is a panel on the form and becomes the parent of the four after it:
        // Ctl7 is a check box on the panel Ctl5. Deleting the form deletes them all.
        switch (i % 5) {
        case 0: {
            auto* p = new TFlatPanel(form);
            parent = p;
            w = p;
            break;
        }
        case 1: w = new TFlatButton(parent); break;
        case 2: w = new TFlatCheckBox(parent); break;
        case 3: w = new TFlatSpeedButton(parent); break;
        default: w = new TsCheckBox(parent); break;
        }
        w->setObjectName(QStringLiteral("Ctl%1").arg(i));
        // The position is relative to the parent, so controls on a panel are offset from that
        // panel's corner.
        w->move((i % 10) * 70, (i / 10) * 25);
    }
    return form;
}

void BM_CreateSkinAndPlaceForm(benchmark::State& state)
{
    WriteSkin(int(state.range(0)));
    for (auto _ : state) {
        TForm* form = BuildForm();
        // BuildForm leaves this step to its caller, which lets BM_SkinOnly build its form untimed
        // and apply the skin by itself.
        form->AfterConstruction();
        benchmark::DoNotOptimize(form->x());
        delete form;
    }
}
BENCHMARK(BM_CreateSkinAndPlaceForm)->Arg(0)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_SkinOnly(benchmark::State& state)
{
    WriteSkin(int(state.range(0)));
    // Built once, so every iteration after the first colours a form that already has its colours.
    std::unique_ptr<TForm> form(BuildForm());
    for (auto _ : state)
        TColorWrapper().SetProperties(form.get());
}
BENCHMARK(BM_SkinOnly)->Arg(200)->Unit(benchmark::kMillisecond);

// Closes every box right after its show event, with the help opened first.
class CloseOnShow : public QObject {
public:
    int closed = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The call is queued, so it runs after the show event has been handled. With the box as
        // its context, it is dropped if the box is destroyed first.
        if (e->type() == QEvent::Show)
            if (auto* box = qobject_cast<TFSB_BOX*>(watched))
                QMetaObject::invokeMethod(box, [this, box] {
                    ++closed;
                    box->ShowHelp(box->FBhelpS);
                    box->SetModalResult(mrOk);
                }, Qt::QueuedConnection);
        // The filter sits on the application and sees the events of all its objects; false lets
        // every one of them go on to its receiver.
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
    SetMessageBoxRunner(RunMessageBoxForm);   // the real box, closed as it shows
    for (auto _ : state)
        SBShowMessage(text, help);
    // Runner and filter are taken away again, so boxes shown by later benchmarks are not closed by
    // this one.
    SetMessageBoxRunner(nullptr);
    qApp->removeEventFilter(&closer);
    // Without a shown box the loop would have timed next to nothing, so that counts as an error.
    if (closer.closed == 0)
        state.SkipWithError("no message box was shown");
}
BENCHMARK(BM_MessageBoxCreateShowAndFree)->Unit(benchmark::kMillisecond);

void BM_FindChannelClassAmong300(benchmark::State& state)
{
    RegisterChannelClasses();
    // Gives one class 300 further names. The library may call this function several times to find
    // its iteration count, and the same names are then registered again.
    for (int i = 0; i < 300; ++i)
        RegisterClassAlias(&TFTorvelChannel::staticMetaObject, QStringLiteral("TBenchChannel%1").arg(i));
    // Registered as TBenchChannel150 but asked for in lower case, so finding it takes a lookup
    // that ignores case.
    const QString name = QStringLiteral("tbenchchannel150");
    for (auto _ : state) {
        TClass cls = nullptr;
        benchmark::DoNotOptimize(FindChannelClass(name, cls));
        benchmark::DoNotOptimize(cls);
    }
}
BENCHMARK(BM_FindChannelClassAmong300)->Unit(benchmark::kNanosecond);
}
