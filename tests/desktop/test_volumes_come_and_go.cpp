// Volumes mounted and unmounted while the window is open, with the default
// drive table: tmpfs volumes under /media in the private mount namespace.
// Drive1 and List2 follow them, keeping the user's choice; a volume that
// goes is not ready, also for a search on it, and is never searched as the
// empty directory it leaves.

#include "app/scoutly.h"
#include "desktop_mounts.h"
#include "platform/drive/directory.h"
#include "platform/drive/dos_drives.h"
#include "support/file_errors.h"
#include "support/window_test.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace {

// What Drive1 lists, as the window shows it: "d: [/media/stick]".
QStringList captions(const Scoutly& w)
{
    QStringList shown;
    for (int i = 0; i < w.Drive1.comboBox()->count(); ++i)
        shown << w.Drive1.comboBox()->itemText(i);
    return shown;
}

// The letter Drive1 shows a host directory under, or 0.
char letterShownFor(const Scoutly& w, const std::string& hostDir)
{
    const QString tail = QStringLiteral(": [%1]").arg(QString::fromStdString(hostDir));
    for (const QString& caption : captions(w)) {
        if (caption.endsWith(tail) && caption.size() == tail.size() + 1)
            return caption.at(0).toLatin1();
    }
    return 0;
}

// Lets the window take what the desktop tells until a condition holds:
// the kernel's word on a mount arrives as an event. (A word that never
// came would hold the test until ctest's time-out.)
void deliverUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

class VolumesComeAndGo : public OnMedia {
protected:
    void SetUp() override
    {
        OnMedia::SetUp();
        if (IsSkipped())
            return;
        // The default table: C: is /, the volumes follow.
        m_table.emplace("");
    }
    void TearDown() override
    {
        for (const std::string& point : m_mounted)
            ::umount2(point.c_str(), MNT_DETACH);
        m_table.reset();
        OnMedia::TearDown();
    }

    // A tmpfs volume at /media/NAME holding the given files.
    std::string mountVolume(const std::string& name, std::initializer_list<std::string> files = {})
    {
        const std::string point = "/media/" + name;
        mountTmpfs(point);
        m_mounted.push_back(point);
        for (const std::string& file : files) {
            const size_t slash = file.rfind('/');
            if (slash != std::string::npos)
                std::filesystem::create_directories(point + '/' + file.substr(0, slash));
            std::ofstream(point + '/' + file) << "on " << name;
        }
        return point;
    }
    void unmount(const std::string& point) { ASSERT_EQ(::umount2(point.c_str(), MNT_DETACH), 0) << point; }

private:
    std::optional<ScopedDriveVariable> m_table;
    std::vector<std::string> m_mounted;
};

TEST_F(VolumesComeAndGo, AVolumeMountedAppearsInTheDriveListsAndOneUnmountedGoes)
{
    Scoutly w;
    const QStringList before = captions(w);
    const std::string stick = mountVolume("stick");
    deliverUntil([&] { return letterShownFor(w, stick) != 0; });
    const char letter = letterShownFor(w, stick);
    EXPECT_EQ(captions(w).size(), before.size() + 1);
    EXPECT_TRUE(listEntries(w.List2).contains(QStringLiteral("[-%1-]").arg(letter)));
    // The lowest letter no other drive has.
    for (char lower = 'd'; lower < letter; ++lower)
        EXPECT_NE(platform::DriveTable::instance().find(QLatin1Char(lower)), nullptr) << lower;

    unmount(stick);
    deliverUntil([&] { return letterShownFor(w, stick) == 0; });
    EXPECT_EQ(captions(w), before);
    EXPECT_FALSE(listEntries(w.List2).contains(QStringLiteral("[-%1-]").arg(letter)));
    EXPECT_TRUE(boxes.calls().empty()) << boxTexts(boxes).join(u'\n').toStdString();
}

TEST_F(VolumesComeAndGo, TheDriveListsKeepTheUsersChoiceAsOthersComeAndGo)
{
    Scoutly w;
    const std::string bb = mountVolume("bb", {"x/in-bb.txt"});
    deliverUntil([&] { return letterShownFor(w, bb) != 0; });
    const char letter = letterShownFor(w, bb);
    const QString drive = QStringLiteral("%1:").arg(letter);
    const QString entry = QStringLiteral("[-%1-]").arg(letter);
    w.Drive1.setDrive(drive);
    ASSERT_EQ(w.Dir1.path(), drive.toUpper() + u'\\');
    w.Dir1.setPath(drive.toUpper() + QStringLiteral("\\x"));
    w.List2.setSelected(static_cast<int>(listEntries(w.List2).indexOf(entry)), true);

    const auto kept = [&] {
        EXPECT_EQ(letterShownFor(w, bb), letter) << "its letter stays";
        EXPECT_EQ(w.Drive1.drive(), drive);
        EXPECT_EQ(w.Dir1.path(), drive.toUpper() + QStringLiteral("\\x"));
        const int index = static_cast<int>(listEntries(w.List2).indexOf(entry));
        ASSERT_GE(index, 0);
        EXPECT_TRUE(w.List2.selected(index));
    };
    // One that sorts before it comes, then goes.
    const std::string aa = mountVolume("aa");
    deliverUntil([&] { return letterShownFor(w, aa) != 0; });
    EXPECT_GT(letterShownFor(w, aa), letter) << "the newcomer takes a free one";
    {
        SCOPED_TRACE("after one came");
        kept();
    }
    unmount(aa);
    deliverUntil([&] { return letterShownFor(w, aa) == 0; });
    {
        SCOPED_TRACE("after it went");
        kept();
    }
    EXPECT_TRUE(boxes.calls().empty()) << boxTexts(boxes).join(u'\n').toStdString();
}

