// Tests of the editor command framework: routines, texts, enabling, the shared control panel.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextTable>

#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvaeditactions.h"
#include "longtext/actions/rvafind.h"
#include "longtext/actions/rvahelpers.h"
#include "longtext/actions/rvamessages.h"
#include "rvatestkit.h"

using rvatest::EditorWindow;

// Known colours give their German name, the three system colours share "Auto", and a colour
// outside the table falls back to its decimal parts, so 1, 2, 3 reads "RGB(1,2,3)".
TEST(RvaRoutines, ColorNames)
{
    InitRVActions();
    const struct {
        TColor color;
        const char* name;
    } cases[] = {
        {tcolor::clBtnFace, "Auto"},        {tcolor::clWindowText, "Auto"},          {tcolor::clWindow, "Auto"},
        {tcolor::clNone, "Transparent"},    {RGBToTColor(255, 0, 0), "Rot"},         {RGBToTColor(0, 0, 0), "Schwarz"},
        {RGBToTColor(192, 192, 192), "Grau-25%"}, {RGBToTColor(255, 255, 255), "Weiss"},
        {RGBToTColor(1, 2, 3), "RGB(1,2,3)"}, {RGBToTColor(12, 34, 56), "RGB(12,34,56)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorName(c.color), QString::fromUtf8(c.name)) << c.name;
    // A colour added to the table needs a name as well, and both counts here change with it.
    EXPECT_EQ(RVAColorTable().size(), 40);
    EXPECT_EQ(RVAColorNames().size(), 40);
}

// The title loses its ampersands and one closing "...". Two dots alone stay, "..." leaves an empty
// title, and a doubled ampersand is dropped entirely instead of leaving one behind.
TEST(RvaRoutines, DialogTitles)
{
    const struct {
        const char* caption;
        const char* title;
    } cases[] = {{"&Öffnen...", "Öffnen"}, {"...", ""}, {"Speichern &Unter...", "Speichern Unter"},
                 {"&Ok", "Ok"}, {"..", ".."}, {"A&&B", "AB"}};
    for (const auto& c : cases)
        EXPECT_EQ(DialogTitleFromCaption(QString::fromUtf8(c.caption)), QString::fromUtf8(c.title)) << c.caption;
}

// The builders turn a bit mask of formats into the filter text and a parallel list of format
// codes. The second half of each pair goes the other way, from the index picked in the dialog to a
// format and a custom number.
TEST(RvaRoutines, FileFilters)
{
    InitRVActions();
    TRVAControlPanel panel;
    TRvHtmlImporter importer;
    unsigned all = 0;
    // One bit for each enum value, so the loop relies on the values between the two ends being
    // contiguous.
    for (int e = ffiRVF; e <= ffiHTML; ++e)
        all |= 1u << e;
    QList<int> formats;
    QString text;
    BuildOpenFilter(all, formats, text, QStringLiteral("A|*.a|B|*.b"));
    // Custom filters are coded as negative numbers counted from -1, so "A" is -1 and "B" is -2.
    // The built-in codes come in display order, which is why 4 stands before 2 and 3.
    EXPECT_EQ(formats, (QList<int>{0, 1, 4, 2, 3, -1, -2}));   // no HTML line without an importer
    panel.SetRVHTMLImporter(&importer);
    BuildOpenFilter(all, formats, text, QStringLiteral("A|*.a|B|*.b"));
    EXPECT_EQ(formats, (QList<int>{0, 1, 4, 2, 3, 6, -1, -2}));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Langtext-Dateien (*.rvf)|*.rvf|RichText Dateien (*.rtf)|*.rtf|")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("|A|*.a|B|*.b")));
    // Each entry is a description and a mask. Eight entries make 16 fields with 15 bars between
    // them, so a mismatch here would shift the picked index against the code list.
    EXPECT_EQ(CountChar(QLatin1Char('|'), text) + 1, 2 * formats.size());

    // Indexes count from 0. Index 6 holds -1 and gives custom filter 1. Indexes 8 and 9 lie past
    // the eight entries: they give format 7, with the custom number counting on from 0.
    const struct {
        int index, format, custom;
    } picks[] = {{0, ffiRVF, 0}, {2, ffiTextAuto, 0}, {6, ffiCustom, 1}, {7, ffiCustom, 2}, {8, 7, 0}, {9, 7, 1}};
    for (const auto& p : picks) {
        // No case expects -99, so an output that is never written fails the comparison.
        int format = -99, custom = -99;
        OpenFilterFormat(formats, p.index, format, custom);
        EXPECT_EQ(format, p.format) << p.index;
        EXPECT_EQ(custom, p.custom) << p.index;
    }

    unsigned save = 0;
    for (int e = ffeRVF; e <= ffeHTML; ++e)
        save |= 1u << e;
    BuildSaveFilter(save, formats, text, QStringLiteral("C|*.c"));
    EXPECT_EQ(formats, (QList<int>{0, 1, 2, 3, 5, 6, -1}));
    int format = 0, custom = 0;
    // Index 6 is the last of the seven entries and holds -1, hence the first custom filter.
    SaveFilterFormat(formats, 6, format, custom);
    EXPECT_EQ(format, ffeCustom);
    EXPECT_EQ(custom, 1);
    // RVFLocalizable off: the panel's own text.
    panel.SetRVFLocalizable(false);
    panel.SetRVFFilter(QStringLiteral("Eigen|*.x"));
    // An empty custom filter adds nothing, not even a separating bar.
    BuildSaveFilter(1u << ffeRVF, formats, text, QString());
    EXPECT_EQ(text, QStringLiteral("Eigen|*.x"));
}

// The text forms three items by format: "ab" at 0 to 2, bold "cd" at 2 to 4 and "ef" at 4 to 6.
// Each case gives selection ends and the item indexes they must map to. An end that only touches
// an item does not include it.
TEST(RvaRoutines, SelectedItemRangeFollowsTheItemEnds)
{
    InitRVActions();
    TLongTextEdit edit;
    QTextCursor c(edit.document());
    c.insertText(QStringLiteral("ab"));
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("cd"), bold);
    // The plain format is passed explicitly, because the cursor would otherwise go on in bold and
    // "cdef" would become one item.
    c.insertText(QStringLiteral("ef"), QTextCharFormat());

    const struct {
        int from, to, first, last;
    } cases[] = {
        {2, 4, 1, 1},   // exactly the bold item
        {1, 4, 0, 1},   // from inside "ab"
        {2, 5, 1, 2},   // into "ef"
        {3, 3, 1, 1},   // caret inside "cd"
        {2, 2, 0, 0},   // caret after "ab": the format before it
        {0, 0, 0, 0},   // caret at the paragraph start: the item after it
    };
    for (const auto& k : cases) {
        QTextCursor s(edit.document());
        s.setPosition(k.from);
        s.setPosition(k.to, QTextCursor::KeepAnchor);
        edit.setTextCursor(s);
        QList<TRVItem> items;
        int first = -1, last = -1;
        GetSelectedItemRange(&edit, items, first, last);
        // The list holds the items of the whole paragraph, whatever is selected; only the two
        // indexes follow the selection.
        EXPECT_EQ(items.size(), 3);
        EXPECT_EQ(first, k.first) << k.from << "-" << k.to;
        EXPECT_EQ(last, k.last) << k.from << "-" << k.to;
    }
    QTextCursor s(edit.document());
    s.setPosition(2);
    s.setPosition(4, QTextCursor::KeepAnchor);
    edit.setTextCursor(s);
    TRVItem item;
    ASSERT_TRUE(GetSingleSelectedItem(&edit, item));
    EXPECT_EQ(item.Format.fontWeight(), QFont::Bold);
    // The anchor stays at 2, so the selection now takes in the "e" and spans two items.
    s.setPosition(5, QTextCursor::KeepAnchor);
    edit.setTextCursor(s);
    EXPECT_FALSE(GetSingleSelectedItem(&edit, item));
}

namespace {

// Collects the texts of the walked items, stopping after `limit`.
class TCollect : public TrvAction {
public:
    using TrvAction::TrvAction;
    // The walk hands this through as a plain TRVWalkState and the overrides cast it back
    // unchecked, so a TCollect must be given this type of state.
    struct State : TRVWalkState {
        QStringList Seen;
        int Limit = 1000;
    };
    void ProcessItem(const TRVItem& item, TLongTextEdit* editor, TRVWalkState& state) override
    {
        auto& s = static_cast<State&>(state);
        // Position can index the plain text directly because toPlainText keeps one character for
        // each document position, table boundaries included. A table is recorded as a fixed mark
        // instead of its text.
        s.Seen << (item.Table ? QStringLiteral("[table]")
                              : editor->document()->toPlainText().mid(item.Position, item.Length));
    }
    // The walk is told to stop once Limit items are recorded; the default is far above what these
    // documents hold.
    bool ContinueItems(TRVWalkState& state) override
    {
        auto& s = static_cast<State&>(state);
        return s.Seen.size() < s.Limit;
    }
};

} // namespace

// Covers the order of the walk, its early stop, the empty range and cell selections, then the
// colour routines that work on selected cells.
TEST(RvaRoutines, ItemWalkVisitsCellsBeforeTheirTableAndSelectedCellsOnly)
{
    InitRVActions();
    TLongTextEdit edit;
    QTextCursor c(edit.document());
    c.insertText(QStringLiteral("vor"));
    QTextTable* table = c.insertTable(2, 2);
    const char* texts[] = {"a1", "b1", "a2", "b2"};
    // Fills row by row: i = 2 gives row 1, column 0, which is "a2".
    for (int i = 0; i < 4; ++i)
        QTextCursor(table->cellAt(i / 2, i % 2).firstCursorPosition()).insertText(QString::fromLatin1(texts[i]));
    TCollect walker(nullptr);
    // One list serves all the walks below, as the document is not edited until the second table is
    // inserted.
    const QList<TRVItem> items = DocumentItems(edit.document());
    TCollect::State all;
    walker.ForEachItem(items, &edit, 0, int(items.size()) - 1, all);
    EXPECT_EQ(all.Seen, (QStringList{"vor", "a1", "b1", "a2", "b2", "[table]"}));

    TCollect::State early;
    // "vor" and "a1" reach the limit, so the other three cells are skipped. Seen still ends with
    // three entries, one above the limit, because of the table.
    early.Limit = 2;
    walker.ForEachItem(items, &edit, 0, int(items.size()) - 1, early);
    EXPECT_EQ(early.Seen, (QStringList{"vor", "a1", "[table]"}));   // the table itself still comes

    TCollect::State none;
    // A first index above the last is an empty range, not an error.
    walker.ForEachItem(items, &edit, 1, 0, none);
    EXPECT_TRUE(none.Seen.isEmpty());

    // A selection of the right column walks those two cells only.
    QTextCursor s = table->cellAt(0, 1).firstCursorPosition();
    // Qt turns a selection across cells into a rectangle, so "a2" is left out although it lies
    // between "b1" and "b2" in the text.
    s.setPosition(table->cellAt(1, 1).lastCursorPosition().position(), QTextCursor::KeepAnchor);
    edit.setTextCursor(s);
    // The walk below is only meaningful if the editor holds a cell selection, so the test stops
    // here otherwise.
    ASSERT_TRUE(edit.textCursor().hasComplexSelection());
    TCollect::State cells;
    walker.ForEachItem(items, &edit, 0, int(items.size()) - 1, cells);
    // With cells selected, neither the text outside nor the table itself is reported, although the
    // range covers both.
    EXPECT_EQ(cells.Seen, (QStringList{"b1", "b2"}));

    // Cell colours: red, blue, blue are not common; blue, blue are.
    QTextTable* three = QTextCursor(edit.document()).insertTable(3, 1);
    const TColor colours[] = {RGBToTColor(255, 0, 0), RGBToTColor(0, 0, 255), RGBToTColor(0, 0, 255)};
    for (int r = 0; r < 3; ++r) {
        // format() returns a copy, so the changed format has to be set back on the cell.
        QTextTableCellFormat f = three->cellAt(r, 0).format().toTableCellFormat();
        f.setBackground(ToQColor(colours[r]));
        three->cellAt(r, 0).setFormat(f);
    }
    QTextCursor rows = three->cellAt(0, 0).firstCursorPosition();
    rows.setPosition(three->cellAt(2, 0).lastCursorPosition().position(), QTextCursor::KeepAnchor);
    edit.setTextCursor(rows);
    TColor common = 0;
    EXPECT_FALSE(GetCommonCellColor(&edit, three, common));
    // Without KeepAnchor this moves the anchor too, so a new selection starts at row 1 and the red
    // cell drops out.
    rows.setPosition(three->cellAt(1, 0).firstCursorPosition().position());
    rows.setPosition(three->cellAt(2, 0).lastCursorPosition().position(), QTextCursor::KeepAnchor);
    edit.setTextCursor(rows);
    ASSERT_TRUE(GetCommonCellColor(&edit, three, common));
    EXPECT_EQ(common, RGBToTColor(0, 0, 255));
    SetSelectedCellsColor(&edit, three, RGBToTColor(0, 255, 0));
    EXPECT_EQ(FromQColor(three->cellAt(2, 0).format().background().color()), RGBToTColor(0, 255, 0));
    // Two cells were coloured. If each were its own undo step, one of them would still be green in
    // the checks below.
    edit.undo();   // one undo step
    EXPECT_EQ(FromQColor(three->cellAt(1, 0).format().background().color()), RGBToTColor(0, 0, 255));
    EXPECT_EQ(FromQColor(three->cellAt(2, 0).format().background().color()), RGBToTColor(0, 0, 255));
}

// Texts are looked up by message number, and a refresh overwrites whatever was set by hand on an
// action that has one.
TEST(RvaFramework, TextsComeFromTheMessageTable)
{
    InitRVActions();
    QObject owner;
    auto* find = new TrvActionFind(&owner);
    EXPECT_EQ(find->text(), QStringLiteral("&Suchen..."));
    EXPECT_EQ(find->toolTip(), QStringLiteral("Suchen"));
    EXPECT_EQ(find->statusTip(), QStringLiteral("Sucht nach dem angegebenen Text im Dokument"));
    ApplyRVActionKey(find);
    EXPECT_EQ(find->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    // Made with 0, this action has no message of its own, so UpdateActionTexts leaves "Eigen"
    // alone while the "x" on the other one is replaced.
    auto* own = new TrvAction(&owner, 0);
    own->setText(QStringLiteral("Eigen"));
    find->setText(QStringLiteral("x"));
    UpdateActionTexts(&owner);
    EXPECT_EQ(own->text(), QStringLiteral("Eigen"));
    EXPECT_EQ(find->text(), QStringLiteral("&Suchen..."));
    // An unknown number gives an empty text instead of an error.
    EXPECT_EQ(RVAMessage(9999), QString());
    EXPECT_EQ(RVAMessage(221), QStringLiteral("Langtext-Format"));
    EXPECT_EQ(FindOwnedComponent<TrvActionFind>(&owner), find);
    // The search goes by type and gives null when the owner has no such action.
    EXPECT_EQ(FindOwnedComponent<TrvActionReplace>(&owner), nullptr);
}

// Every check comes after w.Settle(), which lets the actions catch up with the change before it.
TEST(RvaFramework, EnablingFollowsDisabledAndActionsEnabled)
{
    EditorWindow w;
    auto* all = w.Add<TrvActionSelectAll>();
    auto* find = w.Add<TrvActionFind>();
    w.Settle();
    EXPECT_TRUE(all->isEnabled());
    all->SetDisabled(true);
    w.Settle();
    EXPECT_FALSE(all->isEnabled());
    // The action's own switch is released first, so the next disabled result can only come from
    // the panel.
    all->SetDisabled(false);
    w.Panel->SetActionsEnabled(false);
    w.Settle();
    EXPECT_FALSE(all->isEnabled());
    EXPECT_FALSE(find->isEnabled());
    w.Panel->SetActionsEnabled(true);
    w.Settle();
    EXPECT_TRUE(find->isEnabled());

    // No editor: disabled.
    w.Line->setFocus();
    w.Settle();
    EXPECT_FALSE(all->isEnabled());
    // The panel's default control serves while the focus is elsewhere.
    w.Panel->SetDefaultControl(w.Edit());
    w.Settle();
    EXPECT_TRUE(all->isEnabled());
}

// Panels are views of one shared set of values. The test writes through one and reads through the
// other, then checks that no reference outlives its target.
TEST(RvaPanel, ValuesAreSharedAndReferencesFollowTheirComponents)
{
    InitRVActions();
    // On the heap, so that it can be deleted while the second panel lives on.
    auto* one = new TRVAControlPanel;
    TRVAControlPanel two;
    EXPECT_EQ(two.DialogFontName(), QStringLiteral("MS Sans Serif"));
    one->SetDialogFontName(QStringLiteral("Tahoma"));
    EXPECT_EQ(two.DialogFontName(), QStringLiteral("Tahoma"));
    EXPECT_EQ(two.SearchScope(), rvssAskUser);
    EXPECT_EQ(RVAFirstPageNumber(), 1);

    auto edit = std::make_unique<TLongTextEdit>();
    QColorDialog colours;
    TRVPrint print;
    TRvHtmlImporter importer;
    one->SetDefaultControl(edit.get());
    one->SetColorDialog(&colours);
    one->SetRVPrint(&print);
    two.SetRVHTMLImporter(&importer);
    EXPECT_EQ(two.DefaultControl(), edit.get());
    // Deleting either panel clears the shared references, even the importer set through the other
    // one. The referenced objects are not deleted with it: they belong to this test.
    delete one;
    EXPECT_EQ(two.DefaultControl(), nullptr);
    EXPECT_EQ(two.ColorDialog(), nullptr);
    EXPECT_EQ(two.RVPrint(), nullptr);
    EXPECT_EQ(two.RVHTMLImporter(), nullptr);

    two.SetDefaultControl(edit.get());
    // Here the editor goes first, and the panel must drop its pointer instead of keeping a
    // dangling one.
    edit.reset();
    EXPECT_EQ(two.DefaultControl(), nullptr);

    try {
        two.SetLanguage(QStringLiteral("English"));
        // Reached only if the setter did not throw.
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Invalid language: English");
    }
    // A rejected language leaves the current one in place.
    EXPECT_EQ(two.Language(), QStringLiteral("German"));
    EXPECT_NO_THROW(two.SetLanguage(QStringLiteral("German")));

    // Grid lines switched off keep their state; Loaded applies the stored style.
    two.SetTableGridStyle(Qt::SolidLine);
    EXPECT_EQ(TableGridLineStyle(), Qt::SolidLine);
    SetTableGridLineStyle(Qt::NoPen);
    two.SetTableGridStyle(Qt::DashLine);
    EXPECT_EQ(TableGridLineStyle(), Qt::NoPen);
    EXPECT_EQ(two.TableGridStyle(), Qt::DashLine);
    two.Loaded();
    EXPECT_EQ(TableGridLineStyle(), Qt::DashLine);
}

TEST(RvaPanel, HeaderFooterAndEvents)
{
    // Ending and starting again restores the defaults, so changes made by earlier tests in the
    // same process cannot show here.
    FinalizeRVActions();
    InitRVActions();
    const THFInfo& header = GetHeaderInfo();
    EXPECT_EQ(header.Text, QStringLiteral(" &p von &P &d"));
    EXPECT_EQ(header.Alignment, 2);
    EXPECT_TRUE(header.PrintOnFirstPage);
    EXPECT_EQ(header.Font.family(), QStringLiteral("Arial"));
    EXPECT_EQ(header.Font.pointSize(), 10);
    EXPECT_EQ(GetFooterInfo().Text, QString());
    // Repeated calls give the same object, so a reference to it can be kept and edited.
    EXPECT_EQ(&GetHeaderInfo(), &header);

    TRVAEvents& events = RVAEvents();
    TrvFileSaveFilter format = ffeRVF;
    int index = 0;
    EXPECT_FALSE(events.DoCustomFileOperation(nullptr, nullptr, QStringLiteral("a.rvf"), 0, format, index));
    // An exception from the handler must not escape; it counts as a failed operation.
    events.OnCustomFileOperation = [](TrvAction*, TLongTextEdit*, const QString&, int, TrvFileSaveFilter&, int&,
                                      bool&) { throw std::runtime_error("kaputt"); };
    EXPECT_FALSE(events.DoCustomFileOperation(nullptr, nullptr, QStringLiteral("a.rvf"), 0, format, index));
    // Succeeds for operations 0 and 1 and fails for 2, changing format and index each time, so the
    // checks can tell what is passed back.
    events.OnCustomFileOperation = [](TrvAction*, TLongTextEdit*, const QString&, int op, TrvFileSaveFilter& f,
                                      int& i, bool& success) {
        f = ffeRTF;
        i = 3;
        success = op != 2;
    };
    EXPECT_TRUE(events.DoCustomFileOperation(nullptr, nullptr, QStringLiteral("a.rvf"), 1, format, index));
    EXPECT_EQ(format, ffeRVF);   // copied back only when opening
    EXPECT_TRUE(events.DoCustomFileOperation(nullptr, nullptr, QStringLiteral("a.rvf"), 0, format, index));
    EXPECT_EQ(format, ffeRTF);
    EXPECT_EQ(index, 3);
    EXPECT_FALSE(events.DoCustomFileOperation(nullptr, nullptr, QStringLiteral("a.rvf"), 2, format, index));
    // Without a handler the style number is -1.
    EXPECT_EQ(events.DoStyleNeeded(nullptr, QTextCharFormat()), -1);
    events.OnStyleNeeded = [](TrvAction*, const QTextFormat&, int& no) { no = 4; };
    EXPECT_EQ(events.DoStyleNeeded(nullptr, QTextCharFormat()), 4);
    FinalizeRVActions();
    // RVAEvents() is called anew because the reference above belongs to the holder that has just
    // ended.
    EXPECT_FALSE(RVAEvents().OnStyleNeeded);   // a new holder after the end
    // Leaves the framework running for the tests that follow in this process.
    InitRVActions();
}
