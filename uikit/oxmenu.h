// Owner-drawn menus with banners, backgrounds, 3D text, pictures and HTML captions.
#pragma once
#include <QAction>
#include <QFont>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStringList>
#include <QVector>
#include <array>
#include <functional>
#include <memory>

#include "platform/colors.h"

class TImageList;
class ToxMenuData;
class ToxPopupMenu;
class TMenuItem;

// Owner-drawn menus: a banner strip, a colour, picture or gradient background,
// 3D text effects, item pictures and HTML captions.

enum T3DEffect { ox3Normal, ox3Flat, ox3Raised, ox3Inset, ox3Ridged, ox3Grooved, ox3Shadow, ox3None, ox3Disabled };
enum ToxmOption { oxmCustomFont, oxmBanner, oxmBackground, oxmMultiLine, oxmUseTagAsImageIndex };
using ToxmOptions = unsigned;
constexpr ToxmOptions OxmSet(ToxmOption o) { return 1u << unsigned(o); }
enum ToxmStyle { oxmNormal, oxmWin95, oxmWin97 };
enum ToxmSelectionStyle { oxmNormSel, oxmNoSel, oxmRaisedSel, oxmInsetSel };
enum ToxmBackStyle { oxmSolid, oxmPictureClip, oxmPictureStretch, oxmPicturePattern, oxmHorzGradient, oxmVertGradient };
enum TMenuBreak { mbNone, mbBreak, mbBarBreak };
enum TPopupAlignment { paLeft, paRight, paCenter };
enum TTrackButton { tbRightButton, tbLeftButton };
// What a change passed down the items concerns.
enum ToxChangeKind { ockAll = 0, ockFont = 1, ockFont3D = 2, ockBanner = 3, ockBackground = 4, ockColor = 5 };

// A font with its colour.
struct TMenuFont {
    QFont Font;
    TColor Color = tcolor::clWindowText;
    bool operator==(const TMenuFont& o) const { return Font == o.Font && Color == o.Color; }
};
// A font of `pixelHeight` pixels (a negative font height of the form descriptions).
QFont MenuFontOf(const QString& family, int pixelHeight, bool bold = false);

// A colour table from the end colour (entry 0) towards the start colour.
class TGradient {
public:
    TColor StartColor() const { return start_; }
    void SetStartColor(TColor c);
    TColor EndColor() const { return end_; }
    void SetEndColor(TColor c);
    int Steps() const { return steps_; }
    // Entry i as an RGB colour; throws std::out_of_range "Index out of range" outside 0..steps-1.
    TColor Entry(int i) const;
    // Bands left to right (clipped) or top to bottom over the area.
    void PaintHorizontal(QPainter& p, const QRect& area, const QRect& clip) const;
    void PaintVertical(QPainter& p, const QRect& area) const;

private:
    void build() const;
    TColor start_ = tcolor::clBlack, end_ = tcolor::clWhite;
    int steps_ = 128;
    mutable QVector<TColor> table_;
};

// A banner strip's settings; every change signals the owner.
class ToxBanner {
public:
    ToxBanner();
    std::function<void()> OnChange;

    const TMenuFont& Font() const { return font_; }
    void SetFont(const TMenuFont& f) { font_ = f; changed(); }
    ToxmBackStyle Style() const { return style_; }
    void SetStyle(ToxmBackStyle s) { if (s != style_) { style_ = s; changed(); } }
    const QImage& Picture() const { return picture_; }
    void SetPicture(const QImage& p) { picture_ = p; changed(); }
    TColor Color() const { return color_; }
    void SetColor(TColor c) { if (c != color_) { color_ = c; changed(); } }
    TColor Gradient() const { return gradient_.EndColor(); }
    void SetGradient(TColor c) { if (c != gradient_.EndColor()) { gradient_.SetEndColor(c); changed(); } }
    TGradient& GradientTable() { return gradient_; }
    T3DEffect Font3D() const { return font3D_; }
    void SetFont3D(T3DEffect e) { if (e != font3D_) { font3D_ = e; changed(); } }
    int Width() const { return width_; }
    void SetWidth(int w) { w = qBound(0, w, 0xFFFF); if (w != width_) { width_ = w; changed(); } }
    bool Vertical() const { return vertical_; }
    void SetVertical(bool v) { if (v != vertical_) { vertical_ = v; changed(); } }
    QString Caption() const { return caption_; }
    void SetCaption(const QString& c) { if (c != caption_) { caption_ = c; changed(); } }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v) { if (v != enabled_) { enabled_ = v; changed(); } }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v) { if (v != autoSize_) { autoSize_ = v; changed(); } }
    // Style, Picture, Font, Color, Gradient, Font3D, Width, Vertical, Caption, Enabled, AutoSize.
    void Assign(const ToxBanner& o);

