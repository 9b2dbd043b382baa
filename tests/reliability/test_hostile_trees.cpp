// Trees built to hurt: deeper than a path can name, one huge directory, a
// 4 GiB file, special nodes, link loops, files and directories that change
// under the walk. Each is searched by name and by text, and must give the
// right result without a crash or a hang.

#include "platform/drive/sys_calls.h"
#include "platform/window/events.h"
#include "reliability/reliability_support.h"
#include "support/page_cache.h"
#include "support/window_test.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::sys::Call;

// A sparse file of size bytes, nothing but holes before the marker at its
// very end.
void makeSparseWithMarkerAtEnd(const std::string& path, off_t size, const std::string& marker)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ASSERT_EQ(::pwrite(fd, marker.data(), marker.size(), size - static_cast<off_t>(marker.size())),
              static_cast<ssize_t>(marker.size()));
    ::close(fd);
}

class HostileTree : public WindowTest {
protected:
    // A text search for the marker answering Yes at every hit; the files of
    // the hits, in order.
    QStringList hitsOf(Scoutly& w, const QString& marker, RunRecorder& run)
    {
        switchToTextMode(w);
        findText(w, marker);
        return run.hitFiles;
    }

    // A Stop at a pass inside a 32 GiB file (below).
    void stopInsideAHugeFile();
};

// Directory names for a chain of levels whose host paths grow by the same
// amount at each level, the first names one character longer where needed
// to make the host path of the last level exactly the length wanted.
std::vector<std::string> chainNames(size_t baseLength, size_t levels, size_t lastLength)
{
    const size_t perLevel = (lastLength - baseLength) / levels;  // with its '/'
    size_t extra = (lastLength - baseLength) % levels;
    std::vector<std::string> names;
    for (size_t i = 0; i < levels; ++i) {
        std::string name = std::to_string(i % 10);
        name.resize(perLevel - 1 + (extra > 0 ? 1 : 0), 'd');
        if (extra > 0)
            --extra;
        names.push_back(name);
    }
    return names;
}

TEST_F(HostileTree, AThousandNestedDirectoriesUpToThePathLimit)
{
    // The deepest file's host path is as long as a path may be.
    const std::string deepName = "deep.txt";
    const size_t deepestDirectory = PATH_MAX - 1 - 1 - deepName.size();
    ASSERT_LT(tree.root().size() + 2 * 1000, deepestDirectory)
        << "the temporary directory's path is too long";
    const DirectoryChain chain(tree.root(), chainNames(tree.root().size(), 1000, deepestDirectory),
                               {{500, "mid.txt", "halfway marker"}, {1000, deepName, "the deepest marker"}});
    ASSERT_EQ(chain.hostLength(1000) + 1 + deepName.size(), size_t{PATH_MAX - 1});
    const QString mid = chain.dosFile({500, "mid.txt", {}});
    const QString deep = chain.dosFile({1000, deepName, {}});

    Scoutly w;
    EXPECT_EQ(findNames(w, QStringLiteral("*.*")), (QStringList{"-->" + mid, "-->" + deep}));
    w.List1.setSelected(1, true);
    EXPECT_TRUE(w.FileInfo3DPan.caption().contains(QStringLiteral("Size: 18 ")))
        << "the deepest file examined";
    EXPECT_TRUE(boxes.calls().empty()) << boxTexts(boxes).join(u'|').toStdString();
    expectReleased(w, true);

    RunRecorder run(w);
    EXPECT_EQ(hitsOf(w, QStringLiteral("marker"), run), (QStringList{mid, deep}));
    EXPECT_EQ(run.boxes().size(), 2u) << "the two questions and nothing else";
    EXPECT_EQ(w.TextTB.text(), QStringLiteral("e deepest marker")) << "from ten bytes before the hit";
}

