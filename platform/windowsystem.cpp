// Asks the X server whether a compositing manager runs (the owner of the screen's
// "_NET_WM_CM_Sn" selection); libxcb is the one Qt's X platform already loaded.
#include "platform/windowsystem.h"

#include <QByteArray>
#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>

#include "platform/lazylibrary.h"

namespace {

#define PARTLIST_XCB_FUNCTIONS(X)                                                                                     \
    X(xcb_get_setup) X(xcb_setup_roots_length) X(xcb_intern_atom) X(xcb_intern_atom_reply)                            \
    X(xcb_get_selection_owner) X(xcb_get_selection_owner_reply)

struct TXcb {
    PARTLIST_XCB_FUNCTIONS(PARTLIST_LAZY_MEMBER)
};

const TXcb* Xcb()
{
    return LoadLazyTable<TXcb>(
        {"libxcb.so.1"}, [](TLazyLibrary& library, TXcb& table) { PARTLIST_XCB_FUNCTIONS(PARTLIST_LAZY_RESOLVE) },
        nullptr);
}

bool SelectionOwned(const TXcb& x, xcb_connection_t* c, const QByteArray& name)
{
    xcb_intern_atom_reply_t* atom =
        x.xcb_intern_atom_reply(c, x.xcb_intern_atom(c, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t a = atom->atom;
    std::free(atom);
    if (a == XCB_ATOM_NONE)
        return false;   // never interned: no one ever owned it
    xcb_get_selection_owner_reply_t* owner =
        x.xcb_get_selection_owner_reply(c, x.xcb_get_selection_owner(c, a), nullptr);
    if (!owner)
        return false;
    const bool owned = owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

}   // namespace

bool TranslucentWindowsShown()
{
#if QT_CONFIG(xcb)
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return true;
    const TXcb* x = Xcb();
    if (!x)
        return true;   // Qt's X platform runs on this library; without it nothing here is X
    xcb_connection_t* c = x11->connection();
    const int screens = x->xcb_setup_roots_length(x->xcb_get_setup(c));
    for (int i = 0; i < screens; ++i)
        if (SelectionOwned(*x, c, "_NET_WM_CM_S" + QByteArray::number(i)))
            return true;
    return false;
#else
    return true;
#endif
}
