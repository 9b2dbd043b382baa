#include "platform/window/events.h"

#include "platform/drive/clocks.h"
#include "platform/drive/sys_calls.h"
#include "platform/drive/waiting_pass.h"
#include "platform/window/control.h"
#include "platform/window/form.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <vector>

namespace platform {

namespace {

// One frame at 60 Hz: the most often a batched widget catches up.
constexpr int FrameMs = 16;

// Brings the widgets of batched controls up to date once a frame and lets
// each batched form paint once.
class Scheduler {
public:
    static Scheduler& instance()
    {
        static Scheduler scheduler;
        return scheduler;
    }

    void begin(Form* form)
    {
        m_forms.push_back(form);
        if (!m_timer) {
            // The application owns the timer, and it goes with it.
            m_timer = new QTimer(QCoreApplication::instance());
            m_timer->setInterval(FrameMs);
            QObject::connect(m_timer, &QTimer::timeout, [this] { tick(); });
        }
        if (!m_timer->isActive())
            m_timer->start();
    }

    void end(Form* form)
    {
        auto it = std::find(m_forms.begin(), m_forms.end(), form);
        if (it != m_forms.end())
            m_forms.erase(it);
        if (m_forms.empty()) {
            if (m_timer)
                m_timer->stop();
            syncAll();
        }
        // Stop swallowing and paint what piled up, or nothing repaints.
        if (std::find(m_forms.begin(), m_forms.end(), form) == m_forms.end()) {
            QEvent request(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(form, &request);
        }
    }

    bool active() const { return !m_forms.empty(); }

    // A frame where one is due and no timer can send it (a wait that
    // delivers no timers).
    void frameIfDue()
    {
        if (active() && m_sinceFrame.hasExpired(FrameMs))
            tick();
    }

    void schedule(Control* control)
    {
        if (std::find(m_dirty.begin(), m_dirty.end(), control) == m_dirty.end())
            m_dirty.push_back(control);
    }

    void forget(Control* control) { std::erase(m_dirty, control); }

    bool swallows(const Form* form) const
    {
        return !m_painting && std::find(m_forms.begin(), m_forms.end(), form) != m_forms.end();
    }

private:
    void syncAll()
    {
        // A sync may schedule again (a list that holds rows back); take the
        // list first.
        std::vector<Control*> dirty;
        dirty.swap(m_dirty);
        for (Control* control : dirty)
            control->syncWidget();
    }

    void tick()
    {
        m_sinceFrame.start();
        syncAll();
        m_painting = true;
        for (Form* form : std::vector<Form*>(m_forms)) {
            QEvent request(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(form, &request);
        }
        m_painting = false;
    }

    std::vector<Form*> m_forms;
    std::vector<Control*> m_dirty;
    QPointer<QTimer> m_timer;
    QElapsedTimer m_sinceFrame;
    bool m_painting = false;
};

}  // namespace

namespace {

// Between passes of the event loop at a yield: a millisecond.
constexpr std::chrono::milliseconds YieldInterval{1};

std::function<void()> g_yieldHook;
std::function<void()> g_passHook;
std::function<detail::Clock::time_point()> g_clock;
detail::Clock::time_point g_lastPass{};
ResponsiveWork* g_work = nullptr;
uint64_t g_yields = 0;

detail::Clock::time_point now()
{
    // Asked at every yield, a file at a time: the coarse clock costs a fifth
    // of the fine one, and its step of a few milliseconds is far below what
    // a user can tell of the window's answering.
    return g_clock ? g_clock() : coarseSteadyNow();
}

// Runs a hook that may replace itself: the copy is what runs.
void runHook(const std::function<void()>& hook)
{
    if (hook) {
        const std::function<void()> copy = hook;
        copy();
    }
}

void pass(detail::Clock::time_point at)
{
    g_lastPass = at;
    // What the pass delivers makes its calls as it would anywhere else: a
    // deadline of the work that yields here is not its own.
    sys::CallRouter* const router = sys::setRouter(nullptr);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    sys::setRouter(router);
}

}  // namespace

void doEvents()
{
    ++g_yields;
    runHook(g_yieldHook);
    const detail::Clock::time_point at = now();
    if (at - g_lastPass >= YieldInterval)
        pass(at);
}

void processWaitingEvents()
{
    pass(now());
}

uint64_t yieldsSoFar()
{
    return g_yields;
}

void answerWhileDrivesWait()
{
    if (hasWaitingPass())
        return;
    setWaitingPass([] {
        // Input, timers and the program's sockets wait for the end of the
        // wait, so that no handler of the program runs in the middle of a
        // drive call; what is to be painted, and what the window manager and
        // screen readers ask, is answered.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
        Scheduler::instance().frameIfDue();
    });
}

void setYieldHook(std::function<void()> hook)
{
    g_yieldHook = std::move(hook);
}

void keepResponsive()
{
    if (!g_work)
        return;
    const detail::Clock::time_point at = now();
    if (at - g_lastPass < PassInterval)
        return;
    runHook(g_passHook);
    pass(at);
    if (g_work && g_work->m_stopRequested())
        throw Interrupted();
}

ResponsiveWork::ResponsiveWork(std::function<bool()> stopRequested)
    : m_stopRequested(std::move(stopRequested)), m_outer(g_work)
{
    g_work = this;
}

ResponsiveWork::~ResponsiveWork()
{
    g_work = m_outer;
}

namespace {
std::atomic<uint64_t> g_userWaits{0};
}  // namespace

uint64_t userWaits()
{
    return g_userWaits.load();
}

UserWait::UserWait()
{
    g_userWaits.fetch_add(1);
}

UserWait::~UserWait()
{
    g_userWaits.fetch_add(1);
}

void setPassHook(std::function<void()> hook)
{
    g_passHook = std::move(hook);
}

namespace detail {
void setClock(std::function<Clock::time_point()> clock)
{
    g_clock = std::move(clock);
}
}  // namespace detail

ScreenBatch::ScreenBatch(Form& form) : m_form(form)
{
    Scheduler::instance().begin(&m_form);
}

ScreenBatch::~ScreenBatch()
{
    Scheduler::instance().end(&m_form);
}

bool ScreenBatch::active()
{
    return Scheduler::instance().active();
}

namespace detail {

void scheduleSync(Control* control)
{
    Scheduler::instance().schedule(control);
}

void forgetControl(Control* control)
{
    Scheduler::instance().forget(control);
}

bool updatesSwallowedFor(const Form* form)
{
    return Scheduler::instance().swallows(form);
}

}  // namespace detail

}  // namespace platform
