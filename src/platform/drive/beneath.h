#pragma once

#include "platform/drive/file_error.h"
#include "platform/drive/file_identity.h"

#include <QString>

#include <string>
#include <vector>

// Opening what lies below a directory by names, never following a link and
// never leaving that directory's tree: how a DOS path is resolved beneath
// its drive's root.
namespace platform {

// Opens the directory reached from dirFd through the first count names;
// the last one is opened with lastFlags (O_PATH where it is only to be
// looked into), the others only passed through. openat2 with
// RESOLVE_BENEATH and RESOLVE_NO_SYMLINKS where the kernel has it (a path
// longer than PATH_MAX in runs of names that fit), else, or where the call
// is refused (a sandbox answering EPERM or ENOSYS), one name at a time with
// O_NOFOLLOW. Returns a descriptor, or -1 with errno.
int openBeneathByNames(int dirFd, const std::vector<std::string>& names, size_t count, int lastFlags);

// Whether openat2 having just failed (errno) was the call refused, by the
// kernel or a sandbox, rather than the lookup answered; errno is kept.
bool openat2IsRefused(int dirFd);

// The directory reached from dirFd through names, as openBeneathByNames,
// checked to be the one known as identity where that is known (a name that
// leads elsewhere reads as ENOENT); identity is given what was opened.
int openDirectoryBeneath(int dirFd, const std::vector<std::string>& names, FileIdentity& identity);

// A copy in the calling thread's descriptor table of a directory the
// process's table holds as processFd, checked to be the one known as
// identity: the number may have been given to something else by now.
int copyDirectoryFromProcessTable(int processFd, const FileIdentity& identity);

// A link, or an escape from the drive, where a directory was wanted reads
// as a path that is not there.
FileError resolutionError(int err, Target target, const QString& dosPath);

}  // namespace platform
