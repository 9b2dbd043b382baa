#pragma once

// Mounts for the desktop tests, made in the private mount namespace that
// in_mount_namespace.sh gives them: tmpfs volumes, and FUSE file systems
// (bindfs) whose daemon a test can stop, as a server that has gone.

#include "platform/drive/drive_probe.h"
#include "support/window_test.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

inline bool inPrivateNamespace()
{
    return qEnvironmentVariableIsSet("SCOUTLY_PRIVATE_MOUNTS");
}

inline std::string home()
{
    return qEnvironmentVariable("HOME").toStdString();
}

// A field of the mount tables, its "\040"-style escapes undone.
inline std::string unescaped(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// A bindfs mount of one directory onto another: a FUSE file system whose
// daemon is a process of the test's, to stop as a server that has gone.
class FuseMirror {
public:
    // Uncached, the kernel asks the daemon at every call, as a share whose
    // server keeps changing is asked: a daemon stopped is felt at once.
    enum class Caching { Kernel, None };
    FuseMirror(const std::string& source, const std::string& mountPoint, Caching caching = Caching::Kernel)
        : m_point(mountPoint)
    {
        ::mkdir(source.c_str(), 0755);
        ::mkdir(mountPoint.c_str(), 0755);
        // bindfs returns once the file system is mounted and its daemon runs.
        const std::string options =
            caching == Caching::None ? "-o attr_timeout=0,entry_timeout=0,negative_timeout=0 " : "";
        const std::string command =
            "bindfs --no-allow-other " + options + "'" + source + "' '" + mountPoint + "' 2>&1";
        m_mounted = std::system(command.c_str()) == 0 && daemonPid() > 0;
    }
    ~FuseMirror()
    {
        if (!m_mounted)
            return;
        resume();
        ::umount2(m_point.c_str(), MNT_DETACH);
        if (const pid_t pid = daemonPid(); pid > 0)
            ::kill(pid, SIGTERM);
    }
    FuseMirror(const FuseMirror&) = delete;
    FuseMirror& operator=(const FuseMirror&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& path() const { return m_point; }

    // The server goes away and comes back: its daemon stops answering.
    void stop() { ::kill(daemonPid(), SIGSTOP); }
    void resume()
    {
        if (const pid_t pid = daemonPid(); pid > 0)
            ::kill(pid, SIGCONT);
    }

private:
    // The bindfs process whose command line names this mount point.
    pid_t daemonPid() const
    {
        DIR* proc = ::opendir("/proc");
        pid_t found = 0;
        while (dirent* entry = proc ? ::readdir(proc) : nullptr) {
            const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (pid <= 0)
                continue;
            std::ifstream cmdline("/proc/" + std::string(entry->d_name) + "/cmdline");
            std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
            std::replace(args.begin(), args.end(), '\0', ' ');
            if (args.rfind("bindfs ", 0) == 0 && args.find(" " + m_point + " ") != std::string::npos) {
                found = pid;
                break;
            }
            if (args.rfind("bindfs ", 0) == 0 && args.size() >= m_point.size() + 1 &&
                args.compare(args.size() - m_point.size() - 1, m_point.size(), m_point) == 0)
                found = pid;
        }
        if (proc)
            ::closedir(proc);
        return found;
    }

    std::string m_point;
    bool m_mounted = false;
};

inline void mountTmpfs(const std::string& point)
{
    ::mkdir(point.c_str(), 0755);
    ASSERT_EQ(::mount("scoutly-test", point.c_str(), "tmpfs", 0, "mode=0755"), 0)
        << point << ": " << std::strerror(errno);
}

class DesktopVolumes : public WindowTest {
protected:
    void SetUp() override
    {
        if (!inPrivateNamespace())
            GTEST_SKIP() << "runs in a private mount namespace only (in_mount_namespace.sh)";
        WindowTest::SetUp();
    }
    void TearDown() override
    {
        platform::setDriveProbeTimeout(platform::DefaultProbeTimeout);
        WindowTest::TearDown();
    }
};
