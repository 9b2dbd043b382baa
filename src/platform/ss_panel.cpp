#include "platform/ss_panel.h"

#include "platform/bevel.h"

#include <QPainter>
#include <QWidget>

namespace platform {

class BevelWidget : public QWidget {
public:
    BevelWidget(QWidget* parent, SSPanel::Bevel bevel) : QWidget(parent), m_bevel(bevel)
    {
        setAutoFillBackground(true);
        setFocusPolicy(Qt::NoFocus);
    }

    QString caption;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        drawBevel(painter, rect(), m_bevel == SSPanel::Bevel::Raised);
        if (!caption.isEmpty()) {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.setFont(font());
            painter.drawText(rect().adjusted(2, 1, -2, -1),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
        }
    }

private:
    SSPanel::Bevel m_bevel;
};

SSPanel::SSPanel(Container& container, const QString& name, const TwipsRect& rect, int tabIndex, Bevel bevel)
    : Control(container, name, rect, tabIndex), m_panel(new BevelWidget(hostWidget(), bevel))
{
    attach(m_panel);
}

QWidget* SSPanel::containerWidget()
{
    return m_panel;
}

QString SSPanel::caption() const
{
    return m_panel->caption;
}

void SSPanel::setCaption(const QString& caption)
{
    if (m_panel->caption == caption)
        return;
    m_panel->caption = caption;
    m_panel->update();
}

}  // namespace platform
