// Long-text editor's toolbar: buttons, font boxes and their states.
#include "longtext/editor/rvtoolbar.h"

#include <QApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <span>

#include "editcontrols/popupwindow.h"
#include "foundation/apperrors.h"
#include "foundation/formsetup.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "longtext/actions/rvaction.h"
#include "longtext/actions/rvactionsresource.h"
#include "longtext/actions/rvatext.h"
#include "longtext/actions/tabledialogs.h"
#include "longtext/actions/tableactions.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/editor/rvapopupmenu.h"
#include "uikit/flatbutton.h"
#include "uikit/flatcontrols.h"
#include "uikit/oxmenu.h"
#include "editcontrols/textbox.h"

namespace {

constexpr int kMenuRowHeight = 21;
constexpr int kFormatRowHeight = 27;
constexpr int kEditRowHeight = 29;

// Makes a strip of fixed height with a gapless horizontal layout. The constructor and
// MoveFontPanel cast that layout to QHBoxLayout, so its type must stay.
QWidget* Row(QWidget* parent, const char* name, int height)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    w->setFixedHeight(height);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return w;
}

TFlatButton* MakeMenuButton(QWidget* parent, const char* name, const QString& caption, int left)
{
    auto* b = new TFlatButton(parent);
    b->setObjectName(QLatin1String(name));
    b->SetCaption(caption);
    // Placed by coordinates, since the menu row has no layout; ApplyOptions later moves the
    // buttons between the SavedLeft positions.
    b->setGeometry(left, 1, 81, 18);
    return b;
}

using Id = TRVActionId;

constexpr Id kFileMenu[] = {Id::New, Id::Open, Id::Save, Id::SaveAs, Id::Export};
constexpr Id kExtraMenu[] = {Id::InsertPageBreak, Id::RemovePageBreak, Id::ItemProperties, Id::SelectAll,
                             Id::Find, Id::FindNext, Id::Replace, Id::CharCase};
constexpr Id kInsertMenu[] = {Id::InsertFile, Id::InsertPicture, Id::InsertHLine, Id::InsertHyperlink,
                              Id::InsertSymbol, Id::PasteSpecial};

// The tool-bar rows' commands in order.
constexpr Id kFontRow[] = {Id::FontBold, Id::FontItalic, Id::FontUnderline, Id::FontStrikeout,
                           Id::FontShrinkOnePoint, Id::FontGrowOnePoint, Id::FontColor, Id::FontBackColor,
                           Id::AlignLeft, Id::AlignCenter, Id::AlignRight, Id::AlignJustify, Id::ParaBullets,
                           Id::ParaNumbering, Id::IndentDec, Id::IndentInc, Id::ParaColor, Id::SpellCheck};
constexpr Id kEditRow[] = {Id::Undo, Id::Redo, Id::Cut, Id::Copy, Id::Paste, Id::InsertHyperlink, Id::InsertPicture};
constexpr Id kTableRow[] = {Id::InsertTable, Id::TableInsertRowsAbove, Id::TableInsertRowsBelow,
                            Id::TableInsertColLeft, Id::TableInsertColRight, Id::TableDeleteRows,
                            Id::TableDeleteCols, Id::TableMergeCells, Id::TableSplitCells, Id::TableCellLeftBorder,
                            Id::TableCellRightBorder, Id::TableCellTopBorder, Id::TableCellBottomBorder,
                            Id::TableCellAllBorders, Id::TableCellNoBorders, Id::TableDeleteTable};

bool Bit(quint16 options, int bit) { return (options >> bit) & 1; }

// A tool-bar button that shows when it has the focus (reached by Tab; a click
// leaves the focus where it was): a dotted frame inside its edge. Enter runs it, as Space does.
class TToolBarButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    // The base draws first; otherwise the button face would cover the focus mark.
    void paintEvent(QPaintEvent* e) override
    {
        QToolButton::paintEvent(e);
        if (!hasFocus())
            return;
        QPainter p(this);
        DrawFocusMark(p, this);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        // Enter on the number pad carries KeypadModifier, so that one is tolerated while Ctrl,
        // Shift or Alt pass the key on. Ignoring auto-repeat makes a held key run the command
        // once.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
            !(e->modifiers() & ~Qt::KeypadModifier) && !e->isAutoRepeat()) {
            e->accept();
            click();
            return;
        }
        QToolButton::keyPressEvent(e);
    }
};

