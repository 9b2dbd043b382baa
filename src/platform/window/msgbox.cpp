#include "platform/window/msgbox.h"

#include "platform/window/events.h"
#include "platform/window/form.h"
#include "platform/window/x11.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLayout>
#include <QMargins>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#include <algorithm>

namespace platform {

namespace {

// Qt's X11 layer names a window with an empty title after the application.
// The window's title as the window manager reads it is emptied again here,
// once Qt has set it.
void keepNativeTitleEmpty(QWidget* window)
{
#if QT_CONFIG(xcb)
    xcb_connection_t* connection = x11::connection();
    if (!connection)
        return;
    const xcb_atom_t name = x11::atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = x11::atom(connection, "UTF8_STRING");
    if (name == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, name, utf8, 8, 0, nullptr);
    // The older property too, for window managers that read only it.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    xcb_flush(connection);
#else
    Q_UNUSED(window);
#endif
}

// A message box as Windows 3.x shows one: in the middle of the screen,
// whichever window asked, and wide enough for its whole title.
class ClassicMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        const bool byProgram = !event->spontaneous();
        const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect();
        if (byProgram)
            reserveTitleWidth(screen);
        // Sizes the box to its text and its buttons, and centres it on its
        // parent.
        QMessageBox::showEvent(event);
        if (!byProgram)
            return;
        if (!screen.isEmpty()) {
            // The window system puts the frame around the box where the
            // box is placed, so the box goes where the frame's inside is.
            const QMargins frame = frameMargins();
            const QRect outer = centredOnScreen(size().grownBy(frame), screen);
            setGeometry(QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), size()));
        }
        if (windowTitle().isEmpty())
            keepNativeTitleEmpty(this);
    }

private:
    // The box sizes itself again whenever its layout changes, to the width
    // its layout needs; the row of buttons, which spans the whole box, is
    // made to need the title's width.
    void reserveTitleWidth(const QRect& screen)
    {
        auto* buttons = findChild<QDialogButtonBox*>();
        if (!buttons || !layout())
            return;
        int least = titleBarWidth(windowTitle());
        if (!screen.isEmpty())
            least = std::min(least, screen.width());
        const QMargins grid = layout()->contentsMargins();
        const QMargins box = contentsMargins();
        buttons->setMinimumWidth(least - grid.left() - grid.right() - box.left() - box.right());
    }

    // The window manager's frame around a window, as it framed the parent
    // (or another window of the program); the box's own frame is known only
    // once it is on the screen.
    QMargins frameMargins() const
    {
        QWidgetList windows = QApplication::topLevelWidgets();
        if (parentWidget())
            windows.prepend(parentWidget()->window());
        for (const QWidget* window : windows) {
            if (window == this || !window->isVisible())
                continue;
            const QRect outer = window->frameGeometry();
            const QRect inner = window->geometry();
            if (outer != inner) {
                return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                        outer.bottom() - inner.bottom()};
            }
        }
        return {};
    }
};

QString g_title = QStringLiteral("Scoutly");
ScopedMsgBoxResponder* g_responder = nullptr;

struct ButtonSpec {
    QMessageBox::StandardButton button;
    int answer;
};

std::vector<ButtonSpec> buttonsOf(int type)
{
    switch (type & 0x0F) {
        case 1:
            return {{QMessageBox::Ok, MsgBoxAnswer::OK}, {QMessageBox::Cancel, MsgBoxAnswer::Cancel}};
        case 4:
            return {{QMessageBox::Yes, MsgBoxAnswer::Yes}, {QMessageBox::No, MsgBoxAnswer::No}};
        default:
            return {{QMessageBox::Ok, MsgBoxAnswer::OK}};
    }
}

QMessageBox::Icon iconOf(int type)
{
    switch (type & 0x70) {
        case 16:
            return QMessageBox::Critical;
        case 32:
            return QMessageBox::Question;
        default:
            return QMessageBox::NoIcon;
    }
}

int showRealBox(const MsgBoxCall& call)
{
    // Kept with the program's window and showing its icon, whichever of the
    // desktop's windows is active.
    QWidget* parent = modalOwner();
    ClassicMessageBox box(iconOf(call.type), call.title, call.text, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("MsgBox"));
    const std::vector<ButtonSpec> specs = buttonsOf(call.type);
    std::vector<std::pair<QAbstractButton*, int>> answers;
    for (const ButtonSpec& spec : specs)
        answers.emplace_back(box.addButton(spec.button), spec.answer);
    box.setDefaultButton(static_cast<QPushButton*>(answers.front().first));
    // Only a box with a Cancel button, or with a single button, closes on Esc.
    for (const auto& [button, answer] : answers) {
        if (answer == MsgBoxAnswer::Cancel)
            box.setEscapeButton(button);
    }
    if (answers.size() == 1)
        box.setEscapeButton(answers.front().first);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const auto& [button, answer] : answers) {
        if (button == clicked)
            return answer;
    }
    // Closed some other way: the answer of the escape button, if any, else
    // Cancel, which no question tests as Yes.
    return answers.size() == 1 ? answers.front().second : MsgBoxAnswer::Cancel;
}

}  // namespace

void setApplicationTitle(const QString& title)
{
    g_title = title;
}
QString applicationTitle()
{
    return g_title;
}

int MsgBox(const QString& text, int type)
{
    return MsgBox(text, type, g_title);
}

int MsgBox(const QString& text, int type, const QString& title)
{
    const MsgBoxCall call{text, type, title};
    // The user may change anything while a box waits, answered by a
    // responder or not.
    const UserWait wait;
    if (g_responder)
        return g_responder->answer(call);
    return showRealBox(call);
}

QFont titleBarFont()
{
    // The platform's title-bar font where it names one; window managers
    // draw titles in bold.
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    return font;
}

int titleBarWidth(const QString& title)
{
    const QFontMetrics metrics(titleBarFont());
    // Beside the title the bar holds the system menu and up to three
    // buttons, each about as wide as the bar is high, and a margin of about
    // one more at its ends.
    const int bar = metrics.height() + 4;
    return metrics.horizontalAdvance(title) + 5 * bar;
}

QRect centredOnScreen(const QSize& frame, const QRect& screen)
{
    QRect placed(QPoint(), frame);
    placed.moveCenter(screen.center());
    // A box larger than the screen keeps its top-left corner (the title
    // bar and the start of the text) on it.
    placed.moveLeft(std::max(screen.left(), std::min(placed.left(), screen.right() + 1 - frame.width())));
    placed.moveTop(std::max(screen.top(), std::min(placed.top(), screen.bottom() + 1 - frame.height())));
    return placed;
}

int defaultAnswer(int type)
{
    return buttonsOf(type).front().answer;
}

ScopedMsgBoxResponder::ScopedMsgBoxResponder(MsgBoxResponder responder)
    : m_responder(std::move(responder)), m_previous(g_responder)
{
    g_responder = this;
}

ScopedMsgBoxResponder::~ScopedMsgBoxResponder()
{
    g_responder = m_previous;
}

int ScopedMsgBoxResponder::answer(const MsgBoxCall& call)
{
    m_calls.push_back(call);
    if (m_responder)
        return m_responder(call);
    return defaultAnswer(call.type);
}

}  // namespace platform
