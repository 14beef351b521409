// Owner-drawn menus: gradients, banners, menu items, pop-up menus and menu bars.
#include "uikit/oxmenu.h"

#include <algorithm>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QShortcutEvent>
#include <QStyleOptionMenuItem>
#include <utility>

#include "foundation/strutils.h"
#include "uikit/menudraw.h"
#include "uikit/menuhtml.h"
#include "uikit/skins.h"

namespace {

// Made by the first registration and deleted with the last one, so null means that no pop-up menu
// is registered.
QVector<ToxPopupMenu*>* gRegistry = nullptr;
QStringList gLastCaptions;
constexpr int kMaxCaption = 255;
const char* const kPopupMenuProperty = "oxPopupMenu";

void Register(ToxPopupMenu* m)
{
    if (!gRegistry)
        gRegistry = new QVector<ToxPopupMenu*>;
    gRegistry->append(m);
}

void Unregister(ToxPopupMenu* m)
{
    if (!gRegistry)
        return;
    gRegistry->removeAll(m);
    if (gRegistry->isEmpty()) {
        delete gRegistry;
        gRegistry = nullptr;
    }
}

// Makes a menu measure every item anew.
void Remeasure(QWidget* menu)
{
    // Sent, not posted: the old sizes are void on return, and a sizeHint asked for right after it
    // already counts the new look.
    QEvent ev(QEvent::StyleChange);
    QCoreApplication::sendEvent(menu, &ev);
}

// The character after the first single "&". A doubled "&&" is a literal sign and is skipped, so "A
// && &B" gives "B"; a lone "&" at the end gives the null character.
QChar Accelerator(const QString& caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != u'&')
            continue;
        if (caption.at(i + 1) == u'&') {
            ++i;
            continue;
        }
        return caption.at(i + 1);
    }
    return QChar();
}

QChar Up(QChar c) { return QChar(UpperChar(c.unicode())); }

} // namespace

QFont MenuFontOf(const QString& family, int pixelHeight, bool bold)
{
    QFont f(family);
    // Qt refuses a pixel size of zero or less, so the height is raised to at least 1.
    f.setPixelSize(qMax(1, pixelHeight));
    f.setBold(bold);
    return f;
}

// ---- TGradient ----

void TGradient::SetStartColor(TColor c)
{
    if (c != start_) {
        start_ = c;
        table_.clear();
    }
}

void TGradient::SetEndColor(TColor c)
{
    if (c != end_) {
        end_ = c;
        table_.clear();
    }
}

// Runs backwards from the end colour: entry 0 is the end colour and the last entry stops one step
// short of the start colour. With 100 steps from 0 to 200 a channel reads 200 at entry 0, 100 at
// entry 50 and 2 at entry 99.
void TGradient::build() const
{
    const TColor s = ColorToRGB(start_), e = ColorToRGB(end_);
    table_.resize(steps_);
    auto channel = [&](int sv, int ev, int i) {
        return ev - int(std::nearbyint(double(ev - sv) / steps_ * i));
    };
    for (int i = 0; i < steps_; ++i)
        table_[i] = RGBToTColor(channel(TColorRed(s), TColorRed(e), i), channel(TColorGreen(s), TColorGreen(e), i),
                                channel(TColorBlue(s), TColorBlue(e), i));
}

TColor TGradient::Entry(int i) const
{
    if (i < 0 || i >= steps_)
        throw std::out_of_range("Index out of range");
    // The colour setters only empty the table; the first entry asked for afterwards computes all
    // of them in one go.
    if (table_.isEmpty())
        build();
    return table_[i];
}

// ---- banner and background ----

ToxBanner::ToxBanner()
{
    font_.Font = QFont(QStringLiteral("Arial"));
    font_.Font.setPointSize(8);
    font_.Color = tcolor::clWhite;
}

void ToxBanner::Assign(const ToxBanner& o)
{
    // The listener belongs to the target and not to the look, so the source's is not taken over.
    // It is put back before changed(), which reports the whole copy once.
    auto signal = std::move(OnChange);
    style_ = o.style_;
    picture_ = o.picture_;
    font_ = o.font_;
    color_ = o.color_;
    gradient_.SetEndColor(o.gradient_.EndColor());
    font3D_ = o.font3D_;
    width_ = o.width_;
    vertical_ = o.vertical_;
    caption_ = o.caption_;
    enabled_ = o.enabled_;
    autoSize_ = o.autoSize_;
    OnChange = std::move(signal);
    changed();
}

void ToxMenuBack::Assign(const ToxMenuBack& o)
{
    style_ = o.style_;
    picture_ = o.picture_;
    gradient_.SetEndColor(o.gradient_.EndColor());
    changed();
}

ToxMenuData::ToxMenuData(QWidget* menu) : Menu(menu)
{
    Font.Font = QApplication::font("QMenu");
}

