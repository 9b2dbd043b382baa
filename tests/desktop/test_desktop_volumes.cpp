// The desktop's volumes as drives, and a share whose server has gone, with
// mounts made in a private mount namespace (in_mount_namespace.sh): tmpfs
// where today's rule finds volumes, and FUSE file systems (bindfs) below
// the home directory, which GIO's volume monitor shows as the desktop does.

#include "app/scoutly.h"
#include "platform/drive/dos_drives.h"
#include "platform/drive/drive_probe.h"
#include "support/window_test.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool inPrivateNamespace()
{
    return qEnvironmentVariableIsSet("SCOUTLY_PRIVATE_MOUNTS");
}

std::string home()
{
    return qEnvironmentVariable("HOME").toStdString();
}

// A field of the mount tables, its "\040"-style escapes undone.
std::string unescaped(const std::string& field)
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

// The mount points that the rule of /media, /run/media and /mnt finds, read
// here from the mount table, sorted.
std::vector<std::string> ruleVolumes()
{
    std::ifstream in("/proc/self/mounts");
    std::vector<std::string> found;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, point, type;
        fields >> device >> point >> type;
        point = unescaped(point);
        for (const std::string parent : {"/media/", "/run/media/", "/mnt/"}) {
            if (point.size() > parent.size() && point.rfind(parent, 0) == 0 && type != "autofs")
                found.push_back(point);
        }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// A bindfs mount of one directory onto another: a FUSE file system whose
// daemon is a process of the test's, to stop as a server that has gone.
class FuseMirror {
public:
    FuseMirror(const std::string& source, const std::string& mountPoint) : m_point(mountPoint)
    {
        ::mkdir(source.c_str(), 0755);
        ::mkdir(mountPoint.c_str(), 0755);
        // bindfs returns once the file system is mounted and its daemon runs.
        const std::string command = "bindfs --no-allow-other '" + source + "' '" + mountPoint + "' 2>&1";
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

void mountTmpfs(const std::string& point)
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

TEST_F(DesktopVolumes, TheDesktopsVolumesAreDrivesAfterThoseOfTheMountPointsInTheOrderOfTheirPaths)
{
    // A stick where today's rule finds it; /media is the namespace's own.
    mountTmpfs("/media");
    mountTmpfs("/media/stick");
    // Two shares the desktop shows, mounted last one first.
    const FuseMirror zeta(home() + "/zeta-source", home() + "/zeta-share");
    const FuseMirror alpha(home() + "/alpha-source", home() + "/alpha-share");
    if (!zeta.mounted() || !alpha.mounted())
        GTEST_SKIP() << "bindfs could not mount a FUSE file system here";

    std::vector<std::string> expected{"/"};
    const std::vector<std::string> rule = ruleVolumes();
    ASSERT_NE(std::find(rule.begin(), rule.end(), "/media/stick"), rule.end());
    expected.insert(expected.end(), rule.begin(), rule.end());
    expected.push_back(alpha.path());
    expected.push_back(zeta.path());

    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE(time);
        const std::vector<platform::Drive> drives = platform::DriveTable::defaultDrives();
        std::vector<std::string> dirs;
        std::string letters;
        for (const platform::Drive& drive : drives) {
            dirs.push_back(drive.hostDir);
            letters += drive.letter;
        }
        // Other volumes the desktop shows on this machine, if any, stand
        // among the shares by their paths; the rule's come first as before.
        std::vector<std::string> known;
        std::copy_if(dirs.begin(), dirs.end(), std::back_inserter(known), [&](const std::string& dir) {
            return std::find(expected.begin(), expected.end(), dir) != expected.end();
        });
        EXPECT_EQ(known, expected);
        EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 1 + static_cast<long>(rule.size()),
                               dirs.begin()));
        EXPECT_EQ(letters.substr(0, 2), "cd");
        EXPECT_TRUE(std::is_sorted(dirs.begin() + 1 + static_cast<long>(rule.size()), dirs.end()));
    }

    // SCOUTLY_DRIVES still replaces the whole table.
    const ScopedDriveVariable variable(QByteArray("c=") + tree.root().c_str());
    ASSERT_EQ(platform::DriveTable::instance().drives().size(), 1u);
    EXPECT_EQ(platform::DriveTable::instance().drives().front().hostDir, tree.root());
}

TEST_F(DesktopVolumes, AShareWhoseServerHasGoneIsNotReadyRatherThanHangingTheWindow)
{
    tree.files({"local.txt"});
    FuseMirror share(home() + "/share-source", home() + "/share");
    if (!share.mounted())
        GTEST_SKIP() << "bindfs could not mount a FUSE file system here";
    std::ofstream(home() + "/share-source/remote.txt") << "on the server";
    platform::DriveTable::instance().setDrives({{'c', tree.root()}, {'d', share.path()}});
    platform::setDriveProbeTimeout(std::chrono::milliseconds(300));

    Scoutly w;
    w.Drive1.setDrive(QStringLiteral("d:"));
    ASSERT_EQ(w.Dir1.path(), QStringLiteral("D:\\"));
    w.Drive1.setDrive(QStringLiteral("c:"));
    ASSERT_EQ(w.Dir1.path(), QStringLiteral("C:\\"));
    ASSERT_TRUE(boxes.calls().empty());

    share.stop();
    // Whatever waits for the server now, the window does not: each answer
    // comes within a few probe times (a hang would end the test at ctest's
    // time-out instead).
    QElapsedTimer clock;
    clock.start();
    w.Drive1.setDrive(QStringLiteral("d:"));
    EXPECT_EQ(boxTexts(boxes), QStringList{"Drive not ready."});
    EXPECT_EQ(w.Drive1.drive(), QStringLiteral("c:"));
    EXPECT_EQ(w.Dir1.path(), QStringLiteral("C:\\"));

    // A search over the drive says so too, and the local drive is searched.
    boxes.clear();
    w.DriveOpt.setValue(true);
    w.List2.setSelected(0, true);
    w.List2.setSelected(1, true);
    w.FindBut.click();
    EXPECT_EQ(boxTexts(boxes), QStringList{"Disk not ready. Check drive."});
    EXPECT_EQ(listEntries(w.List1), QStringList{"-->C:\\local.txt"});
    EXPECT_LT(clock.elapsed(), 10'000);

    // The server is back: so is the drive, as soon as the probe that has
    // waited for it since it stopped has its answer.
    share.resume();
    boxes.clear();
    w.PathOpt.setValue(true);
    w.Drive1.setDrive(QStringLiteral("d:"));
    EXPECT_TRUE(boxes.calls().empty());
    EXPECT_EQ(w.Dir1.path(), QStringLiteral("D:\\"));
}

}  // namespace
