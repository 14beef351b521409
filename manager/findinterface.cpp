// The search bar embedded in other windows: record-by-record search and its hits.
#include "manager/findinterface.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "editcontrols/dccombobox.h"
#include "foundation/apperrors.h"
#include "foundation/busycursor.h"
#include "foundation/classregistry.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "manager/articlesearch.h"
#include "manager/searchhistory.h"
#include "platform/db/dataset.h"
#include "platform/textcodec.h"
#include "uikit/flatbutton.h"
#include "editcontrols/messagebubble.h"

// ---- TSimpleBookmarkList ----------------------------------------------------------------

TSimpleBookmarkList::TSimpleBookmarkList(TFlatButton* next, TFlatButton* previous) : next_(next), previous_(previous)
{
    // Both buttons must exist already, as their click handlers are set here. The handlers hold
    // this object's address, so the list must not move or go away while the buttons can still be
    // clicked.
    next_->OnClick = [this](QObject*) { Next(); };
    previous_->OnClick = [this](QObject*) { Previous(); };
}

void TSimpleBookmarkList::Clear(bool updateButtons)
{
    // With updateButtons false the buttons keep their state, so the caller has to set it later:
    // Search does so through Clear(true) when nothing was found and through First otherwise.
    marks_.clear();
    current_ = -1;
    if (updateButtons) {
        next_->setEnabled(false);
        previous_->setEnabled(false);
    }
}

bool TSimpleBookmarkList::Add(db::DataSet* dataSet)
{
    // False means the list is full and this record was not taken. Search ends its walk on that and
    // keeps the hits collected so far.
    if (Count() >= kMaxHits)
        return false;
    marks_.push_back(dataSet->GetBookmark());
    next_->setEnabled(true);
    previous_->setEnabled(true);
    return true;
}

bool TSimpleBookmarkList::moveTo(int index)
{
    // Tries to show one hit and answers whether it still exists; false makes step drop it from the
    // list. The index must be valid, which the loop in step ensures.
    try {
        // a hit deleted elsewhere is gone, also where the rows read before still hold it
        if (dataSet_ && (!dataSet_->InSetNow(marks_[size_t(index)]) || !dataSet_->GotoBookmark(marks_[size_t(index)])))
            return false;
        current_ = index;
        if (OnShowHit)
            OnShowHit();
    } catch (const std::exception& e) {
        // An error does not prove that the record is gone. The hit therefore counts as reached and
        // true is returned, so step neither removes it nor runs on through the others with the
        // same error.
        current_ = index;
        ShowExceptionMessage(e);
    }
    return true;
}

// To the next hit in the direction that is still there; hits deleted elsewhere since the search
// are left out, and said when none is left that way.
void TSimpleBookmarkList::step(int direction)
{
    bool gone = false;
    // Starts beside the current hit and goes on until one can be shown or the list ends. Forwards,
    // erasing a mark brings the following one to the same index, so the position stays. Backwards,
    // both indexes go down: with hit 3 shown and mark 2 gone, the shown hit becomes 2 and mark 1
    // is tried next.
    int at = current_ + direction;
    while (at >= 0 && at < Count()) {
        if (moveTo(at))
            return;
        marks_.erase(marks_.begin() + at);
        gone = true;
        if (direction < 0) {
            --current_;   // the hit shown moves down with the rest
            --at;
        }
    }
    // Reached only when no hit was left in this direction. At the plain end of the list nothing
    // was erased, and no message appears.
    if (gone)
        SBShowMessage(QStringLiteral("<b>Kein weiterer Treffer.</b><br>Die übrigen Treffer in dieser Richtung wurden "
                                     "inzwischen in einem anderen Fenster oder an einem anderen Arbeitsplatz gelöscht."));
}