void ToxMenuData::SetChanged(bool v)
{
    // Only the step from unchanged to changed drops the caches. Further calls with true do nothing
    // more until the flag is reset, as ShowItems does for pop-up menus.
    if (v && !changed_)
        InvalidateMenuCaches();
    changed_ = v;
}

// ---- items ----

TMenuItem::TMenuItem(QObject* owner) : QAction(owner)
{
    // OnClick is looked up at each trigger, so it may be set, replaced or emptied after
    // construction.
    connect(this, &QAction::triggered, this, [this] {
        if (OnClick)
            OnClick(this);
    });
}

TMenuItem::~TMenuItem()
{
    // A child takes itself out of items_ when it goes, so walk a copy.
    const QVector<TMenuItem*> children = std::exchange(items_, {});
    for (TMenuItem* child : children)
        delete child;
    // The children were entered in the sub-menu as actions only, not in its own items_, so its
    // destructor does not delete them a second time.
    delete subMenu_;
    // The item leaves the one list that holds it. A child stands in its parent item's list, a top
    // item in that of the pop-up menu or the bar.
    if (parentItem_)
        parentItem_->items_.removeAll(this);
    else if (auto* popup = qobject_cast<ToxPopupMenu*>(menu_.data()))
        popup->items_.removeAll(this);
    else if (auto* bar = qobject_cast<ToxMenu*>(menu_.data()))
        bar->items_.removeAll(this);
}

void TMenuItem::SetCaption(const QString& c)
{
    // The caption keeps its tags and tabs for the painter, while the action's text gets a plain
    // form: "<b>Open</b>", a tab and "Ctrl+O" become "Open Ctrl+O". The tab has to go because
    // QMenu takes what follows it as the shortcut column.
    caption_ = c;
    setSeparator(c == QLatin1String("-"));
    QString plain = StripHtmlTags(c);
    plain.replace(u'\t', u' ');
    setText(plain);
    changed();
}

void TMenuItem::changed()
{
    // An item outside a menu has nothing to measure; it is measured once it has been inserted.
    if (menu_)
        Remeasure(menu_);
}

// Records the links only; the callers keep the item lists and the widget's actions in step. menu
// is the widget that shows the item, and parent is null for a top item.
void TMenuItem::attachTo(QWidget* menu, TMenuItem* parent)
{
    menu_ = menu;
    parentItem_ = parent;
}

void TMenuItem::Insert(int index, TMenuItem* item)
{
    if (!item)
        return;
    // An index out of range is moved to the nearest end: -1 inserts first, 99 in a list of three
    // appends.
    index = qBound(0, index, Count());
    // The sub-menu comes with the first child. It shares the root menu's data instead of having
    // its own, and takes the bar's keyboard rules when the root is a bar or itself follows them.
    if (!subMenu_) {
        QWidget* root = RootMenu();
        ToxMenuData* data = MenuData();
        subMenu_ = new ToxPopupMenu(data, root);
        subMenu_->mainMode_ = qobject_cast<ToxMenu*>(root) != nullptr
            || (qobject_cast<ToxPopupMenu*>(root) && static_cast<ToxPopupMenu*>(root)->mainMode_);
        setMenu(subMenu_);
    }
    // Read before the insertion shifts the list. Past the end value() gives null, which
    // insertAction takes as "append".
    TMenuItem* before = items_.value(index);
    items_.insert(index, item);
    item->attachTo(subMenu_, this);
    subMenu_->insertAction(before, item);
}

void TMenuItem::Remove(TMenuItem* item)
{
    // An item that is not in this list stays untouched. One that is gets detached but not deleted,
    // and the sub-menu remains even when it is left empty.
    if (!items_.removeAll(item))
        return;
    if (subMenu_)
        subMenu_->removeAction(item);
    item->attachTo(nullptr, nullptr);
}

int TMenuItem::MenuIndex() const
{
    // The parent item is asked first: a child's menu_ is the sub-menu, whose own list does not
    // hold it. A detached item gives -1.
    if (parentItem_)
        return int(parentItem_->items_.indexOf(const_cast<TMenuItem*>(this)));
    if (auto* popup = qobject_cast<ToxPopupMenu*>(menu_.data()))
        return popup->IndexOf(this);
    if (auto* bar = qobject_cast<ToxMenu*>(menu_.data()))
        return int(bar->items_.indexOf(const_cast<TMenuItem*>(this)));
    return -1;
}

QWidget* TMenuItem::RootMenu() const
{
    // Climbs to the top item and answers the widget that one hangs in, so an item three levels
    // down still gets the bar or the outer pop-up menu, not its own sub-menu. Null when the top
    // item is in no menu.
    const TMenuItem* top = this;
    while (top->parentItem_)
        top = top->parentItem_;
    return top->menu_;
}

ToxMenuData* TMenuItem::MenuData() const
{
    QWidget* root = RootMenu();
    if (auto* popup = qobject_cast<ToxPopupMenu*>(root))
        return popup->Data();
    if (auto* bar = qobject_cast<ToxMenu*>(root))
        return bar->Data();
    return nullptr;
}

// ---- ToxMenuItem ----