// Beyond the limit a directory cannot be named by one path, but the walk
// holds each directory open and opens the next relative to it, and a found
// file is reached from its drive's root one directory at a time: the files
// down there are listed, searched, examined and deleted like any other.
TEST_F(HostileTree, DirectoriesBeyondThePathLimitAreWalkedAndTheirFilesActedOn)
{
    // The last level within the limit holds "f" (its path 2 short of the
    // limit); its subdirectory's path is one too long, and more follow.
    const size_t lastReachable = PATH_MAX - 1 - 2 - 4;
    const size_t reachableLevels = 900;
    std::vector<std::string> names = chainNames(tree.root().size(), reachableLevels, lastReachable);
    for (int i = 0; i < 100; ++i)
        names.push_back("beyond");
    tree.file("a.txt", "marker at the top");
    tree.file("zz/z.txt", "marker in a later directory");
    const DirectoryChain chain(tree.root(), names,
                               {{reachableLevels, "f", "marker at the limit"},
                                {reachableLevels + 1, "g", "marker one level beyond"},
                                {names.size(), "h", "marker at the bottom"}});
    ASSERT_EQ(chain.hostLength(reachableLevels + 1), size_t{PATH_MAX});
    const QStringList deep{chain.dosFile({reachableLevels, "f", {}}),
                           chain.dosFile({reachableLevels + 1, "g", {}}),
                           chain.dosFile({names.size(), "h", {}})};
    const QStringList all = QStringList{"C:\\a.txt"} + deep + QStringList{"C:\\zz\\z.txt"};

    Scoutly w;
    w.show();
    {
        RunRecorder run(w);
        switchToTextMode(w);
        findText(w, QStringLiteral("marker"));
        EXPECT_EQ(run.hitFiles, all);
        EXPECT_TRUE(run.boxesTitled(QStringLiteral("File Error")).empty());
    }
    switchToNameMode(w);
    QStringList entries;
    for (const QString& file : all)
        entries << "-->" + file;
    EXPECT_EQ(findNames(w, QStringLiteral("*.*")), entries);
    EXPECT_TRUE(boxes.calls().empty()) << boxTexts(boxes).join(u'|').toStdString();
    expectReleased(w, true);

    // The bottom file: its information, then its deletion.
    w.List1.setSelected(0, false);
    w.List1.setSelected(3, true);
    EXPECT_TRUE(w.FileInfo3DPan.caption().contains(QStringLiteral("Size: 20 ")))
        << "the bottom file examined";
    boxes.clear();
    w.DeleteBut.click();  // Yes

    EXPECT_EQ(boxTexts(boxes), QStringList{"Are you sure want to delete these files?"});
    EXPECT_EQ(listEntries(w.List1), (QStringList{entries[0], entries[1], entries[2], entries[4]}));
}

TEST_F(HostileTree, AHundredThousandFilesInOneDirectory)
{
    // Names that differ in case and come in no order: a letter in either
    // case, then a shuffled number.
    std::vector<std::string> names;
    names.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        const char letter = static_cast<char>((i / 10 % 2 ? 'A' : 'a') + i % 10);
        const std::string number = std::to_string(100000 + (i * 7919L) % 100000).substr(1);
        names.push_back(letter + number + ".txt");
    }
    const MemoryScratch scratch;
    scratch.mapAsDrive('c');
    ASSERT_EQ(::mkdir(scratch.host("many").c_str(), 0755), 0);
    makeEmptyFiles(scratch.host("many"), names);
    const std::string withMarker = names[54321];
    {
        std::ofstream(scratch.host("many/" + withMarker)) << "the one marker";
    }

    // Without regard to case, then by bytes.
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(names.size());
    for (const std::string& name : names) {
        std::string folded = name;
        for (char& c : folded)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        keyed.emplace_back(std::move(folded), name);
    }
    std::sort(keyed.begin(), keyed.end());

    Scoutly w;
    const QStringList entries = findNames(w, QStringLiteral("*.*"));
    ASSERT_EQ(entries.size(), 100000);
    for (size_t i = 0; i < keyed.size(); ++i) {
        if (entries[static_cast<qsizetype>(i)] != QString::fromStdString("-->C:\\many\\" + keyed[i].second)) {
            ADD_FAILURE() << "entry " << i << " is " << entries[static_cast<qsizetype>(i)].toStdString()
                          << ", not " << keyed[i].second;
            break;
        }
    }

    RunRecorder run(w);
    // A result the walk comes to late (a machine that holds the window's
    // thread back) is searched again, rightly: here every one counts as
    // made a moment ago, so that each file is opened once however the
    // machine runs, but for those after the hit that were searched ahead
    // before its question, which are read again after it.
    platform::sys::resetCounts();
    {
        const HeldFreshnessClock clock;
        EXPECT_EQ(hitsOf(w, QStringLiteral("marker"), run),
                  QStringList{QString::fromStdString("C:\\many\\" + withMarker)});
    }
    const auto marker =
        std::find_if(keyed.begin(), keyed.end(), [&](const auto& k) { return k.second == withMarker; });
    const long afterTheHit = static_cast<long>(keyed.end() - marker) - 1;
    const long opens = platform::sys::callCount(Call::OpenFile);
    EXPECT_GE(opens, 100000) << "every file opened";
    EXPECT_LE(opens, 100000 + afterTheHit) << "every file opened once, and only those after the hit again";
}

