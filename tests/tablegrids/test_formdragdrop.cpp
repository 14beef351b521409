// Tests of a form's drag and drop helper: drops by kind, address lists, hooked controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include "tablegrids/formdragdrop.h"
#include "tablegrids/rowdrag.h"

namespace {

// A form with one edit; drops are sent at form points.
struct DropForm {
    QWidget form;
    QLineEdit* edit = new QLineEdit(&form);
    // Declared after the form, so the helper is destroyed before the form it was built on.
    std::unique_ptr<TIDragDrop> dd;
    QList<std::pair<QWidget*, QString>> texts;
    QList<TDropSetOtherStruct> drops;
    // Filled in step with drops: entry i is the control that received drop i.
    QList<QWidget*> dropControls;
    DropForm()
    {
        form.resize(300, 200);
        edit->setGeometry(10, 10, 100, 20);
        dd = std::make_unique<TIDragDrop>(&form);
        dd->OnDropText = [this](QWidget* c, const QString& t) { texts << std::make_pair(c, t); };
        dd->OnDropData = [this](QWidget* c, TDropSetOtherStruct& d) {
            drops << d;
            dropControls << c;
        };
        form.show();
    }
    // Delivers a drag enter and then a drop straight to the widget under the point, with no window
    // system involved. The return value is the drop's action, or IgnoreAction when the drop was
    // not accepted.
    Qt::DropAction Drop(const QMimeData& data, QPoint at)
    {
        // The edit covers x 10 to 109 and y 10 to 29, so (200, 150) reaches the form. (20, 15)
        // reaches the edit and becomes (10, 5) in its own coordinates.
        QWidget* receiver = edit->geometry().contains(at) ? static_cast<QWidget*>(edit) : &form;
        if (receiver == edit)
            at -= edit->pos();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(receiver, &enter);
        EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(receiver, &drop);
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }
};

} // namespace

TEST(FormDragDrop, DropsByKind)
{
    DropForm f;
    QMimeData files;
    files.setUrls({ QUrl::fromLocalFile("/tmp/a.pdf"), QUrl::fromLocalFile("/tmp/b.pdf") });
    // The drop is reported as ignored although OnDropData receives it, so a drag source does not
    // learn of a completed copy or move.
    EXPECT_EQ(f.Drop(files, { 200, 150 }), Qt::IgnoreAction);
    ASSERT_EQ(f.drops.size(), 1);
    EXPECT_EQ(f.drops[0].kind, 0);
    // Paths are joined by CR LF, with none after the last.
    EXPECT_EQ(f.drops[0].files, "/tmp/a.pdf\r\n/tmp/b.pdf");

    QMimeData text;
    text.setText("Schraube M8");
    f.Drop(text, { 200, 150 });
    EXPECT_TRUE(f.texts.isEmpty());   // the form itself
    f.Drop(text, { 20, 15 });
    ASSERT_EQ(f.texts.size(), 1);
    EXPECT_EQ(f.texts[0].first, f.edit);
    EXPECT_EQ(f.texts[0].second, "Schraube M8");
    // Plain text on a control goes to OnDropText alone; the count still stands at the one file
    // drop.
    EXPECT_EQ(f.drops.size(), 1);

    QMimeData link;
    link.setUrls({ QUrl("https://example.org/x") });
    f.Drop(link, { 200, 150 });
    ASSERT_EQ(f.drops.size(), 2);
    EXPECT_EQ(f.drops[1].kind, 1);
    EXPECT_EQ(f.drops[1].files, "https://example.org/x");

    QMimeData rtf;
    rtf.setData("text/rtf", "{\\rtf1 x}");
    rtf.setText("x");
    f.Drop(rtf, { 20, 15 });
    ASSERT_EQ(f.drops.size(), 3);
    EXPECT_EQ(f.drops[2].kind, 2);
    EXPECT_EQ(f.drops[2].rtf, "{\\rtf1 x}");
    EXPECT_EQ(f.drops[2].text, "x");
    EXPECT_EQ(f.dropControls[2], f.edit);

    TKVDragDropRecord r;
    r.SetTexts("eins", "zwei");
    QMimeData row;
    row.setText("Schraube M8");
    row.setData(DragDropMimeType(), r.ToBytes().left(64050));   // short data zero-padded
    f.Drop(row, { 200, 150 });
    ASSERT_EQ(f.drops.size(), 4);
    EXPECT_EQ(f.drops[3].kind, 3);
    EXPECT_EQ(f.drops[3].ownDrag, 0);
    EXPECT_EQ(f.drops[3].record.Text1(), "eins");
    // The cut falls before the second text, so "eins" survives and Text2 reads as empty.
    EXPECT_EQ(f.drops[3].record.Text2(), "");
    EXPECT_EQ(f.drops[3].text, "Schraube M8");
}

