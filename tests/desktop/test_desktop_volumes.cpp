// The desktop's volumes as drives, and a share whose server has gone, with
// mounts made in a private mount namespace (in_mount_namespace.sh): tmpfs
// where today's rule finds volumes, and FUSE file systems (bindfs) below
// the home directory, which GIO's volume monitor shows as the desktop does.

#include "app/scoutly.h"
#include "desktop_mounts.h"
#include "platform/drive/dos_drives.h"
#include "platform/drive/drive_probe.h"
#include "support/window_test.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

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
