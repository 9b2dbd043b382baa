#pragma once

#include "platform/drive/mount_table.h"
#include "platform/drive/sys_calls.h"

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// The window's thread never waits on a file system that can stop answering
// (a FUSE daemon that is stopped, a network share whose server has gone:
// mount_table.h) without a deadline. While a DeadlineScope lives on it, its
// calls on such a mount (sys_calls.h) are made on a thread of the mount's
// own, which shares the process's descriptors, and waited for with the
// window answering (waiting_pass.h). A call that has not answered within
// the probe's time (drive_probe.h) asks the mount's probe whether it
// answers at all: where it does, the call is slow and is waited for on;
// where it does not, the call fails with ETIMEDOUT (a disk that is not
// ready, 71) and is left to finish alone. While it has not, every call on
// that mount fails at once, and none is started. Descriptors closed
// meanwhile are closed once it has finished, and one that it opens then is
// closed too.
//
// Everywhere else (a local file system, a thread without a waiting pass:
// the workers, which may wait) a scope costs a look-up and calls go
// straight to the system.
namespace platform {

class DeadlineScope {
public:
    // For calls on a directory or file of a device.
    explicit DeadlineScope(dev_t device);
    // For calls that look up a host path (a drive's root, a found file by
    // its path): any mount that can stop answering on the way counts.
    struct ByPath {
        const std::string& hostPath;
    };
    explicit DeadlineScope(ByPath path);
    ~DeadlineScope();
    DeadlineScope(const DeadlineScope&) = delete;
    DeadlineScope& operator=(const DeadlineScope&) = delete;

    // Whether this scope routes the calls.
    bool routes() const { return m_routes; }

private:
    void routeTo(const std::string& mountPoint);

    bool m_installed = false;
    bool m_routes = false;
    sys::CallRouter* m_previous = nullptr;
};

// Reads the mount table again for the scopes of the calling thread: which
// devices can stop answering, and where their mounts are. Scopes read it
// once by themselves; a walk reads it again where it meets a device it has
// not seen, and the window where it opens a drive.
void learnMounts();
// Whether the calling thread knows of a mount that can stop answering, and
// whether a device is one.
bool knowsMountsThatCanStopAnswering();
bool deviceCanStopAnswering(dev_t device);
// The mount table as the calling thread last read it.
const std::vector<Mount>& knownMounts();

// Whether the file systems that a lookup of a host path passes through
// answer: the probe of the deepest that can stop answering (waited for
// within the probe's time), true where none can.
bool pathAnswers(const std::string& hostPath);

// Runs work on the thread of the mount that a host path's lookup can stop
// answering on, with the deadline, the window answering while it waits:
// for what the drive layer's calls do not cover (another library that
// looks at the file, starting a program). Elsewhere, and on a thread
// without a waiting pass, it runs here. False where it did not answer in
// time (then it finishes alone, with what it owns).
bool runWithDeadline(const std::string& hostPath, std::function<void()> work);

}  // namespace platform
