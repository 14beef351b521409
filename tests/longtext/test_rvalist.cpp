// Tests of the list commands: numbering, bullets, levels and the list style gallery.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QListWidget>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include "longtext/actions/rvaformats.h"
#include "longtext/actions/rvalist.h"
#include "longtext/actions/rvalistgallery.h"
#include "longtext/actions/rvapara.h"
#include "picturetestkit.h"
#include "rvatestkit.h"
#include "support/widgetkit.h"
#include "support/waits.h"

using rvatest::EditorWindow;

namespace {

QTextBlock Block(EditorWindow& w, int n)
{
    return w.Edit()->document()->findBlockByNumber(n);
}

// Paragraphs "p0" ... "p<n-1>".
void Paragraphs(EditorWindow& w, int n)
{
    QStringList lines;
    for (int i = 0; i < n; ++i)
        lines << QStringLiteral("p%1").arg(i);
    w.Edit()->document()->setPlainText(lines.join(QLatin1Char('\n')));
    w.Settle();
}

void SelectParas(EditorWindow& w, int first, int last)
{
    w.Select(Block(w, first).position(), Block(w, last).position() + 1);
}

// The marker Qt shows for the paragraph ("" outside a list).
QString Marker(EditorWindow& w, int n)
{
    const QTextBlock b = Block(w, n);
    return b.textList() ? b.textList()->itemText(b) : QString();
}

const TRVListStyleSheet* Sheet(EditorWindow& w)
{
    return ListStyleSheet(w.Edit()->document());
}

// Answers the gallery with a tile and the restart switch.
struct GallerySeam {
    int Preselected[2] = {-1, -1};
    int PreselectedPage = -1;
    GallerySeam(int page, int tile, bool restart = false)
    {
        SetModalFormHook([=, this](TForm* f) -> std::optional<int> {
            auto* d = qobject_cast<TRVListGalleryDialog*>(f);
            if (!d)
                return std::nullopt;
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Nummerierung und Aufzählungszeichen"));
            PreselectedPage = d->Pages->currentIndex();
            Preselected[PreselectedPage] = d->Tiles[PreselectedPage]->currentRow();
            d->SelectTile(page, tile);
            if (page == 1 && tile == 8)
                widgetkit::SaveScreenshot(d->grab().toImage(), QStringLiteral("longtext-list-gallery"));
            (restart ? d->RestartRadio : d->ContinueRadio)->setChecked(true);
            return mrOk;
        });
    }
    ~GallerySeam() { SetModalFormHook({}); }
};

} // namespace

TEST(RvaList, NumberingContinuesOrStartsAnew)
{
    EditorWindow w;
    auto* numbering = w.Add<TrvActionParaNumbering>();
    EXPECT_EQ(numbering->text(), QStringLiteral("&Nummerierung"));
    Paragraphs(w, 8);
    SelectParas(w, 0, 2);
    numbering->trigger();
    EXPECT_EQ(Marker(w, 0), QStringLiteral("1."));
    EXPECT_EQ(Marker(w, 2), QStringLiteral("3."));
    ASSERT_NE(Sheet(w), nullptr);
    EXPECT_EQ(Sheet(w)->Styles.size(), 1);
    EXPECT_EQ(Sheet(w)->Styles.at(0).StyleName, QStringLiteral("2"));

    // The paragraph right below continues with 4.
    w.Select(Block(w, 3).position(), Block(w, 3).position());
    numbering->trigger();
    EXPECT_EQ(Marker(w, 3), QStringLiteral("4."));
    EXPECT_EQ(Sheet(w)->Styles.size(), 1);

    // A distant paragraph starts at 1 with a new style "2".
    QList<QTextFormat> added;
    RVAEvents().OnAddStyle = [&](TrvAction*, const QTextFormat& f) { added << f; };
    w.Select(Block(w, 6).position(), Block(w, 6).position());
    numbering->trigger();
    RVAEvents().OnAddStyle = nullptr;
    EXPECT_EQ(Marker(w, 6), QStringLiteral("1."));
    EXPECT_EQ(Sheet(w)->Styles.size(), 2);
    EXPECT_EQ(Sheet(w)->Styles.at(1).StyleName, QStringLiteral("2"));
    EXPECT_EQ(added.size(), 1);
    w.Settle();
    EXPECT_TRUE(numbering->isChecked());

    // Numbering again removes the list; the paragraph's own indents come back; one undo step.
    QTextDocument* doc = w.Edit()->document();
    numbering->trigger();
    EXPECT_EQ(Marker(w, 6), QString());
    doc->undo();
    EXPECT_EQ(Marker(w, 6), QStringLiteral("1."));
}

