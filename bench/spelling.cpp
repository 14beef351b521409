// Spelling: loading de_DE, live marks over a 10,000-word German text against
// bare hunspell, a keystroke's recheck and suggestions for typing errors.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextEdit>
#include <hunspell/hunspell.hxx>

#include <QCoreApplication>
#include <QWidget>

#include "longtext/editor/livespell.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/editor/rvcontroller.h"
#include "longtext/editor/spelldialogs.h"
#include "longtext/editor/spellchecker.h"
#include "qtbenchmain.h"

namespace {

struct Home {
    QTemporaryDir dir;
    Home() { qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit()); }
};

// About 2,450 known words of de_DE and 50 unknown ones; 10,000 words, 2 % unknown.
struct Corpus {
    QStringList known, unknown, words;
    QString text;   // paragraphs of 100 words
    Corpus()
    {
        Hunspell h("/usr/share/hunspell/de_DE.aff", "/usr/share/hunspell/de_DE.dic");
        QFile dic("/usr/share/hunspell/de_DE.dic");
        dic.open(QIODevice::ReadOnly);
        const QList<QByteArray> lines = dic.readAll().split('\n');
        for (qsizetype i = 1; i < lines.size() && known.size() < 2450; i += 31) {
            const QString w = QString::fromUtf8(lines.at(i).split('/').first()).trimmed();
            if (w.size() > 2 && w.at(0).isLetter() && h.spell(w.toStdString()))
                known << w;
        }
        for (int i = 0; unknown.size() < 50; ++i) {
            const QString w = known.at(i * 7 % known.size()) + QStringLiteral("qx");
            if (!h.spell(w.toStdString()))
                unknown << w;
        }
        for (int i = 0; i < 10000; ++i)
            words << (i % 50 == 7 ? unknown.at(i / 50 % 50) : known.at(i * 13 % known.size()));
        for (int i = 0; i < words.size(); ++i)
            text += words.at(i) + (i % 100 == 99 ? QStringLiteral("\n") : QStringLiteral(" "));
    }
};

const Corpus& TheCorpus()
{
    static const Corpus corpus;
    return corpus;
}

void BM_LoadGerman(benchmark::State& state)
{
    Home home;
    TSpellChecker spell;
    UpdateSpellChecker(spell);
    for (auto _ : state) {
        spell.Release();
        benchmark::DoNotOptimize(spell.WordAccepted(QStringLiteral("Haus")));
    }
}
BENCHMARK(BM_LoadGerman)->Unit(benchmark::kMillisecond);

void BM_BareHunspellOverTheWords(benchmark::State& state)
{
    const Corpus& c = TheCorpus();
    Hunspell h("/usr/share/hunspell/de_DE.aff", "/usr/share/hunspell/de_DE.dic");
    std::vector<std::string> words;
    for (const QString& w : c.words)
        words.push_back(w.toStdString());
    for (auto _ : state)
        for (const std::string& w : words)
            benchmark::DoNotOptimize(h.spell(w));
}
BENCHMARK(BM_BareHunspellOverTheWords)->Unit(benchmark::kMillisecond);

// The corpus in a live-spelled rich edit.
struct LiveDocument {
    Home home;
    TSpellChecker spell;
    TLiveSpell live{&spell};
    QTextEdit edit;
    LiveDocument()
    {
        UpdateSpellChecker(spell);
        edit.setPlainText(TheCorpus().text);
        live.AddRichEdit(&edit);
    }
};

// A list change: every mark of the document again, with an empty answer cache.
void BM_MarksWholeDocument(benchmark::State& state)
{
    LiveDocument doc;
    int n = 0;
    for (auto _ : state)
        doc.spell.IgnoreAll(QStringLiteral("Zzqx%1").arg(++n));
    // The marks the highlighter set (words under a spell-check underline).
    int marks = 0;
    for (QTextBlock b = doc.edit.document()->begin(); b.isValid(); b = b.next())
        for (const QTextLayout::FormatRange& r : b.layout()->formats())
            marks += r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline;
    if (marks == 0)
        state.SkipWithError("live spelling made no marks");
    state.counters["marks"] = marks;
}
BENCHMARK(BM_MarksWholeDocument)->Unit(benchmark::kMillisecond);

