#include "platform/drive/letters_file.h"

#include "platform/drive/descriptor.h"
#include "platform/drive/mount_table.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace platform {

namespace {

constexpr const char* FolderName = "scoutly";
constexpr const char* FileName = "drive-letters";
// More than the 23 letters will ever need; a larger file is not read past.
constexpr size_t MostRead = 64 * 1024;

constexpr std::string_view UuidKind = "uuid";
constexpr std::string_view PathKind = "path";

// A path as the mount table writes it: blanks, back-slashes and control
// characters as three octal digits after a back-slash.
std::string escaped(std::string_view path)
{
    std::string out;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == '\\' || byte == 0x7f) {
            char code[5];
            std::snprintf(code, sizeof code, "\\%03o", byte);
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

// The line's fields: the letter, the kind and the rest.
bool splitLine(std::string_view line, std::string_view& letter, std::string_view& kind,
               std::string_view& value)
{
    const size_t first = line.find(' ');
    if (first == std::string_view::npos)
        return false;
    const size_t second = line.find(' ', first + 1);
    if (second == std::string_view::npos)
        return false;
    letter = line.substr(0, first);
    kind = line.substr(first + 1, second - first - 1);
    value = line.substr(second + 1);
    return true;
}

// The key a line names, or empty where the line is bad.
std::string keyOf(std::string_view kind, std::string_view value)
{
    if (kind == UuidKind && !value.empty() && value.find_first_of(" \t\r\\") == std::string_view::npos)
        return "uuid:" + std::string(value);
    if (kind == PathKind) {
        const std::string path = unescapeMountField(value);
        if (!path.empty() && path[0] == '/')
            return "path:" + path;
    }
    return {};
}

// The program's folder under a configuration directory, held without
// following a link in it: made (0700) where it is not there and make is
// set; -1 where it cannot be had.
int openFolder(const std::string& configDirectory, bool make)
{
    Descriptor config(::open(configDirectory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!config.isOpen() && errno == ENOENT && make && ::mkdir(configDirectory.c_str(), 0700) == 0)
        config = Descriptor(::open(configDirectory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!config.isOpen())
        return -1;
    const int flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int folder = ::openat(config.get(), FolderName, flags);
    if (folder < 0 && errno == ENOENT && make && ::mkdirat(config.get(), FolderName, 0700) == 0)
        folder = ::openat(config.get(), FolderName, flags);
    return folder;
}

// Writes all of text to fd.
bool writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string configurationDirectory()
{
    const char* const config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return config;
    const char* const home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.config";
    return {};
}

DriveLetters parseDriveLetters(std::string_view text)
{
    DriveLetters letters;
    std::set<char> given;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        std::string_view letter, kind, value;
        if (line.empty() || line[0] == '#' || !splitLine(line, letter, kind, value))
            continue;
        const std::string key = keyOf(kind, value);
        if (letter.size() != 1 || letter[0] < 'd' || letter[0] > 'z' || key.empty() ||
            letters.letterOf(key) != 0 || !given.insert(letter[0]).second)
            continue;
        letters.give(letter[0], key);
    }
    return letters;
}

std::string driveLettersText(const DriveLetters& letters)
{
    std::string text =
        "# The drive letters Scoutly gives volumes, one a line: the letter, then\n"
        "# \"uuid\" and the UUID of the volume's file system, or \"path\" and where\n"
        "# it was mounted. Delete a line to forget a letter, or the file to forget\n"
        "# them all.\n";
    for (char letter = 'd'; letter <= 'z'; ++letter) {
        for (const auto& [key, given] : letters.letters()) {
            if (given != letter)
                continue;
            const bool uuid = key.starts_with("uuid:");
            text += std::string(1, letter) + ' ' + std::string(uuid ? UuidKind : PathKind) + ' ' +
                    (uuid ? key.substr(5) : escaped(std::string_view(key).substr(5))) + '\n';
        }
    }
    return text;
}

DriveLetters readDriveLetters(const std::string& configDirectory)
{
    if (configDirectory.empty())
        return {};
    const Descriptor folder(openFolder(configDirectory, false));
    if (!folder.isOpen())
        return {};
    const Descriptor file(::openat(folder.get(), FileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!file.isOpen() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    std::string text(MostRead, '\0');
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::read(file.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    text.resize(done);
    return parseDriveLetters(text);
}

bool writeDriveLetters(const std::string& configDirectory, const DriveLetters& letters)
{
    if (configDirectory.empty())
        return false;
    const Descriptor folder(openFolder(configDirectory, true));
    if (!folder.isOpen())
        return false;
    const std::string text = driveLettersText(letters);
    for (int attempt = 0; attempt < 8; ++attempt) {
        unsigned int random = 0;
        if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random)
            random = static_cast<unsigned int>(::getpid()) * 2654435761u + static_cast<unsigned int>(attempt);
        char name[64];
        std::snprintf(name, sizeof name, ".%s.%08x", FileName, random);
        const int fd =
            ::openat(folder.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return false;
        const bool written = writeAll(fd, text) && ::fsync(fd) == 0;
        const bool closed = ::close(fd) == 0;
        if (written && closed && ::renameat(folder.get(), name, folder.get(), FileName) == 0)
            return true;
        ::unlinkat(folder.get(), name, 0);
        return false;
    }
    return false;
}

}  // namespace platform