private:
    void changed() { if (OnChange) OnChange(); }
    TMenuFont font_;
    ToxmBackStyle style_ = oxmSolid;
    QImage picture_;
    TColor color_ = 0x808080;
    TGradient gradient_;
    T3DEffect font3D_ = ox3Normal;
    int width_ = 17;
    bool vertical_ = false;
    QString caption_;
    bool enabled_ = true, autoSize_ = true;
};

// A background's settings.
class ToxMenuBack {
public:
    std::function<void()> OnChange;
    ToxmBackStyle Style() const { return style_; }
    void SetStyle(ToxmBackStyle s) { if (s != style_) { style_ = s; changed(); } }
    const QImage& Picture() const { return picture_; }
    void SetPicture(const QImage& p) { picture_ = p; changed(); }
    TColor Gradient() const { return gradient_.EndColor(); }
    void SetGradient(TColor c) { if (c != gradient_.EndColor()) { gradient_.SetEndColor(c); changed(); } }
    TGradient& GradientTable() { return gradient_; }
    void Assign(const ToxMenuBack& o);   // Style, Picture, Gradient

private:
    void changed() { if (OnChange) OnChange(); }
    ToxmBackStyle style_ = oxmSolid;
    QImage picture_;
    TGradient gradient_;
};

// The shared settings of one menu.
class ToxMenuData {
public:
    explicit ToxMenuData(QWidget* menu);
    QWidget* Menu = nullptr;
    QWidget* Window = nullptr;       // the menu window of the current measure or paint
    TMenuItem* CurrentItem = nullptr;
    QString Caption;
    T3DEffect Font3D = ox3Normal;
    TMenuFont Font;
    ToxmStyle Style = oxmWin95;
    ToxmOptions Options = OxmSet(oxmMultiLine);
    TColor Color = tcolor::clMenu;
    ToxBanner Banner;
    ToxMenuBack Background;
    ToxmSelectionStyle SelectionStyle = oxmNormSel;
    bool OwnerDraw = false;
    TImageList* ImageList = nullptr;

    bool Changed() const { return changed_; }
    // The rising edge empties both caches.
    void SetChanged(bool v);
    bool Has(ToxmOption o) const { return (Options & OxmSet(o)) != 0; }

private:
    bool changed_ = false;
};

// A menu item: an action with the raw caption and the item fields of the menus.
class TMenuItem : public QAction {
    Q_OBJECT
public:
    explicit TMenuItem(QObject* owner = nullptr);
    ~TMenuItem() override;

