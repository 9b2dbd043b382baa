#include "platform/window/ss_option.h"

#include <QRadioButton>

namespace platform {

SSOption::SSOption(Container& container, const QString& name, const QString& caption, bool value,
                   const TwipsRect& rect, int tabIndex)
    : Control(container, name, rect, tabIndex), m_button(new QRadioButton(caption, hostWidget()))
{
    m_button->setChecked(value);
    updateTabStop();
    connect(m_button, &QRadioButton::toggled, this, [this](bool on) {
        updateTabStop();
        if (on)
            emit clicked();
    });
    attach(m_button);
}

bool SSOption::value() const
{
    return m_button->isChecked();
}

void SSOption::setValue(bool on)
{
    m_button->setChecked(on);
}

QString SSOption::caption() const
{
    return m_button->text();
}

void SSOption::updateTabStop()
{
    // Tab stops at the option that is on; the arrow keys move within the
    // group.
    m_button->setFocusPolicy(m_button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

}  // namespace platform
