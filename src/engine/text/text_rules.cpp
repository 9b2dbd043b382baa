#include "engine/text/text_rules.h"

#include "platform/drive/ascii.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Three characters as one number, so that an ending is one comparison an
// entry: the test is made for every file of a text search.
constexpr uint64_t endingKey(char16_t a, char16_t b, char16_t c)
{
    return uint64_t(a) | uint64_t(b) << 16 | uint64_t(c) << 32;
}

constexpr std::string_view SkippedList = SkippedExtensions;
constexpr auto SkippedKeys = [] {
    std::array<uint64_t, (SkippedList.size() + 1) / 4> keys{};
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = endingKey(SkippedList[4 * i], SkippedList[4 * i + 1], SkippedList[4 * i + 2]);
    return keys;
}();

// Lower case as QChar gives it; ASCII without the table.
char16_t lowered(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x80 ? platform::lowerAscii(u) : c.toLower().unicode();
}

}  // namespace

// The 21 entries of SkippedExtensions, each exactly three characters, are
// compared with the path's last three characters in lower case. (Compared
// as whole entries: a Linux name may hold a comma, as in "a,dl".)
bool isSkippedPath(QStringView path)
{
    const qsizetype n = path.size();
    if (n < 3)
        return false;
    const uint64_t ending = endingKey(lowered(path[n - 3]), lowered(path[n - 2]), lowered(path[n - 1]));
    return std::find(SkippedKeys.begin(), SkippedKeys.end(), ending) != SkippedKeys.end();
}

bool isSkippedName(QStringView dosName)
{
    return dosName.size() >= 3 && isSkippedPath(dosName);
}

int64_t foundTextStart(int64_t hitPosition)
{
    if (hitPosition >= 21)
        return hitPosition - 20;
    if (hitPosition >= 11)
        return hitPosition - 10;
    return hitPosition;
}