// Enter in a box: the box first closes its open list, then `back` runs in place of the
// box's move to the next control.
class TEnterBack : public QObject {
public:
    // The filter is a child of its box and dies with it. The caller still has to install it.
    TEnterBack(TDCComboBox* box, std::function<void()> back) : QObject(box), box_(box), back_(std::move(back)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != box_ || event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) || key->isAutoRepeat())
            return false;
        // Calling event() directly does not pass through event filters, so this filter is not
        // entered again. Taking the item may run handlers that delete the box, and this filter
        // with it; after that neither box_ nor back_ may be touched.
        if (box_->IsOpen()) {
            QPointer<TDCComboBox> guard(box_);
            static_cast<QObject*>(box_)->event(event);   // the list's item is taken
            if (!guard)
                return true;
        }
        // Returning true swallows the key, so the box does not also make its own move to the next
        // control.
        back_();
        return true;
    }

private:
    TDCComboBox* box_;
    std::function<void()> back_;
};

} // namespace

// ---- font-name box ----

TFontNameBox::TFontNameBox(QWidget* parent) : TDCComboBox(parent) {}

// Plain letters, digits and spaces go to the type-ahead search; Shift is allowed, Ctrl and Alt are
// not. The check for exactly one character is what lets FontNameKeyDown read at(0) without
// testing. Other keys, such as the arrows, keep the box's behaviour.
void TFontNameBox::keyPressEvent(QKeyEvent* e)
{
    if (OnKeyDown && e->text().size() == 1 && (e->text().at(0).isLetterOrNumber() || e->text().at(0) == u' ') &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        OnKeyDown(e);
        return;
    }
    TDCComboBox::keyPressEvent(e);
}

// ---- tool bar ----

