#include "platform/window/ss_panel.h"

#include "platform/window/accessible.h"
#include "platform/window/bevel.h"

#include <QAccessible>
#include <QAccessibleWidget>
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
    bool reports = false;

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

namespace {

// What a screen reader finds of a panel: a pane, or a status bar that
// reads its caption.
class PanelAccessible : public QAccessibleWidget {
public:
    explicit PanelAccessible(BevelWidget* panel)
        : QAccessibleWidget(panel, panel->reports ? QAccessible::StatusBar : QAccessible::Pane),
          m_panel(panel)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        // Its line, or while it has none, its own name.
        if (t == QAccessible::Name && m_panel->reports && !m_panel->caption.isEmpty())
            return m_panel->caption;
        return QAccessibleWidget::text(t);
    }

private:
    BevelWidget* m_panel;
};

}  // namespace

SSPanel::SSPanel(Container& container, const QString& name, const TwipsRect& rect, int tabIndex, Bevel bevel)
    : Control(container, name, rect, tabIndex), m_panel(new BevelWidget(hostWidget(), bevel))
{
    useAccessibleInterface<BevelWidget, PanelAccessible>();
    attach(m_panel);
}

void SSPanel::setReportsToScreenReader(bool reports)
{
    m_panel->reports = reports;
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
    if (m_panel->reports) {
        QAccessibleEvent event(m_panel, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace platform
