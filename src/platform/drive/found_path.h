#pragma once

#include "platform/drive/deadline_calls.h"

#include <QString>

#include <optional>
#include <string>

namespace platform {

// A found file's DOS path resolved beneath its drive: the directory that
// holds it, reached from the drive's root without following a link in any
// component and without leaving the drive, held open, and the file's host
// name in it. What the name leads to is looked at only through the
// directory (fstatat, openat, unlinkat), so nothing swapped in above it can
// redirect an action. While it lives, the calls on the file that the
// window's thread makes through it are made with a deadline where the
// file's path passes through a mount that can stop answering
// (deadline_calls.h).
class FoundPath {
public:
    // Throws FileError: 53 when the file's directory is gone, 76 when the
    // path leads through something that is not a directory (a link among
    // them), 71 or 68 for its drive.
    explicit FoundPath(const QString& dosPath);
    ~FoundPath();
    FoundPath(const FoundPath&) = delete;
    FoundPath& operator=(const FoundPath&) = delete;

    int directoryFd() const { return m_fd; }
    const char* name() const { return m_name.c_str(); }
    const QString& dosPath() const { return m_dosPath; }
    // The path of the file as the system names it now, through its
    // directory's real path: what another program is handed.
    std::string realHostPath() const;

private:
    std::optional<DeadlineScope> m_scope;  // first made, last gone
    int m_fd = -1;
    std::string m_name;
    QString m_dosPath;
};

}  // namespace platform
