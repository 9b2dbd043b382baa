#include "platform/window/command_button.h"

#include <QPushButton>

namespace platform {

CommandButton::CommandButton(Container& container, const QString& name, const QString& caption,
                             const TwipsRect& rect, int tabIndex)
    : Control(container, name, rect, tabIndex), m_button(new QPushButton(caption, hostWidget()))
{
    // The form decides what Enter clicks; see Form::keyPressEvent.
    m_button->setAutoDefault(false);
    m_button->setFocusPolicy(Qt::StrongFocus);
    connect(m_button, &QPushButton::clicked, this, &CommandButton::clicked);
    attach(m_button);
}

QString CommandButton::caption() const
{
    return m_button->text();
}

void CommandButton::setCaption(const QString& caption)
{
    m_button->setText(caption);
}

void CommandButton::click()
{
    if (m_button->isEnabled())
        m_button->click();
}

}  // namespace platform
