#include "platform/window/control.h"

#include "platform/window/events.h"
#include "platform/window/form.h"

namespace platform {

Control::Control(Container& container, const QString& name, const TwipsRect& rect, int tabIndex)
    : m_form(&container.form()),
      m_containerWidget(container.containerWidget()),
      m_name(name),
      m_rect(rect),
      m_tabIndex(tabIndex)
{
    setObjectName(name);
}

Control::~Control()
{
    detail::forgetControl(this);
    m_form->unregisterControl(this);
    delete m_widget.data();
}

void Control::attach(QWidget* widget)
{
    m_widget = widget;
    widget->setObjectName(m_name);
    widget->setGeometry(m_rect.toPixels());
    m_form->registerControl(this);
}

void Control::setRect(const TwipsRect& rect)
{
    m_rect = rect;
    if (m_widget)
        m_widget->setGeometry(rect.toPixels());
}

bool Control::enabled() const
{
    return m_widget && !m_widget->testAttribute(Qt::WA_ForceDisabled);
}

void Control::setEnabled(bool enabled)
{
    if (m_widget)
        m_widget->setEnabled(enabled);
}

bool Control::visible() const
{
    return m_widget && !m_widget->isHidden();
}

void Control::setVisible(bool visible)
{
    if (m_widget)
        m_widget->setVisible(visible);
}

void Control::setFocus(Qt::FocusReason reason)
{
    if (m_widget)
        m_widget->setFocus(reason);
}

bool Control::hasFocus() const
{
    if (!m_widget)
        return false;
    QWidget* focus = m_widget->window()->focusWidget();
    return focus && (focus == m_widget || m_widget->isAncestorOf(focus));
}

QString Control::accessibleName() const
{
    return m_widget ? m_widget->accessibleName() : QString();
}

void Control::setAccessibleName(const QString& name)
{
    if (m_widget)
        m_widget->setAccessibleName(name);
}

void Control::setAccessibleDescription(const QString& description)
{
    if (m_widget)
        m_widget->setAccessibleDescription(description);
}

bool Control::canTakeFocus() const
{
    if (!m_widget || !isTabStop())
        return false;
    if (!(m_widget->focusPolicy() & Qt::TabFocus))
        return false;
    return m_widget->isVisibleTo(m_widget->window()) && m_widget->isEnabled();
}

QString withoutAccessKey(const QString& caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&') {
            if (i + 1 < caption.size() && caption[i + 1] == u'&') {
                out += u'&';
                ++i;
            }
            continue;
        }
        out += caption[i];
    }
    return out;
}

}  // namespace platform
