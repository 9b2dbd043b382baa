#include "platform/window/x11.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#endif

#include <cstdlib>
#include <cstring>
#include <optional>

namespace platform::x11 {

xcb_connection_t* connection()
{
#if QT_CONFIG(xcb)
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
#else
    return nullptr;
#endif
}

uint32_t atom(xcb_connection_t* connection, const char* name)
{
#if QT_CONFIG(xcb)
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t found = reply->atom;
    std::free(reply);
    return found;
#else
    Q_UNUSED(connection);
    Q_UNUSED(name);
    return 0;
#endif
}

bool ownsSelection(const char* selection)
{
#if QT_CONFIG(xcb)
    xcb_connection_t* c = connection();
    if (!c)
        return true;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom(c, selection)), nullptr);
    if (!reply)
        return false;
    const xcb_window_t owner = reply->owner;
    std::free(reply);
    // The server hands each client the ids of one range: a window of this
    // program's is one of them.
    const xcb_setup_t* setup = xcb_get_setup(c);
    return owner != XCB_NONE && (owner & ~setup->resource_id_mask) == setup->resource_id_base;
#else
    Q_UNUSED(selection);
    return true;
#endif
}

#if QT_CONFIG(xcb)
namespace {

// Watches the events of property changes of one property on one window go
// by, before Qt handles each: the server's time of the one that really
// happened, and how many were sent by the program itself.
class TimeWatch : public QAbstractNativeEventFilter {
public:
    TimeWatch(xcb_window_t window, xcb_atom_t property) : m_window(window), m_property(property) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
        if (notify->window != m_window || notify->atom != m_property)
            return false;
        if (event->response_type & 0x80)
            ++sent;
        else
            serverTime = notify->time;
        if (loop)
            loop->quit();  // once Qt has handled it
        return false;
    }

    std::optional<xcb_timestamp_t> serverTime;
    int sent = 0;
    QEventLoop* loop = nullptr;

private:
    xcb_window_t m_window;
    xcb_atom_t m_property;
};

// Runs the event loop, user input aside, until done or half a second.
template <typename Done>
void waitFor(TimeWatch& watch, Done&& done)
{
    const QDeadlineTimer deadline(500);
    while (!done() && !deadline.hasExpired()) {
        QEventLoop loop;
        watch.loop = &loop;
        QTimer::singleShot(static_cast<int>(deadline.remainingTime()), &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        watch.loop = nullptr;
    }
}

}  // namespace
#endif

void takeServerTime(QWindow* window)
{
#if QT_CONFIG(xcb)
    xcb_connection_t* c = connection();
    if (!c || !window || !window->handle())
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t property = atom(c, "_SCOUTLY_SERVER_TIME");
    if (property == XCB_ATOM_NONE)
        return;
    TimeWatch watch(id, property);
    QCoreApplication::instance()->installNativeEventFilter(&watch);
    // Nothing appended: the property stays as it was, and the event comes
    // with the server's time.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, id, property, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c);
    waitFor(watch, [&] { return watch.serverTime.has_value(); });
    if (watch.serverTime) {
        // Qt moves its time only forward, to any later time by the 32-bit
        // clock's wrap: a time of its own from the future (an event another
        // program sent carried one) would stay. Three steps of a third of
        // the clock each, the last the server's time, bring it there from
        // wherever it was. Sent to the window's own program only.
        const xcb_timestamp_t now = *watch.serverTime;
        for (const xcb_timestamp_t step : {now + 0x55555556u, now + 0xAAAAAAABu, now}) {
            xcb_property_notify_event_t event{};
            event.response_type = XCB_PROPERTY_NOTIFY;
            event.window = id;
            event.atom = property;
            event.time = step;
            event.state = XCB_PROPERTY_NEW_VALUE;
            xcb_send_event(c, 0, id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        }
        xcb_flush(c);
        waitFor(watch, [&] { return watch.sent == 3; });
    }
    QCoreApplication::instance()->removeNativeEventFilter(&watch);
#else
    Q_UNUSED(window);
#endif
}

}  // namespace platform::x11
