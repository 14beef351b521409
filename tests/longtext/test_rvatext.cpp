// Tests of the text commands: sizes, bold, styles, colours, font dialogs, selected cells.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QToolButton>

#include "longtext/actions/rvacolorpicker.h"
#include "longtext/actions/rvafontdialog.h"
#include "longtext/actions/rvahelpers.h"
#include "longtext/actions/rvapara.h"
#include "longtext/actions/rvasysdialogs.h"
#include "longtext/actions/rvatext.h"
#include "rvatestkit.h"
#include "support/widgetkit.h"

using rvatest::EditorWindow;

namespace {

// The format of the character at the position.
QTextCharFormat At(TLongTextEdit* edit, int pos)
{
    QTextCursor c(edit->document());
    // The cursor describes the character before it, so the one at pos is read from pos + 1.
    // Paragraph breaks count as positions too: in "eins\nzwei" the "z" is 5.
    c.setPosition(pos + 1);
    return c.charFormat();
}

// Answers the modal forms of one class with a filling step and a result.
template <class Form>
struct FormSeam {
    // Lets a test assert that the form really came up; without it, checks inside the answer could
    // be skipped unnoticed.
    int Shown = 0;
    // The hook keeps a pointer to this object, so the object has to stay where it is while the
    // hook is set.
    FormSeam(std::function<int(Form*)> answer)
    {
        SetModalFormHook([this, answer](TForm* f) -> std::optional<int> {
            // A form of another class is neither counted nor answered; returning no value tells
            // the hook's caller so.
            auto* form = qobject_cast<Form*>(f);
            if (!form)
                return std::nullopt;
            ++Shown;
            return answer(form);
        });
    }
    // Clears the hook rather than restoring an earlier one, so two of these must not overlap.
    // Tests put each in its own block to end it before the next step.
    ~FormSeam() { SetModalFormHook({}); }
};

// Fresh plain text (the editor's own setPlainText keeps the caret's format).
void Plain(EditorWindow& w, const QString& text)
{
    // Writing through the document also resets its undo history, so later undo steps belong to the
    // test's own commands.
    w.Edit()->document()->setPlainText(text);
    w.Settle();
}

} // namespace

TEST(RvaText, SizesFollowTheTable)
{
    struct Case {
        const char* name;
        // All step functions share one signature with size, percent and limit, so that one table
        // can hold them; the one-point variants simply ignore the percent. The lambdas capture
        // nothing and therefore convert to plain function pointers.
        int (*step)(int, int, int);
        int size, limit, expected;
    };
    auto shrink = [](int s, int p, int m) { return ShrinkSize(s, p, m); };
    auto grow = [](int s, int p, int m) { return GrowSize(s, p, m); };
    auto down = [](int s, int, int m) { return ShrinkOnePoint(s, m); };
    auto up = [](int s, int, int m) { return GrowOnePoint(s, m); };
    // The percent is 10 in each row. Size 10 shrinks to 9 and grows to 11; size 5 gives 4.5, which
    // rounds to the even 4. The limit is the floor when shrinking and the ceiling when growing, so
    // 1 and 100 stay put.
    const Case cases[] = {
        {"shrink 10", shrink, 10, 1, 9},   {"shrink 5 (4.5 to even)", shrink, 5, 1, 4},
        {"shrink 1", shrink, 1, 1, 1},     {"grow 10", grow, 10, 100, 11},
        {"grow 100", grow, 100, 100, 100}, {"one point down at 1", down, 1, 1, 1},
        {"one point up at 100", up, 100, 100, 100}, {"one point down 12", down, 12, 1, 11},
        {"one point up 12", up, 12, 100, 13},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.step(c.size, 10, c.limit), c.expected) << c.name;

    // Through the commands on the selection.
    EditorWindow w;
    auto* shrinkAction = w.Add<TrvActionFontShrink>();
    auto* growPoint = w.Add<TrvActionFontGrowOnePoint>();
    w.SetText(QStringLiteral("abc"));
    QTextCharFormat ten;
    // An explicit size makes the result independent of the default font: 10 shrinks to 9, and two
    // single points then lead to 11.
    ten.setFontPointSize(10);
    w.Select(0, 3);
    w.Edit()->textCursor().mergeCharFormat(ten);
    shrinkAction->trigger();
    EXPECT_EQ(CharSize(At(w.Edit(), 1), w.Edit()->document()), 9);
    growPoint->trigger();
    growPoint->trigger();
    EXPECT_EQ(CharSize(At(w.Edit(), 1), w.Edit()->document()), 11);
}

