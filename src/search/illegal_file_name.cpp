#include "search/search.h"

#include "platform/msgbox.h"

bool IllegalFileName(const QString& pattern)
{
    // Only the first dot counts; wildcards count as ordinary characters.
    const qsizetype dotPosition = pattern.indexOf(u'.') + 1;
    const bool tooLong = dotPosition > 9 || (dotPosition > 0 && pattern.size() - dotPosition > 3);
    if (!tooLong)
        return false;
    platform::MsgBox(QStringLiteral("Illegal filename, too long."), 16, QStringLiteral("File Error"));
    return true;
}