void TSimpleBookmarkList::updateButtons(bool first)
{
    const int count = Count();
    QWidget* focused = QApplication::focusWidget();
    // Noted before the buttons change, because Qt takes the focus away from a widget that is
    // disabled.
    const bool hadFocus = focused == next_ || focused == previous_;
    // After First the current hit is 0, so with three hits only the forward button goes on; with a
    // single hit both stay off. While stepping, forward is on until the last index: with three
    // hits it goes off at 2.
    next_->setEnabled(first ? current_ < count && count > 1 : current_ < count - 1);
    previous_->setEnabled(first ? current_ > 0 && count > 1 : current_ > 0);
    // a button that goes off keeps the keys in the bar: the other one, else the search box (not
    // the window's next button, where Space would act)
    if (hadFocus && !focused->isEnabled()) {
        QWidget* other = focused == next_ ? previous_ : next_;
        QWidget* to = other->isEnabled() ? other : focusBack_.data();
        if (to)
            to->setFocus(Qt::OtherFocusReason);
    }
}

void TSimpleBookmarkList::First(db::DataSet* dataSet)
{
    dataSet_ = dataSet;
    // Position -1 lets step(1) begin with hit 0. If that record has been deleted, the next
    // surviving one is shown. If none survives, the position is set to 0 on an empty list, and
    // both buttons go off.
    current_ = -1;
    step(1);
    if (current_ < 0)
        current_ = 0;
    updateButtons(true);
}

void TSimpleBookmarkList::Next()
{
    if (current_ < 0)
        current_ = 0;
    step(1);
    updateButtons(false);
}

void TSimpleBookmarkList::Previous()
{
    if (current_ < 0)
        current_ = 0;
    step(-1);
    updateButtons(false);
}

// ---- TWalkInputGuard ----------------------------------------------------------------

TWalkInputGuard::TWalkInputGuard(std::vector<QPointer<QWidget>> allowed, std::function<void()> onEscape)
    : allowed_(std::move(allowed)), onEscape_(std::move(onEscape))
{
    // Installed on the application, the filter sees the events of all its widgets, not just those
    // of the search bar. Search needs this because it processes events during its walk, when the
    // user could otherwise change the dataset.
    qApp->installEventFilter(this);
}

TWalkInputGuard::~TWalkInputGuard()
{
    // The filter comes off first. The closes held back are then queued rather than called, so they
    // run from the event loop and not inside this destructor. The guarded pointers skip windows
    // destroyed in the meantime.
    qApp->removeEventFilter(this);
    for (const QPointer<QWidget>& w : closeWaiting_)
        if (w)
            QMetaObject::invokeMethod(w.data(), &QWidget::close, Qt::QueuedConnection);
}

bool TWalkInputGuard::allowedTarget(QObject* watched) const
{
    // A widget inside an allowed one counts as allowed too. Allowed widgets that no longer exist
    // are passed over.
    for (const QPointer<QWidget>& w : allowed_)
        if (w && (watched == w || (watched->isWidgetType() && w->isAncestorOf(static_cast<QWidget*>(watched)))))
            return true;
    return false;
}

bool TWalkInputGuard::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // Every key press is swallowed, even in allowed widgets; Escape additionally asks to stop.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && onEscape_)
            onEscape_();
        return true;
    case QEvent::Shortcut:
        // an allowed button's Alt letter presses it, as a click does
        return !allowedTarget(watched);
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // a window hands a click on to the widget under it, which is judged then
        return watched->isWidgetType() && !allowedTarget(watched);
    case QEvent::Close:
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
            // The close is remembered and refused for now, since the window may own the search
            // still running on the stack. The destructor repeats it after the walk.
            closeWaiting_.push_back(static_cast<QWidget*>(watched));
            event->ignore();
            // closing asks to stop, as Esc does: a long walk is not run to its end first
            if (onEscape_)
                onEscape_();
            return true;
        }
        return false;
    default:
        return false;
    }
}

// ---- TFFindInterface ----------------------------------------------------------------

TFlatButton* MakeNamedButton(QWidget* parent, const char* name, const QString& caption, int width, int height)
{
    // The parent owns the button, so callers need not delete it. The caption's "&" marks the Alt
    // letter.
    auto* b = new TFlatButton(parent);
    b->setObjectName(QLatin1String(name));
    b->SetCaption(caption);
    b->setFixedSize(width, height);
    return b;
}

