#include "platform/window/ss_check.h"

#include <QCheckBox>

namespace platform {

SSCheck::SSCheck(Container& container, const QString& name, const QString& caption, const TwipsRect& rect,
                 int tabIndex)
    : Control(container, name, rect, tabIndex), m_box(new QCheckBox(caption, hostWidget()))
{
    m_box->setFocusPolicy(Qt::StrongFocus);
    attach(m_box);
}

bool SSCheck::value() const
{
    return m_box->isChecked();
}

void SSCheck::setValue(bool ticked)
{
    m_box->setChecked(ticked);
}

QString SSCheck::caption() const
{
    return m_box->text();
}

}  // namespace platform
