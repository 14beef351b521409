// Tests of the column chooser: entries, checks and widths, saving layouts, the list printer mode.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QSlider>

#include "foundation/classregistry.h"
#include "foundation/messagebox.h"
#include "platform/db/memtable.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "tablegrids/colselector.h"
#include "tablegrids/columnlayout.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/gridcolumns.h"
#include "uikit/flatcontrols.h"

using namespace db;
using dbgrids::TColumn;

namespace {

// A grid of ARTN, MENGE ("/bMenge"), a slide column TEXT, a column kept out
// (Tag -1) and PREIS; the chooser's show runs `scenario` through the form seam.
struct ChooserGrid {
    // The table stands before the source and the grid because members are destroyed in reverse:
    // the grid goes first, while what it reads from still exists.
    MemTable table{QList<FieldDef>{{"ARTN", FieldType::String, 10, false},
                                   {"MENGE", FieldType::Integer, 0, false},
                                   {"TEXT", FieldType::String, 40, false},
                                   {"INTERN", FieldType::String, 10, false},
                                   {"PREIS", FieldType::Float, 0, false}}};
    DataSource source{&table};
    TI_DBGrid grid;
    std::function<void(TFColSelectFrm*)> prepare;   // before it shows
    std::function<void(TFColSelectFrm*)> scenario;
    int result = -1;
    bool opened = false;
    ChooserGrid()
    {
        RegisterColumnChooser();
        table.Open();
        table.Append();
        table.Post();
        grid.setObjectName("ListGrid");
        grid.SetDataSource(&source);
        for (const QString& n : {"ARTN", "MENGE", "TEXT", "INTERN", "PREIS"})
            grid.Columns()->Add()->SetFieldName(n);
        grid.Columns()->Items(0)->Title()->SetCaption("Artikel");
        grid.Columns()->Items(1)->Title()->SetCaption("/bMenge");
        grid.Columns()->Items(3)->SetTag(-1);
        grid.Columns()->Items(4)->Title()->SetCaption("Preis");
        grid.SlideFieldNames = QStringList{"TEXT"};
        widgetkit::ShowOffscreen(&grid, QSize(600, 200));
        // Takes the place of the modal loop: the chooser is prepared, shown, driven by `scenario`
        // and hidden, and its ModalResult is handed back to the code that opened it. Any other
        // form is cancelled at once, so an unexpected one cannot hold up the test.
        SetModalFormHook([this](TForm* form) -> std::optional<int> {
            auto* chooser = qobject_cast<TFColSelectFrm*>(form);
            if (!chooser)
                return mrCancel;
            opened = true;
            // Runs before the show so that a changed font is in place when the dialog is first
            // shown.
            if (prepare)
                prepare(chooser);
            chooser->show();
            widgetkit::ProcessEvents();
            EXPECT_EQ(TColSelectBase::Open(), chooser);
            if (scenario)
                scenario(chooser);
            chooser->hide();
            return chooser->ModalResult();
        });
    }
    ~ChooserGrid()
    {
        // The hook holds `this`; left set, the next modal form would call into a destroyed
        // fixture.
        SetModalFormHook({});
        UnregisterClass(&TFColSelectFrm::staticMetaObject);
    }
    QStringList Texts(TFColSelectFrm* c)
    {
        QStringList texts;
        for (int i = 0; i < c->Lb->count(); ++i)
            texts << c->Lb->item(i)->text();
        return texts;
    }
    // Selects the entry by a click and toggles its check with the space bar.
    void Toggle(TFColSelectFrm* c, int row)
    {
        // The click lands in the middle of the row and is meant to select only: a click that also
        // toggled would be undone by the space bar.
        widgetkit::MouseClick(c->Lb->viewport(), c->Lb->visualItemRect(c->Lb->item(row)).center());
        widgetkit::KeyClick(c->Lb, Qt::Key_Space);
    }
    void Click(QWidget* w) { widgetkit::MouseClick(w, w->rect().center()); }
};

} // namespace

