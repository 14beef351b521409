// The grid's column search dialogs: list, text, combo and date search.
#include "tablegrids/gridfinders.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QSizeGrip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <memory>

#include "editcontrols/calendar.h"
#include "editcontrols/dccombobox.h"
#include "editcontrols/dateedit.h"
#include "editcontrols/dcedit.h"
#include "foundation/apperrors.h"
#include "foundation/classregistry.h"
#include "foundation/md5digest.h"
#include "foundation/strutils.h"
#include "uikit/flatbutton.h"
#include "uikit/formlook.h"
#include "uikit/placement.h"

namespace {

// Runs the modal search dialogs a grid opens by class name. RunGridFinder creates the registered
// dialog, fills its public fields, shows it and copies back key, value and text. FormShow turns
// the start key into the first text or search, and Confirm stores the results before closing
// through Finish and done. Keys, double clicks and wheel turns on the controls pass through the
// base form's event filter to virtual handlers. A second filter on the application closes the
// dialog when the user turns to another window. key_ carries the start key in and 27 out after a
// cancel, so it must be taken before the close.
QPointer<TFCustomGridFinder> gSearchWindow;

constexpr int kMaxClipboardText = 255;

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Windows that never take activation (pop-ups, balloons, tool tips).
bool IsPopupWindow(const QWidget* w)
{
    const Qt::WindowFlags f = w->windowFlags();
    return f.testFlag(Qt::WindowDoesNotAcceptFocus) || w->windowType() == Qt::Popup ||
           w->windowType() == Qt::ToolTip;
}

// The widget is the form or lies in a window the form owns.
bool OwnedBy(const QWidget* w, const QWidget* form)
{
    // The walk starts at the widget itself and crosses window borders through the parents, so a
    // drop-down whose parent is a control of the form counts as the form's own.
    for (; w; w = w->parentWidget())
        if (w == form)
            return true;
    return false;
}

// Text widths as the sum of the characters' advances (no kerning), with the
// advances of the first 256 characters cached: shaping every item is too slow.
class TextWidthMeter {
public:
    explicit TextWidthMeter(const QFontMetrics& fm) : fm_(fm) { latin_.fill(-1); }
    int Width(const QString& text)
    {
        int width = 0;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u < latin_.size()) {
                // -1 marks an advance not measured yet; 0 can't serve for that, as a character may
                // really have no width.
                int& w = latin_[u];
                if (w < 0)
                    w = fm_.horizontalAdvance(c);
                width += w;
            } else {
                width += fm_.horizontalAdvance(c);
            }
        }
        return width;
    }

private:
    // Held by reference: the metrics must outlive the meter, as the local fm does in the list's
    // FormShow.
    const QFontMetrics& fm_;
    std::array<int, 256> latin_;
};

} // namespace

// While a search dialog lives: a left or right press on another window's frame
// closes it and is swallowed; so does (without swallowing) another window of
// the program becoming active. Switching to another program closes nothing.
class TFinderOutsideFilter : public QObject {
public:
    explicit TFinderOutsideFilter(TFCustomGridFinder* form) : QObject(form), form_(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // The filter sits on the application and sees every widget's events, so the cheap type
        // test comes first. closing_ keeps further events from queuing a second close.
        if ((type != QEvent::NonClientAreaMouseButtonPress && type != QEvent::WindowActivate) ||
            !watched->isWidgetType() || !form_->isVisible() || form_->closing_)
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!w->isWindow() || OwnedBy(w, form_) || IsPopupWindow(w))
            return false;
        if (type == QEvent::WindowActivate) {
            form_->OutsideClose();
            return false;
        }
        const auto button = static_cast<QMouseEvent*>(event)->button();
        if (button != Qt::LeftButton && button != Qt::RightButton)
            return false;
        form_->OutsideClose();
        return true;
    }

private:
    TFCustomGridFinder* form_;
};

// ---- Base form ------------------------------------------------------------------------

TFCustomGridFinder::TFCustomGridFinder(QWidget* parent) : TForm(parent)
{
    GetWorkArea(WorkArea);
    SetCaption(QStringLiteral("Suchen, Selektieren:"));
    // The newest dialog takes the slot; the destructor therefore clears it only when it still
    // points to the dialog being destroyed.
    gSearchWindow = this;
    outsideFilter_ = new TFinderOutsideFilter(this);
    qApp->installEventFilter(outsideFilter_);
}

