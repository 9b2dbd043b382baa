// The first-occurrence search over a file read in chunks, against the
// reference search, the case folding it relies on, the bound on its work
// whatever the text, and the check between chunks.

#include "platform/drive/file_access.h"
#include "platform/drive/kept_buffers.h"
#include "engine/text/text_scanner.h"
#include "support/reference_models.h"
#include "support/temp_tree.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <ostream>
#include <random>
#include <thread>
#include <vector>

namespace textsearch {

void PrintTo(const FileResult& result, std::ostream* out)
{
    static const char* const outcomes[] = {"Found", "NotFound", "Stopped"};
    *out << outcomes[result.outcome] << " at " << result.offset;
}

}  // namespace textsearch

namespace {

using textsearch::ChunkBuffer;
using textsearch::ChunkSize;
using textsearch::FileResult;
using textsearch::Needle;

// The offset a search found, or -1; a search without a check never stops.
int64_t offsetOf(const FileResult& result)
{
    EXPECT_NE(result.outcome, FileResult::Stopped);
    EXPECT_EQ(result.outcome == FileResult::Found, result.offset >= 0);
    return result.offset;
}

int64_t scanFile(TempTree& tree, const QByteArray& content, const QByteArray& needle, bool matchCase)
{
    tree.file("f.bin", content.toStdString());
    tree.mapAsDrive('c');
    platform::ReadOnlyFile file(QStringLiteral("C:\\f.bin"));
    EXPECT_TRUE(file.isOpen());
    ChunkBuffer buffer;
    return offsetOf(textsearch::findFirstInFile(file, Needle(needle, matchCase), buffer));
}

int64_t scanBytes(const QByteArray& haystack, const QByteArray& needle, bool matchCase, size_t chunk)
{
    ChunkBuffer buffer(chunk);
    return offsetOf(textsearch::findFirstInBytes(haystack, Needle(needle, matchCase), buffer));
}

int64_t findInBuffer(const QByteArray& haystack, const QByteArray& needle, bool matchCase, size_t from = 0)
{
    return Needle(needle, matchCase)
        .findIn(haystack.constData(), static_cast<size_t>(haystack.size()), from, true);
}

// The folded forms that people know, checked on the reference (which the
// randomised tests hold the search to) and on the search itself: the folded
// text, followed by a marker, is found at the start of the original, so the
// fold kept every length too.
TEST(CaseFold, FoldsTheLettersItShouldAndKeepsLengths)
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
        const QByteArray in(c.in);
        const QByteArray out(c.out);
        EXPECT_EQ(reference::foldText(in), out);
        EXPECT_EQ(findInBuffer(in + "#", out + "#", false), 0);
        EXPECT_EQ(findInBuffer(out + "#", in + "#", false), 0);
        if (in != out) {
            EXPECT_EQ(findInBuffer(in + "#", out + "#", true), -1);
        }
    }
}

// Any stretch of the folded text, whatever letters it cuts at its ends, is
// found no later than where it stands: the fold of a byte depends only on
// its neighbours.
TEST(CaseFold, AStretchOfTheFoldedTextIsFoundWhereItStands)
{
    QRandomGenerator random(1234);
    const QByteArray alphabet = "aAzZ \xC3\x84\xC3\xA4\xD0\xA0\xD1\x80\xCE\xA3\x80\xC3";
    for (int round = 0; round < 2000; ++round) {
        QByteArray text;
        const int length = random.bounded(1, 40);
        for (int i = 0; i < length; ++i)
            text += alphabet[random.bounded(alphabet.size())];
        const int from = random.bounded(text.size());
        const int to = random.bounded(from + 1, int(text.size()) + 1);
        const QByteArray stretch = reference::foldText(text).mid(from, to - from);
        SCOPED_TRACE(testing::Message() << text.toHex().constData() << " [" << from << ", " << to << ")");
        const int64_t expected = reference::firstOccurrence(text, stretch, false);
        ASSERT_GE(expected, 0);
        ASSERT_LE(expected, from);
        ASSERT_EQ(findInBuffer(text, stretch, false), expected);
        ASSERT_EQ(scanBytes(text, stretch, false, static_cast<size_t>(random.bounded(1, 8))), expected);
    }
}