// Many workers over a wide, deep tree: the work read ahead stays within a
// few hundred open descriptors, and the hits are those of one thread.
TEST_F(HostileTree, WorkAheadHoldsAFewHundredDescriptorsWhateverTheThreads)
{
    const MemoryScratch scratch;
    scratch.mapAsDrive('c');
    QStringList expected;
    for (int top = 0; top < 40; ++top) {
        const std::string a = "d" + std::to_string(100 + top);
        ASSERT_EQ(::mkdir(scratch.host(a).c_str(), 0755), 0);
        for (int sub = 0; sub < 50; ++sub) {
            const std::string b = a + "/s" + std::to_string(100 + sub);
            ASSERT_EQ(::mkdir(scratch.host(b).c_str(), 0755), 0);
            makeEmptyFiles(scratch.host(b), {"e1.txt", "e2.txt"});
            if (sub % 7 == 3) {
                std::ofstream(scratch.host(b + "/hit.txt")) << "the marker";
                expected << QString::fromStdString("C:\\" + a + "\\" + b.substr(a.size() + 1) + "\\hit.txt");
            }
        }
    }

    for (const int threads : {1, 32}) {
        SCOPED_TRACE(threads);
        const ScopedThreads onThreads(threads);
        Scoutly w;
        RunRecorder run(w);
        const int before = openDescriptorCount();
        int most = before;
        const EveryYield watch([&] { most = std::max(most, openDescriptorCount()); });
        EXPECT_EQ(hitsOf(w, QStringLiteral("marker"), run), expected);
        EXPECT_LE(most - before, 400) << "descriptors held during the run";
        EXPECT_EQ(openDescriptorCount(), before) << openDescriptorList();
    }
}

