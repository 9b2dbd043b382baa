#include "support/temp_tree.h"

#include "platform/drive/dos_drives.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path)
{
    throw std::runtime_error("TempTree: " + what + " " + path + ": " + std::strerror(errno));
}

void makeParents(const std::string& path)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error)
        throw std::runtime_error("TempTree: cannot make " + parent.string() + ": " + error.message());
}

}  // namespace

TempTree::TempTree()
{
    if (!m_dir.isValid())
        throw std::runtime_error("TempTree: cannot make a temporary directory");
    // The real path, so that it compares with what getcwd() reports.
    char real[PATH_MAX];
    if (::realpath(m_dir.path().toLocal8Bit().constData(), real) == nullptr)
        fail("cannot resolve", m_dir.path().toStdString());
    m_root = real;
}

TempTree::~TempTree()
{
    // A test may have taken permissions away; give them back so that the
    // whole tree can be removed.
    std::error_code error;
    ::chmod(m_root.c_str(), 0700);
    auto it = std::filesystem::recursive_directory_iterator(
        m_root, std::filesystem::directory_options::skip_permission_denied, error);
    for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error))
            ::chmod(it->path().c_str(), 0700);
    }
    // Removed here on its bytes: QTemporaryDir goes through Qt's decoded
    // names and leaves behind names that are not UTF-8.
    std::filesystem::remove_all(m_root, error);
}

std::string TempTree::host(const std::string& relative) const
{
    return relative.empty() ? m_root : m_root + "/" + relative;
}

void TempTree::dirs(std::initializer_list<std::string> relatives)
{
    for (const std::string& relative : relatives) {
        std::error_code error;
        std::filesystem::create_directories(host(relative), error);
        if (error)
            throw std::runtime_error("TempTree: cannot make " + host(relative) + ": " + error.message());
    }
}

void TempTree::files(std::initializer_list<std::string> relatives, const std::string& content)
{
    for (const std::string& relative : relatives)
        file(relative, content);
}

void TempTree::file(const std::string& relative, const std::string& content)
{
    const std::string path = host(relative);
    makeParents(path);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        fail("cannot write", path);
}

void TempTree::symlink(const std::string& target, const std::string& relative)
{
    const std::string path = host(relative);
    makeParents(path);
    if (::symlink(target.c_str(), path.c_str()) != 0)
        fail("cannot link", path);
}

platform::FileIdentity TempTree::identity(const std::string& relative, bool followLinks) const
{
    struct stat st;
    const int result =
        followLinks ? ::stat(host(relative).c_str(), &st) : ::lstat(host(relative).c_str(), &st);
    EXPECT_EQ(result, 0) << relative;
    return result == 0 ? platform::identityOf(st) : platform::FileIdentity{};
}

void TempTree::setModified(const std::string& relative, int year, int month, int day, int hour, int minute,
                           int second)
{
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    if (::utimensat(AT_FDCWD, host(relative).c_str(), times, 0) != 0)
        fail("cannot set the time of", host(relative));
}

void TempTree::mapAsDrive(char letter) const
{
    platform::DriveTable::instance().setDrives({{letter, m_root}});
}

std::vector<std::string> sorted(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

bool TempTree::askSystemAboutAccess(const std::string& relative) const
{
    if (::geteuid() != 0)
        return false;
    EXPECT_EQ(::chmod(host(relative).c_str(), 0), 0) << relative;
    return true;
}