// Every two-byte letter, searched for in a text of all two-byte letters, is
// found exactly where the reference finds it: at the letters that fold
// together with it and nowhere else.
TEST(CaseFold, EveryTwoByteLetterMatchesTheLettersTheReferenceFoldsWithIt)
{
    const auto letterOf = [](char16_t cp) { return QString(QChar(cp)).toUtf8(); };
    // Each letter alone, after an ASCII letter, and after a lead byte that
    // it leaves without its continuation.
    QByteArray haystack;
    for (char16_t cp = 0x80; cp < 0x800; ++cp)
        haystack += " " + letterOf(cp) + "A" + letterOf(cp) + "\xC3" + letterOf(cp);
    const QByteArray folded = reference::foldText(haystack);
    for (char16_t cp = 0x80; cp < 0x800; ++cp) {
        for (const QByteArray& text : {letterOf(cp), "a" + letterOf(cp)}) {
            SCOPED_TRACE(text.toHex().constData());
            const Needle needle(text, false);
            // The reference's case-blind search is the plain one over both
            // folds; it is run on the haystack's fold made once.
            const QByteArray foldedText = reference::foldText(text);
            int64_t from = 0;
            for (int hits = 0;; ++hits) {
                ASSERT_LT(hits, 100);
                const int64_t expected = reference::firstOccurrence(folded, foldedText, true, from);
                ASSERT_EQ(needle.findIn(haystack.constData(), static_cast<size_t>(haystack.size()),
                                        static_cast<size_t>(from), true),
                          expected)
                    << "from " << from;
                if (expected < 0)
                    break;
                from = expected + 1;
            }
        }
    }
}

// Random bytes, among them lone lead and continuation bytes, and a text cut
// out of their fold: found where the reference finds it.
TEST(CaseFold, AgreesWithTheReferenceOnRandomBytes)
{
    std::mt19937 random(555);
    std::uniform_int_distribution<int> length(1, 40);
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
        const int from = std::uniform_int_distribution<int>(0, int(text.size()) - 1)(random);
        const int size = std::uniform_int_distribution<int>(1, int(text.size()) - from)(random);
        const QByteArray needle = reference::foldText(text).mid(from, size);
        ASSERT_EQ(findInBuffer(text, needle, false), reference::firstOccurrence(text, needle, false))
            << text.toHex().constData() << " / " << needle.toHex().constData();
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
        {"a needle starting with a continuation byte", "\xD0\xA0x", "\x80x", false, 1},
        {"a continuation byte is not a letter's without its lead", "a\xA0x", "\x80x", false, -1},
        {"a partial match overlapping the occurrence", "aabaabaaab", "aaab", true, 6},
        {"a case-blind partial match overlapping", "AaBaAbAaAb", "aaab", false, 6},
        {"a partial match whose border has a border", "aabaaabaaaa", "aabaaaa", true, 4},
        {"the same case-blind", "AabAaaBaAaA", "aabaaaa", false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reference::firstOccurrence(c.haystack, c.needle, c.matchCase), c.expected);
        EXPECT_EQ(findInBuffer(c.haystack, c.needle, c.matchCase), c.expected);
    }
}