ToxMenuItem::ToxMenuItem(QObject* owner) : TMenuItem(owner)
{
    // A change made directly to the banner ends its inheritance and goes on to the children. busy_
    // tells such a change from the one reread makes through Assign, which must leave the parent
    // switch on. The background below works the same way.
    subMenuBanner_.OnChange = [this] {
        if (busy_)
            return;
        parent_[ParentSubMenuBanner] = false;
        passOn(ockBanner);
        TMenuItem::changed();
    };
    subMenuBackground_.OnChange = [this] {
        if (busy_)
            return;
        parent_[ParentSubMenuBackground] = false;
        passOn(ockBackground);
        TMenuItem::changed();
    };
}

ToxMenuItem::~ToxMenuItem()
{
    // Both members outlive this body; without their listeners they can no longer call into an item
    // that is being taken down.
    subMenuBanner_.OnChange = nullptr;
    subMenuBackground_.OnChange = nullptr;
}

void ToxMenuItem::SetSubMenuColor(TColor c)
{
    // Set before passOn, because the children read this value. Those that have a colour of their
    // own have switched off their parent switch and keep it.
    subMenuColor_ = c;
    parent_[ParentSubMenuColor] = false;
    passOn(ockColor);
    TMenuItem::changed();
}

void ToxMenuItem::SetFont(const TMenuFont& f)
{
    // This font is for the item itself. Children inherit the sub-menu font, so nothing is passed
    // on here.
    font_ = f;
    parent_[ParentFont] = false;
    TMenuItem::changed();
}

void ToxMenuItem::SetFont3D(T3DEffect e)
{
    font3D_ = e;
    parent_[ParentFont3D] = false;
    TMenuItem::changed();
}

void ToxMenuItem::SetSubMenuFont(const TMenuFont& f)
{
    subMenuFont_ = f;
    parent_[ParentSubMenuFont] = false;
    passOn(ockFont);
    TMenuItem::changed();
}

void ToxMenuItem::SetSubMenuFont3D(T3DEffect e)
{
    subMenuFont3D_ = e;
    parent_[ParentSubMenuFont3D] = false;
    passOn(ockFont3D);
    TMenuItem::changed();
}

void ToxMenuItem::SetParentSwitch(TParentSwitch s, bool v)
{
    // Switching off keeps the present value as the item's own. Switching on reads anew whatever is
    // still inherited and carries it down to the children.
    parent_[size_t(s)] = v;
    if (v)
        ParentChanged(ockAll);
}

QStringList ToxMenuItem::Lines() const { return TMenuStrings(const_cast<ToxMenuItem*>(this)).Lines(); }
void ToxMenuItem::SetLines(const QStringList& lines) { SetCaption(JoinCaptionLines(lines)); }

// Copies the inherited values of one kind, or of all kinds, where the parent switch is on. The
// source is the sub-menu look of the direct parent when that is a ToxMenuItem, else the data of
// the root menu.
void ToxMenuItem::reread(ToxChangeKind kind)
{
    auto* parentOx = qobject_cast<ToxMenuItem*>(Parent());
    ToxMenuData* data = MenuData();
    // Without a parent or a menu there is nothing to inherit from, and the values stay as they
    // are.
    if (!parentOx && !data)
        return;
    busy_ = true;
    const bool all = kind == ockAll;
    if (all || kind == ockFont) {
        // The item's own font and the font for its children both start from the same source, each
        // under its own switch.
        const TMenuFont& f = parentOx ? parentOx->subMenuFont_ : data->Font;
        if (parent_[ParentFont])
            font_ = f;
        if (parent_[ParentSubMenuFont])
            subMenuFont_ = f;
    }
    if (all || kind == ockFont3D) {
        const T3DEffect e = parentOx ? parentOx->subMenuFont3D_ : data->Font3D;
        if (parent_[ParentFont3D])
            font3D_ = e;
        if (parent_[ParentSubMenuFont3D])
            subMenuFont3D_ = e;
    }
    // Assign keeps this item's listener and calls it at the end; busy_ makes that call return at
    // once.
    if ((all || kind == ockBanner) && parent_[ParentSubMenuBanner])
        subMenuBanner_.Assign(parentOx ? parentOx->subMenuBanner_ : data->Banner);
    if ((all || kind == ockBackground) && parent_[ParentSubMenuBackground])
        subMenuBackground_.Assign(parentOx ? parentOx->subMenuBackground_ : data->Background);
    if ((all || kind == ockColor) && parent_[ParentSubMenuColor])
        subMenuColor_ = parentOx ? parentOx->subMenuColor_ : data->Color;
    busy_ = false;
}

void ToxMenuItem::ParentChanged(ToxChangeKind kind)
{
    // The item must be up to date before its children are told, since they read from it. The
    // change thus runs down the tree level by level.
    reread(kind);
    passOn(kind);
    TMenuItem::changed();
}

