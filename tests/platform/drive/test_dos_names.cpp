#include "platform/drive/dos_names.h"
#include "support/reference_models.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace platform;

namespace {

struct NameCase {
    const char* label;
    std::string host;
    std::u16string dos;
};

class NameMapping : public testing::TestWithParam<NameCase> {};

TEST_P(NameMapping, MapsBothWays)
{
    const NameCase& c = GetParam();
    const QString dos = QString::fromStdU16String(c.dos);
    EXPECT_EQ(hostNameToDos(c.host), dos);
    EXPECT_EQ(dosNameToHost(dos), c.host);
}

const NameCase NameCases[] = {
    {"Ascii", "LETTER.TXT", u"LETTER.TXT"},
    {"TwoByteUtf8", "\xC3\x84pfel.txt", u"\u00C4pfel.txt"},
    {"ThreeByteUtf8", "\xE2\x82\xAC", u"\u20AC"},
    {"SmallestThreeByte", "\xE0\xA0\x80", u"\u0800"},
    {"FourByteUtf8", "\xF0\x9F\x98\x80.png", u"\U0001F600.png"},
    {"HighestCodePoint", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    {"LoneContinuation", "a\x80z", u"a\xDC80z"},
    {"TruncatedAtEnd", "ab\xC3", u"ab\xDCC3"},
    {"TruncatedThreeByte",
     "\xE2\x82"
     "A",
     u"\xDCE2\xDC82"
     "A"},
    {"OverlongSlash", "\xC0\xAF", u"\xDCC0\xDCAF"},
    {"OverlongThreeByte", "\xE0\x80\xAF", u"\xDCE0\xDC80\xDCAF"},
    {"OverlongFourByte", "\xF0\x80\x80\xAF", u"\xDCF0\xDC80\xDC80\xDCAF"},
    {"EncodedSurrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
    {"AboveUnicode", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
    {"NeverValidByte", "\xFF\xF5", u"\xDCFF\xDCF5"},
    {"Latin1Text", "caf\xE9", u"caf\xDCE9"},
    {"Backslash", "a\\b",
     u"a\xF05C"
     "b"},
    {"RealStandIn", "\xEF\x81\x9C", u"\xDCEF\xDC81\xDC9C"},
    {"StandInThenBackslash", "\xEF\x81\x9C\\", u"\xDCEF\xDC81\xDC9C\xF05C"},
    {"PairWithLowInEscapeRange", "\xF0\x90\x82\x80", u"\U00010080"},
    {"Empty", "", u""},
};

INSTANTIATE_TEST_SUITE_P(Names, NameMapping, testing::ValuesIn(NameCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(PlainAscii, IsTrueOnlyWhenBothMappingsAreTheIdentity)
{
    const struct {
        std::string name;
        bool plain;
    } cases[] = {
        {"README.TXT", true},
        {"", true},
        {"a b~c!", true},
        {"a\\b", false},
        {"\xC3\x84", false},
        {"x\x80", false},
        {"twelve chars", true},
        {"long\\name.txt", false},
        {"12345678\xC3\x84", false},
        {"0123456789abcdef\\", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isPlainAscii(c.name), c.plain);
        if (c.plain) {
            EXPECT_EQ(hostNameToDos(c.name), QString::fromLatin1(c.name.c_str()));
        }
    }
}

// A random name drawn from pieces that stress the decoder: valid sequences,
// their broken forms, back-slashes and the stand-in's own bytes.
std::string randomHostName(std::mt19937& random)
{
    static const std::string pieces[] = {
        "a",
        "Z",
        ".",
        "\\",
        "\xEF\x81\x9C",
        "\xC3\xA4",
        "\xE2\x82\xAC",
        "\xF0\x9F\x98\x80",
        "\xC3",
        "\xE2\x82",
        "\xF0\x9F",
        "\x80",
        "\xBF",
        "\xC0\xAF",
        "\xED\xA0\x80",
        "\xF4\x90\x80\x80",
        "\xFE",
        "\xFF",
    };
    std::uniform_int_distribution<int> pieceCount(0, 12);
    std::uniform_int_distribution<size_t> pieceIndex(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> rawByte(1, 255);
    std::bernoulli_distribution takeRawByte(0.3);
    std::string name;
    for (int n = pieceCount(random); n > 0; --n) {
        if (takeRawByte(random)) {
            const int b = rawByte(random);
            if (b != '/')
                name += static_cast<char>(b);
        } else {
            name += pieces[pieceIndex(random)];
        }
    }
    return name;
}

TEST(NameMappingProperty, EveryByteStringRoundTrips)
{
    std::mt19937 random(20240611);
    for (int i = 0; i < 5000; ++i) {
        const std::string host = randomHostName(random);
        const QString dos = hostNameToDos(host);
        ASSERT_EQ(dosNameToHost(dos), host) << "case " << i;
        // A DOS name never holds a separator, so names joined into a DOS
        // path split back into the same names.
        ASSERT_FALSE(dos.contains(QLatin1Char('\\'))) << "case " << i;
        ASSERT_FALSE(dos.contains(QLatin1Char('/'))) << "case " << i;
    }
}

TEST(NameMappingProperty, ValidUtf8ReadsAsItsText)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<char32_t> codePoint(1, 0x10FFFF);
    for (int i = 0; i < 3000; ++i) {
        std::u32string text;
        for (int n = 0; n < 6; ++n) {
            const char32_t cp = codePoint(random);
            const bool special = (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xF05C || cp == '/' || cp == '\\';
            if (!special)
                text += cp;
        }
        const QString expected = QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
        const QByteArray utf8 = expected.toUtf8();
        ASSERT_EQ(hostNameToDos(std::string_view(utf8.constData(), utf8.size())), expected) << "case " << i;
    }
}

// Any bytes at all, and names from the pieces above, read as a textbook
// decoder reads them; bytes drawn uniformly make long runs of broken and
// valid sequences the pieces do not.
TEST(NameMappingProperty, DecodesLikeAPlainDecoderAndRoundTripsEveryByte)
{
    std::mt19937 random(86);
    std::uniform_int_distribution<int> length(0, 24);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> highByte(0x80, 0xFF);
    for (int i = 0; i < 20000; ++i) {
        std::string host;
        switch (i % 3) {
            case 0:
                for (int n = length(random); n > 0; --n)
                    host += static_cast<char>(byte(random));
                break;
            case 1:
                for (int n = length(random); n > 0; --n)
                    host += static_cast<char>(highByte(random));
                break;
            default:
                host = randomHostName(random);
                break;
        }
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << testing::PrintToString(host));
        const QString dos = hostNameToDos(host);
        ASSERT_EQ(dos, reference::hostNameToDos(host));
        ASSERT_EQ(dosNameToHost(dos), host);
        ASSERT_LE(dos.size(), static_cast<qsizetype>(host.size()));
        ASSERT_FALSE(dos.contains(QLatin1Char('\\')));
    }
}

// DOS names that no host name gives (typed, or made by the program): lone
// surrogates of either kind, U+DC00 to U+DC7F, the replacement character.
// Each names the host file a plain reading of the mapping gives, without a
// separator or a zero byte in it, and the name listed for that file names
// it again.
TEST(NameMappingProperty, EveryDosNameNamesOneHostFile)
{
    std::mt19937 random(1234567);
    std::uniform_int_distribution<int> length(0, 10);
    std::uniform_int_distribution<int> kind(0, 8);
    std::uniform_int_distribution<int> ascii(1, 0x7F);
    std::uniform_int_distribution<int> surrogate(0xD800, 0xDFFF);
    std::uniform_int_distribution<int> escape(0xDC00, 0xDCFF);
    std::uniform_int_distribution<int> bmp(0x80, 0xFFFF);
    for (int i = 0; i < 20000; ++i) {
        std::u16string units;
        for (int n = length(random); n > 0; --n) {
            switch (kind(random)) {
                case 0:
                case 1: {
                    const int c = ascii(random);
                    units += char16_t(c == '/' ? '_' : c);
                    break;
                }
                case 2:
                    units += char16_t(surrogate(random));
                    break;
                case 3:
                    units += char16_t(escape(random));
                    break;
                case 4:
                    units += u"\U0001F600";
                    break;
                case 5:
                    units += u"\xF05C";
                    break;
                case 6:
                    units += u"\xFFFD";
                    break;
                default:
                    units += char16_t(bmp(random));
                    break;
            }
        }
        const QString dos = QString::fromStdU16String(units);
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << testing::PrintToString(units));
        const std::string host = dosNameToHost(dos);
        ASSERT_EQ(host.find('/'), std::string::npos);
        ASSERT_EQ(host.find('\0'), std::string::npos);
        ASSERT_EQ(host, reference::dosNameToHost(dos));
        const QString listed = hostNameToDos(host);
        ASSERT_EQ(dosNameToHost(listed), host);
        // A name as listed is its own listing: the mapping settles at once.
        ASSERT_EQ(hostNameToDos(dosNameToHost(listed)), listed);
    }
}

}  // namespace
