// Long-text commands on special characters, colours, page breaks, item properties, background.
#include "longtext/actions/objectactions.h"

#include <QComboBox>
#include <QFormLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QVBoxLayout>

#include "longtext/actions/docitems.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvaformats.h"
#include "longtext/actions/rvahelpers.h"
#include "longtext/actions/rvamessages.h"
#include "longtext/actions/rvapara.h"
#include "longtext/actions/tabledialogs.h"
#include "longtext/editor/rvhyperlinkdialog.h"
#include "longtext/pictures/docpictures.h"
#include "editcontrols/textbox.h"

// ---- special characters ----

namespace {
// Both flags are switched together, but ShowsSpecialCharacters tests just ShowTabsAndSpaces, so
// that flag alone decides which way the next toggle goes.
constexpr auto kSpecialFlags = QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators;
}

bool ShowsSpecialCharacters(TLongTextEdit* editor)
{
    return editor && (editor->document()->defaultTextOption().flags() & QTextOption::ShowTabsAndSpaces);
}

TrvActionShowSpecialCharacters::TrvActionShowSpecialCharacters(QObject* parent) : TrvAction(parent, 202)
{
    setCheckable(true);
}

void TrvActionShowSpecialCharacters::RefreshState(QWidget* target)
{
    TrvAction::RefreshState(target);
    setChecked(ShowsSpecialCharacters(GetEditor(target)));
}

// Toggles through the document's default text option, so the characters are a matter of display
// and the text stays untouched. The check mark is then set from the document's actual state.
void TrvActionShowSpecialCharacters::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    if (!editor)
        return;
    QTextDocument* doc = editor->document();
    // Changing the option and marking the contents dirty is no edit, so the modified flag is
    // remembered here and put back afterwards.
    const bool wasModified = doc->isModified();
    QTextOption option = doc->defaultTextOption();
    option.setFlags(ShowsSpecialCharacters(editor) ? option.flags() & ~kSpecialFlags : option.flags() | kSpecialFlags);
    doc->setDefaultTextOption(option);
    // Marks the whole document for a new layout, since the option affects how every line is drawn.
    doc->markContentsDirty(0, doc->characterCount());
    doc->setModified(wasModified);
    editor->viewport()->update();
    setChecked(ShowsSpecialCharacters(editor));
}

// ---- document background ----

TColor EditorBackColor(TLongTextEdit* editor)
{
    // The colour lives in a dynamic property of the editor widget. A missing editor or a property
    // never set both give clNone.
    if (!editor)
        return tcolor::clNone;
    const QVariant v = editor->property("RVBackColor");
    return v.isValid() ? TColor(v.toInt()) : tcolor::clNone;
}

// Stores the colour and paints the viewport with it. clNone is stored unchanged but shown as
// clWindow, so EditorBackColor can still tell "no colour" from a chosen window colour.
void SetEditorBackColor(TLongTextEdit* editor, TColor color)
{
    if (!editor)
        return;
    editor->setProperty("RVBackColor", int(color));
    QPalette pal = editor->viewport()->palette();
    pal.setColor(QPalette::Base, ToQColor(color == tcolor::clNone ? tcolor::clWindow : color));
    editor->viewport()->setPalette(pal);
    editor->viewport()->setAutoFillBackground(true);
    editor->viewport()->update();
}

TrvActionColor::TrvActionColor(QObject* parent) : TrvActionCustomColor(parent, 72)
{
    SetColor(tcolor::clWindow);
}

TColor TrvActionColor::GetCurrentColor(TLongTextEdit* editor)
{
    // Maps "no colour" to clWindow, the colour that SetEditorBackColor shows for it.
    const TColor c = EditorBackColor(editor);
    return c == tcolor::clNone ? tcolor::clWindow : c;
}

void TrvActionColor::ApplyColor(TLongTextEdit* editor, int)
{
    if (!editor)
        return;
    SetEditorBackColor(editor, Color());
    // The background counts as a document change only for editors whose SaveBackground property is
    // true; for others it is a matter of display.
    if (editor->property("SaveBackground").toBool())
        editor->document()->setModified(true);
}

// ---- fill colour ----

