// Tests of the HTML label: joined lines, auto size, hints, links and what they open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "foundation/htmllabel.h"
#include "foundation/messagebox.h"
#include "editcontrols/messageboxform.h"
#include "foundation/shellopen.h"
#include "shelljobs.h"
#include "platform/seams.h"
#include "support/testsupport.h"
#include "support/widgetkit.h"
#include "support/waits.h"

using namespace widgetkit;

namespace {
// A shown, auto-sized label of 300 pixels width with the given lines.
struct Label {
    // Declared before label, which takes it as its parent. The host deletes the label with itself,
    // so the raw pointer below needs no delete.
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    TSBHTM* label = new TSBHTM(host.get());
    explicit Label(const QStringList& lines)
    {
        // The width is fixed before the lines are set and Measure() comes last, so the height the
        // tests read belongs to these lines wrapped at the host's width.
        label->SetAlign(alTop);
        label->SetAutoSizing(true);
        label->resize(300, 10);
        label->SetLines(lines);
        ShowOffscreen(host.get(), QSize(300, 200));
        label->Measure();
    }
};

// The first point of the label that lies on a link; (-1, -1) when none does.
QPoint FindLink(const TSBHTM* label)
{
    // Goes through every pixel row by row, so the result is the topmost point on a link and the
    // leftmost one in that row. Callers check x for being at least 0 before they use it.
    for (int y = 0; y < label->height(); ++y)
        for (int x = 0; x < label->width(); ++x)
            if (!label->LinkAt(QPoint(x, y)).isEmpty())
                return QPoint(x, y);
    return QPoint(-1, -1);
}

struct Opened : ::testing::Test {
    // Collects targets in place of opening them. Take() returns what has come in and empties the
    // collection, so each call sees only what is new since the last one.
    OpenedTargets opened;
};
}

TEST(HtmlLabel, LinesJoinWithoutSeparator)
{
    Label two({ "a", "b" });
    EXPECT_EQ(two.label->DisplayText(), "ab");
    Label broken({ "a<br>b" });
    EXPECT_GT(broken.label->height(), two.label->height());
    // The label adds 6 pixels in all to the height of its text, which is why an empty label is 6
    // high.
    EXPECT_EQ(two.label->height(), two.label->TextSize().height() + 6);

    TSBHTM assigned;
    // Line ends inside the entries are dropped before joining, and the result is kept as a single
    // entry.
    assigned.SetHTMLText({ "a\r\n", "<b>b</b>\n" });
    EXPECT_EQ(assigned.HTMLText(), QStringList { "a<b>b</b>" });
}

TEST(HtmlLabel, AutoSizingOfAnEmptyTextAndItsReset)
{
    Label empty({});
    EXPECT_EQ(empty.label->height(), 6);
    Label text({ "Zeile<br>Zeile" });
    EXPECT_GT(text.label->height(), 6);
    // Switching auto sizing on again shrinks the label to the bare 6 pixels even though it was
    // already on. The text counts again only after Measure().
    text.label->SetAutoSizing(true);
    EXPECT_EQ(text.label->height(), 6);
    text.label->Measure();
    EXPECT_GT(text.label->height(), 6);

    TSBHTM side;
    side.SetAlign(alLeft);
    // With the horizontal type only the width follows the text, and the height of 50 stays as it
    // was set.
    side.SetAutoSizeType(asHorizontal);
    side.resize(200, 50);
    side.SetAutoSizing(true);
    EXPECT_EQ(side.width(), 6);
    EXPECT_EQ(side.height(), 50);
    side.SetLines({ "breit" });
    side.Measure();
    EXPECT_EQ(side.width(), side.TextSize().width() + 6);
}

TEST(HtmlLabel, BadTextsDoNotBreakIt)
{
    // Combines a null character, tags that are never closed and a link cut off inside its
    // attribute. The label must still measure some text.
    QString nul = QStringLiteral("a");
    nul += QChar(0);
    nul += QStringLiteral("<b>unclosed <font color=\"#FF0000\">rot<a href=\"http://x");
    Label bad({ nul });
    EXPECT_GT(bad.label->height(), 6);
    // A single word without any blank to break at, long enough to strain the layout.
    Label big({ QString(20000, QLatin1Char('x')) });
    EXPECT_GT(big.label->height(), 20);
}

TEST(HtmlLabel, HintTexts)
{
    // Line breaks in either letter case and the rule become CR LF, and other tags vanish while
    // their text stays.
    EXPECT_EQ(LabelHintText("a<BR>b<hr>c<br>d <b>fett</b>"), "a\r\nb\r\nc\r\nd fett");
    Label l({ "<b>Text</b> <a href=\"https://example.com/x\">Link</a>" });
    const QPoint onLink = FindLink(l.label);
    ASSERT_GE(onLink.x(), 0);
    // The link hint is off until it is asked for, so even a point on the link gives nothing here.
    EXPECT_TRUE(l.label->HintAt(onLink).isEmpty());
    l.label->SetShowLinkHint(true);
    QPoint at;
    EXPECT_EQ(l.label->HintAt(onLink, &at), "https://example.com/x");
    // The hint position is in screen coordinates, 10 pixels to the right of the point and 10 above
    // it.
    EXPECT_EQ(at, l.label->mapToGlobal(onLink + QPoint(10, -10)));
    l.label->SetShowTextHint(true, false);
    // The bottom left corner lies on no link, so the text of the label is shown without its tags.
    EXPECT_EQ(l.label->HintAt(QPoint(1, l.label->height() - 1)), "Text Link");
}

