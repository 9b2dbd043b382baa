#include "platform/window/text_box.h"

#include "platform/window/events.h"
#include "platform/window/look.h"
#include "platform/window/shown_text.h"
#include "platform/window/visible_text.h"

#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace platform {

TextBox::TextBox(Container& container, const QString& name, Kind kind, const TwipsRect& rect, int tabIndex)
    : Control(container, name, rect, tabIndex), m_kind(kind)
{
    if (kind == Kind::MultiLine) {
        m_multi = new QPlainTextEdit(hostWidget());
        m_multi->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m_multi->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_multi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_multi->setTabChangesFocus(true);
        connect(m_multi, &QPlainTextEdit::textChanged, this, [this] {
            if (m_syncing)
                return;
            m_text = m_multi->toPlainText();
            emit changed();
        });
        attach(m_multi);
    } else {
        m_line = new QLineEdit(hostWidget());
        m_line->setFrame(kind != Kind::Borderless);
        if (kind == Kind::Borderless)
            setGreyBackground(true);
        connect(m_line, &QLineEdit::textEdited, this, [this](const QString& text) {
            m_text = text;
            emit changed();
        });
        m_line->installEventFilter(this);
        attach(m_line);
    }
}

void TextBox::setText(const QString& text)
{
    m_text = text;
    if (ScreenBatch::active())
        detail::scheduleSync(this);
    else
        syncWidget();
}

void TextBox::syncWidget()
{
    m_syncing = true;
    if (m_line) {
        // Without the focus only the start of a long text can be seen; with
        // it the box holds the whole, to be gone through, selected and copied.
        const QString whole = m_showsNames ? visibleText(m_text) : m_text;
        const QString shown = m_line->hasFocus() ? whole : startShown(whole);
        if (m_line->text() != shown) {
            m_line->setText(shown);
            m_line->setCursorPosition(0);
        }
    } else if (m_multi->toPlainText() != m_text) {
        m_multi->setPlainText(m_text);
    }
    m_syncing = false;
}

bool TextBox::eventFilter(QObject* watched, QEvent* event)
{
    // Taking the focus, the box takes the whole of a long text, before a
    // click places the cursor in it.
    if (watched == m_line && event->type() == QEvent::FocusIn)
        syncWidget();
    return Control::eventFilter(watched, event);
}

void TextBox::setLocked(bool locked)
{
    if (m_line) {
        m_line->setReadOnly(locked);
        return;
    }
    m_multi->setReadOnly(locked);
    if (locked) {
        // Read-only drops keyboard selection; copying wants it back.
        m_multi->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
}

bool TextBox::locked() const
{
    return m_line ? m_line->isReadOnly() : m_multi->isReadOnly();
}

void TextBox::setGreyBackground(bool grey)
{
    QWidget* w = widget() ? widget() : static_cast<QWidget*>(m_line);
    QPalette palette = w->palette();
    palette.setColor(QPalette::Base, grey ? WindowGrey : QColor(Qt::white));
    palette.setColor(QPalette::Disabled, QPalette::Base, grey ? WindowGrey : QColor(Qt::white));
    w->setPalette(palette);
}

}  // namespace platform
