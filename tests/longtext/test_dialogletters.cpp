// Tests of the Alt letters of the long-text editor's dialogs: each button has one, none twice.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QSet>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <functional>
#include <memory>

#include "foundation/messagebox.h"
#include "longtext/actions/rvafind.h"
#include "longtext/actions/rvafontdialog.h"
#include "longtext/actions/rvahelpers.h"
#include "longtext/actions/rvalistgallery.h"
#include "longtext/actions/rvaparadialog.h"
#include "longtext/actions/tabledialogs.h"
#include "longtext/capture/capturedlg.h"
#include "longtext/editor/rvdialogs.h"
#include "longtext/editor/rvhyperlinkdialog.h"
#include "longtext/editor/setupdlg.h"
#include "longtext/editor/spelldialogs.h"
#include "longtext/pictures/picturedialogs.h"
#include "longtext/printing/rvpagesetup.h"
#include "longtext/printing/rvpreview.h"
#include "support/widgetkit.h"
#include "support/waits.h"
#include "uikit/flatbutton.h"

namespace {

// Shows the editor's dialogs offscreen and gathers the access keys their captions declare, so that
// a push button without a letter, or with one claimed twice, fails with its caption in the
// message. Read walks a window's child widgets, asks Marked for the Alt shortcut of a caption
// (empty text if it has none) and hands back both lists in a Letters value. The first test feeds
// it from a table of factories. The second sends real key presses to the question opened by
// AskInteger, through a modal form hook that has to be cleared again afterwards.
QString Marked(const QString& caption)
{
    return QKeySequence::mnemonic(caption).toString();
}

// What a user finds on the dialog: push buttons without a letter, and letters that a push
// button shares with another control shown with it (button, box, label leading to a field,
// group box, tab).
struct Letters {
    QStringList without;
    QStringList twice;
};

Letters Read(QWidget* window)
{
    Letters found;
    QMap<QString, QStringList> byLetter;
    // Letters carried by visible push buttons. A clash between two other controls, say a label and
    // a tab, is not reported, because the final loop asks for the letter here.
    QSet<QString> ofButtons;
    bool shown = true;
    const auto claim = [&](const QString& caption) {
        if (shown && !Marked(caption).isEmpty())
            byLetter[Marked(caption)] << caption;
    };
    // A caption without a single letter character, such as "..." or an empty one, needs no access
    // key. A missing key is noted even for a button on a hidden page; the clash check leaves
    // hidden buttons out.
    const auto button = [&](const QString& caption) {
        const bool hasLetter = std::any_of(caption.begin(), caption.end(), [](QChar c) { return c.isLetter(); });
        if (hasLetter && Marked(caption).isEmpty())
            found.without << caption;
        claim(caption);
        // This may add an empty string, which matches nothing later: claim never files a caption
        // under an empty key.
        if (shown)
            ofButtons << Marked(caption);
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // a letter on a page not shown leads nowhere: only the controls shown together claim one
        shown = w->isVisibleTo(window);
        // QPushButton derives from QAbstractButton, so it has to be tested first; otherwise push
        // buttons would merely claim a letter and a missing one would go unnoticed.
        if (auto* p = qobject_cast<QPushButton*>(w))
            button(p->text());
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            claim(b->text());
        else if (auto* f = qobject_cast<TFlatButton*>(w))
            button(f->Caption());
        else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy())
            claim(l->text());
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            claim(g->title());
        else if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i)
                claim(t->tabText(i));
    }
    // With "&Ok" and "&Ordner" both visible push buttons, the entry reads "Alt+O: &Ok | &Ordner".
    for (auto it = byLetter.cbegin(); it != byLetter.cend(); ++it)
        if (it->size() > 1 && ofButtons.contains(it.key()))
            found.twice << it.key() + QStringLiteral(": ") + it->join(QStringLiteral(" | "));
    return found;
}

} // namespace