TEST(HtmlLabel, HoveredLinkIsNumberedInTextOrder)
{
    Label l({ "<a href=\"http://a\">erster</a> Text <a href=\"http://b\">zweiter <b>Link</b></a>" });
    QList<int> seen;
    for (int y = 0; y < l.label->height(); y += 2)
        for (int x = 0; x < l.label->width(); x += 2) {
            MouseMove(l.label, QPoint(x, y));
            const int hovered = l.label->HoverLink();
            const QString target = l.label->LinkAt(QPoint(x, y));
            // HoverLink must agree with LinkAt at each point: -1 beside the links, 0 for the first
            // and 1 for the second. The bold part inside the second link still counts as link 1.
            EXPECT_EQ(hovered, target.isEmpty() ? -1 : target == "http://a" ? 0 : 1);
            if (!seen.contains(hovered))
                seen << hovered;
        }
    // The order of finding depends on the layout, so the values are sorted. All three must occur,
    // or the loop above would have proved too little.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (QList<int> { -1, 0, 1 }));
    MouseLeave(l.label);
    EXPECT_EQ(l.label->HoverLink(), -1);
}

TEST_F(Opened, LinkTargetsAndWhatIsOpened)
{
    // The file prefix is recognised in any letter case and removed, leaving the Windows path. Web
    // and mail targets pass unchanged. Script, ftp, bare names and the Unix path are refused, and
    // a refused link does not call OnLinkClick either.
    struct Case {
        QString href;
        QString opened;   // empty: nothing opened, no event
    } cases[] = {
        { "https://example.com/a?b=1", "https://example.com/a?b=1" },
        { "FILE://C:\\Daten\\Liste.pdf", "C:\\Daten\\Liste.pdf" },
        { "mailto:info@example.com", "mailto:info@example.com" },
        { "javascript:alert(1)", "" },
        { "ftp://example.com/x", "" },
        { "Liste.pdf", "" },
        { "file:///bin/sh", "" },
    };
    for (const Case& c : cases) {
        opened.Take();
        // The word before the link keeps the point (1, 1) off the link for the checks at the end
        // of the loop.
        Label l({ QStringLiteral("vor <a href=\"%1\">Link</a> nach").arg(c.href) });
        int events = 0;
        l.label->OnLinkClick = [&](QObject*) { ++events; };
        const QPoint onLink = FindLink(l.label);
        ASSERT_GE(onLink.x(), 0) << c.href.toStdString();
        MouseMove(l.label, onLink);
        EXPECT_EQ(l.label->cursor().shape(), Qt::PointingHandCursor);
        MouseClick(l.label, onLink);
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(opened.Take().isEmpty()) << c.href.toStdString();
            EXPECT_EQ(events, 0) << c.href.toStdString();
        } else {
            EXPECT_EQ(opened.Take(), QStringList { c.opened });
            EXPECT_EQ(events, 1);
        }
        // Beside the link: nothing.
        MouseMove(l.label, QPoint(1, 1));
        EXPECT_NE(l.label->cursor().shape(), Qt::PointingHandCursor);
        MouseClick(l.label, QPoint(1, 1));
        EXPECT_TRUE(opened.Take().isEmpty());
    }
}

TEST_F(Opened, ShellOpenRemovesOnePairOfQuotes)
{
    // Two pairs of quotes lose only the outer one, so ""a b"" is opened as "a b" with quotes. A
    // text of just two quotes becomes empty, returns false and opens nothing.
    EXPECT_TRUE(ShellOpenFile("open", "\"\"a b\"\"", true));
    EXPECT_TRUE(ShellOpenFile("open", "c", false));
    EXPECT_FALSE(ShellOpenFile("open", "\"\"", true));
    EXPECT_EQ(opened.Take(), (QStringList { "\"a b\"", "c" }));
}

TEST_F(Opened, QuestionAnsweredByALinkIsNo)
{
    // Without a hook the real box appears, which this test needs in order to click in it.
    SetMessageBoxHook({});
    // Has to be queued before SBAskYesNo, which blocks until the box closes. The timer then runs
    // inside the box's own event loop.
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<TFSB_BOX*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // Closes the box if the click did not, so the test cannot hang. With the box as context
        // object the timer is dropped once the box is gone.
        QTimer::singleShot(widgetkit::kStateWaitMs, box, [box] { box->SetModalResult(mrOk); });   // a safety net
        const QPoint onLink = FindLink(box->TextLabel);
        ASSERT_GE(onLink.x(), 0);
        MouseClick(box->TextLabel, onLink);
        EXPECT_TRUE(box->LinkClicked());
    });
    EXPECT_FALSE(SBAskYesNo(QStringLiteral("Öffnen? <a href=\"file://C:\\Daten\\Liste.pdf\">Liste</a>")));
    EXPECT_EQ(opened.Take(), QStringList { "C:\\Daten\\Liste.pdf" });
}
