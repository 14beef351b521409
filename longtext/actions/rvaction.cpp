// Base classes of the long-text commands, their state refresh and the walk over document items.
#include "longtext/actions/rvaction.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>

#include "foundation/apperrors.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/rvamessages.h"

namespace {

// Refreshes every live command on one zero-delay timer.
class TActionUpdater : public QObject {
public:
    // The lambdas connected here run on focus and clipboard changes, and the two hooks let the
    // editor code reach the same updater. They are installed once, on the first call of Updater().
    TActionUpdater()
    {
        // Starting a running timer restarts it, so a burst of Schedule calls within one event ends
        // in a single refresh pass once the event loop is reached again.
        timer_.setSingleShot(true);
        timer_.setInterval(0);
        connect(&timer_, &QTimer::timeout, this, [this] { RefreshNow(); });
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            // `now` is null when the focus leaves the application; the casts in FollowPlainEdit
            // then fail and only the refresh is scheduled.
            FollowPlainEdit(now);
            Schedule();
        });
        connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { Schedule(); });
        LongTextEditHooks().StateChanged = [] { RVAScheduleUpdate(); };
        // A disabled QAction ignores its shortcut, so a refresh still waiting on the timer is done
        // at once through this hook instead of leaving an outdated state.
        LongTextEditHooks().BeforeShortcut = [] { Updater().FlushPending(); };
    }

    // The constructor connects to qApp and the clipboard, so an application object must exist
    // before the first call; the free functions check ValidUpdater() for that.
    static TActionUpdater& Updater()
    {
        static TActionUpdater* updater = new TActionUpdater;   // lives with the application
        return *updater;
    }

    // A plain edit box with the focus reports its selection and text changes.
    void FollowPlainEdit(QWidget* w)
    {
        const auto arm = &TActionUpdater::Schedule;
        // A combo box that is not editable has no line edit; `w` becomes null and nothing is
        // connected.
        if (auto* combo = qobject_cast<QComboBox*>(w))
            w = combo->lineEdit();
        if (auto* line = qobject_cast<QLineEdit*>(w)) {
            // The same box gets the focus many times; the unique connection keeps one link per
            // signal. It works because `arm` is a member function pointer, which a lambda could
            // not replace.
            connect(line, &QLineEdit::selectionChanged, this, arm, Qt::UniqueConnection);
            connect(line, &QLineEdit::textChanged, this, arm, Qt::UniqueConnection);
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
            connect(plain, &QPlainTextEdit::selectionChanged, this, arm, Qt::UniqueConnection);
            connect(plain, &QPlainTextEdit::undoAvailable, this, arm, Qt::UniqueConnection);
        } else if (auto* text = qobject_cast<QTextEdit*>(w); text && !qobject_cast<TLongTextEdit*>(w)) {
            // TLongTextEdit is left out of this branch although it passes the QTextEdit cast, as
            // its changes arrive through the StateChanged hook.
            connect(text, &QTextEdit::selectionChanged, this, arm, Qt::UniqueConnection);
            connect(text, &QTextEdit::undoAvailable, this, arm, Qt::UniqueConnection);
        }
    }

    // Only schedules, because TrvAction's constructor calls this while the derived part does not
    // exist yet; an immediate Refresh would miss the derived RefreshState.
    void Add(TrvAction* a) { actions_.append(a); Schedule(); }
    void Remove(TrvAction* a) { actions_.removeAll(a); }
    void Schedule() { timer_.start(); }
    void FlushPending()
    {
        if (timer_.isActive())
            RefreshNow();
    }
    void RefreshNow()
    {
        // Stopped before the loop, so a Schedule call made during a refresh arms a new pass
        // instead of being lost.
        timer_.stop();
        // The loop runs over a copy because a refresh may create or destroy commands. Each pointer
        // is looked up in the live list before use, so a command removed during the pass is not
        // touched.
        const QList<TrvAction*> actions = actions_;
        for (TrvAction* a : actions)
            if (actions_.contains(a))
                a->Refresh();
    }

private:
    QTimer timer_;
    QList<TrvAction*> actions_;
};

bool ValidUpdater()
{
    return QCoreApplication::instance() != nullptr;
}