// Large files are searched in parts by several threads at once (with two,
// by the worker and the window's thread that waits for it): what the run
// shows is what one thread shows, hits across the parts' borders, near
// the end, in the other case, and a read that fails just after a hit, or
// in the chunk a hit crosses into, or before a hit.
// (The text shown around a hit is read too: a failure there is a failure.)
TEST_F(HostileTree, LargeFilesSearchedInPartsShowWhatOneThreadShows)
{
    const MemoryScratch scratch;
    scratch.mapAsDrive('c');
    constexpr int64_t MiB = 1 << 20;
    const auto large = [&](const std::string& name, int64_t size,
                           std::vector<std::pair<int64_t, std::string>> texts) {
        std::string bytes(static_cast<size_t>(size), 'a');
        for (const auto& [at, text] : texts)
            bytes.replace(static_cast<size_t>(at), text.size(), text);
        std::ofstream(scratch.host(name), std::ios::binary) << bytes;
    };
    large("a1.log", 6 * MiB, {{MiB - 3, "marker"}, {3 * MiB, "marker"}});      // across the first border
    large("a2.log", 5 * MiB + 17, {{5 * MiB + 11, "marker"}});                 // the last bytes
    large("a3.log", 9 * MiB, {{2 * MiB - 1, "MARKER"}, {7 * MiB, "marker"}});  // the other case first
    large("a4.log", 8 * MiB, {{6 * MiB, "marker"}});
    large("a5.log", 6 * MiB, {});                          // nothing
    large("a6.log", 5 * MiB, {{2 * MiB - 10, "marker"}});  // just before a border

    struct Case {
        const char* name;
        std::string file;  // whose reads fail from an offset on, or none
        int64_t failFrom;
        QStringList hitFiles;  // with one thread: the run ends at a failure
    };
    const QStringList all{"C:\\a1.log", "C:\\a2.log", "C:\\a3.log", "C:\\a4.log", "C:\\a6.log"};
    const Case cases[] = {
        {"NoFailure", "", 0, all},
        {"BeforeTheHit", "a4.log", 3 * MiB, all.mid(0, 3)},
        {"InTheChunkTheHitCrossesInto", "a1.log", MiB + 2, {}},
        {"InTheChunkTheOtherCaseHitCrossesInto", "a3.log", 2 * MiB + 100, all.mid(0, 2)},
        {"JustAfterAHitAndTheTextAroundIt", "a6.log", 2 * MiB + 200, all},
    };
    struct Transcript {
        QStringList hitFiles;
        QStringList hitTexts;
        QStringList boxes;
        QString searching;
    };
    const auto runOn = [&](int threads, const Case& c) {
        const ScopedThreads onThreads(threads);
        std::optional<platform::sys::ScopedFault> fault;
        if (!c.file.empty())
            fault.emplace(platform::sys::FaultPlan{Call::Read, 0, EIO, c.file, c.failFrom});
        Scoutly w;
        RunRecorder run(w);
        hitsOf(w, QStringLiteral("marker"), run);
        Transcript t{run.hitFiles, run.hitTexts, {}, w.SearchingTB.text()};
        for (const platform::MsgBoxCall& box : run.boxes())
            t.boxes << box.title + u'|' + box.text;
        return t;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Transcript one = runOn(1, c);
        EXPECT_EQ(one.hitFiles, c.hitFiles);
        EXPECT_EQ(one.boxes.filter(QStringLiteral("File Error")).size(),
                  c.hitFiles.size() < all.size() ? 1 : 0)
            << one.boxes.join(u'\n').toStdString();
        for (const int threads : {2, 4, 15}) {
            SCOPED_TRACE(threads);
            const Transcript many = runOn(threads, c);
            EXPECT_EQ(many.hitFiles, one.hitFiles);
            EXPECT_EQ(many.hitTexts, one.hitTexts);
            EXPECT_EQ(many.boxes, one.boxes);
            EXPECT_EQ(many.searching, one.searching);
        }
    }
}

// Reading and sorting a huge directory lets the window answer at every
// pass, and a Stop at a pass ends the run there: none of that directory's
// files is listed, and nothing after it is searched. The clock is the
// test's: each reading of it is a millisecond later.
TEST_F(HostileTree, AStopWhileAHugeDirectoryIsReadEndsTheRunAtThatPass)
{
    // The window's thread reads the directory itself.
    const ScopedThreads oneThread(1);
    const MemoryScratch scratch;
    scratch.mapAsDrive('c');
    for (const char* dir : {"huge", "later"})
        ASSERT_EQ(::mkdir(scratch.host(dir).c_str(), 0755), 0);
    std::vector<std::string> names;
    for (int i = 0; i < 60000; ++i)
        names.push_back("f" + std::to_string(i) + ".txt");
    makeEmptyFiles(scratch.host("huge"), names);
    makeEmptyFiles(scratch.host(""), {"top.txt"});
    makeEmptyFiles(scratch.host("later"), {"after.txt"});

    auto now = platform::detail::Clock::now();
    platform::detail::setClock([&] { return now += std::chrono::milliseconds(1); });
    Scoutly w;
    int passesInHuge = 0;
    platform::setPassHook([&] {
        if (w.SearchingTB.text() == QStringLiteral("C:\\huge") && ++passesInHuge == 1)
            w.StopBut.click();
    });
    platform::ScopedMsgBoxResponder quiet;
    const QStringList entries = findNames(w, QStringLiteral("*.*"));
    platform::setPassHook({});
    platform::detail::setClock({});

    EXPECT_EQ(passesInHuge, 1) << "the run ended at the pass that carried the Stop";
    EXPECT_EQ(entries, QStringList{"-->C:\\top.txt"});
    EXPECT_TRUE(quiet.calls().empty());
    expectReleased(w, true);
}

