#pragma once

// The application's mouse pointer and the system beep, both observable by
// tests.
namespace platform {

enum class MousePointer { Default, Hourglass };

void setMousePointer(MousePointer pointer);
MousePointer mousePointer();

void beep();
// How many beeps were sounded since the program started.
int beepCount();

}  // namespace platform