TFFindInterface::TFFindInterface(QWidget* owner, const QString& historyFile, const QString& historyKey)
    : QWidget(owner),
      DCCfullS(new TDCComboBox(this)),
      flfinder(MakeNamedButton(this, "flfinder", QStringLiteral("&Volltextsuche"), 96, 23)),
      fca(MakeNamedButton(this, "fca", QStringLiteral("Abbre&chen"), 96, 23)),
      fbprev(MakeNamedButton(this, "fbprev", QStringLiteral("&Zurück"), 56, 23)),
      fbnext(MakeNamedButton(this, "fbnext", QStringLiteral("V&or"), 56, 23)),
      fpfull(new QProgressBar(this)),
      Lbfullresult(new QLabel(this)),
      hits_(fbnext, fbprev),
      historyFile_(historyFile),
      historyKey_(historyKey)
{
    setObjectName(QStringLiteral("FFindInterface"));
    hits_.SetFocusBack(DCCfullS);
    DCCfullS->setObjectName(QStringLiteral("DCCfullS"));
    DCCfullS->SetEmptyText(QStringLiteral("Suchbegriff eingeben F3"));
    DCCfullS->DropDownWidth = 200;
    DCCfullS->DropDownCount = 20;
    DCCfullS->setMaxLength(250);
    {
        // the empty text shown whole
        QFont hint = DCCfullS->font();
        hint.setPointSize(TDCCustomChoiceEdit::EmptyTextPointSize(DCCfullS->logicalDpiY()));
        DCCfullS->setMinimumWidth(QFontMetrics(hint).horizontalAdvance(DCCfullS->EmptyText()) +
                                  DCCfullS->ChoiceButtonWidth() + 12);
    }
    fpfull->setObjectName(QStringLiteral("fpfull"));
    fpfull->setRange(0, 100);
    fpfull->setValue(0);
    fpfull->setTextVisible(false);
    fpfull->setFixedHeight(3);
    fpfull->setStyleSheet(QStringLiteral("QProgressBar{border:0;background:transparent}"
                                         "QProgressBar::chunk{background:#FF0000}"));
    Lbfullresult->setObjectName(QStringLiteral("Lbfullresult"));
    flfinder->setEnabled(false);
    fca->setEnabled(false);
    fbprev->setEnabled(false);
    fbnext->setEnabled(false);

    // "Abbrechen" takes the place of "&Volltextsuche" while a search runs; one of them is shown.
    auto* stack = new QWidget(this);
    stack->setFixedSize(flfinder->size());
    // Both buttons move to the holder and lie at the same place, so swapping them during a search
    // does not shift the row.
    flfinder->setParent(stack);
    fca->setParent(stack);
    flfinder->move(0, 0);
    fca->move(0, 0);
    // Hidden explicitly, because otherwise it would appear together with the window and cover the
    // search button.
    fca->hide();

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    row->addWidget(DCCfullS, 1);
    row->addWidget(stack);
    row->addWidget(fbprev);
    row->addWidget(fbnext);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(3, 3, 3, 1);
    column->setSpacing(1);
    column->addLayout(row);
    column->addWidget(fpfull);
    column->addWidget(Lbfullresult);
    resize(372, sizeHint().height());

    hits_.OnShowHit = [this] { ShowHit(); };
    // Text made of spaces alone does not enable the search, in line with the trimming in
    // flfinderClick.
    DCCfullS->OnChange = [this](QObject*) { flfinder->setEnabled(!DCCfullS->text().trimmed().isEmpty()); };
    flfinder->OnClick = [this](QObject*) { flfinderClick(); };
    fca->OnClick = [this](QObject*) { CancelSearch(); };
    DCCfullS->installEventFilter(this);
    if (!historyFile_.isEmpty() && !historyKey_.isEmpty())
        LoadSearchHistory(*DCCfullS, historyFile_, historyKey_);
}

TFFindInterface::~TFFindInterface()
{
    cancel_ = true;
    HideMessageBubble();
}

QString TFFindInterface::SearchText() const { return DCCfullS->text(); }

bool TFFindInterface::FocusBox()
{
    // A running search disables the box, so this also answers false during one.
    if (!DCCfullS->isEnabled() || !DCCfullS->isVisible())
        return false;
    // If the focus is already on a part inside the box, it stays there.
    QWidget* focused = QApplication::focusWidget();
    if (focused != DCCfullS && !DCCfullS->isAncestorOf(focused))
        DCCfullS->setFocus(Qt::ShortcutFocusReason);
    // the old search text selected: the next word typed replaces it
    DCCfullS->selectAll();
    return true;
}