    QString Caption() const { return caption_; }
    void SetCaption(const QString& c);
    int Tag() const { return tag_; }
    void SetTag(int t) { tag_ = t; }
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int i) { imageIndex_ = i; changed(); }
    const QImage& Bitmap() const { return bitmap_; }
    void SetBitmap(const QImage& b) { bitmap_ = b; changed(); }
    bool Checked() const { return isChecked(); }
    void SetChecked(bool v) { setCheckable(true); setChecked(v); }
    bool RadioItem() const { return radio_; }
    void SetRadioItem(bool v) { radio_ = v; changed(); }
    bool Default() const { return default_; }
    void SetDefault(bool v) { default_ = v; changed(); }
    TMenuBreak Break() const { return break_; }
    void SetBreak(TMenuBreak b) { break_ = b; changed(); }
    QKeySequence ShortCut() const { return shortCut_; }
    void SetShortCut(const QKeySequence& k) { shortCut_ = k; changed(); }
    QString Hint() const { return hint_; }
    void SetHint(const QString& h) { hint_ = h; setStatusTip(h); }
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool v) { setEnabled(v); }
    bool Visible() const { return isVisible(); }
    void SetVisible(bool v) { setVisible(v); }

    std::function<void(TMenuItem* sender)> OnClick;
    // Own drawing and measuring: with the menu's OwnerDraw they go to the base style.
    std::function<void(TMenuItem* sender, QPainter& canvas, const QRect& rect, bool selected)> OnDrawItem;
    std::function<void(TMenuItem* sender, QPainter& canvas, int& width, int& height)> OnMeasureItem;

    // Sub-items (a sub-menu made on the first one).
    int Count() const { return int(items_.size()); }
    TMenuItem* Items(int i) const { return items_.value(i); }
    void Add(TMenuItem* item) { Insert(Count(), item); }
    void Insert(int index, TMenuItem* item);
    // Takes the item out without freeing it.
    void Remove(TMenuItem* item);
    TMenuItem* Parent() const { return parentItem_; }
    // The position among the parent's items (or the menu's top-level items).
    int MenuIndex() const;
    // The menu the item belongs to (walking up the parents).
    QWidget* RootMenu() const;
    ToxMenuData* MenuData() const;
    ToxPopupMenu* SubMenu() const { return subMenu_; }
    bool IsSeparator() const { return caption_ == QLatin1String("-"); }

protected:
    virtual void changed();

private:
    friend class ToxPopupMenu;
    friend class ToxMenu;
    void attachTo(QWidget* menu, TMenuItem* parent);
    QString caption_;
    int tag_ = 0, imageIndex_ = -1;
    QImage bitmap_;
    bool radio_ = false, default_ = false;
    TMenuBreak break_ = mbNone;
    QKeySequence shortCut_;
    QString hint_;
    QVector<TMenuItem*> items_;
    TMenuItem* parentItem_ = nullptr;
    QPointer<QWidget> menu_;
    ToxPopupMenu* subMenu_ = nullptr;
};

// An item with overrides for its sub-menu; each follows the parent while its switch is on.
class ToxMenuItem : public TMenuItem {
    Q_OBJECT
public:
    explicit ToxMenuItem(QObject* owner = nullptr);
    ~ToxMenuItem() override;

    TColor SubMenuColor() const { return subMenuColor_; }
    void SetSubMenuColor(TColor c);
    const TMenuFont& Font() const { return font_; }
    void SetFont(const TMenuFont& f);
    T3DEffect Font3D() const { return font3D_; }
    void SetFont3D(T3DEffect e);
    const TMenuFont& SubMenuFont() const { return subMenuFont_; }
    void SetSubMenuFont(const TMenuFont& f);
    T3DEffect SubMenuFont3D() const { return subMenuFont3D_; }
    void SetSubMenuFont3D(T3DEffect e);
    ToxMenuBack& SubMenuBackground() { return subMenuBackground_; }
    ToxBanner& SubMenuBanner() { return subMenuBanner_; }

    enum TParentSwitch { ParentSubMenuColor, ParentFont, ParentFont3D, ParentSubMenuFont, ParentSubMenuFont3D,
                         ParentSubMenuBackground, ParentSubMenuBanner };
    bool ParentSwitch(TParentSwitch s) const { return parent_[size_t(s)]; }
    // Writing true re-reads the property from the parent.
    void SetParentSwitch(TParentSwitch s, bool v);

    // The caption as lines ("||" separates them).
    QStringList Lines() const;
    void SetLines(const QStringList& lines);

    // Re-reads the properties of that kind whose switch is on and passes the change on.
    void ParentChanged(ToxChangeKind kind);

private:
    void reread(ToxChangeKind kind);
    void passOn(ToxChangeKind kind);
    bool busy_ = false;
    TColor subMenuColor_ = tcolor::clMenu;
    TMenuFont font_, subMenuFont_;
    T3DEffect font3D_ = ox3Normal, subMenuFont3D_ = ox3Normal;
    ToxMenuBack subMenuBackground_;
    ToxBanner subMenuBanner_;
    std::array<bool, 7> parent_{true, true, true, true, true, true, true};
};

