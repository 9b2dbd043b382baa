#pragma once

#include "platform/window/control.h"

#include <QPixmap>

class QLabel;

namespace platform {

// A picture shown at its natural size.
class PictureBox : public Control {
    Q_OBJECT
public:
    PictureBox(Container& container, const QString& name, const QPixmap& picture, const TwipsRect& rect,
               int tabIndex);

    QPixmap picture() const { return m_picture; }
    bool isTabStop() const override { return false; }

private:
    QLabel* m_label;
    QPixmap m_picture;
};

}  // namespace platform
