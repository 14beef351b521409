// The busy cursor's pictures in the screen cursor slots, shown and reset.
#include "foundation/busycursor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QThread>
#include <optional>

#include "foundation/glyphs.h"

namespace {
// Shows one of four glyph pictures as the application's override cursor and removes it again. All
// state sits in one static Slots object: the pictures are loaded on first use, SetSlot shows one,
// and ResetScreenCursor takes it away. The overrideSet flag keeps this code to a single entry on
// Qt's cursor stack, however often a cursor is set.
struct Slots {
    bool loaded = false;
    std::optional<QCursor> cursors[4];   // -4997 .. -4994; none: the default cursor
    int current = crDefault;
    bool overrideSet = false;
};

Slots& TheSlots()
{
    static Slots s;
    return s;
}

bool OnGuiThread()
{
    // The cast gives null without an application or with one that has no GUI, and then nothing is
    // shown.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

void Load(Slots& s)
{
    if (s.loaded)
        return;
    // Set before loading, so a missing picture is not looked up again on every call.
    s.loaded = true;
    for (int i = 0; i < 4; ++i) {
        const QImage picture = LoadGlyph(QStringLiteral("crCursor_ajax0%1").arg(i + 1));
        if (!picture.isNull())
            s.cursors[i] = QCursor(QPixmap::fromImage(picture), 1, 1);
    }
}

void SetSlot(int slot)
{
    if (!OnGuiThread())
        return;
    Slots& s = TheSlots();
    Load(s);
    s.current = slot;
    // Slot -4995 minus -4997 gives index 2, the third picture.
    const auto& cursor = s.cursors[slot - crAjax01];
    const QCursor shown = cursor ? *cursor : QCursor(Qt::ArrowCursor);
    if (s.overrideSet) {
        // Replaces the top entry; a second push would need a second restore.
        QGuiApplication::changeOverrideCursor(shown);
    } else {
        QGuiApplication::setOverrideCursor(shown);
        s.overrideSet = true;
    }
}
}

void ShowBusyCursor() { SetSlot(crAjax03); }
void SetAjaxCursor01() { SetSlot(crAjax01); }
void SetAjaxCursor04() { SetSlot(crAjax04); }

void ResetScreenCursor()
{
    if (!OnGuiThread())
        return;
    Slots& s = TheSlots();
    Load(s);
    s.current = crDefault;
    if (s.overrideSet) {
        QGuiApplication::restoreOverrideCursor();
        s.overrideSet = false;
    }
}

int CurrentScreenCursor() { return TheSlots().current; }

void FinalizeBusyCursor()
{
    if (!OnGuiThread())
        return;
    ResetScreenCursor();
    Slots& s = TheSlots();
    for (auto& c : s.cursors)
        c.reset();
    s.loaded = false;
}
