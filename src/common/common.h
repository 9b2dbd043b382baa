#pragma once

#include <cstdint>

// Tells the user about the file error that ended a search run, in a box
// titled "File Error" with OK and Cancel, and returns the verdict, which is
// 0 after either button.
int16_t ReportFileError(int16_t errorNumber);

// Lets the event loop dispatch everything that is waiting, count times (not
// at all for a count of 0 or less).
void YieldEvents(int16_t count);
