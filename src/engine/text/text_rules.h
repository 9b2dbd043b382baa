#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>

// The rules of the text search that every thread applies alike: which files
// it never opens, and where the window of text shown around a hit begins.

// The file types the text search does not open, by their last three
// characters.
inline constexpr const char* SkippedExtensions =
    "exe,dll,com,fon,hlp,wav,.ad,drw,grf,bmp,pfb,sys,fft,tif,zip,drv,pfm,xls,xlm,inf,afm";

// True for a path whose last three characters, without regard to case, are
// one of SkippedExtensions: the text search never opens such a file.
bool isSkippedPath(QStringView path);
// The same for a file's DOS name alone: a name shorter than three
// characters ends a path in a back-slash and a part of the name, which no
// entry holds.
bool isSkippedName(QStringView dosName);

// How many bytes the window around a hit shows at most.
inline constexpr int64_t FoundTextLength = 100;

// Where the window of text around a hit begins, as a 1-based file
// position: 20 bytes before the hit where the file has that many, else 10,
// else at the hit.
int64_t foundTextStart(int64_t hitPosition);
