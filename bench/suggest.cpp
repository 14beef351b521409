// Suggestion boxes and the article history: typing over 100,000 terms, adding
// a name's terms with the save, and the history file.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

#include "manager/articlehistory.h"
#include "manager/suggestcombobox.h"
#include "qtbenchmain.h"
#include "uikit/suggesthistory.h"
#include "uikit/suggestlistbox.h"

namespace {

QString Term(int i)
{
    static const char* words[] = {"Schraube", "Mutter", "Winkel", "Dübel", "Scheibe", "Schelle", "Muffe", "Bogen"};
    return QStringLiteral("%1 %2 M%3").arg(words[i % 8]).arg(i).arg(i % 24);
}

struct Folder {
    QTemporaryDir dir;
    Folder() { SetSuggestHistoryFolder(dir.path()); }
    ~Folder() { SetSuggestHistoryFolder(QString()); }
};

void BM_ComboTypedCharacter(benchmark::State& state)
{
    Folder folder;
    TSuggestComboBox box;
    box.SetHistoryNumber(7);
    TCallBackHelperFunc holder;
    for (int i = 0; i < 100000; ++i)
        holder.Lines() << Term(i);
    box.AddTerms(7, false, holder);
    box.show();
    for (auto _ : state) {
        box.setText(QStringLiteral("sc"));
        box.OpenList();
        box.setText(QStringLiteral("sch"));   // rebuilds the open list
        benchmark::DoNotOptimize(box.List());
        box.CloseList(false);
    }
}
BENCHMARK(BM_ComboTypedCharacter)->Unit(benchmark::kMillisecond);

void BM_ListBoxTypedCharacter(benchmark::State& state)
{
    QLineEdit edit;
    TSuggestListBox box;
    box.SetEdit(&edit);
    for (int i = 0; i < 100000; ++i)
        box.Entries.Add(Term(i));
    edit.show();
    for (auto _ : state) {
        edit.setText(QStringLiteral("Sch"));
        benchmark::DoNotOptimize(box.List());
        box.CloseList();
    }
}
BENCHMARK(BM_ListBoxTypedCharacter)->Unit(benchmark::kMillisecond);

void BM_ComboAddTermsWithSave(benchmark::State& state)
{
    Folder folder;
    TSuggestComboBox box;
    box.SetHistoryNumber(8);
    TCallBackHelperFunc all;
    for (int i = 0; i < 100000; ++i)
        all.Lines() << Term(i);
    box.AddTerms(8, false, all);
    int n = 0;
    for (auto _ : state) {
        TCallBackHelperFunc holder;
        const QString name = QStringLiteral("Winkelverbinder%1 verzinkt Edelstahl Scharnier Rahmendübel Schwerlast")
                                 .arg(n++);
        holder.Lines() << name;
        TSuggestComboBox::AddWordPermutations(name, holder.Lines(), 5);
        box.BeginAddTerms();
        box.AddTerms(8, true, holder);
        box.EndAddTerms();
    }
}
BENCHMARK(BM_ComboAddTermsWithSave)->Unit(benchmark::kMillisecond);

void BM_History2002LoadSave(benchmark::State& state)
{
    QTemporaryDir dir;
    {
        TBaseStore store;
        store.Active = true;
        store.SetFolder(dir.path());
        for (int i = 0; i < 2002; ++i)
            store.Touch(Term(i), QString::number(10000 + i), i % 5 == 0, 45000 + i, i % 50 + 1, i);
        store.Save();
    }
    for (auto _ : state) {
        TBaseStore store;
        store.Active = true;
        store.SetFolder(dir.path());
        store.EnsureLoaded();
        store.Touch(QStringLiteral("x"), QStringLiteral("1"), false, 0, 3, 1);
        store.Save();
    }
}
BENCHMARK(BM_History2002LoadSave)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunQtBenchmarks(argc, argv);
}
