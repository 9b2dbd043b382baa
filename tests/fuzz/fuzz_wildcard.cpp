// The wildcard matcher on host bytes and on DOS names against the reference
// matcher. The input gives a pattern (read as host bytes, or byte by byte
// as DOS text that reaches separators, escaped bytes, surrogates and letters
// with unusual case folds) and a name made of the rest.

#include "fuzz/fuzz_check.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/wildcard.h"
#include "support/reference_models.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

namespace {

// Characters for the bytes F0 to FF of a DOS text.
constexpr char16_t Special[16] = {
    0x00C4, 0x00E4,          // Ä ä
    0x212A,                  // Kelvin sign, folds to k
    0x017F,                  // long s, folds to s
    0x00DF, 0x1E9E,          // ß ẞ
    0x03A3, 0x03C3, 0x03C2,  // Σ σ ς
    0x0130, 0x0131,          // İ ı
    0x00B5,                  // micro sign, folds to μ
    0xF05C,                  // the stand-in for a host back-slash
    0xFFFD,                  // the replacement character
    0xD83D, 0xDE00,          // the halves of a surrogate pair, together or alone
};

// Bytes as DOS text: ASCII as itself, F0 to FF as the characters above, and
// every other byte as its escaped form, U+DC00 + byte.
QString dosText(const std::string& bytes)
{
    QString text;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text += QChar(b < 0x80 ? char16_t(b) : b >= 0xF0 ? Special[b - 0xF0] : char16_t(0xDC00 + b));
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool patternAsHostBytes = input.ConsumeBool();
    const std::string patternBytes = input.ConsumeRandomLengthString(80);
    const std::string host = input.ConsumeRemainingBytesAsString();
    const QString pattern =
        patternAsHostBytes ? platform::hostNameToDos(patternBytes) : dosText(patternBytes);

    const platform::WildcardMatcher matcher(pattern);
    const QString dos = platform::hostNameToDos(host);
    const bool expected = reference::matchesWildcard(pattern, dos);
    const std::string story = "pattern " + fuzz::units(pattern) + "\nhost name " + fuzz::hex(host) +
                              "\nexpected " + (expected ? "a match" : "no match");
    fuzz::check(matcher.matches(host) == expected, "WildcardMatcher::matches on host bytes", story);
    fuzz::check(matcher.matchesDosName(dos) == expected, "WildcardMatcher::matchesDosName", story);
    fuzz::check(!matcher.matchesEverything() || expected, "matchesEverything", story);

    // The same bytes as a DOS name that no host name need give.
    const QString other = dosText(host);
    fuzz::check(matcher.matchesDosName(other) == reference::matchesWildcard(pattern, other),
                "WildcardMatcher::matchesDosName on a DOS name from no host",
                "pattern " + fuzz::units(pattern) + "\nname " + fuzz::units(other));
    return 0;
}