TEST(RvaText, BoldTogglesOnSelectionAndCaret)
{
    EditorWindow w;
    auto* bold = w.Add<TrvActionFontBold>();
    EXPECT_EQ(bold->text(), QStringLiteral("&Fett"));
    EXPECT_EQ(bold->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
    Plain(w, QStringLiteral("Hallo Welt"));
    QTextDocument* doc = w.Edit()->document();

    // "Welt" selected: Ctrl+B bold, again plain; one undo step each.
    w.Select(6, 10);
    w.Key(w.Edit(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(CharBold(At(w.Edit(), 6)));
    EXPECT_TRUE(CharBold(At(w.Edit(), 9)));
    EXPECT_FALSE(CharBold(At(w.Edit(), 2)));
    EXPECT_TRUE(bold->isChecked());
    doc->undo();
    EXPECT_FALSE(CharBold(At(w.Edit(), 6)) || CharBold(At(w.Edit(), 9)));
    // Redo brings the bold back, so the next Ctrl+B starts from bold text and has to switch it
    // off.
    doc->redo();
    w.Key(w.Edit(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_FALSE(CharBold(At(w.Edit(), 6)));
    EXPECT_FALSE(bold->isChecked());

    // An existing bold format is reused: "Welt" bold, then "Hallo" bold adds nothing.
    w.Select(6, 10);
    bold->trigger();
    // Counted after "Welt" is bold, when the bold format already exists in the document. Making
    // "Hallo" bold must find that entry again, so the count may not grow.
    const qsizetype formats = doc->allFormats().size();
    w.Select(0, 5);
    bold->trigger();
    EXPECT_TRUE(CharBold(At(w.Edit(), 0)));
    EXPECT_EQ(doc->allFormats().size(), formats);

    // "ab" with bold "a", selected left to right: the caret's "b" is plain, so all bold; then none.
    Plain(w, QStringLiteral("ab"));
    w.Select(0, 1);
    bold->trigger();
    // The caret ends behind "b", and its plain format decides the button state. The command
    // therefore switches bold on for both letters, although "a" has it already; the next trigger
    // finds bold and clears both.
    w.Select(0, 2);
    EXPECT_FALSE(bold->isChecked());
    bold->trigger();
    EXPECT_TRUE(CharBold(At(w.Edit(), 0)) && CharBold(At(w.Edit(), 1)));
    w.Settle();
    bold->trigger();
    EXPECT_FALSE(CharBold(At(w.Edit(), 0)) || CharBold(At(w.Edit(), 1)));

    // No selection: the next typed text is bold.
    QTextCursor end = w.Edit()->textCursor();
    end.movePosition(QTextCursor::End);
    w.Edit()->setTextCursor(end);
    w.Key(w.Edit(), Qt::Key_B, Qt::ControlModifier);
    widgetkit::TypeText(w.Edit(), QStringLiteral("xy"));
    EXPECT_TRUE(CharBold(At(w.Edit(), 2)) && CharBold(At(w.Edit(), 3)));
    EXPECT_FALSE(CharBold(At(w.Edit(), 1)));

    // Read-only: unchanged.
    w.Edit()->setReadOnly(true);
    w.Select(0, 4);
    // The count of undo steps shows that the command recorded no edit at all, which the character
    // format alone would not reveal.
    const int steps = doc->availableUndoSteps();
    bold->trigger();
    EXPECT_FALSE(CharBold(At(w.Edit(), 0)));
    EXPECT_EQ(doc->availableUndoSteps(), steps);
}

TEST(RvaText, StylesReachEveryFragmentAndTheStyleEvents)
{
    EditorWindow w;
    auto* italic = w.Add<TrvActionFontItalic>();
    auto* caps = w.Add<TrvActionFontAllCaps>();
    auto* over = w.Add<TrvActionFontOverline>();
    auto* rtl = w.Add<TrvActionTextRTL>();
    w.SetText(QStringLiteral("eins\nzwei"));
    // A protected word keeps its format.
    QTextCharFormat prot;
    // Covers positions 0 and 1 only. The commands below run over the whole text, so they have to
    // split the first word: "ei" stays as it is and "ns" changes.
    prot.setProperty(rvfpProtection, int(rvprStyleProtect));
    w.Select(0, 2);
    w.Edit()->textCursor().mergeCharFormat(prot);
    QList<QTextFormat> added;
    // The handler lives in a global object and refers to a local list, so it has to be reset
    // before the test ends; otherwise a later command would write into a destroyed list.
    RVAEvents().OnAddStyle = [&](TrvAction*, const QTextFormat& f) { added << f; };
    w.Select(0, 9);
    italic->trigger();
    caps->trigger();
    over->trigger();
    rtl->trigger();
    RVAEvents().OnAddStyle = nullptr;
    // Positions 2 and 3 are the unprotected rest of the first word, 5 and 8 the first and last
    // letters of the second paragraph, so both blocks and both ends are covered.
    for (int pos : {2, 3, 5, 8}) {
        const QTextCharFormat f = At(w.Edit(), pos);
        EXPECT_TRUE(f.fontItalic() && CharAllCaps(f) && f.fontOverline()) << pos;
        EXPECT_EQ(CharDirection(f), rvbdRightToLeft) << pos;
    }
    EXPECT_FALSE(At(w.Edit(), 0).fontItalic());
    EXPECT_FALSE(added.isEmpty());
    w.Settle();
    EXPECT_TRUE(rtl->isChecked());
    // Only protected text selected: nothing to undo afterwards.
    const int steps = w.Edit()->document()->availableUndoSteps();
    w.Select(0, 2);
    italic->trigger();
    EXPECT_EQ(w.Edit()->document()->availableUndoSteps(), steps);

    // The panel names the format to use.
    auto* under = w.Add<TrvActionFontUnderline>();
    QTextCharFormat named;
    named.setFontStrikeOut(true);
    QTextCursor probe(w.Edit()->document());
    probe.movePosition(QTextCursor::End);
    // Inserting a letter with this format is what puts it into the document's collection, from
    // which its index can then be taken.
    probe.insertText(QStringLiteral("s"), named);
    const int index = int(w.Edit()->document()->allFormats().indexOf(named));
    ASSERT_GE(index, 0);
    // The handler overwrites the number of the format to use. The underline command then applies
    // the strikeout format in its place, which is why the text ends up struck out and not
    // underlined. It is global too and gets reset right after the trigger.
    RVAEvents().OnStyleNeeded = [&](TrvAction*, const QTextFormat&, int& no) { no = index; };
    w.Select(4, 8);
    under->trigger();
    RVAEvents().OnStyleNeeded = nullptr;
    EXPECT_TRUE(At(w.Edit(), 5).fontStrikeOut());
    EXPECT_FALSE(At(w.Edit(), 5).fontUnderline());
}

TEST(RvaText, ColourCommandsHintPickerAndDialog)
{
    EditorWindow w;
    auto* color = w.Add<TrvActionFontColor>();
    auto* back = w.Add<TrvActionFontBackColor>();
    EXPECT_EQ(color->text(), QStringLiteral("Text &Farbe..."));

    // The hint names the colour when the command applies its colour directly.
    color->UserInterface = rvacNone;
    color->SetColor(tcolor::clRed);
    EXPECT_EQ(color->toolTip() + QLatin1Char('|') + color->statusTip(),
              QStringLiteral("Text Farbe (Rot)|Ändern der Farbe für den markierten Text"));

    // The picker: a real click on "Rot" colours the selection, firing show and hide.
    color->UserInterface = rvacAdvanced;
    color->SetColor(tcolor::clWindowText);
    // Counts both events, because the picker can close in two ways, by a choice and by running the
    // command again, and each has to report the hiding.
    int shown = 0, hidden = 0;
    color->OnShowColorPicker = [&](QObject*) { ++shown; };
    color->OnHideColorPicker = [&](QObject*) { ++hidden; };
    Plain(w, QStringLiteral("Hallo Welt"));
    w.Select(0, 5);
    color->trigger();
    w.Settle();
    TRVColorPicker* picker = color->ColorPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_TRUE(picker->AutoButton->isVisible());
    widgetkit::SaveScreenshot(picker->grab().toImage(), QStringLiteral("longtext-color-picker"));
    // The button is looked up by the colour's index in the table, so the test doesn't depend on
    // where red stands there.
    QToolButton* red = picker->ColorButton(int(RVAColorTable().indexOf(tcolor::clRed)));
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->toolTip(), QStringLiteral("Rot"));
    QTest::mouseClick(red, Qt::LeftButton);
    w.Settle();
    EXPECT_EQ(CharColor(At(w.Edit(), 2)), tcolor::clRed);
    EXPECT_EQ(CharColor(At(w.Edit(), 7)), tcolor::clWindowText);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(hidden, 1);
    // The command gives up its pointer once the picker has closed; the next trigger relies on this
    // to open a new one instead of closing.
    EXPECT_EQ(color->ColorPicker(), nullptr);

    // Executing again while open closes it without a choice.
    w.Select(6, 10);
    color->trigger();
    ASSERT_NE(color->ColorPicker(), nullptr);
    color->trigger();
    w.Settle();
    EXPECT_EQ(color->ColorPicker(), nullptr);
    EXPECT_EQ(hidden, 2);
    EXPECT_EQ(CharColor(At(w.Edit(), 7)), tcolor::clWindowText);

    // "Auto" removes the colour.
    w.Select(0, 5);
    color->trigger();
    ASSERT_NE(color->ColorPicker(), nullptr);
    QTest::mouseClick(color->ColorPicker()->AutoButton, Qt::LeftButton);
    w.Settle();
    // The property has to be gone altogether. Storing the default text colour would look alike but
    // remain a colour fixed in the text.
    EXPECT_FALSE(At(w.Edit(), 2).hasProperty(QTextFormat::ForegroundBrush));

    // The colour dialog on unshaded text starts at yellow.
    QColor initial;
    // Stands in for the platform's colour dialog: records the colour it would start with and
    // returns a fixed choice. It refers to a local variable and is removed directly after the
    // trigger.
    SetColorDialogHook([&](const QColor& start) -> std::optional<QColor> {
        initial = start;
        return QColor(0, 128, 0);
    });
    back->UserInterface = rvacColorDialog;
    w.Select(6, 10);
    back->trigger();
    SetColorDialogHook({});
    EXPECT_EQ(initial, QColor(255, 255, 0));
    EXPECT_EQ(CharBackColor(At(w.Edit(), 7)), RGBToTColor(0, 128, 0));

    // A link whose hover background equals its background changes both.
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("https://example.org"));
    SetCharBackColor(link, tcolor::clYellow);
    SetCharHoverBackColor(link, tcolor::clYellow);
    w.Select(0, 5);
    // Replaces the format instead of merging, so nothing from the earlier colour steps remains on
    // the link. Both backgrounds are yellow, and equal values are the condition for changing them
    // together.
    w.Edit()->textCursor().setCharFormat(link);
    back->UserInterface = rvacNone;
    back->SetColor(tcolor::clAqua);
    back->trigger();
    EXPECT_EQ(CharBackColor(At(w.Edit(), 1)), tcolor::clAqua);
    EXPECT_EQ(CharHoverBackColor(At(w.Edit(), 1)), tcolor::clAqua);
}

TEST(RvaText, FontDialogs)
{
    EditorWindow w;
    auto* fonts = w.Add<TrvActionFonts>();
    auto* fontEx = w.Add<TrvActionFontEx>();
    w.SetText(QStringLiteral("Sans Serif"));
    QTextCharFormat sans, serif;
    sans.setFontFamilies({QStringLiteral("DejaVu Sans")});
    sans.setFontPointSize(12);
    serif.setFontFamilies({QStringLiteral("DejaVu Serif")});
    serif.setFontPointSize(14);
    // "Sans" takes positions 0 to 3 and "Serif" 5 to 9, with the space between them left alone.
    // Positions 1 and 7 below therefore stand for the two fonts.
    w.Select(0, 4);
    w.Edit()->textCursor().mergeCharFormat(sans);
    w.Select(5, 10);
    w.Edit()->textCursor().mergeCharFormat(serif);
    auto family = [&](int pos) { return At(w.Edit(), pos).fontFamilies().toStringList().value(0); };

    // The platform's dialog starts with the caret's font.
    QFont started;
    SetFontDialogHook([&](const QFont& f) -> std::optional<QFont> {
        started = f;
        QFont chosen(QStringLiteral("DejaVu Sans Mono"), 9);
        chosen.setBold(true);
        return chosen;
    });
    w.Select(6, 8);
    fonts->trigger();
    SetFontDialogHook({});
    EXPECT_EQ(started.family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(family(7), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_TRUE(CharBold(At(w.Edit(), 7)));
    EXPECT_EQ(CharSize(At(w.Edit(), 7), w.Edit()->document()), 9);
    // Takes back the chosen font, so that "Serif" has a single family and size 14 again for the
    // mixed selection that follows.
    w.Edit()->document()->undo();

    // Two fonts selected: empty name and size; OK keeps both families; size "abc" applies 10.
    QString shownName = QStringLiteral("?"), shownSize = QStringLiteral("?");
    Qt::CheckState shownBold = Qt::Checked;
    {
        FormSeam<TRVFontDialog> seam([&](TRVFontDialog* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Schriftart"));
            shownName = d->NameBox->currentText();
            shownSize = d->SizeBox->currentText();
            shownBold = d->BoldBox->checkState();
            widgetkit::SaveScreenshot(d->grab().toImage(), QStringLiteral("longtext-font-dialog"));
            // Text that is no number falls back to 10, and that size reaches both words. The name
            // box stays empty, which means no change, so each word keeps its family.
            d->SizeBox->setEditText(QStringLiteral("abc"));
            return mrOk;
        });
        w.Select(0, 10);
        fontEx->trigger();
        EXPECT_EQ(seam.Shown, 1);
    }
    EXPECT_TRUE(shownName.isEmpty());
    EXPECT_TRUE(shownSize.isEmpty());
    EXPECT_EQ(shownBold, Qt::Unchecked);
    EXPECT_EQ(family(1), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(family(7), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(CharSize(At(w.Edit(), 1), w.Edit()->document()), 10);
    EXPECT_EQ(CharSize(At(w.Edit(), 7), w.Edit()->document()), 10);

    // Fields clamp what they are given.
    {
        FormSeam<TRVFontDialog> seam([&](TRVFontDialog* d) {
            // The selection is still the whole text. The size -5 is raised to the minimum 1, and
            // the scale is cut to the maximum 1000.
            d->SizeBox->setEditText(QStringLiteral("-5"));
            d->ScaleSpin->setValue(1000000000);
            return mrOk;
        });
        fontEx->trigger();
    }
    EXPECT_EQ(CharSize(At(w.Edit(), 1), w.Edit()->document()), 1);
    EXPECT_EQ(CharScale(At(w.Edit(), 1)), 1000);

    // Without the dialog, name only: the family changes, the sizes stay.
    w.Select(0, 4);
    // Gives "Sans" its size 12 back while "Serif" keeps the 1 from the step before. The two
    // different sizes make it visible if a name-only change touched them.
    w.Edit()->textCursor().mergeCharFormat(sans);
    w.Select(0, 10);
    fontEx->UserInterface = false;
    // A fresh Info drops the values left from the dialog runs; the mask then lets only the family
    // through.
    fontEx->Info = TRVFontInfo();
    fontEx->Info.Mask = rvfimFontName;
    fontEx->Info.Name = QStringLiteral("DejaVu Serif");
    fontEx->trigger();
    EXPECT_EQ(family(1), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(CharSize(At(w.Edit(), 1), w.Edit()->document()), 12);
    EXPECT_EQ(CharSize(At(w.Edit(), 7), w.Edit()->document()), 1);
}

TEST(RvaText, PlatformDialogsSpeakGerman)
{
    // The actions are set up before the texts are loaded, and a failed load ends the test here,
    // since the comparison below would say nothing then.
    InitRVActions();
    ASSERT_TRUE(LoadQtGermanTexts());
    // The ampersand marks the shortcut letter and may stand anywhere in the translated text, so it
    // is removed before comparing.
    EXPECT_EQ(QCoreApplication::translate("QColorDialog", "&Basic colors").remove(QLatin1Char('&')),
              QStringLiteral("Grundfarben"));
}

TEST(RvaText, SelectedCellsAreReadAndFormattedTogether)
{
    EditorWindow w;
    auto* bold = w.Add<TrvActionFontBold>();
    auto* center = w.Add<TrvActionAlignCenter>();
    QTextDocument* doc = w.Edit()->document();
    doc->setPlainText(QStringLiteral("vor"));
    QTextCursor c(doc);
    c.movePosition(QTextCursor::End);
    QTextTable* table = c.insertTable(2, 2);
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 2; ++k)
            table->cellAt(r, k).firstCursorPosition().insertText(QStringLiteral("z%1%2").arg(r).arg(k));
    // Cells (0,0) to (1,0): the first column.
    QTextCursor cells = table->cellAt(0, 0).firstCursorPosition();
    // Anchor and caret lie in different cells, which makes Qt treat the selection as a block of
    // cells, here column 0 with rows 0 and 1.
    cells.setPosition(table->cellAt(1, 0).lastCursorPosition().position(), QTextCursor::KeepAnchor);
    ASSERT_TRUE(cells.hasComplexSelection());
    w.Edit()->setTextCursor(cells);
    w.Settle();
    EXPECT_FALSE(bold->isChecked());
    bold->trigger();
    auto cellFormat = [&](int r, int k) {
        // Steps past the first letter, because the format at the very start of a cell would not be
        // that of its text.
        QTextCursor in = table->cellAt(r, k).firstCursorPosition();
        in.movePosition(QTextCursor::NextCharacter);
        return in.charFormat();
    };
    EXPECT_TRUE(CharBold(cellFormat(0, 0)));
    EXPECT_TRUE(CharBold(cellFormat(1, 0)));
    // In document order cell (0,1) lies between (0,0) and (1,0). A command that simply ran from
    // anchor to caret would make it bold too, so this shows that the cells are handled one by one.
    EXPECT_FALSE(CharBold(cellFormat(0, 1)));
    EXPECT_FALSE(CharBold(At(w.Edit(), 0)));
    w.Settle();
    EXPECT_TRUE(bold->isChecked());   // every text item of the cells is bold
    center->trigger();
    EXPECT_EQ(ParaAlignment(table->cellAt(1, 0).firstCursorPosition().blockFormat()), rvaCenter);
    // The cell beside the selected one in the same row must keep its alignment, as paragraph
    // commands have to respect the block of cells as well.
    EXPECT_NE(ParaAlignment(table->cellAt(1, 1).firstCursorPosition().blockFormat()), rvaCenter);
}
