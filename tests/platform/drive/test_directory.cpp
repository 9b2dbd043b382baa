#include "platform/drive/directory.h"
#include "platform/drive/directory_listing.h"
#include "platform/drive/dos_drives.h"
#include "platform/drive/file_access.h"
#include "platform/drive/file_error.h"
#include "platform/drive/sys_calls.h"
#include "support/file_errors.h"
#include "support/special_files.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace platform;
using platform::sys::Call;

namespace {

std::vector<std::string> namesOf(FileEnumeration& files)
{
    std::vector<std::string> names;
    for (QString name = files.next(); !name.isEmpty(); name = files.next())
        names.push_back(name.toStdString());
    return names;
}

std::vector<std::string> enumerate(const QString& dosDirectory, const QString& wildcard)
{
    FileEnumeration files(dosDirectory, wildcard);
    return namesOf(files);
}

std::vector<std::string> subdirectoriesOf(const QString& dosDirectory)
{
    std::vector<std::string> paths;
    for (const QString& path : listSubdirectories(dosDirectory))
        paths.push_back(path.toStdString());
    return paths;
}

class DirectoryTest : public testing::Test {
protected:
    void SetUp() override { tree.mapAsDrive('c'); }
    void TearDown() override
    {
        sys::disarm();
        DriveTable::instance().setDrives({{'c', "/"}});
    }