void ToxMenuItem::passOn(ToxChangeKind kind)
{
    for (int i = 0; i < Count(); ++i)
        if (auto* child = qobject_cast<ToxMenuItem*>(Items(i)))
            child->ParentChanged(kind);
}

// ---- caption lines ----

QString JoinCaptionLines(const QStringList& lines)
{
    // The limit of 255 applies to the joined text, separators included: lines "A" and "B" take 4
    // characters as "A||B". A long caption may thus lose whole lines at its end.
    return lines.join(QStringLiteral("||")).left(kMaxCaption);
}

QStringList TCaptionStrings::Lines() const
{
    const QString text = get_();
    // split would turn an empty text into one empty line; an empty caption has none.
    if (text.isEmpty())
        return {};
    return text.split(QStringLiteral("||"));
}

// Every edit goes through here. The lines are not stored: the editing methods read the whole
// caption through get_, change the list, and this joins and writes it back through set_, without
// one line break at its end.
void TCaptionStrings::setLines(const QStringList& lines)
{
    QString text = JoinCaptionLines(lines);
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    else if (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    set_(text);
}

void TCaptionStrings::Put(int i, const QString& s)
{
    QStringList l = Lines();
    // An index out of range changes nothing, and set_ is not called. Insert below moves it to the
    // nearest end instead.
    if (i >= 0 && i < l.size()) {
        l[i] = s;
        setLines(l);
    }
}

void TCaptionStrings::Insert(int i, const QString& s)
{
    QStringList l = Lines();
    l.insert(qBound(0, i, int(l.size())), s);
    setLines(l);
}

void TCaptionStrings::Delete(int i)
{
    QStringList l = Lines();
    if (i >= 0 && i < l.size()) {
        l.removeAt(i);
        setLines(l);
    }
}

void TCaptionStrings::SetText(const QString& text)
{
    QString t = text;
    // Line ends are made alike first, so that one final break can be dropped without leaving an
    // empty last line: "a", CRLF, "b", CRLF gives the two lines "a" and "b".
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (t.endsWith(u'\n'))
        t.chop(1);
    setLines(t.isEmpty() ? QStringList() : t.split(u'\n'));
}

// Both functions hold the bare item pointer, so the strings may be used only as long as the item
// lives.
TMenuStrings::TMenuStrings(TMenuItem* item)
    : TCaptionStrings([item] { return item->Caption(); }, [item](const QString& s) { item->SetCaption(s); })
{
}

// ---- keyboard selection ----

TMenuCharResult MenuCharSelect(bool mainMenu, const QStringList& captions, const QVector<bool>& enabled,
                               int highlighted, QChar c)
{
    // Key and captions are compared in upper case, so Shift makes no difference.
    const QChar cu = Up(c);
    const int n = int(captions.size());
    // A list of states shorter than the captions counts the rest as enabled.
    auto isEnabled = [&](int i) { return i < enabled.size() ? enabled[i] : true; };
    // Pop-up rule: the first character left after the tags are stripped decides, and separators
    // and disabled items do not count. A single hit is executed, several are only selected.
    if (!mainMenu) {
        int count = 0, first = -1;
        QVector<int> matches;
        for (int i = 0; i < n; ++i) {
            if (!isEnabled(i) || captions[i] == QLatin1String("-"))
                continue;
            const QString visible = StripHtmlTags(captions[i]);
            if (!visible.isEmpty() && Up(visible.at(0)) == cu) {
                matches.append(i);
                if (first < 0)
                    first = i;
                ++count;
            }
        }
        if (count == 0)
            return {};
        if (count == 1)
            return {TMenuCharAction::Execute, first};
        // The search goes on below the highlighted item and wraps round. With hits at 1 and 4 and
        // item 1 highlighted it picks 4, and from 4 it returns to 1. With none highlighted (-1) it
        // starts at 0.
        const int start = highlighted >= 0 ? highlighted + 1 : 0;
        for (int m : matches)
            if (m >= start)
                return {TMenuCharAction::Select, m};
        return {TMenuCharAction::Select, first};
    }
    QVector<int> matches;
    int next = -1;
    bool sawHighlighted = false;
    auto note = [&](int i) {
        matches.append(i);
        if (i == highlighted)
            sawHighlighted = true;
        else if (sawHighlighted)
            next = i;
    };
    // Main menu rule: the "&" letters come first. First letters are tried only when no caption,
    // enabled or not, marks the typed one.
    bool anyAccel = false;
    for (int i = 0; i < n; ++i) {
        const QChar acc = Accelerator(captions[i]);
        if (acc.isNull() || Up(acc) != cu)
            continue;
        anyAccel = true;
        if (isEnabled(i))
            note(i);
    }
    // The letter is marked on disabled items only: the menu closes instead of falling back to
    // first letters.
    if (anyAccel && matches.isEmpty())
        return {TMenuCharAction::Close, -1};
    if (!anyAccel) {
        for (int i = 0; i < n; ++i) {
            if (captions[i].isEmpty() || Up(captions[i].at(0)) != cu)
                continue;
            // Here a disabled hit ends the search at once, even if an enabled one would follow.
            if (!isEnabled(i))
                return {TMenuCharAction::Close, i};
            note(i);
        }
    }
    if (matches.isEmpty())
        return {};
    if (matches.size() == 1)
        return {TMenuCharAction::Execute, matches.first()};
    return {TMenuCharAction::Select, next >= 0 ? next : matches.first()};
}

// ---- ToxPopupMenu ----

ToxPopupMenu::ToxPopupMenu(QWidget* owner) : QMenu(owner)
{
    setObjectName(QString());
    data_ = new ToxMenuData(this);
    hookData();
    // Qt would otherwise merge neighbouring separators and hide those at either end.
    setSeparatorsCollapsible(false);
    setStyle(MenuStyle());
    // an item given a tool tip of its own shows it, also when it is off
    setToolTipsVisible(true);
    Register(this);
}

// A sub-menu on the data of its root menu; shared must not be null, as its Menu and Style are read
// at once. hookData is not called: the data has one listener each for banner and background, and
// those belong to the root.
ToxPopupMenu::ToxPopupMenu(ToxMenuData* shared, QWidget* owner) : QMenu(owner)
{
    data_ = shared;
    ownData_ = false;
    dataOwner_ = shared->Menu;
    setSeparatorsCollapsible(false);
    // A null style gives the widget back to the application's style.
    setStyle(shared->Style == oxmNormal ? nullptr : MenuStyle());
    setToolTipsVisible(true);
    Register(this);
}

ToxPopupMenu::~ToxPopupMenu()
{
    // Each item takes itself out of items_ as it goes, hence the copy. It finds that list by
    // casting its menu to ToxPopupMenu, which works only while this destructor's body runs.
    const auto items = items_;
    for (TMenuItem* item : items)
        delete item;
    Unregister(this);
    // Shared data belongs to the root menu and outlives its sub-menus here.
    if (ownData_)
        delete data_;
}

void ToxPopupMenu::hookData()
{
    // The items take over the new look first, then the data is marked as changed, which drops the
    // caches.
    data_->Banner.OnChange = [this] {
        PropagateChange(ockBanner);
        data_->SetChanged(true);
    };
    data_->Background.OnChange = [this] {
        PropagateChange(ockBackground);
        data_->SetChanged(true);
    };
}

void ToxPopupMenu::Insert(int index, TMenuItem* item)
{
    if (!item)
        return;
    index = qBound(0, index, Count());
    TMenuItem* before = items_.value(index);
    items_.insert(index, item);
    // No parent item marks it as a top item; MenuIndex and RootMenu go by that.
    item->attachTo(this, nullptr);
    insertAction(before, item);
}

void ToxPopupMenu::Remove(TMenuItem* item)
{
    if (!items_.removeAll(item))
        return;
    removeAction(item);
    item->attachTo(nullptr, nullptr);
}

void ToxPopupMenu::SetImageList(TImageList* list)
{
    data_->ImageList = list;
    rebuild();
}

void ToxPopupMenu::SetFont(const TMenuFont& f)
{
    data_->Font = f;
    // The items must have the new font before rebuild has them measured. Unlike the setters below,
    // this one does not stop at an equal value.
    PropagateChange(ockFont);
    data_->SetChanged(true);
    rebuild();
}

void ToxPopupMenu::SetStyle(ToxmStyle s)
{
    if (s == data_->Style)
        return;
    data_->Style = s;
    setStyle(s == oxmNormal ? nullptr : MenuStyle());
    data_->SetChanged(true);
    rebuild();
}

void ToxPopupMenu::SetOptions(ToxmOptions o)
{
    if (o == data_->Options)
        return;
    data_->Options = o;
    data_->SetChanged(true);
    rebuild();
}

void ToxPopupMenu::SetColor(TColor c)
{
    if (c == data_->Color)
        return;
    data_->Color = c;
    PropagateChange(ockColor);
    // The menu's colour changes no size, so a repaint is enough here.
    update();
}

void ToxPopupMenu::SetFont3D(T3DEffect e)
{
    if (e == data_->Font3D)
        return;
    data_->Font3D = e;
    PropagateChange(ockFont3D);
    update();
}

// Passes a change to the ToxMenuItems among the items.
static void PassToItems(const QVector<TMenuItem*>& items, ToxChangeKind kind)
{
    // Other items hold no inherited look and are passed over.
    for (TMenuItem* item : items)
        if (auto* ox = qobject_cast<ToxMenuItem*>(item))
            ox->ParentChanged(kind);
}

void ToxPopupMenu::PropagateChange(ToxChangeKind kind)
{
    PassToItems(items_, kind);
}

void ToxPopupMenu::rebuild()
{
    Remeasure(this);
}

void ToxPopupMenu::Popup(int x, int y)
{
    // The handler runs before anything is counted or measured, so it may still add, remove, hide
    // or disable items.
    if (OnPopup)
        OnPopup(this);
    ShowItems(x, y);
}

void ToxPopupMenu::ShowItems(int x, int y)
{
    gLastCaptions.clear();
    // a menu left without items (its OnPopup ran the only entry) is not shown: an empty
    // menu would hold the mouse and keys invisibly until the next click or Esc
    const QList<QAction*> shown = actions();
    if (std::none_of(shown.cbegin(), shown.cend(), [](const QAction* a) { return a->isVisible(); }))
        return;
    // One entry for each visible item. A disabled one leaves an empty string, which keeps the
    // positions of the others.
    for (TMenuItem* item : items_)
        if (item->isVisible())
            gLastCaptions << (item->isEnabled() ? StripHtmlTags(item->Caption()) : QString());
    // Must come before sizeHint, or the alignment would use an outdated width.
    if (!items_.isEmpty())
        rebuild();
    data_->SetChanged(false);
    QPoint at(x, y);
    // With a width of 120 and x at 300, right alignment starts the menu at 180 and centring at
    // 240.
    const int w = sizeHint().width();
    if (alignment_ == paRight)
        at.rx() -= w;
    else if (alignment_ == paCenter)
        at.rx() -= w / 2;
    // exec returns only when the menu has closed, so the caller of Popup waits until then.
    exec(at);
}

void ToxPopupMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    QMenu::initStyleOption(option, action);
    // The style gets the action itself this way, where Qt would put the widget, and can reach the
    // menu item from the option.
    option->styleObject = const_cast<QAction*>(action);
}

