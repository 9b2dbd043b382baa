#pragma once

#include <QRect>

class QPainter;

namespace platform {

// Draws a one-pixel 3-D edge: raised is light above and left, dark below and
// right; sunken the other way round.
void drawBevel(QPainter& painter, const QRect& rect, bool raised);

}  // namespace platform