TEST_F(VolumesComeAndGo, TheCurrentDriveGoingIsADriveNotReadyAndTheWindowGoesToC)
{
    Scoutly w;
    const std::string stick = mountVolume("stick");
    deliverUntil([&] { return letterShownFor(w, stick) != 0; });
    w.Drive1.setDrive(QStringLiteral("%1:").arg(letterShownFor(w, stick)));
    ASSERT_TRUE(boxes.calls().empty());

    unmount(stick);
    deliverUntil([&] { return letterShownFor(w, stick) == 0; });
    EXPECT_EQ(boxTexts(boxes), QStringList{"Drive not ready."});
    EXPECT_EQ(w.Drive1.drive(), QStringLiteral("c:"));
    EXPECT_EQ(w.Dir1.path(), platform::DriveTable::instance().currentDirectory(u'c'));
}

// A search on a volume that goes ends as on a drive that is not ready, on
// the window's thread alone and with workers, and what it found stays.
TEST_F(VolumesComeAndGo, ASearchOnAVolumeThatGoesEndsAsOnADriveNotReady)
{
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const ScopedThreads onThreads(threads);
        Scoutly w;
        const std::string stick = mountVolume("stick" + std::to_string(threads),
                                              {"0.txt", "a/1.txt", "a/2.txt", "b/3.txt", "c/4.txt"});
        deliverUntil([&] { return letterShownFor(w, stick) != 0; });
        const char letter = letterShownFor(w, stick);
        w.DriveOpt.setValue(true);
        for (int i = 0; i < w.List2.listCount(); ++i)
            w.List2.setSelected(i, w.List2.list(i) == QStringLiteral("[-%1-]").arg(letter));
        boxes.clear();
        {
            // It goes after the first file found, and the window hears of it.
            const AtYield atYield(1, [&] {
                unmount(stick);
                deliverUntil([&] { return platform::DriveTable::instance().isGone(QLatin1Char(letter)); });
            });
            w.FindBut.click();
        }
        const QStringList found = listEntries(w.List1);
        EXPECT_FALSE(found.isEmpty());
        EXPECT_LT(found.size(), 5);
        // The run's report; the first file's information, which the release
        // shows, is on a drive that is not ready too.
        EXPECT_EQ(boxTexts(boxes), (QStringList{"Disk not ready. Check drive.", "Drive not ready."}));
        EXPECT_TRUE(w.FindBut.enabled());
    }
}

// Where it was mounted, an empty directory stays, and whatever lay in it
// before the volume was mounted over it: none of that is the drive, also
// before the window has heard that the volume went.
TEST_F(VolumesComeAndGo, AVolumeThatWentIsNeverSearchedAsTheDirectoryItLeft)
{
    ::mkdir("/media/stick", 0755);
    std::ofstream("/media/stick/under.txt") << "in the directory, under the volume";
    Scoutly w;
    const std::string stick = mountVolume("stick", {"on-stick.txt"});
    deliverUntil([&] { return letterShownFor(w, stick) != 0; });
    const QString root = QStringLiteral("%1:\\").arg(QChar(letterShownFor(w, stick)).toUpper());
    unmount(stick);
    // Nothing delivered since: the table still has the drive.
    ASSERT_NE(platform::DriveTable::instance().find(root.at(0)), nullptr);
    EXPECT_FALSE(platform::DriveTable::instance().isReady(root.at(0)));
    EXPECT_EQ(errorOf([&] { platform::Directory::open(root); }), 71);
    w.Drive1.setDrive(root);
    EXPECT_EQ(boxTexts(boxes), QStringList{"Drive not ready."});
    EXPECT_EQ(w.Drive1.drive(), QStringLiteral("c:"));
}

// With every letter taken, a volume that comes finds none: it is named once
// in the box that names the drives that cannot be used.
TEST_F(VolumesComeAndGo, AVolumeThatFindsNoLetterIsNamedOnce)
{
    Scoutly w;
    int free = 0;
    for (char letter = 'd'; letter <= 'z'; ++letter)
        free += platform::DriveTable::instance().find(QLatin1Char(letter)) ? 0 : 1;
    std::vector<std::string> points;
    for (int i = 0; i <= free; ++i)
        points.push_back(mountVolume(QStringLiteral("v%1").arg(i, 2, 10, QLatin1Char('0')).toStdString()));
    deliverUntil([&] { return !boxes.calls().empty(); });
    EXPECT_EQ(boxTexts(boxes),
              QStringList{"These volumes have no drive letter, for every letter is taken:\n" +
                          QString::fromStdString(points.back())});
    EXPECT_EQ(letterShownFor(w, points.back()), 0);
    // Another comes and finds none either: it alone is named.
    boxes.clear();
    const std::string other = mountVolume("zz");
    deliverUntil([&] { return !boxes.calls().empty(); });
    EXPECT_EQ(boxTexts(boxes),
              QStringList{"These volumes have no drive letter, for every letter is taken:\n" +
                          QString::fromStdString(other)});
    // A letter comes free: the first of them in the order of their mount
    // points takes it, and nothing is said.
    boxes.clear();
    unmount(points.front());
    deliverUntil([&] { return letterShownFor(w, points.back()) != 0; });
    EXPECT_EQ(letterShownFor(w, other), 0);
    EXPECT_TRUE(boxes.calls().empty()) << boxTexts(boxes).join(u'\n').toStdString();
}

}  // namespace
