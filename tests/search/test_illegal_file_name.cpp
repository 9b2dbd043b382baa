// The input checks before a search run locks anything: the empty pattern or
// text, and the 8.3 length limits of a file-name pattern.

#include "app/scoutly.h"
#include "platform/window/screen.h"
#include "search/search.h"
#include "support/window_test.h"

#include <gtest/gtest.h>

namespace {

struct PatternCase {
    const char* name;
    const char* pattern;
    bool refused;
};

class IllegalFileNameTable : public ::testing::TestWithParam<PatternCase> {};

TEST_P(IllegalFileNameTable, RefusesOnlyPatternsOverTheLimits)
{
    const PatternCase& c = GetParam();
    platform::ScopedMsgBoxResponder boxes;
    EXPECT_EQ(IllegalFileName(QString::fromUtf8(c.pattern)), c.refused);
    if (c.refused) {
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls()[0].text, QStringLiteral("Illegal filename, too long."));
        EXPECT_EQ(boxes.calls()[0].type, 16);
        EXPECT_EQ(boxes.calls()[0].title, QStringLiteral("File Error"));
    } else {
        EXPECT_TRUE(boxes.calls().empty()) << "a pattern that passes is checked silently";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, IllegalFileNameTable,
    ::testing::Values(
        PatternCase{"StarDotStar", "*.*", false}, PatternCase{"EightDotThree", "AUTOEXEC.BAT", false},
        PatternCase{"NoDot", "README", false}, PatternCase{"NoDotLong", "AVERYLONGNAMEWITHOUTDOT", false},
        PatternCase{"OnlyFirstDotCounts", "A.B.C", false},
        PatternCase{"NineBeforeDot", "ABCDEFGHI.TXT", true}, PatternCase{"FourAfterDot", "A.TEXT", true},
        PatternCase{"WildcardsCount", "*********.*", true}, PatternCase{"LoneDot", ".", false},
        PatternCase{"DotDotBackslash", "..\\*.*", true},
        // Characters, not UTF-16 units: an emoji is one character.
        PatternCase{"EightEmojiDotThree",
                    "\U0001F600\U0001F600\U0001F600\U0001F600"
                    "\U0001F600\U0001F600\U0001F600\U0001F600.TXT",
                    false},
        PatternCase{"NineEmojiBeforeDot",
                    "\U0001F600\U0001F600\U0001F600\U0001F600"
                    "\U0001F600\U0001F600\U0001F600\U0001F600"
                    "\U0001F600.TXT",
                    true},
        PatternCase{"ThreeEmojiAfterDot", "A.\U0001F600\U0001F600\U0001F600", false},
        PatternCase{"FourEmojiAfterDot", "A.\U0001F600\U0001F600\U0001F600\U0001F600", true}),
    [](const auto& info) { return std::string(info.param.name); });

class InputChecks : public WindowTest {};

TEST_F(InputChecks, RefusedInputLocksNothingAndSearchesNothing)
{
    tree.files({"a.txt"});
    struct Case {
        const char* name;
        bool textMode;
        const char* spec;
        const char* message;
        const char* title;
        bool beeps;
    };
    const Case cases[] = {
        {"empty pattern", false, "", "No file specified.", "File Error", true},
        {"empty text", true, "", "No text specified.", "Text Error", true},
        {"too long", false, "ABCDEFGHI.TXT", "Illegal filename, too long.", "File Error", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scoutly w;
        w.FindBut.click();  // something in List1 that a lock would empty
        ASSERT_EQ(w.List1.listCount(), 1);
        if (c.textMode) {
            w.TextOpt.setValue(true);
            w.TextTB.setText(QStringLiteral("an old hit"));
        }
        w.SpecTB.setText(QString::fromUtf8(c.spec));
        boxes.clear();
        const int beepsBefore = platform::beepCount();
        w.TextFound = true;

        w.FindBut.click();

        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls()[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(boxes.calls()[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(boxes.calls()[0].type, 16);
        EXPECT_EQ(platform::beepCount() - beepsBefore, c.beeps ? 1 : 0);
        EXPECT_FALSE(w.TextFound) << "cleared ahead of the checks";
        EXPECT_EQ(w.List1.listCount(), c.textMode ? 0 : 1) << "not emptied by a lock";
        EXPECT_TRUE(w.FindBut.enabled());
        EXPECT_FALSE(w.StopBut.enabled());
        EXPECT_EQ(platform::mousePointer(), platform::MousePointer::Default);
        EXPECT_FALSE(w.SearchingTB.visible());
    }
}

TEST_F(InputChecks, TextModeAppliesNoLengthCheck)
{
    tree.file("notes.txt", "the version.number is 2");
    Scoutly w;
    w.TextOpt.setValue(true);
    w.SpecTB.setText(QStringLiteral("version.number"));
    w.FindBut.click();
    EXPECT_EQ(boxTexts(boxes), QStringList{"Find next occurrence?"});
}

}  // namespace