bool TFFindInterface::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DCCfullS && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter is consumed even when no search starts, so it does not reach a default button
            // of the surrounding window.
            if (!DCCfullS->text().trimmed().isEmpty() && !searching_) {
                flfinder->Click();
                DCCfullS->setFocus();
            }
            return true;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            int code = key->key();
            if (!historyKey_.isEmpty())
                ToggleSearchAutoHistory(*DCCfullS, code, key->modifiers(), historyKey_);
            // The hits are stepped through by way of the buttons, so their enabled state also
            // limits the keys: at the last hit PgDn does nothing more.
            if (code == Qt::Key_PageUp && fbprev->isEnabled())
                fbprev->Click();
            else if (code == Qt::Key_PageDown && fbnext->isEnabled())
                fbnext->Click();
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFFindInterface::flfinderClick()
{
    if (searching_)
        return;
    // The trimmed text is written back, so the box shows exactly what is searched for and what the
    // history receives.
    DCCfullS->setText(DCCfullS->text().trimmed());
    if (DCCfullS->text().isEmpty())
        return;
    Search();
}

void TFFindInterface::showResult(const QString& text, bool failed)
{
    // The flag records whether the label holds a failure, so that ForgetFailure clears only such a
    // text and leaves a hit count standing.
    failureShown_ = failed;
    Lbfullresult->setText(text);
    ShowMessageBubble(text, DCCfullS, DCCfullS->rect());
}

void TFFindInterface::ForgetFailure()
{
    if (!failureShown_)
        return;
    failureShown_ = false;
    Lbfullresult->clear();
}

