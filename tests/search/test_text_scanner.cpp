// The first-occurrence search over a file read in chunks, against a naive
// reference, and the case folding it relies on.

#include "platform/file_access.h"
#include "search/text_scanner.h"
#include "support/reference_models.h"
#include "support/temp_tree.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <random>

namespace {

using textsearch::ChunkSize;
using textsearch::foldedCopy;
using textsearch::Needle;

// The reference: the first position where the texts agree, folded or not.
int64_t naiveFirst(const QByteArray& haystack, const QByteArray& needle, bool matchCase)
{
    if (needle.isEmpty())
        return -1;
    const QByteArray h = matchCase ? haystack : foldedCopy(haystack);
    const QByteArray n = matchCase ? needle : foldedCopy(needle);
    return h.indexOf(n);
}

int64_t scanFile(TempTree& tree, const QByteArray& content, const QByteArray& needle, bool matchCase)
{
    tree.file("f.bin", content.toStdString());
    tree.mapAsDrive('c');
    platform::ReadOnlyFile file(QStringLiteral("C:\\f.bin"));
    EXPECT_TRUE(file.isOpen());
    return textsearch::findFirstInFile(file, Needle(needle, matchCase));
}

TEST(CaseFold, KeepsLengthsAndFoldsTheLettersItShould)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Hello WORLD 123", "hello world 123"},
        {"\xC3\x84rger \xC3\x96l", "\xC3\xA4rger \xC3\xB6l"},  // Ä Ö
        {"\xCE\xA3\xCE\xA9", "\xCF\x83\xCF\x89"},              // Σ Ω
        {"\xD0\x96\xD0\xA0", "\xD0\xB6\xD1\x80"},              // Ж Р, Р changes its lead byte
        {"\xC4\xB0", "\xC4\xB0"},                              // İ folds to one byte: left alone
        {"\xE2\x84\xAA", "\xE2\x84\xAA"},                      // Kelvin sign: three bytes, left
        {"\xC3", "\xC3"},                                      // a lone lead byte
        {"\xC3\xC3\x84", "\xC3\xC3\xA4"},                      // a lead byte without continuation
        {"\x80\x84", "\x80\x84"},                              // lone continuation bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const QByteArray folded = foldedCopy(QByteArray(c.in));
        EXPECT_EQ(folded, QByteArray(c.out));
        EXPECT_EQ(folded.size(), QByteArray(c.in).size());
    }
}

TEST(CaseFold, AStretchFoldsLikeTheWholeText)
{
    QRandomGenerator random(1234);
    const QByteArray alphabet = "aAzZ \xC3\x84\xC3\xA4\xD0\xA0\xD1\x80\xCE\xA3\x80\xC3";
    for (int round = 0; round < 2000; ++round) {
        QByteArray text;
        const int length = random.bounded(1, 40);
        for (int i = 0; i < length; ++i)
            text += alphabet[random.bounded(alphabet.size())];
        const QByteArray whole = foldedCopy(text);
        const int from = random.bounded(text.size());
        const int to = random.bounded(from, text.size() + 1);
        // With one byte of context on either side, the inner part agrees.
        const int begin = std::max(0, from - 1);
        const int end = std::min<int>(text.size(), to + 1);
        const QByteArray part = foldedCopy(text.mid(begin, end - begin));
        ASSERT_EQ(part.mid(from - begin, to - from), whole.mid(from, to - from)) << text.toHex().constData();
    }
}

