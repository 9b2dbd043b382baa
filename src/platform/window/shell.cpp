// GIO before any Qt header: Qt defines "signals" as a macro.
#include "platform/drive/gio_functions.h"

#include "platform/window/shell.h"

#include "platform/drive/deadline_calls.h"
#include "platform/drive/found_path.h"
#include "platform/drive/dos_drives.h"
#include "platform/drive/file_error.h"
#include "platform/drive/sys_calls.h"

#include <elf.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

namespace {

template <typename T>
struct GObjectDeleter {
    void operator()(T* object) const
    {
        if (object)
            gio()->objectUnref(object);
    }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

std::string parentDirectory(const std::string& hostPath)
{
    const size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return hostPath.substr(0, slash);
}

// The default directory where it names a ready drive, else the file's own.
std::string workingDirectory(const QString& directory, const std::string& hostFile)
{
    const DriveTable& drives = DriveTable::instance();
    const char letter = driveLetterOf(directory);
    if (letter && drives.isReady(QChar::fromLatin1(letter))) {
        try {
            return drives.toHost(directory);
        } catch (const FileError&) {
        }
    }
    return parentDirectory(hostFile);
}

// Runs the current directory of the process at another place for one scope:
// GIO's launch starts the application in the caller's current directory.
class ScopedWorkingDirectory {
public:
    // The one it had is held by O_PATH, which asks its file system nothing
    // (it may be a share that has stopped answering).
    explicit ScopedWorkingDirectory(const std::string& directory)
        : m_previous(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_previous >= 0 && ::chdir(directory.c_str()) != 0) {
            ::close(m_previous);
            m_previous = -1;
        }
    }
    ~ScopedWorkingDirectory()
    {
        if (m_previous >= 0) {
            if (::fchdir(m_previous) != 0) {
                // Nothing sensible is left to do; the program names no file
                // relative to its working directory.
            }
            ::close(m_previous);
        }
    }
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

private:
    int m_previous;
};

// A descriptor closed on every way out.
struct FdCloser {
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            sys::close(fd);
    }
};

// The bytes of a program's head that tell what it is: an ELF header, or a
// "#!" line, which the kernel reads up to a page of.
constexpr size_t ProgramHeadSize = 256;

// What the kernel makes of a file's first bytes.
enum class ProgramKind {
    NotAProgram,  // opened with its application instead
    Binary,       // an ELF executable for this machine: started from its descriptor
    Script,       // a "#!" line naming an interpreter that is there
};

uint16_t half(const unsigned char* bytes, unsigned char data)
{
    return data == ELFDATA2MSB ? static_cast<uint16_t>(bytes[0] << 8 | bytes[1])
                               : static_cast<uint16_t>(bytes[1] << 8 | bytes[0]);
}

// The class, byte order and machine of the running program: a binary runs
// here when it has the same.
struct ElfKind {
    unsigned char elfClass = ELFCLASSNONE;
    unsigned char data = ELFDATANONE;
    uint16_t machine = EM_NONE;
};

const ElfKind& ownElfKind()
{
    static const ElfKind own = [] {
        ElfKind kind;
        unsigned char header[EI_NIDENT + 4] = {};
        std::ifstream self("/proc/self/exe", std::ios::binary);
        if (self.read(reinterpret_cast<char*>(header), sizeof header) &&
            std::memcmp(header, ELFMAG, SELFMAG) == 0) {
            kind.elfClass = header[EI_CLASS];
            kind.data = header[EI_DATA];
            kind.machine = half(header + EI_NIDENT + 2, kind.data);
        }
        return kind;
    }();
    return own;
}