// Walks the whole dataset, collects the records that Matches accepts and then shows the first hit,
// or returns to the starting record. BeforeSearch may refuse the search; once it has agreed,
// AfterSearch follows on every outcome of the walk. A cancelled or failed walk drops its hits,
// whereas a full list keeps them.
void TFFindInterface::Search()
{
    if (searching_ || !dataSet_ || !dataSet_->Active())
        return;
    db::DataSet* ds = dataSet_;
    int total = 0;
    try {
        // Counting comes before any preparation, so a failure here can simply return with nothing
        // to undo.
        total = ds->RecordCount();
    } catch (const std::exception& e) {
        // the count of an earlier search no longer stands
        showResult(SearchFailedText(e), true);
        ShowExceptionMessage(e, SearchFailedLeadIn());
        return;
    }
    if (!BeforeSearch())
        return;
    // The upper end is at least 1, because Qt shows a range of 0 to 0 as a busy indicator.
    fpfull->setRange(0, qMax(1, total));
    fpfull->setValue(1);
    // Events are handled about a hundred times per walk: 250 records give a step of 2, and fewer
    // than 100 give 1, which also keeps the remainder below from dividing by zero.
    const int step = qMax(1, total / 100);
    // Taken before the walk moves the dataset; it leads back to this record when there are no
    // hits.
    const db::Bookmark start = ds->GetBookmark();
    Lbfullresult->hide();
    ShowMessageBubble(QStringLiteral("Suche läuft..\r\nESC bricht ab."), DCCfullS, DCCfullS->rect());
    QApplication::processEvents();

    hits_.Clear(false);
    // Keeps flfinderClick and the Enter key from starting a second search while events are
    // processed during this one.
    searching_ = true;
    flfinder->hide();
    DCCfullS->setEnabled(false);
    fca->setEnabled(true);
    fca->show();
    // Controls that the caller had already disabled are left disabled at the end.
    const bool disabledHere = !ds->ControlsDisabled();
    if (disabledHere)
        ds->DisableControls();
    ShowBusyCursor();
    bool cancelled = false;
    std::optional<QString> failure;   // what stopped the walk
    QString failedRow;                // and the search row's text for it
    {
        // Only the cancel button can be used inside this block. The guard ends with it, so the
        // message boxes further down receive keys and clicks again.
        TWalkInputGuard guard({ fca }, [this] { CancelSearch(); });
        try {
            cancel_ = false;
            int count = 0;
            for (ds->First(); !ds->Eof(); ds->Next()) {
                ++count;
                if (count % step == 0) {
                    QApplication::processEvents();
                    fpfull->setValue(count);
                }
                if (cancel_) {
                    cancelled = true;
                    hits_.Clear(false);
                    break;
                }
                // Add refuses when the list is full, which ends the walk early but is not a
                // failure: the hits found up to then are shown.
                if (Matches() && !hits_.Add(ds))
                    break;
            }
        } catch (const std::exception& e) {
            // a walk cut off (a lost server) finds nothing: its hits would be a part of them
            failure = ExceptionText(e);
            failedRow = SearchFailedText(e);
            hits_.Clear(false);
        }
    }
    HideMessageBubble();
    // Three outcomes meet here: nothing matched, the user cancelled, or the walk failed. The last
    // two emptied the list themselves.
    if (hits_.Count() == 0) {
        hits_.Clear(true);
        try {
            ds->GotoBookmark(start);
        } catch (const std::exception& e) {
            ShowExceptionMessage(e);
        }
        showResult(failure     ? failedRow
                   : cancelled ? QStringLiteral("Suche abgebrochen.")
                               : QStringLiteral("Nichts gefunden."),
                   failure.has_value());
    } else {
        showResult(QString::number(hits_.Count()) + QStringLiteral(" Einträge gefunden."));
        // Moves the dataset to the first hit while the search state is still set; a handler
        // detached by BeforeSearch is not called for this move.
        hits_.First(ds);
        if (!historyFile_.isEmpty())
            AddSearchHistoryEntry(*DCCfullS, historyFile_, !DCCfullS->AutoHistory);
    }
    cancel_ = false;
    searching_ = false;
    ResetScreenCursor();
    fca->hide();
    fca->setEnabled(false);
    flfinder->show();
    DCCfullS->setEnabled(true);
    fpfull->setValue(0);
    Lbfullresult->show();
    try {
        // AfterSearch comes first so that a detached scroll handler is back in place. The direct
        // call below then reports the final record once, after the controls have been enabled.
        AfterSearch();
        if (disabledHere && ds->ControlsDisabled())
            ds->EnableControls();
        if (ds->AfterScroll)
            ds->AfterScroll(*ds);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    // The message waits until the bar is usable again. The error text is escaped because the
    // message box reads markup.
    if (failure)
        SBShowMessage(SearchFailedLeadIn() + HtmlEscape(*failure));
}

// ---- TFFindInterfaceA ----------------------------------------------------------------

TFFindInterfaceA::TFFindInterfaceA(QWidget* owner, const QStringList& fields, bool detachAfterScroll)
    : TFFindInterface(owner), fields_(fields), detach_(detachAfterScroll)
{
}

bool TFFindInterfaceA::BeforeSearch()
{
    // The search text is folded to upper case once here and not again for each record; Matches
    // folds the record's text in the same way.
    upperText_ = DCCfullS->text().toUpper();
    searched_.clear();
    // Fields are looked up once per search, and names the dataset lacks are left out. The pointers
    // serve this walk and are collected anew for the next.
    if (DataSet())
        for (const QString& name : fields_)
            if (const db::Field* field = DataSet()->FindField(name))
                searched_.push_back(field);
    // While detached, the handler does not run for every record the walk passes. AfterSearch must
    // put it back, or the dataset would be left without one.
    if (detach_ && DataSet()) {
        savedAfterScroll_ = DataSet()->AfterScroll;
        DataSet()->AfterScroll = nullptr;
    }
    return true;
}

void TFFindInterfaceA::AfterSearch()
{
    if (detach_ && DataSet()) {
        DataSet()->AfterScroll = savedAfterScroll_;
        savedAfterScroll_ = nullptr;
    }
}

bool TFFindInterfaceA::Matches()
{
    // The fields are joined in list order without a separator, so "AB" and "12" are searched as
    // "AB12". Blob fields are decoded from their bytes first, the others give their text directly.
    QString joined;
    for (const db::Field* field : searched_)
        joined += field->IsBlob() ? DecodeSuiteText(field->AsBytes()) : field->AsString();
    // every letter folds by the Unicode rules ("łódź" finds "ŁÓDŹ"), not only the Windows-1252 ones
    return joined.toUpper().contains(upperText_);
}

void RegisterFindInterface() { RegisterClass<TFFindInterface>(); }
