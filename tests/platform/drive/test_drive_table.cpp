#include "platform/drive/dos_drives.h"
#include "platform/drive/file_error.h"
#include "support/file_errors.h"
#include "support/scoped_environment.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

using namespace platform;

namespace {

std::vector<std::pair<char, std::string>> pairsOf(const std::vector<Drive>& drives)
{
    std::vector<std::pair<char, std::string>> pairs;
    for (const Drive& drive : drives)
        pairs.emplace_back(drive.letter, drive.hostDir);
    return pairs;
}

struct ParseCase {
    const char* label;
    QString text;
    std::vector<std::pair<char, std::string>> drives;
    QStringList bad;
};

class DriveTableParse : public testing::TestWithParam<ParseCase> {};

TEST_P(DriveTableParse, KeepsTheGoodEntriesAndNamesTheBadOnes)
{
    const ParseCase& c = GetParam();
    const DriveTableText parsed = DriveTable::parse(c.text);
    EXPECT_EQ(pairsOf(parsed.drives), c.drives);
    EXPECT_EQ(parsed.badEntries, c.bad);
}

const ParseCase ParseCases[] = {
    {"Good", "a=/media/floppy;c=/;d=/srv/data", {{'a', "/media/floppy"}, {'c', "/"}, {'d', "/srv/data"}}, {}},
    {"LetterOrder", "e=/e;c=/c;d=/d", {{'c', "/c"}, {'d', "/d"}, {'e', "/e"}}, {}},
    {"UpperCaseLetter", "C=/x", {{'c', "/x"}}, {}},
    {"EmptyPairsIgnored", ";;c=/; ;", {{'c', "/"}}, {}},
    {"BlanksAroundEntries", " c = /srv ; d=/x", {{'c', "/srv"}, {'d', "/x"}}, {}},
    {"SeparatorsCleaned", "d=/srv//data/;e=/a/./b", {{'d', "/srv/data"}, {'e', "/a/b"}}, {}},
    {"NotALetter", "1=/x;c=/", {{'c', "/"}}, {"1=/x"}},
    {"TwoLetters", "cd=/x;c=/", {{'c', "/"}}, {"cd=/x"}},
    {"NoLetter", "=/x;c=/", {{'c', "/"}}, {"=/x"}},
    {"NonAsciiLetter", u"\u00E4=/x;c=/"_qs, {{'c', "/"}}, {u"\u00E4=/x"_qs}},
    {"RelativeDirectory", "c=home/ann;d=/", {{'d', "/"}}, {"c=home/ann"}},
    {"EmptyDirectory", "c=;d=/", {{'d', "/"}}, {"c="}},
    {"Duplicate", "c=/a;d=/d;C=/b", {{'c', "/a"}, {'d', "/d"}}, {"C=/b"}},
    {"DuplicateOfBadEntry", "c=rel;c=/b", {}, {"c=rel", "c=/b"}},
    {"NoEquals", "hello;c=/", {{'c', "/"}}, {"hello"}},
    {"AllBad", "x;y=;1=/", {}, {"x", "y=", "1=/"}},
    {"EscapedHostBytes", u"c=/caf\xDCE9"_qs, {{'c', "/caf\xE9"}}, {}},
};

INSTANTIATE_TEST_SUITE_P(Texts, DriveTableParse, testing::ValuesIn(ParseCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(DefaultDrives, PutsTheVolumesAfterCInOrderOfTheirMountPoints)
{
    const std::string mounts =
        "/dev/sda1 / ext4 rw 0 0\n"
        "proc /proc proc rw 0 0\n"
        "/dev/sdc1 /mnt/usb vfat rw 0 0\n"
        "/dev/sdb1 /media/ann/My\\040Disk vfat rw 0 0\n"
        "/dev/sdd1 /run/media/bob/CARD exfat rw 0 0\n"
        "/dev/sde1 /mnt ext4 rw 0 0\n"
        "/dev/sdf1 /srv/data ext4 rw 0 0\n"
        "/dev/sdc1 /mnt/usb vfat rw 0 0\n"
        "binfmt_misc /mnt/binfmt binfmt_misc rw 0 0\n"
        "/dev/sdg1 /media/x\\134y ext4 rw 0 0\n"
        "/dev/sdh1 /media/z\\04 ext4 rw 0 0\n"
        "tmpfs /mnt/ram tmpfs rw 0 0\n"
        "ann@host: /media/remote fuse.sshfs rw 0 0\n"
        "cgroup2 /media/cg cgroup2 rw 0 0\n"
        "garbage\n";
    const std::vector<std::pair<char, std::string>> expected = {
        {'c', "/"},           {'d', "/media/ann/My Disk"}, {'e', "/media/remote"},
        {'f', "/media/x\\y"}, {'g', "/media/z\\04"},  // not a whole escape: kept as it is
        {'h', "/mnt/ram"},    {'i', "/mnt/usb"},           {'j', "/run/media/bob/CARD"},
    };
    EXPECT_EQ(pairsOf(DriveTable::defaultDrivesFrom(mounts)), expected);
    EXPECT_EQ(pairsOf(DriveTable::defaultDrivesFrom("")),
              (std::vector<std::pair<char, std::string>>{{'c', "/"}}));
}

TEST(DefaultDrives, PutsTheDesktopsOwnVolumesAfterThoseOfTheMountPointsInOrderOfTheirPaths)
{
    const std::string mounts =
        "/dev/sda1 / ext4 rw 0 0\n"
        "/dev/sdc1 /mnt/usb vfat rw 0 0\n"
        "/dev/sdb1 /media/ann/STICK vfat rw 0 0\n";
    const struct {
        const char* name;
        std::vector<std::string> desktop;
        std::vector<std::pair<char, std::string>> expected;
    } cases[] = {
        {"none", {}, {{'c', "/"}, {'d', "/media/ann/STICK"}, {'e', "/mnt/usb"}}},
        {"a share and a stick the mount points also give, in any order",
         {"/run/user/1000/gvfs/smb-share:server=nas,share=music", "/media/ann/STICK", "/home/ann/sshfs-host"},
         {{'c', "/"},
          {'d', "/media/ann/STICK"},
          {'e', "/mnt/usb"},
          {'f', "/home/ann/sshfs-host"},
          {'g', "/run/user/1000/gvfs/smb-share:server=nas,share=music"}}},
        {"the root, a relative path, an empty one and a doubled one are no drives of their own",
         {"/", "", "relative/path", "/home/ann/share/", "/home/ann//share"},
         {{'c', "/"}, {'d', "/media/ann/STICK"}, {'e', "/mnt/usb"}, {'f', "/home/ann/share"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pairsOf(DriveTable::defaultDrivesFrom(mounts, c.desktop)), c.expected);
    }

    // Letters run out at Z.
    std::vector<std::string> many;
    for (char name = 'a'; name <= 'z'; ++name)
        many.push_back(std::string("/run/user/1000/gvfs/") + name);
    const std::vector<Drive> drives = DriveTable::defaultDrivesFrom(mounts, many);
    ASSERT_EQ(drives.size(), 24u);
    EXPECT_EQ(drives.back().letter, 'z');
    EXPECT_EQ(drives.back().hostDir, "/run/user/1000/gvfs/u");
}

// The program's table is global; each test sets what it needs and the
// table goes back to the one the tests run with.
class DriveTableTest : public testing::Test {
protected:
    void TearDown() override { DriveTable::instance().setDrives({{'c', "/"}}); }
    DriveTable& table = DriveTable::instance();
    TempTree tree;
};

TEST_F(DriveTableTest, LoadsFromTheEnvironmentKeepingTheBadEntries)
{
    tree.dirs({"d"});
    {
        const ScopedEnvironment drives("SCOUTLY_DRIVES",
                                       QByteArray("d=") + tree.host("d").c_str() + ";x=rel;;");
        table.loadFromEnvironment();
        EXPECT_EQ(pairsOf(table.drives()),
                  (std::vector<std::pair<char, std::string>>{{'d', tree.host("d")}}));
        EXPECT_EQ(table.badEntries(), QStringList{"x=rel"});
    }

    // With no good entry the default table is used, and the bad ones are still told.
    const ScopedEnvironment drives("SCOUTLY_DRIVES", "nothing");
    table.loadFromEnvironment();
    ASSERT_FALSE(table.drives().empty());
    EXPECT_EQ(table.drives().front().letter, 'c');
    EXPECT_EQ(table.drives().front().hostDir, "/");
    EXPECT_EQ(table.badEntries(), QStringList{"nothing"});
}

TEST_F(DriveTableTest, FindsDrivesInEitherCaseAndTellsReadiness)
{
    tree.dirs({"c"});
    tree.file("f", "x");
    table.setDrives({{'C', tree.host("c")}, {'d', tree.host("missing")}, {'e', tree.host("f")}});
    ASSERT_NE(table.find(QLatin1Char('c')), nullptr);
    EXPECT_EQ(table.find(QLatin1Char('C')), table.find(QLatin1Char('c')));
    EXPECT_EQ(table.find(QLatin1Char('c'))->letter, 'c');
    EXPECT_EQ(table.find(QLatin1Char('q')), nullptr);
    EXPECT_TRUE(table.isReady(QLatin1Char('c')));
    EXPECT_FALSE(table.isReady(QLatin1Char('D')));  // missing
    EXPECT_FALSE(table.isReady(QLatin1Char('e')));  // a file
    EXPECT_FALSE(table.isReady(QLatin1Char('q')));  // no such drive
}

struct HostCase {
    const char* label;
    QString dos;
    std::string relative;  // under drive C's directory
    QString backToDos;
};

class DriveTableMapping : public testing::TestWithParam<HostCase> {
protected:
    void SetUp() override { tree.mapAsDrive('c'); }
    void TearDown() override { DriveTable::instance().setDrives({{'c', "/"}}); }
    TempTree tree;
};

TEST_P(DriveTableMapping, MapsDosPathsToHostPathsAndBack)
{
    const HostCase& c = GetParam();
    const DriveTable& table = DriveTable::instance();
    const std::string host = tree.host(c.relative);
    EXPECT_EQ(table.toHost(c.dos), host);
    EXPECT_EQ(table.toHostUnchecked(c.dos), host);
    EXPECT_EQ(table.toDos(host), c.backToDos);
}

const HostCase HostCases[] = {
    {"DriveOnly", "C:", "", "C:\\"},
    {"Root", "c:\\", "", "C:\\"},
    {"Nested", "C:\\home\\ann", "home/ann", "C:\\home\\ann"},
    {"TrailingBackslash", "c:\\home\\ann\\", "home/ann", "C:\\home\\ann"},
    {"ForwardSlashes", "C:/home/ann", "home/ann", "C:\\home\\ann"},
    {"NonAscii", u"C:\\\u00C4pfel"_qs, "\xC3\x84pfel", u"C:\\\u00C4pfel"_qs},
    {"EscapedByte", u"C:\\caf\xDCE9"_qs, "caf\xE9", u"C:\\caf\xDCE9"_qs},
    {"HostBackslash",
     u"C:\\a\xF05C"
     "b"_qs,
     "a\\b",
     u"C:\\a\xF05C"
     "b"_qs},
    {"DotsInsideNames", "C:\\a..b\\.x", "a..b/.x", "C:\\a..b\\.x"},
};

INSTANTIATE_TEST_SUITE_P(Paths, DriveTableMapping, testing::ValuesIn(HostCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(DriveTableTest, RefusesPathsThatAreNotForwardLooking)
{
    tree.dirs({"c"});
    table.setDrives({{'c', tree.host("c")}, {'d', tree.host("missing")}});
    const struct {
        QString dos;
        int16_t number;
    } cases[] = {
        {"C:\\..", 76},
        {"C:\\a\\..\\b", 76},
        {"C:\\.\\a", 76},
        {"C:\\a\\\\b", 76},
        {"C:\\a\\\\", 76},
        {"C:a", 76},
        {"\\a", 76},
        {"", 76},
        {QStringLiteral("C:\\a") + QChar(u'\0'), 76},
        {"Q:\\x", 68},
        {"D:\\x", 71},
        {"d:", 71},
        {"D:\\..", 71},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dos.toStdString());
        EXPECT_EQ(errorOf([&] { table.toHost(c.dos); }), c.number);
        EXPECT_EQ(errorOf([&] { table.toHostUnchecked(c.dos); }),
                  c.number == 71 && !c.dos.contains("..") ? std::nullopt : std::optional<int16_t>(c.number));
    }
}

TEST_F(DriveTableTest, ToDosUsesTheLongestPrefixOnWholeNames)
{
    tree.dirs({"vol", "volume"});
    table.setDrives({{'c', "/"}, {'d', tree.host("vol")}});
    EXPECT_EQ(table.toDos(tree.host("vol")), "D:\\");
    EXPECT_EQ(table.toDos(tree.host("vol/x/y")), "D:\\x\\y");
    EXPECT_EQ(table.toDos(tree.host("volume/x")),
              table.toDos(tree.root()) + "\\volume\\x");  // on C, not D
    EXPECT_TRUE(table.toDos(tree.host("volume/x")).startsWith("C:\\"));
    EXPECT_EQ(table.toDos("relative/path"), QString());

    table.setDrives({{'d', tree.host("vol")}});
    EXPECT_EQ(table.toDos("/etc"), QString());
}

TEST_F(DriveTableTest, RemembersACurrentDirectoryPerDrive)
{
    tree.dirs({"c", "d"});
    table.setDrives({{'c', tree.host("c")}, {'d', tree.host("d")}});
    EXPECT_EQ(table.currentDirectory(QLatin1Char('c')), "C:\\");
    table.setCurrentDirectory("d:\\work\\");
    EXPECT_EQ(table.currentDirectory(QLatin1Char('D')), "D:\\work");
    EXPECT_EQ(table.currentDirectory(QLatin1Char('c')), "C:\\");
    table.setCurrentDirectory("q:\\nowhere");
    EXPECT_EQ(table.currentDirectory(QLatin1Char('q')), QString());

    table.setDrives({{'c', tree.host("c")}, {'d', tree.host("d")}});
    EXPECT_EQ(table.currentDirectory(QLatin1Char('d')), "D:\\");
}

TEST_F(DriveTableTest, StartsInTheWorkingDirectoryOrTheFirstRoot)
{
    char saved[PATH_MAX];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    tree.dirs({"c", "d/work/Sub"});
    table.setDrives({{'d', tree.host("d")}, {'e', tree.host("c")}});

    ASSERT_EQ(::chdir(tree.host("d/work/Sub").c_str()), 0);
    EXPECT_EQ(table.startDirectory(), "D:\\work\\Sub");
    ASSERT_EQ(::chdir(tree.root().c_str()), 0);
    EXPECT_EQ(table.startDirectory(), "D:\\");

    ASSERT_EQ(::chdir(saved), 0);
}

TEST_F(DriveTableTest, AFolderToStartInIsTheDirectoryOfItsRealPathOnTheDriveThatHoldsIt)
{
    char saved[PATH_MAX];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    tree.dirs({"c/docs/old", "c/mnt/d/data", "elsewhere"});
    tree.file("c/docs/letter.txt", "x");
    tree.symlink("docs/old", "c/old-link");
    table.setDrives({{'c', tree.host("c")}, {'d', tree.host("c/mnt/d")}});
    ASSERT_EQ(::chdir(tree.host("c/docs").c_str()), 0);

    const struct {
        const char* name;
        std::string folder;
        const char* dosPath;  // empty: refused with the error
        std::string error;
    } cases[] = {
        {"a folder", tree.host("c/docs"), "C:\\docs", ""},
        {"a drive's own directory", tree.host("c/mnt/d"), "D:\\", ""},
        {"a folder on the drive nested in another", tree.host("c/mnt/d/data"), "D:\\data", ""},
        {"relative to the working directory", "old", "C:\\docs\\old", ""},
        {"through a link, resolved as the working directory is", tree.host("c/old-link"), "C:\\docs\\old",
         ""},
        {"with a trailing slash and a dot", tree.host("c/docs/./"), "C:\\docs", ""},
        {"missing", tree.host("c/missing"), "", "No such folder: '" + tree.host("c/missing") + "'."},
        {"a file", tree.host("c/docs/letter.txt"), "",
         "'" + tree.host("c/docs/letter.txt") + "' is not a folder."},
        {"below a file", tree.host("c/docs/letter.txt/x"), "",
         "'" + tree.host("c/docs/letter.txt/x") + "' is not a folder."},
        {"on no drive", tree.host("elsewhere"), "",
         "The folder '" + tree.host("elsewhere") + "' is on no drive."},
        {"empty", "", "", "No folder named."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DriveTable::Folder folder = table.folderOnDrive(c.folder);
        EXPECT_EQ(folder.dosPath, QString::fromLatin1(c.dosPath));
        EXPECT_EQ(folder.error, QString::fromStdString(c.error));
    }
    ASSERT_EQ(::chdir(saved), 0);

    // The table of SCOUTLY_DRIVES is named as the one the folder is not on.
    const ScopedEnvironment drives("SCOUTLY_DRIVES", QByteArray("c=") + tree.host("c").c_str());
    table.loadFromEnvironment();
    EXPECT_EQ(table.folderOnDrive(tree.host("elsewhere")).error,
              QString::fromStdString("The folder '" + tree.host("elsewhere") +
                                     "' is on none of the drives of SCOUTLY_DRIVES."));
}

TEST(DosPaths, AreNormalisedAndTellTheirLetter)
{
    const struct {
        QString path;
        QString normalized;
        char letter;
    } cases[] = {
        {"c:", "C:\\", 'c'},           {"c:\\", "C:\\", 'c'},
        {"C:\\A\\", "C:\\A", 'c'},     {"d:/x//y/", "D:\\x\\y", 'd'},
        {"z:\\a\\b", "Z:\\a\\b", 'z'}, {"\\x\\", "\\x", 0},
        {"1:\\x", "1:\\x", 0},         {"", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(normalizedDosPath(c.path), c.normalized);
        EXPECT_EQ(driveLetterOf(c.path), c.letter);
    }
    EXPECT_EQ(DriveTable::rootOf(QLatin1Char('c')), "C:\\");
}

}  // namespace