TEST_F(HostileTree, AFourGigabyteSparseFileIsSearchedToItsLastBytesInBoundedMemory)
{
    const std::string marker = "the marker at the very end";
    const off_t size = off_t{4} << 30;
    const MemoryScratch scratch;
    scratch.mapAsDrive('c');
    ASSERT_NO_FATAL_FAILURE(makeSparseWithMarkerAtEnd(scratch.host("huge.log"), size, marker));

    Scoutly w;
    EXPECT_EQ(findNames(w, QStringLiteral("*.*")), QStringList{"-->C:\\huge.log"});
    EXPECT_TRUE(w.FileInfo3DPan.caption().contains(QStringLiteral("Size: 4294967296 ")))
        << w.FileInfo3DPan.caption().toStdString();

    RunRecorder run(w);
    ASSERT_TRUE(resetPeakResident());
    const int64_t before = peakResidentBytes();
    EXPECT_EQ(hitsOf(w, QStringLiteral("MARKER AT THE VERY END"), run), QStringList{"C:\\huge.log"});
    const int64_t grown = peakResidentBytes() - before;
    EXPECT_LT(grown, int64_t{64} << 20) << "the peak grew by " << (grown >> 20) << " MiB";
    EXPECT_EQ(w.TextTB.text(), QString::fromStdString(marker)) << "the zero bytes before it are not shown";
}

// A file too large for the page cache is searched through without staying
// there, on one thread and in parts on many: the text at its very end is
// found as one thread finds it, and what was read is let go of.
TEST_F(HostileTree, AFileTooLargeForThePageCacheIsSearchedWithoutStayingThere)
{
    constexpr int64_t MiB = int64_t{1} << 20;
    const ScopedReadOnceFrom readOnceFrom(64 * MiB);
    const std::string marker = "the marker at the very end";
    const off_t size = static_cast<off_t>(256 * MiB);
    const std::string path = tree.host("huge.log");
    ASSERT_NO_FATAL_FAILURE(makeSparseWithMarkerAtEnd(path, size, marker));
    if (cachedPages(path) < 0)
        GTEST_SKIP() << "the system does not tell what of a file is cached";
    const int64_t page = ::sysconf(_SC_PAGESIZE);
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const ScopedThreads onThreads(threads);
        Scoutly w;
        RunRecorder run(w);
        EXPECT_EQ(hitsOf(w, QStringLiteral("MARKER AT THE VERY END"), run), QStringList{"C:\\huge.log"});
        EXPECT_EQ(w.TextTB.text(), QString::fromStdString(marker));
        // What the last reads' look ahead brought, and the hit's own page.
        EXPECT_LE(cachedPages(path), 16 * MiB / page);
    }
}

// Searching a 32 GiB sparse file keeps the window answering, and a Stop at
// one of those passes ends the run in the middle of the file: no hit for
// it, and no file after it searched. Each reading of the test's clock is a
// millisecond later, so the passes come every twenty readings.
TEST_F(HostileTree, AStopInsideAThirtyTwoGigabyteFileEndsTheRunThere)
{
    // Searched by the window's thread itself, and by a worker while the
    // window's thread waits for its result.
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const ScopedThreads onThreads(threads);
        stopInsideAHugeFile();
    }
}

void HostileTree::stopInsideAHugeFile()
{
    const std::string marker = "the marker at the very end";
    const off_t size = off_t{32} << 30;
    const MemoryScratch scratch;
    scratch.mapAsDrive('c');
    ASSERT_NO_FATAL_FAILURE(makeSparseWithMarkerAtEnd(scratch.host("a-huge.log"), size, marker));
    std::ofstream(scratch.host("b-after.txt")) << marker;

    Scoutly w;
    switchToTextMode(w);
    RunRecorder run(w);
    SearchedFiles searched(w);
    auto now = platform::detail::Clock::now();
    platform::detail::setClock([&] { return now += std::chrono::milliseconds(1); });
    int passesInHuge = 0;
    platform::setPassHook([&] {
        if (w.SearchingTB.text() == QStringLiteral("C:\\a-huge.log") && ++passesInHuge == 1)
            w.StopBut.click();
    });
    {
        const EveryYield watch([&] { searched.note(); });
        findText(w, QStringLiteral("marker"));
    }
    platform::setPassHook({});
    platform::detail::setClock({});
    searched.note();

    EXPECT_EQ(passesInHuge, 1) << "the run ended at the pass that carried the Stop";
    EXPECT_TRUE(run.boxes().empty()) << "no hit, no question, no error";
    EXPECT_EQ(searched.files(), QStringList{"C:\\a-huge.log"}) << "nothing after it";
    EXPECT_EQ(w.TextTB.text(), QString());
    expectReleased(w, false);
}

