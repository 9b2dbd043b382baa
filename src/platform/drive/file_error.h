#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <string>

namespace platform {

// The error numbers the program tells apart, as the DOS platform numbered them.
namespace ErrorNumber {
inline constexpr int16_t FileNotFound = 53;
inline constexpr int16_t InputOutput = 57;
inline constexpr int16_t FileAlreadyExists = 58;
inline constexpr int16_t DiskFull = 61;
inline constexpr int16_t DeviceUnavailable = 68;
inline constexpr int16_t PermissionDenied = 70;
inline constexpr int16_t DiskNotReady = 71;
inline constexpr int16_t PathFileAccess = 75;
inline constexpr int16_t PathNotFound = 76;
}  // namespace ErrorNumber

// What a failed call was working on; ENOENT means "file not found" for a file
// and "path not found" for a directory.
enum class Target { File, Directory };

// The number for an errno value, by the drive layer's table.
int16_t errorNumberFor(int err, Target target);

// The system's description of an errno value, safe on any thread.
QString errorText(int err);

class FileError;
// Whether a failure is the thread's table, or the system, having no room for
// another descriptor: for work that can be left to another thread.
bool isOutOfDescriptors(const FileError& error);

// A failure of the file system, carrying its error number. The drive layer
// throws it; only the search run catches it, and nothing lets it cross Qt's
// event loop.
class FileError : public std::exception {
public:
    FileError(int16_t number, QString path, QString reason);

    // From an errno value, with the number of the table and the system's text.
    static FileError fromErrno(int err, Target target, const QString& path);

    int16_t number() const { return m_number; }
    // The errno value it was made from, or 0.
    int systemError() const { return m_systemError; }
    // The DOS path the failure concerns (may be empty).
    const QString& path() const { return m_path; }
    // A short human description of the cause ("No such file or directory").
    const QString& reason() const { return m_reason; }

    const char* what() const noexcept override { return m_what.c_str(); }

private:
    int16_t m_number;
    int m_systemError = 0;
    QString m_path;
    QString m_reason;
    std::string m_what;
};

}  // namespace platform
