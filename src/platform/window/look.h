#pragma once

#include <QColor>

// The look of Windows 3.x: Qt's "Windows" style, light grey windows, white
// lists and edit boxes, and a small sans-serif dialog font that fits the
// fixed control sizes.
namespace platform {

inline const QColor WindowGrey(192, 192, 192);

// Sets the style, palette and font of the application; call once after the
// QApplication exists.
void applyClassicLook();

}  // namespace platform
