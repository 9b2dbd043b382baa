#include "platform/drive/letters_file.h"
#include "platform/drive/volume_keys.h"

#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

using platform::DriveLetters;

std::map<std::string, char> lettersOf(const DriveLetters& letters)
{
    return letters.letters();
}

std::string contentsOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Good lines are taken in the file's order, every bad one left out: the
// file may hold anything.
TEST(LettersFile, TakesEveryGoodLineAndLeavesOutTheBadOnes)
{
    using namespace std::string_literals;  // the text holds a zero byte
    const std::string text =
        "# a comment\n"
        "d uuid 1234-ABCD\n"
        "e path /media/my\\040stick\n"
        "\n"
        "c path /media/root-letter\n"   // C: is the root's
        "a path /media/floppy\n"        // before d
        "D path /media/upper\n"         // letters are written lower case
        "f disk /dev/sdb1\n"            // no such kind
        "g uuid \n"                     // no UUID
        "h path media/relative\n"       // not absolute
        "d path /media/second-d\n"      // d was given
        "i uuid 1234-ABCD\n"            // that volume was given
        "jj path /media/two-letters\n"  // not one letter
        "k uuid with blank\n"           // a UUID has no blanks
        "l\n"                           // nothing after the letter
        "\x01\xff\xfe garbage \x00 bytes\n"
        "m path /media/last\r\n"  // the carriage return is the path's
        "n path /media/n"s;       // no line end
    const DriveLetters letters = platform::parseDriveLetters(text);
    const std::map<std::string, char> expected{{"uuid:1234-ABCD", 'd'},
                                               {"path:/media/my stick", 'e'},
                                               {"path:/media/last\r", 'm'},
                                               {"path:/media/n", 'n'}};
    EXPECT_EQ(lettersOf(letters), expected);
}

// What is written is read back as it was, whatever bytes a mount point has.
TEST(LettersFile, WritesWhatItReadsBackWhateverAPathHolds)
{
    DriveLetters letters;
    letters.give('d', "uuid:5e2b-9a01");
    letters.give('z', "path:/media/a b\tc\nd\\e");
    letters.give('f', "path:/run/media/ann/\xc3\xa9t\xc3\xa9");
    letters.give('g', std::string("path:/mnt/\xff\x01", 12));
    const std::string text = platform::driveLettersText(letters);
    EXPECT_EQ(lettersOf(platform::parseDriveLetters(text)), lettersOf(letters));
    // One line a letter, in letter order, after the comment that says how
    // to forget them.
    EXPECT_NE(text.find("# "), std::string::npos);
    EXPECT_NE(text.find("Delete a line to forget a letter"), std::string::npos);
    EXPECT_NE(text.find("\nd uuid 5e2b-9a01\nf path /run/media/ann/"), std::string::npos) << text;
    EXPECT_NE(text.find("\nz path /media/a\\040b\\011c\\012d\\134e\n"), std::string::npos) << text;
}

class LettersFileOnDisk : public ::testing::Test {
protected:
    std::string config() const { return tree.host("config"); }
    std::string folder() const { return config() + "/scoutly"; }
    std::string file() const { return folder() + "/drive-letters"; }
    // What the folder holds besides the file: nothing is left behind.
    std::vector<std::string> others() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder())) {
            if (entry.path().filename() != "drive-letters")
                names.push_back(entry.path().filename().string());
        }
        return names;
    }

    TempTree tree;
};

