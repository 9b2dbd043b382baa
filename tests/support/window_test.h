#pragma once

#include "app/scoutly.h"
#include "platform/events.h"
#include "platform/msgbox.h"
#include "support/temp_tree.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QStringList>

#include <functional>
#include <gtest/gtest.h>

// The entries of a list box, in order.
inline QStringList listEntries(const platform::ListBox& list)
{
    QStringList entries;
    for (int i = 0; i < list.listCount(); ++i)
        entries << list.list(i);
    return entries;
}

// Runs a piece of code at the next yield of a running search, once, as a
// user's click would arrive there.
inline void atNextYield(std::function<void()> what)
{
    platform::setYieldHook([what = std::move(what)] {
        platform::setYieldHook({});
        what();
    });
}

// Runs a piece of code at the nth yield of a search run from now (1 is the
// next), for as long as it lives.
class AtYield {
public:
    AtYield(int nth, std::function<void()> what)
    {
        platform::setYieldHook([this, nth, what = std::move(what)] {
            if (++m_count == nth)
                what();
        });
    }
    ~AtYield() { platform::setYieldHook({}); }
    AtYield(const AtYield&) = delete;
    AtYield& operator=(const AtYield&) = delete;

private:
    int m_count = 0;
};

// Runs searches on a given number of threads for as long as it lives (1: no
// workers), whatever the machine has: for tests whose expectations depend on
// when the disk is read, such as a change made at a yield.
class ScopedThreads {
public:
    explicit ScopedThreads(int threads)
        : m_previous(qgetenv("SCOUTLY_THREADS")), m_had(qEnvironmentVariableIsSet("SCOUTLY_THREADS"))
    {
        qputenv("SCOUTLY_THREADS", QByteArray::number(threads));
    }
    ~ScopedThreads()
    {
        if (m_had)
            qputenv("SCOUTLY_THREADS", m_previous);
        else
            qunsetenv("SCOUTLY_THREADS");
    }
    ScopedThreads(const ScopedThreads&) = delete;
    ScopedThreads& operator=(const ScopedThreads&) = delete;

private:
    QByteArray m_previous;
    bool m_had;
};

// The texts of the recorded message boxes.
inline QStringList boxTexts(const platform::ScopedMsgBoxResponder& boxes)
{
    QStringList texts;
    for (const platform::MsgBoxCall& call : boxes.calls())
        texts << call.text;
    return texts;
}

// A test with a small tree mapped as drive C and every message box
// answered by a responder (the first button unless a test says otherwise).
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { tree.mapAsDrive('c'); }

    // Removes the events a test left queued, so that none reaches the next
    // test's window.
    void TearDown() override { QCoreApplication::processEvents(); }

    TempTree tree;
    platform::ScopedMsgBoxResponder boxes;
};