namespace {

// Carried through one walk over the selection. The two First flags make the first text item and
// first paragraph set the reference values that later ones are compared with.
struct TFillWalk : TRVWalkState {
    bool FirstText = true, FirstPara = true;
    QTextBlock LastBlock;
};

} // namespace

TrvActionFillColor::TrvActionFillColor(QObject* parent) : TrvAction(parent, 74) {}

// Called for each item of the walk that ExecuteOn starts. It gathers the text colour per text item
// and the paragraph colour and padding per paragraph.
void TrvActionFillColor::ProcessItem(const TRVItem& item, TLongTextEdit* editor, TRVWalkState& state)
{
    // The cast is valid only because ExecuteOn passes a TFillWalk; any other state type here would
    // be undefined behaviour.
    auto& s = static_cast<TFillWalk&>(state);
    if (item.Kind == TRVItemKind::Text) {
        const TColor c = CharBackColor(item.Format);
        // The first text item supplies TextColor. A later item with another colour leaves that
        // value alone and just sets TextColorsDiffer, which keeps ExecuteOn from preselecting it.
        if (s.FirstText) {
            TextColor = c;
            TextColorFound = true;
            s.FirstText = false;
        } else if (c != TextColor) {
            TextColorsDiffer = true;
        }
    }
    const QTextBlock block = editor->document()->findBlock(item.Position);
    // Several items can lie in one paragraph. Remembering the last block means consecutive items
    // of the same paragraph are evaluated once.
    if (!block.isValid() || block == s.LastBlock)
        return;
    s.LastBlock = block;
    const QTextBlockFormat bf = block.blockFormat();
    const TColor pc = ParaBackColor(bf);
    const QList<int> padding = ParaPadding(bf);
    if (s.FirstPara) {
        ParaColor = pc;
        ParaColorFound = true;
        Padding = padding;
        PaddingSides = {true, true, true, true};
        s.FirstPara = false;
    } else if (pc != ParaColor) {
        ParaColorsDiffer = true;
        for (int i = 0; i < 4; ++i)
            if (padding.value(i) != Padding.value(i))
                PaddingSides[i] = false;
    }
}

