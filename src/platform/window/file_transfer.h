#pragma once

#include "platform/drive/found_identity.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QMimeData;
class QWindow;

// Found files handed to another program, by a drag or through the
// clipboard, as file managers hand them: their URIs and their paths.
namespace platform {

// A found file by DOS path and, where it is known, what the name found
// there was (a link as a link: found_identity.h).
struct TransferredFile {
    QString dosPath;
    FoundName found;
};

// What a drag or a copy of found files carries: "text/uri-list" (file://
// URIs of their host paths, every byte that needs it escaped), the paths as
// plain text, one a line, and the file managers' own form of copied files.
// Only the files that are still the files found go in: each path is
// resolved beneath its drive as Launch resolves it (no link in a directory,
// never out of the drive), and must still be the name that was found where
// its identity is given, and lead to a regular file; the rest are left
// out. A path that plain text cannot carry as one harmless line (a
// character in a name that a line does not show as itself, showsAsItself()
// in visible_text.h: a line break or another control character, a
// bidirectional control, a separator, a character of no width; or bytes
// that are not UTF-8) is written there as its URI, so that every line names
// exactly one file, as it looks, and pasting it can do nothing but name it.
// Null when no file is left.
std::unique_ptr<QMimeData> fileTransferData(const std::vector<TransferredFile>& files);

// Puts what a copy carries on the clipboard; null leaves the clipboard as
// it is. Where the window system refuses the clipboard (x11.h), it is asked
// once more with its own time now (window: one of the program's windows,
// for that time); refused again, the copy beeps rather than do nothing.
void copyToClipboard(std::unique_ptr<QMimeData> data, QWindow* window);

// Tests: who holds the clipboard just after a copy asked for it, in place
// of asking the window system; empty for the window system again.
using ClipboardOwner = std::function<bool()>;
void setClipboardOwner(ClipboardOwner owner);

}  // namespace platform