void AppendItems(QList<TRVItem>& items, QTextFrame* frame, int from, int to);

void AppendBlockItems(QList<TRVItem>& items, const QTextBlock& block, int from, int to)
{
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        // The range is half open and a fragment is taken whole, never clipped. With from 5 and to
        // 10, a fragment at 2 of length 3 ends at 5 and is skipped, one at 4 of length 3 is kept
        // with its position 4, and one at 10 is skipped.
        if (f.position() + f.length() <= from || f.position() >= to)
            continue;
        const QTextCharFormat format = f.charFormat();
        if (format.isImageFormat()) {
            // Neighbouring pictures with equal formats share one fragment, one character each. A
            // fragment at 7 of length 2 gives two picture items, at 7 and 8.
            for (int i = 0; i < f.length(); ++i)
                items.append({TRVItemKind::Picture, f.position() + i, 1, format, nullptr});
        } else {
            items.append({TRVItemKind::Text, f.position(), f.length(), format, nullptr});
        }
    }
}

void AppendItems(QList<TRVItem>& items, QTextFrame* frame, int from, int to)
{
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        // A table becomes one item and its cells are not entered here; CellItems opens them later.
        // Any other frame is transparent: its content is added in place by recursion.
        if (QTextFrame* child = it.currentFrame()) {
            if (child->lastPosition() < from || child->firstPosition() > to)
                continue;
            auto* table = qobject_cast<QTextTable*>(child);
            if (table)
                items.append({TRVItemKind::Table, child->firstPosition(), child->lastPosition() - child->firstPosition(),
                              QTextCharFormat(), table});
            else
                AppendItems(items, child, from, to);
        } else {
            const QTextBlock b = it.currentBlock();
            // The block length counts the paragraph separator. An empty paragraph may pass this
            // test but has no fragments, so it adds no item.
            if (b.position() + b.length() > from && b.position() <= to)
                AppendBlockItems(items, b, from, to);
        }
    }
}

} // namespace

void RVAScheduleUpdate()
{
    if (ValidUpdater())
        TActionUpdater::Updater().Schedule();
}

void RefreshAllActions()
{
    if (ValidUpdater())
        TActionUpdater::Updater().RefreshNow();
}

// ---- TrvCustomAction ----

TrvCustomAction::TrvCustomAction(QObject* parent, int messageNumber) : QAction(parent), messageNumber_(messageNumber)
{
    setShortcutContext(Qt::WindowShortcut);
    // A virtual call from a constructor reaches this class's version only; an override takes
    // effect at a later UpdateTexts call.
    UpdateTexts();
}

TrvCustomAction::~TrvCustomAction() = default;

void TrvCustomAction::SetDisabled(bool v)
{
    // Setting the flag switches the command off at once. Clearing it does not enable anything
    // here: for a TrvAction the scheduled refresh decides from the current target.
    disabled_ = v;
    if (v)
        setEnabled(false);
    RVAScheduleUpdate();
}

void TrvCustomAction::UpdateTexts()
{
    if (messageNumber_ != 0) {
        setText(RVAMessage(messageNumber_));
        const QString hint = RVAMessage(messageNumber_ + 1);
        // A hint "Bold|Makes the text bold" has its bar at 4: the tool tip gets the 4 characters
        // before it, the status tip the text from 5 on. Without a bar both get the whole hint.
        const int bar = hint.indexOf(QLatin1Char('|'));
        setToolTip(bar < 0 ? hint : hint.left(bar));
        setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
    }
    // Comes after the message texts so that the reason wins over them, also when a later
    // UpdateTexts reloads the captions.
    if (!offReason_.isEmpty()) {
        setToolTip(offReason_);
        setStatusTip(offReason_);
    }
}

void TrvCustomAction::SetOffReason(const QString& reason)
{
    if (reason == offReason_)
        return;
    offReason_ = reason;
    UpdateTexts();
}

void UpdateActionTexts(QObject* owner)
{
    if (!owner)
        return;
    for (QObject* child : owner->children())
        if (auto* a = qobject_cast<TrvCustomAction*>(child))
            a->UpdateTexts();
}

// ---- items ----