    TempTree tree;
};

TEST_F(DirectoryTest, ListsFilesSortedWithoutRegardToCase)
{
    const struct {
        const char* label;
        std::vector<std::string> files;
        QString wildcard;
        std::vector<std::string> expected;
    } cases[] = {
        {"ascii",
         {"b.txt", "A.txt", "c.TXT", "_x", "a.doc", "README", "readme"},
         "*.*",
         {"_x", "a.doc", "A.txt", "b.txt", "c.TXT", "README", "readme"}},
        {"mixed",
         {"z.txt", "\xC3\x84.txt", "b.txt",
          "\xC3\xA4"
          "2.txt",
          "B.TXT"},
         "*.*",
         {"B.TXT", "b.txt", "z.txt", "\xC3\x84.txt",
          "\xC3\xA4"
          "2.txt"}},
        {"prefixes",
         {"abcdefghij", "abc", "AB", "abcdefghiJ", "ab", "ABCDEFGHIJ", "abcdefghi", "xY", "Xy"},
         "*",
         {"AB", "ab", "abc", "abcdefghi", "ABCDEFGHIJ", "abcdefghiJ", "abcdefghij", "Xy", "xY"}},
        {"pattern", {"a.txt", "b.TXT", "c.doc", "dtxt", "e.txt.bak"}, "*.TXT", {"a.txt", "b.TXT"}},
        {"emptyWildcard", {"x", "y.z"}, "", {"x", "y.z"}},
        {"nothingMatches", {"x", "y.z"}, "*.none", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        tree.dirs({c.label});
        for (const std::string& file : c.files)
            tree.file(std::string(c.label) + "/" + file, "x");
        const QString dir = QStringLiteral("C:\\") + c.label;
        EXPECT_EQ(enumerate(dir, c.wildcard), c.expected);
        EXPECT_EQ(FileEnumeration(dir, c.wildcard).count(), static_cast<int>(c.expected.size()));
    }
}

TEST_F(DirectoryTest, ListsOnlyOrdinaryFiles)
{
    tree.files({"plain.txt", ".hidden.txt", "target.dat", ".secret"});
    tree.dirs({"sub.txt", ".hid.txt"});
    tree.symlink("target.dat", "link.txt");
    tree.symlink(".secret", "tohidden.txt");
    tree.symlink("sub.txt", "dirlink.txt");
    tree.symlink("nowhere", "dead.txt");
    tree.symlink("loop.txt", "loop.txt");
    ASSERT_TRUE(makeFifo(tree.host("fifo.txt"))) << std::strerror(errno);
    ASSERT_TRUE(makeSocket(tree.host("sock.txt"))) << std::strerror(errno);

    EXPECT_EQ(enumerate("C:\\", "*.*"),
              (std::vector<std::string>{"link.txt", "plain.txt", "target.dat", "tohidden.txt"}));
    EXPECT_EQ(subdirectoriesOf("C:\\"), std::vector<std::string>{"C:\\sub.txt"});
}

TEST_F(DirectoryTest, ListsOnlyRealSubdirectoriesOfTheSameDrive)
{
    tree.dirs({"Zeta", "alpha", "Beta", ".hidden", "other", "sub/inner"});
    tree.files({"file", "sub/file"});
    tree.symlink("alpha", "alink");
    DriveTable::instance().setDrives({{'c', tree.root()}, {'d', tree.host("other")}});

    EXPECT_EQ(subdirectoriesOf("c:\\"),
              (std::vector<std::string>{"C:\\alpha", "C:\\Beta", "C:\\sub", "C:\\Zeta"}));
    EXPECT_EQ(subdirectoriesOf("c:\\sub\\"), std::vector<std::string>{"C:\\sub\\inner"});
    EXPECT_EQ(subdirectoriesOf("C:\\sub\\inner"), std::vector<std::string>{});
}

TEST_F(DirectoryTest, LeavesOutDirectoriesTheUserMayNotReadAndEnter)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    tree.dirs({"open", "locked", "readonly", "enteronly"});
    ASSERT_EQ(::chmod(tree.host("locked").c_str(), 0), 0);
    ASSERT_EQ(::chmod(tree.host("readonly").c_str(), 0400), 0);
    ASSERT_EQ(::chmod(tree.host("enteronly").c_str(), 0100), 0);
    EXPECT_EQ(subdirectoriesOf("C:\\"), std::vector<std::string>{"C:\\open"});
}

TEST_F(DirectoryTest, AnAccessRefusalLeavesTheDirectoryOutAndOtherFailuresAreErrors)
{
    tree.dirs({"only"});
    if (!tree.askSystemAboutAccess("only"))
        GTEST_SKIP() << "a folder whose mode lets the user in is not asked about; only root is let into one "
                        "whose mode does not";
    {
        const sys::ScopedFault fault({Call::Access, 1, EACCES});
        EXPECT_EQ(subdirectoriesOf("C:\\"), std::vector<std::string>{});
    }
    {
        const sys::ScopedFault fault({Call::Access, 1, EIO});
        EXPECT_EQ(errorOf([] { listSubdirectories("C:\\"); }), 57);
    }
    EXPECT_EQ(subdirectoriesOf("C:\\"), std::vector<std::string>{"C:\\only"});
}

// Whether the user may read and enter a folder is asked of the system only
// where the folder's mode does not say so by itself: an access list or a
// privilege may still let the user in, and such a folder is entered.
TEST_F(DirectoryTest, TheSystemIsAskedAboutAFolderOnlyWhereItsModeDoesNotLetTheUserIn)
{
    tree.dirs({"open", "also/below", "shut"});
    sys::resetCounts();
    EXPECT_EQ(subdirectoriesOf("C:\\"), (std::vector<std::string>{"C:\\also", "C:\\open", "C:\\shut"}));
    EXPECT_EQ(subdirectoriesOf("C:\\also"), std::vector<std::string>{"C:\\also\\below"});
    EXPECT_EQ(sys::callCount(Call::Access), 0) << "asked about folders whose mode lets the user in";
    if (!tree.askSystemAboutAccess("shut"))
        GTEST_SKIP() << "only root is let into a folder whose mode does not let the user in";
    sys::resetCounts();
    EXPECT_EQ(subdirectoriesOf("C:\\"), (std::vector<std::string>{"C:\\also", "C:\\open", "C:\\shut"}));
    EXPECT_EQ(sys::callCount(Call::Access), 1) << "the one folder whose mode does not say";
}

// A directory list judges its subdirectories by a look at their names, not
// by opening each: whatever it shows, a walk enters, and whatever a walk
// leaves out, it does not show.
TEST_F(DirectoryTest, WhatADirectoryListShowsIsWhatAWalkEnters)
{
    tree.dirs({"plain", "other/drive", "closed"});
    tree.files({"file.txt"});
    tree.symlink("plain", "link");
    tree.symlink("missing", "dangling");
    // As root, a folder whose mode lets nobody in, which root may enter.
    tree.askSystemAboutAccess("closed");
    DriveTable::instance().setDrives({{'c', tree.root()}, {'d', tree.host("other/drive")}, {'e', "/"}});
    for (const QString& path :
         {QStringLiteral("C:\\"), QStringLiteral("C:\\other"), QStringLiteral("E:\\")}) {
        const DirectoryListing listing(Directory::open(path));
        for (const Subdirectory& subdirectory : listing.subdirectories()) {
            SCOPED_TRACE(subdirectory.dosPath().toStdString());
            EXPECT_EQ(subdirectory.mayBeEntered(), subdirectory.open() != nullptr);
        }
    }
    EXPECT_EQ(subdirectoriesOf("C:\\"), (std::vector<std::string>{"C:\\closed", "C:\\other", "C:\\plain"}));
    EXPECT_EQ(subdirectoriesOf("C:\\other"), std::vector<std::string>{}) << "another drive's root";
}

TEST_F(DirectoryTest, LeavesOutPseudoFileSystemsByWhatTheyAreNotByTheirPath)
{
    // The root of the system, once as itself and once through a link: the
    // pseudo file systems below it are known by their type either way.
    tree.symlink("/", "rootlink");
    for (const std::string& root : {std::string("/"), tree.host("rootlink")}) {
        SCOPED_TRACE(root);
        DriveTable::instance().setDrives({{'c', root}});
        const std::vector<std::string> listed = subdirectoriesOf("C:\\");
        for (const char* pseudo : {"C:\\proc", "C:\\sys", "C:\\dev"})
            EXPECT_EQ(std::count(listed.begin(), listed.end(), pseudo), 0) << pseudo;
        EXPECT_EQ(std::count(listed.begin(), listed.end(), "C:\\etc"), 1);
    }
}

// The type of the file system mounted at a host directory, as this
// machine's mount table names it; empty when nothing is mounted there.
std::string mountedType(const std::string& mountPoint)
{
    std::ifstream in("/proc/self/mountinfo");
    std::string type;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        const size_t dash = line.find(" - ");
        if (point == mountPoint && dash != std::string::npos)
            type = line.substr(dash + 3, line.find(' ', dash + 3) - dash - 3);  // the last mount wins
    }
    return type;
}