// A "#!" line names an interpreter when its first word is an absolute path
// to a regular file that may be run.
bool namesAnInterpreter(std::string_view line)
{
    line.remove_prefix(2);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    const std::string interpreter(line.substr(0, line.find_first_of(" \t\r\n")));
    struct stat st;
    return !interpreter.empty() && interpreter.front() == '/' && pathAnswers(interpreter) &&
           ::stat(interpreter.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(interpreter.c_str(), X_OK) == 0;
}

ProgramKind programKindOf(const unsigned char* bytes, size_t size)
{
    if (size >= 2 && bytes[0] == '#' && bytes[1] == '!') {
        const std::string_view text(reinterpret_cast<const char*>(bytes), size);
        return namesAnInterpreter(text.substr(0, text.find('\n'))) ? ProgramKind::Script
                                                                   : ProgramKind::NotAProgram;
    }
    const ElfKind& own = ownElfKind();
    if (size < EI_NIDENT + 4 || std::memcmp(bytes, ELFMAG, SELFMAG) != 0 || own.machine == EM_NONE)
        return ProgramKind::NotAProgram;
    const unsigned char data = bytes[EI_DATA];
    const uint16_t type = half(bytes + EI_NIDENT, data);
    const bool runs = bytes[EI_CLASS] == own.elfClass && data == own.data &&
                      half(bytes + EI_NIDENT + 2, data) == own.machine && (type == ET_EXEC || type == ET_DYN);
    return runs ? ProgramKind::Binary : ProgramKind::NotAProgram;
}

// Starts a program detached (the intermediate child exits at once, so the
// program is never the caller's to reap) with exec semantics only: what the
// kernel cannot run is never handed to a shell. A binary is started from
// the descriptor that was checked; a script by its path, which its
// interpreter opens. Returns 0, or the errno of the failed start.
int spawnDetached(int binaryFd, const std::string& path, const QString& parameters,
                  const std::string& directory)
{
    std::vector<std::string> args{path};
    if (!parameters.isEmpty())
        args.push_back(parameters.toStdString());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return errno;
    // Only async-signal-safe calls between the fork and the exec.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        const pid_t grandchild = ::fork();
        if (grandchild > 0)
            ::_exit(0);
        int err = errno;
        if (grandchild == 0) {
            ::setsid();
            if (::chdir(directory.c_str()) != 0 && ::chdir("/") != 0) {
                // Runs wherever it is; the exec says whether it starts.
            }
            // Nothing of this program's stays open in the started one.
            ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
            if (binaryFd >= 0)
                ::syscall(SYS_execveat, binaryFd, "", argv.data(), environ, AT_EMPTY_PATH);
            else
                ::execve(path.c_str(), argv.data(), environ);
            err = errno;
        }
        [[maybe_unused]] const ssize_t written = ::write(report[1], &err, sizeof err);
        ::_exit(127);
    }
    ::close(report[1]);
    if (child < 0) {
        const int err = errno;
        ::close(report[0]);
        return err;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The report's end closes at the exec; an errno comes only from a start
    // that failed.
    int err = 0;
    ssize_t got;
    while ((got = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    return got == static_cast<ssize_t>(sizeof err) ? err : 0;
}

// Starts a program as spawnDetached does. What the start reads of it (the
// kernel, its interpreter) is waited for with the deadline where the
// program lies on a mount that can stop answering: false where it does
// not answer in time. The start owns what it needs, a copy of the
// descriptor among it, should it finish alone.
bool startWithDeadline(int binaryFd, const std::string& path, const QString& parameters,
                       const std::string& directory)
{
    const int fd = binaryFd >= 0 ? ::fcntl(binaryFd, F_DUPFD_CLOEXEC, 0) : -1;
    if (binaryFd >= 0 && fd < 0)
        return false;
    const auto started = std::make_shared<bool>(false);
    const bool answered = runWithDeadline(path, [=] {
        *started = spawnDetached(fd, path, parameters, directory) == 0;
        if (fd >= 0)
            ::close(fd);
    });
    return answered && *started;
}

// Starts the file when the kernel can run it as it is. False when it is no
// program this machine runs, or its start failed: it is then opened as a
// document.
bool startIfProgram(const FoundPath& found, const FileIdentity& expected, const std::string& hostFile,
                    const QString& parameters, const std::string& directory)
{
    if (sys::accessAt(found.directoryFd(), found.name(), X_OK, 0) != 0)
        return false;
    const FdCloser file{
        sys::openFile(found.directoryFd(), found.name(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0)
        return false;  // may be run but not read: nothing tells what it is
    struct stat st;
    if (sys::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        (expected.isKnown() && identityOf(st) != expected))
        return false;
    unsigned char head[ProgramHeadSize];
    ssize_t got;
    while ((got = sys::pread(file.fd, head, sizeof head, 0)) < 0 && errno == EINTR) {
    }
    switch (programKindOf(head, got > 0 ? static_cast<size_t>(got) : 0)) {
        case ProgramKind::Binary:
            return startWithDeadline(file.fd, hostFile, parameters, directory);
        case ProgramKind::Script:
            return startWithDeadline(-1, hostFile, parameters, directory);
        case ProgramKind::NotAProgram:
            break;
    }
    return false;
}

int16_t openWithDefaultApplication(const std::string& hostFile, const std::string& directory)
{
    // Without GIO there is no telling which application opens what.
    const GioLibrary* const g = gio();
    if (!g)
        return ShellResult::NoAssociation;
    GObjectPtr<GFile> file(g->fileNewForPath(hostFile.c_str()));
    GError* raw = nullptr;
    GObjectPtr<GAppInfo> app(g->fileQueryDefaultHandler(file.get(), nullptr, &raw));
    GErrorPtr error(raw);
    if (!app) {
        if (error && g_error_matches(error.get(), g->ioErrorQuark(), G_IO_ERROR_NOT_FOUND))
            return ShellResult::FileNotFound;
        return ShellResult::NoAssociation;
    }
    GList files{file.get(), nullptr, nullptr};
    GObjectPtr<GAppLaunchContext> context(g->appLaunchContextNew());
    raw = nullptr;
    gboolean launched = FALSE;
    {
        const ScopedWorkingDirectory cwd(directory);
        launched = g->appInfoLaunch(app.get(), &files, context.get(), &raw);
    }
    GErrorPtr launchError(raw);
    return launched ? ShellResult::Success : ShellResult::NoAssociation;
}

// The same, where GIO's look at the file (its type, which it may read) and
// the launch are waited for with the deadline on a mount that can stop
// answering: "path not found" where they do not answer in time.
int16_t openWithDeadline(const std::string& hostFile, const std::string& directory)
{
    const auto result = std::make_shared<int16_t>(ShellResult::NoAssociation);
    if (!runWithDeadline(hostFile, [=] { *result = openWithDefaultApplication(hostFile, directory); }))
        return ShellResult::PathNotFound;
    return *result;
}

ShellObserver g_observer;

}  // namespace

void setShellObserver(ShellObserver observer)
{
    g_observer = std::move(observer);
}

int16_t ShellExecute(QWidget* /*parent*/, const QString& operation, const QString& file,
                     const QString& parameters, const QString& directory, int16_t /*show*/,
                     const FileIdentity& expected)
{
    if (g_observer)
        g_observer(file);
    if (operation.compare(QStringLiteral("Open"), Qt::CaseInsensitive) != 0)
        return ShellResult::NoAssociation;

    std::optional<FoundPath> found;
    try {
        found.emplace(file);
    } catch (const FileError& error) {
        return error.number() == ErrorNumber::FileNotFound ? ShellResult::FileNotFound
                                                           : ShellResult::PathNotFound;
    }
    struct stat st {};
    if (sys::statAt(found->directoryFd(), found->name(), &st, 0) != 0)
        return errno == ENOENT ? ShellResult::FileNotFound : ShellResult::PathNotFound;
    if (expected.isKnown() && identityOf(st) != expected)
        return ShellResult::FileNotFound;

    // The application is handed the file as it was resolved, through its
    // directory's real path.
    const std::string host = found->realHostPath();
    const std::string cwd = workingDirectory(directory, host);
    if (S_ISREG(st.st_mode) && startIfProgram(*found, expected, host, parameters, cwd))
        return ShellResult::Success;
    return openWithDeadline(host, cwd);
}

}  // namespace platform
