// The drives when the program starts: the drive it starts on when the first
// one is not ready, a path search with no drive ready at all, and the box
// that names the unusable entries of SCOUTLY_DRIVES.

#include "app/scoutly.h"
#include "platform/dos_drives.h"
#include "platform/screen.h"
#include "support/real_box.h"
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

TEST_F(StartDrive, AStartOnAReadyDriveSearchesIt)
{
    startIn("outside");
    platform::DriveTable::instance().setDrives({{'a', tree.host("no-disk")}, {'c', tree.host("c")}});
    Scoutly w;
    w.FindBut.click();
    EXPECT_EQ(listEntries(w.List1), QStringList{"-->C:\\docs\\letter.txt"});
    EXPECT_TRUE(boxes.calls().empty());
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

// Sets SCOUTLY_DRIVES for one test and puts it back afterwards.
class UnusableDriveBox : public ::testing::Test {
protected:
    void SetUp() override { m_saved = qgetenv("SCOUTLY_DRIVES"); }
    void TearDown() override
    {
        qputenv("SCOUTLY_DRIVES", m_saved);
        platform::DriveTable::instance().loadFromEnvironment();
        QCoreApplication::processEvents();
    }

    // A table with one good drive and the given number of bad entries,
    // bad0, bad1, ... (no "=" in any of them).
    static QStringList loadWithBadEntries(int count)
    {
        QStringList bad;
        for (int i = 0; i < count; ++i)
            bad << QStringLiteral("bad%1").arg(i);
        qputenv("SCOUTLY_DRIVES", (QStringLiteral("c=/;") + bad.join(u';')).toUtf8());
        platform::DriveTable::instance().loadFromEnvironment();
        return bad;
    }

private:
    QByteArray m_saved;
};

TEST_F(UnusableDriveBox, NamesAtMostTenEntriesAndCountsTheRest)
{
    const QString header = QStringLiteral("These drives in SCOUTLY_DRIVES cannot be used:");
    const QString footer = QStringLiteral(
        "Each drive is a letter a to z, given once, then = and an absolute directory, as in "
        "c=/;d=/srv/data.");
    struct Case {
        int bad;
        int named;
        const char* more;  // nullptr: no such line
    };
    platform::ScopedMsgBoxResponder boxes;
    for (const Case& c : {Case{1, 1, nullptr}, Case{10, 10, nullptr}, Case{11, 10, "and 1 more"},
                          Case{300, 10, "and 290 more"}}) {
        SCOPED_TRACE(c.bad);
        const QStringList bad = loadWithBadEntries(c.bad);
        boxes.clear();
        ReportUnusableDrives();
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls()[0].type, 0);
        QStringList expected{header};
        expected << bad.mid(0, c.named);
        if (c.more)
            expected << QString::fromLatin1(c.more);
        expected << footer;
        EXPECT_EQ(boxes.calls()[0].text.split(u'\n'), expected);
    }
}

TEST_F(UnusableDriveBox, ThreeHundredBadEntriesGiveABoxThatFitsTheScreen)
{
    loadWithBadEntries(300);
    Scoutly w;
    w.show();
    ShownBox shown;
    watchNextBox(shown);
    ReportUnusableDrives();
    ASSERT_FALSE(shown.frame.isEmpty()) << "the real box was shown";
    EXPECT_TRUE(shown.screen.contains(shown.frame))
        << "box " << shown.frame.width() << "x" << shown.frame.height();
}

}  // namespace
