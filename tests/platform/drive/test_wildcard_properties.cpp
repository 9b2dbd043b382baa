// The wildcard matcher against a plain dynamic-programming matcher over code
// points (support/reference_models.h), on random patterns and names drawn
// from pieces that meet every rule: stars, question marks, dots at the end,
// letters whose case folds outside ASCII, escaped bytes and surrogate pairs.

#include "platform/drive/dos_names.h"
#include "platform/drive/wildcard.h"
#include "support/reference_models.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace platform;

namespace {

template <typename Piece, size_t N>
auto joinPieces(std::mt19937& random, const Piece (&pieces)[N], int most)
{
    std::uniform_int_distribution<int> count(0, most);
    std::uniform_int_distribution<size_t> pick(0, N - 1);
    decltype(pieces[0] + pieces[0]) text;
    for (int n = count(random); n > 0; --n)
        text += pieces[pick(random)];
    return text;
}

// Patterns in DOS form. Wildcards are common, so that runs of stars and
// endings in ".", ".*" and "*." come up often.
QString randomPattern(std::mt19937& random)
{
    static const std::u16string pieces[] = {
        u"*",      u"*",          u"?", u".", u".", u".*", u"a", u"A", u"b", u"x.",
        u"\u00E4",                 // ä
        u"\u00C4",                 // Ä
        u"\u212A",                 // Kelvin sign, folds to k
        u"k",      u"\u017F",      // long s, folds to s
        u"S",      u"\u03A3",      // Σ
        u"\u03C2",                 // ς, folds to σ
        u"\u0130",                 // İ
        u"\xDCE9",                 // the escaped byte E9
        u"\xDC80", u"\U0001F600",  // a surrogate pair
        u"\xF05C",                 // the stand-in for a host back-slash
        u"\xD83D",                 // a lone high surrogate
    };
    std::u16string pattern = joinPieces(random, pieces, 7);
    // Now and then a separator, which no name matches.
    std::uniform_int_distribution<int> separator(0, 40);
    switch (separator(random)) {
        case 0:
            pattern += u'\\';
            break;
        case 1:
            pattern = u"/" + pattern;
            break;
        default:
            break;
    }
    return QString::fromStdU16String(pattern);
}

// Host names as bytes: ASCII, the UTF-8 forms of the pattern's letters in
// both cases, bytes that are not UTF-8, a back-slash and the stand-in's own
// bytes, and literal stars and question marks (names may hold them).
std::string randomHostName(std::mt19937& random)
{
    static const std::string pieces[] = {
        "a",
        "A",
        "b",
        "B",
        ".",
        ".",
        "x",
        "k",
        "K",
        "s",
        "*",
        "?",
        "\\",
        "\xC3\xA4",      // ä
        "\xC3\x84",      // Ä
        "\xE2\x84\xAA",  // Kelvin sign
        "\xC5\xBF",      // long s
        "\xCE\xA3",      // Σ
        "\xCF\x83",      // σ
        "\xCF\x82",      // ς
        "\xC4\xB0",      // İ
        "\xE9",          // Latin-1 é: not UTF-8
        "\x80",
        "\xC3",
        "\xF0\x9F\x98\x80",  // 😀
        "\xEF\x81\x9C",      // a real U+F05C
        "\xF0\x90\x82\x80",  // U+10080, whose low surrogate lies in the escape range
        "\xED\xA0\xBD",      // an encoded high surrogate: three escaped bytes
    };
    return joinPieces(random, pieces, 9);
}

// DOS names that no host name gives, such as lone high surrogates: the
// matcher on DOS names must still follow the rules.
QString randomDosName(std::mt19937& random)
{
    static const std::u16string pieces[] = {
        u"a",      u"A",      u".",      u"k",      u"\u212A", u"\u00E4",
        u"\u00C4", u"\xD83D", u"\xDE00", u"\xDCE9", u"\xFFFD", u"*",
    };
    return QString::fromStdU16String(joinPieces(random, pieces, 8));
}

TEST(WildcardProperty, AgreesWithTheReferenceOnHostNames)
{
    std::mt19937 random(4711);
    for (int i = 0; i < 20000; ++i) {
        const QString pattern = randomPattern(random);
        const std::string host = randomHostName(random);
        const QString dos = hostNameToDos(host);
        const bool expected = reference::matchesWildcard(pattern, dos);
        const WildcardMatcher matcher(pattern);
        SCOPED_TRACE(testing::Message()
                     << "case " << i << ": pattern " << testing::PrintToString(pattern.toStdU16String())
                     << ", host name " << testing::PrintToString(host));
        ASSERT_EQ(matcher.matches(host), expected);
        ASSERT_EQ(matcher.matchesDosName(dos), expected);
        if (matcher.matchesEverything()) {
            ASSERT_TRUE(expected);
        }
    }
}

TEST(WildcardProperty, AgreesWithTheReferenceOnDosNamesFromNoHost)
{
    std::mt19937 random(1991);
    for (int i = 0; i < 20000; ++i) {
        const QString pattern = randomPattern(random);
        const QString name = randomDosName(random);
        SCOPED_TRACE(testing::Message()
                     << "case " << i << ": pattern " << testing::PrintToString(pattern.toStdU16String())
                     << ", name " << testing::PrintToString(name.toStdU16String()));
        ASSERT_EQ(WildcardMatcher(pattern).matchesDosName(name), reference::matchesWildcard(pattern, name));
    }
}

// The byte path for ASCII names and patterns, on names long enough to make
// star matching work, and with every printable character but the separators.
TEST(WildcardProperty, AgreesWithTheReferenceOnAsciiBytes)
{
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> printable(0x20, 0x7E);
    std::uniform_int_distribution<int> length(0, 24);
    std::uniform_int_distribution<int> kind(0, 9);
    for (int i = 0; i < 20000; ++i) {
        std::string pattern;
        for (int n = length(random) / 3; n > 0; --n) {
            const int k = kind(random);
            pattern += k < 3 ? '*' : k < 5 ? '?' : k < 6 ? '.' : "aAbB."[k - 5];
        }
        std::string host;
        for (int n = length(random); n > 0; --n) {
            char c = static_cast<char>(printable(random));
            if (c == '/')
                c = '.';
            host += kind(random) < 6 ? "aAbB.."[kind(random) % 6] : c;
        }
        const QString dosPattern = QString::fromLatin1(pattern);
        SCOPED_TRACE(testing::Message() << "case " << i << ": pattern " << pattern << ", host name " << host);
        ASSERT_EQ(WildcardMatcher(dosPattern).matches(host),
                  reference::matchesWildcard(dosPattern, hostNameToDos(host)));
    }
}

// The name with each character in its simple upper or lower case, which
// keeps the characters one for one (QString::toUpper would make "SS" of "ß").
QString mapCase(const QString& name, char32_t (*map)(char32_t))
{
    QString out;
    for (const char32_t c : reference::characters(name)) {
        const char32_t mapped = map(c);
        if (QChar::requiresSurrogates(mapped)) {
            out += QChar(QChar::highSurrogate(mapped));
            out += QChar(QChar::lowSurrogate(mapped));
        } else {
            out += QChar(char16_t(mapped));
        }
    }
    return out;
}

// A pattern without wildcards, in upper case or folded, finds the name it was typed
// from: also a name shown with escaped bytes, pasted back as a pattern.
TEST(WildcardProperty, ANameWithoutWildcardsFindsItself)
{
    std::mt19937 random(31337);
    for (int i = 0; i < 5000; ++i) {
        const std::string host = randomHostName(random);
        const QString dos = hostNameToDos(host);
        if (dos.isEmpty() || dos.contains(QLatin1Char('*')) || dos.contains(QLatin1Char('?')) ||
            dos.endsWith(QLatin1Char('.')))
            continue;
        SCOPED_TRACE(testing::Message() << "case " << i << ": host name " << testing::PrintToString(host));
        ASSERT_TRUE(WildcardMatcher(dos).matches(host));
        ASSERT_TRUE(WildcardMatcher(mapCase(dos, QChar::toUpper)).matches(host));
        ASSERT_TRUE(WildcardMatcher(mapCase(dos, QChar::toCaseFolded)).matchesDosName(dos));
    }
}

}  // namespace