QList<TRVItem> DocumentItems(QTextDocument* doc)
{
    QList<TRVItem> items;
    if (doc)
        AppendItems(items, doc->rootFrame(), 0, doc->characterCount());
    return items;
}

QList<TRVItem> DocumentItemsBetween(QTextDocument* doc, int from, int to)
{
    QList<TRVItem> items;
    if (!doc)
        return items;
    // Only the paragraphs from the one holding `from` to the one holding
    // `to`; a table with all it holds is one item.
    QTextTable* lastTable = nullptr;
    // A negative `from` starts at the first paragraph; one past the end finds no valid block and
    // the list stays empty.
    for (QTextBlock b = doc->findBlock(qMax(0, from)); b.isValid() && b.position() <= to; b = b.next()) {
        QTextTable* outer = nullptr;
        // Climbs from the paragraph's frame to the root and keeps the last table met, which is the
        // outermost one. A paragraph in table B inside a cell of table A therefore yields A.
        for (QTextFrame* f = QTextCursor(b).currentFrame(); f && f != doc->rootFrame(); f = f->parentFrame())
            if (auto* t = qobject_cast<QTextTable*>(f))
                outer = t;
        if (!outer) {
            AppendBlockItems(items, b, 0, INT_MAX);   // every item of the paragraph
            continue;
        }
        if (outer != lastTable)
            items.append({TRVItemKind::Table, outer->firstPosition(), outer->lastPosition() - outer->firstPosition(),
                          QTextCharFormat(), outer});
        lastTable = outer;
        b = doc->findBlock(outer->lastPosition());   // the table's last paragraph; the loop goes on after it
    }
    return items;
}

QList<TRVItem> CellItems(QTextTable* table, int row, int column)
{
    QList<TRVItem> items;
    // A null table and a row or column outside the table both end in an invalid cell, and so in an
    // empty list.
    const QTextTableCell cell = table ? table->cellAt(row, column) : QTextTableCell();
    if (!cell.isValid())
        return items;
    for (auto it = cell.begin(); !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            if (auto* inner = qobject_cast<QTextTable*>(child))
                items.append({TRVItemKind::Table, child->firstPosition(),
                              child->lastPosition() - child->firstPosition(), QTextCharFormat(), inner});
            else
                AppendItems(items, child, 0, INT_MAX);
        } else {
            AppendBlockItems(items, it.currentBlock(), 0, INT_MAX);
        }
    }
    return items;
}

// ---- TrvAction ----

TrvAction::TrvAction(QObject* parent, int messageNumber) : TrvCustomAction(parent, messageNumber)
{
    connect(this, &QAction::triggered, this, [this] {
        // The target is read before the command runs, so a command that moves the focus still
        // works on the widget that had it.
        QWidget* target = QApplication::focusWidget();
        RunGuarded([&] { ExecuteOn(target); });
        RVAScheduleUpdate();
    });
    if (ValidUpdater())
        TActionUpdater::Updater().Add(this);
    // By the time `destroyed` is emitted the derived parts are gone, so the pointer serves only
    // for comparison in the updater's list.
    connect(this, &QObject::destroyed, [this] {
        if (ValidUpdater())
            TActionUpdater::Updater().Remove(this);
    });
}

void TrvAction::SetControl(TLongTextEdit* edit)
{
    control_ = edit;
    RVAScheduleUpdate();
}

QWidget* TrvAction::Candidate(QWidget* target) const
{
    // The link is a QPointer: when the linked editor is destroyed it turns null and the choice
    // falls through to the default control or the target.
    if (control_)
        return control_;
    if (RVASettings().DefaultControl)
        return RVASettings().DefaultControl;
    return target;
}

bool TrvAction::AcceptsTarget(QWidget* target) const
{
    return GetEditor(target) != nullptr;
}

