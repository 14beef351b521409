// The suggestion drop-down: matching the word at the caret, drawing, keys, history.
#include "editcontrols/suggestlistbox.h"

#include "editcontrols/popupwindow.h"
#include "foundation/strutils.h"
#include "platform/colors.h"
#include "foundation/glyphs.h"
#include "uikit/menuhtml.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <cmath>

namespace {
// The low byte of a TColor is red, as the next constant shows, so this is red FF, green E0, blue
// 79: a warm yellow.
constexpr TColor kSelectedRow = 0x79E0FF;
constexpr TColor kBar = 0x0000FF;   // red

// Uniform access to the three kinds of edit.
struct EditAccess {
    QLineEdit* line = nullptr;
    QPlainTextEdit* plain = nullptr;
    QTextEdit* rich = nullptr;

    // The casts give null for a widget of another class and for a null widget, so at most one
    // pointer is set. Callers test valid() first, because the other methods fall through to `rich`
    // when the first two are null.
    explicit EditAccess(QWidget* w)
        : line(qobject_cast<QLineEdit*>(w)), plain(qobject_cast<QPlainTextEdit*>(w)),
          rich(qobject_cast<QTextEdit*>(w))
    {
    }
    bool valid() const { return line || plain || rich; }
    // Only for the two multi-line edits: with a line edit both pointers are null, so callers
    // handle `line` before they get here. The result is a copy; changes to it show in the edit
    // after setCursor.
    QTextCursor cursor() const { return plain ? plain->textCursor() : rich->textCursor(); }
    void setCursor(const QTextCursor& c) const
    {
        if (plain)
            plain->setTextCursor(c);
        else
            rich->setTextCursor(c);
    }
    QString text() const
    {
        if (line)
            return line->text();
        return plain ? plain->toPlainText() : rich->toPlainText();
    }
    int caret() const { return line ? line->cursorPosition() : cursor().position(); }
    QString selectedText() const
    {
        if (line)
            return line->selectedText();
        QString s = cursor().selectedText();
        // QTextCursor marks paragraph breaks in a selection with U+2029 instead of a newline, so
        // they are turned into ordinary line ends here.
        s.replace(QChar(0x2029), QStringLiteral("\r\n"));
        return s;
    }
    void select(int start, int length) const
    {
        if (line) {
            line->setSelection(start, length);
            return;
        }
        // The first setPosition drops the old selection and sets the anchor, the second drags the
        // caret away from it. Start 4 and length 3 give anchor 4 and caret 7.
        QTextCursor c = cursor();
        c.setPosition(start);
        c.setPosition(start + length, QTextCursor::KeepAnchor);
        setCursor(c);
    }
    void selectAll() const
    {
        if (line)
            line->selectAll();
        else if (plain)
            plain->selectAll();
        else
            rich->selectAll();
    }
    void replaceSelection(const QString& text) const
    {
        // In all three kinds of edit, inserting replaces the current selection, or inserts at the
        // caret if nothing is selected. Accept relies on this to overwrite the typed word.
        if (line) {
            line->insert(text);
            return;
        }
        QTextCursor c = cursor();
        c.insertText(text);
        setCursor(c);
    }
    bool readOnly() const
    {
        if (line)
            return line->isReadOnly();
        return plain ? plain->isReadOnly() : rich->isReadOnly();
    }
    int lineHeight() const
    {
        // A rich edit can mix fonts, so the height comes from the format at the caret; the widget
        // font serves the other kinds, or a format without a usable height.
        if (rich) {
            const QFont f = rich->currentCharFormat().font();
            const int h = QFontMetrics(f).height();
            if (h > 0)
                return h;
        }
        QWidget* w = line ? static_cast<QWidget*>(line) : plain ? static_cast<QWidget*>(plain) : rich;
        return QFontMetrics(w->font()).height();
    }
    // The multi-line edits get their mouse, wheel and context menu events on the viewport, so
    // SetEdit has to filter that widget too. A line edit has none, hence null.
    QWidget* viewport() const
    {
        if (plain)
            return plain->viewport();
        return rich ? rich->viewport() : nullptr;
    }
};

QFont ListFont()
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(9);
    return f;
}

