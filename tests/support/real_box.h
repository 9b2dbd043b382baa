#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QRect>
#include <QScreen>
#include <QTimer>

// Where the next real message box stood, read from inside its own loop
// before its first button closes it.
struct ShownBox {
    QRect frame;   // empty until a box was shown
    QRect screen;  // the free part of its screen
    QWidget* parent = nullptr;
};

inline void watchNextBox(ShownBox& shown)
{
    QTimer::singleShot(0, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown.frame = box->frameGeometry();
        shown.screen = box->screen()->availableGeometry();
        shown.parent = box->parentWidget();
        box->buttons().constFirst()->click();
    });
}
