#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class QWidget;

// The shell's open operation, with the Windows shell's result codes.
namespace platform {

namespace ShellResult {
inline constexpr int16_t FileNotFound = 2;
inline constexpr int16_t PathNotFound = 3;
inline constexpr int16_t BadFormat = 11;
inline constexpr int16_t NoAssociation = 31;
inline constexpr int16_t Success = 42;  // any code above 32 means success
}  // namespace ShellResult

// "Open" on a file given by DOS path: an executable regular file is started
// directly, detached, when its content is a program or a script (a document
// with its execute bit set opens as a document); any other file opens in the desktop's default
// application for its content type, through GIO, as a file manager would.
// Returns above 32 on success, 2 for a missing file, 3 for a path on no
// drive, 31 when no application is associated with the file or the
// associated one cannot be started. The started program runs in the default
// directory (a DOS path) where it names a ready drive, else in the file's
// own directory. Nothing waits for the started program, and nothing goes
// through a shell command line: the path is an argument, never parsed.
int16_t ShellExecute(QWidget* parent, const QString& operation, const QString& file,
                     const QString& parameters, const QString& directory, int16_t show);

// Tests watch the open operations in the order they are asked for: the
// observer sees each file before it is opened.
using ShellObserver = std::function<void(const QString& file)>;
void setShellObserver(ShellObserver observer);

}  // namespace platform
