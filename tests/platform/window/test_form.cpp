// Forms: fixed size, position in twips, Enter and Esc, and a close that
// waits while a handler is busy.

#include "platform/window/command_button.h"
#include "platform/window/form.h"
#include "platform/window/text_box.h"

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace platform;

class Forms : public ::testing::Test {
protected:
    Form form{QStringLiteral("TestForm"), BorderStyle::FixedSingle, 4500, 3000};
    CommandButton ok{form, QStringLiteral("OkBut"), QStringLiteral("OK"), {100, 100, 850, 390}, 2};
    CommandButton cancel{
        form, QStringLiteral("CancelBut"), QStringLiteral("Cancel"), {1000, 100, 850, 390}, 1};
    TextBox box{form, QStringLiteral("Box"), TextBox::Kind::SingleLine, {100, 1000, 2000, 285}, 0};
};

TEST_F(Forms, SizeAndPlaceAreInTwips)
{
    EXPECT_EQ(form.containerWidget()->size(), QSize(300, 200));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    form.moveTo(500, 1000);
    EXPECT_EQ(form.pos(), QPoint(33, 67));
    form.centreOnScreen();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_NEAR(form.frameGeometry().center().x(), screen.center().x(), 1);
    EXPECT_NEAR(form.frameGeometry().center().y(), screen.center().y(), 1);
}

TEST_F(Forms, EnterClicksTheFocusedButtonElseTheDefaultAndEscTheCancelButton)
{
    form.setDefaultButton(&ok);
    form.setCancelButton(&cancel);
    QSignalSpy okClicks(&ok, &CommandButton::clicked);
    QSignalSpy cancelClicks(&cancel, &CommandButton::clicked);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_TRUE(box.hasFocus()) << "the first in tab order";

    QTest::keyClick(box.widget(), Qt::Key_Return);
    EXPECT_EQ(okClicks.count(), 1);
    cancel.setFocus();
    QTest::keyClick(cancel.widget(), Qt::Key_Return);
    EXPECT_EQ(cancelClicks.count(), 1);
    EXPECT_EQ(okClicks.count(), 1);

    box.setFocus();
    QTest::keyClick(box.widget(), Qt::Key_Escape);
    EXPECT_EQ(cancelClicks.count(), 2);
    cancel.setEnabled(false);
    QTest::keyClick(box.widget(), Qt::Key_Escape);
    EXPECT_EQ(cancelClicks.count(), 2) << "a disabled cancel button does nothing";
}

TEST_F(Forms, ACloseWhileBusyWaitsAndAsksTheHandlerToStop)
{
    form.show();
    QSignalSpy asked(&form, &Form::closeRequestedWhileBusy);
    QSignalSpy unloaded(&form, &Form::unloaded);
    {
        Form::BusyScope busy(form);
        form.close();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(asked.count(), 1);
        QCoreApplication::processEvents();
        EXPECT_TRUE(form.isVisible()) << "still busy";
    }
    EXPECT_TRUE(form.isVisible());
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(unloaded.count(), 1);
}

TEST_F(Forms, ModalShowingReturnsWhenTheFormIsUnloaded)
{
    Form dialog(QStringLiteral("Dialog"), BorderStyle::FixedDouble, 3000, 1500);
    EXPECT_GT(dialog.width(), dialog.containerWidget()->width())
        << "the dialog frame is drawn around the client";
    bool wasModal = false;
    QTimer::singleShot(0, [&] {
        wasModal = QApplication::activeModalWidget() == &dialog && dialog.isModalShowing();
        dialog.unload();
    });
    dialog.showModal();
    EXPECT_TRUE(wasModal);
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
