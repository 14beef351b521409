// The context menu of the window "Text bearbeiten" over a template folder of
// 1,000 templates: filling it (shared commands, the folder listed and sorted,
// the first six items) and opening it on screen, beside the same menu without
// a template root.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "foundation/messagebox.h"
#include "foundation/workstation.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/editor/defaulteditor.h"
#include "longtext/editor/editormenus.h"
#include "longtext/editor/rvapopupmenu.h"
#include "longtext/editor/rvcontroller.h"
#include "qtbenchmain.h"
#include "uikit/oxmenu.h"

namespace {

struct Fixture {
    QTemporaryDir Root;
    std::unique_ptr<TDefaultLongTextEditor> Editor;
    TRVAPopupMenu* Menu = nullptr;

    explicit Fixture(int templates)
    {
        GetKVHelperSetup().TemplateRoot = templates > 0 ? Root.path() : QString();
        if (templates > 0) {
            const QString folder = TemplateFolder();
            for (int i = 0; i < templates; ++i) {
                QFile f(folder + QStringLiteral("Vorlage %1.RVF").arg((i * 7919) % 100000, 5, 10, QLatin1Char('0')));
                f.open(QIODevice::WriteOnly);
                f.write("TVLTBODY");
            }
        }
        InitRVActions();
        Editor = std::make_unique<TDefaultLongTextEditor>();
        ShowActiveWindow(*Editor);
        Editor->RV->setFocus();
        QApplication::processEvents();
        Menu = qobject_cast<TRVAPopupMenu*>(PopupMenuOf(Editor->RV));
        Menu->SetPopupComponent(Editor->RV);
    }
    ~Fixture()
    {
        Editor->RV->document()->setModified(false);
        SetMessageBoxHook([](const TMessageBoxRequest&) { return TMessageBoxAnswer{}; });
        Editor->close();
        Editor.reset();
        SetMessageBoxHook({});
        GetKVHelperSetup().TemplateRoot.clear();
    }
};

void BM_ContextMenuFill(benchmark::State& state)
{
    Fixture f(int(state.range(0)));
    for (auto _ : state)
        f.Menu->Prepare();
    state.counters["items"] = f.Menu->Count();
}
BENCHMARK(BM_ContextMenuFill)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond);

// Filled, measured and shown, then closed.
void BM_ContextMenuOpen(benchmark::State& state)
{
    Fixture f(int(state.range(0)));
    for (auto _ : state) {
        f.Menu->Prepare();
        f.Menu->popup(QPoint(100, 100));
        QApplication::processEvents();
        f.Menu->close();
    }
}
BENCHMARK(BM_ContextMenuOpen)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
