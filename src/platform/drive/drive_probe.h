#pragma once

#include "platform/drive/file_identity.h"

#include <chrono>
#include <string>

// Whether a drive's directory is there to be used, asked without letting a
// drive whose server has gone hang the window: a network share or a FUSE
// file system whose daemon no longer answers leaves every call on it
// waiting, so the probe waits only so long.
namespace platform {

// True when the directory exists, is a directory and opens (unless the open
// fails for want of something else than the directory: permission, a
// descriptor), all within the timeout. A probe that has not answered by then counts as not ready; it
// goes on waiting for the server on a thread of its own, and later probes
// of the same directory wait for its answer (again within the timeout)
// instead of asking the server once more. The probes are not fault points
// of sys_calls.h. On the window's thread the window answers while it waits
// (waiting_pass.h).
bool probeDriveDirectory(const std::string& hostDir);

// What the directory was when a probe last found it there; unknown where
// none has. Starts no probe.
FileIdentity lastProbedIdentity(const std::string& hostDir);
// Whether a probe of it has been asked for and has no answer yet: the
// file system has not answered since. Starts no probe.
bool probeAwaitsAnswer(const std::string& hostDir);

// How long a probe waits: two seconds, unless a test sets less.
inline constexpr std::chrono::milliseconds DefaultProbeTimeout{2000};
void setDriveProbeTimeout(std::chrono::milliseconds timeout);
std::chrono::milliseconds driveProbeTimeout();

}  // namespace platform
