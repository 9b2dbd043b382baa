// Bad input at every edge: a drive table full of mistakes, file-name
// patterns of every shape, search texts from one character to ten thousand
// with zero characters and blanks in them.

#include "platform/dos_drives.h"
#include "reliability/reliability_support.h"
#include "support/window_test.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The tree's root stands for {T} in the drive tables below.
QString withTree(QString text, const TempTree& tree)
{
    // The text arrives by value, so the replacement works on a copy and the case's own string
    // keeps its {T} marks for the next use.
    return text.replace(QStringLiteral("{T}"), QString::fromStdString(tree.root()));
}

// One drive table and what must come of it: bad holds the refused entries in the order the box
// lists them, still with {T}. An empty bad means that no box may appear at all.
struct DrivesCase {
    const char* name;
    QString variable;
    QStringList bad;
    QStringList drives;  // List2's entries
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const DrivesCase& c, std::ostream* out)
{
    *out << c.name;
}

// Each table has c={T}/c as its first pair for C, because the test ends with a search of C that
// must find the tree's c directory.
std::vector<DrivesCase> drivesCases()
{
    // For a repeated letter the first pair wins, whatever its case: after c={T}/c, C={T}/d is
    // refused. Empty or blank pairs are skipped without a word. The two lone surrogates at the end
    // of Garbage become single bytes that are not UTF-8, which the box shows as two replacement
    // characters.
    return {
        {"UnknownLetters",
         u"c={T}/c;1={T}/x;@={T}/x;cd={T}/x;\u00e4={T}/x"_qs,
         {"1={T}/x", "@={T}/x", "cd={T}/x", u"\u00e4={T}/x"_qs},
         {"[-c-]"}},
        {"RelativePaths",
         "c={T}/c;d=relative/dir;e=./x;f=~/x",
         {"d=relative/dir", "e=./x", "f=~/x"},
         {"[-c-]"}},
        // Named with their back-slashes as typed.
        {"DosStylePaths",
         "c={T}/c;d=D:\\data;e=\\\\server\\share",
         {"d=D:\\data", "e=\\\\server\\share"},
         {"[-c-]"}},
        {"Duplicates", "c={T}/c;C={T}/d;d={T}/d;d={T}/c", {"C={T}/d", "d={T}/c"}, {"[-c-]", "[-d-]"}},
        {"EmptyPairs", ";;c={T}/c;; ; ;d={T}/d;", {}, {"[-c-]", "[-d-]"}},
        {"Garbage",
         QStringLiteral("c={T}/c;garbage;==;=;\x01\x02;c;=/x;") + QChar(0xDCFF) + QChar(0xDCFE),
         {"garbage", "==", "=", "\x01\x02", "c", "=/x", QString(2, QChar::ReplacementCharacter)},
         {"[-c-]"}},
        // A drive whose directory is missing is a good entry: listed, not ready.
        {"MissingDirectory", "c={T}/c;d={T}/missing", {}, {"[-c-]", "[-d-]"}},
    };
}

// Sets SCOUTLY_DRIVES for one test and puts it back afterwards.
class DriveVariable : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        m_saved = qgetenv("SCOUTLY_DRIVES");
        // One file with its own name in each directory, so that a search result tells which
        // directory a drive really leads to.
        tree.file("c/on-c.txt", "");
        tree.file("d/on-d.txt", "");
    }
    void TearDown() override
    {
        // The variable goes back before the table is loaded again: the table is one instance for
        // the whole process and would otherwise carry this test's drives into later tests.
        qputenv("SCOUTLY_DRIVES", m_saved);
        platform::DriveTable::instance().loadFromEnvironment();
        WindowTest::TearDown();
    }

private:
    QByteArray m_saved;
};

class UnusableDrives : public DriveVariable, public testing::WithParamInterface<DrivesCase> {};

