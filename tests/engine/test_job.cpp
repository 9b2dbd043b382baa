#include "engine/read_ahead/job.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// A job's state moves only by its named moves, and the moves that one side
// wins (begin, resume, takeUp, drop) are won only from the states they name.
namespace {

using engine::Job;
using engine::JobState;

const char* nameOf(JobState state)
{
    switch (state) {
        case JobState::Pending:
            return "Pending";
        case JobState::Claimed:
            return "Claimed";
        case JobState::Running:
            return "Running";
        case JobState::Done:
            return "Done";
        case JobState::Taken:
            return "Taken";
    }
    return "?";
}

// Brings a new job to a state by the moves the read-ahead makes.
void bringTo(Job& job, JobState state)
{
    if (state == JobState::Pending)
        return;
    ASSERT_TRUE(job.begin());
    if (state == JobState::Claimed)
        job.claim();
    else if (state == JobState::Done)
        job.publish();
    else if (state == JobState::Taken)
        job.take();
    ASSERT_EQ(job.now(), state);
}

TEST(Job, EachMoveIsWonOnlyFromTheStatesItNames)
{
    using P = JobState;
    struct Move {
        const char* name;
        std::function<bool(Job&)> make;
    };
    const Move begin{"begin", [](Job& job) { return job.begin(); }};
    const Move resume{"resume", [](Job& job) { return job.resume(); }};
    const Move takeUp{"takeUp", [](Job& job) { return job.takeUp(); }};
    const Move drop{"drop", [](Job& job) { return job.drop(); }};
    struct Case {
        const Move& move;
        JobState from;
        bool won;
        JobState to;
    };
    const Case cases[] = {
        {begin, P::Pending, true, P::Running},   {begin, P::Claimed, false, P::Claimed},
        {begin, P::Running, false, P::Running},  {begin, P::Done, false, P::Done},
        {begin, P::Taken, false, P::Taken},      {resume, P::Pending, false, P::Pending},
        {resume, P::Claimed, true, P::Running},  {resume, P::Running, false, P::Running},
        {resume, P::Done, false, P::Done},       {resume, P::Taken, false, P::Taken},
        {takeUp, P::Pending, true, P::Running},  {takeUp, P::Claimed, true, P::Running},
        {takeUp, P::Running, false, P::Running}, {takeUp, P::Done, false, P::Done},
        {takeUp, P::Taken, false, P::Taken},     {drop, P::Pending, true, P::Taken},
        {drop, P::Claimed, true, P::Taken},      {drop, P::Running, false, P::Running},
        {drop, P::Done, false, P::Done},         {drop, P::Taken, false, P::Taken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.move.name) + " from " + nameOf(c.from));
        Job job;
        bringTo(job, c.from);
        EXPECT_EQ(c.move.make(job), c.won);
        EXPECT_EQ(job.now(), c.to) << nameOf(job.now());
    }
}

TEST(Job, WhatItGaveIsReadableOnlyOnceDoneAndItIsBegunOnlyOnce)
{
    struct Case {
        JobState state;
        bool done;
        bool notBegun;
    };
    const Case cases[] = {
        {JobState::Pending, false, true}, {JobState::Claimed, false, true}, {JobState::Running, false, false},
        {JobState::Done, true, false},    {JobState::Taken, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(nameOf(c.state));
        Job job;
        bringTo(job, c.state);
        EXPECT_EQ(job.isDone(), c.done);
        EXPECT_EQ(job.isNotBegun(), c.notBegun);
    }
}

// A walk that began a job and gave up on it leaves it to be begun again,
// by a worker or by itself.
TEST(Job, AJobGivenBackIsBegunAgain)
{
    Job job;
    ASSERT_TRUE(job.begin());
    job.giveBack();
    EXPECT_EQ(job.now(), JobState::Pending);
    EXPECT_TRUE(job.begin());
}

}  // namespace
