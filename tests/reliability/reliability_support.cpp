#include "reliability/reliability_support.h"

#include "platform/drive/user_access.h"

#include "platform/drive/dos_drives.h"
#include "platform/window/screen.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <grp.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& where)
{
    throw std::runtime_error(what + " " + where + ": " + std::strerror(errno));
}

// One line of /proc/self/status in bytes ("VmHWM:    1628 kB").
int64_t statusKilobytes(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0)
            return std::stoll(line.substr(key.size() + 1)) * 1024;
    }
    return -1;
}

}  // namespace

int openDescriptorCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

std::string openDescriptorList()
{
    std::string list;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        list += entry.path().filename().string() + " -> " +
                std::filesystem::read_symlink(entry.path(), error).string() + "\n";
    }
    return list;
}

int64_t peakResidentBytes()
{
    return statusKilobytes("VmHWM");
}

namespace {

int64_t heapBytesInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

}  // namespace

HeapGrowthAtYields::HeapGrowthAtYields()
    : m_before(heapBytesInUse()),
      m_most(m_before),
      m_atYield([this] { m_most = std::max(m_most, heapBytesInUse()); })
{
}

bool resetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

void switchToNameMode(Scoutly& w)
{
    w.FilesOpt.setValue(true);
}

void switchToTextMode(Scoutly& w)
{
    w.TextOpt.setValue(true);
}

void expectReleased(Scoutly& w, bool fileButtonsEnabled)
{
    const bool nameMode = w.FilesOpt.value();
    EXPECT_FALSE(w.isBusy());
    EXPECT_EQ(platform::mousePointer(), platform::MousePointer::Default);
    EXPECT_TRUE(w.FindBut.enabled());
    EXPECT_TRUE(w.SpecTB.enabled());
    EXPECT_TRUE(w.List2.enabled());
    EXPECT_TRUE(w.CloseBut.enabled());
    EXPECT_FALSE(w.StopBut.enabled());
    EXPECT_TRUE(w.FilesOpt.enabled());
    EXPECT_TRUE(w.TextOpt.enabled());
    EXPECT_TRUE(w.PathOpt.enabled());
    EXPECT_TRUE(w.DriveOpt.enabled());
    EXPECT_EQ(w.SearchingTB.visible(), !nameMode);
    EXPECT_EQ(w.SearchingLbl.visible(), !nameMode);
    EXPECT_EQ(w.LaunchBut.enabled(), fileButtonsEnabled);
    EXPECT_EQ(w.DeleteBut.enabled(), fileButtonsEnabled);
    if (nameMode && fileButtonsEnabled) {
        EXPECT_TRUE(w.List1.listCount() > 0 && w.List1.hasSelection())
            << "the first entry is selected, or what the user selected during the run";
    }
    EXPECT_TRUE(w.FindBut.hasFocus());
}

RunRecorder::RunRecorder(Scoutly& w)
    : m_window(w), m_responder([this](const platform::MsgBoxCall& call) {
          if (call.text == QStringLiteral("Find next occurrence?")) {
              hitFiles << m_window.FoundTextPath;
              hitTexts << m_window.TextTB.text();
          }
          if (onBox)
              onBox(call);
          return platform::defaultAnswer(call.type);
      })
{
}

std::vector<platform::MsgBoxCall> RunRecorder::boxesTitled(const QString& title) const
{
    std::vector<platform::MsgBoxCall> titled;
    for (const platform::MsgBoxCall& call : boxes()) {
        if (call.title == title)
            titled.push_back(call);
    }
    return titled;
}

void SearchedFiles::note()
{
    // Between the files SearchingTB shows the directory being walked; only
    // the files count. A walk looks at each file once: a file shown again is
    // the hit the release names.
    const QString shown = m_window.SearchingTB.text();
    const bool isFile = shown.size() > 3 && shown.lastIndexOf(u'.') > shown.lastIndexOf(u'\\');
    if (isFile && !m_files.contains(shown))
        m_files << shown;
}

QStringList findNames(Scoutly& w, const QString& pattern)
{
    w.SpecTB.setText(pattern);
    w.FindBut.click();
    QStringList entries;
    for (int i = 0; i < w.List1.listCount(); ++i)
        entries << w.List1.list(i);
    return entries;
}