// List rows and grid columns differ: TEXT and INTERN are left out, so rows 0, 1 and 2 stand for
// columns 0, 1 and 4. The steps build on each other, each using the checks, selection and order
// the one before left behind.
TEST(ColumnChooser, EntriesChecksAndWidths)
{
    ChooserGrid g;
    g.scenario = [&](TFColSelectFrm* c) {
        EXPECT_EQ(c->windowTitle(), "Spalten auswählen");
        EXPECT_EQ(g.Texts(c), QStringList({"Artikel", "Menge", "Preis"}));
        EXPECT_EQ(c->Lb->currentRow(), 0);
        EXPECT_EQ(c->CurrentColumn(), g.grid.Columns()->Items(0));
        EXPECT_EQ(c->wc->maximum(), 300);                     // without auto-size
        EXPECT_EQ(c->lbpixel->text(), QString::number(g.grid.Columns()->Items(0)->Width()) + " Punkte");

        g.Toggle(c, 2);                                      // Preis off: two stay checked
        EXPECT_EQ(c->Lb->item(2)->checkState(), Qt::Unchecked);
        EXPECT_FALSE(g.grid.Columns()->Items(4)->Visible());
        EXPECT_EQ(c->lbpixel->text(), "Versteckt");
        EXPECT_FALSE(c->wc->isEnabled());
        // Artikel and Menge are the last two shown. Hiding Menge would leave one column, so its
        // check comes back and the column stays visible. The click still makes Menge the current
        // entry for the steps below.
        g.Toggle(c, 1);                                      // the second-last is refused
        EXPECT_EQ(c->Lb->item(1)->checkState(), Qt::Checked);
        EXPECT_TRUE(g.grid.Columns()->Items(1)->Visible());

        // width by the buttons, alignment by the lists
        TColumn* menge = g.grid.Columns()->Items(1);
        const int width = menge->Width();
        // Two clicks wider and one narrower, by one each: width + 2 - 1 = width + 1.
        g.Click(c->finc);
        g.Click(c->finc);
        g.Click(c->fdec);
        EXPECT_EQ(menge->Width(), width + 1);
        EXPECT_EQ(c->lbpixel->text(), QString::number(width + 1) + " Punkte");
        // Setting the index from code does not emit activated, the signal of a user's choice, so
        // it is emitted by hand.
        c->ald->setCurrentIndex(1);
        Q_EMIT c->ald->activated(1);
        EXPECT_EQ(menge->Alignment(), Qt::AlignRight);

        // lines by the check boxes
        EXPECT_TRUE(HasOpt(g.grid.Options(), dgColLines));
        g.Click(c->chcolsl);
        EXPECT_FALSE(HasOpt(g.grid.Options(), dgColLines));

        // Menge one down: it trades places with Preis
        g.Click(c->fbottom);
        EXPECT_EQ(g.Texts(c), QStringList({"Artikel", "Preis", "Menge"}));
        EXPECT_EQ(c->Lb->currentRow(), 2);
        // In the grid Menge goes from 1 to 4, not to 2, as the move passes over the two columns
        // the list leaves out. Preis takes its place at 1 and, now in list row 1, is still
        // unchecked.
        EXPECT_EQ(g.grid.Columns()->Items(4)->FieldName(), "MENGE");
        EXPECT_EQ(c->Lb->item(1)->checkState(), Qt::Unchecked);
        g.Click(c->bclose);
    };
    OpenColumnChooser(&g.grid, QString(), false);
    EXPECT_TRUE(g.opened);
    EXPECT_FALSE(TColSelectBase::Open());
}

TEST(ColumnChooser, SaveWritesBothFiles)
{
    ChooserGrid g;
    g.grid.SetOptions((g.grid.Options() | Opt(dgColLines) | Opt(dgAutoSize)) & ~Opt(dgRowLines));
    g.scenario = [&](TFColSelectFrm* c) {
        EXPECT_LE(c->wc->maximum(), 600);                    // auto-size: the room of the columns
        g.Click(c->bsave);
        EXPECT_EQ(c->ModalResult(), mrCancel);
    };
    const QString file = dbgrids::GetLayoutFileName(&g.grid, false);
    OpenColumnChooser(&g.grid, "ListGrid", false);
    EXPECT_EQ(testsupport::ReadFile(dbgrids::LayoutOptionsFileName(file)), "1\r\n0\r\nARTN\r\n1\r\n");
    EXPECT_TRUE(QFile::exists(file));

    // Esc closes without applying; "Layout laden" brings the saved layout back
    g.scenario = [&](TFColSelectFrm* c) {
        g.Toggle(c, 2);
        widgetkit::KeyClick(c->Lb, Qt::Key_Escape);
        EXPECT_EQ(c->ModalResult(), mrCancel);
        EXPECT_FALSE(TFColSelectFrm::ApplyFlag);
    };
    OpenColumnChooser(&g.grid, QString(), false);
    g.grid.SetOptions(g.grid.Options() & ~Opt(dgAutoSize));
    g.grid.Columns()->Items(0)->SetWidth(77);
    g.grid.Columns()->SaveLayoutToFile(file);
    // A width other than the saved one, so 77 afterwards can only come from the file.
    g.grid.Columns()->Items(0)->SetWidth(31);
    g.scenario = [&](TFColSelectFrm* c) { g.Click(c->bload); };
    OpenColumnChooser(&g.grid, QString(), false);
    EXPECT_EQ(g.grid.Columns()->Items(0)->Width(), 77);
}