TEST_P(UnusableDrives, AreNamedInOneBoxAndTheGoodOnesAreUsed)
{
    const DrivesCase& c = GetParam();
    // The variable holds bytes; characters U+DC80 to U+DCFF stand for bytes
    // that are not UTF-8.
    QByteArray raw;
    // Each UTF-16 unit is converted alone, which is enough while the tables hold no characters
    // beyond U+FFFF: U+00E4 gives the bytes C3 A4. A surrogate pair would be torn apart here.
    for (const QChar ch : withTree(c.variable, tree)) {
        // U+DCFF becomes the byte 0xFF and U+DCFE the byte 0xFE. Through toUtf8 a lone surrogate
        // would not arrive as that byte.
        if (ch.unicode() >= 0xDC80 && ch.unicode() <= 0xDCFF)
            raw += static_cast<char>(ch.unicode() - 0xDC00);
        else
            raw += QString(ch).toUtf8();
    }
    qputenv("SCOUTLY_DRIVES", raw);
    // The new value counts only once the table is loaded again, and that comes before the window
    // is made, whose List2 is compared with it below.
    platform::DriveTable::instance().loadFromEnvironment();

    Scoutly w;
    w.show();
    ReportUnusableDrives();
    QStringList bad;
    for (const QString& entry : c.bad)
        bad << withTree(entry, tree);
    if (bad.isEmpty()) {
        EXPECT_TRUE(boxes.calls().empty());
    } else {
        // Ends the test here if there is no box, since the lines below index the first call.
        ASSERT_EQ(boxes.calls().size(), 1u) << "one box for all of them";
        EXPECT_EQ(boxes.calls()[0].type, 0);
        const QStringList lines = boxes.calls()[0].text.split(u'\n');
        // The heading, one line for each bad entry and one closing line: four bad entries in
        // UnknownLetters make six lines. The closing line's wording is not checked.
        ASSERT_EQ(lines.size(), bad.size() + 2);
        EXPECT_EQ(lines.first(), QStringLiteral("These drives in SCOUTLY_DRIVES cannot be used:"));
        EXPECT_EQ(lines.mid(1, bad.size()), bad);
    }
    EXPECT_EQ(listEntries(w.List2), c.drives);

    // The program goes on with the good drives: C is the tree's c.
    boxes.clear();
    // The box about the drives was cleared first, so any box seen after this belongs to the
    // search.
    EXPECT_EQ(findNames(w, QStringLiteral("*.*")), QStringList{"-->C:\\on-c.txt"});
    EXPECT_TRUE(boxes.calls().empty());
}

INSTANTIATE_TEST_SUITE_P(DriveTables, UnusableDrives, testing::ValuesIn(drivesCases()),
                         [](const testing::TestParamInfo<DrivesCase>& info) {
                             return std::string(info.param.name);
                         });

// The three entries fail in different ways: no equals sign, a digit for a letter, and no
// directory. With none left, C must lead to the host's root.
TEST_F(DriveVariable, WithNoGoodEntryTheDefaultTableIsUsed)
{
    qputenv("SCOUTLY_DRIVES", "nothing;1=/x;d=");
    platform::DriveTable::instance().loadFromEnvironment();
    Scoutly w;
    w.show();
    ReportUnusableDrives();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text.split(u'\n').mid(1, 3), (QStringList{"nothing", "1=/x", "d="}));
    const platform::Drive* c = platform::DriveTable::instance().find(u'c');
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->hostDir, "/");
    // value(0) gives an empty string for an empty list, so a missing entry fails the comparison
    // instead of stopping the program.
    EXPECT_EQ(listEntries(w.List2).value(0), QStringLiteral("[-c-]"));
}

// File-name patterns, searched from C:\in. Nothing outside C:\in may ever
// be listed.
struct PatternCase {
    const char* name;
    QString pattern;
    QStringList boxes;
    QStringList entries;
};

void PrintTo(const PatternCase& c, std::ostream* out)
{
    *out << c.name;
}

// Long, yet within the 255 bytes that Linux allows a file name. It stands above the cases that use
// it because initialisers in one source file run in order.
const QString LongName(200, u'a');

std::vector<PatternCase> patternCases()
{
    // The order is part of the check: a folder's files come before those of its subfolders, so
    // below.txt is last although "deeper" sorts before "inside".
    const QStringList everything{"-->C:\\in\\" + LongName, "-->C:\\in\\inside.txt",
                                 "-->C:\\in\\deeper\\below.txt"};
    const QStringList illegal{"Illegal filename, too long."};
    QString manyStars;
    // With the "*b" added below, this makes 302 characters. The 200 letters of LongName fit the
    // 150 "*a" pieces in a vast number of ways and none ends in b, so a matcher that tried every
    // way would practically never finish.
    for (int i = 0; i < 150; ++i)
        manyStars += QStringLiteral("*a");
    return {
        {"Backslash", "\\", {}, {}},
        {"ParentWithStars", "..\\*.*", illegal, {}},
        {"ParentWithSlash", "../*.*", illegal, {}},
        {"ParentAlone", "..\\", {}, {}},
        {"DotDot", "..", {}, {}},
        {"LoneDot", ".", {}, {}},
        {"DriveAndStars", "C:\\*.*", {}, {}},
        {"HostPath", "/etc/*", {}, {}},
        {"ThreeHundredLetters", QString(300, u'a'), {}, {}},
        {"ThreeHundredStars", QString(300, u'*'), {}, everything},
        {"ThreeHundredStarsAndLetters", manyStars + QStringLiteral("*b"), {}, {}},
        {"ControlCharacters", "\x01*\x1f", {}, {}},
        {"Tab", "*\t*", {}, {}},
        {"Newline", "*\n*", {}, {}},
        {"ZeroCharacter", QStringLiteral("*") + QChar(0) + QStringLiteral("*"), {}, {}},
        {"Blank", " ", {}, {}},
        {"Nothing", "", {"No file specified."}, {}},
        {"LongExtension", "*.text", illegal, {}},
    };
}

