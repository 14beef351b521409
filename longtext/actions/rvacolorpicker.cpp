// The colour pop-up of the long-text colour commands.
#include "longtext/actions/rvacolorpicker.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QCursor>
#include <QGridLayout>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvahelpers.h"
#include "longtext/actions/rvamessages.h"
#include "longtext/actions/rvasysdialogs.h"

namespace {

// Builds and runs the pop-up that lets a user pick one colour. The constructor lays out the
// buttons, and each choice ends in Finish, which stores the colour, hides the frame and emits
// Closed. Dismissing the pop-up reaches the same place through closeEvent, with chosen = false.
// Two flags steer this: done_ lets only the first result through, and inDialog_ keeps a close
// during the colour dialog from counting as a cancel.
QIcon Swatch(TColor c)
{
    QPixmap pm(14, 14);
    pm.fill(ToQColor(c));
    QPainter p(&pm);
    p.setPen(Qt::darkGray);
    p.drawRect(0, 0, 13, 13);
    return QIcon(pm);
}

} // namespace

TRVColorPicker::TRVColorPicker(QWidget* parent) : QFrame(parent, Qt::Popup)
{
    // Closing only hides the frame; whoever created it, or its parent, still has to delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    auto wide = [this, layout](const QString& text) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setAutoRaise(true);
        layout->addWidget(b);
        return b;
    };
    AutoButton = wide(RVAMessage(242));
    // Reads auto_ at the click, so a later SetAutoColor takes effect; the table buttons below
    // capture their fixed colour by value.
    connect(AutoButton, &QToolButton::clicked, this, [this] { Choose(auto_); });
    TransparentButton = wide(RVAMessage(241));
    connect(TransparentButton, &QToolButton::clicked, this, [this] { Choose(tcolor::clNone); });
    auto* grid = new QGridLayout;
    grid->setSpacing(1);
    const QList<TColor>& table = RVAColorTable();
    for (int i = 0; i < table.size(); ++i) {
        auto* b = new QToolButton(this);
        const TColor c = table.at(i);
        b->setIcon(Swatch(c));
        b->setToolTip(RVAColorNames().value(i));
        b->setAutoRaise(true);
        b->setCheckable(true);
        connect(b, &QToolButton::clicked, this, [this, c] { Choose(c); });
        // Eight to a row: index 10 lands in row 1, column 2.
        grid->addWidget(b, i / 8, i % 8);
        buttons_ << b;
    }
    layout->addLayout(grid);
    MoreButton = wide(QStringLiteral("Weitere Farben..."));
    connect(MoreButton, &QToolButton::clicked, this, &TRVColorPicker::MoreColors);
    // Needs AutoButton to exist already, as it hides that button until a caller supplies an
    // automatic colour.
    SetAutoColor(tcolor::clNone);
}

void TRVColorPicker::SetAutoColor(TColor c)
{
    auto_ = c;
    AutoButton->setVisible(c != tcolor::clNone);
}

// Buttons and table share their index. A colour outside the table leaves every button unchecked
// but is still kept as the current one.
void TRVColorPicker::SetColor(TColor c)
{
    color_ = c;
    const QList<TColor>& table = RVAColorTable();
    for (int i = 0; i < buttons_.size(); ++i)
        buttons_.at(i)->setChecked(table.at(i) == c);
}

// Null for an index outside the table.
QToolButton* TRVColorPicker::ColorButton(int index) const
{
    return buttons_.value(index);
}

void TRVColorPicker::Popup(QWidget* callerControl)
{
    adjustSize();
    move(callerControl ? callerControl->mapToGlobal(QPoint(0, 0)) : QCursor::pos());
    show();
}

void TRVColorPicker::Choose(TColor c)
{
    Finish(true, c);
}

void TRVColorPicker::MoreColors()
{
    // Set before hiding, so that a close event arriving while the dialog runs does not report a
    // cancel ahead of the dialog's result.
    inDialog_ = true;
    hide();
    // clNone is no colour the dialog could start from, so white stands in.
    const TColor start = color_ == tcolor::clNone ? tcolor::clWhite : color_;
    const std::optional<QColor> chosen = ExecuteColorDialog(RVASettings().ColorDialog, ToQColor(start), nullptr);
    inDialog_ = false;
    Finish(chosen.has_value(), chosen ? FromQColor(*chosen) : color_);
}

void TRVColorPicker::Finish(bool chosen, TColor c)
{
    if (done_)
        return;
    // Set before hide and the signal, so that a re-entrant call cannot emit Closed twice. Nothing
    // resets it: one picker object reports one result.
    done_ = true;
    if (chosen)
        color_ = c;
    hide();
    Q_EMIT Closed(chosen, c);
}

void TRVColorPicker::closeEvent(QCloseEvent* event)
{
    QFrame::closeEvent(event);
    if (!inDialog_)
        Finish(false, color_);
}