// Below /dev, where the device file system itself tells the type tmpfs
// does: the shared-memory tmpfs is a folder like any other, the terminals'
// devpts and the other kernel file systems are not entered.
TEST_F(DirectoryTest, EntersOrdinaryMountsAndNotTheKernelsOwn)
{
    const struct {
        const char* name;
        const char* type;
        bool entered;
    } mounts[] = {
        {"shm", "tmpfs", true},
        {"pts", "devpts", false},
        {"mqueue", "mqueue", false},
        {"hugepages", "hugetlbfs", false},
    };
    DriveTable::instance().setDrives({{'c', "/dev"}});
    const std::vector<std::string> listed = subdirectoriesOf("C:\\");
    int checked = 0;
    for (const auto& mount : mounts) {
        SCOPED_TRACE(mount.name);
        if (mountedType(std::string("/dev/") + mount.name) != mount.type)
            continue;  // not mounted so on this machine
        ++checked;
        const std::string path = std::string("C:\\") + mount.name;
        EXPECT_EQ(std::count(listed.begin(), listed.end(), path), mount.entered ? 1 : 0);
    }
    if (checked == 0)
        GTEST_SKIP() << "none of the mounts is below /dev here";
}

// A listing is one read of its directory: its files and subdirectories are
// what the directory held at that moment, whatever changes after, and the
// next read shows the changes.
TEST_F(DirectoryTest, OneReadGivesFilesAndSubdirectoriesAndEveryReadIsAfresh)
{
    tree.dirs({"a/x", "a/Y"});
    tree.files({"a/f.txt"});
    const auto subdirectoriesIn = [](const DirectoryListing& listing) {
        std::vector<std::string> paths;
        for (const Subdirectory& subdirectory : listing.subdirectories())
            paths.push_back(subdirectory.dosPath().toStdString());
        return paths;
    };

    const DirectoryListing listing(Directory::open("c:\\a\\"));
    tree.files({"a/later.txt"});
    tree.dirs({"a/new"});
    std::filesystem::remove(tree.host("a/x"));
    FileEnumeration files(listing, "*.*");
    EXPECT_EQ(namesOf(files), std::vector<std::string>{"f.txt"});
    EXPECT_EQ(subdirectoriesIn(listing), (std::vector<std::string>{"C:\\a\\x", "C:\\a\\Y"}));

    const DirectoryListing again(Directory::open("C:\\a"));
    FileEnumeration filesAgain(again, "*.*");
    EXPECT_EQ(namesOf(filesAgain), (std::vector<std::string>{"f.txt", "later.txt"}));
    EXPECT_EQ(subdirectoriesIn(again), (std::vector<std::string>{"C:\\a\\new", "C:\\a\\Y"}));

    // Read again through the very directory read before: from its start.
    const DirectoryListing third(again.directory());
    FileEnumeration filesThird(third, "*.*");
    EXPECT_EQ(namesOf(filesThird), (std::vector<std::string>{"f.txt", "later.txt"}));
    EXPECT_EQ(subdirectoriesIn(third), (std::vector<std::string>{"C:\\a\\new", "C:\\a\\Y"}));
}

