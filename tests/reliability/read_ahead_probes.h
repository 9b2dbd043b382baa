#pragma once

#include "app/scoutly.h"
#include "engine/read_ahead/read_ahead.h"
#include "platform/window/events.h"
#include "support/yields.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

// Probes of what the read-ahead's workers do, through its worker hook: for
// a test to go on once a worker has made a result, or to hold a worker at
// one step of one path.

using Step = engine::ReadAhead::WorkerStep;

// What the workers of the runs in its lifetime have done, by DOS path, and
// a wait for one of them: the test goes on once the read-ahead has made the
// result it is about to make stale.
class SeenAhead {
public:
    SeenAhead()
    {
        engine::ReadAhead::setWorkerHook([this](Step step, const QString& path) {
            const std::lock_guard lock(m_lock);
            m_seen.insert({step, path});
            m_changed.notify_all();
        });
    }
    ~SeenAhead() { engine::ReadAhead::setWorkerHook({}); }
    SeenAhead(const SeenAhead&) = delete;
    SeenAhead& operator=(const SeenAhead&) = delete;

    // Waits until a worker has done the step for the path; false when none
    // did within a generous while (the test then fails on it).
    bool waitFor(Step step, const QString& path)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] {
            return m_seen.count({step, path}) != 0;
        });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::set<std::pair<Step, QString>> m_seen;
};

// A worker held at one step of one path until the test lets it go (or a
// generous while has passed), by the hook of every run in its lifetime;
// the paths the workers came to at that step are noted. walkListsAhead: as
// for ReadAhead::setWorkerHook.
class HeldWorker {
public:
    HeldWorker(Step step, QString path, bool walkListsAhead = false) : m_state(std::make_shared<State>())
    {
        engine::ReadAhead::setWorkerHook(
            [state = m_state, step, path = std::move(path)](Step at, const QString& where) {
                if (at != step)
                    return;
                std::unique_lock lock(state->lock);
                state->came.insert(where);
                if (where != path)
                    return;
                state->there = true;
                state->changed.notify_all();
                state->changed.wait_for(lock, std::chrono::seconds(20), [&] { return state->released; });
            },
            walkListsAhead);
    }
    ~HeldWorker()
    {
        engine::ReadAhead::setWorkerHook({});
        release();
    }
    HeldWorker(const HeldWorker&) = delete;
    HeldWorker& operator=(const HeldWorker&) = delete;

    // Waits until a worker is held; false when none came within a generous
    // while.
    bool waitUntilThere()
    {
        std::unique_lock lock(m_state->lock);
        return m_state->changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_state->there; });
    }
    bool there() const
    {
        const std::lock_guard lock(m_state->lock);
        return m_state->there;
    }
    void release()
    {
        const std::lock_guard lock(m_state->lock);
        m_state->released = true;
        m_state->changed.notify_all();
    }
    // Whether a worker came to the path at the step.
    bool came(const QString& path) const
    {
        const std::lock_guard lock(m_state->lock);
        return m_state->came.count(path) != 0;
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        bool there = false;
        bool released = false;
        std::set<QString> came;
    };
    const std::shared_ptr<State> m_state;
};

// A worker held on the first file of a run until the walk waits for it:
// the walk goes into the run only once the worker holds that file (it
// waits at its yield on the file before), and the worker is let go once the
// walk waits for it, which it does once it has searched the rest of the run
// itself.
class WalkBesideAHeldWorker {
public:
    WalkBesideAHeldWorker(const Scoutly& w, HeldWorker& held, const QString& before, const QString& first)
        : m_atYield([&w, &held, before] {
              if (w.SearchingTB.text() == before)
                  held.waitUntilThere();
          })
    {
        platform::setPassHook([&w, &held, first] {
            if (held.there() && w.SearchingTB.text() == first)
                held.release();
        });
    }
    ~WalkBesideAHeldWorker() { platform::setPassHook({}); }
    WalkBesideAHeldWorker(const WalkBesideAHeldWorker&) = delete;
    WalkBesideAHeldWorker& operator=(const WalkBesideAHeldWorker&) = delete;

private:
    const EveryYield m_atYield;
};
