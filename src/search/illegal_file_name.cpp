#include "search/search.h"

#include "platform/window/msgbox.h"

#include <QList>
#include <algorithm>

bool IllegalFileName(const QString& pattern)
{
    // The limits count characters, so a character outside the Basic
    // Multilingual Plane (two UTF-16 units) counts once.
    const QList<uint> characters = pattern.toUcs4();
    // Only the first dot counts; wildcards count as ordinary characters.
    const auto dot = std::find(characters.begin(), characters.end(), uint('.'));
    const qsizetype dotPosition = dot == characters.end() ? 0 : dot - characters.begin() + 1;
    const qsizetype length = characters.size();
    const bool tooLong = dotPosition > 9 || (dotPosition > 0 && length - dotPosition > 3);
    if (!tooLong)
        return false;
    platform::MsgBox(QStringLiteral("Illegal filename, too long."), 16, QStringLiteral("File Error"));
    return true;
}