// Between a listing and the opening of a subdirectory the disk changes: what
// is no longer a directory there, or is one the walk must not enter, is left
// out, and what is still there is opened relative to its parent.
TEST_F(DirectoryTest, SubdirectoriesAreCheckedWhenTheyAreOpened)
{
    tree.dirs({"a/keep", "a/gone", "a/drive", "a/swapped", "a/filed", "outside/secret"});
    DriveTable::instance().setDrives({{'c', tree.root()}, {'d', tree.host("a/drive")}});
    const DirectoryListing listing(Directory::open("C:\\a"));
    std::filesystem::remove(tree.host("a/gone"));
    std::filesystem::remove(tree.host("a/swapped"));
    tree.symlink(tree.host("outside"), "a/swapped");
    std::filesystem::remove(tree.host("a/filed"));
    tree.files({"a/filed"});

    std::vector<std::string> opened;
    for (const Subdirectory& subdirectory : listing.subdirectories()) {
        if (const std::shared_ptr<const Directory> directory = subdirectory.open()) {
            opened.push_back(directory->dosPath().toStdString());
            struct stat st;
            ASSERT_EQ(::stat(tree.host("a/keep").c_str(), &st), 0);
            EXPECT_EQ(directory->identity(), identityOf(st));
        }
    }
    EXPECT_EQ(opened, std::vector<std::string>{"C:\\a\\keep"});
}

// A directory is opened from its drive's root without following a link on
// the way, so a link swapped in above a directory leads nowhere.
TEST_F(DirectoryTest, OpensAPathOnlyThroughRealDirectoriesOfTheDrive)
{
    tree.dirs({"real/inner", "outside/inner"});
    tree.files({"real/inner/f.txt", "outside/inner/f.txt"});
    tree.symlink(tree.host("outside"), "link");
    tree.symlink("real", "relative");
    // With openat2, and one name at a time where the kernel has none (the
    // second call is the openat2 after the drive's own directory).
    for (const bool withOpenat2 : {true, false}) {
        SCOPED_TRACE(withOpenat2 ? "openat2" : "one name at a time");
        const auto withoutOpenat2 = [&] {
            if (!withOpenat2)
                sys::arm({Call::OpenDirectory, 2, ENOSYS});
        };
        withoutOpenat2();
        EXPECT_EQ(Directory::open("C:\\real\\inner")->dosPath(), "C:\\real\\inner");
        withoutOpenat2();
        EXPECT_EQ(fileLen("C:\\real\\inner\\f.txt"), 0);
        for (const char* path : {"C:\\link", "C:\\link\\inner", "C:\\relative\\inner"}) {
            SCOPED_TRACE(path);
            withoutOpenat2();
            EXPECT_EQ(errorOf([&] { Directory::open(path); }), 76);
            withoutOpenat2();
            EXPECT_EQ(errorOf([&] { fileLen(QString::fromLatin1(path) + "\\f.txt"); }), 76);
        }
        sys::disarm();
    }
    // The drive's own directory may be a link: that is the user's choice.
    DriveTable::instance().setDrives({{'c', tree.host("link")}});
    EXPECT_EQ(subdirectoriesOf("C:\\"), std::vector<std::string>{"C:\\inner"});
}