TEST(NeedleInBuffer, FindsTheFirstOccurrenceOrNone)
{
    struct Case {
        const char* name;
        QByteArray haystack;
        QByteArray needle;
        bool matchCase;
        int64_t expected;
    };
    const Case cases[] = {
        {"at the start", "needle in a haystack", "needle", true, 0},
        {"at the end", "haystack needle", "needle", true, 9},
        {"first of several", "xx ab ab ab", "ab", true, 3},
        {"absent", "haystack", "needle", true, -1},
        {"case differs, match case", "HELLO", "Hello", true, -1},
        {"case differs, case-blind", "HELLO", "Hello", false, 0},
        {"umlaut case-blind", "gro\xC3\x9F \xC3\x84PFEL", "\xC3\xA4pfel", false, 6},
        {"cyrillic case-blind", "\xD0\x96\xD0\xA0", "\xD0\xB6\xD1\x80", false, 0},
        {"sigma case-blind", "x\xCE\xA3y", "\xCF\x83", false, 1},
        {"zero bytes", QByteArray("a\0b\0c", 5), QByteArray("\0c", 2), true, 3},
        {"spaces at the end are real", "abc", "abc  ", true, -1},
        {"needle longer than text", "ab", "abc", false, -1},
        {"empty needle", "abc", "", true, -1},
        {"a needle ending in a lead byte", "a\xC3\x84", "a\xC3", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Needle needle(c.needle, c.matchCase);
        EXPECT_EQ(needle.findIn(c.haystack.constData(), static_cast<size_t>(c.haystack.size()), 0, true),
                  c.expected);
        if (c.expected >= 0) {
            EXPECT_EQ(c.expected, naiveFirst(c.haystack, c.needle, c.matchCase));
        }
    }
}

TEST(FileScan, HitsAcrossChunkBordersNearTheEndAndOfAnyLength)
{
    TempTree tree;
    struct Case {
        const char* name;
        int64_t size;
        int64_t at;  // where the text is written, -1 for nowhere
        int textLength;
    };
    const int64_t big = static_cast<int64_t>(ChunkSize) * 3 + 12345;
    const Case cases[] = {
        {"empty file", 0, -1, 5},
        {"small, at the start", 39999, 0, 10},
        {"40000 bytes, in the last bytes", 40000, 40000 - 10, 10},
        {"40001 bytes, across 30000", 40001, 29996, 10},
        {"70000 bytes, at 29996", 70000, 29996, 10},
        {"across the first chunk border", big, static_cast<int64_t>(ChunkSize) - 3, 10},
        {"long text across a border", big, static_cast<int64_t>(ChunkSize) * 2 - 2500, 5000},
        {"200 characters near the end", big, big - 200, 200},
        {"the very last byte", big, big - 1, 1},
        {"absent from a large file", big, -1, 12},
        {"exactly one chunk, at its end", static_cast<int64_t>(ChunkSize),
         static_cast<int64_t>(ChunkSize) - 7, 7},
    };
    QRandomGenerator random(99);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray content(c.size, '\0');
        for (auto& byte : content)
            byte = "abcdefgh \n"[random.bounded(10)];
        QByteArray text(c.textLength, '\0');
        for (auto& byte : text)
            byte = "XYZ#"[random.bounded(4)];
        if (c.at >= 0)
            content.replace(c.at, text.size(), text);
        for (const bool matchCase : {true, false}) {
            SCOPED_TRACE(matchCase ? "match case" : "case-blind");
            EXPECT_EQ(scanFile(tree, content, text, matchCase), c.at);
        }
    }
}

TEST(FileScan, AgreesWithTheReferenceOnRandomFilesAndTexts)
{
    TempTree tree;
    QRandomGenerator random(20261222);
    // A small alphabet makes occurrences and near-misses common; the two-byte
    // letters and the lone bytes try the fold at every border.
    static const char letters[] = "aAbB\0 \xC3\x84\xC3\xA4\xD0\xA0\xD1\x80\x80";
    const QByteArray alphabet(letters, sizeof letters - 1);
    for (int round = 0; round < 300; ++round) {
        const int64_t size =
            random.bounded(3) == 0 ? random.bounded(int(ChunkSize) * 2 + 100) : random.bounded(300);
        QByteArray content(size, '\0');
        for (auto& byte : content)
            byte = alphabet[random.bounded(alphabet.size())];
        QByteArray needle;
        const int length = random.bounded(1, 7);
        if (size > length && random.bounded(2) == 0) {
            needle = content.mid(random.bounded(int(size) - length), length);  // present
        } else {
            for (int i = 0; i < length; ++i)
                needle += alphabet[random.bounded(alphabet.size())];
        }
        const bool matchCase = random.bounded(2) == 0;
        ASSERT_EQ(scanFile(tree, content, needle, matchCase), naiveFirst(content, needle, matchCase))
            << "round " << round << " size " << size << " needle " << needle.toHex().constData();
    }
}