TFCustomGridFinder::~TFCustomGridFinder()
{
    // Taken off while the form is still whole. The filter is the form's child and is deleted only
    // later, in the base destructor, and until then it would read form_.
    qApp->removeEventFilter(outsideFilter_);
    if (gSearchWindow == this)
        gSearchWindow = nullptr;
}

TFCustomGridFinder* TFCustomGridFinder::SearchWindow() { return gSearchWindow.data(); }

QChar TFCustomGridFinder::TakeResultKey()
{
    const QChar key = key_;
    // Taking the key empties the field, so a start key used in FormShow can't come back as the
    // result after OK.
    key_ = QChar();
    return key;
}

QString TFCustomGridFinder::ValueAt(int index) const
{
    return index >= 0 && index < Values.size() ? Values.at(index) : QString();
}

QString TFCustomGridFinder::StartText(QChar key) const
{
    // A null key, a space or a control character types nothing and falls through to the clipboard.
    if (key.unicode() > 32)
        return QString(key);
    const QString clip = QApplication::clipboard()->text();
    qsizetype end = clip.indexOf(QLatin1Char('\n'));
    const qsizetype cr = clip.indexOf(QLatin1Char('\r'));
    // Cuts at whichever line break comes first: "ab\r\ncd" has the line feed at 3 and the carriage
    // return at 2, so "ab" remains. Without a break the whole text counts, up to the limit.
    if (cr >= 0 && (end < 0 || cr < end))
        end = cr;
    return clip.left(std::min<qsizetype>(end < 0 ? clip.size() : end, kMaxClipboardText));
}

void TFCustomGridFinder::FormShow()
{
    move(CellPosition);
    PlaceFormOnMonitor(this, false);
    ForceForegroundWindow(this);
}

void TFCustomGridFinder::done(int r)
{
    // Set before the base closes the form, so that another window becoming active during the close
    // doesn't start OutsideClose. The flag is not cleared again; RunGridFinder builds a new dialog
    // for each search.
    closing_ = true;
    if (r != mrOk)
        key_ = QChar(27);
    TForm::done(r);
}

void TFCustomGridFinder::OutsideClose()
{
    key_ = QChar(27);
    // Cleared at once, so SearchWindow() answers none although the dialog still lives until the
    // queued close has run.
    gSearchWindow = nullptr;
    closing_ = true;
    // Queued because the call comes from inside an event filter; the dialog closes after the
    // current event has been dealt with.
    QMetaObject::invokeMethod(this, [this] { done(mrCancel); }, Qt::QueuedConnection);
}

bool TFCustomGridFinder::FormKeyDown(int key, Qt::KeyboardModifiers)
{
    if (IsEnter(key)) {
        Confirm();
        return true;
    }
    if (key == Qt::Key_Escape) {
        Finish(false);
        return true;
    }
    return false;
}

bool TFCustomGridFinder::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched->isWidgetType())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* e = static_cast<QKeyEvent*>(event);
        bool used = false;
        RunGuarded([&] { used = FormKeyDown(e->key(), e->modifiers()); });
        // True keeps the key from the control. An unused key goes on to the control, and if that
        // ignores it too, it climbs to keyPressEvent, which asks FormKeyDown again.
        return used;
    }
    case QEvent::MouseButtonDblClick:
        RunGuarded([&] { ControlDoubleClick(static_cast<QWidget*>(watched)); });
        // The control still gets its double click, so the handler adds to its own reaction instead
        // of replacing it.
        return false;
    case QEvent::Wheel: {
        bool used = false;
        RunGuarded([&] { used = WheelTurn(static_cast<QWheelEvent*>(event)); });
        return used;
    }
    default: return false;
    }
}

bool TFCustomGridFinder::event(QEvent* event)
{
    // Only the first activation of the visible form places the caret; coming back to the dialog
    // later leaves it where the user put it. The call is queued to run after the focus change that
    // belongs to the activation.
    if (event->type() == QEvent::WindowActivate && !activated_ && isVisible()) {
        activated_ = true;
        QMetaObject::invokeMethod(this, [this] { PlaceCaret(); }, Qt::QueuedConnection);
    }
    return TForm::event(event);
}