class Patterns : public WindowTest, public testing::WithParamInterface<PatternCase> {};

// top.txt lies above the searched folder and out/outside.txt beside it, so a pattern that climbs
// out of C:\in would bring one of them into the list.
TEST_P(Patterns, GiveAClearMessageOrOnlyFilesOfTheSearchedTree)
{
    const PatternCase& c = GetParam();
    tree.file("top.txt", "");
    tree.file("in/inside.txt", "");
    tree.file("in/deeper/below.txt", "");
    tree.file("in/" + LongName.toStdString(), "");
    tree.file("out/outside.txt", "");
    Scoutly w;
    w.show();
    w.Dir1.setPath(QStringLiteral("C:\\in"));
    const QStringList entries = findNames(w, c.pattern);
    EXPECT_EQ(boxTexts(boxes), c.boxes);
    EXPECT_EQ(entries, c.entries);
    for (const QString& entry : entries)
        EXPECT_TRUE(entry.startsWith(QStringLiteral("-->C:\\in\\"))) << entry.toStdString();
    // The full released state is checked only where no message is expected, with Launch and Delete
    // enabled just when something was listed. After a refused pattern only Find is checked.
    if (c.boxes.isEmpty())
        expectReleased(w, !c.entries.isEmpty());
    EXPECT_TRUE(w.FindBut.enabled());
}

INSTANTIATE_TEST_SUITE_P(EveryShape, Patterns, testing::ValuesIn(patternCases()),
                         [](const testing::TestParamInfo<PatternCase>& info) {
                             return std::string(info.param.name);
                         });

// Search texts, pasted into SpecTB, against a naive search of each file.
struct TextCase {
    const char* name;
    QString text;
    bool matchCase;
};

void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.name;
}

// Ten thousand letters in both cases with the odd blank, the same on every
// run; with zero characters in it on request.
QString tenThousand(bool zeros)
{
    QString text;
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same text
    // everywhere.
    uint32_t state = 12345;
    for (int i = 0; i < 10000; ++i) {
        state = state * 1103515245u + 12345u;
        // The upper bits are taken because the low bits of such a generator repeat after short
        // periods. 0 to 25 give small letters, 26 to 51 capitals, 52 to 59 blanks; the first step
        // gives 56, a blank. The state moves once per character whatever zeros says, so both texts
        // differ only where r is 59.
        const uint32_t r = (state >> 16) % 60;
        if (zeros && r == 59)
            text += QChar(0);
        else if (r >= 52)
            text += u' ';
        else
            text += QChar(r < 26 ? u'a' + r : u'A' + (r - 26));
    }
    return text;
}

std::vector<TextCase> textCases()
{
    const QChar zero(0);
    return {
        {"OneLetter", "q", false},
        {"OneCapitalMatchingCase", "T", true},
        {"OneZero", QString(zero), false},
        {"OneBlank", " ", false},
        {"ZerosInside", QStringLiteral("ab") + zero + zero + QStringLiteral("cd"), false},
        {"ThreeZeros", QString(3, zero), false},
        {"FourBlanks", QString(4, u' '), false},
        {"FiveBlanks", QString(5, u' '), false},
        {"CaseBlind", "mixed", false},
        {"MatchingCase", "MiXeD", true},
        {"TenThousandLetters", tenThousand(false), false},
        {"TenThousandWithZeros", tenThousand(true), false},
    };
}