void findText(Scoutly& w, const QString& text)
{
    w.SpecTB.setText(text);
    w.FindBut.click();
}

DirectoryChain::DirectoryChain(const std::string& base, std::vector<std::string> names,
                               std::vector<File> files)
    : m_base(base), m_names(std::move(names)), m_files(std::move(files))
{
    int fd = ::open(m_base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail("cannot open", m_base);
    const auto placeFiles = [&](size_t level) {
        for (const File& file : m_files) {
            if (file.level != level)
                continue;
            const int out = ::openat(fd, file.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (out < 0 || ::write(out, file.content.data(), file.content.size()) !=
                               static_cast<ssize_t>(file.content.size()))
                fail("cannot write", file.name);
            ::close(out);
        }
    };
    for (size_t level = 1; level <= m_names.size(); ++level) {
        const std::string& name = m_names[level - 1];
        if (::mkdirat(fd, name.c_str(), 0755) != 0)
            fail("cannot make", name);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (next < 0)
            fail("cannot open", name);
        ::close(fd);
        fd = next;
        placeFiles(level);
    }
    ::close(fd);
}

DirectoryChain::~DirectoryChain()
{
    // Down to the deepest level, one descriptor at a time, then up again,
    // removing each level's files and the level itself.
    int fd = ::open(m_base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<size_t> reached;
    for (size_t level = 1; fd >= 0 && level <= m_names.size(); ++level) {
        const int next = ::openat(fd, m_names[level - 1].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (next < 0)
            break;
        ::close(fd);
        fd = next;
        reached.push_back(level);
    }
    while (fd >= 0 && !reached.empty()) {
        const size_t level = reached.back();
        reached.pop_back();
        for (const File& file : m_files) {
            if (file.level == level)
                ::unlinkat(fd, file.name.c_str(), 0);
        }
        const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = parent;
        if (fd >= 0)
            ::unlinkat(fd, m_names[level - 1].c_str(), AT_REMOVEDIR);
    }
    if (fd >= 0)
        ::close(fd);
}

QString DirectoryChain::dosDirectory(size_t level) const
{
    QString path = QStringLiteral("C:");
    for (size_t i = 0; i < level; ++i)
        path += u'\\' + QString::fromStdString(m_names[i]);
    return level == 0 ? path + u'\\' : path;
}

QString DirectoryChain::dosFile(const File& file) const
{
    return dosDirectory(file.level) + u'\\' + QString::fromStdString(file.name);
}

size_t DirectoryChain::hostLength(size_t level) const
{
    size_t length = m_base.size();
    for (size_t i = 0; i < level; ++i)
        length += 1 + m_names[i].size();
    return length;
}

namespace {

QString scratchTemplate()
{
    const bool memory = ::access("/dev/shm", W_OK | X_OK) == 0;
    return (memory ? QStringLiteral("/dev/shm") : QDir::tempPath()) + QStringLiteral("/scoutly-XXXXXX");
}

}  // namespace

MemoryScratch::MemoryScratch() : m_dir(scratchTemplate())
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot make a scratch directory");
    m_root = m_dir.path().toStdString();
}

MemoryScratch::~MemoryScratch()
{
    std::error_code error;
    std::filesystem::remove_all(m_root, error);
}

void MemoryScratch::mapAsDrive(char letter) const
{
    platform::DriveTable::instance().setDrives({{letter, m_root}});
}

void makeEmptyFiles(const std::string& directory, const std::vector<std::string>& names)
{
    const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        fail("cannot open", directory);
    for (const std::string& name : names) {
        const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            fail("cannot make", name);
        ::close(fd);
    }
    ::close(dir);
}

void rerunInChild(const char* variable, const QString& value)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(variable), value);
    environment.remove(QStringLiteral("GTEST_OUTPUT"));  // the child may not write it
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForFinished(-1));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test."))) << output.toStdString();
}

bool becomeNobody()
{
    constexpr uid_t Nobody = 65534;
    const bool became = ::setgroups(0, nullptr) == 0 && ::setresgid(Nobody, Nobody, Nobody) == 0 &&
                        ::setresuid(Nobody, Nobody, Nobody) == 0;
    platform::detail::forgetUserIds();
    return became;
}