void TFCustomGridFinder::keyPressEvent(QKeyEvent* event)
{
    bool used = false;
    RunGuarded([&] { used = FormKeyDown(event->key(), event->modifiers()); });
    if (used)
        event->accept();
    else
        TForm::keyPressEvent(event);
}

QWidget* TFCustomGridFinder::MakeButtonPanel()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("ButtonPanel"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    auto make = [&](const char* name, const QString& caption) {
        auto* b = new TFlatButton(panel);
        b->setObjectName(QLatin1String(name));
        b->SetCaption(caption);
        b->setFixedSize(75, 25);
        row->addWidget(b);
        return b;
    };
    Ffind = make("Ffind", QStringLiteral("&Suchen"));
    fcancel = make("fcancel", QStringLiteral("Abbrechen"));
    Ffind->OnClick = [this](QObject*) { Confirm(); };
    fcancel->OnClick = [this](QObject*) { Finish(false); };
    return panel;
}

void TFCustomGridFinder::InstallKeyPreview()
{
    // Covers the children that exist now, at any depth, including inner widgets such as a list's
    // viewport. Constructors must therefore call this last; a control made afterwards would bypass
    // FormKeyDown.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

// ---- List -------------------------------------------------------------------------------

int FindGridFinderItem(const QStringList& keys, const QString& search, int start)
{
    // Every string begins with an empty one, so without this test an empty search would hit the
    // item at start.
    if (search.isEmpty())
        return -1;
    const int n = int(keys.size());
    // A start behind the last item is allowed: the first two loops then do nothing and the search
    // wraps to the top.
    start = std::clamp(start, 0, n);
    // A beginning match beats an earlier containing one. With ANNA, HANNA, ANTON and the search
    // "AN" from 1, the result is 2, although HANNA at 1 contains it; from 3 it wraps to 0.
    for (int i = start; i < n; ++i)
        if (keys.at(i).startsWith(search))
            return i;
    for (int i = start; i < n; ++i)
        if (keys.at(i).contains(search))
            return i;
    for (int i = 0; i < n; ++i)
        if (keys.at(i).startsWith(search))
            return i;
    for (int i = 0; i < n; ++i)
        if (keys.at(i).contains(search))
            return i;
    return -1;
}

TFGridFinderListClass::TFGridFinderListClass(QWidget* parent) : TFCustomGridFinder(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    DCF = new TDCChoiceEdit(this);
    DCF->setObjectName(QStringLiteral("DCF"));
    DCF->SetButtonExist(false);
    DCF->SetEmptyText(QStringLiteral("Suchen, weiter F3"));
    ListBox = new QListWidget(this);
    ListBox->setObjectName(QStringLiteral("ListBox"));
    ListBox->setUniformItemSizes(true);
    ListBox->setFont(QFont(QStringLiteral("Arial"), 12));
    QPalette pal = ListBox->palette();
    pal.setColor(QPalette::Base, ToQColor(tcolor::clWhite));
    pal.setColor(QPalette::Text, ToQColor(tcolor::clNavy));
    ListBox->setPalette(pal);
    QWidget* panel = MakeButtonPanel();
    Grip = new QSizeGrip(panel);
    static_cast<QHBoxLayout*>(panel->layout())->addWidget(Grip, 0, Qt::AlignBottom | Qt::AlignRight);
    layout->addWidget(DCF);
    layout->addWidget(ListBox, 1);
    layout->addWidget(panel);

    connect(DCF, &QLineEdit::textChanged, this, [this](const QString& text) {
        // New text voids the old hit, so F3 does nothing until the new text has found something.
        // Emptying the field leaves the selected row alone.
        nextStart_ = -1;
        if (!text.isEmpty())
            SearchFrom(0);
    });
    connect(ListBox, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // Takes the row that was clicked, whereas Confirm takes the current one.
        const int row = ListBox->row(item);
        ResultValue = ValueAt(row);
        ResultText = item->text();
        Finish(true);
    });
    InstallKeyPreview();
}

QString TFGridFinderListClass::PlacementKey() const
{
    // Each field name gets its own stored placement, and hashing keeps the key at one length
    // whatever the name holds.
    return QStringLiteral("TFGridFinderListClass.") + GetMD5Hex(FieldName);
}

