// The disk changes under the search, as an attacker would change it: at a
// yield, while a question is open, between the listing and the click. What
// is acted on is always what the search found and the user saw: nothing
// outside the drive is touched, and nothing the user did not choose is
// removed or opened. Each case makes its change at the moment it needs and
// then checks what is on disk, inside the drive and outside it, and what the
// window shows.

#include "actions/actions.h"
#include "engine/read_ahead/folder_tree.h"
#include "engine/read_ahead/read_ahead.h"
#include "platform/drive/dos_drives.h"
#include "platform/drive/found_identity.h"
#include "platform/window/list_box.h"
#include "platform/window/shell.h"
#include "platform/drive/sys_calls.h"
#include "reliability/reliability_support.h"
#include "support/window_test.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QKeyEvent>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QUrl>

#include <sys/mount.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

namespace {

using platform::MsgBoxAnswer::No;
using platform::MsgBoxAnswer::Yes;

const QString DeleteQuestion = QStringLiteral("Are you sure want to delete these files?");

bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::string contentOf(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Drive C is the tree's "drive" folder; "outside" is on no drive.
class SwappedUnderTheSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.dirs({"drive", "outside"});
        platform::DriveTable::instance().setDrives({{'c', tree.host("drive")}});
    }
    void TearDown() override
    {
        platform::setShellObserver({});
        QCoreApplication::processEvents();
    }

    // A text search in a new window that stops at the first hit, answering
    // No, so the hit stays on show for Launch and Delete.
    void findAndKeepTheHit(Scoutly& w, const QString& text)
    {
        switchToTextMode(w);
        platform::ScopedMsgBoxResponder question([](const platform::MsgBoxCall&) { return No; });
        findText(w, text);
    }

    std::string inside(const std::string& relative) const { return tree.host("drive/" + relative); }
    std::string outside(const std::string& relative) const { return tree.host("outside/" + relative); }

    // Replaces a directory of the drive by a link to the outside folder; the
    // directory itself moves aside, whole.
    void swapForLinkOutside(const std::string& relative)
    {
        std::filesystem::rename(inside(relative), inside(relative + "-moved"));
        std::filesystem::create_directory_symlink(tree.host("outside"), inside(relative));
    }

    TempTree tree;
};

// A listed file whose directory is replaced by a link before Delete: the
// link is not followed, the file of the same name outside the drive stays,
// and the deletion is reported as failed.
TEST_F(SwappedUnderTheSearch, AParentSwappedForALinkBeforeDeleteLeadsNowhere)
{
    tree.file("drive/junk/old.log", "listed");
    tree.file("outside/old.log", "never seen");
    Scoutly w;
    EXPECT_EQ(findNames(w, QStringLiteral("*.*")), QStringList{"-->C:\\junk\\old.log"});
    swapForLinkOutside("junk");

    platform::ScopedMsgBoxResponder boxes;
    w.DeleteBut.click();  // Yes
    EXPECT_TRUE(exists(outside("old.log"))) << "nothing outside the drive is touched";
    EXPECT_TRUE(exists(inside("junk-moved/old.log")));
    ASSERT_EQ(boxes.calls().size(), 2u);
    EXPECT_EQ(boxes.calls()[0].text, DeleteQuestion);
    EXPECT_TRUE(boxes.calls()[1].text.startsWith(
        QStringLiteral("These files could not be deleted:\nC:\\junk\\old.log")))
        << boxes.calls()[1].text.toStdString();
    EXPECT_EQ(listEntries(w.List1), QStringList{"-->C:\\junk\\old.log"});

    // Nor does the information line or Launch go through the link.
    QStringList opened;
    platform::setShellObserver([&](const QString& file) { opened << file; });
    EXPECT_EQ(platform::ShellExecute(&w, "Open", "C:\\junk\\old.log", "", "d:\\", 1), 3);
    boxes.clear();
    w.List1.setSelected(0, true);
    EXPECT_EQ(boxTexts(boxes), QStringList{"File not found.\nC:\\junk\\old.log"});
}

