/*
 * Picks WM_DELETE_WINDOW messages out of the raw xcb events and closes a main window that a sheet
 * blocks. The constructor resolves the two atoms that nativeEventFilter() compares against; while
 * they are 0 the filter passes everything on. A match is mapped from the native window to its
 * MainWindow, and the close is posted only if hasOpenSheet() finds a dialog on it.
 */
#include "app/CloseRequestFilter.h"

#include "app/MainWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

std::uint32_t internAtom(xcb_connection_t* connection, const char* name)
{
    // The 0 asks the server to create the atom if it is missing. The reply is allocated by xcb and
    // freed here; a failed request yields 0.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const std::uint32_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

}  // namespace

CloseRequestFilter::CloseRequestFilter()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    m_protocols = internAtom(x11->connection(), "WM_PROTOCOLS");
    m_deleteWindow = internAtom(x11->connection(), "WM_DELETE_WINDOW");
}

bool CloseRequestFilter::hasOpenSheet(const QWidget* window)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [window](const QWidget* other) {
        // Compared through window(), so a dialog whose parent is a widget deep inside the window
        // counts too.
        return other != window && other->isVisible() && other->isModal() && other->parentWidget() &&
               other->parentWidget()->window() == window;
    });
}

bool CloseRequestFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (m_deleteWindow == 0 || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client, as window managers do: 0xA1 becomes 0x21,
    // the client message type.
    if ((event->response_type & ~0x80) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
    if (client->format != 32 || client->type != m_protocols || client->data.data32[0] != m_deleteWindow)
        return false;
    QWidget* target = QWidget::find(WId(client->window));
    auto* window = qobject_cast<MainWindow*>(target ? target->window() : nullptr);
    if (!window || !hasOpenSheet(window))
        return false;
    // Later, outside the window system's event: closing may ask its question and delete the
    // window.
    QTimer::singleShot(0, window, [guarded = QPointer<MainWindow>(window)] {
        if (guarded)
            guarded->close();
    });
    // Reports the event as handled, which keeps it from Qt.
    return true;
}
