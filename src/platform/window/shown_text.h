#pragma once

#include <QString>

// What a one-line control is given to lay out of a text it shows from its
// start. Laying out a text of tens of thousands of characters (the path of a
// folder at the end of a chain as deep as the file system allows) takes the
// window tens of milliseconds each time, and a search shows a new path with
// every folder. Only the start of such a text can be seen, far less than
// this much of it.
namespace platform {

inline constexpr qsizetype MostCharactersShown = 2048;

inline QString startShown(const QString& text)
{
    if (text.size() <= MostCharactersShown)
        return text;
    qsizetype end = MostCharactersShown;
    if (text.at(end - 1).isHighSurrogate())
        --end;  // never half a character
    return text.left(end);
}

}  // namespace platform
