// Suggestion boxes and the article history: typing over 100,000 terms, adding
// a name's terms with the save, and the history file.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

#include "foundation/suitetables.h"
#include "manager/articlehistory.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "manager/suggestcombobox.h"
#include "qtbenchmain.h"
#include "uikit/suggesthistory.h"
#include "editcontrols/suggestlistbox.h"

namespace {

// The index keeps the terms distinct while the words repeat every 8 and the M suffix every 24:
// Term(29) is "Schelle 29 M5". Three of the eight words begin with "Sch", so 37,500 of 100,000
// terms match that prefix.
QString Term(int i)
{
    static const char* words[] = {"Schraube", "Mutter", "Winkel", "Dübel", "Scheibe", "Schelle", "Muffe", "Bogen"};
    return QStringLiteral("%1 %2 M%3").arg(words[i % 8]).arg(i).arg(i % 24);
}

// Declare it before the box that uses it: locals are destroyed in reverse order, so the box goes
// while the setting still names a live directory. The destructor body then resets the setting
// before the member dir deletes the directory.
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
        // The clock covers opening the list on "sc" as well as the rebuild on "sch". Closing at
        // the end makes the next iteration open it anew.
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
    // Declared before the box, which keeps a pointer to it, so the edit outlives the box.
    QLineEdit edit;
    TSuggestListBox box;
    box.SetEdit(&edit);
    for (int i = 0; i < 100000; ++i)
        box.Entries.Add(Term(i));
    edit.show();
    for (auto _ : state) {
        // Going back to the shorter text makes the next call a real change; QLineEdit emits no
        // textChanged when the same text is set again.
        edit.setText(QStringLiteral("Sc"));
        edit.setText(QStringLiteral("Sch"));   // the third character opens the list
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
    // Counts across iterations, so each one saves a name not added before and the stock grows
    // slightly beyond 100,000.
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
        // A new store each time, so that the load really reads the file. From the second iteration
        // on, that is the file the previous one saved.
        TBaseStore store;
        store.Active = true;
        store.SetFolder(dir.path());
        store.EnsureLoaded();
        store.Touch(QStringLiteral("x"), QStringLiteral("1"), false, 0, 3, 1);
        store.Save();
    }
}
BENCHMARK(BM_History2002LoadSave)->Unit(benchmark::kMillisecond);

// 200,000 movements of 500 articles, walked backwards until 2,000 entries... of which there are 500.
void BM_RebuildHistory200kMovements(benchmark::State& state)
{
    QTemporaryDir dir;
    db::DbConnection c;
    c.Open(dir.path());
    suitetables::CreateSuiteTables(c);
    c.Exec(QStringLiteral("INSERT INTO ArtikelMain (ID, ARTN, BZK) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                          "SELECT i + 1 FROM n WHERE i < 500) SELECT i, 'A-' || i, 'Artikel ' || i FROM n"));
    // Movement i = 300 gets article 301, address 21, WIN 2 (the comparison yields 1) and date
    // 45003. Each article gets 400 movements. Dividing by 100.0 keeps the fraction; an integer
    // division would give 100 rows in a row the same date.
    c.Exec(QStringLiteral("INSERT INTO ArtikelSub (ID_ART, ADR_ID, WIN, DATE_) WITH RECURSIVE n(i) AS (SELECT 1 "
                          "UNION ALL SELECT i + 1 FROM n WHERE i < 200000) SELECT (i % 500) + 1, (i % 40) + 1, "
                          "1 + (i % 3 = 0), 45000 + i / 100.0 FROM n"));
    TBaseStore store;
    store.Active = true;
    store.SetFolder(dir.path());
    for (auto _ : state) {
        bool empty = true;
        RebuildHistory(store, &c, empty);
        // One entry per article, and still 500 after later iterations on the same store: a rebuild
        // must not add to what the last one left.
        if (store.Count() != 500)
            state.SkipWithError("unexpected entry count");
    }
}
BENCHMARK(BM_RebuildHistory200kMovements)->Unit(benchmark::kMillisecond);

} // namespace
