// The article search's history menu "Liste" and its three buttons.
#include "manager/articlehistorymenu.h"

#include "foundation/messagebox.h"
#include "manager/partalias.h"
#include "platform/db/dataset.h"
#include "foundation/glyphs.h"
#include "uikit/oxmenu.h"
#include "uikit/wavesound.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QPainter>

namespace {
// Builds and serves a popup menu over the stored article history, with one view for each of three
// buttons. A button click or Alt key leads to Open, which has BuildMenu refill the popup from the
// store and then shows it. A chosen item comes back through ItemClick, which goes by the item's
// tag and by opener_. Tags from 0 up are positions in the store and negative ones are commands, so
// a menu holds only for the store contents it was built from.
constexpr int kMaxEntryItems = 25;
constexpr int kTagRenew = -1;
constexpr int kTagMarkAll = -2;
constexpr int kTagRemoveAll = -3;
constexpr int kTagAdd = -4;
const QString kGrey = QStringLiteral("<FONT color=\"#808080\">");
const QString kBlack = QStringLiteral("<FONT color=\"#000000\">");

// 0: the article is in the list already (a tick), 1: it is not (a dot).
QImage Picture(bool inList)
{
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    if (inList) {
        p.setPen(QPen(QColor(0x30, 0x90, 0x30), 2));
        p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(7, 12), QPointF(13, 4)}));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x40, 0x60, 0xA0));
        p.drawEllipse(QRectF(5, 5, 6, 6));
    }
    return img;
}
} // namespace

TArticleHistoryMenu::TArticleHistoryMenu(IArticleHistoryHost& host, QWidget* owner)
    : QObject(owner), host_(host), popup_(new ToxPopupMenu(owner)), images_(std::make_unique<TImageList>(16, 16))
{
    // The order matters: BuildMenu uses image 0 for articles already in the target and 1 for the
    // others.
    images_->Add(Picture(true));
    images_->Add(Picture(false));
    popup_->SetImageList(images_.get());
}

TArticleHistoryMenu::~TArticleHistoryMenu()
{
    // The popup is made with the owner as its parent, so it may outlive this object or be gone
    // already. It must let go of the image list, which is deleted with this object.
    if (popup_)
        popup_->SetImageList(nullptr);
    Store.Save();
}

QAbstractButton* TArticleHistoryMenu::ButtonOf(TOpener opener) const
{
    return buttons_[opener];
}

// The array positions must match TOpener, as the index is cast to it. Each call adds connections,
// so a second call with the same buttons would open the menu twice per click.
void TArticleHistoryMenu::Attach(QAbstractButton* global, QAbstractButton* address, QAbstractButton* manual)
{
    buttons_[Global] = global;
    buttons_[Address] = address;
    buttons_[Manual] = manual;
    for (int i = 0; i < 3; ++i)
        if (buttons_[i])
            connect(buttons_[i], &QAbstractButton::clicked, this, [this, i] { Open(TOpener(i)); });
}

void TArticleHistoryMenu::FormShow()
{
    const bool on = !host_.NoHistories();
    // An inactive store neither reads nor writes its file, so switching histories off also keeps
    // the destructor's save from touching it.
    Store.Active = on;
    if (buttons_[Global])
        buttons_[Global]->setEnabled(on);
    if (buttons_[Manual])
        buttons_[Manual]->setEnabled(on);
    if (buttons_[Address])
        buttons_[Address]->setEnabled(on && host_.AddressId() >= 1);
}

bool TArticleHistoryMenu::HandleKey(int key, Qt::KeyboardModifiers shift)
{
    // Alt has to be the only one of the three: Ctrl+Alt+Z is refused. Other modifiers, such as the
    // keypad's, are ignored.
    if ((shift & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)) != Qt::AltModifier)
        return false;
    const TOpener opener = key == Qt::Key_Z ? Global : key == Qt::Key_K ? Address : key == Qt::Key_M ? Manual : TOpener(-1);
    if (opener < 0)
        return false;
    QAbstractButton* button = ButtonOf(opener);
    if (!button || !button->isEnabled())
        return false;
    button->click();
    return true;
}

TMenuItem* TArticleHistoryMenu::AddItem(const QString& caption, int tag, int image, bool enabled)
{
    auto* item = new TMenuItem(popup_);
    item->SetCaption(caption);
    item->SetTag(tag);
    if (image >= 0)
        item->SetImageIndex(image);
    item->SetEnabled(enabled);
    // Modifiers are read at the click, since Shift changes what a manual entry does. Separators
    // get no handler, because their tag 0 is also a valid store position.
    if (caption != QLatin1String("-"))
        item->OnClick = [this](TMenuItem* sender) { ItemClick(sender, QGuiApplication::keyboardModifiers()); };
    popup_->Add(item);
    return item;
}