// Lines over a caption: "||" separates them, at most 255 characters, a line
// break at the very end of the text is dropped.
class TCaptionStrings {
public:
    TCaptionStrings(std::function<QString()> get, std::function<void(const QString&)> set)
        : get_(std::move(get)), set_(std::move(set)) {}
    virtual ~TCaptionStrings() = default;
    QStringList Lines() const;
    int Count() const { return int(Lines().size()); }
    QString Get(int i) const { return Lines().value(i); }
    void Put(int i, const QString& s);
    void Insert(int i, const QString& s);
    void Delete(int i);
    void Clear() { set_(QString()); }
    void SetText(const QString& text);

protected:
    void setLines(const QStringList& lines);

private:
    std::function<QString()> get_;
    std::function<void(const QString&)> set_;
};
class TMenuStrings : public TCaptionStrings {
public:
    explicit TMenuStrings(TMenuItem* item);
};
// Joins lines as a menu caption: "||" between them, cut at 255 characters.
QString JoinCaptionLines(const QStringList& lines);

// Keyboard selection by a typed character.
enum class TMenuCharAction { Ignore, Select, Execute, Close };
struct TMenuCharResult {
    TMenuCharAction action = TMenuCharAction::Ignore;
    int index = -1;
};
// Pop-up rules (first letter of the tag-stripped caption; disabled items never
// match) or, with `mainMenu`, the main-menu rules ("&" accelerators first, then
// first letters of the raw captions). `highlighted` is -1 when none is.
TMenuCharResult MenuCharSelect(bool mainMenu, const QStringList& captions, const QVector<bool>& enabled,
                               int highlighted, QChar c);

// The owner-drawn pop-up menu. Its items are TMenuItems; a command is the item's OnClick.
class ToxPopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit ToxPopupMenu(QWidget* owner = nullptr);
    ~ToxPopupMenu() override;

    ToxMenuData* Data() const { return data_; }
    // Top-level items.
    int Count() const { return int(items_.size()); }
    TMenuItem* Items(int i) const { return items_.value(i); }
    void Add(TMenuItem* item) { Insert(Count(), item); }
    void Insert(int index, TMenuItem* item);
    void Remove(TMenuItem* item);
    int IndexOf(const TMenuItem* item) const { return int(items_.indexOf(const_cast<TMenuItem*>(item))); }

    TImageList* ImageList() const { return data_->ImageList; }
    void SetImageList(TImageList* list);
    const TMenuFont& Font() const { return data_->Font; }
    void SetFont(const TMenuFont& f);
    ToxmStyle Style() const { return data_->Style; }
    void SetStyle(ToxmStyle s);
    ToxmOptions Options() const { return data_->Options; }
    void SetOptions(ToxmOptions o);
    TColor Color() const { return data_->Color; }
    void SetColor(TColor c);
    ToxBanner& Banner() { return data_->Banner; }
    void SetBanner(const ToxBanner& b) { data_->Banner.Assign(b); }
    QString Caption() const { return data_->Caption; }
    void SetCaption(const QString& c) { data_->Caption = c; }
    T3DEffect Font3D() const { return data_->Font3D; }
    void SetFont3D(T3DEffect e);
    ToxMenuBack& Background() { return data_->Background; }
    void SetBackground(const ToxMenuBack& b) { data_->Background.Assign(b); }
    ToxmSelectionStyle SelectionStyle() const { return data_->SelectionStyle; }
    void SetSelectionStyle(ToxmSelectionStyle s) { data_->SelectionStyle = s; }
    bool OwnerDraw() const { return data_->OwnerDraw; }
    void SetOwnerDraw(bool v) { data_->OwnerDraw = v; }
    TPopupAlignment Alignment() const { return alignment_; }
    void SetAlignment(TPopupAlignment a) { alignment_ = a; }
    TTrackButton TrackButton() const { return trackButton_; }
    void SetTrackButton(TTrackButton b) { trackButton_ = b; }

    std::function<void(ToxPopupMenu* sender)> OnPopup;
    // Shows the menu at the screen point and returns when it is closed.
    virtual void Popup(int x, int y);
    // The control the menu was opened for.
    QWidget* PopupComponent() const { return popupComponent_; }
    void SetPopupComponent(QWidget* w) { popupComponent_ = w; }

    // A sub-menu of an item (or a drop-down of a main menu) shares the data of its root menu.
    bool IsSubMenu() const { return !ownData_; }
    // Main-menu mode: a drop-down of a ToxMenu.
    bool MainMenuMode() const { return mainMode_; }
    void SetMainMenuMode(bool v) { mainMode_ = v; }
    QWidget* DataOwner() const { return dataOwner_; }

    // Passes a change down to the direct ToxMenuItem children.
    void PropagateChange(ToxChangeKind kind);

