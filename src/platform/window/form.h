#pragma once

#include "platform/window/control.h"
#include "platform/window/twips.h"

#include <QString>
#include <QWidget>

#include <vector>

class QEventLoop;

namespace platform {

class CommandButton;

enum class BorderStyle {
    FixedSingle,  // a normal window frame of fixed size, with a title bar
    FixedDouble   // a dialog frame without a title bar, drawn by the form
};

// A top-level window of fixed size: a title, a client area of exact size,
// a position in twips or centred on the screen, a tab order from the
// controls' tab indices, a default button (Enter) and a cancel button
// (Esc), and modal showing.
class Form : public QWidget, public Container {
    Q_OBJECT
public:
    Form(const QString& name, BorderStyle border, int clientWidth, int clientHeight);
    ~Form() override;

    // Container
    QWidget* containerWidget() override { return m_client; }
    Form& form() override { return *this; }

    QString caption() const { return windowTitle(); }
    void setCaption(const QString& caption) { setWindowTitle(caption); }

    // The outer size (with the frame), in twips; for a window the system
    // frames, the frame is known only once the window is shown.
    int outerWidth() const;
    int outerHeight() const;
    // Moves the outer top-left corner to a place on the screen, in twips.
    void moveTo(int left, int top);
    // Centres the outer rectangle on the screen.
    void centreOnScreen();

    void setDefaultButton(CommandButton* button) { m_default = button; }
    void setCancelButton(CommandButton* button) { m_cancel = button; }
    CommandButton* defaultButton() const { return m_default; }
    CommandButton* cancelButton() const { return m_cancel; }

    // Controls register themselves; the list is in order of creation.
    void registerControl(Control* control);
    void unregisterControl(Control* control);
    const std::vector<Control*>& controls() const { return m_controls; }
    Control* control(const QString& name) const;

    // Chains the Qt focus order by tab index; done again at every show.
    void applyTabOrder();
    // The controls in tab order.
    std::vector<Control*> tabOrder() const;
    // The first control after the given tab index that can take the focus
    // now, wrapping around; nullptr if none.
    Control* nextFocusable(int afterTabIndex) const;
    // Gives the focus to the first control in tab order that can take it.
    void focusFirst();

    // Shows the form modally and returns when it is unloaded.
    void showModal();
    // Closes the form; a modal showing returns.
    void unload();
    bool isModalShowing() const { return m_modalLoop != nullptr; }

    // While busy (a handler is running that yields to the event loop), a
    // close through the title bar is not carried out: closeRequestedWhileBusy
    // is emitted (the program asks its run to stop) and the form closes once
    // it is no longer busy.
    class BusyScope {
    public:
        explicit BusyScope(Form& form);
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        Form& m_form;
    };
    bool isBusy() const { return m_busy > 0; }

signals:
    // The system asked to close the form while it was busy; it closes once
    // the handler has returned.
    void closeRequestedWhileBusy();
    // The form has been closed (by unload() or by the system).
    void unloaded();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int frameWidth() const;

    BorderStyle m_border;
    QWidget* m_client;
    std::vector<Control*> m_controls;
    CommandButton* m_default = nullptr;
    CommandButton* m_cancel = nullptr;
    QEventLoop* m_modalLoop = nullptr;
    int m_busy = 0;
    bool m_closePending = false;
    bool m_focusGiven = false;
};

// The window that a box or a modal form opened now belongs to, which the
// window manager keeps it with and whose icon it shows: the modal window on
// show, else the active window, else a form that is shown and not modal
// (the program's main window, while another program's window is the
// active one); null where there is none. opening: the window being opened,
// never its own owner.
QWidget* modalOwner(const QWidget* opening = nullptr);

}  // namespace platform
