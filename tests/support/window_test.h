#pragma once

#include "app/scoutly.h"
#include "platform/window/msgbox.h"
#include "support/scoped_environment.h"
#include "support/temp_tree.h"
#include "support/yields.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

// The entries of a list box, in order.
inline QStringList listEntries(const platform::ListBox& list)
{
    QStringList entries;
    for (int i = 0; i < list.listCount(); ++i)
        entries << list.list(i);
    return entries;
}

// Runs searches on a given number of threads for as long as it lives (1: no
// workers), whatever the machine has: for tests whose expectations depend on
// when the disk is read, such as a change made at a yield.
class ScopedThreads {
public:
    explicit ScopedThreads(int threads) : m_variable("SCOUTLY_THREADS", QByteArray::number(threads)) {}

private:
    ScopedEnvironment m_variable;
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