class SearchTexts : public WindowTest, public testing::WithParamInterface<TextCase> {
protected:
    // The files are built around the search texts. b-zeros.txt states its length of 31, as a plain
    // literal would end at its first zero. In e-long.txt the letters start 5000 bytes before the
    // megabyte border, so half lie on each side. f-near.txt holds two copies with a changed last
    // character and one cut off by the end of the file.
    void SetUp() override
    {
        WindowTest::SetUp();
        const std::string letters = tenThousand(false).toStdString();
        const std::string withZeros = tenThousand(true).toLatin1().toStdString();
        std::string nearMiss = letters;
        nearMiss.back() = nearMiss.back() == 'x' ? 'y' : 'x';
        // In walk order: the names sort as they stand.
        m_files = {
            {"a-letters.txt", "The quick brown fox jumps over the lazy dog, again and again"},
            {"b-zeros.txt", std::string("ab\0\0cd and \0\0\0 three zero bytes", 31)},
            {"c-blanks.txt", "four    then five     end"},
            {"d-mixed.txt", "a MiXeD case and a mixed one"},
            // Across the border of the first megabyte, which is also a border
            // between two reads of the file.
            {"e-long.txt", std::string((size_t{1} << 20) - 5000, '.') + letters + std::string(3000, '.')},
            {"f-near.txt", nearMiss + "." + nearMiss + "." + letters.substr(0, letters.size() - 1)},
            {"g-early.txt", "abc" + withZeros + "tail"},
            {"h-empty.txt", ""},
        };
        for (const auto& [name, content] : m_files)
            tree.file(name, content);
    }

    // Where a plain search finds the text in each file, and what TextTB
    // shows then: from 20 bytes before the hit where the file has them,
    // else 10, else from the hit; 100 bytes at most; zero bytes left out.
    std::vector<std::pair<QString, QString>> naiveHits(const TextCase& c) const
    {
        // Folds ASCII capitals only and keeps the length, so a position found in the folded
        // content is valid in the original, from which the shown text is cut.
        const auto fold = [&](std::string s) {
            if (!c.matchCase)
                std::transform(s.begin(), s.end(), s.begin(), [](char ch) {
                    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch;
                });
            return s;
        };
        const QByteArray utf8 = c.text.toUtf8();
        // Built with its size, since a needle may hold zero characters.
        const std::string needle = fold(std::string(utf8.constData(), static_cast<size_t>(utf8.size())));
        std::vector<std::pair<QString, QString>> hits;
        for (const auto& [name, content] : m_files) {
            // Only the first place in a file counts, so each file gives one hit at most.
            const size_t at = fold(content).find(needle);
            if (at == std::string::npos)
                continue;
            // Five blanks stand at 17 in c-blanks.txt, so the text starts at 7. The ten thousand
            // with zeros stand at 3 in g-early.txt, so it starts at 3.
            const size_t start = at >= 20 ? at - 20 : at >= 10 ? at - 10 : at;
            std::string shown = content.substr(start, 100);
            // Zeros go after the cut and are not made up for: three zeros at 11 in b-zeros.txt
            // give the 30 bytes from 1 on, of which 25 remain.
            std::erase(shown, '\0');
            hits.emplace_back(QStringLiteral("C:\\") + QString::fromStdString(name),
                              QString::fromLatin1(shown));
        }
        return hits;
    }

    // Kept in walk order, because the test compares expected and actual hits by position.
    std::vector<std::pair<std::string, std::string>> m_files;
};

TEST_P(SearchTexts, AreFoundExactlyWhereAPlainSearchFindsThem)
{
    const TextCase& c = GetParam();
    Scoutly w;
    w.show();
    switchToTextMode(w);
    w.MatchCaseCB.setValue(c.matchCase);
    // Pasted, as a user would bring zero characters in.
    auto* line = qobject_cast<QLineEdit*>(w.SpecTB.widget());
    ASSERT_NE(line, nullptr);
    QApplication::clipboard()->setText(c.text);
    line->paste();
    // A character lost in the paste would make the run search for another text than naiveHits
    // does, so the test stops here.
    ASSERT_EQ(w.SpecTB.text(), c.text) << "the paste kept every character";

    // Made before the click, as the run asks its questions inside it and the recorder must be
    // there to answer them.
    RunRecorder run(w);
    w.FindBut.click();
    std::vector<std::pair<QString, QString>> hits;
    for (qsizetype i = 0; i < run.hitFiles.size(); ++i)
        hits.emplace_back(run.hitFiles[i], run.hitTexts[i]);
    const auto expected = naiveHits(c);
    EXPECT_EQ(hits.size(), expected.size());
    // Goes only as far as the shorter list, so that after a wrong count the hits both have are
    // still compared.
    for (size_t i = 0; i < std::min(hits.size(), expected.size()); ++i) {
        SCOPED_TRACE(expected[i].first.toStdString());
        EXPECT_EQ(hits[i].first, expected[i].first);
        EXPECT_EQ(hits[i].second, expected[i].second);
    }
    EXPECT_TRUE(run.boxesTitled(QStringLiteral("File Error")).empty());
    expectReleased(w, !expected.empty());
}

INSTANTIATE_TEST_SUITE_P(EveryLength, SearchTexts, testing::ValuesIn(textCases()),
                         [](const testing::TestParamInfo<TextCase>& info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, and each must be unique within the suite.
                             return std::string(info.param.name);
                         });

}  // namespace