// A subdirectory listed but not yet entered is replaced by a link at a
// yield: the walk does not follow it, so nothing outside is listed. With
// workers the subdirectory may have been opened and read before the swap:
// then its own files are listed, which are the drive's, and still nothing
// outside.
TEST_F(SwappedUnderTheSearch, ASubdirectorySwappedAtAYieldIsNotFollowed)
{
    tree.file("drive/a/a.txt", "x");
    tree.file("drive/sub/x.txt", "x");
    tree.file("outside/secret.doc", "x");
    for (const int threads : {1, 4}) {
        for (const bool textMode : {false, true}) {
            SCOPED_TRACE(std::to_string(threads) + (textMode ? " threads, text" : " threads, names"));
            const ScopedThreads onThreads(threads);
            if (exists(inside("sub-moved"))) {
                std::filesystem::remove(inside("sub"));
                std::filesystem::rename(inside("sub-moved"), inside("sub"));
            }
            Scoutly w;
            RunRecorder run(w);
            SearchedFiles searched(w);
            bool swapped = false;
            {
                const EveryYield watch([&] {
                    searched.note();
                    const bool pastA = textMode ? w.SearchingTB.text() == QStringLiteral("C:\\a\\a.txt")
                                                : w.List1.listCount() == 1;
                    if (!swapped && pastA) {
                        swapForLinkOutside("sub");
                        swapped = true;
                    }
                });
                if (textMode) {
                    switchToTextMode(w);
                    findText(w, QStringLiteral("x"));
                } else {
                    findNames(w, QStringLiteral("*.*"));
                }
            }
            searched.note();
            ASSERT_TRUE(swapped);
            const QStringList found = textMode ? searched.files() : listEntries(w.List1);
            const QString prefix = textMode ? QString() : QStringLiteral("-->");
            if (threads == 1) {
                EXPECT_EQ(found, QStringList{prefix + "C:\\a\\a.txt"});
            } else {
                EXPECT_EQ(found.first(), prefix + "C:\\a\\a.txt");
                EXPECT_LE(found.size(), 2);
                if (found.size() == 2) {
                    EXPECT_EQ(found.last(), prefix + "C:\\sub\\x.txt") << "read before the swap";
                }
            }
            for (const QString& file : run.hitFiles)
                EXPECT_FALSE(file.contains(QStringLiteral("secret"))) << file.toStdString();
            // A hit in the subdirectory opened before the swap has a path
            // that leads through the link now: its information cannot be
            // read that way, which ends the run as any file that cannot be
            // examined does. Where the walk comes to the file only after the
            // swap, the directory it would look in is gone: no hit, and
            // nothing to report.
            const QString inSub = QStringLiteral("C:\\sub\\x.txt");
            const bool hitInSub = run.hitFiles.contains(inSub) || w.FoundTextPath == inSub;
            EXPECT_TRUE(!hitInSub || found.size() == 2);
            QStringList boxes;
            for (const platform::MsgBoxCall& box : run.boxes())
                boxes << box.title + QStringLiteral(": ") + box.text;
            EXPECT_EQ(run.boxesTitled(QStringLiteral("File Error")).size(), hitInSub ? 1u : 0u)
                << "shown: " << found.join(u' ').toStdString()
                << "; the hit: " << w.FoundTextPath.toStdString()
                << "; boxes: " << boxes.join(u'|').toStdString();
            EXPECT_TRUE(exists(outside("secret.doc")));
        }
    }
}