void ToxPopupMenu::keyPressEvent(QKeyEvent* e)
{
    const QString t = e->text();
    // Only a single printable character counts, with or without Shift. Arrows, Return, Esc and
    // anything with Ctrl or Alt go to QMenu.
    if (t.size() == 1 && t.at(0).isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // The indexes below refer to this list of visible items, not to items_, so hidden items
        // cannot shift them.
        QVector<TMenuItem*> shown;
        for (QAction* a : actions())
            if (auto* item = qobject_cast<TMenuItem*>(a); item && item->isVisible())
                shown.append(item);
        QStringList captions;
        QVector<bool> enabled;
        for (TMenuItem* item : shown) {
            captions << item->Caption();
            enabled << item->isEnabled();
        }
        // Without an active item the cast gives null, which is not in the list, so this is -1.
        const int highlighted = int(shown.indexOf(qobject_cast<TMenuItem*>(activeAction())));
        // A Return key sent straight to QMenu does what the user's own would: it triggers the item
        // or opens its sub-menu. It does not pass through this method again.
        const auto execute = [&](int i) {
            setActiveAction(shown[i]);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QMenu::keyPressEvent(&enter);
        };
        // A menu the system draws knows its items' "&" letters: they come before the first letters.
        if (!data_->OwnerDraw) {
            QVector<int> marked;
            for (int i = 0; i < captions.size(); ++i)
                if (enabled[i] && Up(Accelerator(captions[i])) == Up(t.at(0)))
                    marked.append(i);
            if (marked.size() == 1) {
                execute(marked.first());
                return;
            }
            if (!marked.isEmpty()) {
                // With marked items 0, 3 and 5 and item 3 highlighted the key moves to 5, and the
                // next press wraps to 0.
                const auto next = std::find_if(marked.cbegin(), marked.cend(), [&](int i) { return i > highlighted; });
                setActiveAction(shown[next != marked.cend() ? *next : marked.first()]);
                return;
            }
        }
        const TMenuCharResult r = MenuCharSelect(mainMode_, captions, enabled, highlighted, t.at(0));
        switch (r.action) {
        case TMenuCharAction::Ignore:
            // The key counts as used up, so that QMenu does not start a letter search of its own.
            e->accept();
            return;
        case TMenuCharAction::Close:
            close();
            return;
        case TMenuCharAction::Select:
            setActiveAction(shown[r.index]);
            return;
        case TMenuCharAction::Execute:
            execute(r.index);
            return;
        }
    }
    QMenu::keyPressEvent(e);
}