// Collects the colours of the selection, offers the permitted targets in a dialog, preselects a
// target with its common colour, and applies the result to the target picked. The results are kept
// in members, so they must be reset before each run.
void TrvActionFillColor::ExecuteOn(QWidget* target)
{
    // 1. Reset.
    TextColor = ParaColor = tcolor::clNone;
    TextColorFound = ParaColorFound = TextColorsDiffer = ParaColorsDiffer = false;
    Padding = {0, 0, 0, 0};
    PaddingSides = {false, false, false, false};
    TLongTextEdit* editor = GetEditor(target);
    if (!editor)
        return;
    TRVFillColorDialog dialog(editor->window());
    dialog.ColorBox->SetColor(tcolor::clNone);
    dialog.ColorChosen = false;
    // 2. The selection.
    QList<TRVItem> items;
    // An empty range is the starting value, so the walk is skipped unless GetSelectedItemRange
    // reports a real one.
    int first = 0, last = -1;
    GetSelectedItemRange(editor, items, first, last);
    TFillWalk walk;
    if (first >= 0 && last >= first)
        ForEachItem(items, editor, first, last, walk);
    // 3. Text and paragraph entries.
    if (AllowApplyingTo & rvafcaText)
        dialog.AddEntry(RVAMessage(303), 4);
    if (AllowApplyingTo & rvafcaParagraph)
        dialog.AddEntry(RVAMessage(304), 3);
    int chosen = -1;
    // Stays clNone when the values differ or nothing was found; the dialog then opens with no
    // colour marked as chosen.
    TColor start = tcolor::clNone;
    // 4. Cell and table.
    QTextTable* table = CurrentTable(editor);
    int top = 0, left = 0, rows = 0, cols = 0;
    const bool selectedCells = table && SelectedCellBounds(editor, table, top, left, rows, cols);
    if (table) {
        if (selectedCells && (AllowApplyingTo & rvafcaCell)) {
            dialog.AddEntry(RVAMessage(306), 2);
            // Cells are preselected only while no cell is being edited. Otherwise the entry is
            // offered, but the text or paragraph choice below still applies.
            if (!CellBeingEdited(editor, table)) {
                TColor common = tcolor::clNone;
                if (GetCommonCellColor(editor, table, common))
                    start = common;
                chosen = 2;
            }
        }
        if (AllowApplyingTo & rvafcaTable) {
            dialog.AddEntry(RVAMessage(305), 1);
            if (!selectedCells) {
                start = TableProps(table).Color;
                // The table entry was added just now, so it is the last one. With text and
                // paragraph before it and no cells, Count() is 3 and the index is 2.
                chosen = dialog.Count() - 1;
            }
        }
    }
    // 5. Text or paragraph.
    if (chosen < 0) {
        // Text was added first, so its index is 0 whenever it is allowed.
        if (editor->textCursor().hasSelection() && (AllowApplyingTo & rvafcaText)) {
            chosen = 0;
            if (TextColorFound && !TextColorsDiffer)
                start = TextColor;
        } else if (AllowApplyingTo & rvafcaParagraph) {
            // The paragraph entry comes first if text is not allowed, giving index 0; after a text
            // entry it is 1.
            chosen = dialog.Codes().value(0) == 3 ? 0 : 1;
            if (ParaColorFound && !ParaColorsDiffer)
                start = ParaColor;
        }
    }
    // 6. Padding.
    dialog.SetPadding(Padding, PaddingSides);
    // 7. Shown.
    if (dialog.Count() == 0) {
        // No target is allowed, so there is nothing to choose from and the dialog is not shown.
        MessageBeep(0);
        return;
    }
    dialog.ColorBox->SetColor(start);
    dialog.ColorChosen = start != tcolor::clNone;
    if (chosen >= 0 && chosen < dialog.Count())
        dialog.ApplyTo->setCurrentIndex(chosen);
    dialog.AfterConstruction();
    // CanChange is asked after the dialog closes, right before the first change, so a read-only
    // editor can still display its colours.
    if (dialog.ShowModal() != mrOk || !editor->CanChange())
        return;
    const TColor color = dialog.ColorBox->Color();
    // The codes are those given to AddEntry: 1 table, 2 cells, 3 paragraphs, 4 text. Unlike list
    // indexes, they do not depend on which entries were allowed.
    switch (dialog.SelectedCode()) {
    case 1:
        if (table) {
            QTextCursor c = editor->textCursor();
            c.beginEditBlock();
            // Reads the full set of properties and replaces just the colour, so the table's other
            // settings are written back unchanged.
            TRVTableProps p = TableProps(table);
            p.Color = color;
            SetTableProps(table, p);
            c.endEditBlock();
        }
        break;
    case 2:
        if (table)
            SetSelectedCellsColor(editor, table, color);
        break;
    case 3: {
        // A temporary action does the work, so paragraph colours follow the same path as that
        // command. Padding and the sides it applies to are handed over with the colour.
        TrvActionParaColorAndPadding para(nullptr);
        para.SetControl(editor);
        para.UserInterface = rvacNone;
        para.SetColor(color);
        para.Padding = dialog.GetPadding();
        para.Sides = dialog.Sides;
        para.ExecuteOn(editor);
        break;
    }
    case 4: {
        // Same approach as for paragraphs, with the character background command and the colour
        // alone.
        TrvActionFontBackColor text(nullptr);
        text.SetControl(editor);
        text.UserInterface = rvacNone;
        text.SetColor(color);
        text.ExecuteOn(editor);
        break;
    }
    default:
        break;
    }
}

// ---- page breaks ----

TrvActionInsertPageBreak::TrvActionInsertPageBreak(QObject* parent) : TrvAction(parent, 76) {}

void TrvActionInsertPageBreak::RefreshState(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    // A page break is a property of the paragraph here, and the command is not offered while the
    // caret is inside a table.
    setEnabled(BaseEnabled() && editor && !editor->textCursor().currentTable());
}

void TrvActionInsertPageBreak::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    // The conditions are tested again because ExecuteOn can be called without a preceding
    // RefreshState.
    if (!editor || !editor->CanChange() || editor->textCursor().currentTable())
        return;
    QTextCursor c = editor->textCursor();
    c.beginEditBlock();
    QTextBlockFormat f = c.blockFormat();
    // Adds the flag with OR, so an existing break after the paragraph is kept.
    f.setPageBreakPolicy(f.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
    c.setBlockFormat(f);
    c.endEditBlock();
}