QFont BoldListFont()
{
    QFont f = ListFont();
    f.setBold(true);
    return f;
}

QImage Magnifier(const QColor& color)
{
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2));
    p.drawEllipse(QRectF(2, 2, 8, 8));
    p.drawLine(QPointF(9, 9), QPointF(14, 14));
    return img;
}
} // namespace

bool IsSuggestSeparator(QChar ch)
{
    // Characters not listed, such as digits, underscores and umlauts, belong to a word. U+2029 is
    // added for text that comes with paragraph marks instead of newlines.
    static const QString separators = QStringLiteral("\t\n\r !\"'(),-./:;=?[\\]{}");
    return separators.contains(ch) || ch == QChar(0x2029);
}

// Tests whether the entry begins with the text, ignoring case. An empty text matches every entry,
// which is how a trigger with ShowAllWhenEmpty lists them all.
bool SuggestPrefixMatches(const QString& entry, const QString& text)
{
    const QString search = text.toLower();
    if (entry.size() < search.size())
        return false;
    for (qsizetype i = 0; i < search.size(); ++i) {
        char16_t c = entry.at(i).unicode();
        // The entry is folded one character at a time, without a lowered copy, and just for A-Z
        // and the three umlauts. Their small letters lie 0x20 higher: Ä is 0xC4 and ä is 0xE4.
        if ((c >= u'A' && c <= u'Z') || c == u'Ä' || c == u'Ö' || c == u'Ü')
            c = c + 0x20;
        if (c != search.at(i).unicode())
            return false;
    }
    return true;
}

// ---- data module ----

TSuggestPopupDataModul::TSuggestPopupDataModul() : ImageListEmptyFind(new TImageList(16, 16))
{
    // The order of the two calls fixes the image indexes: blue comes first, grey second.
    ImageListEmptyFind->Add(Magnifier(QColor(0x20, 0x40, 0x90)));
    ImageListEmptyFind->Add(Magnifier(QColor(0x80, 0x80, 0x80)));
}

TSuggestPopupDataModul::~TSuggestPopupDataModul()
{
    delete ImageListEmptyFind;
}

TSuggestPopupDataModul* GetSuggestPopupDataModul()
{
    // Built at the first call and shared by all the boxes, which keep a pointer to its image list
    // and must not delete it.
    static TSuggestPopupDataModul modul;
    return &modul;
}

// ---- the box ----

TSuggestListBox::TSuggestListBox(QObject* owner) : QObject(owner)
{
    images_ = GetSuggestPopupDataModul()->ImageListEmptyFind;
}

TSuggestListBox::~TSuggestListBox()
{
    // The list is a child of the form, not of this box, and its callbacks capture `this`, so it
    // must not outlive the box.
    Detach();
    delete list_.data();
}

void TSuggestListBox::Detach()
{
    if (!edit_)
        return;
    edit_->removeEventFilter(this);
    if (QWidget* vp = EditAccess(edit_).viewport())
        vp->removeEventFilter(this);
    disconnect(edit_, nullptr, this, nullptr);
}

void TSuggestListBox::SetEdit(QWidget* edit)
{
    // Detach works on the old `edit_` and so has to run before the new one is stored. A null or
    // unsupported widget ends up without filters or connections, and the box stays idle.
    Detach();
    CloseList();
    edit_ = edit;
    const EditAccess a(edit);
    if (!a.valid())
        return;
    edit->installEventFilter(this);
    if (QWidget* vp = a.viewport())
        vp->installEventFilter(this);
    if (a.line)
        connect(a.line, &QLineEdit::textChanged, this, [this] { TextChanged(); });
    else if (a.plain)
        connect(a.plain, &QPlainTextEdit::textChanged, this, [this] { TextChanged(); });
    else
        connect(a.rich, &QTextEdit::textChanged, this, [this] { TextChanged(); });
}

bool TSuggestListBox::IsActive() const
{
    // Stays true after Enter has accepted a row until that key is released, though the list is
    // already gone, so that the same key press is still seen as belonging to the box.
    return shown_ || enterConsumed_;
}

