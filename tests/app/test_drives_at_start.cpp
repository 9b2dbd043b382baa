// The drives when the program starts: the drive it starts on when the first
// one is not ready, a path search with no drive ready at all, and the box
// that names the unusable entries of SCOUTLY_DRIVES.

#include "app/scoutly.h"
#include "platform/drive/dos_drives.h"
#include "platform/drive/gio_library.h"
#include "platform/window/screen.h"
#include "support/real_box.h"
#include "support/scoped_environment.h"
#include "support/window_test.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Runs with the process's working directory somewhere in the tree, as the
// program's start directory comes from it.
class StartDrive : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        m_saved = QDir::currentPath();
        tree.dirs({"outside", "c/docs", "d/data"});
        tree.files({"c/docs/letter.txt", "d/data/table.txt"});
    }
    void TearDown() override
    {
        QDir::setCurrent(m_saved);
        WindowTest::TearDown();
    }

    void startIn(const std::string& relative)
    {
        ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(tree.host(relative))));
    }

private:
    QString m_saved;
};

TEST_F(StartDrive, TheWindowStartsOnAReadyDrive)
{
    struct Case {
        const char* name;
        const char* workingDirectory;
        std::vector<platform::Drive> drives;
        const char* drive;  // what Drive1 shows
        const char* path;   // what Dir1 and Dir2 show
    };
    const Case cases[] = {
        {"first drive not ready, working directory outside every drive",
         "outside",
         {{'a', tree.host("no-disk")},
          {'b', tree.host("no-disk-either")},
          {'c', tree.host("c")},
          {'d', tree.host("d")}},
         "c:",
         "C:\\"},
        {"working directory on a later drive",
         "d/data",
         {{'a', tree.host("no-disk")}, {'c', tree.host("c")}, {'d', tree.host("d")}},
         "d:",
         "D:\\data"},
        {"first drive ready", "outside", {{'c', tree.host("c")}, {'d', tree.host("d")}}, "c:", "C:\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startIn(c.workingDirectory);
        platform::DriveTable::instance().setDrives(c.drives);
        boxes.clear();
        Scoutly w;
        EXPECT_EQ(w.Drive1.drive(), QString::fromLatin1(c.drive));
        EXPECT_EQ(w.Dir1.path(), QString::fromLatin1(c.path));
        EXPECT_EQ(w.Dir2.path(), QString::fromLatin1(c.path));
        EXPECT_TRUE(boxes.calls().empty()) << "nothing to report at start";
    }
}

TEST_F(StartDrive, AStartFolderIsShownWithItsDriveAsIfTheProgramHadBeenStartedThere)
{
    startIn("outside");
    platform::DriveTable& table = platform::DriveTable::instance();
    table.setDrives({{'c', tree.host("c")}, {'d', tree.host("d")}});
    const QString folder = table.folderOnDrive(tree.host("d/data")).dosPath;
    ASSERT_EQ(folder, QStringLiteral("D:\\data"));

    Scoutly w(folder);
    EXPECT_EQ(w.Drive1.drive(), QStringLiteral("d:"));
    EXPECT_EQ(w.Dir1.path(), QStringLiteral("D:\\data"));
    EXPECT_EQ(w.Dir2.path(), QStringLiteral("D:\\data"));
    EXPECT_EQ(table.currentDirectory(QLatin1Char('d')), QStringLiteral("D:\\data"));
    // A search in path mode starts there.
    w.FindBut.click();
    EXPECT_EQ(listEntries(w.List1), QStringList{"-->D:\\data\\table.txt"});

    // Without one, the working directory decides, as before.
    Scoutly plain;
    EXPECT_EQ(plain.Drive1.drive(), QStringLiteral("c:"));
    EXPECT_EQ(plain.Dir1.path(), QStringLiteral("C:\\"));
}

TEST_F(StartDrive, AStartOnAReadyDriveSearchesIt)
{
    startIn("outside");
    platform::DriveTable::instance().setDrives({{'a', tree.host("no-disk")}, {'c', tree.host("c")}});
    Scoutly w;
    w.FindBut.click();
    EXPECT_EQ(listEntries(w.List1), QStringList{"-->C:\\docs\\letter.txt"});
    EXPECT_TRUE(boxes.calls().empty());
}

// GIO and what it brings cost every start a few milliseconds. A window whose
// drives are given needs none of it to start and search; the default drive
// table asks it for the desktop's volumes.
TEST_F(StartDrive, GioIsLoadedOnlyWhenTheDesktopsVolumesAreAskedFor)
{
    if (platform::gioIsLoaded())
        GTEST_SKIP() << "an earlier test in this process loaded GIO";
    startIn("outside");
    {
        const ScopedDriveVariable drives(QByteArray("c=") + tree.host("c").c_str());
        Scoutly w;
        w.show();
        w.FindBut.click();
        EXPECT_EQ(listEntries(w.List1), QStringList{"-->C:\\docs\\letter.txt"});
        EXPECT_FALSE(platform::gioIsLoaded());
    }
    {
        const ScopedEnvironment defaultTable("SCOUTLY_DRIVES", QByteArray());
        platform::DriveTable::instance().loadFromEnvironment();
        EXPECT_TRUE(platform::gioIsLoaded());
    }
    // Every function the program calls is found in it.
    EXPECT_TRUE(platform::loadGio());
}

TEST_F(StartDrive, WithNoDriveReadyAPathSearchReportsDiskNotReady)
{
    startIn("outside");
    platform::DriveTable::instance().setDrives(
        {{'a', tree.host("no-disk")}, {'b', tree.host("no-disk-either")}});
    for (const bool textMode : {false, true}) {
        SCOPED_TRACE(textMode ? "text mode" : "name mode");
        Scoutly w;
        EXPECT_EQ(w.Drive1.drive(), QStringLiteral("a:"));
        EXPECT_EQ(w.Dir1.path(), QString());
        if (textMode) {
            w.TextOpt.setValue(true);
            w.SpecTB.setText(QStringLiteral("needle"));
        }
        // What a search before had shown; a walk of an empty path would
        // replace it with nothing.
        const QString earlier = QStringLiteral("A:\\earlier");
        w.SearchingTB.setText(earlier);
        boxes.clear();

        w.FindBut.click();

        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls()[0].text, QStringLiteral("Disk not ready. Check drive."));
        EXPECT_EQ(boxes.calls()[0].title, QStringLiteral("File Error"));
        EXPECT_EQ(boxes.calls()[0].type, 17);
        EXPECT_EQ(w.SearchingTB.text(), earlier) << "no walk of an empty path";
        EXPECT_EQ(w.List1.listCount(), 0);
        EXPECT_TRUE(w.FindBut.enabled()) << "the window is released";
        EXPECT_FALSE(w.StopBut.enabled());
        EXPECT_EQ(platform::mousePointer(), platform::MousePointer::Default);
    }
}

