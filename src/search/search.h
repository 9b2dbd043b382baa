#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>

class Scoutly;

// The search run: the click handling of FindBut. Checks the input, locks the
// window, walks the start directory or every selected drive, and releases
// the window; a file error ends it through ReportFileError.
void Find(Scoutly& window);
// The click handling of StopBut: asks the running search to end.
void Stop(Scoutly& window);

// True, after telling the user, when a file-name pattern breaks the 8.3
// length limits.
bool IllegalFileName(const QString& pattern);

// Enables or disables LaunchBut and DeleteBut together.
void EnableFileButtons(Scoutly& window, bool enabled);

// Visits the current directory of Dir2 and everything below it, depth
// first. Runs on every change of the path of Dir2.
void WalkDirectory(Scoutly& window);

// The file types the text search does not open, by their last three
// characters.
inline constexpr const char* SkippedExtensions =
    "exe,dll,com,fon,hlp,wav,.ad,drw,grf,bmp,pfb,sys,fft,tif,zip,drv,pfm,xls,xlm,inf,afm";

// True for a path whose last three characters, without regard to case, are
// one of SkippedExtensions: the text search never opens such a file.
bool isSkippedPath(const QString& path);

// Searches one file for the text of SpecTB. On a hit it shows the text
// around it in TextTB and the file's information, and returns true.
bool SearchFileForText(Scoutly& window, const QString& path);

// The 1-based position of the first occurrence of the search text in the
// searched text, or 0; without regard to case unless MatchCaseCB is ticked.
int32_t FindTextPos(Scoutly& window, QByteArrayView searchText, QByteArrayView searched);

// Where the window of text around a hit begins, as a 1-based file
// position: 20 bytes before the hit where the file has that many, else 10,
// else at the hit.
int64_t foundTextStart(int64_t hitPosition);

// Shows the window of text around a hit in TextTB. The searched text holds
// the file's bytes from the file position textOffset on; hitPosition is the
// 1-based position of the hit in the file.
void ShowFoundText(Scoutly& window, QByteArrayView searched, int64_t textOffset, int64_t hitPosition,
                   int64_t fileLength);
