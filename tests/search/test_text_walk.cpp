// Text mode through the walk: the question at every hit, Yes and No.

#include "app/scoutly.h"
#include "platform/window/msgbox.h"
#include "support/window_test.h"

#include <gtest/gtest.h>

namespace {

class TextWalk : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        tree.file("top.txt", "a needle at the top");
        tree.file("plain.txt", "nothing");
        tree.file("one/two/three/deep.txt", "the NEEDLE three levels down");
        tree.file("one/two/three/zafter.txt", "another needle, never reached after No");
        tree.file("one/two/sibling.txt", "needle in a sibling");
        tree.file("zlast/last.txt", "the last needle");
        tree.file("zlast/zz-after.txt", "no hit in the last file");
        tree.file("skipped.exe", "needle in a skipped type");
    }

    // Searches for the text and answers each question; returns the files
    // shown in SearchingTB when each question was asked.
    QStringList run(Scoutly& w, const std::function<int(int)>& answer)
    {
        QStringList asked;
        platform::ScopedMsgBoxResponder responder([&](const platform::MsgBoxCall& call) {
            EXPECT_EQ(call.text, QStringLiteral("Find next occurrence?"));
            EXPECT_EQ(call.type, 36);
            EXPECT_EQ(call.title, QString());
            asked << w.SearchingTB.text();
            return answer(asked.size());
        });
        w.TextOpt.setValue(true);
        w.SpecTB.setText(QStringLiteral("needle"));
        w.FindBut.click();
        return asked;
    }
};

TEST_F(TextWalk, YesAtEveryHitVisitsTheWholeTree)
{
    Scoutly w;
    const QStringList asked = run(w, [](int) { return platform::MsgBoxAnswer::Yes; });
    EXPECT_EQ(asked, (QStringList{"C:\\top.txt", "C:\\one\\two\\sibling.txt", "C:\\one\\two\\three\\deep.txt",
                                  "C:\\one\\two\\three\\zafter.txt", "C:\\zlast\\last.txt"}));
    EXPECT_FALSE(w.TextFound);
    EXPECT_EQ(w.SearchingTB.text(), QStringLiteral("C:\\zlast\\last.txt"))
        << "the file of the hit on show, which Launch and Delete act on, not the last file searched";
    EXPECT_TRUE(w.SearchingTB.visible()) << "text mode leaves it shown";
    EXPECT_TRUE(w.LaunchBut.enabled()) << "a hit is shown in TextTB";
    EXPECT_EQ(w.FoundTextPath, QStringLiteral("C:\\zlast\\last.txt"));
}

TEST_F(TextWalk, NoThreeLevelsDownEndsEveryLevel)
{
    Scoutly w;
    const QStringList asked =
        run(w, [](int n) { return n == 3 ? platform::MsgBoxAnswer::No : platform::MsgBoxAnswer::Yes; });
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked.last(), QStringLiteral("C:\\one\\two\\three\\deep.txt"));
    EXPECT_TRUE(w.TextFound);
    EXPECT_TRUE(w.LaunchBut.enabled());
    EXPECT_TRUE(w.DeleteBut.enabled());
    EXPECT_EQ(w.SearchingTB.text(), QStringLiteral("C:\\one\\two\\three\\deep.txt"));
    EXPECT_EQ(w.TextTB.text(), QStringLiteral("NEEDLE three levels down")) << "a hit at 5 shows from the hit";
    EXPECT_TRUE(w.FileInfo3DPan.caption().contains(QStringLiteral("Size: 28 ")));
    EXPECT_EQ(w.FoundTextPath, QStringLiteral("C:\\one\\two\\three\\deep.txt"));
}

// A hit belongs to the run that found it: after a run that found nothing,
// nothing is on show and nothing can be launched or deleted.
TEST_F(TextWalk, ARunWithoutHitForgetsTheOldHit)
{
    Scoutly w;
    run(w, [](int) { return platform::MsgBoxAnswer::No; });
    ASSERT_EQ(w.FoundTextPath, QStringLiteral("C:\\top.txt"));
    ASSERT_TRUE(w.DeleteBut.enabled());
    w.SpecTB.setText(QStringLiteral("absent-text"));
    platform::ScopedMsgBoxResponder none;
    w.FindBut.click();
    EXPECT_TRUE(none.calls().empty());
    EXPECT_EQ(w.TextTB.text(), QString());
    EXPECT_FALSE(w.LaunchBut.enabled());
    EXPECT_FALSE(w.DeleteBut.enabled());
    EXPECT_EQ(w.FoundTextPath, QString());
}

TEST_F(TextWalk, NoHitSinceTextModeWasChosenLeavesTheButtonsDisabled)
{
    Scoutly w;
    w.TextOpt.setValue(true);
    w.SpecTB.setText(QStringLiteral("absent-text"));
    w.FindBut.click();
    EXPECT_TRUE(boxes.calls().empty());
    EXPECT_FALSE(w.LaunchBut.enabled());
    EXPECT_FALSE(w.DeleteBut.enabled());
    EXPECT_TRUE(w.SearchingTB.visible());
    EXPECT_EQ(w.SearchingTB.text(), QStringLiteral("C:\\zlast\\zz-after.txt"));
}

}  // namespace
