#include "platform/window/folder_icons.h"

namespace platform {

namespace {

// 16 by 12 pixels, in the 16 colours of the Windows 3.x palette.
const char* const OpenFolderXpm[] = {
    "16 12 4 1",        "  c None",         ". c #000000",      "y c #FFFF00",      "o c #808000",
    " ....           ", ".yyyy.          ", ".yyyyy.......   ", ".yyyyyyyyyyy.   ", ".yyy..........  ",
    ".yy.oooooooooo. ", ".yy.ooooooooo.  ", ".y.oooooooooo.  ", ".y.ooooooooo.   ", "..oooooooooo.   ",
    "..ooooooooo.    ", "...........     ",
};

const char* const ClosedFolderXpm[] = {
    "16 12 4 1",        "  c None",         ". c #000000",      "y c #FFFF00",      "w c #FFFFFF",
    " ....           ", ".wwww.          ", ".yyyyy.......   ", ".yyyyyyyyyyyy.  ", ".yyyyyyyyyyyy.  ",
    ".yyyyyyyyyyyy.  ", ".yyyyyyyyyyyy.  ", ".yyyyyyyyyyyy.  ", ".yyyyyyyyyyyy.  ", ".yyyyyyyyyyyy.  ",
    ".yyyyyyyyyyyy.  ", "..............  ",
};

}  // namespace

QPixmap openFolderIcon()
{
    return QPixmap(OpenFolderXpm);
}

QPixmap closedFolderIcon()
{
    return QPixmap(ClosedFolderXpm);
}

}  // namespace platform