// The entries of SCOUTLY_DRIVES that cannot be used: named once the window
// is open, in one box, while the program goes on with the good ones.
class UnusableDrives : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        tree.file("c/on-c.txt", "");
        tree.file("d/on-d.txt", "");
    }

    // The variable as the bytes a user's environment holds: {T} stands for
    // the tree's root, and characters U+DC80 to U+DCFF for bytes that are
    // not UTF-8.
    QByteArray variable(const QString& text) const
    {
        QByteArray raw;
        for (const QChar ch : withTree(text)) {
            if (ch.unicode() >= 0xDC80 && ch.unicode() <= 0xDCFF)
                raw += static_cast<char>(ch.unicode() - 0xDC00);
            else
                raw += QString(ch).toUtf8();
        }
        return raw;
    }
    QString withTree(QString text) const
    {
        return text.replace(QStringLiteral("{T}"), QString::fromStdString(tree.root()));
    }

    static inline const QString Header = QStringLiteral("These drives in SCOUTLY_DRIVES cannot be used:");
    static inline const QString Footer = QStringLiteral(
        "Each drive is a letter a to z, given once, then = and an absolute directory, as in "
        "c=/;d=/srv/data.");
};

struct DrivesCase {
    const char* name;
    QString variable;
    QStringList bad;     // as the box names them
    QStringList drives;  // List2's entries
};