// A list of addresses carries no plain text, though Qt reads one from it.
TEST(FormDragDrop, AddressListOnAControlIsNoText)
{
    DropForm f;
    QMimeData files;
    files.setUrls({ QUrl::fromLocalFile("/srv/docs/a.pdf"), QUrl::fromLocalFile("/srv/docs/b.pdf") });
    // Qt offers the addresses as text too; without that this case would prove nothing.
    ASSERT_TRUE(files.hasText());
    f.Drop(files, { 20, 15 });
    EXPECT_TRUE(f.texts.isEmpty());
    ASSERT_EQ(f.drops.size(), 1);
    EXPECT_EQ(f.drops[0].kind, 0);
    EXPECT_EQ(f.dropControls[0], f.edit);
    EXPECT_EQ(f.drops[0].files, "/srv/docs/a.pdf\r\n/srv/docs/b.pdf");
    EXPECT_EQ(f.drops[0].text, "");

    QMimeData both;
    both.setUrls({ QUrl::fromLocalFile("/srv/docs/a.pdf") });
    both.setText("a.pdf");
    // With a text set explicitly, one drop calls both handlers, and the record carries the text as
    // well.
    f.Drop(both, { 20, 15 });
    ASSERT_EQ(f.texts.size(), 1);
    EXPECT_EQ(f.texts[0].second, "a.pdf");
    ASSERT_EQ(f.drops.size(), 2);
    EXPECT_EQ(f.drops[1].text, "a.pdf");
}

TEST(FormDragDrop, HookedControlsAndRelease)
{
    // Owned by hand, because the helper has to go before the form at the end.
    auto* form = new QWidget;
    auto* edit = new QLineEdit("Schraube", form);
    auto dd = std::make_unique<TIDragDrop>(edit);
    EXPECT_EQ(dd->DropForm(), form);
    dd->HookControlMouseUp(edit);
    // Hooked a second time on purpose: a repeated call has to leave the result unchanged.
    dd->HookControlMouseUp(edit);
    edit->setSelection(2, 3);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(edit, &up);
    QCoreApplication::processEvents();
    // Start 2 and length 3 give the pair (2, 5), whose second number is the end, one past the last
    // selected character.
    EXPECT_EQ(dd->HookedSelection(edit), qMakePair(2, 5));
    // Drags start only after the mouse left the threshold with the button down.
    EXPECT_FALSE(dd->StartRecordDrag(edit, QPoint(1, 1), TKVDragDropRecord()));
    EXPECT_FALSE(dd->StartDataSetDrag(edit, QPoint(1, 1), nullptr, "a", "b", {}));
    EXPECT_EQ(dd->FillResult(), 0);
    EXPECT_LE(dd->DragImage().width(), 200);
    EXPECT_EQ(dd->DragImage().height(), 20);
    dd.reset();
    // The hooked edit outlives the helper.
    QApplication::sendEvent(edit, &up);
    QCoreApplication::processEvents();
    // Deletes the edit too, as its child.
    delete form;
}

TEST(FormDragDrop, FileDragImageHasIconAndCaption)
{
    QPoint hot;
    // With an empty caption only the 32 by 32 icon is left.
    const QPixmap bare = CreateFileDragImage("/tmp/fehlt.pdf", "", hot);
    EXPECT_EQ(bare.size(), QSize(32, 32));
    const QPixmap image = CreateFileDragImage("/tmp/fehlt.pdf", "Angebot 2024.pdf", hot);
    EXPECT_GT(image.width(), 32);
    // The hot spot, returned by reference, is the right edge at half the icon's height: 16 of 32.
    EXPECT_EQ(hot, QPoint(image.width(), 16));
}
