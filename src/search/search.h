#pragma once

#include "engine/text/text_rules.h"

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

// Searches one file for the text of SpecTB. On a hit it shows the text
// around it in TextTB and the file's information, and returns true.
bool SearchFileForText(Scoutly& window, const QString& path);

// Shows the window of text around a hit in TextTB. The searched text holds
// the file's bytes from the file position textOffset on; hitPosition is the
// 1-based position of the hit in the file.
void ShowFoundText(Scoutly& window, QByteArrayView searched, int64_t textOffset, int64_t hitPosition,
                   int64_t fileLength);
