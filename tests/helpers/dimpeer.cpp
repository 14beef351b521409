// Shows a main form and a modal form over it, dimmed as the program dims its
// dialogs, on the display it is started on, and says "overlays N": how many
// dimming overlays stood over the main form while the modal form was open, then
// "dimmed N" likewise for a nested dimming. With "claim" it first owns the
// screen's compositing-manager selection, as a compositor does.
//   dimpeer [claim]
#include <cstdio>

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <xcb/xcb.h>

#include "uikit/dimming.h"
#include "uikit/formbase.h"

namespace {

void Say(const QString& line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

int Overlays()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TDimmedForm*>(w) && w->isVisible())
            ++n;
    return n;
}

bool ClaimCompositorSelection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return false;
    xcb_connection_t* c = x11->connection();
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const char name[] = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (!atom)
        return false;
    xcb_set_selection_owner(c, window, atom->atom, XCB_CURRENT_TIME);
    std::free(atom);
    xcb_flush(c);
    return true;
}

}   // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("claim")) && !ClaimCompositorSelection()) {
        Say(QStringLiteral("no claim"));
        return 1;
    }
    TForm main(nullptr, QStringLiteral("Main"));
    main.SetSetupKind(TFormSetupKind::None);
    main.setGeometry(100, 100, 400, 300);
    main.show();
    SetApplicationMainForm(&main);

    TForm dialog(nullptr, QStringLiteral("Dlg"));
    dialog.SetSetupKind(TFormSetupKind::None);
    dialog.setGeometry(150, 150, 200, 100);
    QTimer::singleShot(0, &dialog, [&] {
        Say(QStringLiteral("overlays %1").arg(Overlays()));
        dialog.SetModalResult(mrOk);
    });
    ShowModalDimmed(&dialog, 1);

    ShowDimmedForm(1);
    Say(QStringLiteral("dimmed %1").arg(Overlays()));
    HideDimmedForm();
    Say(QStringLiteral("after %1 %2").arg(Overlays()).arg(DimmedCount()));
    SetApplicationMainForm(nullptr);
    return 0;
}
