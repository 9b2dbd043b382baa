#include "platform/drive/dos_drives.h"
#include "platform/drive/file_access.h"
#include "platform/drive/file_error.h"
#include "platform/drive/sys_calls.h"
#include "support/file_errors.h"
#include "support/page_cache.h"
#include "support/special_files.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace platform;
using platform::sys::Call;

namespace {

// Every descriptor opened since the counts started: the file and the
// directories its path was resolved through.
long openedSoFar()
{
    return sys::callCount(Call::OpenFile) + sys::callCount(Call::OpenDirectory);
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

class FileAccessTest : public testing::Test {
protected:
    void SetUp() override
    {
        tree.file("data.bin", Content);
        tree.mapAsDrive('c');
    }
    void TearDown() override
    {
        sys::disarm();
        DriveTable::instance().setDrives({{'c', "/"}});
    }

    static inline const std::string Content = "0123456789abcdefghij";
    TempTree tree;
};

TEST_F(FileAccessTest, ReadsARegularFileInPiecesAndAtPositions)
{
    ReadOnlyFile file("C:\\data.bin");
    ASSERT_EQ(file.status(), ReadOnlyFile::Status::Open);
    EXPECT_TRUE(file.isOpen());
    EXPECT_EQ(file.size(), static_cast<int64_t>(Content.size()));

    char buffer[64] = {};
    ASSERT_EQ(file.read(buffer, 8), 8u);
    EXPECT_EQ(std::string(buffer, 8), "01234567");
    ASSERT_EQ(file.readAt(buffer, 4, 16), 4u);
    EXPECT_EQ(std::string(buffer, 4), "ghij");
    ASSERT_EQ(file.readAt(buffer, 10, 18), 2u);  // short at the end
    EXPECT_EQ(std::string(buffer, 2), "ij");
    // readAt did not move the position.
    ASSERT_EQ(file.read(buffer, sizeof buffer), Content.size() - 8);
    EXPECT_EQ(std::string(buffer, Content.size() - 8), Content.substr(8));
    EXPECT_EQ(file.read(buffer, sizeof buffer), 0u);
}

// Whether a file's start is in memory is told by its first read, which
// asks the system not to wait (and calls back, then reads, where it would),
// and readSoon brings a dropped file's start back without the caller
// waiting for it; through a link it asks for nothing.
TEST_F(FileAccessTest, TellsWhetherAFileIsInMemoryAndAsksForItToBe)
{
    const std::string block(256 * 1024, 'x');
    tree.file("big.bin", block);
    tree.file("other.bin", block);
    tree.symlink("other.bin", "link.bin");
    tree.file("empty.bin", "");
    const auto drop = [&](const std::string& name) { return dropFromMemory(tree.host(name)); };
    const auto firstReadWaits = [](ReadOnlyFile& file, std::string& got) {
        int called = 0;
        file.whereItsStartIsNotInMemory([&called] { ++called; });
        got.assign(4096, '\0');
        got.resize(file.read(got.data(), got.size()));
        return called;
    };
    std::string got;
    {
        ReadOnlyFile file("C:\\big.bin");
        ASSERT_TRUE(file.isOpen());
        EXPECT_EQ(firstReadWaits(file, got), 0);  // just written
        EXPECT_EQ(got, block.substr(0, 4096));
    }
    if (!drop("big.bin"))
        GTEST_SKIP() << "this file system keeps its files in memory";
    {
        ReadOnlyFile file("C:\\big.bin");
        EXPECT_EQ(firstReadWaits(file, got), 1);
        EXPECT_EQ(got, block.substr(0, 4096)) << "read all the same";
        // Asked once: later reads wait as any read does.
        EXPECT_EQ(firstReadWaits(file, got), 0);
    }
    {
        ReadOnlyFile empty("C:\\empty.bin");
        EXPECT_EQ(firstReadWaits(empty, got), 0);
        EXPECT_TRUE(got.empty());
    }
    // A system that would wait says EAGAIN; one that cannot be asked not
    // to wait (an older kernel, a file system without it) says something
    // else, and the file is read as any other, nothing asked for.
    for (const auto& [err, called] : {std::pair{EAGAIN, 1}, std::pair{EOPNOTSUPP, 0}, std::pair{EINVAL, 0}}) {
        SCOPED_TRACE(err);
        ReadOnlyFile file("C:\\other.bin");
        const platform::sys::ScopedFault refused({platform::sys::Call::Read, 1, err});
        EXPECT_EQ(firstReadWaits(file, got), called);
        EXPECT_EQ(got, block.substr(0, 4096));
    }

    ASSERT_TRUE(drop("big.bin"));
    ASSERT_TRUE(drop("other.bin"));
    const int dir = ::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    readSoon(dir, "link.bin", 4096);
    readSoon(dir, "missing.bin", 4096);  // nothing to ask for, nothing said
    readSoon(dir, "big.bin", 4096);
    ::close(dir);
    // Observed without a read, which would start one itself.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!startInMemory(tree.host("big.bin")) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(startInMemory(tree.host("big.bin")));
    EXPECT_FALSE(startInMemory(tree.host("other.bin"))) << "the link was followed";
}

// A file too large for the page cache is read once: what its reads bring
// in is let go of behind them, so that a search of it pushes nothing else
// out. One below that size, and one much of which is cached already (in
// use), are read as any other, their pages left where they are.
TEST_F(FileAccessTest, AFileTooLargeForThePageCacheIsLetGoOfBehindItsReads)
{
    constexpr int64_t MiB = int64_t{1} << 20;
    const ScopedReadOnceFrom readOnceFrom(64 * MiB);
    const int64_t page = ::sysconf(_SC_PAGESIZE);
    const auto sparse = [&](const std::string& name, int64_t size) {
        tree.file(name, "");
        ASSERT_EQ(::truncate(tree.host(name).c_str(), static_cast<off_t>(size)), 0);
    };
    sparse("huge.img", 256 * MiB);
    sparse("below.img", 48 * MiB);
    tree.file("used.img", std::string(static_cast<size_t>(96 * MiB), 'u'));
    // Read to the end in pieces that meet no page's border.
    const auto readThrough = [](const QString& dosPath) {
        ReadOnlyFile file(dosPath);
        std::vector<char> piece(100'000);
        int64_t total = 0;
        for (size_t got; (got = file.read(piece.data(), piece.size())) > 0;)
            total += static_cast<int64_t>(got);
        return std::make_pair(file.isReadOnce(), total);
    };
    if (cachedPages(tree.host("used.img")) < 0)
        GTEST_SKIP() << "the system does not tell what of a file is cached";

    EXPECT_EQ(readThrough("C:\\below.img"), std::make_pair(false, 48 * MiB));
    if (cachedPages(tree.host("below.img")) == 0)
        GTEST_SKIP() << "this file system caches no pages for a file's holes";
    EXPECT_GE(cachedPages(tree.host("below.img")), 48 * MiB / page * 9 / 10) << "read as any other";

    {
        // What comes next is asked for a little at a time, not in the
        // system's look ahead of up to megabytes at once, all brought in
        // within one read.
        ReadOnlyFile file("C:\\huge.img");
        std::vector<char> piece(128 * 1024);
        for (int64_t read = 0; read < 16 * MiB; read += static_cast<int64_t>(piece.size()))
            ASSERT_EQ(file.read(piece.data(), piece.size()), piece.size());
        EXPECT_LE(cachedPages(tree.host("huge.img")), 2 * MiB / page)
            << "ahead of 16 MiB read, behind let go of";
    }
    EXPECT_EQ(readThrough("C:\\huge.img"), std::make_pair(true, 256 * MiB));
    EXPECT_LE(cachedPages(tree.host("huge.img")), 8 * MiB / page) << "let go of behind the reads";

    const int64_t usedBefore = cachedPages(tree.host("used.img"));
    ASSERT_GE(usedBefore, 96 * MiB / page / 2) << "just written, so cached";
    EXPECT_EQ(readThrough("C:\\used.img"), std::make_pair(false, 96 * MiB));
    EXPECT_GE(cachedPages(tree.host("used.img")), usedBefore) << "another's pages stay";
}

TEST_F(FileAccessTest, RetriesInterruptedReads)
{
    ReadOnlyFile file("C:\\data.bin");
    char buffer[64] = {};
    {
        const sys::ScopedFault fault({Call::Read, 1, EINTR});
        EXPECT_EQ(file.read(buffer, sizeof buffer), Content.size());
        EXPECT_EQ(std::string(buffer, Content.size()), Content);
    }
    const sys::ScopedFault fault({Call::Read, 1, EINTR});
    EXPECT_EQ(file.readAt(buffer, 3, 10), 3u);
    EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST_F(FileAccessTest, AReadFailureIsAFileError)
{
    ReadOnlyFile file("C:\\data.bin");
    char buffer[8];
    {
        const sys::ScopedFault fault({Call::Read, 1, EIO});
        EXPECT_EQ(errorOf([&] { file.read(buffer, sizeof buffer); }), 57);
    }
    const sys::ScopedFault fault({Call::Read, 1, EIO});
    EXPECT_EQ(errorOf([&] { file.readAt(buffer, sizeof buffer, 0); }), 57);
}

TEST_F(FileAccessTest, RefusesWhatIsNotARegularFileWithoutHanging)
{
    ASSERT_TRUE(makeFifo(tree.host("fifo"))) << std::strerror(errno);
    tree.dirs({"dir"});
    for (const char* path : {"C:\\fifo", "C:\\dir"}) {
        SCOPED_TRACE(path);
        sys::resetCounts();
        {
            ReadOnlyFile file(path);
            EXPECT_EQ(file.status(), ReadOnlyFile::Status::NotRegular);
            EXPECT_FALSE(file.isOpen());
            char buffer[4];
            EXPECT_EQ(file.read(buffer, sizeof buffer), 0u);
        }
        EXPECT_EQ(sys::callCount(Call::OpenFile), 1);
        EXPECT_EQ(sys::callCount(Call::Close), openedSoFar());
    }
}

TEST_F(FileAccessTest, AFileTheUserMayNotReadIsNotAnError)
{
    {
        const sys::ScopedFault fault({Call::OpenFile, 1, EACCES});
        ReadOnlyFile file("C:\\data.bin");
        EXPECT_EQ(file.status(), ReadOnlyFile::Status::NotReadable);
    }
    if (::geteuid() == 0)
        return;  // the superuser reads everything
    ASSERT_EQ(::chmod(tree.host("data.bin").c_str(), 0), 0);
    ReadOnlyFile file("C:\\data.bin");
    EXPECT_EQ(file.status(), ReadOnlyFile::Status::NotReadable);
}

TEST_F(FileAccessTest, ClosesTheFileOnEveryWayOut)
{
    sys::resetCounts();
    {
        ReadOnlyFile file("C:\\data.bin");
    }
    EXPECT_EQ(sys::callCount(Call::Close), openedSoFar());

    const sys::ScopedFault fault({Call::Stat, 1, EIO});  // the fstat after opening
    EXPECT_EQ(errorOf([] { ReadOnlyFile file("C:\\data.bin"); }), 57);
    EXPECT_EQ(sys::callCount(Call::OpenFile), 1);
    EXPECT_EQ(sys::callCount(Call::Close), openedSoFar());
}

TEST_F(FileAccessTest, OpeningFailuresCarryTheirNumbers)
{
    tree.dirs({"drive"});
    DriveTable::instance().setDrives(
        {{'c', tree.root()}, {'d', tree.host("missing")}, {'e', tree.host("drive")}});
    std::filesystem::remove(tree.host("drive"));
    const struct {
        QString path;
        int16_t number;
    } cases[] = {
        {"C:\\gone.txt", 53}, {"C:\\nodir\\x.txt", 53}, {"C:\\data.bin\\x", 76}, {"D:\\x.txt", 71},
        {"E:\\x.txt", 71},    {"Q:\\x.txt", 68},        {"C:\\..\\x", 76},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(errorOf([&] { ReadOnlyFile file(c.path); }), c.number);
        EXPECT_EQ(errorOf([&] { fileLen(c.path); }), c.number);
        EXPECT_EQ(errorOf([&] { fileDateTime(c.path); }), c.number);
        EXPECT_EQ(errorOf([&] { deleteFile(c.path); }), c.number);
    }
}

TEST_F(FileAccessTest, TellsLengthAndLocalModificationTimeThroughLinks)
{
    tree.file("LETTER.TXT", "Dear Ann,\n");
    tree.setModified("LETTER.TXT", 1994, 3, 7, 14, 5, 9);
    tree.symlink("LETTER.TXT", "link.txt");
    const QDateTime expected(QDate(1994, 3, 7), QTime(14, 5, 9), Qt::LocalTime);
    for (const char* path : {"C:\\LETTER.TXT", "C:\\link.txt"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(fileLen(path), 10);
        const QDateTime when = fileDateTime(path);
        EXPECT_EQ(when, expected);
        EXPECT_EQ(when.timeSpec(), Qt::LocalTime);
    }
}

TEST_F(FileAccessTest, DeletesFilesAndLinksOnly)
{
    tree.files({"plain.txt", "target.txt"});
    tree.symlink("target.txt", "link.txt");
    tree.symlink("nowhere", "dead.txt");
    tree.symlink("sub", "dirlink");
    tree.dirs({"sub"});
    ASSERT_TRUE(makeFifo(tree.host("fifo"))) << std::strerror(errno);

    for (const char* name : {"plain.txt", "link.txt", "dead.txt", "dirlink"}) {
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(deleteFile(QStringLiteral("C:\\") + name));
        EXPECT_FALSE(exists(tree.host(name)));
    }
    EXPECT_TRUE(exists(tree.host("target.txt")));
    EXPECT_TRUE(exists(tree.host("sub")));

    for (const char* name : {"sub", "fifo"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(errorOf([&] { deleteFile(QStringLiteral("C:\\") + name); }), 75);
        EXPECT_TRUE(exists(tree.host(name)));
    }
    try {
        deleteFile("C:\\sub");
        ADD_FAILURE() << "a directory was deleted";
    } catch (const FileError& error) {
        EXPECT_EQ(error.path(), "C:\\sub");
        EXPECT_EQ(error.reason(), "not a regular file");
    }
}

// The file of a text hit is deleted only while its path still leads to the
// very file that was read: a file put in its place since, or a link turned
// to another file, means the hit's file is gone, and what is there now stays.
TEST_F(FileAccessTest, DeletesAHitsFileOnlyWhileThePathLeadsToIt)
{
    struct Case {
        const char* name;
        const char* hit;       // the name the file was read through
        const char* replaced;  // the name given something else since, or nullptr
        bool byLink;           // what it was given: a link to b.txt, or a file
    };
    const Case cases[] = {
        {"unchanged", "data.bin", nullptr, false},
        {"another file put in its place", "data.bin", "data.bin", false},
        {"a link to another file put in its place", "data.bin", "data.bin", true},
        {"read through a link that still leads to it", "link.txt", nullptr, false},
        {"read through a link turned to another file", "link.txt", "link.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"data.bin", "link.txt"})
            std::filesystem::remove(tree.host(name));
        tree.file("data.bin", Content);
        tree.files({"a.txt", "b.txt"});
        tree.symlink("a.txt", "link.txt");
        const QString path = QStringLiteral("C:\\") + c.hit;
        const FileIdentity read = ReadOnlyFile(path).identity();
        ASSERT_TRUE(read.isKnown());
        if (c.replaced) {
            // Made aside and renamed into place, as an editor saves a file.
            if (c.byLink)
                tree.symlink("b.txt", "new");
            else
                tree.file("new", "another file");
            ASSERT_EQ(::rename(tree.host("new").c_str(), tree.host(c.replaced).c_str()), 0)
                << std::strerror(errno);
        }

        const std::optional<int16_t> error = errorOf([&] { deleteFile(path, read); });
        if (c.replaced) {
            EXPECT_EQ(error, 53) << "the hit's file is gone";
            EXPECT_TRUE(exists(tree.host(c.hit))) << "what is there now stays";
        } else {
            EXPECT_EQ(error, std::nullopt);
            EXPECT_FALSE(exists(tree.host(c.hit)));
        }
        EXPECT_TRUE(exists(tree.host("a.txt"))) << "a link's target stays";
        EXPECT_TRUE(exists(tree.host("b.txt")));
    }
}

TEST_F(FileAccessTest, AFailedUnlinkIsAFileError)
{
    {
        const sys::ScopedFault fault({Call::Unlink, 1, EROFS});
        EXPECT_EQ(errorOf([] { deleteFile("C:\\data.bin"); }), 75);
        EXPECT_TRUE(exists(tree.host("data.bin")));
    }
    if (::geteuid() == 0)
        return;  // the superuser may unlink anywhere
    tree.files({"locked/x.txt"});
    ASSERT_EQ(::chmod(tree.host("locked").c_str(), 0500), 0);
    EXPECT_EQ(errorOf([] { deleteFile("C:\\locked\\x.txt"); }), 70);
    EXPECT_TRUE(exists(tree.host("locked/x.txt")));
}

}  // namespace