TFToolbar::TFToolbar(QWidget* owner) : TForm(owner)
{
    SetName(QStringLiteral("TFToolbar"));
    SetBorderStyle(bsNone);
    // Makes the form an embedded child widget instead of a window of its own.
    setWindowFlags(Qt::Widget);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(713, 77);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PMainMenu = new QWidget(this);
    PMainMenu->setObjectName(QStringLiteral("PMainMenu"));
    PMainMenu->setFixedHeight(kMenuRowHeight);
    Main_File = MakeMenuButton(PMainMenu, "Main_File", QStringLiteral("Datei"), SavedLeft[0]);
    Main_Extra = MakeMenuButton(PMainMenu, "Main_Extra", QStringLiteral("Spezial"), SavedLeft[1]);
    Main_Insert = MakeMenuButton(PMainMenu, "Main_Insert", QStringLiteral("Einfügen"), SavedLeft[2]);
    layout->addWidget(PMainMenu);

    PtopC = Row(this, "PtopC", kFormatRowHeight);
    TBToolbarFontA = Row(PtopC, "TBToolbarFontA", kFormatRowHeight);
    PFont = Row(PtopC, "PFont", kFormatRowHeight);
    PFont->layout()->setContentsMargins(2, 2, 2, 2);
    PFont->layout()->setSpacing(2);
    FontName = new TFontNameBox(PFont);
    FontName->setObjectName(QStringLiteral("FontName"));
    FontName->SetStyle(csDropDownList);
    FontName->setFixedWidth(121);
    FontName->DropDownWidth = 210;
    FontName->DropDownCount = 16;
    FontName->AutoHistory = false;
    FontSize = new TDCComboBox(PFont);
    FontSize->setObjectName(QStringLiteral("FontSize"));
    FontSize->setFixedWidth(48);
    FontSize->AutoHistory = false;
    FontSize->SetItems({"5", "7", "8", "9", "10", "12", "14", "16", "18", "24", "36", "72"});
    fsTextBlock = new TFlatSpeedButton(PFont);
    fsTextBlock->setObjectName(QStringLiteral("fsTextBlock"));
    fsTextBlock->SetCaption(QStringLiteral("Text"));
    fsTextBlock->setFixedSize(40, 21);
    PFont->layout()->addWidget(FontName);
    PFont->layout()->addWidget(FontSize);
    PFont->layout()->addWidget(fsTextBlock);
    PtopC->layout()->addWidget(TBToolbarFontA);
    PtopC->layout()->addWidget(PFont);
    // The stretch takes the spare width and keeps the bars at the left. It must stay the last
    // item, which is why MoveFontPanel inserts at a position instead of appending.
    static_cast<QHBoxLayout*>(PtopC->layout())->addStretch(1);
    layout->addWidget(PtopC);

    PUndo_Edit_Table = Row(this, "PUndo_Edit_Table", kEditRowHeight);
    TBToolbarEdit = Row(PUndo_Edit_Table, "TBToolbarEdit", kEditRowHeight);
    TBToolbarTables = Row(PUndo_Edit_Table, "TBToolbarTables", kEditRowHeight);
    TBXItemSmartTable = new TToolBarButton(TBToolbarTables);
    TBXItemSmartTable->setObjectName(QStringLiteral("TBXItemSmartTable"));
    TBXItemSmartTable->setToolTip(QStringLiteral("Tabelle schnell einfügen"));
    TBXItemSmartTable->setText(QStringLiteral("#"));
    TBXItemSmartTable->setAutoRaise(true);
    TBXItemSmartTable->setFixedSize(23, 22);
    TBToolbarTables->layout()->addWidget(TBXItemSmartTable);
    PUndo_Edit_Table->layout()->addWidget(TBToolbarEdit);
    PUndo_Edit_Table->layout()->addWidget(TBToolbarTables);
    static_cast<QHBoxLayout*>(PUndo_Edit_Table->layout())->addStretch(1);
    layout->addWidget(PUndo_Edit_Table);
    layout->addStretch(1);

    MPOP = new ToxPopupMenu(this);
    MPOP->setObjectName(QStringLiteral("MPOP"));
    MPOP->SetOwnerDraw(false);
    MPOP->SetFont({QFont(QStringLiteral("Tahoma"), 8), tcolor::clWindowText});
    MPOP->SetOptions(OxmSet(oxmCustomFont) | OxmSet(oxmBanner) | OxmSet(oxmBackground) | OxmSet(oxmMultiLine));
    MPOP->SetCaption(QStringLiteral("Text bearbeiten"));
    MPOP->SetColor(TColor(0x0080FF));
    MPOP->Banner().SetColor(TColor(0x808080));
    MPOP->Banner().SetGradient(tcolor::clWhite);
    MPOP->Banner().SetVertical(true);
    MPOP->Banner().SetFont({QFont(QStringLiteral("Arial"), 8), tcolor::clWhite});
    MPOP->Background().SetStyle(oxmHorzGradient);
    MPOP->Background().SetGradient(TColor(0xFFFBF0));
    // One menu serves all three main buttons. The click handler below records which button was
    // pressed, and the entries are built just before the menu opens.
    connect(MPOP, &QMenu::aboutToShow, this, [this] { MPOPPopup(MPOP); });
    for (TFlatButton* b : {Main_File, Main_Extra, Main_Insert}) {
        b->SetPopupMenu(MPOP);
        b->OnBeforeClick = [this](QObject* sender, bool& clicked) { Main_FileBeforeClick(sender, clicked); };
    }

    // buttons_ holds one button per command, so a command may stand in one row only. A second
    // entry would replace the first in the map and leave that button hidden and without a command.
    const std::pair<QWidget*, std::span<const Id>> rows[] = {
        {TBToolbarFontA, kFontRow}, {TBToolbarEdit, kEditRow}, {TBToolbarTables, kTableRow}};
    for (const auto& [bar, row] : rows) {
        for (const Id id : row) {
            auto* b = new TToolBarButton(bar);
            b->setObjectName(QStringLiteral("f_") + RVActionName(id));
            b->setAutoRaise(true);
            b->setFixedSize(23, 22);
            b->setIconSize(QSize(16, 16));
            // A button starts hidden and without an action. BindButtons shows it once its command
            // exists, if wanted_ still asks for it.
            b->setVisible(false);
            bar->layout()->addWidget(b);
            buttons_.insert(id, b);
            wanted_.insert(id, true);
        }
    }

    // The keys reach "#" where it stands: after the edit row, before the table buttons.
    QWidget::setTabOrder(buttons_.value(kEditRow[std::size(kEditRow) - 1]), TBXItemSmartTable);
    // Tab order follows creation order by default, and "#" was made before the command buttons, so
    // without these two calls it would be reached ahead of the rows.
    QWidget::setTabOrder(TBXItemSmartTable, buttons_.value(kTableRow[0]));
    TBXItemSmartTable->connect(TBXItemSmartTable, &QToolButton::clicked, this, [this] { TBXItemSmartTableClick(); });
    fsTextBlock->OnClick = [this](QObject*) { fsTextBlockClick(); };
    // The change handlers also run when code fills the boxes, so code that does so sets applying_
    // first; otherwise showing a font would apply it to the text.
    FontName->OnChange = [this](QObject*) { FontNameChange(); };
    FontSize->OnChange = [this](QObject*) { FontSizeChange(); };
    FontName->OnExit = [this](QObject*) { FontNameExit(); };
    FontSize->OnExit = [this](QObject*) { FontSizeExit(); };
    // Typing raises the flag while a plain pick from the list does not. A pick is applied at once,
    // but a typed "12" waits for Enter or for leaving the box, so the text does not pass through
    // size 1.
    connect(FontSize, &QLineEdit::textEdited, this, [this] { sizeTyped_ = true; });
    // Enter takes what was typed (or the item of the open list) and gives the keys back to the text.
    for (TDCComboBox* box : {static_cast<TDCComboBox*>(FontName), FontSize})
        box->installEventFilter(new TEnterBack(box, [this, box] {
            if (box == FontSize)
                TakeTypedSize();
            else
                typedName_.clear();
            ReturnToText();
        }));
    FontName->OnKeyDown = [this](QKeyEvent* e) { FontNameKeyDown(e); };
    FontName->OnDrawItem = [this](TPopupListBase* list, QPainter& p, int index, const QRect& rect, int state) {
        Q_UNUSED(list);
        const QString family = FontName->Items().value(index);
        const bool selected = state != 0;
        p.fillRect(rect, selected ? QColor(Qt::yellow) : QColor(Qt::white));
        // Each family is drawn in its own face. pointSize() is -1 for a font set in pixels, hence
        // the fallback to 8.
        QFont f(family, FontName->font().pointSize() > 0 ? FontName->font().pointSize() : 8);
        f.setBold(selected);
        p.setFont(f);
        p.setPen(selected ? QColor(Qt::red) : QColor(0, 0, 128));
        p.drawText(rect.adjusted(3, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, family);
    };
    FontName->OnMeasureItem = [this](TPopupListBase*, int, int& height) {
        // The same height for each row: the line height plus 2, and 2 more while an item is
        // chosen. A line height of 13 gives 15 or 17.
        height = QFontMetrics(FontName->font()).height() + 2 + (FontName->ItemIndex() >= 0 ? 2 : 0);
    };

    // FormCreate: key search cleared, default font, saved positions.
    LastKey = 0;
    SearchStart = 0;
    FontsListed = false;
}

TFToolbar::~TFToolbar() = default;

// Returns none both for a command without a button and for a button still waiting for its command,
// so callers get usable buttons or nothing.
QToolButton* TFToolbar::Button(TRVActionId id) const
{
    QToolButton* b = buttons_.value(id);
    return b && b->defaultAction() ? b : nullptr;
}

QToolButton* TFToolbar::Button(const QString& commandName) const
{
    const TRVActionRecord* r = FindRVAction(commandName);
    return r ? Button(r->Id) : nullptr;
}

// Can be run repeatedly: buttons that already have an action are skipped. Init runs it once, and
// each ActionAdded signal runs it again, so commands created later still find their button.
void TFToolbar::BindButtons()
{
    if (!Controller)
        return;
    for (auto it = buttons_.cbegin(); it != buttons_.cend(); ++it) {
        const Id id = it.key();
        QToolButton* b = it.value();
        if (b->defaultAction())
            continue;
        if (TrvCustomAction* a = Controller->Action(id)) {
            b->setDefaultAction(a);
            b->setToolButtonStyle(Qt::ToolButtonIconOnly);
            // The shortcut is set on the action itself, so it belongs to the command and not to
            // this button.
            if (id == Id::InsertPicture)
                a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
            // Must follow setDefaultAction, because SetButtonShown keeps a button without an
            // action hidden.
            SetButtonShown(id, wanted_.value(id, true));
        }
    }
}

// Has to run before the tool bar is shown, as FormShow closes a bar without a controller. An empty
// font name or a size of 0 or less keeps the present default; the colour and style in fontInfo are
// not read here.
void TFToolbar::Init(TFRVController* controller, const TFontInfo* fontInfo)
{
    Controller = controller;
    if (fontInfo) {
        if (!fontInfo->Name.isEmpty())
            DefaultFontName = fontInfo->Name;
        if (fontInfo->Size > 0)
            DefaultFontSize = fontInfo->Size;
    }
    BindButtons();
    if (controller && controller->ActionModule)
        connect(controller->ActionModule, &TrvActionsResource::ActionAdded, this, [this] { BindButtons(); });
    PUndo_Edit_Table->setFixedHeight(kEditRowHeight);
    DoFormSetup(this, true);
}

void TFToolbar::FormShow()
{
    if (!Controller) {
        SBShowMessage(QStringLiteral("RVController is nil"));
        // Closing is put off to the event loop, so that the form is not closed in the middle of
        // being shown.
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    if (QCoreApplication::closingDown())
        return;
    // A host without a layout would not size the bar, so the bar takes over the host's area
    // itself.
    if (QWidget* p = parentWidget(); p && !p->layout())
        setGeometry(p->rect());
    FillFontNames();
}

// Fills the list at the first showing only; FontsListed turns later calls into no-ops. Fonts
// installed afterwards are therefore not added.
void TFToolbar::FillFontNames()
{
    if (FontsListed)
        return;
    FontsListed = true;
    QStringList families = QFontDatabase::families();
    SortStringsText(families);
    FontName->SetItems(families);
    // The old value is put back instead of false, because ShowFont below sets the same flag and
    // the guard must hold until the outer call ends.
    const bool was = applying_;
    applying_ = true;
    if (!families.isEmpty())
        FontName->SetItemIndex(0);
    ShowFont(DefaultFontName, DefaultFontSize);
    applying_ = was;
}

// Shows a font in the boxes without applying it to the text. A size typed but not yet taken is
// dropped, since the box now shows another value.
void TFToolbar::ShowFont(const QString& family, int pointSize)
{
    sizeTyped_ = false;
    const bool was = applying_;
    applying_ = true;
    int index = FontName->FindItemByText(family, false);
    QString shown = family;
    if (index < 0 && !FontName->Items().isEmpty()) {
        // A font that is not installed: the face the screen shows for it.
        shown = QFontInfo(QFont(family)).family();
        // The substitute face may be missing from the list too; its name is then shown with index
        // -1.
        index = FontName->FindItemByText(shown, false);
    }
    FontName->SetTextAndIndex(shown, index, -1, -1);
    FontSize->SetText(QString::number(pointSize));
    applying_ = was;
}

// Stores the wish even when the button has no command yet. BindButtons reads it later, so options
// applied early are not lost.
void TFToolbar::SetButtonShown(TRVActionId id, bool shown)
{
    wanted_.insert(id, shown);
    if (QToolButton* b = buttons_.value(id))
        b->setVisible(shown && b->defaultAction());
}

// Moves the font name, size and "Text" controls as one panel. Inserting it into the other row's
// layout also changes its parent.
void TFToolbar::MoveFontPanel(QWidget* row)
{
    if (PFont->parentWidget() == row)
        return;
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    // In the format row after its tool bar; in the edit row in the table tool bar's place.
    layout->insertWidget(row == PtopC ? 1 : 2, PFont);
    // A widget is hidden when its parent changes, so it has to be shown again.
    PFont->setVisible(true);
}

// Turns the option bits into visible parts; the numbered steps build on each other, and bit 9
// overrides them at the end. Bits 0 to 3 show something when set, bits 4 to 7 hide something. The
// default 14 is binary 1110: bit 0 is clear, so "Datei" is hidden, while bits 1 to 3 show the menu
// row, the spelling button and the table bar. The font panel then stays in the format row.
void TFToolbar::ApplyOptions(quint16 options)
{
    if (QCoreApplication::closingDown())
        return;
    applying_ = true;
    auto order = [this] {
        // isHidden asks about the button itself; isVisible would also be false while the window is
        // not yet shown. With "Datei" present the order is Datei, Einfügen, Spezial; without it
        // the other two move up one place. Main_File must be set before order() runs.
        if (!Main_File->isHidden()) {
            Main_Insert->move(SavedLeft[1], Main_Insert->y());
            Main_Extra->move(SavedLeft[2], Main_Extra->y());
        } else {
            Main_Insert->move(SavedLeft[0], Main_Insert->y());
            Main_Extra->move(SavedLeft[1], Main_Extra->y());
        }
    };
    // 1, 2
    TBToolbarTables->setVisible(Bit(options, 3));
    SetButtonShown(Id::SpellCheck, Bit(options, 2));
    PMainMenu->setVisible(Bit(options, 0) || Bit(options, 1));
    Main_File->setVisible(Bit(options, 0));
    order();
    // 3
    SetButtonShown(Id::Undo, !Bit(options, 4));
    SetButtonShown(Id::Redo, !Bit(options, 4));
    SetButtonShown(Id::InsertHyperlink, !Bit(options, 5));
    SetButtonShown(Id::InsertPicture, !Bit(options, 6));
    // 4
    if (Bit(options, 7)) {
        // The panel is first moved into the format row so that it disappears together with it;
        // left in the edit row it would stay visible.
        MoveFontPanel(PtopC);
        PtopC->setVisible(false);
    } else {
        PtopC->setVisible(true);
        // With the table bar hidden, the font panel takes its place in the edit row, while the
        // format row keeps its command buttons.
        MoveFontPanel(Bit(options, 3) ? PtopC : PUndo_Edit_Table);
    }
    // 5
    if (Bit(options, 8)) {
        // With the menu row, table bar and font panel all visible and at their constructor
        // heights, this gives 21 + 29 + 27 = 77. Tag 1 tells FormResize to hold the host at this
        // height.
        ComputedHeight = (PMainMenu->isHidden() ? 0 : PMainMenu->height()) +
                         (TBToolbarTables->isHidden() ? 0 : TBToolbarTables->height()) +
                         (PFont->isHidden() ? 0 : PFont->height());
        Tag = 1;
        if (QWidget* p = parentWidget())
            p->setFixedHeight(ComputedHeight);
    } else {
        Tag = 0;
    }
    // 6
    if (Bit(options, 9)) {
        // The reduced bar keeps the edit row's undo, redo and clipboard buttons. It comes last
        // because it takes back what the earlier steps showed; undo and redo return even if bit 4
        // had hidden them.
        TBToolbarTables->setVisible(false);
        SetButtonShown(Id::SpellCheck, false);
        PMainMenu->setVisible(false);
        Main_File->setVisible(false);
        order();
        SetButtonShown(Id::Undo, true);
        SetButtonShown(Id::Redo, true);
        SetButtonShown(Id::InsertHyperlink, false);
        SetButtonShown(Id::InsertPicture, false);
        MoveFontPanel(PtopC);
        PtopC->setVisible(false);
    }
    applying_ = false;
}

// Runs at each resize and puts the host back to the computed height. Setting an unchanged fixed
// height causes no new resize, so this settles.
void TFToolbar::FormResize()
{
    if (Tag == 1)
        if (QWidget* p = parentWidget())
            p->setFixedHeight(ComputedHeight);
}

void TFToolbar::PFontResize()
{
    // With a panel height of 27 and margins of 2 above and below, this gives 27 - 1 - 2 - 2 + 1 =
    // 23.
    FontName->setFixedHeight(PFont->height() - 1 - PFont->layout()->contentsMargins().top() -
                             PFont->layout()->contentsMargins().bottom() + 1);
    FontSize->setFixedHeight(FontName->height());
}

void TFToolbar::resizeEvent(QResizeEvent* e)
{
    TForm::resizeEvent(e);
    FormResize();
}

void TFToolbar::changeEvent(QEvent* e)
{
    TForm::changeEvent(e);
    if (e->type() != QEvent::EnabledChange)
        return;
    const bool on = isEnabled();
    // The new state is written to these controls explicitly, so one that was disabled on its own
    // is enabled again together with the bar.
    for (QWidget* w : std::initializer_list<QWidget*>{FontName, FontSize, fsTextBlock, Main_File, Main_Extra, Main_Insert})
        w->setEnabled(on);
}

// Runs before the shared menu opens. MPOPPopup relies on MenuButton to choose its commands, so
// this must come first.
void TFToolbar::Main_FileBeforeClick(QObject* sender, bool& clicked)
{
    Q_UNUSED(clicked);
    MenuButton = qobject_cast<QWidget*>(sender);
    MPOP->SetPopupComponent(MenuButton);
}

void TFToolbar::MPOPPopup(ToxPopupMenu* sender)
{
    // The menu is emptied and rebuilt at each opening, so commands created meanwhile appear.
    // Commands the controller does not have are left out, and without a controller or a pressed
    // button the menu stays empty.
    ClearMenuItems(sender);
    if (!Controller || !MenuButton)
        return;
    const std::span<const Id> commands = MenuButton == Main_File    ? std::span<const Id>(kFileMenu)
                                         : MenuButton == Main_Extra  ? std::span<const Id>(kExtraMenu)
                                         : MenuButton == Main_Insert ? std::span<const Id>(kInsertMenu)
                                                                     : std::span<const Id>();
    for (const Id id : commands)
        if (TrvCustomAction* a = Controller->Action(id))
            sender->Add(MakeActionItem(a, sender));
}

void TFToolbar::TBXItemSmartTableClick()
{
    TLongTextEdit* editor = GetActiveRVEditor();
    if (!Controller || !editor)
        return;
    auto* insertTable = qobject_cast<TrvActionInsertTable*>(Controller->Action(Id::InsertTable));
    if (!insertTable)
        return;
    // Opened by a key the mouse may be anywhere: the picker goes below the button.
    const bool byKey = !TBXItemSmartTable->underMouse();
    const QPoint at = byKey ? GetPointBelowControl(TBXItemSmartTable) : QCursor::pos();
    // A rectangle with equal corners covers one pixel, so the picker is placed at a point and not
    // beside an area.
    insertTable->ShowTableSizeDialog(editor, QRect(at, at));
    // The keys start on the first cell, shown marked as under the mouse.
    if (TRVTableSizePicker* picker = insertTable->TableSizePicker(); byKey && picker)
        picker->MarkStart();
}

void TFToolbar::fsTextBlockClick()
{
    if (OnTextBlock)
        OnTextBlock(fsTextBlock, GetPointBelowControl(fsTextBlock), 0);
}

// Applies the name or the size to the active editor by running the FontEx command without its
// dialog.
void TFToolbar::ApplyFont(bool size)
{
    TLongTextEdit* editor = GetActiveRVEditor();
    // Changes made by code (applying_) and changes during a controller update must not reach the
    // text; without this check, showing the caret's font could reformat the selection.
    if (applying_ || !Controller || !editor || Controller->Updating)
        return;
    const QString property = size ? QStringLiteral("Size") : QStringLiteral("Name");
    const QVariant value = size ? QVariant(FontSizeOf(FontSize->Text())) : QVariant(FontName->Text());
    bool ok = false;
    auto* fontEx = qobject_cast<TrvActionFontEx*>(Controller->Action(Id::FontEx));
    const bool run = fontEx && RunGuarded([&] {
        // Without its dialog, one property; the dialog comes back afterwards also after a failure.
        const TRVFontInfo saved = fontEx->Info;
        // The action is shared, so its settings must come back on every way out. The destructor
        // does this also when ExecuteOn throws.
        struct TRestore {
            TrvActionFontEx* a;
            TRVFontInfo info;
            ~TRestore()
            {
                a->UserInterface = true;
                a->Info = info;
            }
        } restore{fontEx, saved};
        fontEx->UserInterface = false;
        // The mask limits the command to one property, so other differences within the selection
        // are kept. It belongs to Info and is put back with it.
        fontEx->Info.Mask = size ? rvfimSize : rvfimFontName;
        if (size)
            fontEx->Info.Size = value.toInt();
        else
            fontEx->Info.Name = value.toString();
        fontEx->ExecuteOn(editor);
        // Reached only if ExecuteOn returned normally; otherwise, or if the command is missing,
        // the beep below tells the user.
        ok = true;
    });
    if (!run || !ok)
        MessageBeep(0);
}

// Reads a size from free text. Nine digits at most keep toInt from overflowing. "12" gives 12,
// "200" is cut to 144, "1" and "-5" rise to 2, while "10,5" and an empty text do not match and
// give 8.
int TFToolbar::FontSizeOf(const QString& text)
{
    const QString t = text.trimmed();
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]{1,9}$"));
    if (!digits.match(t).hasMatch())
        return 8;
    return qBound(2, t.toInt(), 144);
}

void TFToolbar::FontNameChange() { ApplyFont(false); }
void TFToolbar::FontSizeChange()
{
    if (!sizeTyped_)
        ApplyFont(true);
}

// A typed size is applied when it is taken, and the box then shows the size applied.
void TFToolbar::TakeTypedSize()
{
    if (!sizeTyped_)
        return;
    // Cleared before applying: Enter then moves the focus to the text, the box's exit handler
    // calls this method again, and the size must not be applied twice.
    sizeTyped_ = false;
    ApplyFont(true);
    const QString applied = QString::number(FontSizeOf(FontSize->Text()));
    // A typed "200" was applied as 144, so the box is corrected to "144". applying_ keeps this
    // correction from running the command again.
    if (FontSize->Text() != applied) {
        const bool was = applying_;
        applying_ = true;
        FontSize->SetText(applied);
        applying_ = was;
    }
}

// Leaves the focus alone while the controller is updating or when the editor is disabled or hidden
// and could not take the keys.
void TFToolbar::ReturnToText()
{
    TLongTextEdit* editor = GetActiveRVEditor();
    if (Controller && editor && !Controller->Updating && editor->isEnabled() && editor->isVisible())
        editor->setFocus();
}

void TFToolbar::FontNameExit()
{
    // A half-spelled font name must not be continued when the box is entered again.
    typedName_.clear();
    // Moved on to another control of the tool bar (Tab, a click): the focus stays there.
    if (QWidget* next = QApplication::focusWidget(); next && isAncestorOf(next))
        return;
    ReturnToText();
}

void TFToolbar::FontSizeExit()
{
    // The typed size is taken before FontNameExit may give the focus back to the text; that method
    // serves both boxes.
    TakeTypedSize();
    FontNameExit();
}

// Chooses a font by typing. With Arial, Calibri, Consolas and Courier, "c" picks Calibri and a
// quick "o" makes "co", which picks Consolas. A "c" followed by another "c" finds no "cc", so the
// single-letter search below steps from Calibri to Consolas.
void TFToolbar::FontNameKeyDown(QKeyEvent* e)
{
    // Keys typed in quick succession spell the start of a name: the first font so named is chosen.
    const QChar typed = e->text().at(0);
    // The pause is measured from the previous key, not from the first, so a long name can be
    // spelled as long as the keys keep coming.
    if (!typedNameAt_.isValid() || typedNameAt_.elapsed() > QApplication::keyboardInputInterval())
        typedName_.clear();
    typedNameAt_.start();
    const QStringList& items = FontName->Items();
    if (!typedName_.isEmpty()) {
        const QString start = typedName_ + typed;
        for (int i = 0; i < items.size(); ++i)
            if (items.at(i).startsWith(start, Qt::CaseInsensitive)) {
                typedName_ = start;
                FontName->SetItemIndex(i);
                // The position and last letter are kept, so a later single press of that letter
                // continues from here.
                SearchStart = i;
                LastKey = typed.toUpper().unicode();
                return;
            }
    }
    // No name starts with the longer text, or this is the first key: the spelling begins anew with
    // this character.
    typedName_ = typed;
    const QChar key = typed.toUpper();
    // The same letter again starts one item further on; another letter starts from the top.
    if (key.unicode() == LastKey)
        ++SearchStart;
    else
        SearchStart = 0;
    for (int i = SearchStart; i < items.size(); ++i) {
        if (!items.at(i).isEmpty() && items.at(i).at(0).toUpper() == key) {
            FontName->SetItemIndex(i);
            SearchStart = i;
            LastKey = key.unicode();
            return;
        }
    }
    // No wrap-around: the search stays past the last match.
    LastKey = key.unicode();
    // With the start at the end of the list, pressing the same letter again finds nothing and
    // leaves the choice as it is, until another letter resets the search.
    SearchStart = items.size();
}