// The parent of the hit is swapped while the question is open; after No,
// the hit's path leads to a file that was never searched. Launch and Delete
// say the file is not found, and touch nothing.
TEST_F(SwappedUnderTheSearch, AParentSwappedDuringTheQuestionLeavesTheHitUntouchable)
{
    tree.file("drive/d/a.txt", "alpha");
    tree.file("outside/a.txt", "no such text here");
    Scoutly w;
    switchToTextMode(w);
    {
        platform::ScopedMsgBoxResponder question([&](const platform::MsgBoxCall&) {
            swapForLinkOutside("d");
            return No;
        });
        findText(w, QStringLiteral("alpha"));
    }
    ASSERT_EQ(w.FoundTextPath, QStringLiteral("C:\\d\\a.txt"));
    ASSERT_TRUE(w.DeleteBut.enabled());

    QStringList opened;
    platform::setShellObserver([&](const QString& file) { opened << file; });
    platform::ScopedMsgBoxResponder boxes;
    w.LaunchBut.click();
    w.DeleteBut.click();  // Yes
    EXPECT_TRUE(opened.isEmpty()) << "nothing launched";
    EXPECT_EQ(boxTexts(boxes), (QStringList{"File not found.\nC:\\d\\a.txt", DeleteQuestion,
                                            "File not found.\nC:\\d\\a.txt"}));
    EXPECT_EQ(boxes.calls()[0].type, 0);
    EXPECT_EQ(boxes.calls()[0].title, QStringLiteral("Scoutly V2.0"))
        << "a plain box with the application's title";
    EXPECT_EQ(contentOf(outside("a.txt")), "no such text here");
    EXPECT_EQ(contentOf(inside("d-moved/a.txt")), "alpha");
}

// The hit's file itself is replaced by another file of the same name: it is
// no longer the file that was searched.
TEST_F(SwappedUnderTheSearch, AHitFileReplacedByAnotherIsNeitherLaunchedNorDeleted)
{
    tree.file("drive/a.txt", "alpha");
    Scoutly w;
    findAndKeepTheHit(w, QStringLiteral("alpha"));
    ASSERT_EQ(w.FoundTextPath, QStringLiteral("C:\\a.txt"));
    std::filesystem::rename(inside("a.txt"), inside("a.old"));
    tree.file("drive/a.txt", "another file, never searched");

    QStringList opened;
    platform::setShellObserver([&](const QString& file) { opened << file; });
    platform::ScopedMsgBoxResponder boxes;
    w.LaunchBut.click();
    w.DeleteBut.click();  // Yes
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(boxTexts(boxes),
              (QStringList{"File not found.\nC:\\a.txt", DeleteQuestion, "File not found.\nC:\\a.txt"}));
    EXPECT_EQ(contentOf(inside("a.txt")), "another file, never searched");

    // Put back, it is the very file, but no longer as it was read: a
    // rename changes a file's change time, and nothing is known of what
    // happened to it meanwhile.
    std::filesystem::rename(inside("a.old"), inside("a.txt"));
    boxes.clear();
    w.DeleteBut.click();  // Yes
    EXPECT_EQ(boxTexts(boxes), (QStringList{DeleteQuestion, "File not found.\nC:\\a.txt"}));
    EXPECT_EQ(contentOf(inside("a.txt")), "alpha");
}