TEST_F(HostileTree, SpecialNodesAreNeverListedNorOpened)
{
    tree.file("a.txt", "marker");
    tree.file("sub/z.txt", "marker");
    ASSERT_TRUE(makeFifo(tree.host("pipe.txt")));
    ASSERT_TRUE(makeFifo(tree.host("sub/pipe")));
    ASSERT_TRUE(makeSocket(tree.host("socket.txt")));
    // Only the superuser may make a device; a FIFO stands in for it otherwise.
    const bool device = makeCharacterDevice(tree.host("null.txt"));
    if (!device) {
        ASSERT_TRUE(makeFifo(tree.host("null.txt")));
    }
    tree.symlink(tree.host("pipe.txt"), "link-to-pipe.txt");
    tree.symlink("/dev/zero", "link-to-zero.txt");
    tree.symlink(tree.host("missing.txt"), "dangling.txt");
    struct stat st;
    ASSERT_EQ(::lstat(tree.host("socket.txt").c_str(), &st), 0);
    ASSERT_TRUE(S_ISSOCK(st.st_mode));

    Scoutly w;
    EXPECT_EQ(findNames(w, QStringLiteral("*.*")), (QStringList{"-->C:\\a.txt", "-->C:\\sub\\z.txt"}))
        << (device ? "with a character device" : "with a FIFO in place of the device");
    EXPECT_TRUE(boxes.calls().empty());

    RunRecorder run(w);
    // Counted on one thread: with workers, the window's thread reads a hit
    // in a file changed a moment ago once more itself.
    const ScopedThreads oneThread(1);
    platform::sys::resetCounts();
    EXPECT_EQ(hitsOf(w, QStringLiteral("marker"), run), (QStringList{"C:\\a.txt", "C:\\sub\\z.txt"}));
    EXPECT_EQ(platform::sys::callCount(Call::OpenFile), 2) << "only the two regular files were opened";
    EXPECT_EQ(run.boxes().size(), 2u);
}

TEST_F(HostileTree, LinkLoopsEndNowhere)
{
    tree.file("r.txt", "marker");
    tree.file("sub/s.txt", "marker");
    tree.symlink("loop-b", "loop-a");
    tree.symlink("loop-a", "loop-b");
    tree.symlink("itself", "itself");
    tree.symlink("..", "sub/up");
    tree.symlink(".", "sub/here");
    tree.symlink(tree.root(), "sub/root");
    tree.symlink("../..", "sub/deeper/back");

    Scoutly w;
    EXPECT_EQ(findNames(w, QStringLiteral("*.*")), (QStringList{"-->C:\\r.txt", "-->C:\\sub\\s.txt"}));
    EXPECT_TRUE(boxes.calls().empty());
    RunRecorder run(w);
    EXPECT_EQ(hitsOf(w, QStringLiteral("marker"), run), (QStringList{"C:\\r.txt", "C:\\sub\\s.txt"}));
    EXPECT_EQ(run.boxes().size(), 2u);
}

// Between the listing of a directory and the opening of its second file,
// the file is replaced by something that must not be read.
struct Replacement {
    const char* name;
    void (*replace)(const TempTree& tree, const std::string& relative);
};

void PrintTo(const Replacement& replacement, std::ostream* out)
{
    *out << replacement.name;
}

const Replacement Replacements[] = {
    {"Fifo", [](const TempTree& t, const std::string& r) { ASSERT_TRUE(makeFifo(t.host(r))); }},
    {"LinkToFifo",
     [](const TempTree& t, const std::string& r) {
         ASSERT_TRUE(makeFifo(t.host("elsewhere.fifo")));
         ASSERT_EQ(::symlink(t.host("elsewhere.fifo").c_str(), t.host(r).c_str()), 0);
     }},
    {"LinkToDevZero", [](const TempTree& t,
                         const std::string& r) { ASSERT_EQ(::symlink("/dev/zero", t.host(r).c_str()), 0); }},
    {"Directory",
     [](const TempTree& t, const std::string& r) { ASSERT_EQ(::mkdir(t.host(r).c_str(), 0755), 0); }},
};

