// Send dialog texts and address aids: the body menu with 20 remembered texts
// (filled, and opened on screen), the address menu over 200 destination lines,
// the suggestions taken from 500 lines, and the plain text of a 200 KB RTF.
#include "qtbenchmain.h"
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "documents/sending/chipedit.h"
#include "documents/sending/senddlg.h"
#include "documents/spooler/mailtextpaths.h"
#include "editcontrols/dcedit.h"
#include "uikit/editpopup.h"
#include "uikit/oxmenu.h"
#include "editcontrols/suggestlistbox.h"

namespace {

// The dialog with the mail texts of "Rechnung" in a temporary folder.
struct TBenchDialog {
    TBenchDialog()
    {
        dlg = std::make_unique<TSendDlg>();
        // The folder gets a closing slash, which path() lacks. Together with the prefix it must
        // fit the file name that LoadTwentyTexts writes.
        dlg->MailTextPaths->Folder = dir.path() + "/";
        dlg->MailTextPaths->Prefix = QStringLiteral("Rechnung");
        dlg->SetSalutation(QStringLiteral("Sehr geehrter Herr Muster,"));
    }
    // Unlike the folder, the name comes without a slash, which is added here. The file is closed
    // on return, so it can be read straight afterwards.
    void WriteFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(dir.path() + "/" + name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    // Declared before dlg, so it is created first and destroyed last; the folder exists for as
    // long as the dialog does.
    QTemporaryDir dir;
    std::unique_ptr<TSendDlg> dlg;
};

// Distinct destination lines in the forms the list holds (name and address, Cc, account).
QStringList DestinationLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        switch (i % 3) {
        case 0:
            lines << QStringLiteral("[%1] Kunde %1 <k%1@firma%2.de> [Info]").arg(i).arg(i % 17);
            break;
        case 1:
            lines << QStringLiteral("k%1@firma%2.de cc: einkauf%1@firma.de").arg(i).arg(i % 17);
            break;
        default:
            lines << QStringLiteral("k%1@firma%2.de ac: Konto %3").arg(i).arg(i % 17).arg(i % 5);
        }
    }
    return lines;
}

// Writes one text per line, with breaks inside a text given as [ENTER] so that it stays on its
// line. The numbers 1000 to 1019 make the 20 texts differ. LoadBodyTexts comes last because it
// needs the finished file.
void LoadTwentyTexts(TBenchDialog& b)
{
    QStringList lines;
    for (int i = 0; i < 20; ++i)
        lines << QStringLiteral("[BRIEFANREDE][ENTER][ENTER]anbei erhalten Sie Ihre Rechnung Nr. %1 "
                                "<mit> & ohne Anlagen.[ENTER][ENTER]Mit freundlichen Grüßen")
                     .arg(1000 + i);
    b.WriteFile(QStringLiteral("Rechnung-") + kSmallBodyFile, lines.join("\r\n").toUtf8() + "\r\n");
    b.dlg->LoadBodyTexts();
}

void BM_BodyMenuFill20(benchmark::State& state)
{
    TBenchDialog b;
    LoadTwentyTexts(b);
    // Calls the fill handler directly, without showing the menu; the texts were loaded beforehand,
    // so reading the file is not measured.
    for (auto _ : state)
        b.dlg->PopupMenu_sendbodyHisPopup();
    state.counters["items"] = b.dlg->PopupMenu_sendbodyHis->Count();
    // Guards against a fast but meaningless result from a menu filled without its 20 texts.
    if (b.dlg->BodyHistory.size() != 20)
        state.SkipWithError("texts not loaded");
}
BENCHMARK(BM_BodyMenuFill20)->Unit(benchmark::kMillisecond);

// Opened as the user opens it: filled, measured, shown and painted, then closed.
void BM_BodyMenuOpen20(benchmark::State& state)
{
    TBenchDialog b;
    LoadTwentyTexts(b);
    ShowActiveWindow(*b.dlg);
    ToxPopupMenu* menu = b.dlg->PopupMenu_sendbodyHis;
    int shown = 0;
    for (auto _ : state) {
        // Queued before Popup, because the lines after Popup cannot run while the menu waits for
        // input. The callback notes whether the menu is visible, paints it at once and closes it,
        // which lets the pass go on.
        QTimer::singleShot(0, menu, [menu, &shown] {
            shown += menu->isVisible() ? 1 : 0;
            menu->repaint();
            menu->close();
        });
        menu->Popup(100, 100);
    }
    state.counters["items"] = menu->Count();
    // Each pass adds 1 if its menu was visible when the timer fired, so a single pass without a
    // visible menu makes the numbers differ.
    if (shown != int(state.iterations()))
        state.SkipWithError("menu not shown");
    b.dlg->hide();
}
BENCHMARK(BM_BodyMenuOpen20)->Unit(benchmark::kMillisecond);