bool TSuggestListBox::ReadOnly() const
{
    return edit_ && EditAccess(edit_).valid() && EditAccess(edit_).readOnly();
}

// ---- the nine operations ----

bool TSuggestListBox::MeasureSuggestion(int&, const QFontMetrics&, int, const QString&)
{
    // Default of a hook: false makes AddSuggestion compute the width itself; true makes it take
    // the width set here.
    return false;
}

void TSuggestListBox::AddSuggestion(const QString& text, int tag)
{
    if (text.isEmpty())
        return;
    // `rows_` and `tags_` run in parallel and are looked up by the same index, so they must grow
    // and be cleared together.
    rows_ << text;
    tags_ << tag;
    const QFontMetrics bold(BoldListFont());
    int width = listWidth_;
    // The width grows to the widest row so far, measured in bold because the part not yet typed is
    // drawn bold. A text of 180 pixels asks for 200. The cap is 60 percent of the screen: 1152
    // pixels on a screen 1920 wide.
    if (!MeasureSuggestion(width, bold, tag, text))
        width = std::max(listWidth_, bold.horizontalAdvance(text) + 20);
    listWidth_ = width;
    const QScreen* screen = edit_ && edit_->screen() ? edit_->screen() : QGuiApplication::primaryScreen();
    if (screen)
        listWidth_ = std::min(listWidth_, int(std::lround(screen->geometry().width() * 0.6)));
}

void TSuggestListBox::SuggestionsShown(TDCPopupListBox*)
{
}

void TSuggestListBox::LoadHistory()
{
    TSuggestHistory::LoadHistory();
}

void TSuggestListBox::SaveHistory()
{
    TSuggestHistory::SaveHistory();
}

void TSuggestListBox::ClearHistory()
{
    TSuggestHistory::ClearHistory();
}

void TSuggestListBox::InsertSuggestion(QWidget* edit, const QString& text, int)
{
    const EditAccess a(edit);
    if (!a.valid() || a.readOnly())
        return;
    // Replaces the selection made by Accept. The insertion fires textChanged again; the trailing
    // space then leaves a word of length 0 at the caret, so TextChanged closes the list instead of
    // offering matches for the inserted word.
    a.replaceSelection(text + QLatin1Char(' '));
}

void TSuggestListBox::SplitSuggestion(QString&, QString&, int)
{
}

bool TSuggestListBox::DrawSuggestion(QPainter&, bool, const QString&, const QRect&, bool, int)
{
    // Default of a hook: false tells DrawRow to draw the text itself.
    return false;
}

// ---- list ----

void TSuggestListBox::ClearRows()
{
    rows_.clear();
    tags_.clear();
    if (list_)
        list_->SetItems({});
}

void TSuggestListBox::EnsureList()
{
    if (list_ || !edit_)
        return;
    QWidget* form = edit_->window();
    auto* list = new TDCPopupListBox(form);
    // Code 3 reads the anchor as a point in the owner's client coordinates, which is why ShowList
    // maps the caret to the window and not to the screen.
    list->SetPopupAlign(3);
    list->RowCount = 20;
    list->SetFrameStyle(1);
    list->setFont(ListFont());
    QPalette pal = list->palette();
    pal.setColor(QPalette::Text, Qt::black);
    list->setPalette(pal);
    // Rows are 1.3 times the bold font height, rounded down: a height of 15 gives 19.
    itemHeight_ = int(std::floor(1.3 * QFontMetrics(BoldListFont()).height()));
    list->SetItemHeight(itemHeight_);
    list->AnchorRect = QRect(0, 0, edit_->width() / 3, itemHeight_);
    list->OnDrawItem = [this](TPopupListBase*, QPainter& p, int index, const QRect& rect, int state) {
        DrawRow(p, index, rect, state);
    };
    list->OnItemClick = [this](TPopupListBase*, int) { Accept(); };
    list_ = list;
}

