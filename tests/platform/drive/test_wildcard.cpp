#include "platform/drive/dos_names.h"
#include "platform/drive/wildcard.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;

namespace {

struct WildcardCase {
    const char* label;
    std::u16string pattern;
    std::u16string name;  // DOS form
    bool matches;
};

class Wildcard : public testing::TestWithParam<WildcardCase> {};

// The matcher on DOS names and on host bytes (the byte path for ASCII, the
// text path otherwise) must agree.
TEST_P(Wildcard, MatchesNamesLikeDos)
{
    const WildcardCase& c = GetParam();
    const QString pattern = QString::fromStdU16String(c.pattern);
    const QString name = QString::fromStdU16String(c.name);
    const WildcardMatcher matcher(pattern);
    EXPECT_EQ(matcher.matchesDosName(name), c.matches);
    EXPECT_EQ(matcher.matches(dosNameToHost(name)), c.matches);
}

std::u16string repeated(const std::u16string& piece, int times)
{
    std::u16string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// 300 characters of stars between letters: a backtracking matcher that
// retries every star takes exponential time on these.
const std::u16string ManyStars = repeated(u"*a", 149) + u"*b";

const WildcardCase WildcardCases[] = {
    {"StarDotStarWithoutDot", u"*.*", u"README", true},
    {"StarDotStarWithDot", u"*.*", u"a.b", true},
    {"StarDotStarTwoDots", u"*.*", u"a.b.c", true},
    {"StarDotStarNonAscii", u"*.*", u"\u00C4pfel", true},
    {"ExtensionLowerCase", u"*.TXT", u"a.txt", true},
    {"ExtensionAfterTwoDots", u"*.TXT", u"a.b.txt", true},
    {"ExtensionWithoutDot", u"*.TXT", u"atxt", false},
    {"ExtensionNotLast", u"*.TXT", u"a.txt.bak", false},
    {"ExtensionOnlyName", u"*.TXT", u".txt", true},
    {"BaseDotStarWithoutDot", u"ABC.*", u"ABC", true},
    {"BaseDotStarWithExtension", u"abc.*", u"ABC.DEF", true},
    {"BaseDotStarLonger", u"ABC.*", u"ABCD", false},
    {"BaseDotStarLongerWithDot", u"ABC.*", u"ABCD.E", false},
    {"TrailingDotNoDot", u"README.", u"readme", true},
    {"TrailingDotWithExtension", u"README.", u"README.TXT", false},
    {"StarDotNoDot", u"*.", u"abc", true},
    {"StarDotWithDot", u"*.", u"a.b", false},
    {"StarMatchesAll", u"*", u"x.y.z", true},
    {"QuestionOneChar", u"?", u"a", true},
    {"QuestionTwoChars", u"?", u"ab", false},
    {"QuestionNonAscii", u"?", u"\u00E9", true},
    {"QuestionSurrogatePair", u"?", u"\U0001F600", true},
    {"TwoQuestionsSurrogatePair", u"??", u"\U0001F600", false},
    {"QuestionEscapedByte", u"?", u"\xDCFF", true},
    {"QuestionsAndLiterals", u"A?C.T?T", u"abc.txt", true},
    {"QuestionNotEmpty", u"a?", u"a", false},
    {"StarsInTheMiddle", u"*a*b*c", u"xaybzc", true},
    {"StarsWrongEnd", u"*a*b*c", u"xaybzca", false},
    {"UmlautFolded", u"\u00E4*", u"\u00C4pfel", true},
    {"UmlautUpperPattern", u"*\u00C4*.TXT", u"b\u00E4r.txt", true},
    {"KelvinSignFoldsToK", u"k*", u"\u212Aelvin", true},
    {"AsciiPatternOtherLetters", u"a*", u"\u00C4pfel", false},
    {"ManyStarsMatch", ManyStars, repeated(u"a", 249) + u"b", true},
    {"ManyStarsNoMatch", ManyStars, repeated(u"a", 250), false},
    {"ManyStarsTooFewLetters", ManyStars, repeated(u"a", 148) + u"b", false},
    {"BackslashInPattern", u"a\\b",
     u"a\xF05C"
     u"b",
     false},
    {"BackslashStarsInPattern", u"*\\*", u"anything", false},
    {"SlashInPattern", u"a/b", u"a/b", false},
    {"StandInMatchesHostBackslash", u"a\xF05C*",
     u"a\xF05C"
     u"b",
     true},
    {"EmptyPatternMatchesNoName", u"", u"a", false},
    // A name shown with escaped bytes and typed back as a pattern finds that
    // name, and never one with a real replacement character.
    {"EscapedBytesInPatternMatchThemselves", u"caf\xDCE9.*", u"CAF\xDCE9.TXT", true},
    {"EscapedByteInPatternNotAnother", u"caf\xDCE9", u"caf\xDCE8", false},
    {"EscapedByteInPatternNotReplacement", u"\xDC80*", u"\xFFFD", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, Wildcard, testing::ValuesIn(WildcardCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(WildcardMatcher, KnowsThePatternsThatMatchEverything)
{
    const struct {
        QString pattern;
        bool everything;
    } cases[] = {
        {"*", true},   {"*.*", true}, {"**", true}, {"**.**", true}, {"*.TXT", false},
        {"?*", false}, {"*.", false}, {"", false},  {"*\\*", false}, {"*.*.*", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern.toStdString());
        EXPECT_EQ(WildcardMatcher(c.pattern).matchesEverything(), c.everything);
    }
}

}  // namespace