// ---- ToxMenu ----

namespace {

// Alt pressed and released alone marks the bar's first item also where the window
// system sends the Alt key without the Alt modifier (X11): the bar waits for the
// key with its modifier before it takes the release.
class TAltAloneWatch : public QObject {
public:
    // As the bar's child it is deleted with the bar, and Qt then drops the filter from the window.
    explicit TAltAloneWatch(QMenuBar* bar) : QObject(bar) {}
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::ShortcutOverride && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            const auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Alt && !(k->modifiers() & Qt::AltModifier) && !sending_) {
                // A modifier key's event reports its own modifier flipped: the raw flags are flipped here.
                const Qt::KeyboardModifiers raw = static_cast<const QInputEvent*>(k)->modifiers();
                QKeyEvent alt(QEvent::ShortcutOverride, Qt::Key_Alt, raw ^ Qt::AltModifier);
                // The event sent here passes this filter too; the flag keeps it from being sent
                // yet again.
                sending_ = true;
                QCoreApplication::sendEvent(watched, &alt);
                sending_ = false;
            }
        }
        // The original event is never swallowed and goes on to the window.
        return false;
    }

private:
    bool sending_ = false;
};

} // namespace

ToxMenu::ToxMenu(QWidget* form) : QMenuBar(form), data_(std::make_unique<ToxMenuData>(this))
{
    setStyle(MenuStyle());
    // The filter goes on the window that holds the form now; the watch reacts only to events of a
    // top-level window.
    if (form)
        form->window()->installEventFilter(new TAltAloneWatch(this));
    data_->Banner.OnChange = [this] {
        PropagateChange(ockBanner);
        rebuild();
    };
    data_->Background.OnChange = [this] {
        PropagateChange(ockBackground);
        rebuild();
    };
}

