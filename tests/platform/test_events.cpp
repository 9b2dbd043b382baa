// The screen batch: the program's state changes at once while the widgets
// catch up later, and all at once when the batch ends.

#include "platform/events.h"
#include "platform/form.h"
#include "platform/list_box.h"
#include "platform/text_box.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QListView>
#include <QMetaObject>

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

TEST(DoEvents, DeliversWhatIsWaiting)
{
    QObject context;
    int delivered = 0;
    QMetaObject::invokeMethod(
        &context, [&] { ++delivered; }, Qt::QueuedConnection);
    doEvents();
    EXPECT_EQ(delivered, 1);
}

}  // namespace
