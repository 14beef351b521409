// Tests of the paragraph commands: indents, alignment, spacing, the paragraph dialog, colour.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "longtext/actions/rvafontdialog.h"
#include "longtext/actions/rvapara.h"
#include "longtext/actions/rvaparadialog.h"
#include "longtext/actions/rvasysdialogs.h"
#include "rvatestkit.h"
#include "support/widgetkit.h"

using rvatest::EditorWindow;

namespace {

// Paragraphs count from 0; a number past the end gives an invalid block.
QTextBlock Block(EditorWindow& w, int n)
{
    return w.Edit()->document()->findBlockByNumber(n);
}

// Returns a copy, so a change takes effect only when it is written back with SetPara.
QTextBlockFormat Para(EditorWindow& w, int n)
{
    return Block(w, n).blockFormat();
}

// Replaces the whole format instead of merging. To change one property and keep the rest, start
// from Para().
void SetPara(EditorWindow& w, int n, const QTextBlockFormat& f)
{
    QTextCursor(Block(w, n)).setBlockFormat(f);
}

// Paragraphs "eins", "zwei", "drei" (fresh formats).
void ThreeParagraphs(EditorWindow& w)
{
    // The paragraphs start at positions 0, 5 and 10. Setting the plain text also clears the undo
    // history.
    w.Edit()->document()->setPlainText(QStringLiteral("eins\nzwei\ndrei"));
    w.Settle();
}

// Ends one character into the last paragraph, which is enough to include it: paragraphs 1 to 2
// select positions 5 to 11.
void SelectParas(EditorWindow& w, int first, int last)
{
    w.Select(Block(w, first).position(), Block(w, last).position() + 1);
}

// Answers the paragraph dialog: fills it, answers OK.
struct ParaDialogSeam {
    int Shown = 0;
    explicit ParaDialogSeam(std::function<void(TRVParagraphDialog*)> fill)
    {
        // Other forms get no answer from this hook. It holds the seam's address, so the seam has
        // to live until the command has run.
        SetModalFormHook([this, fill](TForm* f) -> std::optional<int> {
            auto* d = qobject_cast<TRVParagraphDialog*>(f);
            if (!d)
                return std::nullopt;
            ++Shown;
            fill(d);
            return mrOk;
        });
    }
    // Takes the hook away before the pointer and the caller's captured locals go out of scope.
    ~ParaDialogSeam() { SetModalFormHook({}); }
};

} // namespace

// One step is 24, and each command cuts its result at a limit instead of refusing the step.
TEST(RvaPara, IndentsStepWithinTheirLimits)
{
    EditorWindow w;
    auto* inc = w.Add<TrvActionIndentInc>();
    auto* dec = w.Add<TrvActionIndentDec>();
    EXPECT_EQ(inc->text(), QStringLiteral("&Einzug vergrößern"));
    EXPECT_EQ(inc->IndentMax, 200);
    ThreeParagraphs(w);
    QTextBlockFormat f;
    SetParaLeftIndent(f, 190);
    SetPara(w, 0, f);
    w.Select(1, 1);
    // 190 + 24 would be 214, which is cut to IndentMax; the second step then changes nothing.
    inc->trigger();
    EXPECT_EQ(ParaLeftIndent(Para(w, 0)), 200);
    inc->trigger();
    EXPECT_EQ(ParaLeftIndent(Para(w, 0)), 200);

    // Left 10, first -30, margin 5: left 0, first -5.
    w.Edit()->SetPageMargin(5);
    QTextBlockFormat g;
    SetParaLeftIndent(g, 10);
    SetParaFirstIndent(g, -30);
    SetPara(w, 1, g);
    w.Select(Block(w, 1).position(), Block(w, 1).position());
    // 10 - 24 is below zero, so the left indent stops at 0. The first line may then reach out only
    // as far as the page margin, which turns -30 into -5.
    dec->trigger();
    EXPECT_EQ(ParaLeftIndent(Para(w, 1)), 0);
    EXPECT_EQ(ParaFirstIndent(Para(w, 1)), -5);

    // A right-to-left paragraph changes its right indent with either command.
    QTextBlockFormat r;
    SetParaBiDiMode(r, rvbdRightToLeft);
    SetPara(w, 2, r);
    w.Select(Block(w, 2).position(), Block(w, 2).position());
    inc->trigger();
    inc->trigger();
    // Two steps from 0 make 48, and the left indent is not touched.
    EXPECT_EQ(ParaRightIndent(Para(w, 2)), 48);
    EXPECT_EQ(ParaLeftIndent(Para(w, 2)), 0);
    dec->trigger();
    EXPECT_EQ(ParaRightIndent(Para(w, 2)), 24);
}

