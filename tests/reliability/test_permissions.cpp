// A whole drive full of places an ordinary user may not go: directories
// without read or enter permission, files without read permission. The
// search skips them without a word and finds everything else. The
// superuser is bound by none of this, so as root the search runs in a child
// process of this test program that gives up its privileges first.

#include "platform/drive/dos_drives.h"
#include "reliability/reliability_support.h"
#include "support/temp_tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

namespace {

// Set in the child's environment to the root of the tree it searches.
constexpr char ChildTreeVariable[] = "SCOUTLY_RELIABILITY_TREE";

void buildForbiddenTree(TempTree& tree)
{
    tree.file("open.txt", "marker");
    tree.file("locked.txt", "marker");
    tree.file("writeonly.txt", "marker");
    tree.file("closed/inside.txt", "marker");
    tree.file("listonly/inside.txt", "marker");
    tree.file("passonly/inside.txt", "marker");
    tree.file("passonly/known/deep.txt", "marker");
    tree.file("ok/ok.txt", "marker");
    tree.file("ok/locked/x.txt", "marker");
    tree.file("ok/sub/deep.txt", "marker");
    tree.file("ok/sub/locked.txt", "marker");
    const std::pair<const char*, mode_t> modes[] = {
        {"locked.txt", 0000},        {"writeonly.txt", 0200}, {"closed", 0000},
        {"listonly", 0444},          {"passonly", 0111},      {"ok/locked", 0000},
        {"ok/sub/locked.txt", 0000},
    };
    for (const auto& [relative, mode] : modes)
        ASSERT_EQ(::chmod(tree.host(relative).c_str(), mode), 0) << relative;
    // Whoever searches must reach the tree's root.
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
}

// Both searches over drive C, mapped to the tree, as the user this process
// runs as now.
void searchWholeDrive(const std::string& root)
{
    const std::string locked = root + "/locked.txt";
    ASSERT_EQ(::access(locked.c_str(), F_OK), 0);
    ASSERT_NE(::access(locked.c_str(), R_OK), 0) << "permissions bind this user";
    platform::DriveTable::instance().setDrives({{'c', root}});
    Scoutly w;
    w.show();
    w.DriveOpt.setValue(true);
    w.List2.setSelected(0, true);

    {
        RunRecorder run(w);
        EXPECT_EQ(
            findNames(w, QStringLiteral("*.*")),
            (QStringList{"-->C:\\locked.txt", "-->C:\\open.txt", "-->C:\\writeonly.txt", "-->C:\\ok\\ok.txt",
                         "-->C:\\ok\\sub\\deep.txt", "-->C:\\ok\\sub\\locked.txt"}))
            << "files are listed whether or not they may be read; closed directories are not entered";
        EXPECT_TRUE(run.boxes().empty()) << run.boxes().front().text.toStdString();
        expectReleased(w, true);
    }
    {
        RunRecorder run(w);
        switchToTextMode(w);
        findText(w, QStringLiteral("marker"));
        EXPECT_EQ(run.hitFiles, (QStringList{"C:\\open.txt", "C:\\ok\\ok.txt", "C:\\ok\\sub\\deep.txt"}));
        EXPECT_EQ(run.boxes().size(), 3u) << "the questions after the hits, and nothing else";
        expectReleased(w, true);
    }
}

TEST(Permissions, AWholeDriveOfForbiddenPlacesIsSearchedWithoutError)
{
    if (const QByteArray childTree = qgetenv(ChildTreeVariable); !childTree.isEmpty()) {
        // The child: give up the superuser's privileges for good, then search.
        ASSERT_TRUE(becomeNobody()) << "cannot become the nobody user: " << std::strerror(errno);
        searchWholeDrive(childTree.toStdString());
        return;
    }

    TempTree tree;
    buildForbiddenTree(tree);
    if (::geteuid() != 0) {
        searchWholeDrive(tree.root());
        return;
    }
    rerunInChild(ChildTreeVariable, QString::fromStdString(tree.root()));
}

}  // namespace
