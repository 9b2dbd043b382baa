#pragma once

#include <QObject>

#include <functional>

// The event loop as the program sees it.
namespace platform {

class Form;
class Control;

// Lets the event loop deliver everything that is waiting, then returns. The
// walk calls it after every file, so it costs about a microsecond: while a
// ScreenBatch is open, widgets repaint at the screen's rate, not at every
// call; input is delivered at every call.
void doEvents();

// Tests act at an exact yield: the hook runs at the start of every
// doEvents(), before the waiting events are delivered.
void setYieldHook(std::function<void()> hook);

// While one is alive, the controls keep their state in the layer and their
// widgets catch up at most once a frame (texts) or every tenth of a second
// (new list rows), and the form paints once a frame. When the last one ends,
// every widget catches up at once and the form repaints.
class ScreenBatch {
public:
    explicit ScreenBatch(Form& form);
    ~ScreenBatch();
    ScreenBatch(const ScreenBatch&) = delete;
    ScreenBatch& operator=(const ScreenBatch&) = delete;

    // True while any batch is open.
    static bool active();

private:
    Form& m_form;
};

namespace detail {
// A control whose widget is behind its state; it is brought up to date at
// the next frame.
void scheduleSync(Control* control);
void forgetControl(Control* control);
// True while the batch lets a form handle one update request.
bool updatesSwallowedFor(const Form* form);
}  // namespace detail

}  // namespace platform
