// The application object: exceptions from events, Ctrl and Alt keys kept out of typed text.
#include "foundation/application.h"

#include <QKeyEvent>
#include <QWidget>

#include "foundation/apperrors.h"

namespace {

// A key pressed with Ctrl or Alt that no shortcut took is a command, never a character. AltGr
// characters still type: X11 brings them without Ctrl and Alt (or with the group switch),
// Windows as Ctrl+Alt with the character of the key's third level, never a plain letter or digit.
bool IsCommandText(const QKeyEvent& key)
{
    const QString text = key.text();
    if (text.isEmpty() || !text.at(0).isPrint())
        return false;
    const Qt::KeyboardModifiers mods = key.modifiers();
    const bool ctrl = mods & Qt::ControlModifier, alt = mods & Qt::AltModifier;
    if ((!ctrl && !alt) || (mods & Qt::GroupSwitchModifier))
        return false;
    if (ctrl && alt)
        return text.at(0).unicode() < 128 && text.at(0).isLetterOrNumber();
    return true;
}

// The line-deleting keys some platforms bind in text inputs (Ctrl+U, Ctrl+K on X11): a Ctrl
// letter that deletes what was typed without a word, and no command of this program.
bool IsDeletingBinding(const QKeyEvent& key)
{
    if (!(key.modifiers() & Qt::ControlModifier) || key.key() < Qt::Key_A || key.key() > Qt::Key_Z)
        return false;
    return key.matches(QKeySequence::DeleteCompleteLine) || key.matches(QKeySequence::DeleteEndOfLine);
}

// A widget that takes typed text (line and text edits, spin boxes, editable combo boxes).
bool TakesText(const QObject* receiver)
{
    return receiver->isWidgetType() && static_cast<const QWidget*>(receiver)->testAttribute(Qt::WA_InputMethodEnabled);
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    // The text input neither claims nor gets a line-deleting key: a shortcut may still take it.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) && TakesText(receiver) &&
        IsDeletingBinding(*static_cast<QKeyEvent*>(event))) {
        event->ignore();
        return false;
    }
    // A text input gets a command key without its text, so it cannot type it; the key itself
    // (Ctrl+V, Alt+Down, a form's own keys) still arrives and goes on to the parents.
    if (event->type() == QEvent::KeyPress && TakesText(receiver) && IsCommandText(*static_cast<QKeyEvent*>(event))) {
        auto* key = static_cast<QKeyEvent*>(event);
        QKeyEvent bare(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                       key->nativeModifiers(), QString(), key->isAutoRepeat(), key->count(), key->device());
        bare.setTimestamp(key->timestamp());
        bare.setAccepted(key->isAccepted());
        RunGuarded([&] { handled = QApplication::notify(receiver, &bare); });
        key->setAccepted(bare.isAccepted());
        return handled;
    }
    RunGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
