#include "platform/window/screen.h"

#include <QApplication>
#include <QCursor>

namespace platform {

namespace {
MousePointer g_pointer = MousePointer::Default;
int g_beeps = 0;
}  // namespace

void setMousePointer(MousePointer pointer)
{
    if (pointer == g_pointer)
        return;
    g_pointer = pointer;
    if (pointer == MousePointer::Hourglass)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QApplication::restoreOverrideCursor();
}

MousePointer mousePointer()
{
    return g_pointer;
}

void beep()
{
    ++g_beeps;
    QApplication::beep();
}

int beepCount()
{
    return g_beeps;
}

}  // namespace platform
