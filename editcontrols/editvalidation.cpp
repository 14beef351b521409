// The families' error balloons: showing, hiding on input, and leaving while invalid.
#include "editcontrols/editvalidation.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "editcontrols/editbuttons.h"
#include "editcontrols/errorhint.h"
#include "editcontrols/messagewindow.h"
#include "uikit/formbase.h"

// Keeps at most one error balloon per edit family and decides when it should go. Show creates or
// reuses the balloon in the family's slot, lets the caller adjust it, then sets the text, pops it
// up and has an application-wide event filter watch the input. The filter does not close the
// balloon itself: it sends the edit a hide request, and Hide is what empties the slot. The query
// and accelerator functions read the same slot, while the hint time and the leave question to the
// parent forms stand apart from it.
int DefaultHintTime(int errorCode)
{
    return errorCode == EditErrorCodes::MaskMismatch || errorCode == EditErrorCodes::TooManyDecimals
                   || errorCode == EditErrorCodes::OutOfRange || errorCode == EditErrorCodes::RefusedByOwner
               ? 4000
               : 2500;
}

namespace {

class TBalloonFilter;

// The pointers turn null by themselves when their object is destroyed, so each use tests them
// first.
struct TFamilyBalloon {
    QPointer<TMessageWindowBase> balloon;
    QPointer<QWidget> edit;
    QPointer<TBalloonFilter> filter;
};

TFamilyBalloon g_families[2];

TFamilyBalloon& For(TEditFamily family) { return g_families[family == TEditFamily::Grid ? 0 : 1]; }

void PerformHide(QWidget* edit)
{
    if (auto* target = dynamic_cast<TErrorHintTarget*>(edit))
        target->ErrorHintRequest(0, 0);
}

// Hides the balloon when the user types, switches activity or clicks elsewhere.
class TBalloonFilter : public QObject {
public:
    explicit TBalloonFilter(TEditFamily family) : family_(family) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        TFamilyBalloon& f = For(family_);
        if (!f.balloon)
            return false;
        // This event goes to the application object, so it must be handled before the widget test
        // below drops it.
        if (event->type() == QEvent::ApplicationStateChange)
            PostErrorHint(f.edit, 0, 0);
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::KeyPress: {
            // A key that produces a character; Tab moves the focus instead.
            auto* key = static_cast<QKeyEvent*>(event);
            // Arrow and modifier keys carry no text and leave the balloon up; Backspace does carry
            // a control character and hides it.
            if (!key->text().isEmpty() && key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
                PostErrorHint(f.edit, 0, 0);
            break;
        }
        case QEvent::Shortcut:
            PostErrorHint(f.edit, 0, 0);
            break;
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            if (!PopupActivationChange(widget))
                PostErrorHint(f.edit, 0, 0);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            QWidget* balloon = f.balloon;
            if (widget == balloon || balloon->isAncestorOf(widget)) {
                // With buttons present the balloon stays, so that the press can still reach one of
                // them.
                if (!f.balloon->Buttons() || f.balloon->Buttons()->Count() == 0)
                    PostErrorHint(f.edit, 0, 0);
            } else if (widget != f.edit && !(f.edit && f.edit->isAncestorOf(widget))) {
                // Runs at once, before the press is delivered, unlike the queued requests above.
                // Presses in the edit or its children keep the balloon.
                PerformHide(f.edit);
            }
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    TEditFamily family_;
};


} // namespace

TMessageWindowBase* TEditBalloon::Balloon(TEditFamily family) { return For(family).balloon; }

QWidget* TEditBalloon::CurrentEdit(TEditFamily family) { return For(family).edit; }

TMessageWindowBase* TEditBalloon::Show(TEditFamily family, QWidget* edit, const QString& hint, int hintTime,
                                       const std::function<void(TMessageWindowBase*)>& showError)
{
    TFamilyBalloon& f = For(family);
    if (f.balloon) {
        // Repeating the same message neither pops the balloon up again nor runs showError.
        if (f.balloon->Text() == hint)
            return f.balloon;
        f.balloon->CloseUp();
    } else {
        f.edit = edit;
        TMessageWindowBase* b = family == TEditFamily::Grid ? static_cast<TMessageWindowBase*>(new TI_MessageWindow(edit))
                                                            : new TDCMessageWindow(edit);
        b->SetAutoHide(true);
        b->SetHideDelay(hintTime);
        b->SetMessageKind(1);
        b->PopupAlign = 3;
        b->SetShape(2);
        QFont font = b->font();
        font.setPointSize(8);
        b->setFont(font);
        // An edit 24 pixels high gives y = 15, so the anchor starts 9 pixels above its bottom
        // edge.
        b->AnchorRect.moveTopLeft(QPoint(5, edit->height() - 9));
        f.balloon = b;
    }
    if (showError)
        showError(f.balloon);
    // The callback may have hidden or destroyed the balloon, which empties the slot.
    if (!f.balloon)
        return nullptr;
    f.balloon->SetText(hint);
    f.balloon->Popup();
    // A reused balloon keeps the filter already installed; a second one would handle each event
    // twice.
    if (!f.filter) {
        f.filter = new TBalloonFilter(family);
        qApp->installEventFilter(f.filter);
    }
    return f.balloon;
}

void TEditBalloon::Hide(TEditFamily family)
{
    TFamilyBalloon& f = For(family);
    if (f.filter) {
        qApp->removeEventFilter(f.filter);
        delete f.filter.data();
    }
    if (TMessageWindowBase* b = f.balloon) {
        // The slot is emptied before closing, so code that runs during CloseUp finds no balloon.
        // Deletion is deferred because one of its own handlers may still be running.
        f.balloon = nullptr;
        b->CloseUp();
        b->deleteLater();
    }
    f.edit = nullptr;
}

bool TEditBalloon::ShownWithButtons(TEditFamily family)
{
    TFamilyBalloon& f = For(family);
    return f.balloon && f.balloon->isVisible() && f.balloon->Buttons()->Count() > 0;
}

bool TEditBalloon::ClickAccelerator(TEditFamily family, QWidget* edit, QChar ch)
{
    TFamilyBalloon& f = For(family);
    // A balloon raised by another edit of the family must not take this edit's keys.
    if (!f.balloon || f.edit != edit)
        return false;
    TI_EditButton* button = nullptr;
    if (!f.balloon->Buttons()->FindAccelerator(ch, button) || !button)
        return false;
    button->Click();
    return true;
}

bool LeaveInvalidAllowed(QWidget* edit)
{
    QWidget* parent = edit ? edit->parentWidget() : nullptr;
    if (!parent)
        return false;
    // Only the low byte of the answer counts: 0x100 is a no, 0x101 a yes.
    if (auto* form = dynamic_cast<TForm*>(parent->window()))
        if (form->LeaveInvalid(edit) & 0xFF)
            return true;
    // Reached when the window is no TForm or refused; a parent that is itself the window is then
    // asked again.
    if (auto* form = dynamic_cast<TForm*>(parent))
        if (form->LeaveInvalid(edit) & 0xFF)
            return true;
    return false;
}