// Every two-byte code point, alone, in upper and lower case, between other
// letters and after a lone lead byte, then random bytes: the fold is exactly
// the documented one.
TEST(CaseFold, AgreesWithTheReferenceOnEveryTwoByteLetterAndOnRandomBytes)
{
    for (char16_t cp = 0x80; cp < 0x800; ++cp) {
        const QByteArray letter = QString(QChar(cp)).toUtf8();
        for (const QByteArray& text : {letter, "A" + letter + "\xD0\xA0" + letter + "z", "\xC3" + letter}) {
            SCOPED_TRACE(text.toHex().constData());
            ASSERT_EQ(foldedCopy(text), reference::foldText(text));
        }
    }
    std::mt19937 random(555);
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> lead(0xC2, 0xDF);
    std::uniform_int_distribution<int> continuation(0x80, 0xBF);
    for (int round = 0; round < 20000; ++round) {
        QByteArray text;
        for (int n = length(random); n > 0; --n) {
            switch (byte(random) % 4) {
                case 0:
                    text += char(byte(random));
                    break;
                case 1:
                    text += char(lead(random));
                    break;
                case 2:
                    text += char(continuation(random));
                    break;
                default:
                    text += "aZ"[byte(random) % 2];
                    break;
            }
        }
        ASSERT_EQ(foldedCopy(text), reference::foldText(text)) << text.toHex().constData();
    }
}

// Random haystacks and texts from a small alphabet, so that occurrences and
// near-misses are common.
struct Draw {
    std::mt19937 random;
    QByteArray alphabet;

    QByteArray text(int length)
    {
        std::uniform_int_distribution<qsizetype> pick(0, alphabet.size() - 1);
        QByteArray out;
        for (int i = 0; i < length; ++i)
            out += alphabet[pick(random)];
        return out;
    }
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
};

// A needle for a haystack: half the time cut out of it, so that it occurs.
QByteArray needleFor(Draw& draw, const QByteArray& haystack, int length)
{
    if (haystack.size() > length && draw.between(0, 1) == 0)
        return haystack.mid(draw.between(0, int(haystack.size()) - length), length);
    return draw.text(length);
}

TEST(NeedleInBuffer, AgreesWithTheReferenceFromAnyStartAndLeavesAnOpenEndUndecided)
{
    static const char letters[] = "aAbB\0 \xC3\x84\xC3\xA4\xD0\xA0\xD1\x80\x80\xC3";
    Draw draw{std::mt19937(8080), QByteArray(letters, sizeof letters - 1)};
    for (int round = 0; round < 20000; ++round) {
        const QByteArray haystack = draw.text(draw.between(0, 60));
        const QByteArray needle = needleFor(draw, haystack, draw.between(1, 8));
        const bool matchCase = draw.between(0, 1) == 0;
        const int64_t from = draw.between(0, int(haystack.size()));
        const Needle prepared(needle, matchCase);
        const auto size = static_cast<size_t>(haystack.size());
        SCOPED_TRACE(testing::Message() << "round " << round << ": haystack " << haystack.toHex().constData()
                                        << ", needle " << needle.toHex().constData() << ", from " << from
                                        << (matchCase ? ", match case" : ", case-blind"));
        const int64_t expected = reference::firstOccurrence(haystack, needle, matchCase, from);
        ASSERT_EQ(prepared.findIn(haystack.constData(), size, static_cast<size_t>(from), true), expected);
        // With more bytes to come, a case-blind occurrence that ends at the
        // last byte waits for the next one; every other is found as before.
        const bool open = !matchCase && expected >= 0 && expected + needle.size() == haystack.size();
        ASSERT_EQ(prepared.findIn(haystack.constData(), size, static_cast<size_t>(from), false),
                  open ? -1 : expected);
    }
}