void TFGridFinderListClass::FormShow()
{
    TFCustomGridFinder::FormShow();
    ListBox->clear();
    ListBox->addItems(Items);
    keys_.clear();
    keys_.reserve(Items.size());
    const QFontMetrics fm(ListBox->font());
    TextWidthMeter meter(fm);
    int widest = 0;
    for (const QString& item : Items) {
        // keys_, Items, Values and the list rows share one index, so a hit in keys_ is directly
        // the row to select. Keep them in the same order and never skip an item here.
        keys_ << item.trimmed().toUpper();
        widest = std::max(widest, meter.Width(item));
    }
    // All rows have the same height, so the first one speaks for the list; without rows the font
    // height stands in.
    const int itemHeight = Items.isEmpty() ? fm.height() : std::max(ListBox->sizeHintForRow(0), 1);
    const int panelHeight = Ffind->parentWidget()->sizeHint().height();
    // Computed in 64 bits, since a long list times the row height could overflow an int before the
    // cap applies. Ten rows of 20 with a panel of 25 want 275; a hundred want 2075 and get 400.
    const qint64 wanted = qint64(Items.size()) * itemHeight + panelHeight + 50;
    // A widest item of 150 gives 250 and is raised to 287; one of 450 gives 550 and is cut to 500.
    resize(std::clamp(widest + 100, 287, 500), int(std::min<qint64>(wanted, 400)));
    const int bottom = WorkArea.y() + WorkArea.height();
    // Moves the form up when it would pass the lower edge: with the edge at 1040 and a height of
    // 400, a top of 800 becomes 640.
    if (y() + height() > bottom)
        move(x(), bottom - height());
    // The position under the cell is kept aside and set again after loading, so the stored
    // placement can't pull the dialog away from the cell.
    const QPoint at = pos();
    LoadFormPlacement(this, QString(), PlacementKey(), -1, pmKeepPosition);
    move(at);
    // Must come before the start key is set: setText fires textChanged, which searches and may
    // select another row that this line would then override.
    if (ListBox->count() > 0)
        ListBox->setCurrentRow(0);
    const QChar key = TakeResultKey();
    if (!key.isNull())
        DCF->setText(QString(key));
    DCF->setFocus(Qt::OtherFocusReason);
    PlaceCaret();
    BringFormToFront(this);
}

void TFGridFinderListClass::PlaceCaret() { DCF->MoveCaretToEnd(); }

void TFGridFinderListClass::FormClose(TCloseAction&)
{
    SaveFormPlacement(this, QString(), PlacementKey());
}

void TFGridFinderListClass::SearchFrom(int start)
{
    // The text is put in upper case to match keys_, which makes the search ignore case. A miss
    // changes neither the selected row nor nextStart_.
    const int hit = FindGridFinderItem(keys_, DCF->text().toUpper(), start);
    if (hit < 0)
        return;
    ListBox->setCurrentRow(hit);
    nextStart_ = hit + 1;
}

void TFGridFinderListClass::SearchNext()
{
    if (nextStart_ >= 0)
        SearchFrom(nextStart_);
}

void TFGridFinderListClass::MoveSelection(int step)
{
    const int n = ListBox->count();
    if (n == 0)
        return;
    // Stops at both ends without wrapping. With no current row (-1) a step either way lands on row
    // 0.
    ListBox->setCurrentRow(std::clamp(ListBox->currentRow() + step, 0, n - 1));
}

bool TFGridFinderListClass::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    // Lets the user walk the list while typing; when the list has the focus, it handles the arrows
    // itself.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && DCF->hasFocus()) {
        MoveSelection(key == Qt::Key_Up ? -1 : 1);
        return true;
    }
    if (key == Qt::Key_F3) {
        DCF->setFocus(Qt::OtherFocusReason);
        SearchNext();
        return true;
    }
    return TFCustomGridFinder::FormKeyDown(key, modifiers);
}

bool TFGridFinderListClass::WheelTurn(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    // One event moves one row, however large its delta; a positive delta moves up.
    if (delta != 0)
        MoveSelection(delta < 0 ? 1 : -1);
    // Always used, so the list doesn't also scroll by itself.
    return true;
}