void PrintTo(const DrivesCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<DrivesCase> drivesCases()
{
    return {
        {"UnknownLetters",
         u"c={T}/c;1={T}/x;@={T}/x;cd={T}/x;\u00e4={T}/x"_qs,
         {"1={T}/x", "@={T}/x", "cd={T}/x", u"\u00e4={T}/x"_qs},
         {"[-c-]"}},
        {"RelativePaths",
         "c={T}/c;d=relative/dir;e=./x;f=~/x",
         {"d=relative/dir", "e=./x", "f=~/x"},
         {"[-c-]"}},
        // Named with their back-slashes as typed.
        {"DosStylePaths",
         "c={T}/c;d=D:\\data;e=\\\\server\\share",
         {"d=D:\\data", "e=\\\\server\\share"},
         {"[-c-]"}},
        {"Duplicates", "c={T}/c;C={T}/d;d={T}/d;d={T}/c", {"C={T}/d", "d={T}/c"}, {"[-c-]", "[-d-]"}},
        {"EmptyPairs", ";;c={T}/c;; ; ;d={T}/d;", {}, {"[-c-]", "[-d-]"}},
        {"Garbage",
         QStringLiteral("c={T}/c;garbage;==;=;\x01\x02;c;=/x;") + QChar(0xDCFF) + QChar(0xDCFE),
         {"garbage", "==", "=", "\x01\x02", "c", "=/x", QString(2, QChar::ReplacementCharacter)},
         {"[-c-]"}},
        // A drive whose directory is missing is a good entry: listed, not ready.
        {"MissingDirectory", "c={T}/c;d={T}/missing", {}, {"[-c-]", "[-d-]"}},
    };
}

class UnusableDriveTables : public UnusableDrives, public testing::WithParamInterface<DrivesCase> {};

TEST_P(UnusableDriveTables, AreNamedInOneBoxAndTheGoodOnesAreUsed)
{
    const DrivesCase& c = GetParam();
    const ScopedDriveVariable drives(variable(c.variable));
    Scoutly w;
    w.show();
    ReportUnusableDrives();
    QStringList bad;
    for (const QString& entry : c.bad)
        bad << withTree(entry);
    if (bad.isEmpty()) {
        EXPECT_TRUE(boxes.calls().empty()) << "a good table says nothing";
    } else {
        ASSERT_EQ(boxes.calls().size(), 1u) << "one box for all of them";
        EXPECT_EQ(boxes.calls()[0].type, 0);
        EXPECT_EQ(boxes.calls()[0].text.split(u'\n'), QStringList{Header} + bad + QStringList{Footer});
    }
    EXPECT_EQ(listEntries(w.List2), c.drives);

    // The program goes on with the good drives: C is the tree's c.
    boxes.clear();
    w.SpecTB.setText(QStringLiteral("*.*"));
    w.FindBut.click();
    EXPECT_EQ(listEntries(w.List1), QStringList{"-->C:\\on-c.txt"});
    EXPECT_TRUE(boxes.calls().empty());
}

INSTANTIATE_TEST_SUITE_P(DriveTables, UnusableDriveTables, testing::ValuesIn(drivesCases()),
                         [](const testing::TestParamInfo<DrivesCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(UnusableDrives, WithNoGoodEntryTheDefaultTableIsUsed)
{
    const ScopedDriveVariable drives("nothing;1=/x;d=");
    Scoutly w;
    w.show();
    ReportUnusableDrives();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text.split(u'\n').mid(1, 3), (QStringList{"nothing", "1=/x", "d="}));
    const platform::Drive* c = platform::DriveTable::instance().find(u'c');
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->hostDir, "/");
    EXPECT_EQ(listEntries(w.List2).value(0), QStringLiteral("[-c-]"));
}

// A table with one good drive and the given number of bad entries, bad0,
// bad1, ... (no "=" in any of them).
QStringList badEntries(int count)
{
    QStringList bad;
    for (int i = 0; i < count; ++i)
        bad << QStringLiteral("bad%1").arg(i);
    return bad;
}

QByteArray withOneGoodDrive(const QStringList& bad)
{
    return (QStringLiteral("c=/;") + bad.join(u';')).toUtf8();
}

TEST_F(UnusableDrives, NamesAtMostTenEntriesAndCountsTheRest)
{
    struct Case {
        int bad;
        int named;
        const char* more;  // nullptr: no such line
    };
    for (const Case& c : {Case{1, 1, nullptr}, Case{10, 10, nullptr}, Case{11, 10, "and 1 more"},
                          Case{300, 10, "and 290 more"}}) {
        SCOPED_TRACE(c.bad);
        const QStringList bad = badEntries(c.bad);
        const ScopedDriveVariable drives(withOneGoodDrive(bad));
        boxes.clear();
        ReportUnusableDrives();
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls()[0].type, 0);
        QStringList expected{Header};
        expected << bad.mid(0, c.named);
        if (c.more)
            expected << QString::fromLatin1(c.more);
        expected << Footer;
        EXPECT_EQ(boxes.calls()[0].text.split(u'\n'), expected);
    }
}

// A real box, shown and answered on the screen, without a responder.
TEST(UnusableDriveBox, ThreeHundredBadEntriesGiveABoxThatFitsTheScreen)
{
    const ScopedDriveVariable drives(withOneGoodDrive(badEntries(300)));
    Scoutly w;
    w.show();
    ShownBox shown;
    watchNextBox(shown);
    ReportUnusableDrives();
    ASSERT_FALSE(shown.frame.isEmpty()) << "the real box was shown";
    EXPECT_TRUE(shown.screen.contains(shown.frame))
        << "box " << shown.frame.width() << "x" << shown.frame.height();
    QCoreApplication::processEvents();
}

}  // namespace
