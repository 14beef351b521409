// Shows a form with an edit and the message bubble at the edit on the display it is started on
// (no window manager), then brings the form up over the bubble from outside, as another program
// does; says "bubble above" once the bubble stands over the form again, else "bubble below" after
// a few seconds.
//   bubblepeer
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QWindow>
#include <xcb/xcb.h>

#include "editcontrols/messagebubble.h"
#include "editcontrols/messagewindow.h"
#include "uikit/formbase.h"

namespace {

void Say(const QString& line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

xcb_connection_t* Connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Whether `upper` stands over `lower` among the root's children (listed bottom to top).
bool Above(xcb_window_t upper, xcb_window_t lower)
{
    xcb_connection_t* c = Connection();
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    if (!tree)
        return false;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    int up = -1, low = -1;
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        if (children[i] == upper)
            up = i;
        if (children[i] == lower)
            low = i;
    }
    std::free(tree);
    return up >= 0 && low >= 0 && up > low;
}

// Runs the events until `done` holds or `ms` passed.
template <class F>
bool RunUntil(F done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

}   // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (!Connection()) {
        Say(QStringLiteral("no x11"));
        return 1;
    }
    TForm form;
    form.resize(400, 300);
    form.move(100, 100);
    auto* edit = new QLineEdit(&form);
    edit->setGeometry(20, 20, 200, 22);
    form.show();
    if (!RunUntil([&] { return form.windowHandle() && form.windowHandle()->isExposed(); }, 10000)) {
        Say(QStringLiteral("form not shown"));
        return 1;
    }
    SetMessageBubbleShowTime(60000);
    ShowMessageBubble(QStringLiteral("Artikel wurden gefunden."), edit, edit->rect());
    TI_MessageWindow* bubble = MessageBubble();
    const xcb_window_t formId = xcb_window_t(form.winId());
    const xcb_window_t bubbleId = bubble ? xcb_window_t(bubble->winId()) : 0;
    if (!bubble || !RunUntil([&] { return Above(bubbleId, formId); }, 10000)) {
        Say(QStringLiteral("bubble not shown"));
        return 1;
    }
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(Connection(), formId, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(Connection());
    RunUntil([&] { return !Above(bubbleId, formId); }, 2000);   // the raise has reached the server
    Say(RunUntil([&] { return Above(bubbleId, formId); }, 3000) ? QStringLiteral("bubble above")
                                                                : QStringLiteral("bubble below"));
    HideMessageBubble();
    return 0;
}
