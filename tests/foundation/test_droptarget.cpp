// Tests of the text drop target: formats and droppers, drop effects, bad blocks, freed controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "foundation/droptarget.h"

namespace {

// A form with two edits as droppers, one read-only, and room beside them.
struct Form {
    QWidget owner;
    QWidget form;
    // The initialisers use &form and &owner, and members are set up in the order of their
    // declaration, so both widgets must stay declared above these pointers.
    QLineEdit* edit = new QLineEdit(&form);
    QLineEdit* locked = new QLineEdit(&form);
    TDMTextTarget* target = new TDMTextTarget(&owner);
    // What the custom drop handler received, in order: text, kind and position.
    QList<std::tuple<QString, int, QPoint>> custom;
    Form()
    {
        form.resize(300, 200);
        // The edits cover y 10 to 29 and 50 to 69, both from x 10 to 109. The tests rely on this:
        // (20, 15) hits the first, (20, 55) the read-only one, and (200, 150) neither.
        edit->setGeometry(10, 10, 100, 20);
        locked->setGeometry(10, 50, 100, 20);
        locked->setReadOnly(true);
        locked->setText("fest");
        target->AddDropper(edit);
        target->AddDropper(locked);
        target->SetAcceptorControl(&form);
        // The handler keeps this object's address, so a Form must not be copied or moved.
        target->OnCustomDrop = [this](const QString& t, int k, const QPoint& p) {
            custom << std::make_tuple(t, k, p);
            return true;
        };
        form.show();
    }
    // Enter and drop at a point of the form; answers the drop's action.
    Qt::DropAction Drop(const QMimeData& data, QPoint at, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction,
                        Qt::KeyboardModifiers keys = Qt::NoModifier, Qt::DropAction* entered = nullptr)
    {
        // sendEvent delivers to exactly the widget it is given, so the search for the widget under
        // the point is done here.
        QWidget* receiver = &form;
        for (QLineEdit* e : { edit, locked })
            if (e && e->geometry().contains(at)) {
                // The position is made relative to the edit, as its events expect. The loop then
                // goes on with the shifted point, which cannot match again: a hit in the first
                // edit leaves y at 0 to 19, and the second starts at 50. Keep that in mind when
                // changing the geometry.
                receiver = e;
                at -= e->pos();
            }
        QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(receiver, &enter);
        // The drop is sent even if entering was refused, so a test sees the answer to both events
        // separately.
        if (entered)
            *entered = enter.isAccepted() ? enter.dropAction() : Qt::IgnoreAction;
        QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(receiver, &drop);
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }
};

QMimeData* TextAndLink(const QString& text, const QString& url)
{
    // The caller owns the result. With an empty text no text format is set at all, which leaves a
    // pure link.
    auto* data = new QMimeData;
    if (!text.isEmpty())
        data->setText(text);
    data->setData("text/uri-list", (url + "\r\n").toUtf8());
    return data;
}

} // namespace

TEST(TextDropTarget, FormatsAndDroppers)
{
    Form f;
    const QPoint onEdit(20, 15), onLocked(20, 55), beside(200, 150);
    QMimeData files;
    files.setUrls({ QUrl::fromLocalFile("/tmp/a.pdf") });
    // Before any call of SetAcceptedFormats, a list of files is refused and plain text is taken.
    EXPECT_EQ(f.Drop(files, onEdit), Qt::IgnoreAction);
    QMimeData text;
    text.setText("Schraube M8");
    EXPECT_EQ(f.Drop(text, onEdit), Qt::MoveAction);
    EXPECT_EQ(f.edit->text(), "Schraube M8");
    EXPECT_EQ(f.target->LastText(), "Schraube M8");

    f.target->SetAcceptedFormats(9);
    std::unique_ptr<QMimeData> both(TextAndLink("Schraube M8 Katalog", "https://example.org/x"));
    std::unique_ptr<QMimeData> link(TextAndLink("", "https://example.org/x"));
    // With text and link both on offer the text wins; the link is used only when it comes alone,
    // and then without its line end. Either way the new text replaces what the edit held.
    f.Drop(*both, onEdit);
    EXPECT_EQ(f.edit->text(), "Schraube M8 Katalog");
    f.Drop(*link, onEdit);
    EXPECT_EQ(f.edit->text(), "https://example.org/x");

    // a drop nobody takes is not accepted: a source that moves its data keeps it
    EXPECT_EQ(f.Drop(text, onLocked), Qt::IgnoreAction);
    EXPECT_EQ(f.locked->text(), "fest");
    // A read-only dropper ends the matter: its refusal is not passed on to the custom drop.
    EXPECT_TRUE(f.custom.isEmpty());
    f.Drop(text, beside);
    ASSERT_EQ(f.custom.size(), 1);
    EXPECT_EQ(std::get<0>(f.custom.first()), "Schraube M8");
    EXPECT_EQ(std::get<1>(f.custom.first()), 3);
    // The event carries a position inside the form, but the handler gets it in screen coordinates.
    EXPECT_EQ(std::get<2>(f.custom.first()), f.form.mapToGlobal(beside));

    f.target->SetAcceptedFormats(16);
    EXPECT_EQ(f.Drop(files, beside), Qt::MoveAction);
    // A file arrives as a plain local path, not as a URL, and with kind 4 where text had kind 3.
    EXPECT_EQ(std::get<0>(f.custom.last()), "/tmp/a.pdf");
    EXPECT_EQ(std::get<1>(f.custom.last()), 4);

    // a custom drop that does not take the text, or refuses it as it is dragged in
    f.target->SetAcceptedFormats(8);
    f.target->OnCustomDrop = [](const QString&, int, const QPoint&) { return false; };
    EXPECT_EQ(f.Drop(text, beside), Qt::IgnoreAction);
    f.target->OnCanTake = [](const QMimeData* data) { return !data->text().contains('\t'); };
    QMimeData cells;
    cells.setText("Schraube\tM8");
    // Set to the opposite of the expected result, so the check below proves that Drop wrote it.
    Qt::DropAction entered = Qt::MoveAction;
    EXPECT_EQ(f.Drop(cells, beside, Qt::CopyAction | Qt::MoveAction, Qt::NoModifier, &entered), Qt::IgnoreAction);
    EXPECT_EQ(entered, Qt::IgnoreAction);
    f.target->OnCustomDrop = [&f](const QString& t, int k, const QPoint& p) {
        f.custom << std::make_tuple(t, k, p);
        return true;
    };
    // OnCanTake is still installed; this text has no tab, so the same filter lets it through.
    EXPECT_EQ(f.Drop(text, beside, Qt::CopyAction | Qt::MoveAction, Qt::NoModifier, &entered), Qt::MoveAction);
    EXPECT_EQ(entered, Qt::MoveAction);
    EXPECT_EQ(std::get<0>(f.custom.last()), "Schraube M8");
}