void BM_KeystrokeRecheck(benchmark::State& state)
{
    LiveDocument doc;
    QTextCursor cursor(doc.edit.document());
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::MoveAnchor, 50);
    for (auto _ : state) {
        cursor.insertText(QStringLiteral("e"));
        cursor.deletePreviousChar();
    }
}
BENCHMARK(BM_KeystrokeRecheck)->Unit(benchmark::kMicrosecond);

void BM_SuggestionsForTypingErrors(benchmark::State& state)
{
    Home home;
    TSpellChecker spell;
    UpdateSpellChecker(spell);
    QStringList errors;
    for (int i = 0; i < 20; ++i) {
        QString w = TheCorpus().known.at(i * 97 % TheCorpus().known.size());
        std::swap(w[1], w[2]);
        errors << w;
    }
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(spell.Suggestions(errors.at(i++ % errors.size())));
}
BENCHMARK(BM_SuggestionsForTypingErrors)->Unit(benchmark::kMillisecond)->Iterations(20);

// The corpus in a shown long-text editor registered with the controller, live
// spelling started (the program's path: word ranges by the checker's rules, marks as
// extra selections, the part in view at once and the rest in idle slices).
struct EditorDocument {
    Home home;
    QWidget window;
    TLongTextEdit* edit = new TLongTextEdit(&window);
    TSpellChecker* spell = nullptr;
    explicit EditorDocument(const QString& text)
    {
        FreeRVController();
        spell = GetRVController()->RVSpell1;
        edit->setPlainText(text);
        window.resize(700, 500);
        edit->resize(700, 500);
        RegisterRVEditors({edit}, {}, {300}, {}, {}, nullptr, &window, {}, nullptr);
        ShowActiveWindow(window);
        edit->setFocus();
        StartLiveSpelling(edit);
        QCoreApplication::processEvents();
    }
    ~EditorDocument()
    {
        UnregisterRVEditor(edit);
        FreeRVController();
    }
    // Runs the event loop until the editor holds `marks` marks (at most 10 s); false when it did not.
    bool WaitForMarks(int marks)
    {
        QElapsedTimer t;
        t.start();
        while (edit->MisspellingCount() != marks && t.elapsed() < 10000)
            QCoreApplication::processEvents();
        return edit->MisspellingCount() == marks;
    }
};

// A list change: every editor checked again with an empty answer cache, timed until the
// marks of the whole text are back (the idle slices included).
void BM_EditorMarksWholeDocument(benchmark::State& state)
{
    EditorDocument doc(TheCorpus().text);
    // The marks of the whole text, once the slices of the first check ran out.
    int marks = -1;
    for (QElapsedTimer t; marks != doc.edit->MisspellingCount();) {
        marks = doc.edit->MisspellingCount();
        t.start();
        while (t.elapsed() < 300)
            QCoreApplication::processEvents();
    }
    if (marks == 0) {
        state.SkipWithError("live spelling made no marks");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        doc.spell->IgnoreAll(QStringLiteral("Zzqx%1").arg(++n));   // empty cache, every editor checked again
        if (!doc.WaitForMarks(marks)) {
            state.SkipWithError("the marks did not come back");
            return;
        }
    }
    state.counters["marks"] = marks;
}
BENCHMARK(BM_EditorMarksWholeDocument)->Unit(benchmark::kMillisecond);

void BM_EditorKeystrokeRecheck(benchmark::State& state)
{
    EditorDocument doc(TheCorpus().text);
    QTextCursor cursor(doc.edit->document());
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::MoveAnchor, 50);
    for (auto _ : state) {
        cursor.insertText(QStringLiteral("e"));
        QCoreApplication::processEvents();
        cursor.deletePreviousChar();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_EditorKeystrokeRecheck)->Unit(benchmark::kMicrosecond);

// The spell command over a text whose words are all known: no prompt, to the end.
void BM_CheckAllKnown(benchmark::State& state)
{
    QString text;
    const Corpus& c = TheCorpus();
    for (int i = 0; i < 10000; ++i)
        text += c.known.at(i * 13 % c.known.size()) + (i % 100 == 99 ? QStringLiteral("\n") : QStringLiteral(" "));
    EditorDocument doc(text);
    doc.spell->OnShowEndMessage = [] {};
    for (auto _ : state)
        doc.spell->CheckEditor(doc.edit, 3);
}
BENCHMARK(BM_CheckAllKnown)->Unit(benchmark::kMillisecond);

} // namespace
