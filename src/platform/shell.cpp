// GIO before any Qt header: Qt defines "signals" as a macro.
#include <gio/gio.h>

#include "platform/shell.h"

#include "platform/dos_drives.h"
#include "platform/file_access.h"
#include "platform/file_error.h"
#include "platform/sys_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace platform {

namespace {

template <typename T>
struct GObjectDeleter {
    void operator()(T* object) const
    {
        if (object)
            g_object_unref(object);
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
    explicit ScopedWorkingDirectory(const std::string& directory)
        : m_previous(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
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
                // Nothing sensible is left to do; the program uses absolute
                // host paths everywhere.
            }
            ::close(m_previous);
        }
    }
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

private:
    int m_previous;
};

int16_t startProgram(const std::string& program, const QString& parameters, const std::string& directory)
{
    std::vector<std::string> args{program};
    if (!parameters.isEmpty())
        args.push_back(parameters.toStdString());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    GError* raw = nullptr;
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib forks twice, so the started
    // program is detached and leaves no zombie behind.
    const gboolean started = g_spawn_async(directory.c_str(), argv.data(), nullptr, G_SPAWN_CLOEXEC_PIPES,
                                           nullptr, nullptr, nullptr, &raw);
    GErrorPtr error(raw);
    return started ? ShellResult::Success : ShellResult::BadFormat;
}

// True when the file is one the system runs: a binary or a script with an
// interpreter line. A document that merely has its execute bit set, as every
// file on some removable media does, is opened as a document instead.
bool isProgram(const QString& dosFile)
{
    try {
        ReadOnlyFile file(dosFile);
        // A program the user may run but not read is still a program.
        if (!file.isOpen())
            return file.status() == ReadOnlyFile::Status::NotReadable;
        char magic[4] = {};
        const size_t got = file.read(magic, sizeof magic);
        return (got >= 2 && magic[0] == '#' && magic[1] == '!') || (got == 4 && std::memcmp(magic,
                                                                                            "\x7f"
                                                                                            "ELF",
                                                                                            4) == 0);
    } catch (const FileError&) {
        return false;
    }
}

int16_t openWithDefaultApplication(const std::string& hostFile, const std::string& directory)
{
    GObjectPtr<GFile> file(g_file_new_for_path(hostFile.c_str()));
    GError* raw = nullptr;
    GObjectPtr<GAppInfo> app(g_file_query_default_handler(file.get(), nullptr, &raw));
    GErrorPtr error(raw);
    if (!app) {
        if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND))
            return ShellResult::FileNotFound;
        return ShellResult::NoAssociation;
    }
    GList files{file.get(), nullptr, nullptr};
    GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
    raw = nullptr;
    gboolean launched = FALSE;
    {
        const ScopedWorkingDirectory cwd(directory);
        launched = g_app_info_launch(app.get(), &files, context.get(), &raw);
    }
    GErrorPtr launchError(raw);
    return launched ? ShellResult::Success : ShellResult::NoAssociation;
}

ShellObserver g_observer;

}  // namespace

void setShellObserver(ShellObserver observer)
{
    g_observer = std::move(observer);
}

int16_t ShellExecute(QWidget* /*parent*/, const QString& operation, const QString& file,
                     const QString& parameters, const QString& directory, int16_t /*show*/)
{
    if (g_observer)
        g_observer(file);
    if (operation.compare(QStringLiteral("Open"), Qt::CaseInsensitive) != 0)
        return ShellResult::NoAssociation;

    std::string host;
    try {
        host = DriveTable::instance().toHost(file);
    } catch (const FileError&) {
        return ShellResult::PathNotFound;
    }
    struct stat st {};
    if (sys::statAt(AT_FDCWD, host.c_str(), &st, 0) != 0)
        return errno == ENOENT ? ShellResult::FileNotFound : ShellResult::PathNotFound;

    const std::string cwd = workingDirectory(directory, host);
    if (S_ISREG(st.st_mode) && sys::accessAt(AT_FDCWD, host.c_str(), X_OK, 0) == 0 && isProgram(file))
        return startProgram(host, parameters, cwd);
    return openWithDefaultApplication(host, cwd);
}

}  // namespace platform
