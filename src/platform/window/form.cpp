#include "platform/window/form.h"

#include "platform/window/accessible.h"
#include "platform/window/command_button.h"
#include "platform/window/events.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QWindow>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace platform {

namespace {

// A dialog frame: a black line, a band of the active border colour and a
// black line again.
constexpr int DialogFrameWidth = 5;

QRect screenGeometry(const QWidget* widget)
{
    QScreen* screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 640, 480);
}

// A screen reader finds a form as a window (a frame), or as a dialog where
// it has a dialog frame, named by its title or its accessible name; Qt
// would make a plain top-level widget a nameless filler.
class FormAccessible : public QAccessibleWidget {
public:
    explicit FormAccessible(Form* form)
        : QAccessibleWidget(form, form->windowFlags().testFlag(Qt::FramelessWindowHint) ? QAccessible::Dialog
                                                                                        : QAccessible::Window)
    {
    }
};

}  // namespace

Form::Form(const QString& name, BorderStyle border, int clientWidth, int clientHeight)
    : QWidget(nullptr), m_border(border)
{
    answerWhileDrivesWait();
    useAccessibleInterface<Form, FormAccessible>();
    setObjectName(name);
    if (border == BorderStyle::FixedDouble) {
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    } else {
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                       Qt::MSWindowsFixedSizeDialogHint);
    }
    // The grey comes from the application's palette (look.h).
    setAutoFillBackground(true);

    const int frame = frameWidth();
    const QSize client(pixels(clientWidth), pixels(clientHeight));
    m_client = new QWidget(this);
    m_client->setObjectName(name + QStringLiteral("Client"));
    m_client->setGeometry(QRect(QPoint(frame, frame), client));
    m_client->setAutoFillBackground(true);
    setFixedSize(client + QSize(2 * frame, 2 * frame));

    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // As on Windows, the push button with the focus is the one Enter
        // clicks, and it wears the default button's heavy border meanwhile.
        if (!now || now->window() != this)
            return;
        auto* focusedButton = qobject_cast<QPushButton*>(now);
        for (Control* control : m_controls) {
            if (auto* button = qobject_cast<CommandButton*>(control)) {
                auto* widget = static_cast<QPushButton*>(button->widget());
                const bool isDefault = focusedButton ? widget == focusedButton : button == m_default;
                widget->setDefault(isDefault);
            }
        }
    });
}

Form::~Form()
{
    // The controls are members of the derived form and are gone by now;
    // nothing here may touch them.
    m_controls.clear();
}

int Form::frameWidth() const
{
    return m_border == BorderStyle::FixedDouble ? DialogFrameWidth : 0;
}

int Form::outerWidth() const
{
    return twips(frameGeometry().width());
}
int Form::outerHeight() const
{
    return twips(frameGeometry().height());
}

void Form::moveTo(int left, int top)
{
    move(pixels(left), pixels(top));
}

void Form::centreOnScreen()
{
    const QRect screen = screenGeometry(this);
    const int left = (twips(screen.width()) - outerWidth()) / 2;
    const int top = (twips(screen.height()) - outerHeight()) / 2;
    moveTo(twips(screen.left()) + left, twips(screen.top()) + top);
}

void Form::registerControl(Control* control)
{
    m_controls.push_back(control);
}

void Form::unregisterControl(Control* control)
{
    std::erase(m_controls, control);
    if (m_default == control)
        m_default = nullptr;
    if (m_cancel == control)
        m_cancel = nullptr;
}

Control* Form::control(const QString& name) const
{
    for (Control* control : m_controls) {
        if (control->name() == name)
            return control;
    }
    return nullptr;
}

std::vector<Control*> Form::tabOrder() const
{
    std::vector<Control*> order = m_controls;
    std::stable_sort(order.begin(), order.end(),
                     [](const Control* a, const Control* b) { return a->tabIndex() < b->tabIndex(); });
    return order;
}

void Form::applyTabOrder()
{
    QWidget* previous = nullptr;
    for (Control* control : tabOrder()) {
        if (!control->isTabStop() || !control->widget())
            continue;
        if (previous)
            QWidget::setTabOrder(previous, control->widget());
        previous = control->widget();
    }
}

Control* Form::nextFocusable(int afterTabIndex) const
{
    const std::vector<Control*> order = tabOrder();
    for (Control* control : order) {
        if (control->tabIndex() > afterTabIndex && control->canTakeFocus())
            return control;
    }
    for (Control* control : order) {
        if (control->tabIndex() <= afterTabIndex && control->canTakeFocus())
            return control;
    }
    return nullptr;
}

void Form::focusFirst()
{
    if (Control* first = nextFocusable(-1))
        first->setFocus();
}

QWidget* modalOwner(const QWidget* opening)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != opening)
        return modal;
    QWidget* active = QApplication::activeWindow();
    if (active && active != opening)
        return active;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* form = qobject_cast<Form*>(window);
        if (form && form != opening && form->isVisible() && !form->isModalShowing())
            return form;
    }
    return nullptr;
}

void Form::showModal()
{
    const UserWait wait;
    setWindowModality(Qt::ApplicationModal);
    if (QWidget* owner = modalOwner(this)) {
        // Kept with the window it belongs to, and showing its icon; the
        // form is no child of it, so it stays a window of its own.
        winId();
        if (owner->windowHandle())
            windowHandle()->setTransientParent(owner->windowHandle());
        setWindowIcon(owner->windowIcon());
    }
    QEventLoop loop;
    m_modalLoop = &loop;
    show();
    activateWindow();
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    m_modalLoop = nullptr;
}

void Form::unload()
{
    close();
}

Form::BusyScope::BusyScope(Form& form) : m_form(form)
{
    ++m_form.m_busy;
}

Form::BusyScope::~BusyScope()
{
    if (--m_form.m_busy == 0 && m_form.m_closePending) {
        // The close the system asked for while the handler ran is carried
        // out from the event loop, once no handler of this form is running.
        QTimer::singleShot(0, &m_form, [form = &m_form] {
            if (form->m_busy == 0 && form->m_closePending) {
                form->m_closePending = false;
                form->close();
            }
        });
    }
}

bool Form::event(QEvent* event)
{
    if (event->type() == QEvent::UpdateRequest && detail::updatesSwallowedFor(this))
        return true;
    return QWidget::event(event);
}

void Form::keyPressEvent(QKeyEvent* event)
{
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        if (focused) {
            if (focused->isEnabled())
                focused->click();
        } else if (m_default) {
            m_default->click();
        }
        event->accept();
        return;
    }
    if (plain && event->key() == Qt::Key_Escape) {
        if (m_cancel)
            m_cancel->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Form::closeEvent(QCloseEvent* event)
{
    if (m_busy > 0) {
        event->ignore();
        m_closePending = true;
        emit closeRequestedWhileBusy();
        return;
    }
    event->accept();
    if (m_modalLoop)
        m_modalLoop->quit();
    emit unloaded();
}

void Form::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyTabOrder();
    if (!m_focusGiven) {
        m_focusGiven = true;
        focusFirst();
    }
}

void Form::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (m_border != BorderStyle::FixedDouble)
        return;
    QPainter painter(this);
    const QRect outer = rect();
    painter.fillRect(outer, QColor(0, 0, 128));
    painter.setPen(Qt::black);
    painter.drawRect(outer.adjusted(0, 0, -1, -1));
    painter.drawRect(
        outer.adjusted(DialogFrameWidth - 1, DialogFrameWidth - 1, -DialogFrameWidth, -DialogFrameWidth));
}

}  // namespace platform
