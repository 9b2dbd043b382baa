#include "platform/window/picture_box.h"

#include <QLabel>

namespace platform {

PictureBox::PictureBox(Container& container, const QString& name, const QPixmap& picture,
                       const TwipsRect& rect, int tabIndex)
    : Control(container, name, rect, tabIndex), m_label(new QLabel(hostWidget())), m_picture(picture)
{
    m_label->setFocusPolicy(Qt::NoFocus);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setPixmap(picture);
    attach(m_label);
}

}  // namespace platform