TEST(RvaList, BulletsSwitchAndLevels)
{
    EditorWindow w;
    auto* bullets = w.Add<TrvActionParaBullets>();
    auto* inc = w.Add<TrvActionIndentInc>();
    auto* dec = w.Add<TrvActionIndentDec>();
    Paragraphs(w, 4);
    // A paragraph's own indent waits while it is a list item.
    QTextBlockFormat own;
    SetParaLeftIndent(own, 30);
    QTextCursor(Block(w, 0)).setBlockFormat(own);

    // Bullet + plain selected: unchecked; executing bullets both.
    w.Select(0, 0);
    bullets->trigger();
    EXPECT_EQ(Block(w, 0).blockFormat().leftMargin(), 0);
    SelectParas(w, 0, 1);
    EXPECT_FALSE(bullets->isChecked());
    bullets->trigger();
    ASSERT_NE(Block(w, 1).textList(), nullptr);
    EXPECT_EQ(Block(w, 0).textList(), Block(w, 1).textList());
    EXPECT_EQ(Block(w, 0).textList()->format().style(), QTextListFormat::ListDisc);
    w.Settle();
    EXPECT_TRUE(bullets->isChecked());

    // Levels: the indent commands move list paragraphs, circles on level 1, squares on level 2.
    w.Select(Block(w, 1).position(), Block(w, 1).position());
    inc->trigger();
    EXPECT_EQ(BlockListLevel(Block(w, 1)), 1);
    EXPECT_EQ(Block(w, 1).textList()->format().style(), QTextListFormat::ListCircle);
    EXPECT_EQ(Block(w, 1).textList()->format().indent(), 3);
    inc->trigger();
    EXPECT_EQ(Block(w, 1).textList()->format().style(), QTextListFormat::ListSquare);
    dec->trigger();
    dec->trigger();
    dec->trigger();
    EXPECT_EQ(BlockListLevel(Block(w, 1)), 0);

    // Bullets twice removes the list; the own indent is back.
    SelectParas(w, 0, 1);
    bullets->trigger();
    EXPECT_EQ(Block(w, 0).textList(), nullptr);
    EXPECT_EQ(ParaLeftIndent(Block(w, 0).blockFormat()), 30);
    EXPECT_EQ(Block(w, 0).blockFormat().leftMargin(), 30);
    // The sheet keeps its style.
    EXPECT_EQ(Sheet(w)->Styles.size(), 1);
}

