#include "platform/drive/drive_letters.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using platform::DriveLetters;
using platform::Volume;

std::vector<Volume> volumes(std::initializer_list<std::string> keys)
{
    std::vector<Volume> list;
    for (const std::string& key : keys)
        list.push_back({"/media/" + key, key, true});
    return list;
}

// The letters chosen, as "d=aa e=bb", and the volumes left without one.
std::string shown(const DriveLetters::Choice& choice)
{
    std::string text;
    for (const platform::LetteredVolume& lettered : choice.lettered)
        text += (text.empty() ? "" : " ") + std::string(1, lettered.letter) + "=" + lettered.volume.key;
    for (const Volume& volume : choice.without)
        text += " none=" + volume.key;
    return text;
}

TEST(DriveLetters, AVolumeKeepsItsLetterAndANewOneTakesTheLowestFree)
{
    struct Case {
        const char* name;
        std::map<std::string, char> given;  // before
        std::vector<Volume> now;
        std::string chosen;
    };
    const Case cases[] = {
        {"NewOnesInTheirOrder", {}, volumes({"aa", "bb", "cc"}), "d=aa e=bb f=cc"},
        {"OneThatSortsBeforeComes", {{"bb", 'd'}}, volumes({"aa", "bb"}), "d=bb e=aa"},
        {"OneThatWasAwayComesBack", {{"aa", 'f'}}, volumes({"aa", "bb"}), "d=bb f=aa"},
        {"AnAwayOnesLetterWaitsForItWhileOthersAreFree",
         {{"aa", 'd'}, {"bb", 'e'}},
         volumes({"bb", "cc"}),
         "e=bb f=cc"},
        {"TheSameVolumeTwice", {}, volumes({"aa", "aa"}), "d=aa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriveLetters letters;
        for (const auto& [key, letter] : c.given)
            letters.give(letter, key);
        EXPECT_EQ(shown(letters.choose(c.now)), c.chosen);
    }
}

// With every other letter taken, a newcomer takes the letter of a volume
// that is away, which loses it; with none left at all, one finds none.
TEST(DriveLetters, WhenEveryOtherLetterIsTakenANewcomerTakesAnAwayOnes)
{
    DriveLetters letters;
    std::vector<Volume> now;
    for (char letter = 'e'; letter <= 'z'; ++letter) {
        const std::string key(1, letter);
        letters.give(letter, key);
        now.push_back({"/media/" + key, key, true});
    }
    letters.give('d', "away");
    now.push_back({"/media/new", "new", true});
    const DriveLetters::Choice first = letters.choose(now);
    ASSERT_EQ(first.lettered.size(), 23u);
    EXPECT_EQ(shown(first).substr(0, 5), "d=new");
    EXPECT_TRUE(first.without.empty());
    EXPECT_EQ(letters.letterOf("away"), 0);
    EXPECT_EQ(letters.letterOf("e"), 'e');

    now.push_back({"/media/newer", "newer", true});
    const DriveLetters::Choice second = letters.choose(now);
    EXPECT_EQ(second.lettered.size(), 23u);
    ASSERT_EQ(second.without.size(), 1u);
    EXPECT_EQ(second.without[0].key, "newer");
}

// What was chosen is what the next choice starts from: the letters stay
// however the volumes come and go.
TEST(DriveLetters, LettersStayAcrossChoices)
{
    DriveLetters letters;
    EXPECT_EQ(shown(letters.choose(volumes({"bb", "cc"}))), "d=bb e=cc");
    EXPECT_EQ(shown(letters.choose(volumes({"cc"}))), "e=cc");
    EXPECT_EQ(shown(letters.choose(volumes({"aa", "cc"}))), "e=cc f=aa");
    EXPECT_EQ(shown(letters.choose(volumes({"aa", "bb", "cc"}))), "d=bb e=cc f=aa");
}

}  // namespace