TEST(TextDropTarget, EffectFollowsKeysAndAllowedActions)
{
    // Without keys the first allowed action of move, copy, link is chosen. Ctrl asks for copy,
    // Shift for move, both for link. A key whose action the source does not allow gives no drop
    // rather than a substitute: Shift with only copy allowed is ignored.
    const struct {
        Qt::DropActions allowed;
        Qt::KeyboardModifiers keys;
        Qt::DropAction effect;
    } cases[] = {
        { Qt::CopyAction | Qt::MoveAction, Qt::NoModifier, Qt::MoveAction },
        { Qt::CopyAction | Qt::LinkAction, Qt::NoModifier, Qt::CopyAction },
        { Qt::LinkAction, Qt::NoModifier, Qt::LinkAction },
        { Qt::CopyAction | Qt::MoveAction, Qt::ControlModifier, Qt::CopyAction },
        { Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier, Qt::MoveAction },
        { Qt::CopyAction | Qt::MoveAction, Qt::ControlModifier | Qt::ShiftModifier, Qt::IgnoreAction },
        { Qt::LinkAction, Qt::ControlModifier | Qt::ShiftModifier, Qt::LinkAction },
        { Qt::CopyAction, Qt::ShiftModifier, Qt::IgnoreAction },
    };
    Form f;
    QMimeData text;
    text.setText("x");
    for (const auto& c : cases) {
        Qt::DropAction entered = Qt::IgnoreAction;
        // The point lies beside the edits, where the custom handler accepts whatever comes, so
        // only keys and allowed actions decide. Entering and dropping must agree.
        EXPECT_EQ(f.Drop(text, { 200, 150 }, c.allowed, c.keys, &entered), c.effect) << int(c.allowed) << " " << int(c.keys);
        EXPECT_EQ(entered, c.effect);
    }
}

TEST(TextDropTarget, BadBlocksAndFreedControls)
{
    Form f;
    QMimeData nul;
    // The length is given because a plain literal would end at the NUL. The target itself cuts the
    // text there, leaving "ab".
    nul.setData("text/plain", QByteArray("ab\0cd", 5));
    f.Drop(nul, { 20, 15 });
    EXPECT_EQ(f.edit->text(), "ab");
    QMimeData huge;
    // 2 << 20 is 2 MB, too much for the target; the edit keeps its former text.
    huge.setData("text/plain", QByteArray(2 << 20, 'x'));
    EXPECT_EQ(f.Drop(huge, { 20, 15 }), Qt::IgnoreAction);
    EXPECT_EQ(f.edit->text(), "ab");

    // A second target of the same owner cannot take the form.
    TDMTextTarget other(&f.owner);
    other.SetAcceptorControl(&f.form);
    EXPECT_EQ(other.AcceptorControl(), nullptr);

    auto* acceptor = new QWidget;
    TDMTextTarget target(nullptr);
    target.SetAcceptorControl(acceptor);
    // The control goes first here, so the target has to forget it by itself.
    delete acceptor;
    EXPECT_EQ(target.AcceptorControl(), nullptr);
    delete f.edit;
    // Drop skips a null edit, so the same point now reaches the form. The custom drop getting "y"
    // shows that the freed dropper is no longer considered.
    f.edit = nullptr;
    QMimeData text;
    text.setText("y");
    f.Drop(text, { 20, 15 });
    EXPECT_EQ(std::get<0>(f.custom.last()), "y");
}
