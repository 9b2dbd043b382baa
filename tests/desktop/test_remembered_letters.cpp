// A volume keeps its letter from one start to the next, whatever order the
// volumes are mounted in, through the file that remembers the letters; a
// file that is corrupt or cannot be written costs no letter; SCOUTLY_DRIVES
// neither reads nor writes it. tmpfs volumes under /media in the private
// mount namespace, each known by where it is mounted.

#include "desktop_mounts.h"
#include "platform/drive/dos_drives.h"
#include "support/scoped_environment.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace {

class RememberedLetters : public OnMedia {
protected:
    void SetUp() override
    {
        OnMedia::SetUp();
        if (IsSkipped())
            return;
        m_config.emplace("XDG_CONFIG_HOME", QByteArray::fromStdString(configuration.host("config")));
    }
    void TearDown() override
    {
        m_config.reset();
        OnMedia::TearDown();
    }

    // The program starts again: the drive table is loaded, the default one.
    static void start()
    {
        const ScopedDriveVariable defaultTable("");
        letters.clear();
        for (const platform::Drive& drive : platform::DriveTable::instance().drives())
            letters[drive.hostDir] = drive.letter;
    }
    static void mount(const std::string& name) { mountTmpfs("/media/" + name); }
    static void unmount(const std::string& name) { ::umount2(("/media/" + name).c_str(), MNT_DETACH); }
    static char letterOf(const std::string& name)
    {
        const auto it = letters.find("/media/" + name);
        return it == letters.end() ? 0 : it->second;
    }
    std::string file() const { return configuration.host("config/scoutly/drive-letters"); }
    std::string fileText() const
    {
        std::ifstream in(file());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The letters of the last start, by host directory.
    static inline std::map<std::string, char> letters;
    TempTree configuration;

private:
    std::optional<ScopedEnvironment> m_config;
};

// The letters do not follow the order of the mount points: a volume keeps
// the letter it had, at the next start too, and one that is away keeps its
// letter free while others are. (Volumes that the machine has mounted
// elsewhere stand among them with letters of their own.)
TEST_F(RememberedLetters, AVolumeGetsItsLetterAgainAtTheNextStartInAnyOrder)
{
    mount("bb");
    start();
    const char bb = letterOf("bb");
    ASSERT_NE(bb, 0);
    unmount("bb");

    // Another start: one that sorts before it is mounted first.
    mount("aa");
    mount("bb");
    start();
    EXPECT_EQ(letterOf("bb"), bb);
    const char aa = letterOf("aa");
    ASSERT_NE(aa, 0);
    EXPECT_NE(aa, bb);

    // Again, with bb away: its letter stays free for it.
    unmount("aa");
    unmount("bb");
    mount("cc");
    mount("aa");
    start();
    EXPECT_EQ(letterOf("aa"), aa);
    const char cc = letterOf("cc");
    ASSERT_NE(cc, 0);
    EXPECT_NE(cc, bb);
    EXPECT_EQ(letterOf("bb"), 0);
    EXPECT_EQ(platform::DriveTable::instance().find(QLatin1Char(bb)), nullptr);

    // And bb comes back to its own.
    mount("bb");
    start();
    EXPECT_EQ(letterOf("bb"), bb);
    EXPECT_EQ(letterOf("aa"), aa);
    EXPECT_EQ(letterOf("cc"), cc);
    for (const auto& [name, letter] : {std::pair{"aa", aa}, std::pair{"bb", bb}, std::pair{"cc", cc}})
        EXPECT_NE(fileText().find(std::string("\n") + letter + " path /media/" + name + "\n"),
                  std::string::npos)
            << fileText();
}

// A corrupt file: its good lines hold, its bad ones cost nothing, and it is
// written again whole once a letter is given.
TEST_F(RememberedLetters, ACorruptFileCostsNoLetter)
{
    configuration.file("config/scoutly/drive-letters",
                       "\x7f"
                       "ELF\x02\x01 garbage\nk path /media/aa\nq\n\xff\xfe\nd path /media/aa\nz uuid\n");
    mount("aa");
    mount("bb");
    start();
    EXPECT_EQ(letterOf("aa"), 'k');
    const char bb = letterOf("bb");
    EXPECT_NE(bb, 0);
    EXPECT_EQ(fileText().find("ELF"), std::string::npos) << fileText();
    EXPECT_NE(fileText().find("\nk path /media/aa\n"), std::string::npos) << fileText();
    EXPECT_NE(fileText().find(std::string("\n") + bb + " path /media/bb\n"), std::string::npos) << fileText();
}

// A file that cannot be written (the program's folder a file, or the file a
// folder) costs nothing either: the letters hold while the program runs.
TEST_F(RememberedLetters, AFileThatCannotBeWrittenCostsNoLetter)
{
    for (const char* what : {"config/scoutly", "config/scoutly/drive-letters"}) {
        SCOPED_TRACE(what);
        std::filesystem::remove_all(configuration.host("config"));
        if (std::string(what) == "config/scoutly")
            configuration.file(what, "not a folder");
        else
            configuration.dirs({what});
        mount("bb");
        const ScopedDriveVariable defaultTable("");
        platform::DriveTable& table = platform::DriveTable::instance();
        const auto letterFor = [&](const std::string& hostDir) {
            for (const platform::Drive& drive : table.drives()) {
                if (drive.hostDir == hostDir)
                    return drive.letter;
            }
            return '\0';
        };
        const char bb = letterFor("/media/bb");
        EXPECT_NE(bb, 0);
        mount("aa");
        table.refreshVolumes();
        EXPECT_EQ(letterFor("/media/bb"), bb);
        const char aa = letterFor("/media/aa");
        EXPECT_NE(aa, 0);
        // Away and back while the program runs: its letter again.
        unmount("aa");
        table.refreshVolumes();
        EXPECT_EQ(letterFor("/media/aa"), 0);
        mount("aa");
        table.refreshVolumes();
        EXPECT_EQ(letterFor("/media/aa"), aa);
        EXPECT_FALSE(std::filesystem::is_regular_file(file()));
        unmount("aa");
        unmount("bb");
    }
}

// A table that SCOUTLY_DRIVES sets is the user's: the file is neither read
// nor written, nor made.
TEST_F(RememberedLetters, SCOUTLY_DRIVESNeitherReadsNorWritesTheFile)
{
    mount("bb");
    {
        const ScopedDriveVariable given("c=/;e=/media/bb");
        EXPECT_FALSE(std::filesystem::exists(configuration.host("config/scoutly")));
        EXPECT_EQ(platform::DriveTable::instance().drives().size(), 2u);
    }
    configuration.file("config/scoutly/drive-letters", "k path /media/bb\n");
    const ScopedDriveVariable given("c=/;e=/media/bb");
    EXPECT_EQ(platform::DriveTable::instance().find(u'e')->hostDir, "/media/bb");
    EXPECT_EQ(platform::DriveTable::instance().find(u'k'), nullptr);
    EXPECT_EQ(fileText(), "k path /media/bb\n");
}

}  // namespace