protected:
    // Shows the items as they stand (without OnPopup) and returns when the menu is closed.
    void ShowItems(int x, int y);
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    friend class TMenuItem;
    friend class ToxMenu;
    ToxPopupMenu(ToxMenuData* shared, QWidget* owner);   // a sub-menu
    void hookData();
    void rebuild();
    ToxMenuData* data_ = nullptr;
    bool ownData_ = true;
    QWidget* dataOwner_ = nullptr;
    QVector<TMenuItem*> items_;
    QPointer<QWidget> popupComponent_;
    TPopupAlignment alignment_ = paLeft;
    TTrackButton trackButton_ = tbRightButton;
    bool mainMode_ = false;
};

// The owner-drawn main menu; its drop-downs are ToxPopupMenus in main-menu mode.
class ToxMenu : public QMenuBar {
    Q_OBJECT
public:
    explicit ToxMenu(QWidget* form);
    ~ToxMenu() override;
    ToxMenuData* Data() const { return data_.get(); }

    int Count() const { return int(items_.size()); }
    TMenuItem* Items(int i) const { return items_.value(i); }
    void Add(TMenuItem* item);

    const TMenuFont& Font() const { return data_->Font; }
    void SetFont(const TMenuFont& f);
    ToxmStyle Style() const { return data_->Style; }
    void SetStyle(ToxmStyle s);
    ToxmOptions Options() const { return data_->Options; }
    void SetOptions(ToxmOptions o);
    TColor Color() const { return data_->Color; }
    void SetColor(TColor c);
    T3DEffect Font3D() const { return data_->Font3D; }
    void SetFont3D(T3DEffect e);
    ToxBanner& Banner() { return data_->Banner; }
    ToxMenuBack& Background() { return data_->Background; }
    QString Caption() const { return data_->Caption; }
    void SetCaption(const QString& c) { data_->Caption = c; }
    void SetSelectionStyle(ToxmSelectionStyle s) { data_->SelectionStyle = s; }
    void SetOwnerDraw(bool v) { data_->OwnerDraw = v; }
    void PropagateChange(ToxChangeKind kind);

protected:
    // Alt with a top item's letter opens that item's menu, F10 the first one.
    bool event(QEvent* e) override;

private:
    friend class TMenuItem;
    void rebuild();
    void GrabKeys();
    std::unique_ptr<ToxMenuData> data_;
    QVector<TMenuItem*> items_;
    QVector<QPair<int, TMenuItem*>> keys_;   // grabbed shortcut id, the item it opens
    bool keysDirty_ = true;
};

// Replaces a control's context menu by the pop-up menu (none: the control's own again).
void SetPopupMenu(QWidget* control, ToxPopupMenu* menu);

// The look of the program's pop-up menus: yellow running into a light gradient, Tahoma, and the
// grey vertical banner with the caption in white.
void SetYellowMenuLook(ToxPopupMenu* menu, const QString& caption);
ToxPopupMenu* PopupMenuOf(QWidget* control);

// Menu registry: the pop-up menus that exist now (made by the first, freed with the last).
int RegisteredPopupMenuCount();
bool PopupMenuRegistryExists();

// Frees every item of the menu / the item at an index / a sub-item.
void ClearMenuItems(ToxPopupMenu* menu);
void FreeMenuItem(ToxPopupMenu* menu, int index);
void FreeSubItem(TMenuItem* item, int index);
