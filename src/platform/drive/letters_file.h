#pragma once

#include "platform/drive/drive_letters.h"

#include <string>
#include <string_view>

// The letters the volumes were given, remembered from one start to the
// next in a small file of the program's own: drive-letters in the scoutly
// folder of the user's configuration directory ($XDG_CONFIG_HOME, else
// ~/.config). One line a volume: its letter, then "uuid" and its file
// system's UUID, or "path" and where it was mounted (blanks and other
// control characters written as the mount table writes them, "\040").
// Deleting a line forgets that letter, deleting the file forgets them all.
namespace platform {

// The configuration directory the file's folder is in; empty where the
// environment names none (no HOME).
std::string configurationDirectory();

// The letters in a file's text: every good line, in the file's order. A
// line is bad, and left out, when its letter is not d to z, its kind is
// neither "uuid" nor "path", its UUID is empty or its path is not absolute,
// or its letter or its volume was given on a line before.
DriveLetters parseDriveLetters(std::string_view text);
// The text of a file that remembers them.
std::string driveLettersText(const DriveLetters& letters);

// The letters remembered under a configuration directory: none where the
// file is not there, cannot be read, is not a regular file or lies behind a
// link in the program's folder.
DriveLetters readDriveLetters(const std::string& configDirectory);
// Remembers the letters there: written whole to a new file of the user's
// alone (0600, in a folder of the user's alone, 0700, made where it is not
// there) in the program's folder, which then takes the file's name, so
// that the file is either as it was or as it is now. No link in the
// program's folder is followed, and nothing but the program's own file and
// folder is made or changed. False where it could not be written.
bool writeDriveLetters(const std::string& configDirectory, const DriveLetters& letters);

}  // namespace platform