// Goes through the simple paragraph commands on one document, so later checks build on the formats
// set by earlier ones.
TEST(RvaPara, AlignmentDirectionSpacingAndWrap)
{
    EditorWindow w;
    auto* left = w.Add<TrvActionAlignLeft>();
    auto* center = w.Add<TrvActionAlignCenter>();
    auto* rtl = w.Add<TrvActionParaRTL>();
    auto* spacing = w.Add<TrvActionLineSpacing150>();
    auto* wrap = w.Add<TrvActionWordWrap>();
    auto* border = w.Add<TrvActionParaBorder>();
    ThreeParagraphs(w);
    QTextDocument* doc = w.Edit()->document();

    // Left-aligned turned right-to-left becomes right-aligned.
    w.Select(0, 0);
    left->trigger();
    rtl->trigger();
    EXPECT_EQ(ParaBiDiMode(Para(w, 0)), rvbdRightToLeft);
    EXPECT_EQ(ParaAlignment(Para(w, 0)), rvaRight);

    // Two paragraphs made equal share one format; the caret's paragraph gives Checked.
    SelectParas(w, 1, 2);
    center->trigger();
    spacing->trigger();
    // Equal indexes mean that both paragraphs use the same entry of the document's format table,
    // not just equal values.
    EXPECT_EQ(Block(w, 1).blockFormatIndex(), Block(w, 2).blockFormatIndex());
    EXPECT_EQ(ParaAlignment(Para(w, 2)), rvaCenter);
    int value = 0;
    TRVLineSpacingType type = rvlsPercent;
    ParaLineSpacing(Para(w, 1), value, type);
    EXPECT_EQ(value, 150);
    // The checked states are brought up to date before they are read.
    w.Settle();
    EXPECT_TRUE(center->isChecked());
    EXPECT_TRUE(spacing->isChecked());
    EXPECT_FALSE(left->isChecked());

    // Word wrap toggles no-wrap; one undo step brings both paragraphs back.
    EXPECT_TRUE(wrap->isChecked());
    wrap->trigger();
    // Checked means that lines wrap, so triggering the checked command sets the no-wrap option. It
    // has to reach both the stored options and Qt's own property, which does the layout.
    EXPECT_TRUE(ParaOptions(Para(w, 1)) & rvpaoNoWrap);
    EXPECT_TRUE(Para(w, 2).nonBreakableLines());
    w.Settle();
    EXPECT_FALSE(wrap->isChecked());
    doc->undo();
    EXPECT_FALSE(Para(w, 1).nonBreakableLines() || Para(w, 2).nonBreakableLines());

    // The border command is enabled and changes nothing.
    EXPECT_TRUE(border->isEnabled());
    // An unchanged number of undo steps shows that the command made no edit at all.
    const int steps = doc->availableUndoSteps();
    border->trigger();
    EXPECT_EQ(doc->availableUndoSteps(), steps);

    // A protected paragraph keeps its format.
    QTextBlockFormat locked = Para(w, 0);
    // Written into a copy of the current format, so the paragraph is still right-aligned when the
    // centre command is refused.
    SetParaOptions(locked, rvpaoStyleProtect);
    SetPara(w, 0, locked);
    w.Select(0, 0);
    center->trigger();
    EXPECT_EQ(ParaAlignment(Para(w, 0)), rvaRight);

    // Read-only: unchanged.
    w.Edit()->setReadOnly(true);
    // Both paragraphs are still centred from above, so a left alignment here would show a write.
    SelectParas(w, 1, 2);
    left->trigger();
    EXPECT_EQ(ParaAlignment(Para(w, 1)), rvaCenter);
}

