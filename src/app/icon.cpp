#include "app/icon.h"

namespace {

// The program's icon: a magnifying glass over a white folder, with a red
// dotted line across the lens, in the 16 colours of the Windows palette on
// a transparent background.
const char* const IconXpm[] = {
    "32 32 6 1",
    "  c None",
    ". c #000000",
    "w c #FFFFFF",
    "g c #808080",
    "c c #00FFFF",
    "r c #FF0000",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                 ......         ",
    "               ....cc....       ",
    "              ..wccccccc..      ",
    "             ..wccccccccc..     ",
    " ..........  .wccccccccccc.     ",
    " .wwwwwwww. ..wccccccccccc..    ",
    " .wwwwwwww....cccccccccccc..    ",
    " .wwwwwwwwww.crcrcrcrcrcrcr.    ",
    " .wwwwwwwwww.crcrcrcrcrcrcr.    ",
    " .wwwwwwwwww..cccccccccccc..    ",
    " .wwwwwwwwww..cccccccccccc..    ",
    " .wwwwwwwwwww.cccccccccccc.     ",
    " .wwwwwwwwwww..cccccccccc..     ",
    " .wwwwwwwwwwww..cccccccc...     ",
    " .wwwwwwwwwwwww....cc....gg.    ",
    " .wwwwwwwwwwwwwww........ggg.   ",
    " .wwwwwwwwwwwwwwwwwwwwg. .ggg.  ",
    " .wwwwwwwwwwwwwwwwwwwwg.  .ggg. ",
    " .wwwwwwwwwwwwwwwwwwwwg.   .ggg.",
    " .wwwwwwwwwwwwwwwwwwwwg.    .gg.",
    " .wwwwwwwwwwwwwwwwwwwwg.     .. ",
    " .wwwwwwwwwwwwwwwwwwwwg.        ",
    " .ggggggggggggggggggggg.        ",
    " .......................        ",
    "                                ",
    "                                ",
};

}  // namespace

const char* const* scoutlyIconXpm()
{
    return IconXpm;
}

QPixmap scoutlyIcon()
{
    return QPixmap(IconXpm);
}