TEST_F(LettersFileOnDisk, IsTheUsersAloneAndMadeWhereItIsNotThere)
{
    DriveLetters letters;
    letters.give('e', "path:/media/stick");
    // Not even the configuration directory is there yet.
    ASSERT_TRUE(platform::writeDriveLetters(config(), letters));
    struct stat st;
    ASSERT_EQ(::stat(folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(lettersOf(platform::readDriveLetters(config())), lettersOf(letters));
    EXPECT_TRUE(others().empty());

    // Written again whole: the new letters, and nothing left of the old.
    letters.give('e', "path:/media/other");
    ASSERT_TRUE(platform::writeDriveLetters(config(), letters));
    EXPECT_EQ(lettersOf(platform::readDriveLetters(config())), lettersOf(letters));
    EXPECT_TRUE(others().empty());
}

// A link in the program's folder is never followed, to read or to write:
// what it leads to stays as it was.
TEST_F(LettersFileOnDisk, NeverFollowsALinkInItsFolder)
{
    DriveLetters letters;
    letters.give('d', "path:/media/stick");
    tree.file("elsewhere/drive-letters", "d path /media/not-ours\n");
    tree.file("victim.txt", "another program's file\n");

    // The program's folder a link: neither read nor written through.
    tree.dirs({"config"});
    tree.symlink(tree.host("elsewhere"), "config/scoutly");
    EXPECT_TRUE(lettersOf(platform::readDriveLetters(config())).empty());
    EXPECT_FALSE(platform::writeDriveLetters(config(), letters));
    EXPECT_EQ(contentsOf(tree.host("elsewhere/drive-letters")), "d path /media/not-ours\n");
    EXPECT_EQ(std::filesystem::directory_iterator(tree.host("elsewhere"))->path().filename(),
              "drive-letters");

    // The file a link: not read; written, the link gives way to the file.
    std::filesystem::remove(folder());
    tree.dirs({"config/scoutly"});
    tree.symlink(tree.host("victim.txt"), "config/scoutly/drive-letters");
    EXPECT_TRUE(lettersOf(platform::readDriveLetters(config())).empty());
    ASSERT_TRUE(platform::writeDriveLetters(config(), letters));
    EXPECT_FALSE(std::filesystem::is_symlink(file()));
    EXPECT_EQ(contentsOf(tree.host("victim.txt")), "another program's file\n");
    EXPECT_EQ(lettersOf(platform::readDriveLetters(config())), lettersOf(letters));
}

// Where the file cannot be written, nothing is, and nothing is left behind;
// where it cannot be read, it holds no letter.
TEST_F(LettersFileOnDisk, OneThatCannotBeWrittenOrReadIsAsNone)
{
    DriveLetters letters;
    letters.give('d', "path:/media/stick");
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"TheFolderIsAFile", [&] { tree.file("config/scoutly", "not a folder"); }},
        {"TheFileIsAFolder", [&] { tree.dirs({"config/scoutly/drive-letters"}); }},
        {"TheFileIsAFifo",
         [&] {
             tree.dirs({"config/scoutly"});
             ::mkfifo(file().c_str(), 0600);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(config());
        c.make();
        EXPECT_TRUE(lettersOf(platform::readDriveLetters(config())).empty());
        if (std::string(c.name) != "TheFileIsAFifo") {
            EXPECT_FALSE(platform::writeDriveLetters(config(), letters));
            if (std::filesystem::is_directory(folder()))
                EXPECT_TRUE(others().empty());
        }
    }
    EXPECT_FALSE(platform::writeDriveLetters("", letters)) << "no configuration directory";
}

// A volume is known by its file system's UUID where a link under
// /dev/disk/by-uuid names the device it is on, else by where it is mounted.
TEST(VolumeKeys, AVolumeIsKnownByItsUuidWhereItsDeviceHasOne)
{
    TempTree tree;
    tree.dirs({"by-uuid"});
    if (::mknod(tree.host("by-uuid/5e2b-9a01").c_str(), S_IFBLK | 0600, makedev(7, 200)) != 0)
        GTEST_SKIP() << "no device node can be made here";
    tree.file("by-uuid/not-a-device", "");
    const platform::DeviceUuids uuids = platform::deviceUuidsIn(tree.host("by-uuid"));
    ASSERT_EQ(uuids.size(), 1u);

    platform::Mount disk;
    disk.device = makedev(7, 200);
    disk.point = "/media/stick";
    platform::Mount memory;
    memory.device = makedev(0, 45);
    memory.point = "/media/ram";
    EXPECT_EQ(platform::volumeKey("/media/stick", &disk, uuids), "uuid:5e2b-9a01");
    EXPECT_EQ(platform::volumeKey("/media/ram", &memory, uuids), "path:/media/ram");
    EXPECT_EQ(platform::volumeKey("/run/user/1000/gvfs/share", nullptr, uuids),
              "path:/run/user/1000/gvfs/share");
}

}  // namespace
