#include "platform/drive/mount_table.h"

#include <gtest/gtest.h>

#include <sys/sysmacros.h>

#include <string>
#include <vector>

namespace {

using platform::Mount;

// A mount table as /proc/self/mountinfo writes it: a blank in a mount point
// as "\040", optional fields before the "-", a line that is not one.
constexpr const char* Table =
    "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "35 21 0:31 / /media rw shared:5 master:2 - tmpfs tmpfs rw\n"
    "36 35 0:44 / /media/my\\040share rw,nosuid - fuse.bindfs bindfs rw,user_id=0\n"
    "37 36 0:45 / /media/my\\040share/inner rw - tmpfs tmpfs rw\n"
    "38 21 0:46 /export /srv/nfs rw - nfs4 server:/export rw\n"
    "not a line of the table\n"
    "39 21 0:47 / /media rw - tmpfs tmpfs rw\n";

TEST(MountTable, ReadsEveryMountWithItsDeviceItsPointAndItsType)
{
    const std::vector<Mount> mounts = platform::parseMountInfo(Table);
    ASSERT_EQ(mounts.size(), 6u);
    EXPECT_EQ(mounts[2].id, 36);
    EXPECT_EQ(mounts[2].device, makedev(0, 44));
    EXPECT_EQ(mounts[2].point, "/media/my share");
    EXPECT_EQ(mounts[2].type, "fuse.bindfs");
    EXPECT_EQ(mounts[1].type, "tmpfs");  // after its optional fields
    EXPECT_EQ(mounts[4].point, "/srv/nfs");
    // The last made at a point is the one found there.
    EXPECT_EQ(platform::mountAt(mounts, "/media")->id, 39);
    EXPECT_EQ(platform::mountAt(mounts, "/media/nothing"), nullptr);
}

TEST(MountTable, TellsTheFileSystemsThatCanStopAnswering)
{
    for (const char* type : {"fuse", "fuseblk", "fuse.bindfs", "fuse.sshfs", "nfs", "nfs4", "cifs", "smb3",
                             "9p", "ceph", "virtiofs"}) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(platform::canStopAnswering(type));
    }
    for (const char* type : {"ext4", "btrfs", "xfs", "vfat", "exfat", "ntfs3", "iso9660", "tmpfs", "overlay",
                             "proc", "fusectl"}) {
        SCOPED_TRACE(type);
        EXPECT_FALSE(platform::canStopAnswering(type));
    }
}

// A lookup waits on every mount it passes through, not only on the one it
// ends on: a local mount below a share is reached through the share.
TEST(MountTable, FindsTheMountThatCanStopAnsweringOnTheWayToAPath)
{
    const std::vector<Mount> mounts = platform::parseMountInfo(Table);
    struct Case {
        const char* path;
        const char* mountPoint;  // nullptr: none on the way
    };
    const Case cases[] = {
        {"/media/my share", "/media/my share"},
        {"/media/my share/docs/a.txt", "/media/my share"},
        {"/media/my share/inner/x", "/media/my share"},
        {"/media/my shareholder", nullptr},
        {"/media", nullptr},
        {"/srv/nfs/projects", "/srv/nfs"},
        {"/home/ann", nullptr},
        {"relative/path", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Mount* const mount = platform::mountThatCanStopAnswering(mounts, c.path);
        if (c.mountPoint)
            EXPECT_EQ(mount ? mount->point : std::string("none"), c.mountPoint);
        else
            EXPECT_EQ(mount, nullptr);
    }
}

}  // namespace