void TFGridFinderListClass::Confirm()
{
    const int row = ListBox->currentRow();
    // Without a selected row the dialog stays open and the results stay untouched.
    if (ListBox->count() == 0 || row < 0)
        return;
    ResultValue = ValueAt(row);
    ResultText = ListBox->item(row)->text();
    Finish(true);
}

// ---- Edit -------------------------------------------------------------------------------

namespace {

// A dialog of one control above the button panel.
void LayOut(TFCustomGridFinder* form, QWidget* top, QWidget* control, QWidget* panel)
{
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    if (top)
        layout->addWidget(top);
    layout->addWidget(control);
    layout->addStretch(1);
    layout->addWidget(panel);
    // Runs after all controls are added, because the height comes from the layout's size hint.
    form->resize(287, form->sizeHint().height());
}

} // namespace

TFGridFinderEditClass::TFGridFinderEditClass(QWidget* parent) : TFCustomGridFinder(parent)
{
    dctext = new TDCChoiceEdit(this);
    dctext->setObjectName(QStringLiteral("dctext"));
    dctext->SetButtonExist(false);
    dctext->SetEmptyText(QStringLiteral("Text eingeben"));
    LayOut(this, nullptr, dctext, MakeButtonPanel());
    InstallKeyPreview();
}

void TFGridFinderEditClass::FormShow()
{
    TFCustomGridFinder::FormShow();
    // Taking the key here also empties it for the result; a key that doesn't type brings in the
    // clipboard's first line.
    dctext->setText(StartText(TakeResultKey()));
    dctext->setFocus(Qt::OtherFocusReason);
    PlaceCaret();
}

void TFGridFinderEditClass::PlaceCaret() { dctext->MoveCaretToEnd(); }

void TFGridFinderEditClass::Confirm()
{
    // An empty text is accepted too and closes with OK, unlike in the date dialog.
    ResultValue = dctext->text();
    ResultText = ResultValue;
    Finish(true);
}

// ---- Combo ------------------------------------------------------------------------------

TFGridFinderComboClass::TFGridFinderComboClass(QWidget* parent) : TFCustomGridFinder(parent)
{
    dcc = new TDCComboBox(this);
    dcc->setObjectName(QStringLiteral("dcc"));
    dcc->SetEmptyText(QStringLiteral("Eingabe oder Auswahl"));
    LayOut(this, nullptr, dcc, MakeButtonPanel());
    InstallKeyPreview();
}

void TFGridFinderComboClass::FormShow()
{
    TFCustomGridFinder::FormShow();
    dcc->SetItems(Items);
    const QChar key = TakeResultKey();
    dcc->setText(StartText(key));
    // Only a typed key chooses an entry; clipboard text does not. For "b" and the items Apfel,
    // Birne, Bohne the loop compares first letters in upper case and stops at Birne, index 1.
    // Empty items never match.
    if (key.unicode() > 32) {
        const QString first = QString(key).toUpper();
        for (int i = 0; i < Items.size(); ++i) {
            if (Items.at(i).left(1).toUpper() == first) {
                dcc->SetItemIndex(i);
                break;
            }
        }
    }
    dcc->setFocus(Qt::OtherFocusReason);
    // Queued so that the caret is placed after the show and its focus handling are through.
    QMetaObject::invokeMethod(this, [this] { PlaceCaret(); }, Qt::QueuedConnection);
}

void TFGridFinderComboClass::PlaceCaret() { dcc->MoveCaretToEnd(); }

bool TFGridFinderComboClass::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    // May set key to 0 when the drop-down list is open. Enter and Escape then go to the list
    // instead of confirming or closing the dialog.
    IgnoreKeyWhenDroppedDown(key, true);
    if (key == 0)
        return false;   // the open list takes it
    return TFCustomGridFinder::FormKeyDown(key, modifiers);
}

void TFGridFinderComboClass::Confirm()
{
    ResultValue = dcc->text();
    ResultText = ResultValue;
    Finish(true);
}

// ---- Date -------------------------------------------------------------------------------

TFGridFinderDateClass::TFGridFinderDateClass(QWidget* parent) : TFCustomGridFinder(parent)
{
    Label = new QLabel(QStringLiteral("Nach Datum:"), this);
    IDateEdit = new TDCDateEdit(this);
    IDateEdit->setObjectName(QStringLiteral("IDateEdit"));
    IDateEdit->SetShowWeekDay(true);
    LayOut(this, Label, IDateEdit, MakeButtonPanel());
    // The results follow each change of the text, including the one made in FormShow, so Confirm
    // has nothing to read from the edit.
    connect(IDateEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        ResultValue = text;
        ResultText = text;
    });
    InstallKeyPreview();
}