// Texts that overlap themselves. After a partial match the compare goes on
// from the longest border of what agreed (its longest end that is also a
// start of the text), or an occurrence that begins inside the partial match
// is missed. Such a border is often the extension of a border's border: in
// "aabaaaa" the border of the first six bytes, "aa", extends not the border
// of the first five ("aa", followed by b) but its own border, "a". Each
// partial match of each text is followed by each tail of it, in both cases
// and in a mix of them; the reference says where the text is.
TEST(NeedleInBuffer, SelfOverlappingTextsAreFoundAfterEveryPartialMatch)
{
    struct Text {
        const char* name;
        QByteArray text;
        QByteArray otherCase;  // the same letters in the other case, byte for byte
    };
    const Text texts[] = {
        {"a border reached through a shorter one", "aabaaaa", "AABAAAA"},
        {"the same, and a mismatch of its own at the end", "aabaaabb", "AABAAABB"},
        {"two runs of a", "aabbaaaa", "AABBAAAA"},
        {"a Fibonacci word", "abaababaab", "ABAABABAAB"},
        {"a Fibonacci word broken at its end", "abaababb", "ABAABABB"},
        {"a border inside a border", "abcabdabcabca", "ABCABDABCABCA"},
        {"mixed case", "aAbAaAA", "AaBaAaa"},
        {"two-byte letters", "\xC3\xA4\xC3\xA4\xC3\xB6\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4",  // ääöääää
         "\xC3\x84\xC3\x84\xC3\x96\xC3\x84\xC3\x84\xC3\x84\xC3\x84"},                     // ÄÄÖÄÄÄÄ
    };
    for (const Text& t : texts) {
        const qsizetype m = t.text.size();
        for (const bool matchCase : {true, false}) {
            const Needle needle(t.text, matchCase);
            for (const QByteArray* partial : {&t.text, &t.otherCase}) {
                for (qsizetype agreed = 1; agreed <= m; ++agreed) {
                    for (qsizetype tail = 0; tail <= m; ++tail) {
                        const QByteArray haystack = partial->left(agreed) + t.text.mid(tail);
                        SCOPED_TRACE(testing::Message() << t.name << ": " << haystack.toHex().constData()
                                                        << (matchCase ? ", match case" : ", case-blind"));
                        const int64_t expected = reference::firstOccurrence(haystack, t.text, matchCase);
                        const auto size = static_cast<size_t>(haystack.size());
                        textsearch::ScanWork work;
                        ASSERT_EQ(needle.findIn(haystack.constData(), size, 0, true, &work), expected);
                        EXPECT_LE(work.compared, 2 * size);
                        ASSERT_EQ(scanBytes(haystack, t.text, matchCase, 3), expected);
                    }
                }
            }
        }
    }
}

// Long and repetitive texts, the kind that made a search that compares the
// whole text at every candidate take seconds on a few megabytes: found where
// the reference finds them, with at most two comparisons per byte of the
// file and one look per byte for the skip search.
TEST(NeedleInBuffer, LongTextsTakeWorkInProportionToTheFile)
{
    const QByteArray zh = "\xD0\xB6";       // ж
    const QByteArray zhUpper = "\xD0\x96";  // Ж
    const qsizetype size = 200'000;
    struct Case {
        const char* name;
        QByteArray haystack;
        QByteArray needle;
    };
    const auto fill = [&](const QByteArray& unit) {
        QByteArray out;
        while (out.size() < size)
            out += unit;
        return out;
    };
    const auto endingWith = [&](QByteArray haystack, const QByteArray& tail) {
        haystack.replace(haystack.size() - tail.size(), tail.size(), tail);
        return haystack;
    };
    const QByteArray longX = QByteArray(5000, 'x') + "y";
    const QByteArray longZh = fill(zh).left(4000);
    const QByteArray abc = fill("ab").left(2000) + "c";
    const Case cases[] = {
        {"5000 x and a y in nothing but x", fill("x"), longX},
        {"5000 X and a y in nothing but x", fill("x"), QByteArray(5000, 'X') + "Y"},
        {"5000 x and a y at the very end", endingWith(fill("x"), longX), longX},
        {"2000 zh in nothing but a", fill("a"), longZh},
        {"2000 zh and a y in nothing but zh", fill(zh), longZh + "y"},
        {"2000 zh in upper case at the end of a", endingWith(fill("a"), fill(zhUpper).left(4000)), longZh},
        {"ab a thousand times and a c in ab", fill("ab"), abc},
        {"ab a thousand times and a c in AB", fill("AB"), abc},
        {"x and 5000 y in x", fill("x"), "x" + QByteArray(5000, 'y')},
        {"a near miss every 5001 bytes", fill(QByteArray(5000, 'x') + "z"), longX},
    };
    for (const Case& c : cases) {
        for (const bool matchCase : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (matchCase ? ", match case" : ", case-blind"));
            const int64_t expected = reference::firstOccurrence(c.haystack, c.needle, matchCase);
            textsearch::ScanWork work;
            const Needle needle(c.needle, matchCase);
            EXPECT_EQ(
                needle.findIn(c.haystack.constData(), static_cast<size_t>(c.haystack.size()), 0, true, &work),
                expected);
            const auto bytes = static_cast<uint64_t>(c.haystack.size());
            EXPECT_LE(work.compared, 2 * bytes);
            EXPECT_LE(work.skipped, bytes);
            EXPECT_EQ(scanBytes(c.haystack, c.needle, matchCase, ChunkSize), expected);
            EXPECT_EQ(scanBytes(c.haystack, c.needle, matchCase, 4096), expected);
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
        {"a text longer than a chunk, across two borders", big, static_cast<int64_t>(ChunkSize) - 100,
         static_cast<int>(ChunkSize) + 1000},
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
        ASSERT_EQ(scanFile(tree, content, needle, matchCase),
                  reference::firstOccurrence(content, needle, matchCase))
            << "round " << round << " size " << size << " needle " << needle.toHex().constData();
    }
}

