// The screen batch: the program's state changes at once while the widgets
// catch up later, and all at once when the batch ends.

#include "platform/drive/waiting_pass.h"
#include "platform/window/events.h"
#include "platform/window/form.h"
#include "platform/window/list_box.h"
#include "platform/window/text_box.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QListView>
#include <QMetaObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

using namespace platform;

TEST(ScreenBatch, WidgetsCatchUpWhenItEnds)
{
    Form form(QStringLiteral("TestForm"), BorderStyle::FixedSingle, 6000, 4000);
    ListBox list(form, QStringLiteral("List"), ListBox::Selection::Extended, {0, 0, 3000, 2000}, 0);
    TextBox box(form, QStringLiteral("Box"), TextBox::Kind::Borderless, {0, 2500, 3000, 285}, 1);
    form.show();
    auto* line = static_cast<QLineEdit*>(box.widget());
    {
        ScreenBatch batch(form);
        EXPECT_TRUE(ScreenBatch::active());
        EXPECT_TRUE(detail::updatesSwallowedFor(&form));
        for (int i = 0; i < 1000; ++i)
            list.addItem(QString::number(i));
        box.setText(QStringLiteral("C:\\somewhere"));
        EXPECT_EQ(list.listCount(), 1000) << "the state is there at once";
        EXPECT_EQ(list.list(999), QStringLiteral("999"));
        EXPECT_EQ(box.text(), QStringLiteral("C:\\somewhere"));
        EXPECT_LT(list.view()->model()->rowCount(), 1000) << "the view hears of the rows later";
        EXPECT_EQ(line->text(), QString()) << "the widget shows the text later";
        // Selecting brings the rows up to date first.
        list.setSelected(999, true);
        EXPECT_EQ(list.view()->model()->rowCount(), 1000);
        list.addItem(QStringLiteral("one more"));
    }
    EXPECT_FALSE(ScreenBatch::active());
    EXPECT_FALSE(detail::updatesSwallowedFor(&form));
    EXPECT_EQ(list.view()->model()->rowCount(), 1001);
    EXPECT_EQ(line->text(), QStringLiteral("C:\\somewhere"));
    EXPECT_TRUE(list.selected(999));
}

// The event loop's passes on a clock of the test's own.
class EventPasses : public testing::Test {
protected:
    void SetUp() override
    {
        detail::setClock([this] { return m_now; });
        advance(std::chrono::seconds(1));
    }
    void TearDown() override
    {
        detail::setClock({});
        setPassHook({});
        QCoreApplication::processEvents();
    }
    void advance(std::chrono::microseconds by) { m_now += by; }

    // Queues a delivery; true once it has been delivered.
    std::function<bool()> queue()
    {
        auto delivered = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(
            &m_context, [delivered] { *delivered = true; }, Qt::QueuedConnection);
        return [delivered] { return *delivered; };
    }

private:
    QObject m_context;
    detail::Clock::time_point m_now{};
};

TEST_F(EventPasses, AYieldDeliversWhatIsWaitingAtMostOnceAMillisecond)
{
    const auto first = queue();
    doEvents();
    EXPECT_TRUE(first()) << "the first yield after a millisecond delivers";

    const auto second = queue();
    for (int i = 0; i < 9; ++i) {
        advance(std::chrono::microseconds(100));
        doEvents();
    }
    EXPECT_FALSE(second()) << "within the millisecond, a yield only reads the clock";
    advance(std::chrono::microseconds(100));
    doEvents();
    EXPECT_TRUE(second()) << "a millisecond after the last pass";

    const auto third = queue();
    processWaitingEvents();
    EXPECT_TRUE(third()) << "processWaitingEvents does not wait";
}

TEST_F(EventPasses, LongWorkStaysResponsiveAndStopsWhenAskedAtAPass)
{
    keepResponsive();  // outside any work: nothing at all
    const auto outside = queue();
    advance(std::chrono::seconds(1));
    keepResponsive();
    EXPECT_FALSE(outside());

    bool stop = false;
    int passes = 0;
    setPassHook([&] { ++passes; });
    const ResponsiveWork work([&] { return stop; });
    keepResponsive();
    EXPECT_TRUE(outside()) << "work that has gone on for a second lets the loop run at once";
    EXPECT_EQ(passes, 1);

    const auto waiting = queue();
    advance(PassInterval - std::chrono::milliseconds(1));
    keepResponsive();
    EXPECT_FALSE(waiting());
    advance(std::chrono::milliseconds(1));
    keepResponsive();
    EXPECT_TRUE(waiting());
    EXPECT_EQ(passes, 2);

    // A stop asked for during a pass ends the work at that pass.
    QMetaObject::invokeMethod(
        qApp, [&] { stop = true; }, Qt::QueuedConnection);
    advance(PassInterval);
    EXPECT_THROW(keepResponsive(), Interrupted);
    EXPECT_EQ(passes, 3);
}

// While the window's thread waits for a drive, the window answers: what
// is waiting to be delivered (a screen reader's question, a repaint) is
// delivered at every pass; a timer (an access key's click, the program's
// own) waits for the end of the wait, so no handler runs in a drive call.
TEST_F(EventPasses, WhileADriveIsWaitedForTheWindowAnswersButNoTimerRuns)
{
    answerWhileDrivesWait();
    ASSERT_TRUE(hasWaitingPass());
    const auto asked = queue();
    bool timerRan = false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] { timerRan = true; });
    timer.start();
    runWaitingPass();
    EXPECT_TRUE(asked());
    EXPECT_FALSE(timerRan);
    QCoreApplication::processEvents();
    EXPECT_TRUE(timerRan) << "once the wait is over";
}

}  // namespace