TrvActionRemovePageBreak::TrvActionRemovePageBreak(QObject* parent) : TrvAction(parent, 78) {}

void TrvActionRemovePageBreak::RefreshState(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    setEnabled(BaseEnabled() && editor && HasPageBreakBefore(editor->textCursor().blockFormat()));
}

void TrvActionRemovePageBreak::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    if (!editor || !editor->CanChange())
        return;
    QTextCursor c = editor->textCursor();
    QTextBlockFormat f = c.blockFormat();
    // Leaves before the edit block is opened, so a paragraph without a break is not touched.
    if (!HasPageBreakBefore(f))
        return;
    c.beginEditBlock();
    c.setBlockFormat(WithoutPageBreak(f));
    c.endEditBlock();
}

// ---- object properties ----

TrvActionItemProperties::TrvActionItemProperties(QObject* parent) : TrvAction(parent, 80) {}

// Enabled for a picture, a line or a table at the caret. With a selection the rule is stricter, so
// that the command clearly refers to one object.
void TrvActionItemProperties::RefreshState(QWidget* target)
{
    bool enabled = false;
    try {
        TLongTextEdit* editor = GetEditor(target);
        if (BaseEnabled() && editor) {
            const QTextCursor c = editor->textCursor();
            const TPictureItem picture = PictureAtCaret(editor);
            // A picture takes up one character: at position 20 the selection must run from 20 to
            // 21. For a table, a selection inside it must be a cell selection or stay within one
            // cell.
            if (c.hasSelection()) {
                // The selection must be exactly the current item.
                if (picture.IsValid())
                    enabled = c.selectionStart() == picture.Position && c.selectionEnd() == picture.Position + 1;
                else if (QTextTable* t = CurrentTable(editor))
                    enabled = !c.currentTable() || c.hasComplexSelection() || t->cellAt(c.anchor()) == t->cellAt(c.position());
                else
                    enabled = false;
            } else {
                enabled = picture.IsValid() || IsLineBlock(c.blockFormat()) || CurrentTable(editor);
            }
        }
    } catch (const std::exception&) {
        // asked at every idle step, where no box may open: a document it cannot read disables the action
        enabled = false;
    }
    setEnabled(enabled);
}

void TrvActionItemProperties::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    if (!editor)
        return;
    TfrmRVItemProp dialog(editor->window());
    // When the dialog finds nothing to show in the editor, it is not opened.
    if (!dialog.GetFromEditor(editor))
        return;
    dialog.AfterConstruction();
    if (dialog.ShowModal() == mrOk)
        dialog.ApplyToEditor(editor);
}

// ---- background ----

namespace {

// Holds a single colour button. The widgets have the dialog as parent and are deleted with it, so
// ColorBox is valid only during the dialog's lifetime.
class TRVBackgroundDialog : public TfrmRVBase {
public:
    explicit TRVBackgroundDialog(QWidget* parent) : TfrmRVBase(parent)
    {
        SetCaption(QStringLiteral("Hintergrund"));
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        ColorBox = new TRVColorButton(this);
        form->addRow(QStringLiteral("Farbe:"), ColorBox);
        layout->addLayout(form);
        AddOkCancel(layout);
    }
    TRVColorButton* ColorBox = nullptr;
};

} // namespace

TrvActionBackground::TrvActionBackground(QObject* parent) : TrvAction(parent, 82) {}

void TrvActionBackground::ExecuteOn(QWidget* target)
{
    TLongTextEdit* editor = GetEditor(target);
    if (!editor)
        return;
    TRVBackgroundDialog dialog(editor->window());
    dialog.ColorBox->SetColor(EditorBackColor(editor));
    dialog.AfterConstruction();
    if (dialog.ShowModal() != mrOk)
        return;
    // Uses the same storage as TrvActionColor, so both commands see each other's colour.
    // Cancelling returns earlier and changes nothing.
    SetEditorBackColor(editor, dialog.ColorBox->Color());
    if (editor->property("SaveBackground").toBool())
        editor->document()->setModified(true);
}