// The dialog opens on two paragraphs that differ in part. Values they share are shown, others stay
// blank, and a blank field must not overwrite anything on OK.
TEST(RvaPara, ParagraphDialogReadsAndWritesTheSelection)
{
    EditorWindow w;
    auto* para = w.Add<TrvActionParagraph>();
    ThreeParagraphs(w);
    w.Edit()->SetPageMargin(5);
    // The two agree on the left indent of 30 and the tab at 50. They differ in alignment, in line
    // spacing and in the tab at 100.
    QTextBlockFormat a, b;
    SetParaAlignment(a, rvaLeft);
    SetParaLeftIndent(a, 30);
    SetParaTabs(a, {{50, rvtaRight, QStringLiteral(".")}, {100, rvtaCenter, QString()}});
    SetParaAlignment(b, rvaCenter);
    SetParaLeftIndent(b, 30);
    SetParaLineSpacing(b, 12, rvlsLineHeightAtLeast);
    SetParaTabs(b, {{50, rvtaRight, QStringLiteral(".")}});
    SetPara(w, 0, a);
    SetPara(w, 1, b);

    // Left + centre: no alignment shown; at-least spacing: "Mehrfach" without value;
    // the common tab only; indents down to minus the margin.
    int alignment = 0;
    QString spacingChoice, spacingValue;
    int left = 0, leftMin = 0, tabs = 0;
    {
        ParaDialogSeam seam([&](TRVParagraphDialog* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Absatz"));
            alignment = d->AlignmentBox->currentIndex();
            spacingChoice = d->SpacingBox->currentText();
            spacingValue = d->SpacingValue->text();
            left = d->LeftSpin->value();
            // The spin box goes one below the lowest indent, so its minimum is -6 for a margin of
            // 5.
            leftMin = d->LeftSpin->minimum() + 1;
            tabs = d->TabList->count();
            widgetkit::SaveScreenshot(d->grab().toImage(), QStringLiteral("longtext-paragraph-dialog"));
        });
        SelectParas(w, 0, 1);
        para->trigger();
        EXPECT_EQ(seam.Shown, 1);
    }
    // An index of -1 is a combo box with nothing chosen.
    EXPECT_EQ(alignment, -1);
    EXPECT_EQ(spacingChoice, QStringLiteral("Mehrfach"));
    EXPECT_TRUE(spacingValue.isEmpty());
    EXPECT_EQ(left, 30);
    EXPECT_EQ(leftMin, -5);
    // Only the tab at 50 is in both paragraphs; the one at 100 belongs to the first alone.
    EXPECT_EQ(tabs, 1);
    // OK without choosing kept both alignments.
    EXPECT_EQ(ParaAlignment(Para(w, 0)), rvaLeft);
    EXPECT_EQ(ParaAlignment(Para(w, 1)), rvaCenter);

    // Values written: hanging first line, spacing "1,25", keep options, a tab set and one deleted.
    {
        ParaDialogSeam seam([&](TRVParagraphDialog* d) {
            d->AlignmentBox->setCurrentIndex(3);
            d->FirstSpin->setValue(12);
            // The amount is entered as a positive number; hanging turns the 12 into a first-line
            // indent of -12.
            d->HangingRadio->setChecked(true);
            d->RightSpin->setValue(10);
            d->BeforeSpin->setValue(6);
            d->AfterSpin->setValue(4);
            d->SpacingBox->setCurrentIndex(3);
            // The decimal comma is accepted, and the factor is stored in percent: 1,25 becomes
            // 125.
            d->SpacingValue->setText(QStringLiteral("1,25"));
            d->KeepLinesBox->setCheckState(Qt::Checked);
            d->KeepWithNextBox->setCheckState(Qt::Checked);
            d->TabPosition->setValue(100);
            d->TabCenter->setChecked(true);
            d->TabSet->click();
            // After the new tab is set the list holds 50 and 100, so row 0 is the older one.
            d->TabList->setCurrentRow(0);
            d->TabDelete->click();   // the tab at 50
        });
        // The selection made for the first dialog still stands, so both paragraphs are written.
        para->trigger();
    }
    for (int n : {0, 1}) {
        const QTextBlockFormat f = Para(w, n);
        EXPECT_EQ(ParaAlignment(f), rvaJustify) << n;
        EXPECT_EQ(ParaFirstIndent(f), -12) << n;
        EXPECT_EQ(ParaRightIndent(f), 10) << n;
        EXPECT_EQ(ParaSpaceBefore(f), 6) << n;
        EXPECT_EQ(ParaSpaceAfter(f), 4) << n;
        int value = 0;
        TRVLineSpacingType type = rvlsPercent;
        ParaLineSpacing(f, value, type);
        EXPECT_EQ(value, 125) << n;
        EXPECT_EQ(ParaOptions(f) & (rvpaoKeepLinesTogether | rvpaoKeepWithNext),
                  rvpaoKeepLinesTogether | rvpaoKeepWithNext)
            << n;
        EXPECT_EQ(ParaTabs(f), (QList<TRVTab>{{100, rvtaCenter, QString()}})) << n;
        // The left indent was not touched in the dialog and keeps its value.
        EXPECT_EQ(ParaLeftIndent(f), 30) << n;
    }

    // The spacing value is clamped ("1e9": ten lines); one that is no number leaves the spacing.
    for (const char* text : {"1e9", "abc"}) {
        ParaDialogSeam seam([&](TRVParagraphDialog* d) {
            d->SpacingBox->setCurrentIndex(3);
            d->SpacingValue->setText(QString::fromLatin1(text));
        });
        para->trigger();
        int value = 0;
        TRVLineSpacingType type = rvlsPercent;
        ParaLineSpacing(Para(w, 0), value, type);
        EXPECT_EQ(value, 1000) << text;
    }
}

