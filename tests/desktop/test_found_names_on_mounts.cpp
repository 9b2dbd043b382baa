// What name mode found, on the file systems a drive may be: tmpfs, whose
// directory entries give each name its file's own inode number, and
// overlayfs and FUSE (bindfs), whose entries need not. On each, the files
// found are carried by a copy as they are, none refused for a number its
// entry gave, and a file replaced since is refused; where the entries
// cannot be trusted, each found name is looked at once, and where they can,
// not at all. Mounted in a private mount namespace (in_mount_namespace.sh).

#include "actions/actions.h"
#include "app/scoutly.h"
#include "platform/drive/dos_drives.h"
#include "platform/drive/sys_calls.h"
#include "support/window_test.h"

#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

enum class Kind { Tmpfs, Overlay, Fuse };

// Enough files that what each costs stands out from what a search costs.
constexpr int ManyFiles = 40;

struct MountCase {
    const char* name;
    Kind kind;
    bool entriesTrusted;  // the walk takes the identities from the entries
};

void PrintTo(const MountCase& c, std::ostream* out)
{
    *out << c.name;
}

// A file system of one kind at a point, with the files of the test in it,
// unmounted at the end (the namespace takes a FUSE daemon with it).
class TestMount {
public:
    TestMount(Kind kind, const std::string& base) : m_point(base + "/point")
    {
        const std::string layers = base + "/layers";
        std::filesystem::create_directories(m_point);
        std::filesystem::create_directories(layers);
        // Every kind lies on a tmpfs of its own, the layers and the source
        // of the mirror too.
        if (::mount("scoutly-test", layers.c_str(), "tmpfs", 0, "mode=0755") != 0)
            return;
        m_layers = layers;
        std::filesystem::create_directories(layers + "/files");
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            std::ofstream(layers + "/files/" + name) << "found " << name;
        std::filesystem::create_symlink("a.txt", layers + "/files/link.txt");
        for (int i = 0; i < ManyFiles; ++i)
            std::ofstream(layers + "/files/many" + std::to_string(i) + ".dat") << i;
        switch (kind) {
            case Kind::Tmpfs:
                m_mounted =
                    ::mount((layers + "/files").c_str(), m_point.c_str(), nullptr, MS_BIND, nullptr) == 0;
                break;
            case Kind::Overlay: {
                std::filesystem::create_directories(layers + "/upper");
                std::filesystem::create_directories(layers + "/work");
                const std::string options =
                    "lowerdir=" + layers + "/files,upperdir=" + layers + "/upper,workdir=" + layers + "/work";
                m_mounted = ::mount("overlay", m_point.c_str(), "overlay", 0, options.c_str()) == 0;
                break;
            }
            case Kind::Fuse:
                m_mounted =
                    std::system(
                        ("bindfs --no-allow-other '" + layers + "/files' '" + m_point + "' 2>&1").c_str()) ==
                    0;
                break;
        }
    }
    ~TestMount()
    {
        if (m_mounted)
            ::umount2(m_point.c_str(), MNT_DETACH);
        if (!m_layers.empty())
            ::umount2(m_layers.c_str(), MNT_DETACH);
    }
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;

    bool mounted() const { return m_mounted; }
    std::string path(const std::string& name) const { return m_point + "/" + name; }
    const std::string& point() const { return m_point; }

private:
    std::string m_point;
    std::string m_layers;
    bool m_mounted = false;
};

class FoundNamesOnMounts : public WindowTest, public testing::WithParamInterface<MountCase> {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("SCOUTLY_PRIVATE_MOUNTS"))
            GTEST_SKIP() << "runs in a private mount namespace only (in_mount_namespace.sh)";
        WindowTest::SetUp();
    }
};

// Whether every entry of a directory gives the inode number that a stat of
// its name (following no link) gives.
bool entriesGiveTheirFilesNumbers(const std::string& directory)
{
    DIR* dir = ::opendir(directory.c_str());
    if (!dir)
        return false;
    bool all = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            st.st_ino != entry->d_ino)
            all = false;
    }
    ::closedir(dir);
    return all;
}

// What a copy of every entry of List1 carries, as URIs.
QList<QUrl> carried(Scoutly& w)
{
    for (int i = 0; i < w.List1.listCount(); ++i)
        w.List1.setSelected(i, true);
    const std::unique_ptr<QMimeData> data = FoundFilesData(w);
    return data ? data->urls() : QList<QUrl>{};
}

TEST_P(FoundNamesOnMounts, TheFilesFoundAreCarriedAndAReplacedOneIsNot)
{
    const MountCase& c = GetParam();
    const ScopedThreads oneThread(1);
    const TestMount mount(c.kind, tree.root());
    if (!mount.mounted())
        GTEST_SKIP() << c.name << " cannot be mounted here";
    platform::DriveTable::instance().setDrives({{'c', mount.point()}});
    const auto uri = [&](const char* name) {
        return QUrl::fromLocalFile(QString::fromStdString(mount.path(name)));
    };

    Scoutly w;
    platform::sys::resetCounts();
    w.SpecTB.setText(QStringLiteral("*.DAT"));
    w.FindBut.click();
    ASSERT_EQ(w.List1.listCount(), ManyFiles);
    const long stats = platform::sys::callCount(platform::sys::Call::Stat);
    if (c.entriesTrusted) {
        EXPECT_LT(stats, 10) << "nothing asked of the system for each name";
    } else if (stats < ManyFiles) {
        // Its first name's entry agreed with a stat of it, and its entries
        // were taken from then on: rightly only where every entry gives
        // the number a stat gives.
        EXPECT_LT(stats, 10) << "each found name or none looked at";
        EXPECT_TRUE(entriesGiveTheirFilesNumbers(mount.point()))
            << "entries taken at their word that are wrong";
    }

    w.SpecTB.setText(QStringLiteral("*.TXT"));
    w.FindBut.click();
    ASSERT_EQ(w.List1.listCount(), 4);

    EXPECT_EQ(carried(w), (QList<QUrl>{uri("a.txt"), uri("b.txt"), uri("c.txt"), uri("link.txt")}))
        << "no file refused for the number its entry gave";

    // Another file under b.txt's name (the found one kept, so that its
    // number is not given again), and a link where c.txt was.
    std::filesystem::rename(mount.path("b.txt"), mount.path("b.kept"));
    std::ofstream(mount.path("b.txt")) << "another file";
    std::filesystem::remove(mount.path("c.txt"));
    std::filesystem::create_symlink("a.txt", mount.path("c.txt"));
    EXPECT_EQ(carried(w), (QList<QUrl>{uri("a.txt"), uri("link.txt")}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, FoundNamesOnMounts,
                         testing::Values(MountCase{"Tmpfs", Kind::Tmpfs, true},
                                         MountCase{"Overlay", Kind::Overlay, false},
                                         MountCase{"Fuse", Kind::Fuse, false}),
                         [](const testing::TestParamInfo<MountCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
