// The file-error report and the yield of the About box.

#include "common/common.h"
#include "platform/window/msgbox.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <gtest/gtest.h>

namespace {

TEST(ReportFileError, PicksTheMessageByNumberAndReturnsZeroAfterEitherButton)
{
    struct Case {
        int16_t number;
        const char* message;
    };
    const Case cases[] = {
        {68, "Device unavailable. Check drive."},
        {71, "Disk not ready. Check drive."},
        {61, "Disk full."},
        {58, "File already exists"},
        {53, "Unexplained error occrred?"},
        {76, "Unexplained error occrred?"},
        {0, "Unexplained error occrred?"},
        {-1, "Unexplained error occrred?"},
    };
    for (const Case& c : cases) {
        for (const int button : {platform::MsgBoxAnswer::OK, platform::MsgBoxAnswer::Cancel}) {
            SCOPED_TRACE(c.number);
            platform::ScopedMsgBoxResponder boxes([button](const platform::MsgBoxCall&) { return button; });
            EXPECT_EQ(ReportFileError(c.number), 0);
            ASSERT_EQ(boxes.calls().size(), 1u);
            EXPECT_EQ(boxes.calls()[0].text, QString::fromLatin1(c.message));
            EXPECT_EQ(boxes.calls()[0].title, QStringLiteral("File Error"));
            EXPECT_EQ(boxes.calls()[0].type, 17) << "OK and Cancel with the stop icon";
        }
    }
}

TEST(YieldEvents, DispatchesWhatIsWaitingCountTimes)
{
    int delivered = 0;
    QObject context;
    auto post = [&] {
        QMetaObject::invokeMethod(
            &context, [&] { ++delivered; }, Qt::QueuedConnection);
    };
    post();
    YieldEvents(0);
    EXPECT_EQ(delivered, 0) << "a count of 0 yields nothing";
    YieldEvents(-5);
    EXPECT_EQ(delivered, 0);
    YieldEvents(1);
    EXPECT_EQ(delivered, 1);
}

}  // namespace
