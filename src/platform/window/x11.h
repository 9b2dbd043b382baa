#pragma once

#include <cstdint>

class QWindow;
struct xcb_connection_t;

// The X11 connection that Qt holds, for the few things of the window
// system Qt does not offer: all of it is a no-op on any other platform.
namespace platform::x11 {

// Qt's connection to the X server; null on any other platform.
xcb_connection_t* connection();
// An atom by its name; 0 (None) where it cannot be had.
uint32_t atom(xcb_connection_t* connection, const char* name);

// Whether a window of this program owns the X11 selection of that name
// ("CLIPBOARD") now. True on any other platform, whose clipboard Qt takes
// itself.
bool ownsSelection(const char* selection);

// Brings the X server's time now to Qt, which asks for a selection with the
// time of the last event it saw, and would ask with one ahead of the
// server's for as long as the server's has not caught up with it. A change
// of a property of one of the program's windows (the one given) comes back
// as an event with the server's time; events the program sends its own
// window then carry Qt's time there. Waits for those events, with no user
// input handled, at most half a second for each.
void takeServerTime(QWindow* window);

}  // namespace platform::x11