// The chunked loop with chunks of one byte up to a little more than the
// text: texts longer than a chunk, texts of two-byte letters only (no ASCII
// byte to skip on), and files of exactly one or more whole chunks.
TEST(ChunkedScan, AgreesWithTheReferenceForEveryChunkSize)
{
    static const char letters[] = "aAbB\0 \xC3\x84\xC3\xA4\xD0\xA0\xD1\x80\x80";
    static const char twoByteLetters[] = "\xC3\x84\xC3\xA4\xD0\xA0\xD1\x80\xCE\xA3\xCF\x83";
    Draw mixed{std::mt19937(2718), QByteArray(letters, sizeof letters - 1)};
    Draw nonAscii{std::mt19937(3141), QByteArray(twoByteLetters, sizeof twoByteLetters - 1)};
    for (int round = 0; round < 6000; ++round) {
        Draw& draw = round % 3 == 0 ? nonAscii : mixed;
        const int chunk = draw.between(1, 48);
        const int size = draw.between(0, 3) == 0 ? chunk * draw.between(1, 6) : draw.between(0, 300);
        const QByteArray haystack = draw.text(size);
        const int length = draw.between(0, 4) == 0 ? draw.between(chunk, chunk + 40) : draw.between(1, 8);
        const QByteArray needle = needleFor(draw, haystack, length);
        const bool matchCase = draw.between(0, 1) == 0;
        SCOPED_TRACE(testing::Message()
                     << "round " << round << ": chunk " << chunk << ", haystack "
                     << haystack.toHex().constData() << ", needle " << needle.toHex().constData()
                     << (matchCase ? ", match case" : ", case-blind"));
        ASSERT_EQ(
            textsearch::findFirstInBytes(haystack, Needle(needle, matchCase), static_cast<size_t>(chunk)),
            reference::firstOccurrence(haystack, needle, matchCase));
    }
}

// The real chunk size on real files: two-byte letters split by a border,
// texts without an ASCII byte across it, and files of whole chunks.
TEST(FileScan, FoldsLettersAcrossTheRealChunkBorders)
{
    TempTree tree;
    const int64_t chunk = static_cast<int64_t>(ChunkSize);
    struct Case {
        const char* name;
        int64_t size;
        int64_t at;       // where the written text starts
        QByteArray text;  // written at at
        QByteArray search;
        int64_t expected;
    };
    const Case cases[] = {
        {"a letter split by the border", chunk * 2, chunk - 1, "\xD0\x96", "\xD0\xB6", chunk - 1},
        {"a letter just after the border", chunk * 2, chunk, "\xD0\x96", "\xD0\xB6", chunk},
        {"letters only, across the border", chunk * 2, chunk - 3, "\xCE\xA3\xCE\xA9\xD0\x96",
         "\xCF\x83\xCF\x89\xD0\xB6", chunk - 3},
        {"letters only, the last bytes of two chunks", chunk * 2, chunk * 2 - 4, "\xC3\x84\xC3\x96",
         "\xC3\xA4\xC3\xB6", chunk * 2 - 4},
        {"a lead byte at the border pairs with the next chunk", chunk * 2, chunk - 1, "\xC3\x84", "\xC3\xA4",
         chunk - 1},
        {"a lone lead byte before the border is no letter", chunk + 1, chunk - 1,
         "\xC3"
         "A",
         "\xC3"
         "a",
         chunk - 1},
        {"whole chunks, the text absent", chunk * 2, chunk - 2, "\xD0\x96", "\xD0\xB6\xD0\xB6", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray content(c.size, 'x');
        content.replace(c.at, c.text.size(), c.text);
        ASSERT_EQ(reference::firstOccurrence(content, c.search, false), c.expected);
        EXPECT_EQ(scanFile(tree, content, c.search, false), c.expected);
    }
}

}  // namespace