class ReplacedFile : public HostileTree, public testing::WithParamInterface<Replacement> {};

TEST_P(ReplacedFile, IsNotReadAndTheSearchGoesOn)
{
    const ScopedThreads replacedBeforeItIsRead(1);
    tree.file("a.txt", "marker one");
    tree.file("b.txt", "marker two");
    tree.file("c.txt", "marker three");
    Scoutly w;
    RunRecorder run(w);
    bool replaced = false;
    const EveryYield watch([&] {
        if (!replaced && w.SearchingTB.text() == QStringLiteral("C:\\a.txt")) {
            replaced = true;
            std::filesystem::remove(tree.host("b.txt"));
            GetParam().replace(tree, "b.txt");
        }
    });
    const int descriptors = openDescriptorCount();
    EXPECT_EQ(hitsOf(w, QStringLiteral("marker"), run), (QStringList{"C:\\a.txt", "C:\\c.txt"}));
    EXPECT_TRUE(replaced);
    EXPECT_TRUE(run.boxesTitled(QStringLiteral("File Error")).empty());
    EXPECT_EQ(openDescriptorCount(), descriptors) << openDescriptorList();
    expectReleased(w, true);
}

INSTANTIATE_TEST_SUITE_P(BetweenListingAndOpening, ReplacedFile, testing::ValuesIn(Replacements),
                         [](const testing::TestParamInfo<Replacement>& info) {
                             return std::string(info.param.name);
                         });

// The directory the walk is in disappears with everything in it. A name
// search already holds its files and lists them; a text search finds each
// file gone when it comes to open it and goes on; neither finds the removed
// subdirectory, and neither is an error: a live disk changes under a search.
TEST_F(HostileTree, TheDirectoryTheWalkIsInIsRemoved)
{
    const ScopedThreads removedBeforeItIsRead(1);
    struct Case {
        const char* name;
        bool textMode;
        QStringList found;  // entries, or the files the text search looked at
        QStringList errors;
    };
    const Case cases[] = {
        {"names",
         false,
         {"-->C:\\r.txt", "-->C:\\a\\a1.txt", "-->C:\\a\\a2.txt", "-->C:\\a\\a3.txt", "-->C:\\b\\b1.txt"},
         {}},
        {"text", true, {"C:\\r.txt", "C:\\a\\a1.txt", "C:\\a\\a2.txt", "C:\\a\\a3.txt", "C:\\b\\b1.txt"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree.file("r.txt", "marker");
        tree.files({"a/a1.txt", "a/a2.txt", "a/a3.txt", "a/sub/s.txt", "b/b1.txt"}, "marker");
        Scoutly w;
        w.show();
        if (c.textMode)
            switchToTextMode(w);
        RunRecorder run(w);
        SearchedFiles searched(w);
        const int descriptors = openDescriptorCount();
        bool removed = false;
        {
            const EveryYield watch([&] {
                searched.note();
                const bool inA = c.textMode ? w.SearchingTB.text() == QStringLiteral("C:\\a\\a1.txt")
                                            : w.List1.listCount() == 2;
                if (!removed && inA) {
                    removed = true;
                    std::filesystem::remove_all(tree.host("a"));
                }
            });
            if (c.textMode)
                findText(w, QStringLiteral("marker"));
            else
                findNames(w, QStringLiteral("*.*"));
        }
        searched.note();
        ASSERT_TRUE(removed);
        EXPECT_EQ(c.textMode ? searched.files() : listEntries(w.List1), c.found);
        QStringList errors;
        for (const auto& box : run.boxesTitled(QStringLiteral("File Error")))
            errors << box.text;
        EXPECT_EQ(errors, c.errors);
        expectReleased(w, true);
        EXPECT_EQ(openDescriptorCount(), descriptors) << openDescriptorList();
    }
}

}  // namespace