// A file searched in parts, as several threads search a large one: cut at
// random places, the first part with an occurrence holds the reference's
// first, and each part finds only what begins in it.
TEST(FileScan, PartsFindWhatTheWholeFindsAndOnlyWhatBeginsInThem)
{
    TempTree tree;
    QRandomGenerator random(20261224);
    static const char letters[] = "aAbB\0 \xC3\x84\xC3\xA4\xD0\xA0\xD1\x80\x80";
    const QByteArray alphabet(letters, sizeof letters - 1);
    tree.mapAsDrive('c');
    for (int round = 0; round < 300; ++round) {
        const int size =
            random.bounded(3) == 0 ? random.bounded(int(ChunkSize) * 2 + 100) : random.bounded(1, 300);
        QByteArray content(size, '\0');
        for (auto& byte : content)
            byte = alphabet[random.bounded(alphabet.size())];
        const int length = random.bounded(1, 7);  // shorter than a chunk
        const QByteArray needle = size > length && random.bounded(4) != 0
                                      ? content.mid(random.bounded(size - length), length)
                                      : QByteArray(length, 'b');
        const bool matchCase = random.bounded(2) == 0;
        tree.file("f.bin", content.toStdString());
        platform::ReadOnlyFile file(QStringLiteral("C:\\f.bin"));
        ASSERT_TRUE(file.isOpen());

        // Parts of whole chunks, as a search from the start reads them.
        const int64_t chunk = random.bounded(2) == 0 ? int64_t(ChunkSize) : 16;
        ChunkBuffer buffer(static_cast<size_t>(chunk));
        const int64_t chunks = (size + chunk - 1) / chunk;
        std::vector<int64_t> cuts{0, chunks * chunk};
        for (int i = random.bounded(5); i > 0; --i)
            cuts.push_back(int64_t(random.bounded(int(chunks) + 1)) * chunk);
        std::sort(cuts.begin(), cuts.end());
        const Needle search(needle, matchCase);
        int64_t first = -1;
        for (size_t i = 0; i + 1 < cuts.size(); ++i) {
            const int64_t found =
                offsetOf(textsearch::findFirstInRange(file, cuts[i], cuts[i + 1], search, buffer));
            const int64_t expected = reference::firstOccurrence(content, needle, matchCase, cuts[i]);
            ASSERT_EQ(found, expected < cuts[i + 1] ? expected : -1)
                << "round " << round << " part " << cuts[i] << ".." << cuts[i + 1];
            if (first < 0)
                first = found;
        }
        ASSERT_EQ(first, reference::firstOccurrence(content, needle, matchCase)) << "round " << round;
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
        ASSERT_EQ(scanBytes(haystack, needle, matchCase, static_cast<size_t>(chunk)),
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

// The check between chunks: called once between each two chunks, never
// after the last; false ends the search at once, before the next read, and
// a hit in the chunks read so far is still found.
TEST(ChunkedScan, TheCheckBetweenChunksStopsTheSearch)
{
    const size_t chunk = 100;
    struct Case {
        const char* name;
        int size;
        int at;         // where the text is, -1 for nowhere
        int stopAfter;  // the check returns false at this call, 0 for never
        FileResult expected;
        int calls;
    };
    const Case cases[] = {
        {"one chunk: no check", 100, -1, 1, {FileResult::NotFound, -1}, 0},
        {"three whole chunks: two checks", 300, -1, 0, {FileResult::NotFound, -1}, 2},
        {"a short last chunk", 250, -1, 0, {FileResult::NotFound, -1}, 2},
        {"stopped after the first chunk", 1000, 950, 1, {FileResult::Stopped, -1}, 1},
        {"stopped after the third chunk", 1000, 950, 3, {FileResult::Stopped, -1}, 3},
        {"found in the first chunk, no check", 1000, 10, 1, {FileResult::Found, 10}, 0},
        {"found in the chunk before the stop", 1000, 250, 4, {FileResult::Found, 250}, 2},
        {"not found across the border where it stopped", 1000, 298, 3, {FileResult::Stopped, -1}, 3},
        {"never stopped, found in the last chunk", 1000, 995, 0, {FileResult::Found, 995}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray haystack(c.size, 'x');
        if (c.at >= 0)
            haystack.replace(c.at, 5, "hello");
        for (const bool matchCase : {true, false}) {
            SCOPED_TRACE(matchCase ? "match case" : "case-blind");
            int calls = 0;
            ChunkBuffer buffer(chunk);
            const Needle needle(matchCase ? "hello" : "HELLO", matchCase);
            const FileResult result = textsearch::findFirstInBytes(haystack, needle, buffer, [&] {
                ++calls;
                return calls != c.stopAfter;
            });
            EXPECT_EQ(result, c.expected);
            EXPECT_EQ(calls, c.calls);
        }
    }
}

// Inside a file of 32 GiB, almost all of it a hole, the search ends at the
// call that says stop, after reading only the chunks before it.
TEST(FileScan, StopsInsideAHugeSparseFile)
{
    TempTree tree;
    const std::string path = tree.host("huge.bin");
    const off_t size = off_t{32} << 30;
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ASSERT_EQ(::pwrite(fd, "marker", 6, size - 6), 6);
        ::close(fd);
    }
    tree.mapAsDrive('c');
    platform::ReadOnlyFile file(QStringLiteral("C:\\huge.bin"));
    ASSERT_TRUE(file.isOpen());
    ASSERT_EQ(file.size(), size);
    int calls = 0;
    ChunkBuffer buffer;
    const FileResult result =
        textsearch::findFirstInFile(file, Needle("marker", false), buffer, [&] { return ++calls < 5; });
    EXPECT_EQ(result, (FileResult{FileResult::Stopped, -1}));
    EXPECT_EQ(calls, 5);
}

// A search's buffer of the usual size outlives it: the next search, on any
// thread, takes it instead of asking the system again. A larger one, for a
// text longer than a page, is not kept.
TEST(ChunkedScan, TheUsualBufferIsKeptForTheNextSearch)
{
    platform::KeptBuffers& usual = platform::keptBuffersOf(ChunkSize + 4096, 4096);
    QByteArray content(int(ChunkSize) * 3, 'n');
    content.replace(int(ChunkSize) * 2 - 3, 6, "needle");
    const QByteArray longText(5000, 'q');
    QByteArray withLong = content;
    withLong.replace(int(ChunkSize) - 100, longText.size(), longText);

    size_t whileHeld = 0;
    {
        ChunkBuffer buffer;
        EXPECT_EQ(textsearch::findFirstInBytes(content, Needle("NEEDLE", false), buffer).offset,
                  int64_t(ChunkSize) * 2 - 3);
        whileHeld = usual.kept();
    }
    EXPECT_EQ(usual.kept(), whileHeld + 1);
    {
        ChunkBuffer buffer;
        EXPECT_EQ(textsearch::findFirstInBytes(withLong, Needle(longText, true), buffer).offset,
                  int64_t(ChunkSize) - 100);
    }
    EXPECT_EQ(usual.kept(), whileHeld + 1);
}

// One needle shared by several threads, each with its own buffer, each
// searching its own bytes at once: every thread finds its own hit, every
// time.
TEST(ChunkedScan, ThreadsShareANeedleAndKeepTheirOwnBuffers)
{
    const int threads = 8;
    const int rounds = 20;
    std::vector<QByteArray> contents;
    std::vector<int64_t> expected;
    for (int t = 0; t < threads; ++t) {
        QByteArray content(int(ChunkSize) * 4, 'n');
        expected.push_back(int64_t(ChunkSize) * (t % 4) + 1000 * t);
        content.replace(expected.back(), 9, "\xD0\xB6-nEEDLE");
        contents.push_back(content);
    }
    const Needle needle("\xD0\x96-Needle", false);
    std::vector<std::vector<int64_t>> found(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            ChunkBuffer buffer;
            for (int round = 0; round < rounds; ++round)
                found[t].push_back(textsearch::findFirstInBytes(contents[t], needle, buffer).offset);
        });
    }
    for (auto& worker : workers)
        worker.join();
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(found[t], std::vector<int64_t>(rounds, expected[t])) << "thread " << t;
}

}  // namespace
