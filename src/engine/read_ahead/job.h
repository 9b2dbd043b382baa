#pragma once

#include <atomic>
#include <cstdint>

// A piece of work of the read-ahead (a folder's opening and listing, a
// file's search) and the one place its state changes. It moves once from
// Pending to Running, by a move that only one side wins: a worker begins it,
// or the walk comes to it first and does it itself. Whoever runs it
// publishes what it gave by the move to Done, and the walk takes it from
// there (Taken). Work the walk went past is dropped (Taken) without being
// run. A folder's listing that a worker takes behind others it lists first
// is Claimed until the worker comes to it; the walk that comes to it
// meanwhile takes it up itself rather than wait for the others.
namespace engine {

enum class JobState : uint8_t { Pending, Claimed, Running, Done, Taken };

class Job {
public:
    JobState now() const { return m_state.load(); }
    // What it gave may be read: Done, or Taken.
    bool isDone() const
    {
        const JobState state = now();
        return state == JobState::Done || state == JobState::Taken;
    }
    // Nobody runs it yet: Pending, or only Claimed.
    bool isNotBegun() const
    {
        const JobState state = now();
        return state == JobState::Pending || state == JobState::Claimed;
    }

    // Pending → Running: the caller runs it. False where another side won.
    bool begin() { return move(JobState::Pending, JobState::Running); }
    // Running → Claimed, by the worker that began it: it will come to it
    // behind others, and the walk may take it up before then.
    void claim() { m_state.store(JobState::Claimed); }
    // Claimed → Running, by the worker that claimed it, when it comes to it.
    // False where the walk took it up first.
    bool resume() { return move(JobState::Claimed, JobState::Running); }
    // Pending or Claimed → Running, by the walk that comes to it: the walk
    // runs it itself. False where a worker runs it, or it is done.
    bool takeUp() { return begin() || resume(); }
    // Running → Done, by whoever ran it: what it gave is published.
    void publish() { m_state.store(JobState::Done); }
    // Running → Pending, by the walk that began it and gave up on it: it is
    // left for later, to be begun again.
    void giveBack() { m_state.store(JobState::Pending); }
    // → Taken: the walk has what it gave, or ran it itself; a worker
    // leaves a job it has begun and has nothing to give for (the walk never
    // asks for it).
    void take() { m_state.store(JobState::Taken); }
    // Pending or Claimed → Taken: the walk went past it before anybody
    // began it, and nobody ever will. False where somebody runs it, or it
    // is done.
    bool drop()
    {
        return move(JobState::Pending, JobState::Taken) || move(JobState::Claimed, JobState::Taken);
    }

    // The address the walk sleeps on while it waits for this job.
    const void* address() const { return &m_state; }

private:
    bool move(JobState from, JobState to) { return m_state.compare_exchange_strong(from, to); }

    std::atomic<JobState> m_state{JobState::Pending};
};

}  // namespace engine
