#include "platform/window/ss_frame.h"

#include "platform/window/accessible.h"
#include "platform/window/bevel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

namespace platform {

class FrameWidget : public QWidget {
public:
    FrameWidget(QWidget* parent, const QString& caption) : QWidget(parent), caption(caption)
    {
        setAutoFillBackground(true);
        setFocusPolicy(Qt::NoFocus);
    }

    QString caption;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        // The etched border runs through the middle of the caption's line.
        const int lineY = metrics.height() / 2;
        const QRect border = rect().adjusted(0, lineY, 0, 0);
        drawBevel(painter, border, false);
        drawBevel(painter, border.adjusted(1, 1, -1, -1), true);
        if (caption.isEmpty())
            return;
        const int textWidth = metrics.horizontalAdvance(caption);
        const QRect textRect(8, 0, textWidth + 4, metrics.height());
        painter.fillRect(textRect, palette().color(QPalette::Window));
        painter.setPen(Qt::black);
        painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, caption);
    }
};

namespace {

// A screen reader finds a frame as the group of the options in it, named by
// its caption without the colon that ends it ("Search for").
class FrameAccessible : public QAccessibleWidget {
public:
    explicit FrameAccessible(FrameWidget* frame)
        : QAccessibleWidget(frame, QAccessible::Grouping), m_frame(frame)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && m_frame->accessibleName().isEmpty()) {
            QString name = m_frame->caption.trimmed();
            if (name.endsWith(u':'))
                name.chop(1);
            return name.trimmed();
        }
        return QAccessibleWidget::text(t);
    }

private:
    FrameWidget* m_frame;
};

}  // namespace

SSFrame::SSFrame(Container& container, const QString& name, const QString& caption, const TwipsRect& rect,
                 int tabIndex)
    : Control(container, name, rect, tabIndex), m_frame(new FrameWidget(hostWidget(), caption))
{
    useAccessibleInterface<FrameWidget, FrameAccessible>();
    attach(m_frame);
}

QWidget* SSFrame::containerWidget()
{
    return m_frame;
}

QString SSFrame::caption() const
{
    return m_frame->caption;
}

}  // namespace platform