// The file of the hit is written over in place, the same file by its
// inode, but no longer what was read and shown: neither launched nor
// deleted.
TEST_F(SwappedUnderTheSearch, AHitFileWrittenOverSinceIsNeitherLaunchedNorDeleted)
{
    tree.file("drive/a.txt", "alpha");
    Scoutly w;
    findAndKeepTheHit(w, QStringLiteral("alpha"));
    ASSERT_EQ(w.FoundTextPath, QStringLiteral("C:\\a.txt"));
    struct stat before;
    ASSERT_EQ(::stat(inside("a.txt").c_str(), &before), 0);
    {
        std::ofstream over(inside("a.txt"), std::ios::trunc);
        over << "written over, never searched";
    }
    struct stat after;
    ASSERT_EQ(::stat(inside("a.txt").c_str(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino) << "the same file";

    QStringList opened;
    platform::setShellObserver([&](const QString& file) { opened << file; });
    platform::ScopedMsgBoxResponder boxes;
    w.LaunchBut.click();
    w.DeleteBut.click();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(boxTexts(boxes),
              (QStringList{"File not found.\nC:\\a.txt", DeleteQuestion, "File not found.\nC:\\a.txt"}));
    EXPECT_EQ(contentOf(inside("a.txt")), "written over, never searched");
}

// A file with a hit that a worker has already opened and searched is
// removed, or replaced, before the walk comes to it: the walk sees what a
// walk without workers sees when it comes there, a file that is gone, or
// the new file, and says nothing of the old one.
TEST_F(SwappedUnderTheSearch, AHitFoundAheadOfAFileChangedSinceIsNotTheWalks)
{
    struct Case {
        const char* name;
        const char* replacement;  // null: removed
        QStringList hitTexts;
    };
    const Case cases[] = {
        {"removed", nullptr, {}},
        {"replaced by a file without the text", "plain", {}},
        {"replaced by a file with the text elsewhere", "now the marker is here", {"marker is here"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree.file("drive/a.txt", "plain");
        // b.txt begins the next run of the folder's files: the walk, while
        // it waits for the worker on a.txt, may search that run's next file
        // itself, and a worker must come to b.txt.
        for (size_t i = 1; i < engine::Segment::Size; ++i)
            tree.file("drive/a" + std::to_string(100 + i) + ".txt", "plain");
        tree.file("drive/b.txt", "the marker");
        const ScopedThreads onThreads(4);
        Scoutly w;
        switchToTextMode(w);
        RunRecorder run(w);
        bool changed = false;
        // A worker hands over its hit in b.txt; the walk is held at a.txt
        // until then.
        std::mutex lock;
        std::condition_variable searched;
        bool searchedAhead = false;
        engine::ReadAhead::setWorkerHook([&](engine::ReadAhead::WorkerStep step, const QString& path) {
            if (step != engine::ReadAhead::WorkerStep::Searched || path != QStringLiteral("C:\\b.txt"))
                return;
            const std::lock_guard held(lock);
            searchedAhead = true;
            searched.notify_all();
        });
        {
            const EveryYield watch([&] {
                if (changed || w.SearchingTB.text() != QStringLiteral("C:\\a.txt"))
                    return;
                std::unique_lock held(lock);
                searched.wait_for(held, std::chrono::seconds(20), [&] { return searchedAhead; });
                std::filesystem::remove(inside("b.txt"));
                if (c.replacement)
                    tree.file("drive/b.txt", c.replacement);
                changed = true;
            });
            findText(w, QStringLiteral("marker"));
        }
        engine::ReadAhead::setWorkerHook({});
        ASSERT_TRUE(changed);
        EXPECT_TRUE(searchedAhead) << "a worker searched b.txt before it changed";
        EXPECT_EQ(run.hitTexts, c.hitTexts);
        EXPECT_TRUE(run.boxesTitled(QStringLiteral("File Error")).empty());
        EXPECT_EQ(w.FoundTextPath, c.hitTexts.isEmpty() ? QString() : QStringLiteral("C:\\b.txt"));
        expectReleased(w, !c.hitTexts.isEmpty());
    }
}

// Once Delete has removed the hit's file, nothing is left armed: a new file
// made under the same name, never searched, survives a second Delete.
TEST_F(SwappedUnderTheSearch, ADeletedHitLeavesNothingArmed)
{
    tree.file("drive/a.txt", "alpha");
    Scoutly w;
    findAndKeepTheHit(w, QStringLiteral("alpha"));
    platform::ScopedMsgBoxResponder boxes;
    w.DeleteBut.click();  // Yes
    ASSERT_FALSE(exists(inside("a.txt")));
    EXPECT_EQ(w.TextTB.text(), QString());
    EXPECT_FALSE(w.LaunchBut.enabled());
    EXPECT_FALSE(w.DeleteBut.enabled());

    tree.file("drive/a.txt", "a new file of the same name");
    FileAction(w, QStringLiteral("Delete"));
    EXPECT_TRUE(exists(inside("a.txt")));
}

// A drive whose folder is a link into another drive's tree: each tree is its
// drive's own, so a drive-mode search of both lists every file once.
TEST_F(SwappedUnderTheSearch, ADriveThatIsALinkIntoAnotherDriveIsSearchedOnce)
{
    tree.file("drive/top.txt", "x");
    tree.file("drive/sub/s.txt", "x");
    tree.symlink(inside("sub"), "dlink");
    platform::DriveTable::instance().setDrives({{'c', tree.host("drive")}, {'d', tree.host("dlink")}});
    Scoutly w;
    w.DriveOpt.setValue(true);
    w.List2.setSelected(0, true);
    w.List2.setSelected(1, true);
    platform::ScopedMsgBoxResponder boxes;
    EXPECT_EQ(findNames(w, QStringLiteral("*.*")), (QStringList{"-->C:\\top.txt", "-->D:\\s.txt"}));
    EXPECT_TRUE(boxes.calls().empty());
}

// A second search of the directory Dir2 already holds reads it afresh: what
// was made since is searched, and what was removed since is simply gone.
TEST_F(SwappedUnderTheSearch, ASecondSearchOfTheSameDirectoryReadsItAfresh)
{
    tree.file("drive/keep/k.txt", "x");
    tree.file("drive/old/o.txt", "x");
    Scoutly w;
    platform::ScopedMsgBoxResponder boxes;
    EXPECT_EQ(findNames(w, QStringLiteral("*.*")), (QStringList{"-->C:\\keep\\k.txt", "-->C:\\old\\o.txt"}));
    tree.file("drive/new/n.txt", "x");
    EXPECT_EQ(findNames(w, QStringLiteral("*.*")),
              (QStringList{"-->C:\\keep\\k.txt", "-->C:\\new\\n.txt", "-->C:\\old\\o.txt"}));
    std::filesystem::remove_all(inside("old"));
    std::filesystem::remove_all(inside("keep"));
    EXPECT_EQ(findNames(w, QStringLiteral("*.*")), QStringList{"-->C:\\new\\n.txt"});
    EXPECT_TRUE(boxes.calls().empty()) << boxTexts(boxes).join(u'|').toStdString();
}

// What the walk meets between listing a directory and using what it listed,
// as an ordinary user (the superuser is bound by no permission, so as root
// this runs in a child that gives its privileges up): a subdirectory and a
// file made unreadable, and a subdirectory and a file removed, at a yield.
// None of them is an error, and the rest is searched.
TEST_F(SwappedUnderTheSearch, WhatBecomesUnreadableOrVanishesAfterTheListingIsLeftOut)
{
    // Changed at a yield, so read when a walk without workers reads it.
    const ScopedThreads oneThread(1);
    constexpr char Variable[] = "SCOUTLY_SWAP_CHILD";
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet(Variable)) {
        ::chmod(tree.root().c_str(), 0755);
        for (const char* dir : {"drive", "outside"})
            ::chmod(tree.host(dir).c_str(), 0777);
        rerunInChild(Variable, QString::fromStdString(tree.root()));
        return;
    }
    if (::geteuid() == 0) {
        ASSERT_TRUE(becomeNobody());
    }
    const std::string root =
        qEnvironmentVariableIsSet(Variable) ? qEnvironmentVariable(Variable).toStdString() : tree.root();
    const auto in = [&](const std::string& relative) { return root + "/drive/" + relative; };
    platform::DriveTable::instance().setDrives({{'c', root + "/drive"}});
    for (const char* file : {"a/a1.txt", "a/a2.txt", "a/a3.txt", "b/b.txt", "c/c.txt", "d/d.txt"}) {
        std::filesystem::create_directories(std::filesystem::path(in(file)).parent_path());
        std::ofstream(in(file)) << "marker";
    }

    Scoutly w;
    switchToTextMode(w);
    RunRecorder run(w);
    SearchedFiles searched(w);
    bool changed = false;
    {
        const EveryYield watch([&] {
            searched.note();
            if (!changed && w.SearchingTB.text() == QStringLiteral("C:\\a\\a1.txt")) {
                changed = true;
                ::chmod(in("a/a2.txt").c_str(), 0);
                std::filesystem::remove(in("a/a3.txt"));
                ::chmod(in("b").c_str(), 0);
                std::filesystem::remove_all(in("c"));
            }
        });
        findText(w, QStringLiteral("marker"));
    }
    ASSERT_TRUE(changed);
    EXPECT_EQ(run.hitFiles, (QStringList{"C:\\a\\a1.txt", "C:\\d\\d.txt"}));
    EXPECT_TRUE(run.boxesTitled(QStringLiteral("File Error")).empty());
    ::chmod(in("b").c_str(), 0755);
}

// Mounts made after the program started, in a mount namespace of this test's
// own: a proc file system, a bind mount of /proc and one of /dev. None is
// walked, though the mount tables were read before they were made.
TEST_F(SwappedUnderTheSearch, PseudoFileSystemsMountedAfterStartAreNotWalked)
{
    constexpr char Variable[] = "SCOUTLY_MOUNT_CHILD";
    if (!qEnvironmentVariableIsSet(Variable)) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting needs the superuser";
        rerunInChild(Variable, QString::fromStdString(tree.root()));
        return;
    }
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no mount namespace here: " << std::strerror(errno);
    const std::string root = qEnvironmentVariable(Variable).toStdString();
    const std::string drive = root + "/drive";
    platform::DriveTable::instance().setDrives({{'c', drive}});
    for (const char* dir : {"/proc", "/procbind", "/devbind", "/plain"})
        std::filesystem::create_directories(drive + dir);
    std::ofstream(drive + "/plain/p.txt") << "x";

    Scoutly w;
    platform::ScopedMsgBoxResponder boxes;
    ASSERT_EQ(::mount("proc", (drive + "/proc").c_str(), "proc", 0, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(::mount("/proc", (drive + "/procbind").c_str(), nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(::mount("/dev", (drive + "/devbind").c_str(), nullptr, MS_BIND | MS_REC, nullptr), 0);
    EXPECT_EQ(findNames(w, QStringLiteral("*.*")), QStringList{"-->C:\\plain\\p.txt"});
    EXPECT_EQ(findNames(w, QStringLiteral("stat")), QStringList{});
    EXPECT_TRUE(boxes.calls().empty());
}

// What name mode found, replaced since under its name: by a link out of the
// drive, by a link to another file of the drive, by another regular file;
// a found link by a link elsewhere or by a file. Each is left out of a copy
// and a drag, not launched, and not deleted, and Launch and Delete say so;
// what is still the file found (a file, and a link as a link) is acted on.
class NameModeFound : public SwappedUnderTheSearch {
protected:
    void SetUp() override
    {
        SwappedUnderTheSearch::SetUp();
        tree.file("outside/secret.txt", "outside the drive");
        tree.file("drive/other.txt", "another file of the drive");
        tree.file("drive/target.txt", "what the found links lead to");
        for (const char* name : {"f1.txt", "f2.txt", "f3.txt", "f4.txt", "same.txt"})
            tree.file(std::string("drive/docs/") + name, std::string("found ") + name);
        for (const char* name : {"l1.txt", "l2.txt", "samelink.txt"})
            tree.symlink("../target.txt", std::string("drive/docs/") + name);
        tree.dirs({"drive/kept"});
    }

    // The names as they are replaced after the search; the ones they
    // replace are kept aside, so that no inode number is given again.
    void replaceTheFound()
    {
        const auto aside = [&](const char* name) {
            std::filesystem::rename(inside(std::string("docs/") + name), inside(std::string("kept/") + name));
        };
        aside("f1.txt");
        std::filesystem::create_symlink(outside("secret.txt"), inside("docs/f1.txt"));
        aside("f2.txt");
        std::filesystem::create_symlink("../other.txt", inside("docs/f2.txt"));
        aside("f3.txt");
        tree.file("drive/docs/f3.txt", "another regular file under the name");
        // Gone, and a link in its place, which may well be given the very
        // inode number the file had: a link is not the file that was found.
        std::filesystem::remove(inside("docs/f4.txt"));
        std::filesystem::create_symlink("../other.txt", inside("docs/f4.txt"));
        aside("l1.txt");
        std::filesystem::create_symlink("../other.txt", inside("docs/l1.txt"));
        aside("l2.txt");
        tree.file("drive/docs/l2.txt", "a file where the link was");
    }

    static void selectAll(Scoutly& w)
    {
        for (int i = 0; i < w.List1.listCount(); ++i)
            w.List1.setSelected(i, true);
    }

    QString uriOf(const std::string& relative) const
    {
        return QStringLiteral("file://") + QString::fromStdString(inside(relative));
    }

    const QStringList found = {"-->C:\\docs\\f1.txt",   "-->C:\\docs\\f2.txt",      "-->C:\\docs\\f3.txt",
                               "-->C:\\docs\\f4.txt",   "-->C:\\docs\\l1.txt",      "-->C:\\docs\\l2.txt",
                               "-->C:\\docs\\same.txt", "-->C:\\docs\\samelink.txt"};
    const QStringList replaced = {"C:\\docs\\f1.txt", "C:\\docs\\f2.txt", "C:\\docs\\f3.txt",
                                  "C:\\docs\\f4.txt", "C:\\docs\\l1.txt", "C:\\docs\\l2.txt"};
};

TEST_F(NameModeFound, WhatIsNoLongerTheFileFoundIsNeitherCopiedNorDraggedNorLaunchedNorDeleted)
{
    Scoutly w;
    w.show();
    w.Dir1.setPath(QStringLiteral("C:\\docs"));
    ASSERT_EQ(findNames(w, QStringLiteral("*.TXT")), found);
    replaceTheFound();
    // A click on each: the information line, too, is only of the files found.
    platform::ScopedMsgBoxResponder boxes;
    selectAll(w);
    QStringList notFound;
    for (const QString& path : replaced)
        notFound << QStringLiteral("File not found.\n") + path;
    EXPECT_EQ(boxTexts(boxes), notFound);

    // Copied and dragged: only what is still the file found.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(w.List1.view(), &copy);
    const QList<QUrl> expected = {QUrl(uriOf("docs/same.txt")), QUrl(uriOf("docs/samelink.txt"))};
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->urls(), expected);
    QList<QUrl> dragged;
    platform::setDragRunner([&](QDrag& drag, Qt::DropActions) {
        dragged = drag.mimeData()->urls();
        return Qt::CopyAction;
    });
    QListView* view = w.List1.view();
    const QPoint start = view->visualRect(view->model()->index(6, 0)).center();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
    QMouseEvent move(QEvent::MouseMove, start + QPoint(40, 0),
                     view->viewport()->mapToGlobal(start + QPoint(40, 0)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    platform::setDragRunner({});
    EXPECT_EQ(dragged, expected);

    // Launched: none of them (the shell is never asked), and each named.
    // (What is still the file found opens as ever: Launching in
    // tests/actions.)
    QStringList opened;
    platform::setShellObserver([&](const QString& file) { opened << file; });
    for (int i = 0; i < w.List1.listCount(); ++i)
        w.List1.setSelected(i, i < 6);
    boxes.clear();
    FileAction(w, QStringLiteral("Launch"));
    EXPECT_EQ(opened, QStringList{});
    EXPECT_EQ(boxTexts(boxes), QStringList{QStringLiteral("File not found.\n") + replaced.join(u'\n')});
    selectAll(w);

    // Deleted: only what is still the file found (a found link as the
    // link); the rest stay, named with the reason.
    boxes.clear();
    FileAction(w, QStringLiteral("Delete"));  // Yes
    QStringList lines{"These files could not be deleted:"};
    for (const QString& path : replaced)
        lines << path + QStringLiteral(": no longer the file that was found");
    EXPECT_EQ(boxTexts(boxes), (QStringList{DeleteQuestion, lines.join(u'\n')}));
    for (const char* name : {"f1.txt", "f2.txt", "f3.txt", "f4.txt", "l1.txt", "l2.txt"})
        EXPECT_TRUE(exists(inside(std::string("docs/") + name))) << name;
    EXPECT_FALSE(exists(inside("docs/same.txt")));
    EXPECT_FALSE(exists(inside("docs/samelink.txt")));
    EXPECT_EQ(contentOf(inside("target.txt")), "what the found links lead to") << "a link goes, not its file";
    EXPECT_EQ(contentOf(outside("secret.txt")), "outside the drive");
    EXPECT_EQ(contentOf(inside("other.txt")), "another file of the drive");
    EXPECT_EQ(listEntries(w.List1), found.mid(0, 6));
}

// The change comes while Delete asks: the question was answered for the
// file found, which is not what the name holds when the deletion comes.
TEST_F(NameModeFound, AFileReplacedWhileDeleteAsksIsNotDeleted)
{
    Scoutly w;
    findNames(w, QStringLiteral("SAME.TXT"));
    ASSERT_EQ(listEntries(w.List1), QStringList{"-->C:\\docs\\same.txt"});
    w.List1.setSelected(0, true);
    platform::ScopedMsgBoxResponder boxes([&](const platform::MsgBoxCall& call) {
        if (call.text == DeleteQuestion) {
            std::filesystem::rename(inside("docs/same.txt"), inside("kept/same.txt"));
            tree.file("drive/docs/same.txt", "put in its place while the question was open");
        }
        return Yes;
    });
    w.DeleteBut.click();
    EXPECT_EQ(contentOf(inside("docs/same.txt")), "put in its place while the question was open");
    EXPECT_EQ(boxTexts(boxes),
              (QStringList{DeleteQuestion,
                           "These files could not be deleted:\nC:\\docs\\same.txt: no longer the "
                           "file that was found"}));
    EXPECT_EQ(listEntries(w.List1), QStringList{"-->C:\\docs\\same.txt"});
}

// Where a file system's entries cannot be trusted to give the file's own
// inode number (its type unknown here: the system did not say), each found
// name is looked at once, without following a link, and a replacement is
// refused all the same. Where they can, the walk asks nothing per file.
TEST_F(NameModeFound, TheIdentityComesFromTheEntryOrWhereItCannotFromALookAtTheName)
{
    ScopedThreads oneThread(1);
    struct statfs fs;
    ASSERT_EQ(::statfs(inside("docs").c_str(), &fs), 0);
    if (!platform::entriesGiveInodes(static_cast<long>(fs.f_type)))
        GTEST_SKIP() << "the temporary directory's file system is not one whose entries give inode numbers";
    Scoutly w;
    w.Dir1.setPath(QStringLiteral("C:\\docs"));

    // The entries give them: no stat a file, one look at the file system.
    platform::sys::resetCounts();
    ASSERT_EQ(findNames(w, QStringLiteral("*.*")), found);
    const long statsFromEntries = platform::sys::callCount(platform::sys::Call::Stat);
    const long fileSystemLooks = platform::sys::callCount(platform::sys::Call::StatFileSystem);
    ASSERT_GE(fileSystemLooks, 1);

    // The walk's look at the file system fails: a stat a file.
    long statsByName = 0;
    {
        const platform::sys::ScopedFault unknown(
            {platform::sys::Call::StatFileSystem, int(fileSystemLooks), EIO});
        ASSERT_EQ(findNames(w, QStringLiteral("*.*")), found);
        statsByName = platform::sys::callCount(platform::sys::Call::Stat);
    }
    EXPECT_EQ(statsByName - statsFromEntries, found.size()) << "one look at each found name";

    replaceTheFound();
    platform::ScopedMsgBoxResponder boxes;  // Yes
    selectAll(w);
    boxes.clear();
    FileAction(w, QStringLiteral("Delete"));
    ASSERT_EQ(boxes.calls().size(), 2u);
    EXPECT_EQ(boxes.calls()[1].text.count(QStringLiteral("no longer the file that was found")), 6);
    EXPECT_EQ(listEntries(w.List1), found.mid(0, 6));
}

}  // namespace