void TSuggestListBox::Fill()
{
    // CloseList throws the list away, so one may have to be made first. While the list stays open,
    // further typing refills the same one.
    EnsureList();
    rows_.clear();
    tags_.clear();
    listWidth_ = 0;
    matches_ = 0;
    const QString search = searchText_;
    for (int i = 0; i < Entries.Count() && matches_ < kMaxMatches; ++i) {
        if (!SuggestPrefixMatches(Entries.Text(i), search))
            continue;
        ++matches_;
        AddSuggestion(Entries.Text(i), Entries.Tag(i));
    }
    if (list_) {
        list_->SetItems(rows_);
        // Nothing is highlighted until the user picks a row with the keys or the mouse; Accept
        // then takes the first row.
        list_->SetItemIndex(-1);
    }
}

void TSuggestListBox::ShowList(bool caretAtEnd)
{
    const EditAccess a(edit_);
    if (!list_ || !a.valid())
        return;
    // Leaves the whole text selected with the caret at its end, so the caret rectangle read below
    // is the one at the end of the text.
    if (caretAtEnd && a.line) {
        a.line->selectAll();
        a.line->setCursorPosition(a.line->text().size());
        a.line->selectAll();
    }
    const QRect caret = edit_->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QPoint inForm = edit_->mapTo(edit_->window(), caret.topLeft());
    // Half a line of space is left under the caret's line. A caret at (40, 10) with a line height
    // of 16 puts the list at (45, 34).
    const QPoint at(inForm.x() + 5, inForm.y() + int(std::floor(1.5 * a.lineHeight())));
    const int width = listWidth_ > 0 ? listWidth_ : edit_->width() / 3;
    list_->AnchorRect = QRect(at, QSize(width, list_->AnchorRect.height()));
    list_->Owner = edit_->window();
    list_->Popup();
    shown_ = true;
}

void TSuggestListBox::CloseList()
{
    shown_ = false;
    if (list_) {
        TDCPopupListBox* list = list_;
        // Cleared before CloseUp, so that a nested call, for example through a focus change, finds
        // no list and does nothing more.
        list_ = nullptr;
        list->OnDrawItem = nullptr;
        list->OnItemClick = nullptr;
        list->CloseUp();
        list->deleteLater();   // may be closing from its own mouse handler
    }
}

void TSuggestListBox::DrawRow(QPainter& p, int index, const QRect& rect, int state)
{
    if (index < 0 || index >= rows_.size())
        return;
    const bool selected = state & odSelected;
    p.fillRect(QRect(rect.left(), rect.top(), 3, rect.height()), ToQColor(kBar));
    QColor back = list_ ? list_->palette().color(QPalette::Base) : QColor(Qt::white);
    if (selected)
        back = ToQColor(kSelectedRow);
    else if (ReadOnly())
        back = ToQColor(tcolor::clBtnFace);
    const QRect body = rect.adjusted(3, 0, 0, 0);
    p.fillRect(body, back);
    p.setPen(Qt::black);
    const QString row = rows_.at(index);
    const int tag = tags_.value(index);
    QString head = row;
    QString tail;
    // Splits the row into the typed part and the rest, which is drawn bold: with "hau" typed,
    // "Hausnummer" becomes "Hau" and a bold "snummer". A row that doesn't start with the search
    // text stays whole and plain.
    if (row.startsWith(searchText_, Qt::CaseInsensitive)) {
        head = row.left(searchText_.size());
        tail = row.mid(searchText_.size());
    }
    SplitSuggestion(head, tail, tag);
    auto shown = [](QString t) {
        // Must come before the escaping, which would turn the marks into &lt;br&gt;. Escaping then
        // makes other markup in an entry appear as plain text.
        ReplaceAllInText(t, QStringLiteral("<br>"), QStringLiteral("\u00AC"));
        return t.toHtmlEscaped();
    };
    const QString html = shown(head) + QStringLiteral("<b>") + shown(tail) + QStringLiteral("</b>");
    if (!DrawSuggestion(p, true, html, body, selected, tag))
        DrawHtmlText(p, true, html, body.adjusted(2, 0, 0, 0), selected);
}