ToxMenu::~ToxMenu()
{
    // A copy, because each item removes itself from items_ when it is deleted. data_ goes only
    // after this body.
    const auto items = items_;
    for (TMenuItem* item : items)
        delete item;
}

void ToxMenu::Add(TMenuItem* item)
{
    if (!item)
        return;
    items_.append(item);
    item->attachTo(this, nullptr);
    // This sends ActionAdded, which marks the bar's keys for a new grab.
    addAction(item);
}

namespace {

// The letter of a top item: its marked one, else the first letter or digit of its text.
QChar TopItemLetter(const TMenuItem* item)
{
    const QChar marked = Accelerator(item->Caption());
    if (!marked.isNull())
        return Up(marked);
    // The action's text has its tags stripped already, so the caption "<b>2D</b> view" gives "2".
    // Without any letter or digit the item gets no key.
    for (const QChar c : item->text())
        if (c.isLetterOrNumber())
            return Up(c);
    return QChar();
}

} // namespace

// Gives back all the keys held and grabs them anew, since captions, order or visibility may have
// changed. Clearing the flag first turns grabs still queued into no-ops. Disabled items keep their
// letter too.
void ToxMenu::GrabKeys()
{
    keysDirty_ = false;
    for (const auto& [id, item] : std::as_const(keys_))
        releaseShortcut(id);
    keys_.clear();
    TMenuItem* first = nullptr;
    QString taken;
    for (TMenuItem* item : std::as_const(items_)) {
        if (!item->isVisible() || item->IsSeparator())
            continue;
        if (!first)
            first = item;
        const QChar letter = TopItemLetter(item);
        // The first item with a letter has it.
        if (letter.isNull() || taken.contains(letter))
            continue;
        taken += letter;
        // Qt's key codes for Latin letters and digits equal their upper-case character codes, so
        // the letter can serve as the key: "F" is 0x46 in both.
        keys_.append({grabShortcut(QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(letter.unicode()))),
                                   Qt::WindowShortcut),
                      item});
    }
    // F10 goes to the first visible item that is no separator, whether or not it has a letter.
    if (first)
        keys_.append({grabShortcut(QKeySequence(Qt::Key_F10), Qt::WindowShortcut), first});
}

bool ToxMenu::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ActionAdded:
    case QEvent::ActionChanged:
    case QEvent::ActionRemoved:
        keysDirty_ = true;
        // The grab is queued so that a run of changes costs one: the first queued call clears the
        // flag and the rest find nothing to do. A hidden bar waits for its Show event.
        if (isVisible())
            QMetaObject::invokeMethod(this, [this] { if (keysDirty_) GrabKeys(); }, Qt::QueuedConnection);
        break;
    case QEvent::Show:
        if (keysDirty_)
            GrabKeys();
        break;
    case QEvent::Shortcut: {
        const int id = static_cast<QShortcutEvent*>(e)->shortcutId();
        for (const auto& [grabbed, item] : std::as_const(keys_))
            if (grabbed == id) {
                // A key of a hidden or disabled item opens nothing but is still used up.
                // Identifiers not in keys_ go to QMenuBar below.
                if (isVisible() && item->isVisible() && item->isEnabled())
                    setActiveAction(item);
                return true;
            }
        break;
    }
    default:
        break;
    }
    return QMenuBar::event(e);
}

void ToxMenu::SetFont(const TMenuFont& f)
{
    data_->Font = f;
    PropagateChange(ockFont);
    rebuild();
}

void ToxMenu::SetStyle(ToxmStyle s)
{
    if (s == data_->Style)
        return;
    data_->Style = s;
    rebuild();
}

void ToxMenu::SetOptions(ToxmOptions o)
{
    if (o == data_->Options)
        return;
    data_->Options = o;
    rebuild();
}

void ToxMenu::SetColor(TColor c)
{
    if (c == data_->Color)
        return;
    data_->Color = c;
    PropagateChange(ockColor);
    rebuild();
}

void ToxMenu::SetFont3D(T3DEffect e)
{
    if (e == data_->Font3D)
        return;
    data_->Font3D = e;
    PropagateChange(ockFont3D);
}

void ToxMenu::PropagateChange(ToxChangeKind kind)
{
    PassToItems(items_, kind);
}