// The first command takes its colour from the dialog, the second uses a preset colour and adds
// padding.
TEST(RvaPara, ParagraphColourAndPadding)
{
    EditorWindow w;
    auto* color = w.Add<TrvActionParaColor>();
    ThreeParagraphs(w);
    QTextBlockFormat f;
    SetParaBackColor(f, RGBToTColor(204, 255, 204));
    SetPara(w, 1, f);
    // The dialog starts at the caret's paragraph colour.
    QColor initial;
    // Stands in for the colour dialog: records the colour it would open with and answers yellow.
    SetColorDialogHook([&](const QColor& start) -> std::optional<QColor> {
        initial = start;
        return QColor(255, 255, 0);
    });
    color->UserInterface = rvacColorDialog;
    w.Select(Block(w, 1).position() + 1, Block(w, 1).position() + 1);
    color->trigger();
    // The hook refers to a local variable, so it is removed as soon as the command is done.
    SetColorDialogHook({});
    EXPECT_EQ(initial, QColor(204, 255, 204));
    EXPECT_EQ(ParaBackColor(Para(w, 1)), tcolor::clYellow);

    auto* padded = new TrvActionParaColorAndPadding(&w.Module);
    // With no user interface the command asks nothing and applies the colour set on the next line.
    padded->UserInterface = rvacNone;
    padded->SetColor(tcolor::clAqua);
    padded->Padding = {4, 4, 4, 4};
    // Padding counts only for the sides switched on, so four times 4 becomes 4, 0, 4, 0.
    padded->Sides = {true, false, true, false};
    w.Select(0, 0);
    padded->trigger();
    const QTextBlockFormat g = Para(w, 0);
    EXPECT_EQ(ParaBackColor(g), tcolor::clAqua);
    EXPECT_EQ(ParaPadding(g), (QList<int>{4, 0, 4, 0}));
    // The left indent grows from 0 to 4 along with the padding, while the space before stays at 0.
    EXPECT_EQ(ParaLeftIndent(g), 4);
    EXPECT_EQ(ParaSpaceBefore(g), 0);
}
