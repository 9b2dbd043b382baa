#include "platform/window/label.h"

#include "platform/window/form.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QShortcutEvent>

#include <cmath>

namespace platform {

namespace {

// A QLabel whose access key moves the focus to the next control in tab
// order that can take it, rather than to a fixed buddy.
class AccessKeyLabel : public QLabel {
public:
    AccessKeyLabel(Label* owner, QWidget* parent) : QLabel(parent), m_owner(owner) {}

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::Shortcut) {
            m_owner->activateAccessKey();
            return true;
        }
        return QLabel::event(event);
    }

private:
    Label* m_owner;
};

}  // namespace

Label::Label(Container& container, const QString& name, const QString& caption, const TwipsRect& rect,
             int tabIndex)
    : Control(container, name, rect, tabIndex), m_label(new AccessKeyLabel(this, hostWidget()))
{
    m_label->setFocusPolicy(Qt::NoFocus);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setAutoFillBackground(true);
    attach(m_label);
    setCaption(caption);
}

void Label::setCaption(const QString& caption)
{
    m_caption = caption;
    m_label->setText(caption);
    // With a buddy the label draws the access key underlined and registers
    // it; without "&" there is nothing to register.
    m_label->setBuddy(withoutAccessKey(caption) != caption ? m_label : nullptr);
    fitToCaption();
}

void Label::setAutoSize(bool autoSize)
{
    m_autoSize = autoSize;
    fitToCaption();
}

void Label::setFont(const QString& family, double pointSize)
{
    QFont font = m_label->font();
    if (!family.isEmpty())
        font.setFamily(family);
    // Points at 96 dots per inch, as the twips layout assumes.
    font.setPixelSize(static_cast<int>(std::lround(pointSize * 96.0 / 72.0)));
    m_label->setFont(font);
    fitToCaption();
}

void Label::fitToCaption()
{
    if (!m_autoSize)
        return;
    const QFontMetrics metrics(m_label->font());
    const int width = metrics.horizontalAdvance(withoutAccessKey(m_caption)) + 1;
    TwipsRect r = rect();
    r.width = twips(width);
    setRect(r);
}

void Label::activateAccessKey()
{
    if (Control* next = form().nextFocusable(tabIndex()))
        next->setFocus(Qt::ShortcutFocusReason);
}

}  // namespace platform
