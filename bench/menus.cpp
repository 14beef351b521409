// Menu and long-text hot paths: HTML pop-ups, HTML captions, the rich edit, find.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>

#include "uikit/menudraw.h"
#include "uikit/menuhtml.h"
#include "uikit/oxmenu.h"
#include "uikit/richeditlinks.h"

namespace {

QFont CaptionFont() { return MenuFontOf(QStringLiteral("DejaVu Sans"), 11); }

// A yellow pop-up of 40 HTML items with a vertical banner and a gradient.
std::unique_ptr<ToxPopupMenu> FortyItems()
{
    auto menu = std::make_unique<ToxPopupMenu>();
    menu->SetFont({CaptionFont(), tcolor::clWindowText});
    menu->SetOptions(OxmSet(oxmCustomFont) | OxmSet(oxmBanner) | OxmSet(oxmBackground) | OxmSet(oxmMultiLine));
    // Yellow here means that the lowest byte is red; read as RGB the same number would be cyan.
    menu->SetColor(0x00FFFF);
    menu->Banner().SetVertical(true);
    menu->SetCaption(QStringLiteral("Suche"));
    menu->Background().SetStyle(oxmHorzGradient);
    menu->Background().SetGradient(0xFFFBF0);
    for (int i = 0; i < 40; ++i) {
        auto* item = new TMenuItem(menu.get());
        item->SetCaption(QStringLiteral("<b>Artikel</b> %1 <font color=\"#808080\">Lager %2</font>").arg(i).arg(i % 7));
        menu->Add(item);
    }
    return menu;
}

void BM_PopupMeasureAndPaint40(benchmark::State& state)
{
    auto menu = FortyItems();
    menu->popup(QPoint(0, 0));
    // Lets the pop-up finish showing before its size is taken for the image.
    QApplication::processEvents();
    QImage target(menu->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Each pass starts with empty caches, so it pays for measuring as well as painting.
        // sendEvent returns only after the menu has handled the style change, so adjustSize comes
        // after that.
        InvalidateMenuCaches();
        QEvent ev(QEvent::StyleChange);
        QApplication::sendEvent(menu.get(), &ev);
        menu->adjustSize();
        menu->render(&target);
    }
    menu->close();
}
BENCHMARK(BM_PopupMeasureAndPaint40)->Unit(benchmark::kMillisecond);

void BM_PopupRepaintFromCaches40(benchmark::State& state)
{
    auto menu = FortyItems();
    menu->popup(QPoint(0, 0));
    QApplication::processEvents();
    QImage target(menu->size(), QImage::Format_ARGB32_Premultiplied);
    // One untimed painting fills the caches, so the loop measures repainting alone, unlike the
    // benchmark above.
    menu->render(&target);
    for (auto _ : state)
        menu->render(&target);
    menu->close();
}
BENCHMARK(BM_PopupRepaintFromCaches40)->Unit(benchmark::kMillisecond);

void BM_HtmlCaptions10000(benchmark::State& state)
{
    QImage image(400, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setFont(CaptionFont());
    QStringList captions;
    for (int i = 0; i < 10000; ++i)
        captions << QStringLiteral("<b>Pos %1</b> Schr&aube M%2").arg(i).arg(i % 20);
    // A pass measures and draws all 10,000 captions: 100 ms a pass is 10 µs a caption.
    for (auto _ : state) {
        for (const QString& c : captions) {
            // Starts empty for each caption, so no result carries over to the next. Drawing does
            // not use it but the fixed area of the whole image.
            QRect r(0, 0, 0, 0);
            MeasureHtmlText(p, true, c, 0, r);
            DrawHtmlText(p, true, c, QRect(0, 0, 400, 40), false);
        }
    }
}
BENCHMARK(BM_HtmlCaptions10000)->Unit(benchmark::kMillisecond);

QString LinesWithUrls()
{
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines << (i % 40 == 0 ? QStringLiteral("Datenblatt unter https://example.org/teil/%1 ansehen").arg(i)
                              : QStringLiteral("Zeile %1 der Stückliste mit etwas Text").arg(i));
    return lines.join(u'\n');
}

void BM_RichEditLoad20000Lines(benchmark::State& state)
{
    const QString text = LinesWithUrls();
    TRichEditWithLinks edit;
    edit.resize(600, 400);
    for (auto _ : state) {
        // Replaces the whole text, so each pass loads the same amount. The edit is never shown
        // here; the events that loading posts are handled inside the measured time.
        edit.setPlainText(text);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_RichEditLoad20000Lines)->Unit(benchmark::kMillisecond);

// One typed character in the middle of the text. Qt's document layout of a
// QTextEdit re-positions every later paragraph on each edit, so the bare
// QTextEdit and QPlainTextEdit (which lays out only what it shows) run beside it.
template <class Edit>
void Keystroke(benchmark::State& state)
{
    // A template because QTextEdit and QPlainTextEdit share these text methods by name only, not
    // through a common base class.
    Edit edit;
    edit.resize(600, 400);
    edit.setPlainText(LinesWithUrls());
    edit.show();
    QApplication::processEvents();
    // The layout of a long text finishes in the background; the keystrokes start after it.
    QElapsedTimer settle;
    settle.start();
    // Events are processed instead of sleeping, because the layout's timers fire only while the
    // event loop runs.
    while (settle.elapsed() < 2000)
        QApplication::processEvents();
    QTextCursor c = edit.textCursor();
    c.setPosition(5000);
    edit.setTextCursor(c);
    for (auto _ : state) {
        // The caret moves on behind the inserted letter and nothing is undone, so the text grows
        // by one character a pass.
        edit.insertPlainText(QStringLiteral("x"));
        QApplication::processEvents();
    }
}

void BM_RichEditKeystroke(benchmark::State& state) { Keystroke<TRichEditWithLinks>(state); }
BENCHMARK(BM_RichEditKeystroke)->Unit(benchmark::kMicrosecond);
void BM_BareQTextEditKeystroke(benchmark::State& state) { Keystroke<QTextEdit>(state); }
BENCHMARK(BM_BareQTextEditKeystroke)->Unit(benchmark::kMicrosecond);
void BM_BareQPlainTextEditKeystroke(benchmark::State& state) { Keystroke<QPlainTextEdit>(state); }
BENCHMARK(BM_BareQPlainTextEditKeystroke)->Unit(benchmark::kMicrosecond);

void BM_FindAllHits1MB(benchmark::State& state)
{
    QString text;
    // The line has 50 characters with its line break, so the loop stops at exactly 1,000,000
    // characters, which is 20,000 lines with one hit each.
    while (text.size() < 1000000)
        text += QStringLiteral("Welle aus gehärtetem Stahl, Schraube M8 verzinkt.\n");
    QTextDocument doc;
    doc.setPlainText(text);
    for (auto _ : state) {
        int hits = 0;
        // QTextDocument::find ignores case by default, so "stahl" finds "Stahl". Each search goes
        // on from the end of the last hit, which keeps the loop moving, and a null cursor ends it.
        for (QTextCursor c = doc.find(QStringLiteral("stahl")); !c.isNull(); c = doc.find(QStringLiteral("stahl"), c.selectionEnd()))
            ++hits;
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_FindAllHits1MB)->Unit(benchmark::kMillisecond);

} // namespace