void TArticleHistoryMenu::BuildMenu(TOpener opener)
{
    opener_ = opener;
    Store.EnsureLoaded();
    const QList<int> order = Store.SortedByUse();
    ClearMenuItems(popup_);
    const QString address = QString::number(host_.AddressId());
    int made = 0;
    for (const int index : order) {
        // Counts fitting entries only, so a view shows its 25 newest even when entries of other
        // views lie between them.
        if (made >= kMaxEntryItems)
            break;
        const TST& e = *Store.Get(index);
        const bool fits = opener == Manual    ? e.Manual
                          : opener == Address ? !e.Manual && e.Addresses.contains(address)
                                              : !e.Manual;
        if (!fits)
            continue;
        // Name and number are escaped because the caption is markup; an angle bracket in a name
        // would otherwise be read as a tag.
        QString caption = e.Name.toHtmlEscaped() + QStringLiteral("  ") + kGrey + e.Number.toHtmlEscaped();
        const bool inTarget = host_.TargetHasId(e.ArticleId);
        if (inTarget)
            caption = kGrey + caption;
        AddItem(caption, index, inTarget ? 0 : 1, true);
        ++made;
    }
    // No items are added on this path, so Open shows no popup; the rebuilt history appears at the
    // next click. HistoryEmpty, once set by a rebuild that found nothing, keeps further clicks
    // from searching again.
    if (opener == Global && made == 0) {
        if (!HistoryEmpty) {
            SBShowMessage(QStringLiteral(
                "<b>Keine Artikel gefunden.</b><br>Die Historie der Artikel wird jetzt neu aufgebaut."));
            RebuildHistory();
        }
        return;
    }
    if (made > 0)
        AddItem(QStringLiteral("-"), 0, -1, true);
    if (opener == Address) {
        AddItem(made > 0 ? QStringLiteral("<B>Alle markieren") : kGrey + QStringLiteral("Alle markieren"), kTagMarkAll,
                -1, made > 0);
        AddItem(QStringLiteral("-"), 0, -1, true);
    }
    if (opener == Manual) {
        db::DataSet* table = host_.ArticleTable();
        const bool hasArticle = table && table->Active() && !table->IsEmpty();
        AddItem(hasArticle ? QStringLiteral("<B>Hinzufügen") : kGrey + QStringLiteral("Hinzufügen"), kTagAdd, -1,
                hasArticle);
        AddItem(QStringLiteral("-"), 0, -1, true);
        if (made > 0)
            AddItem(kBlack + QStringLiteral("Alles entfernen<br></b><FONT color=\"#808080\" size=\"8\">Wenn Sie die "
                                             "<b>Shift</b>-Taste beim Klick halten,<br>wird ein Eintrag entfernt"),
                    kTagRemoveAll, -1, true);
        else
            AddItem(kGrey + QStringLiteral("Alles entfernen"), kTagRemoveAll, -1, false);
    } else {
        AddItem(kBlack + QStringLiteral("Alles erneuern"), kTagRenew, -1, !HistoryEmpty);
    }
}

void TArticleHistoryMenu::Open(TOpener opener)
{
    BuildMenu(opener);
    QAbstractButton* button = ButtonOf(opener);
    if (!popup_ || popup_->Count() == 0 || !button)
        return;
    popup_->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void TArticleHistoryMenu::ItemClick(TMenuItem* item, Qt::KeyboardModifiers shift)
{
    if (!item)
        return;
    const int tag = item->Tag();
    if (tag >= 0) {
        // The store may have shrunk since the menu was built.
        if (tag >= Store.Count())
            return;
        if (opener_ == Manual && shift.testFlag(Qt::ShiftModifier)) {
            // Later positions shift down by one, so the other tags are stale until the next
            // BuildMenu.
            Store.Delete(tag);
            return;
        }
        if (!host_.ShowHistoryArticle(Store.Get(tag)->ArticleId))
            PlayEventSound(2, false);
        return;
    }
    switch (tag) {
    case kTagAdd: {
        db::DataSet* table = host_.ArticleTable();
        // Same test as in BuildMenu, repeated because the table can change while the menu is open.
        if (!table || !table->Active() || table->IsEmpty())
            return;
        // The zeros mean the current time and no address. An article already in the manual list is
        // refreshed instead of doubled.
        Store.Touch(table->FieldByName(QStringLiteral("BZK"))->AsString(),
                    table->FieldByName(QStringLiteral("ARTN"))->AsString(), true, 0, 0,
                    table->FieldByName(QStringLiteral("ID"))->AsInteger());
        return;
    }
    case kTagRemoveAll:
        if (SBAskYesNo(QStringLiteral("Die manuelle Historie der Artikel wird damit gelöscht.<br><b>Fortsetzen</b>?"),
                       QString(), QString(), TBoxDefault::No))
            Store.RemoveManual();
        return;
    case kTagMarkAll: {
        TIntegerStack stack;
        stack.MarkAll = true;
        // Takes the ids from the menu, not from the whole store, so at most the 25 entries shown
        // are passed on. Separators need their own test, as their tag 0 would pass for the first
        // entry.
        for (int i = 0; i < popup_->Count(); ++i) {
            TMenuItem* it = popup_->Items(i);
            if (it->IsSeparator() || it->Tag() < 0 || it->Tag() >= Store.Count())
                continue;
            stack.Ids.Add(Store.Get(it->Tag())->ArticleId);
        }
        host_.ShowArticleIds(stack);
        return;
    }
    case kTagRenew:
        if (SBAskYesNo(
                QStringLiteral("Die Historie der Artikel wird damit gelöscht und neu aufgebaut.<br><b>Fortsetzen</b>?"),
                QString(), QString(), TBoxDefault::No))
            RebuildHistory();
        return;
    default:
        return;
    }
}

// Sets HistoryEmpty, on which BuildMenu bases both the automatic rebuild and the state of the
// renew item.
void TArticleHistoryMenu::RebuildHistory()
{
    ::RebuildHistory(Store, host_.Connection(), HistoryEmpty);
}