TEST(RvaList, GalleryChoosesAndTeachesTheSwitches)
{
    EditorWindow w;
    auto* list = w.Add<TrvActionParaList>();
    auto* bullets = w.Add<TrvActionParaBullets>();
    auto* numbering = w.Add<TrvActionParaNumbering>();
    EXPECT_EQ(list->text(), QStringLiteral("&Nummerierung und Aufzählungszeichen..."));
    Paragraphs(w, 6);

    // "a)" numbers alphabetically.
    {
        GallerySeam seam(1, 4);
        SelectParas(w, 0, 1);
        list->trigger();
    }
    EXPECT_EQ(Marker(w, 0), QStringLiteral("a)"));
    EXPECT_EQ(Marker(w, 1), QStringLiteral("b)"));
    // The switches learned it (every level numbered).
    EXPECT_EQ(numbering->ListLevels, GalleryStyle(1, 4).Levels);

    // The caret's list is preselected; "Neu beginnen" restarts.
    {
        GallerySeam seam(1, 4, true);
        w.Select(Block(w, 1).position(), Block(w, 1).position());
        list->trigger();
        EXPECT_EQ(seam.PreselectedPage, 1);
        EXPECT_EQ(seam.Preselected[1], 4);
    }
    EXPECT_EQ(Marker(w, 1), QStringLiteral("a)"));

    // "all ▪": the bullets switch applies ▪ from then on.
    {
        GallerySeam seam(0, 4);
        w.Select(Block(w, 3).position(), Block(w, 3).position());
        list->trigger();
    }
    EXPECT_EQ(Block(w, 3).textList()->format().style(), QTextListFormat::ListSquare);
    w.Select(Block(w, 5).position(), Block(w, 5).position());
    bullets->trigger();
    EXPECT_EQ(Block(w, 5).textList()->format().style(), QTextListFormat::ListSquare);

    // "1. / •" changes no switch.
    const QList<TRVListLevel> before = numbering->ListLevels;
    const QList<TRVListLevel> bulletsBefore = bullets->ListLevels;
    {
        GallerySeam seam(1, 8);
        w.Select(Block(w, 4).position(), Block(w, 4).position());
        list->trigger();
    }
    EXPECT_EQ(Marker(w, 4), QStringLiteral("1."));
    EXPECT_EQ(numbering->ListLevels, before);
    EXPECT_EQ(bullets->ListLevels, bulletsBefore);

    // "Ohne" removes the list.
    {
        GallerySeam seam(0, 0);
        list->trigger();
    }
    EXPECT_EQ(Marker(w, 4), QString());
}

// The gallery from the keys: a tile clicked, then Alt+O takes it and Alt+A ("Abbrechen")
// leaves the paragraphs as they were; the switches' letters are the gallery's own.
TEST(RvaList, GalleryOkAndCancelByAltLetter)
{
    const struct {
        Qt::Key letter;
        QString marker;
    } cases[] = {{Qt::Key_O, QStringLiteral("a)")}, {Qt::Key_A, QString()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.letter).toString().toStdString());
        EditorWindow w;
        auto* list = w.Add<TrvActionParaList>();
        Paragraphs(w, 2);
        SelectParas(w, 0, 1);
        QStringList buttons;
        picturetestkit::AnswerForm<TRVListGalleryDialog>([&](TRVListGalleryDialog* d) {
            d->activateWindow();
            (void)QTest::qWaitForWindowActive(d, widgetkit::kStateWaitMs);
            for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
                if (b->isVisible() && !b->text().isEmpty())
                    buttons << b->text();
            QTest::mouseClick(d->Pages->tabBar(), Qt::LeftButton, {}, d->Pages->tabBar()->tabRect(1).center());
            QListWidget* tiles = d->Tiles[1];
            QTest::mouseClick(tiles->viewport(), Qt::LeftButton, {}, tiles->visualItemRect(tiles->item(4)).center());
            widgetkit::ProcessEvents();
            QTest::keyClick(d->windowHandle(), c.letter, Qt::AltModifier);
            // a letter presses its button as a click shown briefly
            (void)QTest::qWaitFor([d] { return !d->isVisible(); }, widgetkit::kStateWaitMs);
        });
        list->trigger();
        SetModalFormHook({});
        EXPECT_EQ(Marker(w, 0), c.marker);
        EXPECT_EQ(Marker(w, 1), c.marker.isEmpty() ? QString() : QStringLiteral("b)"));
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{"&Abbrechen", "&OK", "Neu &beginnen", "Nummerierung &fortsetzen"}));
    }
}