// ---- triggers ----

void TSuggestListBox::TextChanged()
{
    const EditAccess a(edit_);
    if (!a.valid())
        return;
    const QString text = a.text();
    const int caret = std::clamp(a.caret(), 0, int(text.size()));
    int count = 0;
    // Walks back from the caret to the nearest separator; text after the caret is ignored. In
    // "alte Hau" with the caret at 8 it counts 3, so the word starts at 5.
    while (caret - count > 0 && !IsSuggestSeparator(text.at(caret - count - 1)))
        ++count;
    // A setting below 1 means 3. The minimum is therefore at least 1, and a caret right after a
    // separator closes the list.
    const int minimum = MinWordLength < 1 ? 3 : MinWordLength;
    if (count < minimum) {
        CloseList();
        return;
    }
    searchText_ = WholeText ? text : text.mid(caret - count, count);
    wordStart_ = caret - count;
    wordLength_ = count;
    if (!HistoryLoaded())
        LoadHistory();
    Fill();
    if (rows_.isEmpty())
        CloseList();
    else
        ShowList(false);
}

void TSuggestListBox::DoubleClickTrigger()
{
    dblClicked_ = true;
    const EditAccess a(edit_);
    if (!DblClickTrigger || !a.valid())
        return;
    // A line edit searches with its whole content, a multi-line edit with its selection without
    // outer blanks. The range stored below keeps those blanks, so accepting a row replaces them
    // too.
    QString text = a.line ? a.text() : a.selectedText().trimmed();
    if (text.isEmpty() && !ShowAllWhenEmpty) {
        CloseList();
        return;
    }
    searchText_ = text;
    if (a.line) {
        wordStart_ = 0;
        wordLength_ = int(text.size());
    } else {
        const QTextCursor c = a.cursor();
        wordStart_ = c.selectionStart();
        wordLength_ = c.selectionEnd() - c.selectionStart();
    }
    if (!HistoryLoaded())
        LoadHistory();
    Fill();
    if (rows_.isEmpty()) {
        CloseList();
        return;
    }
    ShowList(true);
    SuggestionsShown(list_);
}

void TSuggestListBox::Accept()
{
    const EditAccess a(edit_);
    if (!a.valid() || !list_)
        return;
    // Selects the range noted by the trigger, so that InsertSuggestion overwrites it.
    a.select(wordStart_, wordLength_);
    if (!rows_.isEmpty()) {
        // Row, text and tag are fetched before the insertion, because that runs TextChanged, which
        // can close the list and clear `list_`.
        const int row = list_->ItemIndex() >= 0 && list_->ItemIndex() < rows_.size() ? list_->ItemIndex() : 0;
        QString text = rows_.at(row);
        const int tag = tags_.value(row);
        ReplaceAllInText(text, QStringLiteral("<br>"), QStringLiteral("\n"));
        InsertSuggestion(edit_, text, tag);
        if (edit_ && edit_->focusPolicy() != Qt::NoFocus && edit_->isEnabled())
            edit_->setFocus();
    }
    CloseList();
}

bool TSuggestListBox::HandleKey(QKeyEvent* event)
{
    // Runs before the edit sees the key. True swallows it, false passes it on; ordinary characters
    // go through and refresh the list by way of TextChanged.
    const int key = event->key();
    if (!shown_) {
        if (key == Qt::Key_F2 && F2Trigger) {
            DoubleClickTrigger();
            return true;
        }
        return false;
    }
    switch (key) {
    case Qt::Key_Escape:   // closes only the list: the edit would undo the typing on Esc
        CloseList();
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Tab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Delete:
        // The edit still carries out the key. If Backspace or Delete leaves a long enough word
        // with matches, TextChanged opens a new list.
        CloseList();
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        enterConsumed_ = true;
        Accept();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        if (!list_ || list_->Count() == 0)
            return true;
        const int last = list_->Count() - 1;
        const int i = list_->ItemIndex();
        // Without a highlighted row, each of the four keys goes to the first one. Otherwise the
        // arrows wrap and the page keys stop at the ends: with 5 rows, Up from 0 gives 4, and Page
        // Down from 0 also gives 4.
        int next = 0;
        if (i >= 0) {
            if (key == Qt::Key_Up)
                next = i == 0 ? last : i - 1;
            else if (key == Qt::Key_Down)
                next = i == last ? 0 : i + 1;
            else if (key == Qt::Key_PageUp)
                next = std::max(0, i - 20);
            else
                next = std::min(last, i + 20);
        }
        list_->SetItemIndex(next);
        return true;
    }
    default:
        return false;
    }
}

