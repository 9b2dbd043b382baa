#pragma once

#include "platform/drive/file_identity.h"

#include <QString>

#include <memory>

class QMimeData;
class Scoutly;

// Shows the one-line size, date and time of a file on FileInfo3DPan.
// Throws FileError when the file cannot be examined, or, where the file's
// identity is given, when the path no longer leads to that file; the panel
// then keeps its line.
void ShowFileInfo(Scoutly& window, const QString& path, const platform::FileIdentity& file = {});
// The same for the file of a hit, from the look at it that the search made
// just now: the search found the text in that very file, in that version.
void ShowFileInfo(Scoutly& window, const platform::FileVersion& justRead);

// A click on List1: the current entry's file information, or a message when
// its file can no longer be examined.
void ClickFoundFile(Scoutly& window);

// What a drag of the selected found files, or Ctrl+C in List1, hands to
// another program: their URIs and host paths, in list order, of the files
// that are still there as they were found; null when none is.
std::unique_ptr<QMimeData> FoundFilesData(Scoutly& window);

// "Launch" or "Delete" on the selected found files (name mode) or on the
// file of the hit that TextTB shows (text mode).
void FileAction(Scoutly& window, const QString& action);