// Marks the shared data as changed and has the drop-down menus restyled and measured again. The
// bar itself keeps MenuStyle whatever the style is; only its direct sub-menus switch to the
// application's style for oxmNormal.
void ToxMenu::rebuild()
{
    data_->SetChanged(true);
    for (TMenuItem* item : items_)
        if (item->SubMenu()) {
            item->SubMenu()->setStyle(data_->Style == oxmNormal ? nullptr : MenuStyle());
            Remeasure(item->SubMenu());
        }
    update();
}

// ---- helpers ----

void SetPopupMenu(QWidget* control, ToxPopupMenu* menu)
{
    if (!control)
        return;
    // Drops every receiver of this signal on the control, so a second call replaces the menu
    // instead of opening two.
    QObject::disconnect(control, &QWidget::customContextMenuRequested, nullptr, nullptr);
    // Stored as a QObject pointer, the type PopupMenuOf reads back and casts.
    control->setProperty(kPopupMenuProperty, QVariant::fromValue<QObject*>(menu));
    if (!menu) {
        control->setContextMenuPolicy(Qt::DefaultContextMenu);
        return;
    }
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu may be deleted before the control; a right click then does nothing. With the
    // control as context, the connection ends when the control goes.
    QPointer<ToxPopupMenu> guard(menu);
    QObject::connect(control, &QWidget::customContextMenuRequested, control, [control, guard](const QPoint& pos) {
        if (!guard)
            return;
        // Set before Popup, so that an OnPopup handler can already ask which control was clicked.
        guard->SetPopupComponent(control);
        const QPoint global = control->mapToGlobal(pos);
        guard->Popup(global.x(), global.y());
    });
}

ToxPopupMenu* PopupMenuOf(QWidget* control)
{
    return control ? qobject_cast<ToxPopupMenu*>(control->property(kPopupMenuProperty).value<QObject*>()) : nullptr;
}

int RegisteredPopupMenuCount() { return gRegistry ? int(gRegistry->size()) : 0; }
bool PopupMenuRegistryExists() { return gRegistry != nullptr; }

void ClearMenuItems(ToxPopupMenu* menu)
{
    if (!menu)
        return;
    // An item's destructor takes it out of the menu's list, so the count falls with each deletion
    // and the next item moves to 0.
    while (menu->Count() > 0)
        delete menu->Items(0);
}

void FreeMenuItem(ToxPopupMenu* menu, int index)
{
    // The items behind it move up: after deleting index 1 of three, the former 2 is 1. An index
    // out of range does nothing.
    if (menu && index >= 0 && index < menu->Count())
        delete menu->Items(index);
}

void FreeSubItem(TMenuItem* item, int index)
{
    if (item && index >= 0 && index < item->Count())
        delete item->Items(index);
}

namespace {

// Color and FirstColor (the background's gradient) of either menu class.
template <class Menu>
bool SetMenuSkin(QObject* obj, TSkinProperty p, int v)
{
    // False tells the caller that the object is of another class or the property is not one of
    // these two.
    auto* menu = qobject_cast<Menu*>(obj);
    if (!menu)
        return false;
    switch (p) {
    case TSkinProperty::Color: menu->SetColor(v); return true;
    case TSkinProperty::FirstColor: menu->Background().SetGradient(v); return true;
    default: return false;
    }
}

// The constant exists for its initializer, which registers both menu classes when the program's
// static objects are set up.
const bool g_registered = [] {
    RegisterSkinAdapter(QStringLiteral("ToxPopupMenu"), SetMenuSkin<ToxPopupMenu>);
    RegisterSkinAdapter(QStringLiteral("ToxMenu"), SetMenuSkin<ToxMenu>);
    return true;
}();

} // namespace

void SetYellowMenuLook(ToxPopupMenu* menu, const QString& caption)
{
    // With owner drawing off, keyPressEvent tries the "&" letters before the first letters.
    menu->SetOwnerDraw(false);
    menu->SetFont({MenuFontOf(QStringLiteral("Tahoma"), 11), tcolor::clWindowText});
    // This replaces the whole set; options the menu had before and that are not named here are
    // gone.
    menu->SetOptions(OxmSet(oxmCustomFont) | OxmSet(oxmBanner) | OxmSet(oxmBackground) | OxmSet(oxmMultiLine));
    menu->SetColor(0x00FFFF);
    menu->Banner().SetFont({MenuFontOf(QStringLiteral("Tahoma"), 11), tcolor::clWhite});
    menu->Banner().SetColor(0x808080);
    menu->Banner().SetGradient(tcolor::clWhite);
    menu->Banner().SetFont3D(ox3Normal);
    menu->Banner().SetVertical(true);
    menu->SetCaption(caption);
    menu->SetFont3D(ox3Normal);
    menu->Background().SetStyle(oxmHorzGradient);
    menu->Background().SetGradient(0xFFFBF0);
    menu->SetSelectionStyle(oxmNormSel);
}
