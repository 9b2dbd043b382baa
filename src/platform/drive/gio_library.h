#pragma once

namespace platform {

// GIO is loaded the first time the program needs it (gio_functions.h), not
// with the program.

// Loads it where it is not yet; whether it offers all the program calls.
bool loadGio();

// Whether GIO is loaded in the process by now, by anyone.
bool gioIsLoaded();

}  // namespace platform
