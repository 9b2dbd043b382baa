#include "engine/text_rules.h"

#include <string_view>

// The 21 entries of SkippedExtensions, each exactly three characters, are
// compared with the path's last three characters in lower case. (Compared
// as whole entries: a Linux name may hold a comma, as in "a,dl".)
bool isSkippedPath(QStringView path)
{
    if (path.size() < 3)
        return false;
    char16_t ending[3];
    for (int i = 0; i < 3; ++i)
        ending[i] = path.at(path.size() - 3 + i).toLower().unicode();
    constexpr std::string_view entries = SkippedExtensions;
    for (size_t i = 0; i + 3 <= entries.size(); i += 4) {
        if (ending[0] == char16_t(entries[i]) && ending[1] == char16_t(entries[i + 1]) &&
            ending[2] == char16_t(entries[i + 2]))
            return true;
    }
    return false;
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