TLongTextEdit* TrvAction::GetEditor(QWidget* target) const
{
    // A child of the editor (its viewport) stands for the editor.
    for (QWidget* w = Candidate(target); w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (auto* edit = qobject_cast<TLongTextEdit*>(w))
            return edit;
    return nullptr;
}

bool TrvAction::BaseEnabled() const
{
    return RVASettings().ActionsEnabled && !Disabled();
}

void TrvAction::RefreshState(QWidget* target)
{
    setEnabled(BaseEnabled() && GetEditor(target));
}

void TrvAction::ExecuteOn(QWidget* target)
{
    Q_UNUSED(target);
}

void TrvAction::Refresh()
{
    RefreshState(QApplication::focusWidget());
    // An override of RefreshState may enable the command without looking at the flag; this last
    // step keeps Disabled() binding for all of them.
    if (Disabled())
        setEnabled(false);
}

void TrvAction::ProcessItem(const TRVItem& item, TLongTextEdit* editor, TRVWalkState& state)
{
    Q_UNUSED(item);
    Q_UNUSED(editor);
    Q_UNUSED(state);
}

bool TrvAction::ContinueItems(TRVWalkState& state)
{
    Q_UNUSED(state);
    return true;
}

// Recurses with ForEachItem, which calls back here for tables nested in the cell. An empty cell
// gives last = -1 and the loop does not run.
void TrvAction::WalkCell(QTextTable* table, int row, int column, TLongTextEdit* editor, TRVWalkState& state)
{
    const QList<TRVItem> items = CellItems(table, row, column);
    ForEachItem(items, editor, 0, int(items.size()) - 1, state);
}

void TrvAction::ForEachItem(const QList<TRVItem>& items, TLongTextEdit* editor, int first, int last,
                            TRVWalkState& state)
{
    if (editor) {
        const QTextCursor c = editor->textCursor();
        int firstRow = 0, numRows = 0, firstCol = 0, numCols = 0;
        c.selectedTableCells(&firstRow, &numRows, &firstCol, &numCols);
        // Without a cell selection the row count is not positive, and the normal walk over
        // first..last is used.
        QTextTable* selected = numRows > 0 ? c.currentTable() : nullptr;
        if (selected) {
            for (const TRVItem& item : items) {
                // A selected table nested in another one is not in the outer list. The normal walk
                // then descends through the outer cells until the list that holds it is reached.
                if (item.Table != selected)
                    continue;
                for (int r = firstRow; r < firstRow + numRows; ++r)
                    for (int col = firstCol; col < firstCol + numCols; ++col) {
                        const QTextTableCell cell = selected->cellAt(r, col);
                        // cellAt returns the merged cell for every place it covers. If a cell
                        // spans columns 0 and 1 of row 0, cellAt(0, 1) reports column 0, so it is
                        // walked only once, at its top left place.
                        if (cell.row() != r || cell.column() != col)
                            continue;   // merged away
                        WalkCell(selected, r, col, editor, state);
                        if (!ContinueItems(state))
                            return;
                    }
                // Once the selected cells are walked, neither first..last nor the table item
                // itself is processed.
                return;
            }
        }
    }
    for (int i = qMax(0, first); i <= last && i < items.size(); ++i) {
        if (!ContinueItems(state))
            return;
        const TRVItem& item = items.at(i);
        if (item.Table) {
            for (int r = 0; r < item.Table->rows() && ContinueItems(state); ++r)
                for (int col = 0; col < item.Table->columns() && ContinueItems(state); ++col) {
                    const QTextTableCell cell = item.Table->cellAt(r, col);
                    if (cell.row() == r && cell.column() == col)
                        WalkCell(item.Table, r, col, editor, state);
                }
        }
        ProcessItem(item, editor, state);
    }
}

// ---- TrvCustomEditAction ----

QWidget* TrvCustomEditAction::PlainEdit(QWidget* target) const
{
    // Looks at the target itself, not at Candidate(), so a linked or default editor does not hide
    // a plain edit box that has the focus.
    return target && RVAEditControlHandler(target, 0) ? target : nullptr;
}

bool TrvCustomEditAction::AcceptsTarget(QWidget* target) const
{
    return PlainEdit(target) || TrvAction::AcceptsTarget(target);
}

void TrvCustomEditAction::RefreshState(QWidget* target)
{
    // The plain edit is asked first; its answer settles the state and the long-text editor is not
    // consulted.
    if (QWidget* plain = PlainEdit(target)) {
        setEnabled(BaseEnabled() && RVAEditControlHandler(plain, 1));
        return;
    }
    TLongTextEdit* editor = GetEditor(target);
    setEnabled(BaseEnabled() && editor && editor->textCursor().hasSelection());
}