// Where openat2 itself is refused, as a kernel without it or a sandbox
// refuses it (with ENOSYS or EPERM), every lookup is made one name at a
// time, and still never through a link: a path that leads through real
// directories opens, one through a link is not there.
TEST_F(DirectoryTest, WhereOpenat2IsRefusedAPathIsOpenedOneNameAtATime)
{
    tree.dirs({"real/inner/deeper", "outside/inner"});
    tree.files({"real/inner/deeper/f.txt", "outside/inner/f.txt"});
    tree.symlink(tree.host("outside"), "link");
    tree.symlink("real", "relative");
    tree.symlink(tree.host("outside/inner"), "real/linked");
    for (const int err : {ENOSYS, EPERM}) {
        SCOPED_TRACE(std::strerror(err));
        const sys::ScopedFault refused(sys::FaultPlan::fromNthOn(Call::Openat2, 1, err));
        EXPECT_EQ(Directory::open("C:\\real\\inner\\deeper")->dosPath(), "C:\\real\\inner\\deeper");
        EXPECT_EQ(fileLen("C:\\real\\inner\\deeper\\f.txt"), 0);
        EXPECT_EQ(subdirectoriesOf("C:\\real\\inner"), std::vector<std::string>{"C:\\real\\inner\\deeper"});
        for (const char* path : {"C:\\link", "C:\\link\\inner", "C:\\relative\\inner", "C:\\real\\linked"}) {
            SCOPED_TRACE(path);
            EXPECT_EQ(errorOf([&] { Directory::open(path); }), 76);
            EXPECT_EQ(errorOf([&] { fileLen(QString::fromLatin1(path) + "\\f.txt"); }), 76);
        }
        EXPECT_GT(sys::callCount(Call::Openat2), 0) << "openat2 was not asked";
    }
}

// EPERM is also what a lookup itself may be answered, by a file system or a
// security module that refuses to open that directory: where openat2 still
// works for the directory the lookup began in, the refusal is the path's,
// and it is reported as such, not got round one name at a time.
TEST_F(DirectoryTest, APathRefusedWithEpermIsNotTakenForARefusedCall)
{
    tree.dirs({"a/kept/inner"});
    const sys::ScopedFault refused({Call::Openat2, 0, EPERM, "kept"});
    EXPECT_EQ(errorOf([&] { Directory::open("C:\\a\\kept"); }), 70);
    EXPECT_EQ(Directory::open("C:\\a")->dosPath(), "C:\\a");
}

// A subdirectory is opened without crossing into another mount first, so
// that a mount point is judged before its file system is asked anything;
// where openat2 is refused, it is opened as before, still never through a
// link.
TEST_F(DirectoryTest, WhereOpenat2IsRefusedASubdirectoryIsOpenedAsBeforeAndNeverThroughALink)
{
    tree.dirs({"a/real", "a/swapped"});
    const DirectoryListing listing(Directory::open("C:\\a"));
    // A link in the place of a directory listed a moment ago.
    std::filesystem::remove(tree.host("a/swapped"));
    tree.symlink(tree.host("a/real"), "a/swapped");
    ASSERT_EQ(listing.subdirectoryCount(), 2u);
    for (const int err : {ENOSYS, EPERM}) {
        for (const Subdirectory& subdirectory : listing.subdirectories()) {
            SCOPED_TRACE(std::string(std::strerror(err)) + ", " + subdirectory.hostName);
            const sys::ScopedFault refused(sys::FaultPlan::fromNthOn(Call::Openat2, 1, err));
            const std::shared_ptr<const Directory> opened = subdirectory.open();
            EXPECT_GT(sys::callCount(Call::Openat2), 0) << "openat2 was not asked";
            EXPECT_EQ(opened != nullptr, subdirectory.hostName == "real");
        }
    }
}