// The captions of the chooser show whole on one line, also in a larger font: each button and
// check box is as wide as its text, inside the dialog and clear of the others.
TEST(ColumnChooser, CaptionsShowWhole)
{
    for (int pixels : {0, 18}) {
        SCOPED_TRACE(pixels ? "font of " + std::to_string(pixels) + " pixels" : std::string("default font"));
        ChooserGrid g;
        g.prepare = [&](TFColSelectFrm* c) {
            if (!pixels)
                return;
            QFont font = c->font();
            font.setPixelSize(pixels);
            c->setFont(font);
        };
        g.scenario = [&](TFColSelectFrm* c) {
            const struct {
                QWidget* control;
                QString caption;
                int inset;   // what the control's frame or check box takes of its width
            } controls[] = {
                {c->fequal, c->fequal->Caption(), 4},     {c->bsave, c->bsave->Caption(), 4},
                {c->bload, c->bload->Caption(), 4},       {c->bclose, c->bclose->Caption(), 4},
                {c->chcolsl, c->chcolsl->Caption(), 18},  {c->scrowsl, c->scrowsl->Caption(), 18},
                {c->scautosize, c->scautosize->Caption(), 18},
            };
            EXPECT_EQ(c->fequal->Caption(), "Alle Spalten gleich");
            EXPECT_EQ(c->bsave->Caption(), "Layout &sichern");
            EXPECT_EQ(c->bload->Caption(), "Layout &laden");
            EXPECT_EQ(c->bclose->Caption(), "Schl&ießen");
            QList<QRect> places;
            for (const auto& k : controls) {
                SCOPED_TRACE(k.caption.toStdString());
                // With TextShowMnemonic the ampersand takes no width: "Layout &sichern" is
                // measured as "Layout sichern".
                const QSize text =
                    QFontMetrics(k.control->font()).size(Qt::TextSingleLine | Qt::TextShowMnemonic, k.caption);
                // A check box 118 wide, for example, leaves 118 - 18 = 100 for its text.
                EXPECT_GE(k.control->width() - k.inset, text.width());
                EXPECT_GE(k.control->height(), text.height());
                // Mapped into the dialog's coordinates, since controls with different parents
                // could not be compared by their own positions.
                const QRect place(k.control->mapTo(c, QPoint(0, 0)), k.control->size());
                EXPECT_TRUE(c->rect().contains(place));
                // Compared with the places before it, so the seven controls make 21 pairs, each
                // checked once.
                for (const QRect& other : places)
                    EXPECT_FALSE(place.intersects(other));
                places << place;
            }
            EXPECT_FALSE(c->Lb->geometry().intersects(c->fpx->geometry()));
            g.Click(c->bclose);
        };
        OpenColumnChooser(&g.grid, QString(), false);
        // The expectations above run only when the chooser opens; without this check a chooser
        // that never came would pass.
        EXPECT_TRUE(g.opened);
    }
}

TEST(ColumnChooser, ListPrinterModeAndGridOpening)
{
    ChooserGrid g;
    g.scenario = [&](TFColSelectFrm* c) {
        EXPECT_TRUE(c->bsave->isHidden());
        EXPECT_TRUE(c->bload->isHidden());
        EXPECT_TRUE(c->fpx->isHidden());
        EXPECT_FALSE(c->bclose->isHidden());
    };
    OpenColumnChooser(&g.grid, QString(), true);
    EXPECT_TRUE(g.opened);

    // a grid whose columns are all kept out opens an empty chooser
    for (int i = 0; i < g.grid.Columns()->Count(); ++i)
        g.grid.Columns()->Items(i)->SetTag(-1);
    // Still true from the first opening, so it is cleared to make the last check count.
    g.opened = false;
    // With no entries there is no current column; the buttons are clicked all the same to run
    // their handlers on an empty list.
    g.scenario = [&](TFColSelectFrm* c) {
        EXPECT_EQ(c->Lb->count(), 0);
        EXPECT_EQ(c->CurrentColumn(), nullptr);
        g.Click(c->fequal);
        g.Click(c->fbottom);
        g.Click(c->bclose);
    };
    g.grid.UseCustomizeDialog = true;
    // Row 0 holds the titles, and IndicatorOffset skips the indicator column when there is one, so
    // the click hits the first data column's title.
    const QPoint title = g.grid.CellRect(g.grid.IndicatorOffset(), 0).center();
    widgetkit::MouseClick(g.grid.viewport(), title, Qt::RightButton);
    EXPECT_TRUE(g.opened);
}