void TFGridFinderDateClass::FormShow()
{
    TFCustomGridFinder::FormShow();
    IDateEdit->setFocus(Qt::OtherFocusReason);
    const QChar key = TakeResultKey();
    // No clipboard text here: without a start key the date begins empty.
    IDateEdit->setText(key.isNull() ? QString() : QString(key));
    PlaceCaret();
    // Opened last, once the text and the caret are in place.
    IDateEdit->Popup(true);
}

void TFGridFinderDateClass::PlaceCaret()
{
    IDateEdit->deselect();
    // Puts the caret behind the start key so typing goes on after it; in an empty field the
    // minimum gives 0.
    IDateEdit->setCursorPosition(std::min(1, int(IDateEdit->text().size())));
}

void TFGridFinderDateClass::FormClose(TCloseAction&)
{
    IDateEdit->HideErrorHint();
}

bool TFGridFinderDateClass::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (IDateEdit->IsDroppedDown()) {
        if (key != Qt::Key_Escape)
            return false;   // Enter and the calendar keys belong to the edit
        QPointer<TDCDateEdit> edit = IDateEdit;
        // Escape closes just the calendar, and a second Escape then closes the dialog. The call
        // waits until the key event is over, and the QPointer covers an edit that is gone by then.
        QMetaObject::invokeMethod(
            this, [edit] { if (edit) edit->Popup(false); }, Qt::QueuedConnection);
        return true;
    }
    return TFCustomGridFinder::FormKeyDown(key, modifiers);
}

// Without a date this is a cancel, so done leaves 27 in the key field.
void TFGridFinderDateClass::Confirm() { Finish(!ResultValue.isEmpty()); }

void TFGridFinderDateClass::ControlDoubleClick(QWidget* control)
{
    // A double click on another widget, such as the label, confirms nothing.
    if (control == IDateEdit)
        Confirm();
}

// ---- Registration and the grid's call ---------------------------------------------------

void RegisterGridFinders()
{
    // Has to run before the first RunGridFinder, which finds the dialogs by these names alone.
    RegisterClass<TFCustomGridFinder>();
    RegisterClass<TFGridFinderListClass>();
    RegisterClass<TFGridFinderEditClass>();
    RegisterClass<TFGridFinderComboClass>();
    RegisterClass<TFGridFinderDateClass>();
}

bool IsGridFinderClass(const QString& className)
{
    // An unknown name gives a null class and thus false; a registered class that isn't a search
    // dialog fails the second test.
    const TClass cls = FindClass(className);
    return cls && InheritsClass(cls, &TFCustomGridFinder::staticMetaObject);
}

bool RunGridFinder(const QString& className, TGridFinderSearch& search)
{
    if (!IsGridFinderClass(className))
        return false;
    // newInstance works only with a constructor marked Q_INVOKABLE, so a new dialog class needs
    // that mark besides its registration; otherwise it yields null and the call returns false.
    QObject* made = FindClass(className)->newInstance();
    auto* finder = qobject_cast<TFCustomGridFinder*>(made);
    if (!finder) {
        delete made;
        return false;
    }
    // Owns the dialog from here on, so it is also freed if showing it throws.
    std::unique_ptr<TFCustomGridFinder> form(finder);
    // All fields are set before ShowModal because FormShow reads them to fill and place the
    // dialog.
    form->CellPosition = search.Position;
    form->Items = search.Items;
    form->Values = search.Values;
    form->FieldName = search.FieldName;
    // A space becomes a null key, so the list starts without a search and the text dialogs start
    // from the clipboard.
    form->SetStartKey(search.Key == QLatin1Char(' ') ? QChar() : search.Key);
    form->ShowModal();
    search.Key = form->TakeResultKey();
    // Copied after a cancel too, and the date dialog fills its results while the user types. The
    // caller must look at Key, where 27 means cancelled, before using them.
    search.ResultValue = form->ResultValue;
    search.ResultText = form->ResultText;
    return true;
}