void BM_AddressMenu200(benchmark::State& state)
{
    TBenchDialog b;
    b.dlg->SetDestinationLines(DestinationLines(200));
    // k0, k1 and k2 are also the main addresses of the first three destination lines, so the
    // fields already hold addresses that occur in the list.
    b.dlg->FlatEdit_faxnumber_->setText(QStringLiteral("k0@firma0.de"));
    b.dlg->DCCC->setText(QStringLiteral("k1@firma1.de k2@firma2.de"));
    // static_cast makes no check at run time, so this relies on the dialog having created a
    // TTextoxPopupMenu.
    auto* menu = static_cast<TTextoxPopupMenu*>(b.dlg->SendPopupMenu);
    // Must come before DoUpdateItems(), which is not told the field otherwise.
    menu->SetPopupComponent(b.dlg->DCCC);
    for (auto _ : state)
        menu->DoUpdateItems();
    // Takes the standard items and two more off the total: 60 items with 10 standard ones would
    // report 48.
    state.counters["offered"] = menu->Count() - menu->StandardItemCount() - 2;
}
BENCHMARK(BM_AddressMenu200)->Unit(benchmark::kMillisecond);

void BM_OfferedAddresses200(benchmark::State& state)
{
    TBenchDialog b;
    b.dlg->SetDestinationLines(DestinationLines(200));
    b.dlg->FlatEdit_faxnumber_->setText(QStringLiteral("k0@firma0.de"));
    // The same addresses as in BM_AddressMenu200, but passed as a string, so the search is timed
    // without building menu items.
    const QString field = QStringLiteral("k1@firma1.de k2@firma2.de");
    for (auto _ : state)
        benchmark::DoNotOptimize(b.dlg->OfferedAddresses(field));
}
BENCHMARK(BM_OfferedAddresses200)->Unit(benchmark::kMillisecond);

void BM_Suggestions500(benchmark::State& state)
{
    TBenchDialog b;
    b.dlg->SetDestinationLines(DestinationLines(500));
    TSuggestListBox* list = b.dlg->SuggestCC;
    for (auto _ : state) {
        // Emptied in each pass, so that the final count is that of one filling and not the sum of
        // several.
        list->Entries.Clear();
        b.dlg->LoadSuggestions(list);
    }
    state.counters["entries"] = list->Entries.Count();
    // 500 means one entry per line, although every third line also carries a cc address.
    if (list->Entries.Count() != 500)
        state.SkipWithError("suggestions missing");
}
BENCHMARK(BM_Suggestions500)->Unit(benchmark::kMillisecond);

// About 200 KB of RTF: paragraphs with bold words, umlauts and a page mark now and then.
QByteArray Rtf200K()
{
    // Umlauts are written as code page 1252 escapes, so the source stays plain ASCII: gem\'e4\'df
    // stands for "gemäß".
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Tahoma;}{\\f1\\fmodern Courier New;}}"
                     "{\\colortbl;\\red0\\green0\\blue0;\\red200\\green0\\blue0;}\\f0\\fs20 ";
    // The size is tested before each paragraph, so the text ends up slightly over 204,800 bytes,
    // by at most the last paragraph, a page mark and the closing brace.
    for (int i = 0; rtf.size() < 200 * 1024; ++i) {
        rtf += "\\pard Position " + QByteArray::number(i) +
               ": {\\b Stahlrohr} DIN 2448 gem\\'e4\\'df Zeichnung, L\\'e4nge {\\cf2 1200 mm}, "
               "{\\i verzinkt}, Gr\\'f6\\'dfe 48,3 x 2,6; Lieferung frei Baustelle.\\par\n";
        // A page mark follows paragraphs 199, 399 and so on, since i counts from 0.
        if (i % 200 == 199)
            rtf += "\\pard <-----NEUE SEITE-----\\'ac\\par\n";
    }
    rtf += "}";
    return rtf;
}

void BM_PlainTextOfRtf200K(benchmark::State& state)
{
    // Built once outside the loop, so that only the conversion is timed. The length is kept for
    // the counter and for the check that some text came out.
    const QByteArray rtf = Rtf200K();
    qsizetype chars = 0;
    for (auto _ : state)
        chars = SendDocumentPlainText(rtf).size();
    state.counters["rtf_kb"] = double(rtf.size()) / 1024;
    state.counters["chars"] = double(chars);
    if (chars == 0)
        state.SkipWithError("no text");
}
BENCHMARK(BM_PlainTextOfRtf200K)->Unit(benchmark::kMillisecond);

} // namespace

// The offscreen platform warns on every menu opening (no raise, no keyboard grab).
const bool kSteps = SetBenchSteps([] {
    // An installed handler replaces Qt's own output, so all messages other than the one filtered
    // by its opening words have to be printed here, or they would be lost.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        if (!message.startsWith(QLatin1String("This plugin does not support")))
            fprintf(stderr, "%s\n", qPrintable(message));
    });
    return -1;
});
