#pragma once

#include <QPixmap>

// The program's own 32 by 32 icon; the About box shows the same picture.
QPixmap scoutlyIcon();
// The drawing itself, for rendering the icon at other sizes.
const char* const* scoutlyIconXpm();
