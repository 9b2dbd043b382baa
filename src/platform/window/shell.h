#pragma once

#include "platform/drive/file_identity.h"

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

// "Open" on a file given by DOS path, resolved beneath its drive
// (FoundPath): an executable regular file that the kernel can run as it is
// (an ELF binary for this machine, or a script whose "#!" line names an
// interpreter that is there) is started directly, detached, with exec
// semantics only, so that nothing is ever run by a shell; a document with
// its execute bit set, or a program for another machine, opens as a
// document. Any other file opens in the desktop's default application for
// its content type, through GIO, as a file manager would, handed the file's
// real path. Returns above 32 on success, 2 for a missing file (or one that
// is no longer the expected file, where its identity is given), 3 for a
// path that leads nowhere, 31 when no application is associated with the
// file or the associated one cannot be started. The started program runs
// in the default directory (a DOS path) where it names a ready drive, else
// in the file's own directory. Nothing waits for the started program, and
// the path is an argument, never parsed.
int16_t ShellExecute(QWidget* parent, const QString& operation, const QString& file,
                     const QString& parameters, const QString& directory, int16_t show,
                     const FileIdentity& expected = {});

// Tests watch the open operations in the order they are asked for: the
// observer sees each file before it is opened.
using ShellObserver = std::function<void(const QString& file)>;
void setShellObserver(ShellObserver observer);

}  // namespace platform