// Every dialog of the long-text editor as it is shown: each button with a caption has an Alt
// letter, and no button's letter leads to another control too.
TEST(DialogLetters, EachButtonHasItsOwnLetter)
{
    // Factories instead of finished objects: a dialog is built when its turn comes and destroyed
    // before the next one. The name only labels a failure.
    const QList<std::pair<const char*, std::function<TForm*()>>> dialogs = {
        {"Nummerierung und Aufzählungszeichen", [] { return new TRVListGalleryDialog; }},
        {"list choice", [] { return new TRVAListDialog(QStringLiteral("Wahl"), QStringLiteral("&Einträge:")); }},
        {"Absatz", [] { return new TRVParagraphDialog(0, 0); }},
        {"Tabelle einfügen", [] { return new TRVInsertTableDialog; }},
        {"Zellen teilen", [] { return new TRVSplitCellsDialog; }},
        {"Füllfarbe", [] { return new TRVFillColorDialog; }},
        {"Tabellenhintergrund", [] { return new TfrmRVTableBack; }},
        {"Eigenschaften", [] { return new TfrmRVItemProp; }},
        {"Suchen", [] { return new TrvaSearchDialog(false, nullptr); }},
        {"Ersetzen", [] { return new TrvaSearchDialog(true, nullptr); }},
        {"Schrift", [] { return new TRVFontDialog; }},
        {"Rechtschreibung", [] { return new TSpellingForm; }},
        {"Rechtschreibung Einstellungen", [] { return new TFSpellCheckConfigDialog(nullptr); }},
        {"Benutzerwörterbücher", [] { return new TFCustomDictionariesDialog(nullptr); }},
        {"Neues Benutzerwörterbuch", [] { return new TFNewCustomDictionary; }},
        {"Hyperlink", [] { return new TTRVActionPropertyHyperLink; }},
        {"Einstellungen Bilder", [] { return new TSetupDlg; }},
        {"Fotoapparat", [] { return new TCaptureTheRectDlg; }},
        {"Seite einrichten", [] { return new TfrmRVPageSetup; }},
        {"Druckvorschau", [] { return new TfrmRVPreview; }},
        {"Drehen", [] { return new TRotateDlg; }},
        {"Bild vertikal aufteilen", [] { return new TPictureSchredderDlg; }},
        {"Größe ändern", [] { return new TResizeDlg; }},
    };
    for (const auto& [name, make] : dialogs) {
        SCOPED_TRACE(name);
        std::unique_ptr<TForm> dialog(make());
        // The factories run nothing but the constructor, so this step is made here, before the
        // dialog is shown and read.
        dialog->AfterConstruction();
        widgetkit::ShowOffscreen(dialog.get());
        widgetkit::ProcessEvents();
        const Letters letters = Read(dialog.get());
        EXPECT_TRUE(letters.without.isEmpty()) << letters.without.join(", ").toStdString();
        EXPECT_TRUE(letters.twice.isEmpty()) << letters.twice.join("; ").toStdString();
        dialog->close();
    }
}

// "Zeilen hinzufügen": Alt+O takes the number typed, Alt+A keeps the one before.
TEST(DialogLetters, NumberQuestionTakesAltLetters)
{
    // The value starts at 7 and 42 is typed, so the number left at the end tells which button the
    // letter pressed.
    const struct {
        Qt::Key letter;
        int expected;
    } cases[] = {{Qt::Key_O, 42}, {Qt::Key_A, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.letter).toString().toStdString());
        // The hook stands in for the modal loop: it operates the opened form itself and returns
        // the form's result to AskInteger.
        SetModalFormHook([&](TForm* f) -> std::optional<int> {
            f->open();
            f->activateWindow();
            (void)QTest::qWaitForWindowActive(f, widgetkit::kStateWaitMs);
            QWidget* field = f->focusWidget();
            if (field) {
                // Ctrl+A selects the preset number so that the typed digits replace it rather than
                // join it.
                QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(field, QStringLiteral("42"));
            }
            // The key goes to the window instead of the field, the way a key arrives from the
            // window system, so that the shortcut handling gets it.
            QTest::keyClick(f->windowHandle(), c.letter, Qt::AltModifier);
            // a letter presses its button as a click shown briefly
            (void)QTest::qWaitFor([f] { return !f->isVisible(); }, widgetkit::kStateWaitMs);
            if (f->isVisible())
                f->done(mrCancel);
            return f->ModalResult();
        });
        int value = 7;
        const bool taken = AskInteger(QStringLiteral("Zeilen hinzufügen"), QStringLiteral("Anza&hl der Zeilen:"), value);
        SetModalFormHook({});
        // Alt+O is the accepting row, so its expected value 42 also tells which return value to
        // expect.
        EXPECT_EQ(taken, c.expected == 42);
        EXPECT_EQ(value, c.expected);
    }
}