QMenu* TSuggestListBox::CreateContextMenu()
{
    // The caller owns the returned menu; eventFilter has it deleted on closing. Without an Editor
    // it is the standard menu unchanged.
    const EditAccess a(edit_);
    if (!a.valid())
        return nullptr;
    QMenu* menu = a.line ? a.line->createStandardContextMenu()
                 : a.plain ? a.plain->createStandardContextMenu()
                           : a.rich->createStandardContextMenu();
    if (!Editor)
        return menu;
    menu->addSeparator();
    QAction* edit = menu->addAction(QStringLiteral("Vorschläge manuell bearbeiten"));
    connect(edit, &QAction::triggered, this, [this] { EditSuggestionsManually(*this, MinWordLength); });
    QAction* take = menu->addAction(QStringLiteral("Markierung als Vorschlag übernehmen"));
    // Read once while the menu is built, so the action adds this text even if the selection
    // changes before the click.
    const QString selection = a.selectedText();
    take->setEnabled(!selection.trimmed().isEmpty());
    connect(take, &QAction::triggered, this, [this, selection] { AddSelectionToHistory(*this, selection); });
    return menu;
}

bool TSuggestListBox::eventFilter(QObject* watched, QEvent* event)
{
    if (!edit_)
        return false;
    const EditAccess a(edit_);
    const bool onEdit = watched == edit_ || watched == a.viewport();
    if (!onEdit)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride: {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::ShortcutOverride) {
            // Keys the open list uses are not shortcuts of the form (Enter, Esc, arrows).
            if (shown_ || (F2Trigger && ke->key() == Qt::Key_F2)) {
                const int k = ke->key();
                // Accepting the override makes Qt send the key to the edit as a normal KeyPress,
                // where HandleKey gets it, instead of firing a shortcut.
                if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Up || k == Qt::Key_Down ||
                    k == Qt::Key_PageUp || k == Qt::Key_PageDown || k == Qt::Key_F2)
                    event->accept();
            }
            return false;
        }
        if (enterConsumed_ && (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter))
            return true;   // auto-repeat of the accepting Enter
        return HandleKey(ke);
    }
    case QEvent::KeyRelease: {
        auto* ke = static_cast<QKeyEvent*>(event);
        // A held key can also send releases marked as auto-repeat; the real one alone ends the
        // Enter phase.
        if (enterConsumed_ && (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) && !ke->isAutoRepeat()) {
            enterConsumed_ = false;
            CloseList();
            return true;
        }
        return false;
    }
    case QEvent::FocusOut:
        CloseList();
        return false;
    case QEvent::MouseButtonPress:
        if (dblClicked_)
            dblClicked_ = false;
        else
            CloseList();
        return false;
    case QEvent::MouseButtonDblClick:
        if (DblClickTrigger) {
            DoubleClickTrigger();
            dblClicked_ = false;
            // Swallowed, so the edit does not also do its own double-click selection.
            return true;
        }
        return false;
    case QEvent::Wheel:
        // While a rich edit's list is open, the wheel scrolls the list even with the pointer over
        // the edit; the other kinds keep the wheel for themselves.
        if (a.rich && shown_ && list_) {
            QCoreApplication::sendEvent(list_->viewport(), event);
            return true;
        }
        return false;
    case QEvent::ContextMenu:
        if (Editor) {
            if (QMenu* menu = CreateContextMenu()) {
                // popup() returns at once, so the menu has to delete itself when it closes.
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            }
            return true;
        }
        return false;
    default:
        return false;
    }
}
