#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>

// The event loop as the program sees it.
namespace platform {

class Form;
class Control;

// The walk's yield, after every file and before every subdirectory: lets
// the event loop deliver everything that is waiting, at most about once a
// millisecond, so that a walk of many small files costs a clock reading per
// file and nothing waiting is held back longer than a millisecond. While a
// ScreenBatch is open, widgets repaint at the screen's rate.
void doEvents();
// Lets the event loop deliver everything that is waiting, now.
void processWaitingEvents();

// Makes the calling thread, the window's, keep the window answering while
// the drive layer waits for a drive that may not answer (waiting_pass.h):
// what is to be painted, and what the window manager and screen readers ask,
// is answered every few milliseconds; input, timers and the program's own
// sockets wait for the end of the wait, so that no handler of the program
// runs in the middle of a drive call. A form does it when it is made.
void answerWhileDrivesWait();

// How many yields (doEvents) the window's thread has made so far: long
// work that sees the same count has not moved on meanwhile.
uint64_t yieldsSoFar();

// Tests act at an exact yield: the hook runs at the start of every
// doEvents(), whether or not the event loop runs then.
void setYieldHook(std::function<void()> hook);

// Long work on the window thread (reading a huge directory, searching a
// large file, waiting for a worker's result) calls keepResponsive() often.
// While a ResponsiveWork lives, it lets the event loop run whenever
// PassInterval has gone by since the last pass, and when the work's stop
// condition holds after that pass, it throws Interrupted to abandon the
// work at once. Without one it does nothing, so no handler ever runs in the
// middle of work outside a search.
inline constexpr std::chrono::milliseconds PassInterval{20};
void keepResponsive();

// Thrown by keepResponsive() when the work is to stop; the one who started
// the work catches it, which is no failure.
class Interrupted : public std::exception {
public:
    const char* what() const noexcept override { return "interrupted"; }
};

class ResponsiveWork {
public:
    explicit ResponsiveWork(std::function<bool()> stopRequested);
    ~ResponsiveWork();
    ResponsiveWork(const ResponsiveWork&) = delete;
    ResponsiveWork& operator=(const ResponsiveWork&) = delete;

private:
    std::function<bool()> m_stopRequested;
    ResponsiveWork* m_outer;
    friend void keepResponsive();
};

// Tests act at the passes that keepResponsive() makes: the hook runs at the
// start of each, before the waiting events are delivered.
void setPassHook(std::function<void()> hook);

// How often the program has waited for the user so far: a message box or a
// modal window counts once when it opens and once when it closes. Work done
// ahead of a walk on other threads is a guess about the disk that the user
// may have changed meanwhile; this tells whether they had the chance. Safe
// on any thread.
uint64_t userWaits();
// Counts one wait for as long as it lives.
class UserWait {
public:
    UserWait();
    ~UserWait();
    UserWait(const UserWait&) = delete;
    UserWait& operator=(const UserWait&) = delete;
};

namespace detail {
// The clock the event loop's passes are timed by; tests set their own.
using Clock = std::chrono::steady_clock;
void setClock(std::function<Clock::time_point()> clock);
}  // namespace detail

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
