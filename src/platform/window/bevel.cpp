#include "platform/window/bevel.h"

#include <QPainter>

namespace platform {

void drawBevel(QPainter& painter, const QRect& rect, bool raised)
{
    const QColor light(Qt::white);
    const QColor dark(128, 128, 128);
    const QColor& topLeft = raised ? light : dark;
    const QColor& bottomRight = raised ? dark : light;
    const QRect r = rect.adjusted(0, 0, -1, -1);
    painter.setPen(topLeft);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}

}  // namespace platform