TEST_F(DirectoryTest, ReadsDirectoriesLargerThanOneBuffer)
{
    const std::string padding(90, 'n');
    std::vector<std::string> expected;
    tree.dirs({"big/d1", "big/D2"});
    for (int i = 2999; i >= 0; --i) {
        const std::string name = "f" + std::to_string(10000 + i) + padding + ".txt";
        tree.file("big/" + name, "");
        expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(enumerate("C:\\big", "F1*.TXT"), expected);
    EXPECT_EQ(subdirectoriesOf("C:\\big"), (std::vector<std::string>{"C:\\big\\d1", "C:\\big\\D2"}));
}

TEST_F(DirectoryTest, EveryListedNameLeadsBackToItsFile)
{
    const std::vector<std::string> names = {
        "caf\xE9", "a\\b", "\xEF\x81\x9C", "\xC3\x84pfel", "\xF0\x9F\x98\x80", "\xED\xA0\x80", "x\x80y"};
    tree.dirs({"odd"});
    for (size_t i = 0; i < names.size(); ++i) {
        tree.file("odd/" + names[i], std::string(i + 1, '*'));
        tree.dirs({"odd/" + names[i] + ".d"});
    }
    FileEnumeration files("C:\\odd", "*");
    ASSERT_EQ(files.count(), static_cast<int>(names.size()));
    for (QString name = files.next(); !name.isEmpty(); name = files.next()) {
        const QString path = QStringLiteral("C:\\odd\\") + name;
        const std::string host = DriveTable::instance().toHost(path);
        SCOPED_TRACE(host);
        ASSERT_EQ(host.rfind(tree.host("odd/"), 0), 0u);
        const auto it = std::find(names.begin(), names.end(), host.substr(tree.host("odd/").size()));
        ASSERT_NE(it, names.end());
        EXPECT_EQ(fileLen(path), static_cast<int64_t>(it - names.begin()) + 1);
    }
    const QStringList subdirectories = listSubdirectories("C:\\odd");
    ASSERT_EQ(subdirectories.size(), static_cast<qsizetype>(names.size()));
    for (const QString& subdirectory : subdirectories)
        EXPECT_NO_THROW(Directory::open(subdirectory)) << subdirectory.toStdString();
}

TEST_F(DirectoryTest, FailuresCarryTheirNumbers)
{
    tree.dirs({"present", "drive"});
    tree.files({"file.txt"});
    DriveTable::instance().setDrives({{'c', tree.root()},
                                      {'d', tree.host("missing")},
                                      {'e', tree.host("file.txt")},
                                      {'f', tree.host("drive")}});
    std::filesystem::remove(tree.host("drive"));  // the drive goes away after mapping

    const struct {
        QString dir;
        int16_t number;
    } cases[] = {
        {"D:\\", 71},     {"D:\\sub", 71},     {"E:\\", 71},         {"F:\\", 71},
        {"C:\\gone", 76}, {"C:\\gone\\x", 76}, {"C:\\file.txt", 76}, {"C:\\file.txt\\x", 76},
        {"Q:\\", 68},     {"C:\\..", 76},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir.toStdString());
        EXPECT_EQ(errorOf([&] { FileEnumeration(c.dir, "*.*"); }), c.number);
        EXPECT_EQ(errorOf([&] { listSubdirectories(c.dir); }), c.number);
        EXPECT_EQ(errorOf([&] { Directory::open(c.dir); }), c.number);
    }
    EXPECT_EQ(errorOf([] { Directory::open("C:\\present"); }), std::nullopt);
    EXPECT_EQ(errorOf([] { Directory::open("c:"); }), std::nullopt);
}

}  // namespace
